#!/usr/bin/env bash
# The Debian package from install to removal: cpack builds it, apt-get installs it with its
# dependencies, the installed program comes up on an X server of its own, is closed from the
# keyboard through its "Exit" button and ends with status 0, and apt-get removes the package.
#   package.sh BUILD_DIR
# Skips (77) when packages cannot be installed here, or when a parvolo package is installed
# already (it is not this test's to replace).
set -euo pipefail
build=$(cd "$1" && pwd)

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then as_root=(sudo -n); else echo "SKIP: needs root to install a package"; exit 77; fi
fi
if dpkg-query -W -f='${Status}' parvolo 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: a parvolo package is installed already"; exit 77
fi
for tool in cpack apt-get Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid="" program_pid="" installed=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  # The X server is waited for, so that its display is free again when this test ends.
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$installed" ] && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -q parvolo >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Waits for a condition, checked every tenth of a second, for at most SECONDS seconds.
wait_for() {
  local seconds=$1; shift
  local tries=$((seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$(echo "$work"/parvolo_*.deb)
[ -f "$deb" ] || { echo "FAIL: cpack wrote no package"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || { echo "FAIL: the dependencies miss Qt"; exit 1; }

cd "$work"
installed=yes
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 \
  "./$(basename "$deb")" >/dev/null
for file in /usr/bin/parvolo /usr/share/applications/parvolo.desktop /usr/share/metainfo/parvolo.metainfo.xml \
    /usr/share/man/man1/parvolo.1 /usr/share/icons/hicolor/16x16/apps/parvolo.png /usr/share/icons/hicolor/256x256/apps/parvolo.png; do
  dpkg -S "$file" >/dev/null || { echo "FAIL: the package does not hold $file"; exit 1; }
done

# An X server of the test's own: it tells the display it took through a pipe.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 30 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
echo "X server on $DISPLAY"

env QT_QPA_PLATFORM=xcb /usr/bin/parvolo >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parvolo Version 4\.0$' | head -n1) || true
[ -n "$window" ] || { echo "FAIL: no main window"; cat "$work/program.log"; exit 1; }
echo "main window $window"

# The focus starts on the first Tab stop, "Select A File To Separate"; three Tabs reach "Exit".
xdotool windowfocus --sync "$window"
xdotool key --delay 50 Tab Tab Tab space
wait_for 30 eval '! kill -0 "$program_pid" 2>/dev/null' || { echo "FAIL: the program did not end"; exit 1; }
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; cat "$work/program.log"; exit 1; }
echo "the program ended with status 0"

DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -q parvolo >/dev/null
installed=""
[ ! -e /usr/bin/parvolo ] || { echo "FAIL: /usr/bin/parvolo is still there"; exit 1; }
echo "installed, started, closed and removed"
