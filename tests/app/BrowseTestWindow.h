#ifndef CORVANE_TESTS_BROWSETESTWINDOW_H
#define CORVANE_TESTS_BROWSETESTWINDOW_H
// The real browse window of the application tests: opened on a folder,
// with its application view and display grid, and a grid's items found and
// selected by path (interface thread; the list lock is taken for each);
// ShownBrowseWindowTest, the fixture of the tests that drive it shown at a
// fixed place and size with real input.
#include <string>

#include <gtest/gtest.h>

#include "../base/EngineHost.h"
#include "AppTestApp.h"
#include "ProgramInput.h"
#include "TestSupport.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "OvkNFileData.h"
#include "WindowTestSupport.h"

namespace app_test {

// The item of a path (letter case and a trailing backslash ignored), -1
// when not listed.
inline int IndexOf(CBCT_ThumbnailWnd* grid, const std::string& path)
{
    int found = -1;
    grid->LockList();
    for (int i = 0; i < grid->GetFileCount() && found < 0; ++i) {
        CString itemPath = grid->GetFileData(i)->m_strPath;
        itemPath.TrimRight('\\');
        if (itemPath.CompareNoCase(path.c_str()) == 0)
            found = i;
    }
    grid->UnlockList();
    return found;
}

// Marks the item alone as selected (-1: none), as the property pane and the
// panes read the selection.
inline void SelectOnly(CBCT_ThumbnailWnd* grid, int index)
{
    grid->LockList();
    for (int i = 0; i < grid->GetFileCount(); ++i)
        grid->GetFileData(i)->m_bSelected = i == index;
    grid->UnlockList();
}

// Opens the browse window on the folder (the application's last folder,
// whose old value goes to *savedLastDir) and waits until the display grid
// lists the two files.
struct BrowseWindow {
    CBrowseFrame* frame = nullptr;
    CBCT_ApplicationView* view = nullptr;
    CBCT_ThumbnailWnd* grid = nullptr;
};

inline void OpenBrowseWindow(AppTestApp& app, const std::string& folder, const std::string& a, const std::string& b,
                             CString* savedLastDir, BrowseWindow* out)
{
    *savedLastDir = app.m_strLastDir;
    app.m_strLastDir = folder.c_str();
    ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
    out->frame = dynamic_cast<CBrowseFrame*>(app.GetBrowseWnd());
    ASSERT_NE(out->frame, nullptr);
    out->view = dynamic_cast<CBCT_ApplicationView*>(out->frame->GetAppView());
    ASSERT_NE(out->view, nullptr);
    out->grid = out->frame->GetDisplayGrid();
    ASSERT_NE(out->grid, nullptr);
    CBCT_ThumbnailWnd* grid = out->grid;
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return IndexOf(grid, a) >= 0 && IndexOf(grid, b) >= 0; }, 10000));
}

// A test of the real browse window shown as a person sees it: the engine
// started, the application's settings reset, the window opened by
// ShowBrowseWindow at the top left of the screen at 1100 x 800 and in the
// foreground; closed again, with the settings and the last folder as they
// were, after the test.
class ShownBrowseWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        ASSERT_TRUE(host.Ready());
        app.ResetSettingsForTest();
    }
    void TearDown() override
    {
        if (app.GetBrowseWnd() != nullptr)
            app.GetBrowseWnd()->SendMessage(WM_CLOSE);
        Settle();
        app.m_nDragSource = -1;
        app.ResetSettingsForTest();
        if (opened)
            app.m_strLastDir = lastDir;
    }
    // Opens the browse window on the folder (waiting until its grid lists
    // a and b) and shows it; callers ASSERT_NO_FATAL_FAILURE it.
    void ShowBrowseWindow(const std::string& folder, const std::string& a, const std::string& b)
    {
        BrowseWindow window;
        opened = true;
        ASSERT_NO_FATAL_FAILURE(OpenBrowseWindow(app, folder, a, b, &lastDir, &window));
        frame = window.frame;
        view = window.view;
        grid = window.grid;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1100, 800, TRUE);
        frame->SetForegroundWindow();
        Settle(300);
    }

    EngineHost host;
    AppTestApp& app = TestApp();
    corvane_test::TempFolder root;
    CString lastDir;
    bool opened = false;
    CBrowseFrame* frame = nullptr;
    CBCT_ApplicationView* view = nullptr;
    CBCT_ThumbnailWnd* grid = nullptr;
};

}  // namespace app_test

#endif
