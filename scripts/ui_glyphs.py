"""Drawing for the generated pictures: a small anti-aliased rasteriser and the
glyphs of the tool bar, the picture windows, the raw and print dialogs.

Shapes live in a unit box (0..1 across and down, y downwards) and are scaled to
the picture's size, so one glyph serves 16, 24 and 32 pixels. A glyph is a
function (canvas, ink) that paints shapes; the ink says which colours the
normal and the hot (highlighted) forms use.
"""
import colorsys
import math
from collections import namedtuple

Ink = namedtuple("Ink", "line accent fill second")

# Muted for the normal state, vivid for the hot one; "fill" is never pure
# white, which is the tool bar's mask colour.
NORMAL = Ink((0x38, 0x42, 0x50), (0x4F, 0x6D, 0x8A), (0xF4, 0xF4, 0xEE), (0xA0, 0x7A, 0x3C))
HOT = Ink((0x12, 0x2B, 0x4A), (0x1E, 0x7B, 0xD6), (0xFD, 0xFD, 0xF0), (0xE8, 0x8A, 0x10))


# ---- shapes: each has a bounding box and an inside test in unit coordinates

class Shape:
    box = (0.0, 0.0, 1.0, 1.0)

    def inside(self, u, v):
        raise NotImplementedError

    def __sub__(self, other):
        return Diff(self, other)


class Rect(Shape):
    def __init__(self, x0, y0, x1, y1):
        self.box = (x0, y0, x1, y1)

    def inside(self, u, v):
        x0, y0, x1, y1 = self.box
        return x0 <= u < x1 and y0 <= v < y1


class RoundRect(Shape):
    def __init__(self, x0, y0, x1, y1, r):
        self.box, self.r = (x0, y0, x1, y1), r

    def inside(self, u, v):
        x0, y0, x1, y1 = self.box
        if not (x0 <= u < x1 and y0 <= v < y1):
            return False
        r = self.r
        cx = min(max(u, x0 + r), x1 - r)
        cy = min(max(v, y0 + r), y1 - r)
        return (u - cx) ** 2 + (v - cy) ** 2 <= r * r


class Frame(Shape):
    """The outline of a rectangle, w thick, inside its edges."""

    def __init__(self, x0, y0, x1, y1, w):
        self.box, self.w = (x0, y0, x1, y1), w

    def inside(self, u, v):
        x0, y0, x1, y1 = self.box
        w = self.w
        return x0 <= u < x1 and y0 <= v < y1 and not (x0 + w <= u < x1 - w and y0 + w <= v < y1 - w)


class Circle(Shape):
    def __init__(self, cx, cy, r):
        self.c, self.r = (cx, cy), r
        self.box = (cx - r, cy - r, cx + r, cy + r)

    def inside(self, u, v):
        return (u - self.c[0]) ** 2 + (v - self.c[1]) ** 2 <= self.r ** 2


class Arc(Shape):
    """A ring of radius r and width w; with a0/a1 (degrees, clockwise from
    three o'clock) only that part of it."""

    def __init__(self, cx, cy, r, w, a0=0.0, a1=360.0):
        self.c, self.r, self.w, self.a = (cx, cy), r, w, (a0 % 360.0, a1 - a0)
        o = r + w / 2
        self.box = (cx - o, cy - o, cx + o, cy + o)

    def inside(self, u, v):
        du, dv = u - self.c[0], v - self.c[1]
        d = math.hypot(du, dv)
        if abs(d - self.r) > self.w / 2:
            return False
        if self.a[1] >= 360.0:
            return True
        angle = (math.degrees(math.atan2(dv, du)) - self.a[0]) % 360.0
        return angle <= self.a[1]


