#!/usr/bin/env bash
# Fails when a library of the program uses a symbol that a library above it defines: the layers
# point down only. Reads the symbol tables with the toolchain's nm, so it checks a Windows build
# as well as a Linux one.
#   check-layers.sh NM LAYER FILES FORBIDDEN=FILES...
# FILES: the archives or object files of a library, separated by commas. LAYER's undefined
# symbols that it does not define itself are looked up among the strong definitions (not the
# inline or template ones that every object may carry) of each FORBIDDEN library.
set -euo pipefail

nm_tool=$1
layer=$2
IFS=, read -r -a layer_files <<<"$3"
shift 3

# The external symbols of FILES as "NAME TYPE" lines.
table() { "$nm_tool" -P -g "$@" | awk 'NF >= 2 && length($2) == 1 { print $1, $2 }'; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table "${layer_files[@]}" >"$work/layer"
awk '$2 != "U" { print $1 }' "$work/layer" | sort -u >"$work/defined"
awk '$2 == "U" { print $1 }' "$work/layer" | sort -u | comm -23 - "$work/defined" >"$work/needed"

demangle=${nm_tool%nm}c++filt
command -v "$demangle" >/dev/null || demangle=cat

status=0
for forbidden in "$@"; do
  name=${forbidden%%=*}
  IFS=, read -r -a files <<<"${forbidden#*=}"
  table "${files[@]}" | awk '$2 ~ /^[A-Z]$/ && $2 !~ /^[UVW]$/ { print $1 }' | sort -u >"$work/above"
  comm -12 "$work/needed" "$work/above" >"$work/used"
  if [ -s "$work/used" ]; then
    echo "$layer uses $name:"
    sed 's/^/  /' "$work/used" | "$demangle"
    status=1
  fi
done
[ "$status" = 0 ] && echo "$layer uses none of: ${*%%=*}"
exit "$status"
