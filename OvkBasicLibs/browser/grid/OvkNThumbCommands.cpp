// Commands of the thumbnail grid: the context menus with the grid's own
// items, sorting, shell verbs, rotation, deletion, dragging the selection
// out, the drop-target answers, opening on double click and renaming.
#include "OvkNThumbnailWnd2.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNImageMgr.h"
#include "OvkNMenu.h"
#include "OvkNShellItem.h"
#include "OvkNThumbThread.h"
#include "OvkNThumbnailCache.h"
#include "OvkYBase.h"
#include "OvkYFile.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
namespace ovkn_thumb_commands {

// Below zero PopupMenu shows its menu; zero or above is taken as the chosen command instead, with
// 0 acting like a dismissed menu. The menu is still built in full either way.
int g_menuAnswer = -1;

// The grid's own menu texts (Shift-JIS).
const char kArrange[] = "\xbb\xd1\xc8\xb2\xd9\x82\xcc\x90\xae\x97\xf1(&I)";
// The order is fixed by the sort keys: entry k gets the command first + k, and PopupMenu hands the
// difference back to InvokeSortCommand as the key. Moving an entry here means moving its key in
// the comparison and in the direction table too.
const char* const kSortItems[5] = {
    "\x96\xbc\x91\x4f\x8f\x87(&N)",          // by name
    "\x89\xe6\x91\x66\x90\x94\x8f\x87(&P)",  // by pixel count
    "\xbb\xb2\xbd\xde\x8f\x87(&Z)",          // by size
    "\x8e\xed\x97\xde\x8f\x87(&T)",          // by kind
    "\x93\xfa\x95\x74\x8f\x87(&D)",          // by date
};
const char kRefresh[] = "\x8d\xc5\x90\x56\x82\xcc\x8f\xee\x95\xf1\x82\xc9\x8d\x58\x90\x56(&U)";
const char kNew[] = "\x90\x56\x8b\x4b\x8d\xec\x90\xac(&W)";
const char kRebuild[] = "\xbb\xd1\xc8\xb2\xd9\x82\xcc\x8d\xc4\x8d\x5c\x92\x7a(&U)";
const char kStandard[] = "\x95\x57\x8f\x80\x89\xe6\x8e\xbf(&N)";
const char kHigh[] = "\x8d\x82\x95\x69\x88\xca(&Q)";

// Sorting works on a copy of the array with the grid as context.
OvkNThumbnailWnd2* g_sortGrid = nullptr;

// The item's position of a verb in the menu, -1 when absent.
int FindVerbPosition(OvkNContextMenu* menu, const char* verb)
{
    return menu != nullptr ? menu->FindVerb(verb) : -1;
}

}  // namespace ovkn_thumb_commands
}  // namespace

void OvkNThumbnailWnd2::SetMenuAnswer(int command)
{
    using namespace ovkn_thumb_commands;
    g_menuAnswer = command;
}

// qsort passes pointers to array slots, and the slots hold record pointers, hence the one
// dereference. The grid comes from g_sortGrid because qsort has no context argument; with none
// set, all records compare equal.
int OvkNThumbnailWnd2::CompareCallback(const void* a, const void* b)
{
    using namespace ovkn_thumb_commands;
    OvkNFileData* ra = *static_cast<OvkNFileData* const*>(a);
    OvkNFileData* rb = *static_cast<OvkNFileData* const*>(b);
    return g_sortGrid != nullptr ? g_sortGrid->CompareFunc(ra, rb) : 0;
}

// Choosing the current key again turns its direction round, while a new key sorts in the direction
// last kept for it. With key 4 current, another 4 flips m_abSortAscending[4]; a 2 then sorts by
// m_abSortAscending[2] as it stands. With force the direction is left alone, which sorts again in
// the present order.
void OvkNThumbnailWnd2::InvokeSortCommand(int key, BOOL force)
{
    using namespace ovkn_thumb_commands;
    // Keys 0..4 sort, 5 refreshes; anything else is not a command (the
    // direction table has five entries).
    if (key < 0 || key > 5)
        return;
    if (key == 5) {
        UpdateImageFiles(FALSE);
        return;
    }
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (key != m_nSortKey || force)
        m_nSortKey = key;
    else
        m_abSortAscending[key] = !m_abSortAscending[key];
    LockList();
    // The earlier context is put back after the sort, so a sort that starts inside another one
    // does not leave the outer one without its grid.
    OvkNThumbnailWnd2* previous = g_sortGrid;
    g_sortGrid = this;
    if (m_arrFiles.size() > 1)
        std::qsort(m_arrFiles.data(), m_arrFiles.size(), sizeof(OvkNFileData*), &OvkNThumbnailWnd2::CompareCallback);
    g_sortGrid = previous;
    LockRecord();
    // Records carry their own position, so all of them are renumbered after the sort, before the
    // list is unlocked. The record lock is taken inside the list lock, as in RotateSelected;
    // taking the two the other way round elsewhere could deadlock.
    for (size_t i = 0; i < m_arrFiles.size(); ++i)
        m_arrFiles[i]->m_nIndex = static_cast<int>(i);
    UnlockRecord();
    UnlockList();
    // Focus and anchor are positions, and after the sort they would point at other records. The
    // selection holds record pointers, so it stays valid and is kept.
    m_nFocus = -1;
    m_nAnchor = -1;
    if (m_hWnd != nullptr)
        Invalidate();
    ::SetCursor(old);
}

