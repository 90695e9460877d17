/*
 * Checks the rectangle arithmetic and the drawing helpers of CBCT_Calc. The geometry tests run
 * tables of input and expected rectangles, compared as text so that a failure shows all four
 * edges. The drawing tests paint into a Canvas, a bitmap in memory whose pixels can be read back
 * without a window. Picture supplies source images whose pixels encode their own position, so one
 * pixel on the canvas tells which source column and row landed there.
 */
#include "CBCT_Calc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace {
namespace cbct_calc_geometry_test {

std::string Show(const CRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A white 32-bit canvas in a memory DC; pixels read back as 0xRRGGBB.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height)
    {
        // A null argument gives a DC compatible with the screen. The section is created next and
        // then selected, and the bitmap selected before is kept for the destructor.
        m_dc.CreateCompatibleDC(nullptr);
        m_section = corvane_test::CreateTopDownDib(m_dc.GetSafeHdc(), width, height, &m_bits);
        m_old = SelectObject(m_dc.GetSafeHdc(), m_section);
        for (int i = 0; i < width * height; ++i)
            m_bits[i] = 0xFFFFFF;
    }
    ~Canvas()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(m_dc.GetSafeHdc(), m_old);
        DeleteObject(m_section);
    }
    CDC* dc() { return &m_dc; }
    unsigned At(int x, int y)
    {
        // GDI may batch drawing calls; without the flush the bits could be read before the drawing
        // has reached them.
        GdiFlush();
        // The top byte of a 32-bit pixel carries no colour and GDI need not preserve it, so it is
        // masked off.
        return m_bits[y * m_width + x] & 0xFFFFFF;
    }

private:
    CDC m_dc;
    HBITMAP m_section = nullptr;
    HGDIOBJ m_old = nullptr;
    unsigned* m_bits = nullptr;
    int m_width;
    int m_height;
};

// A 32-bit picture whose pixels carry their column (blue) and row in block
// order (green).
struct Picture {
    // The height is given as a positive number in both orders; only the header carries the minus
    // sign that marks a top-down bitmap.
    Picture(int w, int h, bool topDown = false) : pixels(static_cast<size_t>(w) * h)
    {
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = topDown ? -h : h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y) * w + x] = static_cast<unsigned>(y << 8 | x);
    }
    BITMAPINFO info = {};
    std::vector<unsigned> pixels;
    BYTE* bits() { return reinterpret_cast<BYTE*>(pixels.data()); }
};

}  // namespace cbct_calc_geometry_test
}  // namespace

TEST(CalcGeometry, FourByThreeRectangles)
{
    using namespace cbct_calc_geometry_test;
    struct Case {
        CRect in;
        CRect out;
    };
    // The longer side decides between 4:3 and 3:4. In the first case 400 high gives 532 wide, and
    // the 268 spare pixels leave 134 on each side: 10 + 134 = 144. The square is treated as
    // upright: 75 wide, with the odd spare pixel on the right.
    const Case kCases[] = {
        {CRect(10, 20, 810, 420), CRect(144, 20, 676, 420)},
        {CRect(0, 0, 300, 500), CRect(0, 50, 300, 450)},
        {CRect(0, 0, 400, 300), CRect(0, 0, 400, 300)},
        {CRect(0, 0, 100, 100), CRect(12, 0, 87, 100)},
        {CRect(5, 5, 5, 5), CRect(5, 5, 5, 5)},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Show(CBCT_Calc::Calc4x3Rect(c.in)), Show(c.out)) << Show(c.in);
}

