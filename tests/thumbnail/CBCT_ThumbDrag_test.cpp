// Drops on the grid with built data: collections take paths (once each,
// moving between collections unless Ctrl is down), folder grids copy or
// move on disk (Ctrl copies on an item and on the background alike), the
// moved files' classes land in the target's class file, the right-button
// menu's cancel changes nothing, and vanished paths and drive roots are
// skipped.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "CBCT_ClassFile.h"
#include "CBCT_FileData.h"
#include "GridNotes.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_drag_test {

// The key state FakeKeys reports for Ctrl. Tests set it to 0x8000, the bit GetKeyState uses for a
// key held down, and 0 means up.
SHORT g_ctrl = 0;
// Stands in for the real keyboard, so a key held on the test machine cannot change a result. Keys
// other than Ctrl read as up.
SHORT FakeKeys(int key)
{
    return key == VK_CONTROL ? g_ctrl : 0;
}

// Drops go through state held by the app and by statics of the grid classes, which outlives a
// single test. It is therefore cleared both before and after each one.
class DragTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        ThumbSectionFixture::SetUp();
        g_ctrl = 0;
        OvkNThumbnailWnd2::SetKeyStateProc(&FakeKeys);
        TestApp().GetCollection(0).RemoveAll();
        TestApp().GetCollection(1).RemoveAll();
        TestApp().m_nDragSource = -1;
    }
    void TearDown() override
    {
        // The hook is static: left in place, it would go on answering for grids in later tests.
        OvkNThumbnailWnd2::SetKeyStateProc(nullptr);
        // Also static, and FolderGridCopiesOrMoves ends with 50057 set.
        CBCT_ThumbnailWnd::SetDropChoiceForTest(-1);
        TestApp().GetCollection(0).RemoveAll();
        TestApp().GetCollection(1).RemoveAll();
        // A drop that works empties this list itself. Records are left only when a test fails
        // part-way, and they must be deleted before RemoveAll forgets the pointers.
        for (INT_PTR i = 0; i < TestApp().m_MoveFileData.GetSize(); ++i)
            delete static_cast<CBCT_FileData*>(TestApp().m_MoveFileData[i]);
        TestApp().m_MoveFileData.RemoveAll();
        TestApp().m_nDragSource = -1;
        ThumbSectionFixture::TearDown();
    }
    // One byte is enough, as these tests follow paths and not pictures. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::string Make(const std::string& name)
    {
        const std::string path = folder.File(name);
        EXPECT_TRUE(corvane_test::WriteWholeFile(path, "x", 1));
        return path;
    }
};

// Asks the grid for the path's record and keeps only whether there was one.
bool Holds(CBCT_ThumbnailWnd& g, const std::string& path)
{
    CBCT_FileData record;
    return g.GetBCTFileData(&record, CString(path.c_str())) != 0;
}

}  // namespace cbct_thumb_drag_test
using cbct_thumb_drag_test::DragTest;
}  // namespace

