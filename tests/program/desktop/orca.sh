#!/usr/bin/env bash
# Runs orca_test.py against PROGRAM with the Orca screen reader, speech-dispatcher (its dummy
# output module) and openbox, on an X server, a session bus and an accessibility bus of the test's
# own:   orca.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=../../support/xserver.sh
. "$here/../../support/xserver.sh"
require_tools Xvfb xdotool xprop dbus-run-session openbox orca speech-dispatcher /usr/bin/python3
isolate "$0" "$@"

start_test_session
mkdir -p "$work/config"
# Orca's, speech-dispatcher's and the window manager's settings start from their defaults, in a
# folder of the test's own.
export XDG_CONFIG_HOME="$work/config" HOME="$work"

status=0
dbus-run-session -- /usr/bin/python3 "$here/orca_test.py" "$program" 2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry daemon' -e 'X connection to .* broken' -e 'XIO' -e 'after [0-9]* requests' -e 'keyEventError' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  kill -0 "$xvfb_pid" 2>/dev/null && echo "the X server on $DISPLAY is still running" || echo "the X server on $DISPLAY is gone"
  cat "$work/xvfb.log"
fi
exit "$status"
