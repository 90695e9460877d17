// The thumbnail grid: members, construction and destruction, the shown
// folder, thumbnail type and mode, creation and destruction of the window
// and the handling of the notification message.
#include "OvkNThumbnailWnd2.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNShellItem.h"
#include "OvkNThumbThread.h"
#include "OvkYBase.h"
#include "OvkYToolTip.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <new>
#include <shlobj.h>

namespace {
namespace ovkn_thumbnail_wnd2 {

// ON_REGISTERED_MESSAGE in the map below stores the address of this variable, not its value, so it
// has to be a variable that lives as long as the program. SendToParent sends with the same number,
// which lets a parent and this window share one message.
UINT g_notifyMessage = OvkNGetNotifyMessage();

}  // namespace ovkn_thumbnail_wnd2
}  // namespace

// Messages without an entry here go on to the map of OvkNFileWnd. The double-click entries depend
// on CS_DBLCLKS in the class that CreateGrid registers; without that style Windows sends plain
// button-down messages instead.
BEGIN_MESSAGE_MAP(OvkNThumbnailWnd2, OvkNFileWnd)
ON_REGISTERED_MESSAGE(ovkn_thumbnail_wnd2::g_notifyMessage, OnRDNotify)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_RBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_VSCROLL()
ON_WM_HSCROLL()
END_MESSAGE_MAP()

// ---- selection-delta records

void OvkNMultiFile::Append(OvkNMultiFileData* data)
{
    // A null record is ignored. Any other belongs to this list from here on, because Empty deletes
    // it; the caller must not delete it too.
    if (data == nullptr)
        return;
    Add(data);
    // The counters follow m_nChange at the time of the call: records with 0, 0, 1 and 5 give two
    // added, one removed and one other. Changing m_nChange afterwards does not move a record to
    // another counter.
    if (data->m_nChange == 0)
        ++m_nAdded;
    else if (data->m_nChange == 1)
        ++m_nRemoved;
    else
        ++m_nOther;
}

// Deletes the records themselves and not just the pointers, so a pointer taken from the list
// earlier is invalid after this call. The counters return to zero and the reserved values to -1.
void OvkNMultiFile::Empty()
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        delete static_cast<OvkNMultiFileData*>(GetAt(i));
    RemoveAll();
    m_nAdded = m_nRemoved = m_nOther = 0;
    m_nReserved[0] = m_nReserved[1] = m_nReserved[2] = -1;
}

// Looks a record up by address in m_arrRecords and returns the mark at the same position in
// m_arrMarks. The mark is a number kept in a pointer-sized slot, not a real pointer. -1 means the
// record is not there, so marks have to be zero or higher.
int OvkNElmList::FindMark(const void* record) const
{
    for (INT_PTR i = 0; i < m_arrRecords.GetSize(); ++i)
        if (m_arrRecords[i] == record)
            return static_cast<int>(reinterpret_cast<INT_PTR>(m_arrMarks[i]));
    return -1;
}

void OvkNElmList::AddMark(void* record, int mark)
{
    // The first mark wins: adding a record again with another mark changes nothing.
    if (FindMark(record) >= 0)
        return;
    AddTail(record);
    // The two arrays must grow together, since FindMark pairs them by position.
    m_arrRecords.Add(record);
    m_arrMarks.Add(reinterpret_cast<void*>(static_cast<INT_PTR>(mark)));
}

// ---- construction

OvkNThumbnailWnd2::OvkNThumbnailWnd2(int margin) : m_nMargin(margin)
{
    // Allocation failure leaves both worker pointers null. The object still works then: users of
    // m_pThumbThread test it first, and record locking falls back to m_lockRecordSpare.
    m_pOwnThread = new (std::nothrow) OvkNThumbThread;
    if (m_pOwnThread != nullptr) {
        m_pOwnThread->SetOwner(this);
        m_pOwnThread->SetReportsInBatches(TRUE);
    }
    // m_pOwnThread says which worker this object must delete, m_pThumbThread which one it uses.
    // They are equal until InstallThumbThread puts in another.
    m_pThumbThread = m_pOwnThread;
    ChangeThumbnailType(0, FALSE);
    m_threadFolderWatch.SetOwner(this);
    m_threadFolderWatch.SetWatchOwner(this);
    m_threadFolderWatch.Start();
    m_rcBand.SetRectEmpty();
    MakeDrawBuffers();
}

