// Fills the shell's icon cache from a second thread while the browse window
// is made.
#pragma once

#include "afx.h"

#include <shlobj.h>

class CBCT_ApplicationApp;

// The first lookup of each kind of shell icon (the cache's own start, a
// folder, a drive, an open folder, the shortcut overlay) costs the shell
// tens of milliseconds, the later ones about one; the browse window's
// set-up and first paint ask for those kinds one after another on the
// interface thread. The warmer asks the same kinds on a thread of its own
// meanwhile and keeps nothing of the answers, so the window shows and
// orders everything as before. The thread is joined by Join or by the
// destructor, whichever comes first; the object is never static.
class CBCT_ShellIconWarmer {
public:
    // shortcutFolder: the folder whose linked icon the application takes
    // as its shortcut icon; drives: the logical-drive mask.
    CBCT_ShellIconWarmer(const CString& shortcutFolder, DWORD drives);
    ~CBCT_ShellIconWarmer();
    CBCT_ShellIconWarmer(const CBCT_ShellIconWarmer&) = delete;
    CBCT_ShellIconWarmer& operator=(const CBCT_ShellIconWarmer&) = delete;

    // The folder whose icon with the shortcut overlay is the application's
    // shortcut icon: the application's folder 0 when it exists, else the
    // Windows folder.
    static CString ShortcutIconFolder(CBCT_ApplicationApp* app);

    // Starts the thread; FALSE when it could not be started (nothing is
    // warmed then, and nothing else changes).
    BOOL Start();
    // Waits for the thread to end. Safe to call more than once.
    void Join();
    // The lookups the thread made (read after Join).
    int GetLookupCount() const { return m_nLookups; }
    // The thread's id while it is started, else 0.
    DWORD GetThreadId() const { return m_dwThreadId; }

private:
    static DWORD WINAPI ThreadProc(void* self);
    void Run();
    void LookUpPath(const char* path, DWORD attributes, UINT flags);
    void LookUpPidl(LPCITEMIDLIST pidl);
    void LookUpSpecialFolder(int csidl);

    CString m_strShortcutFolder;
    DWORD m_dwDrives;
    HANDLE m_hThread;
    DWORD m_dwThreadId;
    int m_nLookups;
};
