#!/usr/bin/env python3
"""Writes the Windows icon of kt540-config (kt540-config.ico) from the window icon's drawing.

The drawing is the pixel grid of src/mainwindow/icons/draw_icon.py (24 x 24, the switch as a box with its
six ports); every size of the icon is rendered from it here, so the Windows icon is the window's icon:
  - at a size the drawing fills by a whole factor to within a tenth (24, 48: 1x, 2x; 128, 256: 5x, 10x,
    centred), each grid cell becomes a square of pixels, sharp as the drawing;
  - at the others (16, 32, 64) each pixel is the mean of the drawing over the pixel's area (colours
    weighted by their opacity), so that no port or LED is dropped or doubled at random.
Sizes up to 128 are stored as 32-bit bitmaps with their transparency mask, 256 as PNG, as Windows' own
icons are. Standard library only.

  make-icon.py OUT.ico
"""
import importlib.util
import os
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)


def load_drawing():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "..", "src", "mainwindow", "icons", "draw_icon.py")
    spec = importlib.util.spec_from_file_location("draw_icon", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def render(drawing, size):
    """The drawing at size x size: rows of (r, g, b, a)."""
    grid, colours = drawing.GRID, drawing.COLOURS
    cells = len(grid)
    factor = size // cells
    if factor >= 1 and factor * cells * 10 >= size * 9:
        margin = (size - factor * cells) // 2
        rows = []
        for y in range(size):
            row = []
            for x in range(size):
                gx, gy = (x - margin) // factor, (y - margin) // factor
                inside = 0 <= gx < cells and 0 <= gy < cells and x >= margin and y >= margin
                row.append(colours[grid[gy][gx]] if inside else (0, 0, 0, 0))
            rows.append(row)
        return rows

    # Area means: the pixel [x, x+1) covers the grid's [x * cells / size, (x+1) * cells / size).
    def spans(i):
        begin, end = i * cells / size, (i + 1) * cells / size
        out = []
        cell = int(begin)
        while cell < cells and cell < end:
            overlap = min(end, cell + 1) - max(begin, cell)
            if overlap > 1e-12:
                out.append((cell, overlap))
            cell += 1
        return out

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0.0
            area = 0.0
            for gy, wy in spans(y):
                for gx, wx in spans(x):
                    cr, cg, cb, ca = colours[grid[gy][gx]]
                    w = wx * wy
                    area += w
                    r += cr * ca * w
                    g += cg * ca * w
                    b += cb * ca * w
                    a += ca * w
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(a / area)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap(rows):
    """An icon image as Windows stores it: BITMAPINFOHEADER, BGRA rows bottom-up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + bytes(mask)


def icon(drawing):
    images = []
    for size in SIZES:
        rows = render(drawing, size)
        if size >= 256:
            data = drawing.png(size, size, 6, [[c for pixel in row for c in pixel] for row in rows])
        else:
            data = bitmap(rows)
        images.append((size, data))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-icon.py OUT.ico")
    data = icon(load_drawing())
    with open(sys.argv[1] + ".part", "wb") as f:
        f.write(data)
    os.replace(sys.argv[1] + ".part", sys.argv[1])


if __name__ == "__main__":
    main()
