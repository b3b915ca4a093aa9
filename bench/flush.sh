#!/usr/bin/env bash
# What it costs that every written file is flushed to its disk before it is closed: separate and
# unite of one file on a real disk in pieces of "1.44M" and "100M Zip", with and without the flush,
# against GNU split and cat each followed by sync, and against the floor of the copy rule: a bare
# loop of the same 50000-byte blocks with the same durability (bench/FloorLoop.cpp), made as a
# temporary file and linked or renamed to its name as the engine does (--commit rename), and made in
# place. Prints "ratio NAME MEDIAN spread LOW HIGH" lines, each the median of the rounds' ratios of
# runs taken side by side with the lowest and the highest, and the median seconds; never fails. With
# PARVOLO_BENCH_EACH_ROUND set it also writes each case's seconds of every round to the standard
# error. bash bench/flush.sh [--rounds N] [--mib M] [--commit inplace|rename|rename-named] [--cpus
# LIST|all] --commit is the floor's way of making its files for the ratios over the floor (rename by
# default, the engine's way); --cpus the CPUs that it and every timed program run on (taskset; by
# default the one it may use that serves the fewest device interrupts, bench/cpus.sh; "all" for no
# pinning). The folder is $PARVOLO_FLUSH_DIR, else $TMPDIR, else /var/tmp; it must be on a disk, not
# in memory (a tmpfs has nothing to flush).
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=81
mib=128
commit=rename
cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --commit) commit=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    *) shift ;;
  esac
done

base_dir=${PARVOLO_FLUSH_DIR:-${TMPDIR:-/var/tmp}}
if [ "$(stat -f -c %T "$base_dir" 2>/dev/null)" = tmpfs ]; then
  echo "skip flush: $base_dir is in memory (tmpfs); set PARVOLO_FLUSH_DIR to a folder on a disk"
  exit 0
fi
if ! cmake -S . -B build -G Ninja >/dev/null ||
  ! cmake --build build --target parvolo_run_operation parvolo_floor_loop >/dev/null; then
  echo "error: flush: the build failed"
  exit 0
fi
# shellcheck source=cpus.sh
source bench/cpus.sh
[ -n "$cpus" ] || cpus=$(quietest_cpu)
[ "$cpus" = all ] || taskset -pc "$cpus" $$ >/dev/null
run=build/tests/engine/parvolo_run_operation
loop=build/bench/parvolo_floor_loop

work=$(mktemp -d "$base_dir/parvolo-flush-XXXXXX")
# What a timed program prints goes to memory, not to the disk under test.
output=$(mktemp "$( [ -d /dev/shm ] && echo /dev/shm || echo "$work")/parvolo-flush-output-XXXXXX")
trap 'rm -rf "$work" "$output"' EXIT
trap 'exit 1' INT TERM
file="$work/data.bin"
head -c $((mib * 1048576)) /dev/urandom >"$file"
echo "flush: $mib MiB on $(stat -f -c %T "$work") at $base_dir, $rounds rounds, on CPU $cpus"

# Runs COMMAND after the data of earlier runs is on the disk. Prints the seconds it took, and the
# seconds it took by its own count ("seconds S" in its output, as ours and the loop print with
# --time: the operation without the start and the end of its process), else the same again.
# NOTE: The clock is bash's own (EPOCHREALTIME, in microseconds once its decimal point is
# dropped): a date process at each end adds about a millisecond to the timed span, more under
# load.
seconds() {
  sync
  local start end
  start=${EPOCHREALTIME/[^0-9]/}
  "$@" >"$output" || echo "error: flush: $* failed" >&2
  end=${EPOCHREALTIME/[^0-9]/}
  awk -v us=$((end - start)) '$1 == "seconds" { own = $2 } END { printf "%.4f %.4f\n", us / 1e6, own == "" ? us / 1e6 : own }' "$output"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

clean_pieces() { rm -f "$file".[0-9]*; }
split_only() { split -b "$size" -a 4 -d "$file" "$file."; }
split_sync() { split_only && sync; }
cat_only() { cat "$file".[0-9]* >"$work/joined"; }
cat_sync() { cat_only && sync; }
separate_ours() { "$run" separate "$file" "$size" --time "$@"; }
unite_ours() { "$run" unite "$file.0000" --time "$@"; }
separate_loop() { "$loop" separate "$file" "$size" --time "$@"; }
unite_loop() { "$loop" unite "$file.0000" --time "$@"; }

# The floor is the loop made the --commit way; the loop also runs made the other way (in place,
# or as a temporary file and renamed), to show what the one costs against the other.
other=rename
[ "$commit" = inplace ] || other=inplace
separates="separate separate_noflush floor_separate floor_separate_noflush floor_separate_other split_sync split"
unites="unite unite_noflush floor_unite floor_unite_noflush floor_unite_other cat_sync cat"
# One run of case NAME: its seconds from outside and by its own count (seconds) on standard
# output. A separate starts with no pieces; a unite starts with the pieces and with no united file
# (the source has a backup name meanwhile).
run_case() {
  case "$1" in
    separate) clean_pieces; seconds separate_ours ;;
    separate_noflush) clean_pieces; seconds separate_ours --no-flush ;;
    floor_separate) clean_pieces; seconds separate_loop --commit "$commit" ;;
    floor_separate_noflush) clean_pieces; seconds separate_loop --commit "$commit" --no-flush ;;
    floor_separate_other) clean_pieces; seconds separate_loop --commit "$other" ;;
    split_sync) clean_pieces; seconds split_sync ;;
    split) clean_pieces; seconds split_only ;;
    unite) rm -f "$file"; seconds unite_ours ;;
    unite_noflush) rm -f "$file"; seconds unite_ours --no-flush ;;
    floor_unite) rm -f "$file"; seconds unite_loop --commit "$commit" ;;
    floor_unite_noflush) rm -f "$file"; seconds unite_loop --commit "$commit" --no-flush ;;
    floor_unite_other) rm -f "$file"; seconds unite_loop --commit "$other" ;;
    cat_sync) rm -f "$work/joined"; seconds cat_sync ;;
    cat) rm -f "$work/joined"; seconds cat_only ;;
  esac
}
# The words of LIST, last first.
backwards() { printf '%s\n' $1 | tac | tr '\n' ' '; }

