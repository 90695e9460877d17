/*
 * Keeps the program's application object and drives its run. Constructing a CWinApp fills in its
 * thread, module and names and registers it in g_app, where AfxGetApp finds it. The object must
 * therefore exist before AfxWinMain, which hands it the start arguments and calls InitInstance,
 * then Run or, on refusal, ExitInstance. The destructor undoes the registration and frees the
 * names, the recent file list and the printer handles.
 */
#include "afxapp.h"

#include "afxframe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "afximpl.h"

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
namespace afx_app {

// The first object registered stays here until its own destructor clears it; a later one does not
// replace it.
std::atomic<CWinApp*> g_app{nullptr};

char* Duplicate(const char* text)
{
    return text ? _strdup(text) : nullptr;
}

void FreeName(const char*& name)
{
    free(const_cast<char*>(name));
    name = nullptr;
}

}  // namespace afx_app
}  // namespace

CWinApp::CWinApp(const char* appName)
{
    using namespace afx_app;
    // The object stands for the thread that constructs it and is never
    // deleted by the thread machinery.
    m_bAutoDelete = FALSE;
    m_nThreadID = GetCurrentThreadId();
    // GetCurrentThread answers a pseudo handle that means the calling thread wherever it is used,
    // so a real handle is made that other threads can use.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &m_hThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    m_hInstance = AfxGetInstanceHandle();

    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    path[MAX_PATH - 1] = 0;
    char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    // The last extension alone is cut: C:\Tools\scan.v2.exe gives scan.v2.
    if (char* dot = strrchr(name, '.'))
        *dot = 0;
    m_pszExeName = Duplicate(name);
    m_pszAppName = Duplicate(appName ? appName : name);

    CWinApp* expected = nullptr;
    if (!g_app.compare_exchange_strong(expected, this))
        AfxAssertFailedLine(__FILE__, __LINE__, "a second application object");
    AfxThreadState& state = AfxGetThreadState();
    if (state.thread == nullptr)
        state.thread = this;
}

CWinApp::~CWinApp()
{
    using namespace afx_app;
    // The exchange clears g_app only if it still holds this object. On a mismatch it overwrites
    // its first argument, hence the local copy.
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
    AfxThreadState& state = AfxGetThreadState();
    if (state.thread == this)
        state.thread = nullptr;
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (m_hDevMode != nullptr)
        ::GlobalFree(m_hDevMode);
    if (m_hDevNames != nullptr)
        ::GlobalFree(m_hDevNames);
    FreeName(m_pszAppName);
    FreeName(m_pszExeName);
    FreeName(m_pszRegistryKey);
    FreeName(m_pszProfileName);
}

int CWinApp::ExitInstance()
{
    return CWinThread::ExitInstance();
}

void CWinApp::SetRegistryKey(const char* key)
{
    using namespace afx_app;
    FreeName(m_pszRegistryKey);
    m_pszRegistryKey = Duplicate(key);
    FreeName(m_pszProfileName);
    m_pszProfileName = Duplicate(m_pszAppName);
}

CWinApp* AfxGetApp()
{
    using namespace afx_app;
    return g_app.load();
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int cmdShow)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    if (instance)
        app->m_hInstance = instance;
    app->m_lpCmdLine = cmdLine;
    app->m_nCmdShow = cmdShow;
    // This stays the answer when an exception cuts the run short.
    int code = -1;
    // Nothing escapes to the caller: an exception ends the program's run.
    try {
        if (app->InitInstance()) {
            code = app->Run();
        } else {
            // InitInstance may have made the main window before refusing, or already destroyed it,
            // hence the IsWindow test.
            if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->GetSafeHwnd()))
                app->m_pMainWnd->DestroyWindow();
            code = app->ExitInstance();
        }
    } catch (CException* e) {
        fputs("A class-layer exception left the application object; the program ends\n", stderr);
        e->Delete();
    } catch (...) {
        fputs("An exception left the application object; the program ends\n", stderr);
    }
    AfxDeleteTempObjects();
    return code;
}