TEST(CalcGeometry, FittingAndTrimming)
{
    using namespace cbct_calc_geometry_test;
    struct Case {
        CRect frame;
        CRect picture;
        CRect fitting;
        CRect trimming;
    };
    // Fitting shows the whole picture, trimming covers the whole frame, and both are centred. A
    // 2000 x 1000 picture in a 400 x 300 frame fits as 400 x 200, from 50 to 250, but covers as
    // 600 x 300, from -100 to 500. With the empty frame the height of 1000 stays, centred on 150:
    // -350 to 650.
    const Case kCases[] = {
        {CRect(0, 0, 400, 300), CRect(0, 0, 2000, 1000), CRect(0, 50, 400, 250), CRect(-100, 0, 500, 300)},
        {CRect(0, 0, 400, 300), CRect(0, 0, 1000, 2000), CRect(125, 0, 275, 300), CRect(0, -250, 400, 550)},
        {CRect(10, 10, 410, 310), CRect(0, 0, 400, 300), CRect(10, 10, 410, 310), CRect(10, 10, 410, 310)},
        // An empty frame: the picture keeps its height; trimming answers the frame.
        {CRect(0, 0, 0, 300), CRect(0, 0, 2000, 1000), CRect(0, -350, 0, 650), CRect(0, 0, 0, 300)},
        // An empty picture: nothing to scale, nothing to divide by.
        {CRect(0, 0, 400, 300), CRect(0, 0, 0, 0), CRect(0, 150, 400, 150), CRect(0, 0, 400, 300)},
        {CRect(0, 0, 400, 300), CRect(0, 0, 0, 100), CRect(200, 0, 200, 300), CRect(0, 0, 400, 300)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Show(c.frame) + " / " + Show(c.picture));
        EXPECT_EQ(Show(CBCT_Calc::CalcFittingRect(c.frame, c.picture)), Show(c.fitting));
        EXPECT_EQ(Show(CBCT_Calc::CalcTrimmingRect(c.frame, c.picture)), Show(c.trimming));
    }
}

TEST(CalcGeometry, ScreenPoints)
{
    int cx = GetSystemMetrics(SM_CXSCREEN);
    int cy = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(CBCT_Calc::IsScreenPoint(CPoint(0, 0)), 1);
    // The far limits are inclusive: cx and cy still pass, and cx + 1 or cy + 1 is the first value
    // refused.
    EXPECT_EQ(CBCT_Calc::IsScreenPoint(CPoint(cx, cy)), 1);
    EXPECT_EQ(CBCT_Calc::IsScreenPoint(CPoint(-1, 0)), 0);
    EXPECT_EQ(CBCT_Calc::IsScreenPoint(CPoint(cx + 1, 0)), 0);
    EXPECT_EQ(CBCT_Calc::IsScreenPoint(CPoint(0, cy + 1)), 0);
    EXPECT_EQ(CBCT_Calc::IsScreenPoint(CPoint(0, -5)), 1) << "y is not tested against 0";
}

TEST(CalcDrawing, RectanglesUseUpTheirPen)
{
    using namespace cbct_calc_geometry_test;
    Canvas canvas(20, 20);
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBCT_Calc::DrawRectangle(canvas.dc(), &pen, CRect(2, 2, 10, 8));
    EXPECT_EQ(pen.GetSafeHandle(), nullptr) << "the given pen is deleted";
    // The right and bottom edges are drawn at 10 and 8, on the rectangle's own coordinates; GDI's
    // Rectangle would stop one pixel short.
    for (CPoint p : {CPoint(2, 2), CPoint(9, 2), CPoint(10, 5), CPoint(5, 8), CPoint(2, 6)})
        EXPECT_EQ(canvas.At(p.x, p.y), 0xFF0000u) << p.x << "," << p.y;
    // The inside stays white, so only the outline is drawn.
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFu);

    CBCT_Calc::DrawRectButton(canvas.dc(), CRect(12, 12, 18, 18), RGB(0, 255, 0), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(12, 15), 0x00FF00u) << "left edge light";
    EXPECT_EQ(canvas.At(15, 12), 0x00FF00u) << "top edge light";
    EXPECT_EQ(canvas.At(18, 15), 0x0000FFu) << "right edge dark";
    EXPECT_EQ(canvas.At(15, 18), 0x0000FFu) << "bottom edge dark";
    // Null pointers must simply be tolerated; nothing is left to compare.
    CBCT_Calc::DrawRectangle(nullptr, nullptr, CRect());
}

