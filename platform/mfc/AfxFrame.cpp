/*
 * Runs a frame window from creation to self-deletion and gives the application its profile
 * storage, command-line parsing, recent-file list and switching of modeless windows. Profile calls
 * go to the registry under HKEY_CURRENT_USER when m_pszRegistryKey is set and to an INI file
 * otherwise. The recent-file list is stored through those same calls, so the key and profile name
 * must be set before LoadStdProfileSettings reads it. Closing a frame leads through DestroyWindow
 * to PostNcDestroy, which ends the message loop if the frame was the main window.
 */
#include "afxframe.h"

#include <stdio.h>
#include <string.h>

#include <vector>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CLOSE()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
namespace afx_frame {

// The registry key of a profile section, or an empty text when the
// application keeps its profile in an INI file.
CString ProfileKey(CWinApp* app, const char* section)
{
    if (app->m_pszRegistryKey == nullptr)
        return CString();
    // With registry key K, profile name P and section S this gives Software\K\P\S; without a
    // profile name, Software\K\S.
    CString key;
    if (app->m_pszProfileName && app->m_pszProfileName[0])
        key.Format("Software\\%s\\%s\\%s", app->m_pszRegistryKey, app->m_pszProfileName, section);
    else
        key.Format("Software\\%s\\%s", app->m_pszRegistryKey, section);
    return key;
}

// The first name that is set wins: profile name, application name, then "app". The extension is
// appended in each case, so the names must come without one.
CString ProfileIni(CWinApp* app)
{
    return CString(app->m_pszProfileName ? app->m_pszProfileName
                   : app->m_pszAppName   ? app->m_pszAppName
                                         : "app") +
           ".ini";
}

}  // namespace afx_frame
}  // namespace

// ---------------------------------------------------------------------------
// CFrameWnd

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    return CWnd::PreCreateWindow(cs);
}

// One resource id serves the title string, the menu and the icon. A missing string, menu or icon
// is tolerated; failure to create the window is not.
BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext*)
{
    HINSTANCE resources = AfxGetResourceHandle();
    CString title;
    char text[512] = "";
    if (LoadStringA(resources, resourceId, text, sizeof(text)) > 0) {
        // The string can hold several parts divided by newlines; the title is the first, so
        // "Notes\nText" gives "Notes".
        char* end = strchr(text, '\n');
        if (end)
            *end = 0;
        title = text;
    }
    m_strTitle = title;
    HMENU menu = ::LoadMenuA(resources, MAKEINTRESOURCEA(resourceId));
    // These bits belong to the framework and are not window styles, so they are removed before
    // Windows sees the style.
    const DWORD frameBits = FWS_ADDTOTITLE | FWS_PREFIXTITLE;
    if (!CreateEx(0, nullptr, title, style & ~frameBits, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  parent ? parent->GetSafeHwnd() : nullptr, menu)) {
        // A window that was created owns its menu and destroys it; after a failure the menu is
        // still ours to free.
        if (menu)
            ::DestroyMenu(menu);
        return FALSE;
    }
    HICON icon = ::LoadIconA(resources, MAKEINTRESOURCEA(resourceId));
    if (icon)
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    return TRUE;
}

void CFrameWnd::OnClose()
{
    DestroyWindow();
}

// The last call a frame receives. It deletes itself, so a frame must be made with new, and nothing
// may touch it afterwards.
void CFrameWnd::PostNcDestroy()
{
    CWinApp* app = AfxGetApp();
    // PostQuitMessage acts on the calling thread, so the loop is ended just when this is the main
    // window and the code runs on the application's own thread. m_pMainWnd is cleared first so
    // that it doesn't dangle after the delete.
    if (app && app->m_pMainWnd == this && app->m_nThreadID == GetCurrentThreadId()) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    delete this;
}

