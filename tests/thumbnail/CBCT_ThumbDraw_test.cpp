// Cell painting read back from a DIB: frame, picture ground and outline,
// selection colours, class icons by the item's class, no marks in the
// card-import grid, and shortened names.
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "OvkNFileData.h"
#include "OvkXTccbFile.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "ThumbTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_thumb_draw_test {

class DrawTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        const std::string bmp = folder.File("bmp");
        CreateDirectoryA(bmp.c_str(), nullptr);
        thumb_test::WriteBmp(bmp + "\\thumb080W_A.bmp", 140, 150, kFrame);
        thumb_test::WriteBmp(bmp + "\\thumb080WS_A.bmp", 140, 150, kFrameSel);
        thumb_test::WriteBmp(bmp + "\\thumb080_D.bmp", 120, 140, kFrame);
        thumb_test::WriteBmp(bmp + "\\thumb080S_D.bmp", 120, 140, kFrameSel);
        thumb_test::WriteBmp(bmp + "\\Raw.bmp", 16, 16, kRaw);
        thumb_test::WriteBmp(bmp + "\\RawS.bmp", 16, 16, kRaw);
        TestApp().SetStartUpForTest(folder.Path().c_str());
        TestApp().programFolder = folder.Path().c_str();
        TestApp().SetModeForTest(0, 0x3E);  // two lines, every mark: wide 140 x 150 cells
    }

    // Paints the grid into a 32-bit DIB of its client size.
    std::vector<unsigned> Paint(CBCT_ThumbnailWnd& grid, int* width)
    {
        CRect client;
        grid.GetClientRect(&client);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        unsigned* bits = nullptr;
        HBITMAP dib = corvane_test::CreateTopDownDib(screen, client.Width(), client.Height(), &bits);
        HGDIOBJ old = SelectObject(memory, dib);
        grid.PaintTo(CDC::FromHandle(memory), client);
        GdiFlush();
        std::vector<unsigned> out(bits, bits + client.Width() * client.Height());
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        for (unsigned& p : out)
            p &= 0xFFFFFF;
        *width = client.Width();
        return out;
    }

    // Gives item index a thumbnail of w x h pixels of one colour (0xRRGGBB).
    void GiveThumbnail(CBCT_ThumbnailWnd& grid, int index, int w, int h, unsigned rgb)
    {
        OvkZTccb* t = OvkXCreateImageBuffer(w, h);
        ASSERT_NE(t, nullptr);
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF000000u | rgb);
        ASSERT_EQ(t->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), 0);
        grid.LockList();
        OvkNFileData* record = grid.GetFileData(index);
        record->m_pThumbnail = t;
        record->m_nState = 1;
        grid.UnlockList();
    }

    static constexpr unsigned kFrame = 0x336699, kFrameSel = 0x224466, kRaw = 0x00FF00;
};

}  // namespace cbct_thumb_draw_test
using cbct_thumb_draw_test::DrawTest;
}  // namespace

