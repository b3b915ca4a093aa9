#!/usr/bin/env bash
# Sets up the machine, builds Parvolo and runs every test: the whole suite, then the whole suite
# again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
jobs=$(nproc)

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$jobs"
# A failure here is reported at the end: the sanitized half runs all the same.
failed=0
ctest --test-dir build --output-on-failure -j"$jobs" || failed=1

# The sanitized run leaves out what it would only repeat: the fuzzer is sanitized already, and
# the gigabyte runs exercise nothing the small ones do not.
cmake -S . -B build-asan -G Ninja -DPARVOLO_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE large -E '^fuzz_' || failed=1

# The Windows program, built by mingw-w64 and tested under Wine (scripts/test-windows.sh).
bash scripts/test-windows.sh || failed=1
[ "$failed" -eq 0 ] || { echo "test: some tests failed (see above)" >&2; exit 1; }
