// The folder tree's selection: finding the item of a path, single and
// multiple selection, the current folder with its notification (code 0,
// at once or 500 ms after a keyboard move), and the back and forward history.
#include "OvkNFileTree.h"

#include "OvkNShellItem.h"
#include "OvkYFile.h"
#include "OvkZString.h"
#include "TreeLocal.h"

using namespace ovkn_tree;

namespace {
namespace ovkn_file_tree_select {

const char kNoFolders[] = "No Folders are selected.";
const char kFoldersSelected[] = "%d Folders are selected.";
// The largest number of entries: AddHistory trims to 98 before it adds one.
const int kHistoryLimit = 99;

}  // namespace ovkn_file_tree_select
}  // namespace

// Walks down from a start item, opening each level and following the child whose path is a prefix
// of the one wanted. For "C:\a\b" it goes through "C:\" and "C:\a". Items it had to open are added
// to expanded, so the caller can close them again.
HTREEITEM OvkNFileTree2::GetSpecifiedFolderItem(CString path, CPtrArray* expanded, HTREEITEM start)
{
    const int length = path.GetLength();
    if (length >= 2 && path[length - 1] == '\\' && path[length - 2] == '\\' && !OvkZMbcs::IsTrailByte(path, length - 2))
        return nullptr;
    // Only paths with a drive letter are looked up; network paths and plain texts give null.
    if (length < 2 || path[1] != ':')
        return nullptr;
    if (start == nullptr) {
        const CString personal = OvkNGetSpecialFolderPath(m_hWnd, CSIDL_PERSONAL);
        // The backslash at the end makes the prefix test stop at a folder boundary: a folder named
        // "Desktop2" beside the desktop folder does not count as inside it.
        const CString desktopPrefix = m_strDesktopDir + "\\";
        if ((!personal.IsEmpty() && SameNoCase(path, personal)) ||
            (!m_strDesktopDir.IsEmpty() &&
             OvkZMbcs::CompareNoCaseN(path, desktopPrefix, desktopPrefix.GetLength()) == 0))
            start = m_hRoot;
        else
            start = m_hMyComputer;
    }
    HTREEITEM current = start;
    // Each step goes one level down; the depth bounds a path the shell
    // keeps answering with itself.
    for (int depth = 0; current != nullptr && depth < 256; ++depth) {
        // Only items that were still closed are noted, so undoing the search leaves alone what the
        // user had open.
        if (expanded != nullptr && (m_pTreeCtrl->GetItemState(current, TVIS_EXPANDED) & TVIS_EXPANDED) == 0)
            expanded->Add(current);
        TVITEMA tv = {};
        tv.hItem = current;
        // The children have to be filled in before GetChildItem is asked, or a level that was not
        // opened yet would look empty.
        FillChildren(&tv);
        m_pTreeCtrl->Expand(current, TVE_EXPAND);
        HTREEITEM next = nullptr;
        for (HTREEITEM child = m_pTreeCtrl->GetChildItem(current); child != nullptr;
             child = m_pTreeCtrl->GetNextSiblingItem(child)) {
            const CString childPath = GetFullPath(child);
            if (SameNoCase(childPath, path))
                return child;
            const int n = childPath.GetLength();
            // An ancestor's path must be shorter than the wanted one. The test also keeps path[n]
            // below within the string.
            if (n == 0 || n >= length)
                continue;
            if (OvkZMbcs::CompareNoCaseN(path, childPath, n) != 0)
                continue;
            // A prefix counts only if it ends at a separator. "C:\Doc" is no parent of "C:\Docs",
            // as the next character is "s"; "C:\" brings its own backslash along.
            const bool childEndsInSlash = childPath[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(childPath, n - 1);
            if (childEndsInSlash || path[n] == '\\') {
                next = child;
                break;
            }
        }
        current = next;
    }
    return nullptr;
}

BOOL OvkNFileTree2::SelectFolder(CString path, BOOL notify)
{
    // Drawing is off while the search opens and perhaps closes levels, which spares the user the
    // flicker. It is switched on again before either return.
    m_pTreeCtrl->SendMessage(WM_SETREDRAW, FALSE);
    CPtrArray expanded;
    const HTREEITEM item = GetSpecifiedFolderItem(path, &expanded, nullptr);
    if (item == nullptr) {
        // A failed search closes what it opened, in reverse order and so from the deepest level
        // upwards.
        for (INT_PTR i = expanded.GetSize() - 1; i >= 0; --i)
            m_pTreeCtrl->Expand(static_cast<HTREEITEM>(expanded[i]), TVE_COLLAPSE);
    }
    m_pTreeCtrl->SendMessage(WM_SETREDRAW, TRUE);
    m_pTreeCtrl->Invalidate();
    if (item == nullptr)
        return FALSE;
    return SelectItem(item, notify);
}

BOOL OvkNFileTree2::SelectItem(HTREEITEM item, BOOL notify)
{
    // Null and items that may not be selected are refused before anything changes, so the old
    // selection remains.
    if (item == nullptr || !IsItemSelectable(item))
        return FALSE;
    if (m_bMultiSelect) {
        // With multiple selection the marks and the list are kept by hand: the old marks are
        // removed, then this item becomes the only entry. The control's own current item is not
        // moved.
        for (POSITION pos = m_listSelected.GetHeadPosition(); pos != nullptr;) {
            const HTREEITEM old = static_cast<HTREEITEM>(m_listSelected.GetNext(pos));
            m_pTreeCtrl->SetItemState(old, 0, TVIS_SELECTED);
        }
        m_listSelected.RemoveAll();
        m_listSelected.AddTail(item);
        m_pTreeCtrl->SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    } else {
        // Unless m_bInSelChange is set, this leads to OnSelChanged, which stores the folder and
        // adds the history entry.
        m_pTreeCtrl->SelectItem(item);
    }
    if (m_bScrollSelectedToTop) {
        m_pTreeCtrl->SelectSetFirstVisible(item);
    } else {
        m_pTreeCtrl->EnsureVisible(item);
        // Bringing a deep folder with a long name into view also scrolls the
        // tree sideways, which cuts every name and expand box at the left:
        // the tree goes back to its left edge, the names read from their
        // start (a thumb moved to 0: the common control takes no SB_LEFT).
        m_pTreeCtrl->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    }
    // If OnSelChanged has already stored this path, the TRUE makes the call return without a
    // second notification. If the flag kept OnSelChanged out, as in StepHistory, this call does
    // the storing and notifying.
    if (notify)
        SetFolderName(GetFullPath(item), item, TRUE);
    return TRUE;
}

void OvkNFileTree2::OnSelChanged(NMHDR* header, LRESULT* result)
{
    *result = 0;
    // The handler selects items itself, and each of those calls would bring it back here. The flag
    // stops such nested calls, and other methods set it to move the selection silently.
    if (m_bInSelChange)
        return;
    m_bInSelChange = TRUE;
    const NMTREEVIEWA* view = reinterpret_cast<const NMTREEVIEWA*>(header);
    const HTREEITEM item = view->itemNew.hItem;
    const HTREEITEM old = view->itemOld.hItem;
    m_pTreeCtrl->SelectDropTarget(nullptr);
    // While the user runs through the tree with the arrow keys the notification is delayed;
    // SetFolderName reads this flag.
    m_bDelayNotify = view->action == TVC_BYKEYBOARD;
    if (m_bMultiSelect) {
        if (item != nullptr && IsItemSelectable(item)) {
            if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) {
                POSITION found = m_listSelected.Find(item);
                // A click with Ctrl takes a listed item out again, but not the last one, so this
                // way the selection does not become empty.
                if (found != nullptr && m_listSelected.GetCount() > 1) {
                    m_listSelected.RemoveAt(found);
                    m_pTreeCtrl->SetItemState(item, 0, TVIS_SELECTED);
                } else if (found == nullptr) {
                    m_listSelected.AddTail(item);
                }
                // The control removes the mark from the item it leaves. If that item is still in
                // the list, its mark has to be put back.
                if (old != nullptr && m_listSelected.Find(old) != nullptr)
                    m_pTreeCtrl->SetItemState(old, TVIS_SELECTED, TVIS_SELECTED);
            } else {
                // Selected without notification, because UpdateMultiStatus reports the result for
                // both kinds of click.
                SelectItem(item, FALSE);
            }
            UpdateMultiStatus();
        } else {
            // The item may not be selected, so the control goes back to the old one. The flag is
            // still set, so this return is not treated as a new change.
            if (old != nullptr)
                m_pTreeCtrl->SelectItem(old);
            if (item != nullptr && m_listSelected.Find(item) == nullptr)
                m_pTreeCtrl->SetItemState(item, 0, TVIS_SELECTED);
        }
    } else if (item != nullptr && !IsItemSelectable(item)) {
        if (old != nullptr)
            m_pTreeCtrl->SelectItem(old);
    } else if (item != nullptr && !m_bIgnoreSelChange) {
        if (SetFolderName(GetFullPath(item), item, FALSE))
            AddHistory(item);
        else if (old != nullptr)
            m_pTreeCtrl->SelectItem(old);
    }
    m_bInSelChange = FALSE;
}

