#!/usr/bin/env python3
"""Makes the bitmaps and icons of the framework's menus and bars in a folder.

- menubar_strip.bmp (bitmap 1030): 200 x 18, 24 bits, the menu bar's right
  edge strip (a dark gradient with a thin light line).
- font_types.bmp (bitmap 753): 30 x 15, 24 bits, two 15-pixel images on a
  magenta mask colour: a printer and a "T".
- menu_NNN.ico: the 16 x 16 command icons of the owner-drawn menu (and the
  tick icon 524), each a coloured plate with a light mark, made from its id.
- child_doc.ico (icon 1042): 16 x 16 and 24 x 24, a document page.
- icon_NNN.ico (and the menu_NNN.ico of the same ids): icons drawn from a
  glyph (ui_glyphs.ICON_GLYPHS) at the sizes the windows load them: the
  zoom, mode, pin, step and turn buttons of the picture windows, the raw
  dialog's grey-point picker, the print dialog's cell shapes and page
  orientations, the application icons 128 and 143.
- toolbar_NNNN.bmp: the browse window's tool bar rows (bitmaps 1006-1009 for
  editions 1 and 2, 19 images; 1061-1064 for the viewer, 16 images), 24 or 16
  pixels a button, on white (the mask colour); one glyph per command, muted
  in the normal rows and vivid in the hot ones.
- raw_presets.bmp (bitmap 26004): 160 x 16 on magenta (the mask colour), the
  raw dialog's preset lists: light sources 0-5 (bulb, tube, sun, cloud,
  shade, flash) and saturation 1-4 (6-9).
- cursor_NNNN.cur: the picture windows' 32 x 32 cursors: 1039 zoom in, 1036
  zoom out (magnifiers), 1037 scroll (a hand), 1038 pixel pick (a dropper).
Icons are 32 bits with alpha; every picture is drawn here, from nothing
(the glyphs in ui_glyphs.py beside this script).
"""
import colorsys
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ui_glyphs  # noqa: E402

# The tool bar rows: bitmap id -> (commands, button size, ink).
TOOLBAR_BITMAPS = {
    1006: (ui_glyphs.TOOLBAR_FULL, 24, ui_glyphs.NORMAL),
    1009: (ui_glyphs.TOOLBAR_FULL, 24, ui_glyphs.HOT),
    1008: (ui_glyphs.TOOLBAR_FULL, 16, ui_glyphs.NORMAL),
    1007: (ui_glyphs.TOOLBAR_FULL, 16, ui_glyphs.HOT),
    1061: (ui_glyphs.TOOLBAR_VIEWER, 24, ui_glyphs.NORMAL),
    1064: (ui_glyphs.TOOLBAR_VIEWER, 24, ui_glyphs.HOT),
    1063: (ui_glyphs.TOOLBAR_VIEWER, 16, ui_glyphs.NORMAL),
    1062: (ui_glyphs.TOOLBAR_VIEWER, 16, ui_glyphs.HOT),
}

MENU_ICONS = (524, 864, 865, 869, 872, 873, 875, 877, 878, 879, 880, 882, 883,
              885, 887, 888, 889, 891, 892, 895, 896, 898, 899, 900, 906, 907,
              908, 910, 912, 915, 916, 919, 920, 921, 922, 923, 924, 926, 928,
              929, 933, 1014,
              # the collection, filter bar, folder chooser and search icons
              798, 852, 863, 935, 1002, 1003, 1004, 1005,
              # the rename, card import and rescan icons
              862, 813, 995, 927,
              # the full-screen palette
              812, 870, 871, 881, 884, 886, 897, 902, 905, 909, 913, 914, 925,
              940, 941, 950, 953, 955, 966, 971, 974, 978, 981, 982, 983, 985,
              993, 1001, 1046, 1047, 1048, 1049, 1051, 1052, 1053, 1054, 1055,
              1056)


def bmp24(width, height, pixel):
    """A bottom-up 24-bit BMP file; pixel(x, y) gives (r, g, b), y from the top."""
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + bytes(rows)