// Turns the selected items by 90 degrees in memory: the rotation in the record first, then a
// turned copy of the thumbnail that takes the place of the old one. Thumbnail work on the
// selection is paused meanwhile, and the parent is sent the whole selection at the end.
void OvkNThumbnailWnd2::RotateSelected()
{
    if (m_listSel.IsEmpty())
        return;
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    BeginFileOperation(4);
    PauseThumbnails(&m_listSel, TRUE);
    LockList();
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
        const int i = IndexOf(record);
        // A selected record that is no longer in the list has no cell to repaint and is passed
        // over.
        if (i < 0)
            continue;
        LockRecord();
        const int r = record->m_nRotation;
        // Keeps the rotation within 0 to 359: 180 becomes 270, while 270 + 90 is 360, over the
        // limit, so 270 - 270 gives 0.
        record->m_nRotation = r + 90 > 359 ? r - 270 : r + 90;
        OvkZTccb* thumbnail = record->m_pThumbnail;
        UnlockRecord();
        // Without a thumbnail there is nothing to turn; the new rotation already stands in the
        // record.
        if (thumbnail == nullptr || thumbnail->GetSection() == nullptr)
            continue;
        OvkZTccbSection* section = thumbnail->GetSection();
        const unsigned char white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        OvkZTccb* turned = section->CreateTccb(4, white, 4);
        if (turned == nullptr)
            continue;
        if (!OvkNRotateTccb(90, thumbnail, turned, nullptr, nullptr)) {
            (void)section->DeleteTccb(turned);
            continue;
        }
        LockRecord();
        // The record lock was let go while the picture was being turned, so the record may hold
        // another thumbnail by now. The turned copy is put in just when the one it was made from
        // is still there; otherwise the copy is deleted and the record left alone.
        const bool same = record->m_pThumbnail == thumbnail;
        if (same) {
            record->m_pThumbnail = turned;
            const OvkZRect tr = turned->GetRect();
            // A quarter turn swaps the sides, so the size has to be taken from the new picture:
            // 160 by 120 becomes 120 by 160.
            record->m_rcThumbnail = RECT{0, 0, tr.Width(), tr.Height()};
        }
        UnlockRecord();
        // The old thumbnail is deleted after the record points to the new one, so a reader that
        // takes the pointer under the record lock does not get a deleted picture.
        if (same) {
            (void)section->DeleteTccb(thumbnail);
            if (m_hWnd != nullptr)
                InvalidateRect(GetItemRect(i), FALSE);
        } else {
            (void)section->DeleteTccb(turned);
        }
    }
    UnlockList();
    m_multiFile.Empty();
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        AppendSelectionCopy(static_cast<OvkNFileData*>(m_listSel.GetNext(pos)), 2);
    }
    m_multiFile.m_nSelected = static_cast<int>(m_listSel.GetCount());
    // The message carries a pointer to m_multiFile, so the list is filled before the send and
    // emptied after it.
    SendToParent(kOvkNNotifySelection, reinterpret_cast<LPARAM>(&m_multiFile));
    m_multiFile.Empty();
    m_listPrevSel.RemoveAll();
    m_listPrevSel.AddTail(&m_listSel);
    ResumeThumbnails(&m_listSel);
    EndFileOperation(4);
    ::SetCursor(old);
}

// Deletes through the shell, with its usual questions. An empty selection counts as success; a
// selection that yields no paths gives FALSE without calling the shell.
BOOL OvkNThumbnailWnd2::DeleteSelected()
{
    if (m_listSel.IsEmpty())
        return TRUE;
    BeginFileOperation(4);
    PauseThumbnails(&m_listSel, TRUE);
    CStringArray paths;
    GetSelectedFiles(&paths);
    std::string names;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        names += static_cast<const char*>(paths[i]);
        // The shell takes one string of paths, each ended by a null, with one more null after the
        // last: "c:\a.jpg", null, "c:\b.jpg", null, null. Without the last one it would read on
        // past the end.
        names.push_back('\0');
    }
    names.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.hwnd = m_hWnd;
    op.wFunc = FO_DELETE;
    op.pFrom = names.c_str();
    op.fFlags = FOF_NOERRORUI;
    // The undo flag sends the files to the recycle bin where there is one; holding Shift leaves it
    // out and the files are deleted for good. The high bit of the key state means the key is down.
    if (!(KeyState(VK_SHIFT) & 0x8000))
        op.fFlags |= FOF_ALLOWUNDO;
    const int result = paths.GetSize() > 0 ? ::SHFileOperationA(&op) : 1;
    ResumeThumbnails(&m_listSel);
    EndFileOperation(4);
    return result == 0;
}

// Gives the drop effects allowed at a client point: 7 is copy, move and link together (1 + 2 + 4),
// and 0 refuses the drop. While m_nMouseState is 8, just items that are containers accept; in
// other states the whole client area does.
DWORD OvkNThumbnailWnd2::GetDropEffectAt(int x, int y)
{
    if (m_bNoDrop || m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(CPoint(x, y)))
        return 0;
    if (m_nMouseState == 8) {
        const int i = HitTest(x, y, FALSE);
        if (i < 0)
            return 0;
        LockRecord();
        const DWORD flags = GetFileData(i)->m_dwFlags;
        UnlockRecord();
        return (flags & kOvkNFlagContainer) ? 7 : 0;
    }
    return 7;
}

// ---- shell verbs and menus

namespace {
namespace ovkn_thumb_commands {

// The shown folder's own shell folder (the parent itself for the desktop);
// null when it cannot be had. The caller releases it.
IShellFolder* BindShownFolder(const OvkNMFolderUpdate& identity, BOOL desktop)
{
    if (identity.m_pParentFolder == nullptr)
        return nullptr;
    // The extra reference makes both ways out alike: the caller releases the result without
    // knowing whether it is the parent or a newly bound folder.
    if (desktop || identity.m_pidlRelative == nullptr) {
        identity.m_pParentFolder->AddRef();
        return identity.m_pParentFolder;
    }
    IShellFolder* folder = nullptr;
    if (FAILED(identity.m_pParentFolder->BindToObject(identity.m_pidlRelative, nullptr, IID_IShellFolder,
                                                      reinterpret_cast<void**>(&folder))))
        return nullptr;
    return folder;
}

}  // namespace ovkn_thumb_commands
}  // namespace

