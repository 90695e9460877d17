/*
 * Tests the GDI-backed styled text run on its own, in a line of runs and in a document: its
 * measured extents, the ink it draws, its metafile cache, its hit testing and its factories. Runs
 * come from small helpers and are drawn either to a device context over a 24-bit bitmap or into a
 * 4-byte pixel buffer; the pixels are then read back and searched for ink. Expected values come
 * mostly from the run's own measurements or from GDI, as glyph sizes depend on the installed
 * fonts. The metafile switch is process-wide state, so tests that change it do so through a guard
 * object. Each test that measures or draws first calls the size-as-given setup.
 */
#include "OvkYStyledText.h"

#include "../buffer/TccbTestSupport.h"

#include <gtest/gtest.h>

#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {
namespace ovky_styled_text_test {

const char kFace[] = "DejaVu Sans";

// The red argument goes through SetValue1: the drawing tests pass 255 and expect red ink, and 0
// and expect black.
OvkZTextStyle RunStyle(int size, int red = 0, bool bold = false)
{
    OvkZTextStyle s;
    s.SetFaceName(kFace);
    s.SetSize(size);
    s.SetBold(bold ? 1 : 0);
    s.SetValue1(static_cast<short>(red));
    return s;
}

OvkYStyledText MakeRun(const char* text, const OvkZTextStyle& style)
{
    OvkYStyledText r;
    r.SetText(text);
    r.SetStyle(style);
    return r;
}

// Restores the process-wide metafile switch after a test.
class MetafileSwitch {
public:
    // The old state is read in the initializer list, before the body changes the switch; the other
    // way round the destructor would restore the new value. Guards must therefore end in reverse
    // order of creation, which block scope ensures.
    explicit MetafileSwitch(bool on) : m_old(OvkYIsStyledTextMetafileCache()) { OvkYSetStyledTextMetafileCache(on); }
    ~MetafileSwitch() { OvkYSetStyledTextMetafileCache(m_old); }

private:
    bool m_old;
};

// A white 24-bit DIB section in a memory context, read back pixel by pixel.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info;
        memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so row 0 is the top row and At can index rows
        // directly by y.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        // The bitmap that was selected before is kept because GDI does not delete a bitmap while
        // it is selected into a context; the destructor puts the old one back first.
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all = {0, 0, width, height};
        FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    // The pointer is filled in by CreateDIBSection, so null means that no bitmap was made. Tests
    // assert this before they draw or read, since At does not check it.
    bool ok() const { return m_bits != nullptr; }
    // Blue, green, red of a pixel.
    const uint8_t* At(int x, int y) const
    {
        // GDI may batch drawing calls; without the flush the memory could still lack the latest
        // output.
        GdiFlush();
        // DIB rows are padded to a multiple of 4 bytes. A width of 50 needs 150 bytes, and (150 +
        // 3) / 4 * 4 gives a stride of 152.
        return m_bits + y * ((3 * m_width + 3) / 4 * 4) + 3 * x;
    }
    bool IsInk(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        // The AND of the three channels is 0xFF only when all of them are, so anything but pure
        // white counts as ink, faint edge pixels included.
        return (p[0] & p[1] & p[2]) != 0xFF;
    }
    // The smallest rectangle holding every ink pixel inside within; empty
    // when there is none.
    OvkZRect InkBounds(const OvkZRect& within) const
    {
        // Starts inside out, so the first ink pixel sets all four sides. Right and bottom are
        // exclusive: a single ink pixel at (3, 4) gives (3, 4, 4, 5).
        OvkZRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x)
                if (IsInk(x, y)) {
                    r.left = x < r.left ? x : r.left;
                    r.top = y < r.top ? y : r.top;
                    r.right = x + 1 > r.right ? x + 1 : r.right;
                    r.bottom = y + 1 > r.bottom ? y + 1 : r.bottom;
                }
        // An untouched left side means that no ink was found; the inverted start values must not
        // reach the caller.
        return r.left == INT32_MAX ? OvkZRect() : r;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    // Points into memory owned by m_bitmap and is valid only until that is deleted.
    uint8_t* m_bits = nullptr;
};