OvkNThumbnailWnd2::~OvkNThumbnailWnd2()
{
    // The window has to go while this is still an OvkNThumbnailWnd2. Once this destructor has
    // ended, the message map of this class no longer applies and its OnDestroy would not run.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
    // Needs the worker and the folder watch, both of which it stops or calls, so it comes before
    // either is taken down.
    RemoveAllFiles();
    m_elmBand.Empty();
    m_listBandNow.RemoveAll();
    m_elmCtrlBase.Empty();
    DeleteDrawBuffers();
    if (m_hMenuSub != nullptr)
        ::DestroyMenu(m_hMenuSub);
    // Only the worker made by the constructor is deleted. One passed to InstallThumbThread is
    // merely forgotten and stays with its owner. Join comes before delete so that the thread has
    // ended before its object goes.
    if (m_pOwnThread != nullptr) {
        m_pOwnThread->Stop();
        m_pOwnThread->Join();
        delete m_pOwnThread;
    }
    m_pOwnThread = nullptr;
    m_pThumbThread = nullptr;
    if (m_hCursor != nullptr)
        ::DestroyCursor(m_hCursor);
    if (m_pidlOpen != nullptr)
        OvkNFreePidl(m_pidlOpen, nullptr);
    // The watch thread was given a pointer to this object, so it must have ended before the
    // members are destroyed. The change handle is closed after the join for the same reason.
    m_threadFolderWatch.StopRun(5000);
    m_threadFolderWatch.Stop();
    m_threadFolderWatch.Join();
    if (m_hChangeNotify != nullptr)
        ::FindCloseChangeNotification(m_hChangeNotify);
}

void OvkNThumbnailWnd2::InstallThumbThread(OvkNThumbThread* worker)
{
    // Passing the object's own worker keeps it. Any other value, null included, stops, joins and
    // deletes the own worker before the new pointer is stored.
    if (m_pOwnThread != nullptr && m_pOwnThread != worker) {
        m_pOwnThread->Stop();
        m_pOwnThread->Join();
        delete m_pOwnThread;
        m_pOwnThread = nullptr;
    }
    m_pThumbThread = worker;
}

BOOL OvkNThumbnailWnd2::CreateGrid(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The class has no background brush, which fits OnEraseBkgnd: painting alone is responsible
    // for the background.
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    return CreateEx(0, cls, "", style | WS_CHILD, rect, parent, id);
}

// Guards the fields of a record. The lock byte belongs to the current worker, and that byte may be
// the very one that serves as the list lock. A thread already holding the list lock would then
// wait for itself, so in that case the call does nothing.
void OvkNThumbnailWnd2::LockRecord()
{
    if (RecordLockIsListLock() && m_nListOwner.load(std::memory_order_relaxed) == ::GetCurrentThreadId())
        return;
    OvkZSemaphore::LockByte(m_pThumbThread != nullptr ? m_pThumbThread->GetRecordLock() : &m_lockRecordSpare);
}

void OvkNThumbnailWnd2::UnlockRecord()
{
    // The test must give the same answer as in LockRecord. A thread that holds both locks
    // therefore releases the record before the list, as SetThumbnailMode does; the other way
    // round, this would unlock a byte that the list had already given up.
    if (RecordLockIsListLock() && m_nListOwner.load(std::memory_order_relaxed) == ::GetCurrentThreadId())
        return;
    OvkZSemaphore::UnlockByte(m_pThumbThread != nullptr ? m_pThumbThread->GetRecordLock() : &m_lockRecordSpare);
}

bool OvkNThumbnailWnd2::RecordLockIsListLock() const
{
    const char* record = m_pThumbThread != nullptr ? m_pThumbThread->GetRecordLock() : &m_lockRecordSpare;
    return record == m_pListLock;
}

OvkNFileData* OvkNThumbnailWnd2::GetFileData(int index) const
{
    if (index < 0 || index >= GetFileCount())
        return nullptr;
    return m_arrFiles[static_cast<size_t>(index)];
}