// A 2 x 2 thumbnail is enlarged 16 times (32 x 32) and centred on the grey
// ground of the picture rectangle with a dark outline; the frame shows
// around it; a selected cell uses the selected frame and the darker ground.
TEST_F(DrawTest, PictureGroundOutlineAndSelection)
{
    GridInWindow w(400, 200, 2);
    CBCT_ThumbnailWnd& g = w.grid;
    GiveThumbnail(g, 0, 2, 2, 0xFF0000);
    GiveThumbnail(g, 1, 2, 2, 0xFF0000);
    g.SetSelected(1, 1);
    int width = 0;
    const std::vector<unsigned> px = Paint(g, &width);
    auto at = [&](int x, int y) { return px[y * width + x]; };
    // Cell 0 at (10, 10); picture rectangle (40, 40)-(119, 119): 79 pixels,
    // the 32-pixel picture starts at 40 + 23.
    EXPECT_EQ(at(12, 12), kFrame);
    EXPECT_EQ(at(45, 45), 0xC0C0C0u);
    EXPECT_EQ(at(63, 70), 0x404040u);
    EXPECT_EQ(at(70, 63), 0x404040u);
    EXPECT_EQ(at(70, 70), 0xFF0000u);
    EXPECT_EQ(at(94, 80), 0xFF0000u);
    EXPECT_EQ(at(95, 80), 0x404040u);  // the outline's right side
    EXPECT_EQ(at(96, 80), 0xC0C0C0u);
    EXPECT_EQ(at(98, 80), 0xFFFFFFu);  // the edge's light side
    EXPECT_EQ(at(60, 70), 0x404040u);  // the sunken edge, 3 pixels out
    // Cell 1 (selected) starts at 10 + 140 + 2.
    EXPECT_EQ(at(152 + 2, 12), kFrameSel);
    EXPECT_EQ(at(152 + 35, 45), 0x808080u);
    EXPECT_EQ(at(152 + 60, 70), 0xFF0000u);
    // The window's own background between cells.
    EXPECT_EQ(at(5, 5), 0xFFFFFFu);
    // WM_PAINT shows the same cells on screen.
    g.Invalidate(FALSE);
    g.UpdateWindow();
    const corvane_test::WindowPicture shown = corvane_test::CaptureWindow(g.GetSafeHwnd());
    ASSERT_EQ(shown.width, 400);
    EXPECT_EQ(shown.At(12, 12), kFrame);
    EXPECT_EQ(shown.At(70, 70), 0xFF0000u);
    corvane_test::SavePicturePng(shown, "thumbnail_grid_cells");
}

// The class icons follow the item's class: its own class full, the other
// places the unset look; no icons without a class record.
TEST_F(DrawTest, ClassIconsByClass)
{
    ThumbTestApp& app = TestApp();
    app.GetOptionData().m_nClassType = 0;
    const COLORREF colours[6] = {RGB(200, 0, 0), RGB(200, 200, 0), RGB(0, 0, 200),
                                 RGB(100, 0, 0), RGB(100, 100, 0), RGB(0, 0, 100)};
    for (int i = 0; i < 6; ++i)
        app.SetClassIcon(i, colours[i]);
    auto rgb = [](COLORREF c) { return unsigned(GetRValue(c)) << 16 | unsigned(GetGValue(c)) << 8 | GetBValue(c); };
    struct Case {
        int classNo;
        int icons[3];  // -1 nothing
    };
    const Case kCases[] = {{2, {0, 4, 5}}, {4, {3, 1, 5}}, {8, {3, 4, 2}}, {128, {3, 4, 5}}, {-1, {-1, -1, -1}}};
    for (const Case& c : kCases) {
        GridInWindow w(400, 200, 1);
        w.grid.LockList();
        w.grid.GetBCTFileDataLocked(0)->m_nColorClass = c.classNo;
        w.grid.UnlockList();
        int width = 0;
        const std::vector<unsigned> px = Paint(w.grid, &width);
        for (int place = 0; place < 3; ++place) {
            // Places at (82 + 18 x place, 7) inside the 140-pixel cell at (10, 10);
            // row 1 of an icon is coloured in both looks.
            const unsigned got = px[(10 + 8) * width + 10 + 82 + 18 * place + 8];
            const unsigned want = c.icons[place] < 0 ? kFrame : rgb(colours[c.icons[place]]);
            EXPECT_EQ(got, want) << "class " << c.classNo << " place " << place;
        }
    }
}

