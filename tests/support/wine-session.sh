#!/usr/bin/env bash
# A Wine session for the Windows tests: an X server of its own, a temporary 32-bit WINEPREFIX
# that has been booted once, and a virtual desktop on that server.
#
#   wine-session.sh start STATE KEEPER   starts a session and writes STATE/env for wine-run.sh
#   wine-session.sh stop STATE           ends the session that STATE/env names, removes its prefix
#
# KEEPER is a Windows program that keeps a hidden window until the session ends (the driver's
# "hold"): with no window left on it, Wine's desktop goes away, and bringing it up again for the
# next program to open a window takes seconds.
#
# Every process of the session (the X server, wineserver, Wine's services and its desktop) writes
# into STATE/session.log, never into the output of the command that started it, so that a test
# runner waiting for a test's output does not wait for the session as well.
set -euo pipefail

usage() { echo "usage: $0 start STATE KEEPER | stop STATE" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
state=$(realpath -m "$2")
keeper=${3:-}

# Wine without its installers for .NET and the HTML engine (they would ask), without the menu
# builder (it would write desktop entries into the home folder) and without debugging channels;
# in a UTF-8 locale, since Wine writes file names in the locale's encoding (in the C locale no name
# beyond ASCII could be made).
wine_environment() {
  export LC_ALL=C.UTF-8
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# The X server's start, shared with the desktop tests (launch_x_server).
# shellcheck source=xserver.sh
source "$(dirname "$(realpath "$0")")/xserver.sh"

# Starts Xvfb and waits until it answers. A server that does not answer is replaced, a few times
# at most: on a shared machine another server going away may take the socket just taken.
start_x_server() {
  local attempt
  for attempt in 1 2 3; do
    launch_x_server "$state/display" "$state/session.log" 1280x1024x24 detach && return 0
    echo "the X server of attempt $attempt does not answer"
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}

start() {
  [ -n "$keeper" ] || usage
  for tool in Xvfb xdotool wine wineboot wineserver; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
  done
  if [ -f "$state/env" ]; then
    echo "a session is running already ($state/env); ending it first"
    stop
  fi
  mkdir -p "$state"
  : >"$state/session.log"
  xvfb_pid=""
  wine_environment
  start_x_server || { echo "FAIL: no X server could be started"; cat "$state/session.log"; exit 1; }

  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/parvolo-wine-XXXXXX")
  export WINEPREFIX
  {
    echo "export DISPLAY=$DISPLAY"
    echo "export WINEPREFIX=$WINEPREFIX"
    echo "export LC_ALL=$LC_ALL WINEARCH=$WINEARCH WINEDEBUG=$WINEDEBUG WINEDLLOVERRIDES='$WINEDLLOVERRIDES'"
    echo "xvfb_pid=$xvfb_pid"
  } >"$state/env"

  # The server stays up between the tests, and with it Wine's services and desktop: otherwise the
  # next test to start would start them again, and they would hold that test's output open.
  local started=$SECONDS
  setsid wineserver -p </dev/null >>"$state/session.log" 2>&1
  if ! wineboot --init </dev/null >>"$state/session.log" 2>&1; then
    echo "FAIL: wineboot failed"; cat "$state/session.log"; stop; exit 1
  fi
  # A virtual desktop: without a window manager, top-level windows otherwise wait for one. It has
  # a name of its own, so that it is not the desktop that wineboot has just brought up.
  cat >"$state/desktop.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Parvolo"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Parvolo"="1024x768"
EOF
  wine regedit /S "$(winepath -w "$state/desktop.reg")" </dev/null >>"$state/session.log" 2>&1
  # Brings up the desktop now, from this script, rather than from the first test that opens a
  # window, and keeps it up.
  setsid wine "$keeper" hold </dev/null >>"$state/session.log" 2>&1 &
  for _ in $(seq 600); do
    xdotool search --name '^Parvolo - Wine desktop$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --name '^Parvolo - Wine desktop$' >/dev/null 2>&1 || {
    echo "FAIL: Wine's desktop did not come up"; cat "$state/session.log"; stop; exit 1; }
  echo "Wine session on $DISPLAY in $WINEPREFIX, ready in $((SECONDS - started)) s"
}

stop() {
  [ -f "$state/env" ] || { echo "no session in $state"; return 0; }
  # shellcheck disable=SC1091
  source "$state/env"
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || echo "wine-session: the wineserver of $WINEPREFIX did not end within 30 s"
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    # The display is free again only when the server has gone.
    for _ in $(seq 100); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  case "$WINEPREFIX" in
    */parvolo-wine-*) rm -rf "$WINEPREFIX" ;;
  esac
  rm -f "$state/env" "$state/display" "$state/desktop.reg"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
