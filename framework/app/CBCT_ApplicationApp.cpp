#include "CBCT_ApplicationApp.h"

#include "CBCT_AboutDlg.h"
#include "CBCT_Calc.h"
#include "CBCT_OvkInterface.h"
#include "CBCT_SplashDlg.h"
#include "CBCT_TextLibrary.h"
#include "CBrowseFrame.h"
#include "CMainFrame.h"
#include "CommandRes.h"
#include "OvkXTccbHost.h"

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

IMPLEMENT_DYNAMIC(CBCT_ApplicationApp, CWinApp)

BEGIN_MESSAGE_MAP(CBCT_ApplicationApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

int DeleteTempFolder();
int GetModuleVersionText(CString& text);

namespace {
namespace cbct_application_app {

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

const double kZoomSteps[kBCT_ZoomStepCount] = {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.08, 0.12, 0.16, 0.25, 0.33, 0.5,
                                               0.66, 0.7,  1.0,  1.41, 2,    3,    4,    6,    8,    12,   16};

// The module that holds the framework's code and resources.
HMODULE FrameworkModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&kZoomSteps), &module);
    return module;
}

void ReplaceName(const char*& name, const char* value)
{
    free(const_cast<char*>(name));
    name = _strdup(value);
}

}  // namespace cbct_application_app
}  // namespace

CBCT_ApplicationApp::CBCT_ApplicationApp()
{
    using namespace cbct_application_app;
    for (int i = 0; i < kBCT_ZoomStepCount; ++i)
        m_dZoomSteps[i] = kZoomSteps[i];
}

CBCT_ApplicationApp::~CBCT_ApplicationApp()
{
    // The imaging library ends here only when ExitInstance did not end it
    // (a start that was refused); a read left running at exit keeps it for
    // the process to end with. The class icons go before the library's
    // end, and never after it.
    if (!m_bReadsLeft)
        EndImagingLibrary();
    ReleaseClassIconsAtEnd();
    if (m_pOvkInterface && !m_bReadsLeft) {
        delete m_pOvkInterface;
        m_pOvkInterface = nullptr;
    }
    delete m_pMyRecentFileList;
    m_pMyRecentFileList = nullptr;
    m_ClassFolders.RemoveAll();
    m_ShortCuts.clear();
    RemoveClipFileData();
    RemoveMoveFileData();
    m_MonitorRects.RemoveAll();
    if (m_hShortCutIcon != nullptr)
        DestroyIcon(m_hShortCutIcon);
}

BOOL CBCT_ApplicationApp::InitInstance()
{
    using namespace cbct_application_app;
    // Failure exit: the start is refused (a second instance keeps its own flag).
    auto refuse = [this]() {
        if (!m_bSecondInstance)
            m_bStartRefused = 1;
        CBCT_SplashDlg::Close();
        return FALSE;
    };
    AfxSetResourceHandle(FrameworkModule());

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version)) {
        m_bWinXP = version.dwMajorVersion == 5 && version.dwMinorVersion == 1;
        m_bWinNT4 = version.dwMajorVersion == 4;
    }
    CString key, language;
    if (GetCommonFolderPath(7, key))
        CBCT_Calc::GetRegValue(HKEY_LOCAL_MACHINE, key, "Lang", language);
    CBCT_TextLibrary::Start(language);
    m_PrintLayoutData.SetDefault();
    LoadRegistry();
    if (!PreInitInstance())
        return refuse();

    GetModuleVersionText(m_strVersion);
    if (GetEditionType() == 1)
        InitUserName();
    GetCommonFolderPath(2, m_strLastDir);
    ReadClassFolderFile();
    const bool full = GetEditionType() != 0;
    if (full && !LoadZinthLibraly())
        return refuse();
    CBCT_SplashDlg::Start();
    if (full) {
        if ((m_hVantole = LoadProgramModule("Vantole.dll")) != nullptr)
            m_pfnCreateEditFrameWnd = reinterpret_cast<BCT_CreateFrameWndProc>(
                reinterpret_cast<void*>(GetProcAddress(m_hVantole, "CreateEditFrameWnd")));
        if ((m_hKestrom = LoadProgramModule("Kestrom.dll")) != nullptr)
            m_pfnCreateCaptureFrameWnd = reinterpret_cast<BCT_CreateFrameWndProc>(
                reinterpret_cast<void*>(GetProcAddress(m_hKestrom, "CreateCaptureFrameWnd")));
    }
    DeleteTempFolder();
    m_pOvkInterface = new CBCT_OvkInterface;
    if (!m_pOvkInterface->Init())
        return refuse();
    LoadINIFile();
    // A folder named at start is shown first, over the last session's.
    if (!m_strFirstFolder.IsEmpty() && GetFileAttributesA(m_strFirstFolder) != INVALID_FILE_ATTRIBUTES)
        m_strLastDir = m_strFirstFolder;
    // The grids draw the colour-class marks with these from the first
    // paint on (the options dialog builds them again when they change).
    ChangeClassIcon();
    InitCommonControls();

    const CString edition = GetEditionFolderName();
    CString registryKey;
    registryKey.Format("%s\\%s", static_cast<const char*>(GetMakerKey()), static_cast<const char*>(edition));
    ReplaceName(m_pszRegistryKey, registryKey);
    ReplaceName(m_pszProfileName, "");
    ReplaceName(m_pszAppName, full ? "TALVORN Studio" : "TALVORN Viewer");
    ReplaceName(m_pszExeName, full ? "TALVORN Studio" : "TALVORN Viewer");
    LoadStdProfileSettings(4);
    delete m_pMyRecentFileList;
    m_pMyRecentFileList = new CRecentFileList(5, "My Recent File List", "MyFile%d", 5, 260);
    m_pMyRecentFileList->ReadList();

    CMainFrame* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_BCT_MAINFRAME, 0, nullptr, nullptr)) {
        if (frame->GetSafeHwnd() == nullptr && m_pMainWnd == frame)
            delete frame;
        m_pMainWnd = nullptr;
        return refuse();
    }
    m_bStarted = 1;
    ActiveWindow(m_nStartMode, nullptr);
    m_bOleStarted = SUCCEEDED(OleInitialize(nullptr));
    CloseSplash();
    CalcMultiScreenRect();
    return TRUE;
}

