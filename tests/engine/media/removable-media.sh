#!/usr/bin/env bash
# The operations on the file systems of removable media, mounted through FUSE as Linux mounts
# them without a driver of the kernel: FAT32 (fusefat), exFAT (exfat-fuse, on a loop device) and
# NTFS (ntfs-3g). On each: a separate and a unite work and leave nothing beside their files; a
# separate larger than the free space is a clear error and leaves nothing; a medium pulled during
# a separate and during a unite (its FUSE process ended) is a clear error, no crash, and the medium
# mounted again holds no false set and no partial united file. What cannot be mounted here is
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
here=$(dirname "$(realpath "$0")")
wine_run="$here/../../support/wine-run.sh"
# shellcheck source=mounts.sh
source "$here/mounts.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/parvolo-media-XXXXXX")
passed=0
failed=0
skipped=0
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

# Ends the FUSE process of $mountpoint, as a stick pulled out.
pull_medium() {
  kill -9 "$daemon"
  await_end "$daemon" || echo "the FUSE process $daemon did not end within 5 s of SIGKILL"
  wait "$daemon" 2>/dev/null
  daemon=""
}

# Drops the mount of a pulled medium once nothing has a file open on it. Not lazily: exfat-fuse
# mounts the loop device as a block device, which stays claimed (and a new mount of it joins the
# dead one) while a lazily dropped mount lingers.
drop_pulled() {
  for _ in $(seq 50); do
    mounted || return 0
    umount "$mountpoint" 2>/dev/null || sleep 0.1
  done
  local holders
  holders=$(for dir in /proc/[0-9]*; do
    { ls -l "$dir/fd" "$dir/cwd"; } 2>/dev/null | grep -Fq -- "$mountpoint" && echo "${dir#/proc/} $(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null)"
  done)
  echo "the pulled medium at $mountpoint could not be unmounted within 5 s; it is held by: ${holders:-no process}"
  fusermount -u -z "$mountpoint" 2>/dev/null
}

# Whether the listing $1 holds, besides the names $2 (a pattern), only hidden temporary files of
# the run's own form, which the next run in the folder removes.
only_besides() {
  local name
  for name in $1; do
    [[ "$name" == $2 ]] || [[ "$name" =~ ^\.parvolo-[a-z]{12}\.tmp$ ]] || return 1
  done
}

# Pulls the medium during the operation $1 on $2 (more arguments go to the operation), once its
# first temporary file is on the medium; passes when the run is a file error with status 1.
pull_during() {
  local what=$1 operation=$2 path=$3
  shift 3
  run "$operation" "$path" "$@" >"$work/pulled.out" 2>&1 &
  # Up to 30 s: under Wine on a busy machine the program itself can take seconds to start.
  local runner=$! begun=""
  for _ in $(seq 3000); do
    ls -A "$m" 2>/dev/null | grep -q '^\.parvolo-' && { begun=1; break; }
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$begun" ] || echo "the $operation never wrote its temporary file on the medium" >>"$work/pulled.out"
  pull_medium
  local status=0 waited=""
  for _ in $(seq 300); do kill -0 "$runner" 2>/dev/null || { waited=1; break; }; sleep 0.1; done
  if [ -z "$waited" ]; then
    kill -9 "$runner" 2>/dev/null
    echo "the $operation did not end within 30 s of the pull" >>"$work/pulled.out"
  fi
  wait "$runner" || status=$?
  drop_pulled >>"$work/pulled.out"
  local out
  out=$(cat "$work/pulled.out")
  if [ -n "$begun" ] && [ "$status" -eq 1 ] && [[ "$out" == Could\ not* ]]; then
    pass "$kind: $what pulled out is a file error ($(echo "$out" | sed 's/.*: //'))"
  else
    fail "$kind: $what pulled out: status $status: $out"
  fi
}

# The first run on a medium mounted again: prints what it printed. NOTE: Under Wine that run can
# find the folder changed under it ("its folder was moved meanwhile"), as if Wine took a moment
# to settle what it reports of the new mount (its volume serial number); the run is then tried
# again, up to 5 times a second apart, and the times are printed.
first_run() {
  local out tries=0
  while :; do
    out=$(run "$@")
    [ -n "$wine_state" ] && [[ "$out" == *"its folder was moved meanwhile"* ]] && [ "$tries" -lt 5 ] || break
    tries=$((tries + 1))
    sleep 1
  done
  [ "$tries" -gt 0 ] && echo "note: $kind: under Wine the folder was taken for moved $tries times after the remount" >&2
  echo "$out"
}

