#!/usr/bin/env bash
# Sets up the machine, builds Parvolo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)"

# The program is a desktop application: it needs a graphical session to show its window.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: built build/parvolo, but there is no graphical session here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run: start it from a terminal of your desktop, or over ssh -X." >&2
  exit 1
fi
exec build/parvolo
