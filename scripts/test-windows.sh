#!/usr/bin/env bash
# Builds the Windows program and its tests, and runs them under Wine: the engine tests as Windows
# programs, and the driver that works parvolo.exe through its windows.
#   bash scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-windows.sh
cmake --build build-win32 -j"$(nproc)"
ctest --test-dir build-win32 --output-on-failure -j"$(nproc)"
