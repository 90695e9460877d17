// Cell geometry by size, mode word and role; the virtual area, scrolling
// and the frame and mark bitmaps.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "OvkNFileData.h"
#include "OvkZTccb.h"
#include "ThumbTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_thumb_layout_test {

class LayoutTest : public ThumbSectionFixture { };

CRect Rel(const CRect& r, const CRect& cell)
{
    CRect out = r;
    if (!out.IsRectEmpty())
        out.OffsetRect(-cell.left, -cell.top);
    return out;
}

std::string Describe(const CRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace cbct_thumb_layout_test
using cbct_thumb_layout_test::LayoutTest;
}  // namespace

// Cell, picture and text lines for every size against the mode bits.
TEST_F(LayoutTest, GeometryBySizeAndMode)
{
    using namespace cbct_thumb_layout_test;
    struct Case {
        int size, mode;
        int cw, ch;
        RECT thumb, name, date;
    };
    const Case kCases[] = {
        // 80: two lines and all marks: wide cell.
        {0, 0x3E, 140, 150, {30, 30, 109, 109}, {10, 115, 130, 127}, {10, 132, 130, 144}},
        // 80: two marks only: no wide cell.
        {0, 0x1E, 120, 150, {20, 30, 99, 109}, {10, 115, 110, 127}, {10, 132, 110, 144}},
        // 80: one line, no marks: picture 10 pixels higher (row E); the one
        // line serves the file name and the date alike.
        {0, 0x02, 120, 140, {20, 20, 99, 99}, {10, 120, 110, 132}, {10, 120, 110, 132}},
        // 80: one line of file names with the rotate buttons (row B).
        {0, 0x0A, 120, 140, {20, 30, 99, 109}, {10, 120, 110, 132}, {10, 120, 110, 132}},
        // 80 wide: all marks and one line.
        {0, 0x3A, 140, 140, {30, 30, 109, 109}, {10, 120, 130, 132}, {10, 120, 130, 132}},
        // 80: 0x100 alone gives style A; no marks: row F (no line bits).
        {0, 0x100, 120, 150, {20, 20, 99, 99}, {10, 115, 110, 127}, {10, 132, 110, 144}},
        // 120: no lines, with a mark.
        {1, 0x08, 160, 170, {20, 30, 139, 149}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {2, 0x06, 200, 230, {20, 20, 179, 179}, {10, 195, 190, 207}, {10, 212, 190, 224}},
        {3, 0x24, 240, 260, {20, 30, 219, 229}, {10, 240, 230, 252}, {10, 240, 230, 252}},
        // 240 with all marks: the wide variant is only for 80 pixels.
        {4, 0x3E, 280, 310, {20, 30, 259, 269}, {10, 275, 270, 287}, {10, 292, 270, 304}},
        // The card-import layout is fixed whatever the mode says.
        {5, 0x00, 120, 140, {20, 20, 99, 99}, {10, 105, 110, 117}, {10, 122, 110, 134}},
        {5, 0x13E, 120, 140, {20, 20, 99, 99}, {10, 105, 110, 117}, {10, 122, 110, 134}},
    };
    for (const Case& c : kCases) {
        TestApp().SetModeForTest(0, c.mode);
        CBCT_ThumbnailWnd grid;
        grid.SetThumbFeather(0);
        grid.SetBCTThumbSize(c.size, 0);
        const CSize cell = grid.GetCellSize();
        const std::string what = "size " + std::to_string(c.size) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(cell.cx, c.cw) << what;
        EXPECT_EQ(cell.cy, c.ch) << what;
        const CRect item = grid.GetItemRect(0);
        EXPECT_EQ(Describe(Rel(grid.GetThumbnailRect(0, 1, 0), item)), Describe(CRect(c.thumb))) << what;
        EXPECT_EQ(Describe(Rel(grid.GetFilenameRect(0), item)), Describe(CRect(c.name))) << what;
        EXPECT_EQ(Describe(Rel(grid.GetDateRect(0), item)), Describe(CRect(c.date))) << what;
    }
}

// The mark rectangles follow the mark bits of the mode word.
TEST_F(LayoutTest, IconRectangles)
{
    using namespace cbct_thumb_layout_test;
    struct Case {
        int mode;
        RECT r[7];
    };
    const RECT none = {0, 0, 0, 0};
    const Case kCases[] = {
        {0x38,
         {{5, 7, 21, 23},
          {23, 7, 39, 23},
          {41, 7, 57, 23},
          {59, 7, 75, 23},
          {-58, 7, -42, 23},
          {-40, 7, -24, 23},
          {-22, 7, -6, 23}}},
        {0x10, {none, {5, 7, 21, 23}, {23, 7, 39, 23}, {41, 7, 57, 23}, none, none, none}},
        {0x08, {{5, 7, 21, 23}, none, {23, 7, 39, 23}, {41, 7, 57, 23}, none, none, none}},
        {0x00, {none, none, {5, 7, 21, 23}, {23, 7, 39, 23}, none, none, none}},
    };
    for (const Case& c : kCases) {
        TestApp().SetModeForTest(0, c.mode);
        CBCT_ThumbnailWnd grid;
        grid.SetThumbFeather(0);
        for (int i = 0; i < 7; ++i) {
            CRect got = grid.GetBCTIconRect(i);
            if (got.IsRectEmpty())
                got.SetRectEmpty();
            EXPECT_EQ(Describe(got), Describe(CRect(c.r[i]))) << "mode " << c.mode << " mark " << i;
        }
    }
}

// The view-mode strip's cells grow by the number band; everything inside
// moves with it but the band itself.
TEST_F(LayoutTest, StripShift)
{
    using namespace cbct_thumb_layout_test;
    ThumbTestApp& app = TestApp();
    app.SetModeForTest(0, 0x3E);  // status 1 selects mode word 0
    struct Case {
        int status, dx, dy;
    };
    const Case kCases[] = {{0x5, 0, 18}, {0x105, 23, 0}, {0x1, 0, 0}};
    for (const Case& c : kCases) {
        app.SetStatusForTest(c.status);
        CBCT_ThumbnailWnd grid;
        grid.SetThumbFeather(1);
        grid.SetBCTThumbSize(0, 0);
        EXPECT_EQ(grid.GetCellSize().cx, 140 + c.dx) << c.status;
        EXPECT_EQ(grid.GetCellSize().cy, 150 + c.dy) << c.status;
        const CRect item = grid.GetItemRect(0);
        EXPECT_EQ(Describe(Rel(grid.GetThumbnailRect(0, 1, 0), item)),
                  Describe(CRect(30 + c.dx, 30 + c.dy, 109 + c.dx, 109 + c.dy)));
        const CRect band = Rel(grid.GetImageNumRect(0), item);
        if (c.status & 0x100)
            EXPECT_EQ(Describe(band), Describe(CRect(5, 5, 20, 150 + c.dy - 5)));
        else
            EXPECT_EQ(Describe(band), Describe(CRect(5, 0, 140 + c.dx - 5, 15)));
        // A grid of another role never shifts.
        CBCT_ThumbnailWnd other;
        other.SetThumbFeather(0);
        other.SetBCTThumbSize(0, 0);
        EXPECT_EQ(other.GetCellSize().cy, 150);
    }
    app.SetStatusForTest(0x201);
}

// Items that fit: exactly 2m + n x cell + (n - 1) x gap, no scroll bar.
TEST_F(LayoutTest, ItemsThatFit)
{
    TestApp().SetModeForTest(0, 0x06);  // 120 x 150 cells
    struct Case {
        int count, columns, rows;
    };
    // The column count is what the width holds, whatever the count.
    const Case kCases[] = {{0, 4, 1}, {1, 4, 1}, {4, 4, 1}, {5, 4, 2}, {8, 4, 2}};
    for (const Case& c : kCases) {
        // 20 + 4 x 120 + 3 x 2 = 506 wide, 2 rows of 150 fit in 400.
        GridInWindow w(506, 400, c.count);
        const CSize size = w.grid.CalcVirtualDisplayArea();
        EXPECT_FALSE(w.grid.IsScrollValid()) << c.count;
        EXPECT_EQ(w.grid.GetColumns(), c.columns) << c.count;
        EXPECT_EQ(w.grid.GetRows(), c.rows) << c.count;
        EXPECT_EQ(size.cx, 20 + c.columns * 120 + (c.columns - 1) * 2) << c.count;
        EXPECT_EQ(size.cy, 20 + c.rows * 150 + (c.rows - 1) * 2) << c.count;
    }
}

// Scrolling to the end clamps to the range minus the page, the last page
// holds, and a current item that leaves the view keeps its column.
TEST_F(LayoutTest, ScrollToEndAndCurrentItem)
{
    TestApp().SetModeForTest(0, 0x06);
    GridInWindow w(540, 400, 100);
    CBCT_ThumbnailWnd& g = w.grid;
    ASSERT_TRUE(g.IsScrollValid());
    const int columns = g.GetColumns();
    ASSERT_GE(columns, 2);
    EXPECT_EQ(g.GetTopLeftIndex(), 0);
    g.SetCurrentItemForTest(1);
    g.ScrollThumbnail(CBCT_ThumbnailWnd::TO_END);
    EXPECT_EQ(g.GetScrollPosition(), 30000 - g.GetPageStep());
    EXPECT_TRUE(g.IsLastPage());
    EXPECT_EQ(g.GetTopLeftIndex(), g.GetLastPageTopLeft());
    // Item 1 was above the view: it moves to the same column of the top row.
    EXPECT_EQ(g.GetCurrentItem(), g.GetTopLeftIndex() + 1);
    EXPECT_EQ(g.GetCurrentItem() % columns, 1);
    // Back to the start: it lands in the last visible row, same column.
    g.ScrollThumbnail(CBCT_ThumbnailWnd::TO_START);
    EXPECT_EQ(g.GetScrollPosition(), 0);
    EXPECT_EQ(g.GetCurrentItem() % columns, 1);
    EXPECT_LE(g.GetCurrentItem(), g.GetBottomIndex());
    EXPECT_GE(g.GetCurrentItem(), g.GetBottomIndex() - columns + 1);
    // Steps that are no step do nothing.
    const int before = g.GetScrollPosition();
    g.ScrollThumbnail(9);
    g.ScrollThumbnail(CBCT_ThumbnailWnd::LINE_BACK);
    EXPECT_EQ(g.GetScrollPosition(), before);
    g.ScrollThumbnail(CBCT_ThumbnailWnd::LINE_ON);
    EXPECT_EQ(g.GetScrollPosition(), g.GetLineStep());
    EXPECT_EQ(g.GetScrollPosY() % (150 + 2), 0);  // offsets snap to whole rows
}

// Frame bitmaps come from the start-up folder by size and style; a missing
// file leaves the frame out. The card-import layout loads the D frames and
// no rotate or collection marks.
TEST_F(LayoutTest, FrameAndMarkBitmaps)
{
    ThumbTestApp& app = TestApp();
    const std::string bmp = folder.File("bmp");
    CreateDirectoryA(bmp.c_str(), nullptr);
    thumb_test::WriteBmp(bmp + "\\thumb120_B.bmp", 160, 180, 0x336699);
    thumb_test::WriteBmp(bmp + "\\thumb120S_B.bmp", 160, 180, 0x996633);
    thumb_test::WriteBmp(bmp + "\\thumb080_D.bmp", 120, 140, 0x123456);
    thumb_test::WriteBmp(bmp + "\\Raw.bmp", 16, 16, 0x0000FF);
    thumb_test::WriteBmp(bmp + "\\RawS.bmp", 16, 16, 0x00FF00);
    thumb_test::WriteBmp(bmp + "\\000519.bmp", 16, 16, 0xFFFFFF);
    app.SetStartUpForTest(folder.Path().c_str());
    app.programFolder = folder.Path().c_str();
    app.SetModeForTest(0, 0x0A);  // one line, a mark: style B
    {
        CBCT_ThumbnailWnd grid;
        grid.SetThumbFeather(0);
        grid.SetBCTThumbSize(1, 0);
        grid.CreateFrameTCCB(1);
        ASSERT_NE(grid.GetFrameTccb(FALSE), nullptr);
        ASSERT_NE(grid.GetFrameTccb(TRUE), nullptr);
        EXPECT_EQ(grid.GetFrameTccb(FALSE)->GetRect().Width(), 160);
        uint8_t px[4] = {};
        ASSERT_EQ(grid.GetFrameTccb(FALSE)->GetPixel(5, 5, px), 0);
        EXPECT_EQ(px[0], 0x99);  // blue byte of 0x336699
        ASSERT_NE(grid.GetCellBackTccb(), nullptr);
        ASSERT_EQ(grid.GetCellBackTccb()->GetPixel(0, 0, px), 0);
        EXPECT_EQ(px[3], 0xFF);  // opaque white
        // Rotate buttons are missing: the chain stops, collection marks stay
        // empty although their file is there.
        grid.CreateIconTCCB(0);
        EXPECT_NE(grid.GetRawTccb(FALSE), nullptr);
        EXPECT_EQ(grid.GetCollectionTccb(0), nullptr);
        // A size whose frames are missing draws without frames.
        grid.CreateFrameTCCB(2);
        EXPECT_EQ(grid.GetFrameTccb(FALSE), nullptr);
    }
    {
        CBCT_ThumbnailWnd grid;
        grid.SetThumbFeather(5);
        grid.CreateFrameTCCB(5);
        ASSERT_NE(grid.GetFrameTccb(FALSE), nullptr);
        EXPECT_EQ(grid.GetFrameTccb(FALSE)->GetRect().Height(), 140);
    }
    // With every rotate bitmap present the collection marks load, white
    // made transparent.
    for (const char* name : {"RotateR", "RotateL", "RotateRS", "RotateLS"})
        thumb_test::WriteBmp(bmp + "\\" + name + ".bmp", 16, 16, 0x808080);
    {
        CBCT_ThumbnailWnd grid;
        grid.CreateIconTCCB(0);
        ASSERT_NE(grid.GetCollectionTccb(0), nullptr);
        EXPECT_EQ(grid.GetCollectionTccb(1), nullptr);
        uint8_t px[4] = {};
        ASSERT_EQ(grid.GetCollectionTccb(0)->GetPixel(3, 3, px), 0);
        EXPECT_EQ(px[3], 0);
    }
}