int CBCT_ApplicationApp::ExitInstance()
{
    if (!m_bSecondInstance && !m_bStartRefused && m_bStarted) {
        m_bCloseRequest = 1;
        // Every background read aborts at its next report. One that has not
        // ended within the limit still uses the engine and the image
        // buffers, so those are left running for the process to end with.
        const BOOL readsEnded = StopAllReads(m_nReadJoinLimit);
        m_bReadsLeft = readsEnded ? 0 : 1;
        FreeZinthLibraly();
        WriteINIFile();
        // The class icons are buffers of the imaging library: they go before
        // its end, which follows unless a read still runs.
        DeleteClassIcons();
        if (readsEnded)
            EndImagingLibrary();
        CreateClassFolderFile();
        if (m_pMyRecentFileList) {
            m_pMyRecentFileList->WriteList();
            delete m_pMyRecentFileList;
            m_pMyRecentFileList = nullptr;
        }
        if (m_pRecentFileList)
            m_pRecentFileList->WriteList();
        DeleteTempFolder();
        DeleteThumbCache();
        CBCT_TextLibrary::Stop();
        if (m_bOleStarted)
            OleUninitialize();
    }
    return CWinApp::ExitInstance();
}

void CBCT_ApplicationApp::EndImagingLibrary()
{
    if (m_bOvkExited)
        return;
    DeleteClassIcons();
    if (m_pOvkInterface != nullptr) {
        (void)m_pOvkInterface->Exit();
        m_bOvkExited = 1;
    }
}

void CBCT_ApplicationApp::ReleaseClassIconsAtEnd()
{
    if (OvkXTccbHost::IsStarted()) {
        DeleteClassIcons();
        return;
    }
    for (OvkZTccb*& icon : m_pClassIcon)
        icon = nullptr;
}

CDocument* CBCT_ApplicationApp::OpenDocumentFile(const char*)
{
    return nullptr;
}

void CBCT_ApplicationApp::CloseSplash()
{
    CBCT_SplashDlg::Close();
}

void CBCT_ApplicationApp::OnAppAbout()
{
    DisplayVersionDlg();
}

void CBCT_ApplicationApp::DisplayVersionDlg()
{
    // The box belongs to the visible window it was asked from (the browse
    // frame's Help menu), which takes the activation and the keyboard back
    // when it closes. Owned by the hidden main window, it handed them to
    // that window, and no key reached a visible one until a click.
    CWnd* owner = CWnd::GetActiveWindow();
    if (owner == nullptr || !owner->IsWindowVisible())
        owner = m_pMainWnd;
    CBCT_AboutDlg dialog(owner);
    CBCT_Calc::DoModal(&dialog);
}

CBCT_ApplicationApp* CBCT_ApplicationApp::GetApp()
{
    CWinApp* app = AfxGetApp();
    return DYNAMIC_DOWNCAST(CBCT_ApplicationApp, app);
}

CString CBCT_ApplicationApp::LoadStringData(UINT number)
{
    using namespace cbct_application_app;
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
        cbct_application_app::ScopedFile file(
            CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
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
    using namespace cbct_application_app;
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
