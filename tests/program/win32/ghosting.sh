#!/usr/bin/env bash
# The program asks Windows not to replace its windows with a "Not Responding" window while an
# operation runs without the event loop, and asks before its first window exists. Wine never
# draws a "Not Responding" window, so this checks the request itself: parvolo.exe imports DisableProcessWindowsGhosting, and a trace of
# the real program's calls (Wine's relay channel) started and closed by the driver shows the call
# in each process before any call that makes a window.
#   ghosting.sh STATE PARVOLO.EXE DRIVER.EXE
set -euo pipefail
state=$(realpath -m "$1")
exe=$(realpath "$2")
driver=$(realpath "$3")

[ -f "$state/env" ] || { echo "FAIL: no Wine session in $state"; exit 1; }
# shellcheck disable=SC1091
source "$state/env"
work=$(mktemp -d)
failures=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)
imports=$("$objdump" -p "$exe")
check "parvolo.exe imports DisableProcessWindowsGhosting from USER32" \
  '[[ "$(awk "/DLL Name: USER32/{u=1;next} /DLL Name:/{u=0} u" <<<"$imports")" == *DisableProcessWindowsGhosting* ]]'

# Only the calls that matter are traced: the request, and every way a window is made.
key='HKCU\Software\Wine\Debug'
calls="user32.DisableProcessWindowsGhosting;comctl32.PropertySheetW;comctl32.PropertySheetA"
calls+=";user32.CreateWindowExW;user32.CreateWindowExA;user32.CreateDialogIndirectParamW"
calls+=";user32.CreateDialogIndirectParamA;user32.CreateDialogParamW;user32.MessageBoxW;user32.MessageBoxA"
wine reg add "$key" /v RelayInclude /t REG_SZ /d "$calls" /f >/dev/null 2>&1
trap 'wine reg delete "$key" /v RelayInclude /f >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# The driver starts the program three times and closes it each time ("closing").
WINEDEBUG=+pid,+relay wine "$driver" "$(winepath -w "$exe")" closing \
  2> >(grep -E ':Call (user32|comctl32)\.' >"$work/trace") | sed -u 's/\r$//' >"$work/driver.log" \
  || { cat "$work/driver.log"; echo "FAIL the driver's run"; exit 1; }
wait

# Per process: was the request made, and was it made before the first window?
verdicts=$(awk -F: '
  { pid = $1; call = $0; sub(/^.*:Call /, "", call); sub(/\(.*/, "", call)
    if (call == "user32.DisableProcessWindowsGhosting") { if (!(pid in window)) asked[pid] = 1 }
    else if (!(pid in window)) { window[pid] = call }
  }
  END { for (pid in window) print (pid in asked ? "before" : "after"), window[pid] }' "$work/trace")
echo "$verdicts" | sed 's/^/  process: /'
check "three starts of the program are traced" '[ "$(grep -c . <<<"$verdicts")" -ge 3 ]'
check "each asked for no ghosts before its first window" '! grep -q "^after" <<<"$verdicts"'

echo "ghosting: $failures failed"
[ "$failures" -eq 0 ]
