// The file-window base under the grid: folder forms, the update lock of
// nested file operations, and the right-button drop menu with its later
// file operation.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "OvkFImage.h"
#include "OvkNImageMgr.h"
#include "OvkNMenu.h"
#include "OvkXImageInfo.h"

#include <memory>

namespace {
namespace ovkn_file_wnd_test {

using grid_test::LocalFolder;
using grid_test::Scene;

// Fixture for the tests of this file. It adds OLE to the shared services, because the shell work
// behind drops and menus needs it on the calling thread. The members are built before SetUp and
// destroyed after TearDown, so the accesses outlive every window that a test body creates.
class FileWndBase : public catalogue_test::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // OleInitialize answers S_FALSE when the thread is already initialised. SUCCEEDED accepts
        // that too, and the call still has to be balanced by the OleUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    }
    void TearDown() override
    {
        // The answer is static and would outlast the test. With -1 the next test gets a real menu
        // again, which the drop menu test relies on for its first half.
        OvkNFileWnd::SetDropMenuAnswer(-1);
        OleUninitialize();
        ServicesFixture::TearDown();
    }
    grid_test::DefaultAccesses accesses;
};

// Filled by the timer callback below. A timer procedure gets no pointer of the caller's, so the
// result has to go through a variable at this level.
std::vector<std::pair<UINT, std::string>> g_menu;

// Reads the open popup menu's ids and texts, then closes it.
void CALLBACK ReadMenuAndClose(HWND, UINT, UINT_PTR id, DWORD)
{
    // "#32768" is the system's window class for popup menus.
    HWND menuWindow = FindWindowA("#32768", nullptr);
    // A tick can come before the menu is up. The timer is left running then, and the next tick
    // looks again.
    if (menuWindow == nullptr)
        return;
    // The third parameter of a timer procedure is the timer's id. Stopping it here keeps a further
    // tick from adding the same items twice.
    KillTimer(nullptr, id);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        g_menu.emplace_back(GetMenuItemID(menu, i), text);
    }
    // Ends the menu of the calling thread. This works because the menu's own message loop
    // dispatches the timer on that thread; the blocked menu call then returns as if the user had
    // cancelled.
    EndMenu();
}

TEST_F(FileWndBase, FolderFormsOfADriveAndOfAFolder)
{
    Scene s(300, 200);
    ASSERT_TRUE(s.grid.SetFolderName("C:", FALSE));
    EXPECT_EQ(std::string(s.grid.GetFolderPath()), "c:");
    EXPECT_EQ(std::string(s.grid.GetFolderSlash()), "c:\\");
    // A bare "c:" means the current directory of the drive to Windows, so the root form of a drive
    // carries the separator. The root form of a folder, checked further down, does not.
    EXPECT_EQ(std::string(s.grid.GetFolderRoot()), "c:\\");
    EXPECT_FALSE(s.grid.SetFolderName("c:\\", FALSE));  // the same folder
    // Force accepts even the folder that is already set; the call before it, without force,
    // answered FALSE for the same text.
    EXPECT_TRUE(s.grid.SetFolderName("c:\\", TRUE));
    ASSERT_TRUE(s.grid.SetFolderName("C:\\Windows\\", FALSE));
    EXPECT_EQ(std::string(s.grid.GetFolderPath()), "c:\\windows");
    EXPECT_EQ(std::string(s.grid.GetFolderSlash()), "c:\\windows\\");
    EXPECT_EQ(std::string(s.grid.GetFolderRoot()), "c:\\windows");
    EXPECT_EQ(std::string(s.grid.GetFolderRootOf()), "c:");  // the drive
}

