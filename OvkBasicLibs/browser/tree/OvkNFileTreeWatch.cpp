// The folder tree kept in step with the disk: the drive table, the change
// handles the drive watcher waits on, refreshes deferred while the user
// drags, renames or drops, the resynchronisation of an item's children, and
// the codes 7, 23 and 32 (a change notice paced by OvkNRefreshPacer).
//
// Resynchronising compares the shell's fresh list with the items by
// CompareIDs. The fresh list is sorted once and each child looks itself up
// by binary search, so a folder of n children costs n log n comparisons
// rather than n * n.
#include "OvkNFileTree.h"

#include "OvkNShellItem.h"
#include "OvkYFile.h"
#include "OvkZString.h"
#include "TreeLocal.h"

#include <dbt.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace ovkn_tree;

namespace {
namespace ovkn_file_tree_watch {

// One child the shell listed, as SyncChildren works on it. The entry owns its list until an item
// takes it over, and list is then null. used marks an entry already paired with a child, so equal
// entries go to different children.
struct Fresh {
    LPITEMIDLIST list;
    ULONG attributes;
    bool used;
};

}  // namespace ovkn_file_tree_watch
}  // namespace

// ---- drives and handles ----

void OvkNFileTree2::RebuildDriveList()
{
    // The watcher waits on m_phWatch, which is replaced at the end, so its run must be over first.
    // The caller has to call StartDriveWatch again afterwards.
    StopDriveWatch(TRUE);
    // Slots waiting for the pacer name the old table: the drives are read
    // again below in any case.
    m_arrDueDrives.RemoveAll();
    // These two arrays and m_pnDriveTypes share one index, the slot: entry i of each belongs to
    // the same drive.
    m_arrDriveRoots.RemoveAll();
    m_arrDriveItems.RemoveAll();
    delete[] m_pnDriveTypes;
    m_pnDriveTypes = nullptr;
    // How many drives pass the test is known only after probing, so the types are gathered here
    // and copied to an array of the exact size.
    std::vector<int> types;
    if (m_hMyComputer != nullptr) {
        for (HTREEITEM child = m_pTreeCtrl->GetChildItem(m_hMyComputer); child != nullptr;
             child = m_pTreeCtrl->GetNextSiblingItem(child)) {
            const CString path = GetFullPath(child);
            const UINT type = OvkNProbeDriveType(path);
            // DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR are the two lowest values, so one comparison
            // drops both. Network drives get no slot either.
            if (type <= DRIVE_NO_ROOT_DIR || type == DRIVE_REMOTE)
                continue;
            // Stored in the form StartDriveWatch gives its own path, because the prefix test there
            // compares exact characters.
            m_arrDriveRoots.Add(Lower(path));
            m_arrDriveItems.Add(child);
            types.push_back(int(type));
        }
    }
    if (!types.empty()) {
        m_pnDriveTypes = new int[types.size()];
        std::copy(types.begin(), types.end(), m_pnDriveTypes);
    }
    delete[] m_phWatch;
    // One slot more than there are drives: the last belongs to the desktop folder. With three
    // drives there are four handles, and slot 3 is the desktop. The array starts zeroed, so
    // StopDriveWatch can run on it before any handle is opened.
    m_nWatchHandles = int(m_arrDriveRoots.GetSize()) + 1;
    m_phWatch = new HANDLE[size_t(m_nWatchHandles)]();
}

