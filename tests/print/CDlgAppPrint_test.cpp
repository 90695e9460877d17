// The print dialog and its pages as real windows under the virtual display,
// over a printer the test stands in for and BMP pictures written here.
#include "CDlgAppPrint.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_PrintText.h"
#include "PrintDialogTestSupport.h"
#include "PictureColours.h"
#include "PrintRes.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using print_test::BoxAnswerer;
using print_test::FakePrinter;

namespace {
namespace cdlg_app_print_test {

// The application's own record, shared by the dialog and the tests; it outlives a test, so SetUp
// puts it back to its defaults.
CBCT_PrintLayoutData& Record()
{
    return CBCT_ApplicationApp::GetApp()->m_PrintLayoutData;
}

// Reads at most 255 characters; an empty answer can also mean that the control does not exist.
std::string Text(HWND dialog, int id)
{
    char text[256] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Checked(HWND dialog, int id)
{
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// A print dialog opened modeless over n BMP pictures (and any extra paths).
class PrintDialogFixture : public ::testing::Test {
protected:
    // Leaves the dialog unopened, so a test can still change Record() or the printer before it
    // calls Open.
    void SetUp() override
    {
        Record().SetDefault();
        Record().m_nPrintKind = kPrintKindContact;  // the dialog must open on the photo tab anyway
    }
    void TearDown() override
    {
        // The window goes before its object does; a test that did not call Open, or destroyed the
        // window itself, skips this step.
        if (dialog && dialog->GetSafeHwnd())
            dialog->DestroyWindow();
        dialog.reset();
    }
    // Writes p0.bmp, p1.bmp and so on, deletes the one numbered missing if that is 0 or more, and
    // opens the dialog over these plus the extra paths. An ASSERT in here ends Open but not the
    // test, so a test that cannot go on without a window checks hwnd itself. paths grows with a
    // further call unless it is cleared first.
    void Open(int pictures, const std::vector<std::string>& extra = {}, int missing = -1)
    {
        const int width = 400, height = 300;
        for (int k = 0; k < pictures; ++k) {
            std::string path = folder.File("p" + std::to_string(k) + ".bmp");
            const unsigned colours[4] = {0x2060C0, 0xE0A020, 0x30B040, 0x9020A0};
            ASSERT_TRUE(print_test::WriteBmp(path, width, height, colours[k % 4]));
            paths.push_back(path);
        }
        // Deleted after its path was noted, so the dialog is handed a name whose file has gone.
        if (missing >= 0)
            ::DeleteFileA(paths[static_cast<size_t>(missing)].c_str());
        dialog = std::make_unique<CDlgAppPrint>(static_cast<CWnd*>(nullptr));
        // The dialog reads its pictures while it is created, so the selection must be complete
        // before Create.
        for (const std::string& p : paths)
            dialog->m_aSelectedPaths.Add(p.c_str());
        for (const std::string& p : extra)
            dialog->m_aSelectedPaths.Add(p.c_str());
        // Takes the place of the print job: it notes what the job would receive and returns at
        // once. handOvers adds up, while handedPaths and handedCopies describe the latest job.
        dialog->m_fnHandOver = [this](CDlgAppPrint* d) {
            ++handOvers;
            handedPaths.clear();
            for (INT_PTR k = 0; k < d->m_aPaths.GetSize(); ++k)
                handedPaths.push_back(static_cast<const char*>(d->m_aPaths[k]));
            handedCopies = d->m_pRecord->m_nCopies;
            // Sampled during the call, because the dialog is enabled again by the time the test
            // can look.
            disabledDuringJob = !::IsWindowEnabled(d->GetSafeHwnd());
        };
        ASSERT_TRUE(dialog->Create(IDD_APP_PRINT, nullptr));
        hwnd = dialog->GetSafeHwnd();
    }
    // 0 is the photo page, 1 the index page and 2 the contact page.
    void Tab(int tab) { dialog->ChangeTabSheet(tab); }

public:
    // Public because the table in GridFieldsFallBackToTheirSpins takes these addresses through
    // PrintDialogFixture, which C++ refuses to a derived test class for protected members.
    HWND Photo() const { return dialog->m_dlgPhoto.GetSafeHwnd(); }
    HWND Index() const { return dialog->m_dlgIndex.GetSafeHwnd(); }
    HWND Contact() const { return dialog->m_dlgContact.GetSafeHwnd(); }

protected:
    // These come before the dialog so that they are built earlier and destroyed later than it.
    print_test::EngineScope engine;
    FakePrinter printer;
    corvane_test::TempFolder folder;
    std::vector<std::string> paths;
    std::unique_ptr<CDlgAppPrint> dialog;
    HWND hwnd = nullptr;
    int handOvers = 0;
    int handedCopies = 0;
    bool disabledDuringJob = false;
    std::vector<std::string> handedPaths;
};

}  // namespace cdlg_app_print_test
using cdlg_app_print_test::PrintDialogFixture;
}  // namespace

TEST_F(PrintDialogFixture, MissingPictureIsDroppedAndTheCounterCountsTheRest)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    // The third picture is deleted before the dialog opens; a damaged file
    // goes the same way.
    corvane_test::WriteWholeFile(folder.File("broken.bmp"), std::vector<uint8_t>{'B', 'M', 1, 2, 3});
    Open(3, {folder.File("broken.bmp")}, 2);
    ASSERT_TRUE(hwnd);
    // Four names are selected and two survive; the paths, the previews and the file data are
    // parallel arrays and must shrink together.
    EXPECT_EQ(dialog->m_aPaths.GetSize(), 2);
    EXPECT_EQ(dialog->m_aImages.GetSize(), 2);
    EXPECT_EQ(dialog->m_aFileData.GetSize(), 2);
    EXPECT_EQ(Text(hwnd, IDC_ST_PRINT_PAGE), "1 / 2");
    EXPECT_EQ(Record().m_nPrintKind, kPrintKindPhoto) << "opens on the photo tab";
    EXPECT_EQ(SendDlgItemMessageA(hwnd, IDC_TAB_PRINT, TCM_GETCURSEL, 0, 0), 0);
    // IsWindowVisible is false for a child of a hidden parent, so the photo page has to be visible
    // just when the dialog is.
    EXPECT_TRUE(::IsWindowVisible(Photo()) || !::IsWindowVisible(hwnd));
    EXPECT_FALSE(::IsWindowVisible(Index()));
    // Previews are reduced into 350 x 350 and keep their shape (400 x 300).
    auto* picture = static_cast<CBCT_PrintPicture*>(dialog->m_aImages[0]);
    // 350 / 400 = 0.875, and 300 * 0.875 = 262.5 is cut to 262.
    EXPECT_EQ(picture->Width(), 350);
    EXPECT_EQ(picture->Height(), 262);
}

TEST_F(PrintDialogFixture, WithoutAPrinterItSaysSoAndCloses)
{
    CORVANE_REQUIRE_DISPLAY();
    printer.present = false;
    CDlgAppPrint modal(static_cast<CWnd*>(nullptr));
    // Must be in place before DoModal, since the message box blocks the test until something
    // answers it.
    BoxAnswerer answerer(IDOK, {});
    const INT_PTR result = modal.DoModal();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_GE(answerer.Count(), 1);
    EXPECT_NE(answerer.Texts()[0].find(CBCT_ApplicationApp::LoadStringData(40057)), std::string::npos);
}

TEST_F(PrintDialogFixture, CopiesFieldFallsBackToTheLastNumber)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    ::SetDlgItemTextA(hwnd, IDC_ED_PRINT_COPIES, "3");
    // Setting the text of a single-line edit sends EN_CHANGE within the call, so the new number
    // has reached the printer's settings without pumping messages.
    EXPECT_EQ(printer.mode.dmCopies, 3);
    // Not a number, nothing, below the range and above it: the field goes back to 3 after each, so
    // a case starts from the same state.
    for (const char* bad : {"abc", "", "0", "99999"}) {
        ::SetDlgItemTextA(hwnd, IDC_ED_PRINT_COPIES, bad);
        EXPECT_EQ(Text(hwnd, IDC_ED_PRINT_COPIES), "3") << bad;
    }
    EXPECT_EQ(printer.mode.dmCopies, 3);
}

