// The file-window base: the shown folder in its forms, the update lock
// that file operations hold, the folder's image-info file (closed 5 s after
// its last use), the clipboard-viewer chain and the right-button drop menu.
#include "OvkNThumbnailWnd2.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNImageMgr.h"
#include "OvkNShellItem.h"
#include "OvkXImageInfo.h"
#include "OvkYBase.h"

#include <shlobj.h>

namespace {

int g_dropMenuAnswer = -1;

// The drop menu's texts (Shift-JIS): move here, copy here, create a
// shortcut here, cancel.
const char kMoveHere[] = "\x82\xb1\x82\xb1\x82\xc9\x88\xda\x93\xae(&M)";
const char kCopyHere[] = "\x82\xb1\x82\xb1\x82\xc9\xba\xcb\xdf\xb0(&C)";
const char kLinkHere[] = "\xbc\xae\xb0\xc4\xb6\xaf\xc4\x82\xf0\x82\xb1\x82\xb1\x82\xc9\x8d\xec\x90\xac(&S)";
const char kCancel[] = "\xb7\xac\xdd\xbe\xd9";

}  // namespace

BEGIN_MESSAGE_MAP(OvkNFileWnd, CWnd)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_DRAWCLIPBOARD, OnDrawClipboard)
ON_MESSAGE(WM_CHANGECBCHAIN, OnChangeCbChain)
END_MESSAGE_MAP()

OvkNFileWnd::OvkNFileWnd() = default;

OvkNFileWnd::~OvkNFileWnd()
{
    if (m_pImageInfo != nullptr) {
        (void)OvkXImageManagerIO::Close(m_pImageInfo, m_bInfoChanged && m_bInfoSave, false);
        m_pImageInfo = nullptr;
    }
}

void OvkNFileWnd::SetDropMenuAnswer(int command)
{
    g_dropMenuAnswer = command;
}

int OvkNFileWnd::OnCreateBase()
{
    m_strDesktop = OvkNGetSpecialFolderPath(m_hWnd, CSIDL_DESKTOP);
    m_strDesktopDir = OvkYBase::MakeLower(OvkNGetSpecialFolderPath(m_hWnd, CSIDL_DESKTOPDIRECTORY));
    return 0;
}

BOOL OvkNFileWnd::SetFolderName(CString path, BOOL force)
{
    // The stored form (trimmed, lower-cased) is compared byte for byte, so
    // the same folder given in another case or with a separator is no change.
    const CString folder = OvkYBase::MakeLower(OvkNTrimPathSeparator(path).c_str());
    if (!force && folder == m_strFolder)
        return FALSE;
    CloseImageInfo();
    m_strFolder = folder;
    m_strFolderSlash = m_strFolder + "\\";
    m_strFolderRoot = m_strFolder;
    if (!m_strFolder.IsEmpty() && m_strFolder[m_strFolder.GetLength() - 1] == ':')
        m_strFolderRoot += "\\";
    m_bHasImageInfo = !m_strFolder.IsEmpty() && OvkNHasImageInfoFile(m_strFolder, false);
    m_dwDriveKind = static_cast<DWORD>(OvkNGetDriveKind(m_strFolderRoot, nullptr));
    m_bInfoCreatable = (m_dwDriveKind & 0x5A) == 0;
    m_strFolderRootOf = OvkNGetRoot(m_strFolder).c_str();
    return TRUE;
}

BOOL OvkNFileWnd::GetFileStatus(const CString& path, CFileStatus* status)
{
    return status != nullptr && OvkNGetFileStatus(path, status);
}

BOOL OvkNFileWnd::LockUpdate(BOOL release, int mode)
{
    OvkZSemaphore::LockByte(&m_lockUpdate);
    BOOL due = FALSE;
    if (!release) {
        if (mode == 1)
            m_bUpdateEnabled = 0;
        else
            ++m_nUpdateLock;
    } else {
        if (mode == 1)
            m_bUpdateEnabled = 1;
        else if (m_nUpdateLock > 0)
            --m_nUpdateLock;
        if (m_nUpdateLock == 0 && m_bUpdateEnabled && m_bUpdateDeferred) {
            m_bUpdateDeferred = 0;
            due = TRUE;
        }
    }
    OvkZSemaphore::UnlockByte(&m_lockUpdate);
    return due;
}

void OvkNFileWnd::BeginFileOperation(LPARAM data)
{
    LockUpdate(FALSE, 0);
    const UINT message = OvkNGetNotifyMessage();
    if (HWND parent = ::GetParent(m_hWnd)) {
        ::SendMessageA(parent, message, 18, 0);
        ::SendMessageA(parent, message, 38, data);
    }
}

BOOL OvkNFileWnd::EndFileOperation(LPARAM data)
{
    const UINT message = OvkNGetNotifyMessage();
    if (HWND parent = ::GetParent(m_hWnd)) {
        ::SendMessageA(parent, message, 39, data);
        ::SendMessageA(parent, message, 19, 0);
    }
    return LockUpdate(TRUE, 0);
}

BOOL OvkNFileWnd::OnShellCommand(const CString& verb, BOOL success)
{
    if (success && (verb == "cut" || verb == "copy")) {
        m_hWndClipOwner = ::GetClipboardOwner();
        m_bCutPending = verb == "cut";
    }
    if (verb == "cut" && success)
        SetCutMarks(TRUE);
    else if (verb == "paste" || verb == "copy" || verb == "cut")
        SetCutMarks(FALSE);
    return verb == "paste" || verb == "delete";
}

