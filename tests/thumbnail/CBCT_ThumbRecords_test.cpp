// Record copies, image-pane numbers, collection bits, the selection and
// arrow-key moves (which never wrap).
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "CBCT_ThumbLoadThread.h"
#include "OvkNFileData.h"
#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_records_test {

class RecordsTest : public ThumbSectionFixture { };

CBCT_FileData Record(CBCT_ThumbnailWnd& g, const char* path)
{
    CBCT_FileData out;
    EXPECT_EQ(g.GetBCTFileData(&out, CString(path)), 1) << path;
    return out;
}

}  // namespace cbct_thumb_records_test
using cbct_thumb_records_test::RecordsTest;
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

// A comment or date changed in the property pane reaches the grid's record
// and, from a grid that is no collection, the grids of the collections the
// file is in; a collection grid passes nothing on.
TEST_F(RecordsTest, ExifChangesReachTheCollectionsOfTheFile)
{
    using namespace cbct_thumb_records_test;
    GridInWindow main(400, 300, 3);
    GridInWindow colA(400, 300, 0, 0, 2);
    GridInWindow colB(400, 300, 0, 0, 3);
    colA.grid.AddFileItem("C:\\none\\p0001.jpg", FALSE);
    colB.grid.AddFileItem("C:\\none\\p0001.jpg", FALSE);
    colB.grid.AddFileItem("C:\\none\\p0002.jpg", FALSE);
    main.grid.SetCollection("C:\\none\\p0001.jpg", 1);  // in A only

    main.grid.SetExifComment("c:\\NONE\\p0001.jpg", "first light");
    EXPECT_STREQ(Record(main.grid, "C:\\none\\p0001.jpg").GetExifInfo(24), "first light");
    EXPECT_STREQ(Record(colA.grid, "C:\\none\\p0001.jpg").GetExifInfo(24), "first light");
    EXPECT_STRNE(Record(colB.grid, "C:\\none\\p0001.jpg").GetExifInfo(24), "first light");  // not in B
    EXPECT_STRNE(Record(main.grid, "C:\\none\\p0002.jpg").GetExifInfo(24), "first light");

    COleDateTime date(2021, 7, 4, 9, 30, 0);
    main.grid.SetExifShootDate("C:\\none\\p0001.jpg", &date);
    EXPECT_EQ(Record(main.grid, "C:\\none\\p0001.jpg").m_ShootDate, date);
    EXPECT_EQ(Record(colA.grid, "C:\\none\\p0001.jpg").m_ShootDate, date);
    EXPECT_NE(Record(colB.grid, "C:\\none\\p0001.jpg").m_ShootDate, date);
    main.grid.SetExifShootDate("C:\\none\\p0001.jpg", nullptr);  // nothing, no crash

    // From the collection B grid the change stays there.
    colB.grid.SetCollection("C:\\none\\p0002.jpg", 1);
    colB.grid.SetExifComment("C:\\none\\p0002.jpg", "only here");
    EXPECT_STREQ(Record(colB.grid, "C:\\none\\p0002.jpg").GetExifInfo(24), "only here");
    EXPECT_STRNE(Record(main.grid, "C:\\none\\p0002.jpg").GetExifInfo(24), "only here");
}

