/*
 * Checks that text drawn as a path touches exactly the box computed for it, turned by an angle in
 * degrees. TextExtent measures the upright box, OvkYRotatedBoundRect turns it about its centre,
 * and OvkYDrawTextAsPath draws into a Canvas or a metafile whose record of the touched area is
 * compared with the result. Two kinds of rectangle meet here: the bounds a context accumulates
 * exclude right and bottom, while the computed boxes include them, so Inclusive has to come
 * between the two.
 */
#include "OvkYTextPath.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

namespace {
namespace ovky_text_path_test {

// COLORREF puts red in the low byte, the 32-bit pixels put it in bits 16 to 23, so the tests look
// for this ink as 0xFF0000.
const COLORREF kInk = RGB(255, 0, 0);

// A 32-bit top-down DIB section selected into a memory context, filled black,
// with the logical origin moved to (originX, originY) so that turned boxes
// with negative coordinates stay on the bitmap.
class Canvas {
public:
    Canvas(int w, int h, int originX, int originY) : m_w(w), m_h(h), m_ox(originX), m_oy(originY)
    {
        BITMAPINFO bi;
        memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the first row in memory the top one, which the index y * m_w + x
        // in Bounds relies on.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bmp);
        memset(m_bits, 0, static_cast<size_t>(w) * h * 4);
        // Logical (0, 0) now falls on pixel (originX, originY). With 250, 250 on a 500 by 500
        // bitmap, logical -250 to 249 stays visible.
        SetViewportOrgEx(m_dc, originX, originY, nullptr);
        // Turns on the collecting of drawn bounds and empties what was collected so far; without
        // the enabling, Touched would find nothing.
        SetBoundsRect(m_dc, nullptr, DCB_ENABLE | DCB_RESET);
    }
    ~Canvas()
    {
        // A bitmap that is still selected cannot be deleted, so the old one goes back first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    // What the drawing touched as the context accumulated it (logical
    // coordinates, right and bottom exclusive); false when nothing was touched.
    bool Touched(OvkZRect* r) const
    {
        RECT b;
        // Flag 0 reads the bounds without resetting them. DCB_SET is the answer for a rectangle
        // that is not empty.
        if (GetBoundsRect(m_dc, &b, 0) != DCB_SET)
            return false;
        *r = OvkZRect(b.left, b.top, b.right, b.bottom);
        return true;
    }
    // Bounding box (inclusive) of pixels that pass the test, in logical coordinates.
    template <class Pred> bool Bounds(Pred pred, OvkZRect* r) const
    {
        // GDI may hold drawing calls back in a batch; they must have reached the bitmap before its
        // memory is read.
        GdiFlush();
        bool any = false;
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                // The top byte of a pixel holds no colour, so it is masked off before the test.
                if (!pred(m_bits[y * m_w + x] & 0xFFFFFF))
                    continue;
                int lx = x - m_ox, ly = y - m_oy;
                if (!any) {
                    *r = OvkZRect(lx, ly, lx, ly);
                    any = true;
                }
                r->left = std::min(r->left, lx);
                r->right = std::max(r->right, lx);
                r->top = std::min(r->top, ly);
                r->bottom = std::max(r->bottom, ly);
            }
        }
        // With no match the rectangle is left untouched, so r is meaningful only after a true
        // result.
        return any;
    }

private:
    int m_w, m_h, m_ox, m_oy;
    HDC m_dc;
    HBITMAP m_bmp;
    HGDIOBJ m_old;
    DWORD* m_bits = nullptr;
};

// Pen and brush share the ink colour, so outline and filling count as one in the pixel tests.
struct GdiObjects {
    HFONT font;
    HPEN pen;
    HBRUSH brush;
    explicit GdiObjects(int height)
    {
        // The negative height asks for a character height instead of a cell height. The
        // TrueType-only choice matters because a path can be built from outline fonts but not from
        // bitmap ones.
        font = CreateFontA(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, 0,
                           ANTIALIASED_QUALITY, 0, "DejaVu Sans");
        pen = CreatePen(PS_SOLID, 1, kInk);
        brush = CreateSolidBrush(kInk);
    }
    ~GdiObjects()
    {
        DeleteObject(font);
        DeleteObject(pen);
        DeleteObject(brush);
    }
};

SIZE TextExtent(HFONT font, const char* text)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s = {0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    return s;
}

std::string Describe(const OvkZRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

}  // namespace ovky_text_path_test
}  // namespace

