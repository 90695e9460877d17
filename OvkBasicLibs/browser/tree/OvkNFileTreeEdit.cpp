// The folder tree's operations that change folders: rename in place, drag
// out of the tree, drops onto it (with the right-button menu and the
// deferred file operation of code 57), the cut mark with the clipboard
// viewer chain, and the shell context menu with the tree's own items.
// Each holds an update pause around itself (codes 18/38 ... 39/19).
#include "OvkNFileTree.h"

#include "OvkNImageMgr.h"
#include "OvkNMenu.h"
#include "OvkNShellItem.h"
#include "OvkNThumbnailCache.h"
#include "OvkYFile.h"
#include "OvkZString.h"
#include "TreeLocal.h"

#include <cstring>
#include <vector>

using namespace ovkn_tree;

namespace {
namespace ovkn_file_tree_edit {

// Texts of the right-drop menu and the context menu (Shift-JIS).
const char kMoveHere[] = "\x82\xb1\x82\xb1\x82\xc9\x88\xda\x93\xae(&M)";
const char kCopyHere[] = "\x82\xb1\x82\xb1\x82\xc9\xba\xcb\xdf\xb0(&C)";
const char kCopyUpdated[] = "\x82\xb1\x82\xb1\x82\xc9\x8dX\x90V\x82\xb3\x82\xea\x82\xbd\xcc\xa7\xb2\xd9\x82\xcc\x82\xdd"
                            "\x82\xf0\xba\xcb\xdf\xb0(&U)";
const char kLinkHere[] = "\xbc\xae\xb0\xc4\xb6\xaf\xc4\x82\xf0\x82\xb1\x82\xb1\x82\xc9\x8d\xec\x90\xac(&S)";
const char kCancel[] = "\xb7\xac\xdd\xbe\xd9";
const char kRename[] = "\x96\xbc\x91O\x82\xcc\x95\xcf\x8dX(&M)";
const char kRefresh[] = "\x8d\xc5\x90V\x82\xcc\x8f\xee\x95\xf1\x82\xc9\x8dX\x90V(&U)";

// Serves both as a menu id and as an effect. The value lies outside the OLE bits 1 (copy), 2
// (move) and 4 (link), so the number returned by the menu can go into m_dwDropEffect unchanged and
// still be told from a plain copy.
const DWORD kCopyUpdatedEffect = 256;

// Goes by the form alone and does not touch the disk: two leading backslashes or a colon in second
// place, and at least three characters. "C:\" passes, "C:" does not.
bool IsFileSystemPath(const CString& path)
{
    if (path.GetLength() < 3)
        return false;
    return (path[0] == '\\' && path[1] == '\\') || path[1] == ':';
}

// Returns the part after the last dot without the dot itself. A dot left of the last backslash
// belongs to a folder name: in "C:\a.b\c" the dot is at 4 and the backslash at 6, so the answer is
// empty.
CString PathExtension(const CString& path)
{
    const int dot = OvkZMbcs::ReverseFindChar(path, '.');
    const int slash = OvkZMbcs::ReverseFindChar(path, '\\');
    if (dot < 0 || dot < slash)
        return CString();
    return path.Mid(dot + 1);
}

}  // namespace ovkn_file_tree_edit
}  // namespace

// ---- rename ----

void OvkNFileTree2::OnBeginLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const NMTVDISPINFOA* info = reinterpret_cast<const NMTVDISPINFOA*>(header);
    m_bEditing = TRUE;
    m_strEditPath = GetFullPath(info->item.hItem);
    // This pause stays open as long as the label is edited. OnEndLabelEdit closes it with the same
    // code, also when the edit is cancelled, so the two handlers must stay a pair.
    BeginUpdate(kOvkNTreePauseEdit);
}

