#!/usr/bin/env bash
# A file of more than 4 GiB as a user carries it on FAT32 sticks: cut where it is (a disk that
# holds it) at the largest piece size a user may choose, the pieces copied onto a FAT32 stick
# (fusefat) and united there. FAT32 holds no file of 4 GiB or more (fusefat none past 2 GiB), so
# the unite is a file error that says why, and the stick is left as it was: its pieces as they
# were, no united file, no temporary file, its free space as before. The source is sparse; the
# pieces go onto the stick one at a time, so that the host needs room for one piece and the stick.
#
# fat32-large.sh RUN_OPERATION
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 RUN_OPERATION" >&2; exit 2; }
tool=$1
here=$(dirname "$(realpath "$0")")
# shellcheck source=mounts.sh
source "$here/mounts.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/parvolo-fat32-XXXXXX")
failed=0
trap 'unmount; rm -rf "$work"' EXIT

pass() { echo "ok: $1"; }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

[ -c /dev/fuse ] || { echo "skipped: no /dev/fuse on this machine"; exit 0; }
command -v fusefat >/dev/null || { echo "skipped: no fusefat (scripts/setup.sh installs it)"; exit 0; }
# The stick's image takes the pieces and what the unite writes before it is refused.
need=$((8 * 1024 * 1024 * 1024))
room=$(df -B1 --output=avail "$work" | tail -1)
[ "$room" -ge "$need" ] || { echo "skipped: needs $need bytes free in $work, has $room"; exit 0; }

# 4 GiB and 200 MiB, zeros but for random bytes at the start, across the end of piece 0000,
# across 4 GiB and at the end, so that a piece in the wrong place would show.
size=999999999
length=$((4 * 1024 * 1024 * 1024 + 200 * 1024 * 1024))
source="$work/disk.img"
truncate -s "$length" "$source"
for at in 0 $((size - 500000)) $((4 * 1024 * 1024 * 1024 - 500000)) $((length - 1000000)); do
  head -c 1000000 /dev/urandom | dd of="$source" bs=1M seek="$at" oflag=seek_bytes conv=notrunc status=none
done

# The cut on the host.
out=$("$tool" separate "$source" "$size")
pieces=$(((length + size - 1) / size))
[ "$out" = "$pieces Files Created Successfully !" ] && pass "a file of $length bytes cut into $pieces pieces" ||
  fail "the separate: $out"

# Onto the stick, piece by piece, each checked against its part of the source first.
mountpoint="$work/stick"
mkdir -p "$mountpoint"
truncate -s "$need" "$work/stick.img"
format_medium fat32 "$work/stick.img" >"$work/reason" && mount_medium fat32 "$work/stick.img" >>"$work/reason" ||
  { fail "the stick: $(cat "$work/reason")"; exit 1; }
m=$mountpoint
for i in $(seq 0 $((pieces - 1))); do
  piece=$(printf '%s.%04d' "$source" "$i")
  part=$((i < pieces - 1 ? size : length - i * size))
  if [ "$(stat -c %s "$piece")" -ne "$part" ] || ! cmp -s -n "$part" -i "$((i * size)):0" "$source" "$piece"; then
    fail "piece $i is not its part of the source"
  fi
  cp "$piece" "$m/" || fail "piece $i could not be copied onto the stick"
  rm -f "$piece"
done
rm -f "$source"
[ "$failed" -eq 0 ] && pass "every piece is its part of the source and is on the stick"

# The unite on the stick.
before=$(cd "$m" && ls -A --full-time | sort)
free=$(df -B1 --output=avail "$m" | tail -1)
out=$("$tool" unite "$m/disk.img.0000" 2>&1)
status=$?
# NOTE: fusefat refuses with EPERM a file past 2 GiB, as it does a write to a full stick; a FAT
# driver that takes files up to the format's 4 GiB less a byte answers EFBIG there.
if [ "$status" -eq 1 ] && [[ "$out" == "Could not write \""*"\": "*"larger than"*"file system allows"* ]]; then
  pass "the unite on the stick is a file error: $out"
else
  fail "the unite on the stick: status $status: $out"
fi
after=$(cd "$m" && ls -A --full-time | sort)
[ "$after" = "$before" ] && pass "the stick holds its pieces as they were and nothing else" ||
  fail "the stick after the unite: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
now_free=$(df -B1 --output=avail "$m" | tail -1)
[ "$now_free" -eq "$free" ] && pass "the stick's free space is as before ($free bytes)" ||
  fail "the stick's free space was $free bytes and is $now_free"
unmount
[ "$failed" -eq 0 ]
