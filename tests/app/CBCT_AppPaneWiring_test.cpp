// The status words and the current pane acting on the panes of a real
// browse window: the default grid by status and pane, the class filter
// re-listing the grids, the current pane taking the focus and filling the
// property pane, the property pane following a grid's selection, comment
// and date edits reaching the grid's record, and the histogram taken from
// an image pane's own picture.
#include "../base/EngineHost.h"
#include "../dialogs/DialogDriving.h"
#include "../dialogs/ExifJpegFixture.h"
#include "AppTestApp.h"
#include "AppTestPictures.h"
#include "BrowseTestWindow.h"
#include "CAppDisplay1View.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "DialogsRes.h"
#include "CDlgAppCol.h"
#include "CDlgAppSearch.h"
#include "CDlgBCTProperty.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"
#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace cbct_app_pane_wiring_test {

using app_test::IndexOf;
using app_test::SelectOnly;

class PaneWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        ASSERT_TRUE(host.Ready());
        app.ResetSettingsForTest();
        app.SetCurrentViewForTest(0);
        a = root.File("a.bmp");
        b = root.File("b.bmp");
        app_test::WriteBmp(a, 40, 30, 0x80, 0x80, 0x80);
        app_test::WriteBmp(b, 40, 30, 0x20, 0x20, 0x20);
        app_test::BrowseWindow window;
        ASSERT_NO_FATAL_FAILURE(app_test::OpenBrowseWindow(app, root.Path(), a, b, &lastDir, &window));
        frame = window.frame;
        view = window.view;
        grid = window.grid;
        display = frame->GetDisplay1View();
        ASSERT_NE(display, nullptr);
        ASSERT_NE(frame->GetPropertyView(), nullptr);
        dialog = frame->GetPropertyView()->GetDialog();
        ASSERT_NE(dialog->GetSafeHwnd(), nullptr);
    }
    void TearDown() override
    {
        if (app.GetBrowseWnd() != nullptr)
            app.GetBrowseWnd()->SendMessage(WM_CLOSE);
        app.ResetSettingsForTest();
        app.SetCurrentViewForTest(0);
        app.m_strLastDir = lastDir;
    }
    void WaitThumbnails(CBCT_ThumbnailWnd* g, int count)
    {
        ASSERT_TRUE(corvane_test::PumpUntil([&] { return g->GetFinishedThumbnails() >= count; }, 10000));
    }
    CString Shown() { return dialog->GetBCTFileData()->GetPath(); }
    // Runs the search dialog for names matching the pattern under root.
    INT_PTR SearchNames(const char* pattern)
    {
        CDlgAppSearch search;
        return dialogs_test::RunModal(search, [&](HWND h) {
            SetDlgItemTextA(h, IDC_ED_SEARCH_FOLDER, root.Path().c_str());
            SendDlgItemMessageA(h, IDC_CHK_SEARCH_NAME, BM_SETCHECK, BST_CHECKED, 0);
            SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_CHK_SEARCH_NAME, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(h, IDC_CHK_SEARCH_NAME)));
            SetDlgItemTextA(h, IDC_ED_SEARCH_NAME, pattern);
            dialogs_test::ClickItem(h, IDOK);
            if (IsWindow(h))
                dialogs_test::ClickItem(h, IDCANCEL);
        });
    }
    CBCT_ThumbnailWnd* CollectionGrid(int which)
    {
        CDlgAppColA* col = which == 0 ? CDlgAppColA::FromPane(frame->GetColAView())
                                      : CDlgAppColB::FromPane(frame->GetColBView());
        return col != nullptr ? col->GetThumbWnd() : nullptr;
    }

    EngineHost host;
    AppTestApp& app = TestApp();
    corvane_test::TempFolder root;
    std::string a, b;
    CString lastDir;
    CBrowseFrame* frame = nullptr;
    CBCT_ApplicationView* view = nullptr;
    CAppDisplay1View* display = nullptr;
    CBCT_ThumbnailWnd* grid = nullptr;
    CDlgBCTProperty* dialog = nullptr;
};

}  // namespace cbct_app_pane_wiring_test
using cbct_app_pane_wiring_test::PaneWiringTest;
}  // namespace