// The result stays 0, so the control does not take over the typed text by itself. The label
// changes only through SetItemText below, after the shell folder has accepted the new name.
void OvkNFileTree2::OnEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0;
    m_bEditing = FALSE;
    const NMTVDISPINFOA* info = reinterpret_cast<const NMTVDISPINFOA*>(header);
    const HTREEITEM item = info->item.hItem;
    CString text;
    // The control hands over a null text when the user cancels the edit. Everything up to
    // EndUpdate is then skipped.
    bool hasText = info->item.pszText != nullptr;
    if (hasText) {
        // The notification can arrive in its wide or its ANSI form. The structure is read as the
        // ANSI one either way, so for the wide code the text pointer has to be cast before CString
        // converts it.
        if (header->code == TVN_ENDLABELEDITW)
            text = CString(reinterpret_cast<const wchar_t*>(info->item.pszText));
        else
            text = info->item.pszText;
    }
    // The parent supplies both the folder part of the new path and the front part of the new full
    // list. An item without a parent, such as the root, is therefore not renamed here.
    const HTREEITEM parent = item != nullptr ? m_pTreeCtrl->GetParentItem(item) : nullptr;
    OvkNTreeItem* record = GetItemRecord(item);
    OvkNTreeItem* parentRecord = GetItemRecord(parent);
    CWnd* window = GetParent();
    if (hasText && parent != nullptr && record != nullptr && parentRecord != nullptr && window != nullptr) {
        const CString oldPath = GetFullPath(item);
        CString newPath = GetFullPath(parent);
        const int n = newPath.GetLength();
        // In a double-byte code page the second byte of a character can have the value of a
        // backslash. Such a byte does not count as a separator, so one is still added. "C:\" stays
        // as it is, "C:\Docs" becomes "C:\Docs\".
        if (n == 0 || newPath[n - 1] != '\\' || OvkZMbcs::IsTrailByte(newPath, n - 1))
            newPath += '\\';
        newPath += text;
        // A shortcut keeps its extension in the path even when the typed name lacks it:
        // "C:\a\Tool.lnk" renamed to "New" gives "C:\a\New.lnk". This concerns newPath only; the
        // shell receives the text as typed.
        if (ovkn_file_tree_edit::PathExtension(oldPath).CompareNoCase("lnk") == 0 &&
            ovkn_file_tree_edit::PathExtension(newPath).CompareNoCase("lnk") != 0)
            newPath += ".lnk";
        wchar_t wide[MAX_PATH + 1] = {};
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH);
        // The conversion may write up to MAX_PATH characters, and a text that does not fit need
        // not be terminated. The extra last element guarantees an end for SetNameOf.
        wide[MAX_PATH] = 0;
        // Both messages are sent, not posted, so the parent window has finished handling them
        // before the shell touches the folder.
        window->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeBeforeRename, 2);
        window->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeBeforeChange, 0);
        LPITEMIDLIST renamed = nullptr;
        const HRESULT hr = record->pParentFolder->SetNameOf(m_hWnd, record->pidlRelative, wide, SHGDNF(0x20), &renamed);
        // The flag value 0x20 goes to the shell unchanged; the folder
        // answers the item's new list.
        if (FAILED(hr) || renamed == nullptr) {
            if (renamed != nullptr)
                m_pMalloc->Free(renamed);
            window->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeRenameFailed, 2);
        } else {
            // The new full list is joined before the old lists are freed and replaced. From here
            // the record owns both renamed and full, so renamed must not be freed in this branch.
            LPITEMIDLIST full = OvkNConcatPidls(parentRecord->pidlFull, renamed, &m_pMalloc);
            m_pMalloc->Free(record->pidlRelative);
            m_pMalloc->Free(record->pidlFull);
            record->pidlRelative = renamed;
            record->pidlFull = full;
            m_pTreeCtrl->SetItemText(item, text);
            OvkNThumbnailCache::TransferFolder(oldPath, newPath, true);
            OnItemRenamed(item, oldPath, newPath);
            // Renaming the selected folder changes the current path, so SetFolderName has to store
            // and announce it. For another item the current folder stays the same and a general
            // change notice is enough.
            if (item == m_pTreeCtrl->GetSelectedItem())
                SetFolderName(newPath, item, TRUE);
            else
                window->PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyChanged, 2);
        }
    }
    EndUpdate(kOvkNTreePauseEdit);
}

// Only opens the edit box. The renaming itself happens in OnEndLabelEdit when the user finishes.
void OvkNFileTree2::RenameItem(HTREEITEM item)
{
    if (item == nullptr)
        return;
    m_strEditPath = GetFullPath(item);
    m_pTreeCtrl->EditLabel(item);
}

// ---- drag out of the tree ----

void OvkNFileTree2::OnBeginDragMsg(NMHDR* header, LRESULT* result)
{
    OnBeginDrag(header, result);
}