// Opens the handles for the drives worth watching and starts the watcher. It needs the table
// RebuildDriveList made and does nothing before that. An empty path stands for the current folder.
void OvkNFileTree2::StartDriveWatch(CString path)
{
    StopDriveWatch(TRUE);
    if (m_phWatch == nullptr)
        return;
    if (path.IsEmpty())
        path = m_strCurrentPath;
    const CString lowerPath = Lower(path);
    // File names matter only while the tree lists files. Otherwise creating or deleting a file
    // would wake the watcher for nothing.
    const DWORD filter = m_bListFiles ? FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
                                      : FILE_NOTIFY_CHANGE_DIR_NAME;
    const int slots = m_nWatchHandles - 1;
    for (int i = 0; i < slots; ++i) {
        const CString root = i < m_arrDriveRoots.GetSize() ? m_arrDriveRoots[i] : CString();
        const HTREEITEM item = i < m_arrDriveItems.GetSize() ? static_cast<HTREEITEM>(m_arrDriveItems[i]) : nullptr;
        const UINT type = OvkNProbeDriveType(root);
        // The path lies on this drive if it begins with the drive's root. An empty root is ruled
        // out first, as it would be a prefix of every path.
        const bool current = !root.IsEmpty() && lowerPath.Find(root) == 0;
        // A drive open in the tree is watched even when the current folder is elsewhere, except
        // removable and CD-ROM drives, which are watched only while they are current.
        const bool expanded = item != nullptr && type != DRIVE_REMOVABLE && type != DRIVE_CDROM &&
                              (m_pTreeCtrl->GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
        // A slot without a watch holds INVALID_HANDLE_VALUE, not null. Null is left to mean that
        // the slot has not been filled since the last stop.
        m_phWatch[i] = INVALID_HANDLE_VALUE;
        if (current || expanded) {
            // Keeps Windows from putting up an error box for a drive that is not ready. The mode
            // belongs to the whole process, so the old one is put back at once.
            const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
            m_phWatch[i] = FindFirstChangeNotificationA(root, TRUE, filter);
            SetErrorMode(old);
        }
    }
    // The desktop is watched for folder names alone, whatever m_bListFiles says.
    m_phWatch[slots] = m_strDesktopDir.IsEmpty()
                           ? INVALID_HANDLE_VALUE
                           : FindFirstChangeNotificationA(m_strDesktopDir, TRUE, FILE_NOTIFY_CHANGE_DIR_NAME);
    // Started last, when every slot has its final value.
    m_threadDriveWatch.StartRun();
}

// Ends the watcher's wait (the watcher's stop polls for its handles to be in
// place only while the run is still going, so it never hangs on a run that
// ended by itself), then closes every handle.
void OvkNFileTree2::StopDriveWatch(BOOL stopWait)
{
    // The wait must end before the handles are closed, since closing a handle that a thread still
    // waits on has undefined results. With stopWait FALSE the handles are closed without stopping
    // the run.
    if (stopWait)
        m_threadDriveWatch.StopRun(INFINITE);
    for (int i = 0; m_phWatch != nullptr && i < m_nWatchHandles; ++i) {
        if (m_phWatch[i] != nullptr && m_phWatch[i] != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(m_phWatch[i]);
        // Null makes a second stop pass over the slot, so no handle is closed twice.
        m_phWatch[i] = nullptr;
    }
}

// Answers 0 for a path not on a removable or CD-ROM drive, otherwise a sum: 1 for such a drive, 2
// if the path is its root, 4 if it is a CD-ROM. A CD-ROM's root gives 7, a folder on that disc 5,
// the root of another removable drive 3.
int OvkNFileTree2::GetRemovableKind(CString path)
{
    const CString root = OvkYFile::GetRootPath(path, true);
    // The length is tested before the second character is read. A root without a drive letter,
    // such as a network share, stops here.
    if (root.GetLength() < 2 || root[1] != ':')
        return 0;
    const UINT type = OvkNProbeDriveType(root);
    if (type != DRIVE_REMOVABLE && type != DRIVE_CDROM)
        return 0;
    int kind = 1;
    CString bare = path;
    // A bare "e:" becomes "e:\" so that it compares equal to the root.
    if (bare.GetLength() == 2)
        bare += '\\';
    if (SameNoCase(bare, root))
        kind |= 2;
    if (type == DRIVE_CDROM)
        kind |= 4;
    return kind;
}

// Answers 16 for a path whose root starts with two backslashes, else 0. The value does not overlap
// the 1, 2 and 4 of GetRemovableKind.
int OvkNFileTree2::GetNetworkKind(CString path)
{
    const CString root = OvkYFile::GetRootPath(path, false);
    return root.GetLength() >= 2 && root[0] == '\\' && root[1] == '\\' ? 16 : 0;
}

// ---- deferral ----

void OvkNFileTree2::BeginUpdate(int reason)
{
    // The lock is taken before the parent is told, so a change that arrives during these messages
    // is already put off. Each call needs a matching EndUpdate.
    DeferRefresh(FALSE);
    CWnd* parent = GetParent();
    if (parent != nullptr) {
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeBeforeShell, 0);
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreePauseBegin, reason);
    }
}

// Undoes BeginUpdate in reverse order. The lock is released last because that may run the deferred
// refreshes at once, and by then the parent has been told that the pause is over.
void OvkNFileTree2::EndUpdate(int reason)
{
    CWnd* parent = GetParent();
    if (parent != nullptr) {
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreePauseEnd, reason);
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeAfterShell, 0);
    }
    DeferRefresh(TRUE);
}

