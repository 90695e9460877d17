// The application's folders, registry values, version text, help, the
// temporary folder and the thumbnail cache's clean-up.
#include "CBCT_ApplicationApp.h"

#include "CBCT_Calc.h"
#include "CBCT_ShellIconWarmer.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <mutex>
#include <string>

namespace {
namespace cbct_app_folders {

const char kMakerFolder[] = "TALVORN";
const int kMaxUserNameLength = 255;

// The test seam's root folder and registry maker key (empty: the system's).
std::mutex g_seamLock;  // guards the two texts and the clock below
CString g_testRoot;
CString g_testMakerKey;
bool g_testNowSet = false;
FILETIME g_testNow = {};

CString TestRoot()
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    return g_testRoot;
}

// Creates the folder with its parents; true when it exists afterwards.
bool MakeFolder(const CString& folder)
{
    int r = SHCreateDirectoryExA(nullptr, folder, nullptr);
    if (r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS || r == ERROR_FILE_EXISTS)
        return true;
    DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SpecialFolder(int csidl, CString& path)
{
    char base[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, base)) || base[0] == 0)
        return false;
    path = base;
    return true;
}

CString DropBackSlash(CString path)
{
    while (path.GetLength() > 3 && CBCT_Calc::CheckBackSlash(path))
        path = path.Left(path.GetLength() - 1);
    return path;
}

}  // namespace cbct_app_folders
}  // namespace

void CBCT_ApplicationApp::SetFolderRootForTest(const char* root, const char* makerKey)
{
    using namespace cbct_app_folders;
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_testRoot = root ? root : "";
    g_testMakerKey = makerKey ? makerKey : "";
}

CString CBCT_ApplicationApp::GetMakerKey()
{
    using namespace cbct_app_folders;
    std::lock_guard<std::mutex> guard(g_seamLock);
    return g_testMakerKey.IsEmpty() ? CString(kMakerFolder) : g_testMakerKey;
}

void CBCT_ApplicationApp::SetNowForTest(const FILETIME* now)
{
    using namespace cbct_app_folders;
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_testNowSet = now != nullptr;
    if (now)
        g_testNow = *now;
}