// Returns -1 for null or for a record that is not listed. A correct m_nIndex makes this a single
// comparison; otherwise the whole array is searched, and the stale index is left as it is.
int OvkNThumbnailWnd2::IndexOf(const OvkNFileData* record) const
{
    if (record == nullptr)
        return -1;
    // The record's own index first; a search when it is stale.
    const int i = record->m_nIndex;
    if (i >= 0 && i < GetFileCount() && m_arrFiles[static_cast<size_t>(i)] == record)
        return i;
    for (size_t k = 0; k < m_arrFiles.size(); ++k)
        if (m_arrFiles[k] == record)
            return static_cast<int>(k);
    return -1;
}

int OvkNThumbnailWnd2::AppendFile(OvkNFileData* record)
{
    if (record == nullptr)
        return -1;
    LockList();
    // The count before the insertion is the new index: with three records listed, the new one gets
    // 3 and the count becomes 4.
    record->m_nIndex = GetFileCount();
    m_arrFiles.push_back(record);
    m_nFileCount = GetFileCount();
    UnlockList();
    return record->m_nIndex;
}

void OvkNThumbnailWnd2::RemoveAllFiles()
{
    if (m_pThumbThread == m_pOwnThread)
        StopThumbnails();
    StopFolderWatch(TRUE);
    LockWindow();
    LockList();
    std::vector<OvkNFileData*> old;
    // The array is emptied under the list lock, but the records are deleted later from the local
    // copy, so the lock is not held during the deletes.
    old.swap(m_arrFiles);
    m_listSel.RemoveAll();
    m_listCut.RemoveAll();
    UnlockList();
    // Reports carry plain record pointers, so they are dropped before the records are deleted.
    if (m_pThumbThread != nullptr)
        m_pThumbThread->DropReports(nullptr);
    for (OvkNFileData* record : old)
        DeleteOvkNFileData(record);
    m_elmBand.Empty();
    m_listBandNow.RemoveAll();
    m_elmCtrlBase.Empty();
    m_listPrevSel.RemoveAll();
    m_nFileCount = 0;
    // -1 stands for no item. These indices referred to the old array and would point at unrelated
    // files once a new folder is listed.
    m_nFocus = -1;
    m_nAnchor = -1;
    m_nPressIndex = -1;
    m_nTopIndex = m_nBottomIndex = -1;
    m_fileDataWork.Reset();
    UnlockWindow();
}

void OvkNThumbnailWnd2::DeleteOvkNFileData(OvkNFileData* record)
{
    delete record;
}

OvkNFileData* OvkNThumbnailWnd2::NewFileData()
{
    OvkNFileData* record = new (std::nothrow) OvkNFileData;
    if (record != nullptr)
        record->Reset();
    return record;
}

CString OvkNThumbnailWnd2::GetDisplayName(int index)
{
    CString name;
    LockRecord();
    // The name is copied while the record lock is held. An index out of range gives a numbered
    // placeholder counted from one, so index 0 past an empty list reads "Test-1".
    const OvkNFileData* record = GetFileData(index);
    if (record != nullptr)
        name = record->m_strName;
    UnlockRecord();
    if (record == nullptr)
        name.Format("Test-%d", index + 1);
    return name;
}

int OvkNThumbnailWnd2::IsSelected(int index)
{
    return IsItemSelected(index);
}

void OvkNThumbnailWnd2::SetSelected(int index, int selected)
{
    LockList();
    if (OvkNFileData* record = GetFileData(index))
        record->m_bSelected = selected ? 1 : 0;
    UnlockList();
}

CString OvkNThumbnailWnd2::FolderWithSlash() const
{
    CString folder = m_strFolder;
    const int n = folder.GetLength();
    // In double-byte code pages such as Shift-JIS the second byte of a character can equal a
    // backslash, so the last byte counts as a separator only when it is no trail byte. "C:\pics"
    // gains a backslash, "C:\" stays, and an empty folder stays empty.
    if (n > 0 && !(folder[n - 1] == '\\' && !OvkZMbcs::IsTrailByte(folder, n - 1)))
        folder += "\\";
    return folder;
}

