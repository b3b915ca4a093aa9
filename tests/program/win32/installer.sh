#!/usr/bin/env bash
# The Windows installer from install to removal, under Wine: it puts the program, its read-me and
# its uninstaller into the folder chosen, "Parvolo" and "Uninstall" into the Start menu and the
# program into the list of installed programs; the uninstaller takes all of it away again.
#   installer.sh STATE BUILD_DIR
set -euo pipefail
state=$(realpath -m "$1")
build=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
run() { bash "$here/../../support/wine-run.sh" "$state" "$@"; }

[ -f "$state/env" ] || { echo "FAIL: no Wine session in $state"; exit 1; }
# shellcheck disable=SC1091
source "$state/env"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G NSIS -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
installer=$(ls "$work"/Parvolo-*-win32.exe)

failures=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

folder="ParvoloTest$$"
target="$WINEPREFIX/drive_c/$folder"
menus="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Parvolo'

# NSIS: /S is silent, and /D (the folder) comes last and unquoted.
run "$installer" /S "/D=C:\\$folder"
check "the program is installed" '[ -f "$target/parvolo.exe" ]'
check "its read-me is installed" '[ -f "$target/ReadMe.txt" ]'
check "its uninstaller is installed" '[ -f "$target/Uninstall.exe" ]'
check "the installed program is the one built" 'cmp -s "$target/parvolo.exe" "$work/_CPack_Packages/win32/NSIS/$(basename "$installer" .exe)/parvolo.exe"'
check "the Start menu has Parvolo" '[ -f "$menus/Parvolo 4.0/Parvolo.lnk" ]'
check "the Start menu has Uninstall" '[ -f "$menus/Parvolo 4.0/Uninstall.lnk" ]'
listed=$(run reg query "$key" 2>/dev/null || true)
check "the list of installed programs has it" '[[ "$listed" == *"Parvolo 4.0"* ]]'

# "Run Parvolo 4.0" on the last page. The installer runs with administrator rights (it writes
# into Program Files); it hands the start to the shell, which starts the program with the user's
# own rights (an elevated program gets no drops from Explorer). Wine has no elevation to show, so
# the generated script is checked, and the same request to the shell is seen to start the program.
script="$work/_CPack_Packages/win32/NSIS/project.nsi"
check "the installer asks for administrator rights" 'grep -q "RequestExecutionLevel admin" "$script"'
check "its last page offers to run the program" 'grep -qx "!define MUI_FINISHPAGE_RUN" "$script"'
check "through a function of its own, not by starting the program itself" \
  'grep -qx "!define MUI_FINISHPAGE_RUN_FUNCTION RunAsTheUser" "$script" && ! grep -q "^!define MUI_FINISHPAGE_RUN \"" "$script"'
body=$(awk '/^Function RunAsTheUser$/ { inside = 1; next } inside && /^FunctionEnd$/ { inside = 0 } inside' "$script")
expected='  Exec '\''"$WINDIR\explorer.exe" "$INSTDIR\parvolo.exe"'\'''
check "which asks the shell, Explorer, to start the installed program" '[ "$body" = "$expected" ]'
timeout 60 wine 'C:\windows\explorer.exe' "C:\\$folder\\parvolo.exe" </dev/null >/dev/null 2>&1 &
shell=$!
started=""
for _ in $(seq 300); do
  started=$(pgrep -f "$folder\\\\parvolo.exe" | head -n1 || true)
  [ -n "$started" ] && break
  sleep 0.1
done
check "the shell starts the installed program so" '[ -n "$started" ]'
[ -z "$started" ] || kill "$started" 2>/dev/null || true
wait "$shell" 2>/dev/null || true

# The uninstaller copies itself away and returns at once unless told where it is (_?=).
run "$target/Uninstall.exe" /S "_?=C:\\$folder"
check "the program is removed" '[ ! -e "$target/parvolo.exe" ] && [ ! -e "$target/ReadMe.txt" ]'
check "the Start menu entries are removed" '[ ! -e "$menus/Parvolo 4.0" ]'
check "the list of installed programs no longer has it" '! run reg query "$key" >/dev/null 2>&1'
rm -rf "$target"

echo "installer: $failures failed"
[ "$failures" -eq 0 ]