// Runs a verb without showing a menu. A paste is aimed at the shown folder, as an item of its
// parent; other verbs go to the selected files through the shown folder itself. TRUE means the
// verb was run and reported success.
BOOL OvkNThumbnailWnd2::InvokeShellVerb(CString verb)
{
    if (m_folderUpdate.m_pParentFolder == nullptr)
        return FALSE;
    BeginFileOperation(4);
    PauseThumbnails(&m_listSel, TRUE);
    // The current directory belongs to the whole process, so it is saved here and put back after
    // the verb.
    char oldDir[MAX_PATH] = "";
    ::GetCurrentDirectoryA(MAX_PATH, oldDir);
    ::SetCurrentDirectoryA(m_strFolderRoot);
    DWORD flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
    if (m_bHideHidden && !m_bDesktopFolder)
        flags &= ~SHCONTF_INCLUDEHIDDEN;
    int ok = 0;
    // Kept apart from ok: a verb that was run but failed still clears the cut marks, while one
    // that was not run at all, for want of a selection or folder, leaves them alone.
    bool ran = false;
    if (verb == "paste") {
        CStringArray names;
        names.Add(m_strFolderRoot);
        ok = OvkNRunFilesContextMenu(this, names, m_folderUpdate.m_pParentFolder, 0, 0, verb, flags);
        ran = true;
    } else {
        CStringArray names;
        GetSelectedFiles(&names);
        if (names.GetSize() > 0) {
            if (IShellFolder* folder = ovkn_thumb_commands::BindShownFolder(m_folderUpdate, m_bDesktopFolder)) {
                ok = OvkNRunFilesContextMenu(this, names, folder, 0, 0, verb, flags);
                folder->Release();
                ran = true;
            }
        }
    }
    if (ran) {
        if (verb == "cut" && ok)
            SetCutMarks(TRUE);
        else if (verb == "paste" || verb == "copy" || verb == "cut")
            SetCutMarks(FALSE);
        if (verb == "paste" || verb == "delete")
            ApplyUpdateOrDefer();
    }
    ::SetCurrentDirectoryA(oldDir);
    ResumeThumbnails(&m_listSel);
    EndFileOperation(4);
    return ok != 0;
}

// Puts the sort submenu and a separator at the top of the menu and returns how many command ids it
// used. Both are inserted at position 0, so the separator goes in first and the submenu then lands
// above it. Returns 0 while m_hMenuSub is set, which means an earlier menu still owns the submenu.
int OvkNThumbnailWnd2::AddFolderMenuItems(HMENU menu, UINT first)
{
    using namespace ovkn_thumb_commands;
    if (m_hMenuSub != nullptr || menu == nullptr)
        return 0;
    m_hMenuSub = ::CreatePopupMenu();
    for (int k = 0; k < 5; ++k)
        ::AppendMenuA(m_hMenuSub, MF_STRING, first + k, kSortItems[k]);
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(m_hMenuSub), kArrange);
    // The refresh item (after "properties", not for shell-enumerated
    // folders) is placed by the caller, which knows the menu's verbs.
    return 5;
}

// Uses two ids: with first at 8192 they are 8192 and 8193, which PopupMenu turns into commands 0
// and 1 for InvokeItemCommand. The same m_hMenuSub guard applies as in AddFolderMenuItems.
int OvkNThumbnailWnd2::AddItemMenuItems(HMENU menu, UINT first)
{
    using namespace ovkn_thumb_commands;
    if (m_hMenuSub != nullptr || menu == nullptr)
        return 0;
    m_hMenuSub = ::CreatePopupMenu();
    ::AppendMenuA(m_hMenuSub, MF_STRING, first, kStandard);
    ::AppendMenuA(m_hMenuSub, MF_STRING, first + 1, kHigh);
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(m_hMenuSub), kRebuild);
    return 2;
}

// Rebuilds the thumbnails of the selected items. The cached file is deleted before the request,
// since otherwise the old picture could be found again.
void OvkNThumbnailWnd2::InvokeItemCommand(int command)
{
    if (command != 0 && command != 1)
        return;
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
        const int i = IndexOf(record);
        if (i < 0)
            continue;
        // Folders kept with image-info files have their thumbnails in the
        // preview server's cache, the others in the disk cache.
        std::string entry;
        const int found = m_bImageInfo ? OvkXThumbnailServer::Lookup(&entry, record->m_strPath, 0, false, false)
                                       : OvkNThumbnailCache::Lookup(&entry, record->m_strPath, 0, false, false);
        if (found == 0 && !entry.empty())
            ::DeleteFileA(entry.c_str());
        // Items between the top and bottom index are requested with 4, the others with 3. Command
        // 0 (standard) is passed on as 1 and command 1 (high) as 2; RenameItem passes 0 in that
        // place.
        RequestThumbnail(record, i >= m_nTopIndex && i <= m_nBottomIndex ? 4 : 3, command + 1, TRUE);
    }
}