// The grid commands act on, by status word and current pane.
TEST_F(PaneWiringTest, DefaultGridFollowsStatusAndPane)
{
    using namespace cbct_app_pane_wiring_test;
    CBCT_ThumbnailWnd* colA = CollectionGrid(0);
    CBCT_ThumbnailWnd* colB = CollectionGrid(1);
    ASSERT_NE(colA, nullptr);
    ASSERT_NE(colB, nullptr);
    CBCT_ThumbnailWnd* main = view->GetStripGrid();
    ASSERT_NE(main, nullptr);
    // The application view's own collection windows.
    CBCT_ThumbnailWnd* viewA = view->GetCollectionA().GetThumbWnd();
    CBCT_ThumbnailWnd* viewB = view->GetCollectionB().GetThumbWnd();
    ASSERT_TRUE(viewA != nullptr && viewB != nullptr && viewA != colA && viewB != colB);
    const struct {
        int status, pane;
        CBCT_ThumbnailWnd* grid;
    } cases[] = {
        {0x201, 0, grid}, {0x201, 2, grid},  {0x101, 2, colA}, {0x101, 3, colB},  {0x101, 5, grid},
        {2, 7, main},     {0x204, 5, main},  {0x404, 2, colA}, {0x204, 3, colB},  {8, 0, colA},
        {0x10, 0, colB},  {0x102, 2, viewA}, {0x202, 3, viewB},  {0x302, 0, nullptr},
    };
    for (const auto& c : cases) {
        app.SetStatusForTest(c.status, c.status);
        app.SetCurrentViewForTest(c.pane);
        EXPECT_EQ(app.GetDefaultThumbWnd(), static_cast<CWnd*>(c.grid)) << std::hex << c.status << " pane " << c.pane;
    }
    // Which item is selected is asked of that grid.
    app.SetStatusForTest(0x201, 0x201);
    app.SetCurrentViewForTest(0);
    SelectOnly(grid, IndexOf(grid, b));
    EXPECT_EQ(app.IsSelectedFile(IndexOf(grid, b)), 1);
    EXPECT_EQ(app.IsSelectedFile(IndexOf(grid, a)), 0);
    EXPECT_EQ(app.IsSelectedFile(-1), 0);
    EXPECT_EQ(app.IsSelectedFile(grid->GetFileCount()), 0);
}

// A class filter lists the grids again; outside the collection panels of
// the single-picture layout the view image goes.
TEST_F(PaneWiringTest, ClassFilterListsTheGridsAgainAndClearsTheViewImage)
{
    using namespace cbct_app_pane_wiring_test;
    CBCT_FileData record;
    record.SetPath(a.c_str());
    view->DisplayImage(4, a.c_str(), &record);
    ASSERT_NE(view->GetPaneTccb(4), nullptr);
    // Red only: the unclassified pictures leave the display pane's grid.
    app.SetClassStatus(0x302, 2);
    EXPECT_EQ(app.GetClassStatus(0), 2);
    EXPECT_LT(IndexOf(grid, a), 0);
    EXPECT_LT(IndexOf(grid, b), 0);
    EXPECT_NE(view->GetPaneTccb(4), nullptr) << "a collection panel keeps the picture";
    app.SetClassStatus(0x201, 1);
    EXPECT_GE(IndexOf(grid, a), 0);
    EXPECT_GE(IndexOf(grid, b), 0);
    EXPECT_EQ(view->GetPaneTccb(4), nullptr);
    // Without update only the word changes.
    app.SetClassStatusNoUpdate(2);
    EXPECT_EQ(app.GetClassStatus(0), 2);
    EXPECT_GE(IndexOf(grid, a), 0);
    app.SetClassStatusNoUpdate(1);
}

// Folders as items follow bit 0x40 of mode word 1 in the display pane's
// grid.
TEST_F(PaneWiringTest, ModeWordSwitchesFolderItemsOfTheDisplayGrid)
{
    using namespace cbct_app_pane_wiring_test;
    const std::string inner = root.File("inner");
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    app.SetModeStatus(1, 0x40, 1, 0, 1);
    grid->UpdateFiles(0);
    EXPECT_GE(IndexOf(grid, inner), 0);
    app.SetModeStatus(1, 0x40, 0, 0, 1);
    EXPECT_LT(IndexOf(grid, inner), 0);
    EXPECT_EQ(app.GetModeStatus(1) & 0x40, 0);
    app.SetModeStatus(1, 0x40, 1, 0, 0);
    EXPECT_GE(IndexOf(grid, inner), 0);
}