int CBCT_ApplicationApp::GetCommonFolderPath(int kind, CString& path)
{
    using namespace cbct_app_folders;
    const CString edition = GetEditionFolderName();
    const CString root = TestRoot();
    CString base, folder;
    switch (kind) {
    case 0: {
        if (!root.IsEmpty()) {
            folder = root + "\\install";
            break;
        }
        CString key;
        if (!GetCommonFolderPath(7, key))
            return 0;
        CString value;
        if (CBCT_Calc::GetRegValue(HKEY_LOCAL_MACHINE, key + "\\Setting", "Path", value) && !value.IsEmpty()) {
            folder = DropBackSlash(value);
            break;
        }
        return GetCommonFolderPath(5, path);
    }
    case 1:
        if (!root.IsEmpty())
            base = root + "\\appdata";
        if (!base.IsEmpty() || SpecialFolder(CSIDL_APPDATA, base)) {
            folder.Format("%s\\%s\\%s", static_cast<const char*>(DropBackSlash(base)), kMakerFolder,
                          static_cast<const char*>(edition));
        } else {
            if (!GetCommonFolderPath(0, base))
                return 0;
            folder = base + "\\data";
        }
        if (!MakeFolder(folder))
            return 0;
        break;
    case 2:
        if (!root.IsEmpty()) {
            folder = root + "\\pictures";
            if (!MakeFolder(folder))
                return 0;
        } else if (SpecialFolder(CSIDL_MYPICTURES, base)) {
            folder = DropBackSlash(base);
        } else {
            if (SpecialFolder(CSIDL_PERSONAL, base))
                folder.Format("%s\\%s", static_cast<const char*>(DropBackSlash(base)),
                              static_cast<const char*>(LoadStringData(38013)));
            else if (GetCommonFolderPath(0, base))
                folder.Format("%s\\%s", static_cast<const char*>(base),
                              static_cast<const char*>(LoadStringData(38013)));
            else
                return 0;
            if (!MakeFolder(folder))
                return 0;
        }
        break;
    case 3:
        if (!GetCommonFolderPath(2, base))
            return 0;
        folder = base + "\\" + edition;
        break;
    case 4:
    case 8: {
        // The common or the local application data, the maker folder and
        // the edition's; the user's application data when there is none.
        if (!root.IsEmpty())
            base = root + (kind == 4 ? "\\common" : "\\local");
        if (base.IsEmpty() && !SpecialFolder(kind == 4 ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA, base))
            return GetCommonFolderPath(1, path);
        folder.Format("%s\\%s\\%s", static_cast<const char*>(DropBackSlash(base)), kMakerFolder,
                      static_cast<const char*>(edition));
        if (!MakeFolder(folder))
            return 0;
        break;
    }
    case 5: {
        char program[MAX_PATH] = "";
        DWORD length = GetModuleFileNameA(nullptr, program, sizeof(program));
        if (length == 0 || length >= sizeof(program))
            return 0;
        PathRemoveFileSpecA(program);
        folder = DropBackSlash(program);
        break;
    }
    case 6: {
        if (!root.IsEmpty()) {
            base = root + "\\temp\\";
        } else {
            char temp[MAX_PATH + 1] = "";
            DWORD length = GetTempPathA(sizeof(temp), temp);
            if (length == 0 || length >= sizeof(temp))
                return 0;
            base = temp;
        }
        if (!CBCT_Calc::CheckBackSlash(base))
            base += "\\";
        folder.Format("%s%s\\", static_cast<const char*>(base), static_cast<const char*>(edition));
        if (!MakeFolder(folder.Left(folder.GetLength() - 1)))
            return 0;
        break;
    }
    case 7:
        folder.Format("Software\\%s\\%s", static_cast<const char*>(GetMakerKey()), static_cast<const char*>(edition));
        break;
    default:
        return 0;
    }
    path = folder;
    return 1;
}

CString CBCT_ApplicationApp::GetTempFolderPath()
{
    CString folder;
    return GetCommonFolderPath(6, folder) ? folder : CString();
}

void CBCT_ApplicationApp::LoadRegistry()
{
    CString key;
    CString value;
    if (GetCommonFolderPath(7, key) && CBCT_Calc::GetRegValue(HKEY_LOCAL_MACHINE, key + "\\Setup", "path", value) &&
        !value.IsEmpty() && value.GetLength() < MAX_PATH && GetFileAttributesA(value) != INVALID_FILE_ATTRIBUTES) {
        m_strStartUpDir = value;
        return;
    }
    char current[MAX_PATH] = "";
    DWORD length = GetCurrentDirectoryA(sizeof(current), current);
    m_strStartUpDir = length > 0 && length < sizeof(current) ? current : "";
}

void CBCT_ApplicationApp::InitUserName()
{
    using namespace cbct_app_folders;
    m_strUserName1.Empty();
    m_strUserName2.Empty();
    CString key, user;
    if (!GetCommonFolderPath(7, key) || !CBCT_Calc::GetRegValue(HKEY_LOCAL_MACHINE, key, "user", user))
        return;
    // Two picture lines, not a document: a value longer than any name is
    // taken as none.
    if (user.GetLength() > kMaxUserNameLength)
        return;
    // Two lines at most: the first line break splits them.
    user.Replace("\r\n", "\n");
    int split = user.Find('\n');
    if (split < 0) {
        m_strUserName1 = user;
    } else {
        m_strUserName1 = user.Left(split);
        CString rest = user.Mid(split + 1);
        int end = rest.Find('\n');
        m_strUserName2 = end < 0 ? rest : rest.Left(end);
    }
}

