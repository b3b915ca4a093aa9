#!/usr/bin/env python3
"""Draws the program's icon, a page cut into three numbered slices, and writes it as parvolo.ico:
two 16-colour images, 32 by 32 and 16 by 16 pixels. Run it again after changing the drawing; the
.ico it writes is committed and embedded by the build.

With --hicolor FOLDER it also writes the desktop's icons of the same picture into
FOLDER/SIZExSIZE/apps/parvolo.png, from 16 to 256 pixels. Every size is one of the two drawings
scaled by a whole number, pixel for pixel, so no edge is blurred: 16 and 48 come from the 16-pixel
drawing, 32, 64, 128 and 256 from the 32-pixel one. Those PNGs are committed too (dist/icons).

    make_icon.py [ICO] [--hicolor FOLDER]
"""

import argparse
import struct
import zlib
from pathlib import Path

# The 16 colours of the standard palette, as (blue, green, red) for the bitmap's colour table.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0x80), (0x00, 0x80, 0x00), (0x00, 0x80, 0x80),
    (0x80, 0x00, 0x00), (0x80, 0x00, 0x80), (0x80, 0x80, 0x00), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0x00, 0x00, 0xFF), (0x00, 0xFF, 0x00), (0x00, 0xFF, 0xFF),
    (0xFF, 0x00, 0x00), (0xFF, 0x00, 0xFF), (0xFF, 0xFF, 0x00), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, GREY, DARK_GREY, RED, YELLOW, WHITE = 0, 4, 7, 8, 9, 11, 15
CLEAR = None  # transparent

# Drawings, top row first. Letters name colours; '.' is transparent.
COLOURS = {'k': BLACK, 'b': NAVY, 'g': GREY, 'd': DARK_GREY, 'r': RED, 'y': YELLOW, 'w': WHITE, '.': CLEAR}

ICON_32 = [
    "................................",
    "....kkkkkkkkkkkkkkkkkkk.........",
    "....kwwwwwwwwwwwwwwwwwkk........",
    "....kwwwwwwwwwwwwwwwwwkwk.......",
    "....kwbbbbbbbbbbbbwwwwkwwk......",
    "....kwwwwwwwwwwwwwwwwwkkkkk.....",
    "....kwbbbbbbbbbbbbbbbwwwwwkd....",
    "....kwwwwwwwwwwwwwwwwwwwwwkd....",
    "....kkkkkkkkkkkkkkkkkkkkkkkd....",
    ".....dddddddddddddddddddddd.....",
    "r.r.r.r.r.r.r.r.r.r.r.r.r.r.r.r.",
    "........kkkkkkkkkkkkkkkkkkkkkkk.",
    "........kwwwwwwwwwwwwwwwwwwwwwkd",
    "........kwbbbbbbbbbbbbbbbbbbwwkd",
    "........kwwwwwwwwwwwwwwwwwwwwwkd",
    "........kwbbbbbbbbbbbbbwwwwwwwkd",
    "........kwwwwwwwwwwwwwwwwwwwwwkd",
    "........kkkkkkkkkkkkkkkkkkkkkkkd",
    ".........ddddddddddddddddddddddd",
    "r.r.r.r.r.r.r.r.r.r.r.r.r.r.r.r.",
    "..kkkkkkkkkkkkkkkkkkkkkkk.......",
    "..kwwwwwwwwwwwwwwwwwwwwwkd......",
    "..kwbbbbbbbbbbbbbbbbbwwwkd......",
    "..kwwwwwwwwwwwwwwwwwwwwwkd......",
    "..kwbbbbbbbbbbbbbbbbbbwwkd......",
    "..kwwwwwwwwwwwwwwwwwwwwwkd......",
    "..kwbbbbbbbbbbwwwwwwwwwwkd......",
    "..kwwwwwwwwwwwwwwwwwwwwwkd......",
    "..kwwwwwwwwwwwwwwwwwwwwwkd......",
    "..kkkkkkkkkkkkkkkkkkkkkkkd......",
    "...ddddddddddddddddddddddd......",
    "................................",
]

ICON_16 = [
    "................",
    "..kkkkkkkkkk....",
    "..kwwwwwwwwkk...",
    "..kwbbbbbwwkwk..",
    "..kkkkkkkkkkkkd.",
    "r.r.r.r.r.r.r.r.",
    ".....kkkkkkkkkk.",
    ".....kwbbbbbbwkd",
    ".....kkkkkkkkkkd",
    "r.r.r.r.r.r.r.r.",
    ".kkkkkkkkkkkk...",
    ".kwbbbbbbbwwkd..",
    ".kwwwwwwwwwwkd..",
    ".kwbbbbbwwwwkd..",
    ".kkkkkkkkkkkkd..",
    "................",
]


def bitmap(rows):
    """The icon image: a 4-bit DIB of the colours, then the 1-bit transparency mask."""
    size = len(rows)
    assert all(len(row) == size for row in rows), "icon drawings are square"
    pixels = [[COLOURS[c] for c in row] for row in rows]
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (b, g, r) in PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):  # a DIB stores its bottom row first
        nibbles = [0 if p is None else p for p in row]
        packed = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        colour_rows.append(packed.ljust((len(packed) + 3) // 4 * 4, b"\0"))
        bits = 0
        for p in row:
            bits = (bits << 1) | (1 if p is None else 0)
        mask = bits.to_bytes(size // 8, "big")
        mask_rows.append(mask.ljust((len(mask) + 3) // 4 * 4, b"\0"))
    return header + table + b"".join(colour_rows) + b"".join(mask_rows)


def icon_file(drawings):
    images = [bitmap(rows) for rows in drawings]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for rows, image in zip(drawings, images):
        size = len(rows)
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


# The desktop's icon sizes and the drawing each is scaled from.
HICOLOR_SIZES = [(16, ICON_16), (32, ICON_32), (48, ICON_16), (64, ICON_32), (128, ICON_32), (256, ICON_32)]


def png_file(rows, size):
    """ROWS scaled to SIZE by a whole factor, as an 8-bit RGBA PNG."""
    factor, rest = divmod(size, len(rows))
    assert rest == 0, "sizes are whole multiples of a drawing"

    def rgba(c):
        if COLOURS[c] is None:
            return b"\0\0\0\0"
        b, g, r = PALETTE[COLOURS[c]]
        return bytes((r, g, b, 255))

    raw = b""
    for row in rows:
        line = b"\0" + b"".join(rgba(c) * factor for c in row)  # filter type 0 on every line
        raw += line * factor

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    parser = argparse.ArgumentParser(description="Draws the program's icon.")
    parser.add_argument("ico", nargs="?", type=Path, default=Path(__file__).with_name("parvolo.ico"))
    parser.add_argument("--hicolor", type=Path, help="also write the desktop's PNG icons into this folder")
    args = parser.parse_args()
    args.ico.write_bytes(icon_file([ICON_32, ICON_16]))
    if args.hicolor:
        for size, rows in HICOLOR_SIZES:
            folder = args.hicolor / f"{size}x{size}" / "apps"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / "parvolo.png").write_bytes(png_file(rows, size))


if __name__ == "__main__":
    main()