class Poly(Shape):
    def __init__(self, *points):
        self.p = points
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.box = (min(xs), min(ys), max(xs), max(ys))

    def inside(self, u, v):
        hit = False
        p = self.p
        j = len(p) - 1
        for i in range(len(p)):
            (xi, yi), (xj, yj) = p[i], p[j]
            if (yi > v) != (yj > v) and u < (xj - xi) * (v - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit


class Line(Shape):
    """A stroke of width w from (x0, y0) to (x1, y1) with round ends."""

    def __init__(self, x0, y0, x1, y1, w):
        self.p, self.w = (x0, y0, x1, y1), w
        h = w / 2
        self.box = (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h)

    def inside(self, u, v):
        x0, y0, x1, y1 = self.p
        dx, dy = x1 - x0, y1 - y0
        length = dx * dx + dy * dy
        t = 0.0 if length == 0 else max(0.0, min(1.0, ((u - x0) * dx + (v - y0) * dy) / length))
        return (u - x0 - t * dx) ** 2 + (v - y0 - t * dy) ** 2 <= (self.w / 2) ** 2


class Diff(Shape):
    def __init__(self, a, b):
        self.a, self.b, self.box = a, b, a.box

    def inside(self, u, v):
        return self.a.inside(u, v) and not self.b.inside(u, v)


# ---- the canvas

class Canvas:
    """Straight-alpha RGBA pixels; paint() composites a shape over them with
    its coverage measured on an s x s grid of samples per pixel."""

    def __init__(self, width, height, samples=4):
        self.w, self.h, self.s = width, height, samples
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]
        # One unit is the smaller side; a taller or wider picture centres it.
        self.unit = min(width, height)
        self.ox = (width - self.unit) / 2.0
        self.oy = (height - self.unit) / 2.0

    def thin(self, pixels):
        """A width in units that is at least the given number of pixels."""
        return pixels / self.unit

    def paint(self, shape, colour, alpha=1.0):
        u0, v0, u1, v1 = shape.box
        x0 = max(0, int(math.floor(u0 * self.unit + self.ox)))
        y0 = max(0, int(math.floor(v0 * self.unit + self.oy)))
        x1 = min(self.w, int(math.ceil(u1 * self.unit + self.ox)) + 1)
        y1 = min(self.h, int(math.ceil(v1 * self.unit + self.oy)) + 1)
        s = self.s
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for j in range(s):
                    v = (y + (j + 0.5) / s - self.oy) / self.unit
                    for i in range(s):
                        if shape.inside((x + (i + 0.5) / s - self.ox) / self.unit, v):
                            hits += 1
                if hits:
                    self._over(x, y, colour, alpha * hits / (s * s))

    def _over(self, x, y, colour, a):
        r, g, b, da = self.px[y][x]
        out = a + da * (1.0 - a)
        mix = lambda s, d: (s * a + d * da * (1.0 - a)) / out
        self.px[y][x] = (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out)

    def rgba(self, x, y):
        r, g, b, a = self.px[y][x]
        return (int(round(r)), int(round(g)), int(round(b)), int(round(a * 255)))

    def on(self, background, hard=False):
        """pixel(x, y) -> (r, g, b) over a background colour. Hard edges keep
        every pixel either the picture's or the background's (for pictures
        whose background is a mask colour that must not bleed)."""

        def pixel(x, y):
            r, g, b, a = self.px[y][x]
            if hard:
                a = 1.0 if a >= 0.5 else 0.0
            if a < 0.06:
                return background
            out = tuple(int(round(c * a + k * (1.0 - a))) for c, k in zip((r, g, b), background))
            # A blended pixel must never turn into the mask colour itself.
            return out if out != background else tuple(max(0, c - 1) for c in out)

        return pixel


def render(glyph, width, height, ink=NORMAL):
    canvas = Canvas(width, height)
    glyph(canvas, ink)
    return canvas


