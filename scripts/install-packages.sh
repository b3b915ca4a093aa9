#!/usr/bin/env bash
# Installs those of the Debian packages named on the command line that are not installed yet, as
# root or through sudo. Returns at once when every one is there. A name with the suffix ":i386"
# first adds the i386 architecture, which 32-bit packages need.
#   bash scripts/install-packages.sh NAME...
set -euo pipefail
me=$(basename "$0" .sh)

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "$me: these Debian packages are missing: ${missing[*]}" >&2
    echo "$me: installing them needs root, and sudo is not installed; run this command as root (su -)" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
