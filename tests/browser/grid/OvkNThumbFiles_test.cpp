// The grid's file list on temporary folders: listing, hidden files, the
// incremental update after changes made outside, and the sort order.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"

namespace {
namespace ovkn_thumb_files_test {

using grid_test::AddRecord;
using grid_test::LocalFolder;
using grid_test::Names;
using grid_test::Scene;

class GridFiles : public catalogue_test::ServicesFixture {
protected:
    grid_test::DefaultAccesses accesses;
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override
    {
        CoUninitialize();
        ServicesFixture::TearDown();
    }
};

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Whether a code is waiting in the grid's queue (posted to itself).
bool Posted(HWND hwnd, WPARAM code)
{
    MSG m;
    const UINT message = OvkNGetNotifyMessage();
    std::vector<MSG> seen;
    bool found = false;
    while (PeekMessageA(&m, hwnd, message, message, PM_REMOVE)) {
        seen.push_back(m);
        found = found || m.wParam == code;
    }
    for (const MSG& k : seen)
        PostMessageA(k.hwnd, k.message, k.wParam, k.lParam);
    return found;
}

TEST_F(GridFiles, ThumbnailCopyByShellPathOrAmongTheSelected)
{
    Scene s(600, 400);
    OvkNFileData* red = AddRecord(s.grid, "Red.jpg", fx.section, 0xFF0000, 30, 20);
    OvkNFileData* green = AddRecord(s.grid, "Green.jpg", fx.section, 0x00FF00, 30, 20);
    OvkNFileData* bare = AddRecord(s.grid, "Bare.jpg");
    red->m_nRotation = 90;
    green->m_nRotation = 270;
    red->m_strShellPath = "c:\\pictures\\red.jpg";  // lower-cased as listing stores it
    auto colourOf = [](OvkZTccb* b) {
        uint32_t p = 0;
        EXPECT_EQ(b->GetPixel(5, 5, &p), kOvkOk);
        return p & 0xFFFFFF;
    };
    // State 1 on entry: every item, its shell path byte for byte.
    int state = 1, rotation = -1;
    OvkZTccb* copy = s.grid.GetThumbnailCopy("c:\\pictures\\red.jpg", &state, &rotation);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, red->m_pThumbnail);  // a buffer of its own
    EXPECT_EQ(colourOf(copy), 0xFF0000u);
    EXPECT_EQ(state, kOvkNStateDone);
    EXPECT_EQ(rotation, 90);
    (void)fx.section->DeleteTccb(copy);
    state = 1;
    EXPECT_EQ(s.grid.GetThumbnailCopy("c:\\pictures\\RED.jpg", &state, nullptr), nullptr);
    // Otherwise only the selected items, their paths in any case.
    state = 0;
    EXPECT_EQ(s.grid.GetThumbnailCopy("C:\\Pictures\\GREEN.JPG", &state, &rotation), nullptr);
    s.grid.SelectItem(1, FALSE);
    copy = s.grid.GetThumbnailCopy("C:\\Pictures\\GREEN.JPG", &state, &rotation);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(colourOf(copy), 0x00FF00u);
    EXPECT_EQ(state, kOvkNStateDone);
    EXPECT_EQ(rotation, 270);
    (void)fx.section->DeleteTccb(copy);
    // Without a state argument the selected items are searched too.
    copy = s.grid.GetThumbnailCopy("c:\\pictures\\green.jpg", nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    (void)fx.section->DeleteTccb(copy);
    // An item without a thumbnail: its state, and no copy.
    bare->m_nState = kOvkNStateQueued;
    state = 1;
    rotation = -1;
    EXPECT_EQ(s.grid.GetThumbnailCopy(bare->m_strShellPath, &state, &rotation), nullptr);
    EXPECT_EQ(state, kOvkNStateQueued);
    EXPECT_EQ(rotation, 0);
}

TEST_F(GridFiles, AllItemDataGoBackAsGiven)
{
    Scene s(600, 400);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        AddRecord(s.grid, name);
    CPtrArray two;
    two.Add(reinterpret_cast<void*>(static_cast<DWORD_PTR>(11)));
    two.Add(reinterpret_cast<void*>(static_cast<DWORD_PTR>(22)));
    s.grid.SetAllItemData(&two);
    EXPECT_EQ(s.grid.GetFileData(0)->m_dwItemData, 11u);
    EXPECT_EQ(s.grid.GetFileData(1)->m_dwItemData, 22u);
    EXPECT_EQ(s.grid.GetFileData(2)->m_dwItemData, 0u);  // no entry for it
    CPtrArray four;
    for (DWORD_PTR v : {5, 6, 7, 8})
        four.Add(reinterpret_cast<void*>(v));
    s.grid.SetAllItemData(&four);
    CStringArray paths;
    CPtrArray back;
    ASSERT_EQ(s.grid.GetAllFiles(&paths, &back), 3);
    ASSERT_EQ(back.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<DWORD_PTR>(back[i]), static_cast<DWORD_PTR>(5 + i));
    s.grid.SetAllItemData(nullptr);  // nothing happens
}

TEST_F(GridFiles, ListingCountsHiddenFilesOrNot)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("h.bmp", 8, 6));
    SetFileAttributesA(dir.File("h.bmp").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA(dir.File("sub").c_str(), nullptr);
    HANDLE text = CreateFileA(dir.File("notes.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(text);
    for (int hide = 1; hide >= 0; --hide) {
        Scene s(700, 500);
        s.grid.SetHideHidden(hide);
        ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
        EXPECT_FALSE(s.grid.SetFolder(dir.Path().c_str(), FALSE, FALSE));  // unchanged: nothing happens
        const std::vector<std::string> want = hide ? std::vector<std::string>{"a.bmp", "b.bmp"}
                                                   : std::vector<std::string>{"a.bmp", "b.bmp", "h.bmp"};
        ASSERT_EQ(Names(s.grid), want) << hide;
        ASSERT_FALSE(s.log.counts.empty());
        const OvkNFolderCount& c = s.log.counts.back();
        // Directory scans count hidden entries too; only admitted ones are
        // pictures.
        EXPECT_EQ(c.entries, 5);
        EXPECT_EQ(c.folders, 1);
        EXPECT_EQ(c.images, hide ? 2 : 3);
        // Paths are kept lower-cased, names as found.
        EXPECT_EQ(std::string(s.grid.GetFileData(0)->m_strShellPath), grid_test::LowerPath(dir.File("a.bmp")));
        s.grid.SetFolder("", TRUE, TRUE);
    }
}

TEST_F(GridFiles, UpdateMergesChangesMadeOutside)
{
    LocalFolder dir;
    for (const char* name : {"keep.bmp", "old.bmp", "gone.bmp", "touch.bmp"})
        ASSERT_TRUE(dir.WriteBmp(name, 8, 6));
    Scene s(900, 600);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 4);
    // gone.bmp is selected.
    const std::vector<std::string> names = Names(s.grid);
    const int gone = int(std::find(names.begin(), names.end(), "gone.bmp") - names.begin());
    s.grid.SelectItem(gone, TRUE);
    s.grid.StopFolderWatch(TRUE);  // the test runs the update itself
    s.log.Clear();
    ASSERT_TRUE(MoveFileA(dir.File("old.bmp").c_str(), dir.File("new.bmp").c_str()));
    ASSERT_TRUE(DeleteFileA(dir.File("gone.bmp").c_str()));
    ASSERT_TRUE(dir.WriteBmp("added.bmp", 4, 4));
    {
        // touch.bmp gets a new time and size.
        ASSERT_TRUE(dir.WriteBmp("touch.bmp", 16, 16));
        HANDLE f = CreateFileA(dir.File("touch.bmp").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME later;
        SYSTEMTIME st = {2030, 1, 2, 1, 12, 0, 0, 0};
        SystemTimeToFileTime(&st, &later);
        SetFileTime(f, nullptr, nullptr, &later);
        CloseHandle(f);
    }
    s.grid.UpdateImageFiles(FALSE);
    // Kept items stay in their order; new ones come at the end.
    std::vector<std::string> now = Names(s.grid);
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(Sorted(std::vector<std::string>(now.begin(), now.begin() + 2)), Sorted({"keep.bmp", "touch.bmp"}));
    EXPECT_EQ(Sorted(std::vector<std::string>(now.begin() + 2, now.end())), Sorted({"added.bmp", "new.bmp"}));
    // The selected item that went is reported as removed.
    ASSERT_EQ(s.log.selections.size(), 1u);
    EXPECT_EQ(s.log.selections[0].removed, 1);
    EXPECT_EQ(s.log.selections[0].removedNames, std::vector<std::string>{"gone.bmp"});
    EXPECT_EQ(s.grid.GetSelectionCount(), 0);
    // The touched file: a code 51 posted to the grid, the new size stored.
    EXPECT_TRUE(Posted(s.grid.m_hWnd, kOvkNNotifyFileTouched));
    for (int i = 0; i < s.grid.GetFileCount(); ++i) {
        if (std::string(s.grid.GetFileData(i)->m_strName) == "touch.bmp") {
            EXPECT_EQ(s.grid.GetFileData(i)->m_nFileSize, 54 + 16 * 48);
        }
    }
    ASSERT_FALSE(s.log.counts.empty());
    EXPECT_EQ(s.log.counts.back().images, 4);
    for (int i = 0; i < s.grid.GetFileCount(); ++i)
        EXPECT_EQ(s.grid.GetFileData(i)->m_nIndex, i);
    s.Pump(100);
}

TEST_F(GridFiles, ASecondChangeDuringAnUpdateRunsOneMoreUpdate)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("x.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("y.bmp", 8, 6));
    Scene s(700, 500);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    s.grid.StopFolderWatch(TRUE);  // only the test's code 7 counts
    ASSERT_TRUE(DeleteFileA(dir.File("x.bmp").c_str()));
    int sent = 0;
    s.grid.onRemoveGone = [&](OvkNFileData*) {
        // Code 7 arrives while the update runs (a message sent meanwhile).
        if (sent++ == 0)
            s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, 0);
    };
    s.grid.updates = 0;
    s.grid.UpdateImageFiles(FALSE);
    EXPECT_EQ(s.grid.updates, 2);  // the outer one, and the nested call that stopped at once
    s.Pump(200);
    EXPECT_EQ(s.grid.updates, 3);  // exactly one more, from the posted code 7
    EXPECT_EQ(Names(s.grid), std::vector<std::string>{"y.bmp"});
}

TEST_F(GridFiles, SortTableBothWaysContainersFirstTiesByName)
{
    Scene s(700, 500);
    struct Item {
        const char* name;
        int size;
        LONG time;
        int w, h;
        bool folder;
    };
    // Areas beyond 2^31: 50,000 x 50,000 and 60,000 x 40,000 pixels.
    const Item items[] = {{"b.jpg", 300, 30, 50000, 50000, false},
                          {"A.jpg", 100, 10, 60000, 40000, false},
                          {"c.jpg", 300, 20, 10, 10, false},
                          {"dir", 0, 5, 0, 0, true},
                          {"d.jpg", 200, 40, 20, 20, false}};
    for (const Item& it : items) {
        OvkNFileData* r = AddRecord(s.grid, it.name);
        r->m_nFileSize = it.size;
        r->m_timeModified = it.time;
        r->m_rcImage = RECT{0, 0, it.w, it.h};
        if (it.folder) {
            r->m_dwFlags |= kOvkNFlagContainer;
            r->m_nIsImage = 0;
        }
    }
    struct Case {
        int key;
        bool ascending;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0, true, {"dir", "A.jpg", "b.jpg", "c.jpg", "d.jpg"}},
        {0, false, {"dir", "d.jpg", "c.jpg", "b.jpg", "A.jpg"}},
        {1, true, {"dir", "c.jpg", "d.jpg", "A.jpg", "b.jpg"}},
        {1, false, {"dir", "b.jpg", "A.jpg", "d.jpg", "c.jpg"}},
        {2, true, {"dir", "A.jpg", "d.jpg", "b.jpg", "c.jpg"}},   // b and c tie: by name
        {2, false, {"dir", "c.jpg", "b.jpg", "d.jpg", "A.jpg"}},  // the tie follows the key's direction
        {4, true, {"dir", "A.jpg", "c.jpg", "b.jpg", "d.jpg"}},
        {4, false, {"dir", "d.jpg", "b.jpg", "c.jpg", "A.jpg"}},
    };
    for (const Case& c : cases) {
        s.grid.m_abSortAscending[c.key] = c.ascending;
        s.grid.InvokeSortCommand(c.key, TRUE);
        EXPECT_EQ(Names(s.grid), c.order) << "key " << c.key << (c.ascending ? " up" : " down");
        for (int i = 0; i < s.grid.GetFileCount(); ++i)
            EXPECT_EQ(s.grid.GetFileData(i)->m_nIndex, i);
    }
    // Choosing the name sort twice reverses it; a key outside 0..5 is no
    // command.
    s.grid.m_abSortAscending[0] = TRUE;
    s.grid.InvokeSortCommand(0, TRUE);
    s.grid.InvokeSortCommand(0, FALSE);
    EXPECT_EQ(Names(s.grid), (std::vector<std::string>{"dir", "d.jpg", "c.jpg", "b.jpg", "A.jpg"}));
    const BOOL before[5] = {s.grid.m_abSortAscending[0], s.grid.m_abSortAscending[1], s.grid.m_abSortAscending[2],
                            s.grid.m_abSortAscending[3], s.grid.m_abSortAscending[4]};
    s.grid.InvokeSortCommand(6, FALSE);
    s.grid.InvokeSortCommand(-1, FALSE);
    EXPECT_EQ(s.grid.GetSortKey(), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s.grid.m_abSortAscending[k], before[k]);
}

}  // namespace ovkn_thumb_files_test
}  // namespace
