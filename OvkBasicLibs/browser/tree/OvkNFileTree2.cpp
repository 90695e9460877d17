// The folder tree's model: creation, the roots, enumeration of children,
// item records, images, full paths, sorting and the hover tips.
#include "OvkNFileTree.h"

#include "OvkNShellItem.h"
#include "OvkYBase.h"
#include "OvkYFile.h"
#include "OvkYToolTip.h"
#include "OvkZString.h"
#include "TreeLocal.h"

#include <cstring>

namespace ovkn_tree {

// A null text is taken as empty, so callers can pass a path they have not checked.
CString Lower(const char* text)
{
    return OvkYBase::MakeLower(text != nullptr ? text : "");
}

// Null and empty count as the same text here, so two null pointers compare equal.
bool SameNoCase(const char* a, const char* b)
{
    return OvkZMbcs::CompareNoCase(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// Looks at the first two characters alone: "c:\docs" and "\\host\share" give true, "My Computer"
// gives false. A text shorter than two characters is rejected before path[1] is used for the
// answer.
bool IsDriveOrNetworkPath(const char* path)
{
    if (path == nullptr || path[0] == '\0' || path[1] == '\0')
        return false;
    return path[1] == ':' || (path[0] == '\\' && path[1] == '\\');
}

// Gives "c:" for "C:\Docs" and an empty string for a network path or a plain name, since the
// second character must be a colon.
CString DrivePart(const char* path)
{
    if (path == nullptr || path[0] == '\0' || path[1] != ':')
        return CString();
    return Lower(CString(path, 2));
}

// Both lists must be relative to the given folder. A comparison that fails counts as different, so
// an error can't make two items match.
bool SameRelative(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    if (folder == nullptr || a == nullptr || b == nullptr)
        return false;
    const HRESULT hr = folder->CompareIDs(0, a, b);
    return SUCCEEDED(hr) && HRESULT_CODE(hr) == 0;
}

// Gives a negative, zero or positive order for two lists relative to the same folder. A failed
// comparison yields 0, which a sort takes as equal.
int CompareRelative(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    if (folder == nullptr || a == nullptr || b == nullptr)
        return 0;
    const HRESULT hr = folder->CompareIDs(0, a, b);
    if (FAILED(hr))
        return 0;
    // The order sits in the low 16 bits as a signed value. Without the cast to short, 0xFFFF would
    // come out as 65535, meaning greater, when it should be -1, meaning less.
    return short(HRESULT_CODE(hr));
}

}  // namespace ovkn_tree

using namespace ovkn_tree;

namespace {
namespace ovkn_file_tree2 {

// ON_REGISTERED_MESSAGE takes the address of a variable, not a constant, so the number is held
// here for the message map.
const UINT g_OvkNFileTreeNotify = OvkNGetNotifyMessage();

// The classification callback's folder, hidden when a callback is set.
const char kClassFolder[] = "$ovkfldr.fld";
// "\nLink先： " in Shift-JIS.
const char kLinkTip[] = "\nLink\x90\xe6\x81\x46 ";

// The type is asked in any case. The volume query touches the drive itself, so it is made just
// when the caller passes somewhere to put the answer.
UINT SystemDriveProbe(const char* root, BOOL* medium)
{
    const UINT type = GetDriveTypeA(root);
    if (medium != nullptr) {
        // Without these flags an empty removable drive could bring up a system message box. The
        // mode belongs to the whole process, so the previous value is put back straight after the
        // query.
        const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        *medium = GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
        SetErrorMode(old);
    }
    return type;
}

// Never null: OvkNSetDriveProbe puts the default back when it is handed null, so the two callers
// below call through it unchecked.
OvkNDriveProbe g_driveProbe = &SystemDriveProbe;

// The control passes the lParam of two siblings, which are their records. Siblings share a parent
// folder, so the first record's folder can judge both relative lists.
int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM)
{
    const OvkNTreeItem* first = reinterpret_cast<const OvkNTreeItem*>(a);
    const OvkNTreeItem* second = reinterpret_cast<const OvkNTreeItem*>(b);
    if (first == nullptr || second == nullptr)
        return 0;
    return CompareRelative(first->pParentFolder, first->pidlRelative, second->pidlRelative);
}

}  // namespace ovkn_file_tree2
}  // namespace

void OvkNSetDriveProbe(OvkNDriveProbe probe)
{
    using namespace ovkn_file_tree2;
    g_driveProbe = probe != nullptr ? probe : &SystemDriveProbe;
}

// The null second argument asks for the type alone, which spares the volume query.
UINT OvkNProbeDriveType(const char* root)
{
    using namespace ovkn_file_tree2;
    return g_driveProbe(root, nullptr);
}

BOOL OvkNProbeMedium(const char* root)
{
    using namespace ovkn_file_tree2;
    // Starts as FALSE so that a probe which leaves the argument untouched reports no medium.
    BOOL medium = FALSE;
    g_driveProbe(root, &medium);
    return medium;
}

// ---- the control ----

BEGIN_MESSAGE_MAP(OvkNTipTreeCtrl, CTreeCtrl)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void OvkNTipTreeCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // The control handles the move itself first. The tree then gets the same point, converted to
    // its own client coordinates, to drive the hover tips.
    Default();
    if (tree != nullptr && tree->GetSafeHwnd() != nullptr) {
        POINT p = point;
        ::MapWindowPoints(m_hWnd, tree->m_hWnd, &p, 1);
        tree->OnMouseMove(flags, CPoint(p.x, p.y));
    }
}

// ---- construction ----

BEGIN_MESSAGE_MAP(OvkNFileTree2, OvkNFileTreeBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_DRAWCLIPBOARD, OnDrawClipboardMessage)
ON_MESSAGE(WM_CHANGECBCHAIN, OnChangeCbChainMessage)
ON_REGISTERED_MESSAGE(ovkn_file_tree2::g_OvkNFileTreeNotify, OnRDNotifyMessage)
ON_NOTIFY(TVN_SELCHANGEDA, kOvkNTreeCtrlId, OnSelChanged)
ON_NOTIFY(TVN_SELCHANGEDW, kOvkNTreeCtrlId, OnSelChanged)
ON_NOTIFY(TVN_ITEMEXPANDINGA, kOvkNTreeCtrlId, OnItemExpanding)
ON_NOTIFY(TVN_ITEMEXPANDINGW, kOvkNTreeCtrlId, OnItemExpanding)
ON_NOTIFY(TVN_ITEMEXPANDEDA, kOvkNTreeCtrlId, OnItemExpandedMsg)
ON_NOTIFY(TVN_ITEMEXPANDEDW, kOvkNTreeCtrlId, OnItemExpandedMsg)
ON_NOTIFY(TVN_DELETEITEMA, kOvkNTreeCtrlId, OnDeleteItem)
ON_NOTIFY(TVN_DELETEITEMW, kOvkNTreeCtrlId, OnDeleteItem)
ON_NOTIFY(TVN_BEGINDRAGA, kOvkNTreeCtrlId, OnBeginDragMsg)
ON_NOTIFY(TVN_BEGINDRAGW, kOvkNTreeCtrlId, OnBeginDragMsg)
ON_NOTIFY(TVN_BEGINRDRAGA, kOvkNTreeCtrlId, OnBeginDragMsg)
ON_NOTIFY(TVN_BEGINRDRAGW, kOvkNTreeCtrlId, OnBeginDragMsg)
ON_NOTIFY(TVN_BEGINLABELEDITA, kOvkNTreeCtrlId, OnBeginLabelEdit)
ON_NOTIFY(TVN_BEGINLABELEDITW, kOvkNTreeCtrlId, OnBeginLabelEdit)
ON_NOTIFY(TVN_ENDLABELEDITA, kOvkNTreeCtrlId, OnEndLabelEdit)
ON_NOTIFY(TVN_ENDLABELEDITW, kOvkNTreeCtrlId, OnEndLabelEdit)
ON_NOTIFY(TVN_GETDISPINFOA, kOvkNTreeCtrlId, OnGetDispInfo)
ON_NOTIFY(TVN_GETDISPINFOW, kOvkNTreeCtrlId, OnGetDispInfo)
ON_NOTIFY(NM_RCLICK, kOvkNTreeCtrlId, OnRClickMsg)
ON_NOTIFY(NM_DBLCLK, kOvkNTreeCtrlId, OnDblClkMsg)
END_MESSAGE_MAP()