// The grid shows the first selected file in the property pane; with none
// selected the pane is cleared; a held window lock leaves it alone.
TEST_F(PaneWiringTest, PropertyPaneFollowsTheGridsSelection)
{
    using namespace cbct_app_pane_wiring_test;
    WaitThumbnails(grid, 2);
    dialog->InitPropertyData(0);
    SelectOnly(grid, IndexOf(grid, b));
    grid->DisplayPropertyData();
    EXPECT_EQ(Shown().CompareNoCase(b.c_str()), 0) << Shown();
    EXPECT_GT(dialog->GetSampleCount(), 0);
    grid->LockWindow();
    SelectOnly(grid, IndexOf(grid, a));
    grid->DisplayPropertyData();
    grid->UnlockWindow();
    EXPECT_EQ(Shown().CompareNoCase(b.c_str()), 0) << "not while the window lock is held";
    SelectOnly(grid, -1);
    grid->DisplayPropertyData();
    EXPECT_TRUE(Shown().IsEmpty());
    EXPECT_EQ(dialog->GetSampleCount(), 0);

    // The display pane's code 6 hands it on only while its grid is the
    // current pane.
    app.SetCurrentViewForTest(0);
    SelectOnly(grid, IndexOf(grid, a));
    display->SendMessage(OvkNGetNotifyMessage(), 6, 0);
    EXPECT_TRUE(Shown().IsEmpty());
    app.SetCurrentViewForTest(1);
    display->SendMessage(OvkNGetNotifyMessage(), 6, 0);
    EXPECT_EQ(Shown().CompareNoCase(a.c_str()), 0) << Shown();
}

// Making a pane current gives it the focus and, with bit 1 of the mode
// word, fills the property pane from what the pane names.
TEST_F(PaneWiringTest, CurrentPaneTakesTheFocusAndFillsThePropertyPane)
{
    using namespace cbct_app_pane_wiring_test;
    WaitThumbnails(grid, 2);
    app.SetModeForTest(0, 0xFF);
    app.SetCurrentViewForTest(0);
    SelectOnly(grid, IndexOf(grid, b));
    dialog->InitPropertyData(0);
    app.SetBCTCurrentView(1);
    EXPECT_EQ(app.GetBCTCurrentView(), 1);
    EXPECT_EQ(::GetFocus(), grid->GetSafeHwnd());
    EXPECT_EQ(Shown().CompareNoCase(b.c_str()), 0) << Shown();
    // The property pane itself changes nothing of what it shows.
    app.SetBCTCurrentView(4);
    const HWND focus = ::GetFocus();
    EXPECT_TRUE(focus == dialog->GetSafeHwnd() || ::IsChild(dialog->GetSafeHwnd(), focus));
    EXPECT_EQ(Shown().CompareNoCase(b.c_str()), 0);
    // A pane number without a pane clears it.
    app.SetBCTCurrentView(9);
    EXPECT_TRUE(Shown().IsEmpty());
    // Without bit 1 the property pane is left as it is.
    app.SetModeForTest(0, 0xFE);
    SelectOnly(grid, IndexOf(grid, a));
    app.SetBCTCurrentView(1);
    EXPECT_TRUE(Shown().IsEmpty());
}

// Comment and date edits of the property window reach the record of the
// grid that lists the file, once the file took them; a write that failed
// changes no record.
TEST_F(PaneWiringTest, CommentAndDateEditsReachTheGridsRecord)
{
    using namespace cbct_app_pane_wiring_test;
    using namespace dialogs_test;
    const std::string jpeg = root.File("c.jpg");
    if (!WriteExifJpeg(jpeg, {R(kIfd0, 0x0112, 3, {1}),
                              FixtureTag{kExif, 0x9003, 2, {}, std::string("2010:01:02 03:04:05\0", 20)}}))
        GTEST_SKIP() << "ImageMagick is missing";
    grid->UpdateFiles(0);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return IndexOf(grid, jpeg) >= 0; }, 10000));
    CBCT_FileData record(jpeg.c_str());
    dialog->SetPropertyData(nullptr, &record, 1);
    ASSERT_EQ(Shown().CompareNoCase(jpeg.c_str()), 0);
    dialog->ChangeComment("Evening at the harbour");
    COleDateTime date(2021, 7, 8, 9, 10, 11);
    dialog->ChangeShootDate(&date);
    CBCT_FileData listed;
    ASSERT_EQ(grid->GetBCTFileData(&listed, CString(jpeg.c_str())), 1);
    EXPECT_STREQ(listed.GetExifInfo(24), "Evening at the harbour");
    EXPECT_EQ(listed.m_ShootDate.GetYear(), 2021);
    EXPECT_EQ(listed.m_ShootDate.GetSecond(), 11);
    // The file holds them too.
    CBCT_FileData back(jpeg.c_str());
    ASSERT_TRUE(back.ReadExifData(1));
    EXPECT_STREQ(back.GetExifInfo(24), "Evening at the harbour");

    // A picture that cannot carry a comment: the grid's record stays.
    CBCT_FileData bmp(a.c_str());
    dialog->SetPropertyData(nullptr, &bmp, 1);
    dialog->ChangeComment("never written");
    ASSERT_EQ(grid->GetBCTFileData(&listed, CString(a.c_str())), 1);
    EXPECT_STRNE(listed.GetExifInfo(24), "never written");
}