void OvkNThumbnailWnd2::SendToParent(int code, LPARAM data)
{
    using namespace ovkn_thumbnail_wnd2;
    if (m_hWnd == nullptr)
        return;
    // SendMessage returns only after the parent has handled the message, so data may point to
    // something that lives just for this call.
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, g_notifyMessage, static_cast<WPARAM>(code), data);
}

// ---- the folder, type and mode

BOOL OvkNThumbnailWnd2::SetFolder(CString path, BOOL force, BOOL resetShell)
{
    // SetShellFolder passes FALSE here because it has just filled m_folderUpdate; clearing it
    // would lose the shell identity.
    if (resetShell)
        m_folderUpdate.Clear();
    if (!SetFolderName(path, force))
        return FALSE;
    // With a full item list present, SetShellFolder has already read the attributes through it.
    // The path is asked only when there is none.
    if (m_folderUpdate.m_pidlFull == nullptr) {
        SHFILEINFOA info = {};
        m_dwFolderAttributes = ::SHGetFileInfoA(m_strFolderRoot, 0, &info, sizeof(info), SHGFI_ATTRIBUTES)
                                   ? info.dwAttributes
                                   : 0;
    }
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    if (m_editRename.m_hWnd != nullptr)
        m_editRename.CancelIfOpen();
    m_bNewFolder = 1;
    // Without a window only the folder name and attributes are set. With one, the files are read
    // first, because the virtual size, the sorting and the visible range all depend on the list.
    if (m_hWnd != nullptr) {
        CheckImageFiles2();
        m_sizeVirtual = CalcVirtualDisplayArea();
        InvokeSortCommand(m_nSortKey, TRUE);
        Invalidate();
        UpdateVisibleRange();
    }
    ::SetCursor(old);
    return TRUE;
}

void OvkNThumbnailWnd2::SetFolderPath(CString path, BOOL force)
{
    // The comparison ignores case, so the same folder in other capitals counts as unchanged unless
    // force is set.
    if (!force && path.CompareNoCase(m_strFolder) == 0)
        return;
    OvkNMFolderUpdate identity;
    identity.m_strPath = path;
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    if (OvkNBindToParent(m_hWnd, path, nullptr, &parent, &child)) {
        identity.m_pParentFolder = parent;
        identity.m_pidlRelative = child;
    }
    identity.m_pidlFull = OvkNParseDisplayName(m_hWnd, path, nullptr, nullptr, nullptr);
    SetShellFolder(&identity);
}

void OvkNThumbnailWnd2::SetShellFolder(const OvkNMFolderUpdate* identity)
{
    if (identity == nullptr)
        return;
    LockRecord();
    (void)m_folderUpdate.Assign(identity);
    UnlockRecord();
    CString path = identity->m_strPath;
    if (m_folderUpdate.m_pidlFull != nullptr && m_bNetworkQuery) {
        // The call writes the strings of the NETRESOURCE into the same buffer behind the
        // structure, so the array is larger than the one entry that is read.
        NETRESOURCEA resource[4] = {};
        if (SUCCEEDED(::SHGetDataFromIDListA(
                m_folderUpdate.m_pParentFolder != nullptr ? m_folderUpdate.m_pParentFolder : OvkNGetDesktopFolder(),
                m_folderUpdate.m_pidlRelative != nullptr ? m_folderUpdate.m_pidlRelative : m_folderUpdate.m_pidlFull,
                SHGDFIL_NETRESOURCE, resource, sizeof(resource)))) {
            m_bFoldersOnly = 1;
            // A server may be named without its leading backslashes: "SRV" becomes "\\SRV", which
            // the test for m_bShellEnum below then treats as a network path.
            if (resource[0].dwDisplayType == RESOURCEDISPLAYTYPE_SERVER && path.Left(2) != "\\\\")
                path = "\\\\" + path;
        }
    }
    m_bDesktopFolder = path.CompareNoCase(m_strDesktopDir) == 0;
    // Zero for "C:\pics" and "\\SRV\share", one for a plain name with neither a leading double
    // backslash nor a colon in second place. It must follow the server prefix above.
    m_bShellEnum = !(path.Left(2) == "\\\\" || (path.GetLength() >= 2 && path[1] == ':'));
    if (m_editRename.m_hWnd != nullptr)
        m_editRename.CancelIfOpen();
    SHFILEINFOA info = {};
    m_dwFolderAttributes = 0;
    if (m_folderUpdate.m_pidlFull != nullptr &&
        ::SHGetFileInfoA(reinterpret_cast<const char*>(m_folderUpdate.m_pidlFull), 0, &info, sizeof(info),
                         SHGFI_PIDL | SHGFI_ATTRIBUTES))
        m_dwFolderAttributes = info.dwAttributes;
    SetFolder(path, FALSE, FALSE);
}