// Index -1 gives the menu of the shown folder; other values give the menu of the selection,
// whatever item the index names. Ids below 8192 belong to the shell, those from 8192 on to the
// grid. Updates and thumbnail work are held from before the menu is built until its command has
// run.
void OvkNThumbnailWnd2::PopupMenu(int index, CPoint point)
{
    using namespace ovkn_thumb_commands;
    HCURSOR oldCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (HWND parent = ::GetParent(m_hWnd))
        ::PostMessageA(parent, OvkNGetNotifyMessage(), kOvkNNotifyMenuOpen, reinterpret_cast<LPARAM>(m_hWnd));
    BeginFileOperation(4);
    PauseThumbnails(&m_listSel, TRUE);
    // Closed before the menu opens, so the folder's image-info file is not in use while a shell
    // command moves, renames or deletes things.
    CloseImageInfo();
    CPoint screen = point;
    ClientToScreen(&screen);
    auto track = [&](OvkNContextMenu* menu) -> UINT {
        // Done last, when the grid's and the hook's items are in, because they bring separators of
        // their own.
        OvkNTidyMenuSeparators(menu);
        if (g_menuAnswer >= 0)
            return static_cast<UINT>(g_menuAnswer);
        return menu->TrackMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this);
    };
    const DWORD baseFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
    if (index == -1) {
        // The menu of the shown folder, as an item of its parent.
        LPITEMIDLIST* ids = nullptr;
        CStringArray names;
        CString path = OvkNTrimPathSeparator(m_strFolder).c_str();
        // A bare "c:" would mean the current directory on the drive; the root as an item needs
        // "c:\".
        if (path.GetLength() == 2 && path[1] == ':')
            path += "\\";
        names.Add(path);
        DWORD flags = baseFlags;
        if (m_bHideHidden && !m_bIncludeHidden && !m_bDesktopFolder)
            flags &= ~SHCONTF_INCLUDEHIDDEN;
        // The desktop shows its own background menu.
        IShellFolder* parent = m_folderUpdate.m_pParentFolder;
        if (parent != nullptr && !m_bDesktopFolder)
            ids = OvkNMakeChildPidls(names, parent, m_hWnd, flags);
        // The desktop menu keeps its own item list in m_pidlDesktopMenu, so ids stays null for it
        // and the freeing below is skipped. In the other case ids has to outlive the menu.
        OvkNContextMenu* menu = m_bDesktopFolder ? DesktopBackgroundMenu()
                                : ids != nullptr
                                    ? OvkNCreateShellContextMenu(this, parent, const_cast<LPCITEMIDLIST*>(ids), 1)
                                    : nullptr;
        if (menu != nullptr) {
            if (!m_bFullMenu)
                OvkNKeepKnownVerbs(menu);
            // Ids are handed out in blocks from 8192: new-object items, sort items, refresh, then
            // the hook's. With 3 new-object items first is 8195, sorting takes 8195 to 8199,
            // refresh 8200, and the hook starts at 8201.
            UINT first = 8192;
            OvkNNewObjectMenu* created = nullptr;
            if (IsDiskFolder()) {
                int count = 0;
                created = OvkNCreateNewObjectMenu(8192, &count, FALSE, this);
                if (created != nullptr) {
                    // The popup is about to hang in the shell menu and is destroyed with it;
                    // leaving the flag on would have it destroyed a second time when created is
                    // deleted.
                    created->destroyHandle = FALSE;
                    const int at = menu->GetMenuItemCount();
                    ::InsertMenuA(menu->popup, static_cast<UINT>(at), MF_BYPOSITION | MF_POPUP,
                                  reinterpret_cast<UINT_PTR>(created->GetSafeHmenu()), kNew);
                    ::InsertMenuA(menu->popup, static_cast<UINT>(at + 1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
                    first = 8192 + static_cast<UINT>(count);
                }
            }
            // The menu was made for the folder as an item of its parent, so these verbs would cut,
            // copy or delete the shown folder itself. They are taken out before the grid adds its
            // own items.
            CStringArray verbs;
            verbs.Add("link");
            verbs.Add("delete");
            verbs.Add("open");
            verbs.Add("cut");
            verbs.Add("copy");
            OvkNRemoveMenuVerbs(menu, &verbs, FALSE);
            int own = AddFolderMenuItems(menu->popup, first);
            // The refresh item goes right below "properties" and is left out where that verb is
            // absent. Its id, first + 5, comes back to InvokeSortCommand as key 5, so it relies on
            // the five sort ids standing directly before it.
            if (!m_bShellEnum && own == 5) {
                const int properties = FindVerbPosition(menu, "properties");
                if (properties >= 0) {
                    ::InsertMenuA(menu->popup, static_cast<UINT>(properties + 1), MF_BYPOSITION | MF_STRING, first + 5,
                                  kRefresh);
                    own = 6;
                }
            }
            // If the refresh item was not added, the hook's ids start one lower, at first + 5. The
            // value is also the border that tells hook commands from the grid's own below.
            const UINT hook = first + static_cast<UINT>(own);
            if (m_pfnMenuHook != nullptr)
                m_pfnMenuHook(m_pMenuHookOwner, menu->popup, hook);
            const UINT command = track(menu);
            // The order of these tests matters: hook ids also lie above first, so they are tested
            // before the sort ids. Without a hook owner such an id falls to InvokeSortCommand,
            // which refuses keys above 5. What is left at the end lies from 8192 up to first and
            // belongs to the new-object menu.
            if (command == 0) {
            } else if (command >= hook && m_pMenuHookOwner != nullptr) {
                m_pMenuHookOwner->SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyMenuCommand, command);
            } else if (command >= first) {
                InvokeSortCommand(static_cast<int>(command - first), FALSE);
            } else if (command < 8192) {
                // The verb is looked up before the command runs, while the menu still stands as
                // the user saw it; OnShellCommand needs it to set the cut marks and to say whether
                // an update is due.
                const CString verb = menu->GetItemVerb(command, MF_BYCOMMAND);
                const int ok = menu->InvokeMenuCommand(command, this);
                if (OnShellCommand(verb, ok != 0))
                    ApplyUpdateOrDefer();
            } else if (created != nullptr) {
                CString made;
                if (created->CreateNewObject(command, m_strFolderRoot, this, &made) && m_bUpdateAfterNew) {
                    // The new name is stored before the update starts, so it is there when the
                    // list is built again.
                    m_strSelectAfterUpdate = made;
                    UpdateImageFiles(TRUE);
                }
            }
            delete created;
            delete menu;  // the grid's submenu goes with the popup
            // The handle died with the popup. Left set, it would make AddFolderMenuItems and
            // AddItemMenuItems add nothing to later menus.
            m_hMenuSub = nullptr;
        }
        // Sent even when no menu could be made or the user chose nothing, so a hook owner can rely
        // on it to clean up.
        if (m_pfnMenuHook != nullptr && m_pMenuHookOwner != nullptr)
            m_pMenuHookOwner->SendMessage(OvkNGetNotifyMessage(), kOvkNNotifyMenuEnd, 0);
        if (ids != nullptr) {
            IMalloc* allocator = nullptr;
            OvkNFreePidlArray(ids, 1, &allocator);
        }
    } else {
        CStringArray names;
        GetSelectedFiles(&names);
        // On the desktop the stored parent already is the folder that holds the items, unless
        // m_bBindItemMenuFolder asks for the ordinary binding.
        const BOOL parentItself = m_bDesktopFolder && !m_bBindItemMenuFolder;
        IShellFolder* folder = names.GetSize() > 0 ? BindShownFolder(m_folderUpdate, parentItself) : nullptr;
        if (folder != nullptr) {
            DWORD flags = baseFlags;
            if (m_bHideHidden)
                flags &= ~SHCONTF_INCLUDEHIDDEN;
            const int count = static_cast<int>(names.GetSize());
            LPITEMIDLIST* ids = OvkNMakeChildPidls(names, folder, m_hWnd, flags);
            OvkNContextMenu* menu = ids != nullptr ? OvkNCreateShellContextMenu(this, folder,
                                                                                const_cast<LPCITEMIDLIST*>(ids), count)
                                                   : nullptr;
            if (menu != nullptr) {
                if (!m_bFullMenu)
                    OvkNKeepKnownVerbs(menu);
                AddItemMenuItems(menu->popup, 8192);
                const UINT command = track(menu);
                if (command >= 8192) {
                    InvokeItemCommand(static_cast<int>(command - 8192));
                } else if (command != 0) {
                    const CString verb = menu->GetItemVerb(command, MF_BYCOMMAND);
                    const int ok = menu->InvokeMenuCommand(command, this);
                    if (OnShellCommand(verb, ok != 0))
                        ApplyUpdateOrDefer();
                }
                delete menu;  // the grid's submenu goes with the popup
                m_hMenuSub = nullptr;
            }
            if (ids != nullptr) {
                IMalloc* allocator = nullptr;
                OvkNFreePidlArray(ids, count, &allocator);
            }
            folder->Release();
        }
    }
    ResumeThumbnails(&m_listSel);
    EndFileOperation(4);
    ::SetCursor(oldCursor);
}

