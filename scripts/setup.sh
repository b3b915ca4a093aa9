#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Parvolo on Linux needs (the
# Windows program's are scripts/setup-windows.sh's, which scripts/test.sh also runs).
# Idempotent: when everything is already there it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev googletest
  fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-14-dev
  xvfb xauth
  python3 desktop-file-utils appstream dpkg-dev file xdotool x11-utils
  openbox xfwm4 icewm fluxbox
  weston qt6-wayland qt6-gtk-platformtheme
  at-spi2-core python3-pyatspi dbus gir1.2-gtk-3.0
  orca speech-dispatcher speech-dispatcher-audio-plugins
  libxtst-dev
  acl fuse3 fusefat exfat-fuse exfatprogs ntfs-3g dosfstools util-linux
  xfsprogs btrfs-progs
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
