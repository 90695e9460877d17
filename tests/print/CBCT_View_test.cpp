/*
 * Drives CBCT_View's index, photo, contact and header printing on memory canvases and reads the
 * drawn pixels back. A test reader, set through m_fnReadPicture, makes flat-coloured pictures, so
 * one sampled pixel tells which picture landed in a cell. The page tests fill a layout record,
 * hand the view its paths and cells with SetPrintPath, and then call a print method with a page
 * counted from 0. The view works on a pointer to the record, so later changes to the record show
 * up in its next print.
 */
#include "CBCT_View.h"

#include "CBCT_Calc.h"
#include "CDlgAppPrint.h"
#include "PrintCanvas.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <string>

namespace {
namespace cbct_view_test {

// 0xRRGGBB, the order in which the captured pixels are compared; none of them is white, so a drawn
// pixel stands out from the blanked page.
const unsigned kColours[5] = {0x2060C0, 0xE0A020, 0x30B040, 0x9020A0, 0x10C0C0};

// A reader that makes flat pictures of 400 x 300 pixels from names
// "<k>.jpg" and records each read; "missing.jpg" cannot be read.
struct RecordingReader {
    // Counts attempts, failed ones included, because the count goes up before the test for
    // missing.jpg.
    std::map<std::string, int> reads;
    bool operator()(const CString& path, CBCT_PrintPicture* out)
    {
        ++reads[static_cast<const char*>(path)];
        if (path == "missing.jpg")
            return false;
        // atoi stops at the dot: "3.jpg" gives 3 and thus kColours[3].
        int k = atoi(path);
        out->info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        out->info.bmiHeader.biWidth = 400;
        out->info.bmiHeader.biHeight = 300;
        out->info.bmiHeader.biPlanes = 1;
        out->info.bmiHeader.biBitCount = 32;
        out->pixels.resize(400 * 300 * 4);
        for (size_t i = 0; i < out->pixels.size(); i += 4) {
            // A DIB pixel is stored blue first: 0x2060C0 becomes C0, 60, 20.
            out->pixels[i] = static_cast<BYTE>(kColours[k % 5]);
            out->pixels[i + 1] = static_cast<BYTE>(kColours[k % 5] >> 8);
            out->pixels[i + 2] = static_cast<BYTE>(kColours[k % 5] >> 16);
        }
        out->fileName = path;
        return true;
    }
};

// Counts pages and cancels at a chosen page or item.
struct CancelAt : CBCT_PrintProgress {
    int page = 0, item = 0, cancelPage = -1, cancelItem = -1;
    void SetPage(int p) override { page = p; }
    void SetItem(int i) override { item = i; }
    // A page must match exactly, while an item at or past cancelItem keeps cancelling.
    bool Cancelled() override { return page == cancelPage || (cancelItem >= 0 && item >= cancelItem); }
};

}  // namespace cbct_view_test
}  // namespace

TEST(PrintJob, ReductionToTheCell)
{
    // The larger of the two ratios wins, so the cell stays covered: 1000 / 4000 = 1/4 against 600
    // / 3000 = 1/5 gives 1000 x 750.
    EXPECT_EQ(PrintReducedSize(4000, 3000, 1000, 600), CSize(1000, 750));
    EXPECT_EQ(PrintReducedSize(800, 3000, 1000, 600), CSize(800, 3000)) << "narrower than its cell";
    EXPECT_EQ(PrintReducedSize(4000, 500, 1000, 600), CSize(4000, 500)) << "lower than its cell";
    EXPECT_EQ(PrintReducedSize(100, 100, 0, 0), CSize(100, 100));
}

