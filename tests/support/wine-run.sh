#!/usr/bin/env bash
# Runs a Windows program under Wine, with the lines of its output ending in \n as on Linux, and
# exits with the program's exit status:
#
#   wine-run.sh STATE PROGRAM [ARGUMENTS...]
#
# In the session that STATE/env describes (wine-session.sh start STATE), when one is running.
# Otherwise, for the test listing at build time and for programs that open no window, in a prefix
# kept in STATE.tools, one program at a time. Either way in a UTF-8 locale (see wine-session.sh).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 STATE PROGRAM [ARGUMENTS...]" >&2; exit 2; }
state=$(realpath -m "$1")
shift

if [ -f "$state/env" ]; then
  # shellcheck disable=SC1091
  source "$state/env"
else
  tools="$state.tools"
  mkdir -p "$tools/prefix"
  exec 9>"$tools/lock"
  flock -w 120 9 || { echo "wine-run: the prefix in $tools stayed locked by another program for 2 minutes" >&2; exit 1; }
  unset DISPLAY
  export LC_ALL=C.UTF-8 WINEPREFIX="$tools/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [ ! -f "$tools/prefix/system.reg" ]; then
    wineboot --init </dev/null >"$tools/wineboot.log" 2>&1 || { cat "$tools/wineboot.log" >&2; exit 1; }
  fi
fi

set -o pipefail
wine "$@" 2> >(sed -u 's/\r$//' >&2) | sed -u 's/\r$//'