// The raw mark shows for raw files; the card-import grid (role 5) draws no
// marks at all.
TEST_F(DrawTest, NoMarksInCardImport)
{
    TestApp().GetOptionData().m_nClassType = 0;
    TestApp().SetClassIcon(3, RGB(1, 2, 3));
    for (int role : {0, 5}) {
        GridInWindow w(400, 200, 1, role == 5 ? 5 : 0, role);
        w.grid.LockList();
        w.grid.GetBCTFileDataLocked(0)->m_nFileType = 64;
        w.grid.GetBCTFileDataLocked(0)->m_nColorClass = 128;
        w.grid.UnlockList();
        int width = 0;
        const std::vector<unsigned> px = Paint(w.grid, &width);
        // Raw mark at (23, 7) with rotate buttons on.
        const unsigned raw = px[(10 + 10) * width + 10 + 23 + 5];
        if (role == 0)
            EXPECT_EQ(raw, kRaw);
        else
            EXPECT_EQ(raw, kFrame);
    }
}

// With one text line of file names (and a mark row) the name is drawn on
// the cell's one line: (10, 120)-(110, 132) of an 80-pixel cell.
TEST_F(DrawTest, OneLineOfFileNames)
{
    for (int mode : {0x0A, 0x02}) {
        SCOPED_TRACE(mode);
        TestApp().SetModeForTest(0, mode);
        GridInWindow w(400, 200, 1);
        int width = 0;
        const std::vector<unsigned> px = Paint(w.grid, &width);
        // Cell 0 at (10, 10); below the picture and its edge only the line
        // is drawn on (the white ground stays elsewhere).
        int ink = 0, outside = 0;
        for (int y = 10 + 114; y < 10 + 140; ++y)
            for (int x = 10; x < 10 + 120; ++x) {
                const bool drawn = px[y * width + x] != 0xFFFFFFu;
                const bool inLine = x >= 10 + 10 && x < 10 + 110 && y >= 10 + 120 && y < 10 + 132;
                (inLine ? ink : outside) += drawn ? 1 : 0;
            }
        EXPECT_GT(ink, 50);
        EXPECT_EQ(outside, 0);
    }
}

// Names are cut with "..." and never in the middle of a double-byte
// character; a line too narrow for one character stays empty.
TEST_F(DrawTest, ShortenedNames)
{
    HDC dc = GetDC(nullptr);
    CDC* cdc = CDC::FromHandle(dc);
    EXPECT_STREQ(CBCT_ThumbnailWnd::FitText(cdc, "a.jpg", 1000), "a.jpg");
    EXPECT_STREQ(CBCT_ThumbnailWnd::FitText(cdc, "abcdefgh.jpg", 1), "");
    // Shift-JIS: five double-byte characters and an extension.
    const CString text = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8.jpg";
    for (int width = 5; width < 120; width += 3) {
        const CString got = CBCT_ThumbnailWnd::FitText(cdc, text, width);
        if (got.IsEmpty() || got == text)
            continue;
        ASSERT_EQ(got.Right(3), "...");
        const CString kept = got.Left(got.GetLength() - 3);
        EXPECT_EQ(text.Left(kept.GetLength()), kept);
        // The kept part ends on a whole character.
        EXPECT_FALSE(kept.GetLength() > 0 && OvkZMbcs::IsLeadByte(text, kept.GetLength() - 1) &&
                     !OvkZMbcs::IsTrailByte(text, kept.GetLength() - 1))
            << width;
    }
    ReleaseDC(nullptr, dc);
}