# Mounts the medium again after a pull, checked and repaired first as a system does with a stick
# that was pulled out (clusters that the FUSE process had not yet marked free would otherwise stay
# taken); fails the rest of this kind when it does not come up.
remount() {
  case $kind in
    fat32) fsck.vfat -a "$work/$kind.img" >/dev/null 2>&1 ;;
    exfat)
      # A new loop device: a copy of the dead mount in another mount namespace (made by any
      # program that unshared one meanwhile) keeps the old one claimed, and a new mount of it
      # would join the dead one.
      losetup -d "$loop" 2>/dev/null
      loop=$(losetup -f --show "$work/$kind.img" 2>/dev/null) || loop=""
      [ -n "$loop" ] && fsck.exfat -y "$loop" >/dev/null 2>&1 ;;
    ntfs) ntfsfix "$work/$kind.img" >/dev/null 2>&1 ;;
  esac
  if ! mount_medium "$kind" "$work/$kind.img" >"$work/reason"; then
    fail "$kind: mounted again after a pull: $(cat "$work/reason")"
    return 1
  fi
  # The check's own salvage of chains that the pull left without a file (the temporary files'
  # clusters): the system's files, not the program's, as a user finds them after a pulled stick.
  local salvaged
  salvaged=$(cd "$m" && ls -A | grep -E '^FSCK[0-9]{4}\.REC$' | tr '\n' ' ')
  if [ -n "$salvaged" ]; then
    echo "note: $kind: the check salvaged $salvaged"
    (cd "$m" && rm -f FSCK[0-9][0-9][0-9][0-9].REC)
  fi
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
  if ! { format_medium "$kind" "$work/$kind.img" && mount_medium "$kind" "$work/$kind.img"; } >"$work/reason"; then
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
  cp "$m/big" "$work/big.orig"
  free=$(df -B1 --output=avail "$m" | tail -1)
  fallocate -l $((free - 10000000)) "$m/filler" 2>/dev/null || head -c $((free - 10000000)) /dev/zero >"$m/filler" 2>/dev/null
  out=$(run separate "$m/big" 1000000)
  # NOTE: fusefat answers a write to a full medium with EPERM: on Linux a write the disk refused,
  # under Wine (which makes it Access denied) a refused access.
  if [[ "$out" == *"the disk is full"* ]] ||
    [[ "$kind" == fat32 && -z "$wine_state" && "$out" == "Could not write "*"big.0"*"the disk refused the write"* ]] ||
    [[ "$kind" == fat32 && -n "$wine_state" && "$out" == "Could not write "*"big.0"*"access to the file was denied"* ]]; then
    pass "$kind: a full medium is a file error: $(echo "$out" | sed 's/.*": //')"
  else
    fail "$kind: a full medium: $out"
  fi
  [ "$(listing "$m")" = "big filler " ] && pass "$kind: a full medium is left as it was" ||
    fail "$kind: after the full medium: $(listing "$m")"
  rm -f "$m/filler"
  # Put away cleanly: exfat-fuse keeps the map of free clusters in memory, so a pull would leave
  # the filler's clusters taken, and exfatprogs' check does not give them back.
  unmount
  mount_medium "$kind" "$work/$kind.img" >"$work/reason" || { fail "$kind: mounted again: $(cat "$work/reason")"; unmount; continue; }

  # The medium pulled during a separate: its FUSE process ends while pieces are written. Mounted
  # again, it holds the source and no piece 0000 (what a pull leaves is at most hidden temporary
  # files, which the next separate there removes).
  pull_during "a separate" separate "$m/big" 100000
  remount || { unmount; continue; }
  names=$(listing "$m")
  if only_besides "$names" big && cmp -s "$m/big" "$work/big.orig"; then
    pass "$kind: after a pulled separate, the source and no set ($names)"
  else
    fail "$kind: after a pulled separate: $names"
  fi
  out=$(first_run separate "$m/big" 6000000)
  [[ "$out" == "4 Files Created Successfully !" ]] && [ "$(listing "$m")" = "big big.0000 big.0001 big.0002 big.0003 " ] &&
    pass "$kind: the next separate there leaves only its set" || fail "$kind: the next separate: $out; $(listing "$m")"

  # The medium pulled during a unite of that set: mounted again, its pieces are as they were and
  # no united file is there, or, where the pull came once the united file had its name, the whole
  # united file. Put away cleanly first, as a user would the stick that holds the new set: a FUSE
  # process keeps some of what it was told in its memory until it is unmounted.
  rm -f "$m/big"
  unmount
  mount_medium "$kind" "$work/$kind.img" >"$work/reason" || { fail "$kind: mounted again: $(cat "$work/reason")"; unmount; continue; }
  pull_during "a unite" unite "$m/big.0000"
  remount || { unmount; continue; }
  names=$(listing "$m")
  if only_besides "$names" 'big.000[0-3]' && cat "$m"/big.000[0-3] | cmp -s - "$work/big.orig"; then
    pass "$kind: after a pulled unite, the pieces as they were and no united file ($names)"
  elif [[ "$names" == "big "* ]] && only_besides "${names#big }" 'big.000[0-3]' && cmp -s "$m/big" "$work/big.orig" &&
    cat "$m"/big.000[0-3] | cmp -s - "$work/big.orig"; then
    pass "$kind: after a pulled unite, the pieces as they were and the whole united file ($names)"
  else
    fail "$kind: after a pulled unite: $names"
  fi
  out=$(first_run unite "$m/big.0000")
  [[ "$out" == "4 Files United Successfully !" ]] && cmp -s "$m/big" "$work/big.orig" &&
    [ "$(listing "$m")" = "big big.0000 big.0001 big.0002 big.0003 " ] &&
    pass "$kind: the next unite there leaves only the united file" || fail "$kind: the next unite: $out; $(listing "$m")"

  unmount
done

echo "removable-media: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
