// Listing a folder: shown types and raw-only display, hidden files and
// shortcuts left out, a deleted file withdrawn on refresh, collection grids
// adding and removing by path, and the codes the parent receives.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "CBCT_ThumbLoadThread.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"
#include "OvkXTccbFile.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "ThumbTestSupport.h"

namespace {
namespace cbct_thumb_list_test {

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
    // Whether a notification of the code waits in the grid's queue (taken).
    static bool Posted(CBCT_ThumbnailWnd& g, WPARAM code)
    {
        MSG msg;
        bool found = false;
        while (PeekMessageA(&msg, g.GetSafeHwnd(), OvkNGetNotifyMessage(), OvkNGetNotifyMessage(), PM_REMOVE))
            found = found || msg.wParam == code;
        return found;
    }
    // a.jpg, b.jpg and c.jpg listed in the grid, its worker idle, its
    // parent's codes recorded.
    void OpenThreeFiles(GridInWindow& w)
    {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            Touch(name);
        Record(w.parent);
        w.grid.SetFolderInfo(folder.Path().c_str(), 0);
        ASSERT_EQ(w.grid.GetFileCount(), 3);
        ASSERT_TRUE(corvane_test::PumpUntil([&] { return w.grid.GetThumbThread()->WaitIdle(FALSE); }));
    }
    static int IndexOfName(CBCT_ThumbnailWnd& g, const char* name)
    {
        for (int i = 0; i < g.GetFileCount(); ++i)
            if (g.GetItemName(i) == name)
                return i;
        return -1;
    }
    static OvkZTccb* Picture(int w, int h)
    {
        OvkZTccb* t = OvkXCreateImageBuffer(w, h);
        EXPECT_NE(t, nullptr);
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF808080u);
        if (t != nullptr) {
            EXPECT_EQ(t->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), 0);
        }
        return t;
    }
};

// A grid that asks for a second listing while its first one runs.
class NestingGrid : public CBCT_ThumbnailWnd {
public:
    OvkNFileData* AddFiles(CString name, CString target, CString path, DWORD attributes) override
    {
        if (nestOnce) {
            nestOnce = false;
            UpdateImageFiles(0);  // folded into one more run
        }
        return CBCT_ThumbnailWnd::AddFiles(name, target, path, attributes);
    }
    bool nestOnce = false;
};

}  // namespace cbct_thumb_list_test
using cbct_thumb_list_test::ListTest;
}  // namespace

