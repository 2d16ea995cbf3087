#!/usr/bin/env python3
"""Draws the window icon of kt540-config: the switch as a box with its six ports.

The picture is the pixel grid below, one character a pixel. It is written as
  kt540-config-24-indexed.png  24 x 24, 8-bit palette (256-colour image), index 0 transparent
  kt540-config-24.png          24 x 24, 32-bit RGBA, with a soft shadow
  kt540-config-48.png          48 x 48, 32-bit RGBA, every pixel doubled (desktop menus)
Run it from any folder; it writes next to itself. Standard library only.
"""
import os
import struct
import zlib

GRID = [
    "........................",
    "........................",
    "........................",
    "........................",
    ".KKKKKKKKKKKKKKKKKKKKKK.",
    "KTTTTTTTTTTTTTTTTTTTTTTK",
    "KTTTTTTTTTTTTTTTTTTTRTTK",
    "KDDDDDDDDDDDDDDDDDDDDDDK",
    "KBBBBBBBBBBBBBBBBBBBBBBK",
    "KBBLBBBLBBLBBLBBLBBLBBBK",
    "KBBBBBBBBBBBBBBBBBBBBBBK",
    "KBBPPBBPPBPPBPPBPPBPPBBK",
    "KBBGGBBGGBGGBGGBGGBGGBBK",
    "KBBPPBBPPBPPBPPBPPBPPBBK",
    "KBBPPBBPPBPPBPPBPPBPPBBK",
    "KBBPPBBPPBPPBPPBPPBPPBBK",
    "KBBOOBBWWBWWBWWBWWBWWBBK",
    "KBBBBBBBBBBBBBBBBBBBBBBK",
    "KDDDDDDDDDDDDDDDDDDDDDDK",
    ".KKKKKKKKKKKKKKKKKKKKKK.",
    "..SSSSSSSSSSSSSSSSSSSSSS",
    "........................",
    "........................",
    "........................",
]

# Character -> RGBA. The slave port has an orange label, the five master ports white ones;
# link LEDs green above the ports, the power LED red on the top face.
COLOURS = {
    ".": (0, 0, 0, 0),
    "K": (0x1A, 0x22, 0x30, 255),  # outline
    "T": (0x9D, 0xBC, 0xE3, 255),  # top face
    "R": (0xE5, 0x39, 0x35, 255),  # power LED
    "D": (0x28, 0x4A, 0x73, 255),  # edges of the front
    "B": (0x3E, 0x6D, 0xA3, 255),  # front
    "L": (0x4C, 0xE3, 0x6A, 255),  # link LEDs
    "P": (0x0F, 0x14, 0x1B, 255),  # port sockets
    "G": (0xE2, 0xB3, 0x3C, 255),  # socket contacts
    "O": (0xFF, 0x9A, 0x1F, 255),  # slave port label
    "W": (0xE8, 0xED, 0xF3, 255),  # master port labels
    "S": (0, 0, 0, 70),            # shadow (32-bit image only)
}


def png(width, height, colour_type, rows, extra_chunks=()):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    for kind, data in extra_chunks:
        out += chunk(kind, data)
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def rgba_rows(scale):
    rows = []
    for line in GRID:
        row = []
        for ch in line:
            row.extend(COLOURS[ch] * scale)
        rows.extend([row] * scale)
    return rows


def indexed_rows():
    # The 256-colour image has no partial transparency: the shadow is left out.
    palette_chars = [ch for ch in COLOURS if ch != "S"]
    index = {ch: i for i, ch in enumerate(palette_chars)}
    index["S"] = index["."]
    plte = b"".join(bytes(COLOURS[ch][:3]) for ch in palette_chars)
    trns = bytes(COLOURS[ch][3] for ch in palette_chars)
    rows = [[index[ch] for ch in line] for line in GRID]
    return rows, ((b"PLTE", plte), (b"tRNS", trns))


def main():
    assert len(GRID) == 24 and all(len(line) == 24 for line in GRID)
    here = os.path.dirname(os.path.abspath(__file__))
    rows, chunks = indexed_rows()
    files = {
        "kt540-config-24-indexed.png": png(24, 24, 3, rows, chunks),
        "kt540-config-24.png": png(24, 24, 6, rgba_rows(1)),
        "kt540-config-48.png": png(48, 48, 6, rgba_rows(2)),
    }
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
