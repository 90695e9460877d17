// The file-window base: the shown folder in its forms, the update lock
// that file operations hold, the folder's image-info file (closed 5 s after
// its last use), the clipboard-viewer chain and the right-button drop menu.
#include "OvkNThumbnailWnd2.h"

#include "OvkFImage.h"
#include "OvkNAlbum.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNImageMgr.h"
#include "OvkNMenu.h"
#include "OvkNShellItem.h"
#include "OvkXImage.h"
#include "OvkXImageInfo.h"
#include "OvkYBase.h"

#include <shlobj.h>

#include <cstring>
#include <memory>

namespace {
namespace ovkn_file_wnd {

// Below zero, DropMenu asks the user; zero or above is taken as the chosen command without showing
// the popup. The value is shared by the whole process, not kept per window.
int g_dropMenuAnswer = -1;

// The drop menu's texts (Shift-JIS): move here, copy here, create a
// shortcut here, cancel.
const char kMoveHere[] = "\x82\xb1\x82\xb1\x82\xc9\x88\xda\x93\xae(&M)";
const char kCopyHere[] = "\x82\xb1\x82\xb1\x82\xc9\xba\xcb\xdf\xb0(&C)";
const char kLinkHere[] = "\xbc\xae\xb0\xc4\xb6\xaf\xc4\x82\xf0\x82\xb1\x82\xb1\x82\xc9\x8d\xec\x90\xac(&S)";
const char kCancel[] = "\xb7\xac\xdd\xbe\xd9";

}  // namespace ovkn_file_wnd
}  // namespace

BEGIN_MESSAGE_MAP(OvkNFileWnd, CWnd)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_DRAWCLIPBOARD, OnDrawClipboard)
ON_MESSAGE(WM_CHANGECBCHAIN, OnChangeCbChain)
END_MESSAGE_MAP()

OvkNFileWnd::OvkNFileWnd() = default;

// Catches what OnDestroy left behind, such as an image-info file whose close failed there. The
// result is dropped, since no later close can try again.
OvkNFileWnd::~OvkNFileWnd()
{
    if (m_pImageInfo != nullptr) {
        (void)OvkXImageManagerIO::Close(m_pImageInfo, m_bInfoChanged && m_bInfoSave, false);
        m_pImageInfo = nullptr;
    }
    if (m_pidlDesktopMenu != nullptr) {
        IMalloc* allocator = nullptr;
        OvkNFreePidl(m_pidlDesktopMenu, &allocator);
        if (allocator != nullptr)
            allocator->Release();
    }
}

void OvkNFileWnd::SetDropMenuAnswer(int command)
{
    using namespace ovkn_file_wnd;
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
    // The argument is brought to the stored form (trimmed, lower-cased)
    // before the byte comparison: the shell and the tree hand the folder in
    // its own case and often with a trailing separator, and a comparison of
    // that text with the lower-cased m_strFolder would never match, so
    // showing the shown folder again would list it anew (its thumbnails
    // queued again, the selection and scroll position lost).
    const CString folder = OvkYBase::MakeLower(OvkNTrimPathSeparator(path).c_str());
    if (!force && folder == m_strFolder)
        return FALSE;
    CloseImageInfo();
    m_strFolder = folder;
    // With "c:\pics" this gives "c:\pics\", ready for a file name, while m_strFolderRoot stays
    // "c:\pics". A bare drive "c:" becomes "c:\" in both, because Windows reads "c:" as the
    // current directory on that drive.
    m_strFolderSlash = m_strFolder + "\\";
    m_strFolderRoot = m_strFolder;
    if (!m_strFolder.IsEmpty() && m_strFolder[m_strFolder.GetLength() - 1] == ':')
        m_strFolderRoot += "\\";
    m_bHasImageInfo = !m_strFolder.IsEmpty() && OvkNHasImageInfoFile(m_strFolder, false);
    m_dwDriveKind = static_cast<DWORD>(OvkNGetDriveKind(m_strFolderRoot, nullptr));
    // Any of the bits 0x40, 0x10, 0x08 and 0x02 in the drive kind bars making a new image-info
    // file: a kind of 0x04 leaves 0 and allows it, 0x10 does not.
    m_bInfoCreatable = (m_dwDriveKind & 0x5A) == 0;
    m_strFolderRootOf = OvkNGetRoot(m_strFolder).c_str();
    return TRUE;
}

BOOL OvkNFileWnd::GetFileStatus(const CString& path, CFileStatus* status)
{
    return status != nullptr && OvkNGetFileStatus(path, status);
}

