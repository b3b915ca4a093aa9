#!/usr/bin/env bash
# Pictures of both pages with the focus after each key of the arrow walk (tests/support/
# ArrowOrder.h), under Wine at 96 and 144 dots per inch, as PNG files in FOLDER:
#   arrow-pictures.sh STATE BUILD_DIR FOLDER
# FOLDER/96/separate-00.png is the Separate page before the first key, separate-01.png after it,
# and so on; the same for the Unite page and for 144. In the Wine session of STATE (its dots per
# inch are set for the run and put back afterwards).
set -euo pipefail
state=$(realpath -m "$1")
build=$(realpath "$2")
folder=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")

[ -f "$state/env" ] || { echo "no Wine session in $state" >&2; exit 1; }
# shellcheck disable=SC1091
source "$state/env"
key='HKCU\Control Panel\Desktop'
trap 'wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true' EXIT
for dpi in 96 144; do
  mkdir -p "$folder/$dpi"
  wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  PARVOLO_ARROW_PICTURES=$(winepath -w "$folder/$dpi") \
    bash "$here/../../support/wine-run.sh" "$state" "$build/tests/gui/win32/parvolo_window_test.exe" --gtest_filter='Arrows.*'
  python3 - "$folder/$dpi" <<'PY'
import pathlib, struct, sys, zlib
for bmp in sorted(pathlib.Path(sys.argv[1]).glob("*.bmp")):
    data = bmp.read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # BMP rows are bottom-up, in BGR
        row = data[offset + y * stride: offset + y * stride + width * 3]
        rgb = bytearray(row)
        rgb[0::3], rgb[2::3] = row[2::3], row[0::3]
        rows.append(b"\0" + bytes(rgb))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    bmp.with_suffix(".png").write_bytes(png)
    bmp.unlink()
PY
done