// ---------------------------------------------------------------------------
// CCommandLineInfo

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL)
{
    // The caller has already stripped the leading / or -. Switches not listed here are ignored.
    if (flag) {
        if (_stricmp(param, "nologo") == 0)
            m_bShowSplash = FALSE;
        else if (_stricmp(param, "p") == 0)
            m_nShellCommand = FilePrint;
        return;
    }
    // The first plain word is the file name and later ones are dropped. It turns FileNew into
    // FileOpen but leaves another command alone, so "/p a.txt" and "a.txt /p" both end as
    // FilePrint.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        if (m_nShellCommand == FileNew)
            m_nShellCommand = FileOpen;
    }
}

// ---------------------------------------------------------------------------
// CRecentFileList

CRecentFileList::CRecentFileList(UINT start, const char* section, const char* entryFormat, int size,
                                 int maxDisplayLength)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nMaxDisplayLength(maxDisplayLength),
      m_nSize(size < 0    ? 0
              : size > 16 ? 16
                          : size)
{ }

void CRecentFileList::Add(const char* path)
{
    if (path == nullptr || path[0] == 0 || m_nSize == 0)
        return;
    // Without a match the last slot is the one given up. From a, b, c, adding d gives d, a, b,
    // while adding B matches b without regard to case and gives B, a, c.
    int found = m_nSize - 1;
    for (int i = 0; i < m_nSize; ++i) {
        if (m_arrNames[i].CompareNoCase(path) == 0) {
            found = i;
            break;
        }
    }
    for (int i = found; i > 0; --i)
        m_arrNames[i] = m_arrNames[i - 1];
    m_arrNames[0] = path;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_nSize)
        return;
    for (int i = index; i < m_nSize - 1; ++i)
        m_arrNames[i] = m_arrNames[i + 1];
    // After the shift the last slot still holds a copy of its neighbour or the removed name, so it
    // is emptied.
    m_arrNames[m_nSize - 1].Empty();
}

void CRecentFileList::ReadList()
{
    Transfer(false);
}

void CRecentFileList::WriteList()
{
    Transfer(true);
}

// Reading and writing share this loop so that both use the same entry names. Numbering starts at
// 1: slot 0 with format "File%d" is File1. On reading, a missing entry leaves its slot empty.
void CRecentFileList::Transfer(bool write)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        if (!write)
            m_arrNames[i] = app->GetProfileString(m_strSectionName, entry, "");
        else  // an empty entry leaves no value behind
            app->WriteProfileString(m_strSectionName, entry,
                                    m_arrNames[i].IsEmpty() ? nullptr : static_cast<const char*>(m_arrNames[i]));
    }
}

// ---------------------------------------------------------------------------
// CWinApp: profile and command line

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    CString key = afx_frame::ProfileKey(this, section);
    if (key.IsEmpty())
        return ::GetPrivateProfileIntA(section, entry, defaultValue, afx_frame::ProfileIni(this));
    // A value of another registry type fails the call and yields the default.
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, key, entry, RRF_RT_REG_DWORD, &type, &value, &size) != ERROR_SUCCESS)
        return static_cast<UINT>(defaultValue);
    return value;
}