// Deletes the program's temporary folder with its content; the shell's
// answer, or -1 when the folder is not the program's own.
int DeleteTempFolder()
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CString folder;
    if (app == nullptr || !app->GetCommonFolderPath(6, folder))
        return -1;
    // Only a folder named after the edition is removed: a wrong answer must
    // never take another folder's content with it.
    CString tail = "\\" + app->GetEditionFolderName() + "\\";
    if (folder.GetLength() <= tail.GetLength() || folder.Right(tail.GetLength()).CompareNoCase(tail) != 0)
        return -1;
    folder = folder.Left(folder.GetLength() - 1);
    // The shell's list of names ends in two zero bytes.
    std::string from(static_cast<const char*>(folder));
    from.push_back(0);
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return SHFileOperationA(&operation);
}

void CBCT_ApplicationApp::DeleteThumbCache()
{
    using namespace cbct_app_folders;
    CString local;
    if (!GetCommonFolderPath(8, local))
        return;
    CString folder = local + "\\" + LoadStringData(38008);
    CStringArray files;
    CBCT_Calc::SearchFiles(folder, &files, "*.*", 0, 1, 0);
    FILETIME now;
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        if (g_testNowSet)
            now = g_testNow;
        else
            GetSystemTimeAsFileTime(&now);
    }
    const ULONGLONG nowTicks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const ULONGLONG ticksPerDay = 24ULL * 60 * 60 * 10000000;
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(files[i], &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        FindClose(find);
        ULONGLONG used = (static_cast<ULONGLONG>(data.ftLastAccessTime.dwHighDateTime) << 32) |
                         data.ftLastAccessTime.dwLowDateTime;
        if (used < nowTicks && (nowTicks - used) / ticksPerDay > 7)
            DeleteFileA(files[i]);
    }
}

// The version text: the library's file version (under the version block's
// first translation) in text 50009.
int GetModuleVersionText(CString& text)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(AfxGetResourceHandle(), path, sizeof(path));
    CString version;
    DWORD translation = 0;
    if (BYTE* block = CBCT_OptionData::GetVersionBlock(path, &translation)) {
        char name[64];
        snprintf(name, sizeof(name), "\\StringFileInfo\\%04x%04x\\FileVersion", LOWORD(translation),
                 HIWORD(translation));
        char* value = nullptr;
        UINT length = 0;
        if (VerQueryValueA(block, name, reinterpret_cast<void**>(&value), &length) && value)
            version = value;
        delete[] block;
    }
    text.Format(CBCT_ApplicationApp::LoadStringData(50009), static_cast<const char*>(version));
    return 1;
}

void CBCT_ApplicationApp::m_fnHelp(CWnd* owner, int topic)
{
    CString file = m_strStartUpDir;
    if (!file.IsEmpty() && !CBCT_Calc::CheckBackSlash(file))
        file += "\\";
    file += LoadStringData(GetEditionType() != 0 ? 38012 : 30293);
    if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES)
        return;
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, sizeof(system));
    CString control = CString(system) + "\\hhctrl.ocx";
    HMODULE help = LoadLibraryA(control);
    if (help == nullptr)
        return;
    typedef HWND(WINAPI * HtmlHelpProc)(HWND, LPCSTR, UINT, DWORD_PTR);
    HtmlHelpProc htmlHelp = reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(GetProcAddress(help, "HtmlHelpA")));
    if (htmlHelp)
        htmlHelp(owner ? owner->GetSafeHwnd() : nullptr, file, 15, static_cast<DWORD_PTR>(topic));
}

HICON CBCT_ApplicationApp::GetShortCutIcon()
{
    if (m_hShortCutIcon == nullptr) {
        const CString folder = CBCT_ShellIconWarmer::ShortcutIconFolder(this);
        SHFILEINFOA info = {};
        if (SHGetFileInfoA(folder, FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                           SHGFI_ICON | SHGFI_SMALLICON | SHGFI_LINKOVERLAY | SHGFI_USEFILEATTRIBUTES))
            m_hShortCutIcon = info.hIcon;
    }
    return m_hShortCutIcon;
}