// Slack widens outer on every side: with slack 1, an outer span of 10 to 50 accepts an inner one
// of 9 to 51.
bool Contains(const OvkZRect& outer, const OvkZRect& inner, int slack)
{
    return inner.left >= outer.left - slack && inner.top >= outer.top - slack && inner.right <= outer.right + slack &&
           inner.bottom <= outer.bottom + slack;
}

// The extent of each character as the font gives it.
std::vector<int> CharWidths(const char* text, const OvkZTextStyle& style, const std::vector<int>& bytes)
{
    LOGFONTA lf;
    // Uses the run's own font description, so the widths belong to the same font while the
    // measuring here goes straight to GDI and not through GetExtent.
    OvkYStyledTextCache::MakeLogFont(style, &lf, false);
    HFONT font = CreateFontIndirectA(&lf);
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<int> widths;
    // Each entry is the byte length of one character, and text moves on by that much. For the
    // bytes of "a", a two-byte character and "W", the list {1, 2, 1} measures at offsets 0, 1 and
    // 3. The lengths must add up to no more than the string.
    for (int n : bytes) {
        SIZE s = {0, 0};
        GetTextExtentPoint32A(dc, text, n, &s);
        widths.push_back(s.cx);
        text += n;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return widths;
}

}  // namespace ovky_styled_text_test
}  // namespace

TEST(OvkYStyledText, ExtentsAreTheSameWithAndWithoutTheMetafileCache)
{
    using namespace ovky_styled_text_test;
    OvkYSetStyledTextSizeAsGiven();
    OvkYStyledText run = MakeRun("Photo", RunStyle(40));
    int w[2][3] = {};
    int h[2][3] = {};
    for (int on = 0; on < 2; ++on) {
        // Lives for one pass of the loop, so each pass measures under its own setting and the old
        // one is back before the next.
        MetafileSwitch sw(on != 0);
        run.GetExtent(&w[on][0], &h[on][0], false, true, 1.0);
        run.GetExtent(&w[on][1], &h[on][1], false, false, 1.0);
        run.GetExtent(&w[on][2], &h[on][2], false, true, 0.5);
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(w[0][k], w[1][k]) << k;
        EXPECT_EQ(h[0][k], h[1][k]) << k;
    }
    EXPECT_GT(w[1][0], 0);
    EXPECT_GT(h[1][0], h[1][1]);  // full cell over the ascent
    EXPECT_GT(h[1][1], 0);
    // Integer division matches the truncation in GetExtent: a width of 101 must become 50 at half
    // scale, not 51.
    EXPECT_EQ(w[1][2], w[1][0] / 2);  // halved, truncated
    EXPECT_EQ(h[1][2], h[1][0] / 2);

    // Twice the size is about twice the extent; bold is not narrower.
    int w80 = 0, h80 = 0, wBold = 0;
    MakeRun("Photo", RunStyle(80)).GetExtent(&w80, &h80, false, true, 1.0);
    MakeRun("Photo", RunStyle(40, 0, true)).GetExtent(&wBold, nullptr, false, true, 1.0);
    // Glyph widths are fitted to whole pixels, so doubling the size need not double the extent
    // exactly; ratios from 1.75 to 2.25 pass.
    EXPECT_NEAR(static_cast<double>(w80) / w[1][0], 2.0, 0.25);
    EXPECT_NEAR(static_cast<double>(h80) / h[1][0], 2.0, 0.25);
    EXPECT_GE(wBold, w[1][0]);

    // Vertical text is turned: taller than wide.
    int vw = 0, vh = 0;
    run.GetExtent(&vw, &vh, true, true, 1.0);
    EXPECT_GT(vh, vw);
}

TEST(OvkYStyledText, CachedDrawRecordsOneMetafileForTheSameInputs)
{
    using namespace ovky_styled_text_test;
    OvkYSetStyledTextSizeAsGiven();
    MetafileSwitch sw(true);
    OvkYStyledText run = MakeRun("Ab", RunStyle(30));
    Canvas canvas(200, 100);
    ASSERT_TRUE(canvas.ok());
    // The two rectangles differ in position but not in size, so the second draw must reuse the
    // first recording. The third draw changes both size and scale and must record anew.
    run.Draw(OvkZRect(0, 0, 100, 50), false, 1.0, canvas.dc());
    run.Draw(OvkZRect(0, 50, 100, 100), false, 1.0, canvas.dc());
    EXPECT_EQ(run.GetCache().GetRenderCount(), 1);
    run.Draw(OvkZRect(0, 0, 50, 25), false, 0.5, canvas.dc());
    EXPECT_EQ(run.GetCache().GetRenderCount(), 2);
    EXPECT_FALSE(canvas.InkBounds(OvkZRect(0, 0, 200, 100)) == OvkZRect());

    // Measuring a prefix leaves the run's cache alone.
    run.GetCharOffset(0, false, 1.0);
    EXPECT_EQ(run.GetCache().GetRenderCount(), 2);
}

