#!/usr/bin/env bash
# Runs atspi_test.py against PROGRAM on an X server and a session bus of the test's own:
#   atspi.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
for tool in Xvfb xdotool dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  # The X server is waited for, so that its display is free again when this test ends.
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an X server of the test's own and waits until it answers. The server tells the display it
# took through a pipe. A server that does not answer is replaced, a few times at most: on a
# shared machine another server going away may take the socket of the display just taken.
start_x_server() {
  for attempt in 1 2 3; do
    : >"$work/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(head -n1 "$work/display")"
      for _ in $(seq 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    echo "the X server of attempt $attempt does not answer; its log:"
    cat "$work/xvfb.log"
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  return 1
}
start_x_server || { echo "FAIL: no X server could be started"; exit 1; }
export XDG_RUNTIME_DIR="$work"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime" && export XDG_RUNTIME_DIR="$work/runtime"

# NOTE: pyatspi is Debian's package, for Debian's Python, whichever python3 comes first in PATH.
status=0
dbus-run-session -- /usr/bin/python3 "$here/atspi_test.py" "$program" 2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry daemon' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  kill -0 "$xvfb_pid" 2>/dev/null && echo "the X server on $DISPLAY is still running" || echo "the X server on $DISPLAY is gone"
  cat "$work/xvfb.log"
fi
exit "$status"
