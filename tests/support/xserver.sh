# An X server of a test's own, for the desktop tests (sourced, not run).
#
# NOTE: Why a test's server is kept apart. An X server listens on a socket file in /tmp/.X11-unix
# and, on Linux, on an abstract socket of the same name, which lives in the network namespace,
# not in the file system: chroots and containers that share the machine's network share those
# names. Clients try the abstract socket first. So a display number that is free in one chroot's
# /tmp may be served by another chroot's server, and a client meant for one server can reach
# another. The test therefore runs in a network and mount namespace of its own where the system
# allows it (root, or an unprivileged user namespace), with a private /tmp/.X11-unix; no other
# server can be reached from there, and none can take its display.
# The server runs with -noreset: by default an X server resets when its last client goes, and a
# client that connects during the reset is dropped ("could not connect to display"). Between the
# readiness probe, the accessibility bus and the program, a test's clients come and go, so
# without -noreset a run failed now and then.

# Runs the calling script again inside new network and mount namespaces, when it is not in them
# already and the system allows them; otherwise goes on as it is. Call as: isolate "$0" "$@".
# PARVOLO_TEST_NAMESPACE tells the outcome: root, user (in a user namespace) or shared.
isolate() {
  [ -n "${PARVOLO_TEST_NAMESPACE:-}" ] && return 0
  local script=$1; shift
  # As root the namespaces are made directly; a user makes them inside a user namespace. The
  # mounts of the new namespace are made private at once (private_mounts), so that nothing the
  # test mounts reaches the system's namespace.
  local how
  for how in root user; do
    local user=()
    [ "$how" = user ] && user=(--user --map-root-user)
    if unshare "${user[@]}" --net --mount --propagation unchanged true 2>/dev/null; then
      export PARVOLO_TEST_NAMESPACE=$how
      exec unshare "${user[@]}" --net --mount --propagation unchanged -- bash "$script" "$@"
    fi
  done
  export PARVOLO_TEST_NAMESPACE=shared
  echo "note: no namespace of its own here; the X server shares the machine's network namespace"
}

# Makes every mount this namespace sees private to it. (unshare does so only from "/", which in
# a chroot is no mount point.)
private_mounts() {
  local target
  while read -r target; do
    mount --make-private "$(printf '%b' "$target")" 2>/dev/null || true
  done < <(findmnt -rn -o TARGET)
}
if [ "${PARVOLO_TEST_NAMESPACE:-shared}" != shared ]; then
  private_mounts
fi

# Starts Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH), its output added to LOG, and waits
# until it answers: sets DISPLAY and xvfb_pid. DISPLAY_FILE receives the number of the display
# the server takes (-displayfd). With DETACH "detach" the server runs in a session of its own
# (setsid), apart from the terminal and the output of the command that started it. Returns
# non-zero when the server does not start or does not answer; xvfb_pid then names what was
# started, for the caller to end. Used by start_x_server below and by tests/support/wine-session.sh.
launch_x_server() {
  local display_file=$1 log=$2 screen=$3 detach=${4:-}
  local launch=()
  [ "$detach" = detach ] && launch=(setsid)
  : >"$display_file"
  "${launch[@]}" Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" \
    3>"$display_file" </dev/null >>"$log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] || return 1
  DISPLAY=":$(head -n1 "$display_file")"
  export DISPLAY
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# Starts an X server and waits until it answers: sets DISPLAY and xvfb_pid. WORK is the test's
# folder (it keeps the server's log, WORK/xvfb.log). Returns non-zero when there is no server.
start_x_server() {
  local work=$1
  if [ "${PARVOLO_TEST_NAMESPACE:-shared}" != shared ]; then
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 x11-sockets /tmp/.X11-unix || return 1
  fi
  : >"$work/xvfb.log"
  launch_x_server "$work/display" "$work/xvfb.log" 1024x768x24 && return 0
  if [ -s "$work/display" ]; then
    echo "the X server on $DISPLAY does not answer; its log:"
  else
    echo "the X server did not start; its log:"
  fi
  cat "$work/xvfb.log"
  return 1
}

# Ends the server of start_x_server and waits for it, so that its display is free again.
stop_x_server() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
  return 0
}

# Fails the test, naming the first TOOL that is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
  done
}

# A desktop test's session: a folder of its own (work), an X server, and a private
# XDG_RUNTIME_DIR, all gone when the script exits; the test fails when no server starts.
start_test_session() {
  work=$(mktemp -d)
  xvfb_pid=""
  trap 'stop_x_server; rm -rf "$work"' EXIT
  start_x_server "$work" || { echo "FAIL: no X server could be started"; exit 1; }
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime" && export XDG_RUNTIME_DIR="$work/runtime"
}
