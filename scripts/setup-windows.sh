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
  fuse3 fusefat exfat-fuse exfatprogs ntfs-3g dosfstools util-linux
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
