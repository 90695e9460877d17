// The browse window's grids and its application view together, in a real
// browse window: a folder opened in the grid moves the folder tree, Shift
// with a double click in the view's strip opens the full screen, a turned
// file is read again in the panes that show it, a class set with a button
// reaches the display pane, a finished thumbnail reaches the property
// dialog that shows its file, and the display pane's grid drives the full
// screen.
#include "../base/EngineHost.h"
#include "AppTestApp.h"
#include "AppTestPictures.h"
#include "BrowseTestWindow.h"
#include "CAppDisplay1View.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "CDlgAppCol.h"
#include "CDlgAppFullscreen.h"
#include "CDlgBCTProperty.h"
#include "OvkNFileData.h"
#include "OvkEImageServer.h"
#include "OvkNThread.h"
#include "OvkYTccb.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace cbct_app_grid_wiring_test {

SHORT g_shift = 0;
SHORT FakeKeys(int key)
{
    return key == VK_SHIFT ? g_shift : 0;
}

void WriteBmp(const std::string& path, int width, int height)
{
    app_test::WriteBmp(path, width, height, 0x80, 0x80, 0x80);
}

using app_test::IndexOf;
using app_test::SelectOnly;

void Press(CBCT_ThumbnailWnd* grid, CPoint p)
{
    SendMessageA(grid->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(grid->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

void DoubleClick(CBCT_ThumbnailWnd* grid, int index)
{
    const CPoint p = grid->GetThumbnailRect(index, 0, 0).CenterPoint();
    Press(grid, p);
    SendMessageA(grid->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(grid->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// A button rectangle of the grid's icon table (0 rotate, 4-6 classes) for
// an item, in client coordinates.
CRect ButtonOf(CBCT_ThumbnailWnd* grid, int index, int which)
{
    CRect r = grid->GetBCTIconRect(which);
    const CRect cell = grid->GetItemRect(index);
    if (which >= 4)
        r.OffsetRect(cell.Width(), grid->GetViewModeShift().cy);
    else
        r.OffsetRect(grid->GetViewModeShift().cx, grid->GetViewModeShift().cy);
    r.OffsetRect(cell.TopLeft());
    return r;
}

class GridWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        ASSERT_TRUE(host.Ready());
        app.ResetSettingsForTest();
        g_shift = 0;
        OvkNThumbnailWnd2::SetKeyStateProc(&FakeKeys);
        inner = root.File("inner");
        ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
        a = root.File("a.bmp");
        b = root.File("b.bmp");
        WriteBmp(a, 40, 30);
        WriteBmp(b, 40, 30);
        WriteBmp(inner + "\\c.bmp", 20, 20);
        WriteBmp(inner + "\\d.bmp", 20, 20);
        app_test::BrowseWindow window;
        ASSERT_NO_FATAL_FAILURE(app_test::OpenBrowseWindow(app, root.Path(), a, b, &lastDir, &window));
        frame = window.frame;
        view = window.view;
        grid = window.grid;
    }
    void TearDown() override
    {
        OvkNThumbnailWnd2::SetKeyStateProc(nullptr);
        if (view != nullptr && view->IsFullscreenVisible())
            view->CloseFullscreen();
        if (app.GetBrowseWnd() != nullptr) {
            // A test that filled a collection is asked whether to close.
            corvane_test::DialogAnswerer answer(IDYES);
            app.GetBrowseWnd()->SendMessage(WM_CLOSE);
        }
        app.ResetSettingsForTest();
        app.m_strLastDir = lastDir;
    }
    // Shows a file in a pane of the view, read at once.
    void Show(int pane, const std::string& path)
    {
        CBCT_FileData record;
        record.SetPath(path.c_str());
        (void)record.ReadExifData(1);
        view->DisplayImage(pane, path.c_str(), &record);
    }

    EngineHost host;
    AppTestApp& app = TestApp();
    corvane_test::TempFolder root;
    std::string inner, a, b;
    CString lastDir;
    CBrowseFrame* frame = nullptr;
    CBCT_ApplicationView* view = nullptr;
    CBCT_ThumbnailWnd* grid = nullptr;
};

}  // namespace cbct_app_grid_wiring_test
using cbct_app_grid_wiring_test::GridWiringTest;
}  // namespace

TEST_F(GridWiringTest, FolderOpenedInTheGridMovesTheTree)
{
    using namespace cbct_app_grid_wiring_test;
    const int folder = IndexOf(grid, inner);
    ASSERT_GE(folder, 0) << "the grid lists the subfolder";
    DoubleClick(grid, folder);
    EXPECT_TRUE(corvane_test::PumpUntil(
        [&] { return app.m_strLastDir.CompareNoCase(inner.c_str()) == 0 && grid->GetFileCount() == 2; }, 10000))
        << app.m_strLastDir;
    EXPECT_EQ(view->GetFileTree().m_strCurrentPath.CompareNoCase(inner.c_str()), 0)
        << view->GetFileTree().m_strCurrentPath;
    EXPECT_GE(IndexOf(grid, inner + "\\c.bmp"), 0);
}

TEST_F(GridWiringTest, ShiftDoubleClickInTheStripOpensTheFullScreen)
{
    using namespace cbct_app_grid_wiring_test;
    CBCT_ThumbnailWnd* strip = view->GetStripGrid();
    ASSERT_NE(strip, nullptr);
    strip->MoveWindow(0, 0, 600, 300, TRUE);
    strip->ShowWindow(SW_SHOW);
    strip->SetFolderInfo(root.Path().c_str(), 0);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return IndexOf(strip, b) >= 0; }, 10000));
    // Without Shift the strip only asks its parent.
    DoubleClick(strip, IndexOf(strip, b));
    corvane_test::PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(view->IsFullscreenVisible());
    g_shift = static_cast<SHORT>(0x8000);
    DoubleClick(strip, IndexOf(strip, b));
    g_shift = 0;
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return view->IsFullscreenVisible() != 0; }, 10000));
    ASSERT_NE(view->GetFullscreen(), nullptr);
    // The first picture of the default grid, not the folder listed before it.
    EXPECT_EQ(view->GetFullscreen()->GetFilePath().CompareNoCase(a.c_str()), 0) << view->GetFullscreen()->GetFilePath();
    view->CloseFullscreen();
}