// Outside the thumbnail list the histogram is taken from the image pane
// that shows the file, not from the thumbnail handed over.
TEST_F(PaneWiringTest, HistogramPrefersTheImagePanesOwnPicture)
{
    CBCT_FileData record(a.c_str());
    view->DisplayImage(4, a.c_str(), &record);
    ASSERT_NE(view->GetPaneTccb(4), nullptr);
    OvkZTccb* thumbnail = OvkXCreateImageBuffer(4, 3);
    ASSERT_NE(thumbnail, nullptr);
    std::vector<uint32_t> white(12, 0xFFFFFFFFu);
    ASSERT_EQ(thumbnail->WriteRect(OvkZRect(0, 0, 4, 3), OvkZRect(0, 0, 4, 3), white.data(), OvkZArraySize(4, 3)), 0);
    // Thumbnail list: the thumbnail's 12 white pixels.
    app.SetStatusForTest(0x201, 0x201);
    dialog->SetMainHistPropertyData(thumbnail, &record, 1);
    EXPECT_EQ(dialog->GetSampleCount(), 12);
    EXPECT_EQ(dialog->GetHistogram()[255], 12u);
    // Single picture: the pane's 40 x 30 grey picture.
    app.SetStatusForTest(2, 0x201);
    dialog->SetMainHistPropertyData(thumbnail, &record, 1);
    EXPECT_EQ(dialog->GetSampleCount(), 40 * 30);
    EXPECT_EQ(dialog->GetHistogram()[255], 0u);
    EXPECT_EQ(dialog->GetHistogram()[0x80], 1200u);
    // A file no pane shows: the thumbnail.
    CBCT_FileData other(b.c_str());
    dialog->SetMainHistPropertyData(thumbnail, &other, 1);
    EXPECT_EQ(dialog->GetSampleCount(), 12);
    app.SetStatusForTest(0x201, 0x201);
    (void)thumbnail->GetSection()->DeleteTccb(thumbnail);
}

// A search result goes to the display pane's grid in the thumbnail list,
// else to the application view's grid, whose strip then names it; the
// folder tree gets its search-result item either way.
TEST_F(PaneWiringTest, SearchResultReachesTheGridOfTheLayoutAndTheTree)
{
    using namespace cbct_app_pane_wiring_test;
    const std::string inner = root.File("inner");
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    const std::string deep = inner + "\\deep.bmp";
    app_test::WriteBmp(deep, 8, 8, 1, 2, 3);
    ASSERT_EQ(SearchNames("deep"), IDOK);
    EXPECT_EQ(grid->GetFileCount(), 1);
    EXPECT_GE(IndexOf(grid, deep), 0);
    EXPECT_NE(view->GetFileTree().GetSearchResultItem(), nullptr);

    app.SetBrowseStatus(2);
    CBCT_ThumbnailWnd* main = view->GetStripGrid();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(SearchNames("*.bmp"), IDOK);
    EXPECT_EQ(main->GetFileCount(), 3);
    EXPECT_GE(IndexOf(main, deep), 0);
    CString text;
    view->GetStrip().m_edtFolder.GetWindowText(text);
    EXPECT_EQ(text, CBCT_ApplicationApp::LoadStringData(10220));
}

namespace {
namespace cbct_app_pane_wiring_test {

// A frame that takes every Alt key it is offered.
class AltFrame : public CFrameWnd {
public:
    int seen = 0;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message != WM_SYSKEYDOWN)
            return FALSE;
        ++seen;
        return TRUE;
    }

protected:
    void PostNcDestroy() override { }  // the test owns the object
};

}  // namespace cbct_app_pane_wiring_test
}  // namespace