// The copies per picture that the record holds are shown and kept when the
// dialog opens; a number typed afterwards is stored.
TEST_F(PrintDialogFixture, CopiesPerPictureSurviveTheOpening)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    // Each value differs from the 5 typed at the end of the previous round, so a field left over
    // from it would show.
    for (int copies : {3, 1, 2, 99}) {
        SCOPED_TRACE(copies);
        Record().m_nCopiesPerPicture = copies;
        Open(1);
        ASSERT_TRUE(hwnd);
        // Filling the fields can raise change notices too; none of them may overwrite the record
        // with a start value.
        EXPECT_EQ(Record().m_nCopiesPerPicture, copies);
        EXPECT_EQ(Text(Photo(), IDC_ED_PRINT_PER_PICTURE), std::to_string(copies));
        ::SetDlgItemTextA(Photo(), IDC_ED_PRINT_PER_PICTURE, "5");
        EXPECT_EQ(Record().m_nCopiesPerPicture, 5);
        dialog->DestroyWindow();
        dialog.reset();
        // Open appends to paths, so without this the next round would select p0.bmp twice.
        paths.clear();
    }
}

TEST_F(PrintDialogFixture, SquareCellsTakeAutoRotationAway)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    ::SendDlgItemMessageA(Photo(), IDC_CHK_PRINT_ROTATE, BM_CLICK, 0, 0);
    // Rotation has to be on first, or its being off afterwards would prove nothing.
    ASSERT_TRUE(Checked(Photo(), IDC_CHK_PRINT_ROTATE));
    EXPECT_EQ(Record().m_nAutoRotate, 1);
    ::SendDlgItemMessageA(hwnd, IDC_CMB_PRINT_CELL_SHAPE, CB_SETCURSEL, 2, 0);
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_CMB_PRINT_CELL_SHAPE, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, IDC_CMB_PRINT_CELL_SHAPE)));
    // CB_SETCURSEL raises no CBN_SELCHANGE, which is why the notice was sent by hand; item 2 of
    // the list is the square shape.
    EXPECT_FALSE(Checked(Photo(), IDC_CHK_PRINT_ROTATE));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Photo(), IDC_CHK_PRINT_ROTATE)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Photo(), IDC_CMB_PRINT_ROTATE)));
    EXPECT_EQ(Record().m_nAutoRotate, 0);
    EXPECT_EQ(Record().m_nAreaType, 2);
}

