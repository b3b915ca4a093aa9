#!/usr/bin/env bash
# Builds Parvolo and runs its benchmark: bash bench/run.sh [--rounds N] [--mib M]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target parvolo_bench
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export XDG_RUNTIME_DIR
exec build/bench/parvolo_bench "$@"