namespace {
namespace cbct_thumb_draw_test {

// A 16 x 16 class icon whose alpha runs across it (0 to 240) over a colour
// running down it: the premultiplying's rounding shows in every pixel.
OvkZTccb* GradientIcon(unsigned seed)
{
    OvkZTccb* icon = OvkXCreateImageBuffer(16, 16);
    std::vector<uint32_t> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[y * 16 + x] = (uint32_t(x * 16) << 24) | ((seed + 13u * y) & 0xFFu) << 16 | (0x37u * x & 0xFFu) << 8 |
                             ((seed * 7u + 11u * y) & 0xFFu);
    EXPECT_EQ(icon->WriteRect(OvkZRect(0, 0, 16, 16), OvkZRect(0, 0, 16, 16), px.data(), OvkZArraySize(16, 16)), 0);
    return icon;
}

size_t Differing(const std::vector<unsigned>& a, const std::vector<unsigned>& b)
{
    if (a.size() != b.size())
        return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

}  // namespace cbct_thumb_draw_test
}  // namespace

// What the grid draws with its kept stamps and fonts is, pixel for pixel,
// what a paint making its own gives: plain and selected cells with and
// without pictures, raw, rotate and collection marks, class icons with
// partial alpha, class texts, names cut short. Also after each source
// changed under the kept objects: the frame's pixels written in place, a
// class icon made anew (its address may come back), the class texts' font.
TEST_F(DrawTest, KeptStampsAndFontsDrawAsBefore)
{
    using namespace cbct_thumb_draw_test;
    const std::string bmp = folder.File("bmp");
    for (const char* name : {"RotateR", "RotateL", "RotateRS", "RotateLS"})
        thumb_test::WriteBmp(bmp + "\\" + name + ".bmp", 14, 14, 0x8040C0);
    thumb_test::WriteBmp(bmp + "\\000519.bmp", 12, 12, 0xC00000);
    thumb_test::WriteBmp(bmp + "\\000520.bmp", 12, 12, 0x0000C0);
    ThumbTestApp& app = TestApp();
    app.GetOptionData().m_nClassType = 0;
    for (int i = 0; i < 6; ++i)
        app.SetClassIcon(i, GradientIcon(40 * i + 5));
    GridInWindow w(600, 340, 9);
    CBCT_ThumbnailWnd& g = w.grid;
    g.LockList();
    const int classes[9] = {2, 4, 8, 128, 2, -1, 4, 8, 128};
    for (int i = 0; i < 9; ++i) {
        CBCT_FileData* d = g.GetBCTFileDataLocked(i);
        d->m_nColorClass = classes[i];
        d->m_nFileType = i % 3 == 0 ? 64 : 0;
        d->m_nCollection = i % 4;
    }
    g.GetFileData(4)->m_strName = "a rather long file name that is cut.jpg";
    g.UnlockList();
    GiveThumbnail(g, 0, 60, 40, 0x20A0E0);
    GiveThumbnail(g, 3, 3, 5, 0xE0A020);
    g.SetSelected(3, 1);
    g.SetSelected(6, 1);

    int width = 0;
    const auto reference = [&]() {
        g.SetPaintCacheForTest(FALSE);
        const std::vector<unsigned> px = Paint(g, &width);
        EXPECT_TRUE(g.GetPaintObjectsForTest().empty());
        return px;
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        bool shows;  // the change shows in the pixels whatever fonts there are
    };
    const Change kChanges[] = {
        {"the frame written in place",
         [&]() {
             OvkZTccb* frame = g.GetFrameTccb(FALSE);
             std::vector<uint32_t> band(140 * 9, 0x80FF2040u);
             ASSERT_EQ(
                 frame->WriteRect(OvkZRect(0, 30, 140, 39), OvkZRect(0, 0, 140, 9), band.data(), OvkZArraySize(140, 9)),
                 0);
         },
         true},
        {"class icons made anew",
         [&]() {
             for (int i = 0; i < 6; ++i)
                 app.SetClassIcon(i, GradientIcon(90 + 17 * i));
         },
         true},
        {"class texts",
         [&]() {
             app.GetOptionData().m_nClassType = 2;
             for (int i = 0; i < 3; ++i)
                 app.GetOptionData().m_strClassText[i] = CString("ABC"[i]) + "x";
         },
         true},
        {"another font for the class texts", [&]() { app.GetOptionData().m_strFontName = "Courier New"; }, false},
    };
    const std::vector<unsigned> before = reference();
    g.SetPaintCacheForTest(TRUE);
    EXPECT_EQ(Differing(Paint(g, &width), before), 0u) << "kept objects made";
    EXPECT_FALSE(g.GetPaintObjectsForTest().empty());
    EXPECT_EQ(Differing(Paint(g, &width), before), 0u) << "kept objects used again";
    for (const Change& c : kChanges) {
        c.make();
        const std::vector<unsigned> kept = Paint(g, &width);
        std::string faces;
        for (HGDIOBJ object : g.GetPaintObjectsForTest()) {
            LOGFONTA face = {};
            if (GetObjectType(object) == OBJ_FONT && GetObjectA(object, sizeof face, &face) != 0)
                faces += std::string(face.lfFaceName) + ";";
        }
        const std::vector<unsigned> want = reference();
        if (c.shows) {
            EXPECT_NE(Differing(want, before), 0u) << c.what << " changes nothing";
        }
        EXPECT_EQ(Differing(kept, want), 0u) << c.what;
        if (!app.GetOptionData().m_strFontName.IsEmpty()) {
            EXPECT_NE(faces.find(static_cast<const char*>(app.GetOptionData().m_strFontName)), std::string::npos)
                << faces;
        }
        // Back to the kept objects (made anew by the switch) for the next change.
        g.SetPaintCacheForTest(TRUE);
        EXPECT_EQ(Differing(Paint(g, &width), want), 0u) << c.what;
    }
    // WM_PAINT (its ground written straight into the memory bitmap) shows
    // what PaintTo draws.
    g.Invalidate(FALSE);
    g.UpdateWindow();
    const std::vector<unsigned> painted = Paint(g, &width);
    const corvane_test::WindowPicture shown = corvane_test::CaptureWindow(g.GetSafeHwnd());
    ASSERT_EQ(shown.width, width);
    size_t differing = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < width; ++x)
            differing += shown.At(x, y) != painted[y * width + x] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    app.GetOptionData().m_strFontName.Empty();
    for (int i = 0; i < 3; ++i)
        app.GetOptionData().m_strClassText[i].Empty();
}

