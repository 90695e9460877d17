// The earlier thumbnail grid: the later grid's code with the earlier
// behaviour switched on through its option bytes, the update and entry
// rules of a grid of paths, the notifications it handles (67 is not one of
// them), and the hover tips in a pop-up window of its own.
//
// Mouse state: the later grid's states are kept; the earlier three-valued
// state is read from them (armed = any press state, 8 = dragging).
#include "OvkNThumbnailWnd.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNShellItem.h"
#include "OvkNThumbThread.h"
#include "OvkNThumbnailCache.h"

#include <new>
#include <shlobj.h>
#include <string>

namespace {
namespace ovkn_thumbnail_wnd {

UINT g_notifyMessage = OvkNGetNotifyMessage();

// Updates running in the windows of this class (interface thread only),
// counted apart from the later grid's.
int g_earlierUpdateNesting = 0;

}  // namespace ovkn_thumbnail_wnd
}  // namespace

BEGIN_MESSAGE_MAP(OvkNThumbnailWnd, OvkNThumbnailWnd2)
ON_REGISTERED_MESSAGE(ovkn_thumbnail_wnd::g_notifyMessage, OnRDNotify)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_RBUTTONDBLCLK, OnRButtonDblClkDefault)
END_MESSAGE_MAP()

OvkNThumbnailWnd::OvkNThumbnailWnd() : OvkNThumbnailWnd2(2)
{
    m_dwStyle = 1;
    m_dwNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME;
    m_bToggleOnPress = 1;
    m_bAnyPressArms = 1;
    m_bWindowToolTips = 0;
    m_bTipEveryRecord = 1;
    m_bKeepFailedThumbnail = 1;
    m_bEarlierRequests = 1;
    m_bEarlierFileRules = 1;
    m_bNetworkQuery = 0;
    m_bBindItemMenuFolder = 1;
    m_bUpdateAfterNew = 0;
    m_bIconFailureIsZero = 1;
    m_bRenameByFileOperation = 1;
    m_bOpenFolderByPath = 1;
}

OvkNThumbnailWnd::~OvkNThumbnailWnd()
{
    // The window goes while this class's handlers still run.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
    if (m_wndToolTip.m_hWnd != nullptr && ::IsWindow(m_wndToolTip.m_hWnd))
        m_wndToolTip.DestroyWindow();
}

// ---- records and the file list

OvkNFileData* OvkNThumbnailWnd::CreateFileData()
{
    return new (std::nothrow) OvkNFileData;
}

void OvkNThumbnailWnd::DeleteOvkNFileData(OvkNFileData* record)
{
    delete record;
}

CString OvkNThumbnailWnd::GetFileKindText(OvkNFileData* record)
{
    return OvkNFileData::GetFileKindText(record, m_pReaderAccess, m_pProgress, FALSE, nullptr);
}

OvkNFileData* OvkNThumbnailWnd::AddFiles(CString name, CString path, CString listedPath)
{
    return OvkNThumbnailWnd2::AddFiles(name, path, listedPath, 0);
}

OvkNFileData* OvkNThumbnailWnd::AddFiles(CString name, CString path, CString listedPath, DWORD)
{
    return AddFiles(name, path, listedPath);
}

void OvkNThumbnailWnd::UpdateImageFiles(int)
{
    UpdateImageFiles();
}

