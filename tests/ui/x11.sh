#!/usr/bin/env bash
# Runs a window test on an X server of its own, in the environment the program sets up for itself
# on X11:   x11.sh TEST [ARGUMENTS...]
set -uo pipefail
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (scripts/setup.sh installs it)"; exit 1; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  # The X server is waited for, so that its display is free again when this test ends.
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
# The server tells the display it took through a pipe.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: the X server did not start"; cat "$work/xvfb.log"; exit 1; }
mkdir -m 700 "$work/runtime"
DISPLAY=":$(head -n1 "$work/display")" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_XCB_NO_MITSHM=1 "$@"
