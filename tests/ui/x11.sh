#!/usr/bin/env bash
# Runs a window test on an X server of its own, in the environment the program sets up for itself
# on X11:   x11.sh TEST [ARGUMENTS...]
set -uo pipefail
# shellcheck source=../support/xserver.sh
source "$(dirname "$(realpath "$0")")/../support/xserver.sh"
isolate "$(realpath "$0")" "$@"
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (scripts/setup.sh installs it)"; exit 1; }
work=$(mktemp -d)
cleanup() {
  stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT
start_x_server "$work" || { echo "FAIL: no X server could be started"; exit 1; }
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_XCB_NO_MITSHM=1 "$@"