TEST_F(PrintDialogFixture, ShortcutKeys)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(2);
    dialog->ShowWindow(SW_SHOW);
    // The condition is never met, so this handles messages for the full 100 ms and lets the window
    // finish appearing.
    corvane_test::PumpUntil([] { return false; }, 100);
    const bool uniform = Checked(hwnd, IDC_CHK_PRINT_UNIFORM);
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'K', 0);
    EXPECT_NE(Checked(hwnd, IDC_CHK_PRINT_UNIFORM), uniform);
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'O', 0);
    EXPECT_TRUE(Checked(hwnd, IDC_RD_PRINT_PORTRAIT));
    EXPECT_EQ(printer.mode.dmOrientation, DMORIENT_PORTRAIT);
    // The layout counts portrait as 0, while DMORIENT_PORTRAIT in the device mode is 1.
    EXPECT_EQ(printer.lastOrientation, 0) << "laid out in portrait";
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'L', 0);
    EXPECT_TRUE(Checked(hwnd, IDC_RD_PRINT_LANDSCAPE));
    EXPECT_EQ(printer.mode.dmOrientation, DMORIENT_LANDSCAPE);
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'C', 0);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(hwnd, IDC_ED_PRINT_COPIES));
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'Y', 0);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(hwnd, IDC_CMB_PRINT_CELL_SHAPE));
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'Q', 0);  // nothing
    EXPECT_EQ(handOvers, 0);
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'P', 0);
    EXPECT_EQ(handOvers, 1);
    EXPECT_TRUE(disabledDuringJob);
    EXPECT_TRUE(::IsWindowEnabled(hwnd)) << "enabled again after the job; the dialog stays open";
    ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(handOvers, 2) << "the button prints the same way";
    // Still two and not four, because the hand-over clears its list for each job.
    EXPECT_EQ(handedPaths.size(), 2u);
}

TEST_F(PrintDialogFixture, CopyLimitOfThePrinter)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    // Lowered after opening, so a limit remembered from the opening would let 12 copies through.
    printer.copyLimit = 10;
    ::SetDlgItemTextA(hwnd, IDC_ED_PRINT_COPIES, "12");
    {
        // SendMessage returns once the box is closed, so the answerer has to be waiting
        // beforehand; the scope ends it before the next prints.
        BoxAnswerer answerer(IDOK, {hwnd});
        ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_NE(answerer.Texts()[0].find("10"), std::string::npos);
    }
    // The number is cut to the limit but not printed, and the user has to start the job again.
    EXPECT_EQ(Text(hwnd, IDC_ED_PRINT_COPIES), "10");
    EXPECT_EQ(handOvers, 0);
    // Drivers without an answer set no limit.
    for (int limit : {0, -1}) {
        printer.copyLimit = limit;
        ::SetDlgItemTextA(hwnd, IDC_ED_PRINT_COPIES, "12");
        ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    }
    EXPECT_EQ(handOvers, 2);
    EXPECT_EQ(handedCopies, 12);
}

TEST_F(PrintDialogFixture, ContactLinesTallerThanTheirCell)
{
    CORVANE_REQUIRE_DISPLAY();
    Open(2);
    Tab(2);
    ::SetDlgItemTextA(Contact(), IDC_ED_PRINT_ROWS, "12");
    ::SetDlgItemTextA(Contact(), IDC_ED_PRINT_COLUMNS, "12");
    // 0x1FFFFFF has its low 25 bits set, one for each item, so 25 lines must fit a cell of a 12 x
    // 12 sheet.
    dialog->SetContactItems(0x1FFFFFF);
    ASSERT_GT(dialog->m_aTextCells.GetSize(), 0);
    BoxAnswerer answerer(IDOK, {hwnd});
    ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    // This box leaves nothing to choose: unlike the index sheet's question, it refuses the job.
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_NE(answerer.Texts()[0].find(CBCT_ApplicationApp::LoadStringData(40027)), std::string::npos);
    EXPECT_EQ(handOvers, 0);
}

