#!/usr/bin/env python3
"""Draws the program's icon, a page cut into three numbered slices, and writes it as parvolo.ico:
two 16-colour images, 32 by 32 and 16 by 16 pixels. Run it again after changing the drawing; the
.ico it writes is committed and embedded by the build."""

import struct
import sys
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


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("parvolo.ico")
    out.write_bytes(icon_file([ICON_32, ICON_16]))


if __name__ == "__main__":
    main()