def ico(images):
    """An icon file from (size, pixel) or (width, height, pixel) entries;
    pixel(x, y) gives (r, g, b, a)."""
    datas = []
    for image in images:
        w, h, pixel = image if len(image) == 3 else (image[0], image[0], image[1])
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        rows = bytearray()
        for y in range(h - 1, -1, -1):
            for x in range(w):
                r, g, b, a = pixel(x, y)
                rows += bytes((b, g, r, a))
        mask = bytes(((w + 31) // 32) * 4 * h)
        datas.append((w, h, header + bytes(rows) + mask))
    out = bytearray(struct.pack("<HHH", 0, 1, len(datas)))
    offset = 6 + 16 * len(datas)
    for w, h, data in datas:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, _, data in datas:
        out += data
    return bytes(out)


def cur(size, hot, pixel):
    """A cursor file of one 32-bit image with its hot spot; the AND mask is
    set where the image is transparent, for displays without alpha."""
    rows = bytearray()
    mask = bytearray()
    stride = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = bytearray(stride)
        for x in range(size):
            r, g, b, a = pixel(x, y)
            rows += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = header + bytes(rows) + bytes(mask)
    return struct.pack("<HHHBBBBHHII", 0, 2, 1, size, size, 0, 0, hot[0], hot[1], len(data), 22) + data


def strip(x, y):
    if x == 0:
        return (0x9A, 0xA5, 0xB1)
    t = x / 199.0
    v = int(0x10 + 0x30 * t)
    return (v // 2, v // 2, v)


def font_types(x, y):
    magenta = (255, 0, 255)
    if x < 15:  # printer: a grey box with a paper on top
        if 6 <= y <= 11 and 1 <= x <= 13:
            return (0x60, 0x60, 0x60)
        if 2 <= y <= 5 and 4 <= x <= 10:
            return (255, 255, 255)
        return magenta
    x -= 15
    if (y in (2, 3) and 2 <= x <= 12) or (7 <= x <= 8 and 2 <= y <= 12):
        return (0x1D, 0x35, 0x97)
    return magenta


def menu_icon(number):
    hue = (number * 37 % 360) / 360.0
    r, g, b = (int(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.65, 0.75))
    mark = number % 4

    def pixel(x, y):
        if x in (0, 15) and y in (0, 15):
            return (0, 0, 0, 0)
        if number == 524:  # the tick
            if (x - 3 == y - 6 and 3 <= x <= 6) or (x + y == 16 and 6 <= x <= 12) or \
               (x - 3 == y - 7 and 3 <= x <= 6) or (x + y == 17 and 6 <= x <= 12):
                return (0, 0, 0, 255)
            return (0, 0, 0, 0)
        light = False
        if mark == 0:
            light = 5 <= x <= 10 and 5 <= y <= 10
        elif mark == 1:
            light = abs(x - 7.5) + abs(y - 7.5) <= 4
        elif mark == 2:
            light = 7 <= x <= 8 or 7 <= y <= 8
        else:
            light = (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 12
        if light and 2 <= x <= 13 and 2 <= y <= 13:
            return (255, 255, 255, 255)
        return (r, g, b, 255)
    return pixel


# Plates that windows load at other sizes than 16 get an image of each size
# (the loader would scale the 16-pixel one): the collection buttons at 24,
# the rename picture at 32, the full-screen size button at 12.
PLATE_SIZES = {1002: (16, 24), 1003: (16, 24), 1004: (16, 24), 1005: (16, 24), 1053: (16, 24),
               1054: (16, 24), 1055: (16, 24), 1056: (16, 24), 862: (16, 32), 812: (12, 16)}


def scaled(pixel, n):
    """A 16-pixel drawing sampled at n pixels (nearest)."""
    return lambda x, y: pixel(x * 16 // n, y * 16 // n)


def document(n):
    def pixel(x, y):
        left, right, top, bottom = n // 6, n - 1 - n // 6, 0, n - 1
        if not (left <= x <= right and top <= y <= bottom):
            return (0, 0, 0, 0)
        if x in (left, right) or y in (top, bottom):
            return (0x40, 0x40, 0x40, 255)
        if y % 3 == 0 and left + 2 <= x <= right - 2 and y > 2:
            return (0x45, 0x7B, 0x9D, 255)
        return (255, 255, 255, 255)
    return pixel


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-ui-resources.py <folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    write("menubar_strip.bmp", bmp24(200, 18, strip))
    write("font_types.bmp", bmp24(30, 15, font_types))
    for number in MENU_ICONS:
        if number not in ui_glyphs.ICON_GLYPHS:
            plate = menu_icon(number)
            images = [(n, scaled(plate, n)) for n in PLATE_SIZES.get(number, (16,))]
            write("menu_%d.ico" % number, ico(images))
    # Icons with a glyph of their own (some of them also in the list above,
    # whose file name base.rc keeps).
    for number in ui_glyphs.ICON_GLYPHS:
        name = "menu_%d.ico" if number in MENU_ICONS else "icon_%d.ico"
        write(name % number, ico(ui_glyphs.icon_images(number)))
    write("child_doc.ico", ico([(16, document(16)), (24, document(24))]))
    for number, (glyph, hx, hy) in ui_glyphs.CURSORS.items():
        write("cursor_%d.cur" % number, cur(32, (hx, hy), ui_glyphs.cursor_pixels(glyph)))
    white = (255, 255, 255)
    for number, (commands, size, ink) in TOOLBAR_BITMAPS.items():
        glyphs = [ui_glyphs.TOOLBAR_GLYPHS[c] for c in commands]
        write("toolbar_%d.bmp" % number, bmp24(size * len(glyphs), size, ui_glyphs.strip(glyphs, size, ink, white)))
    magenta = (255, 0, 255)
    presets = ui_glyphs.RAW_PRESETS
    write("raw_presets.bmp",
          bmp24(16 * len(presets), 16, ui_glyphs.strip(presets, 16, ui_glyphs.NORMAL, magenta, hard=True)))


if __name__ == "__main__":
    main()
