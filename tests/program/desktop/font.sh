#!/usr/bin/env bash
# The desktop's font size reaches the program's windows: under Qt's GTK platform theme, with the
# desktop's font at 20 points (gtk-font-name in GTK's settings), the main window comes up larger
# than at the desktop's usual 10 points, by the growth of its dialog font (20 over 11 points):
#   font.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=../../support/xserver.sh
. "$here/../../support/xserver.sh"
require_tools Xvfb xdotool
theme=$(find /usr/lib -path '*qt6/plugins/platformthemes/libqgtk3.so' -print -quit 2>/dev/null)
[ -n "$theme" ] || { echo "FAIL: Qt's GTK platform theme is missing (scripts/setup.sh installs qt6-gtk-platformtheme)"; exit 1; }
isolate "$0" "$@"

start_test_session
program_pid=""
trap '[ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null; stop_x_server; rm -rf "$work"' EXIT

# The main window's width under the desktop font FONT.
main_width() {
  local font=$1 config=$work/config-${1// /-}
  mkdir -p "$config/gtk-3.0"
  printf '[Settings]\ngtk-font-name=%s\n' "$font" >"$config/gtk-3.0/settings.ini"
  XDG_CONFIG_HOME=$config HOME=$work QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3 "$program" \
    >"$work/program.log" 2>&1 &
  program_pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parvolo Version 4\.0$' | head -n1) || true
  [ -n "$window" ] || { echo "FAIL: no main window under the font $font" >&2; cat "$work/program.log" >&2; exit 1; }
  xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

usual=$(main_width "DejaVu Sans 10")
large=$(main_width "DejaVu Sans 20")
echo "the main window is $usual pixels wide at a desktop font of 10 points, $large at 20"
# 20 points over the usual 11: the dialog font grows by 1.8, its width units with it (rounded).
if [ "$large" -lt $((usual * 3 / 2)) ]; then
  echo "FAIL: the main window did not grow with the desktop's font"
  exit 1
fi
echo "ok   the main window grows with the desktop's font"