// Builds one data source step by step: file names, item lists, offsets, then the drag image. A
// step that yields nothing leaves the source as it was, and the drag runs only if a source exists
// at the end.
void OvkNFileTree2::OnBeginDrag(NMHDR* header, LRESULT* result)
{
    *result = 0;
    NMTREEVIEWA* view = reinterpret_cast<NMTREEVIEWA*>(header);
    const HTREEITEM item = view->itemNew.hItem;
    if (item == nullptr || item == m_pTreeCtrl->GetRootItem())
        return;
    BeginUpdate(kOvkNTreePauseDrag);
    const CString path = GetFullPath(item);
    DROPEFFECT effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // A folder without a drive or network path has no file that could be copied or moved, so only
    // a link is offered.
    if (!ovkn_file_tree_edit::IsFileSystemPath(path))
        effects = DROPEFFECT_LINK;
    CStringArray files;
    files.Add(path);
    // The effects are passed by address, so this call can still change what the drag will offer.
    const BOOL privateFormats = UsePrivateDragFormats(view, &effects, 0);
    OvkNOleDataSource* source = OvkNDropFilename::CreateFileDropSource(files, privateFormats);
    // Marks the drag as coming from this very tree. It must be set before DoDragDropEx, because
    // the drop target can be called during the drag, and it is cleared once that call has
    // returned.
    if (source != nullptr || !ovkn_file_tree_edit::IsFileSystemPath(path))
        m_dropTarget.dragFromOwner = TRUE;
    const HTREEITEM parent = m_pTreeCtrl->GetParentItem(item);
    const OvkNTreeItem* record = GetItemRecord(item);
    const OvkNTreeItem* parentRecord = GetItemRecord(parent);
    if (parent != nullptr && record != nullptr && parentRecord != nullptr) {
        // The shell's item list format expects the absolute list of the folder first and then the
        // children relative to it, hence the parent's full list and the item's relative one.
        LPCITEMIDLIST lists[2] = {parentRecord->pidlFull, record->pidlRelative};
        OvkNOleDataSource* with = OvkNDropFilename::AddItemIDListData(lists, 2, source, privateFormats);
        if (with != nullptr)
            source = with;  // a virtual folder is dragged by its lists alone
    }
    if (source != nullptr) {
        POINT drag = view->ptDrag;
        m_pTreeCtrl->ClientToScreen(&drag);
        RECT rect = {};
        m_pTreeCtrl->GetItemRect(item, &rect, FALSE);
        m_pTreeCtrl->ClientToScreen(&rect);
        // The first point is the cursor on the screen, the second the item's corner relative to
        // it. With the cursor at (110, 205) and the item at (100, 200) the pair is (110, 205) and
        // (-10, -5).
        const POINT offsets[2] = {drag, {rect.left - drag.x, rect.top - drag.y}};
        OvkNDropFilename::AddObjectOffsetsData(offsets, 2, source);
    }
    // CreateDragImage allocates the list and leaves it to the caller, so it is deleted after the
    // drag. It may be null, in which case the drag goes on without a picture.
    CImageList* image = m_pTreeCtrl->CreateDragImage(item);
    if (source != nullptr && image != nullptr)
        OvkNDropFilename::AddDragImageData(image, 0, 0, source);
    if (source != nullptr) {
        const RECT none = {0, 0, 0, 0};
        source->DoDragDropEx(this, effects, &none, nullptr);
    }
    ImageList_EndDrag();
    delete image;
    m_dropTarget.dragFromOwner = FALSE;
    delete source;
    EndUpdate(kOvkNTreePauseDrag);
}

// ---- drops onto the tree ----

BOOL OvkNFileTree2::IsValidDropFile(CString)
{
    return TRUE;
}

void OvkNFileTree2::DragEnter()
{
    // DragLeave ends this pause with the same code, so each entry needs its matching leave.
    BeginUpdate(kOvkNTreePauseDrag);
}

// Answers the offered effects unchanged or 0, nothing in between. The root accepts everything;
// other items need a network or drive path. Two characters are enough here, so "C:" passes
// although IsFileSystemPath would refuse it.
DROPEFFECT OvkNFileTree2::GetDropEffect(HTREEITEM item, DROPEFFECT effects)
{
    if (effects == 0)
        return 0;
    if (item == m_pTreeCtrl->GetRootItem())
        return effects;
    const CString path = GetFullPath(item);
    if (path.GetLength() >= 2 && ((path[0] == '\\' && path[1] == '\\') || path[1] == ':'))
        return effects;
    return 0;
}

