// The framework's folder tree: what it shows (insertion rules, paths, the
// lookup of a path's item, the search-result root), the selection of a
// folder, refreshes, and showing a new folder for in-place naming.
#include "CBCT_FileTree.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "OvkNShellItem.h"
#include "OvkNThread.h"
#include "OvkZString.h"

#include <shellapi.h>
#include <shlobj.h>

namespace {
namespace cbct_file_tree {

// Works from the item id list and not from a path, since the computer folder has no file system
// path. The list is the caller's to free, and a failure at either step gives an empty name.
CString SpecialFolderName(int csidl)
{
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || pidl == nullptr)
        return CString();
    SHFILEINFOA info = {};
    CString name;
    if (SHGetFileInfoA(reinterpret_cast<LPCSTR>(pidl), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME))
        name = info.szDisplayName;
    CoTaskMemFree(pidl);
    return name;
}

bool SameNoCase(const CString& a, const CString& b)
{
    return OvkZMbcs::CompareNoCase(a, b) == 0;
}

// The path without a final backslash (a Shift-JIS trail byte does not count).
CString WithoutFinalSlash(const CString& path)
{
    const int n = path.GetLength();
    if (n > 0 && path[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(path, n - 1))
        return path.Left(n - 1);
    return path;
}

bool PathExists(const CString& path)
{
    return !path.IsEmpty() && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Dispatches what the thread's queue holds, but at most kPumpMessages
// messages or for kPumpMs: a drive being written to keeps the watch thread
// posting change notices, each handled by re-reading the drive's folders
// (slower than the next notice arrives), so a pump that waits for an empty
// queue may never return.
const int kPumpMessages = 32;
const ULONGLONG kPumpMs = 50;

void PumpPendingMessages()
{
    const ULONGLONG start = GetTickCount64();
    MSG msg;
    // The time is checked between messages, so a single slow handler can run past the limit. An
    // empty queue ends the loop at once.
    for (int n = 0; n < kPumpMessages && GetTickCount64() - start < kPumpMs; ++n) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The search-result root's icon resource and text.
const UINT kSearchIcon = 917;
const UINT kSearchText = 10220;

}  // namespace cbct_file_tree
}  // namespace

BOOL BCT_IsDriveRoot(const CString& path)
{
    // The length test comes first and keeps the two index reads in range. "D:\" is a root, while
    // "D:" and "D:\a" are not.
    return path.GetLength() == 3 && path[1] == ':' && path[2] == '\\';
}

BOOL BCT_IsShareRoot(const CString& path)
{
    if (path.GetLength() < 2 || path[0] != '\\' || path[1] != '\\')
        return FALSE;
    // The path is a share root when the first backslash after the leading two is also the last. In
    // "\\srv\share" both searches give 5; in "\\srv\share\a" they give 5 and 11.
    const int first = path.Find('\\', 2);
    // "\\server" alone counts as a root too: it cannot be renamed either.
    return first < 0 || first == OvkZMbcs::ReverseFindChar(path, '\\');
}

// The end of a label edit is mapped in its ANSI and its Unicode form, since a tree control may
// send either one. Both rows lead to the same handler.
BEGIN_MESSAGE_MAP(CBCT_FileTree, OvkNFileTree2)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
ON_WM_SIZE()
ON_NOTIFY(NM_CLICK, kOvkNTreeCtrlId, OnTreeClick)
ON_NOTIFY(TVN_ENDLABELEDITA, kOvkNTreeCtrlId, OnTreeEndLabelEdit)
ON_NOTIFY(TVN_ENDLABELEDITW, kOvkNTreeCtrlId, OnTreeEndLabelEdit)
ON_MESSAGE(CBCT_FileTree::kRestartEditMessage, OnRestartEdit)
END_MESSAGE_MAP()

void CBCT_FileTree::OnSize(UINT type, int cx, int cy)
{
    // The folder shown stays in view when the tree gets smaller (the frame
    // laid out again, or sized by the window manager after it was shown).
    const HTREEITEM selected = m_pTreeCtrl != nullptr && m_pTreeCtrl->GetSafeHwnd() != nullptr
                                   ? m_pTreeCtrl->GetSelectedItem()
                                   : nullptr;
    RECT before = {};
    // Asked before the base class handles the new size, because the answer has to describe the old
    // layout. A selection that was not shown is not scrolled to afterwards.
    const BOOL wasShown = selected != nullptr && m_pTreeCtrl->GetItemRect(selected, &before, TRUE);
    OvkNFileTree2::OnSize(type, cx, cy);
    if (!wasShown || type == SIZE_MINIMIZED)
        return;
    if (!SelectionInView())
        BringSelectionIntoView();
}

CBCT_FileTree::CBCT_FileTree()
{
    // The pointer is null when the application object is of another class, so code that uses it
    // tests it first.
    m_pApp = dynamic_cast<CBCT_ApplicationApp*>(AfxGetApp());
    // Drops come to _DropFiles, which acts only while drags are enabled.
    m_bVirtualDrop = TRUE;
}

CBCT_FileTree::~CBCT_FileTree()
{
    if (m_hContextMenu != nullptr)
        DestroyMenu(m_hContextMenu);
    m_hContextMenu = nullptr;
    m_DragSource.Empty();
}

// ---- messages ----

void CBCT_FileTree::OnPaint()
{
    // This window paints nothing itself and passes the repaint on to the tree control. Without
    // ValidateRect the area would stay invalid and Windows would keep sending WM_PAINT.
    ValidateRect(nullptr);
    if (m_pTreeCtrl != nullptr && m_pTreeCtrl->GetSafeHwnd() != nullptr)
        m_pTreeCtrl->Invalidate();
}

BOOL CBCT_FileTree::OnEraseBkgnd(CDC* dc)
{
    RECT client = {};
    GetClientRect(&client);
    // A COLORREF holds blue in its high byte, so 0xFF0000 is pure blue, not red.
    HBRUSH brush = CreateSolidBrush(0xFF0000);
    FillRect(dc->GetSafeHdc(), &client, brush);
    DeleteObject(brush);
    return TRUE;
}

void CBCT_FileTree::OnSetFocus(CWnd*)
{
    Default();
    MakeFolderPaneCurrent();
}

void CBCT_FileTree::OnTreeClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    // Only a tree placed directly in the application's view switches the current pane. A tree with
    // another parent leaves it alone.
    if (m_pApp != nullptr && GetParent() != nullptr && m_pApp->GetAppView() == GetParent())
        MakeFolderPaneCurrent();
}

void CBCT_FileTree::MakeFolderPaneCurrent()
{
    // Asking first avoids setting a pane that is already current again on each click or focus
    // change.
    if (m_pApp != nullptr && m_pApp->GetBCTCurrentView() != 0)
        m_pApp->SetBCTCurrentView(0);
}

void CBCT_FileTree::NotifyOwner(WPARAM code, LPARAM data)
{
    CWnd* owner = GetParent();
    // SendMessage returns after the owner has handled the code. InPlaceFolderName relies on this
    // for its order of before and after notices.
    if (owner != nullptr && owner->GetSafeHwnd() != nullptr)
        owner->SendMessage(OvkNGetNotifyMessage(), code, data);
}

LRESULT CBCT_FileTree::OnRDNotify(WPARAM code, LPARAM data)
{
    return OvkNFileTree2::OnRDNotify(code, data);
}

// ---- paths and lookup ----

CString CBCT_FileTree::GetFullPath(HTREEITEM item)
{
    using namespace cbct_file_tree;
    OvkNTreeItem* record = GetItemRecord(item);
    // Items without a shell record or parent folder have an empty path, which the path lookup
    // skips.
    if (record == nullptr || record->pParentFolder == nullptr)
        return CString();
    char name[MAX_PATH] = {};
    CString path;
    const BOOL parsed = OvkNGetDisplayName(record->pParentFolder, record->pidlRelative, SHGDN_FORPARSING, name);
    if (parsed)
        path = name;
    const bool letterColon = path.GetLength() == 2 && path[1] == ':';
    // The normal display name is used when there is no parsing name, or when the item lies outside
    // the file system and its name has no colon in second place. A name such as "D:\" is kept even
    // if the shell does not report the item as file system.
    if (!parsed || ((record->dwAttributes & SFGAO_FILESYSTEM) == 0 && !letterColon &&
                    !(path.GetLength() >= 2 && path[1] == ':'))) {
        name[0] = '\0';
        if (OvkNGetDisplayName(record->pParentFolder, record->pidlRelative, SHGDN_NORMAL, name))
            path = name;
    }
    // The desktop is reported in the one spelling that GetSpecifiedFolderItem compares with the
    // root item.
    if (!m_strDesktopPath.IsEmpty() && SameNoCase(path, m_strDesktopPath))
        return m_strDesktopDir;
    return path;
}

// Walks down from a start item, choosing at each level the child whose path is a prefix of the
// wanted one. A path that cannot be followed to its end gives the current selection, not null. A
// non-null result is thus no proof that the folder was found, and a caller that needs certainty
// must compare GetFullPath of the item, as InPlaceFolderName does.
HTREEITEM CBCT_FileTree::GetSpecifiedFolderItem(CString path, CPtrArray* expanded, HTREEITEM start)
{
    using namespace cbct_file_tree;
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return nullptr;
    // The computer item is recognised by its displayed text, so that text is accepted in place of
    // a path.
    if (m_hMyComputer != nullptr && SameNoCase(path, m_pTreeCtrl->GetItemText(m_hMyComputer)))
        return m_hMyComputer;
    if (!m_strDesktopDir.IsEmpty() && SameNoCase(path, m_strDesktopDir))
        return m_hRoot;
    const HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
    if (start == nullptr) {
        // Network paths would be searched below the network root, which the
        // tree does not have.
        if (path.GetLength() >= 2 && path[0] == '\\' && path[1] == '\\')
            return selected;
        const CString personal = OvkNGetSpecialFolderPath(m_hWnd, CSIDL_PERSONAL);
        // The backslash keeps a sibling from passing as a subfolder: "C:\Desktop2" does not begin
        // with "C:\Desktop\". The personal folder and what lies below the desktop are searched
        // from the root, the rest from the computer item.
        const CString desktopPrefix = m_strDesktopDir + "\\";
        if ((!personal.IsEmpty() && SameNoCase(path, personal)) ||
            (!m_strDesktopDir.IsEmpty() &&
             OvkZMbcs::CompareNoCaseN(path, desktopPrefix, desktopPrefix.GetLength()) == 0))
            start = m_hRoot;
        else
            start = m_hMyComputer;
        if (start == nullptr)
            return nullptr;
    }
    const CString trimmed = WithoutFinalSlash(path);
    const int length = path.GetLength();
    HTREEITEM current = start;
    // Each step goes one level down; the depth bounds a shell that keeps
    // answering a folder with itself.
    for (int depth = 0; current != nullptr && depth < 256; ++depth) {
        // The items are collected for the caller and not expanded here. The state is read before
        // FillChildren works on the item.
        if (expanded != nullptr && (m_pTreeCtrl->GetItemState(current, TVIS_EXPANDED) & TVIS_EXPANDED) == 0)
            expanded->Add(current);
        TVITEMA tv = {};
        tv.hItem = current;
        // The level has to be filled before the loop, because GetChildItem sees only items that
        // are already in the tree.
        FillChildren(&tv);
        HTREEITEM next = nullptr;
        for (HTREEITEM child = m_pTreeCtrl->GetChildItem(current); child != nullptr;
             child = m_pTreeCtrl->GetNextSiblingItem(child)) {
            const CString childPath = GetFullPath(child);
            if (childPath.IsEmpty())
                continue;
            if (SameNoCase(childPath, path) || SameNoCase(childPath, trimmed))
                return child;
            const int n = childPath.GetLength();
            // With n below the length, path[n] further down stays in range. Equal paths were
            // already returned above.
            if (n >= length || OvkZMbcs::CompareNoCaseN(path, childPath, n) != 0)
                continue;
            const bool childEndsInSlash = childPath[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(childPath, n - 1);
            // The prefix must end at a folder boundary. For "D:\Pics\2024" the child "D:\"
            // qualifies by its own backslash and "D:\Pics" because path[7] is one. "D:\Pic" fails,
            // as path[6] is 's'.
            if (childEndsInSlash || path[n] == '\\') {
                next = child;
                break;
            }
        }
        if (next == nullptr)
            return selected;
        current = next;
    }
    return selected;
}

// ---- insertion ----

BOOL CBCT_FileTree::AddItem(HTREEITEM parent, IShellFolder* folder, LPITEMIDLIST* relative, LPCITEMIDLIST parentFull,
                            IMalloc* allocator, HTREEITEM* out)
{
    using namespace cbct_file_tree;
    if (out != nullptr)
        *out = nullptr;
    if (folder == nullptr || relative == nullptr || *relative == nullptr)
        return FALSE;
    // With an owner's classification, virtual folders below the computer
    // and the desktop are not shown (the network neighbourhood among them).
    if (m_pfnCheckFolder != nullptr && parent != nullptr && (parent == m_hMyComputer || parent == m_hRoot)) {
        char name[MAX_PATH] = {};
        const CString path = OvkNGetDisplayName(folder, *relative, SHGDN_FORPARSING, name) ? CString(name) : CString();
        if (parent == m_hMyComputer) {
            // Drive roots pass without a probe, so a drive without a medium is still listed.
            // Another name is reduced to its drive first, "E:" being probed as "E:\", and is kept
            // if that drive is removable or fixed or if the path exists.
            if (!BCT_IsDriveRoot(path)) {
                const UINT type = OvkNProbeDriveType(path.GetLength() >= 2 ? CString(path.Left(2) + "\\") : path);
                if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && !PathExists(path))
                    return FALSE;
            }
        } else {
            // CompareIDs returns the order in the code part of its result, where 0 means the same
            // item. The computer has no path that PathExists could confirm, so it must be
            // recognised here or the tree would lose it.
            const HRESULT same = m_pidlMyComputer != nullptr ? folder->CompareIDs(0, *relative, m_pidlMyComputer)
                                                             : E_FAIL;
            const bool computer = SUCCEEDED(same) && HRESULT_CODE(same) == 0;
            if (!computer && !PathExists(path))
                return FALSE;
        }
    }
    return OvkNFileTree2::AddItem(parent, folder, relative, parentFull, allocator, out);
}

// ---- selection and refresh ----

BOOL CBCT_FileTree::SetFolderName(CString path, HTREEITEM item, BOOL skipUnchanged)
{
    using namespace cbct_file_tree;
    // While the search result is shown, the same folder counts as a change, since the user is
    // returning to it from the result. The test is settled here, so the base class gets FALSE.
    if (skipUnchanged && SameNoCase(path, m_strCurrentPath) && m_hSearchResult == nullptr)
        return FALSE;
    return OvkNFileTree2::SetFolderName(path, item, FALSE);
}

BOOL CBCT_FileTree::UpdateFolderInformation(HTREEITEM item)
{
    // The root's children are read and sorted here; other items take the base class's way. Sorting
    // happens even when nothing changed, and the result tells just whether the children did.
    if (item != nullptr && item == m_hRoot) {
        const BOOL changed = UpdateItemChildren(m_hRoot, TRUE);
        SortChildren(m_hRoot);
        return changed;
    }
    return OvkNFileTree2::UpdateFolderInformation(item);
}

int CBCT_FileTree::SetDispFolder(CString folder, HTREEITEM start)
{
    if (folder.IsEmpty() || m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return 0;
    // The levels opened on the way, the selection and its scroll are drawn
    // once, at the end, not at each step.
    m_pTreeCtrl->SendMessage(WM_SETREDRAW, FALSE);
    CPtrArray expanded;
    const HTREEITEM item = GetSpecifiedFolderItem(folder, &expanded, start);
    if (item != nullptr)
        SelectItem(item, TRUE);
    // Nothing between the two WM_SETREDRAW messages may return early, or the tree would stay
    // frozen. Turning redraw on does not repaint by itself, so Invalidate follows.
    m_pTreeCtrl->SendMessage(WM_SETREDRAW, TRUE);
    m_pTreeCtrl->Invalidate();
    // The result 1 says that an item was selected. This can be the earlier selection, which the
    // lookup gives for a path it cannot follow.
    return item != nullptr ? 1 : 0;
}

int CBCT_FileTree::SetDispFolder(CString folder, CString ancestor)
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return 0;
    const HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
    // The search for the ancestor starts at the parent of the selection, so a selection at top
    // level ends here with 0. Giving the lookup a start item also bypasses its early return for
    // paths that begin with two backslashes.
    const HTREEITEM up = selected != nullptr ? m_pTreeCtrl->GetParentItem(selected) : nullptr;
    if (up == nullptr)
        return 0;
    const HTREEITEM top = GetSpecifiedFolderItem(ancestor, nullptr, up);
    if (top == nullptr)
        return 0;
    // The second search starts at the ancestor's item, so the levels above it are not walked
    // again.
    const HTREEITEM item = GetSpecifiedFolderItem(folder, nullptr, top);
    if (item == nullptr)
        return 0;
    SelectItem(item, TRUE);
    m_pTreeCtrl->Invalidate();
    return 1;
}

void CBCT_FileTree::SelectMyComputer()
{
    if (m_hMyComputer == nullptr)
        return;
    SelectItem(m_hMyComputer, TRUE);
    m_pTreeCtrl->Invalidate();
}

void CBCT_FileTree::UpdateTreeView()
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return;
    // The search-result root goes first, so the refresh works on the folder items alone. The
    // desktop level follows, then the drives.
    DeleteSearchResult();
    if (m_hRoot != nullptr) {
        // The computer item keeps its place: its own refresh follows.
        if (UpdateItemChildren(m_hRoot, TRUE))
            SortChildren(m_hRoot);
    }
    if (m_hMyComputer != nullptr)
        OvkNFileTree2::UpdateFolderInformation(m_hMyComputer);
}