// The kept objects stay as many paint after paint and are deleted with the
// window: none of their handles is left (nor, where the system counts
// them, any GDI object of the process).
TEST_F(DrawTest, PaintObjectsGoWithTheWindow)
{
    TestApp().GetOptionData().m_nClassType = 0;
    for (int i = 0; i < 6; ++i)
        TestApp().SetClassIcon(i, cbct_thumb_draw_test::GradientIcon(i));
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    std::vector<HGDIOBJ> kept;
    {
        GridInWindow w(400, 340, 6);
        w.grid.LockList();
        for (int i = 0; i < 6; ++i)
            w.grid.GetBCTFileDataLocked(i)->m_nColorClass = 2 << (i % 3);
        w.grid.UnlockList();
        w.grid.Invalidate(FALSE);
        w.grid.UpdateWindow();
        kept = w.grid.GetPaintObjectsForTest();
        ASSERT_FALSE(kept.empty());
        // Class icons made anew paint after paint (at other addresses or
        // the same): the objects of the old ones go within a few paints.
        for (int i = 0; i < 12; ++i) {
            if (i < 6)
                TestApp().SetClassIcon(i, cbct_thumb_draw_test::GradientIcon(50 + i));
            w.grid.SetSelected(i % 6, 1);
            w.grid.Invalidate(FALSE);
            w.grid.UpdateWindow();
            EXPECT_LE(w.grid.GetPaintObjectsForTest().size(), 2 * kept.size()) << i;
        }
        const size_t settled = w.grid.GetPaintObjectsForTest().size();
        w.grid.SetPaintCacheForTest(TRUE);
        w.grid.Invalidate(FALSE);
        w.grid.UpdateWindow();
        EXPECT_EQ(w.grid.GetPaintObjectsForTest().size(), settled);
        kept = w.grid.GetPaintObjectsForTest();
        for (HGDIOBJ object : kept)
            EXPECT_NE(GetObjectType(object), 0u);
        w.grid.DestroyWindow();
        EXPECT_TRUE(w.grid.GetPaintObjectsForTest().empty());
    }
    for (HGDIOBJ object : kept)
        EXPECT_EQ(GetObjectType(object), 0u);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

// WM_PAINT draws into a memory bitmap the grid keeps from paint to paint:
// after a whole paint, one cell repainted alone (a thumbnail come, a
// selection), the window made smaller and larger (the bitmap made again),
// the window shows what PaintTo draws, and what a paint with a fresh
// bitmap shows.
TEST_F(DrawTest, KeptMemoryBitmapPaintsAsAFreshOne)
{
    GridInWindow w(600, 340, 12);
    CBCT_ThumbnailWnd& g = w.grid;
    int width = 0;
    const auto shownMatches = [&](const char* what) {
        const std::vector<unsigned> want = Paint(g, &width);
        const corvane_test::WindowPicture shown = corvane_test::CaptureWindow(g.GetSafeHwnd());
        ASSERT_EQ(shown.width, width) << what;
        size_t differing = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < width; ++x)
                differing += shown.At(x, y) != want[y * width + x] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << what;
    };
    struct Step {
        const char* what;
        std::function<void()> make;
    };
    int k = 0;  // each round gives other items their thumbnails
    const Step kSteps[] = {
        {"whole", [&]() { g.Invalidate(FALSE); }},
        {"one cell's thumbnail",
         [&]() {
             GiveThumbnail(g, 2 + k, 30, 20, 0x3080F0);
             g.InvalidateRect(g.GetItemRect(2 + k), FALSE);
         }},
        {"one cell selected",
         [&]() {
             g.SetSelected(4, 1);
             g.InvalidateRect(g.GetItemRect(4), FALSE);
         }},
        {"smaller", [&]() { g.MoveWindow(0, 0, 420, 300, TRUE); }},
        {"larger", [&]() { g.MoveWindow(0, 0, 600, 340, TRUE); }},
        {"one cell after the resize",
         [&]() {
             GiveThumbnail(g, k, 8, 30, 0xF03080);
             g.InvalidateRect(g.GetItemRect(k), FALSE);
         }},
    };
    for (BOOL kept : {TRUE, FALSE}) {
        g.SetPaintCacheForTest(kept);
        for (const Step& s : kSteps) {
            s.make();
            g.UpdateWindow();
            shownMatches(s.what);
        }
        if (kept) {
            // The kept bitmap is the client's size.
            CRect client;
            g.GetClientRect(&client);
            bool found = false;
            for (HGDIOBJ object : g.GetPaintObjectsForTest()) {
                DIBSECTION dib = {};
                if (GetObjectType(object) == OBJ_BITMAP && GetObjectA(object, sizeof dib, &dib) == sizeof dib &&
                    dib.dsBm.bmWidth == client.Width() && dib.dsBm.bmHeight == client.Height())
                    found = true;
            }
            EXPECT_TRUE(found);
        }
        g.MoveWindow(0, 0, 600, 340, TRUE);
        g.SetSelected(4, 0);
        k = 6;
    }
}

