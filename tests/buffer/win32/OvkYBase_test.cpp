/*
 * Exercises the static helpers of OvkYBase one group per test: aspect-ratio fitting, integer-list
 * parsing, case changes, GDI text drawing, metafile bounds and input discarding. The parsing and
 * rectangle tests run through tables of inputs and expected results. The drawing, metafile and
 * window tests build real GDI or window objects, compare their state after the call, and release
 * them at the end. The tests share no state, so they can run in any order.
 */
#include "OvkYBase.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "TestSupport.h"

namespace {
namespace ovky_base_test {

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

RECT R(int l, int t, int r, int b)
{
    RECT rc = {l, t, r, b};
    return rc;
}

}  // namespace ovky_base_test
}  // namespace

TEST(OvkYBase, FitAndCoverRects)
{
    using namespace ovky_base_test;
    // sw and sh are the source size. fit is the largest rectangle of that shape inside dest, cover
    // the smallest one that fills it, both centred.
    struct Case {
        int sw, sh;
        RECT dest;
        RECT fit, cover;
    };
    // Sizes are cut to whole pixels before centring. For 400x300 in 200x200, fit is 200x150 with
    // 50 spare rows, so top is 25; cover is 266x200, so left is (200 - 266) / 2 = -33 and right is
    // 233. A source side of zero or less gives the empty rectangle at the origin, and a very
    // narrow dest can leave fit with no height.
    const Case kCases[] = {
        {400, 300, R(0, 0, 200, 200), R(0, 25, 200, 175), R(-33, 0, 233, 200)},
        {300, 400, R(0, 0, 200, 200), R(25, 0, 175, 200), R(0, -33, 200, 233)},
        {0, 10, R(0, 0, 200, 200), R(0, 0, 0, 0), R(0, 0, 0, 0)},
        {10, -1, R(0, 0, 200, 200), R(0, 0, 0, 0), R(0, 0, 0, 0)},
        {50, 50, R(10, 20, 110, 120), R(10, 20, 110, 120), R(10, 20, 110, 120)},
        {1, 1, R(5, 5, 8, 6), R(6, 5, 7, 6), R(5, 4, 8, 7)},
        {16, 9, R(100, 100, 101, 200), R(100, 150, 101, 150), R(12, 100, 189, 200)},
    };
    for (const Case& c : kCases) {
        RECT fit = OvkYBase::GetFitRect(c.sw, c.sh, c.dest.left, c.dest.top, c.dest.right, c.dest.bottom);
        EXPECT_TRUE(EqualRect(&fit, &c.fit)) << c.sw << "x" << c.sh << " " << Describe(fit);
        RECT src = R(0, 0, c.sw, c.sh);
        RECT fit2 = OvkYBase::GetFitRect(src, c.dest);
        EXPECT_TRUE(EqualRect(&fit2, &c.fit));
        // The destination comes first here, whereas GetFitRect takes the source first.
        RECT cover = OvkYBase::GetCoverRect(c.dest, src);
        EXPECT_TRUE(EqualRect(&cover, &c.cover)) << c.sw << "x" << c.sh << " " << Describe(cover);
    }
    // The overload without a position places its result in a box at the origin.
    RECT sized = OvkYBase::GetFitRect(400, 300, 200, 200);
    EXPECT_TRUE(EqualRect(&sized, &kCases[0].fit));
    // A destination without height gives no crash and no overflow.
    RECT flat = OvkYBase::GetCoverRect(R(0, 0, 100, 0), R(0, 0, 2000000000, 1));
    // Only the order of the edges is checked, not their exact values.
    EXPECT_GE(flat.right, flat.left);
}

TEST(OvkYBase, IntegerLists)
{
    // count is the capacity passed in, read the expected return value, and v the whole array
    // afterwards, where -1 marks a slot that was left alone.
    struct Case {
        const char* text;
        int count;
        int read;
        int v[3];
    };
    // A field that is no number still counts and stores 0 ("1,x,3" reads 3), but nothing after a
    // trailing comma counts ("1," reads 1). Spaces and a plus sign are accepted, and numbers
    // beyond count are ignored.
    const Case kCases[] = {
        {"12,34,56", 2, 2, {12, 34, -1}}, {"7", 3, 1, {7, -1, -1}},         {"1,x,3", 3, 3, {1, 0, 3}},
        {"", 3, 0, {-1, -1, -1}},         {" -4, 5 ,+6", 3, 3, {-4, 5, 6}}, {"1,", 3, 1, {1, -1, -1}},
        {"9,8,7", 0, 0, {-1, -1, -1}},
    };
    for (const Case& c : kCases) {
        int v[3] = {-1, -1, -1};
        EXPECT_EQ(OvkYBase::ParseIntList(c.text, v, c.count), c.read) << c.text;
        // All three slots are compared, so a write past count shows up as a lost -1.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(v[i], c.v[i]) << c.text << " [" << i << "]";
    }
    // A third number is ignored, and a missing y becomes 0.
    POINT p = OvkYBase::StringToPoint("640,-480,9");
    EXPECT_EQ(p.x, 640);
    EXPECT_EQ(p.y, -480);
    p = OvkYBase::StringToPoint("5");
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 0);
}