// Answers the effect for the item under the point, which is in the tree's client coordinates, and
// also arms the scroll timer near the upper and lower edge. Beside the items the answer is 0 and
// nothing else changes.
DROPEFFECT OvkNFileTree2::DragOver(int x, int y, BOOL highlight)
{
    UINT hit = 0;
    const HTREEITEM item = m_pTreeCtrl->HitTest(CPoint(x, y), &hit);
    if (item == nullptr)
        return 0;
    const DROPEFFECT result = GetDropEffect(item, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    if (highlight && item != m_pTreeCtrl->GetDropHilightItem()) {
        // The drag image is drawn straight onto the screen, so it is hidden while the highlight
        // moves. UpdateWindow makes the tree paint at once; otherwise the image would come back
        // over rows that are still to be redrawn.
        const BOOL shown = ImageList_DragShowNolock(FALSE);
        m_pTreeCtrl->SelectDropTarget(item);
        if (shown) {
            m_pTreeCtrl->UpdateWindow();
            ImageList_DragShowNolock(TRUE);
        }
    }
    RECT rect = {};
    RECT client = {};
    m_pTreeCtrl->GetItemRect(item, &rect, FALSE);
    m_pTreeCtrl->GetClientRect(&client);
    int band = 2 * (rect.bottom - rect.top);
    // The scroll zone is two rows high but at most half the window, so the upper and lower zones
    // do not overlap. With 16-pixel rows a 300-pixel window gets 32, a 40-pixel one 20 instead of
    // 32.
    if (band > (client.bottom - client.top) / 2)
        band = (client.bottom - client.top) / 2;
    HTREEITEM target = nullptr;
    // Scrolling works by choosing a new top row. The item before the present top row moves the
    // view up by one, the item after it moves the view down by one.
    const HTREEITEM first = m_pTreeCtrl->GetFirstVisibleItem();
    if (y < client.top + band)
        target = first != nullptr ? m_pTreeCtrl->GetPrevVisibleItem(first) : nullptr;
    else if (y >= client.bottom - band)
        target = first != nullptr ? m_pTreeCtrl->GetNextVisibleItem(first) : nullptr;
    if (target == nullptr) {
        // A timer that is already running is left alone; OnTimer finds no target then and does not
        // scroll.
        m_hScrollTarget = nullptr;
        return result;
    }
    // The timer for this row is already running. Starting it anew at every mouse move would keep
    // pushing the scroll back while the pointer moves.
    if (target == m_hScrollTarget)
        return result;
    KillTimer(kOvkNTreeScrollTimer);
    m_hScrollTarget = target;
    const UINT_PTR id = SetTimer(kOvkNTreeScrollTimer, 300);
    m_bScrollTimer = TRUE;
    if (id != kOvkNTreeScrollTimer && id != 0)
        KillTimer(id);
    return result;
}

// Both outputs are optional and are set to null first, so they are defined even when no item is
// hit. A folder handed out carries its own reference and the list is a copy: the caller has to
// release the one and free the other.
CString OvkNFileTree2::GetPathFromPoint(int x, int y, IShellFolder** folder, LPITEMIDLIST* item)
{
    if (folder != nullptr)
        *folder = nullptr;
    if (item != nullptr)
        *item = nullptr;
    const HTREEITEM hit = m_pTreeCtrl->HitTest(CPoint(x, y), nullptr);
    if (hit == nullptr)
        return CString();
    const OvkNTreeItem* record = GetItemRecord(hit);
    if (record != nullptr) {
        if (folder != nullptr && record->pParentFolder != nullptr) {
            *folder = record->pParentFolder;
            record->pParentFolder->AddRef();
        }
        if (item != nullptr)
            *item = OvkNCloneItemID(m_pMalloc, record->pidlRelative);
    }
    return GetFullPath(hit);
}

void OvkNFileTree2::DragLeave()
{
    if (!m_bMultiSelect) {
        const HTREEITEM hilite = m_pTreeCtrl->GetDropHilightItem();
        // The highlight is about to be cleared, but a queued drop still needs the item:
        // OnRDNotifyDrop passes it to RefreshUnwatched.
        if (hilite != nullptr)
            m_hDropHilite = hilite;
        m_pTreeCtrl->SelectDropTarget(nullptr);
        const HTREEITEM current = m_listSelected.IsEmpty() ? nullptr : static_cast<HTREEITEM>(m_listSelected.GetHead());
        if (current != nullptr) {
            // With the flag set OnSelChanged returns at once, so putting the selection back causes
            // neither a folder notification nor a history entry.
            m_bInSelChange = TRUE;
            m_pTreeCtrl->SelectItem(current);
            m_bInSelChange = FALSE;
        }
        KillTimer(kOvkNTreeScrollTimer);
        m_bScrollTimer = FALSE;
        m_hScrollTarget = nullptr;
    }
    EndUpdate(kOvkNTreePauseDrag);
}

DWORD OvkNFileTree2::OnDropFiles(DWORD dropDefault, DWORD dropList, CPoint point, CStringArray* files,
                                 COleDataObject* data, DWORD keyState)
{
    // The drive watch rests while the drop is handled and is started again on both routes. On the
    // _DropFiles route the files are only queued in that time; the operation itself runs later
    // from the posted message.
    StopDriveWatch(TRUE);
    DWORD result = 0;
    if (m_bVirtualDrop)
        result = _DropFiles(dropDefault, dropList, point, files, data, keyState);
    else
        result = m_dropTarget.DropToShellFolder(data, dropDefault, dropList, point.x, point.y, keyState);
    StartDriveWatch("");
    return result;
}

// The command ids are the effects themselves, so the menu's return value needs no translation.
// Cancel has id 0, the same value a dismissed menu gives, and both end the drop.
void OvkNFileTree2::BuildDropMenu(CMenu* menu, DWORD dropList)
{
    using namespace ovkn_file_tree_edit;
    if ((dropList & DROPEFFECT_MOVE) != 0)
        menu->AppendMenu(MF_STRING, DROPEFFECT_MOVE, kMoveHere);
    if ((dropList & DROPEFFECT_COPY) != 0)
        menu->AppendMenu(MF_STRING, DROPEFFECT_COPY, kCopyHere);
    if ((dropList & DROPEFFECT_COPY) != 0 && m_bOfferUpdateCopy)
        menu->AppendMenu(MF_STRING, kCopyUpdatedEffect, kCopyUpdated);
    if ((dropList & DROPEFFECT_LINK) != 0)
        menu->AppendMenu(MF_STRING, DROPEFFECT_LINK, kLinkHere);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 0, kCancel);
}