// ---- dragging and dropping

CImageList* OvkNThumbnailWnd2::CreateDragImage()
{
    // A picture is made for a single item alone; BeginDrag describes a larger selection by
    // rectangles.
    if (m_listSel.GetCount() != 1 || m_hWnd == nullptr)
        return nullptr;
    const int index = IndexOf(static_cast<OvkNFileData*>(m_listSel.GetHead()));
    if (index < 0)
        return nullptr;
    CRect area = GetItemRect(index);
    // The press point is added to the cell so that the hot spot falls inside the picture. The
    // result is then cut to one screen size around that point: on 1920 by 1080 with a press at
    // (500, 400), x runs from -460 to 1460 and y from -140 to 940.
    area.UnionRect(&area, CRect(m_ptPress.x, m_ptPress.y, m_ptPress.x + 1, m_ptPress.y + 1));
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    const CRect screen(m_ptPress.x - sw / 2, m_ptPress.y - sh / 2, m_ptPress.x + sw / 2, m_ptPress.y + sh / 2);
    area.IntersectRect(&area, &screen);
    if (area.IsRectEmpty())
        return nullptr;
    HDC windowDc = ::GetDC(m_hWnd);
    HDC memory = ::CreateCompatibleDC(windowDc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = area.Width();
    // A negative height makes the bitmap top-down, with its first row at the top.
    info.bmiHeader.biHeight = -area.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(m_hWnd, windowDc);
    if (memory == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr)
            ::DeleteObject(bitmap);
        if (memory != nullptr)
            ::DeleteDC(memory);
        return nullptr;
    }
    // The old object is selected back before the bitmap goes to the image list, as GDI does not
    // let a bitmap be used there while it sits in a device context.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // White is also the mask colour given to the image list, so what the cell does not paint
    // becomes transparent, as do white pixels of the picture itself.
    const RECT all = {0, 0, area.Width(), area.Height()};
    ::FillRect(memory, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    const CRect cell = GetItemRect(index);
    ::SetViewportOrgEx(memory, cell.left - area.left, cell.top - area.top, nullptr);
    DisplayKoma(index, cell, CDC::FromHandle(memory), TRUE);
    ::SetViewportOrgEx(memory, 0, 0, nullptr);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    CImageList* list = new (std::nothrow) CImageList;
    if (list == nullptr || !list->Create(area.Width(), area.Height(), ILC_COLOR24 | ILC_MASK, 0, 1)) {
        delete list;
        ::DeleteObject(bitmap);
        return nullptr;
    }
    ::ImageList_AddMasked(list->GetSafeHandle(), bitmap, 0xFFFFFF);
    ::DeleteObject(bitmap);
    ::ImageList_BeginDrag(list->GetSafeHandle(), 0, m_ptPress.x - area.left, m_ptPress.y - area.top);
    // The image drag has already begun here. The caller ends it with ImageList_EndDrag and then
    // deletes the list, as BeginDrag does.
    return list;
}

// Packs the selection into an OLE data source as paths, item lists and a picture or rectangles,
// then stays in the drag loop until the drop or cancel. Returns 0 for an empty selection and 1
// after a drag, whatever its outcome.
int OvkNThumbnailWnd2::BeginDrag()
{
    if (m_listSel.IsEmpty())
        return 0;
    BeginFileOperation(4);
    PauseThumbnails(&m_listSel, TRUE);
    CloseImageInfo();
    CStringArray paths;
    std::vector<RECT> rects;
    HDC dc = ::GetDC(m_hWnd);
    HFONT font = ::CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                               "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    const CString folder = FolderWithSlash();
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        OvkNFileData* record = static_cast<OvkNFileData*>(m_listSel.GetNext(pos));
        const int i = IndexOf(record);
        if (i < 0)
            continue;
        LockRecord();
        const CString name = record->m_strName;
        UnlockRecord();
        paths.Add(folder + name);
        // Two rectangles go in for each item, its thumbnail and a strip for its name, both
        // measured from the press point so that they can follow the mouse.
        CRect thumb = GetThumbnailRect(i, 0, 0);
        thumb.OffsetRect(-m_ptPress.x, -m_ptPress.y);
        CRect line = GetFilenameRect(i);
        // The name is reduced to a strip two pixels high through its middle: a line from 100 to
        // 116 has its middle at 108 and becomes 107 to 109.
        const int mid = (line.top + line.bottom) / 2;
        line.top = mid - 1, line.bottom = mid + 1;
        RECT measured = {0, 0, 0, 0};
        ::DrawTextA(dc, name, name.GetLength(), &measured, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        const int width = measured.right - measured.left;
        // The strip is narrowed to the text and stays centred: a line of 100 with a name of 60
        // loses 20 on each side. A name wider than the line keeps the full line.
        if (width < line.Width()) {
            const int cut = (line.Width() - width) / 2;
            line.left += cut, line.right -= cut;
        }
        line.OffsetRect(-m_ptPress.x, -m_ptPress.y);
        rects.push_back(thumb);
        rects.push_back(line);
    }
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    ::ReleaseDC(m_hWnd, dc);
    OvkNOleDataSource* source = OvkNDropFilename::CreateFileDropSource(paths, FALSE);
    DROPEFFECT effect = DROPEFFECT_NONE;
    LPITEMIDLIST* ids = nullptr;
    int idCount = 0;
    CImageList* image = nullptr;
    if (source != nullptr) {
        // Set for the length of the drag, so the grid's own drop target can tell that the files
        // come from this grid; it is cleared as soon as the drag loop returns.
        m_dropTarget.dragFromOwner = TRUE;
        DROPEFFECT effects = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        if (m_bAllowLink) {
            effects |= DROPEFFECT_LINK;
            if (IShellFolder* shown = ovkn_thumb_commands::BindShownFolder(m_folderUpdate, FALSE)) {
                LPITEMIDLIST* children = OvkNMakeChildPidls(paths, shown, m_hWnd, 0x60);
                if (children != nullptr) {
                    idCount = static_cast<int>(paths.GetSize());
                    std::vector<LPCITEMIDLIST> all;
                    // The shell's item-list format wants the folder's full list first and the
                    // children relative to it after that, hence idCount + 1 entries. Without a
                    // full list for the folder the format is left out.
                    all.push_back(m_folderUpdate.m_pidlFull);
                    for (int k = 0; k < idCount; ++k)
                        all.push_back(children[k]);
                    if (m_folderUpdate.m_pidlFull != nullptr)
                        OvkNDropFilename::AddItemIDListData(all.data(), idCount + 1, source, FALSE);
                    ids = children;
                }
                shown->Release();
            }
        }
        if (m_listSel.GetCount() == 1) {
            image = CreateDragImage();
            if (image != nullptr) {
                const CRect cell = GetItemRect(IndexOf(static_cast<OvkNFileData*>(m_listSel.GetHead())));
                OvkNDropFilename::AddDragImageData(image, m_ptPress.x - cell.left, m_ptPress.y - cell.top, source);
            }
        } else if (!rects.empty()) {
            OvkNDropFilename::AddRectArrayData(rects.data(), static_cast<int>(rects.size()), source);
        }
        BeforeDrag(source);
        const RECT none = {0, 0, 0, 0};
        effect = source->DoDragDropEx(this, effects, &none, nullptr);
        if (ids != nullptr) {
            IMalloc* allocator = nullptr;
            OvkNFreePidlArray(ids, idCount, &allocator);
        }
        if (image != nullptr) {
            ::ImageList_EndDrag();
            delete image;
        }
        m_dropTarget.dragFromOwner = FALSE;
        delete source;
    }
    ResumeThumbnails(&m_listSel);
    // Stands in for EndFileOperation, because the first message depends on the outcome: a move is
    // reported by its own code. The lock is released last, as there, and evens out
    // BeginFileOperation above.
    SendToParent(effect == DROPEFFECT_MOVE ? kOvkNNotifyMoved : kOvkNNotifyOpEndData, 4);
    SendToParent(kOvkNNotifyOpEnd, 0);
    LockUpdate(TRUE, 0);
    return 1;
}

// Returns the path a drop at the point would go to and, where asked, its parent shell folder and
// item list; the caller releases the one and frees the other. A failed binding or parse leaves a
// pointer as the caller set it, so both should be null beforehand.
CString OvkNThumbnailWnd2::GetDropFolderAt(int x, int y, IShellFolder** folder, LPITEMIDLIST* pidl)
{
    const int i = HitTest(x, y, FALSE);
    OvkNFileData* record = GetFileData(i);
    DWORD flags = 0;
    CString shellPath, path, name;
    if (record != nullptr) {
        LockRecord();
        flags = record->m_dwFlags;
        shellPath = record->m_strShellPath;
        path = record->m_strPath;
        name = record->m_strName;
        UnlockRecord();
    }
    if (record != nullptr && (flags & kOvkNFlagContainer)) {
        if (folder == nullptr && pidl == nullptr)
            return path;
        // For a link to a folder the drop goes to the target, so the folder and item list come
        // from there and not from the shown folder. Whichever part was not asked for is released
        // here.
        if (flags & kOvkNFlagLinkFound) {
            IShellFolder* parent = nullptr;
            LPITEMIDLIST child = nullptr;
            if (OvkNBindToLinkTarget(shellPath, &parent, &child)) {
                if (folder != nullptr)
                    *folder = parent;
                else if (parent != nullptr)
                    parent->Release();
                if (pidl != nullptr)
                    *pidl = child;
                else
                    OvkNFreePidl(child, nullptr);
            }
            return path;
        }
        IShellFolder* shown = ovkn_thumb_commands::BindShownFolder(m_folderUpdate, m_bDesktopFolder);
        if (shown != nullptr && pidl != nullptr) {
            wchar_t wide[MAX_PATH] = L"";
            ::MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
            ULONG eaten = 0;
            LPITEMIDLIST child = nullptr;
            if (SUCCEEDED(shown->ParseDisplayName(m_hWnd, nullptr, wide, &eaten, &child, nullptr)))
                *pidl = child;
        }
        if (folder != nullptr)
            *folder = shown;
        else if (shown != nullptr)
            shown->Release();
        return path;
    }
    // Away from a container the target is the shown folder itself, described by its parent and its
    // list relative to that. The added reference lets the caller release this folder like the ones
    // from the branches above.
    if (folder != nullptr) {
        *folder = m_folderUpdate.m_pParentFolder;
        if (*folder != nullptr)
            (*folder)->AddRef();
    }
    if (pidl != nullptr)
        // A whole copy from the shell allocator (the drop frees it so).
        *pidl = m_folderUpdate.m_pidlRelative != nullptr ? ::ILClone(m_folderUpdate.m_pidlRelative) : nullptr;
    return m_strFolder;
}

DROPEFFECT OvkNThumbnailWnd2::DropFiles(DWORD dropDefault, DWORD dropList, CPoint point, CStringArray*,
                                        COleDataObject* data, DWORD keyState)
{
    // The path list is not used: the drop target works from the data object itself.
    return m_dropTarget.DropToShellFolder(data, dropDefault, dropList, point.x, point.y, keyState);
}

// ---- opening and renaming

void OvkNThumbnailWnd2::OnLButtonDblClk(UINT keys, CPoint point)
{
    const int i = HitTest(point.x, point.y, FALSE);
    OvkNFileData* record = GetFileData(i);
    // A double click beside the items is left to the base class.
    if (record == nullptr) {
        CWnd::OnLButtonDblClk(keys, point);
        return;
    }
    LockRecord();
    const CString path = record->m_strPath, name = record->m_strName, shellPath = record->m_strShellPath;
    const DWORD flags = record->m_dwFlags;
    UnlockRecord();
    if (flags & kOvkNFlagContainer) {
        // The parent gets a bare pointer to m_pidlOpen, so the window keeps the list alive after
        // the message and frees it at the next opening of a folder.
        if (m_pidlOpen != nullptr) {
            OvkNFreePidl(m_pidlOpen, nullptr);
            m_pidlOpen = nullptr;
        }
        // The earlier grid reports the path alone.
        bool sent = false;
        // A link is opened by its target's item list, so the parent moves to the real folder. If
        // the link cannot be loaded or has no list, the ways below are tried in turn.
        if ((flags & kOvkNFlagLinkFound) && !m_bOpenFolderByPath) {
            if (IShellLinkA* link = OvkNLoadShellLink(shellPath)) {
                LPITEMIDLIST list = nullptr;
                if (SUCCEEDED(link->GetIDList(&list)) && list != nullptr) {
                    m_pidlOpen = list;
                    SendToParent(kOvkNNotifyOpenPidl, reinterpret_cast<LPARAM>(m_pidlOpen));
                    sent = true;
                }
                link->Release();
            }
        }
        if (!sent && !m_bOpenFolderByPath) {
            IShellFolder* shown = ovkn_thumb_commands::BindShownFolder(m_folderUpdate, FALSE);
            if (shown != nullptr) {
                wchar_t wide[MAX_PATH] = L"";
                ::MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
                ULONG eaten = 0;
                LPITEMIDLIST child = nullptr;
                if (SUCCEEDED(shown->ParseDisplayName(m_hWnd, nullptr, wide, &eaten, &child, nullptr)) &&
                    child != nullptr) {
                    // The parsed list is relative to the shown folder; the parent needs one from
                    // the desktop down, so the folder's full list is put in front and the short
                    // one freed.
                    m_pidlOpen = OvkNConcatPidls(m_folderUpdate.m_pidlFull, child, nullptr);
                    OvkNFreePidl(child, nullptr);
                }
                shown->Release();
            }
            if (m_pidlOpen != nullptr) {
                SendToParent(kOvkNNotifyOpenPidl, reinterpret_cast<LPARAM>(m_pidlOpen));
                sent = true;
            }
        }
        if (!sent) {
            // Held in a member because the message passes a pointer to its text, which a local
            // string would not keep alive after this method.
            m_strOpenFolder = path;
            SendToParent(kOvkNNotifyOpenPath, reinterpret_cast<LPARAM>(static_cast<const char*>(m_strOpenFolder)));
        }
    } else {
        // The verb goes to the selected files, which need not be the clicked item alone.
        InvokeShellVerb("default");
    }
    CWnd::OnLButtonDblClk(keys, point);
}

// Opens the edit over the name of the pressed item. The update lock taken here outlasts the
// method, so the list is not rebuilt under the open edit; whatever ends the edit has to release
// it.
void OvkNThumbnailWnd2::BeginRename()
{
    const int i = m_nPressIndex;
    if (i < 0 || i >= GetFileCount() || m_editRename.m_hWnd == nullptr)
        return;
    BeginFileOperation(4);
    const CRect r = GetFilenameRect(i);
    m_editRename.SetFileName(r.left, r.top, r.right, r.bottom, GetDisplayName(i));
}

void OvkNThumbnailWnd2::RenameFailed(int index)
{
    if (!m_bRenameByFileOperation) {
        // Posted, not sent, so the edit can finish its present work before the renaming starts
        // again.
        PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyRenameAgain, 0);
        return;
    }
    // The edit opens again at once over the item with its present name.
    if (index < 0 || index >= GetFileCount() || m_editRename.m_hWnd == nullptr)
        return;
    // The edit that opens again needs an update lock of its own, as in BeginRename; RenameItem has
    // by then released the one it took itself.
    BeginFileOperation(4);
    const CRect r = GetFilenameRect(index);
    m_editRename.SetFileName(r.left, r.top, r.right, r.bottom, GetDisplayName(index));
}