// Counts nested pauses. After two holds and one release the count is still 1 and the marks stay;
// the second release collects them and runs the refreshes. A release without a hold changes
// nothing.
void OvkNFileTree2::DeferRefresh(BOOL release)
{
    std::vector<int> marks;
    SpinLock(&m_lockDefer);
    if (!release) {
        // Only the outermost hold makes a new mark table. A nested one would wipe the marks
        // already set.
        if (m_nUpdateLock == 0) {
            delete[] m_pnPendingDrives;
            m_nPendingDrives = int(m_arrDriveRoots.GetSize());
            m_pnPendingDrives = new int[size_t(m_nPendingDrives) + 1]();
        }
        ++m_nUpdateLock;
    } else if (m_nUpdateLock > 0) {
        --m_nUpdateLock;
        if (m_nUpdateLock == 0) {
            for (int i = 0; i < m_nPendingDrives; ++i)
                if (m_pnPendingDrives[i] != 0)
                    marks.push_back(i);
            delete[] m_pnPendingDrives;
            m_pnPendingDrives = nullptr;
            m_nPendingDrives = 0;
        }
    }
    SpinUnlock(&m_lockDefer);
    if (marks.empty())
        return;
    CDWordArray due;
    for (int slot : marks)
        due.Add(DWORD(slot));
    // Runs outside the lock: the refresh works the shell and the tree at length, and OnRDNotify
    // takes the same lock for each change notice.
    RunDriveRefreshes(due);
}

// ---- notifications ----

LRESULT OvkNFileTree2::OnRDNotifyMessage(WPARAM code, LPARAM data)
{
    return OnRDNotify(code, data);
}

LRESULT OvkNFileTree2::OnRDNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNNotifyChanged: {
        const int slot = int(data);
        // The test and the mark are made under one lock, so a release cannot slip in between and
        // leave the mark behind unread.
        SpinLock(&m_lockDefer);
        const bool deferred = m_nUpdateLock > 0;
        if (deferred && slot >= 0 && slot < m_nPendingDrives)
            m_pnPendingDrives[slot] = 1;
        SpinUnlock(&m_lockDefer);
        if (!deferred)
            RefreshDriveSlot(slot);
        return 0;
    }
    case kOvkNTreeDeviceChange: {
        if (m_hMyComputer == nullptr)
            return 0;
        const UINT event = UINT(data);
        // TRUE means the children of My Computer changed, so the drive table is out of date. It is
        // rebuilt and the watch restarted, and the drive by drive pass below is skipped. For
        // DBT_DEVNODES_CHANGED the update is not even tried.
        if (event != DBT_DEVNODES_CHANGED && UpdateFolderInformation(m_hMyComputer)) {
            SortChildren(m_hMyComputer);
            RebuildDriveList();
            StartDriveWatch("");
            if (m_pNotifyWnd != nullptr)
                m_pNotifyWnd->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeRefreshed, 0);
            return 0;
        }
        // Collect first: a refresh may delete and re-add drive items.
        std::vector<HTREEITEM> drives;
        for (HTREEITEM child = m_pTreeCtrl->GetChildItem(m_hMyComputer); child != nullptr;
             child = m_pTreeCtrl->GetNextSiblingItem(child))
            drives.push_back(child);
        for (HTREEITEM child : drives) {
            if (m_hMyComputer == nullptr || m_pTreeCtrl->GetParentItem(child) != m_hMyComputer)
                continue;
            // The same test as in RebuildDriveList, so drives that get no slot there are not
            // refreshed here either.
            const UINT type = OvkNProbeDriveType(GetFullPath(child));
            if (type <= DRIVE_NO_ROOT_DIR || type == DRIVE_REMOTE)
                continue;
            const OvkNTreeItem* record = GetItemRecord(child);
            if (type == DRIVE_CDROM && record != nullptr &&
                (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE))
                SHChangeNotify(event == DBT_DEVICEARRIVAL ? SHCNE_MEDIAINSERTED : SHCNE_MEDIAREMOVED, SHCNF_IDLIST,
                               record->pidlRelative, record->pidlRelative);
            UpdateFolderInformation(child);
        }
        return 0;
    }
    case kOvkNTreeWatchPriority:
        if (m_bAdjustWatchPriority) {
            const int priority = data == 0 ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL;
            m_threadDriveWatch.SetPriority(priority);
        }
        return 0;
    case kOvkNTreeDropPending:
        return OnRDNotifyDrop();
    default:
        return 0;
    }
}