TEST_F(PrintDialogFixture, IndexTextWiderThanItsCellAsks)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    // A file name far wider than a cell of a 12-column sheet.
    std::string wide = folder.File(std::string(80, 'w') + ".bmp");
    ASSERT_TRUE(print_test::WriteBmp(wide, 40, 30, 0x808080));
    Open(0, {wide});
    Tab(1);
    ::SendDlgItemMessageA(Index(), IDC_CHK_PRINT_FILE_NAME, BM_CLICK, 0, 0);
    ::SetDlgItemTextA(Index(), IDC_ED_PRINT_COLUMNS, "12");
    ASSERT_EQ(Record().m_nIndexFileName, 1);
    ASSERT_GT(dialog->m_aTextCells.GetSize(), 0);
    {
        // No stops the job and Yes lets it run: too wide a name is a warning, not a refusal.
        BoxAnswerer no(IDNO, {hwnd});
        ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(no.Count(), 1);
    }
    EXPECT_EQ(handOvers, 0);
    {
        BoxAnswerer yes(IDYES, {hwnd});
        ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(yes.Count(), 1);
    }
    EXPECT_EQ(handOvers, 1);
}

TEST_F(PrintDialogFixture, ExchangingPictures)
{
    CORVANE_REQUIRE_DISPLAY();
    Open(4);
    ::SetDlgItemTextA(Photo(), IDC_ED_PRINT_COLUMNS, "2");
    const std::vector<std::string> before = paths;
    // With four pictures the valid places are 0 to 3, so each pair has one place outside: 5, -1,
    // -1 and 4, which is one past the end. Such a call must change nothing.
    for (auto pair : {std::pair<int, int>{0, 5}, {-1, 0}, {0, -1}, {4, 1}}) {
        dialog->ExchangePictures(pair.first, pair.second);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(static_cast<const char*>(dialog->m_aPaths[k]), before[k]) << pair.first << "," << pair.second;
    }
    // A drag from the preview's first cell dropped on its second swaps them.
    CAppPrintPreviewWnd* preview = dialog->m_pPreview;
    ASSERT_NE(preview, nullptr);
    ASSERT_GE(preview->PictureCellCount(), 2);
    // The preview keeps its cells in its own pixels.
    const CPoint from = preview->PictureCell(0).CenterPoint();
    const CPoint to = preview->PictureCell(1).CenterPoint();
    // The drag is played without a mouse: MakeDragBlock gives the data for the cell at from,
    // OnDrop takes it at to, and the test frees the block.
    HGLOBAL block = preview->MakeDragBlock(from);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(preview->OnDrop(CAppPrintPreviewWnd::ClipboardFormat(), block, kPreviewDropMove, to));
    ::GlobalFree(block);
    EXPECT_EQ(static_cast<const char*>(dialog->m_aPaths[0]), before[1]);
    EXPECT_EQ(static_cast<const char*>(dialog->m_aPaths[1]), before[0]);
    ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    // Compared in the hand-over as well, since a swap confined to the preview would still print
    // the old order.
    ASSERT_EQ(handedPaths.size(), 4u);
    EXPECT_EQ(handedPaths[0], before[1]) << "the job gets them swapped";
}

TEST_F(PrintDialogFixture, GridFieldsFallBackToTheirSpins)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    struct Case {
        HWND (PrintDialogFixture::*page)() const;
        int tab, field;
        const char* typed;
    } cases[] = {{&PrintDialogFixture::Photo, 0, IDC_ED_PRINT_ROWS, "9"},
                 {&PrintDialogFixture::Index, 1, IDC_ED_PRINT_ROWS, "15"},
                 {&PrintDialogFixture::Contact, 2, IDC_ED_PRINT_COLUMNS, "20"}};
    for (const Case& c : cases) {
        Tab(c.tab);
        HWND page = (this->*c.page)();
        ::SetDlgItemTextA(page, c.field, "2");
        // 2 has to be accepted first; it is the last good number the refused one falls back to.
        ASSERT_EQ(Text(page, c.field), "2");
        ::SetDlgItemTextA(page, c.field, c.typed);
        EXPECT_EQ(Text(page, c.field), "2") << c.typed;
    }
    EXPECT_EQ(Record().m_nPhotoRows, 2);
    EXPECT_EQ(Record().m_nIndexRows, 2);
    EXPECT_EQ(Record().m_nContactColumns, 2);
}

TEST_F(PrintDialogFixture, PrecutPaperAndBack)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    ::SetDlgItemTextA(Photo(), IDC_ED_PRINT_ROWS, "3");
    ::SetDlgItemTextA(Photo(), IDC_ED_PRINT_COLUMNS, "2");
    ::SendDlgItemMessageA(Photo(), IDC_RD_PRINT_PRECUT, BM_CLICK, 0, 0);
    for (int id : {IDC_ED_PRINT_ROWS, IDC_ED_PRINT_COLUMNS, IDC_CHK_PRINT_SIZE, IDC_ED_PRINT_WIDTH, IDC_ED_PRINT_HEIGHT,
                   IDC_CHK_PRINT_ASPECT})
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Photo(), id))) << id;
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hwnd, IDC_CMB_PRINT_CELL_SHAPE)));
    EXPECT_EQ(Record().m_nPaper, 1);
    ::SendDlgItemMessageA(Photo(), IDC_RD_PRINT_PLAIN, BM_CLICK, 0, 0);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Photo(), IDC_ED_PRINT_ROWS)));
    // The 3 x 2 grid typed before the switch comes back, so choosing precut paper must not
    // overwrite it for good.
    EXPECT_EQ(Record().m_nPhotoRows, 3);
    EXPECT_EQ(Record().m_nPhotoColumns, 2);
    EXPECT_EQ(Text(Photo(), IDC_ED_PRINT_ROWS), "3");
}

