// The grid's order of items by the application's sort key and direction,
// renames of one file and of batches (clashes, refused names, names
// changed elsewhere) and quarter turns of the thumbnails' angles.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "GridNotes.h"
#include "OvkNFileData.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_rename_test {

class RenameTest : public ThumbSectionFixture {
protected:
    void TearDown() override
    {
        TestApp().SetThumbSort(0, 1);
        ThumbSectionFixture::TearDown();
    }
    std::string Make(const std::string& name)
    {
        const std::string path = folder.File(name);
        EXPECT_TRUE(corvane_test::WriteWholeFile(path, "x", 1));
        return path;
    }
};

std::vector<std::string> Names(CBCT_ThumbnailWnd& g)
{
    std::vector<std::string> out;
    for (int i = 0; i < g.GetFileCount(); ++i)
        out.push_back(static_cast<const char*>(g.GetItemName(i)));
    return out;
}

struct Item {
    const char* name;
    bool folder;
    const char* date;  // "" for undated
    int classNo;
    int fileType;
};

// Items as the sort sees them: folders flagged, records with a date, a
// class and a type bit.
void Fill(CBCT_ThumbnailWnd& g, const std::vector<Item>& items)
{
    for (const Item& item : items) {
        CString path = CString("C:\\none\\") + item.name;
        OvkNFileData* record = g.AddFileItem(path, item.folder);
        ASSERT_NE(record, nullptr);
        if (item.folder)
            record->m_dwFlags |= 0x20;
        g.BCTLock();
        CBCT_FileData* data = g.GetBCTFileDataLocked(g.GetFileCount() - 1);
        ASSERT_NE(data, nullptr);
        data->m_nColorClass = item.classNo;
        data->m_nFileType = item.fileType;
        if (item.date[0] != 0) {
            int y, m, d;
            sscanf(item.date, "%d-%d-%d", &y, &m, &d);
            data->m_ShootDate.SetDateTime(y, m, d, 12, 0, 0);
            data->SetExifInfo(23, item.date);
        }
        g.BCTUnlock();
    }
}

}  // namespace cbct_thumb_rename_test
using cbct_thumb_rename_test::RenameTest;
}  // namespace

TEST_F(RenameTest, OrderByKeyAndDirection)
{
    using namespace cbct_thumb_rename_test;
    const std::vector<Item> items = {
        {"c.jpg", false, "2020-01-03", 8, 4},   {"a.tif", false, "", 2, 16}, {"dir", true, "", 128, 0},
        {"b.jpg", false, "2020-01-01", 128, 4}, {"e.bmp", false, "", 4, 32}, {"d.png", false, "2019-05-05", 2, 128},
    };
    struct Case {
        int key, direction;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0, 1, {"dir", "a.tif", "b.jpg", "c.jpg", "d.png", "e.bmp"}},
        {0, 0, {"dir", "e.bmp", "d.png", "c.jpg", "b.jpg", "a.tif"}},
        // Undated after dated ascending, before them descending.
        {1, 1, {"dir", "d.png", "b.jpg", "c.jpg", "a.tif", "e.bmp"}},
        {1, 0, {"dir", "e.bmp", "a.tif", "c.jpg", "b.jpg", "d.png"}},
        // Classes 2, 4, 8, then none; equal classes by name.
        {2, 1, {"dir", "a.tif", "d.png", "e.bmp", "c.jpg", "b.jpg"}},
        // Type bits: jpg 4, tif 16, bmp 32, png 128.
        {3, 1, {"dir", "b.jpg", "c.jpg", "a.tif", "e.bmp", "d.png"}},
    };
    for (const Case& c : cases) {
        GridInWindow w(600, 400, 0);
        Fill(w.grid, items);
        TestApp().SetThumbSort(c.key, c.direction);
        // The named key only becomes the grid's command: the application's
        // key decides.
        w.grid.InvokeSortCommand(c.key == 0 ? 2 : 0, TRUE);
        EXPECT_EQ(Names(w.grid), c.order) << "key " << c.key << " direction " << c.direction;
        EXPECT_EQ(w.grid.GetSortCommand(), c.key == 0 ? 2 : 0);
        for (int i = 0; i < w.grid.GetFileCount(); ++i)
            EXPECT_EQ(w.grid.GetFileData(i)->m_nIndex, i);
    }
}

