#ifndef CORVANE_AFXAPP_H
#define CORVANE_AFXAPP_H
// The application object: the one CWinApp of a program. It stands for the
// main thread (the thread that constructs it), so that thread's
// AfxGetThread answers it and AfxGetMainWnd its main window; AfxGetApp
// answers it from any thread. A program constructs one as a static object
// and hands over to AfxWinMain.
#include "afxmt.h"
#include "afxstring.h"

#include <vector>

class CCommandLineInfo;
class CRecentFileList;

class CDocument;
class CPrintDialog;
struct tagPDA;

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

    // Profile settings: under HKEY_CURRENT_USER, "Software", the registry key,
    // the profile name and the section (no profile sub-key when the name is
    // empty); without a registry key in the INI file of the profile name.
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    // Makes the recent-file list of the given size ("Recent File List",
    // "File%d") and reads it; 0 entries makes none.
    void LoadStdProfileSettings(UINT recentCount = 4);
    // Splits the command line into words for the record's ParseParam.
    void ParseCommandLine(CCommandLineInfo& info);
    virtual void AddToRecentFileList(const char* path);
    virtual CDocument* OpenDocumentFile(const char* path);
    // Switches the program's modeless windows off (FALSE) or back on (TRUE):
    // the enabled top-level windows of this thread other than the main
    // window are disabled, and later enabled again. Calls nest.
    virtual void EnableModeless(BOOL enable);
    // The printer the program prints to: the system's default printer until
    // a print dialog picks another. Fills the record's hDevMode and
    // hDevNames with the application's own handles (still owned by the
    // application); FALSE when there is no printer.
    BOOL GetPrinterDeviceDefaults(tagPDA* printDialog);
    // Runs the print dialog with the application's printer and keeps the
    // printer chosen on OK; IDOK or IDCANCEL.
    virtual INT_PTR DoPrintDialog(CPrintDialog* dialog);
    // The recent-file list made by LoadStdProfileSettings (owned).
    CRecentFileList* m_pRecentFileList = nullptr;
    // The application's printer (DEVMODE and DEVNAMES blocks, owned; null
    // until GetPrinterDeviceDefaults or DoPrintDialog found one).
    HGLOBAL m_hDevMode = nullptr;
    HGLOBAL m_hDevNames = nullptr;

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

private:
    int m_nModelessOff = 0;               // nesting of EnableModeless(FALSE)
    std::vector<HWND> m_modelessWindows;  // the windows it disabled
};

// The application object, or null when the program has none (yet).
CWinApp* AfxGetApp();

// Runs the application object: InitInstance, then the message loop, then
// ExitInstance; answers the exit code (-1 without an application object).
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow);

#endif
