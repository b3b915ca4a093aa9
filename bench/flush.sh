#!/usr/bin/env bash
# What it costs that every written file is flushed to its medium before it is closed: separate
# and unite of one file on a real disk in pieces of "1.44M" and "100M Zip", with and without the
# flush, against GNU split and cat each followed by sync. Prints "ratio NAME OURS/PEER" lines
# and the median seconds; never fails.
#   bash bench/flush.sh [--rounds N] [--mib M]
# The folder is $PARVOLO_FLUSH_DIR, else $TMPDIR, else /var/tmp; it must be on a disk, not in
# memory (a tmpfs has nothing to flush).
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=5
mib=256
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    *) shift ;;
  esac
done

base_dir=${PARVOLO_FLUSH_DIR:-${TMPDIR:-/var/tmp}}
if [ "$(stat -f -c %T "$base_dir" 2>/dev/null)" = tmpfs ]; then
  echo "skip flush: $base_dir is in memory (tmpfs); set PARVOLO_FLUSH_DIR to a folder on a disk"
  exit 0
fi
if ! cmake -S . -B build -G Ninja >/dev/null || ! cmake --build build --target parvolo_run_operation >/dev/null; then
  echo "error: flush: the build failed"
  exit 0
fi
run=build/tests/engine/parvolo_run_operation

work=$(mktemp -d "$base_dir/parvolo-flush-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
file="$work/data.bin"
head -c $((mib * 1048576)) /dev/urandom >"$file"
echo "flush: $mib MiB on $(stat -f -c %T "$work") at $base_dir, $rounds rounds"

# Seconds that COMMAND takes, after the data of earlier runs is on the disk.
seconds() {
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null || echo "error: flush: $* failed" >&2
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

clean_pieces() { rm -f "$file".[0-9]*; }
split_only() { split -b "$size" -a 4 -d "$file" "$file."; }
split_sync() { split_only && sync; }
cat_only() { cat "$file".[0-9]* >"$work/joined"; }
cat_sync() { cat_only && sync; }
unite_ours() { "$run" unite "$file.0000" "$@"; }

cases="separate separate_noflush split_sync split unite unite_noflush cat_sync cat"
# Separates and unites the file in pieces of SIZE bytes, named LABEL in the output.
measure() {
  size=$1
  local label=$2 name
  if [ $((mib * 1048576)) -lt "$size" ]; then
    echo "skip flush $label: $mib MiB is less than one piece of $size bytes"
    return
  fi
  declare -A times med
  for name in $cases; do times[$name]=""; done
  # The cases take turns within each round, so that a change of the machine's load hits all alike.
  for _ in $(seq "$rounds"); do
    clean_pieces; times[separate]+="$(seconds "$run" separate "$file" "$size")"$'\n'
    clean_pieces; times[separate_noflush]+="$(seconds "$run" separate "$file" "$size" --no-flush)"$'\n'
    clean_pieces; times[split_sync]+="$(seconds split_sync)"$'\n'
    clean_pieces; times[split]+="$(seconds split_only)"$'\n'
    # The pieces of split are the pieces of a separate: unite them back.
    mv "$file" "$work/source.bin"
    times[unite]+="$(seconds unite_ours)"$'\n'
    rm -f "$file"; times[unite_noflush]+="$(seconds unite_ours --no-flush)"$'\n'
    rm -f "$file"; times[cat_sync]+="$(seconds cat_sync)"$'\n'
    rm -f "$work/joined"; times[cat]+="$(seconds cat_only)"$'\n'
    rm -f "$work/joined"
    mv "$work/source.bin" "$file"
  done
  clean_pieces
  for name in $cases; do med[$name]=$(printf '%s' "${times[$name]}" | median); done
  ratio() { awk -v a="${med[$2]}" -v b="${med[$3]}" -v name="$1_$label" 'BEGIN { printf "ratio %s %.2f\n", name, a / b }'; }
  echo "pieces of $size bytes: $((mib * 1048576 / size + 1))"
  ratio flush_separate_vs_split_sync separate split_sync
  ratio flush_unite_vs_cat_sync unite cat_sync
  ratio flush_cost_separate separate separate_noflush
  ratio flush_cost_unite unite unite_noflush
  ratio noflush_separate_vs_split separate_noflush split
  ratio noflush_unite_vs_cat unite_noflush cat
  for name in $cases; do
    echo "seconds flush_${name}_$label ${med[$name]} (median)"
  done
}

measure 1457664 1440k
measure 100000000 zip
