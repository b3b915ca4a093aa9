#!/usr/bin/env bash
# Power cuts during and after runs, on XFS: `xfs_io -x -c shutdown` stops the file system at once
# without writing its log (what a power cut leaves on the disk), then the file system is mounted
# again, which replays the log. Each cut comes at a random moment of a separate over an older set
# of another length, or of a unite over an existing file, or right after the run's done box. After
# each, the folder must hold the source unchanged and, under the names, the whole new set, the
# whole older one or no piece 0000 (a unite: the old file or the whole new one); after a done box,
# the new result; and the next run must leave no temporary file behind.
#
# Usage: bash scripts/power-cut-campaign.sh [BUILD_DIR] [CUTS]   (default build/, 40 cuts of each
# kind). Needs root (mount) and xfsprogs.
set -uo pipefail
# The disk is mounted in a mount namespace of the campaign's own. A namespace that another program
# makes meanwhile (a container, a sandbox, a test that isolates itself) takes a copy of every mount
# there is: it would keep the disk's file system alive after umount, and that file system would
# write its last blocks over what the next mount had replayed.
if [ -z "${PARVOLO_CAMPAIGN_NAMESPACE:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  PARVOLO_CAMPAIGN_NAMESPACE=1 exec unshare --mount --propagation private bash "$(realpath "$0")" "$@"
fi
cd "$(dirname "$0")/.." || exit 1

build=${1:-build}
cuts=${2:-40}
run="$build/tests/engine/parvolo_run_operation"
[ -x "$run" ] || { echo "power-cut-campaign: $run is not built" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "power-cut-campaign: mounting needs root" >&2; exit 2; }
command -v mkfs.xfs >/dev/null && command -v xfs_io >/dev/null ||
  { echo "power-cut-campaign: xfsprogs is not installed" >&2; exit 2; }
run=$(realpath "$run")

work=$(mktemp -d)
mnt=$work/mnt
mkdir -p "$mnt"
loop=""
cleanup() {
  umount "$mnt" 2>/dev/null
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 512M "$work/disk.img"
mkfs.xfs -q "$work/disk.img" || exit 1

failures=0
declare -A found=()
# What a cut left, counted: so that the campaign shows it cut runs in the middle, not only after.
saw() { found[$1]=$((${found[$1]:-0} + 1)); }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The bytes of the pieces NAME.0000, NAME.0001, ... up to the first missing one, joined.
joined() {
  local name=$1 n=0
  while [ -e "$(printf '%s.%04d' "$name" "$n")" ]; do
    cat "$(printf '%s.%04d' "$name" "$n")"
    n=$((n + 1))
  done
}

# Mounts the disk again after a cut; the log is replayed.
remount() {
  unmount
  attach
}

# Mounts the disk on a loop device of its own. A new device each time: the kernel may end a shut
# down file system's superblock only after umount has returned, and a mount on the same device
# would get that superblock back instead of replaying the log; nouuid, since that superblock may
# still hold the file system's UUID for a moment.
attach() {
  loop=$(losetup --find --show "$work/disk.img") && mount -o nouuid "$loop" "$mnt" ||
    { echo "power-cut-campaign: the disk does not mount" >&2; exit 1; }
}

# Unmounts the disk and lets its loop device go, waiting a few seconds for the last users.
unmount() {
  local gone=""
  for _ in $(seq 50); do
    umount "$mnt" 2>/dev/null && { gone=yes; break; }
    sleep 0.1
  done
  [ -n "$gone" ] || {
    echo "power-cut-campaign: the disk stays mounted: $(umount "$mnt" 2>&1); in use by: $(fuser -vm "$mnt" 2>&1 | tr '\n' ' ')" >&2
    exit 1; }
  # The device goes once the kernel has let the superblock go. The next mount waits for that: a
  # superblock that lingers on a busy machine writes its last blocks to the image after the next
  # mount has replayed the log, and that mount then finds the folder as an earlier cut left it.
  losetup -d "$loop" 2>/dev/null
  for _ in $(seq 300); do
    [ -z "$(losetup -j "$work/disk.img")" ] && return 0
    sleep 0.1
  done
  echo "power-cut-campaign: the loop devices of the disk stay attached: $(losetup -j "$work/disk.img" | tr '\n' ' ')" >&2
  exit 1
}

# Ends the running operation PID within 10 s, however it took the cut.
reap() {
  local pid=$1
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# One cut. KIND: separate or unite; WHEN: a delay in seconds, or "done" for right after the box.
cut() {
  local kind=$1 when=$2 dir=$mnt/f
  attach
  rm -rf "$dir" && mkdir "$dir"
  head -c 13000000 /dev/urandom >"$work/old.bin"
  head -c 21000000 /dev/urandom >"$work/new.bin"
  if [ "$kind" = separate ]; then
    # An older, longer set of another file under the same names, on the disk before the cut.
    cp "$work/old.bin" "$dir/src" && "$run" separate "$dir/src" 1000000 >/dev/null
    cp "$work/new.bin" "$dir/src"
  else
    cp "$work/new.bin" "$dir/src" && "$run" separate "$dir/src" 1000000 >/dev/null
    cp "$work/old.bin" "$dir/src"  # the existing file the unite replaces
  fi
  sync
  local status=0
  if [ "$when" = done ]; then
    if [ "$kind" = separate ]; then "$run" separate "$dir/src" 3000000 >"$work/said" 2>&1 || status=$?
    else "$run" unite "$dir/src.0000" >"$work/said" 2>&1 || status=$?; fi
    xfs_io -x -c shutdown "$mnt"
  else
    if [ "$kind" = separate ]; then "$run" separate "$dir/src" 3000000 >"$work/said" 2>&1 &
    else "$run" unite "$dir/src.0000" >"$work/said" 2>&1 & fi
    local pid=$!
    sleep "$when"
    xfs_io -x -c shutdown "$mnt"
    reap "$pid"
  fi
  remount
  local what="$kind cut at $when"
  if [ "$kind" = separate ]; then
    cmp -s "$dir/src" "$work/new.bin" ||
      fail "$what: the source changed ($(stat -c %s "$dir/src" 2>&1) bytes; $(cmp "$dir/src" "$work/new.bin" 2>&1 | head -c 200); $(cmp -s "$dir/src" "$work/old.bin" && echo "it is the older file"))"
    if [ -e "$dir/src.0000" ]; then
      joined "$dir/src" >"$work/got"
      if [ "$when" = done ]; then
        cmp -s "$work/got" "$work/new.bin" || fail "$what: after the done box ($(cat "$work/said")) the set is not the new one"
      elif cmp -s "$work/got" "$work/new.bin"; then saw "separate: the new set"
      elif cmp -s "$work/got" "$work/old.bin"; then saw "separate: the older set"
      else fail "$what: the pieces under the names are neither the new set nor the older one"
      fi
    elif [ "$when" = done ]; then
      fail "$what: after the done box ($(cat "$work/said")) there is no piece 0000"
    else
      saw "separate: no piece 0000"
    fi
  else
    if [ "$when" = done ]; then
      cmp -s "$dir/src" "$work/new.bin" || fail "$what: after the done box ($(cat "$work/said")) the file is not the united one"
    elif cmp -s "$dir/src" "$work/new.bin"; then saw "unite: the united file"
    elif cmp -s "$dir/src" "$work/old.bin"; then saw "unite: the old file"
    else fail "$what: the file is neither the old one nor the whole united one"
    fi
  fi
  # The next run removes what the cut left.
  rm -f "$dir"/src.0*
  "$run" separate "$dir/src" 100000 >/dev/null 2>&1
  local left
  left=$(find "$dir" -maxdepth 1 -name '.parvolo-*' | wc -l)
  [ "$left" -eq 0 ] || fail "$what: the next run left $left temporary files: $(ls -A "$dir" | tr '\n' ' ')"
  unmount
  [ "$status" -eq 0 ] || [ "$when" != done ] || fail "$what: the run before the cut failed: $(cat "$work/said")"
}

# How long a run of KIND lasts here, in milliseconds, so that the cuts fall within it.
duration() {
  local kind=$1 dir=$mnt/f start
  attach
  rm -rf "$dir" && mkdir "$dir"
  head -c 21000000 /dev/urandom >"$dir/src"
  [ "$kind" = separate ] || "$run" separate "$dir/src" 1000000 >/dev/null
  start=$(date +%s%N)
  if [ "$kind" = separate ]; then "$run" separate "$dir/src" 3000000 >/dev/null
  else "$run" unite "$dir/src.0000" >/dev/null; fi
  echo $((($(date +%s%N) - start) / 1000000 + 1))
  rm -rf "$dir"
  unmount
}

count=0
for kind in separate unite; do
  lasts=$(duration "$kind")
  echo "a $kind lasts about $lasts ms: cuts from 0 to $((lasts * 5 / 4)) ms after its start"
  for _ in $(seq "$cuts"); do
    cut "$kind" "$(awk -v ms=$((RANDOM % (lasts * 5 / 4 + 1))) 'BEGIN { printf "%.3f", ms / 1000 }')"
    count=$((count + 1))
  done
  for _ in $(seq $((cuts / 4 + 1))); do
    cut "$kind" done
    count=$((count + 1))
  done
done
for outcome in "${!found[@]}"; do echo "  $outcome: ${found[$outcome]}"; done
echo "power-cut-campaign: $count cuts on XFS, $failures failed"
[ "$failures" -eq 0 ]