TEST_F(PrintDialogFixture, NoMarginAndPrintSizeClearEachOther)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    ::SendDlgItemMessageA(Photo(), IDC_CHK_PRINT_SIZE, BM_CLICK, 0, 0);
    ASSERT_TRUE(Checked(Photo(), IDC_CHK_PRINT_SIZE));
    ::SendDlgItemMessageA(Photo(), IDC_CHK_PRINT_NO_MARGIN, BM_CLICK, 0, 0);
    EXPECT_TRUE(Checked(Photo(), IDC_CHK_PRINT_NO_MARGIN));
    EXPECT_FALSE(Checked(Photo(), IDC_CHK_PRINT_SIZE));
    EXPECT_FALSE(Checked(Photo(), IDC_CHK_PRINT_ASPECT));
    EXPECT_EQ(Record().m_nArrangeWithoutMargins, 1);
    ::SendDlgItemMessageA(Photo(), IDC_CHK_PRINT_SIZE, BM_CLICK, 0, 0);
    EXPECT_TRUE(Checked(Photo(), IDC_CHK_PRINT_SIZE));
    EXPECT_FALSE(Checked(Photo(), IDC_CHK_PRINT_NO_MARGIN));
    EXPECT_EQ(Record().m_nArrangeWithoutMargins, 0);
}

TEST_F(PrintDialogFixture, SpinClickWithTheAspectLock)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    CDlgPrintPhoto& page = dialog->m_dlgPhoto;
    HWND p = Photo();
    ::SendDlgItemMessageA(p, IDC_CHK_PRINT_SIZE, BM_CLICK, 0, 0);
    if (!Checked(p, IDC_CHK_PRINT_ASPECT))
        ::SendDlgItemMessageA(p, IDC_CHK_PRINT_ASPECT, BM_CLICK, 0, 0);
    // The pixel figures below hold at 600 dots an inch: 90 mm * 600 / 25.4 = 2126, and 60 mm gives
    // 1417.
    ASSERT_EQ(page.m_nResolution, 600);
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_SETRANGE32, 24, 6000);
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_HEIGHT, UDM_SETRANGE32, 24, 6000);
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_SETPOS32, 0, 2126);
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_HEIGHT, UDM_SETPOS32, 0, 1417);
    page.m_dSizeRatio = 1417.0 / 2126.0;
    page.m_dLastWidth = page.m_dLastHeight = 0.0;
    page.ShowPrintSize(2126, 1417);
    ASSERT_EQ(Text(p, IDC_ED_PRINT_WIDTH), "90.0");
    ASSERT_EQ(Text(p, IDC_ED_PRINT_HEIGHT), "60.0");
    // One click up: the control moved one of its own steps, the page one unit.
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_SETPOS32, 0, 2127);
    // The control already stands at 2127, 0.04 mm further; from the old position 2126 the page
    // sees the direction and turns the step into 1 mm.
    page.OnSpinStep(0, 2126);
    EXPECT_EQ(Text(p, IDC_ED_PRINT_WIDTH), "91.0");
    const int width = static_cast<int>(::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_GETPOS32, 0, 0));
    const int height = static_cast<int>(::SendDlgItemMessageA(p, IDC_SPN_PRINT_HEIGHT, UDM_GETPOS32, 0, 0));
    // 91 mm * 600 / 25.4 = 2149.6, rounded to 2150.
    EXPECT_EQ(width, 2150);
    // The height follows by the ratio, cut and not rounded: 2150 * 1417 / 2126 = 1432.996 becomes
    // 1432.
    EXPECT_EQ(height, static_cast<int>(2150 * (1417.0 / 2126.0)));
    const std::string h = Text(p, IDC_ED_PRINT_HEIGHT);
    // 1432 pixels are 60.6 mm, yet the field has to show whole millimetres.
    EXPECT_EQ(h.substr(h.size() - 2), ".0") << h;
    // Down again.
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_SETPOS32, 0, 2149);
    page.OnSpinStep(0, 2150);
    EXPECT_EQ(Text(p, IDC_ED_PRINT_WIDTH), "90.0");
    // Inches: one click is 0.1 inch.
    ::SendDlgItemMessageA(p, IDC_CMB_PRINT_UNIT, CB_SETCURSEL, 1, 0);
    ::SendMessageA(p, WM_COMMAND, MAKEWPARAM(IDC_CMB_PRINT_UNIT, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(p, IDC_CMB_PRINT_UNIT)));
    const std::string inches = Text(p, IDC_ED_PRINT_WIDTH);
    const int w2 = static_cast<int>(::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_GETPOS32, 0, 0));
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_SETPOS32, 0, w2 + 1);
    page.OnSpinStep(0, w2);
    char expected[16];
    // Two decimals in inches: a field reading 3.54 has to read 3.64 after the click.
    snprintf(expected, sizeof expected, "%.2f", atof(inches.c_str()) + 0.1);
    EXPECT_EQ(Text(p, IDC_ED_PRINT_WIDTH), expected);
}