TEST(OvkYTextPath, BoundRectOfPoints)
{
    EXPECT_EQ(OvkYBoundRectOfPoints(0, nullptr), OvkZRect(0, 0, 0, 0));
    POINT one[] = {{-4, 7}};
    EXPECT_EQ(OvkYBoundRectOfPoints(1, one), OvkZRect(-4, 7, -4, 7));
    POINT many[] = {{3, 9}, {-2, 4}, {10, -6}, {0, 0}};
    // Right and bottom are the largest coordinates themselves.
    EXPECT_EQ(OvkYBoundRectOfPoints(4, many), OvkZRect(-2, -6, 10, 9));
}

TEST(OvkYTextPath, RotatedBoundRectTurnsAboutTheCentre)
{
    using namespace ovky_text_path_test;
    struct Case {
        int l, t, r, b;
        double angle;
        double expectW, expectH;  // size of the turned box (within a pixel)
    };
    // A square of side 100 turned by 45 degrees is as wide as its diagonal, 141.4. The unit square
    // at 30 degrees gives cos 30 + sin 30 = 0.866 + 0.5 = 1.366.
    const double s2 = sqrt(2.0);
    const Case kCases[] = {
        {0, 0, 40, 10, 0, 40, 10},
        {0, 0, 40, 10, 90, 10, 40},
        {0, 0, 40, 10, -90, 10, 40},
        {0, 0, 40, 10, 180, 40, 10},
        {10, 20, 110, 120, 45, 100 * s2, 100 * s2},
        {-7, -3, 13, 27, 270, 30, 20},
        {5, 5, 6, 6, 30, 1.366, 1.366},
        {0, 0, 33, 17, 360, 33, 17},
    };
    for (const Case& c : kCases) {
        OvkZRect r = OvkYRotatedBoundRect(c.l, c.t, c.r, c.b, c.angle);
        std::string what = "angle " + std::to_string(c.angle) + " -> " + Describe(r);
        EXPECT_NEAR(r.right - r.left, c.expectW, 1.5) << what;
        EXPECT_NEAR(r.bottom - r.top, c.expectH, 1.5) << what;
        // Same centre as the source rectangle, within the truncation.
        EXPECT_NEAR((r.left + r.right) / 2.0, (c.l + c.r) / 2.0, 1.0) << what;
        EXPECT_NEAR((r.top + r.bottom) / 2.0, (c.t + c.b) / 2.0, 1.0) << what;
    }
    // Angle 0 leaves the rectangle exactly as it was.
    EXPECT_EQ(OvkYRotatedBoundRect(-3, 4, 17, 9, 0), OvkZRect(-3, 4, 17, 9));
}