// The icons of cells without a picture (waiting, failed), drawn from the
// grid's kept copies, are pixel for pixel what DrawState draws, on plain and
// selected cells, paint after paint (a folder item draws its own icon from
// the system image list).
TEST_F(DrawTest, KeptIconsDrawAsDrawState)
{
    GridInWindow w(600, 340, 6);
    CBCT_ThumbnailWnd& g = w.grid;
    const int states[6] = {0, 4, 11, 5, 7, 0};
    g.LockList();
    for (int i = 0; i < 6; ++i)
        g.GetFileData(i)->m_nState = states[i];
    g.UnlockList();
    g.SetSelected(1, 1);
    g.SetSelected(5, 1);
    int width = 0;
    g.SetPaintCacheForTest(FALSE);
    const std::vector<unsigned> want = Paint(g, &width);
    g.SetPaintCacheForTest(TRUE);
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(cbct_thumb_draw_test::Differing(Paint(g, &width), want), 0u) << round;
    // The icons were drawn from kept copies (32 x 32 sections).
    int icons = 0;
    for (HGDIOBJ object : g.GetPaintObjectsForTest()) {
        DIBSECTION dib = {};
        if (GetObjectType(object) == OBJ_BITMAP && GetObjectA(object, sizeof dib, &dib) == sizeof dib &&
            dib.dsBm.bmWidth == GetSystemMetrics(SM_CXICON) && dib.dsBm.bmHeight == GetSystemMetrics(SM_CYICON))
            ++icons;
    }
    EXPECT_EQ(icons, 2);
}

