#!/usr/bin/env bash
# Installs the Debian packages that building parvolo.exe and testing it under Wine need: the
# 32-bit mingw-w64 toolchain, GoogleTest's sources, NSIS, and Wine with its 32-bit part (which
# needs the i386 architecture). Idempotent: when everything is there it only checks and returns.
set -euo pipefail

packages=(
  cmake ninja-build file
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  googletest
  nsis
  wine wine32:i386
  xvfb xauth xdotool
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup-windows: these Debian packages are missing: ${missing[*]}" >&2
    echo "setup-windows: installing them needs root, and sudo is not installed; run this command as root (su -)" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