// Keeps two independent gates: mode 1 switches a plain flag, other modes count nested locks. TRUE
// comes back when a release finds both gates open and an update was held off meanwhile. With two
// locks and one deferred update, the first release leaves the count at 1 and gives FALSE, the
// second brings it to 0 and gives TRUE.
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
            // Cleared under the byte lock, so a deferred update is reported once even when two
            // threads release together.
            m_bUpdateDeferred = 0;
            due = TRUE;
        }
    }
    OvkZSemaphore::UnlockByte(&m_lockUpdate);
    return due;
}

// The update lock is taken before the parent hears of the operation, so a refresh set off by the
// two sends already finds it held. Each call needs one EndFileOperation or an equal release;
// otherwise the count stays up and updates stay locked.
void OvkNFileWnd::BeginFileOperation(LPARAM data)
{
    LockUpdate(FALSE, 0);
    const UINT message = OvkNGetNotifyMessage();
    if (HWND parent = ::GetParent(m_hWnd)) {
        ::SendMessageA(parent, message, 18, 0);
        ::SendMessageA(parent, message, 38, data);
    }
}

// Mirrors BeginFileOperation: the parent is told first, while updates are still locked, and the
// release comes last. TRUE means a deferred update is due.
BOOL OvkNFileWnd::EndFileOperation(LPARAM data)
{
    const UINT message = OvkNGetNotifyMessage();
    if (HWND parent = ::GetParent(m_hWnd)) {
        ::SendMessageA(parent, message, 39, data);
        ::SendMessageA(parent, message, 19, 0);
    }
    return LockUpdate(TRUE, 0);
}

// The result says whether the folder may need an update and depends on the verb alone, not on
// success. Cut marks appear after a successful cut; a failed cut, and a paste or copy with either
// outcome, clears them.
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

// A clipboard viewer has to hand the message on itself. Without this send, the windows after this
// one in the chain would stop hearing of clipboard changes.
void OvkNFileWnd::OnClipboardChanged()
{
    if (m_hWndNextViewer != nullptr)
        ::SendMessageA(m_hWndNextViewer, WM_DRAWCLIPBOARD, 0, 0);
}

// TRUE means m_pImageInfo can be used. A file already open counts as success at once; force skips
// the test that the folder has the file or may get one.
BOOL OvkNFileWnd::OpenImageInfo(BOOL force)
{
    if (!m_bImageInfoEnabled || m_pImageInfo != nullptr)
        return m_pImageInfo != nullptr;
    if (!force && !m_bHasImageInfo && !m_bInfoCreatable)
        return FALSE;
    // A folder that has only the older album gets its pictures carried over
    // the first time its image-info file is made.
    const bool importDue = !m_bHasImageInfo && !OvkNHasImageInfoFile(m_strFolder, false) &&
                           ::GetFileAttributesA(m_strFolderSlash + "$album.ovk") != INVALID_FILE_ATTRIBUTES;
    m_pImageInfo = OvkXImageManagerIO::OpenForWriting(m_strFolderSlash);
    if (m_pImageInfo == nullptr)
        return FALSE;
    // Reset before ImportAlbum, which sets it again when it stores entries; the other order would
    // lose the mark and the imported pictures with it. The import test stands above because
    // m_bHasImageInfo, set next, would make it fail.
    m_bInfoChanged = 0;
    m_bHasImageInfo = 1;
    if (importDue)
        ImportAlbum();
    StartInfoTimer();
    return TRUE;
}

// Copies the older album's entries into the open image-info file and returns how many were stored.
// An entry whose element cannot be made is passed over, and one stored entry is enough to mark the
// file changed.
int OvkNFileWnd::ImportAlbum()
{
    if (m_pImageInfo == nullptr)
        return 0;
    OvkNAlbumAccess album;
    if (album.Open(m_strFolderSlash) != 0)
        return 0;
    int written = 0;
    OvkNImageInfo info;
    album.BeginEnum(false);
    while (const char* section = album.NextSectionWithInfo(&info)) {
        const CString path = m_strFolderSlash + section;
        std::unique_ptr<OvkFImageElement> element(OvkXCreateImageElement(path, m_pImageInfo, false));
        if (!element)
            continue;
        (void)OvkNImageMgr::InfoToElement(element.get(), &info);
        CString comment;
        if (album.GetComment(comment, section) && comment != "$default")
            (void)element->SetText(comment);
        if (OvkXPutImageElement(path, element.get(), m_pImageInfo) == 0)
            ++written;
    }
    album.EndEnum();
    album.Close();
    if (written > 0)
        m_bInfoChanged = 1;
    return written;
}

CString OvkNFileWnd::InfoPath(const char* name) const
{
    if (name == nullptr)
        return CString();
    if (std::strchr(name, '\\') != nullptr || std::strchr(name, '/') != nullptr)
        return CString(name);
    return m_strFolderSlash + name;
}