OvkNFileTree2::OvkNFileTree2(CTreeCtrl* tree) : m_pTreeCtrl(tree), m_bOwnTreeCtrl(tree == nullptr)
{
    // A null control passed to the constructor means this object owns it: OnCreate makes one and
    // the destructor deletes it, while a control passed in stays the caller's. Both owners are set
    // before Start so that the thread has them when it begins.
    m_threadDriveWatch.SetOwner(this);
    m_threadDriveWatch.SetWatchOwner(this);
    m_threadDriveWatch.Start();
}

OvkNFileTree2::~OvkNFileTree2()
{
    // A window still up is destroyed first, so its items free their records
    // and the watcher stops before the tables go.
    if (m_hWnd != nullptr)
        DestroyWindow();
    // Stop asks the thread to end and Join waits until it has. The arrays below must not be
    // deleted before both are done.
    m_threadDriveWatch.Stop();
    m_threadDriveWatch.Join();
    delete[] m_phWatch;
    delete[] m_pnDriveTypes;
    delete[] m_pnPendingDrives;
    delete[] m_phClassIcons;
    delete[] m_phClassIconsSel;
    delete[] m_pnClassImages;
    delete[] m_pnClassImagesSel;
    // The ID lists were allocated by the shell's allocator and must go back to it, so the
    // allocator's own Release has to come after these calls.
    if (m_pMalloc != nullptr) {
        if (m_pidlMyComputer != nullptr)
            m_pMalloc->Free(m_pidlMyComputer);
        if (m_pidlRecycleBin != nullptr)
            m_pMalloc->Free(m_pidlRecycleBin);
    }
    if (m_pDesktopFolder != nullptr)
        m_pDesktopFolder->Release();
    m_folderUpdate.Clear();
    if (m_pMalloc != nullptr)
        m_pMalloc->Release();
    delete m_pTipWnd;
    if (m_bOwnTreeCtrl)
        delete m_pTreeCtrl;
}

// The parent is also kept as the window to notify. The size is a start value that OnSize replaces
// for the inner control, and without WS_VISIBLE the window stays hidden until it is shown.
BOOL OvkNFileTree2::Create(CWnd* parent, UINT id)
{
    m_pNotifyWnd = parent;
    return CreateEx(0, nullptr, "", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 100, 100), parent, id);
}

// Sets up in order of need: shell objects, then the control, then its images, then the items, then
// drag and drop. Returning -1 makes the window creation fail; shell objects already obtained are
// released by the destructor.
int OvkNFileTree2::OnCreate(LPCREATESTRUCTA cs)
{
    if (m_bOwnTreeCtrl && m_pTreeCtrl == nullptr)
        m_pTreeCtrl = new OvkNTipTreeCtrl;
    if (m_pTreeCtrl == nullptr || CWnd::OnCreate(cs) == -1)
        return -1;
    if (FAILED(SHGetMalloc(&m_pMalloc)) || FAILED(SHGetDesktopFolder(&m_pDesktopFolder)) ||
        FAILED(SHGetSpecialFolderLocation(m_hWnd, CSIDL_DRIVES, &m_pidlMyComputer)) ||
        FAILED(SHGetSpecialFolderLocation(m_hWnd, CSIDL_BITBUCKET, &m_pidlRecycleBin)))
        return -1;
    // GetFullPath uses these two as a pair: a path equal to the first is answered with the second,
    // so the desktop is reported as its directory in lower case.
    m_strDesktopPath = OvkNGetSpecialFolderPath(m_hWnd, CSIDL_DESKTOP);
    m_strDesktopDir = Lower(OvkNGetSpecialFolderPath(m_hWnd, CSIDL_DESKTOPDIRECTORY));

    // A control supplied by the caller may be a plain CTreeCtrl, which has no link back to this
    // object; it then forwards no mouse moves.
    if (OvkNTipTreeCtrl* tip = dynamic_cast<OvkNTipTreeCtrl*>(m_pTreeCtrl))
        tip->tree = this;
    if (!m_pTreeCtrl->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), this, kOvkNTreeCtrlId))
        return -1;
    if (!m_imageList.Create(m_nIconSize, m_nIconSize, ILC_MASK | ILC_COLOR32, 0, 10))
        return -1;
    m_imageList.SetBkColor(RGB(255, 255, 255));
    m_pTreeCtrl->SetImageList(m_imageList, TVSIL_NORMAL);

    // The position fixes the overlay number: i = 0 becomes overlay 1 (shared), 1 becomes 2 (class
    // mark) and 2 becomes 3 (link). AddItem and the tip code use these same numbers. A missing
    // icon leaves its number unused and does not shift the others.
    const HICON overlays[3] = {m_hIconShared, m_hIconClassMark, m_hIconLink};
    for (int i = 0; i < 3; ++i) {
        if (overlays[i] != nullptr) {
            const int index = m_imageList.Add(overlays[i]);
            if (index >= 0)
                m_imageList.SetOverlayImage(index, i + 1);
        }
    }
    for (int k = 0; k < m_nClassIcons; ++k) {
        if (m_phClassIcons == nullptr || m_phClassIcons[k] == nullptr)
            continue;
        m_pnClassImages[k] = m_imageList.Add(m_phClassIcons[k]);
        const HICON sel = m_phClassIconsSel[k];
        // With no separate selected icon, or the same handle given twice, the normal image serves
        // for both states and no second copy is added.
        m_pnClassImagesSel[k] = sel != nullptr && sel != m_phClassIcons[k] ? m_imageList.Add(sel) : m_pnClassImages[k];
    }

    // The roots come back already filled, so the expansion here needs no enumeration. It would get
    // none either: OnItemExpanding returns at once until m_bCreated is set below.
    const HTREEITEM first = RebuildTree(m_strInitialPath);
    if (first != nullptr)
        m_pTreeCtrl->Expand(first, TVE_EXPAND);
    if (!m_strInitialPath.IsEmpty()) {
        const CString desktop = OvkNGetSpecialFolderPath(m_hWnd, CSIDL_DESKTOP);
        // The desktop can be given by its shell path or by its directory. Either way it is the
        // first root itself, which is selected directly instead of being searched for.
        if (m_strInitialPath.Compare(desktop) != 0 && !SameNoCase(m_strInitialPath, m_strDesktopDir))
            SelectFolder(m_strInitialPath, FALSE);
        else
            SelectItem(first, FALSE);
    }
    m_bCreated = TRUE;
    const HTREEITEM selected = m_pTreeCtrl->GetSelectedItem();
    if (selected != nullptr)
        SetFolderName(GetFullPath(selected), selected, TRUE);
    else
        SetFolderName("No Folders are selected.", nullptr, TRUE);

    // The lambdas capture nothing and cast their first argument back to OvkNFileTree2, so owner
    // must point to this object. OnDestroy revokes the target while the object still exists.
    m_dropTarget.Register(this);
    m_dropTarget.owner = this;
    m_dropTarget.fileCheckProc = [](void* o, CString f) { return static_cast<OvkNFileTree2*>(o)->IsValidDropFile(f); };
    m_dropTarget.dragOverProc = [](void* o, int x, int y) {
        return static_cast<OvkNFileTree2*>(o)->DragOver(x, y, TRUE);
    };
    m_dropTarget.targetFolderProc = [](void* o, int x, int y, IShellFolder** f, LPITEMIDLIST* i) {
        return static_cast<OvkNFileTree2*>(o)->GetPathFromPoint(x, y, f, i);
    };
    m_dropTarget.enterProc = [](void* o) { static_cast<OvkNFileTree2*>(o)->DragEnter(); };
    m_dropTarget.leaveProc = [](void* o) { static_cast<OvkNFileTree2*>(o)->DragLeave(); };
    // Without m_bVirtualDrop no drop callback is installed here, though the hover callbacks above
    // still are.
    if (m_bVirtualDrop) {
        m_dropTarget.dropProc = [](void* o, DROPEFFECT def, DROPEFFECT list, int x, int y, CStringArray* files,
                                   COleDataObject* data, DWORD keys) -> DROPEFFECT {
            return static_cast<OvkNFileTree2*>(o)->OnDropFiles(def, list, CPoint(x, y), files, data, keys);
        };
    }
    // A tip window that can't be created does not fail the whole control: m_pTipWnd is left alone,
    // and the hover code returns early when it is null.
    if (m_bOwnToolTips) {
        OvkYToolTipWnd* tip = new OvkYToolTipWnd;
        if (tip->Create(this, CRect(0, 0, 0, 0), "", WS_POPUP))
            m_pTipWnd = tip;
        else
            delete tip;
    }
    return 0;
}