// The same folder given in another case or with a trailing separator is
// no change without force: the stored form is lower-cased and trimmed, and
// the shell hands folders in their own case. Double-byte names keep their
// second bytes (0x5C is no separator there, 0x41 is no capital A).
TEST_F(FileWndBase, TheSameFolderInAnotherFormIsNoChangeWithoutForce)
{
    // One folder in several spellings: the one that sets it, the form expected to be stored, and
    // the spellings that must count as the same folder.
    struct Case {
        const char* first;
        const char* stored;
        std::vector<const char*> same;
    };
    // In the second case "C:\X\" is followed by the bytes 95 5C and, in one spelling, by another
    // 5C. Only that last byte is a separator, so trimming takes one byte and leaves 95 5C whole.
    // In the third case lower-casing 41 to 61 would make another character of the pair.
    const Case kCases[] = {
        {"C:\\Photos\\Trip", "c:\\photos\\trip", {"C:\\Photos\\Trip", "c:\\photos\\trip\\", "C:\\PHOTOS\\TRIP\\"}},
        {"C:\\X\\\x95\x5C", "c:\\x\\\x95\x5C", {"C:\\X\\\x95\x5C\\", "c:\\x\\\x95\x5C", "C:\\x\\\x95\x5C"}},
        {"C:\\\x83\x41\\", "c:\\\x83\x41", {"C:\\\x83\x41", "c:\\\x83\x41\\"}},
    };
    Scene s(300, 200);
    for (const Case& c : kCases) {
        // Forced, so that each case starts from its own folder whatever the case before left
        // behind.
        ASSERT_TRUE(s.grid.SetFolderName(c.first, TRUE)) << c.stored;
        EXPECT_EQ(std::string(s.grid.GetFolderPath()), c.stored);
        // The separator is added even when the last byte is already 5C: for the second case the
        // result ends in 95 5C 5C.
        EXPECT_EQ(std::string(s.grid.GetFolderSlash()), std::string(c.stored) + "\\");
        for (const char* same : c.same) {
            EXPECT_FALSE(s.grid.SetFolderName(same, FALSE)) << same;
            EXPECT_TRUE(s.grid.SetFolderName(same, TRUE)) << same;
        }
        // One more letter is another folder, such as "c:\photos\tripx" after "c:\photos\trip". A
        // comparison of the beginning alone would take them for the same.
        EXPECT_TRUE(s.grid.SetFolderName(std::string(c.stored).append("x").c_str(), FALSE)) << c.stored;
    }

    // Through the grid: the listing stays as it is, records and selection
    // included, and the folder is not counted again.
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 8, 6));
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    ASSERT_EQ(s.grid.GetFileCount(), 2);
    s.grid.SetSelected(1, 1);
    // The address of the record is kept, not only its name: a new listing could show equal names
    // in fresh records and would drop the selection made above.
    const OvkNFileData* first = s.grid.GetFileData(0);
    const int counts = s.log.Count(kOvkNNotifyFolderCount);
    std::string upper = dir.Path();
    // The cast to unsigned char matters because toupper is undefined for negative values, which
    // plain char gives for bytes above 0x7F.
    for (char& ch : upper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    for (const std::string& same : {upper, upper + "\\", grid_test::LowerPath(dir.Path()) + "\\"}) {
        EXPECT_FALSE(s.grid.SetFolder(same.c_str(), FALSE, FALSE)) << same;
        EXPECT_EQ(s.grid.GetFileData(0), first) << same;
        EXPECT_EQ(s.grid.GetFileData(1)->m_bSelected, 1) << same;
    }
    EXPECT_EQ(s.log.Count(kOvkNNotifyFolderCount), counts);
}

