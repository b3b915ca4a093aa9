#!/usr/bin/env bash
# Runs COMMAND inside dbus-run-session with a listener on the accessibility bus, in place of a
# screen reader: bash a11y_session.sh EVENTS COMMAND...   (EVENTS: the file of the listener's lines)
# The command gets the session's process in PARVOLO_BENCH_A11Y_ROOT: the bus's processes and the
# listener are the other processes under it.
set -uo pipefail
events=$1
shift
/usr/bin/python3 "$(dirname "$0")/a11y_listener.py" >"$events" 2>/dev/null &
listener=$!
for _ in $(seq 100); do grep -q '^ready' "$events" && break; sleep 0.1; done
grep -q '^ready' "$events" || echo "note: no listener on the accessibility bus; the a11y run goes on without one"
PARVOLO_BENCH_A11Y_ROOT=$PPID PARVOLO_BENCH_A11Y_EVENTS=$events "$@"
status=$?
kill "$listener" 2>/dev/null
wait "$listener" 2>/dev/null
exit "$status"