void OvkNFileTree2::OnSize(UINT type, int cx, int cy)
{
    Default();
    // The inner control fills the whole client area. Sizes that arrive before OnCreate has
    // finished are ignored.
    if (m_bCreated && m_pTreeCtrl->GetSafeHwnd() != nullptr)
        m_pTreeCtrl->MoveWindow(0, 0, cx, cy, TRUE);
}

void OvkNFileTree2::OnDestroy()
{
    // The timers go first so that none of them fires while the items and the tip are being taken
    // down.
    KillTimer(kOvkNTreeSelectTimer);
    KillTimer(kOvkNTreeScrollTimer);
    KillTimer(kOvkNTreeTipTimer);
    m_bSelectTimer = m_bScrollTimer = m_bTipTimer = FALSE;
    HideItemTip();
    StopDriveWatch(TRUE);
    // The thread is told to end here, and the destructor waits for it with Join.
    m_threadDriveWatch.Stop();
    m_dropTarget.Revoke();
    // The items are deleted while this window can still receive notifications. Each deletion then
    // reaches OnDeleteItem, which frees the item's record; without this step the records could be
    // lost.
    if (m_pTreeCtrl != nullptr && m_pTreeCtrl->GetSafeHwnd() != nullptr)
        m_pTreeCtrl->DeleteAllItems();
    Default();
    // The control does not own its normal image list, so the list is detached before it is deleted
    // and the control is not left with a dead handle.
    if (m_pTreeCtrl != nullptr && m_pTreeCtrl->GetSafeHwnd() != nullptr)
        m_pTreeCtrl->SetImageList(nullptr, TVSIL_NORMAL);
    m_imageList.DeleteImageList();
    // The map holds indexes into the image list just deleted, so both must be emptied together.
    m_arrIconMap.RemoveAll();
    if (m_bClipboardViewer) {
        // Leaving the viewer chain requires handing over the next window, or the viewers behind
        // this one would be cut off.
        ChangeClipboardChain(m_hWnd, m_hWndNextViewer);
        m_bClipboardViewer = FALSE;
        m_hWndNextViewer = nullptr;
    }
    if (m_pTipWnd != nullptr)
        m_pTipWnd->DestroyWindow();
}

// ---- roots ----

HTREEITEM OvkNFileTree2::RebuildTree(CString path)
{
    // Stays FALSE until the items, the drive list and the drive watch are all in place again.
    m_bTreeReady = FALSE;
    DWORD add = TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS | TVS_SHOWSELALWAYS;
    // The control's built-in tips are switched off when this class shows its own, otherwise both
    // could appear for one item.
    if (m_bOwnToolTips)
        add |= TVS_NOTOOLTIPS;
    m_pTreeCtrl->ModifyStyle(0, add);
    m_pTreeCtrl->ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    m_pTreeCtrl->DeleteAllItems();
    BuildRoots();
    // Null when BuildRoots inserted nothing, for instance when the root path was not found, and
    // that null goes back to the caller.
    const HTREEITEM first = m_pTreeCtrl->GetRootItem();
    m_pTreeCtrl->SendMessage(WM_SETREDRAW, TRUE);
    m_pTreeCtrl->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RebuildDriveList();
    StartDriveWatch(path);
    m_bTreeReady = TRUE;
    return first;
}

// With a root path set, the tree holds just that folder, or nothing if it can't be found.
// Otherwise the desktop is the root, and My Computer below it is filled and opened as well.
void OvkNFileTree2::BuildRoots()
{
    if (m_pDesktopFolder == nullptr)
        return;
    m_pTreeCtrl->DeleteAllItems();
    // The old handles died with the items. m_hMyComputer must be null here because AddItem records
    // the new item just when the field is null.
    m_hRoot = nullptr;
    m_hMyComputer = nullptr;
    if (!m_strRootPath.IsEmpty()) {
        CString wanted = Lower(m_strRootPath);
        // A drive's parsing name ends in a backslash, so "c:" is turned into "c:\" to let the
        // equality test in FindRootFolder succeed.
        if (!wanted.IsEmpty() && wanted[wanted.GetLength() - 1] == ':')
            wanted += '\\';
        IShellFolder* drives = nullptr;
        if (SUCCEEDED(m_pDesktopFolder->BindToObject(m_pidlMyComputer, nullptr, IID_IShellFolder,
                                                     reinterpret_cast<void**>(&drives)))) {
            FindRootFolder(drives, m_pidlMyComputer, wanted, 0);
            drives->Release();
        }
        return;
    }
    LPITEMIDLIST relative = nullptr;
    const HTREEITEM computer = InsertDesktopRoot(m_pDesktopFolder, &relative);
    if (computer == nullptr)
        return;
    OvkNTreeItem* record = GetItemRecord(computer);
    IShellFolder* folder = BindItemFolder(computer);
    if (folder != nullptr && record != nullptr) {
        EnumerateChildren(folder, record->pidlFull, computer);
        folder->Release();
        SortChildren(computer);
        // Marks the item as read, so that FillChildren does not enumerate the same children a
        // second time.
        m_pTreeCtrl->SetItemState(computer, TVIS_EXPANDEDONCE, TVIS_EXPANDEDONCE);
        m_pTreeCtrl->Expand(computer, TVE_EXPAND);
    }
}