TEST_F(FileWndBase, NestedFileOperationsRunTheDeferredUpdateAtTheOuterEnd)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 8, 6));
    Scene s(600, 400);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    // With the watch stopped, writing b.bmp below brings no update by itself. The only change the
    // grid hears of is the one the test sends.
    s.grid.StopFolderWatch(TRUE);
    s.log.Clear();
    s.grid.BeginFileOperation(4);
    s.grid.BeginFileOperation(4);
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 2);
    // A change while locked only marks the update as pending.
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 8, 6));
    s.grid.updates = 0;
    // SendMessage returns after the window has handled the message, so the counter can be checked
    // at once without pumping.
    s.grid.SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, 0);
    EXPECT_EQ(s.grid.updates, 0);
    EXPECT_TRUE(s.grid.IsUpdateDeferred());
    // The inner end takes the lock from 2 to 1 and answers FALSE: the window is still locked and
    // the listing still has one file.
    EXPECT_FALSE(s.grid.EndFileOperation(4));
    EXPECT_EQ(s.grid.updates, 0);
    EXPECT_EQ(s.grid.GetFileCount(), 1);
    // The last end brings the lock to 0, answers TRUE and runs the pending update once, which
    // finds b.bmp and takes the count from 1 to 2.
    EXPECT_TRUE(s.grid.EndFileOperation(4));
    EXPECT_EQ(s.grid.updates, 1);
    EXPECT_EQ(s.grid.GetFileCount(), 2);
    EXPECT_FALSE(s.grid.IsUpdateDeferred());
    // The parent saw 18, 38 twice and 39, 19 twice, in that order.
    std::vector<WPARAM> codes;
    // Other codes may come in between, for instance from the update itself; just the brackets of
    // the operations are compared.
    for (const auto& c : s.log.codes)
        if (c.first == 18 || c.first == 19 || c.first == 38 || c.first == 39)
            codes.push_back(c.first);
    // Each begin gives 18 then 38 and each end gives 39 then 19, so the closing codes mirror the
    // opening ones.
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
    // Without a window the id argument is ignored and SetTimer returns a new one. The timer must
    // be set before DropMenu, which does not return while the menu is open.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadMenuAndClose);
    EXPECT_EQ(s.grid.DropMenu(DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(10, 10), files, MK_RBUTTON), 0);
    // Normally the callback has stopped the timer already; this covers a menu that never opened.
    KillTimer(nullptr, timer);
    // Item 1 is the separator; the copy entry before it has id 1 and cancel has id 0, the value
    // DropMenu returned above.
    ASSERT_EQ(g_menu.size(), 3u);
    EXPECT_EQ(g_menu[0].first, 1u);
    EXPECT_EQ(g_menu[0].second, "\x82\xb1\x82\xb1\x82\xc9\xba\xcb\xdf\xb0(&C)");
    EXPECT_EQ(g_menu[2].first, 0u);
    EXPECT_EQ(g_menu[2].second, "\xb7\xac\xdd\xbe\xd9");
    EXPECT_FALSE(s.grid.IsDropPending());
    // Copy chosen: the operation waits for code 57, which copies the file.
    OvkNFileWnd::SetDropMenuAnswer(1);
    // With the answer set to 1 no menu has to be closed. Move is allowed this time as well, yet id
    // 1 still means copy.
    EXPECT_EQ(s.grid.DropMenu(DROPEFFECT_COPY, DROPEFFECT_COPY | DROPEFFECT_MOVE, CPoint(10, 10), files, MK_RBUTTON),
              1);
    EXPECT_TRUE(s.grid.IsDropPending());
    EXPECT_EQ(grid_test::LowerPath(std::string(s.grid.GetDropFolder())), grid_test::LowerPath(to.Path()));
    // Stays alive until the test ends, so a prompt the shell raises during the copy gets a yes
    // instead of blocking the pump.
    corvane_test::DialogAnswerer yes(IDYES);
    // DropMenu only notes the operation; the copy starts when the window's messages are pumped,
    // and the pending mark goes away with it.
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return !s.grid.IsDropPending(); }, 5000));
    EXPECT_NE(GetFileAttributesA(to.File("dropped.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // The source is still there, which tells a copy from a move.
    EXPECT_NE(GetFileAttributesA(from.File("dropped.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(s.grid.GetUpdateLockCount(), 0);
    s.Pump(200);
}

// The picture's element as the folder's file holds it (read apart from the
// window), or null.
std::unique_ptr<OvkFImageElement> StoredElement(const std::string& picture)
{
    // The returned element belongs to the caller; the unique_ptr deletes it.
    return std::unique_ptr<OvkFImageElement>(OvkXGetImageElement(picture.c_str(), nullptr));
}

TEST_F(FileWndBase, ImageInfoElementsAreWrittenReadAndRemoved)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 12, 7));
    Scene s(600, 400);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    s.grid.StopFolderWatch(TRUE);
    const std::string picture = grid_test::LowerPath(dir.File("a.bmp"));
    // Off for the window: nothing opens.
    EXPECT_EQ(s.grid.GetImageElement(picture.c_str(), nullptr), nullptr);
    EXPECT_EQ(s.grid.GetImageInfo(), nullptr);
    // Enabling alone opens nothing: the store right below still fails, and it takes OpenImageInfo
    // to make writes possible.
    s.grid.EnableImageInfo(TRUE);
    // Writes need the open file.
    EXPECT_FALSE(s.grid.StoreRotation(picture.c_str(), 90));
    ASSERT_TRUE(s.grid.OpenImageInfo(FALSE));
    EXPECT_TRUE(s.grid.IsInfoTimerRunning());
    // 450 degrees is a quarter turn; a name without folder is the shown
    // folder's.
    EXPECT_TRUE(s.grid.StoreRotation("a.bmp", 450));
    // The file is closed before it is read apart from the window, so that the check sees what was
    // really stored and not what the window holds in memory.
    s.grid.CloseImageInfo();
    ASSERT_EQ(s.grid.GetImageInfo(), nullptr);
    std::unique_ptr<OvkFImageElement> stored = StoredElement(picture);
    ASSERT_TRUE(stored);
    // 450 - 360 = 90: whole turns are dropped before the value is stored.
    EXPECT_EQ(stored->GetRotation(), 90.0);

    // The element goes to a record: rotation, picture rectangle, and the
    // two reader words from the link attributes (1 stays 1, 7 is unknown).
    ASSERT_TRUE(s.grid.OpenImageInfo(FALSE));
    std::unique_ptr<OvkFImageElement> element(s.grid.GetImageElement(picture.c_str(), nullptr));
    ASSERT_TRUE(element);
    // The setters of the element answer 0 for success, unlike the window's methods, which answer
    // TRUE.
    ASSERT_EQ(element->SetLinkAttribute1(1), 0);
    ASSERT_EQ(element->SetLinkAttribute2(7), 0);
    const OvkZRect size(0, 0, 12, 7);
    ASSERT_EQ(element->SetImageRect(&size), 0);
    // The window is lent the element for the call; the unique_ptr still owns it and it is used
    // again further down.
    EXPECT_TRUE(s.grid.SetImageElement(picture.c_str(), element.get()));
    OvkNFileData* record = grid_test::AddRecord(s.grid, "a.bmp");
    record->m_strShellPath = picture.c_str();
    // Starts at 0 so that the -1 expected below can come only from the element's unknown value 7.
    record->m_nHasOwnThumbnail = 0;
    ASSERT_TRUE(s.grid.ApplyImageInfo(record));
    EXPECT_EQ(record->m_nRotation, 90);
    EXPECT_EQ(record->m_nHasReader, 1);
    EXPECT_EQ(record->m_nHasOwnThumbnail, -1);
    EXPECT_EQ(record->m_rcImage.right - record->m_rcImage.left, 12);
    EXPECT_EQ(record->m_rcImage.bottom - record->m_rcImage.top, 7);
    // Filling keeps reader words that are known.
    record->m_nHasOwnThumbnail = 0;
    // -1 stands for not known and is the only value to be filled in: this word becomes 1 from the
    // element, while the 0 of the other word stays although the element holds 7.
    record->m_nHasReader = -1;
    record->m_nRotation = 0;
    s.grid.FillFromElement(record, element.get());
    EXPECT_EQ(record->m_nRotation, 90);
    EXPECT_EQ(record->m_nHasOwnThumbnail, 0);
    EXPECT_EQ(record->m_nHasReader, 1);

    // Removed: the record has no element any more.
    EXPECT_TRUE(s.grid.RemoveImageElement("a.bmp"));
    EXPECT_FALSE(s.grid.ApplyImageInfo(record));
    s.grid.CloseImageInfo();
    EXPECT_FALSE(StoredElement(picture));
}

TEST_F(FileWndBase, ListingTakesRotationsFromTheImageInfoFile)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 12, 7));
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 9, 5));
    const std::string picture = grid_test::LowerPath(dir.File("b.bmp"));
    // Written before any window exists, so the listing can have the 270 degrees only from the
    // file.
    ASSERT_TRUE(OvkNImageMgr::SetRotation(picture.c_str(), 270, nullptr));
    Scene s(600, 400);
    // Both switches are set before SetFolder, because the rotations are taken while the folder is
    // being listed.
    s.grid.m_bImageInfo = TRUE;
    s.grid.EnableImageInfo(TRUE);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    s.grid.StopFolderWatch(TRUE);
    ASSERT_EQ(grid_test::Names(s.grid), (std::vector<std::string>{"a.bmp", "b.bmp"}));
    // a.bmp has no stored rotation and keeps 0; the value of b.bmp must not spill over to its
    // neighbour.
    EXPECT_EQ(s.grid.GetFileData(0)->m_nRotation, 0);
    EXPECT_EQ(s.grid.GetFileData(1)->m_nRotation, 270);
}

