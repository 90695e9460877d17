// The folder tree's drag and drop: a folder dragged out as a file drop, and
// files dropped onto a folder (copied or moved, with the right-button menu),
// their colour classes carried along through the application's move
// records.
#include "CBCT_FileTree.h"

#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CDlgAppCol.h"
#include "CommandRes.h"
#include "OvkZString.h"

namespace {
namespace cbct_file_tree_drop {

// Registered by name in OnBeginDrag, this clipboard format carries one DWORD that tells the drop
// target which effect the source prefers.
const char kDropEffectFormat[] = "Preferred DropEffect";

// Texts of the right-button drop menu.
const UINT kTextCopyHere = 19022;
const UINT kTextMoveHere = 19023;
const UINT kTextCancel = 10014;

bool DropSameNoCase(const CString& a, const CString& b)
{
    return OvkZMbcs::CompareNoCase(a, b) == 0;
}

// The trail byte test matters in double-byte code pages, where the second byte of a character can
// have the value of a backslash. "C:\Photos" becomes "C:\Photos\", and a path that already ends in
// a real backslash comes back unchanged.
CString DropWithSlash(const CString& path)
{
    const int n = path.GetLength();
    if (n > 0 && path[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(path, n - 1))
        return path;
    return path + "\\";
}

// An empty or missing path has no attributes and counts as no folder, which is how _DropFiles
// turns away a drop beside the items.
bool DropIsFolder(const CString& path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The high bit of GetKeyState is the pressed state; the low bit is only the toggle and is masked
// out.
bool KeyDown(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

}  // namespace cbct_file_tree_drop
}  // namespace

// The path plays no part in the answer. Shift and Ctrl held together refuse the drop, the same
// pair that _DropFiles tests again in its key state.
BOOL CBCT_FileTree::IsValidDropFile(CString)
{
    return m_bEnableDrag && !(cbct_file_tree_drop::KeyDown(VK_SHIFT) && cbct_file_tree_drop::KeyDown(VK_CONTROL));
}

void CBCT_FileTree::DragEnter()
{
    OvkNFileTree2::DragEnter();
}

// The point is in client coordinates of the tree control, as HitTest expects. Empty when the
// control has no window or no item lies under the point.
CString CBCT_FileTree::GetDropTargetPath(CPoint point)
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return CString();
    const HTREEITEM item = m_pTreeCtrl->HitTest(point, nullptr);
    return item != nullptr ? GetFullPath(item) : CString();
}

// Returns 1 for copy and 2 for move. Cancel, a menu closed without a choice and a menu that could
// not be created all give 0, so the caller needs no separate error case.
int CBCT_FileTree::TrackDropMenu(CPoint point)
{
    using namespace cbct_file_tree_drop;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return 0;
    AppendMenuA(menu, MF_STRING, 1, CBCT_ApplicationApp::LoadStringData(kTextCopyHere));
    AppendMenuA(menu, MF_STRING, 2, CBCT_ApplicationApp::LoadStringData(kTextMoveHere));
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 3, CBCT_ApplicationApp::LoadStringData(kTextCancel));
    POINT screen = point;
    ::ClientToScreen(m_pTreeCtrl->GetSafeHwnd(), &screen);
    // TPM_RETURNCMD makes the call wait and return the chosen id instead of posting a command, so
    // the menu can be destroyed right after it.
    const int chosen = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
    return chosen == 1 || chosen == 2 ? chosen : 0;
}

// Checks the whole drop before anything is touched, then settles the effect and leaves the work to
// DropFilesWithEffect. Returns the effect carried out, or 0 when the drop was refused, cancelled
// or handled as a removal from a collection.
DWORD CBCT_FileTree::_DropFiles(DWORD dropDefault, DWORD, CPoint point, CStringArray* files, COleDataObject*,
                                DWORD keyState)
{
    if (!m_bEnableDrag || dropDefault == DROPEFFECT_LINK || files == nullptr ||
        ((keyState & MK_SHIFT) != 0 && (keyState & MK_CONTROL) != 0))
        return 0;
    const CString target = GetDropTargetPath(point);
    if (!cbct_file_tree_drop::DropIsFolder(target))
        return 0;
    // One missing path or one drive root refuses the whole drop, so no part of the list is copied
    // before a bad entry turns up.
    for (INT_PTR i = 0; i < files->GetSize(); ++i) {
        const CString& path = files->GetAt(i);
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES || BCT_IsDriveRoot(path))
            return 0;
    }
    // Files of a collection leave the collection instead of being copied.
    if (m_pApp != nullptr && (m_pApp->m_nDragSource == 2 || m_pApp->m_nDragSource == 3)) {
        // Sources 2 and 3 become window indexes 0 and 1, used for both the pane and the strip.
        const int which = m_pApp->m_nDragSource - 2;
        if (CDlgAppColA* pane = CDlgAppColA::GetPaneWindow(which))
            pane->DeleteThumbnails(files);
        if (CDlgAppColA* strip = CDlgAppColA::GetStripWindow(which))
            strip->DeleteThumbnails(files);
        // Cleared once the drag is used up, or the next drop from elsewhere would also be taken
        // for a removal.
        m_pApp->m_nDragSource = -1;
        return 0;
    }
    DWORD effect = dropDefault;
    if ((keyState & MK_RBUTTON) != 0) {
        const int chosen = TrackDropMenu(point);
        // The menu's choice replaces the default effect. A 0 is still passed on, because
        // DropFilesWithEffect then discards the move records.
        effect = chosen == 1 ? DROPEFFECT_COPY : chosen == 2 ? DROPEFFECT_MOVE : 0;
    }
    return DropFilesWithEffect(effect, target, files, keyState);
}