// Runs the refresh now if the pacer asks for no wait and no timer is pending; otherwise the slot
// joins the queue. While a timer is pending even a wait of 0 queues, so the slots go out as one
// batch.
void OvkNFileTree2::RefreshDriveSlot(int slot)
{
    const DWORD wait = m_drivePacer.WaitAt(GetTickCount());
    if (wait == 0 && !m_bDriveTimer) {
        CDWordArray one;
        one.Add(DWORD(slot));
        RunDriveRefreshes(one);
        return;
    }
    // A slot already queued is not added again, so a burst of changes on one drive costs one
    // refresh.
    for (INT_PTR i = 0; i < m_arrDueDrives.GetSize(); ++i)
        if (m_arrDueDrives[i] == DWORD(slot))
            return;
    m_arrDueDrives.Add(DWORD(slot));
    if (m_bDriveTimer)
        return;
    if (SetTimer(kOvkNTreeDriveTimer, wait > 0 ? wait : 1, nullptr) == kOvkNTreeDriveTimer) {
        m_bDriveTimer = TRUE;
        return;
    }
    // No timer: the refresh is not lost, it runs now.
    CDWordArray due;
    // The queue is copied and emptied before the run, so a slot that reports again meanwhile is
    // queued anew instead of being taken for a duplicate.
    due.Copy(m_arrDueDrives);
    m_arrDueDrives.RemoveAll();
    RunDriveRefreshes(due);
}

// Refreshes the slots in order and reports the start and end times to the pacer, whose WaitAt
// decides how soon the next change may run.
void OvkNFileTree2::RunDriveRefreshes(const CDWordArray& slots)
{
    const DWORD start = GetTickCount();
    // The folder the user sees selected stays in sight when the refresh adds
    // or removes folders above it.
    const BOOL seen = SelectionInView();
    for (INT_PTR i = 0; i < slots.GetSize(); ++i)
        OnDriveChanged(int(slots[i]));
    // Scrolls only if the refresh itself pushed the selection out of sight. A user who had
    // scrolled away from it is not pulled back.
    if (seen && !SelectionInView())
        BringSelectionIntoView();
    m_drivePacer.Ran(start, GetTickCount());
}

BOOL OvkNFileTree2::SelectionInView() const
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return FALSE;
    const HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
    RECT item = {};
    // GetItemRect also fails for an item under a collapsed parent, which therefore counts as out
    // of view.
    if (selected == nullptr || !m_pTreeCtrl->GetItemRect(selected, &item, TRUE))
        return FALSE;
    CRect client;
    m_pTreeCtrl->GetClientRect(&client);
    // The whole height must fit: in a client area from 0 to 200 an item from 190 to 206 is not in
    // view. Sideways position is not considered.
    return item.top >= client.top && item.bottom <= client.bottom;
}

void OvkNFileTree2::BringSelectionIntoView()
{
    const HTREEITEM selected = m_pTreeCtrl != nullptr ? m_pTreeCtrl->GetSelectedItem() : nullptr;
    if (selected == nullptr)
        return;
    // EnsureVisible also expands collapsed parents, not just scrolls.
    m_pTreeCtrl->EnsureVisible(selected);
    // Bringing a deep folder with a long name into view also scrolls the
    // tree sideways: back to its left edge, the names read from their start
    // (a thumb moved to 0: the common control takes no SB_LEFT).
    m_pTreeCtrl->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
}

// Turns a slot into a refresh of its item: the last slot refreshes the tree's root, any other one
// the drive with that index.
void OvkNFileTree2::OnDriveChanged(int slot)
{
    if (slot == m_nWatchHandles - 1) {
        // TRUE leaves out My Computer, whose drives have slots of their own.
        if (m_hRoot != nullptr)
            UpdateItemChildren(m_hRoot, TRUE);
        return;
    }
    // Checked here because the slot may have waited in a queue or a message.
    if (slot < 0 || slot >= m_arrDriveRoots.GetSize())
        return;
    // Looked up by path, since a refresh may have deleted and re-added the drive's item.
    const HTREEITEM item = GetSpecifiedFolderItem(m_arrDriveRoots[slot], nullptr, nullptr);
    if (item == nullptr)
        return;
    const HTREEITEM parent = m_pTreeCtrl->GetParentItem(item);
    // Under a collapsed parent the drive is not on show, so the work is spared.
    if (parent == nullptr || (m_pTreeCtrl->GetItemState(parent, TVIS_EXPANDED) & TVIS_EXPANDED) == 0)
        return;
    if (UpdateItemChildren(item, FALSE))
        SortChildren(item);
}

