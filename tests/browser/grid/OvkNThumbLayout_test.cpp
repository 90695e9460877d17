// Layout and drawing of the thumbnail grid on real windows: the layout
// table, the sideways order, tiny clients, and pixels read back.
#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "OvkYBase.h"

namespace {
namespace ovkn_thumb_layout_test {

using grid_test::AddRecord;
using grid_test::Scene;

class GridLayout : public catalogue_test::ServicesFixture { };

TEST_F(GridLayout, TableOfItemRectanglesAndVisibleRanges)
{
    // 10 items, client 700 x 500, margin 8, large type: cell 200 x 164 and
    // gaps 10; 3 x 2 cells fit, so the vertical bar appears and the columns
    // are counted again for the narrower client.
    Scene s(700, 500);
    for (int i = 0; i < 10; ++i)
        AddRecord(s.grid, "p" + std::to_string(i) + ".jpg");
    s.Layout();
    EXPECT_EQ(s.grid.GetCellSize(), CSize(200, 164));
    EXPECT_TRUE(s.grid.IsVScrollShown());
    CRect client;
    s.grid.GetClientRect(&client);
    const int columns = (client.Width() - 16 - 200) / 210 + 1;
    EXPECT_EQ(s.grid.GetColumns(), columns);
    EXPECT_EQ(s.grid.GetRows(), (10 + columns - 1) / columns);
    struct Case {
        int index;
        int left, top;
    };
    const Case cases[] = {{0, 8, 8}, {1, 218, 8}, {2, 428, 8}, {3, 8, 182}, {4, 218, 182}, {9, 8, 530}};
    for (const Case& c : cases) {
        const CRect r = s.grid.GetItemRect(c.index);
        EXPECT_EQ(r, CRect(c.left, c.top, c.left + 200, c.top + 164)) << c.index;
        EXPECT_EQ(s.grid.GetThumbnailRect(c.index, 0, 0), CRect(c.left, c.top, c.left + 200, c.top + 140));
        EXPECT_EQ(s.grid.GetFilenameRect(c.index), CRect(c.left + 5, c.top + 148, c.left + 195, c.top + 164));
    }
    int first = -2, last = -2;
    EXPECT_TRUE(s.grid.GetVisibleRange(&first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, ((500 + 174 - 1) / 174) * 3 - 1);  // 8
    // Scrolled to the end: the last rows are visible, the first row not.
    EXPECT_TRUE(s.grid.Scroll(30000));
    EXPECT_FALSE(s.grid.Scroll(30000));  // same position: no change
    EXPECT_GT(s.grid.GetScrollPosY(), 0);
    s.grid.GetVisibleRange(&first, &last);
    EXPECT_EQ(last, 9);
    EXPECT_GE(first, 3);
    // The small type and no items.
    s.grid.ChangeThumbnailType(1, TRUE);
    EXPECT_EQ(s.grid.GetCellSize(), CSize(100, 94));
    s.grid.ChangeThumbnailType(6, TRUE);  // outside 0..5: nothing changes
    s.grid.ChangeThumbnailType(-1, TRUE);
    EXPECT_EQ(s.grid.GetThumbnailType(), 1);
    s.grid.RemoveAllFiles();
    EXPECT_FALSE(s.grid.GetVisibleRange(&first, &last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

// A paint draws the cells its region meets, not every cell of the
// rectangle around them, and the window shows what a whole paint shows.
TEST_F(GridLayout, APaintDrawsOnlyTheCellsItsRegionMeets)
{
    Scene s(700, 500);
    for (int i = 0; i < 9; ++i)
        AddRecord(s.grid, "p" + std::to_string(i) + ".jpg", fx.section, 0x203040u + unsigned(i) * 0x100010u, 120, 90);
    const corvane_test::WindowPicture whole = s.Drawn();
    struct Case {
        std::vector<int> invalidated;
    } cases[] = {{{0, 8}}, {{2, 6}}, {{4}}, {{0, 1, 2}}};
    for (const Case& c : cases) {
        s.grid.cellsDrawn.clear();
        for (int i : c.invalidated) {
            const CRect r = s.grid.GetItemRect(i);
            s.grid.InvalidateRect(&r, TRUE);
        }
        s.grid.UpdateWindow();
        EXPECT_EQ(s.grid.cellsDrawn, c.invalidated);
        const corvane_test::WindowPicture now = corvane_test::CaptureWindow(s.grid.m_hWnd);
        ASSERT_EQ(now.width, whole.width);
        ASSERT_EQ(now.height, whole.height);
        EXPECT_TRUE(now.pixels == whole.pixels);
    }
    // A paint without an update region (sent directly) draws every cell in view.
    s.grid.cellsDrawn.clear();
    s.grid.SendMessage(WM_PAINT);
    EXPECT_EQ(s.grid.cellsDrawn.size(), 9u);
}

TEST_F(GridLayout, SidewaysLayoutCountsColumnByColumn)
{
    // Only the horizontal bar: items run down each column, and the item
    // rectangles, the visible range and the arrow keys agree on it.
    Scene s(500, 400, WS_HSCROLL);
    for (int i = 0; i < 9; ++i)
        AddRecord(s.grid, "s" + std::to_string(i) + ".jpg");
    s.Layout();
    ASSERT_TRUE(s.grid.IsHScrollShown());
    ASSERT_FALSE(s.grid.IsVScrollShown());
    const int rows = s.grid.GetRows();
    ASSERT_EQ(rows, 2);  // (400 - bar - 16 - 164) / 174 + 1
    EXPECT_EQ(s.grid.GetColumns(), 5);
    EXPECT_EQ(s.grid.GetItemRect(1), CRect(8, 182, 208, 346));  // second row of column 0
    EXPECT_EQ(s.grid.GetItemRect(2), CRect(218, 8, 418, 172));  // column 1
    int first = 0, last = 0;
    s.grid.GetVisibleRange(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 5);  // three columns of two reach into the client
    s.grid.SetFocusItem(0);
    s.grid.SelectItem(0, FALSE);
    MSG m = {s.grid.m_hWnd, WM_KEYDOWN, VK_RIGHT, 0, 0, {0, 0}};
    EXPECT_TRUE(s.grid.PreTranslateMessage(&m));
    EXPECT_EQ(s.grid.GetFocusItem(), 2);
    m.wParam = VK_DOWN;
    s.grid.PreTranslateMessage(&m);
    EXPECT_EQ(s.grid.GetFocusItem(), 3);
    s.grid.PreTranslateMessage(&m);  // the last row: stays
    EXPECT_EQ(s.grid.GetFocusItem(), 3);
}

TEST_F(GridLayout, TinyClientsStillLayOutOneCell)
{
    // Any client size, even 0 x 0: at least one column and one row, and no
    // operation divides by zero.
    const SIZE sizes[] = {{0, 0}, {1, 1}, {50, 30}, {205, 2}};
    for (const SIZE& size : sizes) {
        Scene s(size.cx, size.cy);
        for (int i = 0; i < 5; ++i)
            AddRecord(s.grid, "t" + std::to_string(i) + ".jpg");
        s.Layout();
        EXPECT_GE(s.grid.GetColumns(), 1) << size.cx << "x" << size.cy;
        EXPECT_GE(s.grid.GetRows(), 1);
        int first = -2, last = -2;
        EXPECT_TRUE(s.grid.GetVisibleRange(&first, &last));
        EXPECT_GE(first, 0);
        EXPECT_LE(last, 4);
        const CRect r = s.grid.GetItemRect(4);
        EXPECT_EQ(r.Width(), 200);
        s.grid.SelectRange(0, 4, TRUE, 1);
        EXPECT_EQ(s.grid.GetSelectionCount(), 5);
        s.grid.SetFocusItem(4);
        for (UINT key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
            MSG m = {s.grid.m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
            s.grid.PreTranslateMessage(&m);
            EXPECT_GE(s.grid.GetFocusItem(), 0);
            EXPECT_LT(s.grid.GetFocusItem(), 5);
        }
        EXPECT_EQ(s.grid.SelectInRubberBand(0, 0, 0, 600, 600, TRUE), 1);
        s.grid.UpdateWindow();
    }
}

TEST_F(GridLayout, PixelsOfFramesThumbnailsAndNames)
{
    Scene s(700, 420);
    // Thumbnails: a 200 x 140 red one, a green one of a 60 x 40 picture,
    // and a blue one of quality 2; a failed item without a thumbnail.
    OvkNFileData* red = AddRecord(s.grid, "red.jpg", fx.section, 0xFF0000, 200, 140, 1);
    OvkNFileData* small = AddRecord(s.grid, "small.jpg", fx.section, 0x00FF00, 60, 40, 2);
    small->m_rcImage = RECT{0, 0, 60, 40};
    AddRecord(s.grid, "a very long file name that never fits its box.jpg", fx.section, 0x0000FF, 200, 140);
    OvkNFileData* failed = AddRecord(s.grid, "broken.jpg");
    failed->m_nState = kOvkNStateFailed;
    (void)red;
    const corvane_test::WindowPicture pic = s.Drawn();
    ASSERT_GT(pic.width, 0);
    const CRect box0 = s.grid.GetThumbnailRect(0, 0, 0);
    // Frame: white top and left edges, grey bottom and right edges.
    EXPECT_EQ(pic.At(box0.left, box0.top + 50), 0xFFFFFFu);
    EXPECT_EQ(pic.At(box0.left + 50, box0.top), 0xFFFFFFu);
    EXPECT_EQ(pic.At(box0.right - 1, box0.top + 50), 0x808080u);
    EXPECT_EQ(pic.At(box0.left + 50, box0.bottom - 1), 0x808080u);
    // The cell interior behind the thumbnail (inside the frame, outside the
    // 3-pixel inset) and the thumbnail colour at the centre.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const unsigned faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_EQ(pic.At(box0.left + 2, box0.top + 70), faceRgb);
    EXPECT_EQ(pic.At(box0.left + 100, box0.top + 70), 0xFF0000u);
    // The 60 x 40 picture is drawn at its size, centred in the box.
    const CRect box1 = s.grid.GetThumbnailRect(1, 1, 0);
    const CPoint c1 = grid_test::CentreOf(box1);
    EXPECT_EQ(pic.At(c1.x, c1.y), 0x00FF00u);
    EXPECT_EQ(pic.At(c1.x - 28, c1.y), 0x00FF00u);
    EXPECT_EQ(pic.At(c1.x - 32, c1.y), faceRgb);
    EXPECT_EQ(pic.At(c1.x, c1.y - 22), faceRgb);
    // Names: quality 1 is written in blue, quality 2 in green, on white.
    auto countColour = [&](const CRect& r, unsigned colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += pic.At(x, y) == colour ? 1 : 0;
        return n;
    };
    const CRect name0 = s.grid.GetFilenameRect(0), name1 = s.grid.GetFilenameRect(1);
    EXPECT_GT(countColour(name0, 0x0000FFu), 0);
    EXPECT_GT(countColour(name1, 0x008000u), 0);
    EXPECT_GT(countColour(name0, 0xFFFFFFu), 0);
    // A failed item's name lies on the pale background of items without a
    // thumbnail.
    EXPECT_GT(countColour(s.grid.GetFilenameRect(3), 0xFFF5F5u), 0);
    // The focused selection: white on dark blue.
    s.grid.SetFocus();
    s.grid.SelectItem(2, FALSE);
    s.grid.Invalidate();
    s.grid.UpdateWindow();
    const corvane_test::WindowPicture sel = corvane_test::CaptureWindow(s.grid.m_hWnd);
    const CRect name2 = s.grid.GetFilenameRect(2);
    int dark = 0, white = 0, outside = 0;
    for (int y = name2.top; y < name2.bottom; ++y)
        for (int x = name2.left; x < name2.right; ++x) {
            dark += sel.At(x, y) == 0x000080u ? 1 : 0;
            white += sel.At(x, y) == 0xFFFFFFu ? 1 : 0;
        }
    // The shortened name stays inside its box: the strip beside the box is
    // background.
    for (int y = name2.top; y < name2.bottom; ++y)
        outside += sel.At(name2.right + 2, y) != 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(dark, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(corvane_test::SaveWindowPng(s.grid.m_hWnd, "grid_cells").empty());
}

// A picture whose left half is fully transparent black and whose right
// half is opaque colour (0x00RRGGBB).
OvkZTccb* HalfClearPicture(OvkZTccbSection* section, int w, int h, unsigned colour)
{
    OvkZTccb* b = section->CreateTccb(4, nullptr, 0);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0u : 0xFF000000u | colour;
    EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), kOvkOk);
    return b;
}

bool Near(unsigned a, unsigned b, int tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (abs(static_cast<int>((a >> (8 * k)) & 0xFF) - static_cast<int>((b >> (8 * k)) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The thumbnail is a layer: a cut item's picture has the white veil of
// alpha 0x7F over it; an internal image kind shows the checker (white and
// 0xC0E0C0 squares) through its transparent half; any other thumbnail is
// drawn opaque, its transparent half in its own colour.
TEST_F(GridLayout, VeilAndCheckerAreLayersOfTheThumbnail)
{
    Scene s(700, 420);
    s.grid.m_bInternalKinds = TRUE;
    OvkNFileData* cut = AddRecord(s.grid, "cut.jpg", fx.section, 0xFF0000, 200, 140);
    cut->m_bCut = 1;
    OvkNFileData* kinds[2] = {AddRecord(s.grid, "layered.iif"), AddRecord(s.grid, "plain.bmp")};
    for (OvkNFileData* r : kinds) {
        r->m_pThumbnail = HalfClearPicture(fx.section, 200, 140, 0x0000FF);
        r->m_rcThumbnail = RECT{0, 0, 200, 140};
        r->m_nState = kOvkNStateDone;
    }
    kinds[0]->m_dwFlags |= kOvkNFlagInternalKind;
    AddRecord(s.grid, "solid.jpg", fx.section, 0x00FF00, 200, 140);
    const corvane_test::WindowPicture pic = s.Drawn();
    ASSERT_GT(pic.width, 0);

    // Red under white at alpha 0x7F: red stays, green and blue come to half.
    // Everywhere inside the picture: no seam where the veil blends twice.
    const CRect box0 = s.grid.GetThumbnailRect(0, 1, 0);
    int veiled = 0, seams = 0;
    for (int y = box0.top + 2; y < box0.bottom - 2; ++y)
        for (int x = box0.left + 3; x < box0.right - 3; ++x)
            (Near(pic.At(x, y), 0xFF7F7Fu, 2) ? veiled : seams) += 1;
    EXPECT_GT(veiled, 20000);
    EXPECT_EQ(seams, 0);
    // The uncut neighbour keeps its colour.
    const CPoint c3 = grid_test::CentreOf(s.grid.GetThumbnailRect(3, 1, 0));
    EXPECT_EQ(pic.At(c3.x, c3.y), 0x00FF00u);

    for (int i = 1; i <= 2; ++i) {
        const CRect box = s.grid.GetThumbnailRect(i, 1, 0);
        const int mid = box.left + box.Width() / 2;
        int white = 0, green = 0, black = 0, other = 0;
        for (int y = box.top + 10; y < box.bottom - 10; ++y)
            for (int x = box.left + 3; x < mid - 4; ++x) {
                const unsigned p = pic.At(x, y);
                white += p == 0xFFFFFFu;
                green += p == 0xC0E0C0u;
                black += p == 0x000000u;
                other += p != 0xFFFFFFu && p != 0xC0E0C0u && p != 0x000000u;
            }
        if (i == 1) {
            EXPECT_GT(white, 200);
            EXPECT_GT(green, 200);
            EXPECT_EQ(black, 0);
        } else {
            EXPECT_EQ(white + green, 0);
            EXPECT_GT(black, 1000);
        }
        EXPECT_EQ(other, 0) << "item " << i;
        EXPECT_EQ(pic.At(mid + 40, box.top + box.Height() / 2), 0x0000FFu) << "item " << i;
    }
    EXPECT_FALSE(corvane_test::SaveWindowPng(s.grid.m_hWnd, "grid_layers").empty());
}

// A half-transparent thumbnail scaled down over the checker: each window
// pixel is the picture blended once over white or over the green square,
// also where the picture's tiles meet (a pixel blended twice was darker).
TEST_F(GridLayout, ScaledTransparentThumbnailIsBlendedOnceWhereItsTilesMeet)
{
    Scene s(700, 420);
    s.grid.m_bInternalKinds = TRUE;
    OvkNFileData* r = AddRecord(s.grid, "layered.iif");
    const int w = 300, h = 210;  // scaled by a factor of no power of two
    OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x7FFF0000u);  // red at alpha 0x7F
    ASSERT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), kOvkOk);
    r->m_pThumbnail = b;
    r->m_rcThumbnail = RECT{0, 0, w, h};
    r->m_nState = kOvkNStateDone;
    r->m_dwFlags |= kOvkNFlagInternalKind;
    const corvane_test::WindowPicture pic = s.Drawn();
    ASSERT_GT(pic.width, 0);

    const CRect box = s.grid.GetThumbnailRect(0, 1, 0);
    const RECT fitted = OvkYBase::GetFitRect(w, h, box.left, box.top, box.right, box.bottom);
    ASSERT_LT(fitted.right - fitted.left, w * 3 / 4);
    // Red over white and over 0xC0E0C0 at alpha 0x7F (one step of rounding).
    const unsigned overWhite = 0xFF8080u, overGreen = 0xDF7060u;
    int white = 0, green = 0, other = 0;
    for (int y = fitted.top + 1; y < fitted.bottom - 1; ++y)
        for (int x = fitted.left + 1; x < fitted.right - 1; ++x) {
            const unsigned p = pic.At(x, y);
            white += Near(p, overWhite, 2);
            green += Near(p, overGreen, 2);
            if (!Near(p, overWhite, 2) && !Near(p, overGreen, 2) && other++ < 5)
                ADD_FAILURE() << std::hex << "pixel " << p << std::dec << " at " << x - fitted.left << ","
                              << y - fitted.top;
        }
    EXPECT_GT(white, 1000);
    EXPECT_GT(green, 1000);
    EXPECT_EQ(other, 0);
}

TEST_F(GridLayout, ItemFrameLiesTwoPixelsInsideTheThumbnailBox)
{
    Scene s(700, 420);
    AddRecord(s.grid, "a.jpg");
    AddRecord(s.grid, "b.jpg");
    const corvane_test::WindowPicture before = s.Drawn();
    ASSERT_GT(before.width, 0);
    // The second item's frame drawn over the painted grid.
    {
        CClientDC dc(&s.grid);
        const HGDIOBJ pen = GetCurrentObject(dc.GetSafeHdc(), OBJ_PEN);
        const HGDIOBJ brush = GetCurrentObject(dc.GetSafeHdc(), OBJ_BRUSH);
        s.grid.DrawItemFrame(1, &dc);
        EXPECT_EQ(GetCurrentObject(dc.GetSafeHdc(), OBJ_PEN), pen);  // both put back
        EXPECT_EQ(GetCurrentObject(dc.GetSafeHdc(), OBJ_BRUSH), brush);
    }
    const corvane_test::WindowPicture pic = corvane_test::CaptureWindow(s.grid.m_hWnd);
    const CRect box = s.grid.GetThumbnailRect(1, 0, 0);
    const CRect frame(box.left + 2, box.top + 2, box.right - 2, box.bottom - 2);
    const int midX = (box.left + box.right) / 2, midY = (box.top + box.bottom) / 2;
    // Each side two pixels of 0x404040 about the frame's edge; the cell as
    // it was on either side of it, inside too (nothing is filled).
    const struct {
        int x, y;
        bool frame;
    } kPoints[] = {
        {frame.left, midY, true},        {frame.left - 1, midY, true}, {frame.left - 2, midY, false},
        {frame.left + 1, midY, false},   {midX, frame.top, true},      {midX, frame.top - 2, false},
        {frame.right - 1, midY, true},   {frame.right, midY, false},   {midX, frame.bottom - 1, true},
        {midX, frame.bottom + 1, false}, {midX, midY, false},
    };
    for (const auto& p : kPoints) {
        EXPECT_EQ(pic.At(p.x, p.y), p.frame ? 0x404040u : before.At(p.x, p.y))
            << p.x - box.left << "," << p.y - box.top;
        if (p.frame) {
            EXPECT_NE(before.At(p.x, p.y), 0x404040u);  // the frame made them so
        }
    }
    // The first item's cell is untouched.
    const CRect other = s.grid.GetThumbnailRect(0, 0, 0);
    EXPECT_EQ(pic.At(other.left + 2, midY), before.At(other.left + 2, midY));
}

TEST_F(GridLayout, NamesAreShortenedWithinTheirBox)
{
    HDC dc = CreateCompatibleDC(nullptr);
    const CString longName = "a_really_long_name_for_a_small_box.jpg";
    const CString shown = OvkNFitNameText(dc, longName, 60);
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_EQ(shown.Right(3), "...");
    RECT r = {0, 0, 0, 0};
    DrawTextA(dc, shown, shown.GetLength(), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_LE(r.right - r.left, 60);
    EXPECT_EQ(OvkNFitNameText(dc, "W", 1), "");  // one character that does not fit
    EXPECT_EQ(OvkNFitNameText(dc, "ok", 500), "ok");
    // A double-byte character is removed whole: no lone lead byte is left.
    const CString jp = "\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\x83\x41\x83\x43\x83\x45";
    const CString cut = OvkNFitNameText(dc, jp, 40);
    const CString body = cut.Left(cut.GetLength() - 3);
    EXPECT_EQ(body.GetLength() % 2, 0);
    DeleteDC(dc);
}

// The veil over cut and marked thumbnails and the checker behind internal
// kinds exist as soon as the grid is constructed, in the shared section,
// before any window or drawing.
TEST_F(GridLayout, VeilAndCheckerExistFromConstruction)
{
    class Grid : public OvkNThumbnailWnd2 {
    public:
        using OvkNThumbnailWnd2::m_pCheckerTccb;
        using OvkNThumbnailWnd2::m_pVeilTccb;
    };
    const std::vector<uint8_t> veilByte = {0xFF, 0xFF, 0xFF, 0x7F}, white = {0xFF, 0xFF, 0xFF, 0xFF},
                               green = {0xC0, 0xE0, 0xC0, 0xFF};
    struct Case {
        int x, y;
        const std::vector<uint8_t>& checker;
    };
    const Case kCases[] = {{0, 0, white},   {15, 15, white},   {16, 0, green},   {0, 16, green},
                           {16, 16, white}, {200, 140, white}, {399, 279, green}};
    Grid grid;
    ASSERT_NE(grid.m_pVeilTccb, nullptr);
    ASSERT_NE(grid.m_pCheckerTccb, nullptr);
    EXPECT_EQ(grid.m_pVeilTccb->GetSection(), fx.section);
    EXPECT_EQ(grid.m_pCheckerTccb->GetSection(), fx.section);
    EXPECT_EQ(grid.m_pVeilTccb->GetRect(), OvkZRect(0, 0, 400, 280));
    EXPECT_EQ(grid.m_pCheckerTccb->GetRect(), OvkZRect(0, 0, 400, 280));
    EXPECT_EQ(grid.m_pVeilTccb->GetPixelSize(), 4);
    EXPECT_EQ(grid.m_pCheckerTccb->GetPixelSize(), 4);
    for (const Case& c : kCases) {
        EXPECT_EQ(tccb_test::PixelOf(grid.m_pVeilTccb, c.x, c.y), veilByte) << c.x << "," << c.y;
        EXPECT_EQ(tccb_test::PixelOf(grid.m_pCheckerTccb, c.x, c.y), c.checker) << c.x << "," << c.y;
    }
}

}  // namespace ovkn_thumb_layout_test
}  // namespace