// Walks from My Computer towards the root path: a child equal to it is the
// root; one that begins it is searched in turn.
BOOL OvkNFileTree2::FindRootFolder(IShellFolder* folder, LPCITEMIDLIST full, const CString& wanted, int depth)
{
    // Ends the recursion on very deep chains of folders, such as shortcuts that lead back into
    // themselves.
    if (depth > 64)
        return FALSE;
    DWORD flags = SHCONTF_FOLDERS;
    if (m_bListFiles)
        flags |= SHCONTF_NONFOLDERS;
    if (IsShowHidden(nullptr))
        flags |= SHCONTF_INCLUDEHIDDEN;
    IEnumIDList* list = nullptr;
    // EnumObjects may return S_FALSE with no list when there is nothing to enumerate. That counts
    // as success, so the test is for S_OK and not for SUCCEEDED.
    if (folder->EnumObjects(m_hWnd, flags, &list) != S_OK || list == nullptr)
        return FALSE;
    BOOL found = FALSE;
    LPITEMIDLIST child = nullptr;
    ULONG fetched = 0;
    while (!found && list->Next(1, &child, &fetched) == S_OK && child != nullptr) {
        // GetAttributesOf reads this as the set of bits to ask about and writes the answer over
        // it, so it is filled anew for each child.
        ULONG attributes = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_LINK;
        LPCITEMIDLIST one = child;
        // A child must be a folder, an ancestor of file system items or a shortcut, and a shortcut
        // also needs a folder as its target.
        if (SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)) &&
            (attributes & (SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_LINK)) != 0 &&
            ((attributes & SFGAO_LINK) == 0 || !OvkNGetLinkFolderTarget(folder, child, &m_pMalloc).IsEmpty())) {
            char name[MAX_PATH] = {};
            if (OvkNGetDisplayName(folder, child, SHGDN_FORPARSING, name)) {
                // For wanted "c:\docs\work", the child "c:\" begins it and is entered, then
                // "c:\docs" likewise, and "c:\docs\work" is equal and becomes the root. "c:\doc"
                // also begins it; when the search in there finds nothing, the loop goes on with
                // the next sibling.
                const CString lower = Lower(name);
                LPITEMIDLIST childFull = OvkNConcatPidls(full, child, &m_pMalloc);
                if (lower.Compare(wanted) == 0) {
                    if (InsertFolderItem(TVI_ROOT, folder, child, childFull, attributes) != nullptr) {
                        m_hRoot = m_pTreeCtrl->GetRootItem();
                        IShellFolder* sub = BindItemFolder(m_hRoot);
                        if (sub != nullptr) {
                            EnumerateChildren(sub, childFull, m_hRoot);
                            SortChildren(m_hRoot);
                            sub->Release();
                        }
                    }
                    // A match ends the search at all levels, even when the item could not be
                    // inserted.
                    found = TRUE;
                } else if (!lower.IsEmpty() && wanted.Find(lower) == 0) {
                    IShellFolder* sub = nullptr;
                    if (SUCCEEDED(
                            folder->BindToObject(child, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&sub)))) {
                        found = FindRootFolder(sub, childFull, wanted, depth + 1);
                        sub->Release();
                    }
                }
                // InsertFolderItem made its own copies, so the joined list is no longer needed
                // here.
                OvkNFreePidl(childFull, &m_pMalloc);
            }
        }
        // The enumerator hands each list over to the caller, who must free it on every turn,
        // matched or not.
        m_pMalloc->Free(child);
        child = nullptr;
    }
    list->Release();
    return found;
}

// Returns the My Computer item, not the desktop item, which is kept in m_hRoot. The result is null
// when the desktop's children do not include My Computer.
HTREEITEM OvkNFileTree2::InsertDesktopRoot(IShellFolder* desktop, LPITEMIDLIST* myComputer)
{
    if (myComputer != nullptr)
        *myComputer = nullptr;
    m_hRoot = InsertSpecialFolder(CSIDL_DESKTOP, TVI_ROOT);
    if (m_hRoot == nullptr)
        return nullptr;
    OvkNTreeItem* record = GetItemRecord(m_hRoot);
    // m_hMyComputer is filled as a side effect: AddItem recognises My Computer while the desktop's
    // children are added.
    EnumerateChildren(desktop, record->pidlFull, m_hRoot);
    SortChildren(m_hRoot);
    // This list still belongs to the item's record. The caller must not free it, and it is gone
    // once the item is deleted.
    if (m_hMyComputer != nullptr && myComputer != nullptr)
        *myComputer = GetItemRecord(m_hMyComputer)->pidlRelative;
    return m_hMyComputer;
}

HTREEITEM OvkNFileTree2::InsertSpecialFolder(int csidl, HTREEITEM parent)
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(m_hWnd, csidl, &list)) || list == nullptr)
        return nullptr;
    ULONG attributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER;
    LPCITEMIDLIST one = list;
    // If the attributes can't be read the folder is still inserted, but with no bits set and so
    // without an expand button.
    if (FAILED(m_pDesktopFolder->GetAttributesOf(1, &one, &attributes)))
        attributes = 0;
    // The list starts at the desktop, so it is at once the relative and the full list. It is freed
    // right after, as the item holds copies.
    const HTREEITEM item = InsertFolderItem(parent, m_pDesktopFolder, list, list, attributes);
    m_pMalloc->Free(list);
    return item;
}

// Inserts an item at the end of parent's children with its own copies of
// the lists; its label is the normal display name.
HTREEITEM OvkNFileTree2::InsertFolderItem(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST relative,
                                          LPCITEMIDLIST full, DWORD attributes)
{
    char name[MAX_PATH] = {};
    if (!OvkNGetDisplayName(folder, relative, SHGDN_NORMAL, name))
        return nullptr;
    // The record is raw memory from the shell's allocator, matching the Free in FreeItemRecord. No
    // constructor runs, so each field has to be set by hand below.
    OvkNTreeItem* record = static_cast<OvkNTreeItem*>(m_pMalloc->Alloc(sizeof(OvkNTreeItem)));
    if (record == nullptr)
        return nullptr;
    record->pParentFolder = folder;
    // The record holds its own reference to the folder, which FreeItemRecord releases.
    folder->AddRef();
    record->pidlRelative = OvkNCloneItemID(m_pMalloc, relative);
    record->pidlFull = OvkNClonePidl(m_pMalloc, full);
    record->dwAttributes = attributes;
    record->dwReserved = 0;
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    insert.item.pszText = name;
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    // The expand button is shown from the attribute alone, before any child has been read.
    // OnItemExpanding corrects it if the promise turns out wrong.
    insert.item.cChildren = (attributes & SFGAO_HASSUBFOLDER) != 0 ? 1 : 0;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    const HTREEITEM item = m_pTreeCtrl->InsertItem(&insert);
    // An item that was never inserted sends no delete notification, so its record has to be freed
    // here.
    if (item == nullptr)
        FreeItemRecord(record);
    return item;
}

