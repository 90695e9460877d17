/*
 * Runs a fixed series of shell icon lookups on a second thread and drops the results. Start
 * creates the thread, ThreadProc enters COM on it, and Run works through lookups by path and by
 * item list. The constructor sets the folder and drive mask before the thread exists, so Run reads
 * them without a lock. The lookup count is written by the thread without one too, so it is settled
 * only after Join.
 */
#include "CBCT_ShellIconWarmer.h"

#include "CBCT_ApplicationApp.h"

#include <objbase.h>
#include <shellapi.h>

CBCT_ShellIconWarmer::CBCT_ShellIconWarmer(const CString& shortcutFolder, DWORD drives)
    : m_strShortcutFolder(shortcutFolder), m_dwDrives(drives), m_hThread(nullptr), m_dwThreadId(0), m_nLookups(0)
{ }

CBCT_ShellIconWarmer::~CBCT_ShellIconWarmer()
{
    // The thread works through a raw pointer to this object, so it must end before the members go.
    Join();
}

CString CBCT_ShellIconWarmer::ShortcutIconFolder(CBCT_ApplicationApp* app)
{
    CString folder;
    if (app == nullptr || !app->GetCommonFolderPath(0, folder) || GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) {
        char windows[MAX_PATH] = "C:\\";
        GetWindowsDirectoryA(windows, sizeof(windows));
        folder = windows;
    }
    return folder;
}

BOOL CBCT_ShellIconWarmer::Start()
{
    // The handle stays set after the thread has finished, so a second Start needs a Join first.
    if (m_hThread != nullptr)
        return FALSE;
    // Reset before CreateThread, because the new thread may count its first lookup before the call
    // returns.
    m_nLookups = 0;
    m_dwThreadId = 0;
    m_hThread = ::CreateThread(nullptr, 0, &CBCT_ShellIconWarmer::ThreadProc, this, 0, &m_dwThreadId);
    if (m_hThread == nullptr)
        m_dwThreadId = 0;
    return m_hThread != nullptr;
}

void CBCT_ShellIconWarmer::Join()
{
    if (m_hThread == nullptr)
        return;
    ::WaitForSingleObject(m_hThread, INFINITE);
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
}

DWORD WINAPI CBCT_ShellIconWarmer::ThreadProc(void* self)
{
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    static_cast<CBCT_ShellIconWarmer*>(self)->Run();
    // Only a successful CoInitializeEx, S_FALSE included, is paired with CoUninitialize.
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return 0;
}

void CBCT_ShellIconWarmer::LookUpPath(const char* path, DWORD attributes, UINT flags)
{
    SHFILEINFOA info = {};
    // SHGFI_ICON hands over an icon the caller must destroy. Index-only lookups leave hIcon null
    // from the initialiser.
    if (::SHGetFileInfoA(path, attributes, &info, sizeof info, flags) != 0 && info.hIcon != nullptr)
        ::DestroyIcon(info.hIcon);
    ++m_nLookups;
}

void CBCT_ShellIconWarmer::LookUpPidl(LPCITEMIDLIST pidl)
{
    for (UINT open : {0u, static_cast<UINT>(SHGFI_OPENICON)}) {
        SHFILEINFOA info = {};
        ::SHGetFileInfoA(reinterpret_cast<const char*>(pidl), 0, &info, sizeof info,
                         SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | open);
        ++m_nLookups;
    }
}

void CBCT_ShellIconWarmer::LookUpSpecialFolder(int csidl)
{
    LPITEMIDLIST pidl = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) && pidl != nullptr) {
        LookUpPidl(pidl);
        // The shell allocates the item list and leaves its release to the caller.
        CoTaskMemFree(pidl);
    }
}

// With a shortcut folder, drives C and D and all three special folders found, the count ends at 1
// + 2 + 6 + 2 = 11.
void CBCT_ShellIconWarmer::Run()
{
    // In the order the window asks: the shortcut icon (the first lookup,
    // which starts the shell's cache), the drives of the shortcut list,
    // then the kinds the folder tree draws first: the desktop, the
    // computer, the documents and a folder, closed and open. Nothing is
    // listed or read: the kinds come from the items' types alone.
    if (!m_strShortcutFolder.IsEmpty())
        LookUpPath(m_strShortcutFolder, FILE_ATTRIBUTE_DIRECTORY,
                   SHGFI_ICON | SHGFI_SMALLICON | SHGFI_LINKOVERLAY | SHGFI_USEFILEATTRIBUTES);
    for (int letter = 0; letter < 26; ++letter)
        if (m_dwDrives & (1u << letter)) {
            const char root[4] = {static_cast<char>('A' + letter), ':', '\\', 0};
            LookUpPath(root, 0, SHGFI_ICON | SHGFI_SMALLICON);
        }
    for (int csidl : {CSIDL_DESKTOP, CSIDL_DRIVES, CSIDL_PERSONAL})
        LookUpSpecialFolder(csidl);
    // SHGFI_USEFILEATTRIBUTES makes the path a mere name, so no such folder has to exist.
    for (UINT open : {0u, static_cast<UINT>(SHGFI_OPENICON)})
        LookUpPath("C:\\Folder", FILE_ATTRIBUTE_DIRECTORY,
                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | open);
}
