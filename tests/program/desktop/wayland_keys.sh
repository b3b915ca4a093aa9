#!/usr/bin/env bash
# Runs wayland_keys_test.py against PROGRAM: on a Wayland compositor that the test starts itself
# (weston, its output a window on an X server of the test's own, which takes the keys), with a
# session bus and a runtime folder of the test's own:   wayland_keys.sh PROGRAM [SCREENSHOT_FOLDER]
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=../../support/xserver.sh
. "$here/../../support/xserver.sh"
require_tools Xvfb xdotool weston weston-screenshooter dbus-run-session /usr/bin/python3
[ -n "$(find /usr/lib -path '*/libweston-*/x11-backend.so' -print -quit 2>/dev/null)" ] ||
  { echo "FAIL: weston's X11 backend is missing (scripts/setup.sh installs weston)"; exit 1; }
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
  { echo "FAIL: Qt's Wayland plugin is missing (scripts/setup.sh installs qt6-wayland)"; exit 1; }
isolate "$0" "$@"

start_test_session
mkdir -p "$work/config"
export XDG_CONFIG_HOME="$work/config" HOME="$work"

status=0
dbus-run-session -- /usr/bin/python3 "$here/wayland_keys_test.py" "$program" "${2:-}" 2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' -e 'SpiRegistry daemon' -e 'X connection to .* broken' >&2) || status=$?
exit "$status"
