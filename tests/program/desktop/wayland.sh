#!/usr/bin/env bash
# Runs wayland_test.py against PROGRAM: on a Wayland compositor that the test starts itself
# (weston, headless), and on an X server where no compositor answers; with a session bus and a
# runtime folder of the test's own:   wayland.sh PROGRAM [SCREENSHOT_FOLDER]
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=../../support/xserver.sh
. "$here/../../support/xserver.sh"
require_tools Xvfb xdotool weston weston-screenshooter dbus-run-session /usr/bin/python3
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  [ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
  { echo "FAIL: Qt's Wayland plugin is missing (scripts/setup.sh installs qt6-wayland)"; exit 1; }
isolate "$0" "$@"

start_test_session
mkdir -p "$work/config"
# The compositor and its shell start from their defaults, in a folder of the test's own.
export XDG_CONFIG_HOME="$work/config" HOME="$work"

status=0
dbus-run-session -- /usr/bin/python3 "$here/wayland_test.py" "$program" "${2:-}" 2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry daemon' -e 'X connection to .* broken' >&2) || status=$?
exit "$status"
