// The folder shortcut list: drops, context menu, renaming and hover
// selection.
#include "CBCT_LinkListCtrl.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CommandRes.h"

#include "afxmsg.h"

#include <shellapi.h>

// WM_NCHITTEST is the one message the list maps itself. OnRClick and OnEndLabelEdit are plain
// methods, so they run only when the parent view forwards its notifications to them.
BEGIN_MESSAGE_MAP(CBCT_LinkListCtrl, CWnd)
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

int CBCT_LinkListCtrl::s_nHoverCount = 0;

namespace {
namespace cbct_link_list_ctrl {

const UINT kCmdOpen = 50074;
const UINT kCmdDelete = 50049;
const UINT kCmdRename = 50055;
const int kMaxNameLength = 247;

BOOL IsFolder(const CString& path)
{
    // The failure value has every bit set, so on its own it would pass the directory test; it has
    // to be ruled out first.
    const DWORD a = ::GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

UINT PreferredFormat()
{
    // Registering the same name again yields the same number; the static spares a registration at
    // each drag-over step.
    static const UINT format = ::RegisterClipboardFormatA("Preferred DropEffect");
    return format;
}

}  // namespace cbct_link_list_ctrl
}  // namespace

CBCT_LinkListCtrl::CBCT_LinkListCtrl() : m_pApp(CBCT_ApplicationApp::GetApp()) { }

CBCT_LinkListCtrl::~CBCT_LinkListCtrl()
{
    // The menu of the last right click stays alive until the next one replaces it or the list
    // goes.
    if (m_hMenu != nullptr)
        ::DestroyMenu(m_hMenu);
    m_DropTarget.Revoke();
}

CBCT_ApplicationView* CBCT_LinkListCtrl::View() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    // The permanent lookup finds only an existing wrapper object and makes no temporary one. The
    // result is null when the parent is not the view, so each caller tests it.
    return dynamic_cast<CBCT_ApplicationView*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

void CBCT_LinkListCtrl::SetupDropTarget()
{
    if (m_hWnd == nullptr)
        return;
    if (m_DropTarget.Register(this))
        m_DropTarget.SetCallBack(this, &CBCT_LinkListCtrl::OnDragOver, &CBCT_LinkListCtrl::OnDrop);
    // The mask names just this style, so other extended styles keep their state.
    ListView_SetExtendedListViewStyleEx(m_hWnd, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

int CBCT_LinkListCtrl::GetItemCount() const
{
    return m_hWnd != nullptr ? ListView_GetItemCount(m_hWnd) : 0;
}

int CBCT_LinkListCtrl::GetSelectionMark() const
{
    return m_hWnd != nullptr ? ListView_GetSelectionMark(m_hWnd) : -1;
}

CString CBCT_LinkListCtrl::GetItemText(int item) const
{
    // Zeroed so that the result is empty when there is no window.
    char text[MAX_PATH] = {};
    if (m_hWnd != nullptr)
        ListView_GetItemText(m_hWnd, item, 0, text, MAX_PATH);
    return CString(text);
}

// More than a query: it moves the focus and the selection to the item it finds, so a drag over the
// list highlights the target row. The selection mark is not set here.
int CBCT_LinkListCtrl::HitTestItem(CPoint point)
{
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        RECT r;
        if (ListView_GetItemRect(m_hWnd, i, &r, LVIR_BOUNDS) && ::PtInRect(&r, point)) {
            ::SetFocus(m_hWnd);
            ListView_SetItemState(m_hWnd, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            return i;
        }
    }
    // Index -1 applies the change to all items; the mask limits it to the selected state.
    ListView_SetItemState(m_hWnd, -1, 0, LVIS_SELECTED);
    return -1;
}

// Gathers the names of a CF_HDROP block. TRUE means that the header and the offset of the first
// name hold; the array may still be empty, so callers check its size too. The block is unlocked
// here but stays the caller's to free.
BOOL CBCT_LinkListCtrl::ReadDropPaths(HGLOBAL block, CStringArray* paths)
{
    // The block comes from another program: every offset and name is
    // checked against the block's own size.
    if (block == nullptr)
        return FALSE;
    const SIZE_T size = ::GlobalSize(block);
    const BYTE* bytes = static_cast<const BYTE*>(::GlobalLock(block));
    if (bytes == nullptr)
        return FALSE;
    BOOL ok = FALSE;
    if (size >= sizeof(DROPFILES)) {
        const DROPFILES* head = reinterpret_cast<const DROPFILES*>(bytes);
        // pFiles is a byte offset from the start of the block, so it must lie behind the header
        // and before the end.
        const SIZE_T first = head->pFiles;
        if (first >= sizeof(DROPFILES) && first < size) {
            ok = TRUE;
            SIZE_T at = first;
            if (head->fWide) {
                // With a 20-byte header and the name "C:\a", the name starts at 20 and takes 10
                // bytes with its terminator. The next pass starts at 30, finds a zero there and
                // ends the list.
                while (at + 2 <= size) {
                    const wchar_t* name = reinterpret_cast<const wchar_t*>(bytes + at);
                    SIZE_T n = 0;
                    // The bound is tested before the character is read; the other order would read
                    // past the block.
                    while (at + (n + 1) * 2 <= size && name[n] != 0)
                        ++n;
                    // An empty name ends the list. A name that reaches the end of the block
                    // without a terminator is dropped, while the names before it stay.
                    if (n == 0 || at + (n + 1) * 2 > size)
                        break;
                    // Zero-filled and offered one byte short, so the text stays terminated. A name
                    // that does not fit converts to 0 bytes and is skipped; the names after it are
                    // still read.
                    char narrow[MAX_PATH * 2] = {};
                    if (::WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(n), narrow, sizeof narrow - 1, nullptr,
                                              nullptr) > 0)
                        paths->Add(narrow);
                    at += (n + 1) * 2;
                }
            } else {
                while (at < size) {
                    const char* name = reinterpret_cast<const char*>(bytes + at);
                    SIZE_T n = 0;
                    while (at + n < size && name[n] != 0)
                        ++n;
                    if (n == 0 || at + n >= size)
                        break;
                    paths->Add(CString(name, static_cast<int>(n)));
                    at += n + 1;
                }
            }
        }
    }
    ::GlobalUnlock(block);
    return ok;
}

// Decides the cursor shown while dragging. DropPaths decides again at the drop, so the two must
// agree on what the keys mean.
DROPEFFECT CBCT_LinkListCtrl::DragOverEffect(BOOL preferred, DWORD keyState, CPoint point)
{
    // Tested before any item is looked for, so a shortcut can be dropped on an empty list or
    // between items.
    if (preferred)
        return DROPEFFECT_COPY;
    if (GetItemCount() == 0 || HitTestItem(point) < 0)
        return DROPEFFECT_NONE;
    // The right button without Shift shows a copy, though the menu at the drop may still turn it
    // into a move or into nothing.
    if (keyState & MK_RBUTTON)
        return (keyState & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DROPEFFECT CALLBACK CBCT_LinkListCtrl::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point, CWnd* owner)
{
    CBCT_LinkListCtrl* list = static_cast<CBCT_LinkListCtrl*>(owner);
    if (list == nullptr || data == nullptr)
        return DROPEFFECT_NONE;
    return list->DragOverEffect(data->IsDataAvailable(static_cast<CLIPFORMAT>(cbct_link_list_ctrl::PreferredFormat())),
                                keyState, point);
}

BOOL CALLBACK CBCT_LinkListCtrl::OnDrop(COleDataObject* data, DROPEFFECT, DWORD keyState, CPoint point, CWnd* owner)
{
    CBCT_LinkListCtrl* list = static_cast<CBCT_LinkListCtrl*>(owner);
    if (list == nullptr || data == nullptr)
        return FALSE;
    const BOOL preferred = data->IsDataAvailable(static_cast<CLIPFORMAT>(cbct_link_list_ctrl::PreferredFormat()));
    CStringArray paths;
    BOOL hasDrop = FALSE;
    if (HGLOBAL block = data->GetGlobalData(CF_HDROP)) {
        // The names are copied into the array, so the block can be freed right after, whether or
        // not it could be read.
        hasDrop = ReadDropPaths(block, &paths);
        ::GlobalFree(block);
    }
    // Called even without file names, because DropPaths also resets the drag source and asks for
    // the refresh.
    return list->DropPaths(paths, hasDrop, preferred, keyState, point);
}

BOOL CBCT_LinkListCtrl::DropPaths(const CStringArray& paths, BOOL hasDrop, BOOL preferred, DWORD keyState, CPoint point,
                                  int menuChoice)
{
    using namespace cbct_link_list_ctrl;
    // Both formats together mean a new shortcut. Only the first path counts, and the drop is
    // reported as handled even when that path is no folder.
    if (hasDrop && preferred) {
        // A folder from the folder tree becomes a shortcut.
        if (paths.GetSize() > 0 && IsFolder(paths[0]))
            if (CBCT_ApplicationView* view = View())
                view->AddShortcut(paths[0]);
        // Reset so that the next drag is not judged by the source of this one.
        if (m_pApp != nullptr)
            m_pApp->m_nDragSource = -1;
        return TRUE;
    }
    const int source = m_pApp != nullptr ? m_pApp->m_nDragSource : -1;
    // Drags marked with source 2 or 3 are neither copied nor moved here.
    if (hasDrop && paths.GetSize() > 0 && source != 2 && source != 3) {
        // -1 does nothing, 0 moves, 1 copies.
        int copy = -1;
        if (keyState & MK_RBUTTON) {
            if (keyState & MK_SHIFT) {
                copy = 0;
            } else if (menuChoice >= 0 && menuChoice <= 2) {
                // A given choice of 1 copies, 2 moves and 0 does nothing; outside 0 to 2 the popup
                // menu asks.
                copy = menuChoice == 1 ? 1 : menuChoice == 2 ? 0 : -1;
            } else {
                if (HitTestItem(point) >= 0) {
                    HMENU menu = ::CreatePopupMenu();
                    ::AppendMenuA(menu, MF_STRING, 1, CBCT_ApplicationApp::LoadStringData(19022));
                    ::AppendMenuA(menu, MF_STRING, 2, CBCT_ApplicationApp::LoadStringData(19023));
                    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
                    ::AppendMenuA(menu, MF_STRING, 3, CBCT_ApplicationApp::LoadStringData(10014));
                    // The drop point is in client coordinates, the menu wants screen coordinates.
                    POINT screen = point;
                    ::ClientToScreen(m_hWnd, &screen);
                    // TPM_RETURNCMD hands the choice back instead of sending a command. A
                    // dismissed menu gives 0 and, like entry 3, leaves copy at -1.
                    const int choice = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                                        m_hWnd, nullptr);
                    ::DestroyMenu(menu);
                    copy = choice == 1 ? 1 : choice == 2 ? 0 : -1;
                }
            }
        } else {
            copy = (keyState & MK_CONTROL) ? 1 : 0;
        }
        if (copy >= 0)
            CopyToShortcut(paths, point, copy);
    }
    // Done for each drop that is not a shortcut, even when nothing was copied. The refresh is
    // posted, so this method does not wait for it.
    if (m_pApp != nullptr) {
        m_pApp->m_nDragSource = -1;
        if (CWnd* frame = m_pApp->GetBrowseWnd())
            if (::IsWindow(frame->GetSafeHwnd()))
                frame->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    }
    // Tells whether readable file names came with the drop, not whether files were copied.
    return hasDrop;
}

BOOL CBCT_LinkListCtrl::CopyToShortcut(const CStringArray& paths, CPoint point, int copy)
{
    if (paths.GetSize() == 0 || m_pApp == nullptr)
        return FALSE;
    const int item = HitTestItem(point);
    // The item index is used as a shortcut index, so it is held against the vector as well as
    // against -1.
    if (item < 0 || item >= static_cast<int>(m_pApp->m_ShortCuts.size()))
        return FALSE;
    // CopyFiles takes a changeable array, the caller's is const.
    CStringArray files;
    files.Append(paths);
    CBCT_Calc::CopyFiles(&files, m_pApp->m_ShortCuts[static_cast<size_t>(item)].m_strPath, copy, 1, 0, nullptr);
    return TRUE;
}

void CBCT_LinkListCtrl::OnRClick()
{
    using namespace cbct_link_list_ctrl;
    // Both tests are needed: HitTestItem can clear the selection while the mark still names an
    // item.
    if (m_hWnd == nullptr || ListView_GetSelectedCount(m_hWnd) == 0 || GetSelectionMark() < 0)
        return;
    if (m_hMenu != nullptr)
        ::DestroyMenu(m_hMenu);
    m_hMenu = ::CreatePopupMenu();
    ::AppendMenuA(m_hMenu, MF_STRING, kCmdOpen, CBCT_ApplicationApp::LoadStringData(19042));
    ::AppendMenuA(m_hMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(m_hMenu, MF_STRING, kCmdDelete, CBCT_ApplicationApp::LoadStringData(19019));
    ::AppendMenuA(m_hMenu, MF_STRING, kCmdRename, CBCT_ApplicationApp::LoadStringData(19020));
    POINT cursor;
    ::GetCursorPos(&cursor);
    // The chosen id comes back here and goes straight to RunCommand, without a WM_COMMAND that
    // would pass through OnCmdMsg.
    const UINT id = ::TrackPopupMenu(m_hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    if (id != 0)
        RunCommand(id);
}

// FALSE means that the command did not apply, which lets OnCmdMsg pass it on to the base class.
BOOL CBCT_LinkListCtrl::RunCommand(UINT id)
{
    using namespace cbct_link_list_ctrl;
    const int mark = GetSelectionMark();
    if (m_pApp == nullptr || mark < 0 || mark >= static_cast<int>(m_pApp->m_ShortCuts.size()) ||
        ListView_GetSelectedCount(m_hWnd) == 0)
        return FALSE;
    CBCT_ApplicationView* view = View();
    switch (id) {
    case kCmdOpen: {
        const CString path = m_pApp->m_ShortCuts[static_cast<size_t>(mark)].m_strPath;
        if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40056), MB_ICONWARNING);
        else if (view != nullptr)
            view->GetFileTree().SetDispFolder(path, nullptr);
        return TRUE;
    }
    case kCmdDelete:
        // Later shortcuts move down by one: erasing 1 of 4 turns 2 and 3 into 1 and 2. The list
        // must be refilled so that item and shortcut indexes match again.
        m_pApp->m_ShortCuts.erase(m_pApp->m_ShortCuts.begin() + mark);
        if (view != nullptr)
            view->FillShortcutList();
        return TRUE;
    case kCmdRename:
        // Set before the edit opens, so that OnNcHitTest does not move the selection while a name
        // is typed.
        m_bEditing = 1;
        ::SetFocus(m_hWnd);
        ListView_EditLabel(m_hWnd, mark);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CBCT_LinkListCtrl::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    using namespace cbct_link_list_ctrl;
    // Code 0 is the command itself; other codes, such as the request to update a menu entry, go to
    // the base class.
    if (code == 0 && (id == kCmdOpen || id == kCmdDelete || id == kCmdRename) && RunCommand(id))
        return TRUE;
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CBCT_LinkListCtrl::OnEndLabelEdit(NMLVDISPINFOA* info)
{
    using namespace cbct_link_list_ctrl;
    // The shortcut renamed is the one at the selection mark; the item number in the notification
    // is not read.
    const int mark = GetSelectionMark();
    if (mark >= 0 && m_pApp != nullptr && mark < static_cast<int>(m_pApp->m_ShortCuts.size())) {
        // The edit's text (a cancelled edit hands no text: the name stays).
        CString text;
        if (info != nullptr && info->item.pszText != nullptr) {
            text = info->item.pszText;
            if (text.IsEmpty()) {
                CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40008), MB_ICONWARNING);
            } else if (text.GetLength() >= kMaxNameLength) {
                // The longest name accepted has 246 characters.
                CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40060), MB_ICONWARNING);
            } else {
                m_pApp->m_ShortCuts[static_cast<size_t>(mark)].m_strName = text;
                if (CBCT_ApplicationView* view = View())
                    view->FillShortcutList();
            }
        }
    }
    // Cleared on every path, or hover selection would stay off after a refused or cancelled edit.
    m_bEditing = 0;
    // As the answer to the notification, FALSE makes the control discard the typed text; an
    // accepted name shows up through FillShortcutList.
    return FALSE;
}

// Selects the item under the pointer while the left button is held, as in a drag. The first four
// hit tests do nothing; from the fifth on each one selects, until a hit test finds the button up
// or an edit open and sets the count to 0.
LRESULT CBCT_LinkListCtrl::OnNcHitTest(CPoint point)
{
    if (!m_bEditing && (::GetKeyState(VK_LBUTTON) & 0x8000)) {
        if (++s_nHoverCount >= 5) {
            // WM_NCHITTEST carries screen coordinates, the list's own hit test takes client ones.
            POINT client = point;
            ::ScreenToClient(m_hWnd, &client);
            LVHITTESTINFO hit = {};
            hit.pt = client;
            const int item = ListView_HitTest(m_hWnd, &hit);
            if (item >= 0) {
                ListView_SetItemState(m_hWnd, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                // RunCommand and OnEndLabelEdit go by the mark, so it follows the selection here.
                ListView_SetSelectionMark(m_hWnd, item);
            }
            const int count = GetItemCount();
            if (count > 0)
                ListView_RedrawItems(m_hWnd, 0, count - 1);
        }
    } else {
        s_nHoverCount = 0;
    }
    // The window still needs its real hit code, whatever was selected above.
    return Default();
}
