#!/usr/bin/env bash
# Names that Wine maps onto other files of the host, which a Windows program cannot make itself:
# names that differ only in case (the host's file systems tell case apart, Wine takes one for the
# other) and symbolic links of the host (Wine shows a link to a file as that file). Each run is
# refused with a file error, and every file of the user keeps its bytes.
#
#   host-names.sh STATE RUN_OPERATION_EXE   (STATE: the Wine state of tests/support/wine-run.sh)
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 STATE RUN_OPERATION_EXE" >&2; exit 2; }
state=$1
exe=$2
wine_run="$(dirname "$(realpath "$0")")/../../support/wine-run.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/parvolo-host-names-XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# The Windows name of the host path $1 (Wine's drive Z: is the host's root).
windows_name() { printf 'Z:%s' "${1//\//\\}"; }

# Runs the operation on host paths; prints what it printed.
run() {
  local operation=$1 path=$2
  shift 2
  bash "$wine_run" "$state" "$exe" "$operation" "$(windows_name "$path")" "$@" 2>/dev/null
}

# expect_refused WHAT OUTPUT PHRASE NAME: the run raised a file error that names NAME and says
# PHRASE.
expect_refused() {
  local what=$1 output=$2 phrase=$3 name=$4
  if [[ "$output" == *"$phrase"* && "$output" == *"$name"* && "$output" != *Successfu* ]]; then
    pass "$what"
  else
    fail "$what: got: $output"
  fi
}

# expect_bytes WHAT FILE TEXT
expect_bytes() {
  if [ "$(cat "$2" 2>/dev/null)" = "$3" ]; then pass "$1"; else fail "$1: $2 holds '$(head -c 60 "$2" 2>/dev/null)'"; fi
}

# No temporary and nothing else new in the folder $2 beyond the names $3...
expect_only() {
  local what=$1 folder=$2
  shift 2
  local listed wanted
  listed=$(cd "$folder" && ls -A | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  if [ "$listed" = "$wanted" ]; then pass "$what"; else fail "$what: the folder holds: $listed"; fi
}

piece() { head -c "$2" /dev/zero | tr '\0' "$3" >"$1"; }

# A set spelled in two cases: the missing data.0002 is not DATA.0002, which would make a mixture.
mkdir "$work/mix"
piece "$work/mix/data.0000" 100000 a
piece "$work/mix/data.0001" 100000 b
echo -n "another set" >"$work/mix/DATA.0002"
out=$(run unite "$work/mix/data.0000")
expect_refused "a piece found only in another case is refused" "$out" "only in case" 'data.0002'
expect_only "no mixture is made" "$work/mix" data.0000 data.0001 DATA.0002

# A unite of data.* over an existing DATA: not replaced.
mkdir "$work/over"
piece "$work/over/data.0000" 100000 a
piece "$work/over/data.0001" 1000 b
echo -n "older upper" >"$work/over/DATA"
out=$(run unite "$work/over/data.0001")
expect_refused "a united name found in another case is refused" "$out" "only in case" 'over\data'
expect_bytes "the file in another case keeps its bytes" "$work/over/DATA" "older upper"
expect_only "nothing is added beside it" "$work/over" data.0000 data.0001 DATA

# Both data and DATA: the replace step could reach either; refused before anything changes.
mkdir "$work/twins"
piece "$work/twins/data.0000" 100000 a
piece "$work/twins/data.0001" 1000 b
echo -n "older lower" >"$work/twins/data"
echo -n "older upper" >"$work/twins/DATA"
out=$(run unite "$work/twins/data.0000")
expect_refused "a united name with a twin in another case is refused" "$out" "only in case" 'twins\data'
expect_bytes "the lower-case file keeps its bytes" "$work/twins/data" "older lower"
expect_bytes "the upper-case file keeps its bytes" "$work/twins/DATA" "older upper"
expect_only "no temporary is left" "$work/twins" data.0000 data.0001 data DATA

# A symbolic link of the host under the united name.
echo -n "the user's own" >"$work/victim"
mkdir "$work/link"
piece "$work/link/set.0000" 100000 a
piece "$work/link/set.0001" 1000 b
ln -s ../victim "$work/link/set"
out=$(run unite "$work/link/set.0001")
expect_refused "a host link under the united name is refused" "$out" "symbolic link" 'link\set'
expect_bytes "the link's target keeps its bytes" "$work/victim" "the user's own"
[ -L "$work/link/set" ] && pass "the link stays a link" || fail "the link is gone"

# Host links under a piece of the new set and under an older set's tail.
for at in 0001 0003; do
  mkdir "$work/sep$at"
  head -c 250000 /dev/urandom >"$work/sep$at/src"
  ln -s ../victim "$work/sep$at/src.$at"
  out=$(run separate "$work/sep$at/src" 100000)
  expect_refused "a host link under piece $at is refused" "$out" "symbolic link" "src.$at"
  expect_bytes "its target keeps its bytes" "$work/victim" "the user's own"
  [ -L "$work/sep$at/src.$at" ] && pass "the link under piece $at stays" || fail "the link under piece $at is gone"
  expect_only "no piece is left" "$work/sep$at" src "src.$at"
done

# The same runs where nothing is in the way work as ever: no false refusal.
rm "$work/mix/DATA.0002"
out=$(run unite "$work/mix/data.0000")
[[ "$out" == *"2 Files United Successfully !"* ]] && pass "a set in one case unites" || fail "a set in one case: $out"

echo "host-names: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
