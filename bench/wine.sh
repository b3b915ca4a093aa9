#!/usr/bin/env bash
# Measures the Windows program under Wine against a bare Win32 copy loop built by the same
# toolchain, both in one process in a Wine session of the benchmark's own (an X server, a fresh
# prefix, a virtual desktop: tests/support/wine-session.sh). Prints "ratio CASE_wine OURS/PEER" for
# separate and unite at "1.44M" and "100M Zip", and where the time goes (bench/WineBench.cpp);
# it never fails.
#   bash bench/wine.sh [--rounds N] [--mib M] [--dir FOLDER]
# The files go into FOLDER (by default a fresh folder in $TMPDIR, or /tmp: a disk, so that the
# flushes cost what they cost there); it needs about twice the source's size free.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=3
mib=256
base=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --dir) base=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--mib M] [--dir FOLDER]" >&2; exit 2 ;;
  esac
done

if [ -z "${PARVOLO_WINE_BENCH_BUILT:-}" ]; then
  bash scripts/build-windows.sh >/dev/null
  cmake --build build-win32 --target parvolo_wine_bench parvolo_driver >/dev/null
fi
state=$(mktemp -d)
work=$(mktemp -d "$base/parvolo-wine-bench-XXXXXX")
cleanup() {
  bash tests/support/wine-session.sh stop "$state/session" >/dev/null 2>&1 || true
  rm -rf "$state" "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

bash tests/support/wine-session.sh start "$state/session" build-win32/parvolo_driver.exe >/dev/null ||
  { echo "error: no Wine session could be started"; exit 0; }
echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $mib MiB, $rounds rounds, in $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
# shellcheck disable=SC1091
source "$state/session/env"
bash tests/support/wine-run.sh "$state/session" build-win32/bench/parvolo_wine_bench.exe \
  "$(winepath -w "$work")" "$mib" "$rounds" || echo "error: the benchmark ended with status $?"