// Passes the selection on as a folder name: the path if there is one item, a readable text with a
// null item if there are none or several.
void OvkNFileTree2::UpdateMultiStatus()
{
    using namespace ovkn_file_tree_select;
    const INT_PTR count = m_listSelected.GetCount();
    if (count == 0) {
        SetFolderName(kNoFolders, nullptr, TRUE);
    } else if (count == 1) {
        const HTREEITEM only = static_cast<HTREEITEM>(m_listSelected.GetHead());
        SetFolderName(GetFullPath(only), only, TRUE);
    } else {
        CString text;
        text.Format(kFoldersSelected, int(count));
        // The list stays as it is: SetFolderName would make it one item.
        CPtrList keep;
        for (POSITION pos = m_listSelected.GetHeadPosition(); pos != nullptr;)
            keep.AddTail(m_listSelected.GetNext(pos));
        SetFolderName(text, nullptr, TRUE);
        // SetFolderName leaves the list alone when the text is unchanged. Emptying it first avoids
        // doubled entries in that case.
        m_listSelected.RemoveAll();
        for (POSITION pos = keep.GetHeadPosition(); pos != nullptr;)
            m_listSelected.AddTail(keep.GetNext(pos));
    }
}

// Makes a path the current folder and starts or delays its notification. FALSE comes back only
// when skipUnchanged is set and the path is the same apart from case; nothing has changed then.
BOOL OvkNFileTree2::SetFolderName(CString path, HTREEITEM item, BOOL skipUnchanged)
{
    if (skipUnchanged && SameNoCase(path, m_strCurrentPath))
        return FALSE;
    // Concerns only drives directly below My Computer that have bit 1 in their removable kind. The
    // medium may have changed since the last visit, so the item is renewed if there is one and
    // reset if there is none.
    if (m_bTreeReady && item != nullptr && m_hMyComputer != nullptr &&
        m_pTreeCtrl->GetParentItem(item) == m_hMyComputer && (GetRemovableKind(path) & 1) != 0) {
        if (OvkNProbeMedium(OvkYFile::GetRootPath(path, true))) {
            RenewItem(item);
        } else {
            ResetItem(item);
        }
    }
    const CString previous = m_strCurrentPath;
    m_strCurrentPath = path;
    if (m_bLowerAllPaths || (path.GetLength() > 2 && IsDriveOrNetworkPath(path)))
        m_strCurrentPath = Lower(path);
    m_strCurrentRoot = OvkYFile::GetRootPath(m_strCurrentPath, false);
    if (!m_strCurrentRoot.IsEmpty() && m_strCurrentRoot[m_strCurrentRoot.GetLength() - 1] != '\\')
        m_strCurrentRoot += '\\';
    // The list now holds this one item, or nothing for a null item. That is why UpdateMultiStatus
    // saves and restores a longer list.
    m_listSelected.RemoveAll();
    if (item != nullptr)
        m_listSelected.AddTail(item);
    // Only the first character is compared, which is the drive letter. Going from "c:\a" to "c:\b"
    // keeps the watch, going to "d:\b" starts it again.
    if (m_bTreeReady && (previous.IsEmpty() || m_strCurrentPath.IsEmpty() ||
                         Lower(CString(previous, 1)).Compare(Lower(CString(m_strCurrentPath, 1))) != 0))
        StartDriveWatch("");
    // A waiting notification is dropped at each change. With quick key moves only the folder where
    // the user stops for 500 ms is reported.
    KillTimer(kOvkNTreeSelectTimer);
    m_bSelectTimer = FALSE;
    if (m_bDelayNotify) {
        const UINT_PTR id = SetTimer(kOvkNTreeSelectTimer, 500);
        if (id == kOvkNTreeSelectTimer)
            m_bSelectTimer = TRUE;
        else if (id != 0)
            KillTimer(id);
    } else if (m_pNotifyWnd != nullptr) {
        PostFolderNotify(item);
    }
    return TRUE;
}

