#!/usr/bin/env python3
"""Draws the window icon of kt540-config: the switch as a box with its six ports.

The picture is the pixel grid below, one character a pixel. It is written as
  kt540-config-24-indexed.png  24 x 24, 8-bit palette (256-colour image), index 0 transparent
  kt540-config-24.png          24 x 24, 32-bit RGBA, with a soft shadow
  kt540-config-48.png          48 x 48, 32-bit RGBA, every pixel doubled (desktop menus)
  kt540-config-64.png, -128.png, -256.png
                               32-bit RGBA for software centres: the same drawing's shapes (SHAPES, in
                               the grid's units) rendered anew at each size, with round corners, round
                               LEDs and smooth edges, rather than the grid's pixels made bigger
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


# The grid's parts as shapes, in its units (a pixel of the grid is the square [x, x+1) x [y, y+1)), drawn
# in this order: (kind, x0, y0, x1, y1, corner radius, colour character). "rect" is a rectangle with round
# corners, "disc" the disc inside its box.
SOCKETS = (3, 7, 10, 13, 16, 19)
SHAPES = (
    [("rect", 2.0, 19.4, 24.0, 21.0, 0.8, "S"),   # shadow
     ("rect", 0.0, 4.0, 24.0, 20.0, 1.2, "K"),    # outline
     ("rect", 1.0, 5.0, 23.0, 7.0, 0.4, "T"),     # top face
     ("rect", 1.0, 7.0, 23.0, 19.0, 0.4, "D"),    # edges of the front
     ("rect", 1.0, 8.0, 23.0, 18.0, 0.0, "B"),    # front
     ("disc", 20.0, 6.0, 21.0, 7.0, 0.0, "R")]    # power LED
    + [("disc", x, 9.0, x + 1.0, 10.0, 0.0, "L") for x in SOCKETS]
    + [("rect", x, 11.0, x + 2.0, 16.0, 0.3, "P") for x in SOCKETS]
    + [("rect", x + 0.25, 12.0, x + 1.75, 13.0, 0.15, "G") for x in SOCKETS]
    + [("rect", x, 16.0, x + 2.0, 17.0, 0.2, "O" if x == SOCKETS[0] else "W") for x in SOCKETS]
)


def inside(shape, x, y):
    kind, x0, y0, x1, y1, radius, _ = shape
    if kind == "disc":
        cx, cy, r = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    dx = max(x0 + radius - x, 0.0, x - (x1 - radius))
    dy = max(y0 + radius - y, 0.0, y - (y1 - radius))
    return dx * dx + dy * dy <= radius * radius


def rendered_rows(size, samples=4):
    """The shapes at size x size pixels, each pixel the mean of samples x samples points."""
    scale = size / len(GRID)
    # Premultiplied RGBA, painted shape by shape ("over", with the shape's coverage of the pixel).
    image = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    for shape in SHAPES:
        r, g, b, a = COLOURS[shape[6]]
        alpha = a / 255
        left, top = int(shape[1] * scale), int(shape[2] * scale)
        right, bottom = min(size, int(shape[3] * scale) + 1), min(size, int(shape[4] * scale) + 1)
        for py in range(top, bottom):
            for px in range(left, right):
                hits = sum(inside(shape, (px + (i + 0.5) / samples) / scale, (py + (j + 0.5) / samples) / scale)
                           for i in range(samples) for j in range(samples))
                if not hits:
                    continue
                cover = alpha * hits / (samples * samples)
                pixel = image[py][px]
                for k, value in enumerate((r, g, b, 255)):
                    pixel[k] = value * cover + pixel[k] * (1 - cover)
    rows = []
    for line in image:
        row = []
        for pr, pg, pb, pa in line:
            if pa <= 0:
                row.extend((0, 0, 0, 0))
            else:
                row.extend((round(pr * 255 / pa), round(pg * 255 / pa), round(pb * 255 / pa), round(pa)))
        rows.append([min(255, max(0, v)) for v in row])
    return rows


def main():
    assert len(GRID) == 24 and all(len(line) == 24 for line in GRID)
    here = os.path.dirname(os.path.abspath(__file__))
    rows, chunks = indexed_rows()
    files = {
        "kt540-config-24-indexed.png": png(24, 24, 3, rows, chunks),
        "kt540-config-24.png": png(24, 24, 6, rgba_rows(1)),
        "kt540-config-48.png": png(48, 48, 6, rgba_rows(2)),
    }
    for size in (64, 128, 256):
        files["kt540-config-%d.png" % size] = png(size, size, 6, rendered_rows(size))
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