TEST_F(ListTest, ShownTypesHiddenAndShortcuts)
{
    using namespace cbct_thumb_list_test;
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
    using namespace cbct_thumb_list_test;
    Touch("a.jpg");
    Touch("b.jpg");
    GridInWindow browse(400, 300, 0);  // the display pane's grid, holding a.jpg
    browse.grid.SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_EQ(browse.grid.GetFileCount(), 2);
    GridInWindow w(400, 300, 0, 0, 2);
    Record(w.parent);
    auto markOfA = [&] {
        CBCT_FileData record;
        EXPECT_EQ(browse.grid.GetBCTFileData(&record, CString(folder.File("a.jpg").c_str())), 1);
        return record.m_nCollection;
    };
    CStringArray paths;
    paths.Add(folder.File("a.jpg").c_str());
    paths.Add(folder.File("b.jpg").c_str());
    paths.Add(folder.File("missing.jpg").c_str());
    w.grid.AddFiles(&paths, 1);
    EXPECT_EQ(w.grid.GetFileCount(), 2);
    w.grid.AddFiles(&paths, 1);
    EXPECT_EQ(w.grid.GetFileCount(), 2);
    EXPECT_EQ(markOfA(), 1);  // collection A's mark in the browse grid
    CStringArray one;
    one.Add(folder.File("A.JPG").c_str());
    w.grid.DeleteFiles(&one, 1);
    EXPECT_EQ(markOfA(), 0);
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
    using namespace cbct_thumb_list_test;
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

// A refresh of the folder keeps the items and thumbnails it has, withdraws
// the files that went, adds the new ones, posts code 51 for a touched file
// and tells the parent (code 4) only when the list changed.
TEST_F(ListTest, RefreshKeepsItemsWithdrawsGoneFilesAndRemakesTouchedOnes)
{
    using namespace cbct_thumb_list_test;
    GridInWindow w(400, 300, 0);
    ASSERT_NO_FATAL_FAILURE(OpenThreeFiles(w));
    OvkZTccb* kept = Picture(4, 3);
    const int cIndex = IndexOfName(w.grid, "c.jpg");
    ASSERT_GE(cIndex, 0);
    w.grid.LockList();
    OvkNFileData* c = w.grid.GetFileData(cIndex);
    c->m_pThumbnail = kept;
    c->m_nState = 1;
    w.grid.UnlockList();
    (void)Posted(w.grid, 0);
    const int fours = Count(4);

    // Nothing changed: nothing is said.
    w.grid.UpdateImageFiles(0);
    EXPECT_EQ(Count(4), fours);
    EXPECT_FALSE(Posted(w.grid, kOvkNNotifyFileTouched));

    // b goes, d comes, a is touched.
    DeleteFileA(folder.File("b.jpg").c_str());
    Touch("d.jpg");
    HANDLE a = CreateFileA(folder.File("a.jpg").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    reinterpret_cast<ULARGE_INTEGER*>(&later)->QuadPart += 36000000000ULL;  // an hour on
    ASSERT_TRUE(SetFileTime(a, nullptr, nullptr, &later));
    CloseHandle(a);
    w.grid.UpdateImageFiles(0);
    std::vector<std::string> names = Names(w.grid);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(Count(4), fours + 1);
    EXPECT_TRUE(Posted(w.grid, kOvkNNotifyFileTouched));
    const int ci = IndexOfName(w.grid, "c.jpg");
    w.grid.LockList();
    EXPECT_EQ(ci >= 0 ? w.grid.GetFileData(ci)->m_pThumbnail : nullptr, kept);  // kept, not made again
    w.grid.UnlockList();
    EXPECT_EQ(w.grid.GetFolderCount().images, 3);

    // A folder that went leaves the list as it is.
    w.grid.SetFolderPath(folder.File("gone").c_str());
    w.grid.UpdateImageFiles(0);
    EXPECT_EQ(w.grid.GetFileCount(), 3);
    SetWindowLongPtrA(w.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}

// A selected file that went leaves the selection at the next refresh and
// the parent hears of it (code 6) once; an unselected one says nothing.
TEST_F(ListTest, SelectedFileThatWentIsASelectionChange)
{
    using namespace cbct_thumb_list_test;
    GridInWindow w(400, 300, 0);
    ASSERT_NO_FATAL_FAILURE(OpenThreeFiles(w));
    w.grid.SelectItem(IndexOfName(w.grid, "b.jpg"), TRUE);
    ASSERT_EQ(w.grid.GetSelectionCount(), 1);
    const int sixes = Count(6);

    DeleteFileA(folder.File("c.jpg").c_str());
    w.grid.UpdateImageFiles(0);
    EXPECT_EQ(w.grid.GetFileCount(), 2);
    EXPECT_EQ(Count(6), sixes);
    EXPECT_EQ(w.grid.GetSelectionCount(), 1);

    DeleteFileA(folder.File("b.jpg").c_str());
    w.grid.UpdateImageFiles(0);
    EXPECT_EQ(w.grid.GetFileCount(), 1);
    EXPECT_EQ(Count(6), sixes + 1);
    EXPECT_EQ(w.grid.GetSelectionCount(), 0);
    EXPECT_EQ(w.grid.IsSelected(0), 0);
    SetWindowLongPtrA(w.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
}

// A second listing asked for while one runs is folded into one further run
// (code 7 posted at the end); switching folder items on lists the folder.
TEST_F(ListTest, SecondListingIsFoldedAndFolderItemsFollowTheSwitch)
{
    using namespace cbct_thumb_list_test;
    Touch("a.jpg");
    CreateDirectoryA(folder.File("sub").c_str(), nullptr);
    HWND parent = MakeParentWindow(400, 300);
    NestingGrid g;
    g.SetThumbFeather(0);
    ASSERT_TRUE(g.CreateGrid(CWnd::FromHandle(parent), 4660, FALSE));
    g.SetBCTThumbSize(0, 0);
    g.InitBCTThumb();
    g.MoveWindow(0, 0, 400, 300, TRUE);
    g.EnableUseFolder(0);
    g.SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_EQ(Names(g), (std::vector<std::string>{"a.jpg"}));
    (void)Posted(g, 0);
    Touch("b.jpg");
    g.nestOnce = true;
    g.UpdateImageFiles(0);
    EXPECT_EQ(g.GetFileCount(), 2);
    EXPECT_TRUE(Posted(g, kOvkNNotifyChanged));

    Record(parent);
    g.EnableUseFolder(1);
    std::vector<std::string> names = Names(g);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "sub"}));
    EXPECT_EQ(Count(26), 1);
    g.EnableUseFolder(1);  // no change: nothing
    EXPECT_EQ(Count(26), 1);
    g.EnableUseFolder(0);
    EXPECT_EQ(g.GetFileCount(), 2);
    // Code 26 lists the folder again (code 100 to the parent).
    const int hundreds = Count(100);
    g.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyRefresh, 0);
    EXPECT_EQ(Count(100), hundreds + 1);
    SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    g.DestroyWindow();
    DestroyWindow(parent);
}