// Fills the shared m_folderUpdate and posts its address, not a copy. Several posts that are still
// waiting therefore all point to the newest folder.
void OvkNFileTree2::PostFolderNotify(HTREEITEM item)
{
    SpinLock(&m_lockFolderUpdate);
    m_folderUpdate.Clear();
    m_folderUpdate.m_strPath = m_strCurrentPath;
    OvkNTreeItem* record = GetItemRecord(item);
    if (record != nullptr) {
        // The update keeps its own reference to the parent folder and its own copies of the lists,
        // so it does not depend on the tree item living on.
        m_folderUpdate.m_pParentFolder = record->pParentFolder;
        if (record->pParentFolder != nullptr)
            record->pParentFolder->AddRef();
        m_folderUpdate.m_pidlRelative = OvkNCloneItemID(m_pMalloc, record->pidlRelative);
        m_folderUpdate.m_pidlFull = OvkNClonePidl(m_pMalloc, record->pidlFull);
    }
    // The lock covers only the filling and is released before the message is posted.
    SpinUnlock(&m_lockFolderUpdate);
    if (m_pNotifyWnd != nullptr && m_pNotifyWnd->GetSafeHwnd() != nullptr)
        ::PostMessageA(m_pNotifyWnd->m_hWnd, OvkNGetNotifyMessage(), kOvkNTreeFolderChanged,
                       reinterpret_cast<LPARAM>(&m_folderUpdate));
}