// ---- enumeration ----

int OvkNFileTree2::EnumerateChildren(IShellFolder* folder, LPCITEMIDLIST full, HTREEITEM parent)
{
    // Returns the number of items added, 0 when each candidate was left out, and -1 when the
    // folder gave no list. FillChildren tells the last two apart.
    DWORD flags = SHCONTF_FOLDERS;
    if (IsShowHidden(parent))
        flags |= SHCONTF_INCLUDEHIDDEN;
    if (m_bListFiles)
        flags |= SHCONTF_NONFOLDERS;
    IEnumIDList* list = nullptr;
    if (folder == nullptr || folder->EnumObjects(m_hWnd, flags, &list) != S_OK || list == nullptr)
        return -1;
    int added = 0;
    LPITEMIDLIST child = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &child, &fetched) == S_OK && child != nullptr) {
        HTREEITEM item = nullptr;
        if (AddItem(parent, folder, &child, full, m_pMalloc, &item))
            ++added;
        // AddItem copies what it keeps and leaves the list in place, so it is freed here whether
        // or not an item was added.
        if (child != nullptr)
            m_pMalloc->Free(child);
        child = nullptr;
    }
    list->Release();
    return added;
}

BOOL OvkNFileTree2::AddItem(HTREEITEM parent, IShellFolder* folder, LPITEMIDLIST* relative, LPCITEMIDLIST parentFull,
                            IMalloc* allocator, HTREEITEM* out)
{
    using namespace ovkn_file_tree2;
    if (out != nullptr)
        *out = nullptr;
    if (folder == nullptr || relative == nullptr || *relative == nullptr)
        return FALSE;
    // The lists for the recycle bin and My Computer start at the desktop, so comparing them with a
    // child makes sense just when the folder is the desktop.
    const bool underDesktop = folder == m_pDesktopFolder;
    if (underDesktop && SameRelative(folder, *relative, m_pidlRecycleBin))
        return FALSE;
    ULONG attributes = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_SHARE |
                       SFGAO_LINK;
    LPCITEMIDLIST one = *relative;
    if (FAILED(folder->GetAttributesOf(1, &one, &attributes)))
        return FALSE;
    // An item has to pass the filter for its parent and be a folder, a file system ancestor or a
    // shortcut. A plain file without any of those bits is left out.
    if (!IsListedItem(parent, attributes) || (attributes & (SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_LINK)) == 0)
        return FALSE;
    CString tested;
    // A shortcut is judged by the place it leads to, and one without a target is dropped. The
    // target then stands in for the item's own path in the class check.
    if ((attributes & SFGAO_LINK) != 0) {
        tested = GetLinkTarget(parent, folder, *relative);
        if (tested.IsEmpty())
            return FALSE;
    }
    int overlay = 0;
    int image = -1;
    int selected = -1;
    if (m_pfnCheckFolder != nullptr) {
        if (tested.IsEmpty()) {
            char name[MAX_PATH] = {};
            if (OvkNGetDisplayName(folder, *relative, SHGDN_FORPARSING, name))
                tested = name;
        }
        // The marker folder itself is hidden when so configured, before the callback is asked
        // about it. The name is lowered first, so its case does not matter.
        if (m_bHideClassFolder && Lower(OvkYFile::GetFileTitle(tested, false)).Compare(kClassFolder) == 0)
            return FALSE;
        if (!CheckFolderClass(tested, GetFullPath(parent), &overlay, &image, &selected))
            return FALSE;
    }
    // One overlay can be shown, so there is an order: a shortcut (3) beats the class mark (2),
    // which beats sharing (1). A shared folder with the class mark keeps 2.
    if ((attributes & SFGAO_LINK) != 0)
        overlay = 3;
    else if ((attributes & SFGAO_SHARE) != 0 && overlay != 2)
        overlay = 1;

    char name[MAX_PATH] = {};
    if (!OvkNGetDisplayName(folder, *relative, SHGDN_NORMAL, name))
        return FALSE;
    // FreeItemRecord gives the record and both lists back to m_pMalloc, so the allocator passed in
    // must be that same one.
    OvkNTreeItem* record = static_cast<OvkNTreeItem*>(allocator->Alloc(sizeof(OvkNTreeItem)));
    if (record == nullptr)
        return FALSE;
    record->pParentFolder = folder;
    folder->AddRef();
    record->pidlRelative = OvkNCloneItemID(allocator, *relative);
    // The full list is the parent's full list with this one ID added, which lets the item be named
    // from the desktop without walking up the tree.
    record->pidlFull = OvkNConcatPidls(parentFull, *relative, &allocator);
    record->dwAttributes = attributes;
    record->dwReserved = 0;

    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    // The position is provisional: the code that enumerates a folder calls SortChildren once all
    // items are in.
    insert.hInsertAfter = TVI_FIRST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
    insert.item.pszText = name;
    insert.item.lParam = reinterpret_cast<LPARAM>(record);
    insert.item.cChildren = (attributes & SFGAO_HASSUBFOLDER) != 0 ? 1 : 0;
    // The mask limits the change to the overlay bits, so other state bits are not touched by the
    // insert.
    insert.item.stateMask = TVIS_OVERLAYMASK;
    insert.item.state = INDEXTOOVERLAYMASK(overlay);
    // Shell icons are asked when the item is first drawn (TVN_GETDISPINFO):
    // the shell answers an icon in milliseconds, a folder of thousands
    // would take seconds to open otherwise.
    insert.item.iImage = image >= 0 ? image : I_IMAGECALLBACK;
    // CheckFolderClass sets both images or neither, so testing the normal one is enough for the
    // selected one too.
    insert.item.iSelectedImage = image >= 0 ? selected : I_IMAGECALLBACK;
    const HTREEITEM item = m_pTreeCtrl->InsertItem(&insert);
    if (item == nullptr) {
        FreeItemRecord(record);
        return FALSE;
    }
    // Remembers the first match, whose handle serves later as a fixed point for BuildRoots and
    // PruneToItem.
    if (m_hMyComputer == nullptr && underDesktop && SameRelative(folder, *relative, m_pidlMyComputer))
        m_hMyComputer = item;
    if (out != nullptr)
        *out = item;
    return TRUE;
}

// The callback's answer for a folder: FALSE to leave it out; otherwise the
// overlay (2) or the class images it asks for.
BOOL OvkNFileTree2::CheckFolderClass(const CString& itemPath, const CString& parentPath, int* overlay, int* image,
                                     int* selected)
{
    const int answer = m_pfnCheckFolder(m_pCheckFolderData, itemPath, parentPath);
    if (answer == 1)
        return FALSE;
    if (answer == 2)
        *overlay = 2;
    // Answers from 3 upwards choose a class: 3 gives k = 0 and 5 gives k = 2. An answer of 0 gives
    // k = -3 and changes nothing. A class with a missing image is also passed over, and the item
    // then keeps its shell icon.
    const int k = answer - 3;
    if (k >= 0 && k < m_nClassIcons && m_pnClassImages != nullptr && m_pnClassImages[k] >= 0 &&
        m_pnClassImagesSel[k] >= 0) {
        *image = m_pnClassImages[k];
        *selected = m_pnClassImagesSel[k];
    }
    return TRUE;
}

