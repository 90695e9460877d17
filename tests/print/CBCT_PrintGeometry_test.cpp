/*
 * Checks the arithmetic that places pictures and texts on a printed sheet, using made-up printer
 * measurements and no printer. Most tests fill a layout record, pass it to Layout with the sheet
 * and the line heights, and compare the resulting rectangles in printer pixels. Layout also writes
 * to the record, for instance the grid of a precut template or a chosen size that fits, so a
 * record used for a second call carries over what the first one stored. The last tests cover the
 * split into pages and the dialog that shows them.
 */
#include "CBCT_PrintGeometry.h"

#include "CBCT_Calc.h"
#include "CBCT_PrintLayoutData.h"
#include "CDlgAppPrint.h"

#include <gtest/gtest.h>

namespace {
namespace cbct_print_geometry_test {

// A sheet of 4200 x 6300 printer pixels at 600 dpi, printable 4000 x 6000
// from (100, 120).
CBCT_PrintMetrics Sheet()
{
    CBCT_PrintMetrics m;
    m.physicalWidth = 4200;
    m.physicalHeight = 6300;
    m.physicalOffsetX = 100;
    m.physicalOffsetY = 120;
    m.horzRes = 4000;
    m.vertRes = 6000;
    m.logPixelsX = m.logPixelsY = 600;
    return m;
}

// Turns a rectangle into text so that a failed comparison prints all four edges at once.
std::string Str(const CRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace cbct_print_geometry_test
}  // namespace

TEST(PrintGeometry, PrecutTemplatesIgnoreThePrinter)
{
    using namespace cbct_print_geometry_test;
    struct Case {
        int type, landscape, rows, columns;
        CRect first, last;
        int width, height;
    };
    // The first two cases are one template turned round: x and y change places in every rectangle,
    // as do width and height. The first and last cells together pin down the size, gaps and offset
    // of the grid.
    const Case cases[] = {
        {0, 1, 1, 2, CRect(398, 336, 1726, 2256), CRect(1941, 336, 3269, 2256), 3666, 2592},
        {0, 0, 2, 1, CRect(336, 398, 2256, 1726), CRect(336, 1941, 2256, 3269), 2592, 3666},
        {1, 1, 2, 2, CRect(333, 106, 1895, 1296), CRect(1938, 1297, 3500, 2487), 3666, 2592},
        {3, 0, 2, 2, CRect(106, 166, 1296, 1728), CRect(1297, 1771, 2487, 3333), 2592, 3666},
    };
    for (const Case& c : cases) {
        CBCT_PrintLayoutData r;
        r.SetDefault();
        r.m_nPaper = 1;
        r.m_nPrecutType = c.type;
        r.m_nOrientation = c.landscape;
        r.m_nMakeMarginsUniform = 1;  // not applied to precut sheets
        CBCT_PrintLayoutResult out;
        CBCT_PrintGeometry::Layout(Sheet(), r, CBCT_PrintLineHeights(), 0, 0, &out);
        // Names the failing case in the output: 30 is type 3 upright, 11 would be type 1 in
        // landscape.
        SCOPED_TRACE(c.type * 10 + c.landscape);
        // Stops the test on a wrong count, since front() and back() below must not be called on an
        // empty list.
        ASSERT_EQ(out.pictureCells.size(), static_cast<size_t>(c.rows * c.columns));
        EXPECT_EQ(Str(out.pictureCells.front()), Str(c.first));
        EXPECT_EQ(Str(out.pictureCells.back()), Str(c.last));
        // The page has the template's own size, not the 4200 x 6300 of the sheet passed in.
        EXPECT_EQ(Str(out.page), Str(CRect(0, 0, c.width, c.height)));
        // Layout stores the template's rows and columns in the record, replacing what was there.
        EXPECT_EQ(r.m_nPhotoRows, c.rows);
        EXPECT_EQ(r.m_nPhotoColumns, c.columns);
        EXPECT_EQ(out.dpi, 314);
    }
}

TEST(PrintGeometry, UniformMargins)
{
    using namespace cbct_print_geometry_test;
    for (int uniform = 0; uniform < 2; ++uniform) {
        CBCT_PrintLayoutData r;
        r.SetDefault();
        r.m_nMakeMarginsUniform = uniform;
        CBCT_PrintLayoutResult out;
        CBCT_PrintGeometry::Layout(Sheet(), r, CBCT_PrintLineHeights(), 0, 0, &out);
        // The sheet's margins are 100 left and right, 120 above and 180 below (6300 - 6120). Each
        // pair is evened out to its larger value, so only the top edge moves, from 120 to 180.
        EXPECT_EQ(Str(out.printable), uniform ? "100,180,4100,6120" : "100,120,4100,6120");
        EXPECT_EQ(Str(out.page), "0,0,4200,6300");
    }
}

TEST(PrintGeometry, PhotoGridAndChosenSize)
{
    using namespace cbct_print_geometry_test;
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.m_nPhotoRows = 2;
    r.m_nPhotoColumns = 2;
    CBCT_PrintLayoutResult grid;
    CBCT_PrintGeometry::Layout(Sheet(), r, CBCT_PrintLineHeights(), 0, 0, &grid);
    ASSERT_EQ(grid.pictureCells.size(), 4u);
    // 2 x 2 landscape cells of 80 x 60 units with gaps 4 and 3: 164 x 123
    // units fitted into 4000 x 6000.
    const double s = 4000.0 / 164;
    // The width decides the scale, as 4000 / 164 = 24.39 is less than 6000 / 123. A cell is 80 *
    // 24.39, cut to 1951 pixels, and the steps to the next column and row are 2048 and 1536.
    EXPECT_EQ(grid.pictureCells[0].Width(), static_cast<int>(80 * s));
    EXPECT_EQ(grid.pictureCells[1].left - grid.pictureCells[0].left, static_cast<int>(84 * s));
    EXPECT_EQ(grid.pictureCells[2].top - grid.pictureCells[0].top, static_cast<int>(63 * s));

    // A chosen size larger than the grid: the grid's cells, nothing stored.
    r.m_nSelectPrintSize = 1;
    CBCT_PrintLayoutResult big;
    // Two cells of 3000 need more than the 4000 available across, so the size is dropped.
    CBCT_PrintGeometry::Layout(Sheet(), r, CBCT_PrintLineHeights(), 3000, 1000, &big);
    EXPECT_FALSE(big.chosenSizeUsed);
    EXPECT_EQ(Str(big.pictureCells[0]), Str(grid.pictureCells[0]));
    EXPECT_EQ(r.m_nPrintSizePortrait, 0);
    EXPECT_EQ(r.m_nPrintSizeLandscape, 0);

    // One that fits: centred, 5 % apart, and kept by the record.
    CBCT_PrintLayoutResult chosen;
    CBCT_PrintGeometry::Layout(Sheet(), r, CBCT_PrintLineHeights(), 1000, 800, &chosen);
    EXPECT_TRUE(chosen.chosenSizeUsed);
    // The gaps are 50 and 40, so the block is 2050 x 1640. Centred, it starts at 100 + 1950 / 2 =
    // 1075 and 120 + 4360 / 2 = 2300; the last cell lies 1050 right and 840 down from there.
    EXPECT_EQ(Str(chosen.pictureCells[0]), "1075,2300,2075,3100");
    EXPECT_EQ(Str(chosen.pictureCells[3]), "2125,3140,3125,3940");
    // Despite their names, the two fields hold the width and the height of the chosen size.
    EXPECT_EQ(r.m_nPrintSizePortrait, 1000);
    EXPECT_EQ(r.m_nPrintSizeLandscape, 800);

    CSize most = CBCT_PrintGeometry::GetMaxPhotoSize(chosen.layoutArea, 2, 2);
    // Two cells and one gap of 5 % make 2.05 cell widths, so the largest cell is 1951 x 2926.
    EXPECT_EQ(most.cx, static_cast<int>(4000 / 2.05));
    EXPECT_EQ(most.cy, static_cast<int>(6000 / 2.05));
}

TEST(PrintGeometry, IndexTextHeightPerRow)
{
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.m_nPrintKind = kPrintKindIndex;
    r.m_nIndexRows = 2;
    r.m_nIndexColumns = 3;
    r.m_nIndexFileName = r.m_nIndexShootingDate = 1;
    CBCT_PrintLineHeights lines;
    lines.indexText = 40;
    CBCT_PrintLayoutResult out;
    CBCT_PrintGeometry::Layout(cbct_print_geometry_test::Sheet(), r, lines, 0, 0, &out);
    ASSERT_EQ(out.pictureCells.size(), 6u);
    ASSERT_EQ(out.textCells.size(), 6u);
    // File name and date make two lines of 40, plus 2 pixels.
    EXPECT_EQ(out.textCells[0].Height(), 82);
    EXPECT_EQ(out.textCells[0].top, out.pictureCells[0].bottom + 1);
    // The grid fitted into the area less two text heights; the second row
    // starts 82 pixels lower than that grid alone would place it.
    CRect work = out.layoutArea;
    // Both rows need room for their text, so two text heights come off before the grid is fitted.
    work.bottom -= 2 * 82;
    CRect g = CBCT_Calc::CalcFittingRect(work, CRect(0, 0, 3 * 80 + 2 * 4, 2 * 60 + 3));
    const double s = static_cast<double>(g.Width()) / (3 * 80 + 2 * 4);
    EXPECT_EQ(out.pictureCells[0].top, g.top);
    // The row step is 60 units of picture and 3 of gap, scaled, plus the text of the first row,
    // which is not scaled.
    EXPECT_EQ(out.pictureCells[3].top, g.top + static_cast<int>(63 * s) + 82);

    // A header moves the layout area down by the header line.
    r.m_nIndexHeaderFooter = 1;
    r.m_nIndexSlot[1] = 3;
    lines.indexHeader = 70;
    CBCT_PrintGeometry::Layout(cbct_print_geometry_test::Sheet(), r, lines, 0, 0, &out);
    EXPECT_EQ(out.layoutArea.top, out.printable.top + 70);
    // No footer slot is set, so the bottom edge stays.
    EXPECT_EQ(out.layoutArea.bottom, out.printable.bottom);
}

TEST(PrintGeometry, ContactTextLimitedToTheCell)
{
    for (int placement = 0; placement < 2; ++placement) {
        CBCT_PrintLayoutData r;
        r.SetDefault();
        r.m_nPrintKind = kPrintKindContact;
        // 25 lines of 300 pixels would take 7500, more than the 6000 of the printable height, so
        // the text has to be cut down.
        r.m_dwContactItems = 0x1FFFFFF;  // 25 lines
        r.m_nTextPlacement = placement;
        CBCT_PrintLineHeights lines;
        lines.contactText = 300;
        CBCT_PrintLayoutResult out;
        CBCT_PrintGeometry::Layout(cbct_print_geometry_test::Sheet(), r, lines, 0, 0, &out);
        ASSERT_EQ(out.pictureCells.size(), 1u);
        ASSERT_EQ(out.textCells.size(), 1u);
        EXPECT_EQ(out.contactLineHeight, 300);
        const int cellHeight = static_cast<int>(20 * (6000.0 / 20));
        // Placement 1 puts the text below the picture, where 55 of the 6000 pixels are held back
        // and 5945 are left. Otherwise the text stands on the right, starting at 100 + 2000 + 25 =
        // 2125.
        if (placement == 1) {
            EXPECT_EQ(out.textCells[0].Height(), cellHeight - 55);
            EXPECT_EQ(out.textCells[0].top, out.pictureCells[0].bottom + 50);
        } else {
            // Right of the picture: a 50-pixel gap between the halves.
            EXPECT_EQ(out.textCells[0].left - (out.layoutArea.left + 2000 - 25), 50);
        }
    }
    // Bits above the 25 known lines do not count, so a full mask still gives 25.
    EXPECT_EQ(CBCT_PrintGeometry::ContactLineCount(0xFFFFFFFF), 25);
    EXPECT_EQ(CBCT_PrintGeometry::ContactLineCount(0x5), 2);
}

TEST(PrintGeometry, PagesAndTheirPictures)
{
    // Ten pictures in two copies fill 20 cells, five pages of four. Five single pictures need a
    // second page that is partly empty, and no pictures means no page.
    EXPECT_EQ(CBCT_PrintGeometry::PageCount(10, 2, 4), 5);
    EXPECT_EQ(CBCT_PrintGeometry::PageCount(5, 1, 4), 2);
    EXPECT_EQ(CBCT_PrintGeometry::PageCount(0, 1, 4), 0);
    // Pages count from zero and each picture is listed once, however many copies are printed: page
    // 1 holds the third and fourth pictures.
    EXPECT_EQ(CBCT_PrintGeometry::PagePictures(1, 10, 2, 4), (std::vector<int>{2, 3}));
    EXPECT_EQ(CBCT_PrintGeometry::PagePictures(1, 5, 1, 4), (std::vector<int>{4}));
    EXPECT_TRUE(CBCT_PrintGeometry::PagePictures(0, 0, 1, 4).empty());
}

TEST(PrintLayoutEngine, PageCounterAndShownPictures)
{
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.m_nPhotoRows = r.m_nPhotoColumns = 2;
    r.m_nCopiesPerPicture = 2;
    CDlgAppPrint dialog(&r);
    dialog.ApplyLayout(cbct_print_geometry_test::Sheet(), CBCT_PrintLineHeights(), TRUE);
    // With empty lists the counter reads zero of zero, not page one of none.
    EXPECT_EQ(dialog.m_strPageCounter, CString("0 / 0"));
    EXPECT_TRUE(dialog.m_aShownPictures.empty());
    for (int k = 0; k < 10; ++k) {
        CString path;
        path.Format("C:\\pictures\\%d.jpg", k);
        dialog.m_aPaths.Add(path);
        dialog.m_aFileData.Add(nullptr);
        // Null entries are enough here, as the test looks at counts, paths and page numbers.
        dialog.m_aImages.Add(nullptr);
    }
    dialog.ShowPreviewPage(1);
    // The counter counts from one, the page index from zero.
    EXPECT_EQ(dialog.m_strPageCounter, CString("2 / 5"));
    EXPECT_EQ(dialog.m_aShownPictures, (std::vector<int>{2, 3}));
    EXPECT_EQ(dialog.m_nCurrentPage, 1);
    EXPECT_EQ(dialog.m_aPictureCells.GetSize(), 4);

    // The lock keeps layout and page display still.
    dialog.m_nLayoutLock = 1;
    dialog.ShowPreviewPage(0);
    EXPECT_EQ(dialog.m_nCurrentPage, 1);
    dialog.m_nLayoutLock = 0;

    // Exchanging two pictures swaps their paths; indexes out of range do nothing.
    dialog.ExchangePictures(2, 7);
    EXPECT_EQ(dialog.m_aPaths[2], CString("C:\\pictures\\7.jpg"));
    dialog.ExchangePictures(-1, 3);
    // The list has ten entries, so 10 is the first index past its end.
    dialog.ExchangePictures(3, 10);
    EXPECT_EQ(dialog.m_aPaths[3], CString("C:\\pictures\\3.jpg"));
    // Only indexes of all three lists count.
    dialog.m_aImages.SetSize(5);
    // Index 6 still exists among the ten paths but no longer among the five images, so the
    // exchange is refused.
    dialog.ExchangePictures(3, 6);
    EXPECT_EQ(dialog.m_aPaths[3], CString("C:\\pictures\\3.jpg"));
}