TEST_F(PrintDialogFixture, TypedSizesGoToTheNearerLimit)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(1);
    HWND p = Photo();
    ::SendDlgItemMessageA(p, IDC_CHK_PRINT_SIZE, BM_CLICK, 0, 0);
    int low = 0, high = 0;
    ::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                          reinterpret_cast<LPARAM>(&high));
    ASSERT_GT(high, low);
    const std::string top(FormatPrintSize(PrintPixelsToSize(high, kPrintUnitMillimetre, 600), kPrintUnitMillimetre));
    const std::string bottom(FormatPrintSize(PrintPixelsToSize(low, kPrintUnitMillimetre, 600), kPrintUnitMillimetre));
    // 500 mm: the largest cell's width once the timer has fired.
    ::SetDlgItemTextA(p, IDC_ED_PRINT_WIDTH, "500");
    // The field waits, so a half-typed number is not replaced while the user is still typing.
    EXPECT_EQ(Text(p, IDC_ED_PRINT_WIDTH), "500") << "nothing before the timer";
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return Text(p, IDC_ED_PRINT_WIDTH) == top; }, 4000))
        << Text(p, IDC_ED_PRINT_WIDTH) << " vs " << top;
    // Enter commits at once.
    // The run-time's atof decides what "inf" reads as: infinity (the upper
    // limit) or 0 (the lower).
    const std::string& infinity = std::isinf(atof("inf")) ? top : bottom;
    struct Case {
        const char* typed;
        const std::string* shown;
    } cases[] = {{"inf", &infinity}, {"nan", &bottom}, {"-5", &bottom}, {"1e99", &top}, {"0", &bottom}};
    // nan and numbers below the range end at the lower limit, numbers above it at the upper one;
    // none may leave the spin outside its range.
    for (const Case& c : cases) {
        ::SetDlgItemTextA(p, IDC_ED_PRINT_WIDTH, c.typed);
        // Enter is caught in PreTranslateMessage, before a message is dispatched, so the test
        // builds the message and calls that method itself.
        MSG msg{};
        msg.hwnd = ::GetDlgItem(p, IDC_ED_PRINT_WIDTH);
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        // The call is virtual, so it reaches the page's own version through CWnd; TRUE means the
        // key was used up.
        EXPECT_TRUE(static_cast<CWnd&>(dialog->m_dlgPhoto).PreTranslateMessage(&msg));
        EXPECT_EQ(Text(p, IDC_ED_PRINT_WIDTH), *c.shown) << c.typed;
        const int pos = static_cast<int>(::SendDlgItemMessageA(p, IDC_SPN_PRINT_WIDTH, UDM_GETPOS32, 0, 0));
        EXPECT_TRUE(pos >= low && pos <= high) << c.typed;
    }
    dialog->m_dlgPhoto.KillTimers();
}

TEST_F(PrintDialogFixture, ContactItemMask)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Record().m_dwContactItems = 0xFFFFFFFFu;
    Open(1);
    Tab(2);
    CDlgPrintContact& page = dialog->m_dlgContact;
    // 32 bits are set in the record but there are 25 items: 2^25 - 1 = 0x1FFFFFF.
    EXPECT_EQ(page.GetItemMask(), 0x1FFFFFFu) << "only items 0 to 24 show";
    EXPECT_EQ(Record().m_dwContactItems, 0xFFFFFFFFu) << "until the next change";
    struct Case {
        std::vector<int> items;
        // Bit k stands for item k: 2^21 = 2097152, and 1 + 2^24 = 16777217.
        DWORD mask;
    } cases[] = {{{21}, 2097152u}, {{0, 24}, 16777217u}, {{}, 0u}};
    for (const Case& c : cases) {
        for (int k = 0; k < CDlgPrintContact::kItemCount; ++k)
            page.m_lstItems.SetCheck(k, 0);
        for (int k : c.items)
            page.m_lstItems.SetCheck(k, 1);
        ::SendMessageA(Contact(), WM_COMMAND, MAKEWPARAM(26004, 40),
                       reinterpret_cast<LPARAM>(page.m_lstItems.GetSafeHwnd()));
        // SetCheck does not tell the page, hence the notice sent by hand; the new mask replaces
        // the whole record value, bits 25 to 31 included.
        EXPECT_EQ(Record().m_dwContactItems, c.mask);
    }
    page.SetItemChecks(16777217u);
    EXPECT_EQ(page.m_lstItems.GetCheck(0), 1);
    EXPECT_EQ(page.m_lstItems.GetCheck(24), 1);
    EXPECT_EQ(page.m_lstItems.GetCheck(1), 0);
}

