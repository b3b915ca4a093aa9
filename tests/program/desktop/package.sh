#!/usr/bin/env bash
# The Debian package from install to removal: cpack builds it, apt-get installs it with its
# dependencies, the installed program comes up on an X server of its own, is closed from the
# keyboard through its "Exit" button and ends with status 0, and apt-get removes the package.
#   package.sh BUILD_DIR
#
# NOTE: The machine that runs the test is left as it was. The package goes into a root of the
# test's own: an overlay whose lower layer is this system's root, read-only, and whose upper layer
# is a tmpfs, mounted in a mount namespace of the test's own, so that it goes when the test ends
# however it ends. apt and dpkg see this system's installed packages (the dependencies are
# there, scripts/setup.sh installs them) and write only into the upper layer. The namespace has
# no network either: a dependency that is not installed fails the test instead of being fetched.
# Skips (77) where that cannot be made: it needs root.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(dirname "$(realpath "$0")")
for tool in cpack apt-get dpkg-deb unshare chroot Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

# shellcheck source=../../support/xserver.sh
. "$here/../../support/xserver.sh"
isolate "$0" "$@"
[ "${PARVOLO_TEST_NAMESPACE:-}" = root ] || { echo "SKIP: needs root for a root of the test's own"; exit 77; }

work=$(mktemp -d)
xvfb_pid="" program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  stop_x_server
  # The mounts are the namespace's and go with it; the folder under them is emptied first.
  umount -R "$work/root" 2>/dev/null || true
  umount "$work/layers" 2>/dev/null || true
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
dpkg-deb -f "$deb" Recommends | grep -qw 'qt6-wayland' || { echo "FAIL: the package does not recommend Qt's Wayland plugin"; exit 1; }

# The system's package database is read as it is between two runs of apt or dpkg: a run that
# holds the lock is waited for (a minute at most), not failed on.
dpkg_free() {
  python3 - <<'PY'
import fcntl, os, struct, sys
# F_GETLK asks whether a write lock could be taken, without taking one: struct flock of this
# system (l_type, l_whence, l_start, l_len, l_pid).
layout = "hhxxxxqqixxxx"
for name in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
    try:
        fd = os.open(name, os.O_RDONLY)
    except OSError:
        continue
    try:
        answer = fcntl.fcntl(fd, fcntl.F_GETLK, struct.pack(layout, fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
        if struct.unpack(layout, answer)[0] != fcntl.F_UNLCK:
            sys.exit(1)
    finally:
        os.close(fd)
PY
}
# A system busy installing for longer than that is no fault of the package: the test is skipped.
wait_for 60 dpkg_free || { echo "SKIP: apt or dpkg held its lock for a minute; the package was not installed"; exit 77; }

# The root of the test's own.
root=$work/root
mkdir -p "$work/layers" "$root"
mount -t tmpfs -o size=2g layers "$work/layers"
mkdir -p "$work/layers/upper" "$work/layers/work"
mount -t overlay -o "lowerdir=/,upperdir=$work/layers/upper,workdir=$work/layers/work" root "$root"
# The package database is copied into the upper layer now, while no apt or dpkg runs, so that
# the root's database stays whole whatever the system's apt does meanwhile.
cp -a /var/lib/dpkg/. "$root/var/lib/dpkg/"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmp "$root/tmp"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# A parvolo package already installed on the system is removed from the test's root only.
if in_root dpkg-query -W -f='${Status}' parvolo 2>/dev/null | grep -q 'ok installed'; then
  in_root dpkg --purge parvolo >/dev/null
fi

in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
  { echo "FAIL: apt-get could not install the package:"; cat "$work/apt.log"; exit 1; }
grep -q '^0 upgraded, 1 newly installed' "$work/apt.log" ||
  { echo "FAIL: the install brought in more than the package:"; cat "$work/apt.log"; exit 1; }
for file in /usr/bin/parvolo /usr/share/applications/parvolo.desktop /usr/share/metainfo/parvolo.metainfo.xml \
    /usr/share/man/man1/parvolo.1 /usr/share/icons/hicolor/16x16/apps/parvolo.png /usr/share/icons/hicolor/256x256/apps/parvolo.png; do
  in_root dpkg -S "$file" >/dev/null || { echo "FAIL: the package does not hold $file"; exit 1; }
done
echo "installed into the test's root"

start_x_server "$work" || { echo "FAIL: no X server could be started"; exit 1; }
echo "X server on $DISPLAY"
in_root DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb HOME=/tmp /usr/bin/parvolo >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Parvolo Version 4\.0$' | head -n1) || true
[ -n "$window" ] || { echo "FAIL: no main window"; cat "$work/program.log"; exit 1; }
echo "main window $window"

# The focus starts on the first Tab stop, "Select A File To Separate"; the third stop is "Custom
# (bytes)" (the field chose it), the fourth "Exit".
xdotool windowfocus --sync "$window"
xdotool key --delay 50 Tab Tab Tab Tab space
wait_for 30 eval '! kill -0 "$program_pid" 2>/dev/null' || { echo "FAIL: the program did not end"; exit 1; }
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; cat "$work/program.log"; exit 1; }
echo "the program ended with status 0"

in_root apt-get purge -y -q parvolo >"$work/apt.log" 2>&1 || { echo "FAIL: apt-get could not remove it:"; cat "$work/apt.log"; exit 1; }
[ ! -e "$root/usr/bin/parvolo" ] || { echo "FAIL: /usr/bin/parvolo is still there"; exit 1; }
echo "installed, started, closed and removed, in a root of the test's own"