BOOL OvkNFileTree2::FillChildren(TVITEMA* item)
{
    if (item == nullptr || item->hItem == nullptr)
        return FALSE;
    const HTREEITEM handle = item->hItem;
    // An item already read is left as it is, so its children are enumerated once until it is
    // reset.
    if ((m_pTreeCtrl->GetItemState(handle, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) != 0)
        return FALSE;
    OvkNTreeItem* record = GetItemRecord(handle);
    if (record == nullptr)
        return TRUE;
    // Binding comes before the reset, so a folder that can't be opened keeps the children it has.
    IShellFolder* folder = BindItemFolder(handle);
    if (folder == nullptr)
        return FALSE;
    ResetItem(handle);
    const int added = EnumerateChildren(folder, record->pidlFull, handle);
    folder->Release();
    SortChildren(handle);
    // Nothing was added, so the item is not marked as read and the next expansion tries again. The
    // result is TRUE for a folder with no listed children (0) and FALSE for one that could not be
    // listed (-1).
    if (added <= 0)
        return added == 0;
    m_pTreeCtrl->SetItemState(handle, TVIS_EXPANDEDONCE, TVIS_EXPANDEDONCE);
    SetItemChildCount(handle, added);
    return TRUE;
}

void OvkNFileTree2::OnItemExpanding(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const NMTREEVIEWA* view = reinterpret_cast<const NMTREEVIEWA*>(header);
    // Collapsing needs no work, and during creation the roots are filled by BuildRoots itself.
    if (!m_bCreated || (view->action & TVE_EXPAND) == 0)
        return;
    const HTREEITEM item = view->itemNew.hItem;
    // Folders that the callback gave overlay 2 can't be opened: a result of 1 tells the control to
    // cancel the expansion.
    if ((m_pTreeCtrl->GetItemState(item, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK) == INDEXTOOVERLAYMASK(2)) {
        *result = 1;
        return;
    }
    TVITEMA tv = {};
    tv.hItem = item;
    FillChildren(&tv);
    TVITEMA count = {};
    count.mask = TVIF_CHILDREN;
    count.hItem = item;
    m_pTreeCtrl->GetItem(&count);
    const BOOL has = m_pTreeCtrl->GetChildItem(item) != nullptr;
    // Brings the expand button in line with what is really there. A folder that claimed
    // subfolders, all of which were filtered out, has count 1 and no child, so its button goes;
    // the opposite case gains one.
    if (count.cChildren == 1 && !has)
        SetItemChildCount(item, 0);
    else if (count.cChildren == 0 && has)
        SetItemChildCount(item, 1);
}

void OvkNFileTree2::OnItemExpandedMsg(NMHDR* header, LRESULT* result)
{
    OnItemExpanded(header, result);
}

void OvkNFileTree2::ResetItem(HTREEITEM item)
{
    HTREEITEM child = m_pTreeCtrl->GetChildItem(item);
    while (child != nullptr) {
        // The sibling is fetched before the deletion, because the child's handle is invalid
        // afterwards. The child's record is freed through OnDeleteItem.
        const HTREEITEM next = m_pTreeCtrl->GetNextSiblingItem(child);
        m_pTreeCtrl->DeleteItem(child);
        child = next;
    }
    // The mask 0xE0 covers the bits 0x80, 0x40 and 0x20: the first is set and the other two are
    // cleared.
    m_pTreeCtrl->SetItemState(item, 0x80, 0xE0);
}

// Changes the number behind the expand button and nothing else; no child is added or removed.
void OvkNFileTree2::SetItemChildCount(HTREEITEM item, int count)
{
    TVITEMA tv = {};
    tv.mask = TVIF_CHILDREN;
    tv.hItem = item;
    tv.cChildren = count;
    m_pTreeCtrl->SetItem(&tv);
}

// Sorts one level, not the levels below it. Each child must already carry its record, as the
// comparison works from that.
void OvkNFileTree2::SortChildren(HTREEITEM item)
{
    TVSORTCB sort = {};
    sort.hParent = item;
    sort.lpfnCompare = &ovkn_file_tree2::CompareItems;
    sort.lParam = reinterpret_cast<LPARAM>(this);
    m_pTreeCtrl->SortChildrenCB(&sort);
}

// Climbs from the item to the top and strips away everything off that path. For c:\a\b, the
// siblings of b and of a are deleted, while the other drives below My Computer stay but lose their
// children.
void OvkNFileTree2::PruneToItem(HTREEITEM item, BOOL resetItem)
{
    if (item == nullptr)
        return;
    HTREEITEM keep = item;
    HTREEITEM parent = m_pTreeCtrl->GetParentItem(keep);
    while (parent != nullptr) {
        // The entries directly below the desktop and My Computer are kept as items, and just their
        // contents are dropped.
        const bool resetOnly = parent == m_hRoot || parent == m_hMyComputer;
        HTREEITEM child = m_pTreeCtrl->GetChildItem(parent);
        while (child != nullptr) {
            const HTREEITEM next = m_pTreeCtrl->GetNextSiblingItem(child);
            if (child != keep) {
                if (resetOnly)
                    ResetItem(child);
                else
                    m_pTreeCtrl->DeleteItem(child);
            }
            child = next;
        }
        keep = parent;
        parent = m_pTreeCtrl->GetParentItem(keep);
    }
    // The two fixed roots are never emptied here, even when the caller asks for the item itself to
    // be reset.
    if (resetItem && item != m_hRoot && item != m_hMyComputer)
        ResetItem(item);
}

// ---- records ----

OvkNTreeItem* OvkNFileTree2::GetItemRecord(HTREEITEM item) const
{
    if (item == nullptr || m_pTreeCtrl == nullptr || m_pTreeCtrl->GetSafeHwnd() == nullptr)
        return nullptr;
    // The pointer is borrowed from the item and becomes invalid as soon as the item is deleted.
    return reinterpret_cast<OvkNTreeItem*>(m_pTreeCtrl->GetItemData(item));
}

IShellFolder* OvkNFileTree2::BindItemFolder(HTREEITEM item)
{
    OvkNTreeItem* record = GetItemRecord(item);
    if (record == nullptr || record->pParentFolder == nullptr || record->pidlRelative == nullptr)
        return nullptr;
    // An empty ID list stands for the folder itself, as with the desktop root, and there is
    // nothing to bind to. The added reference makes both ways out alike: the caller must release
    // whatever it gets.
    if (record->pidlRelative->mkid.cb == 0) {
        record->pParentFolder->AddRef();
        return record->pParentFolder;
    }
    IShellFolder* folder = nullptr;
    if (FAILED(record->pParentFolder->BindToObject(record->pidlRelative, nullptr, IID_IShellFolder,
                                                   reinterpret_cast<void**>(&folder))))
        return nullptr;
    return folder;
}

void OvkNFileTree2::FreeItemRecord(OvkNTreeItem* record)
{
    if (record == nullptr || m_pMalloc == nullptr)
        return;
    if (record->pParentFolder != nullptr)
        record->pParentFolder->Release();
    if (record->pidlRelative != nullptr)
        m_pMalloc->Free(record->pidlRelative);
    if (record->pidlFull != nullptr)
        m_pMalloc->Free(record->pidlFull);
    // The record goes last, since its fields are still read above.
    m_pMalloc->Free(record);
}

void OvkNFileTree2::OnDeleteItem(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const NMTREEVIEWA* view = reinterpret_cast<const NMTREEVIEWA*>(header);
    // In a delete notification the handle and lParam arrive in itemOld. ForgetItem runs while the
    // record still exists, and the record is freed after it.
    ForgetItem(view->itemOld.hItem);
    FreeItemRecord(reinterpret_cast<OvkNTreeItem*>(view->itemOld.lParam));
}

// ---- images ----

int OvkNFileTree2::MapIcon(int shellIcon)
{
    // Each map entry pairs a shell icon number (x) with an index in our image list (y), so an icon
    // is fetched once. The sign is part of the key: 5 is the plain icon, -5 the same icon with the
    // class mark.
    for (INT_PTR i = 0; i < m_arrIconMap.GetSize(); ++i)
        if (m_arrIconMap[i].x == shellIcon)
            return m_arrIconMap[i].y;
    // The path is there to obtain the handle of the shell's image list. That list belongs to the
    // system and must not be destroyed here.
    SHFILEINFOA info = {};
    const UINT size = m_nIconSize <= 16 ? SHGFI_SMALLICON : SHGFI_LARGEICON;
    HIMAGELIST system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | size));
    if (system == nullptr)
        return -1;
    const int number = shellIcon < 0 ? -shellIcon : shellIcon;
    HICON icon = nullptr;
    if (shellIcon < 0 && m_hIconClassMark != nullptr) {
        // The icon with the class mark drawn over it, as one image.
        HIMAGELIST mark = ImageList_Create(m_nIconSize, m_nIconSize, ILC_MASK | ILC_COLOR32, 1, 1);
        ImageList_AddIcon(mark, m_hIconClassMark);
        HIMAGELIST merged = ImageList_Merge(system, number, mark, 0, 0, 0);
        if (merged != nullptr) {
            icon = ImageList_GetIcon(merged, 0, ILD_NORMAL);
            ImageList_Destroy(merged);
        }
        ImageList_Destroy(mark);
    } else {
        icon = ImageList_GetIcon(system, number, ILD_NORMAL);
    }
    if (icon == nullptr)
        return -1;
    const int index = m_imageList.Add(icon);
    // The image list keeps its own copy, so this handle can go.
    DestroyIcon(icon);
    // Failures are not stored, so the same icon is tried again the next time it is asked for.
    if (index >= 0)
        m_arrIconMap.Add(CPoint(shellIcon, index));
    return index;
}