TEST_F(PrintDialogFixture, HeaderBoxAndCancelledFont)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Record().m_nIndexHeaderFooter = 1;
    Record().m_nIndexSlot[1] = 2;
    Open(2);
    Tab(1);
    ASSERT_TRUE(Checked(Index(), IDC_CHK_PRINT_HEADER));
    const CRect withHeader = dialog->m_rcLayoutArea;
    ::SendDlgItemMessageA(Index(), IDC_CHK_PRINT_HEADER, BM_CLICK, 0, 0);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Index(), IDC_BTN_PRINT_HEADER_ITEMS)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Index(), IDC_BTN_PRINT_HEADER_FONT)));
    EXPECT_FALSE(Record().HasHeader(kPrintKindIndex));
    EXPECT_LT(dialog->m_rcLayoutArea.top, withHeader.top) << "the header's line is given back";
    // Taken after the header change has been laid out, so the comparison covers the font box
    // alone.
    const int passes = dialog->m_nLayoutPasses;
    const LOGFONTA font = Record().m_lfIndexText;
    {
        BoxAnswerer cancel(IDCANCEL, {hwnd});
        ::SendDlgItemMessageA(Index(), IDC_BTN_PRINT_FONT, BM_CLICK, 0, 0);
        EXPECT_EQ(cancel.Count(), 1);
    }
    // A cancelled choice must neither lay the page out again nor touch a byte of the font.
    EXPECT_EQ(dialog->m_nLayoutPasses, passes);
    EXPECT_EQ(memcmp(&font, &Record().m_lfIndexText, sizeof font), 0);
}

TEST_F(PrintDialogFixture, PrintWritesTheSettingsFromTheControls)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    const CString ini = CBCT_ApplicationApp::GetApp()->GetINIFilePath();
    if (ini.IsEmpty())
        GTEST_SKIP() << "no settings file path";
    // Writing a profile string creates the file but not its folder, so the folder is made first.
    CString folderPath = ini.Left(ini.ReverseFind('\\'));
    ::SHCreateDirectoryExA(nullptr, folderPath, nullptr);
    Open(1);
    Tab(2);
    ::SetDlgItemTextA(Contact(), IDC_ED_PRINT_ROWS, "3");
    // No notice follows this check, so it has to reach the settings file through the list itself
    // and not through a click handler.
    dialog->m_dlgContact.m_lstItems.SetCheck(21, 1);
    // Printing starts from the photo page, and the contact page's settings have to be written all
    // the same.
    Tab(0);
    ::SetDlgItemTextA(hwnd, IDC_ED_PRINT_COPIES, "4");
    ::SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(handOvers, 1);
    auto read = [&](const char* section, const char* key) {
        // The default "missing" tells an absent key from one that holds 0.
        char value[64] = "";
        ::GetPrivateProfileStringA(section, key, "missing", value, sizeof value, ini);
        return std::string(value);
    };
    EXPECT_EQ(read("PRINTER", "COPIES"), "4");
    EXPECT_EQ(read("PRINTER", "ORIENTATION_LANDSCAPE"), "1");
    EXPECT_EQ(read("PRINTER-CONTACT", "ROWS"), "3");
    EXPECT_EQ(read("PRINTER-CONTACT", "PIXELS"), "1");
    EXPECT_EQ(read("PRINTER-CONTACT", "FILE_NAME"), "0");
    EXPECT_EQ(read("PRINTER-PHOTO", "PLAIN_PAPER"), "1");
    // At exit the record's values replace them, the 25 item keys excepted.
    Record().m_nCopies = 7;
    Record().WriteSettings(ini);
    EXPECT_EQ(read("PRINTER", "COPIES"), "7");
    EXPECT_EQ(read("PRINTER-CONTACT", "PIXELS"), "1");
}

TEST_F(PrintDialogFixture, Screenshots)
{
    CORVANE_REQUIRE_DISPLAY();
    Open(3);
    dialog->ShowWindow(SW_SHOW);
    const char* names[3] = {"print_dialog_photo", "print_dialog_index", "print_dialog_contact"};
    for (int t = 0; t < 3; ++t) {
        Tab(t);
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        corvane_test::PumpUntil([] { return false; }, 200);
        EXPECT_FALSE(corvane_test::SaveWindowPng(hwnd, names[t]).empty());
    }
}

TEST_F(PrintDialogFixture, WorkersReadAsOneThreadDoes)
{
    CORVANE_REQUIRE_DISPLAY();
    // Nine names are selected; picture 5 and absent.bmp cannot be read, which leaves seven.
    Open(8, {folder.File("absent.bmp")}, 5);
    ASSERT_EQ(dialog->m_aPaths.GetSize(), 7);
    std::vector<std::vector<BYTE>> parallel;
    std::vector<std::string> order;
    for (INT_PTR k = 0; k < dialog->m_aImages.GetSize(); ++k) {
        parallel.push_back(static_cast<CBCT_PrintPicture*>(dialog->m_aImages[k])->pixels);
        order.push_back(static_cast<const char*>(dialog->m_aPaths[k]));
    }
    dialog->DestroyWindow();
    // The same object is created again from the same selection; the thread count has to be set
    // before Create, which does the reading.
    dialog->m_nReadThreads = 1;
    ASSERT_TRUE(dialog->Create(IDD_APP_PRINT, nullptr));
    ASSERT_EQ(dialog->m_aImages.GetSize(), 7);
    for (INT_PTR k = 0; k < 7; ++k) {
        // Workers may finish in another order than they began, but the order of the selection must
        // stand.
        EXPECT_EQ(static_cast<const char*>(dialog->m_aPaths[k]), order[static_cast<size_t>(k)]);
        EXPECT_TRUE(static_cast<CBCT_PrintPicture*>(dialog->m_aImages[k])->pixels == parallel[static_cast<size_t>(k)])
            << k;
    }
}