TEST(PrintJob, IndexPageOnAMemoryContext)
{
    using namespace cbct_view_test;
    // A 2 x 2 index page of 1000 x 800 pixels; five pictures, the third
    // missing: its cell stays empty and the page goes on.
    CBCT_PrintLayoutData record;
    record.SetDefault();
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    CArray<CRect> cells;
    // Cells of 380 x 285 are 4:3 like the pictures, with gaps of 40 and 30 pixels that must stay
    // white.
    cells.Add(CRect(100, 100, 480, 385));
    cells.Add(CRect(520, 100, 900, 385));
    cells.Add(CRect(100, 415, 480, 700));
    cells.Add(CRect(520, 415, 900, 700));
    CStringArray paths;
    for (const char* p : {"0.jpg", "1.jpg", "missing.jpg", "3.jpg", "4.jpg"})
        paths.Add(p);
    CBCT_View view(&record);
    RecordingReader reader;
    // Passed by reference, so the reads are counted in this reader and not in a copy of it.
    view.m_fnReadPicture = std::ref(reader);
    view.SetPrintPath(&paths, &cells, CRect(50, 50, 950, 750), nullptr, 0, nullptr);

    print_test::PrintCanvas canvas(1000, 800);
    ASSERT_TRUE(canvas.ok());
    CDC& dc = canvas.dc;
    ::PatBlt(dc.GetSafeHdc(), 0, 0, 1000, 800, WHITENESS);
    EXPECT_EQ(view.PrintIndex(&dc, 0, CPoint(0, 0)), 1);
    corvane_test::WindowPicture shot = corvane_test::CaptureDC(dc.GetSafeHdc(), CRect(0, 0, 1000, 800));
    corvane_test::SavePicturePng(shot, "print_index_page_memory");
    // Each picture (4:3) fitted into its cell: the box matches the fitted rectangle.
    for (int i : {0, 1, 3}) {
        CRect fit = CBCT_Calc::CalcFittingRect(cells[i], CRect(0, 0, 400, 300));
        // Samples lie two pixels in from the edge at both corners: right and bottom are outside a
        // rectangle, so right - 3 is the third column from the end.
        EXPECT_EQ(shot.At(fit.left + 2, fit.top + 2), kColours[i]) << i;
        EXPECT_EQ(shot.At(fit.right - 3, fit.bottom - 3), kColours[i]) << i;
        EXPECT_EQ(shot.At(fit.left - 3, fit.CenterPoint().y), 0xFFFFFFu) << i;
    }
    EXPECT_EQ(shot.At(cells[2].CenterPoint().x, cells[2].CenterPoint().y), 0xFFFFFFu) << "missing picture";
    // Page 2 holds the fifth picture and ends there.
    EXPECT_EQ(view.PrintIndex(&dc, 1, CPoint(0, 0)), 1);
    // Page 1 of a four-cell sheet begins at path 1 * 4 = 4, the fifth name.
    EXPECT_EQ(reader.reads["4.jpg"], 1);
}

TEST(PrintJob, TwoCopiesAreReadOnceAndDrawnTwice)
{
    using namespace cbct_view_test;
    CBCT_PrintLayoutData record;
    record.SetDefault();
    record.m_nPhotoRows = 1;
    record.m_nPhotoColumns = 2;
    // Two copies fill both cells of page 0 with the first picture, so 2.jpg belongs to page 1.
    record.m_nCopiesPerPicture = 2;
    CArray<CRect> cells;
    cells.Add(CRect(0, 0, 200, 150));
    cells.Add(CRect(210, 0, 410, 150));
    CStringArray paths;
    paths.Add("1.jpg");
    paths.Add("2.jpg");
    CBCT_View view(&record);
    RecordingReader reader;
    view.m_fnReadPicture = std::ref(reader);
    view.SetPrintPath(&paths, &cells, CRect(0, 0, 410, 150), nullptr, 0, nullptr);
    print_test::PrintCanvas canvas(420, 160);
    ASSERT_TRUE(canvas.ok());
    CDC& dc = canvas.dc;
    EXPECT_EQ(view.PrintPhoto(&dc, 0, CPoint(0, 0)), 1);
    EXPECT_EQ(reader.reads["1.jpg"], 1);
    // count() is used because reads["2.jpg"] would insert the entry it looks for; the view must
    // not read ahead of its page.
    EXPECT_EQ(reader.reads.count("2.jpg"), 0u);
    corvane_test::WindowPicture shot = corvane_test::CaptureDC(dc.GetSafeHdc(), CRect(0, 0, 420, 160));
    EXPECT_EQ(shot.At(100, 75), kColours[1]);
    EXPECT_EQ(shot.At(310, 75), kColours[1]);
    // Cancel noticed while drawing answers 0.
    CancelAt cancel;
    // With cancelPage left at -1, Cancelled turns true once the view reports item 1.
    cancel.cancelItem = 1;
    view.m_pProgress = &cancel;
    EXPECT_EQ(view.PrintPhoto(&dc, 0, CPoint(0, 0)), 0);
}