TEST(OvkYStyledText, LineOfTwoSizesDrawsInkInsideEachRunOnOneBaseLine)
{
    using namespace ovky_styled_text_test;
    OvkYSetStyledTextSizeAsGiven();
    MetafileSwitch sw(true);
    OvkZStyledTextLine line;
    // Must come before NewRun, so that the line makes runs of the class under test.
    line.SetFactories(&OvkYStyledText::New, &OvkYStyledText::NewCopy);
    OvkZStyledText* small = line.NewRun();
    small->SetText("nm");
    small->SetStyle(RunStyle(24));
    OvkZStyledText* big = line.NewRun();
    big->SetText("NM");
    big->SetStyle(RunStyle(48, 255));  // red
    // The test goes on using both pointers after insertion and leaves deleting them to others.
    ASSERT_TRUE(line.InsertRun(0, small));
    ASSERT_TRUE(line.InsertRun(1, big));

    int lineW = 0, lineH = 0, lineBase = 0;
    line.Measure(&lineW, &lineH, false, true, 1.0);
    line.Measure(nullptr, &lineBase, false, false, 1.0);
    int w1 = 0, h1 = 0, a1 = 0, w2 = 0, h2 = 0, a2 = 0;
    small->GetExtent(&w1, &h1, false, true, 1.0);
    small->GetExtent(nullptr, &a1, false, false, 1.0);
    big->GetExtent(&w2, &h2, false, true, 1.0);
    big->GetExtent(nullptr, &a2, false, false, 1.0);
    ASSERT_GT(w1, 0);
    ASSERT_GT(w2, 0);
    EXPECT_EQ(lineW, w1 + w2);
    // The larger run reaches further both above and below the base line, so it alone sets the line
    // height.
    EXPECT_EQ(lineH, h2);

    const OvkZRect box(10, 10, 10 + lineW, 10 + lineH);
    Canvas canvas(lineW + 20, lineH + 20);
    ASSERT_TRUE(canvas.ok());
    line.Draw(box, false, 1.0, canvas.dc(), nullptr);

    // The rectangles the line gives its runs.
    const int baseGap = lineH - lineBase;
    const OvkZRect r1(box.left, box.bottom - baseGap - a1, box.left + w1, box.bottom - baseGap - a1 + h1);
    const OvkZRect r2(box.left + w1, box.bottom - baseGap - a2, box.left + w1 + w2, box.bottom - baseGap - a2 + h2);
    const OvkZRect all(0, 0, lineW + 20, lineH + 20);
    // The search covers the full canvas height and the left margin, not just r1, so that ink
    // outside the run's rectangle is found and fails the containment check.
    const OvkZRect ink1 = canvas.InkBounds(OvkZRect(0, 0, r1.right, all.bottom));
    const OvkZRect ink2 = canvas.InkBounds(OvkZRect(r1.right, 0, all.right, all.bottom));
    ASSERT_FALSE(ink1 == OvkZRect());
    ASSERT_FALSE(ink2 == OvkZRect());
    EXPECT_TRUE(Contains(r1, ink1, 1)) << ink1.left << "," << ink1.top << "," << ink1.right << "," << ink1.bottom;
    EXPECT_TRUE(Contains(r2, ink2, 1)) << ink2.left << "," << ink2.top << "," << ink2.right << "," << ink2.bottom;
    // Letters without descenders end on the common base line.
    EXPECT_NEAR(ink1.bottom, ink2.bottom, 2);
    EXPECT_GT(ink2.Height(), ink1.Height() * 3 / 2);
    // The second run is red, the first black.
    const uint8_t* p = nullptr;
    // Stops at the first ink pixel in row order. Bytes are blue, green, red: a high red value
    // rules out black, and a low green value rules out a pale edge pixel.
    for (int y = ink2.top; y < ink2.bottom && p == nullptr; ++y)
        for (int x = ink2.left; x < ink2.right && p == nullptr; ++x)
            if (canvas.IsInk(x, y))
                p = canvas.At(x, y);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p[2], 128);
    EXPECT_LT(p[1], 128);
}