// A listing opens no picture: the Exif values of a listed file come with
// its thumbnail from the worker, or at once when a record is asked for
// first; a value given to the record meanwhile is kept; a sort by shooting
// date reads the dates it needs.
TEST_F(ListTest, ListedFilesTakeTheirExifValuesLater)
{
    struct Picture {
        const char* name;
        const char* date;
        int orientation;
    };
    const Picture kPictures[] = {
        {"a.jpg", "2021:03:04 05:06:07", 6}, {"b.jpg", "2019:01:02 03:04:05", 8}, {"c.jpg", "2020:07:08 09:10:11", 3}};
    std::string make = "cd '" + corvane_test::UnixPath(folder.Path()) + "'";
    for (const Picture& p : kPictures)
        make += std::string(" && convert -size 24x16 xc:tan ") + p.name + " && exiftool -q -overwrite_original -n" +
                " -DateTimeOriginal='" + p.date + "' -Orientation=" + std::to_string(p.orientation) + " " + p.name;
    ASSERT_EQ(corvane_test::RunHostCommand(make), 0);
    const auto pathOf = [&](const char* name) { return CString(folder.File(name).c_str()); };
    GridInWindow w(400, 300, 0);
    w.grid.SetFolderInfo(folder.Path().c_str(), 0);
    ASSERT_EQ(w.grid.GetFileCount(), 3);

    // Asked for before the worker reports: read there and then.
    CBCT_FileData asked;
    ASSERT_TRUE(w.grid.GetBCTFileData(&asked, pathOf("a.jpg")));
    EXPECT_EQ(asked.m_nOrientation, 6);
    EXPECT_EQ(asked.m_nHasShootDate, 1);
    EXPECT_EQ(asked.m_ShootDate.GetYear(), 2021);
    EXPECT_EQ(asked.m_strFileName, "a.jpg");
    // A value given before the worker reports outlives the worker's read.
    w.grid.SetExifComment(pathOf("b.jpg"), "kept");

    ASSERT_TRUE(corvane_test::PumpUntil([&] { return w.grid.GetThumbThread()->WaitIdle(FALSE); }));
    corvane_test::PumpUntil([] { return false; }, 200);
    for (const Picture& p : kPictures) {
        w.grid.LockList();
        const CBCT_FileData* data = w.grid.GetBCTFileDataLocked(IndexOfName(w.grid, p.name));
        ASSERT_NE(data, nullptr) << p.name;
        EXPECT_EQ(data->m_nOrientation, p.orientation) << p.name;  // from the worker, asked for by no one
        EXPECT_EQ(data->m_nHasShootDate, 1) << p.name;
        EXPECT_EQ(data->m_strFileName, p.name);
        w.grid.UnlockList();
    }
    CBCT_FileData kept;
    ASSERT_TRUE(w.grid.GetBCTFileData(&kept, pathOf("b.jpg")));
    EXPECT_STREQ(kept.GetExifInfo(24), "kept");

    // A listing sorted by shooting date, before any thumbnail is made.
    TestApp().SetThumbSort(1, 1);
    w.grid.SetFolderInfo(folder.Path().c_str(), 0);
    TestApp().SetThumbSort(0, 1);
    EXPECT_EQ(Names(w.grid), (std::vector<std::string>{"b.jpg", "c.jpg", "a.jpg"}));
}