// Records by path in bulk, the record with a thumbnail copy, the base's
// current item's record, and collection bits over lists of paths.
TEST_F(RecordsTest, RecordListsThumbnailCopiesAndCollectionLists)
{
    using namespace cbct_thumb_records_test;
    GridInWindow w(400, 300, 3);
    CBCT_ThumbnailWnd& g = w.grid;
    // Pairs of paths and records: unequal counts change nothing.
    CBCT_FileData blue, green;
    blue.m_nColorClass = 2;
    blue.m_strFileName = "p0000.jpg";
    green.m_nColorClass = 8;
    green.m_strFileName = "p0002.jpg";
    CStringArray two;
    two.Add("C:\\none\\p0000.jpg");
    two.Add("C:\\none\\p0002.jpg");
    CPtrArray one;
    one.Add(&blue);
    g.SetBCTFileData(&two, &one);
    EXPECT_NE(Record(g, "C:\\none\\p0000.jpg").m_nColorClass, 2);
    one.Add(&green);
    g.SetBCTFileData(&two, &one);
    EXPECT_EQ(Record(g, "C:\\none\\p0000.jpg").m_nColorClass, 2);
    EXPECT_EQ(Record(g, "C:\\none\\p0002.jpg").m_nColorClass, 8);

    // A path the grid does not hold is read from the file.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("outside.jpg"), "not a picture", 13));
    CStringArray asked;
    asked.Add("C:\\none\\p0002.jpg");
    asked.Add(folder.File("outside.jpg").c_str());
    CPtrArray records;
    EXPECT_EQ(g.GetBCTFileData(&records, &asked), 1);
    ASSERT_EQ(records.GetSize(), 2);
    EXPECT_EQ(static_cast<CBCT_FileData*>(records[0])->m_nColorClass, 8);
    EXPECT_STREQ(static_cast<CBCT_FileData*>(records[1])->m_strFileName, "outside.jpg");
    EXPECT_STREQ(static_cast<CBCT_FileData*>(records[1])->GetPath(), folder.File("outside.jpg").c_str());
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        delete static_cast<CBCT_FileData*>(records[i]);

    // The thumbnail copy is the caller's and leaves the item's own alone.
    OvkZTccb* t = OvkXCreateImageBuffer(6, 4);
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> px(24, 0xFF123456u);
    ASSERT_EQ(t->WriteRect(OvkZRect(0, 0, 6, 4), OvkZRect(0, 0, 6, 4), px.data(), OvkZArraySize(6, 4)), 0);
    g.LockList();
    g.GetFileData(1)->m_pThumbnail = t;
    g.UnlockList();
    CBCT_FileData out;
    EXPECT_EQ(g.GetBCTFileDataAndTccb(&out, 7), nullptr);
    EXPECT_EQ(g.GetBCTFileDataAndTccb(nullptr, 1), nullptr);
    EXPECT_EQ(g.GetBCTFileDataAndTccb(&out, -1), nullptr);  // no current item
    EXPECT_EQ(g.GetBCTFileDataAndTccb(&out, CString("C:\\none\\p0009.jpg")), nullptr);
    OvkZTccb* copy = g.GetBCTFileDataAndTccb(&out, CString("c:\\none\\P0001.JPG"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, t);
    EXPECT_STREQ(out.m_strFileName, "p0001.jpg");
    EXPECT_EQ(copy->GetRect().right - copy->GetRect().left, 6);
    EXPECT_EQ(copy->GetRect().bottom - copy->GetRect().top, 4);
    uint32_t pixel = 0;
    ASSERT_EQ(copy->ReadRect(OvkZRect(5, 3, 6, 4), OvkZRect(0, 0, 1, 1), &pixel, OvkZArraySize(1, 1)), 0);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x123456u);
    (void)copy->GetSection()->DeleteTccb(copy);

    EXPECT_EQ(g.GetSelectedNFileData(), nullptr);
    g.SelectIndex(2, 1);
    ASSERT_NE(g.GetSelectedNFileData(), nullptr);
    EXPECT_STREQ(g.GetSelectedNFileData()->m_strPath, "C:\\none\\p0002.jpg");
    EXPECT_EQ(g.GetSelectedIndex(), 2);

    // Collection lists: adding twice changes the word once; removing from
    // files not in the collection changes nothing.
    CStringArray all;
    for (int i = 0; i < 3; ++i) {
        CString path;
        path.Format("C:\\none\\p%04d.jpg", i);
        all.Add(path);
    }
    g.AddCollection(&two, 2);
    g.AddCollection(&two, 2);
    EXPECT_EQ(Record(g, "C:\\none\\p0000.jpg").m_nCollection, 2);
    EXPECT_EQ(Record(g, "C:\\none\\p0001.jpg").m_nCollection, 0);
    g.DeleteCollection(&all, 1);
    EXPECT_EQ(Record(g, "C:\\none\\p0002.jpg").m_nCollection, 2);
    g.DeleteCollection(&all, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Record(g, all[i]).m_nCollection, 0) << i;
}