// The caller owns the returned element and deletes it. The timer stops for the lookup and starts
// afresh while the file is open, so the five seconds run from the latest use.
OvkFImageElement* OvkNFileWnd::GetImageElement(const char* path, OvkNFileData* record)
{
    if (path == nullptr)
        return nullptr;
    StopInfoTimer();
    OvkFImageElement* element = nullptr;
    if (OpenImageInfo(FALSE))
        element = OvkNImageMgr::GetElementForFile(record, InfoPath(path), m_pImageInfo);
    if (m_pImageInfo != nullptr)
        StartInfoTimer();
    return element;
}

// Works on a file that is already open and does not open one itself. The element stays the
// caller's, and m_bInfoChanged is what lets the later close save the new data.
BOOL OvkNFileWnd::SetImageElement(const char* path, OvkFImageElement* element)
{
    if (m_pImageInfo == nullptr || path == nullptr || element == nullptr)
        return FALSE;
    if (OvkXPutImageElement(InfoPath(path), element, m_pImageInfo) != 0)
        return FALSE;
    m_bInfoChanged = 1;
    return TRUE;
}

BOOL OvkNFileWnd::RemoveImageElement(const char* name)
{
    if (m_pImageInfo == nullptr || name == nullptr)
        return FALSE;
    if (OvkXRemoveImageElement(InfoPath(name), m_pImageInfo) != 0)
        return FALSE;
    m_bInfoChanged = 1;
    return TRUE;
}

// The remainder of a negative angle is negative in C++, so a full turn is added before the second
// remainder: -90 gives 270, 450 gives 90 and 360 gives 0.
BOOL OvkNFileWnd::StoreRotation(const char* path, int64_t angle)
{
    if (m_pImageInfo == nullptr || path == nullptr)
        return FALSE;
    // Whole turns are no rotation; the element keeps 0 to 359.
    const int degrees = static_cast<int>(((angle % 360) + 360) % 360);
    if (!OvkNImageMgr::SetRotation(InfoPath(path), degrees, m_pImageInfo))
        return FALSE;
    m_bInfoChanged = 1;
    return TRUE;
}

namespace {
namespace ovkn_file_wnd {

// What a record takes from its image-info element: the link attributes as
// three-valued words (0, 1, else -1 unknown).
struct ElementWords {
    bool hasRect = false;
    RECT rect = {0, 0, -1, -1};
    int rotation = 0;
    int ownThumbnail = -1;
    int reader = -1;
};

ElementWords ReadElementWords(OvkFImageElement* element)
{
    auto triState = [](int32_t attribute) { return attribute == 0 ? 0 : attribute == 1 ? 1 : -1; };
    ElementWords words;
    OvkZRect rect;
    words.hasRect = element->GetImageRect(&rect, false, 0) == 0;
    if (words.hasRect)
        words.rect = {rect.left, rect.top, rect.right, rect.bottom};
    words.rotation = static_cast<int>(element->GetRotation());
    words.ownThumbnail = triState(element->GetLinkAttribute2());
    words.reader = triState(element->GetLinkAttribute1());
    return words;
}

}  // namespace ovkn_file_wnd
}  // namespace

// Unlike FillFromElement, this replaces the thumbnail and reader words even when they are already
// known. The element is read before the record is locked, so the lock covers plain copies alone.
BOOL OvkNFileWnd::ApplyImageInfo(OvkNFileData* record)
{
    if (record == nullptr)
        return FALSE;
    std::unique_ptr<OvkFImageElement> element(GetImageElement(record->m_strShellPath, record));
    if (!element)
        return FALSE;
    const ovkn_file_wnd::ElementWords words = ovkn_file_wnd::ReadElementWords(element.get());
    LockRecordWords(record);
    record->m_nRotation = words.rotation;
    record->m_nHasOwnThumbnail = words.ownThumbnail;
    record->m_nHasReader = words.reader;
    if (words.hasRect)
        record->m_rcImage = words.rect;
    UnlockRecordWords(record);
    return TRUE;
}

// For an element the caller already holds and keeps. The rotation is always replaced, but the
// thumbnail and reader words are filled in just where they are still -1, so a value found earlier
// wins.
void OvkNFileWnd::FillFromElement(OvkNFileData* record, OvkFImageElement* element)
{
    if (record == nullptr || element == nullptr)
        return;
    const ovkn_file_wnd::ElementWords words = ovkn_file_wnd::ReadElementWords(element);
    LockRecordWords(record);
    if (words.hasRect)
        record->m_rcImage = words.rect;
    record->m_nIsImage = 1;
    record->m_nRotation = words.rotation;
    if (record->m_nHasOwnThumbnail == -1)
        record->m_nHasOwnThumbnail = words.ownThumbnail;
    if (record->m_nHasReader == -1)
        record->m_nHasReader = words.reader;
    UnlockRecordWords(record);
}

