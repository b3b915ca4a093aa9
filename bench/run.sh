#!/usr/bin/env bash
# Builds Parvolo and runs its benchmark in three environments, one after the other: offscreen; on
# an X server of its own (Xvfb) with the environment that the program sets up for itself (x11);
# and on that X server with accessibility on, with a session and accessibility bus of its own and
# a listener on it in place of a screen reader (a11y). Prints "ratio CASE_ENV MEDIAN spread LOW
# HIGH" lines: ours over the peer, over the floor of the copy rule (the bare loop of
# bench/FloorLoop.cpp, "CASE_ENV_over_floor"), on the X server also over the floor of showing each
# visible change at once ("CASE_ENV_over_window_floor", bench/Floor.h), each the median of the
# rounds' ratios with the lowest and the highest; and the other figures (see
# bench/parvolo_bench.cpp), then bench/flush.sh. It never fails.
#   bash bench/run.sh [--rounds N] [--mib M] [--cpus LIST|all] [--commit WAY] [--only PART]
# --cpus: the CPUs that the benchmark's own processes run on (taskset), the X server and the
# accessibility bus on the others this script may use; by default the one of them that serves
# the fewest device interrupts (bench/cpus.sh), "all" for no pinning. --commit: how the loop
# makes its files (bench/FloorLoop.cpp). --only: "flush" runs bench/flush.sh alone, any other
# PART only those parts of bench/parvolo_bench.cpp, in each environment.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=../tests/support/xserver.sh
source tests/support/xserver.sh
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
load() { echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) cores"; }

# shellcheck source=cpus.sh
source bench/cpus.sh
cpus=""
only=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  [ "${args[i]}" = --cpus ] && cpus=${args[i + 1]}
  [ "${args[i]}" = --only ] && only=${args[i + 1]}
done
# --only flush runs flush.sh alone; any other PART only the parts of parvolo_bench that it names.
parts=yes flush=yes
if [ -n "$only" ]; then
  if [[ flush == *"$only"* ]]; then parts=no; else flush=no; fi
fi
if [ -z "$cpus" ]; then
  cpus=$(quietest_cpu)
  set -- "$@" --cpus "$cpus"
fi
pin=()
if [ "$cpus" != all ]; then
  pin=(taskset -c "$cpus")
  # This script, and so the X server, the bus and the listener that it starts, on the others.
  others=$(other_cpus "$cpus")
  [ -z "$others" ] || taskset -pc "$others" $$ >/dev/null
  echo "the benchmark's processes on CPU $cpus (taskset); the X server and the bus on ${others:-the same}"
fi

# The parts of parvolo_bench, in each environment.
run_parts() {
  load
  QT_QPA_PLATFORM=offscreen "${pin[@]}" "$bench" --env offscreen "$@" || echo "error: the offscreen run ended with status $?"
  if ! start_x_server "$work"; then
    echo "skip every x11 and a11y case: no X server could be started"
    return
  fi
  export QT_QPA_PLATFORM=xcb PARVOLO_BENCH_XSERVER_PID=$xvfb_pid
  load
  "${pin[@]}" "$bench" --env x11 --program build/parvolo "$@" || echo "error: the x11 run ended with status $?"
  load
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- bash bench/a11y_session.sh "$work/events" \
    "${pin[@]}" "$bench" --env a11y --program build/parvolo "$@" 2> >(grep -v -e 'fd limit' -e 'Activating service' \
    -e 'Successfully activated' -e 'SpiRegistry daemon' >&2) || echo "error: the a11y run ended with status $?"
}

[ "$parts" = no ] || run_parts "$@"
if [ "$flush" = yes ]; then
  load
  bash bench/flush.sh "$@" || echo "error: the flush run ended with status $?"
fi