// Taken when the exchange finds 0; otherwise it waits a millisecond and tries again. The lock does
// not count, so a thread that takes it twice without SpinUnlock would wait forever.
void OvkNFileTree2::SpinLock(volatile LONG* lock)
{
    while (InterlockedExchange(lock, 1) != 0)
        Sleep(1);
}

// ---- history ----

void OvkNFileTree2::AddHistory(HTREEITEM item)
{
    using namespace ovkn_file_tree_select;
    if (m_nHistoryPos >= m_arrHistory.GetSize()) {
        m_arrHistory.RemoveAll();
        m_nHistoryPos = -1;
    }
    // Selecting the present entry again adds nothing, so going back does not stop at the same
    // folder twice in a row.
    if (m_nHistoryPos >= 0 && m_arrHistory[m_nHistoryPos] == item)
        return;
    // A new folder cuts off the way forward. With A, B, C and the index on B, adding D gives A, B,
    // D with the index on D.
    if (m_nHistoryPos + 1 < m_arrHistory.GetSize())
        m_arrHistory.RemoveAt(m_nHistoryPos + 1, m_arrHistory.GetSize() - m_nHistoryPos - 1);
    while (m_arrHistory.GetSize() > kHistoryLimit - 1)
        m_arrHistory.RemoveAt(0);
    m_arrHistory.Add(item);
    m_nHistoryPos = int(m_arrHistory.GetSize()) - 1;
}

BOOL OvkNFileTree2::GoBack()
{
    return StepHistory(-1);
}

BOOL OvkNFileTree2::GoForward()
{
    return StepHistory(1);
}

// Moves the history's index by step and selects that entry with the folder
// notification; FALSE when there is nowhere to go.
BOOL OvkNFileTree2::StepHistory(int step)
{
    if (m_nHistoryPos >= m_arrHistory.GetSize()) {
        m_arrHistory.RemoveAll();
        m_nHistoryPos = -1;
    }
    if (step < 0 ? !CanGoBack() : !CanGoForward())
        return FALSE;
    // The index moves before the selection, and since OnSelChanged is held off, AddHistory does
    // not run and the entries ahead are kept.
    m_nHistoryPos += step;
    const HTREEITEM item = static_cast<HTREEITEM>(m_arrHistory[m_nHistoryPos]);
    // The selection change must not add the entry again.
    m_bInSelChange = TRUE;
    const BOOL done = SelectItem(item, TRUE);
    m_bInSelChange = FALSE;
    return done;
}