TEST(OvkYStyledText, RenderIntoABufferGivesOpaqueInkAndClearBackground)
{
    using namespace ovky_styled_text_test;
    OvkYSetStyledTextSizeAsGiven();
    tccb_test::SectionFixture fx;
    ASSERT_NE(fx.section, nullptr);
    OvkZTccb* buffer = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(buffer, nullptr);

    struct Case {
        int red;
        bool cache;
    };
    // Black is drawn without the metafile cache and red with it, so both drawing paths must give
    // the same kind of pixels.
    const Case kCases[] = {{0, false}, {255, true}};
    for (const Case& c : kCases) {
        MetafileSwitch sw(c.cache);
        OvkYStyledText run = MakeRun("Hw", RunStyle(40, c.red));
        int w = 0, h = 0;
        run.GetExtent(&w, &h, false, true, 1.0);
        ASSERT_GT(w, 0);
        const OvkZRect rect(7, 5, 7 + w, 5 + h);
        run.RenderToTccb(rect, false, 1.0, buffer);
        // Rendering gives the buffer exactly the extent of the rectangle, offset included.
        EXPECT_EQ(buffer->GetRect(), rect);

        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        // Reads from buffer coordinates into an array whose origin is 0, 0, packed at w * 4 bytes
        // per row.
        ASSERT_EQ(buffer->ReadRect(rect, OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), kOvkOk);
        int ink = 0;
        int inColour = 0;
        int clear = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            if (px[i + 3] == 255) {
                ++ink;
                const bool colour = c.red != 0 ? (px[i + 2] == 255 && px[i + 1] == 0 && px[i] == 0)
                                               : (px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0);
                inColour += colour ? 1 : 0;
            } else {
                // Clear means all four bytes are zero. A half-transparent pixel, or a transparent
                // one with colour left in it, counts as neither ink nor clear, and the sum check
                // below then falls short of w * h.
                clear += (px[i] | px[i + 1] | px[i + 2] | px[i + 3]) == 0 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, w * h / 50) << c.red;
        EXPECT_GT(clear, w * h / 2) << c.red;
        EXPECT_EQ(ink + clear, w * h) << c.red;  // alpha is 0 or 255, nothing between
        EXPECT_GT(inColour, ink * 9 / 10) << c.red;
    }

    // Vertical text: the column is taller than wide, and so is its ink.
    {
        OvkYStyledText run = MakeRun("ABC", RunStyle(30));
        int w = 0, h = 0;
        run.GetExtent(&w, &h, true, true, 1.0);
        ASSERT_GT(h, w);
        const OvkZRect rect(200, 0, 200 + w, h);
        run.RenderToTccb(rect, true, 1.0, buffer);
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        ASSERT_EQ(buffer->ReadRect(rect, OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), kOvkOk);
        // Inverted start bounds, relative to the rectangle and not to the buffer, because px
        // starts at 0, 0.
        OvkZRect ink(w, h, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (px[(static_cast<size_t>(y) * w + x) * 4 + 3] == 255) {
                    ink.left = x < ink.left ? x : ink.left;
                    ink.top = y < ink.top ? y : ink.top;
                    ink.right = x + 1 > ink.right ? x + 1 : ink.right;
                    ink.bottom = y + 1 > ink.bottom ? y + 1 : ink.bottom;
                }
        ASSERT_GT(ink.right, ink.left);
        EXPECT_GT(ink.Height(), ink.Width() * 2);
    }

    // A buffer of other pixels, an empty rectangle and no buffer are left alone.
    OvkZTccb* grey = fx.section->CreateTccb(1, nullptr, 0);
    ASSERT_NE(grey, nullptr);
    MakeRun("x", RunStyle(20)).RenderToTccb(OvkZRect(0, 0, 20, 20), false, 1.0, grey);
    // The rectangle is still empty, so the call did not give the buffer any extent.
    EXPECT_EQ(grey->GetRect(), OvkZRect());
    MakeRun("x", RunStyle(20)).RenderToTccb(OvkZRect(5, 5, 5, 30), false, 1.0, buffer);
    MakeRun("x", RunStyle(20)).RenderToTccb(OvkZRect(0, 0, 20, 20), false, 1.0, nullptr);
    fx.section->DeleteTccb(grey);
    fx.section->DeleteTccb(buffer);
}

TEST(OvkYStyledText, DocumentDrawsItsLinesIntoABufferWithinItsMeasure)
{
    using namespace ovky_styled_text_test;
    OvkYSetStyledTextSizeAsGiven();
    MetafileSwitch sw(true);
    tccb_test::SectionFixture fx;
    OvkZTccb* buffer = fx.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(buffer, nullptr);

    OvkZStyledTextDocument doc;
    OvkYStyledText::InstallFactories(&doc);
    const OvkZTextStyle s = RunStyle(20);
    // The style given with the caret is the one the inserted lines take on.
    doc.SetCaret(OvkZStyledTextPos(0, 0, 1), &s);
    OvkZStringList texts;
    for (const char* t : {"Top", "Lower"})
        texts.AddTail(t);
    doc.InsertLines(texts);
    doc.SetSelection(OvkZStyledTextPos(1, 0, 1), OvkZStyledTextPos(1, 5, 1));
    doc.SetStyle(RunStyle(40));  // the second line twice as large
    ASSERT_EQ(doc.GetLineCount(), 2);
    // Restyling must leave a run of the installed class, not one of the base class.
    EXPECT_NE(dynamic_cast<OvkYStyledText*>(doc.GetLine(1)->GetRun(0)), nullptr);

    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScale(1.0, 30, 40), kOvkOk);
    OvkZRect measured;
    doc.Measure(&measured, t, false);
    const OvkZRect line0 = doc.GetLineRect(0, t, false, measured.Width());
    const OvkZRect line1 = doc.GetLineRect(1, t, false, measured.Width());
    // The transform's vertical offset of 40 is where the first line starts; the lines then follow
    // without a gap down to the measured bottom.
    EXPECT_EQ(line0.top, 40);
    EXPECT_EQ(line1.top, line0.bottom);
    EXPECT_EQ(line1.bottom, measured.bottom);
    EXPECT_GT(line1.Height(), line0.Height() * 3 / 2);

    // The result is the number of lines drawn.
    EXPECT_EQ(doc.Draw(t, false, measured.Width(), buffer), 2);
    const OvkZRect drawn = buffer->GetRect();
    EXPECT_TRUE(Contains(measured, drawn, 0));
    // Ink in each line's rectangle.
    for (const OvkZRect& r : {line0, line1}) {
        std::vector<uint8_t> px(static_cast<size_t>(r.Width()) * r.Height() * 4);
        ASSERT_EQ(
            buffer->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), px.data(), OvkZArraySize(r.Width(), r.Height())),
            kOvkOk);
        int ink = 0;
        // Starts at byte 3 and steps by 4, so only alpha is looked at.
        for (size_t i = 3; i < px.size(); i += 4)
            ink += px[i] == 255 ? 1 : 0;
        EXPECT_GT(ink, 20) << r.top;
    }
    fx.section->DeleteTccb(buffer);
}