BOOL OvkNThumbnailWnd2::SetMarkIcon(int index, HICON icon)
{
    if (index < 0 || index > 5)
        return FALSE;
    // The slot is cleared before the icon is checked, so a null or unmeasurable icon empties it
    // and returns FALSE. The earlier handle is not destroyed here.
    m_ahMarkIcon[index] = nullptr;
    m_aszMarkIcon[index] = SIZE{0, 0};
    OvkYIconInfo info(icon);
    const SIZE size = info.GetSize(true);
    if (icon == nullptr || size.cx <= 0)
        return FALSE;
    m_ahMarkIcon[index] = icon;
    m_aszMarkIcon[index] = size;
    return TRUE;
}

void OvkNThumbnailWnd2::ChangeThumbnailType(int type, int repaint)
{
    // Asking for the current type returns at once, even with repaint set. Types outside 0 to 5 are
    // ignored.
    if (type == m_nThumbnailType || type < 0 || type > 5)
        return;
    m_nThumbnailType = type;
    // Only type 1 uses the small layout; 0 and 2 to 5 share the large one. The name is slightly
    // narrower than the picture: 95 against 100, and 190 against 200.
    if (type == 1) {
        m_nThumbWidth = 100, m_nThumbHeight = 70, m_nNameWidth = 95, m_nGapX = m_nGapY = 5;
    } else {
        m_nThumbWidth = 200, m_nThumbHeight = 140, m_nNameWidth = 190, m_nGapX = m_nGapY = 10;
    }
    m_nNameHeight = 16;
    if (repaint && m_hWnd != nullptr) {
        CheckSize();
        Invalidate();
    }
}

void OvkNThumbnailWnd2::SetThumbnailMode(int mode)
{
    if (mode == m_nThumbnailMode)
        return;
    m_nThumbnailMode = mode;
    // The mode is stored even without a worker; only the requeueing is left out.
    if (m_pThumbThread == nullptr)
        return;
    if (mode == 1) {
        // List lock first, record lock inside it, released in reverse. LockRecord relies on this
        // nesting when both are the same byte.
        LockList();
        for (OvkNFileData* record : m_arrFiles) {
            LockRecord();
            const bool queued = record->m_nState == kOvkNStateQueued && record->m_nSourceKind == 3;
            if (queued)
                m_pThumbThread->Withdraw(record, TRUE, FALSE);
            UnlockRecord();
        }
        UnlockList();
    } else if (m_nTopIndex >= 0) {
        const CRect box = GetThumbnailRect(0, 1, 0);
        for (int i = m_nTopIndex; i <= m_nBottomIndex; ++i) {
            OvkNFileData* record = GetFileData(i);
            if (record == nullptr)
                continue;
            LockRecord();
            const RECT t = record->m_rcThumbnail;
            // Entries still queued with source kind 0, and those that failed, are not requested
            // again.
            const bool skip = (record->m_nState == kOvkNStateQueued && record->m_nSourceKind == 0) ||
                              record->m_nState == kOvkNStateFailed;
            // A picture that matches the box in either direction is large enough, since one of
            // another shape fills only one side. In a 200 by 140 box, 200 by 112 is kept, while
            // 100 by 70 is asked for again.
            const bool want = record->m_nQuality < 2 ||
                              (t.right - t.left != box.Width() && t.bottom - t.top != box.Height());
            UnlockRecord();
            if (skip)
                continue;
            if (want)
                RequestThumbnail(record, 2, 2, TRUE);
            else if (m_hWnd != nullptr)
                InvalidateRect(GetFilenameRect(i), FALSE);
        }
    }
    m_pThumbThread->m_nDefaultLevel = mode == 1 ? 1 : 2;
}

