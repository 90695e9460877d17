/*
 * Checks two steps of program start: turning a command line into a start mode and path, and
 * noticing that an instance already runs. DecodeCommandLineText leaves its results in the shared
 * application object and in the attributes argument. BCT_PreInitInstance is called twice with one
 * mutex name; the second call must refuse and broadcast the registered activation message. A
 * hidden ActivationLog window counts that message and keeps its start mode.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppTestApp.h"
#include "TestSupport.h"

TEST(AppStart, CommandLinesGiveStartModeAndPath)
{
    AppTestApp& app = TestApp();
    corvane_test::TempFolder temp;
    const std::string folder = temp.File("Card Folder With Blanks");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = temp.File("photo.jpg");
    // The file really exists, so its case is turned down for not being a folder and not for being
    // missing.
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, "j", 1));
    struct Case {
        std::string line;
        int mode;
        std::string path;
    };
    // Order matters: lines that must give mode 0 and no path come after lines that set both, so
    // "/gm" right after a "/Gc" would show values left over from the call before.
    const Case cases[] = {
        {"", 0, ""},
        {"/Gm \"" + folder + "\"", 2, folder},
        {"/Gm " + folder, 2, folder},  // bare: the rest of the line, blanks included
        {"/Gc \"" + folder + "\"", 1, folder},
        {"  /Gc " + folder, 1, folder},
        {"/gm \"" + folder + "\"", 0, ""},  // lower case is no switch
        {"/GM " + folder, 0, ""},
        {"/Gm \"" + file + "\"", 0, ""},  // a file is no folder
        {"/Gc Z:\\no\\such\\folder", 0, ""},
        {"/C", 3, ""},
        {"/C camera 1", 3, "camera 1"},
        {"/X " + folder, 0, ""},
        {folder, 0, ""},
    };
    for (const Case& c : cases) {
        DWORD attributes = 0;
        EXPECT_EQ(app.DecodeCommandLineText(c.line.c_str(), attributes), 1);
        EXPECT_EQ(app.m_nStartMode, c.mode) << c.line;
        EXPECT_STREQ(app.m_strStartPath, c.path.c_str()) << c.line;
    }
    DWORD attributes = 0;
    app.DecodeCommandLineText(("/Gm \"" + folder + "\"").c_str(), attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // The variable still holds the folder's attributes, so the invalid value can only come from
    // this call.
    app.DecodeCommandLineText("/Gm Z:\\no\\such\\folder", attributes);
    EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
    app.m_nStartMode = 0;
    app.m_strStartPath.Empty();
}

// A window that records the activation messages it receives.
class ActivationLog {
public:
    ActivationLog()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "CorvaneActivationLog";
        // On a repeated run the class exists already and this fails, which does no harm: the
        // window is then made from the earlier registration.
        RegisterClassA(&wc);
        // A top-level window, though never shown, because broadcasts do not reach child or
        // message-only windows.
        m_hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance,
                                 nullptr);
    }
    ~ActivationLog() { DestroyWindow(m_hwnd); }
    static int s_count;
    static WPARAM s_mode;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The message number has to be tested for 0 too, or WM_NULL would count as an activation
        // as long as GetActivateMessage gives 0.
        if (message != 0 && message == CBCT_ApplicationApp::GetActivateMessage()) {
            ++s_count;
            s_mode = wParam;
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    HWND m_hwnd;
};
int ActivationLog::s_count = 0;
WPARAM ActivationLog::s_mode = 0;

TEST(AppStart, SecondCheckWithTheSameMutexBroadcastsTheStartMode)
{
    AppTestApp& app = TestApp();
    // The mutex stays held by the process: a repeated run takes a new name.
    static int run = 0;
    const std::string mutexName = "CorvaneTestMutex-" + TestMakerKey() + "-" + std::to_string(++run);
    app.m_bSecondInstance = 0;
    EXPECT_EQ(app.BCT_PreInitInstance(mutexName.c_str()), 1);
    EXPECT_EQ(app.m_bSecondInstance, 0);
    ASSERT_NE(CBCT_ApplicationApp::GetActivateMessage(), 0u);

    ActivationLog log;
    ActivationLog::s_count = 0;
    ActivationLog::s_mode = 0;
    // The mutex exists now: the next check is a second start. Its start mode
    // comes from this program's own command line (none: 0).
    EXPECT_EQ(app.BCT_PreInitInstance(mutexName.c_str()), 0);
    EXPECT_EQ(app.m_bSecondInstance, 1);
    MSG msg;
    const DWORD start = GetTickCount();
    // A posted message reaches Proc only if this thread pumps. The wait ends after five seconds,
    // and the unsigned difference stays right when the tick count wraps.
    while (ActivationLog::s_count == 0 && GetTickCount() - start < 5000) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    EXPECT_EQ(ActivationLog::s_count, 1);
    EXPECT_EQ(ActivationLog::s_mode, 0u);
    app.m_bSecondInstance = 0;
}