TEST_F(PrintDialogFixture, GridSettersKeepEveryGridLaidOut)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(2);
    // A grid of 0 rows or columns cannot be laid out: the setters keep 1 up.
    dialog->SetPhotoGrid(0, 9);
    // Numbers below 1 become 1, and 9 columns are cut to 4, the photo grid's limit.
    EXPECT_EQ(Record().m_nPhotoRows, 1);
    EXPECT_EQ(Record().m_nPhotoColumns, 4);
    Tab(1);
    dialog->SetIndexGrid(0, 13);
    EXPECT_EQ(Record().m_nIndexRows, 1);
    EXPECT_EQ(Record().m_nIndexColumns, 12);
    Tab(2);
    dialog->SetContactGrid(-3, 0);
    EXPECT_EQ(Record().m_nContactRows, 1);
    EXPECT_EQ(Record().m_nContactColumns, 1);
    EXPECT_GT(dialog->m_aPictureCells.GetSize(), 0);
    // Two pictures with one cell a page make two pages, which shows that the last grid was laid
    // out.
    EXPECT_EQ(Text(hwnd, IDC_ST_PRINT_PAGE), "1 / 2");
}

using corvane_test::DrawnColours;

// The orientation picture follows the radios (32 x 32, landscape and
// portrait pictures differ), each cell shape carries its icon, and the page
// buttons draw theirs.
TEST_F(PrintDialogFixture, OrientationCellShapeAndPagePictures)
{
    using namespace cdlg_app_print_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(2);
    dialog->ShowWindow(SW_SHOW);
    corvane_test::PumpUntil([] { return false; }, 100);
    HWND orientation = ::GetDlgItem(hwnd, IDC_ST_PRINT_ORIENT_ICON);
    auto shown = [orientation] { return reinterpret_cast<HICON>(::SendMessageA(orientation, STM_GETICON, 0, 0)); };
    HICON first = shown();
    ASSERT_NE(first, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(::GetIconInfo(first, &info));
    BITMAP mask = {};
    ::GetObjectA(info.hbmMask, sizeof(mask), &mask);
    // The mask exists for colour and monochrome icons alike, but a monochrome one has it at double
    // height, so just the width is tested.
    EXPECT_EQ(mask.bmWidth, 32);
    // GetIconInfo hands out bitmaps the caller must delete; hbmColor is null for a monochrome
    // icon.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    EXPECT_GE(DrawnColours(orientation), 3u);
    // Clicks whichever radio is off, as the dialog may open in either orientation.
    const int other = Checked(hwnd, IDC_RD_PRINT_LANDSCAPE) ? IDC_RD_PRINT_PORTRAIT : IDC_RD_PRINT_LANDSCAPE;
    ::SendDlgItemMessageA(hwnd, other, BM_CLICK, 0, 0);
    EXPECT_NE(shown(), nullptr);
    EXPECT_NE(shown(), first);

    HWND shapes = ::GetDlgItem(hwnd, IDC_CMB_PRINT_CELL_SHAPE);
    ASSERT_EQ(::SendMessageA(shapes, CB_GETCOUNT, 0, 0), 3);
    const UINT texts[3] = {10210, 10211, 10269};
    std::vector<LRESULT> icons;
    for (int k = 0; k < 3; ++k) {
        const LRESULT icon = ::SendMessageA(shapes, CB_GETITEMDATA, k, 0);
        EXPECT_NE(icon, 0) << k;
        // CB_ERR is -1 and would pass the test against 0, so it is ruled out separately.
        EXPECT_NE(icon, CB_ERR) << k;
        EXPECT_EQ(std::find(icons.begin(), icons.end(), icon), icons.end()) << k;
        icons.push_back(icon);
        char text[256] = "";
        ::SendMessageA(shapes, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, CBCT_ApplicationApp::LoadStringData(texts[k])) << k;
    }
    EXPECT_GE(DrawnColours(shapes), 4u);

    for (int id : {IDC_BTN_PRINT_PREV, IDC_BTN_PRINT_NEXT}) {
        HWND button = ::GetDlgItem(hwnd, id);
        // The button types are numbers and not single flags, so the type bits are masked out and
        // compared whole.
        EXPECT_EQ(::GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << id;
        EXPECT_GE(DrawnColours(button), 3u) << id;
    }
}