// An Alt key that came to a window outside any frame's children (a popup
// owned by a frame) is offered to the frames above it while the key-motion
// flag is set; a disabled frame is passed over.
TEST_F(PaneWiringTest, AltKeysAreOfferedToTheFramesAboveTheWindow)
{
    cbct_app_pane_wiring_test::AltFrame owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "alt frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 150, nullptr,
                               nullptr));
    HWND popup = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "popup", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60,
                                 owner.GetSafeHwnd(), nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    // The key-to-cursor forwarding finds the popup, which answers 0.
    SetCursorPos(20, 20);
    MSG msg = {};
    msg.hwnd = popup;
    msg.message = WM_SYSKEYDOWN;
    msg.wParam = 'X';
    msg.lParam = 1 | (1 << 29);
    app.SetKeyMotion(1);
    EXPECT_TRUE(app.PreTranslateMessage(&msg));
    EXPECT_EQ(owner.seen, 1);
    app.SetKeyMotion(0);
    EXPECT_FALSE(app.PreTranslateMessage(&msg));
    EXPECT_EQ(owner.seen, 1);
    app.SetKeyMotion(1);
    owner.EnableWindow(FALSE);
    EXPECT_FALSE(app.PreTranslateMessage(&msg));
    EXPECT_EQ(owner.seen, 1);
    owner.EnableWindow(TRUE);
    DestroyWindow(popup);
    owner.DestroyWindow();
}

// The first folder of a new browse frame: the options' start folder when
// that switch is on, else the last folder while it exists, else the
// standard folder.
TEST(AppFirstFolder, StartFolderThenLastThenStandard)
{
    using namespace cbct_app_pane_wiring_test;
    CORVANE_REQUIRE_DISPLAY();
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    AppTestApp& app = TestApp();
    app.ResetSettingsForTest();
    corvane_test::TempFolder root;
    const std::string start = root.File("start"), last = root.File("last");
    ASSERT_TRUE(CreateDirectoryA(start.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(last.c_str(), nullptr));
    app_test::WriteBmp(start + "\\s.bmp", 8, 8, 9, 9, 9);
    const CString savedLast = app.m_strLastDir;
    const int savedSelect = app.GetOptionData().m_nSelectDir;
    const CString savedStart = app.GetOptionData().m_strStartupDir;
    struct Case {
        int selectDir;
        std::string startDir, lastDir, expected;
    };
    const Case cases[] = {
        {1, start, last, start},
        {0, start, last, last},
        {1, root.File("gone"), last, last},
        {0, start, root.File("gone"), std::string(CBCT_Calc::GetStanderdFolder())},
    };
    for (const Case& c : cases) {
        app.GetOptionData().m_nSelectDir = c.selectDir;
        app.GetOptionData().m_strStartupDir = c.startDir.c_str();
        app.m_strLastDir = c.lastDir.c_str();
        ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
        EXPECT_EQ(app.m_strLastDir.CompareNoCase(c.expected.c_str()), 0) << app.m_strLastDir;
        if (c.expected == start) {
            CBrowseFrame* frame = dynamic_cast<CBrowseFrame*>(app.GetBrowseWnd());
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(corvane_test::PumpUntil(
                [&] { return frame->GetDisplayGrid() && IndexOf(frame->GetDisplayGrid(), start + "\\s.bmp") >= 0; },
                10000));
        }
        app.GetBrowseWnd()->SendMessage(WM_CLOSE);
    }
    app.m_strLastDir = savedLast;
    app.GetOptionData().m_nSelectDir = savedSelect;
    app.GetOptionData().m_strStartupDir = savedStart;
    app.ResetSettingsForTest();
}

// The single picture's grid lists folders by mode word 2, the light box's
// by mode word 3.
TEST_F(PaneWiringTest, LayoutsTakeFolderItemsFromTheirModeWords)
{
    using namespace cbct_app_pane_wiring_test;
    const std::string inner = root.File("inner");
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    CBCT_ThumbnailWnd* main = view->GetStripGrid();
    ASSERT_NE(main, nullptr);
    app.SetModeForTest(1, 0x16 | 0x40);
    app.SetModeForTest(2, 0x12);
    app.SetBrowseStatus(2);
    main->SetFolderInfo(root.Path().c_str(), 0);
    EXPECT_GE(IndexOf(main, inner), 0);
    EXPECT_GE(IndexOf(main, a), 0);
    app.SetBrowseStatus(4);
    EXPECT_LT(IndexOf(main, inner), 0);
    EXPECT_GE(IndexOf(main, a), 0);
}

// The strip's selection fills the property pane while the strip's grid is
// the current pane (5), not otherwise.
TEST_F(PaneWiringTest, StripSelectionFillsThePropertyPaneAsPaneFive)
{
    using namespace cbct_app_pane_wiring_test;
    CBCT_ThumbnailWnd* strip = view->GetStripGrid();
    ASSERT_NE(strip, nullptr);
    strip->SetFolderInfo(root.Path().c_str(), 0);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return IndexOf(strip, b) >= 0; }, 10000));
    WaitThumbnails(strip, 2);
    dialog->InitPropertyData(0);
    SelectOnly(strip, IndexOf(strip, b));
    app.SetCurrentViewForTest(0);
    view->GetStrip().SendMessage(OvkNGetNotifyMessage(), 6, 0);
    EXPECT_TRUE(Shown().IsEmpty());
    app.SetCurrentViewForTest(5);
    view->GetStrip().SendMessage(OvkNGetNotifyMessage(), 6, 0);
    EXPECT_EQ(Shown().CompareNoCase(b.c_str()), 0) << Shown();
}