TEST(PrintJob, ContactTextsAndHeaderOnAMemoryContext)
{
    CBCT_PrintLayoutData record;
    record.SetDefault();
    record.m_nPrintKind = kPrintKindContact;
    record.m_dwContactItems = 0x3;
    record.m_nContactHeaderFooter = 1;
    record.m_nContactSlot[0] = 3;
    // Code 4 prints the first text of the slot's own list, so the code and the list are set
    // together.
    record.m_nContactSlot[2] = 4;
    record.m_aContactSlotText[2].Add("a right-hand header item far wider than the printable area of this page");
    CArray<CRect> cells, texts;
    cells.Add(CRect(20, 60, 300, 270));
    texts.Add(CRect(320, 60, 600, 270));
    CStringArray paths;
    paths.Add("2.jpg");
    CBCT_View view(&record);
    // A fresh reader for each call loses its counts, which do not matter here; the lines are added
    // because RecordingReader leaves infoLines alone.
    view.m_fnReadPicture = [](const CString& path, CBCT_PrintPicture* out) {
        cbct_view_test::RecordingReader reader;
        bool ok = reader(path, out);
        out->infoLines = {"2.jpg", "---"};
        return ok;
    };
    view.SetPrintPath(&paths, &cells, CRect(10, 10, 610, 390), nullptr, 40, &texts);
    print_test::PrintCanvas canvas(620, 400);
    ASSERT_TRUE(canvas.ok());
    CDC& dc = canvas.dc;
    ::PatBlt(dc.GetSafeHdc(), 0, 0, 620, 400, WHITENESS);
    EXPECT_EQ(view.PrintContact(&dc, 0, CPoint(0, 0)), 1);
    EXPECT_EQ(view.PrintHeader(&dc, 1, 5, CPoint(0, 0)), 1);
    corvane_test::WindowPicture shot = corvane_test::CaptureDC(dc.GetSafeHdc(), CRect(0, 0, 620, 400));
    corvane_test::SavePicturePng(shot, "print_contact_page_memory");
    int textPixels = 0;
    for (int y = 60; y < 270; ++y)
        for (int x = 320; x < 600; ++x)
            textPixels += shot.At(x, y) != 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(textPixels, 0) << "information lines drawn in the text cell";
    int headerPixels = 0;
    for (int y = 10; y < 55; ++y)
        for (int x = 10; x < 610; ++x)
            headerPixels += shot.At(x, y) != 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(headerPixels, 0);
    // The page number alone at the left: where it is drawn, the long
    // right-hand item must not draw over it (it starts after it).
    record.m_aContactSlotText[2].RemoveAll();
    // A slot code of 0 prints nothing, which leaves the page number of slot 0 alone on the line.
    record.m_nContactSlot[2] = 0;
    print_test::PrintCanvas alone(620, 400);
    ASSERT_TRUE(alone.ok());
    ::PatBlt(alone.dc.GetSafeHdc(), 0, 0, 620, 400, WHITENESS);
    EXPECT_EQ(view.PrintHeader(&alone.dc, 1, 5, CPoint(0, 0)), 1);
    corvane_test::WindowPicture number = corvane_test::CaptureDC(alone.dc.GetSafeHdc(), CRect(0, 0, 620, 400));
    int numberRight = 0;
    for (int y = 10; y < 55; ++y)
        for (int x = 10; x < 610; ++x)
            if (number.At(x, y) != 0xFFFFFFu)
                numberRight = std::max(numberRight, x);
    ASSERT_GT(numberRight, 10) << "the page number is drawn";
    int overdrawn = 0;
    // One column past the last ink is included: it is blank in the lone number, so the long text
    // may not touch the number either.
    for (int y = 10; y < 55; ++y)
        for (int x = 10; x <= numberRight + 1; ++x)
            overdrawn += shot.At(x, y) != number.At(x, y) ? 1 : 0;
    EXPECT_EQ(overdrawn, 0) << "the right-hand header item runs over the page number";
    // Photo prints have no header.
    record.m_nPrintKind = kPrintKindPhoto;
    EXPECT_EQ(view.PrintHeader(&dc, 0, 1, CPoint(0, 0)), 0);
}
