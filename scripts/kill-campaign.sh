#!/usr/bin/env bash
# The kill, stop and fault campaigns of the engine tests on each Linux file system that this
# machine can make and mount: tmpfs, ext2 and ext4 always, XFS and btrfs where their tools are
# installed. Each file system is a fresh one of 512 MiB (a loop device), in which the tests make
# their folders (TMPDIR); the campaigns kill a separate over an older, longer set and a unite over
# an existing file before every file-system call and at random moments, stop them with SIGTERM,
# SIGHUP and SIGINT, and make every call fail in turn. Needs root (mount); the suite's own run
# (ctest) tries them on the folder it is given.
#
# Usage: bash scripts/kill-campaign.sh [BUILD_DIR]   (default build/, with engine_tests built)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build=${1:-build}
tests="$build/tests/engine/engine_tests"
if [ ! -x "$tests" ]; then
  echo "kill-campaign: $tests is not built" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "kill-campaign: mounting the file systems needs root" >&2
  exit 2
fi

filter='*EveryCallBoundary*:*FaultSweep*:*StopAndKill*:*AFileOfTheUsers*:*AFileMovedToABackupName*:*AnOlderTail*'
work=$(mktemp -d)
mounted=()
cleanup() {
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

systems=(tmpfs ext2 ext4)
command -v mkfs.xfs >/dev/null && systems+=(xfs)
command -v mkfs.btrfs >/dev/null && systems+=(btrfs)

failed=()
for system in "${systems[@]}"; do
  point="$work/$system"
  mkdir -p "$point"
  if [ "$system" = tmpfs ]; then
    mount -t tmpfs -o size=256m parvolo-campaign "$point" || { failed+=("$system (mount)"); continue; }
  else
    image="$work/$system.img"
    truncate -s 512M "$image"
    mkfs."$system" -q "$image" >/dev/null 2>&1 || mkfs."$system" "$image" >/dev/null 2>&1 ||
      { failed+=("$system (mkfs)"); continue; }
    mount -o loop "$image" "$point" || { failed+=("$system (mount)"); continue; }
  fi
  mounted+=("$point")
  echo "== $system"
  if TMPDIR="$point" "$tests" --gtest_filter="$filter" >"$work/$system.log" 2>&1; then
    grep -E 'runs killed|calls faulted|PASSED' "$work/$system.log"
  else
    grep -E 'Failure|FAILED' -A3 "$work/$system.log" | head -40
    failed+=("$system")
  fi
  umount "$point" && mounted=("${mounted[@]/$point/}")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "kill-campaign: failed on: ${failed[*]}" >&2
  exit 1
fi
echo "kill-campaign: every campaign passed on: ${systems[*]}"