// Names order by the library's weight table (punctuation, digits, letters
// without case) in the chosen direction, whether the items carry records
// or not; folders stay first.
TEST_F(RenameTest, NamesByTheWeightTableInEitherDirection)
{
    using namespace cbct_thumb_rename_test;
    const std::vector<Item> items = {{"b.jpg", false, "", 128, 4},
                                     {"_z.jpg", false, "", 128, 4},
                                     {"dir", true, "", 128, 0},
                                     {"a.jpg", false, "", 128, 4},
                                     {"9.jpg", false, "", 128, 4}};
    struct Case {
        bool records;
        int direction;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {true, 1, {"dir", "_z.jpg", "9.jpg", "a.jpg", "b.jpg"}},
        {true, 0, {"dir", "b.jpg", "a.jpg", "9.jpg", "_z.jpg"}},
        {false, 1, {"dir", "_z.jpg", "9.jpg", "a.jpg", "b.jpg"}},
        {false, 0, {"dir", "b.jpg", "a.jpg", "9.jpg", "_z.jpg"}},
    };
    for (const Case& c : cases) {
        GridInWindow w(600, 400, 0);
        Fill(w.grid, items);
        if (!c.records) {
            w.grid.LockList();
            for (int i = 0; i < w.grid.GetFileCount(); ++i) {
                OvkNFileData* record = w.grid.GetFileData(i);
                delete record->m_pAttached;
                record->m_pAttached = nullptr;
            }
            w.grid.UnlockList();
        }
        TestApp().SetThumbSort(0, c.direction);
        w.grid.InvokeSortCommand(0, TRUE);
        EXPECT_EQ(Names(w.grid), c.order) << "records " << c.records << " direction " << c.direction;
    }
}

// The initialisation centres the rename edit's text and switches tool tips
// on, whatever they were before.
TEST_F(RenameTest, InitialisationCentresTheEditAndTurnsTipsOn)
{
    for (int role : {0, 1}) {
        SCOPED_TRACE(role);
        HWND parent = MakeParentWindow(400, 300);
        CBCT_ThumbnailWnd grid;
        grid.SetThumbFeather(role);
        ASSERT_TRUE(grid.CreateGrid(CWnd::FromHandle(parent), 4660, FALSE));
        grid.EnableToolTips(FALSE);
        ASSERT_FALSE(grid.AreToolTipsEnabled());
        if (role == 0)
            grid.InitBCTThumb();
        else
            grid.InitNormalThumb();
        EXPECT_TRUE(grid.AreToolTipsEnabled());
        ASSERT_NE(grid.GetRenameEdit().GetSafeHwnd(), nullptr);
        EXPECT_NE(grid.GetRenameEdit().GetStyle() & ES_CENTER, 0u);
        grid.DestroyWindow();
        DestroyWindow(parent);
    }
}

TEST_F(RenameTest, RenameOneFile)
{
    const std::string a = Make("one.jpg");
    Make("taken.jpg");
    GridInWindow w(600, 400, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(g.AddFileItem(a.c_str(), FALSE), nullptr);
    EXPECT_EQ(g.UpdateFileName(0, "one.jpg"), 0);  // same name: nothing
    EXPECT_EQ(g.UpdateFileName(5, "x.jpg"), 0);    // no such item
    // Names that would leave the folder or name no file are refused
    // before any path is built.
    for (const char* bad : {"..", ".", "sub\\x.jpg", "..\\x.jpg", "c:x.jpg", "a/b.jpg", "a*b.jpg", "a?.jpg", ""}) {
        EXPECT_EQ(g.UpdateFileName(0, bad), 0) << bad;
        EXPECT_TRUE(corvane_test::PathExists(a)) << bad;
    }
    // Another file of that name stays untouched.
    EXPECT_EQ(g.UpdateFileName(0, "taken.jpg"), 1);
    EXPECT_TRUE(corvane_test::PathExists(a));
    EXPECT_STREQ(g.GetItemName(0), "one.jpg");
    // An extension differing in letter case only is the same extension.
    EXPECT_EQ(g.UpdateFileName(0, "two.JPG"), 1);
    EXPECT_FALSE(corvane_test::PathExists(a));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("two.JPG")));
    EXPECT_STREQ(g.GetItemName(0), "two.JPG");
    CBCT_FileData record;
    ASSERT_EQ(g.GetBCTFileData(&record, 0), 1);
    EXPECT_EQ(record.GetPath().CompareNoCase(folder.File("two.JPG").c_str()), 0);
    EXPECT_STREQ(record.m_strFileName, "two.JPG");
}