// Needs the image-info file open already and gives the caller an element to delete. When the
// record's modification time is unknown (-1), it is read from disk between two short locks, not
// under one, and stored in the record for the next call.
OvkFImageElement* OvkNFileWnd::LoadRecordElement(OvkNFileData* record)
{
    if (m_pImageInfo == nullptr || record == nullptr)
        return nullptr;
    int32_t time = -1;
    {
        OvkZSemaphoreLock lock(&record->m_lock);
        time = static_cast<int32_t>(record->m_timeModified);
    }
    if (time == -1) {
        CFileStatus status;
        if (OvkNGetFileStatus(record->m_strShellPath, &status)) {
            time = static_cast<int32_t>(status.m_mtime.GetTime());
            OvkZSemaphoreLock lock(&record->m_lock);
            record->m_timeModified = static_cast<LONG>(time);
        }
    }
    OvkFImageElement* element = OvkXCreateImageElement(record->m_strShellPath, m_pImageInfo, false);
    if (element != nullptr && time != -1)
        (void)element->SetTimeStamp(&time);
    return element;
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

// Starts the five seconds again on each call. Without a window there is no timer, and the file
// stays open until something else closes it.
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

// Settles what a drop shall do but does not do it: command, files and folder are stored and a
// message is posted, so the drop call can return before PerformPendingDrop starts the file work.
// Without the right button the default command is taken with no menu. A result of 0 means
// cancelled, with nothing stored.
int OvkNFileWnd::DropMenu(int defaultCommand, DWORD effects, CPoint point, const CStringArray& files, DWORD keyState)
{
    using namespace ovkn_file_wnd;
    int command = defaultCommand;
    if (keyState & MK_RBUTTON) {
        HMENU menu = ::CreatePopupMenu();
        if (menu == nullptr)
            return 0;
        // The ids equal the drop-effect values (copy 1, move 2, link 4), so defaultCommand can
        // name the menu's default item directly.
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
    // Looked up now, while the point still lies over the item the user dropped on; the list may
    // have moved by the time the posted message arrives.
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
            // Held off during the operation, which may pump messages: a timer message would then
            // close the image-info file in the middle of it.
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

// Takes the item menu of the desktop directory from its parent folder and strips it down. The
// caller deletes the returned menu, and has to do so before the next call, which frees the item
// list the menu refers to.
OvkNContextMenu* OvkNFileWnd::DesktopBackgroundMenu()
{
    if (m_strDesktopDir.IsEmpty())
        return nullptr;
    IMalloc* allocator = nullptr;
    if (m_pidlDesktopMenu != nullptr) {
        OvkNFreePidl(m_pidlDesktopMenu, &allocator);
        m_pidlDesktopMenu = nullptr;
    }
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    if (!OvkNBindToParent(m_hWnd, m_strDesktopDir, &allocator, &parent, &child)) {
        if (allocator != nullptr)
            allocator->Release();
        return nullptr;
    }
    // The menu refers to the item list for its whole life: the window keeps
    // it until the next menu or its end.
    m_pidlDesktopMenu = child;
    OvkNContextMenu* menu = OvkNCreateShellContextMenu(this, parent, const_cast<LPCITEMIDLIST*>(&m_pidlDesktopMenu), 1);
    parent->Release();
    if (allocator != nullptr)
        allocator->Release();
    if (menu == nullptr)
        return nullptr;
    // Only "paste" and the new-object submenu stay (Send To goes too).
    int position = 0;
    // The position moves on past kept items alone: when the item at 3 is deleted, the former 4
    // slides into 3 and is looked at next.
    while (position < menu->GetMenuItemCount()) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        const BOOL read = ::GetMenuItemInfoA(menu->popup, static_cast<UINT>(position), TRUE, &info);
        BOOL keep = FALSE;
        if (read && (info.fType & MFT_SEPARATOR))
            keep = TRUE;
        else if (read && info.hSubMenu != nullptr)
            keep = menu->sendTo == nullptr || info.hSubMenu != menu->sendTo->GetSafeHmenu();
        else
            keep = menu->GetItemVerb(static_cast<UINT>(position), MF_BYPOSITION) == "paste";
        if (keep)
            ++position;
        else
            menu->DeleteItem(static_cast<UINT>(position), MF_BYPOSITION);
    }
    OvkNTidyMenuSeparators(menu);
    return menu;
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

// The timer and the clipboard chain both need the window handle, so they are let go before the
// base class runs. If the window stayed in the chain, the viewer before it would go on sending to
// a dead window.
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
        // Windows timers repeat, so the stop turns this one into a single shot.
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