CString CBCT_FileTree::GetDisplayName(int which)
{
    // The tree has no network root item: 2 names nothing, like any other
    // number.
    if (which == 0)
        return cbct_file_tree::SpecialFolderName(CSIDL_DESKTOP);
    if (which == 1)
        return cbct_file_tree::SpecialFolderName(CSIDL_DRIVES);
    return CString();
}

CString CBCT_FileTree::GetDisplayName(CString path)
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return CString();
    const HTREEITEM item = GetSpecifiedFolderItem(path, nullptr, nullptr);
    return item != nullptr ? m_pTreeCtrl->GetItemText(item) : CString();
}

CString CBCT_FileTree::GetRootPath(int which)
{
    if (which == 0)
        return GetFullPath(m_hRoot);
    if (which == 1)
        return GetFullPath(m_hMyComputer);
    return CString();
}

BOOL CBCT_FileTree::IsSelectedNetworkLink()
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return FALSE;
    const HTREEITEM item = m_hContextItem != nullptr ? m_hContextItem : m_pTreeCtrl->GetSelectedItem();
    const HTREEITEM parent = item != nullptr ? m_pTreeCtrl->GetParentItem(item) : nullptr;
    // The parent is tested for null first. Otherwise a top-level item would count as a network
    // link whenever m_hNetworkRoot is null too.
    return parent != nullptr && parent == m_hNetworkRoot;
}

