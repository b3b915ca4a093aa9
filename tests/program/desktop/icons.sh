#!/usr/bin/env bash
# The committed icons are what res/make_icon.py draws: the program's .ico and the desktop's PNGs.
#   icons.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$src/res/make_icon.py" "$work/parvolo.ico" --hicolor "$work/hicolor"
cmp "$work/parvolo.ico" "$src/res/parvolo.ico"
diff -r "$work/hicolor" "$src/dist/icons/hicolor"
for size in 16 32 48 64 128 256; do
  test -s "$work/hicolor/${size}x${size}/apps/parvolo.png"
done
echo "icons match their drawings"