// Stores the drop and posts a message instead of carrying it out, so the drop call can return
// before the file operation starts. The answer is 0 in every case, telling the source that nothing
// has been done yet.
DWORD OvkNFileTree2::_DropFiles(DWORD dropDefault, DWORD dropList, CPoint point, CStringArray* files,
                                COleDataObject* data, DWORD keyState)
{
    (void)data;
    DWORD effect = dropDefault;
    if ((keyState & MK_RBUTTON) != 0) {
        CMenu menu;
        menu.CreatePopupMenu();
        BuildDropMenu(&menu, dropList);
        // FALSE means by command, not by position. Since ids are effects, the entry for
        // dropDefault becomes the default one.
        menu.SetDefaultItem(dropDefault, FALSE);
        POINT screen = point;
        ClientToScreen(&screen);
        effect = DWORD(
            ::TrackPopupMenu(menu.m_hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr));
        menu.DestroyMenu();
    }
    if (effect == 0)
        return 0;
    m_dwDropEffect = effect;
    m_bDropPending = TRUE;
    // The names are copied because the posted message is handled after this call has ended, when
    // the caller's array may be gone. A newer drop replaces one that is still waiting.
    m_arrDropFiles.RemoveAll();
    if (files != nullptr)
        for (INT_PTR i = 0; i < files->GetSize(); ++i)
            m_arrDropFiles.Add(files->GetAt(i));
    // The target is worked out now, while the point still fits what the tree shows. Without the
    // two outputs there is nothing to release.
    m_strDropTarget = GetPathFromPoint(point.x, point.y, nullptr, nullptr);
    PostMessage(OvkNGetNotifyMessage(), kOvkNTreeDropPending, 0);
    return 0;
}

// Carries out the drop stored by _DropFiles. The flag and the names are cleared on every path, so
// a further message for the same drop finds nothing to do and answers 0.
LRESULT OvkNFileTree2::OnRDNotifyDrop()
{
    LRESULT answer = 0;
    if (m_bDropPending && m_arrDropFiles.GetSize() > 0) {
        BeginUpdate(kOvkNTreePauseEdit);
        CWnd* parent = GetParent();
        if (parent != nullptr) {
            parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeDropOperation, 0);
            parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeBeforeChange, 0);
        }
        answer = OvkNImageMgr::FileOperation(m_hWnd, m_arrDropFiles, m_strDropTarget, int(m_dwDropEffect), nullptr,
                                             nullptr);
        RefreshUnwatched(m_hDropHilite, FALSE);
        m_hDropHilite = nullptr;
        // The pause ends before the closing message goes out, so the parent handles code 1 of the
        // operation when the tree's updates are no longer held by it.
        EndUpdate(kOvkNTreePauseEdit);
        if (parent != nullptr)
            parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeDropOperation, 1);
    }
    m_bDropPending = FALSE;
    m_arrDropFiles.RemoveAll();
    return answer;
}