// Renames the file first, then brings the image-info entry, the record and the parent's view in
// line. A name that differs just in case counts as unchanged and does nothing; an unusable name or
// a failed rename goes to RenameFailed.
void OvkNThumbnailWnd2::RenameItem(int index, CString newName)
{
    OvkNFileData* record = GetFileData(index);
    if (record == nullptr)
        return;
    LockRecord();
    const CString oldName = record->m_strName;
    IShellFolder* shellFolder = record->m_pShellFolder;
    LPITEMIDLIST relative = record->m_pidlRelative;
    UnlockRecord();
    if (OvkZMbcs::CompareNoCase(oldName, newName) == 0)
        return;
    // A name with a separator would move the file out of the folder.
    if (newName.IsEmpty() || newName.FindOneOf("\\/:*?\"<>|") >= 0) {
        RenameFailed(index);
        return;
    }
    const CString oldPath = m_strFolderSlash + oldName;
    const CString newPath = m_strFolderSlash + newName;
    const CString oldExt = OvkYFile::GetFileExt(oldName, false), newExt = OvkYFile::GetFileExt(newName, false);
    const bool extChanged = oldExt.CompareNoCase(newExt) != 0;
    const bool valid = IsValidFile(newPath) != 0;
    // Holds back folder updates while file and record disagree. The ways out from here on each
    // release it once: after a failure, after an extension that is not listed, and at the normal
    // end.
    LockUpdate(FALSE, 0);
    bool ok = false;
    wchar_t wide[MAX_PATH] = L"";
    ::MultiByteToWideChar(CP_ACP, 0, newName, -1, wide, MAX_PATH);
    if (m_bRenameByFileOperation) {
        // Double-null-terminated lists of one path each.
        std::string from(static_cast<const char*>(oldPath)), to(static_cast<const char*>(newPath));
        from.append(2, '\0');
        to.append(2, '\0');
        SHFILEOPSTRUCTA op = {};
        op.hwnd = m_hWnd;
        op.wFunc = FO_RENAME;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        op.fFlags = FOF_ALLOWUNDO;
        // The shell can return 0 although the user called the operation off, so the aborted flag
        // is checked as well.
        ok = ::SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
    } else if (shellFolder != nullptr && relative != nullptr) {
        LPITEMIDLIST renamed = nullptr;
        // SetNameOf gives back the item's new list. The record takes it over under the lock, the
        // full list is built again from the folder's, and the old relative list is freed once the
        // record no longer points to it.
        if (SUCCEEDED(shellFolder->SetNameOf(m_hWnd, relative, wide, 0x60, &renamed))) {
            ok = true;
            LockRecord();
            record->m_pidlRelative = renamed;
            if (record->m_pidlFull != nullptr)
                OvkNFreePidl(record->m_pidlFull, nullptr);
            record->m_pidlFull = m_folderUpdate.m_pidlFull != nullptr
                                     ? OvkNConcatPidls(m_folderUpdate.m_pidlFull, renamed, nullptr)
                                     : nullptr;
            UnlockRecord();
            OvkNFreePidl(relative, nullptr);
        }
    } else {
        // The record has no shell folder or list of its own, so both are found from the path. The
        // new list is freed at once, as the record keeps none.
        IShellFolder* parent = nullptr;
        LPITEMIDLIST child = nullptr;
        if (OvkNBindToParent(m_hWnd, oldPath, nullptr, &parent, &child) && parent != nullptr && child != nullptr) {
            LPITEMIDLIST renamed = nullptr;
            if (SUCCEEDED(parent->SetNameOf(m_hWnd, child, wide, 0x60, &renamed))) {
                ok = true;
                if (renamed != nullptr)
                    OvkNFreePidl(renamed, nullptr);
            }
        }
        if (child != nullptr)
            OvkNFreePidl(child, nullptr);
        if (parent != nullptr)
            parent->Release();
    }
    // The shell may report success for a name it did not take: the file
    // itself decides.
    if (ok && ::GetFileAttributesA(newPath) == INVALID_FILE_ATTRIBUTES)
        ok = false;
    // A last try with a plain move. It is left out after a shell file operation, since that may
    // have failed because the user said no.
    if (!ok && !m_bRenameByFileOperation && ::MoveFileA(oldPath, newPath))
        ok = true;
    if (!ok) {
        LockUpdate(TRUE, 0);
        RenameFailed(index);
        return;
    }
    // The record as it was leaves the selection record as removed.
    m_multiFile.Empty();
    AppendSelectionCopy(record, 1);
    if (m_bImageInfo) {
        // Without the window's file open the catalogue opens it itself.
        const BOOL open = OpenImageInfo(FALSE);
        if (OvkNImageMgr::RenameImageInfo(m_pImageInfo, oldPath, newPath) && open)
            m_bInfoChanged = 1;
    }
    // A new extension the grid does not list: the file has its new name and
    // the folder update that follows takes the item away.
    if (extChanged && !valid) {
        m_multiFile.Empty();
        LockUpdate(TRUE, 0);
        return;
    }
    // The paths are kept lower-cased while the name keeps the user's case: "B.JPG" in "c:\pics" is
    // shown as "B.JPG" but stored as "c:\pics\b.jpg".
    const CString lowerNew = OvkYBase::MakeLower(newPath);
    CRect repaint;
    if (extChanged) {
        // Another kind of picture: the record starts again as a new listed
        // file of this name, and its thumbnail is made anew.
        CFileStatus status;
        const bool haveStatus = OvkYFile::GetStatus(newPath, status) != 0;
        LockRecord();
        const int wasSelected = record->m_bSelected;
        // Reset wipes the record, so its position, names and paths are written again before the
        // lock is let go and other threads can see it.
        record->Reset();
        record->m_nIndex = index;
        record->m_strName = newName;
        // The item keeps its place in the selection list, so it keeps its
        // mark too.
        record->m_bSelected = wasSelected;
        record->m_strShellPath = lowerNew;
        record->m_strPath = lowerNew;
        record->m_strFolder = m_strFolderSlash;
        if (haveStatus) {
            record->m_timeModified = static_cast<LONG>(status.m_mtime.GetTime());
            record->m_nFileSize = static_cast<int>(status.m_size);
        }
        UnlockRecord();
        RequestThumbnail(record, 3, 0, TRUE);
        repaint = GetItemRect(index);
    } else {
        LockRecord();
        record->m_strName = newName;
        record->m_strShellPath = lowerNew;
        // For a link just the shell path follows the new name; m_strPath is left as it was.
        if (newExt.CompareNoCase("lnk") != 0)
            record->m_strPath = lowerNew;
        UnlockRecord();
        // The picture is the same, so repainting the name line is enough.
        repaint = GetFilenameRect(index);
    }
    if (m_hWnd != nullptr)
        InvalidateRect(repaint, FALSE);
    LockUpdate(TRUE, 0);
    // The parent hears of the renamed item as current (3), then of the
    // selection that lost the old record and gained the new one (6),
    // whether or not the item is focused or selected.
    LockRecord();
    // The parent gets a working copy, so it does not read the live record outside the lock. The
    // current path is changed just when the renamed item has the focus.
    m_fileDataWork.CopyFrom(record, TRUE);
    m_fileDataWork.m_strFolder = FolderWithSlash();
    if (index == m_nFocus)
        m_strCurrentPath = m_fileDataWork.m_strFolder + newName;
    UnlockRecord();
    SendToParent(kOvkNNotifyCurrent, reinterpret_cast<LPARAM>(&m_fileDataWork));
    AppendSelectionCopy(record, 0);
    m_multiFile.m_nSelected = static_cast<int>(m_listSel.GetCount());
    SendToParent(kOvkNNotifySelection, reinterpret_cast<LPARAM>(&m_multiFile));
    m_multiFile.Empty();
}
