#!/usr/bin/env bash
# Builds the Windows program and its tests, and runs them under Wine: the engine tests as Windows
# programs, and the driver that works parvolo.exe through its windows.
#   bash scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# NOTE: Wine turns the Windows side's file names into this system's through the locale's
# character set; in the C locale of a bare machine (no LANG) a name beyond ASCII cannot be made.
# The tests name files in UTF-8 whatever the machine's locale is.
export LC_ALL=C.UTF-8

bash scripts/build-windows.sh
cmake --build build-win32 -j"$(nproc)"
ctest --test-dir build-win32 --output-on-failure -j"$(nproc)"