// A folder item shows the folder's own icon (the system's, 32 x 32, centred
// in the picture box), or the grid's album icon for a folder that holds the
// image-information file; never a stock icon.
TEST_F(DrawTest, FolderItemsShowTheFoldersIconOrTheAlbumIcon)
{
    const std::string sub = folder.File("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    GridInWindow w(400, 200, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetShowFolders(TRUE);
    ASSERT_NE(g.AddFileItem(sub.c_str(), TRUE), nullptr);
    g.CheckSize();
    const CRect box = g.GetThumbnailRect(0, 1, 0);
    const int left = (box.left + box.right) / 2 - 16, top = (box.top + box.bottom) / 2 - 16;

    // The folder's icon drawn alone on white and on black: the pixels that
    // agree are the icon's own.
    SHFILEINFOA info = {};
    ASSERT_NE(SHGetFileInfoA(sub.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_LARGEICON), 0u);
    auto drawn = [&](COLORREF ground) {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        unsigned* bits = nullptr;
        HBITMAP dib = corvane_test::CreateTopDownDib(screen, 32, 32, &bits);
        HGDIOBJ old = SelectObject(memory, dib);
        const RECT all = {0, 0, 32, 32};
        HBRUSH brush = CreateSolidBrush(ground);
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        DrawIconEx(memory, 0, 0, info.hIcon, 32, 32, 0, nullptr, DI_NORMAL);
        GdiFlush();
        std::vector<unsigned> out(bits, bits + 32 * 32);
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        for (unsigned& p : out)
            p &= 0xFFFFFF;
        return out;
    };
    const std::vector<unsigned> onWhite = drawn(RGB(255, 255, 255)), onBlack = drawn(RGB(0, 0, 0));
    DestroyIcon(info.hIcon);
    int width = 0;
    std::vector<unsigned> px = Paint(g, &width);
    int own = 0, same = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const unsigned want = onWhite[size_t(y * 32 + x)];
            if (want != onBlack[size_t(y * 32 + x)])
                continue;
            ++own;
            same += px[size_t((top + y) * width + left + x)] == want ? 1 : 0;
        }
    ASSERT_GT(own, 100);
    EXPECT_GE(same * 10, own * 9) << same << " of the icon's " << own << " pixels";

    // An album folder with the grid's album icon (16 x 16 of one colour).
    const COLORREF kAlbum = RGB(200, 30, 160);
    HICON album = nullptr;
    {
        HDC screen = GetDC(nullptr);
        HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
        HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, colour);
        const RECT all = {0, 0, 16, 16};
        HBRUSH brush = CreateSolidBrush(kAlbum);
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        SelectObject(memory, mask);
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        ICONINFO ii = {TRUE, 0, 0, mask, colour};
        album = CreateIconIndirect(&ii);
        DeleteObject(colour);
        DeleteObject(mask);
    }
    ASSERT_NE(album, nullptr);
    ASSERT_TRUE(g.SetMarkIcon(4, album));
    g.LockList();
    g.GetFileData(0)->m_dwFlags |= 0x40;
    g.UnlockList();
    px = Paint(g, &width);
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    EXPECT_EQ(px[size_t(cy * width + cx)], 0xC81EA0u);
    EXPECT_EQ(px[size_t((cy - 7) * width + cx - 8)], 0xC81EA0u) << "the album icon's corner";
    g.SetMarkIcon(4, nullptr);
    DestroyIcon(album);
}