// An item the control deletes leaves the history, the selection list and
// every remembered handle, so none of them is ever used afterwards.
void OvkNFileTree2::ForgetItem(HTREEITEM item)
{
    if (item == nullptr)
        return;
    // Runs from the end, so removing an entry does not shift those still to be checked.
    for (INT_PTR i = m_arrHistory.GetSize() - 1; i >= 0; --i) {
        if (m_arrHistory[i] == item) {
            m_arrHistory.RemoveAt(i);
            // An entry removed at or before the index moves the later ones down, so the index
            // follows. With A, B, C, D and the index 2 on C, removing B gives A, C, D and the
            // index 1, still on C.
            if (m_nHistoryPos >= i && m_nHistoryPos > 0)
                --m_nHistoryPos;
        }
    }
    if (m_arrHistory.GetSize() == 0)
        m_nHistoryPos = -1;
    else if (m_nHistoryPos >= m_arrHistory.GetSize())
        m_nHistoryPos = int(m_arrHistory.GetSize()) - 1;
    POSITION pos = m_listSelected.Find(item);
    if (pos != nullptr)
        m_listSelected.RemoveAt(pos);
    if (m_hCutItem == item)
        m_hCutItem = nullptr;
    if (m_hDropHilite == item)
        m_hDropHilite = nullptr;
    if (m_hScrollTarget == item)
        m_hScrollTarget = nullptr;
    if (m_hTipItem == item)
        m_hTipItem = nullptr;
    if (m_hTipCandidate == item)
        m_hTipCandidate = nullptr;
    if (m_hMyComputer == item)
        m_hMyComputer = nullptr;
    if (m_hRoot == item)
        m_hRoot = nullptr;
    // The slot is set to null rather than removed, so the other drives keep their index.
    for (INT_PTR i = 0; i < m_arrDriveItems.GetSize(); ++i)
        if (m_arrDriveItems[i] == item)
            m_arrDriveItems[i] = nullptr;
}

// ---- queries ----

HTREEITEM OvkNFileTree2::GetParentItem() const
{
    // With multiple selection there is a parent only if exactly one item is selected; with none or
    // several the answer is null.
    if (m_bMultiSelect) {
        if (m_listSelected.GetCount() != 1)
            return nullptr;
        return m_pTreeCtrl->GetParentItem(static_cast<HTREEITEM>(m_listSelected.GetHead()));
    }
    const HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
    return selected != nullptr ? m_pTreeCtrl->GetParentItem(selected) : nullptr;
}

BOOL OvkNFileTree2::SelectParent()
{
    const HTREEITEM parent = GetParentItem();
    return parent != nullptr && SelectItem(parent, TRUE);
}

BOOL OvkNFileTree2::IsSubfolderSelected() const
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return FALSE;
    const HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
    // The root has no parent and so does not count as a subfolder.
    return selected != nullptr && m_pTreeCtrl->GetParentItem(selected) != nullptr;
}

BOOL OvkNFileTree2::IsDiskFolderSelected() const
{
    if (!IsSubfolderSelected())
        return FALSE;
    const OvkNTreeItem* record = GetItemRecord(m_pTreeCtrl->GetSelectedItem());
    if (record == nullptr)
        return FALSE;
    SHFILEINFOA info = {};
    info.dwAttributes = SFGAO_FILESYSTEM;
    // With SHGFI_PIDL the first argument is an absolute item list and not a string, hence the cast
    // of the record's full list.
    if (!SHGetFileInfoA(reinterpret_cast<const char*>(record->pidlFull), 0, &info, sizeof(info),
                        SHGFI_PIDL | SHGFI_ATTRIBUTES))
        return FALSE;
    return (info.dwAttributes & SFGAO_FILESYSTEM) != 0;
}

BOOL OvkNFileTree2::IsMyComputerSelected() const
{
    // Without the null test a tree with no selection would match a My Computer item that is not
    // there.
    return m_hMyComputer != nullptr && m_pTreeCtrl->GetSelectedItem() == m_hMyComputer;
}