// The corner pixels go out with the raster operation R2_NOP: they leave the
// target's pixels alone but count in what the drawing touched (a memory
// context's accumulated bounds, a metafile's bounds), so the touched area is
// exactly the turned box, the ink lying inside it.
namespace {
namespace ovky_text_path_test {

OvkZRect Inclusive(const OvkZRect& exclusive)
{
    return OvkZRect(exclusive.left, exclusive.top, exclusive.right - 1, exclusive.bottom - 1);
}

// Both rectangles have to be in the same form, here with right and bottom included; mixing the
// forms would let ink one pixel outside the box pass.
bool Within(const OvkZRect& inner, const OvkZRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace ovky_text_path_test
}  // namespace

TEST(OvkYTextPath, TurnedTextTouchesExactlyTheTurnedBox)
{
    using namespace ovky_text_path_test;
    GdiObjects g(40);
    const char* text = "Corvane";
    SIZE ext = TextExtent(g.font, text);
    ASSERT_GT(ext.cx, 0);
    for (double angle : {30.0, 90.0, -135.0, 200.0}) {
        Canvas canvas(500, 500, 250, 250);
        ASSERT_TRUE(OvkYDrawTextAsPath(canvas.dc(), text, g.font, g.pen, g.brush, nullptr, angle, nullptr, nullptr));
        OvkZRect expected = OvkYRotatedBoundRect(0, 0, ext.cx, ext.cy, angle);
        OvkZRect touched;
        ASSERT_TRUE(canvas.Touched(&touched)) << angle;
        EXPECT_GT(touched.right - touched.left, 1);
        EXPECT_EQ(Inclusive(touched), expected)
            << "angle " << angle << " touched " << Describe(touched) << " expected " << Describe(expected);
        OvkZRect ink;
        ASSERT_TRUE(canvas.Bounds([](DWORD p) { return p == 0xFF0000; }, &ink)) << angle;
        EXPECT_TRUE(Within(ink, expected)) << angle << " ink " << Describe(ink);
        EXPECT_GT(ink.right - ink.left, 10) << angle;
        EXPECT_GT(ink.bottom - ink.top, 10) << angle;
        // Nothing but the ink changed: the corners stay black.
        OvkZRect any;
        canvas.Bounds([](DWORD p) { return p != 0; }, &any);
        // The second box covers every pixel that is not black, smoothed edges included, and must
        // reach no further than the pure ink did.
        EXPECT_EQ(any, ink) << angle;
    }
}

TEST(OvkYTextPath, UnturnedTextStartsAtTheOriginAndKeepsTheFitRect)
{
    using namespace ovky_text_path_test;
    GdiObjects g(32);
    SIZE ext = TextExtent(g.font, "Hg");
    Canvas canvas(300, 200, 50, 50);
    OvkZRect fit(5, 6, 45, 16);
    int ascent = -1;
    OvkYDrawTextAsPath(canvas.dc(), "Hg", g.font, g.pen, g.brush, nullptr, 0, &fit, &ascent);
    EXPECT_EQ(fit, OvkZRect(5, 6, 45, 16));
    OvkZRect touched;
    ASSERT_TRUE(canvas.Touched(&touched));
    EXPECT_EQ(Inclusive(touched), OvkZRect(0, 0, ext.cx, ext.cy)) << Describe(touched);
    OvkZRect ink;
    ASSERT_TRUE(canvas.Bounds([](DWORD p) { return p == 0xFF0000; }, &ink));
    EXPECT_TRUE(Within(ink, OvkZRect(0, 0, ext.cx, ext.cy))) << Describe(ink);
    // 'H' starts near the left edge and 'g' reaches below the baseline.
    EXPECT_LT(ink.left, 8);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, g.font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The ascent is compared with that of a context without turning or scaling. Since the box
    // starts at y = 0, it is also the y of the baseline.
    EXPECT_EQ(ascent, tm.tmAscent);
    EXPECT_GT(ink.bottom, tm.tmAscent);
}

TEST(OvkYTextPath, QuarterTurnSwapsTheFitRectAboutItsCentre)
{
    using namespace ovky_text_path_test;
    GdiObjects g(30);
    SIZE ext = TextExtent(g.font, "Wide text");
    Canvas canvas(400, 400, 200, 200);
    // The fit rectangle equals the text box, so a quarter turn is expected just to swap its sides.
    // A box of 120 by 30 would become 30 by 120 about the centre (60, 15), that is (45, -45, 75,
    // 75).
    OvkZRect fit(0, 0, ext.cx, ext.cy);
    OvkYDrawTextAsPath(canvas.dc(), "Wide text", g.font, g.pen, g.brush, nullptr, 90, &fit, nullptr);
    EXPECT_NEAR(fit.right - fit.left, ext.cy, 1);
    EXPECT_NEAR(fit.bottom - fit.top, ext.cx, 1);
    EXPECT_NEAR((fit.left + fit.right) / 2.0, ext.cx / 2.0, 1.0);
    EXPECT_NEAR((fit.top + fit.bottom) / 2.0, ext.cy / 2.0, 1.0);
}

TEST(OvkYTextPath, EmptyTextHasTheHeightOfAnA)
{
    using namespace ovky_text_path_test;
    GdiObjects g(24);
    SIZE a = TextExtent(g.font, "a");
    Canvas canvas(100, 100, 10, 10);
    OvkZRect fit(0, 0, 20, 30);
    OvkYDrawTextAsPath(canvas.dc(), "", g.font, g.pen, g.brush, nullptr, 45, &fit, nullptr);
    // A box of width 0 has no width ratio: the fit rectangle keeps a finite size.
    EXPECT_GT(fit.right - fit.left, 0);
    // The upper bound is what catches a division by the zero width.
    EXPECT_LT(fit.right - fit.left, 1000);

    Canvas flat(100, 100, 10, 10);
    OvkYDrawTextAsPath(flat.dc(), "", g.font, g.pen, g.brush, nullptr, 0, nullptr, nullptr);
    OvkZRect touched;
    ASSERT_TRUE(flat.Touched(&touched));
    // The box corners are touched although no pixel changes: the width is 0, the height that of an
    // "a", and the bitmap stays black.
    EXPECT_EQ(Inclusive(touched), OvkZRect(0, 0, 0, a.cy)) << Describe(touched);
    OvkZRect any;
    EXPECT_FALSE(flat.Bounds([](DWORD p) { return p != 0; }, &any));
}

TEST(OvkYTextPath, BoxTextCentresTheText)
{
    using namespace ovky_text_path_test;
    GdiObjects g(30);
    SIZE box = TextExtent(g.font, "MMMMMMMM");
    Canvas canvas(400, 100, 10, 10);
    OvkYDrawTextAsPath(canvas.dc(), "I", g.font, g.pen, g.brush, "MMMMMMMM", 0, nullptr, nullptr);
    OvkZRect ink;
    ASSERT_TRUE(canvas.Bounds([](DWORD p) { return p == 0xFF0000; }, &ink));
    EXPECT_NEAR((ink.left + ink.right) / 2.0, box.cx / 2.0, 3.0);
    OvkZRect touched;
    ASSERT_TRUE(canvas.Touched(&touched));
    EXPECT_EQ(Inclusive(touched), OvkZRect(0, 0, box.cx, box.cy)) << Describe(touched);
}

TEST(OvkYTextPath, MetafileRecordingHasTheTurnedBoxAsBounds)
{
    using namespace ovky_text_path_test;
    GdiObjects g(36);
    SIZE ext = TextExtent(g.font, "Path");
    HDC ref = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HDC meta = CreateEnhMetaFileA(ref, nullptr, nullptr, nullptr);
    ASSERT_NE(meta, nullptr);
    OvkYDrawTextAsPath(meta, "Path", g.font, g.pen, g.brush, nullptr, 60, nullptr, nullptr);
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    DeleteDC(ref);
    ENHMETAHEADER h;
    ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof h, &h));
    // The header was copied into h, so the metafile can go before the bounds are compared.
    DeleteEnhMetaFile(emf);
    OvkZRect expected = OvkYRotatedBoundRect(0, 0, ext.cx, ext.cy, 60);
    // The bounds in a metafile header include right and bottom already, so Inclusive is not
    // applied here.
    EXPECT_EQ(OvkZRect(h.rclBounds.left, h.rclBounds.top, h.rclBounds.right, h.rclBounds.bottom), expected);
}
