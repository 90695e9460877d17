// Where the real browse window is and what it leaves on the screen: the
// title names the folder shown, the folder tree shows that folder in view,
// the browse view's line counts its files as the folder changes; a first
// click on a thumbnail (the grid becoming the current pane) starts no drag
// when the mouse then moves, a real double click on a folder item opens it,
// and the folder tree is painted at once when the current pane changes.
// Mouse input is real (SendInput) and the messages are pumped as the
// program's loop does.
#include "AppTestApp.h"
#include "AppTestPictures.h"
#include "BrowseTestWindow.h"
#include "ProgramInput.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "OvkNFileData.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <string>

namespace {
namespace cbct_app_view_test {

using app_test::Click;
using app_test::ClickAt;
using app_test::Clicks;
using app_test::IndexOf;
using app_test::MoveTo;
using app_test::PumpAsProgram;
using app_test::Settle;
using app_test::Type;

// The frame's title, lower-cased (paths are compared without case).
std::string Title(CWnd* frame)
{
    CString text;
    frame->GetWindowText(text);
    text.MakeLower();
    return std::string(text);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

class WhereTest : public app_test::ShownBrowseWindowTest {
protected:
    void SetUp() override
    {
        ShownBrowseWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Many folders before the one shown, so that the tree must scroll
        // to show it, with names long enough for a horizontal scroll bar;
        // the shown folder holds two pictures and a folder of three.
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(CreateDirectoryA(
                root.File("aa" + std::to_string(100 + i) + "_a_folder_name_wider_than_the_folder_pane_shows").c_str(),
                nullptr));
        shown = root.File("zz");
        ASSERT_TRUE(CreateDirectoryA(shown.c_str(), nullptr));
        inner = shown + "\\inner";
        ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
        a = shown + "\\a.bmp";
        b = shown + "\\b.bmp";
        app_test::WriteBmp(a, 40, 30, 0x80, 0x40, 0x20);
        app_test::WriteBmp(b, 40, 30, 0x20, 0x40, 0x80);
        for (int i = 0; i < 3; ++i)
            app_test::WriteBmp(inner + "\\c" + std::to_string(i) + ".bmp", 20, 20, 0x30, 0x30, 0x30);
        app.SetModeForTest(0, 0xFE);  // folders listed as items in the thumbnail list
        ASSERT_NO_FATAL_FAILURE(ShowBrowseWindow(shown, a, b));
    }
    CString CountLine()
    {
        CString text;
        if (CBCT_View* form = frame->GetBCTView())
            form->m_cmbData.GetWindowText(text);
        return text;
    }
    // The browse view's line of the files shown, as it reads for the grid
    // now, holding the count n.
    bool CountsFiles(int n)
    {
        CBCT_View* form = frame->GetBCTView();
        return form != nullptr && CountLine() == form->CalcThumbData(50000) &&
               CountLine().Find(std::to_string(n).c_str()) >= 0;
    }
    bool ShowsFolder(const std::string& folder) { return app.m_strLastDir.CompareNoCase(folder.c_str()) == 0; }

    std::string shown, inner, a, b;
};

}  // namespace cbct_app_view_test
using cbct_app_view_test::WhereTest;
}  // namespace

TEST_F(WhereTest, TitleTreeAndCountFollowTheFolderShown)
{
    using namespace cbct_app_view_test;
    EXPECT_NE(Title(frame).find(Lower(shown)), std::string::npos) << Title(frame);
    EXPECT_NE(Title(frame).find(Lower(std::string(CBCT_ApplicationApp::LoadStringData(11000)))), std::string::npos);
    // The tree's selected folder lies within its window, which got smaller
    // after the folder was shown (the window opens maximised and the test
    // sizes it, as a window manager may).
    CTreeCtrl* tree = view->GetFileTree().GetTreeCtrl();
    ASSERT_NE(tree, nullptr);
    auto selectedInView = [&]() {
        const HTREEITEM item = tree->GetSelectedItem();
        RECT r = {};
        CRect client;
        tree->GetClientRect(&client);
        return item != nullptr && tree->GetItemRect(item, &r, TRUE) && r.top >= client.top && r.bottom <= client.bottom;
    };
    EXPECT_TRUE(PumpAsProgram(selectedInView)) << "the folder shown is in the tree's view";
    // Brought back into view, it leaves the tree at its left edge: the names
    // read from their start.
    auto sideways = [&]() {
        SCROLLINFO scroll = {};
        scroll.cbSize = sizeof(scroll);
        scroll.fMask = SIF_POS;
        return ::GetScrollInfo(tree->GetSafeHwnd(), SB_HORZ, &scroll) ? scroll.nPos : 0;
    };
    EXPECT_EQ(sideways(), 0) << "the tree is scrolled sideways";
    EXPECT_TRUE(PumpAsProgram([&] { return CountsFiles(2); })) << CountLine();

    // Another folder picked in the tree.
    view->GetFileTree().SetDispFolder(inner.c_str(), nullptr);
    ASSERT_TRUE(PumpAsProgram([&] { return ShowsFolder(inner) && grid->GetFileCount() == 3; }, 10000));
    EXPECT_NE(Title(frame).find(Lower(inner)), std::string::npos) << Title(frame);
    EXPECT_TRUE(PumpAsProgram([&] { return CountsFiles(3); })) << CountLine();
    EXPECT_TRUE(PumpAsProgram(selectedInView));
    EXPECT_EQ(sideways(), 0) << "the tree is scrolled sideways";
}

TEST_F(WhereTest, FirstClickOnAThumbnailStartsNoDragWhenTheMouseMovesOn)
{
    using namespace cbct_app_view_test;
    app.SetBCTCurrentView(0);
    Settle();
    app.m_nDragSource = -1;
    const int item = IndexOf(grid, b);
    ASSERT_GE(item, 0);
    MoveTo(grid->GetSafeHwnd(), grid->GetThumbnailRect(item, 0, 0).CenterPoint());
    Clicks(1);
    ASSERT_TRUE(PumpAsProgram([&] { return app.GetBCTCurrentView() == 1 && grid->IsItemSelected(item); }));
    Settle();
    EXPECT_NE(::GetCapture(), grid->GetSafeHwnd()) << "the release ended the press";
    // The mouse goes on, up over the frame's bars.
    MoveTo(frame->GetSafeHwnd(), POINT{300, 5});
    Settle(300);
    MoveTo(frame->GetSafeHwnd(), POINT{320, 8});
    Settle(300);
    EXPECT_EQ(app.m_nDragSource, -1) << "a drag started without a button held";
}

TEST_F(WhereTest, RealDoubleClickOpensAFolderItem)
{
    using namespace cbct_app_view_test;
    const int item = IndexOf(grid, inner);
    ASSERT_GE(item, 0) << "the grid lists the folder";
    app.SetBCTCurrentView(0);
    Settle();
    MoveTo(grid->GetSafeHwnd(), grid->GetThumbnailRect(item, 0, 0).CenterPoint());
    Clicks(2);
    EXPECT_TRUE(PumpAsProgram([&] { return ShowsFolder(inner) && grid->GetFileCount() == 3; }, 10000))
        << app.m_strLastDir;
}

TEST_F(WhereTest, FolderTreeIsPaintedAtOnceWhenThePaneChanges)
{
    using namespace cbct_app_view_test;
    CBCT_FileTree& tree = view->GetFileTree();
    ASSERT_TRUE(tree.IsWindowVisible());
    ASSERT_NE(tree.GetTreeCtrl(), nullptr);
    for (int pane : {1, 0, 1}) {
        Settle();
        app.SetBCTCurrentView(pane);
        RECT pending = {};
        for (HWND hwnd : {tree.GetSafeHwnd(), tree.GetTreeCtrl()->GetSafeHwnd()})
            EXPECT_FALSE(::GetUpdateRect(hwnd, &pending, FALSE))
                << "pane " << pane << ": the tree waits blank for its paint";
        EXPECT_TRUE(tree.IsWindowVisible());
    }
}