// ---- refreshing items ----

BOOL OvkNFileTree2::UpdateFolderInformation(HTREEITEM item)
{
    const BOOL result = RenewItem(item);
    // Sent whenever the item is the selected one, even if its children did not change. The return
    // value alone tells that.
    if (item != nullptr && item == m_pTreeCtrl->GetSelectedItem() && m_pNotifyWnd != nullptr)
        m_pNotifyWnd->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeRefreshed, 0);
    return result;
}

// Validates the item's folder (the earlier tree renews the item's lists
// from its path instead), updates its icon and synchronises its children;
// answers whether the children changed.
BOOL OvkNFileTree2::RenewItem(HTREEITEM item)
{
    if (GetItemRecord(item) != nullptr) {
        if (m_bRebuildFromPath)
            RebuildItemFromPath(item);
        else
            ValidateItem(item);
    }
    UpdateItemIcon(item);
    return UpdateItemChildren(item, FALSE);
}

BOOL OvkNFileTree2::ValidateItem(HTREEITEM item)
{
    IShellFolder* folder = BindItemFolder(item);
    if (folder == nullptr)
        return FALSE;
    // Asked with no item named, SFGAO_VALIDATE tells the folder to drop what it has cached, so a
    // listing made afterwards reflects the disk.
    ULONG attributes = SFGAO_VALIDATE;
    const HRESULT hr = folder->GetAttributesOf(0, nullptr, &attributes);
    folder->Release();
    return SUCCEEDED(hr);
}

BOOL OvkNFileTree2::UpdateItemIcon(HTREEITEM item)
{
    return UpdateIconOf(item, ULONG(-1));
}

// known: the item's attributes as the shell just answered them (with
// SFGAO_FOLDER and SFGAO_SHARE), or -1 to ask.
BOOL OvkNFileTree2::UpdateIconOf(HTREEITEM item, ULONG known)
{
    // One read of the item: its record, overlay and images as stored.
    TVITEMA now = {};
    now.mask = TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    now.hItem = item;
    now.stateMask = TVIS_OVERLAYMASK;
    // The stored images are wanted here, I_IMAGECALLBACK included, because a branch below relies
    // on seeing it to leave undrawn items as they are.
    m_bPeekImages = TRUE;
    const BOOL read = item != nullptr && m_pTreeCtrl->GetItem(&now);
    m_bPeekImages = FALSE;
    OvkNTreeItem* record = read ? reinterpret_cast<OvkNTreeItem*>(now.lParam) : nullptr;
    if (record == nullptr || record->pParentFolder == nullptr || record->pidlRelative == nullptr)
        return FALSE;
    ULONG attributes = SFGAO_FOLDER | SFGAO_SHARE;
    LPCITEMIDLIST one = record->pidlRelative;
    if (known != ULONG(-1))
        attributes = known & (SFGAO_FOLDER | SFGAO_SHARE);
    else if (FAILED(record->pParentFolder->GetAttributesOf(1, &one, &attributes)))
        return TRUE;
    // Listed files keep their icon. TRUE says that the item had a usable record, not that anything
    // changed.
    if ((attributes & SFGAO_FOLDER) == 0)
        return TRUE;
    int overlay = 0;
    int image = -1;
    int selected = -1;
    // The check may supply an overlay and a pair of images. An image still at -1 means that it
    // supplied none and the shell's icons are used.
    if (m_pfnCheckFolder != nullptr)
        CheckFolderClass(GetFullPath(item), GetFullPath(m_pTreeCtrl->GetParentItem(item)), &overlay, &image, &selected);
    // A shared folder gets overlay 1 unless the check chose 2, which wins.
    if ((attributes & SFGAO_SHARE) != 0 && overlay != 2)
        overlay = 1;
    TVITEMA fresh = {};
    if (image >= 0) {
        fresh.iImage = image;
        fresh.iSelectedImage = selected;
    } else if (now.iImage == I_IMAGECALLBACK) {
        // Never drawn yet: its shell icons are asked when it is.
        fresh.iImage = fresh.iSelectedImage = I_IMAGECALLBACK;
    } else {
        SetItemShellImages(item, record->pidlFull, &fresh);
    }
    // Overlay and images are written only where they differ from what was read above, so an
    // unchanged item is not repainted.
    if ((now.state & TVIS_OVERLAYMASK) != UINT(INDEXTOOVERLAYMASK(overlay)))
        m_pTreeCtrl->SetItemState(item, INDEXTOOVERLAYMASK(overlay), TVIS_OVERLAYMASK);
    if (now.iImage != fresh.iImage || now.iSelectedImage != fresh.iSelectedImage) {
        m_pTreeCtrl->SetItemImage(item, fresh.iImage, fresh.iSelectedImage);
        RECT rect = {};
        // FALSE asks for the whole row. The call fails for an item not on show, which then needs
        // no repainting.
        if (m_pTreeCtrl->GetItemRect(item, &rect, FALSE))
            m_pTreeCtrl->InvalidateRect(&rect, TRUE);
    }
    return TRUE;
}

