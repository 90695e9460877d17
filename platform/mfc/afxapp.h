#ifndef CORVANE_AFXAPP_H
#define CORVANE_AFXAPP_H
// The application object: the one CWinApp of a program. It stands for the
// main thread (the thread that constructs it), so that thread's
// AfxGetThread answers it and AfxGetMainWnd its main window; AfxGetApp
// answers it from any thread. A program constructs one as a static object
// and hands over to AfxWinMain.
#include "afxmt.h"

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // appName null: the executable's name without extension.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    // Start-up and shut-down. InitInstance answers whether the message loop
    // (Run) is to start; ExitInstance answers the program's exit code.
    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override;

    // Sets the application's registry key (the settings then live under
    // HKEY_CURRENT_USER, Software, the key, the application's name); the
    // profile name becomes the application name.
    void SetRegistryKey(const char* key);

    // The program module, its command line and show state (set by AfxWinMain).
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;  // not owned
    int m_nCmdShow = SW_SHOWNORMAL;
    // Names; each is a malloc'ed copy that the object frees. A caller that
    // replaces one frees the old value and stores a _strdup'ed one.
    const char* m_pszAppName = nullptr;
    const char* m_pszExeName = nullptr;
    const char* m_pszRegistryKey = nullptr;
    const char* m_pszProfileName = nullptr;
};

// The application object, or null when the program has none (yet).
CWinApp* AfxGetApp();

// Runs the application object: InitInstance, then the message loop, then
// ExitInstance; answers the exit code (-1 without an application object).
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow);

#endif