TEST_F(DragTest, CollectionsTakePaths)
{
    using namespace cbct_thumb_drag_test;
    const std::string a = Make("a.jpg"), b = Make("b.jpg");
    // The last argument is the grid's role. Role 2 fills collection 0, and the same number names
    // the grid as a drag's source below.
    GridInWindow colA(400, 300, 0, 0, 2), colB(400, 300, 0, 0, 3);
    CStringArray files;
    files.Add(a.c_str());
    files.Add(a.c_str());  // the same file twice is listed once
    files.Add(b.c_str());
    GridNotes notes(colA.parent);
    EXPECT_EQ(colA.grid.DropFiles(DROPEFFECT_COPY, 0, CPoint(5, 5), &files, nullptr, MK_LBUTTON), 0u);
    EXPECT_EQ(colA.grid.GetFileCount(), 2);
    EXPECT_EQ(TestApp().GetCollection(0).GetSize(), 2);
    // One notification for the whole drop, not one for each path. It is counted before the second
    // drop can add to it.
    EXPECT_EQ(notes.Count(100), 1);
    CBCT_FileData record;
    ASSERT_EQ(colA.grid.GetBCTFileData(&record, CString(a.c_str())), 1);
    EXPECT_EQ(record.m_nCollection & 1, 1);
    // The same list again: both paths are already held, so the count stays at 2.
    EXPECT_EQ(colA.grid.DropFiles(DROPEFFECT_COPY, 0, CPoint(5, 5), &files, nullptr, MK_LBUTTON), 0u);
    EXPECT_EQ(colA.grid.GetFileCount(), 2);

    // From A into B moves the files between the collections ...
    CStringArray one;
    one.Add(a.c_str());
    // No real drag was started, so the source is set by hand. The drop puts it back to -1, which
    // is why it is set again before the next one.
    TestApp().m_nDragSource = 2;
    colB.grid.DropFiles(DROPEFFECT_MOVE, 0, CPoint(5, 5), &one, nullptr, MK_LBUTTON);
    EXPECT_TRUE(Holds(colB.grid, a));
    EXPECT_FALSE(Holds(colA.grid, a));
    EXPECT_EQ(TestApp().GetCollection(0).GetSize(), 1);
    EXPECT_EQ(TestApp().m_nDragSource, -1);
    // ... with Ctrl held the file is in both.
    CStringArray other;
    other.Add(b.c_str());
    // 0x8000 does not fit a signed SHORT, hence the cast. The result is negative, as GetKeyState
    // gives for a key that is down.
    g_ctrl = static_cast<SHORT>(0x8000);
    TestApp().m_nDragSource = 2;
    colB.grid.DropFiles(DROPEFFECT_COPY, 0, CPoint(5, 5), &other, nullptr, MK_LBUTTON);
    EXPECT_TRUE(Holds(colB.grid, b));
    EXPECT_TRUE(Holds(colA.grid, b));
    // Nothing was copied or moved on disk.
    EXPECT_TRUE(corvane_test::PathExists(a));
    EXPECT_TRUE(corvane_test::PathExists(b));
}

