// The file-window base under the grid: folder forms, the update lock of
// nested file operations, and the right-button drop menu with its later
// file operation.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"

namespace {

using grid_test::LocalFolder;
using grid_test::Scene;

class FileWndBase : public catalogue_test::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    }
    void TearDown() override
    {
        OvkNFileWnd::SetDropMenuAnswer(-1);
        OleUninitialize();
        ServicesFixture::TearDown();
    }
    grid_test::DefaultAccesses accesses;
};

std::vector<std::pair<UINT, std::string>> g_menu;

// Reads the open popup menu's ids and texts, then closes it.
void CALLBACK ReadMenuAndClose(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND menuWindow = FindWindowA("#32768", nullptr);
    if (menuWindow == nullptr)
        return;
    KillTimer(nullptr, id);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        g_menu.emplace_back(GetMenuItemID(menu, i), text);
    }
    EndMenu();
}

TEST_F(FileWndBase, FolderFormsOfADriveAndOfAFolder)
{
    Scene s(300, 200);
    ASSERT_TRUE(s.grid.SetFolderName("C:", FALSE));
    EXPECT_EQ(std::string(s.grid.GetFolderPath()), "c:");
    EXPECT_EQ(std::string(s.grid.GetFolderSlash()), "c:\\");
    EXPECT_EQ(std::string(s.grid.GetFolderRoot()), "c:\\");
    EXPECT_FALSE(s.grid.SetFolderName("c:\\", FALSE));  // the same folder
    EXPECT_TRUE(s.grid.SetFolderName("c:\\", TRUE));
    ASSERT_TRUE(s.grid.SetFolderName("C:\\Windows\\", FALSE));
    EXPECT_EQ(std::string(s.grid.GetFolderPath()), "c:\\windows");
    EXPECT_EQ(std::string(s.grid.GetFolderSlash()), "c:\\windows\\");
    EXPECT_EQ(std::string(s.grid.GetFolderRoot()), "c:\\windows");
    EXPECT_EQ(std::string(s.grid.GetFolderRootOf()), "c:");  // the drive
}

TEST_F(FileWndBase, NestedFileOperationsRunTheDeferredUpdateAtTheOuterEnd)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    Scene s(600, 400);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    s.grid.StopFolderWatch(TRUE);
    s.log.Clear();
    s.grid.BeginFileOperation(4);
    s.grid.BeginFileOperation(4);
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 2);
    // A change while locked only marks the update as pending.
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 8, 6));
    s.grid.updates = 0;
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, 0);
    EXPECT_EQ(s.grid.updates, 0);
    EXPECT_TRUE(s.grid.IsUpdateDeferred());
    EXPECT_FALSE(s.grid.EndFileOperation(4));
    EXPECT_EQ(s.grid.updates, 0);
    EXPECT_EQ(s.grid.GetFileCount(), 1);
    EXPECT_TRUE(s.grid.EndFileOperation(4));
    EXPECT_EQ(s.grid.updates, 1);
    EXPECT_EQ(s.grid.GetFileCount(), 2);
    EXPECT_FALSE(s.grid.IsUpdateDeferred());
    // The parent saw 18, 38 twice and 39, 19 twice, in that order.
    std::vector<WPARAM> codes;
    for (const auto& c : s.log.codes)
        if (c.first == 18 || c.first == 19 || c.first == 38 || c.first == 39)
            codes.push_back(c.first);
    EXPECT_EQ(codes, (std::vector<WPARAM>{18, 38, 18, 38, 39, 19, 39, 19}));
}

TEST_F(FileWndBase, RightButtonDropMenuAndTheLaterCopy)
{
    LocalFolder from, to;
    ASSERT_TRUE(from.WriteBmp("dropped.bmp", 8, 6));
    Scene s(600, 400);
    ASSERT_TRUE(s.grid.SetFolder(to.Path().c_str(), TRUE, TRUE));
    s.grid.StopFolderWatch(TRUE);
    CStringArray files;
    files.Add(from.File("dropped.bmp").c_str());
    // Only copy allowed: copy, a separator and cancel; cancelling does
    // nothing.
    g_menu.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadMenuAndClose);
    EXPECT_EQ(s.grid.DropMenu(DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(10, 10), files, MK_RBUTTON), 0);
    KillTimer(nullptr, timer);
    ASSERT_EQ(g_menu.size(), 3u);
    EXPECT_EQ(g_menu[0].first, 1u);
    EXPECT_EQ(g_menu[0].second, "\x82\xb1\x82\xb1\x82\xc9\xba\xcb\xdf\xb0(&C)");
    EXPECT_EQ(g_menu[2].first, 0u);
    EXPECT_EQ(g_menu[2].second, "\xb7\xac\xdd\xbe\xd9");
    EXPECT_FALSE(s.grid.IsDropPending());
    // Copy chosen: the operation waits for code 57, which copies the file.
    OvkNFileWnd::SetDropMenuAnswer(1);
    EXPECT_EQ(s.grid.DropMenu(DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_MOVE, CPoint(10, 10), files, MK_RBUTTON),
              1);
    EXPECT_TRUE(s.grid.IsDropPending());
    EXPECT_EQ(grid_test::LowerPath(std::string(s.grid.GetDropFolder())), grid_test::LowerPath(to.Path()));
    corvane_test::DialogAnswerer yes(IDYES);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return !s.grid.IsDropPending(); }, 5000));
    EXPECT_NE(GetFileAttributesA(to.File("dropped.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(from.File("dropped.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
    s.Pump(200);
}

}  // namespace
