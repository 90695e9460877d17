// Journeys of printing: an index sheet of five camera pictures printed from
// the grid (File > Print, the Index tab, 5 rows of 4 columns, Print) to a
// printer on Wine's PostScript driver whose port is a file. The printed
// page, rendered by Ghostscript, holds the pictures on a grid inside the
// printer's printable area; the job's progress dialog shows while it runs,
// and the print dialog stays open after Print.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "BaseRes.h"
#include "BrowseTestSupport.h"
#include "CommandRes.h"
#include "FilePrinter.h"
#include "JourneyTestSupport.h"
#include "PrintRes.h"

using namespace journeys_test;

namespace {
namespace print_test_local {

// The rendering's resolution: one pixel a point.
constexpr int kDpi = 72;
// The file printer's sheet and printable area in points (A4; 18 from the
// left, 24 from the right and the top, 30 from the bottom).
constexpr int kSheetWidth = 595, kSheetHeight = 842;
constexpr RECT kPrintable = {18, 24, 595 - 24, 842 - 30};

// The first page of a PostScript file as Ghostscript renders it.
Shot RenderFirstPage(const std::string& printed, const std::string& folder, std::string* why)
{
    const std::string ppm = folder + "\\page.ppm";
    std::string log;
    if (corvane_test::RunHostCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -dFirstPage=1 -dLastPage=1 -sDEVICE=ppmraw -r" +
                                         std::to_string(kDpi) + " -sOutputFile=" +
                                         Quoted(corvane_test::UnixPath(ppm)) + " " +
                                         Quoted(corvane_test::UnixPath(printed)),
                                     &log) != 0) {
        *why = "ghostscript: " + log;
        return Shot();
    }
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(ppm, &bytes)) {
        *why = "no rendered page";
        return Shot();
    }
    return screen_detail::ParsePpm(bytes);
}

// What a watching thread saw of the job's progress dialog (the print
// dialog's caption, with a progress bar) while it showed: the bar's end
// and the furthest place it reached, and the page count it showed last.
struct ProgressSeen {
    std::atomic<bool> shown{false};
    std::atomic<int> barMax{-1};
    std::atomic<int> bar{-1};
    std::string count;  // written by the watching thread only, read after it ends
};

HWND ProgressDialogOf(const Program& program)
{
    const std::string caption = Text(10041);
    for (const TopWindow& w : program.Windows())
        if (w.className == "#32770" && w.title == caption && GetDlgItem(w.hwnd, IDC_BCT_PROGRESS_BAR) != nullptr)
            return w.hwnd;
    return nullptr;
}

// Sets a number field of a dialog as a person does: a click into it (the
// keys wait until it has the focus: the dialog may still be laying out its
// preview after the last change), its number selected and the new one
// typed over it.
bool TypeNumber(HWND dialog, HWND field, int number)
{
    const std::string wanted = std::to_string(number);
    return field != nullptr && Click(CentreOf(RectOf(field))) &&
           WaitFor([&] { return FocusOf(dialog) == field; }, 30000) && Keys("End shift+Home " + wanted) &&
           WaitFor([&] { return TextOf(field) == wanted; }, 30000);
}

}  // namespace print_test_local
}  // namespace

using PrintJourney = BrowseJourney;

