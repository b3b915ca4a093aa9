#!/usr/bin/env bash
# Builds the piece-rule fuzzer with clang's libFuzzer and runs it for a number of inputs.
# Usage: run.sh SOURCE_DIR BUILD_DIR RUNS
set -euo pipefail
src=$1 out=$2 runs=$3
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/engine" -I"$src/framework" -I"$src/res" \
  "$src/tests/engine/fuzz/PieceRulesFuzz.cpp" "$src/engine/Pieces.cpp" "$src/framework/base/CString.cpp" \
  -o "$out/piece_rules_fuzz"
printf '123456' > "$out/corpus/size"
printf '/tmp/a b.0001\0\1\2' > "$out/corpus/name"
"$out/piece_rules_fuzz" -runs="$runs" -seed=1 -print_final_stats=1 "$out/corpus" 2>&1 | tail -n 8
