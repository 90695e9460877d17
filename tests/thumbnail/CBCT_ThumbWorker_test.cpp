// The grid's side of its worker: image panes filled from the selection (at
// most the light box's four), the grid's commands, the current pane taken
// at focus, waiting for a listing, thumbnails made again (with the sides of
// a turned picture exchanged) and a size change across the small and large
// sizes making every thumbnail again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CBCT_FileData.h"
#include "CBCT_ThumbLoadThread.h"
#include "OvkNFileData.h"
#include "OvkZTccb.h"
#include "ThumbTestSupport.h"
#include "ThumbnailPictures.h"

namespace {
namespace cbct_thumb_worker_test {

class RecordingPanes : public CBCT_ThumbnailWnd::ImagePanes {
public:
    int current = 0;
    std::vector<int> pinned;
    std::vector<std::pair<int, std::string>> shown;
    int GetCurrentImage() override { return current; }
    BOOL IsPinned(int pane) override
    {
        for (int p : pinned)
            if (p == pane)
                return TRUE;
        return FALSE;
    }
    void DisplayImage(int pane, CString path, CBCT_FileData*) override
    {
        shown.push_back({pane, static_cast<const char*>(path)});
    }
};

// Pumps messages until the grid has finished count thumbnails or the time
// is up.
void PumpUntilFinished(CBCT_ThumbnailWnd& grid, int count, DWORD ms = 20000)
{
    const DWORD until = GetTickCount() + ms;
    while (grid.GetFinishedThumbnails() < count && GetTickCount() < until) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

class GridWorker : public ThumbSectionFixture {
protected:
    void SelectAll(CBCT_ThumbnailWnd& grid)
    {
        for (int i = 0; i < grid.GetFileCount(); ++i)
            grid.SetSelected(i, 1);
    }
};

TEST_F(GridWorker, ImagePanesTakeAtMostTheLightBoxFour)
{
    RecordingPanes panes;
    CBCT_ThumbnailWnd::SetImagePanes(&panes);
    const struct {
        int status, current;
        std::vector<int> pinned;
        std::vector<int> expected;
    } cases[] = {
        // Without the pane-count bits the four light-box panes, never the
        // view image and the full screen beyond them.
        {0x201 & ~0x200, 0, {}, {0, 1, 2, 3}},
        {0x401, 0, {}, {0, 1, 2, 3}},
        {0x201, 0, {}, {0, 1}},
        {0x401, 1, {2}, {1, 3}},
        {0x401, 3, {}, {3}},
        {0x401, 0, {0, 1, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TestApp().SetStatusForTest(c.status);
        panes.current = c.current;
        panes.pinned = c.pinned;
        panes.shown.clear();
        GridInWindow g(600, 400, 6);
        SelectAll(g.grid);
        g.grid.AddVLBImage();
        std::vector<int> got;
        for (const auto& s : panes.shown)
            got.push_back(s.first);
        EXPECT_EQ(got, c.expected);
        if (!panes.shown.empty()) {
            EXPECT_NE(panes.shown[0].second.find("p000"), std::string::npos);
        }
    }
    CBCT_ThumbnailWnd::SetImagePanes(nullptr);
}

TEST_F(GridWorker, CommandsSortClassAndShowPanes)
{
    RecordingPanes panes;
    CBCT_ThumbnailWnd::SetImagePanes(&panes);
    TestApp().SetStatusForTest(0x401);
    GridInWindow g(600, 400, 2);
    SelectAll(g.grid);
    EXPECT_TRUE(g.grid.OnCmdMsg(50077, 0, nullptr, nullptr));
    EXPECT_EQ(panes.shown.size(), 2u);
    TestApp().SetThumbSort(0, 1);
    EXPECT_TRUE(g.grid.OnCmdMsg(50067, 0, nullptr, nullptr));
    int type = -1, direction = -1;
    TestApp().GetThumbSort(type, direction);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(direction, 1);
    EXPECT_TRUE(g.grid.OnCmdMsg(50070, 0, nullptr, nullptr));
    TestApp().GetThumbSort(type, direction);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(direction, 0);
    // Forwarded commands are taken even without a browse frame.
    EXPECT_TRUE(g.grid.OnCmdMsg(50043, 0, nullptr, nullptr));
    // Update notifications and unknown ids go to the base.
    EXPECT_FALSE(g.grid.OnCmdMsg(50077, -1, nullptr, nullptr));
    EXPECT_FALSE(g.grid.OnCmdMsg(12345, 0, nullptr, nullptr));
    CBCT_ThumbnailWnd::SetImagePanes(nullptr);
}

TEST_F(GridWorker, FocusMakesTheGridTheCurrentPane)
{
    const struct {
        int role, pane;
    } cases[] = {{0, 1}, {1, 5}, {2, 2}, {3, 3}, {4, 9}, {5, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        TestApp().SetBCTCurrentView(9);
        GridInWindow g(300, 300, 1, 0, c.role);
        g.grid.SendMessage(WM_SETFOCUS, 0, 0);
        EXPECT_EQ(TestApp().GetBCTCurrentView(), c.pane);
    }
}

TEST_F(GridWorker, ThumbnailsMadeAgainExchangeTheSidesOfATurnedPicture)
{
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("a.bmp"), 64, 32, 0x336699));
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("b.bmp"), 40, 30, 0x996633));
    GridInWindow g(600, 400, 0);
    g.grid.SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_EQ(g.grid.GetFileCount(), 2);
    PumpUntilFinished(g.grid, 2);
    ASSERT_EQ(g.grid.GetFinishedThumbnails(), 2);
    // The picture is turned on disk; its item's sides follow.
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("a.bmp"), 32, 64, 0x336699));
    int index = -1;
    g.grid.LockList();
    for (int i = 0; i < 2; ++i)
        if (g.grid.GetFileData(i)->m_strPath.Find("a.bmp") >= 0)
            index = i;
    ASSERT_GE(index, 0);
    OvkNFileData* record = g.grid.GetFileData(index);
    record->m_rcImage = RECT{0, 0, 64, 32};
    CBCT_FileData* data = g.grid.GetBCTFileDataLocked(index);
    ASSERT_NE(data, nullptr);
    data->m_nWidth = 64;
    data->m_nHeight = 32;
    g.grid.UnlockList();
    CStringArray paths;
    paths.Add(folder.File("a.bmp").c_str());
    const int swaps[] = {1};
    g.grid.UpdateThumbnails(&paths, swaps);
    PumpUntilFinished(g.grid, 3);
    EXPECT_EQ(g.grid.GetFinishedThumbnails(), 3);
    g.grid.LockList();
    EXPECT_EQ(record->m_rcImage.right, 32);
    EXPECT_EQ(record->m_rcImage.bottom, 64);
    EXPECT_EQ(data->m_nWidth, 32);
    EXPECT_EQ(data->m_nHeight, 64);
    EXPECT_EQ(data->m_strDisplay[21], "32 x 64");
    ASSERT_NE(record->m_pThumbnail, nullptr);
    EXPECT_LT(record->m_pThumbnail->GetRect().Width(), record->m_pThumbnail->GetRect().Height());
    g.grid.UnlockList();
}

TEST_F(GridWorker, SizeChangeAcrossTheLargeSizesMakesThumbnailsAgain)
{
    ASSERT_TRUE(thumb_test::WriteBmp(folder.File("a.bmp"), 64, 48, 0x336699));
    GridInWindow g(800, 600, 0);
    g.grid.SetFolderInfo(folder.Path().c_str(), 0);
    PumpUntilFinished(g.grid, 1);
    ASSERT_EQ(g.grid.GetFinishedThumbnails(), 1);
    EXPECT_EQ(g.grid.GetThumbThread()->m_nThumbSize, 0);
    // 0 to 2: the same resolution, nothing made again.
    g.grid.SetBCTThumbSize(2, 1);
    EXPECT_EQ(g.grid.GetThumbThread()->m_nThumbSize, 2);
    PumpUntilFinished(g.grid, 2, 500);
    EXPECT_EQ(g.grid.GetFinishedThumbnails(), 1);
    // 2 to 3: the folder is read again at the large resolution.
    g.grid.SetBCTThumbSize(3, 1);
    PumpUntilFinished(g.grid, 2);
    EXPECT_EQ(g.grid.GetFinishedThumbnails(), 2);
}

}  // namespace cbct_thumb_worker_test
}  // namespace