void OvkNFileTree2::SetItemShellImages(HTREEITEM item, LPCITEMIDLIST full, TVITEMA* tv)
{
    SHFILEINFOA info = {};
    int normal = 0;
    int open = 0;
    // With SHGFI_PIDL the first argument is read as an ID list and not as text, hence the cast.
    // The list has to be a full one, counted from the desktop.
    if (SHGetFileInfoA(reinterpret_cast<const char*>(full), 0, &info, sizeof(info),
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        normal = info.iIcon;
    info = {};
    if (SHGetFileInfoA(reinterpret_cast<const char*>(full), 0, &info, sizeof(info),
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON))
        open = info.iIcon;
    tv->mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv->iImage = MapIcon(normal);
    // An open icon of 0 is the start value, so the normal image is used for the selected state as
    // well.
    tv->iSelectedImage = open != 0 ? MapIcon(open) : tv->iImage;
    (void)item;
}

void OvkNFileTree2::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    NMTVDISPINFOA* info = reinterpret_cast<NMTVDISPINFOA*>(header);
    if ((info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) == 0)
        return;
    // While PeekItemImages is asking, the callback marker is handed back unchanged, so that a mere
    // query does not load an icon from the shell.
    if (m_bPeekImages) {
        info->item.iImage = info->item.iSelectedImage = I_IMAGECALLBACK;
        return;
    }
    const OvkNTreeItem* record = reinterpret_cast<const OvkNTreeItem*>(info->item.lParam);
    if (record == nullptr)
        record = GetItemRecord(info->item.hItem);
    TVITEMA images = {};
    if (record != nullptr)
        SetItemShellImages(info->item.hItem, record->pidlFull, &images);
    info->item.iImage = images.iImage;
    info->item.iSelectedImage = images.iSelectedImage;
    info->item.mask |= TVIF_DI_SETITEM;  // the control keeps them
}

void OvkNFileTree2::PeekItemImages(HTREEITEM item, int* image, int* selected) const
{
    *image = *selected = I_IMAGECALLBACK;
    // The control asks for images with a notification sent during this call, so the flag has to
    // surround just the one line.
    m_bPeekImages = TRUE;
    m_pTreeCtrl->GetItemImage(item, *image, *selected);
    m_bPeekImages = FALSE;
}

BOOL OvkNFileTree2::IsItemSelectable(HTREEITEM item) const
{
    if (item == nullptr)
        return FALSE;
    int image = 0;
    int selected = 0;
    PeekItemImages(item, &image, &selected);
    // An image that came from a negative icon number, the class-marked form, makes the item
    // unselectable. Images not in the map, such as class images or ones not loaded yet, leave it
    // selectable.
    for (INT_PTR i = 0; i < m_arrIconMap.GetSize(); ++i)
        if (m_arrIconMap[i].y == image)
            return m_arrIconMap[i].x >= 0;
    return TRUE;
}

// Index 0 is the class mark, 1 the shared mark and 2 the link mark; from 3 on come the class
// icons. With 4 classes the last valid index is 6, which is slot 3. OnCreate puts the icons from
// these slots into the image list.
BOOL OvkNFileTree2::SetTreeIcon(int index, HICON icon, HICON second)
{
    if (index < 0 || index > m_nClassIcons + 2)
        return FALSE;
    HICON* slot = nullptr;
    HICON* slotSel = nullptr;
    if (index == 0)
        slot = &m_hIconClassMark;
    else if (index == 1)
        slot = &m_hIconShared;
    else if (index == 2)
        slot = &m_hIconLink;
    else {
        if (m_phClassIcons == nullptr)
            return FALSE;
        slot = &m_phClassIcons[index - 3];
        slotSel = &m_phClassIconsSel[index - 3];
    }
    *slot = nullptr;
    // The slots are emptied before the new icon is checked, so a null icon or one of the wrong
    // size leaves no icon, not the old one.
    if (slotSel != nullptr)
        *slotSel = nullptr;
    if (icon == nullptr)
        return FALSE;
    OvkYIconInfo info(icon);
    const SIZE size = info.GetSize(true);
    if (size.cx != m_nIconSize || size.cy != m_nIconSize)
        return FALSE;
    *slot = icon;
    if (slotSel != nullptr)
        *slotSel = second;
    return TRUE;
}

void OvkNFileTree2::SetShowHidden(BOOL show)
{
    // Both sides are reduced to true or false first, because a BOOL can hold other nonzero values
    // that mean the same.
    if ((show != FALSE) == (m_bShowHidden != FALSE))
        return;
    m_bShowHidden = show;
    if (m_hRoot != nullptr)
        SyncChildren(m_hRoot, FALSE);
}

BOOL OvkNFileTree2::HasFocus() const
{
    // The focus may sit on this window or on the inner control, and either one counts.
    const HWND focus = ::GetFocus();
    return focus != nullptr && (focus == m_hWnd || focus == m_pTreeCtrl->GetSafeHwnd());
}

void OvkNFileTree2::SetFocus()
{
    if (m_pTreeCtrl != nullptr && m_pTreeCtrl->GetSafeHwnd() != nullptr)
        ::SetFocus(m_pTreeCtrl->m_hWnd);
    else
        ::SetFocus(m_hWnd);
}

// ---- paths ----

CString OvkNFileTree2::GetFullPath(HTREEITEM item)
{
    OvkNTreeItem* record = GetItemRecord(item);
    if (record == nullptr || record->pParentFolder == nullptr)
        return CString();
    char name[MAX_PATH] = {};
    CString path;
    const BOOL parsed = OvkNGetDisplayName(record->pParentFolder, record->pidlRelative, SHGDN_FORPARSING, name);
    if (parsed)
        path = name;
    // Shell objects without a path have parsing names that begin with "::", whose second character
    // is a colon too. Testing the first character keeps them from passing as drives.
    const bool drivePath = path.GetLength() >= 2 && path[1] == ':' && path[0] != ':';
    // Items outside the file system get their display name instead of the parsing name. A drive
    // path keeps its parsing name even when the file system attribute is not set.
    if (!parsed || ((record->dwAttributes & SFGAO_FILESYSTEM) == 0 && !drivePath)) {
        name[0] = '\0';
        if (OvkNGetDisplayName(record->pParentFolder, record->pidlRelative, SHGDN_NORMAL, name))
            path = name;
    }
    if (m_bLowerAllPaths || IsDriveOrNetworkPath(path))
        path = Lower(path);
    if (!m_strDesktopPath.IsEmpty() && SameNoCase(path, m_strDesktopPath))
        return m_strDesktopDir;
    return path;
}

// ---- hover tips ----

CString OvkNFileTree2::GetItemTipText(HTREEITEM item)
{
    using namespace ovkn_file_tree2;
    CString text = m_pTreeCtrl->GetItemText(item);
    // Overlay 3 is what AddItem gives to shortcuts, so the target is looked up for those items
    // alone.
    if ((m_pTreeCtrl->GetItemState(item, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK) == INDEXTOOVERLAYMASK(3)) {
        text += kLinkTip;
        text += OvkNGetLinkTarget(GetFullPath(item));
    }
    return text;
}

void OvkNFileTree2::OnMouseMove(UINT flags, CPoint point)
{
    // No tip is prepared while a button is held down, as during a drag.
    if (m_pTipWnd == nullptr || !m_bTipsEnabled || (flags & (MK_LBUTTON | MK_RBUTTON)) != 0)
        return;
    // A candidate: an item under the point whose label passes the control's
    // right edge (or, when allowed, a shortcut).
    auto candidateAt = [&](POINT p) -> HTREEITEM {
        UINT hit = 0;
        const HTREEITEM item = m_pTreeCtrl->HitTest(p, &hit);
        if (item == nullptr || (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) == 0)
            return nullptr;
        RECT text = {};
        RECT client = {};
        m_pTreeCtrl->GetItemRect(item, &text, TRUE);
        m_pTreeCtrl->GetClientRect(&client);
        const bool link = (m_pTreeCtrl->GetItemState(item, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK) ==
                          INDEXTOOVERLAYMASK(3);
        return text.right > client.right || (m_bTipForLinks && link) ? item : nullptr;
    };
    // A tip's item stays current while the pointer is within its row, so small moves neither hide
    // the tip nor restart the timer.
    if (m_hTipItem != nullptr) {
        m_hTipCandidate = nullptr;
        RECT rect = {};
        if (m_pTreeCtrl->GetItemRect(m_hTipItem, &rect, FALSE) && PtInRect(&rect, point))
            return;
        m_hTipItem = nullptr;
        m_hTipCandidate = candidateAt(point);
        if (m_hTipCandidate == nullptr)
            return;
        // Moving straight from one tip's item to another candidate shortens the wait to 100 ms.
        // Once the pointer moves over no candidate with none pending, the wait returns to 500 ms.
        m_nTipDelay = 100;
    } else {
        const HTREEITEM item = candidateAt(point);
        if (item == nullptr) {
            if (m_hTipCandidate == nullptr)
                m_nTipDelay = 500;
            return;
        }
        m_hTipCandidate = item;
    }
    // Each move over a candidate restarts the timer, so the tip waits until the pointer has come
    // to rest.
    if (m_bTipTimer)
        KillTimer(kOvkNTreeTipTimer);
    m_bTipTimer = FALSE;
    const UINT_PTR id = SetTimer(kOvkNTreeTipTimer, UINT(m_nTipDelay));
    // A timer under another id would not be recognised as the tip timer, so it is stopped again
    // and no tip follows.
    if (id != kOvkNTreeTipTimer) {
        if (id != 0)
            KillTimer(id);
        return;
    }
    m_bTipTimer = TRUE;
}

BOOL OvkNFileTree2::PreTranslateMessage(MSG* msg)
{
    // The library's tool tip sees the mouse first (it takes the thread's
    // tip for this window's top level when another window had it).
    OvkYToolTipCtrl::OnMouseMessage(msg, this, 500);
    return OvkNFileTreeBase::PreTranslateMessage(msg);
}

void OvkNFileTree2::ShowItemTip(HTREEITEM item)
{
    OvkYToolTipWnd* tip = static_cast<OvkYToolTipWnd*>(m_pTipWnd);
    if (tip == nullptr || item == nullptr)
        return;
    // The pointer is read afresh, because it may have left the control since the tip was
    // requested.
    POINT cursor = {};
    GetCursorPos(&cursor);
    POINT client = cursor;
    m_pTreeCtrl->ScreenToClient(&client);
    RECT area = {};
    m_pTreeCtrl->GetClientRect(&area);
    if (!PtInRect(&area, client) || item == m_hTipItem)
        return;
    HideItemTip();
    m_hTipItem = item;
    RECT rect = {};
    m_pTreeCtrl->GetItemRect(item, &rect, TRUE);
    // The corner is saved in client coordinates, so this must happen before the rectangle is
    // converted to screen coordinates.
    m_ptTip[0] = rect.left;
    m_ptTip[1] = rect.top;
    m_pTreeCtrl->ClientToScreen(&rect);
    m_strTip = GetItemTipText(item);
    tip->ShowTip(m_strTip, cursor, rect, 5000, FALSE);
}

void OvkNFileTree2::HideItemTip()
{
    // Hides the window but leaves m_hTipItem as it is; OnMouseMove clears that when the pointer
    // leaves the row.
    if (m_pTipWnd != nullptr && m_pTipWnd->GetSafeHwnd() != nullptr)
        static_cast<OvkYToolTipWnd*>(m_pTipWnd)->HideTip();
}
