#!/usr/bin/env bash
# Runs wm_keys_test.py against PROGRAM under the window manager WM, on an X server and a session
# bus of the test's own:   wm.sh WM PROGRAM
set -euo pipefail
wm=$1
program=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
# shellcheck source=../../support/xserver.sh
. "$here/../../support/xserver.sh"
require_tools Xvfb xdotool xprop dbus-run-session "$wm" /usr/bin/python3
isolate "$0" "$@"

start_test_session
mkdir -p "$work/config"
# The window manager's settings start from its defaults, in a folder of the test's own.
export XDG_CONFIG_HOME="$work/config" HOME="$work"
# fluxbox's default style sets a wallpaper through fbsetbg, which finds no program for it here and
# says so in a window of its own.
mkdir -p "$work/.fluxbox" && echo 'background: none' >"$work/.fluxbox/overlay"

status=0
dbus-run-session -- /usr/bin/python3 "$here/wm_keys_test.py" "$wm" "$program" 2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry daemon' -e 'X connection to .* broken' -e 'xfconfd' -e 'XIO' -e 'after [0-9]* requests' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  kill -0 "$xvfb_pid" 2>/dev/null && echo "the X server on $DISPLAY is still running" || echo "the X server on $DISPLAY is gone"
  cat "$work/xvfb.log"
fi
exit "$status"