// Selection without folders, all files, the selected-file test, and a
// selected file that went: the grid lists its folder again once and
// selects the others again.
TEST_F(RecordsTest, SelectionWithoutFoldersAndAFileThatWent)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.jpg"), "x", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("b.jpg"), "x", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("c.jpg"), "x", 1));
    CreateDirectoryA(folder.File("sub").c_str(), nullptr);
    GridInWindow w(400, 300, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderInfo(folder.Path().c_str(), 0);  // the mode word lists the sub-folder
    ASSERT_EQ(g.GetFileCount(), 4);
    EXPECT_EQ(g.IsSelectedFile(1), 0);
    CStringArray all;
    EXPECT_EQ(g.GetAllFilesOnly(&all), 3);
    for (int i = 0; i < g.GetFileCount(); ++i)
        if (g.GetItemName(i) == "sub")
            g.SetSelected(i, 1);
    EXPECT_EQ(g.IsSelectedFile(1), 1);
    EXPECT_EQ(g.IsSelectedFile(0), 0);  // a folder only
    CStringArray only;
    EXPECT_EQ(g.GetSelectedFilesOnly(&only), 0);
    for (int i = 0; i < g.GetFileCount(); ++i)
        g.SetSelected(i, 1);
    EXPECT_EQ(g.IsSelectedFile(0), 1);
    EXPECT_EQ(g.GetSelectedFilesOnly(&only), 3);
    CStringArray with;
    EXPECT_EQ(g.GetSelectedFiles(&with), 4);

    // The worker may hold the file open for a moment (reading its Exif
    // values): the deletion is tried again until it is taken, and the file
    // goes when the worker lets go of it.
    bool deleted = false;
    for (int tries = 0; tries < 200 && !deleted; ++tries) {
        deleted = DeleteFileA(folder.File("b.jpg").c_str()) != FALSE;
        if (!deleted)
            Sleep(25);
    }
    ASSERT_TRUE(deleted);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return !corvane_test::PathExists(folder.File("b.jpg")); }, 5000));
    CStringArray after;
    EXPECT_EQ(g.GetSelectedFilesOnly(&after), 2);
    EXPECT_EQ(g.GetFileCount(), 3);  // listed again without b
    int selected = 0;
    for (int i = 0; i < g.GetFileCount(); ++i)
        selected += g.IsSelected(i) ? 1 : 0;
    EXPECT_EQ(selected, 2);  // a and c again
}

// Tips name folder items only while the name line is hidden; Shift under
// the cursor posts a mouse move with MK_SHIFT at the point given.
TEST_F(RecordsTest, FolderTipsAndShiftFollowsTheHover)
{
    TestApp().SetModeForTest(0, 0x3C);  // no name line
    GridInWindow w(400, 300, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    CreateDirectoryA(folder.File("Holiday").c_str(), nullptr);
    g.AddFileItem(folder.File("a.jpg").c_str(), FALSE);
    g.AddFileItem(folder.File("Holiday").c_str(), TRUE);
    g.CheckSize();
    for (int i = 0; i < 2; ++i) {
        const CRect r = g.GetItemRect(i);
        TOOLINFOA info = {};
        info.cbSize = sizeof info;
        const INT_PTR hit = g.OnToolHitTest(r.CenterPoint(), &info);
        if (i == 0) {
            EXPECT_EQ(hit, -1);
        } else {
            ASSERT_EQ(hit, 1);
            EXPECT_STREQ(info.lpszText, "Holiday");
        }
    }
    TestApp().SetModeForTest(0, 0x3E);  // the name line shows it
    TOOLINFOA info = {};
    info.cbSize = sizeof info;
    EXPECT_EQ(g.OnToolHitTest(g.GetItemRect(1).CenterPoint(), &info), -1);

    MSG msg;
    while (PeekMessageA(&msg, g.GetSafeHwnd(), WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    g.SendMessage(0x47C, 'A', MAKELPARAM(5, 6));
    EXPECT_FALSE(PeekMessageA(&msg, g.GetSafeHwnd(), WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    g.SendMessage(0x49E, VK_SHIFT, MAKELPARAM(5, 6));
    ASSERT_TRUE(PeekMessageA(&msg, g.GetSafeHwnd(), WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MK_SHIFT));
    EXPECT_EQ(msg.lParam, MAKELPARAM(5, 6));
}

// The worker is held and let go again; letting it go lists the folder
// again and starts the work of the new listing.
TEST_F(RecordsTest, WorkerHeldAndLetGo)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.jpg"), "x", 1));
    GridInWindow w(400, 300, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    ASSERT_NE(g.GetThumbThread(), nullptr);
    g.SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return g.GetThumbThread()->WaitIdle(FALSE) != FALSE; }));
    g.PouseCurrentJobs();
    EXPECT_TRUE(g.GetThumbThread()->IsInterrupted());
    g.PouseCurrentJobs();  // already held: nothing more
    EXPECT_TRUE(g.GetThumbThread()->IsInterrupted());
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("b.jpg"), "x", 1));
    g.StartCurrentJobs();
    EXPECT_EQ(g.GetFileCount(), 2);
    EXPECT_FALSE(g.GetThumbThread()->IsInterrupted());
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return g.GetThumbThread()->WaitIdle(FALSE) != FALSE; }));
}
