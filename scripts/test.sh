#!/usr/bin/env bash
# Sets up the machine, builds Parvolo and runs every test: the whole suite, then the whole suite
# again built with AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows program and
# its tests under Wine. Every part runs even when an earlier one fails, its build included; the
# command fails at the end, naming the parts that failed.
#
# Usage: bash scripts/test.sh [PART...]   PART: linux, sanitized or windows; with none, all three.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

parts=(linux sanitized windows)
if [ $# -gt 0 ]; then
  for part in "$@"; do
    case "$part" in
      linux | sanitized | windows) ;;
      *)
        echo "usage: bash scripts/test.sh [linux|sanitized|windows]..." >&2
        exit 2
        ;;
    esac
  done
  parts=("$@")
fi

bash scripts/setup.sh || exit 1

export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
jobs=$(nproc)

failed=()

# The suite in build/.
linux() {
  cmake -S . -B build -G Ninja >/dev/null &&
    cmake --build build -j"$jobs" &&
    ctest --test-dir build --output-on-failure -j"$jobs"
}

# The sanitized run leaves out what it would only repeat: the fuzzer is sanitized already, and
# the gigabyte runs exercise nothing the small ones do not.
sanitized() {
  cmake -S . -B build-asan -G Ninja -DPARVOLO_SANITIZE=ON >/dev/null &&
    cmake --build build-asan -j"$jobs" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE large -E '^fuzz_'
}

# The Windows program, built by mingw-w64 and tested under Wine (scripts/test-windows.sh).
windows() {
  bash scripts/test-windows.sh
}

for part in "${parts[@]}"; do
  "$part" || failed+=("$part")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "test: some parts failed: ${failed[*]} (see above)" >&2
  exit 1
fi
if [ $# -gt 0 ]; then
  echo "test: passed: ${parts[*]}"
else
  echo "test: every part passed"
fi