BOOL OvkNFileTree2::UpdateItemChildren(HTREEITEM item, BOOL skipMyComputer)
{
    return UpdateChildrenOf(item, skipMyComputer, -1, ULONG(-1));
}

// underMyComputer: 1 or 0 when the caller knows the item's parent, -1 to
// ask; known: the item's fresh attributes (with SFGAO_HASSUBFOLDER and
// SFGAO_FOLDER), or -1 to ask.
BOOL OvkNFileTree2::UpdateChildrenOf(HTREEITEM item, BOOL skipMyComputer, int underMyComputer, ULONG known)
{
    // Record, state and child count come from one read, so the decisions below rest on the same
    // moment.
    TVITEMA count = {};
    count.mask = TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN;
    count.hItem = item;
    count.stateMask = TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    OvkNTreeItem* record = item != nullptr && m_pTreeCtrl->GetItem(&count)
                               ? reinterpret_cast<OvkNTreeItem*>(count.lParam)
                               : nullptr;
    if (record == nullptr || record->pParentFolder == nullptr)
        return FALSE;
    const UINT state = count.state & (TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    ULONG attributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER;
    LPCITEMIDLIST one = record->pidlRelative;
    if (known != ULONG(-1))
        attributes = known & (SFGAO_HASSUBFOLDER | SFGAO_FOLDER);
    else if (FAILED(record->pParentFolder->GetAttributesOf(1, &one, &attributes)))
        attributes = 0;
    // A failed query left attributes at 0, so such an item is treated as having no subfolders.
    BOOL hasNow = (attributes & SFGAO_HASSUBFOLDER) != 0;
    // SFGAO_HASSUBFOLDER does not cover links to folders, which the tree shows as children when it
    // lists files, so these are looked for separately.
    if (!hasNow && IsListFiles(item) && (attributes & SFGAO_FOLDER) != 0)
        hasNow = HasLinkedFolders(item);
    // Only 1 counts as having children. The callback value I_CHILDRENCALLBACK is negative and does
    // not.
    const BOOL hadBefore = count.cChildren == 1;
    BOOL result = FALSE;
    // Only a drive under My Computer can be a CD-ROM's root: no path and no
    // drive probe for the others.
    const bool drive = m_hMyComputer != nullptr &&
                       (underMyComputer >= 0 ? underMyComputer != 0
                                             : m_pTreeCtrl->GetParentItem(item) == m_hMyComputer);
    // 6 is root plus CD-ROM (2 and 4). Such a drive is synchronised even if it was never expanded,
    // because SyncChildren also sets its label and handles an empty drive.
    if (drive && (GetRemovableKind(GetFullPath(item)) & 6) == 6) {
        result = SyncChildren(item, FALSE);
    } else if (!hasNow) {
        if (!hadBefore)
            return FALSE;
        // An item never expanded has no child items to delete; it just loses its expand button
        // below.
        if ((state & TVIS_EXPANDEDONCE) != 0) {
            for (HTREEITEM child = m_pTreeCtrl->GetChildItem(item); child != nullptr;) {
                // Fetched before the deletion, as a deleted item can no longer be asked for its
                // sibling.
                const HTREEITEM next = m_pTreeCtrl->GetNextSiblingItem(child);
                m_pTreeCtrl->DeleteItem(child);
                child = next;
            }
            result = TRUE;
        }
    } else if ((state & TVIS_EXPANDEDONCE) != 0) {
        // An item not yet expanded is not filled here. This keeps the recursion with SyncChildren
        // to branches the user has opened, CD-ROM roots apart.
        result = SyncChildren(item, skipMyComputer);
    }
    if (hasNow != hadBefore)
        SetItemChildCount(item, hasNow ? 1 : 0);
    return result;
}

// Tells whether the folder holds a link that leads to a folder. It stops at the first one, since
// each link has to be resolved.
BOOL OvkNFileTree2::HasLinkedFolders(HTREEITEM item)
{
    IShellFolder* folder = BindItemFolder(item);
    if (folder == nullptr)
        return FALSE;
    IEnumIDList* list = nullptr;
    BOOL found = FALSE;
    // Compared with S_OK, not tested by SUCCEEDED: S_FALSE is a success code too, and comes with
    // no list.
    if (folder->EnumObjects(m_hWnd, SHCONTF_NONFOLDERS, &list) == S_OK && list != nullptr) {
        LPITEMIDLIST child = nullptr;
        ULONG fetched = 0;
        while (!found && list->Next(1, &child, &fetched) == S_OK && child != nullptr) {
            ULONG attributes = SFGAO_LINK;
            LPCITEMIDLIST one = child;
            if (SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)) && (attributes & SFGAO_LINK) != 0 &&
                !OvkNGetLinkFolderTarget(folder, child, &m_pMalloc).IsEmpty())
                found = TRUE;
            m_pMalloc->Free(child);
            child = nullptr;
        }
        list->Release();
    }
    folder->Release();
    return found;
}

