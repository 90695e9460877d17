// The print job on a real spooler: a printer on Wine's PostScript driver
// whose port is a file, made for the test and removed after it. Ghostscript
// renders each printed file to pictures and lists its text with positions;
// the pictures are flat colours, so each one's box can be found on the
// rendered page and compared with its cell.
#include "CBCT_View.h"

#include "BaseRes.h"
#include "CAppPrintPreviewWnd.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppPrint.h"
#include "FilePrinter.h"
#include "PrintDialogTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace print_spool_test {

using corvane_test::RunHostCommand;
using corvane_test::TempFolder;
using corvane_test::UnixPath;

using corvane_test::FilePrinter;

// One rendered page (24-bit RGB, top row first).
struct Page {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    unsigned At(int x, int y) const
    {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    }
};

bool ReadPpm(const std::string& path, Page* page)
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes) || bytes.size() < 16 || bytes[0] != 'P' || bytes[1] != '6')
        return false;
    // Three numbers after the magic, with comment lines ("# ...") between,
    // then one white-space byte and the pixels.
    size_t at = 2;
    int numbers[3] = {};
    for (int& n : numbers) {
        for (;;) {
            while (at < bytes.size() && isspace(bytes[at]))
                ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        if (at >= bytes.size() || !isdigit(bytes[at]))
            return false;
        while (at < bytes.size() && isdigit(bytes[at]))
            n = n * 10 + (bytes[at++] - '0');
    }
    const int w = numbers[0], h = numbers[1];
    const size_t start = at + 1;
    if (numbers[2] != 255 || w <= 0 || h <= 0 || bytes.size() < start + static_cast<size_t>(w) * h * 3)
        return false;
    page->width = w;
    page->height = h;
    page->rgb.assign(bytes.begin() + static_cast<long>(start),
                     bytes.begin() + static_cast<long>(start + static_cast<size_t>(w) * h * 3));
    return true;
}

// One character of the printed text and its box in points from the top-left
// corner of the sheet.
struct Glyph {
    double x0, y0, x1, y1;
    char c;
};

struct Printed {
    std::vector<Page> pages;
    std::vector<std::vector<Glyph>> text;  // per page
    std::string Text(size_t page) const
    {
        std::string s;
        for (const Glyph& g : text[page])
            s += g.c;
        return s;
    }
};

// Renders the printed file at `dpi` and lists its text, page by page.
bool Render(const TempFolder& folder, const std::string& printed, int dpi, Printed* out, std::string* why)
{
    const std::string dir = UnixPath(folder.Path());
    const std::string ps = UnixPath(printed);
    std::string log;
    char command[1024];
    snprintf(command, sizeof command,
             "rm -f '%s'/page-*.ppm && gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r%d "
             "-sOutputFile='%s/page-%%02d.ppm' '%s' && gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite "
             "-dTextFormat=0 -sOutputFile='%s/text.xml' '%s'",
             dir.c_str(), dpi, dir.c_str(), ps.c_str(), dir.c_str(), ps.c_str());
    if (RunHostCommand(command, &log) != 0) {
        *why = "ghostscript: " + log;
        return false;
    }
    for (int n = 1;; ++n) {
        char name[32];
        snprintf(name, sizeof name, "page-%02d.ppm", n);
        if (!corvane_test::PathExists(folder.File(name)))
            break;
        Page page;
        if (!ReadPpm(folder.File(name), &page)) {
            *why = std::string("unreadable ") + name;
            return false;
        }
        out->pages.push_back(std::move(page));
    }
    std::vector<uint8_t> xml;
    if (!corvane_test::ReadWholeFile(folder.File("text.xml"), &xml)) {
        *why = "no text listing";
        return false;
    }
    const std::string s(xml.begin(), xml.end());
    size_t at = 0;
    while ((at = s.find("<page", at)) != std::string::npos) {
        const size_t end = std::min(s.find("</page>", at), s.size());
        std::vector<Glyph> glyphs;
        size_t c = at;
        while ((c = s.find("<char bbox=\"", c)) != std::string::npos && c < end) {
            Glyph g{};
            char ch[8] = {};
            if (sscanf(s.c_str() + c, "<char bbox=\"%lf %lf %lf %lf\" c=\"%7[^\"]\"", &g.x0, &g.y0, &g.x1, &g.y1, ch) ==
                5) {
                g.c = strcmp(ch, "&amp;") == 0 ? '&' : ch[0];
                glyphs.push_back(g);
            }
            ++c;
        }
        out->text.push_back(std::move(glyphs));
        at = end;
    }
    return true;
}