TEST(CalcDrawing, TrimmedPicturesKeepTheMiddle)
{
    using namespace cbct_calc_geometry_test;
    struct Case {
        int w, h;
        bool topDown;
        int firstColumn, firstRow;
    };
    const Case kCases[] = {
        {40, 10, false, 15, 0},  // too wide: 30 columns go, 15 from each side
        {41, 10, false, 16, 0},  // the odd column from the left
        {10, 40, false, 0, 15},  // too tall: rows go from both ends of the block
        {10, 41, true, 0, 16},   // the odd row from the start of the block
        {10, 10, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Canvas canvas(10, 10);
        Picture picture(c.w, c.h, c.topDown);
        CBCT_Calc::DrawPrictureTrimming(canvas.dc(), CRect(0, 0, 10, 10), &picture.info, picture.bits());
        // The header belongs to the caller and has to come back unchanged, including the sign of a
        // top-down height.
        EXPECT_EQ(picture.info.bmiHeader.biWidth, c.w) << "restored";
        EXPECT_EQ(picture.info.bmiHeader.biHeight, c.topDown ? -c.h : c.h) << "restored";
        // Destination row 0 is the top: block row (kept - 1) for bottom-up.
        for (int x : {0, 9}) {
            for (int y : {0, 9}) {
                // A bottom-up block stores its lowest row first, so the top of the canvas shows
                // the last kept row. For the 40 x 10 picture, canvas pixel (9, 0) comes from block
                // row 9 and column 15 + 9 = 24, which reads 0x000918.
                int blockRow = c.firstRow + (c.topDown ? y : 9 - y);
                EXPECT_EQ(canvas.At(x, y), static_cast<unsigned>(blockRow << 8 | (c.firstColumn + x))) << x << "," << y;
            }
        }
    }
}

TEST(CalcDrawing, TrimmingDrawsNothingWithoutAPictureOrDestination)
{
    using namespace cbct_calc_geometry_test;
    Picture picture(8, 8);
    // A height of 0 leaves the pixel vector empty, so there is no pixel that could be read.
    Picture wide(8, 0);
    BITMAPINFO saved = picture.info;
    // The last rectangle runs backwards, with width and height both -5, and must be refused like
    // the empty ones.
    for (CRect dest : {CRect(0, 0, 0, 10), CRect(0, 0, 10, 0), CRect(5, 5, 0, 0)}) {
        Canvas canvas(10, 10);
        CBCT_Calc::DrawPrictureTrimming(canvas.dc(), dest, &picture.info, picture.bits());
        EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFu);
        EXPECT_EQ(memcmp(&saved, &picture.info, sizeof(saved)), 0);
    }
    Canvas canvas(10, 10);
    CBCT_Calc::DrawPrictureTrimming(canvas.dc(), CRect(0, 0, 10, 10), &wide.info, wide.bits());
    picture.info.bmiHeader.biBitCount = 24;  // rows would not be 4 * W bytes
    CBCT_Calc::DrawPrictureTrimming(canvas.dc(), CRect(0, 0, 10, 10), &picture.info, picture.bits());
    picture.info.bmiHeader.biBitCount = 32;
    picture.info.bmiHeader.biWidth = 0;
    CBCT_Calc::DrawPrictureTrimming(canvas.dc(), CRect(0, 0, 10, 10), &picture.info, picture.bits());
    CBCT_Calc::DrawPrictureTrimming(canvas.dc(), CRect(0, 0, 10, 10), nullptr, nullptr);
    CBCT_Calc::DrawPrictureTrimming(nullptr, CRect(0, 0, 10, 10), &picture.info, picture.bits());
    // One look at the end covers the refused calls above, since they share this canvas.
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFu);
}