int OvkNThumbnailWnd2::IsValidFile(CString path)
{
    CString target = path;
    // A shortcut is judged by its target, so a link to a picture is accepted like the picture
    // itself.
    if (OvkYBase::MakeLower(OvkNGetFileExt(path, false).c_str()) == "lnk")
        target = OvkNGetLinkTarget(path);
    return IsImageFile(target, m_pReaderAccess);
}

void OvkNThumbnailWnd2::RefreshThumbnail(OvkNFileData* record)
{
    const int i = IndexOf(record);
    if (i < 0)
        return;
    // Both ends of the visible range count. With 10 to 20 on screen, item 20 is requested with 4
    // and item 21 with 3.
    const bool visible = i >= m_nTopIndex && i <= m_nBottomIndex;
    RequestThumbnail(record, visible ? 4 : 3, m_nThumbnailMode == 0 ? 2 : 0, TRUE);
}

// ---- window creation and destruction

int OvkNThumbnailWnd2::OnCreate(LPCREATESTRUCTA cs)
{
    if (CWnd::OnCreate(cs) == -1 || OnCreateBase() == -1)
        return -1;
    if (m_bWindowToolTips)
        EnableToolTips(TRUE);
    m_dropTarget.owner = this;
    m_dropTarget.Register(this);
    // The callbacks capture nothing and so convert to plain function pointers; the window comes
    // back to them through owner, which must be set to this object.
    m_dropTarget.dragOverProc = [](void* owner, int x, int y) -> DROPEFFECT {
        return static_cast<OvkNThumbnailWnd2*>(owner)->GetDropEffectAt(x, y);
    };
    m_dropTarget.targetFolderProc = [](void* owner, int x, int y, IShellFolder** folder, LPITEMIDLIST* pidl) {
        return static_cast<OvkNThumbnailWnd2*>(owner)->GetDropFolderAt(x, y, folder, pidl);
    };
    m_dropTarget.fileCheckProc = [](void* owner, CString path) -> BOOL {
        return static_cast<OvkNThumbnailWnd2*>(owner)->IsValidFile(path);
    };
    m_dropTarget.leaveProc = [](void* owner) { static_cast<OvkNThumbnailWnd2*>(owner)->EndSelectionOperation(); };
    m_dropTarget.enterProc = [](void* owner) { static_cast<OvkNThumbnailWnd2*>(owner)->BeginSelectionOperation(); };
    // Read once, here: setting m_bDropCallback after the window exists does not install the
    // callback.
    if (m_bDropCallback)
        m_dropTarget.dropProc = [](void* owner, DROPEFFECT dropDefault, DROPEFFECT dropList, int x, int y,
                                   CStringArray* files, COleDataObject* data, DWORD keyState) -> DROPEFFECT {
            return static_cast<OvkNThumbnailWnd2*>(owner)->DropFiles(dropDefault, dropList, CPoint(x, y), files, data,
                                                                     keyState);
        };
    m_editRename.Create(0, 0, 100, 100, "", this, kOvkNRenameEditId);
    if (m_bWindowToolTips)
        m_editRename.EnableToolTips(TRUE);
    if (m_pThumbThread != nullptr)
        m_pThumbThread->m_bAutoCorrect = m_bAutoCorrect;
    // The scroll layout follows the styles passed to CreateGrid, not later changes of the window
    // style.
    m_bVScrollLayout = (cs->style & WS_VSCROLL) != 0;
    m_bHScrollLayout = (cs->style & WS_HSCROLL) != 0;
    m_imageList.Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 10);
    m_imageList.SetBkColor(0xFFFFFF);
    return 0;
}

void OvkNThumbnailWnd2::OnDestroy()
{
    // The sources of new notifications are stopped first, while the window and its resources still
    // exist.
    StopFolderWatch(TRUE);
    if (m_pThumbThread == m_pOwnThread)
        StopThumbnails();
    if (m_nTypeAheadTimer != 0) {
        KillTimer(kOvkNTypeAheadTimer);
        m_nTypeAheadTimer = 0;
    }
    // Revoking needs the window handle, so it precedes the base handler.
    m_dropTarget.Revoke();
    m_imageList.DeleteImageList();
    m_arrIconMap.clear();
    // Made again at the next draw: the section they live in may go before
    // this object does.
    DeleteDrawBuffers();
    OvkNFileWnd::OnDestroy();
}