// The bounding box of the pixels within `tolerance` of the colour in each
// channel; empty when there are none.
template <class Picture> CRect ColourBox(const Picture& page, unsigned colour, int tolerance = 20)
{
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const unsigned v = page.At(x, y);
            bool alike = true;
            for (int shift : {0, 8, 16})
                alike = alike && std::abs(int((v >> shift) & 255) - int((colour >> shift) & 255)) <= tolerance;
            if (alike) {
                box.left = std::min(box.left, static_cast<LONG>(x));
                box.top = std::min(box.top, static_cast<LONG>(y));
                box.right = std::max(box.right, static_cast<LONG>(x + 1));
                box.bottom = std::max(box.bottom, static_cast<LONG>(y + 1));
            }
        }
    return box.left == INT_MAX ? CRect() : box;
}

// The page turned by a quarter, clockwise or not.
Page Turned(const Page& page, bool clockwise)
{
    Page out;
    out.width = page.height;
    out.height = page.width;
    out.rgb.resize(page.rgb.size());
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const int tx = clockwise ? page.height - 1 - y : y;
            const int ty = clockwise ? x : page.width - 1 - x;
            memcpy(&out.rgb[(static_cast<size_t>(ty) * out.width + tx) * 3],
                   &page.rgb[(static_cast<size_t>(y) * page.width + x) * 3], 3);
        }
    return out;
}

CRect Scaled(CRect r, double f)
{
    return CRect(static_cast<int>(r.left * f + 0.5), static_cast<int>(r.top * f + 0.5),
                 static_cast<int>(r.right * f + 0.5), static_cast<int>(r.bottom * f + 0.5));
}

void ExpectNear(CRect actual, CRect expected, int slack, const std::string& what)
{
    EXPECT_LE(std::abs(actual.left - expected.left), slack) << what;
    EXPECT_LE(std::abs(actual.top - expected.top), slack) << what;
    EXPECT_LE(std::abs(actual.right - expected.right), slack) << what;
    EXPECT_LE(std::abs(actual.bottom - expected.bottom), slack) << what;
}

const unsigned kColours[5] = {0x2060C0, 0xE0A020, 0x30B040, 0x9020A0, 0xC03030};
constexpr int kPictureWidth = 1200, kPictureHeight = 900;
constexpr int kRenderDpi = 100;

class SpoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!corvane_test::HostToolAvailable("gs"))
            GTEST_SKIP() << "ghostscript is not installed";
        output = folder.File("printed.ps");
        printer = std::make_unique<FilePrinter>(output);
        if (!printer->ready)
            GTEST_SKIP() << "no file printer in this Wine prefix: " << printer->why;
        record.SetDefault();
        record.m_nOrientation = 0;
        // Pictures 0..2 are JPEGs (the scaled decode), 3 and 4 BMPs.
        for (int k = 0; k < 5; ++k) {
            char name[32];
            snprintf(name, sizeof name, k < 3 ? "picture%d.jpg" : "picture%d.bmp", k);
            const std::string path = folder.File(name);
            if (k < 3) {
                std::string ppm = "P6 " + std::to_string(kPictureWidth) + " " + std::to_string(kPictureHeight) +
                                  " 255\n";
                for (int i = 0; i < kPictureWidth * kPictureHeight; ++i)
                    ppm += {char(kColours[k] >> 16), char(kColours[k] >> 8), char(kColours[k])};
                ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("flat.ppm"), ppm.data(), ppm.size()));
                ASSERT_EQ(RunHostCommand("cjpeg -quality 95 -outfile '" + UnixPath(path) + "' '" +
                                         UnixPath(folder.File("flat.ppm")) + "'"),
                          0);
            } else {
                ASSERT_TRUE(print_test::WriteBmp(path, kPictureWidth, kPictureHeight, kColours[k]));
            }
            paths.Add(path.c_str());
            auto data = std::make_unique<CBCT_FileData>(path.c_str());
            data->SetPath(path.c_str());
            records.Add(data.get());
            data_.push_back(std::move(data));
        }
    }

    // Lays the record out on the file printer as the dialog does.
    void Layout()
    {
        CDC dc;
        ASSERT_TRUE(CreateDefaultPrinterDC(&dc, record.m_nOrientation));
        dpi = dc.GetDeviceCaps(LOGPIXELSX);
        engine.DrawPrintLayout(&dc, TRUE);
        ASSERT_GT(engine.m_aPictureCells.GetSize(), 0);
    }

    // Runs the job with the pictures given, renders what came out.
    bool Print(CBCT_View* view, int count, Printed* out)
    {
        ::DeleteFileA(output.c_str());
        CStringArray some;
        CPtrArray someRecords;
        for (int k = 0; k < count; ++k) {
            some.Add(paths[k]);
            someRecords.Add(records[k]);
        }
        view->SetPrintPath(&some, &engine.m_aPictureCells, engine.m_rcPrintable, &someRecords,
                           engine.m_nContactLineHeight, &engine.m_aTextCells);
        view->OnFilePrint();
        // The spooler hands the file over at the end of the document.
        corvane_test::PumpUntil([&] { return corvane_test::PathExists(output); }, 3000);
        if (!corvane_test::PathExists(output))
            return false;
        std::string why;
        const bool rendered = Render(folder, output, kRenderDpi, out, &why);
        EXPECT_TRUE(rendered) << why;
        return rendered;
    }

    // Keeps a rendered page as a PNG beside the window tests' shots, for a
    // person to judge.
    static void KeepPage(const Page& page, const char* name)
    {
        corvane_test::WindowPicture picture;
        picture.width = page.width;
        picture.height = page.height;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                picture.pixels.push_back(page.At(x, y));
        corvane_test::SavePicturePng(picture, name);
    }

    // The box picture k takes in cell i on paper, in render pixels.
    CRect Expected(int i) const
    {
        CRect fitted = CBCT_Calc::CalcFittingRect(engine.m_aPictureCells[i],
                                                  CRect(0, 0, kPictureWidth, kPictureHeight));
        return Scaled(fitted, static_cast<double>(kRenderDpi) / dpi);
    }

    TempFolder folder;
    std::string output;
    std::unique_ptr<FilePrinter> printer;
    print_test::EngineScope engineScope;
    CBCT_PrintLayoutData record;
    CDlgAppPrint engine{&record};
    CStringArray paths;
    CPtrArray records;
    std::vector<std::unique_ptr<CBCT_FileData>> data_;
    int dpi = 300;
};

}  // namespace print_spool_test
using print_spool_test::SpoolTest;
}  // namespace

TEST_F(SpoolTest, IndexSheetsPlacePicturesInTheirCells)
{
    using namespace print_spool_test;
    // Five pictures on 2 x 2 index sheets: two pages, the second with one
    // picture; a header "%d / %d" in the centre and a text on the right.
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    record.m_nIndexFileName = 1;
    record.m_nIndexHeaderFooter = 1;
    record.m_nIndexSlot[1] = 3;
    record.m_nIndexSlot[2] = 4;
    record.m_aIndexSlotText[2].Add("RightItem");
    Layout();
    ASSERT_EQ(engine.m_aPictureCells.GetSize(), 4);
    CBCT_View view(&record);
    Printed out;
    ASSERT_TRUE(Print(&view, 5, &out));
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(view.m_nPagesPrinted, 2);
    EXPECT_EQ(view.m_nPicturesRead, 5);
    for (int i = 0; i < 4; ++i)
        ExpectNear(ColourBox(out.pages[0], kColours[i]), Expected(i), 2, "page 1 cell " + std::to_string(i));
    ExpectNear(ColourBox(out.pages[1], kColours[4]), Expected(0), 2, "page 2 cell 0");
    EXPECT_TRUE(ColourBox(out.pages[1], kColours[1]).IsRectEmpty()) << "page 2 holds one picture";
    KeepPage(out.pages[0], "print_spooled_index_page1");
    KeepPage(out.pages[1], "print_spooled_index_page2");

    // Texts: the file names, "2 / 2" on the second page, and the right-hand
    // item ending at the printable area's right edge.
    ASSERT_EQ(out.text.size(), 2u);
    const std::string second = out.Text(1);
    EXPECT_NE(second.find("2 / 2"), std::string::npos) << second;
    EXPECT_NE(out.Text(0).find("picture1.jpg"), std::string::npos) << out.Text(0);
    EXPECT_NE(second.find("picture4.bmp"), std::string::npos) << second;
    const size_t right = second.find("RightItem");
    ASSERT_NE(right, std::string::npos) << second;
    const double edge = engine.m_rcPrintable.right * 72.0 / dpi;
    EXPECT_NEAR(out.text[1][right + 8].x1, edge, 4.0) << "right-hand item ends at the printable edge";
}

