// Record copies, image-pane numbers, collection bits, the selection and
// arrow-key moves (which never wrap).
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "OvkNFileData.h"
#include "ThumbTestSupport.h"

namespace {

class RecordsTest : public ThumbSectionFixture { };

}  // namespace

TEST_F(RecordsTest, RecordsPanesAndCollections)
{
    GridInWindow w(400, 300, 3);
    CBCT_ThumbnailWnd& g = w.grid;
    CBCT_FileData copy;
    EXPECT_EQ(g.GetBCTFileData(&copy, -1), 0);  // no current item
    EXPECT_EQ(g.GetBCTFileData(&copy, 7), 0);
    ASSERT_EQ(g.GetBCTFileData(&copy, 1), 1);
    EXPECT_STREQ(copy.m_strFileName, "p0001.jpg");
    copy.m_nColorClass = 4;
    g.SetBCTFileData("C:\\NONE\\P0001.JPG", &copy, 0);
    CBCT_FileData back;
    ASSERT_EQ(g.GetBCTFileData(&back, CString("c:\\none\\p0001.jpg")), 1);
    EXPECT_EQ(back.m_nColorClass, 4);
    EXPECT_EQ(g.FindClassOf("p0001.jpg"), 4);

    g.SetImageNum("c:\\none\\p0002.jpg", 2, -1);
    g.SetImageNum("c:\\none\\p0002.jpg", 3, 1);  // expected pane differs: kept
    ASSERT_EQ(g.GetBCTFileData(&back, 2), 1);
    EXPECT_EQ(back.m_nLightBoxSlot, 2);

    g.SetCollection("c:\\none\\p0000.jpg", 1);
    g.AddCollection("c:\\none\\p0000.jpg", 2);
    ASSERT_EQ(g.GetBCTFileData(&back, 0), 1);
    EXPECT_EQ(back.m_nCollection, 3);
    g.DeleteCollection("c:\\none\\p0000.jpg", 1);
    ASSERT_EQ(g.GetBCTFileData(&back, 0), 1);
    EXPECT_EQ(back.m_nCollection, 2);
    g.RemoveCollectionData(2);
    ASSERT_EQ(g.GetBCTFileData(&back, 0), 1);
    EXPECT_EQ(back.m_nCollection, 0);
}

// Selected files that no longer exist are left out.
TEST_F(RecordsTest, SelectedFiles)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.jpg"), "x", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("b.jpg"), "x", 1));
    CBCT_ThumbnailWnd g;
    g.AddFileItem(folder.File("a.jpg").c_str(), FALSE);
    g.AddFileItem(folder.File("gone.jpg").c_str(), FALSE);
    g.AddFileItem(folder.File("b.jpg").c_str(), FALSE);
    for (int i = 0; i < 3; ++i)
        g.SetSelected(i, 1);
    CStringArray paths;
    EXPECT_EQ(g.GetSelectedFiles(&paths), 2);
    EXPECT_EQ(g.GetSelectItemCount(), 3);
    EXPECT_EQ(g.GetSelectedFiles(nullptr), 0);
}

// Arrow keys move within the row and column and never wrap; the first key
// without a current item selects item 0.
TEST_F(RecordsTest, ArrowKeysNeverWrap)
{
    TestApp().SetModeForTest(0, 0x06);  // 120 x 150 cells
    GridInWindow w(506, 500, 10);       // four columns, three rows, no scroll bar
    CBCT_ThumbnailWnd& g = w.grid;
    ASSERT_EQ(g.GetColumns(), 4);
    EXPECT_TRUE(g.MoveByArrow(VK_RIGHT));
    EXPECT_EQ(g.GetFocusItem(), 0);
    struct Step {
        UINT key;
        int index;
    };
    const Step kSteps[] = {{VK_LEFT, 0},  {VK_UP, 0},   {VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 3},
                           {VK_RIGHT, 3}, {VK_DOWN, 7}, {VK_DOWN, 7},  {VK_LEFT, 6},  {VK_UP, 2},
                           {VK_DOWN, 6},  {VK_LEFT, 5}, {VK_LEFT, 4},  {VK_LEFT, 4},  {VK_DOWN, 8}};
    for (const Step& s : kSteps) {
        EXPECT_TRUE(g.MoveByArrow(s.key));
        EXPECT_EQ(g.GetFocusItem(), s.index) << "key " << s.key;
        EXPECT_EQ(g.GetSelectItemCount(), 1);
        EXPECT_EQ(g.IsSelected(s.index), 1);
    }
    EXPECT_FALSE(g.MoveByArrow(VK_HOME));
}