BOOL CBCT_FileTree::IsValidFolder()
{
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return FALSE;
    const HTREEITEM item = CommandItem(nullptr);
    // The fixed top items are not folders that can be renamed or removed. Drive and share roots
    // are ruled out below by their paths.
    if (item == nullptr || item == m_hRoot || item == m_hMyComputer || item == m_hSearchResult)
        return FALSE;
    const CString path = GetFullPath(item);
    return !path.IsEmpty() && !BCT_IsDriveRoot(path) && !BCT_IsShareRoot(path);
}

BOOL CBCT_FileTree::IsActiveTree()
{
    const HWND focus = ::GetFocus();
    if (focus == nullptr)
        return FALSE;
    if (focus == m_hWnd)
        return TRUE;
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return FALSE;
    // During a label edit the focus is in the edit control, which still counts as the tree. A null
    // focus was ruled out above, so it cannot match a missing edit control.
    return focus == m_pTreeCtrl->m_hWnd || focus == m_pTreeCtrl->GetEditControl();
}

HTREEITEM CBCT_FileTree::CommandItem(HTREEITEM item) const
{
    if (item != nullptr)
        return item;
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return nullptr;
    // The highlighted drop item comes before the selection, so a command applies to the item
    // marked at that moment.
    const HTREEITEM hilite = m_pTreeCtrl->GetDropHilightItem();
    return hilite != nullptr ? hilite : m_pTreeCtrl->GetSelectedItem();
}