TEST_F(GridWiringTest, TurnedFileIsReadAgainWhereItIsShown)
{
    using namespace cbct_app_grid_wiring_test;
    app.SetModeForTest(1, 0xFE);
    app.SetStatusForTest(0x202, 0x601);
    grid->CheckSize();
    Show(4, a);
    Show(0, b);
    ASSERT_NE(view->GetPaneTccb(4), nullptr);
    const OvkZRect before = view->GetPaneTccb(4)->GetRect();
    EXPECT_EQ(before.right - before.left, 40);
    const int reads = view->m_nReadCount;
    SelectOnly(grid, -1);
    const int item = IndexOf(grid, a);
    ASSERT_GE(item, 0);
    ASSERT_FALSE(grid->GetBCTIconRect(0).IsRectEmpty());
    {
        corvane_test::DialogAnswerer answer(IDOK);
        Press(grid, ButtonOf(grid, item, 0).CenterPoint());
        EXPECT_TRUE(answer.Texts().empty()) << answer.Texts().front();
    }
    // Pane 4 showed the file and is read again, turned; pane 0 is not.
    EXPECT_EQ(view->m_nReadCount, reads + 1);
    ASSERT_NE(view->GetPaneTccb(4), nullptr);
    const OvkZRect after = view->GetPaneTccb(4)->GetRect();
    EXPECT_EQ(after.right - after.left, 30);
    EXPECT_EQ(after.bottom - after.top, 40);
}

TEST_F(GridWiringTest, ClassButtonReachesTheDisplayPaneOfTheFileOnShow)
{
    using namespace cbct_app_grid_wiring_test;
    app.SetModeForTest(1, 0xFE);
    app.SetStatusForTest(0x202, 0x601);
    grid->CheckSize();
    Show(4, a);
    CAppDisplay1View* display = frame->GetDisplay1View();
    ASSERT_NE(display, nullptr);
    display->GetFileData()->m_nColorClass = 128;
    SelectOnly(grid, -1);
    // The file on show: the display pane's class follows.
    Press(grid, ButtonOf(grid, IndexOf(grid, a), 5).CenterPoint());
    EXPECT_EQ(display->GetFileData()->m_nColorClass, 4);
    // Another file leaves it as it is, by button and by the selection.
    Press(grid, ButtonOf(grid, IndexOf(grid, b), 6).CenterPoint());
    EXPECT_EQ(display->GetFileData()->m_nColorClass, 4);
    SelectOnly(grid, IndexOf(grid, a));
    grid->ChangeClassData(8);
    EXPECT_EQ(display->GetFileData()->m_nColorClass, 8);
}