TEST_F(RenameTest, BatchRenameClashesAndRefusals)
{
    const std::string a = Make("a.jpg"), b = Make("b.jpg"), c = Make("c.jpg");
    Make("new.jpg");
    Make("new_1.jpg");
    GridInWindow w(600, 400, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    for (const std::string& p : {a, b, c})
        ASSERT_NE(g.AddFileItem(p.c_str(), FALSE), nullptr);
    TestApp().GetCollection(0).RemoveAll();
    TestApp().GetCollection(0).Add(a.c_str());
    CBCT_ThumbnailWnd::RenamePair pairs[3] = {
        {a.c_str(), "new.jpg"}, {b.c_str(), "new.jpg"}, {c.c_str(), "..\\up.jpg"}};
    CPtrArray array;
    for (auto& p : pairs)
        array.Add(&p);
    g.ChangeFileName(&array);
    EXPECT_STREQ(pairs[0].m_strNew, folder.File("new_2.jpg").c_str());
    EXPECT_STREQ(pairs[1].m_strNew, folder.File("new_3.jpg").c_str());
    EXPECT_STREQ(pairs[2].m_strNew, c.c_str());  // refused: keeps its name
    EXPECT_TRUE(corvane_test::PathExists(folder.File("new_2.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("new_3.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(c));
    EXPECT_FALSE(corvane_test::PathExists(folder.File("..\\up.jpg")));
    ASSERT_EQ(TestApp().GetCollection(0).GetSize(), 1);
    EXPECT_STREQ(TestApp().GetCollection(0)[0], folder.File("new_2.jpg").c_str());
    TestApp().GetCollection(0).RemoveAll();

    // Another grid follows names changed elsewhere, whichever form the new
    // name has; nothing is touched on disk.
    GridInWindow other(600, 400, 0, 0, 2);
    ASSERT_NE(other.grid.AddFileItem(folder.File("x.jpg").c_str(), FALSE), nullptr);
    ASSERT_NE(other.grid.AddFileItem(folder.File("y.jpg").c_str(), FALSE), nullptr);
    auto* p1 = new CBCT_ThumbnailWnd::RenamePair{folder.File("x.jpg").c_str(), "x2.jpg"};
    auto* p2 = new CBCT_ThumbnailWnd::RenamePair{folder.File("y.jpg").c_str(), folder.File("y2.jpg").c_str()};
    auto* p3 = new CBCT_ThumbnailWnd::RenamePair{folder.File("z.jpg").c_str(), "z2.jpg"};
    CPtrArray owned;
    owned.Add(p1);
    owned.Add(p2);
    owned.Add(p3);
    other.grid.ChangeDispFileName(&owned, 1);
    EXPECT_EQ(owned.GetSize(), 0);
    EXPECT_STREQ(other.grid.GetItemName(0), "x2.jpg");
    EXPECT_STREQ(other.grid.GetItemName(1), "y2.jpg");
    CBCT_FileData record;
    ASSERT_EQ(other.grid.GetBCTFileData(&record, 1), 1);
    EXPECT_STREQ(record.GetPath(), folder.File("y2.jpg").c_str());
}

TEST_F(RenameTest, QuarterTurns)
{
    GridInWindow w(600, 400, 3);
    CBCT_ThumbnailWnd& g = w.grid;
    g.Rotate90(-1, 1);  // nothing selected: nothing turns
    EXPECT_EQ(g.GetFileData(0)->m_nRotation, 0);
    for (int i = 0; i < 4; ++i)
        g.Rotate90(0, 1);
    EXPECT_EQ(g.GetFileData(0)->m_nRotation, 0);
    g.Rotate90(1, 1);
    g.Rotate90(1, 1);
    EXPECT_EQ(g.GetFileData(1)->m_nRotation, 180);
    g.Rotate90(1, 0);  // 270 from 180
    EXPECT_EQ(g.GetFileData(1)->m_nRotation, 90);
    g.Rotate90(9, 1);  // outside the items
    g.SelectIndex(2, 1);
    g.Rotate90(-1, 0);
    EXPECT_EQ(g.GetFileData(2)->m_nRotation, 270);
    EXPECT_EQ(g.GetSelectionChangeList().GetSize(), 1);
    EXPECT_EQ(g.GetSelectionChangeList().GetData(0)->m_nChange, 2);
}

// The in-place editor's commit renames through the grid: codes 3 and 6 go
// to the parent; a refused name reopens the editor and renames nothing.
TEST_F(RenameTest, EditorCommit)
{
    const std::string a = Make("e.jpg");
    GridInWindow w(600, 400, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(g.AddFileItem(a.c_str(), FALSE), nullptr);
    g.CheckSize();
    GridNotes notes(w.parent);
    const CPoint p = g.GetThumbnailRect(0, 0, 0).CenterPoint();
    SendMessageA(g.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(g.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    ASSERT_EQ(g.GetPressIndex(), 0);
    notes.Clear();
    SendMessageA(g.m_hWnd, OvkNGetNotifyMessage(), 9, reinterpret_cast<LPARAM>("..\\out.jpg"));
    EXPECT_TRUE(corvane_test::PathExists(a));
    EXPECT_EQ(notes.Count(3), 0);
    EXPECT_TRUE(IsWindowVisible(g.GetRenameEdit().m_hWnd));
    g.GetRenameEdit().Cancel();
    SendMessageA(g.m_hWnd, OvkNGetNotifyMessage(), 9, reinterpret_cast<LPARAM>("f.jpg"));
    EXPECT_TRUE(corvane_test::PathExists(folder.File("f.jpg")));
    EXPECT_FALSE(corvane_test::PathExists(a));
    EXPECT_EQ(notes.Count(3), 1);
    EXPECT_GE(notes.Count(6), 1);
    EXPECT_STREQ(g.GetItemName(0), "f.jpg");
}