BOOL CBCT_FileTree::IsTopLevel(HTREEITEM item) const
{
    // No item counts as top level. For a real item the tree control must exist, as it is not
    // tested here.
    return item == nullptr || m_pTreeCtrl->GetParentItem(item) == nullptr;
}

// ---- the search-result root ----

void CBCT_FileTree::AddSearchResult()
{
    using namespace cbct_file_tree;
    if (m_hSearchResult != nullptr || m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return;
    // The icon is added to the image list once and its index is kept, so showing the result again
    // adds no further image. Add copies the icon, which is why the handle can be destroyed at
    // once.
    if (m_nSearchImage < 0) {
        HICON icon = static_cast<HICON>(
            LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kSearchIcon), IMAGE_ICON, 16, 16, 0));
        if (icon != nullptr) {
            m_nSearchImage = m_imageList.Add(icon);
            DestroyIcon(icon);
        }
    }
    TVINSERTSTRUCTA insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_FIRST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    // The text is held in a variable because pszText points into it and it has to last until
    // InsertItem returns.
    const CString text = CBCT_ApplicationApp::LoadStringData(kSearchText);
    insert.item.pszText = const_cast<char*>(static_cast<const char*>(text));
    insert.item.iImage = insert.item.iSelectedImage = m_nSearchImage >= 0 ? m_nSearchImage : 0;
    // No shell record is attached, so this item has no folder or path behind it.
    insert.item.lParam = 0;
    m_hSearchResult = m_pTreeCtrl->InsertItem(&insert);
    if (m_hSearchResult == nullptr)
        return;
    m_pTreeCtrl->SelectSetFirstVisible(m_hSearchResult);
    m_pTreeCtrl->SelectItem(m_hSearchResult);
    m_pTreeCtrl->Invalidate();
}