TEST_F(PrintJourney, AFiveByFourIndexSheetPrintsInsideTheMarginsAndTheDialogStaysOpen)
{
    using namespace print_test_local;
    if (!corvane_test::HostToolAvailable("gs"))
        GTEST_SKIP() << "ghostscript is not installed";
    corvane_test::TempFolder spool;
    const std::string printed = spool.File("printed.ps");
    corvane_test::FilePrinter printer(printed);
    ASSERT_TRUE(printer.ready) << printer.why;

    // Five landscapes (the portrait of the set stands narrower in its cell).
    std::vector<const Picture*> five;
    for (const Picture* p : CameraJpegs(6))
        if (p->orientation == 0)
            five.push_back(p);
    ASSERT_EQ(five.size(), 5u);
    ASSERT_NO_FATAL_FAILURE(Start(five));
    // Every picture chosen (Edit > Select All in the grid), then File >
    // Print, by mouse.
    ASSERT_TRUE(EnterGrid());
    ASSERT_TRUE(m_bar->Choose(ID_EDIT_SELECT_ALL)) << "Edit > Select All by mouse";
    const Shot chosen = WaitShot([&](const Shot& s) { return SelectedCells(s, m_browse, m_shown) == 5; }, 20000);
    SaveShot(chosen, "print_chosen", RectOf(m_browse));
    ASSERT_EQ(SelectedCells(chosen, m_browse, m_shown), 5) << "selected: " << Selected();
    ASSERT_TRUE(m_bar->Choose(ID_FILE_PRINT_PICTURES)) << "File > Print by mouse";
    const HWND dialog = m_program->WaitDialog(Text(10041));
    ASSERT_NE(dialog, nullptr) << "no print dialog; showing:\n" << m_program->Describe();

    // The Index tab, portrait, 5 rows of 4 columns.
    const HWND tabs = ClickTab(*m_program, IDC_TAB_PRINT, 1);
    ASSERT_NE(tabs, nullptr) << "the Index tab could not be clicked";
    HWND rows = nullptr, columns = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        rows = FindControl(*m_program, IDC_ED_PRINT_ROWS);
        columns = FindControl(*m_program, IDC_ED_PRINT_COLUMNS);
        return rows != nullptr && columns != nullptr && SendMessageA(tabs, TCM_GETCURSEL, 0, 0) == 1;
    })) << "the Index tab did not show";
    EXPECT_EQ(TextOf(rows), "1") << "the Index tab opens at one row";
    EXPECT_EQ(TextOf(columns), "1") << "the Index tab opens at one column";
    const HWND portrait = GetDlgItem(dialog, IDC_RD_PRINT_PORTRAIT);
    ASSERT_NE(portrait, nullptr);
    ASSERT_TRUE(Click(CentreOf(RectOf(portrait))));
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(portrait, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000));
    ASSERT_TRUE(TypeNumber(dialog, rows, 5)) << "rows: " << TextOf(rows);
    ASSERT_TRUE(TypeNumber(dialog, columns, 4)) << "columns: " << TextOf(columns);
    SaveShot(WaitShot([](const Shot&) { return true; }), "print_index_5x4", RectOf(dialog));

    // Print, by a click; a thread watches the progress dialog (no fatal
    // failure until it is joined).
    const HWND print = GetDlgItem(dialog, IDOK);
    ASSERT_NE(print, nullptr);
    ProgressSeen seen;
    std::atomic<bool> watching{true};
    // The questions to the bar wait for the job's thread to take its
    // messages, which it does after each cell and once more after the
    // last page has been given its full count (before the document ends):
    // a question of each kind is always waiting (a thread each), so that
    // moment answers both.
    auto ask = [&](UINT message, std::atomic<int>* answer, bool once) {
        while (watching) {
            HWND progress = ProgressDialogOf(*m_program);
            if (progress == nullptr) {
                Sleep(5);
                continue;
            }
            seen.shown = true;
            DWORD_PTR value = 0;
            if (SendMessageTimeoutA(GetDlgItem(progress, IDC_BCT_PROGRESS_BAR), message, 0, 0, SMTO_ABORTIFHUNG,
                                    10000, &value)) {
                *answer = std::max<int>(*answer, static_cast<int>(value));
                if (once)
                    return;
            }
        }
    };
    // The count's text as the window system keeps it (no message).
    std::thread counter([&] {
        while (watching) {
            WCHAR text[64] = L"";
            HWND progress = ProgressDialogOf(*m_program);
            if (progress != nullptr &&
                InternalGetWindowText(GetDlgItem(progress, IDC_BCT_PROGRESS_COUNT), text, 64) > 0) {
                char narrow[64] = "";
                WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
                seen.count = narrow;
            }
            Sleep(5);
        }
    });
    // PBM_GETRANGE with wParam FALSE answers the bar's end.
    std::thread range([&] { ask(PBM_GETRANGE, &seen.barMax, true); });
    std::thread place([&] { ask(PBM_GETPOS, &seen.bar, false); });
    const bool clicked = Click(CentreOf(RectOf(print)));
    // The spooler hands the file over at the end of the document; the job
    // ends when the print dialog takes input again.
    const bool written = WaitFor([&] { return corvane_test::PathExists(printed); }, 120000);
    const bool ended = WaitFor([&] { return IsWindowEnabled(dialog) && ProgressDialogOf(*m_program) == nullptr; },
                               60000);
    watching = false;
    for (std::thread* t : {&counter, &range, &place})
        t->join();
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(written) << "nothing printed; showing:\n" << m_program->Describe();
    EXPECT_TRUE(ended) << "the job did not end; showing:\n" << m_program->Describe();
    EXPECT_TRUE(seen.shown) << "no progress dialog while the job ran";
    // Before it ended, the progress dialog showed the last page of one and
    // its bar full: five pictures.
    EXPECT_EQ(seen.count.compare(0, 5, "1 / 1"), 0) << seen.count;
    EXPECT_EQ(seen.barMax, 5);
    EXPECT_EQ(seen.bar, 5) << "the bar did not reach its end";
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the print dialog closed after Print";
    SaveShot(TakeShot(), "print_after", RectOf(dialog));

    // The page: each picture in a cell of a grid of 4 columns inside the
    // printable area (its colour's box; the first row holds four).
    std::string why;
    Shot page;
    // The file may still be growing when it first shows.
    ASSERT_TRUE(WaitFor([&] { return (page = RenderFirstPage(printed, spool.Path(), &why)).Valid(); }, 20000)) << why;
    SaveShot(page, "print_index_page");
    ASSERT_EQ(page.width, kSheetWidth * kDpi / 72);
    ASSERT_EQ(page.height, kSheetHeight * kDpi / 72);
    std::vector<Blob> boxes;
    for (const Picture* p : five) {
        const Blob box = FindColour(page, p->colour, RECT{0, 0, page.width, page.height}, 32);
        ASSERT_TRUE(box.Found()) << p->name << " is not on the page";
        EXPECT_GE(box.left, kPrintable.left - 1) << p->name << " reaches into the left margin";
        EXPECT_LE(box.right, kPrintable.right + 1) << p->name << " reaches into the right margin";
        EXPECT_GE(box.top, kPrintable.top - 1) << p->name << " reaches into the top margin";
        EXPECT_LE(box.bottom, kPrintable.bottom + 1) << p->name << " reaches into the bottom margin";
        boxes.push_back(box);
    }
    std::sort(boxes.begin(), boxes.end(), [](const Blob& a, const Blob& b) {
        return a.top + 4 < b.top || (std::abs(a.top - b.top) <= 4 && a.left < b.left);
    });
    // Four side by side at one pitch, the fifth below the first.
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(boxes[i].Centre().y, boxes[0].Centre().y, 3) << "picture " << i << " of the first row";
    const int pitch = boxes[1].Centre().x - boxes[0].Centre().x;
    EXPECT_GT(pitch, 0);
    for (int i = 2; i < 4; ++i)
        EXPECT_NEAR(boxes[i].Centre().x - boxes[i - 1].Centre().x, pitch, 3) << "the pitch of the columns";
    EXPECT_NEAR(boxes[4].Centre().x, boxes[0].Centre().x, 3) << "the second row starts below the first";
    EXPECT_GT(boxes[4].top, boxes[0].bottom);
    // The cells have the shape the dialog shows (landscape, 4:3): a row's
    // pitch is three quarters of a column's.
    const int rowPitch = boxes[4].Centre().y - boxes[0].Centre().y;
    EXPECT_NEAR(rowPitch, pitch * 3 / 4, 3) << "the pitch of the rows";
    // The grid of 4 columns spans the printable area's width, and its 5
    // rows lie within its height.
    EXPECT_NEAR(boxes[0].left, kPrintable.left, 3) << "the left margin";
    EXPECT_NEAR(boxes[3].right, kPrintable.right, 3) << "the right margin";
    EXPECT_LE(boxes[0].top + 5 * rowPitch, kPrintable.bottom + 3) << "five rows in the printable height";
}
