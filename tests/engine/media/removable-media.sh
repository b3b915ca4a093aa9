#!/usr/bin/env bash
# The operations on the file systems of removable media, mounted through FUSE as Linux mounts
# them without a driver of the kernel: FAT32 (fusefat), exFAT (exfat-fuse, on a loop device) and
# NTFS (ntfs-3g). On each: a separate and a unite work and leave nothing beside their files; a
# separate larger than the free space is a clear error and leaves nothing; a medium pulled during
# a run (its FUSE process ended) is a clear error, no crash. What cannot be mounted here is
# skipped with its reason.
#
# removable-media.sh RUN_OPERATION                 on Linux removable-media.sh --wine STATE
# RUN_OPERATION_EXE   under Wine (STATE as tests/support/wine-run.sh)
set -uo pipefail
wine_state=""
if [ "${1:-}" = "--wine" ]; then
  wine_state=$2
  shift 2
fi
[ $# -eq 1 ] || { echo "usage: $0 [--wine STATE] RUN_OPERATION" >&2; exit 2; }
tool=$1
wine_run="$(dirname "$(realpath "$0")")/../../support/wine-run.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/parvolo-media-XXXXXX")
passed=0
failed=0
skipped=0
daemon=""
loop=""

unmount() {
  [ -n "${mountpoint:-}" ] && mountpoint -q "$mountpoint" && { fusermount -u "$mountpoint" 2>/dev/null || fusermount -u -z "$mountpoint" 2>/dev/null; }
  if [ -n "$daemon" ]; then
    for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
    kill "$daemon" 2>/dev/null
    daemon=""
  fi
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  loop=""
}
trap 'unmount; rm -rf "$work"' EXIT

pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
skip() { echo "skipped: $1"; skipped=$((skipped + 1)); }

# Runs the operation on host paths, prints what it printed, and returns its status.
run() {
  local operation=$1 path=$2
  shift 2
  if [ -n "$wine_state" ]; then
    bash "$wine_run" "$wine_state" "$tool" "$operation" "Z:${path//\//\\}" "$@" 2>/dev/null
  else
    "$tool" "$operation" "$path" "$@"
  fi
}

# The names in folder $1, sorted, on one line.
listing() { (cd "$1" && ls -A | sort | tr '\n' ' '); }

# Mounts the image $2 of kind $1 on $mountpoint; the FUSE process's id in $daemon where it stays
# in the foreground. Returns 1, saying why, when it cannot.
mount_medium() {
  local kind=$1 image=$2
  case $kind in
    fat32)
      command -v fusefat >/dev/null || { echo "no fusefat (scripts/setup.sh installs it)"; return 1; }
      mkfs.vfat -F 32 "$image" >/dev/null || return 1
      fusefat -f -o rw+ "$image" "$mountpoint" >/dev/null 2>&1 &
      daemon=$! ;;
    exfat)
      command -v mount.exfat-fuse >/dev/null || { echo "no exfat-fuse (scripts/setup.sh installs it)"; return 1; }
      mkfs.exfat "$image" >/dev/null 2>&1 || return 1
      loop=$(losetup -f --show "$image" 2>/dev/null) || { loop=""; echo "no loop device may be set up here"; return 1; }
      mount.exfat-fuse "$loop" "$mountpoint" >/dev/null 2>&1 || { echo "exfat-fuse did not mount"; return 1; } ;;
    ntfs)
      command -v ntfs-3g >/dev/null || { echo "no ntfs-3g (scripts/setup.sh installs it)"; return 1; }
      mkntfs -F -Q "$image" >/dev/null 2>&1 || return 1
      ntfs-3g -o no_detach "$image" "$mountpoint" >/dev/null 2>&1 &
      daemon=$! ;;
  esac
  for _ in $(seq 100); do mountpoint -q "$mountpoint" && return 0; sleep 0.1; done
  echo "the $kind medium did not come up"
  return 1
}