TEST_F(SpoolTest, PageNumbersOfFivePagesAndTheDateOfPhotos)
{
    using namespace print_spool_test;
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexHeaderFooter = 1;
    record.m_nIndexSlot[0] = 3;
    Layout();
    CBCT_View view(&record);
    Printed out;
    ASSERT_TRUE(Print(&view, 5, &out));
    ASSERT_EQ(out.pages.size(), 5u);
    ASSERT_EQ(out.text.size(), 5u);
    EXPECT_NE(out.Text(1).find("2 / 5"), std::string::npos) << out.Text(1);
    for (int p = 0; p < 5; ++p)
        ExpectNear(ColourBox(out.pages[p], kColours[p]), Expected(0), 2, "page " + std::to_string(p + 1));

    // A photo print with its shooting date at the lower right, inside the
    // picture by 2 % of its width and height.
    record.m_nPrintKind = kPrintKindPhoto;
    record.m_nPrintDate = 1;
    record.m_nDateShadow = 0;
    record.m_crPhotoDate = RGB(255, 255, 255);
    Layout();
    auto* first = static_cast<CBCT_FileData*>(records[0]);
    first->m_ShootDate = COleDateTime(2024, 7, 9, 10, 20, 30);
    first->m_nHasShootDate = 1;
    Printed photo;
    ASSERT_TRUE(Print(&view, 1, &photo));
    ASSERT_EQ(photo.pages.size(), 1u);
    ASSERT_EQ(photo.text.size(), 1u);
    const std::string text = photo.Text(0);
    EXPECT_NE(text.find("2024"), std::string::npos) << text;
    ASSERT_FALSE(photo.text[0].empty());
    const CRect drawn = CBCT_Calc::CalcFittingRect(engine.m_aPictureCells[0],
                                                   CRect(0, 0, kPictureWidth, kPictureHeight));
    const double right = (drawn.left + 0.98 * drawn.Width()) * 72.0 / dpi;
    const double bottom = (drawn.top + 0.98 * drawn.Height()) * 72.0 / dpi;
    const Glyph& last = photo.text[0].back();
    EXPECT_NEAR(last.x1, right, 6.0) << text;
    EXPECT_LT(last.y1, bottom) << "the date sits above the picture's lower edge";
    EXPECT_GT(last.y1, bottom - 12.0) << "and near it";
}

TEST_F(SpoolTest, TwoCopiesAreReadOnceAndPrintedTwice)
{
    using namespace print_spool_test;
    record.m_nPrintKind = kPrintKindPhoto;
    record.m_nPhotoRows = 2;
    record.m_nPhotoColumns = 1;
    record.m_nCopiesPerPicture = 2;
    Layout();
    ASSERT_EQ(engine.m_aPictureCells.GetSize(), 2);
    CBCT_View view(&record);
    Printed out;
    ASSERT_TRUE(Print(&view, 2, &out));
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(view.m_nPicturesRead, 2) << "each picture read once for its two cells";
    for (int p = 0; p < 2; ++p) {
        // Two boxes of one colour: the union spans both cells.
        CRect both = ColourBox(out.pages[p], kColours[p]);
        CRect expected;
        expected.UnionRect(Expected(0), Expected(1));
        ExpectNear(both, expected, 2, "page " + std::to_string(p + 1));
        const CPoint gap((Expected(0).left + Expected(0).right) / 2, (Expected(0).bottom + Expected(1).top) / 2);
        if (Expected(1).top - Expected(0).bottom > 4) {
            EXPECT_EQ(out.pages[p].At(gap.x, gap.y), 0xFFFFFFu) << "white between the copies";
        }
    }
}