// A folder on a drive that is not watched is refreshed at once (the watch
// would not tell). For a drop the target item must be the drop target.
void OvkNFileTree2::RefreshUnwatched(HTREEITEM target, BOOL parent)
{
    if (target == nullptr)
        return;
    // With parent set, the item's own path tells the drive, as after a delete; otherwise the path
    // stored with the drop does.
    const CString path = parent ? GetFullPath(target) : m_strDropTarget;
    const CString root = Lower(OvkYFile::GetRootPath(path, true));
    for (INT_PTR i = 0; i < m_arrDriveRoots.GetSize(); ++i) {
        if (m_arrDriveRoots[i].Compare(root) != 0)
            continue;
        // A valid handle at this index means the drive is watched and the change will be reported,
        // so nothing is refreshed here. The handles share their index with m_arrDriveRoots.
        if (m_phWatch != nullptr && i < m_nWatchHandles && m_phWatch[i] != INVALID_HANDLE_VALUE &&
            m_phWatch[i] != nullptr)
            return;
        // After a delete the item itself may no longer exist on disk, so the folder above it is
        // read again.
        if (parent) {
            const HTREEITEM up = m_pTreeCtrl->GetParentItem(target);
            if (up != nullptr)
                UpdateFolderInformation(up);
        } else if (SameNoCase(GetFullPath(target), m_strDropTarget)) {
            // The remembered highlight can be another item than the one dropped on, so only an
            // item with the path of the drop target is refreshed.
            UpdateFolderInformation(target);
        }
        return;
    }
}

// ---- verbs and the cut mark ----

void OvkNFileTree2::InvokeVerb(CString verb)
{
    const HTREEITEM item = m_pTreeCtrl->GetSelectedItem();
    OvkNTreeItem* record = GetItemRecord(item);
    if (record == nullptr)
        return;
    CWnd* parent = GetParent();
    if (parent != nullptr)
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeBeforeShell, 0);
    // The path is taken before the verb runs, because it is needed afterwards to find the drive
    // type and a delete may have removed the folder by then.
    const CString path = GetFullPath(item);
    LPCITEMIDLIST items[1] = {record->pidlRelative};
    const int done = OvkNRunShellContextMenu(this, record->pParentFolder, items, 1, 0, 0, verb);
    ApplyVerbCut(verb, done != 0, item);
    if (verb.Compare("delete") == 0) {
        const UINT type = OvkNProbeDriveType(OvkYFile::GetRootPath(path, true));
        // On removable and optical drives the selection moves to the parent folder first, and then
        // that folder is read again without the deleted one.
        if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) {
            const HTREEITEM up = m_pTreeCtrl->GetParentItem(item);
            if (up != nullptr) {
                SelectItem(up, TRUE);
                UpdateFolderInformation(up);
            }
        }
    }
    if (parent != nullptr)
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeAfterShell, 0);
}

// Only a cut that succeeded sets the mark. A failed cut, a copy or a paste removes it, and other
// verbs such as "delete" leave it alone. The comparison is exact, so verbs must come in lower
// case.
void OvkNFileTree2::ApplyVerbCut(const CString& verb, BOOL succeeded, HTREEITEM item)
{
    if (verb.Compare("cut") == 0 && succeeded)
        MarkCut(TRUE, item);
    else if (verb.Compare("paste") == 0 || verb.Compare("copy") == 0 || verb.Compare("cut") == 0)
        MarkCut(FALSE);
}