TEST_F(GridWiringTest, FinishedThumbnailReachesThePropertyDialogShowingItsFile)
{
    using namespace cbct_app_grid_wiring_test;
    CAppPropertyView* property = frame->GetPropertyView();
    ASSERT_NE(property, nullptr);
    CDlgBCTProperty* dialog = property->GetDialog();
    ASSERT_NE(dialog->GetSafeHwnd(), nullptr);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return grid->GetFinishedThumbnails() >= 2; }, 10000));
    dialog->InitPropertyData(0);
    dialog->GetBCTFileData()->SetPath(b.c_str());
    SelectOnly(grid, IndexOf(grid, b));
    CStringArray files;
    files.Add(b.c_str());
    grid->UpdateThumbnails(&files);
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return dialog->GetSampleCount() > 0; }, 10000));
    EXPECT_EQ(dialog->GetBCTFileData()->GetPath().CompareNoCase(b.c_str()), 0);
    // A dialog showing another file is left alone.
    dialog->InitPropertyData(0);
    dialog->GetBCTFileData()->SetPath(a.c_str());
    grid->UpdateThumbnails(&files);
    corvane_test::PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(dialog->GetSampleCount(), 0);
}

// The rotate button of an unselected item turns the file itself; the turned
// file equals ImageMagick's turn of the original: exactly for a BMP, and
// within the rounding of one decoding for a JPEG turned block by block.
TEST_F(GridWiringTest, TurnedFileEqualsImageMagicksTurn)
{
    using namespace cbct_app_grid_wiring_test;
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("compare"))
        GTEST_SKIP() << "ImageMagick is needed";
    struct Case {
        const char* make;  // ImageMagick's picture, written over the listed a.bmp's place
        std::string path;
        const char* fuzz;
    };
    const std::string jpeg = root.File("j.jpg");
    const Case cases[] = {
        {"-size 40x30 gradient:red-blue -fill lime -draw 'rectangle 2,3 9,7' -type TrueColor BMP3:", a, "0"},
        {"-size 32x16 gradient:yellow-navy -fill white -draw 'rectangle 1,2 6,5' -sampling-factor 1x1 -quality 95 ",
         jpeg, "2%"},
    };
    app.GetOptionData().m_nExifRotate = 1;  // turn the pixels, not only the orientation
    app.GetOptionData().m_nRotateDirection = 0;
    for (const Case& c : cases) {
        const std::string unix = corvane_test::UnixPath(c.path);
        ASSERT_EQ(corvane_test::RunHostCommand(std::string("convert ") + c.make + "'" + unix + "' && cp '" + unix +
                                               "' '" + unix + ".orig'"),
                  0);
        if (IndexOf(grid, c.path) < 0) {
            ASSERT_NE(grid->AddFileItem(c.path.c_str(), FALSE), nullptr);
        }
        grid->CheckSize();
        SelectOnly(grid, -1);
        const int item = IndexOf(grid, c.path);
        ASSERT_GE(item, 0);
        {
            corvane_test::DialogAnswerer answer(IDOK);
            Press(grid, ButtonOf(grid, item, 0).CenterPoint());
            EXPECT_TRUE(answer.Texts().empty()) << answer.Texts().front();
        }
        std::string output;
        const std::string command = "convert '" + unix + ".orig' -rotate 90 '" + unix +
                                    ".ref.png' && compare -metric AE -fuzz " + c.fuzz + " '" + unix + "' '" + unix +
                                    ".ref.png' null: 2>&1";
        EXPECT_EQ(corvane_test::RunHostCommand(command, &output), 0) << c.path << ": " << output;
        EXPECT_EQ(output.substr(0, output.find_first_not_of("0123456789.e+")), "0") << c.path << ": " << output;
    }
    app.GetOptionData().m_nExifRotate = 0;
}

