#!/usr/bin/env python3
"""Draws Velmora's application icon and writes it as a Windows .ico file.

Usage: make_icon.py OUTPUT.ico

The picture is a pale crescent moon on a night-blue rounded square, drawn at
48x48 and 32x32 pixels, 32 bits per pixel with an alpha channel. Only the
standard library is used and nothing depends on the clock or on randomness,
so every run writes the same bytes.
"""

import math
import struct
import sys

SIZES = (48, 32)   # the order of the images in the file
SUPERSAMPLE = 4    # sub-pixels per pixel along each axis, for smooth edges

BACKGROUND_TOP = (0x1B, 0x2A, 0x4A)
BACKGROUND_BOTTOM = (0x0B, 0x12, 0x26)
MOON = (0xF4, 0xE7, 0xB5)
STAR = (0xDD, 0xE6, 0xFF)


def inside_rounded_square(x, y, radius):
    """True when (x, y), in the unit square, lies in the rounded tile."""
    margin = 0.03
    lo, hi = margin + radius, 1.0 - margin - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and \
        margin <= x <= 1.0 - margin and margin <= y <= 1.0 - margin


def inside_moon(x, y):
    """A crescent: a disc with a second, shifted disc cut out of it."""
    in_disc = (x - 0.50) ** 2 + (y - 0.52) ** 2 <= 0.30 ** 2
    in_cut = (x - 0.63) ** 2 + (y - 0.42) ** 2 <= 0.26 ** 2
    return in_disc and not in_cut


def inside_star(x, y):
    """A small four-pointed star in the moon's hollow."""
    dx, dy = abs(x - 0.73), abs(y - 0.33)
    return dx + dy <= 0.075 and (dx <= 0.018 or dy <= 0.018)


def sample(x, y):
    """The colour and coverage (0 or 1) of one sub-pixel."""
    if not inside_rounded_square(x, y, 0.18):
        return (0, 0, 0), 0
    if inside_moon(x, y):
        return MOON, 1
    if inside_star(x, y):
        return STAR, 1
    t = y
    colour = tuple(round(a + (b - a) * t)
                   for a, b in zip(BACKGROUND_TOP, BACKGROUND_BOTTOM))
    return colour, 1


def render(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    colour, cover = sample(x, y)
                    if cover:
                        covered += 1
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
            if covered:
                pixel = (r // covered, g // covered, b // covered,
                         (255 * covered) // (n * n))
            else:
                pixel = (0, 0, 0, 0)
            row.append(pixel)
        rows.append(row)
    return rows


def dib(size):
    """One icon image: a BITMAPINFOHEADER, BGRA pixels bottom-up, AND mask."""
    rows = render(size)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:  # transparent for readers that ignore alpha
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def icon_file():
    images = [dib(size) for size in SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image),
                           offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    data = icon_file()
    with open(argv[1], 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