void OvkNFileTree2::MarkCut(BOOL mark, HTREEITEM item)
{
    // At most one item carries the mark. The old one loses it here unless the same item is being
    // marked again.
    if (m_hCutItem != nullptr && (!mark || m_hCutItem != item))
        m_pTreeCtrl->SetItemState(m_hCutItem, 0, TVIS_CUT);
    if (mark && item != nullptr) {
        if (m_hCutItem != item || (m_pTreeCtrl->GetItemState(item, TVIS_CUT) & TVIS_CUT) == 0)
            m_pTreeCtrl->SetItemState(item, TVIS_CUT, TVIS_CUT);
        m_hCutItem = item;
        // The window joins the clipboard chain only once, however often the mark moves. m_hCutItem
        // is set before that because OnDrawClipboardMessage checks it.
        if (!m_bClipboardViewer) {
            m_bClipboardViewer = TRUE;
            m_hWndNextViewer = SetClipboardViewer(m_hWnd);
        }
        return;
    }
    m_hCutItem = nullptr;
    if (m_bClipboardViewer) {
        ChangeClipboardChain(m_hWnd, m_hWndNextViewer);
        m_bClipboardViewer = FALSE;
        m_hWndNextViewer = nullptr;
    }
}

LRESULT OvkNFileTree2::OnDrawClipboardMessage(WPARAM wParam, LPARAM lParam)
{
    Default();
    COleDataObject data;
    CStringArray files;
    BOOL keep = FALSE;
    // The mark survives only if the clipboard still holds exactly one file and its path is that of
    // the cut item. Without a cut item the clipboard is not opened at all.
    if (m_hCutItem != nullptr && data.AttachClipboard()) {
        if (OvkNGetDropFiles(&data, &files, nullptr) && files.GetSize() == 1 &&
            SameNoCase(GetFullPath(m_hCutItem), files[0]))
            keep = TRUE;
        data.Release();
    }
    if (!keep)
        MarkCut(FALSE);
    if (m_hWndNextViewer != nullptr)
        ::SendMessageA(m_hWndNextViewer, WM_DRAWCLIPBOARD, wParam, lParam);
    return 0;
}

LRESULT OvkNFileTree2::OnChangeCbChainMessage(WPARAM wParam, LPARAM lParam)
{
    Default();
    // wParam is the window leaving the chain and lParam the one after it. If our neighbour leaves,
    // its successor takes its place; otherwise the message is passed on so that the window
    // concerned gets it.
    if (reinterpret_cast<HWND>(wParam) == m_hWndNextViewer)
        m_hWndNextViewer = reinterpret_cast<HWND>(lParam);
    else if (m_hWndNextViewer != nullptr)
        ::SendMessageA(m_hWndNextViewer, WM_CHANGECBCHAIN, wParam, lParam);
    return 0;
}

// ---- context menu ----

void OvkNFileTree2::OnRClickMsg(NMHDR* header, LRESULT* result)
{
    OnContextMenu(header, result);
}

void OvkNFileTree2::OnDblClkMsg(NMHDR* header, LRESULT* result)
{
    OnDoubleClick(header, result);
}