CString OvkNFileTree2::DriveLabel(const CString& drive, BOOL medium, const char* root)
{
    CString label;
    // "E:" gives "(e:)".
    label.Format("(%s)", static_cast<const char*>(Lower(drive)));
    (void)medium;
    (void)root;
    return label;
}

// Pairs the item's children with the shell's fresh list, deletes those that are gone, refreshes
// the rest and adds the new ones. TRUE means a child was added or removed here, or the drive had
// no medium; changes further down are not reported.
BOOL OvkNFileTree2::SyncChildren(HTREEITEM item, BOOL skipMyComputer)
{
    using namespace ovkn_file_tree_watch;
    OvkNTreeItem* record = GetItemRecord(item);
    if (record == nullptr)
        return FALSE;
    if (m_hMyComputer != nullptr && m_pTreeCtrl->GetParentItem(item) == m_hMyComputer) {
        const CString path = GetFullPath(item);
        const int kind = GetRemovableKind(path);
        if ((kind & 2) != 0) {
            const CString root = OvkYFile::GetRootPath(path, true);
            const BOOL medium = OvkNProbeMedium(root);
            if (!medium || (m_bUpperDriveLabels && (kind & 4) != 0)) {
                const CString label = DriveLabel(CString(path, 2), medium, root);
                // An empty drive is reset and labelled without asking the shell for a listing.
                if (!medium) {
                    ResetItem(item);
                    m_pTreeCtrl->SetItemText(item, label);
                    return TRUE;
                }
                m_pTreeCtrl->SetItemText(item, label);
            }
        }
    }
    IShellFolder* folder = BindItemFolder(item);
    if (folder == nullptr)
        return FALSE;
    DWORD flags = SHCONTF_FOLDERS;
    if (IsListFiles(item))
        flags |= SHCONTF_NONFOLDERS;
    if (IsShowHidden(m_pTreeCtrl->GetParentItem(item)))
        flags |= SHCONTF_INCLUDEHIDDEN;
    IEnumIDList* list = nullptr;
    // If the folder cannot be listed the children stay as they are, so a failed read does not
    // empty the branch.
    if (folder->EnumObjects(m_hWnd, flags, &list) != S_OK || list == nullptr) {
        folder->Release();
        return FALSE;
    }
    std::vector<Fresh> fresh;
    LPITEMIDLIST child = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &child, &fetched) == S_OK && child != nullptr) {
        // Everything that UpdateIconOf and UpdateChildrenOf need later is asked for here, so each
        // paired child is queried once.
        ULONG attributes = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_SHARE |
                           SFGAO_LINK;
        LPCITEMIDLIST one = child;
        // Folders and their like are kept, and links only if they lead to a folder. A plain text
        // file has none of the three attributes and is dropped.
        const bool keep = SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)) &&
                          (attributes & (SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_LINK)) != 0 &&
                          ((attributes & SFGAO_LINK) == 0 ||
                           !OvkNGetLinkFolderTarget(folder, child, &m_pMalloc).IsEmpty());
        if (keep)
            fresh.push_back({child, attributes, false});
        else
            m_pMalloc->Free(child);
        child = nullptr;
    }
    list->Release();

    // One sort of the fresh lists; each child then finds its own by halving.
    auto less = [folder](const Fresh& a, const Fresh& b) { return CompareRelative(folder, a.list, b.list) < 0; };
    // The shell often lists in its own order already: one pass tells.
    if (!std::is_sorted(fresh.begin(), fresh.end(), less))
        std::sort(fresh.begin(), fresh.end(), less);

    BOOL result = FALSE;
    // Example: fresh A, B, D against children A, C, D. A matches at 0 and moves the cursor to 1. C
    // is not found and leaves it there. D is not B, but the search finds it at 2. B stays unused
    // and is added at the end.
    size_t cursor = 0;
    std::vector<std::pair<HTREEITEM, ULONG>> remaining;  // with their fresh attributes
    for (HTREEITEM kid = m_pTreeCtrl->GetChildItem(item); kid != nullptr;) {
        const HTREEITEM next = m_pTreeCtrl->GetNextSiblingItem(kid);
        OvkNTreeItem* kidRecord = GetItemRecord(kid);
        Fresh* match = nullptr;
        // The children are kept in the same order, so the next fresh entry
        // is usually the one; otherwise a binary search finds it.
        if (kidRecord != nullptr && kidRecord->pidlRelative != nullptr && cursor < fresh.size() &&
            !fresh[cursor].used && SameRelative(folder, fresh[cursor].list, kidRecord->pidlRelative)) {
            match = &fresh[cursor];
        } else if (kidRecord != nullptr && kidRecord->pidlRelative != nullptr) {
            // The probe borrows the child's list and must not free it. Several entries may compare
            // equal, so the first one not yet used is taken.
            const Fresh probe = {kidRecord->pidlRelative, 0, false};
            auto range = std::equal_range(fresh.begin(), fresh.end(), probe, less);
            for (auto it = range.first; it != range.second; ++it) {
                if (!it->used && SameRelative(folder, it->list, kidRecord->pidlRelative)) {
                    match = &*it;
                    break;
                }
            }
        }
        if (match != nullptr)
            cursor = size_t(match - fresh.data()) + 1;
        if (match != nullptr) {
            // The fresh entry's attributes are the item's own (asked of the
            // same folder), so no second bind per child is needed.
            if ((match->attributes & SFGAO_FILESYSTEM) != 0) {
                // If this fails the child keeps its old lists, and the fresh one is freed in the
                // last loop.
                LPITEMIDLIST full = OvkNConcatPidls(record->pidlFull, match->list, &m_pMalloc);
                if (full != nullptr) {
                    // The old folder may be this very one. Releasing it before AddRef is fine, as
                    // this method still holds its own reference.
                    if (kidRecord->pParentFolder != nullptr)
                        kidRecord->pParentFolder->Release();
                    m_pMalloc->Free(kidRecord->pidlRelative);
                    m_pMalloc->Free(kidRecord->pidlFull);
                    kidRecord->pidlRelative = match->list;
                    kidRecord->pidlFull = full;
                    kidRecord->pParentFolder = folder;
                    folder->AddRef();
                    // The record owns the list now; null keeps the last loop from freeing it.
                    match->list = nullptr;
                }
                UpdateIconOf(kid, match->attributes);
            }
            // Set for items outside the file system too. Their list was not taken over, but they
            // must not be added a second time.
            match->used = true;
            remaining.push_back({kid, match->attributes});
        } else if (!KeepMissingItem(kid)) {
            m_pTreeCtrl->DeleteItem(kid);
            result = TRUE;
        } else {
            // Kept although the shell did not list it, so there are no fresh attributes and -1 has
            // them asked for.
            remaining.push_back({kid, ULONG(-1)});
        }
        kid = next;
    }
    // Going deeper waits until the walk over the siblings is finished. FALSE is passed on, so My
    // Computer is skipped at this level only.
    for (const auto& kid : remaining) {
        if (skipMyComputer && kid.first == m_hMyComputer)
            continue;
        UpdateChildrenOf(kid.first, FALSE, item == m_hMyComputer ? 1 : 0, kid.second);
    }
    for (Fresh& entry : fresh) {
        // What no child claimed is new. AddItem gets the address of the list, and whatever it
        // leaves there is freed just below.
        if (!entry.used && entry.list != nullptr) {
            HTREEITEM added = nullptr;
            AddItem(item, folder, &entry.list, record->pidlFull, m_pMalloc, &added);
            result = TRUE;
        }
        if (entry.list != nullptr)
            m_pMalloc->Free(entry.list);
        entry.list = nullptr;
    }
    // Gives up this method's own reference. The updated records hold theirs from the AddRef above.
    folder->Release();
    if (result)
        SortChildren(item);
    return result;
}