BOOL OvkNFileTree2::SelectChildByName(CString name)
{
    HTREEITEM selected = nullptr;
    if (!m_bMultiSelect)
        selected = m_pTreeCtrl->GetSelectedItem();
    else if (m_listSelected.GetCount() == 1)
        selected = static_cast<HTREEITEM>(m_listSelected.GetHead());
    if (selected == nullptr)
        return FALSE;
    // The first round looks among the children already known. If the name is missing, the folder
    // is read again and searched once more, which finds a subfolder created in the meantime.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TVITEMA tv = {};
        tv.hItem = selected;
        FillChildren(&tv);
        m_pTreeCtrl->Expand(selected, TVE_EXPAND);
        for (HTREEITEM child = m_pTreeCtrl->GetChildItem(selected); child != nullptr;
             child = m_pTreeCtrl->GetNextSiblingItem(child))
            if (SameNoCase(m_pTreeCtrl->GetItemText(child), name))
                return SelectItem(child, TRUE);
        if (attempt == 0)
            UpdateFolderInformation(selected);
    }
    return FALSE;
}

// Follows an absolute item list down from the desktop one element at a time, comparing within the
// shell folder of each level. Levels passed through are filled and opened, and they stay open even
// if a later element is not found.
BOOL OvkNFileTree2::SelectItemByIDList(LPCITEMIDLIST list, BOOL notify)
{
    if (m_pDesktopFolder == nullptr || list == nullptr || m_hRoot == nullptr)
        return FALSE;
    // An empty list stands for the desktop, which is the root item.
    if (list->mkid.cb == 0)
        return SelectItem(m_hRoot, notify);
    ULONG attributes = SFGAO_FOLDER;
    IShellFolder* parent = nullptr;
    LPCITEMIDLIST last = nullptr;
    if (FAILED(SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&parent), &last)))
        return FALSE;
    // Something that is not a folder has no place in the tree, so it is refused before any level
    // is opened. The pointer last lies inside list and is not freed.
    const HRESULT hr = parent->GetAttributesOf(1, &last, &attributes);
    parent->Release();
    if (FAILED(hr) || (attributes & SFGAO_FOLDER) == 0)
        return FALSE;
    IShellFolder* folder = m_pDesktopFolder;
    // The loop releases each folder when it moves to the next. The extra reference keeps
    // m_pDesktopFolder's own one out of this count.
    folder->AddRef();
    HTREEITEM current = m_hRoot;
    LPCITEMIDLIST element = list;
    BOOL done = FALSE;
    while (element != nullptr && element->mkid.cb != 0) {
        // A list with just this element is needed for comparing and binding, as element itself
        // runs on to the end. It is freed on each way out of the round.
        LPITEMIDLIST one = OvkNCopyItemID(&m_pMalloc, element);
        HTREEITEM found = nullptr;
        for (HTREEITEM child = m_pTreeCtrl->GetChildItem(current); child != nullptr && one != nullptr;
             child = m_pTreeCtrl->GetNextSiblingItem(child)) {
            const OvkNTreeItem* record = GetItemRecord(child);
            if (record != nullptr && SameRelative(folder, one, record->pidlRelative)) {
                found = child;
                break;
            }
        }
        const LPCITEMIDLIST next = OvkNGetNextItemID(element);
        const bool lastElement = next == nullptr || next->mkid.cb == 0;
        if (found == nullptr) {
            OvkNFreePidl(one, &m_pMalloc);
            break;
        }
        if (lastElement) {
            OvkNFreePidl(one, &m_pMalloc);
            done = SelectItem(found, notify);
            break;
        }
        IShellFolder* sub = nullptr;
        const HRESULT bound = folder->BindToObject(one, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&sub));
        OvkNFreePidl(one, &m_pMalloc);
        if (FAILED(bound) || sub == nullptr)
            break;
        // The subfolder takes over the variable together with its reference, so exactly one folder
        // is left to release after the loop.
        folder->Release();
        folder = sub;
        TVITEMA tv = {};
        tv.hItem = found;
        // The next round reads the children of this item, so they have to be there before current
        // moves down.
        FillChildren(&tv);
        m_pTreeCtrl->Expand(found, TVE_EXPAND);
        current = found;
        element = next;
    }
    folder->Release();
    return done;
}