void CBCT_FileTree::DeleteSearchResult()
{
    if (m_hSearchResult == nullptr)
        return;
    const HTREEITEM item = m_hSearchResult;
    // The member is cleared before the item is deleted. Deleting a selected item sends selection
    // notices at once, and code run by them must not see a handle that is going away.
    m_hSearchResult = nullptr;
    if (m_pTreeCtrl != nullptr && m_pTreeCtrl->GetSafeHwnd() != nullptr)
        m_pTreeCtrl->DeleteItem(item);
}

// ---- a new or renamed folder shown for naming ----

void CBCT_FileTree::SelectCreateFolder(CString path)
{
    int cut = OvkZMbcs::ReverseFindChar(path, '\\');
    CString parentPath = cut >= 0 ? path.Left(cut) : path;
    // A drive needs its backslash back: "D:\New" is cut to "D:", which has none left and becomes
    // "D:\". "D:\Pics\New" gives "D:\Pics" and stays so.
    if (OvkZMbcs::ReverseFindChar(parentPath, '\\') < 0)
        parentPath += '\\';
    const HTREEITEM parent = GetSpecifiedFolderItem(parentPath, nullptr, nullptr);
    // The parent is refreshed before the selection so that the lookup below can find the item of
    // the new folder.
    if (parent != nullptr)
        UpdateFolderInformation(parent);
    SetDispFolder(path, static_cast<HTREEITEM>(nullptr));
    if (parent != nullptr)
        UpdateFolderInformation(parent);
}