TEST_F(FileWndBase, TheOlderAlbumIsCarriedIntoANewImageInfoFile)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 12, 7));
    ASSERT_TRUE(dir.WriteBmp("b.bmp", 9, 5));
    {
        const std::string text = "[a.bmp]\r\nCOMMENT=seaside\r\nDEGREE=180\r\n[b.bmp]\r\nDEGREE=90\r\n";
        // Opened without sharing, so nobody else can read the album until the handle is closed at
        // the end of this block.
        HANDLE f = CreateFileA(dir.File("$album.ovk").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(f);
    }
    Scene s(600, 400);
    s.grid.m_bImageInfo = TRUE;
    s.grid.EnableImageInfo(TRUE);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    s.grid.StopFolderWatch(TRUE);
    // The listing opened the new file and the album came over with it.
    ASSERT_EQ(s.grid.GetFileCount(), 2);
    EXPECT_EQ(s.grid.GetFileData(0)->m_nRotation, 180);
    EXPECT_EQ(s.grid.GetFileData(1)->m_nRotation, 90);
    // The comment shows as the tip's last line.
    const std::string tip(s.grid.GetToolTipText(0));
    EXPECT_NE(tip.find("\n\xba\xd2\xdd\xc4:seaside"), std::string::npos) << tip;
    // b.bmp has a rotation but no comment, and its tip gets no comment line at all rather than an
    // empty one.
    EXPECT_EQ(std::string(s.grid.GetToolTipText(1)).find("\xba\xd2\xdd\xc4"), std::string::npos);
    s.grid.CloseImageInfo();
    std::unique_ptr<OvkFImageElement> stored = StoredElement(grid_test::LowerPath(dir.File("a.bmp")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetRotation(), 180.0);
    // Checked with ASSERT because the next line builds a std::string from the pointer, which must
    // not be null.
    ASSERT_NE(stored->GetText(), nullptr);
    EXPECT_EQ(std::string(stored->GetText()), "seaside");
}

TEST_F(FileWndBase, AnOrientationReadByTheWorkerIsStoredWithItsReport)
{
    LocalFolder dir;
    ASSERT_TRUE(dir.WriteBmp("a.bmp", 12, 7));
    Scene s(600, 400);
    s.grid.m_bImageInfo = TRUE;
    s.grid.EnableImageInfo(TRUE);
    ASSERT_TRUE(s.grid.SetFolder(dir.Path().c_str(), TRUE, TRUE));
    s.grid.StopFolderWatch(TRUE);
    ASSERT_EQ(s.grid.GetFileCount(), 1);
    OvkNFileData* record = s.grid.GetFileData(0);
    // The record is put by hand into the state the worker leaves after reading an orientation, so
    // the test does not depend on a picture that carries one.
    record->m_nState = kOvkNStateDone;
    record->m_nRotation = 270;
    record->m_nHasReader = 1;
    record->m_dwFlags |= kOvkNFlagOrientationRead;
    s.grid.SendMessage(OvkNGetNotifyMessage(), 1, reinterpret_cast<LPARAM>(record));
    // The flag is cleared once the value is stored, so that a later report of the same record does
    // not write again.
    EXPECT_EQ(record->m_dwFlags & kOvkNFlagOrientationRead, 0u);
    s.grid.CloseImageInfo();
    std::unique_ptr<OvkFImageElement> stored = StoredElement(grid_test::LowerPath(dir.File("a.bmp")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetRotation(), 270.0);
    EXPECT_EQ(stored->GetLinkAttribute1(), 1);
    // A report without the flag writes nothing.
    record->m_nRotation = 90;
    s.grid.SendMessage(OvkNGetNotifyMessage(), 1, reinterpret_cast<LPARAM>(record));
    s.grid.CloseImageInfo();
    stored = StoredElement(grid_test::LowerPath(dir.File("a.bmp")));
    ASSERT_TRUE(stored);
    // The 90 set on the record stays out of the file: still 270 from the first report.
    EXPECT_EQ(stored->GetRotation(), 270.0);
}

TEST_F(FileWndBase, DesktopBackgroundMenuKeepsPasteAndSubmenusOnly)
{
    Scene s(300, 200);
    std::unique_ptr<OvkNContextMenu> menu(s.grid.DesktopBackgroundMenu());
    ASSERT_TRUE(menu);
    const int count = menu->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        // Asked by position, since separators and submenus have no id that would tell them apart.
        ASSERT_TRUE(GetMenuItemInfoA(menu->popup, static_cast<UINT>(i), TRUE, &info));
        if (info.fType & MFT_SEPARATOR) {
            EXPECT_TRUE(i > 0 && i < count - 1) << "separator at an end";
            continue;
        }
        // Submenus pass whatever they hold; a plain command has to be paste.
        if (info.hSubMenu == nullptr) {
            EXPECT_EQ(std::string(menu->GetItemVerb(static_cast<UINT>(i), MF_BYPOSITION)), "paste") << i;
        }
    }
    // A second menu replaces the first's item list safely.
    menu.reset(s.grid.DesktopBackgroundMenu());
    EXPECT_TRUE(menu);
}

}  // namespace ovkn_file_wnd_test
}  // namespace