// What a listing puts in each item's records, the Exif values aside: the
// item's paths lower-cased, the framework record's path in the file's own
// letter case, its name, kind, class (none without a class file) and
// collection marks.
TEST_F(ListTest, ListedRecordsHoldTheFilesPathNameKindClassAndMarks)
{
    struct Case {
        const char* name;
        int kind;
        int collections;
    };
    const Case kCases[] = {{"Ab.JPG", 4, 1}, {"c.tif", 16, 0}, {"D.trf", 64, 3}, {"e.Png", 128, 2}, {"f.psd", 256, 0}};
    CStringArray& inA = TestApp().GetCollection(0);
    CStringArray& inB = TestApp().GetCollection(1);
    for (const Case& c : kCases) {
        Touch(c.name);
        if (c.collections & 1)
            inA.Add(folder.File(c.name).c_str());
        if (c.collections & 2)
            inB.Add(folder.File(c.name).c_str());
    }
    GridInWindow w(400, 300, 0);
    w.grid.SetFolderInfo(folder.Path().c_str(), 0);
    inA.RemoveAll();
    inB.RemoveAll();
    ASSERT_EQ(w.grid.GetFileCount(), 5);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return w.grid.GetThumbThread()->WaitIdle(FALSE); }));
    for (const Case& c : kCases) {
        const int index = IndexOfName(w.grid, c.name);
        ASSERT_GE(index, 0) << c.name;
        CString lower = folder.File(c.name).c_str();
        lower.MakeLower();
        w.grid.LockList();
        const OvkNFileData* record = w.grid.GetFileData(index);
        const CBCT_FileData* data = w.grid.GetBCTFileDataLocked(index);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_STREQ(record->m_strPath, lower) << c.name;
        EXPECT_STREQ(record->m_strShellPath, lower) << c.name;
        EXPECT_STREQ(data->GetPath(), folder.File(c.name).c_str());
        EXPECT_STREQ(data->m_strFileName, c.name);
        EXPECT_EQ(data->m_nFileType, c.kind) << c.name;
        EXPECT_EQ(data->m_nColorClass, 128) << c.name;
        EXPECT_EQ(data->m_nCollection, c.collections) << c.name;
        EXPECT_EQ(data->m_nLightBoxSlot, -1) << c.name;
        w.grid.UnlockList();
    }
}

// Code 33 hands a record copy: the item at its index (item 0 too) takes its
// thumbnail turned by the item's Exif orientation; another path, an index
// out of range or an item without framework record change nothing.
TEST_F(ListTest, ReplacedThumbnailIsTurnedByTheOrientation)
{
    GridInWindow w(400, 300, 2);
    w.grid.LockList();
    static_cast<CBCT_FileData*>(w.grid.GetFileData(0)->m_pAttached)->m_nOrientation = 6;
    w.grid.UnlockList();
    OvkNFileData copy;
    copy.m_strPath = "c:\\none\\p0000.jpg";
    copy.m_nIndex = 0;
    copy.m_pThumbnail = Picture(8, 3);
    struct Case {
        int index;
        const char* path;
        bool replaced;
    };
    const Case kCases[] = {
        {5, "c:\\none\\p0000.jpg", false}, {0, "c:\\none\\p0001.jpg", false}, {0, "C:\\NONE\\P0000.JPG", true}};
    for (const Case& k : kCases) {
        copy.m_nIndex = k.index;
        copy.m_strPath = k.path;
        w.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyReplaceThumb, reinterpret_cast<LPARAM>(&copy));
        w.grid.LockList();
        OvkZTccb* t = w.grid.GetFileData(0)->m_pThumbnail;
        EXPECT_EQ(t != nullptr, k.replaced) << k.index << " " << k.path;
        if (t != nullptr) {
            EXPECT_EQ(t->GetRect().Width(), 3);  // turned a quarter
            EXPECT_EQ(t->GetRect().Height(), 8);
            EXPECT_NE(t, copy.m_pThumbnail);  // the sender keeps its copy
        }
        w.grid.UnlockList();
    }
}