// Shows the folder, waits until its item is in the tree and then opens the label edit. TRUE means
// that the edit was requested; it ends later through the end-label notification.
BOOL CBCT_FileTree::InPlaceFolderName(CString path, HTREEITEM parent)
{
    using namespace cbct_file_tree;
    if (m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr || path.IsEmpty())
        return FALSE;
    parent = CommandItem(parent);
    if (parent != nullptr) {
        m_pTreeCtrl->Expand(parent, TVE_EXPAND);
        if (UpdateItemChildren(parent, FALSE))
            SortChildren(parent);
    }
    SelectCreateFolder(path);
    HTREEITEM item = nullptr;
    // The item may appear only after change notices are handled, so each round looks, pumps
    // messages and reads the parent again. The pumping adds up to about 101 times 50 ms, some 5
    // seconds, plus slow handlers and refreshes. Then the method gives up.
    for (int attempt = 0; attempt < 101; ++attempt) {
        item = GetSpecifiedFolderItem(path, nullptr, nullptr);
        // The lookup can answer with the current selection, so the item's own path must match.
        // Without this check the wrong folder would be opened for renaming.
        if (item != nullptr && SameNoCase(GetFullPath(item), path))
            break;
        item = nullptr;
        PumpPendingMessages();
        if (parent != nullptr && UpdateItemChildren(parent, FALSE))
            SortChildren(parent);
    }
    if (item == nullptr)
        return FALSE;
    // The returns with FALSE lie before this notice, so it is matched by the closing one at the
    // end.
    NotifyOwner(kOvkNTreeBeforeShell, 0);
    // The owner's pending notifications are handled before the edit opens.
    CWnd* owner = GetParent();
    if (owner != nullptr && owner->GetSafeHwnd() != nullptr) {
        const UINT notify = OvkNGetNotifyMessage();
        MSG msg;
        // Using the notify message as both ends of the range takes just that message of the
        // owner's window, and other input stays queued.
        while (PeekMessageA(&msg, owner->m_hWnd, notify, notify, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    SelectItem(item, TRUE);
    m_pTreeCtrl->EnsureVisible(item);
    // A tree control must have the focus before EditLabel is called, or the edit does not open.
    // The path is stored before the call too, since the control sends its begin-edit notice from
    // inside it.
    m_pTreeCtrl->SetFocus();
    m_strEditPath = path;
    m_pTreeCtrl->EditLabel(item);
    NotifyOwner(kOvkNTreeAfterShell, 0);
    return TRUE;
}