TEST(OvkYStyledText, HitTestFindsTheHalfOfACharacter)
{
    using namespace ovky_styled_text_test;
    OvkYSetStyledTextSizeAsGiven();
    const OvkZTextStyle s = RunStyle(40);
    // a, one double-byte character whose trail byte is 0x5C, then W.
    const char text[] = "a\x95\x5CW";
    // The hex escape in the text ends at W because W is no hex digit; a letter from a to f in its
    // place would be read as part of the escape.
    OvkYStyledText run = MakeRun(text, s);
    ASSERT_EQ(run.GetCharCount(), 3);
    const std::vector<int> w = CharWidths(text, s, {1, 2, 1});
    // Makes sure that one pixel into W is still in its left half: a width of at least 5 puts the
    // middle at 2 or more.
    ASSERT_GT(w[2], 4);
    const int third = w[0] + w[1];

    uint8_t before = 9;
    // The flag is 1 in the left half of a character and 0 from the middle on. If the characters
    // were 20, 40 and 38 wide, W would start at 60: x = 61 gives index 2 with 1, and x = 79 gives
    // index 2 with 0.
    EXPECT_EQ(run.GetCharIndexAt(third + 1, false, 1.0, &before), 2);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(run.GetCharIndexAt(third + w[2] / 2, false, 1.0, &before), 2);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(run.GetCharIndexAt(w[0] + 1, false, 1.0, &before), 1);
    EXPECT_EQ(before, 1);
    before = 9;
    // A miss returns 0, which is also the index of the first character, so only the untouched flag
    // tells the two apart.
    EXPECT_EQ(run.GetCharIndexAt(third + w[2] + 5, false, 1.0, &before), 0);
    EXPECT_EQ(before, 9);  // nothing hit: unchanged
    EXPECT_EQ(run.GetCharIndexAt(-3, false, 1.0, &before), 0);
    EXPECT_EQ(before, 9);
    // At half the scale the halves shrink with the characters.
    EXPECT_EQ(run.GetCharIndexAt((third + 1) / 2, false, 0.5, &before), 2);

    OvkYStyledText empty = MakeRun("", s);
    EXPECT_EQ(empty.GetCharIndexAt(0, false, 1.0, &before), 0);
}