CString CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    CString key = afx_frame::ProfileKey(this, section);
    if (key.IsEmpty()) {
        char text[4096] = "";
        ::GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", text, sizeof(text),
                                   afx_frame::ProfileIni(this));
        return CString(text);
    }
    // The first call asks for the size, the second fetches the text. If the value grows in
    // between, the second call fails and the default is returned; so does a size above 65536.
    DWORD size = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, key, entry, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size == 0 || size > 65536)
        return CString(defaultValue ? defaultValue : "");
    std::vector<char> text(size + 1, 0);
    if (RegGetValueA(HKEY_CURRENT_USER, key, entry, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return CString(defaultValue ? defaultValue : "");
    return CString(text.data());
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value)
{
    CString key = afx_frame::ProfileKey(this, section);
    if (key.IsEmpty()) {
        char text[16];
        snprintf(text, sizeof(text), "%d", value);
        return ::WritePrivateProfileStringA(section, entry, text, afx_frame::ProfileIni(this));
    }
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    // A negative number keeps its bits: -1 is stored as 0xFFFFFFFF, and the result of
    // GetProfileInt cast to int is -1 again.
    DWORD data = static_cast<DWORD>(value);
    LONG r = RegSetValueExA(opened, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(opened);
    return r == ERROR_SUCCESS;
}

// A null value deletes the entry, in the INI file as well as in the registry.
BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value)
{
    CString key = afx_frame::ProfileKey(this, section);
    if (key.IsEmpty())
        return ::WritePrivateProfileStringA(section, entry, value, afx_frame::ProfileIni(this));
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    LONG r = value ? RegSetValueExA(opened, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    static_cast<DWORD>(strlen(value) + 1))
                   : RegDeleteValueA(opened, entry);
    RegCloseKey(opened);
    // Deleting an entry that isn't there counts as success, since the wanted state is reached.
    return r == ERROR_SUCCESS || (value == nullptr && r == ERROR_FILE_NOT_FOUND);
}

void CWinApp::LoadStdProfileSettings(UINT recentCount)
{
    delete m_pRecentFileList;
    // Cleared before the early return: with a count of 0 there is no list, and AddToRecentFileList
    // then does nothing.
    m_pRecentFileList = nullptr;
    if (recentCount == 0)
        return;
    m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(recentCount));
    m_pRecentFileList->ReadList();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    int count = 0;
    // Splits with the usual quoting rules; word 0 is the program and is skipped.
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; words && i < count; ++i) {
        // The length -1 makes the size include the terminator. If the conversion fails, the one
        // zero byte below makes an empty parameter.
        int size = WideCharToMultiByte(CP_ACP, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        std::vector<char> word(size > 0 ? size : 1, 0);
        WideCharToMultiByte(CP_ACP, 0, words[i], -1, word.data(), size, nullptr, nullptr);
        const char* param = word.data();
        BOOL flag = param[0] == '/' || param[0] == '-';
        info.ParseParam(flag ? param + 1 : param, flag, i == count - 1);
    }
    // The array and its strings are one block, freed together.
    if (words)
        LocalFree(words);
}

void CWinApp::AddToRecentFileList(const char* path)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

CDocument* CWinApp::OpenDocumentFile(const char*)
{
    return nullptr;
}

namespace {
namespace afx_frame {

// What EnableModeless hands to its enumeration callback. It can live on the stack because
// EnumThreadWindows returns after the last callback.
struct ModelessScan {
    // Spared from disabling; null when there is no main window.
    HWND main;
    std::vector<HWND>* windows;
};

BOOL CALLBACK DisableModeless(HWND hwnd, LPARAM param)
{
    ModelessScan* scan = reinterpret_cast<ModelessScan*>(param);
    // Windows already disabled are not recorded, so the later enabling won't wake a window that
    // was off for its own reasons.
    if (hwnd != scan->main && ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd)) {
        ::EnableWindow(hwnd, FALSE);
        scan->windows->push_back(hwnd);
    }
    return TRUE;
}

}  // namespace afx_frame
}  // namespace

// Calls nest by a counter. After two disables the first enable lowers it from 2 to 1 and changes
// nothing; the second reaches 0 and restores the windows.
void CWinApp::EnableModeless(BOOL enable)
{
    if (!enable) {
        if (m_nModelessOff++ == 0) {
            CWnd* main = AfxGetMainWnd();
            afx_frame::ModelessScan scan = {main != nullptr ? main->GetSafeHwnd() : nullptr, &m_modelessWindows};
            ::EnumThreadWindows(::GetCurrentThreadId(), afx_frame::DisableModeless, reinterpret_cast<LPARAM>(&scan));
        }
        return;
    }
    // An enable without a matching disable is ignored, which keeps the counter from going
    // negative.
    if (m_nModelessOff == 0 || --m_nModelessOff != 0)
        return;
    // A recorded window may have been destroyed in the meantime.
    for (HWND hwnd : m_modelessWindows)
        if (::IsWindow(hwnd))
            ::EnableWindow(hwnd, TRUE);
    m_modelessWindows.clear();
}