void OvkNFileWnd::OnClipboardChanged()
{
    if (m_hWndNextViewer != nullptr)
        ::SendMessageA(m_hWndNextViewer, WM_DRAWCLIPBOARD, 0, 0);
}

BOOL OvkNFileWnd::OpenImageInfo(BOOL force)
{
    if (!m_bImageInfoEnabled || m_pImageInfo != nullptr)
        return m_pImageInfo != nullptr;
    if (!force && !m_bHasImageInfo && !m_bInfoCreatable)
        return FALSE;
    m_pImageInfo = OvkXImageManagerIO::OpenForWriting(m_strFolderSlash);
    if (m_pImageInfo == nullptr)
        return FALSE;
    m_bInfoChanged = 0;
    m_bHasImageInfo = 1;
    StartInfoTimer();
    return TRUE;
}

void OvkNFileWnd::CloseImageInfo()
{
    if (m_pImageInfo == nullptr)
        return;
    // A failed close keeps the file open and changed: the next close tries
    // again.
    const int result = OvkXImageManagerIO::Close(m_pImageInfo, m_bInfoChanged && m_bInfoSave, false);
    if (result == 0) {
        m_bInfoChanged = 0;
        m_pImageInfo = nullptr;
    }
}

void OvkNFileWnd::StartInfoTimer()
{
    StopInfoTimer();
    if (m_hWnd == nullptr)
        return;
    if (SetTimer(kOvkNInfoTimer, 5000) == kOvkNInfoTimer)
        m_bInfoTimer = 1;
    else
        KillTimer(kOvkNInfoTimer);
}

void OvkNFileWnd::StopInfoTimer()
{
    if (m_bInfoTimer && m_hWnd != nullptr)
        KillTimer(kOvkNInfoTimer);
    m_bInfoTimer = 0;
}

int OvkNFileWnd::DropMenu(int defaultCommand, DWORD effects, CPoint point, const CStringArray& files, DWORD keyState)
{
    int command = defaultCommand;
    if (keyState & MK_RBUTTON) {
        HMENU menu = ::CreatePopupMenu();
        if (menu == nullptr)
            return 0;
        if (effects & DROPEFFECT_MOVE)
            ::AppendMenuA(menu, MF_STRING, 2, kMoveHere);
        if (effects & DROPEFFECT_COPY)
            ::AppendMenuA(menu, MF_STRING, 1, kCopyHere);
        if (effects & DROPEFFECT_LINK)
            ::AppendMenuA(menu, MF_STRING, 4, kLinkHere);
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(menu, MF_STRING, 0, kCancel);
        ::SetMenuDefaultItem(menu, static_cast<UINT>(defaultCommand), FALSE);
        if (g_dropMenuAnswer >= 0) {
            command = g_dropMenuAnswer;
        } else {
            CPoint screen = point;
            ClientToScreen(&screen);
            command = static_cast<int>(
                ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr));
        }
        ::DestroyMenu(menu);
    }
    if (command == 0)
        return 0;
    m_nDropCommand = command;
    m_arrDropFiles.RemoveAll();
    for (int i = 0; i < files.GetSize(); ++i)
        m_arrDropFiles.Add(files[i]);
    m_strDropFolder = GetFolderPath(point);
    m_bDropPending = 1;
    PostMessage(OvkNGetNotifyMessage(), kOvkNNotifyDropPending, 0);
    return command;
}

int OvkNFileWnd::PerformPendingDrop()
{
    int result = 0;
    if (m_bDropPending && m_arrDropFiles.GetSize() > 0) {
        BeginFileOperation(4);
        if (m_bImageInfoEnabled) {
            StopInfoTimer();
            OpenImageInfo(FALSE);
        }
        result = OvkNImageMgr::FileOperation(m_hWnd, m_arrDropFiles, m_strDropFolder, m_nDropCommand, nullptr, nullptr);
        if (m_bImageInfoEnabled)
            StartInfoTimer();
        EndFileOperation(4);
    }
    m_bDropPending = 0;
    m_arrDropFiles.RemoveAll();
    return result;
}

LRESULT OvkNFileWnd::OnOwnNotify(WPARAM code, LPARAM data)
{
    switch (code) {
    case kOvkNNotifyUpdateLock:
        return LockUpdate(static_cast<BOOL>(data), 0);
    case kOvkNNotifyDropPending:
        return PerformPendingDrop();
    case kOvkNNotifyCloseInfo:
        CloseImageInfo();
        return 0;
    default:
        return 0;
    }
}

void OvkNFileWnd::OnDestroy()
{
    StopInfoTimer();
    CloseImageInfo();
    if (m_bClipboardViewer) {
        ::ChangeClipboardChain(m_hWnd, m_hWndNextViewer);
        m_bClipboardViewer = 0;
    }
    m_hWndNextViewer = nullptr;
    CWnd::OnDestroy();
}

void OvkNFileWnd::OnTimer(UINT_PTR id)
{
    if (id == kOvkNInfoTimer) {
        StopInfoTimer();
        CloseImageInfo();
    }
    CWnd::OnTimer(id);
}

LRESULT OvkNFileWnd::OnDrawClipboard(WPARAM, LPARAM)
{
    OnClipboardChanged();
    return 0;
}

LRESULT OvkNFileWnd::OnChangeCbChain(WPARAM removed, LPARAM next)
{
    if (reinterpret_cast<HWND>(removed) == m_hWndNextViewer)
        m_hWndNextViewer = reinterpret_cast<HWND>(next);
    else if (m_hWndNextViewer != nullptr)
        ::SendMessageA(m_hWndNextViewer, WM_CHANGECBCHAIN, removed, next);
    return 0;
}