// Sorts the files by whether they already lie in the target, transfers them, brings tree and view
// up to date and finally rewrites the class records. The records must be handled last, since
// RemoveMoveFileData ends their use.
DWORD CBCT_FileTree::DropFilesWithEffect(DWORD effect, const CString& target, CStringArray* files, DWORD keyState)
{
    using namespace cbct_file_tree_drop;
    if (files == nullptr || target.IsEmpty())
        return 0;
    // A cancelled drop writes no classes: the drag is over, its records go.
    if (effect != DROPEFFECT_COPY && effect != DROPEFFECT_MOVE) {
        if (m_pApp != nullptr)
            m_pApp->RemoveMoveFileData();
        return 0;
    }
    const CString folder = DropWithSlash(target);
    const bool copy = effect == DROPEFFECT_COPY;
    // Files whose own folder is the target are only copied, and then under
    // a new name; moving them there would do nothing.
    CStringArray elsewhere;
    CStringArray here;
    for (INT_PTR i = 0; i < files->GetSize(); ++i) {
        const CString& path = files->GetAt(i);
        // Both sides get a trailing backslash and case is ignored, so "c:\pics" and "C:\Pics\"
        // count as the same folder.
        if (DropSameNoCase(DropWithSlash(CBCT_Calc::GetFolderPath(path)), folder))
            here.Add(path);
        else
            elsewhere.Add(path);
    }
    if (elsewhere.GetSize() > 0)
        CBCT_Calc::CopyFiles(&elsewhere, target, copy ? 1 : 0, 0, 0, nullptr);
    // One copy each, never two: a copy onto the files' own folder (a Ctrl
    // drop there) is the renamed copy alone.
    if (copy) {
        for (INT_PTR i = 0; i < here.GetSize(); ++i)
            (void)TransferPath(here[i], CopyName(folder, here[i]), true);
    }
    (void)keyState;

    CBrowseFrame* frame = m_pApp != nullptr ? dynamic_cast<CBrowseFrame*>(m_pApp->GetBrowseWnd()) : nullptr;
    // With no search result shown, the target's tree item is refreshed, but only if the item found
    // really has the target's path.
    if (m_hSearchResult == nullptr) {
        const HTREEITEM item = GetSpecifiedFolderItem(target, nullptr, nullptr);
        if (item != nullptr && DropSameNoCase(GetFullPath(item), target))
            UpdateFolderInformation(item);
    } else if (!copy && frame != nullptr && frame->GetDisplayGrid() != nullptr &&
               frame->GetDisplayGrid()->GetSafeHwnd() != nullptr) {
        // A search result is not read from one folder, so the moved files are taken out of the
        // grid directly. Only those in elsewhere have left their place.
        frame->GetDisplayGrid()->DeleteFiles(&elsewhere, 1);
    }
    if (m_hSearchResult == nullptr && m_pApp != nullptr && m_pApp->GetBrowseWnd() != nullptr &&
        m_pApp->GetBrowseWnd()->GetSafeHwnd() != nullptr)
        m_pApp->GetBrowseWnd()->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);

    // Colour classes travel along with the dropped pictures.
    if (m_pApp != nullptr) {
        // Borrows the records from m_MoveFileData and owns none of them, so it has to be saved
        // before RemoveMoveFileData is called.
        CPtrArray moved;
        for (INT_PTR i = 0; i < m_pApp->m_MoveFileData.GetSize(); ++i) {
            CBCT_FileData* record = static_cast<CBCT_FileData*>(m_pApp->m_MoveFileData[i]);
            if (record == nullptr)
                continue;
            for (INT_PTR k = 0; k < files->GetSize(); ++k) {
                if (DropSameNoCase(record->GetPath(), files->GetAt(k))) {
                    // A record for "C:\A\p.jpg" dropped on "D:\B" now reads "D:\B\p.jpg"; its
                    // class stays as it was.
                    record->SetPath(folder + CBCT_Calc::GetFileNameExt(files->GetAt(k)));
                    moved.Add(record);
                    // One match is enough: a path listed twice would otherwise add the same record
                    // to moved twice.
                    break;
                }
            }
        }
        if (moved.GetSize() > 0)
            m_pApp->SaveRandClassData(&moved);
        m_pApp->RemoveMoveFileData();
    }
    return effect;
}