TEST_F(SpoolTest, CancelBeforeOrDuringAPage)
{
    record.m_nPrintKind = kPrintKindIndex;
    Layout();
    struct CancelAt : CBCT_PrintProgress {
        int page = 0, item = 0, cancelPage = -1, cancelItem = -1;
        void SetPage(int p) override { page = p; }
        void SetItem(int i) override { item = i; }
        bool Cancelled() override { return page == cancelPage || (cancelItem >= 0 && item >= cancelItem); }
    };
    struct Case {
        int cancelPage, cancelItem;
        size_t pages;
        const char* what;
    };
    const Case cases[] = {{3, -1, 2, "cancel after page 2: two pages"},
                          {-1, 2, 0, "cancel while page 3 is drawn: nothing comes out"}};
    for (const Case& c : cases) {
        CBCT_View view(&record);
        CancelAt cancel;
        cancel.cancelPage = c.cancelPage;
        cancel.cancelItem = c.cancelItem;
        view.m_pProgress = &cancel;
        print_spool_test::Printed out;
        const bool printed = Print(&view, 5, &out);
        EXPECT_EQ(printed ? out.pages.size() : 0u, c.pages) << c.what;
    }

    // The progress dialog's own Cancel, pressed while the second picture of
    // a 2 x 2 sheet is read, stops the job before the page's third cell:
    // nothing comes out.
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    Layout();
    CBCT_View view(&record);
    int reads = 0;
    view.m_fnReadPicture = [&](const CString& path, CBCT_PrintPicture* out) {
        if (++reads == 2) {
            HWND progress = ::FindWindowA("#32770", CBCT_ApplicationApp::LoadStringData(10041));
            EXPECT_NE(progress, nullptr) << "the progress dialog is shown";
            if (progress)
                ::PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
        }
        return ReadPrintPicture(path, 0, out);
    };
    print_spool_test::Printed out;
    EXPECT_FALSE(Print(&view, 5, &out)) << "an aborted document leaves no file";
    EXPECT_EQ(view.m_nPagesPrinted, 0);
    EXPECT_EQ(::FindWindowA("#32770", CBCT_ApplicationApp::LoadStringData(10041)), nullptr)
        << "the progress dialog closes at the end";
}