void OvkNThumbnailWnd::UpdateImageFiles()
{
    using namespace ovkn_thumbnail_wnd;
    if (++g_earlierUpdateNesting > 1)
        return;
    // Without a folder the merge would list the current directory.
    if (m_bShellEnum || m_strFolder.IsEmpty()) {
        --g_earlierUpdateNesting;
        return;
    }
    // The shell identity is made again from the path; a folder that is gone
    // shows through the checks of its items.
    LockRecord();
    (void)m_folderUpdate.Clear();
    UnlockRecord();
    CString path = m_strFolder;
    if (m_bDesktopFolder)
        path = m_strDesktopDir;
    else if (path.GetLength() == 2 && path[1] == ':')
        path = m_strFolderSlash;
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    LPITEMIDLIST full = nullptr;
    if (!path.IsEmpty()) {
        if (!OvkNBindToParent(m_hWnd, path, nullptr, &parent, &child)) {
            if (parent != nullptr)
                parent->Release();
            OvkNFreePidl(child, nullptr);
            parent = nullptr;
            child = nullptr;
        }
        if (m_bDesktopFolder) {
            if (FAILED(::SHGetSpecialFolderLocation(m_hWnd, CSIDL_DESKTOP, &full)))
                full = nullptr;
        } else {
            full = OvkNParseDisplayName(m_hWnd, path, nullptr, nullptr, nullptr);
        }
    }
    LockRecord();
    m_folderUpdate.m_pParentFolder = parent;
    m_folderUpdate.m_pidlRelative = child;
    m_folderUpdate.m_pidlFull = full;
    m_folderUpdate.m_strPath = path;
    UnlockRecord();
    MergeFolderContents(FALSE, &g_earlierUpdateNesting);
}

// ---- creation and destruction

int OvkNThumbnailWnd::OnCreate(LPCREATESTRUCTA cs)
{
    if (OvkNThumbnailWnd2::OnCreate(cs) == -1)
        return -1;
    // Icons of non-pictures in 16-bit colour with a mask, no background.
    m_imageList.DeleteImageList();
    m_imageList.Create(32, 32, ILC_COLOR16 | ILC_MASK, 0, 10);
    m_arrIconMap.clear();
    m_dropTarget.targetFolderProc = [](void* owner, int, int, IShellFolder** folder, LPITEMIDLIST* pidl) {
        return static_cast<OvkNThumbnailWnd*>(owner)->GetShownDropFolder(folder, pidl);
    };
    m_wndToolTip.Create(this, CRect(0, 0, 0, 0), "", WS_POPUP);
    return 0;
}

void OvkNThumbnailWnd::OnDestroy()
{
    KillToolTipTimer();
    HideToolTip(TRUE);
    OvkNThumbnailWnd2::OnDestroy();
}

// ---- notifications

LRESULT OvkNThumbnailWnd::OnRDNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNNotifyThumbDone:
    case kOvkNNotifyThumbFailed:
        OnThumbnailReport(reinterpret_cast<OvkNFileData*>(data));
        break;
    case kOvkNNotifyChanged:
        ApplyUpdateOrDefer();
        break;
    case kOvkNNotifyRenamed:
        EndFileOperation(4);
        if (data != 0) {
            RenameItem(m_nPressIndex, CString(reinterpret_cast<const char*>(data)));
            // A failed rename opened the edit again inside this notification.
            m_bEditReopened = m_editRename.m_hWnd != nullptr && m_editRename.IsWindowVisible();
        }
        break;
    case OvkNEditWnd::kCodeClosed:
        // The edit gave the focus to the grid after its report: a reopened
        // edit takes it back.
        if (m_bEditReopened && m_editRename.m_hWnd != nullptr && m_editRename.IsWindowVisible())
            m_editRename.SetFocus();
        m_bEditReopened = 0;
        break;
    case kOvkNNotifyQueueEnded:
        OnQueueFinished();
        break;
    case kOvkNNotifyRefresh:
        // From scratch: the shell identity is forgotten and the folder listed.
        SetFolder(m_strFolder, 1, TRUE);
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
    case kOvkNNotifyFileTouched:
        OnFileTouched(reinterpret_cast<OvkNFileData*>(data));
        break;
    case kOvkNNotifyStopWatch:
        StopFolderWatch(TRUE);
        break;
    case kOvkNNotifyStartWatch:
        StartFolderWatch();
        break;
    default:
        // 67 among them: a failed rename has reopened its edit already.
        break;
    }
    return OnOwnNotify(code, data);
}