TEST_F(DragTest, FolderGridCopiesOrMoves)
{
    using namespace cbct_thumb_drag_test;
    corvane_test::TempFolder source;
    const std::string target = folder.Path();
    const std::string sub = folder.File("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    // Makes its files in the source folder. The fixture's Make would put them in the target, where
    // they would already be before the drop.
    auto make = [&](const char* name) {
        const std::string p = source.File(name);
        EXPECT_TRUE(corvane_test::WriteWholeFile(p, "x", 1));
        return p;
    };
    GridInWindow w(640, 480, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(target.c_str());
    g.SetShowFolders(TRUE);
    ASSERT_NE(g.AddFileItem(sub.c_str(), TRUE), nullptr);
    g.CheckSize();
    // The grid lists its folder again after each drop: find the folder
    // item anew.
    auto folderItem = [&]() {
        for (int i = 0; i < g.GetFileCount(); ++i)
            if (g.GetItemName(i).CompareNoCase("sub") == 0)
                return g.GetItemRect(i).CenterPoint();
        // Outside the client area, so a missing folder item is not mistaken for another cell.
        return CPoint(-100, -100);
    };
    CRect client;
    g.GetClientRect(&client);
    // Checked to be empty only here, while the grid holds one item. The loop then adds m2.jpg and
    // c2.jpg to the target, so cases that land many more files there should test the point again.
    const CPoint background(client.right - 3, client.bottom - 3);
    ASSERT_EQ(g.HitTest(background, TRUE), -1);

    // copied means the source file is still there after the drop. Both kinds must land: m1.jpg
    // ends as sub\m1.jpg and leaves the source, while c2.jpg ends in the target and stays in the
    // source too.
    struct Case {
        const char* name;
        bool onItem;
        bool ctrl;
        bool copied;
    };
    const Case cases[] = {
        {"m1.jpg", true, false, false},
        {"c1.jpg", true, true, true},
        {"m2.jpg", false, false, false},
        {"c2.jpg", false, true, true},  // Ctrl copies on the background too
    };
    for (const Case& c : cases) {
        const std::string file = make(c.name);
        CStringArray files;
        files.Add(file.c_str());
        // Never created, so it stands for a file deleted during the drag. The real file must still
        // land with this and the drive root in the same list.
        files.Add(source.File("vanished.jpg").c_str());
        files.Add("C:\\");
        g_ctrl = c.ctrl ? static_cast<SHORT>(0x8000) : 0;
        // The effect passed is a move in all four cases, so only the Ctrl state can turn one into
        // a copy.
        g.DropFiles(DROPEFFECT_MOVE, 0, c.onItem ? folderItem() : background, &files, nullptr, MK_LBUTTON);
        const std::string landed = (c.onItem ? sub : target) + "\\" + c.name;
        EXPECT_TRUE(corvane_test::PathExists(landed)) << c.name;
        EXPECT_EQ(corvane_test::PathExists(file), c.copied) << c.name;
    }
    // The last case left Ctrl down, which could otherwise decide the right-button drops.
    g_ctrl = 0;

    // A right-button drop: cancel changes nothing, copy copies.
    const std::string r = make("r.jpg");
    CStringArray files;
    files.Add(r.c_str());
    // Answers the menu in advance, so that no menu waits for a user: 50059 is its cancel and 50057
    // its copy.
    CBCT_ThumbnailWnd::SetDropChoiceForTest(50059);
    g.DropFiles(DROPEFFECT_MOVE, 0, background, &files, nullptr, MK_RBUTTON);
    EXPECT_TRUE(corvane_test::PathExists(r));
    EXPECT_FALSE(corvane_test::PathExists(target + "\\r.jpg"));
    CBCT_ThumbnailWnd::SetDropChoiceForTest(50057);
    // The same list serves again because the cancelled drop left r.jpg in place. The source
    // survives although the effect says move, so the menu's choice wins.
    g.DropFiles(DROPEFFECT_MOVE, 0, background, &files, nullptr, MK_RBUTTON);
    EXPECT_TRUE(corvane_test::PathExists(r));
    EXPECT_TRUE(corvane_test::PathExists(target + "\\r.jpg"));
}

TEST_F(DragTest, MovedClassesFollowIntoFolderItem)
{
    corvane_test::TempFolder source;
    const std::string sub = folder.File("dest");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    const std::string file = source.File("k.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, "x", 1));
    GridInWindow w(640, 480, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(g.AddFileItem(sub.c_str(), TRUE), nullptr);
    g.CheckSize();
    // The folder is the only item added, so it has index 0.
    const CPoint onFolder = g.GetItemRect(0).CenterPoint();
    // Allocated with new because the app's list takes it over. If the drop does not remove it,
    // TearDown deletes it.
    CBCT_FileData* moved = new CBCT_FileData(file.c_str());
    moved->m_strFileName = "k.jpg";
    moved->m_nColorClass = 8;
    TestApp().m_MoveFileData.Add(moved);
    TestApp().m_nDragSource = 0;
    CStringArray files;
    files.Add(file.c_str());
    g.DropFiles(DROPEFFECT_MOVE, 0, onFolder, &files, nullptr, MK_LBUTTON);
    EXPECT_TRUE(corvane_test::PathExists(sub + "\\k.jpg"));
    EXPECT_EQ(TestApp().m_MoveFileData.GetSize(), 0);
    // The class must now be in the class file of dest, the folder dropped on, with one line for
    // the one moved file.
    std::vector<CBCT_ClassLine> lines;
    ASSERT_TRUE(CBCT_ClassFile::Read(CBCT_ClassFile::GetPath(sub.c_str()), &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_STREQ(lines[0].name, "k.jpg");
    EXPECT_EQ(lines[0].classNo, 8);
}

// The rectangle is removed by drawing it a second time, which works only with the same coordinates
// and nothing painted in between.
TEST_F(DragTest, DropFeedbackErasesItself)
{
    GridInWindow w(320, 240, 0);
    const corvane_test::WindowPicture before = corvane_test::CaptureWindow(w.grid.m_hWnd);
    const RECT r = {20, 20, 120, 90};
    w.grid.DrawFocusRect(nullptr, r);
    const corvane_test::WindowPicture drawn = corvane_test::CaptureWindow(w.grid.m_hWnd);
    w.grid.DrawFocusRect(nullptr, r);
    const corvane_test::WindowPicture after = corvane_test::CaptureWindow(w.grid.m_hWnd);
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    // Without this, a call that draws nothing would pass the comparison of before and after.
    EXPECT_NE(before.pixels, drawn.pixels);
    EXPECT_EQ(before.pixels, after.pixels);
}