// While a collection fills the browse window, asking with the collection
// flag answers the status its pane took over from, and the collection
// grid lays itself out by that status's mode word.
TEST_F(PaneWiringTest, CollectionFlagAnswersTheStatusThePaneTookOverFrom)
{
    CDlgAppColA* colA = CDlgAppColA::FromPane(frame->GetColAView());
    CDlgAppColB* colB = CDlgAppColB::FromPane(frame->GetColBView());
    ASSERT_TRUE(colA != nullptr && colB != nullptr);
    ASSERT_EQ(CDlgAppColA::GetPaneWindow(0), colA);
    ASSERT_EQ(CDlgAppColA::GetPaneWindow(1), colB);
    app.SetModeForTest(0, 0xFE);
    app.SetModeForTest(1, 0x16);
    app.SetModeForTest(2, 0x12);
    const struct {
        int from;
        CDlgAppColA* pane;
        int shown;
        int mode;
    } cases[] = {{0x201, colA, 8, 0xFE}, {2, colA, 8, 0x16}, {0x204, colB, 0x10, 0x12}, {0x101, colB, 0x10, 0xFE}};
    for (const auto& c : cases) {
        app.SetBrowseStatus(c.from);
        ASSERT_EQ(app.GetBrowseStatus(0), c.from);
        EXPECT_EQ(app.GetBrowseStatus(1), c.from) << "outside a collection state the flag changes nothing";
        // The show button hands the browse window to the collection.
        c.pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_COL_SHOW, BN_CLICKED),
                            reinterpret_cast<LPARAM>(c.pane->GetDlgItem(IDC_BTN_COL_SHOW)->GetSafeHwnd()));
        EXPECT_EQ(app.GetBrowseStatus(0), c.shown) << std::hex << c.from;
        EXPECT_EQ(c.pane->GetBeforeStatus(), c.from);
        EXPECT_EQ(app.GetBrowseStatus(1), c.from) << std::hex << c.from;
        EXPECT_EQ(app.GetBrowseStatus(7), c.from) << "any nonzero flag";
        EXPECT_EQ(c.pane->GetThumbWnd()->GetModeWord(), c.mode) << std::hex << c.from;
        // The other collection's saved status is not asked in this state.
        CDlgAppColA* other = c.pane == colA ? static_cast<CDlgAppColA*>(colB) : colA;
        const int otherBefore = other->GetBeforeStatus();
        other->SetBeforeStatus(0x4444);
        EXPECT_EQ(app.GetBrowseStatus(1), c.from);
        other->SetBeforeStatus(otherBefore);
        // Pressed again it gives the window back.
        c.pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_COL_SHOW, BN_CLICKED),
                            reinterpret_cast<LPARAM>(c.pane->GetDlgItem(IDC_BTN_COL_SHOW)->GetSafeHwnd()));
        EXPECT_EQ(app.GetBrowseStatus(0), c.from) << std::hex << c.from;
        EXPECT_EQ(app.GetBrowseStatus(1), c.from);
    }
    // Without the pane the flag answers the word itself.
    colA->SetBeforeStatus(0x201);
    app.SetStatusForTest(8, 8);
    EXPECT_EQ(app.GetBrowseStatus(1), 0x201);
    frame->SendMessage(WM_CLOSE);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return app.GetBrowseWnd() == nullptr; }));
    app.SetStatusForTest(8, 8);
    EXPECT_EQ(app.GetBrowseStatus(1), 8);
    app.SetStatusForTest(0x10, 0x10);
    EXPECT_EQ(app.GetBrowseStatus(1), 0x10);
    app.SetStatusForTest(0x201, 0x201);
}
