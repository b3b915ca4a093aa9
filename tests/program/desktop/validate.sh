#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators without a single remark:
#   validate.sh DESKTOP_FILE METAINFO_TEMPLATE MAKE_METAINFO_SCRIPT
# The metainfo is checked as the build writes it (no screenshot address) and as it is with one,
# so that the screenshot list is known to be valid before an address exists.
set -euo pipefail
# The validators' words and marks do not depend on the machine's locale.
export LC_ALL=C.UTF-8
desktop=$1 template=$2 script=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Prints what the command says; fails when it fails or says anything, hints included, beyond
# appstreamcli's verdict of success.
quiet_or_fail() {
  local out rc=0
  out=$("$@" 2>&1) || rc=$?
  printf '%s\n' "$out"
  if [ "$rc" -ne 0 ] || printf '%s\n' "$out" | grep -v '^✔ Validation was successful' | grep -q '[^[:space:]]'; then
    echo "FAIL: $*" >&2
    failed=1
  fi
}

quiet_or_fail desktop-file-validate "$desktop"

# NOTE: AppStream wants a reverse-DNS component id, and the project owns no domain to build one
# from; "parvolo" is kept, matching the desktop entry and the program, and that one hint is
# lowered to pedantic. Every other remark still fails the test (--strict).
for base in "" "https://example.org/parvolo/docs"; do  # example.org: reserved for examples
  cmake -DINPUT="$template" -DOUTPUT="$work/parvolo.metainfo.xml" -DSCREENSHOT_BASE_URL="$base" -P "$script"
  if [ -n "$base" ]; then grep -q "<image type=\"source\">$base/separate.png</image>" "$work/parvolo.metainfo.xml"; fi
  quiet_or_fail appstreamcli validate --no-net --strict --override=cid-desktopapp-is-not-rdns=pedantic \
    "$work/parvolo.metainfo.xml"
done
exit "$failed"
