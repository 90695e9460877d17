// Status changes carry the file list between the display pane's grid and the
// folder pane's grid: the application view's strip grid in the pane tree's
// folder column.
#include "BrowseFrameFixture.h"

#include "CBCT_FileData.h"

#include <fstream>

namespace {
namespace cbrowse_frame_status_test {

class BrowseStatusTest : public BrowseFrameTest {
protected:
    CBCT_ThumbnailWnd* FolderGrid()
    {
        CBrowseFolderPane* pane = dynamic_cast<CBrowseFolderPane*>(frame->GetAppView());
        return pane != nullptr ? pane->GetFolderGrid() : nullptr;
    }
    // Pictures in the folder, listed by the display pane's grid.
    void ListPictures(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            WriteJpeg(folder->File(name));
        CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
        grid->SetFolderInfo(folder->Path().c_str(), 0);
        ASSERT_EQ(grid->GetFileCount(), static_cast<int>(names.size()));
    }
    static std::vector<std::string> Selected(CBCT_ThumbnailWnd* grid)
    {
        CStringArray paths;
        grid->GetSelectedFiles(&paths);
        std::vector<std::string> names;
        for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
            const CString& path = paths[i];
            names.push_back(static_cast<const char*>(path.Mid(path.ReverseFind('\\') + 1)));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void Select(CBCT_ThumbnailWnd* grid, std::initializer_list<const char*> names)
    {
        CStringArray paths;
        for (const char* name : names)
            paths.Add(folder->File(name).c_str());
        grid->SetSelectedFiles(&paths, TRUE);
    }
};

}  // namespace cbrowse_frame_status_test
using cbrowse_frame_status_test::BrowseStatusTest;
}  // namespace

TEST_F(BrowseStatusTest, TheListMovesWithItsSelectionBetweenTheGrids)
{
    ASSERT_NE(FolderGrid(), nullptr);
    ASSERT_NE(FolderGrid()->GetSafeHwnd(), nullptr);
    Status(1, 0);
    ListPictures({"a.jpg", "b.jpg", "c.jpg"});
    Select(frame->GetDisplayGrid(), {"a.jpg", "c.jpg"});
    // Thumbnail list to single image: the folder pane's grid lists the
    // folder with the same selection; the display pane's grid is empty.
    Status(2, 0);
    EXPECT_EQ(frame->GetDisplayGrid()->GetFileCount(), 0);
    EXPECT_EQ(FolderGrid()->GetFileCount(), 3);
    EXPECT_EQ(CString(FolderGrid()->GetFolderPath()).CompareNoCase(folder->Path().c_str()), 0);
    EXPECT_EQ(Selected(FolderGrid()), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    // A different selection goes back to the thumbnail list.
    Select(FolderGrid(), {"b.jpg"});
    Status(1, 0);
    EXPECT_EQ(FolderGrid()->GetFileCount(), 0);
    EXPECT_EQ(frame->GetDisplayGrid()->GetFileCount(), 3);
    EXPECT_EQ(Selected(frame->GetDisplayGrid()), (std::vector<std::string>{"b.jpg"}));
    // Single image with a collection area to the list moves nothing.
    Status(0x102, 0);
    EXPECT_EQ(FolderGrid()->GetFileCount(), 0);
    Status(1, 0);
    EXPECT_EQ(frame->GetDisplayGrid()->GetFileCount(), 3);
}

TEST_F(BrowseStatusTest, ASearchResultMovesWithItsRecords)
{
    ASSERT_NE(FolderGrid(), nullptr);
    Status(1, 0);
    // A search result: paths without a shown folder, each with its record.
    CStringArray paths;
    for (const char* name : {"s1.jpg", "s2.jpg"}) {
        WriteJpeg(folder->File(name));
        paths.Add(folder->File(name).c_str());
    }
    CBCT_ThumbnailWnd* display = frame->GetDisplayGrid();
    display->SetFolderInfo(CString(), 0);
    display->AddFiles(&paths, 0);
    CBCT_FileData record;
    record.SetPath(paths[1]);
    record.m_strExposureTime = "1/250";
    display->SetBCTFileData(paths[1], &record, 0);
    Select(display, {"s2.jpg"});
    Status(4, 0);
    CBCT_ThumbnailWnd* grid = FolderGrid();
    EXPECT_EQ(display->GetFileCount(), 0);
    ASSERT_EQ(grid->GetFileCount(), 2);
    EXPECT_TRUE(CString(grid->GetFolderPath()).IsEmpty());
    EXPECT_EQ(Selected(grid), (std::vector<std::string>{"s2.jpg"}));
    CBCT_FileData moved;
    ASSERT_TRUE(grid->GetBCTFileData(&moved, paths[1]));
    EXPECT_STREQ(moved.m_strExposureTime, "1/250");
    // And back to the list, records and all.
    Status(1, 0);
    EXPECT_EQ(grid->GetFileCount(), 0);
    ASSERT_EQ(display->GetFileCount(), 2);
    CBCT_FileData back;
    ASSERT_TRUE(display->GetBCTFileData(&back, paths[1]));
    EXPECT_STREQ(back.m_strExposureTime, "1/250");
}
