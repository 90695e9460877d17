// Listing a folder: shown types and raw-only display, hidden files and
// shortcuts left out, a deleted file withdrawn on refresh, collection grids
// adding and removing by path, and the codes the parent receives.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"
#include "ThumbTestSupport.h"

namespace {

std::vector<std::pair<WPARAM, LPARAM>> g_codes;
WNDPROC g_previous = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == OvkNGetNotifyMessage())
        g_codes.push_back({wParam, lParam});
    return CallWindowProcA(g_previous, hwnd, message, wParam, lParam);
}

class ListTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        g_codes.clear();
        TestApp().GetOptionData().m_nDisplayFileType = 1023;
        TestApp().SetRawDisp(0);
    }
    void TearDown() override
    {
        TestApp().SetRawDisp(0);
        ThumbSectionFixture::TearDown();
    }
    void Touch(const std::string& name) { ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(name), "x", 1)); }
    void Record(HWND parent)
    {
        g_previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc)));
    }
    static std::vector<std::string> Names(CBCT_ThumbnailWnd& g)
    {
        std::vector<std::string> out;
        for (int i = 0; i < g.GetFileCount(); ++i)
            out.push_back(std::string(g.GetItemName(i)));
        return out;
    }
    static int Count(WPARAM code)
    {
        int n = 0;
        for (const auto& c : g_codes)
            n += c.first == code;
        return n;
    }
};

}  // namespace

TEST_F(ListTest, ShownTypesHiddenAndShortcuts)
{
    for (const char* name : {"a.jpg", "b.TIF", "c.trf", "d.txt", "e.png", "f.lnk", "g.tef"})
        Touch(name);
    Touch("h.jpg");
    SetFileAttributesA(folder.File("h.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA(folder.File("sub").c_str(), nullptr);
    GridInWindow w(400, 300, 0);
    Record(w.parent);
    w.grid.SetFolderInfo(folder.Path().c_str(), 0);
    std::vector<std::string> names = Names(w.grid);
    std::sort(names.begin(), names.end());
    // The mode word (0xFE) lists sub-folders as items.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.TIF", "c.trf", "e.png", "g.tef", "sub"}));
    EXPECT_EQ(w.grid.GetFolderCount().folders, 1);
    EXPECT_EQ(w.grid.GetFolderCount().images, 5);
    ASSERT_EQ(Count(4), 1);
    EXPECT_EQ(Count(100), 1);
    // Only JPEG and PNG shown.
    TestApp().GetOptionData().m_nDisplayFileType = 4 | 128;
    w.grid.UpdateFiles(0);
    names = Names(w.grid);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "e.png", "sub"}));
    // Raw-only display.
    TestApp().GetOptionData().m_nDisplayFileType = 1023;
    TestApp().SetRawDisp(1);
    w.grid.UpdateFiles(0);
    names = Names(w.grid);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c.trf", "sub"}));
    TestApp().SetRawDisp(0);
    // A deleted file is withdrawn at the next refresh.
    DeleteFileA(folder.File("a.jpg").c_str());
    w.grid.UpdateFiles(1);
    EXPECT_EQ(w.grid.GetFileCount(), 5);
    EXPECT_EQ(Count(100), 4);
    SetWindowLongPtrA(w.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}

// A collection grid adds by path (duplicates skipped, missing files
// refused) and removes by path or all at once.
TEST_F(ListTest, CollectionAddAndDelete)
{
    Touch("a.jpg");
    Touch("b.jpg");
    GridInWindow w(400, 300, 0, 0, 2);
    Record(w.parent);
    CStringArray paths;
    paths.Add(folder.File("a.jpg").c_str());
    paths.Add(folder.File("b.jpg").c_str());
    paths.Add(folder.File("missing.jpg").c_str());
    w.grid.AddFiles(&paths, 1);
    EXPECT_EQ(w.grid.GetFileCount(), 2);
    w.grid.AddFiles(&paths, 1);
    EXPECT_EQ(w.grid.GetFileCount(), 2);
    CStringArray one;
    one.Add(folder.File("A.JPG").c_str());
    w.grid.DeleteFiles(&one, 0);
    ASSERT_EQ(w.grid.GetFileCount(), 1);
    EXPECT_STREQ(w.grid.GetItemName(0), "b.jpg");
    w.grid.LockList();
    EXPECT_EQ(w.grid.GetFileData(0)->m_nIndex, 0);
    w.grid.UnlockList();
    w.grid.DeleteFiles(nullptr, 0);
    EXPECT_EQ(w.grid.GetFileCount(), 0);
    EXPECT_EQ(Count(100), 4);
    SetWindowLongPtrA(w.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}

// While the grid is locked its notifications are ignored; item 0 of code
// 33 is accepted.
TEST_F(ListTest, LockedGridIgnoresNotifications)
{
    GridInWindow w(400, 300, 1);
    Record(w.parent);
    w.grid.BCTLock();
    w.grid.SendMessage(OvkNGetNotifyMessage(), 12, 0);
    w.grid.BCTUnlock();
    EXPECT_EQ(Count(12), 0);
    w.grid.SendMessage(OvkNGetNotifyMessage(), 12, 0);
    EXPECT_EQ(Count(12), 1);
    EXPECT_EQ(w.grid.SendMessage(OvkNGetNotifyMessage(), 33, 0), 0);
    SetWindowLongPtrA(w.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}
