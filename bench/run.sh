#!/usr/bin/env bash
# Builds Parvolo and runs its benchmark in three environments, one after the other: offscreen; on
# an X server of its own (Xvfb) with the environment that the program sets up for itself (x11);
# and on that X server with accessibility on, with a session and accessibility bus of its own and
# a listener on it in place of a screen reader (a11y). Prints "ratio CASE_ENV OURS/PEER" lines,
# on the X server also ours over the floor of showing each visible change at once ("ratio
# CASE_ENV_over_floor", bench/Floor.h), and the other figures (see bench/parvolo_bench.cpp); it
# never fails.
#   bash bench/run.sh [--rounds N] [--mib M]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=../tests/desktop/xserver.sh
source tests/desktop/xserver.sh
if [ -z "${PARVOLO_TEST_NAMESPACE:-}" ]; then
  bash scripts/setup.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target parvolo_bench parvolo >/dev/null
fi
# The X server in namespaces of the benchmark's own, where the system allows (xserver.sh says why).
isolate "$(realpath "$0")" "$@"

work=$(mktemp -d)
export PARVOLO_BENCH_SHM
PARVOLO_BENCH_SHM=$(mktemp -d /dev/shm/parvolo-bench-XXXXXX)
cleanup() {
  stop_x_server
  rm -rf "$work" "$PARVOLO_BENCH_SHM"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
bench=build/bench/parvolo_bench
load() { echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }

load
QT_QPA_PLATFORM=offscreen "$bench" --env offscreen "$@" || echo "error: the offscreen run ended with status $?"

if start_x_server "$work"; then
  export QT_QPA_PLATFORM=xcb PARVOLO_BENCH_XSERVER_PID=$xvfb_pid
  load
  "$bench" --env x11 --program build/parvolo "$@" || echo "error: the x11 run ended with status $?"
  load
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash bench/a11y_session.sh "$work/events" \
    "$bench" --env a11y --program build/parvolo "$@" 2> >(grep -v -e 'fd limit' -e 'Activating service' \
    -e 'Successfully activated' -e 'SpiRegistry daemon' >&2) || echo "error: the a11y run ended with status $?"
else
  echo "skip every x11 and a11y case: no X server could be started"
fi
load
bash bench/flush.sh "$@" || echo "error: the flush run ended with status $?"