void OvkNFileTree2::OnContextMenu(NMHDR* header, LRESULT* result)
{
    using namespace ovkn_file_tree_edit;
    (void)header;
    *result = 0;
    // A right click highlights the item under the pointer without selecting it, so the highlight
    // comes first and the selection is only the fallback.
    HTREEITEM target = m_pTreeCtrl->GetDropHilightItem();
    if (target == nullptr)
        target = m_pTreeCtrl->GetSelectedItem();
    if (target == nullptr)
        return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    POINT client = cursor;
    m_pTreeCtrl->ScreenToClient(&client);
    UINT hit = 0;
    // A click on the empty area or outside the tree opens no menu, even though an item is
    // selected.
    if (m_pTreeCtrl->HitTest(client, &hit) == nullptr &&
        (hit & (TVHT_NOWHERE | TVHT_ABOVE | TVHT_BELOW | TVHT_TOLEFT | TVHT_TORIGHT)) != 0)
        return;
    OvkNTreeItem* record = GetItemRecord(target);
    if (record == nullptr)
        return;
    CWnd* parent = GetParent();
    if (parent != nullptr)
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeBeforeShell, 0);
    LPCITEMIDLIST items[1] = {record->pidlRelative};
    OvkNContextMenu* menu = OvkNCreateShellContextMenu(this, record->pParentFolder, items, 1);
    if (menu != nullptr) {
        if (!m_bFullContextMenu)
            OvkNKeepKnownVerbs(menu);
        const int own = AddMenuItems(menu, kOvkNTreeMenuFirstId);
        // Ids below the first own id belong to the shell. With three items from AddMenuItems,
        // rename gets first + 3 and refresh first + 4, so the test at the end must look for these
        // two before it takes the rest as added items.
        const UINT renameId = kOvkNTreeMenuFirstId + UINT(own);
        bool previousSeparator = false;
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            const bool separator = (menu->GetMenuState(UINT(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
            if (separator && previousSeparator) {
                menu->DeleteMenu(UINT(i), MF_BYPOSITION);
                // After a deletion the next item slides into this position, so the index steps
                // back to visit it.
                --i;
                continue;
            }
            previousSeparator = separator;
            if (separator)
                continue;
            const CString verb = menu->GetItemVerb(UINT(i), MF_BYPOSITION);
            if (verb.Compare("link") == 0) {
                menu->DeleteMenu(UINT(i), MF_BYPOSITION);
                --i;
                // The item before the removed one now decides whether a following separator would
                // be doubled. If the removed item was the first, i is -1 and there is none.
                previousSeparator = i >= 0 && (menu->GetMenuState(UINT(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
            } else if (verb.Compare("delete") == 0) {
                menu->InsertMenu(UINT(i + 1), MF_BYPOSITION | MF_STRING, renameId, kRename);
                // Steps over the rename item just inserted, which is not a shell item and has no
                // verb to ask for.
                ++i;
            }
        }
        menu->AppendMenu(MF_STRING, renameId + 1, kRefresh);
        // Posted, so the notify window can handle it while the menu is open and its message loop
        // is running.
        if (m_pNotifyWnd != nullptr)
            m_pNotifyWnd->PostMessage(OvkNGetNotifyMessage(), kOvkNTreeMenuOpening, reinterpret_cast<LPARAM>(m_hWnd));
        OvkNTidyMenuSeparators(menu);
        const UINT id = menu->TrackMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
        if (id != 0 && id < kOvkNTreeMenuFirstId) {
            // The verb is read before the command runs, as the steps afterwards depend on it.
            const CString verb = menu->GetItemVerb(id, MF_BYCOMMAND);
            const int done = menu->InvokeMenuCommand(id, this);
            if (verb.Compare("delete") == 0)
                RefreshUnwatched(target, TRUE);
            ApplyVerbCut(verb, done != 0, target);
        } else if (id == renameId) {
            RenameItem(target);
        } else if (id == renameId + 1) {
            UpdateFolderInformation(target);
        } else if (id >= kOvkNTreeMenuFirstId) {
            InvokeMenuItem(int(id - kOvkNTreeMenuFirstId));
        }
        delete menu;
    }
    if (parent != nullptr)
        parent->SendMessage(OvkNGetNotifyMessage(), kOvkNTreeAfterShell, 0);
}

// ---- timers ----

void OvkNFileTree2::OnTimer(UINT_PTR id)
{
    if (id == kOvkNTreeSelectTimer) {
        // The timers handled here work as one-shots: each is stopped at its first tick and has to
        // be set again for another.
        KillTimer(id);
        m_bSelectTimer = FALSE;
        if (!m_listSelected.IsEmpty())
            PostFolderNotify(static_cast<HTREEITEM>(m_listSelected.GetHead()));
        return;
    }
    if (id == kOvkNTreeScrollTimer) {
        KillTimer(id);
        m_bScrollTimer = FALSE;
        // The drag picture is hidden while the rows move and shown again after the repaint, as in
        // DragOver. Clearing the target lets the next DragOver start a new wait for the following
        // row.
        const BOOL shown = m_dropTarget.ShowDragFeedback(FALSE, this);
        if (m_hScrollTarget != nullptr)
            m_pTreeCtrl->SelectSetFirstVisible(m_hScrollTarget);
        m_hScrollTarget = nullptr;
        if (shown) {
            m_pTreeCtrl->UpdateWindow();
            m_dropTarget.ShowDragFeedback(TRUE, this);
        }
        return;
    }
    if (id == kOvkNTreeDriveTimer) {
        KillTimer(id);
        m_bDriveTimer = FALSE;
        CDWordArray due;
        // The due drives are copied and the list emptied before the refreshes run. A drive added
        // meanwhile stays in the list for a later tick and is not lost.
        due.Copy(m_arrDueDrives);
        m_arrDueDrives.RemoveAll();
        RunDriveRefreshes(due);
        return;
    }
    if (id == kOvkNTreeTipTimer) {
        KillTimer(id);
        m_bTipTimer = FALSE;
        if (m_hTipCandidate != nullptr && m_bTipsEnabled)
            ShowItemTip(m_hTipCandidate);
        m_hTipCandidate = nullptr;
        return;
    }
    Default();
}
