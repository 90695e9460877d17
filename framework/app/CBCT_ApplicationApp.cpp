#include "CBCT_ApplicationApp.h"

#include "CBCT_Calc.h"
#include "CBCT_TextLibrary.h"

#include <shlobj.h>

IMPLEMENT_DYNAMIC(CBCT_ApplicationApp, CWinApp)

namespace {

const int kTextBufferSize = 1024;

// Holds a handle of a kind for one scope (a file, a directory listing).
template <BOOL(WINAPI* Close)(HANDLE)> class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE h) : m_h(h) { }
    ~ScopedHandle()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            Close(m_h);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return m_h; }

private:
    HANDLE m_h;
};

typedef ScopedHandle<CloseHandle> ScopedFile;
typedef ScopedHandle<FindClose> ScopedFind;

bool IsDotEntry(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

}  // namespace

CBCT_ApplicationApp::CBCT_ApplicationApp() = default;

CBCT_ApplicationApp::~CBCT_ApplicationApp()
{
    if (m_hShortCutIcon != nullptr)
        DestroyIcon(m_hShortCutIcon);
}

CBCT_ApplicationApp* CBCT_ApplicationApp::GetApp()
{
    CWinApp* app = AfxGetApp();
    return DYNAMIC_DOWNCAST(CBCT_ApplicationApp, app);
}

CString CBCT_ApplicationApp::LoadStringData(UINT number)
{
    char buffer[kTextBufferSize];
    buffer[0] = 0;
    CBCT_TextLibrary::GetText(number, buffer, kTextBufferSize);
    return CString(buffer);
}

// ---------------------------------------------------------------------------
// Frames

void CBCT_ApplicationApp::SetBrowseWnd(CWnd* frame, int check)
{
    m_pBrowseFrame = frame;
    if (check)
        CheckWndState();
}

void CBCT_ApplicationApp::SetCaptureWnd(CWnd* frame, int check)
{
    m_pCaptureFrame = frame;
    if (check)
        CheckWndState();
}

void CBCT_ApplicationApp::SetEditWnd(CWnd* frame, int check)
{
    m_pEditFrame = frame;
    if (check)
        CheckWndState();
}

BOOL CBCT_ApplicationApp::IsEnableBrowseWnd() const
{
    return m_pBrowseFrame && ::IsWindow(m_pBrowseFrame->GetSafeHwnd());
}

BOOL CBCT_ApplicationApp::IsEnableEditWnd() const
{
    return m_pEditFrame && ::IsWindow(m_pEditFrame->GetSafeHwnd());
}

BOOL CBCT_ApplicationApp::IsEnableCaptureWnd() const
{
    return m_pCaptureFrame && ::IsWindow(m_pCaptureFrame->GetSafeHwnd());
}

void CBCT_ApplicationApp::CheckWndState()
{
    if (IsEnableBrowseWnd() || IsEnableEditWnd() || IsEnableCaptureWnd())
        return;
    if (m_pMainWnd && ::IsWindow(m_pMainWnd->GetSafeHwnd()))
        m_pMainWnd->PostMessage(WM_CLOSE);
}

// ---------------------------------------------------------------------------
// Temporary names and free space

CString CBCT_ApplicationApp::GetEditionFolderName()
{
    return GetEditionType() != 0 ? CString("TALVORN Studio 1") : CString("TALVORN Viewer 1");
}

CString CBCT_ApplicationApp::GetTempFolderPath()
{
    char temp[MAX_PATH + 1] = "";
    DWORD length = GetTempPathA(sizeof(temp), temp);
    if (length == 0 || length >= sizeof(temp))
        return CString();
    CString folder;
    folder.Format("%s%s", temp, static_cast<const char*>(GetEditionFolderName()));
    CreateDirectoryA(folder, nullptr);  // an existing folder is fine
    return folder + "\\";
}

CString CBCT_ApplicationApp::m_fnGetTempName(CString name)
{
    CString folder = GetTempFolderPath();
    if (folder.IsEmpty())
        return CString();
    char made[MAX_PATH] = "";
    if (GetTempFileNameA(folder, "$$$", 0, made) == 0)
        return CString();
    DeleteFileA(made);
    // The made name ends in ".tmp": it gives way to the given name's
    // extension (nothing when that has none).
    CString path(made);
    int dot = path.ReverseFind('.');
    int slash = path.ReverseFind('\\');
    if (dot > slash)
        path = path.Left(dot);
    int nameDot = name.ReverseFind('.');
    int nameSlash = name.ReverseFind('\\');
    if (nameDot > nameSlash && nameDot >= 0)
        path += name.Mid(nameDot);
    return path;
}

BOOL CBCT_ApplicationApp::m_fnCheckFreeSpace(CString folder, CString source)
{
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExA(folder, &available, nullptr, nullptr)) {
        CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40011), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    __int64 needed = 0;
    DWORD attributes = GetFileAttributesA(source);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!m_fnGetFilesSize(source, &needed))
            return FALSE;
    } else {
        ScopedFile file(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        LARGE_INTEGER size = {};
        if (file.get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.get(), &size)) {
            CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40011), MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        needed = size.QuadPart;
    }
    if (static_cast<unsigned __int64>(needed) <= available.QuadPart)
        return TRUE;
    CBCT_Calc::BCT_MessageBox(nullptr, LoadStringData(40033), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

int CBCT_ApplicationApp::m_fnGetFilesSize(CString folder, __int64* total)
{
    if (folder.IsEmpty() || total == nullptr)
        return 0;
    if (CBCT_Calc::CheckBackSlash(folder))
        folder = folder.Left(folder.GetLength() - 1);
    CString pattern = folder + "\\*.*";
    WIN32_FIND_DATAA entry;
    {
        ScopedFind find(FindFirstFileA(pattern, &entry));
        if (find.get() == INVALID_HANDLE_VALUE)
            return 1;  // nothing to list: nothing to add
        do {
            if (IsDotEntry(entry.cFileName) || !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            // A link to a folder is not followed: it may lead back up the
            // tree, and its files are counted where they lie.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            if (!m_fnGetFilesSize(folder + "\\" + entry.cFileName, total))
                return 0;
        } while (FindNextFileA(find.get(), &entry));
    }
    ScopedFind find(FindFirstFileA(pattern, &entry));
    if (find.get() == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & skipped))
            continue;
        *total += (static_cast<__int64>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    } while (FindNextFileA(find.get(), &entry));
    return 1;
}

int CBCT_ApplicationApp::GetCommonFolderPath(int kind, CString& path)
{
    int csidl = kind == 1 ? CSIDL_APPDATA : kind == 3 ? CSIDL_MYPICTURES : -1;
    char base[MAX_PATH] = {};
    if (csidl < 0 || FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, base)))
        return 0;
    CString folder;
    folder.Format("%s\\%s", base, static_cast<const char*>(GetEditionFolderName()));
    if (!CreateDirectoryA(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    path = folder;
    return 1;
}

void CBCT_ApplicationApp::m_fnHelp(CWnd*, int) { }

HICON CBCT_ApplicationApp::GetShortCutIcon()
{
    if (m_hShortCutIcon == nullptr) {
        char windows[MAX_PATH] = "C:\\";
        GetWindowsDirectoryA(windows, sizeof(windows));
        SHFILEINFOA info = {};
        if (SHGetFileInfoA(windows, FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                           SHGFI_ICON | SHGFI_SMALLICON | SHGFI_LINKOVERLAY | SHGFI_USEFILEATTRIBUTES))
            m_hShortCutIcon = info.hIcon;
    }
    return m_hShortCutIcon;
}