void OvkNThumbnailWnd::OnFileTouched(OvkNFileData* record)
{
    // The record may have left since the post: only a listed one counts.
    if (IndexOf(record) < 0)
        return;
    LockRecord();
    const CString path = record->m_strPath;
    UnlockRecord();
    std::string entry;
    const int found = m_bImageInfo ? OvkXThumbnailServer::Lookup(&entry, path, -1, false, false)
                                   : OvkNThumbnailCache::Lookup(&entry, path, -1, false, false);
    if (found != 0 && !(m_bInternalKinds && OvkNIsInternalImageFile(OvkNGetFileExt(path, false).c_str())))
        return;
    RefreshThumbnail(record);
}

// ---- mouse

int OvkNThumbnailWnd::GetMouseState() const
{
    if (m_nMouseState == 8)
        return 1;
    return IsPressArmed() ? 0 : -1;
}

void OvkNThumbnailWnd::OnLButtonDown(UINT keys, CPoint point)
{
    // The pressed item shows no tip until the mouse has left it.
    m_nTipItem = HitTest(point, FALSE);
    OvkNThumbnailWnd2::OnLButtonDown(keys, point);
}

void OvkNThumbnailWnd::OnRButtonDown(UINT keys, CPoint point)
{
    m_nTipItem = HitTest(point, FALSE);
    OvkNThumbnailWnd2::OnRButtonDown(keys, point);
}

void OvkNThumbnailWnd::OnLButtonUp(UINT keys, CPoint point)
{
    m_nTipItem = HitTest(point, FALSE);
    OvkNThumbnailWnd2::OnLButtonUp(keys, point);
}

void OvkNThumbnailWnd::OnRButtonUp(UINT keys, CPoint point)
{
    m_nTipItem = HitTest(point, FALSE);
    OvkNThumbnailWnd2::OnRButtonUp(keys, point);
}

LRESULT OvkNThumbnailWnd::OnRButtonDblClkDefault(WPARAM, LPARAM)
{
    // The second press of a right double click gets default processing only.
    return Default();
}

void OvkNThumbnailWnd::OnMouseMove(UINT keys, CPoint point)
{
    if (m_nBandMode != -1 || IsPressArmed()) {
        OvkNThumbnailWnd2::OnMouseMove(keys, point);
        return;
    }
    TrackHover(keys, point);
}

void OvkNThumbnailWnd::TrackHover(UINT keys, CPoint point)
{
    if ((keys & (MK_LBUTTON | MK_RBUTTON)) || !m_bTipsEnabled)
        return;
    if (m_nTipItem == -1) {
        const int a = HitTest(point, FALSE);
        if (a == -1) {
            if (m_nTipCandidate == -1)
                m_nTipDelay = 500;
            return;
        }
        m_nTipCandidate = a;
    } else {
        m_nTipCandidate = -1;
        if (m_nTipItem < GetFileCount() && GetItemRect(m_nTipItem).PtInRect(point))
            return;
        m_nTipItem = -1;
        m_nTipCandidate = HitTest(point, FALSE);
        if (m_nTipCandidate == -1)
            return;
        m_nTipDelay = 100;
    }
    KillToolTipTimer();
    const UINT_PTR timer = SetTimer(kOvkNTipTimer, static_cast<UINT>(m_nTipDelay), nullptr);
    if (timer != kOvkNTipTimer) {
        // Another identifier: that timer goes and no tip follows this hover.
        if (timer != 0)
            KillTimer(timer);
        return;
    }
    m_bTipTimer = 1;
}

void OvkNThumbnailWnd::OnTimer(UINT_PTR id)
{
    if (id != kOvkNTipTimer) {
        OvkNThumbnailWnd2::OnTimer(id);
        return;
    }
    KillToolTipTimer();
    if (m_nTipCandidate != -1 && m_bTipsEnabled && m_nBandMode == -1)
        ShowToolTip();
    m_nTipCandidate = -1;
}

// ---- tips

