#!/usr/bin/env bash
# Runs atspi_test.py against PROGRAM on an X server and a session bus of the test's own:
#   atspi.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=../../support/xserver.sh
. "$here/../../support/xserver.sh"
require_tools Xvfb xdotool dbus-run-session /usr/bin/python3
isolate "$0" "$@"

start_test_session

# NOTE: pyatspi is Debian's package, for Debian's Python, whichever python3 comes first in PATH.
status=0
dbus-run-session -- /usr/bin/python3 "$here/atspi_test.py" "$program" 2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry daemon' -e 'X connection to .* broken' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  kill -0 "$xvfb_pid" 2>/dev/null && echo "the X server on $DISPLAY is still running" || echo "the X server on $DISPLAY is gone"
  cat "$work/xvfb.log"
fi
exit "$status"
