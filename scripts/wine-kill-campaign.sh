#!/usr/bin/env bash
# Runs of the Windows program under Wine ended by `wineserver -k` (what a session's end, a crash of
# Wine or a user's `wineserver -k` does to every program in it) at random moments of a separate
# over an older, longer set and of a unite over an existing file, the replace step included. After
# each kill the names hold the whole new set, the whole older set or no piece 0000, never a mixture
# (a unite: the old file or the whole united one), nothing of the user's is lost, and the next run
# gives the whole result and leaves no temporary behind; see wine-kill-campaign.py for the moments
# and the checks.
#
# In a Wine prefix of its own, without an X server: `wineserver -k` ends every program of a
# prefix, so a shared one (tests/support/wine-session.sh) would lose its other tests' programs.
#
# Usage: bash scripts/wine-kill-campaign.sh [BUILD_DIR] [KILLS] [SEED]
#   (default build-win32/, 40 kills of each operation, seed 29)
set -uo pipefail
here=$(dirname "$(realpath "$0")")

build=${1:-$here/../build-win32}
kills=${2:-40}
seed=${3:-29}
exe="$build/tests/engine/parvolo_run_operation.exe"
[ -f "$exe" ] || { echo "wine-kill-campaign: $exe is not built" >&2; exit 2; }
for tool in wine wineboot wineserver python3; do
  command -v "$tool" >/dev/null || { echo "wine-kill-campaign: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
exe=$(realpath "$exe")

work=$(mktemp -d "${TMPDIR:-/tmp}/parvolo-wine-kills-XXXXXX")
export WINEPREFIX=$work/prefix
cleanup() {
  wineserver -k 2>/dev/null
  timeout 30 wineserver -w 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# As tests/support/wine-session.sh sets Wine up, without a display: the program opens no window.
unset DISPLAY
export LC_ALL=C.UTF-8 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX" "$work/runs"
wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }

python3 "$here/wine-kill-campaign.py" "$exe" "$work/runs" "$kills" "$seed"
