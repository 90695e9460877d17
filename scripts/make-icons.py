#!/usr/bin/env python3
"""Makes the program icons of the library's resources in the given folder.

app_studio.ico (icon 128, every edition but the viewer) and app_viewer.ico
(icon 143, the viewer): a rounded square in the edition's colours with a
light lens ring, at 16, 24, 32 and 48 pixels, 32-bit with alpha.
"""
import math
import os
import struct
import sys

SIZES = (16, 24, 32, 48)
EDITIONS = {
    "app_studio.ico": ((0x1D, 0x35, 0x57), (0x45, 0x7B, 0x9D)),
    "app_viewer.ico": ((0x2D, 0x6A, 0x4F), (0x74, 0xC6, 0x9D)),
}


def pixel(x, y, n, dark, light):
    """BGRA of pixel (x, y), top-down, of an n x n icon."""
    cx = cy = (n - 1) / 2.0
    # Rounded square: distance outside the inner square, against the corner radius.
    r = n * 0.2
    half = n / 2.0 - 0.5
    dx = max(abs(x - cx) - (half - r), 0.0)
    dy = max(abs(y - cy) - (half - r), 0.0)
    outside = math.hypot(dx, dy) - r
    alpha = min(max(0.5 - outside, 0.0), 1.0)
    if alpha <= 0.0:
        return (0, 0, 0, 0)
    t = y / max(n - 1, 1)
    colour = [dark[i] + (light[i] - dark[i]) * t for i in range(3)]
    # The lens: a white ring with a soft inner disc.
    d = math.hypot(x - cx, y - cy)
    ring_r, ring_w = n * 0.28, max(n * 0.08, 1.2)
    ring = max(0.0, 1.0 - abs(d - ring_r) / (ring_w / 2.0))
    disc = 0.35 if d < ring_r - ring_w / 2.0 else 0.0
    mix = max(ring, disc)
    colour = [c + (255 - c) * mix for c in colour]
    r8, g8, b8 = (int(round(c)) for c in colour)
    return (b8, g8, r8, int(round(alpha * 255)))


def image(n, dark, light):
    """The icon image entry: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = bytearray()
    for y in range(n - 1, -1, -1):
        for x in range(n):
            rows += bytes(pixel(x, y, n, dark, light))
    mask_row = ((n + 31) // 32) * 4
    mask = bytes(mask_row * n)  # all zero: the alpha channel decides
    return header + bytes(rows) + mask


def icon(dark, light):
    images = [image(n, dark, light) for n in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-icons.py <folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (dark, light) in EDITIONS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(icon(dark, light))


if __name__ == "__main__":
    main()
