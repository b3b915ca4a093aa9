#!/usr/bin/env bash
# The instant between a run's last look at a free name and its rename, on the file systems of
# removable media through FUSE, which have no rename that refuses a taken name: during many
# unites of a small set, another program (parvolo_name_racer) creates the united file's name at a
# random moment around the time the name is given. Each run is then refused (the other program
# came before the look: its file is kept and the run is a file error), clean (it came after the
# rename: its create finds the name taken), or replaced (it came in between: the run's rename
# replaced its file; fusefat may then even mix the two files up), or missed (the racer, on a busy
# machine, never saw the temporary file: not counted). Prints the counts, and from them the length of that instant;
# fails on any other outcome, and where a hard link takes the name (NTFS), on any replaced file.
#
# rename-race.sh RUN_OPERATION NAME_RACER [RUNS]
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 RUN_OPERATION NAME_RACER [RUNS]" >&2; exit 2; }
tool=$1
racer=$2
runs=${3:-150}
here=$(dirname "$(realpath "$0")")
# shellcheck source=mounts.sh
source "$here/mounts.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/parvolo-race-XXXXXX")
failed=0
trap 'unmount; rm -rf "$work"' EXIT

fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

if [ ! -c /dev/fuse ]; then
  echo "skipped: every medium: no /dev/fuse on this machine"
  exit 0
fi

# One unite of s.0000 on $m with the racer taking the name FROM-TO microseconds after the
# temporary file appears (seed $2); sets outcome to refused, clean, replaced, mixed or missed, or
# fails.
race() {
  rm -f "$work/done"
  "$racer" "$m" s "$1" "$2" "$work/done" >"$work/racer.out" 2>&1 &
  local racer_pid=$! racer_status=0 out seen
  # The run starts once the racer is looking, or a quick run could be over before it looks.
  # A racer that is not ready by then starts late, and its own verdict says how the run went
  # ("missed" when it was over before the racer looked).
  for _ in $(seq 2000); do
    grep -qx ready "$work/racer.out" && break
    kill -0 "$racer_pid" 2>/dev/null || break
    sleep 0.01
  done
  grep -qx ready "$work/racer.out" || echo "note: $kind: the racer was not ready within 20 s; the run starts all the same"
  out=$("$tool" unite "$m/s.0000" 2>&1)
  touch "$work/done"
  wait "$racer_pid" || racer_status=$?
  seen=$(grep -vx ready "$work/racer.out")
  outcome=""
  if [ "$racer_status" -ne 0 ]; then
    fail "$kind: the racer: $seen"
  elif [ "$seen" = late ] && [ "$out" = "2 Files United Successfully !" ] && cmp -s "$m/s" "$work/s.orig"; then
    outcome=clean
  elif [ "$seen" = missed ] && [ "$out" = "2 Files United Successfully !" ] && cmp -s "$m/s" "$work/s.orig"; then
    outcome=missed
  elif [ "$seen" = kept ] && [[ "$out" == *"another program put a file under that name meanwhile"* ]] &&
    [ "$(cat "$m/s")" = racer ]; then
    outcome=refused
  elif [ "$seen" = replaced ] && [ "$out" = "2 Files United Successfully !" ] && cmp -s "$m/s" "$work/s.orig"; then
    outcome=replaced
  elif [ "$seen" = replaced ] && [ "$out" = "2 Files United Successfully !" ] && [ "$(cat "$m/s")" = racer ]; then
    # NOTE: fusefat, once the racer closes its replaced file (which the FUSE library had kept
    # under a hidden name), can leave the racer's bytes under the name: the file system mixes
    # the two files up after the run is over, where the run cannot see it.
    outcome=mixed
  else
    fail "$kind: the racer saw '$seen', the run said: $out; under the name: $(head -c 20 "$m/s" | od -An -c | head -1)"
  fi
  # What is left of a replaced file that the racer still had open (the FUSE library keeps it
  # under a hidden name of its own until it is closed).
  rm -f "$m/s" "$m"/.fuse_hidden*
  local leftover
  leftover=$(cd "$m" && ls -A | grep -v '^s\.000[01]$' | tr '\n' ' ')
  [ -z "$leftover" ] || { fail "$kind: a run left $leftover"; rm -f "$m"/.parvolo-*; }
}

# The racer's moments are spread over SPREAD microseconds around the time the run gives the name,
# found first by halving: a racer that is refused came too early, one that is late came too late.
spread=2000
for kind in fat32 exfat ntfs; do
  mountpoint="$work/$kind"
  mkdir -p "$mountpoint"
  truncate -s 64M "$work/$kind.img"
  if ! { format_medium "$kind" "$work/$kind.img" && mount_medium "$kind" "$work/$kind.img"; } >"$work/reason"; then
    echo "skipped: $kind: $(cat "$work/reason")"
    unmount
    continue
  fi
  m=$mountpoint
  head -c 150000 /dev/urandom >"$m/s"
  cp "$m/s" "$work/s.orig"
  out=$("$tool" separate "$m/s" 100000)
  [[ "$out" == "2 Files Created Successfully !" ]] || { fail "$kind: the set: $out"; unmount; continue; }
  rm -f "$m/s"

  low=0 high=50000
  for i in $(seq 14); do
    middle=$(((low + high) / 2))
    race "$middle" "$i"
    case $outcome in
      refused) low=$middle ;;
      clean) high=$middle ;;
      missed | mixed) ;;
      *) break ;;
    esac
  done
  middle=$(((low + high) / 2))
  from=$((middle > spread / 2 ? middle - spread / 2 : 0))
  refused=0 clean=0 replaced=0 mixed=0 missed=0
  for i in $(seq "$runs"); do
    race "$from-$((from + spread))" "$i"
    [ -n "$outcome" ] && eval "$outcome=\$(($outcome + 1))"
  done
  # The racer's moments are spread evenly, so the share of replaced files is the share of the
  # spread that the instant takes.
  echo "$kind: $runs runs, the name taken $from to $((from + spread)) µs after the temporary file:" \
    "$refused refused, $replaced replaced, $mixed mixed up by the file system afterwards, $clean clean, $missed missed;" \
    "the instant between look and rename is about $(((replaced + mixed) * spread / (runs > missed ? runs - missed : 1))) µs"
  [ "$kind" = ntfs ] && [ $((replaced + mixed)) -gt 0 ] && fail "$kind: a hard link takes only a free name, yet $((replaced + mixed)) files were replaced"
  unmount
done
[ "$failed" -eq 0 ]
