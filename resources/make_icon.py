#!/usr/bin/env python3
"""Draws the setup icon (a pen plotter's pen over a plotted curve) into setup.ico.

Run it again after changing the drawing; the .ico file is kept in the tree.
"""
import math
import struct
import sys


def draw(size):
    px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]
    s = size / 32.0

    def put(x, y, c):
        if 0 <= x < size and 0 <= y < size:
            px[y][x] = c

    # Paper sheet
    for y in range(int(3 * s), int(29 * s)):
        for x in range(int(3 * s), int(27 * s)):
            edge = x in (int(3 * s), int(27 * s) - 1) or y in (int(3 * s), int(29 * s) - 1)
            put(x, y, (96, 96, 96, 255) if edge else (255, 255, 255, 255))
    # Plotted curve in blue
    for i in range(400):
        t = i / 399.0
        x = 5 * s + t * 19 * s
        y = 16 * s + math.sin(t * 2 * math.pi * 1.5) * 7 * s
        for d in range(max(1, int(s))):
            put(int(x), int(y) + d, (0, 70, 200, 255))
    # Pen: red body from the top right down to the curve's end
    for i in range(int(12 * s)):
        x = int(28 * s) - i
        y = int(2 * s) + i
        for w in range(max(2, int(3 * s))):
            put(x + w, y, (200, 30, 30, 255))
    return px


def icon_image(size):
    px = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b""
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = px[y][x]
            rows += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = b""
    for y in reversed(range(size)):
        bits = bytearray(mask_row)
        for x in range(size):
            if px[y][x][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + rows + mask


def main(out):
    sizes = (16, 32, 48)
    images = [icon_image(n) for n in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        data += img
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "setup.ico")