BOOL OvkNThumbnailWnd2::OnEraseBkgnd(CDC*)
{
    // Reporting the background as erased avoids flicker, but painting has to cover the whole
    // client area itself.
    return TRUE;
}

// ---- notifications

void OvkNThumbnailWnd2::ApplyUpdateOrDefer()
{
    OvkZSemaphore::LockByte(&m_lockUpdate);
    // The test and the deferred flag share one hold of the lock, so the state cannot change
    // between them for code that takes the same lock. The update itself runs after the release, as
    // it may take long.
    const bool now = m_nUpdateLock == 0 && m_bUpdateEnabled;
    if (!now)
        m_bUpdateDeferred = 1;
    OvkZSemaphore::UnlockByte(&m_lockUpdate);
    if (now)
        UpdateImageFiles(FALSE);
}

BOOL OvkNThumbnailWnd2::LockUpdate(BOOL release, int mode)
{
    // The base class does the counting and returns nonzero when an update is due; it is then
    // carried out here at once.
    const BOOL due = OvkNFileWnd::LockUpdate(release, mode);
    if (due)
        UpdateImageFiles(FALSE);
    return due;
}

LRESULT OvkNThumbnailWnd2::OnRDNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNNotifyThumbDone:
    case kOvkNNotifyThumbFailed:
        // For the codes that concern one file, data is the address of its record.
        OnThumbnailReport(reinterpret_cast<OvkNFileData*>(data));
        break;
    case kOvkNNotifyThumbBatch:
        OnThumbnailBatch();
        break;
    case kOvkNNotifyChanged:
        ApplyUpdateOrDefer();
        break;
    case kOvkNNotifyRenamed:
        // The file operation is closed before the rename, and also when data is zero and no new
        // name came. The name goes to the item at m_nPressIndex.
        EndFileOperation(4);
        if (data != 0)
            RenameItem(m_nPressIndex, CString(reinterpret_cast<const char*>(data)));
        break;
    case kOvkNNotifyQueueEnded:
        OnQueueFinished();
        break;
    case kOvkNNotifyRefresh:
        UpdateImageFiles(FALSE);
        break;
    case kOvkNNotifyPriority:
        SetPriorities(data != 0);
        break;
    case kOvkNNotifyReplaceThumb:
        ReplaceThumbnail(reinterpret_cast<OvkNFileData*>(data));
        break;
    case kOvkNNotifyOpBeginData:
        PauseAll(TRUE);
        break;
    case kOvkNNotifyOpEndData:
        ResumeAll();
        break;
    case kOvkNNotifyFileTouched: {
        // The record may have left since the post: only a listed one counts.
        OvkNFileData* record = reinterpret_cast<OvkNFileData*>(data);
        if (IndexOf(record) >= 0)
            RefreshThumbnail(record);
        break;
    }
    case kOvkNNotifyStopWatch:
        StopFolderWatch(TRUE);
        break;
    case kOvkNNotifyStartWatch:
        StartFolderWatch();
        break;
    case kOvkNNotifyRenameAgain:
        BeginRename();
        break;
    default:
        break;
    }
    // Reached by every code, including those handled above and those unknown to the switch, so its
    // result is what the sender receives.
    return OnOwnNotify(code, data);
}

void OvkNThumbnailWnd2::SetPriorities(BOOL normal)
{
    // Without m_bPriorityControl thread priorities are left alone. Otherwise the worker and the
    // folder watch are moved together, below normal when normal is zero.
    if (!m_bPriorityControl)
        return;
    const int p = normal ? THREAD_PRIORITY_NORMAL : THREAD_PRIORITY_BELOW_NORMAL;
    if (m_pThumbThread != nullptr)
        m_pThumbThread->SetPriority(p);
    m_threadFolderWatch.SetPriority(p);
    ::Sleep(0);
}