// The display pane's grid and the full screen: the light-box request opens
// it on the grid's picture, a new selection in the grid shows the selected
// file there with its number (not while the show plays), and a turn asked
// on the grid refreshes the collection grids and reads the full screen's
// picture again when it shows a turned file.
TEST_F(GridWiringTest, DisplayGridDrivesTheFullScreen)
{
    using namespace cbct_app_grid_wiring_test;
    CAppDisplay1View* display = frame->GetDisplay1View();
    ASSERT_NE(display, nullptr);
    const UINT notify = OvkNGetNotifyMessage();
    SelectOnly(grid, IndexOf(grid, a));
    display->SendMessage(notify, 1133, 1);
    ASSERT_TRUE(view->IsFullscreenVisible());
    CDlgAppFullscreen* full = view->GetFullscreen();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetFilePath().CompareNoCase(a.c_str()), 0) << full->GetFilePath();

    // Selection: b shown, its number among the files (the folder "inner"
    // is listed before them and not counted).
    const int reads = view->m_nReadCount;
    const int itemB = IndexOf(grid, b);
    SelectOnly(grid, itemB);
    display->SendMessage(notify, 6, 0);
    EXPECT_EQ(full->GetFilePath().CompareNoCase(b.c_str()), 0) << full->GetFilePath();
    EXPECT_EQ(view->GetNavigationPos(1), itemB);
    ASSERT_NE(full->GetPallet(), nullptr);
    int count = 0, first = 0;
    CBCT_ApplicationView::GridFileRange(grid, &count, &first);
    EXPECT_EQ(full->GetPallet()->GetPictCount(), count - first);
    EXPECT_EQ(full->GetPallet()->GetPictNumber(), itemB - first + 1);
    EXPECT_GT(view->m_nReadCount, reads);
    // No selection: nothing changes.
    SelectOnly(grid, -1);
    display->SendMessage(notify, 6, 0);
    EXPECT_EQ(full->GetFilePath().CompareNoCase(b.c_str()), 0);

    // A turn of a (not on show) and of b (on show), with a in collection A.
    CDlgAppColA* collection = CDlgAppColA::GetPaneWindow(0);
    ASSERT_NE(collection, nullptr);
    CStringArray members;
    members.Add(a.c_str());
    members.Add(b.c_str());
    collection->AddThumbnails(&members);
    CBCT_ThumbnailWnd* colGrid = collection->GetThumbWnd();
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return IndexOf(colGrid, a) >= 0 && IndexOf(colGrid, b) >= 0; }, 10000));
    // The collection's first thumbnails are made before the turns (a
    // thumbnail made from the file before its turn is made again after it).
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return colGrid->GetFinishedThumbnails() >= 2; }, 10000));
    // IndexOf takes the list lock itself (the lock is not re-entrant).
    auto imageWidth = [&](CBCT_ThumbnailWnd* g, const std::string& path) {
        const int index = IndexOf(g, path);
        if (index < 0)
            return -1;
        g->LockList();
        const RECT r = g->GetFileData(index)->m_rcImage;
        g->UnlockList();
        return static_cast<int>(r.right - r.left);
    };
    app.GetOptionData().m_nRotateDirection = 0;
    const struct {
        std::string path;
        bool onShow;
    } turns[] = {{a, false}, {b, true}};
    for (const auto& t : turns) {
        SelectOnly(grid, IndexOf(grid, t.path));
        const int readsBefore = view->m_nReadCount;
        {
            corvane_test::DialogAnswerer answer(IDOK);
            display->SendMessage(notify, 101, 0);
            EXPECT_TRUE(answer.Texts().empty()) << answer.Texts().front();
        }
        EXPECT_EQ(imageWidth(colGrid, t.path), 30) << "collection A's record turned: " << t.path;
        EXPECT_EQ(view->m_nReadCount, readsBefore + (t.onShow ? 1 : 0)) << t.path;
        ASSERT_TRUE(view->IsFullscreenVisible());
        EXPECT_EQ(full->GetFilePath().CompareNoCase(b.c_str()), 0);
    }
    // The full screen now shows b turned.
    ASSERT_NE(view->GetFullscreenTccb(), nullptr);
    const OvkZRect shown = view->GetFullscreenTccb()->GetRect();
    EXPECT_EQ(shown.right - shown.left, 30);
    EXPECT_EQ(shown.bottom - shown.top, 40);

    // A background read for the display pane finishing under the full
    // screen: the display pane's own window takes the new picture as well
    // (the old one is released at once).
    view->DisplayImage(4, a.c_str(), nullptr);
    ASSERT_NE(view->GetPaneTccb(4), nullptr);
    CAppImageWnd* mainPane = display->GetMainPane();
    ASSERT_NE(mainPane, nullptr);
    EXPECT_EQ(mainPane->GetShownTccb(), view->GetPaneTccb(4));
    OvkYTccb* const before = view->GetPaneTccb(4);
    OvkEImageServerTccb* image = new OvkEImageServerTccb;
    ASSERT_EQ(image->SetBuffer(before, nullptr, nullptr, nullptr), 0);
    CBCT_ReadResult* result = new CBCT_ReadResult;
    result->m_nPane = 4;
    result->m_strPath = a.c_str();
    view->SendMessage(WM_BCT_READIMAGEDONE, reinterpret_cast<WPARAM>(image), reinterpret_cast<LPARAM>(result));
    ASSERT_TRUE(view->IsFullscreenVisible());
    EXPECT_NE(view->GetPaneTccb(4), before);
    EXPECT_NE(view->GetPaneTccb(4), nullptr);
    EXPECT_EQ(mainPane->GetShownTccb(), view->GetPaneTccb(4));
    EXPECT_EQ(full->GetPictureWnd().GetShownTccb(), view->GetPaneTccb(4));
    view->CloseFullscreen();
}