void OvkNThumbnailWnd::ShowToolTip()
{
    if (GetFileCount() == 0 || m_hWnd == nullptr)
        return;
    POINT cursor;
    if (!::GetCursorPos(&cursor))
        return;
    ScreenToClient(&cursor);
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(cursor))
        return;
    int a = -1;
    if (m_nTopIndex >= 0) {
        for (int i = m_nTopIndex; i <= m_nBottomIndex && i < GetFileCount(); ++i) {
            if (GetItemRect(i).PtInRect(cursor)) {
                a = i;
                break;
            }
        }
    }
    if (a == m_nTipItem)
        return;
    if (m_nTipItem != -1)
        HideToolTip(TRUE);
    m_nTipItem = a;
    if (a == -1)
        return;
    m_strToolTip = GetToolTipText(a);
    CRect hot = GetItemRect(a);
    ClientToScreen(&hot);
    POINT screen = cursor;
    ClientToScreen(&screen);
    m_wndToolTip.ShowTip(m_strToolTip, screen, hot, 5000, FALSE);
}

void OvkNThumbnailWnd::HideToolTip(BOOL reset)
{
    if (m_wndToolTip.m_hWnd != nullptr)
        m_wndToolTip.HideTip();
    if (reset)
        m_nTipItem = -1;
}

void OvkNThumbnailWnd::KillToolTipTimer()
{
    if (!m_bTipTimer)
        return;
    m_bTipTimer = 0;
    if (m_hWnd != nullptr)
        KillTimer(kOvkNTipTimer);
}

INT_PTR OvkNThumbnailWnd::OnToolHitTest(CPoint point, TOOLINFOA* info) const
{
    // No tool for an item: the tips are this window's own.
    return CWnd::OnToolHitTest(point, info);
}

BOOL OvkNThumbnailWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXTA) {
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        m_strToolTip = GetToolTipText(static_cast<int>(static_cast<INT_PTR>(header->idFrom)));
        info->lpszText = const_cast<char*>(static_cast<const char*>(m_strToolTip));
        if (result != nullptr)
            *result = 0;
        return TRUE;
    }
    return OvkNThumbnailWnd2::OnNotify(wParam, lParam, result);
}

// ---- operations around which no tip is offered

int OvkNThumbnailWnd::Scroll(int pos)
{
    HideToolTip(TRUE);
    return OvkNThumbnailWnd2::Scroll(pos);
}

int OvkNThumbnailWnd::ScrollHorz(int pos)
{
    HideToolTip(TRUE);
    return OvkNThumbnailWnd2::ScrollHorz(pos);
}

void OvkNThumbnailWnd::PopupMenu(int index, CPoint point)
{
    m_bTipsEnabled = 0;
    OvkNThumbnailWnd2::PopupMenu(index, point);
    m_bTipsEnabled = 1;
}

int OvkNThumbnailWnd::BeginDrag()
{
    m_bTipsEnabled = 0;
    KillToolTipTimer();
    HideToolTip(TRUE);
    const int result = OvkNThumbnailWnd2::BeginDrag();
    m_bTipsEnabled = 1;
    return result;
}

// ---- dropping

DWORD OvkNThumbnailWnd::GetDropEffectAt(int x, int y)
{
    // Nothing of this window is dropped onto itself, folder items included.
    if (m_nMouseState == 8 || m_bNoDrop || m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    return client.PtInRect(CPoint(x, y)) ? 7 : 0;
}

CString OvkNThumbnailWnd::GetShownDropFolder(IShellFolder** folder, LPITEMIDLIST* pidl)
{
    LockRecord();
    if (folder != nullptr) {
        *folder = m_folderUpdate.m_pParentFolder;
        if (*folder != nullptr)
            (*folder)->AddRef();
    }
    if (pidl != nullptr)
        // A whole copy from the shell allocator (the drop frees it so).
        *pidl = m_folderUpdate.m_pidlRelative != nullptr ? ::ILClone(m_folderUpdate.m_pidlRelative) : nullptr;
    UnlockRecord();
    return GetFolderPath();
}