TEST(OvkYBase, CaseChangesKeepDoubleByteCharactersWhole)
{
    // 0x83 0x41 and 0x82 0x61 are double-byte characters whose second bytes
    // are the letters A and a.
    EXPECT_STREQ(OvkYBase::MakeLower("ABC\x83\x41Z.JPG"), "abc\x83\x41z.jpg");
    EXPECT_STREQ(OvkYBase::MakeUpper("abc\x82\x61z.jpg"), "ABC\x82\x61Z.JPG");
    EXPECT_STREQ(OvkYBase::MakeLower(""), "");
    // Null must give an empty string: EXPECT_STREQ treats a null pointer as different from "".
    EXPECT_STREQ(OvkYBase::MakeUpper(nullptr), "");
}

TEST(OvkYBase, TextDrawingRestoresTheContext)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 200;
    // A negative height makes the rows run top to bottom; at 32 bits a row needs no padding, so
    // bits is a plain array of 200 * 60 pixels.
    bi.bmiHeader.biHeight = -60;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    DWORD* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    memset(bits, 0, 200 * 60 * 4);
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    // Unusual colours, so that a context reset to defaults would not pass for a restored one.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, TRANSPARENT);

    OvkYBase::DrawTextAt(dc, 2, 2, "Wide", RGB(0, 255, 0), 30, FW_BOLD, OPAQUE, "DejaVu Sans", RGB(0, 0, 255), -1);
    // GDI may batch drawing calls, so they must be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    int green = 0, blue = 0;
    for (int i = 0; i < 200 * 60; ++i) {
        // The top byte carries no colour and is masked off. Only pure green and pure blue count;
        // blended glyph edges match neither.
        DWORD p = bits[i] & 0xFFFFFF;
        green += p == 0x00FF00;
        blue += p == 0x0000FF;
    }
    EXPECT_GT(green, 20);
    EXPECT_GT(blue, 20);  // opaque background in the given colour
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);

    RECT r = {0, 0, 200, 60};
    // The background value 0xFF000000 is expected to paint in the system's button face colour.
    OvkYBase::DrawTextInRect(dc, r, "x", RGB(9, 9, 9), 20, 400, OPAQUE, DT_CENTER, "DejaVu Sans", 0xFF000000,
                             DEFAULT_CHARSET);
    GdiFlush();
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in the low byte, a DIB pixel keeps blue there, so RGB(1, 2, 3) has to
    // be compared as 0x010203.
    DWORD faceBits = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    bool sawFace = false;
    for (int i = 0; i < 200 * 60 && !sawFace; ++i)
        sawFace = (bits[i] & 0xFFFFFF) == faceBits;
    EXPECT_TRUE(sawFace);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);

    int wide = OvkYBase::GetTextWidth(dc, "WWWW", 24, "DejaVu Sans");
    int narrow = OvkYBase::GetTextWidth(dc, "iiii", 24, "DejaVu Sans");
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(OvkYBase::GetTextWidth(dc, "", 24, "DejaVu Sans"), 0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);

    // The bitmap must be out of the context before it is deleted.
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST(OvkYBase, MetafileBounds)
{
    RECT out;
    EXPECT_FALSE(OvkYBase::GetMetafileBounds(nullptr, &out));
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    Rectangle(meta, 10, 20, 50, 40);
    // Closing uses up the metafile context and yields a handle that DeleteEnhMetaFile must free.
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    EXPECT_FALSE(OvkYBase::GetMetafileBounds(emf, nullptr));
    // An assertion, since out holds no defined values if the call fails.
    ASSERT_TRUE(OvkYBase::GetMetafileBounds(emf, &out));
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.top, 20);
    EXPECT_EQ(out.right, 49);  // the header's bounds are inclusive
    EXPECT_EQ(out.bottom, 39);
    DeleteEnhMetaFile(emf);
}

TEST(OvkYBase, DiscardInputKeepsOtherMessages)
{
    HWND w = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::string why;
    // Skips only if the display is also unreachable; a failed creation with a working display
    // still fails the test below.
    if (!w && !corvane_test::XDisplayReachable(&why))
        GTEST_SKIP() << "no window can be made without an X display: " << why;
    ASSERT_NE(w, nullptr);
    MSG m;
    // Empties the queue first, so that messages from creating the window don't affect the counts.
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) {
    }
    PostMessageA(w, WM_MOUSEMOVE, 0, 0);
    PostMessageA(w, WM_KEYDOWN, 'A', 0);
    // Input lies on both sides of this message, so discarding that stopped at the first other
    // message would leave some behind.
    PostMessageA(w, WM_USER + 5, 0, 0);
    PostMessageA(w, WM_CHAR, 'a', 0);
    PostMessageA(w, WM_MOUSEMOVE, 0, 0);
    OvkYBase::DiscardInput(w);
    int users = 0, others = 0;
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) {
        if (m.message == WM_USER + 5)
            ++users;
        else if (m.message == WM_MOUSEMOVE || (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST))
            ++others;
    }
    EXPECT_EQ(users, 1);
    EXPECT_EQ(others, 0);
    DestroyWindow(w);
}

TEST(OvkYBase, WindowsVersion)
{
    EXPECT_TRUE(OvkYBase::IsWindowsNT());
    // A repeated call must give the same answer.
    EXPECT_EQ(OvkYBase::IsWindowsNT(), OvkYBase::IsWindowsNT());
}