def strip(glyphs, size, ink, background, hard=False):
    """One bitmap row of square glyphs: pixel(x, y) over the background."""
    pictures = [render(g, size, size, ink).on(background, hard) for g in glyphs]
    return lambda x, y: pictures[x // size](x % size, y)


# ---- tool bar glyphs (one per command)

def _lw(c, units=0.09):
    return max(units, c.thin(1.2))


def thumbnails(c, k):  # thumbnail list
    for row in range(3):
        for col in range(3):
            x, y = 0.08 + col * 0.3, 0.08 + row * 0.3
            c.paint(Rect(x, y, x + 0.24, y + 0.24), k.accent if (row + col) % 2 == 0 else k.line)


def single_picture(c, k):
    c.paint(Rect(0.06, 0.14, 0.94, 0.86), k.fill)
    c.paint(Frame(0.06, 0.14, 0.94, 0.86, _lw(c)), k.line)
    c.paint(Poly((0.14, 0.78), (0.42, 0.4), (0.6, 0.62), (0.7, 0.52), (0.86, 0.78)), k.accent)
    c.paint(Circle(0.72, 0.34, 0.08), k.second)


def light_box(c, k):
    for row in range(2):
        for col in range(2):
            x, y = 0.06 + col * 0.46, 0.1 + row * 0.42
            c.paint(Rect(x, y, x + 0.42, y + 0.38), k.fill)
            c.paint(Frame(x, y, x + 0.42, y + 0.38, _lw(c, 0.07)), k.line)
            c.paint(Poly((x + 0.06, y + 0.32), (x + 0.2, y + 0.12), (x + 0.36, y + 0.32)), k.accent)


def full_screen(c, k):
    c.paint(Rect(0.22, 0.26, 0.78, 0.74), k.accent)
    w = _lw(c, 0.1)
    for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
        x = 0.12 if sx == 0 else 0.88
        y = 0.14 if sy == 0 else 0.86
        dx = 0.22 if sx == 0 else -0.22
        dy = 0.22 if sy == 0 else -0.22
        c.paint(Line(x, y, x + dx, y, w), k.line)
        c.paint(Line(x, y, x, y + dy, w), k.line)


def properties(c, k):
    c.paint(Rect(0.16, 0.06, 0.84, 0.94), k.fill)
    c.paint(Frame(0.16, 0.06, 0.84, 0.94, _lw(c)), k.line)
    for i, y in enumerate((0.24, 0.42, 0.6, 0.78)):
        c.paint(Rect(0.28, y, 0.42, y + 0.08), k.accent)
        c.paint(Rect(0.48, y, 0.72 - (i % 2) * 0.1, y + 0.08), k.line)


def collection(c, k):
    c.paint(Poly((0.06, 0.46), (0.94, 0.46), (0.84, 0.9), (0.16, 0.9)), k.line)
    c.paint(Rect(0.2, 0.1, 0.56, 0.5), k.fill)
    c.paint(Frame(0.2, 0.1, 0.56, 0.5, _lw(c, 0.07)), k.accent)
    c.paint(Rect(0.44, 0.2, 0.8, 0.56), k.fill)
    c.paint(Frame(0.44, 0.2, 0.8, 0.56, _lw(c, 0.07)), k.second)


def narrowing(c, k):
    c.paint(Poly((0.06, 0.1), (0.94, 0.1), (0.58, 0.52), (0.58, 0.92), (0.42, 0.8), (0.42, 0.52)), k.accent)
    c.paint(Rect(0.06, 0.1, 0.94, 0.1 + _lw(c)), k.line)


def edit_window(c, k):  # a pencil
    w = 0.22
    c.paint(Line(0.74, 0.26, 0.3, 0.7, w), k.second)
    c.paint(Line(0.86, 0.14, 0.76, 0.24, w), k.line)
    c.paint(Poly((0.2, 0.64), (0.36, 0.8), (0.08, 0.92)), k.line)


def open_application(c, k):
    c.paint(Rect(0.06, 0.22, 0.74, 0.94), k.fill)
    c.paint(Frame(0.06, 0.22, 0.74, 0.94, _lw(c)), k.line)
    c.paint(Rect(0.06, 0.22, 0.74, 0.36), k.line)
    c.paint(Line(0.36, 0.64, 0.86, 0.14, _lw(c, 0.12)), k.accent)
    c.paint(Poly((0.56, 0.06), (0.94, 0.06), (0.94, 0.44)), k.accent)


def raw_development(c, k):  # a sun over a plate: exposure and colour
    c.paint(Circle(0.5, 0.5, 0.2), k.second)
    for a in range(0, 360, 45):
        r = math.radians(a)
        c.paint(Line(0.5 + 0.3 * math.cos(r), 0.5 + 0.3 * math.sin(r), 0.5 + 0.44 * math.cos(r),
                     0.5 + 0.44 * math.sin(r), _lw(c, 0.08)), k.accent)


def batch(c, k):
    for i, (x, y) in enumerate(((0.34, 0.06), (0.2, 0.2), (0.06, 0.34))):
        c.paint(Rect(x, y, x + 0.6, y + 0.6), k.fill)
        c.paint(Frame(x, y, x + 0.6, y + 0.6, _lw(c, 0.07)), k.line if i < 2 else k.accent)
    c.paint(Poly((0.16, 0.86), (0.34, 0.56), (0.5, 0.76), (0.56, 0.7), (0.6, 0.86)), k.accent)


def camera(c, k):
    c.paint(RoundRect(0.06, 0.28, 0.94, 0.86, 0.08), k.line)
    c.paint(Rect(0.34, 0.16, 0.66, 0.3), k.line)
    c.paint(Circle(0.5, 0.57, 0.22), k.fill)
    c.paint(Circle(0.5, 0.57, 0.14), k.accent)


def rename_rule(c, k):
    c.paint(Rect(0.04, 0.3, 0.96, 0.7), k.fill)
    c.paint(Frame(0.04, 0.3, 0.96, 0.7, _lw(c, 0.07)), k.line)
    c.paint(Rect(0.14, 0.42, 0.3, 0.58), k.accent)
    c.paint(Rect(0.36, 0.42, 0.52, 0.58), k.second)
    w = _lw(c, 0.08)
    c.paint(Line(0.66, 0.16, 0.66, 0.84, w), k.line)
    c.paint(Line(0.58, 0.14, 0.74, 0.14, w), k.line)
    c.paint(Line(0.58, 0.86, 0.74, 0.86, w), k.line)


def printer(c, k):
    c.paint(Rect(0.24, 0.06, 0.76, 0.36), k.fill)
    c.paint(Frame(0.24, 0.06, 0.76, 0.36, _lw(c, 0.07)), k.line)
    c.paint(RoundRect(0.04, 0.34, 0.96, 0.74, 0.06), k.line)
    c.paint(Rect(0.24, 0.6, 0.76, 0.94), k.fill)
    c.paint(Frame(0.24, 0.6, 0.76, 0.94, _lw(c, 0.07)), k.line)
    c.paint(Circle(0.82, 0.46, 0.05), k.accent)


def import_card(c, k):
    c.paint(Poly((0.1, 0.06), (0.6, 0.06), (0.76, 0.22), (0.76, 0.94), (0.1, 0.94)), k.line)
    for i in range(3):
        c.paint(Rect(0.2 + i * 0.14, 0.12, 0.28 + i * 0.14, 0.28), k.second)
    c.paint(Rect(0.3, 0.38, 0.52, 0.62), k.fill)
    c.paint(Poly((0.18, 0.6), (0.64, 0.6), (0.41, 0.86)), k.fill)
    c.paint(Poly((0.56, 0.52), (0.96, 0.52), (0.76, 0.78)), k.accent)


def convert(c, k):
    w = _lw(c, 0.1)
    c.paint(Line(0.1, 0.32, 0.7, 0.32, w), k.accent)
    c.paint(Poly((0.64, 0.12), (0.94, 0.32), (0.64, 0.52)), k.accent)
    c.paint(Line(0.3, 0.7, 0.9, 0.7, w), k.line)
    c.paint(Poly((0.36, 0.5), (0.06, 0.7), (0.36, 0.9)), k.line)


def e_mail(c, k):
    c.paint(Rect(0.06, 0.2, 0.94, 0.8), k.fill)
    c.paint(Frame(0.06, 0.2, 0.94, 0.8, _lw(c)), k.line)
    w = _lw(c, 0.08)
    c.paint(Line(0.1, 0.26, 0.5, 0.56, w), k.accent)
    c.paint(Line(0.9, 0.26, 0.5, 0.56, w), k.accent)


def options(c, k):  # a gear
    for a in range(0, 360, 45):
        r = math.radians(a)
        c.paint(Line(0.5 + 0.24 * math.cos(r), 0.5 + 0.24 * math.sin(r), 0.5 + 0.4 * math.cos(r),
                     0.5 + 0.4 * math.sin(r), 0.15), k.line)
    c.paint(Circle(0.5, 0.5, 0.3) - Circle(0.5, 0.5, 0.12), k.line)
    c.paint(Circle(0.5, 0.5, 0.12), k.fill)


def help_topics(c, k):
    c.paint(Circle(0.5, 0.5, 0.46), k.accent)
    w = _lw(c, 0.12)
    c.paint(Arc(0.5, 0.37, 0.14, w, 190, 420), k.fill)
    c.paint(Line(0.57, 0.49, 0.5, 0.56, w), k.fill)
    c.paint(Line(0.5, 0.56, 0.5, 0.62, w), k.fill)
    c.paint(Circle(0.5, 0.78, w * 0.6), k.fill)


# Tool bar images by command (the names of framework/res/CommandRes.h); the
# bitmaps list them in the order of the frame's default button layout.
TOOLBAR_GLYPHS = {
    'ID_VIEW_THUMBNAIL_LIST': thumbnails,
    'ID_VIEW_SINGLE_IMAGE': single_picture,
    'ID_VIEW_LIGHT_BOX': light_box,
    'ID_VIEW_FULL_SCREEN': full_screen,
    'ID_FILE_PROPERTIES': properties,
    'ID_VIEW_COLLECTION_AREA': collection,
    'ID_VIEW_NARROWING': narrowing,
    'ID_EDIT_OPEN_EDIT_WINDOW': edit_window,
    'ID_EDIT_SEND_APPLICATION': open_application,
    'ID_EDIT_RAW_DEVELOP': raw_development,
    'ID_EDIT_BATCH': batch,
    'ID_TOOLS_CAPTURE_WINDOW': camera,
    'ID_FILE_RENAME_BY_RULE': rename_rule,
    'ID_FILE_PRINT_PICTURES': printer,
    'ID_TOOLS_IMPORT': import_card,
    'ID_TOOLS_CONVERT': convert,
    'ID_TOOLS_EMAIL': e_mail,
    'ID_TOOLS_OPTIONS': options,
    'ID_HELP_TOPICS': help_topics,
}
TOOLBAR_FULL = ('ID_VIEW_THUMBNAIL_LIST', 'ID_VIEW_SINGLE_IMAGE', 'ID_VIEW_LIGHT_BOX', 'ID_VIEW_FULL_SCREEN',
                'ID_FILE_PROPERTIES', 'ID_VIEW_COLLECTION_AREA', 'ID_VIEW_NARROWING', 'ID_EDIT_OPEN_EDIT_WINDOW',
                'ID_EDIT_SEND_APPLICATION', 'ID_EDIT_RAW_DEVELOP', 'ID_EDIT_BATCH', 'ID_TOOLS_CAPTURE_WINDOW',
                'ID_FILE_RENAME_BY_RULE', 'ID_FILE_PRINT_PICTURES', 'ID_TOOLS_IMPORT', 'ID_TOOLS_CONVERT',
                'ID_TOOLS_EMAIL', 'ID_TOOLS_OPTIONS', 'ID_HELP_TOPICS')
TOOLBAR_VIEWER = ('ID_VIEW_THUMBNAIL_LIST', 'ID_VIEW_SINGLE_IMAGE', 'ID_VIEW_LIGHT_BOX', 'ID_VIEW_FULL_SCREEN',
                  'ID_FILE_PROPERTIES', 'ID_VIEW_COLLECTION_AREA', 'ID_VIEW_NARROWING', 'ID_EDIT_SEND_APPLICATION',
                  'ID_EDIT_RAW_DEVELOP', 'ID_FILE_RENAME_BY_RULE', 'ID_FILE_PRINT_PICTURES', 'ID_TOOLS_IMPORT',
                  'ID_TOOLS_CONVERT', 'ID_TOOLS_EMAIL', 'ID_TOOLS_OPTIONS', 'ID_HELP_TOPICS')


# ---- cursors (32 x 32): a white body with a black outline, details in black

WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def _magnifier(c, sign):
    c.paint(Line(0.56, 0.56, 0.9, 0.9, 0.14), WHITE)
    c.paint(Circle(0.38, 0.38, 0.3), WHITE)
    c.paint(Arc(0.38, 0.38, 0.26, 0.05), BLACK)
    c.paint(Line(0.26, 0.38, 0.5, 0.38, 0.06), BLACK)
    if sign > 0:
        c.paint(Line(0.38, 0.26, 0.38, 0.5, 0.06), BLACK)


def zoom_in_cursor(c):
    _magnifier(c, +1)


def zoom_out_cursor(c):
    _magnifier(c, -1)


def hand_cursor(c):  # an open hand: pans the picture
    c.paint(RoundRect(0.26, 0.42, 0.78, 0.9, 0.12), WHITE)
    for i, top in enumerate((0.18, 0.1, 0.12, 0.22)):
        x = 0.28 + i * 0.125
        c.paint(RoundRect(x, top, x + 0.11, 0.6, 0.05), WHITE)
    c.paint(Line(0.12, 0.5, 0.3, 0.7, 0.12), WHITE)
    for i in range(1, 4):
        x = 0.28 + i * 0.125
        c.paint(Line(x - 0.008, 0.3, x - 0.008, 0.56, 0.03), BLACK)


def picker_cursor(c):  # an eye dropper whose tip is the hot spot
    c.paint(Line(0.06, 0.94, 0.5, 0.5, 0.1), WHITE)
    c.paint(Line(0.42, 0.42, 0.7, 0.7, 0.12), WHITE)
    c.paint(Line(0.5, 0.5, 0.74, 0.26, 0.2), BLACK)
    c.paint(Circle(0.8, 0.2, 0.14), BLACK)
    c.paint(Line(0.14, 0.86, 0.46, 0.54, 0.03), BLACK)


def cursor_pixels(glyph, size=32):
    """pixel(x, y) -> (r, g, b, a) of a cursor: hard edges, and a one-pixel
    black outline around the white body so it shows on any picture."""
    canvas = Canvas(size, size)
    glyph(canvas)
    solid = [[canvas.px[y][x][3] >= 0.5 for x in range(size)] for y in range(size)]

    def pixel(x, y):
        if solid[y][x]:
            r, g, b, _ = canvas.rgba(x, y)
            return (255, 255, 255, 255) if min(r, g, b) > 127 else (0, 0, 0, 255)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                if 0 <= x + dx < size and 0 <= y + dy < size and solid[y + dy][x + dx]:
                    return (0, 0, 0, 255)
        return (0, 0, 0, 0)

    return pixel


# Cursor resources: id -> (glyph, hot spot x, y) in pixels of 32 x 32.
CURSORS = {
    1039: (zoom_in_cursor, 12, 12),
    1036: (zoom_out_cursor, 12, 12),
    1037: (hand_cursor, 16, 16),
    1038: (picker_cursor, 2, 29),
}


# ---- icons of the picture windows, the raw and print dialogs and the frames

GREY = Ink((0x9A, 0x9A, 0x9A), (0xB4, 0xB4, 0xB4), (0xEE, 0xEE, 0xEE), (0xC4, 0xC4, 0xC4))


def fit(c, k):  # the picture fitted into its window
    c.paint(Frame(0.04, 0.04, 0.96, 0.96, _lw(c, 0.08)), k.line)
    c.paint(Rect(0.24, 0.3, 0.76, 0.7), k.accent)
    for x, y, d in ((0.1, 0.5, 1), (0.9, 0.5, -1)):
        c.paint(Poly((x, y - 0.12), (x + d * 0.12, y), (x, y + 0.12)), k.line)


def real_size(c, k):  # "1:1"
    w = _lw(c, 0.12)
    for x in (0.22, 0.74):
        c.paint(Line(x, 0.18, x, 0.84, w), k.accent)
        c.paint(Line(x, 0.18, x - 0.1, 0.3, w), k.accent)
    c.paint(Rect(0.44, 0.3, 0.56, 0.42), k.line)
    c.paint(Rect(0.44, 0.6, 0.56, 0.72), k.line)


def _lens(c, k, sign):
    w = _lw(c, 0.1)
    c.paint(Line(0.6, 0.6, 0.9, 0.9, _lw(c, 0.16)), k.line)
    c.paint(Circle(0.4, 0.4, 0.3), k.fill)
    c.paint(Arc(0.4, 0.4, 0.3, w), k.line)
    if sign:
        c.paint(Line(0.26, 0.4, 0.54, 0.4, w), k.accent)
    if sign > 0:
        c.paint(Line(0.4, 0.26, 0.4, 0.54, w), k.accent)


def zoom_out(c, k):
    _lens(c, k, -1)


def zoom_in(c, k):
    _lens(c, k, +1)


def search(c, k):
    _lens(c, k, 0)


def scroll(c, k):  # arrows to four sides
    w = _lw(c, 0.1)
    c.paint(Line(0.5, 0.2, 0.5, 0.8, w), k.line)
    c.paint(Line(0.2, 0.5, 0.8, 0.5, w), k.line)
    for ax, ay in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        tx, ty = 0.5 + ax * 0.46, 0.5 + ay * 0.46
        bx, by = 0.5 + ax * 0.24, 0.5 + ay * 0.24
        c.paint(Poly((tx, ty), (bx + ay * 0.18, by + ax * 0.18), (bx - ay * 0.18, by - ax * 0.18)), k.accent)


def pointer(c, k):  # normal mode: the arrow
    c.paint(Poly((0.22, 0.06), (0.22, 0.8), (0.4, 0.64), (0.54, 0.94), (0.66, 0.88), (0.52, 0.6), (0.76, 0.58)),
            k.line)
    c.paint(Poly((0.29, 0.22), (0.29, 0.63), (0.41, 0.53), (0.58, 0.86), (0.42, 0.54), (0.6, 0.53)), k.accent)


def _panes(c, k, columns, rows):
    cw, rh = 0.9 / columns, 0.84 / rows
    for row in range(rows):
        for col in range(columns):
            x, y = 0.05 + col * cw, 0.08 + row * rh
            c.paint(Rect(x, y, x + cw, y + rh), k.fill)
            c.paint(Frame(x, y, x + cw + _lw(c, 0.07) / 2, y + rh + _lw(c, 0.07) / 2, _lw(c, 0.07)), k.line)
            c.paint(Rect(x + cw * 0.25, y + rh * 0.3, x + cw * 0.75, y + rh * 0.72), k.accent)


def layout_two_across(c, k):
    _panes(c, k, 2, 1)


def layout_two_down(c, k):
    _panes(c, k, 1, 2)


def layout_four(c, k):
    _panes(c, k, 2, 2)


def pin(c, k):
    c.paint(Line(0.46, 0.54, 0.12, 0.88, _lw(c, 0.07)), k.line)
    c.paint(Poly((0.36, 0.26), (0.74, 0.64), (0.66, 0.72), (0.28, 0.34)), k.line)
    c.paint(Line(0.5, 0.4, 0.72, 0.18, 0.2), k.accent)
    c.paint(Line(0.66, 0.1, 0.9, 0.34, _lw(c, 0.12)), k.accent)


def _triangle(c, k, direction, bar):
    x0, x1 = (0.3, 0.78) if direction > 0 else (0.7, 0.22)
    if bar:
        x0, x1 = x0 - direction * 0.06, x1 - direction * 0.06
        bx = x1 + direction * 0.06
        c.paint(Rect(min(bx, bx + direction * 0.12), 0.2, max(bx, bx + direction * 0.12), 0.8), k.line)
    c.paint(Poly((x0, 0.16), (x1, 0.5), (x0, 0.84)), k.accent)


def previous(c, k):
    _triangle(c, k, -1, False)


def next_(c, k):
    _triangle(c, k, +1, False)


def first(c, k):
    _triangle(c, k, -1, True)


def last(c, k):
    _triangle(c, k, +1, True)


def _turn(c, k, clockwise):
    w = _lw(c, 0.12)
    if clockwise:
        c.paint(Arc(0.5, 0.54, 0.32, w, 150, 400), k.accent)
        c.paint(Poly((0.6, 0.24), (0.94, 0.44), (0.6, 0.62)), k.line)
    else:
        c.paint(Arc(0.5, 0.54, 0.32, w, 140, 390), k.accent)
        c.paint(Poly((0.4, 0.24), (0.06, 0.44), (0.4, 0.62)), k.line)


def turn_right(c, k):
    _turn(c, k, True)


def turn_left(c, k):
    _turn(c, k, False)


def grey_point(c, k):  # a dropper over a grey patch
    c.paint(Rect(0.04, 0.62, 0.38, 0.96), (0x80, 0x80, 0x80))
    c.paint(Line(0.2, 0.8, 0.56, 0.44, _lw(c, 0.1)), k.line)
    c.paint(Line(0.5, 0.5, 0.74, 0.26, 0.2), k.accent)
    c.paint(Circle(0.8, 0.2, 0.14), k.line)


def down_arrow(c, k):
    c.paint(Rect(0.38, 0.06, 0.62, 0.56), k.accent)
    c.paint(Poly((0.12, 0.5), (0.88, 0.5), (0.5, 0.94)), k.accent)


def _cell(x0, y0, x1, y1):
    def glyph(c, k):
        c.paint(Rect(x0, y0, x1, y1), k.fill)
        c.paint(Frame(x0, y0, x1, y1, _lw(c, 0.08)), k.line)
        c.paint(Poly((x0 + 0.08, y1 - 0.08), ((x0 + x1) / 2, y0 + 0.14), (x1 - 0.08, y1 - 0.08)), k.accent)
    return glyph


def _page(landscape):
    def glyph(c, k):
        x0, y0, x1, y1 = (0.04, 0.2, 0.96, 0.8) if landscape else (0.2, 0.04, 0.8, 0.96)
        fold = 0.18
        outline = Poly((x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1))
        c.paint(outline, k.line)
        w = _lw(c, 0.06)
        c.paint(Poly((x0 + w, y0 + w), (x1 - fold - w / 2, y0 + w), (x1 - w, y0 + fold + w / 2), (x1 - w, y1 - w),
                     (x0 + w, y1 - w)), k.fill)
        c.paint(Poly((x1 - fold, y0), (x1, y0 + fold), (x1 - fold, y0 + fold)), k.line)
        c.paint(Poly((x0 + 0.1, y1 - 0.1), (x0 + 0.3, y1 - 0.34), (x0 + 0.44, y1 - 0.22), (x0 + 0.5, y1 - 0.28),
                     (x1 - 0.1, y1 - 0.1)), k.accent)
    return glyph


def application(colour):
    def glyph(c, k):  # a lens with its aperture
        c.paint(Circle(0.5, 0.5, 0.47), (0x20, 0x24, 0x2C))
        c.paint(Circle(0.5, 0.5, 0.36), colour)
        c.paint(Poly(*[(0.5 + 0.2 * math.cos(math.radians(a + 15)), 0.5 + 0.2 * math.sin(math.radians(a + 15)))
                       for a in range(0, 360, 60)]), (0x10, 0x12, 0x18))
        c.paint(Circle(0.36, 0.34, 0.06), (0xF0, 0xF4, 0xFA))
    return glyph


# Icon resources drawn from a glyph: id -> (glyph, ink, sizes). A size is the
# side of a square image or a (width, height) pair; each is the size the
# windows load it at (LoadImage picks the image that matches).
SMALL = (16,)
ICON_GLYPHS = {
    # application icons (frames and dialogs; studio and viewer)
    128: (application((0x2A, 0x7F, 0xD4)), NORMAL, (16, 24, 32, 48)),
    143: (application((0x3C, 0xA8, 0x5A)), NORMAL, (16, 24, 32, 48)),
    # zoom panels, raw development and the full-screen palette
    955: (fit, NORMAL, SMALL), 886: (fit, HOT, SMALL),
    978: (real_size, NORMAL, SMALL), 909: (real_size, HOT, SMALL),
    993: (zoom_out, NORMAL, SMALL), 922: (zoom_out, HOT, SMALL),
    1001: (zoom_in, NORMAL, SMALL), 933: (zoom_in, HOT, SMALL),
    985: (scroll, NORMAL, SMALL), 916: (scroll, HOT, SMALL),
    1015: (pointer, NORMAL, SMALL), 866: (pointer, HOT, SMALL),
    # light-box mode bar
    1000: (layout_two_across, NORMAL, SMALL), 932: (layout_two_across, HOT, SMALL),
    999: (layout_two_down, NORMAL, SMALL), 931: (layout_two_down, HOT, SMALL),
    998: (layout_four, NORMAL, SMALL), 930: (layout_four, HOT, SMALL),
    972: (pin, NORMAL, SMALL), 903: (pin, HOT, SMALL), 1067: (pin, GREY, SMALL),
    # stepping through pictures and pages (disabled forms in grey)
    940: (previous, NORMAL, SMALL), 870: (previous, HOT, SMALL), 1047: (previous, GREY, SMALL),
    966: (next_, NORMAL, SMALL), 897: (next_, HOT, SMALL), 1051: (next_, GREY, SMALL),
    981: (first, NORMAL, SMALL), 925: (first, HOT, SMALL), 1046: (first, GREY, SMALL),
    941: (last, NORMAL, SMALL), 871: (last, HOT, SMALL), 1048: (last, GREY, SMALL),
    # turning pictures
    982: (turn_right, NORMAL, SMALL), 913: (turn_right, HOT, SMALL),
    983: (turn_left, NORMAL, SMALL), 914: (turn_left, HOT, SMALL),
    # property headers (12) and the card import (32); the search result root
    813: (camera, NORMAL, (12, 16, 32)),
    917: (search, NORMAL, SMALL),
    # raw development: the grey-point picker
    973: (grey_point, NORMAL, SMALL), 904: (grey_point, HOT, SMALL),
    # the arrow between the current and the new names, 24 x 32
    830: (down_arrow, NORMAL, ((24, 32), 16)),
    # print dialog: cell shapes (landscape 4:3, portrait 3:4, square) and the
    # page orientation pictures (landscape, portrait)
    1026: (_cell(0.06, 0.2, 0.94, 0.8), NORMAL, SMALL),
    1027: (_cell(0.2, 0.06, 0.8, 0.94), NORMAL, SMALL),
    1028: (_cell(0.12, 0.12, 0.88, 0.88), NORMAL, SMALL),
    1044: (_page(True), NORMAL, (32, 16)),
    1045: (_page(False), NORMAL, (32, 16)),
}


def icon_images(number):
    """[(width, height, pixel)] of a drawn icon; pixel(x, y) -> (r, g, b, a)."""
    glyph, ink, sizes = ICON_GLYPHS[number]
    images = []
    for size in sizes:
        w, h = size if isinstance(size, tuple) else (size, size)
        canvas = render(glyph, w, h, ink)
        images.append((w, h, canvas.rgba))
    return images


# ---- the raw dialog's preset strip (bitmap 26004): white-balance light
# sources 0-5 and the four saturation presets 6-9, 16 pixels each

def bulb(c, k):
    c.paint(Circle(0.5, 0.4, 0.32), (0xF2, 0xB1, 0x34))
    c.paint(Rect(0.34, 0.62, 0.66, 0.9), (0x70, 0x70, 0x70))


def tube(c, k):
    c.paint(RoundRect(0.04, 0.34, 0.96, 0.66, 0.14), (0xD8, 0xF0, 0xE8))
    c.paint(Frame(0.04, 0.34, 0.96, 0.66, _lw(c, 0.07)), (0x40, 0x90, 0x80))


def sun(c, k):
    c.paint(Circle(0.5, 0.5, 0.22), (0xF5, 0xA6, 0x00))
    for a in range(0, 360, 45):
        r = math.radians(a)
        c.paint(Line(0.5 + 0.32 * math.cos(r), 0.5 + 0.32 * math.sin(r), 0.5 + 0.46 * math.cos(r),
                     0.5 + 0.46 * math.sin(r), _lw(c, 0.08)), (0xE0, 0x80, 0x00))


def cloud(c, k):
    grey = (0x8C, 0x9B, 0xAB)
    for cx, cy, r in ((0.32, 0.56, 0.2), (0.52, 0.42, 0.24), (0.72, 0.58, 0.18)):
        c.paint(Circle(cx, cy, r), grey)
    c.paint(Rect(0.2, 0.56, 0.8, 0.76), grey)


def shade(c, k):
    c.paint(Poly((0.06, 0.5), (0.5, 0.1), (0.94, 0.5)), (0x6A, 0x4E, 0x3A))
    c.paint(Rect(0.2, 0.5, 0.8, 0.92), (0x4A, 0x5A, 0x78))


def flash(c, k):
    c.paint(Poly((0.58, 0.04), (0.2, 0.56), (0.48, 0.56), (0.38, 0.96), (0.8, 0.4), (0.52, 0.4)), (0xE8, 0xC0, 0x10))


def saturation(level):
    def glyph(c, k):
        for i, hue in enumerate((0.0, 0.33, 0.62)):
            r, g, b = colorsys.hsv_to_rgb(hue, 0.22 * level, 0.85)
            c.paint(Circle(0.26 + i * 0.24, 0.5 - (i % 2) * 0.16 + 0.08, 0.2), (r * 255, g * 255, b * 255))
    return glyph


RAW_PRESETS = (bulb, tube, sun, cloud, shade, flash, saturation(1), saturation(2), saturation(3), saturation(4))