TEST_F(SpoolTest, ReadsOnWorkersPrintWhatOneThreadPrints)
{
    using namespace print_spool_test;
    // Seven pictures on 2 x 2 index sheets, the second missing and the
    // fourth cut off inside its header: both cells stay empty, the other
    // pictures print in their cells, and the job read ahead on workers
    // (its rows of pictures sent in bands where a row has two) prints the
    // very pages the job reading on its own thread prints, at the
    // printer's resolution too.
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    Layout();
    ASSERT_EQ(engine.m_aPictureCells.GetSize(), 4);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(corvane_test::ReadWholeFile(static_cast<const char*>(paths[0]), &bytes));
    bytes.resize(60);
    const std::string cut = folder.File("cut.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(cut, bytes.data(), bytes.size()));
    paths.InsertAt(1, folder.File("missing.jpg").c_str());
    records.InsertAt(1, static_cast<void*>(nullptr));
    paths.InsertAt(3, cut.c_str());
    records.InsertAt(3, static_cast<void*>(nullptr));
    // Which picture each cell shows: -1 an empty cell.
    const int shown[2][4] = {{0, -1, 1, -1}, {2, 3, 4, -1}};

    std::vector<Printed> printed(2);
    const int threads[2] = {1, 3};
    for (int run = 0; run < 2; ++run) {
        CBCT_View view(&record);
        view.m_nReadThreads = threads[run];
        CBCT_PrintProgress quiet;
        view.m_pProgress = &quiet;
        ASSERT_TRUE(Print(&view, 7, &printed[run])) << threads[run] << " read threads";
        ASSERT_TRUE(::CopyFileA(output.c_str(), folder.File("run" + std::to_string(run) + ".ps").c_str(), FALSE));
        EXPECT_EQ(view.m_nPagesPrinted, 2) << threads[run];
        EXPECT_EQ(view.m_nPicturesRead, 5) << threads[run];
        ASSERT_EQ(printed[run].pages.size(), 2u) << threads[run];
        for (int page = 0; page < 2; ++page)
            for (int i = 0; i < 4; ++i) {
                const CPoint centre = Expected(i).CenterPoint();
                const unsigned at = printed[run].pages[page].At(centre.x, centre.y);
                const int k = shown[page][i];
                const std::string what = std::to_string(threads[run]) + " read threads, page " +
                                         std::to_string(page + 1) + " cell " + std::to_string(i);
                if (k < 0)
                    EXPECT_EQ(at, 0xFFFFFFu) << what;
                else
                    ExpectNear(ColourBox(printed[run].pages[page], kColours[k]), Expected(i), 2, what);
            }
    }
    for (int page = 0; page < 2; ++page)
        EXPECT_TRUE(printed[0].pages[page].rgb == printed[1].pages[page].rgb)
            << "page " << page + 1 << " differs between one read thread and three";
    KeepPage(printed[1].pages[0], "print_spooled_index_empty_cells");
    std::vector<Printed> full(2);
    for (int run = 0; run < 2; ++run) {
        std::string why;
        ASSERT_TRUE(Render(folder, folder.File("run" + std::to_string(run) + ".ps"), dpi, &full[run], &why)) << why;
        ASSERT_EQ(full[run].pages.size(), 2u);
    }
    for (int page = 0; page < 2; ++page)
        EXPECT_TRUE(full[0].pages[page].rgb == full[1].pages[page].rgb)
            << "page " << page + 1 << " at " << dpi << " dpi differs between one read thread and three";
}

TEST_F(SpoolTest, CancelStopsTheReadWorkers)
{
    // A 10 x 10 index sheet of a hundred pictures read ahead by two workers,
    // each read taking 50 ms; Cancel while the fourth cell is drawn. The
    // job ends with its workers: no read is running when it returns and no
    // read starts after, and far fewer than the hundred were made.
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 10;
    Layout();
    ASSERT_EQ(engine.m_aPictureCells.GetSize(), 100);
    CStringArray many;
    for (int k = 0; k < 100; ++k)
        many.Add(("picture" + std::to_string(k) + ".jpg").c_str());
    std::atomic<int> reads{0}, running{0};
    CBCT_View view(&record);
    view.m_nReadThreads = 2;
    view.m_fnReadForCell = [&](const CString&, CSize cell, int, CBCT_PrintPicture* out) {
        ++running;
        ++reads;
        ::Sleep(50);
        out->info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        out->info.bmiHeader.biWidth = std::max<int>(cell.cx, 1);
        out->info.bmiHeader.biHeight = -std::max<int>(cell.cy, 1);
        out->info.bmiHeader.biPlanes = 1;
        out->info.bmiHeader.biBitCount = 32;
        out->pixels.assign(static_cast<size_t>(out->Width()) * out->Height() * 4, 0x80);
        --running;
        return true;
    };
    struct CancelAt : CBCT_PrintProgress {
        int item = 0;
        void SetItem(int i) override { item = i; }
        bool Cancelled() override { return item >= 3; }
    } cancel;
    view.m_pProgress = &cancel;
    view.SetPrintPath(&many, &engine.m_aPictureCells, engine.m_rcPrintable, nullptr, 0, &engine.m_aTextCells);
    view.OnFilePrint();
    EXPECT_EQ(view.m_nPagesPrinted, 0) << "cancelled while the page was drawn";
    EXPECT_EQ(running.load(), 0) << "a read still runs after the job";
    const int made = reads.load();
    EXPECT_LT(made, 50) << "the workers went on reading after Cancel";
    ::Sleep(200);
    EXPECT_EQ(reads.load(), made) << "a read started after the job";
}

namespace {
namespace print_spool_test {

// Refuses every progress bar made on the thread.
LRESULT CALLBACK RefuseProgressBars(int code, WPARAM wParam, LPARAM lParam)
{
    char name[64] = "";
    if (code == HCBT_CREATEWND && ::GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name) > 0 &&
        lstrcmpiA(name, PROGRESS_CLASSA) == 0)
        return 1;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace print_spool_test
}  // namespace

TEST_F(SpoolTest, AJobPrintsWhenItsProgressDialogCannotBeMade)
{
    // The progress dialog's bar refused: the dialog's window is destroyed
    // while it is made and the dialog deletes itself (as with no display).
    // The job prints its pages without the dialog.
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    Layout();
    HHOOK hook = ::SetWindowsHookExA(WH_CBT, print_spool_test::RefuseProgressBars, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    CBCT_View view(&record);
    print_spool_test::Printed out;
    const bool printed = Print(&view, 5, &out);
    ::UnhookWindowsHookEx(hook);
    EXPECT_TRUE(printed);
    EXPECT_EQ(view.m_nPagesPrinted, 2);
    EXPECT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(::FindWindowA("#32770", CBCT_ApplicationApp::LoadStringData(10041)), nullptr);
}

TEST_F(SpoolTest, ThePreviewShowsWhatIsPrinted)
{
    using namespace print_spool_test;
    CORVANE_REQUIRE_DISPLAY();
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    CWnd parent;
    const char* grey = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    ASSERT_TRUE(parent.CreateEx(0, grey, "print preview", WS_POPUP | WS_VISIBLE, 10, 10, 520, 720, nullptr, nullptr));
    CAppPrintPreviewWnd preview(&record);
    const char* plain = AfxRegisterWndClass(0, nullptr, nullptr);
    ASSERT_TRUE(preview.CreateEx(0, plain, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 610), &parent, 1297));
    engine.m_pPreview = &preview;
    engine.m_rcPreviewArea = CRect(0, 0, 520, 720);
    preview.m_pPrintDlg = &engine;
    // The dialog's preview pictures: reduced into 350 x 350.
    std::vector<std::unique_ptr<CBCT_PrintPicture>> pictures;
    for (int k = 0; k < 4; ++k) {
        pictures.push_back(std::make_unique<CBCT_PrintPicture>());
        ASSERT_TRUE(ReadPrintPicture(paths[k], 350, pictures.back().get()));
        engine.m_aPaths.Add(paths[k]);
        engine.m_aImages.Add(pictures.back().get());
        engine.m_aFileData.Add(nullptr);
    }
    Layout();
    ASSERT_GT(preview.Scale(), 0.0);
    preview.Invalidate(TRUE);
    preview.UpdateWindow();
    const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(preview.GetSafeHwnd());
    corvane_test::SaveWindowPng(preview.GetSafeHwnd(), "print_preview_of_spooled_index");
    CBCT_View view(&record);
    Printed out;
    const int cells = static_cast<int>(engine.m_aPictureCells.GetSize());
    ASSERT_TRUE(Print(&view, 4, &out)) << "cells " << cells << " pages " << view.m_nPagesPrinted << " read "
                                       << view.m_nPicturesRead;
    ASSERT_EQ(out.pages.size(), 1u);
    // Both in printer pixels: the preview's boxes over its scale, the
    // rendered ones over the render's; within 3 preview pixels.
    const double slack = 3 / preview.Scale();
    for (int k = 0; k < 4; ++k) {
        const CRect a = ColourBox(shot, kColours[k]);
        const CRect b = ColourBox(out.pages[0], kColours[k]);
        ASSERT_FALSE(a.IsRectEmpty()) << "picture " << k << " in the preview";
        ASSERT_FALSE(b.IsRectEmpty()) << "picture " << k << " on paper";
        const double f = static_cast<double>(dpi) / kRenderDpi;
        EXPECT_NEAR(a.left / preview.Scale(), b.left * f, slack) << k;
        EXPECT_NEAR(a.top / preview.Scale(), b.top * f, slack) << k;
        EXPECT_NEAR(a.right / preview.Scale(), b.right * f, slack) << k;
        EXPECT_NEAR(a.bottom / preview.Scale(), b.bottom * f, slack) << k;
    }
    engine.m_pPreview = nullptr;
    engine.m_aImages.RemoveAll();
    parent.DestroyWindow();
}

TEST_F(SpoolTest, AFiveByFourIndexSheetKeepsItsMarginsInBothOrientations)
{
    using namespace print_spool_test;
    // The record's own orientation (landscape) and portrait: 5 rows of 4
    // pictures with their file names. Every printed picture lies in its cell
    // and within the printable area: none reaches the sheet's edges.
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = 5;
    record.m_nIndexColumns = 4;
    record.m_nIndexFileName = 1;
    for (const int orientation : {1, 0}) {
        SCOPED_TRACE(orientation == 1 ? "landscape" : "portrait");
        record.m_nOrientation = orientation;
        Layout();
        ASSERT_EQ(engine.m_aPictureCells.GetSize(), 20);
        CBCT_View view(&record);
        Printed out;
        ASSERT_TRUE(Print(&view, 5, &out));
        ASSERT_EQ(out.pages.size(), 1u);
        // The driver prints a landscape sheet turned on portrait paper:
        // the rendering is turned back the way that puts the first picture
        // in its cell.
        Page page = out.pages[0];
        if (orientation == 1 && page.height > page.width) {
            const CRect want = Expected(0);
            Page best;
            for (const bool clockwise : {true, false}) {
                const Page turned = Turned(page, clockwise);
                const CRect got = ColourBox(turned, kColours[0]);
                if (std::abs(got.left - want.left) + std::abs(got.top - want.top) < 10)
                    best = turned;
            }
            ASSERT_GT(best.width, 0) << "the first picture is in its cell either way the page is turned";
            page = best;
        }
        const CRect printable = Scaled(engine.m_rcPrintable, static_cast<double>(kRenderDpi) / dpi);
        EXPECT_GE(printable.left, 10) << "the printer's margin";
        for (int k = 0; k < 5; ++k) {
            const CRect box = ColourBox(page, kColours[k]);
            ASSERT_FALSE(box.IsRectEmpty()) << k;
            ExpectNear(box, Expected(k), 2, "picture " + std::to_string(k));
            EXPECT_GE(box.left, printable.left - 1) << k;
            EXPECT_LE(box.right, printable.right + 1) << k;
            EXPECT_GE(box.top, printable.top - 1) << k;
            EXPECT_LE(box.bottom, printable.bottom + 1) << k;
        }
        KeepPage(page, orientation == 1 ? "print_spooled_index_5x4_landscape" : "print_spooled_index_5x4_portrait");
    }
}

TEST_F(SpoolTest, TheProgressDialogEndsInItsFinishedState)
{
    // Five pictures on 2 x 2 index sheets: as the progress dialog goes, it
    // shows the last page of the count, the bar full and its button's
    // finished text.
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    Layout();
    struct Seen {
        std::string count, button;
        int bar = -1, barMax = -1;
        bool destroyed = false;
    };
    static Seen seen;
    seen = Seen();
    const auto hook = [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (code == HCBT_DESTROYWND) {
            HWND h = reinterpret_cast<HWND>(wParam);
            char caption[256] = "";
            ::GetWindowTextA(h, caption, sizeof caption);
            if (CString(caption) == CBCT_ApplicationApp::LoadStringData(10041) &&
                ::GetDlgItem(h, IDC_BCT_PROGRESS_BAR) != nullptr) {
                char text[256] = "";
                ::GetDlgItemTextA(h, IDC_BCT_PROGRESS_COUNT, text, sizeof text);
                seen.count = text;
                ::GetDlgItemTextA(h, IDCANCEL, text, sizeof text);
                seen.button = text;
                seen.bar = static_cast<int>(::SendDlgItemMessageA(h, IDC_BCT_PROGRESS_BAR, PBM_GETPOS, 0, 0));
                seen.barMax = static_cast<int>(::SendDlgItemMessageA(h, IDC_BCT_PROGRESS_BAR, PBM_GETRANGE, FALSE, 0));
                seen.destroyed = true;
            }
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    };
    HHOOK installed = ::SetWindowsHookExA(WH_CBT, hook, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(installed, nullptr);
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(threads == 1 ? "read on the job's thread" : "read ahead");
        seen = Seen();
        CBCT_View view(&record);
        view.m_nReadThreads = threads;
        print_spool_test::Printed out;
        EXPECT_TRUE(Print(&view, 5, &out));
        EXPECT_TRUE(seen.destroyed) << "the job's progress dialog was shown and closed";
        EXPECT_EQ(seen.count.compare(0, 6, "2 / 2 "), 0) << seen.count;
        EXPECT_EQ(seen.barMax, 5);
        EXPECT_EQ(seen.bar, 5);
        EXPECT_EQ(seen.button, std::string(CBCT_ApplicationApp::LoadStringData(10503)));
    }
    ::UnhookWindowsHookEx(installed);
}
