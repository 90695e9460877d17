#!/usr/bin/env python3
"""Writes the small JPEG files whose decoded pixels tests/jpeg/OvkBHJDecodeDigests_test.cpp
checks byte for byte: one photo-like picture (gradients, hard edges, noise) coded by
cjpeg in every sampling the decoder has a path for, grey, RGB, restart intervals,
progressive, optimised tables, very high and very low quality, odd sizes.
Run in this folder: python3 make-decode-fixtures.py (needs cjpeg on the path)."""
import os
import subprocess
import tempfile


def picture(w, h, noise_span):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            n = ((x * 0x9E3779B1) ^ (y * 0x85EBCA77) ^ 7) & 0xFFFFFFFF
            n ^= n >> 15
            n = (n * 0x2C1B3C6D) & 0xFFFFFFFF
            n ^= n >> 12
            noise = n % noise_span - noise_span // 2
            edge = 40 if (x // 11 + y // 7) & 1 else 0
            r = 40 + (x * 170) // max(w - 1, 1) + noise + edge
            g = 30 + (y * 190) // max(h - 1, 1) - noise
            b = 128 + ((x * 7 + y * 3) % 97) - 48 + noise - edge // 2
            row += bytes(max(0, min(255, v)) for v in (r, g, b))
        rows.append(bytes(row))
    return b"".join(rows)


def write_ppm(path, w, h, noise_span):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(picture(w, h, noise_span))


# name: (width, height, noise span, cjpeg options)
FILES = {
    "s420": (77, 53, 13, "-quality 90"),
    "s422": (77, 53, 13, "-quality 90 -sample 2x1"),
    "s444": (77, 53, 13, "-quality 90 -sample 1x1"),
    "s440": (77, 53, 13, "-quality 90 -sample 1x2"),
    "s411": (77, 53, 13, "-quality 90 -sample 4x1"),
    "grey": (77, 53, 13, "-quality 90 -grayscale"),
    "rgb": (45, 29, 13, "-quality 90 -rgb"),
    "restart": (77, 53, 13, "-quality 75 -restart 1"),
    "restartB": (77, 53, 13, "-quality 75 -restart 3B -sample 1x1"),
    "prog": (77, 53, 13, "-quality 90 -progressive"),
    "optimize": (77, 53, 13, "-quality 85 -optimize"),
    "q100": (64, 40, 61, "-quality 100 -sample 1x1"),
    "q5": (77, 53, 13, "-quality 5 -baseline"),
    "tiny": (17, 9, 13, "-quality 90"),
    "one": (1, 1, 13, "-quality 90"),
    "big": (203, 131, 13, "-quality 92"),
}

here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory() as tmp:
    for name, (w, h, span, options) in FILES.items():
        ppm = os.path.join(tmp, name + ".ppm")
        write_ppm(ppm, w, h, span)
        out = os.path.join(here, "decode-" + name + ".jpg")
        subprocess.run(["cjpeg"] + options.split() + ["-outfile", out, ppm], check=True)