void CBCT_FileTree::OnBeginDrag(NMHDR* header, LRESULT* result)
{
    using namespace cbct_file_tree_drop;
    *result = 0;
    if (!m_bEnableDrag)
        return;
    const NMTREEVIEWA* view = reinterpret_cast<const NMTREEVIEWA*>(header);
    const HTREEITEM item = view->itemNew.hItem;
    const CString path = GetFullPath(item);
    if (item == nullptr || IsTopLevel(item) || path.IsEmpty())
        return;
    // CacheGlobalData hands this block to the data source, which frees it when emptied; it must
    // not be freed here.
    HGLOBAL drop = g_fnCreateDropFiles(path);
    if (drop == nullptr)
        return;
    // The tree offers a folder to be copied unless the target decides
    // otherwise: a move of a whole folder is the target's choice.
    HGLOBAL effect = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    if (DWORD* value = effect != nullptr ? static_cast<DWORD*>(GlobalLock(effect)) : nullptr) {
        *value = DROPEFFECT_COPY;
        GlobalUnlock(effect);
    }
    m_DragSource.Empty();
    m_DragSource.CacheGlobalData(CF_HDROP, drop);
    if (effect != nullptr)
        m_DragSource.CacheGlobalData(CLIPFORMAT(RegisterClipboardFormatA(kDropEffectFormat)), effect);
    BeginUpdate(kOvkNTreePauseDrag);
    // True only while DoDragDrop runs, so the tree's own drop target can tell a drag begun here
    // from a foreign one. DoDragDrop returns after the drop or the cancel, which is why the flag
    // and the paused updates can be undone right behind it.
    m_dropTarget.dragFromOwner = TRUE;
    // An all-zero rectangle starts the drag at once, without waiting for the pointer to leave a
    // start area; the tree control has already recognized the drag.
    const RECT none = {0, 0, 0, 0};
    m_DragSource.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &none);
    m_dropTarget.dragFromOwner = FALSE;
    m_DragSource.Empty();
    EndUpdate(kOvkNTreePauseDrag);
}