if [ ! -c /dev/fuse ]; then
  skip "every medium: no /dev/fuse on this machine"
  echo "removable-media: $passed passed, $failed failed, $skipped skipped"
  exit 0
fi

for kind in fat32 exfat ntfs; do
  mountpoint="$work/$kind"
  mkdir -p "$mountpoint"
  truncate -s 64M "$work/$kind.img"
  if ! mount_medium "$kind" "$work/$kind.img" >"$work/reason"; then
    skip "$kind: $(cat "$work/reason")"
    unmount
    continue
  fi
  m=$mountpoint

  # A separate and a unite, nothing left beside their files.
  head -c 250000 /dev/urandom >"$m/src"
  cp "$m/src" "$work/src.orig"
  out=$(run separate "$m/src" 100000)
  [[ "$out" == "3 Files Created Successfully !" ]] && pass "$kind: separate" || fail "$kind: separate: $out"
  rm -f "$m/src"
  out=$(run unite "$m/src.0001")
  [[ "$out" == "3 Files United Successfully !" ]] && cmp -s "$m/src" "$work/src.orig" &&
    pass "$kind: unite gives back the source" || fail "$kind: unite: $out"
  [ "$(listing "$m")" = "src src.0000 src.0001 src.0002 " ] && pass "$kind: nothing beside the files" ||
    fail "$kind: the disk holds $(listing "$m")"
  rm -f "$m"/src*

  # A separate larger than the free space: the disk is full, and nothing is left behind.
  head -c 20000000 /dev/urandom >"$m/big"
  free=$(df -B1 --output=avail "$m" | tail -1)
  fallocate -l $((free - 10000000)) "$m/filler" 2>/dev/null || head -c $((free - 10000000)) /dev/zero >"$m/filler" 2>/dev/null
  out=$(run separate "$m/big" 1000000)
  # NOTE: fusefat answers a write to a full medium with EPERM, which the program can only report
  # as it is: a refused write of that piece (Wine: Access denied).
  if [[ "$out" == *"the disk is full"* ]] ||
    [[ "$kind" == fat32 && "$out" == "Could not write "*"big.0"*"access to the file was denied"* ]]; then
    pass "$kind: a full medium is a file error: $(echo "$out" | sed 's/.*": //')"
  else
    fail "$kind: a full medium: $out"
  fi
  [ "$(listing "$m")" = "big filler " ] && pass "$kind: a full medium is left as it was" ||
    fail "$kind: after the full medium: $(listing "$m")"
  rm -f "$m/filler"

  # The disk pulled during a run: its FUSE process ends while pieces are written.
  if [ -n "$daemon" ]; then
    run separate "$m/big" 100000 >"$work/pulled.out" 2>&1 &
    runner=$!
    for _ in $(seq 200); do [ -e "$m/big.0000" ] || ls -A "$m" | grep -q '^\.parvolo-' && break; sleep 0.02; done
    kill -9 "$daemon"
    wait "$daemon" 2>/dev/null
    daemon=""
    wait "$runner"
    status=$?
    out=$(cat "$work/pulled.out")
    if [ "$status" -eq 1 ] && [[ "$out" == Could\ not* ]]; then
      pass "$kind: a pulled medium is a file error ($(echo "$out" | sed 's/.*: //'))"
    else
      fail "$kind: a pulled medium: status $status: $out"
    fi
    fusermount -u -z "$m" 2>/dev/null
  else
    skip "$kind: pulled medium: its FUSE process detaches"
  fi

  # NOTE: A united file past FAT32's limit of 4 GiB would take minutes of writing through FUSE; the
  # limit reaches the program as EFBIG, a full disk (SafeWrite.AFileSizeLimitIsReportedAsAFullDisk).
  [ "$kind" = fat32 ] && skip "$kind: a file past 4 GiB: not written here (minutes through FUSE)"
  unmount
done

echo "removable-media: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