# Separates and unites the file in pieces of SIZE bytes, named LABEL in the output.
measure() {
  size=$1
  local label=$2 name round
  if [ $((mib * 1048576)) -lt "$size" ]; then
    echo "skip flush $label: $mib MiB is less than one piece of $size bytes"
    return
  fi
  # Each case's seconds of every round, from outside (times) and by its own count (own).
  declare -A times own
  for name in $separates $unites; do times[$name]="" own[$name]=""; done
  # Runs case NAME once, and notes its seconds unless it is the round that warms up (0).
  take() {
    local outside mine
    read -r outside mine < <(run_case "$1")
    [ "$round" -gt 0 ] || return 0
    times[$1]+="$outside"$'\n'
    own[$1]+="$mine"$'\n'
  }
  # The cases take turns within each round, forwards and backwards by turns, so that a change of
  # the machine's load hits all alike and none always comes right after the same one. Round 0
  # warms up and is not counted.
  for round in $(seq 0 "$rounds"); do
    local order_separates=$separates order_unites=$unites
    if [ $((round % 2)) -eq 0 ]; then
      order_separates=$(backwards "$separates")
      order_unites=$(backwards "$unites")
    fi
    for name in $order_separates; do take "$name"; done
    # The pieces of the last separate (all alike) are united back.
    mv "$file" "$work/source.bin"
    for name in $order_unites; do take "$name"; done
    rm -f "$file" "$work/joined"
    mv "$work/source.bin" "$file"
  done
  clean_pieces
  # The median of the rounds' ratios of case A to case B, with the lowest and the highest: NAME A B.
  # Ours and the loop against each other by their own count, anything against split or cat from
  # outside (their processes' start and end included), as those are timed.
  ratio() {
    local which=times
    [[ $3 == floor_* || $3 == separate_noflush || $3 == unite_noflush ]] && which=own
    local -n seconds_of=$which
    paste <(printf '%s' "${seconds_of[$2]}") <(printf '%s' "${seconds_of[$3]}") | awk '{ print $1 / $2 }' | sort -g |
      awk -v name="$1_$label" '
        { r[NR] = $1 }
        END {
          m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
          printf "ratio %s %.3f spread %.3f %.3f\n", name, m, r[1], r[NR]
        }'
  }
  echo "pieces of $size bytes: $((mib * 1048576 / size + 1)); the floor made $commit"
  ratio flush_separate_over_floor separate floor_separate
  ratio flush_unite_over_floor unite floor_unite
  ratio floor_separate_vs_split_sync floor_separate split_sync
  ratio floor_unite_vs_cat_sync floor_unite cat_sync
  ratio flush_separate_vs_split_sync separate split_sync
  ratio flush_unite_vs_cat_sync unite cat_sync
  ratio noflush_separate_over_floor separate_noflush floor_separate_noflush
  ratio noflush_unite_over_floor unite_noflush floor_unite_noflush
  ratio flush_cost_separate separate separate_noflush
  ratio flush_cost_unite unite unite_noflush
  ratio noflush_separate_vs_split separate_noflush split
  ratio noflush_unite_vs_cat unite_noflush cat
  ratio "floor_${other}_over_${commit}_separate" floor_separate_other floor_separate
  ratio "floor_${other}_over_${commit}_unite" floor_unite_other floor_unite
  for name in $separates $unites; do
    echo "seconds flush_${name/other/$other}_$label $(printf '%s' "${times[$name]}" | median) (median)"
    if [ -n "${PARVOLO_BENCH_EACH_ROUND:-}" ]; then
      echo "  rounds flush_$label ${name/other/$other}: $(printf '%s' "${times[$name]}" | tr '\n' ' ')" >&2
      [ "${own[$name]}" = "${times[$name]}" ] ||
        echo "  rounds flush_$label ${name/other/$other} own: $(printf '%s' "${own[$name]}" | tr '\n' ' ')" >&2
    fi
  done
}

measure 1457664 1440k
measure 100000000 zip