TEST(OvkYStyledText, CharOffsetMeasuresThePrefix)
{
    using namespace ovky_styled_text_test;
    OvkYSetStyledTextSizeAsGiven();
    const OvkZTextStyle s = RunStyle(40);
    OvkYStyledText run = MakeRun("\x95\x5CWa", s);
    int first = 0, two = 0, all = 0;
    MakeRun("\x95\x5C", s).GetExtent(&first, nullptr, false, true, 1.0);
    MakeRun("\x95\x5CW", s).GetExtent(&two, nullptr, false, true, 1.0);
    run.GetExtent(&all, nullptr, false, true, 1.0);
    // The offset is that of the character's far edge: index 0 gives the width of the first
    // character, index 1 that of the first two. An index past the end gives the whole run.
    EXPECT_EQ(run.GetCharOffset(0, false, 1.0), first);  // a double-byte character counts as one
    EXPECT_EQ(run.GetCharOffset(1, false, 1.0), two);
    EXPECT_EQ(run.GetCharOffset(9, false, 1.0), all);
    int vh = 0;
    MakeRun("\x95\x5C", s).GetExtent(nullptr, &vh, true, true, 1.0);
    // In vertical text the offset runs down the column, so it matches the height of the prefix.
    EXPECT_EQ(run.GetCharOffset(0, true, 1.0), vh);
}

TEST(OvkYStyledText, FactoriesMakeWin32Runs)
{
    OvkZStyledText* r = OvkYStyledText::New();
    ASSERT_NE(dynamic_cast<OvkYStyledText*>(r), nullptr);
    r->SetText("abc");
    r->SetStyle(ovky_styled_text_test::RunStyle(12));
    OvkZStyledText* copy = OvkYStyledText::NewCopy(*r);
    ASSERT_NE(dynamic_cast<OvkYStyledText*>(copy), nullptr);
    EXPECT_EQ(std::string(copy->GetText()), "abc");
    EXPECT_TRUE(copy->GetStyle() == r->GetStyle());
    // Both factories return heap objects that the caller deletes here, the copy independently of
    // its source.
    delete r;
    delete copy;

    OvkZStyledTextDocument doc;
    OvkYStyledText::InstallFactories(&doc);
    doc.SetCaret(OvkZStyledTextPos(0, 0, 1), nullptr);
    doc.InsertText("x");
    doc.NewLine();
    // The copy is never given factories itself, so its runs show whether copying a document keeps
    // the run class.
    OvkZStyledTextDocument copied(doc);
    for (int l = 0; l < copied.GetLineCount(); ++l)
        for (int i = 0; i < copied.GetLine(l)->GetRunCount(); ++i)
            EXPECT_NE(dynamic_cast<OvkYStyledText*>(copied.GetLine(l)->GetRun(i)), nullptr);
}
