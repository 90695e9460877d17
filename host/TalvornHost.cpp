// The host program: its application object derives from the framework's
// application class in Corvane.dll, supplies the edition and the start gate
// (the single-instance check), and runs the message loop.
//
// For test runs and the scripted run under a virtual display a few
// environment values change what it does:
//   CORVANE_HOST_EDITION  the edition (0, 1 or 2; 2 when unset)
//   CORVANE_HOST_GATE     "0" makes the start gate refuse
//   CORVANE_TEST_ROOT     folders under this root, and
//   CORVANE_TEST_MAKER    the registry's maker key (tests share no settings)
//   CORVANE_HOST_FOLDER   the folder the browse window shows first
//   CORVANE_HOST_SHOTS    a folder: screenshots of the splash and the browse
//                         window go there as BMP files, and the browse
//                         window is closed afterwards, so the run ends
//   CORVANE_HOST_LOG      a file the run appends its engine's state to: after
//                         the start (with the first picture of
//                         CORVANE_HOST_FOLDER opened through the engine, as
//                         the program's panes open pictures) and after the end
//   CORVANE_HOST_FIRST_OPEN  a file: once the start is over, the first picture
//                         of CORVANE_HOST_FOLDER is opened through the
//                         engine's read entry (as the panes open pictures),
//                         a line with the seconds from the process's creation
//                         to the start's end and to the picture opened, and
//                         to this object's start being called, goes there,
//                         and the browse window is closed, so the run ends
#include "CBCT_ApplicationApp.h"
#include "CBCT_SplashDlg.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkXTccbDisp.h"
#include "OvkZObjRef.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace talvorn_host {

const char kMutexName[] = "TALVORN_STUDIO_1_MUTEX";
const UINT kCloseDelayMs = 3000;
// How long the splash shot waits for the splash to show and paint.
const DWORD kSplashWaitMs = 15000;
const DWORD kSplashPollMs = 20;

std::string Environment(const char* name)
{
    char value[1024] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value) : std::string();
}

// A window's pixels from its own window DC, as a 24-bit bottom-up BMP file.
// A hidden window has no pixels to give (its DC reads as black): false.
bool SaveWindowBmp(HWND window, const std::string& path)
{
    RECT rect;
    if (!IsWindow(window) || !IsWindowVisible(window) || !GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib) {
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        GdiFlush();
        SelectObject(memory, old);
        const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
        file.bfSize = file.bfOffBits + stride * height;
        info.bmiHeader.biSizeImage = stride * height;
        if (FILE* out = fopen(path.c_str(), "wb")) {
            ok = fwrite(&file, sizeof(file), 1, out) == 1 &&
                 fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
                 fwrite(bits, stride * height, 1, out) == 1;
            ok = fclose(out) == 0 && ok;
        }
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return ok;
}

// True when neither the window nor any of its children waits for WM_PAINT.
bool Painted(HWND window)
{
    if (GetUpdateRect(window, nullptr, FALSE))
        return false;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE))
            return false;
    return true;
}

void AppendLine(const std::string& path, const std::string& line)
{
    if (path.empty())
        return;
    if (FILE* out = fopen(path.c_str(), "ab")) {
        fprintf(out, "%s\n", line.c_str());
        fclose(out);
    }
}

// Seconds since this process was created.
double SinceProcessStart()
{
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return static_cast<double>(ticks(now) - ticks(created)) / 1e7;
}

std::string Quoted(const char* text)
{
    return text != nullptr ? "\"" + std::string(text) + "\"" : std::string("none");
}

// The engine's defaults and the buffer host's display, as two log lines.
std::string EngineState()
{
    char line[512];
    if (const OvkEImageSettings* settings = OvkEGetDefaultSettings())
        snprintf(
            line, sizeof(line), "engine: running, software %s, default settings of kind %d, output profile method %d",
            Quoted(OvkEGetSoftwareName()).c_str(), static_cast<int>(settings->GetKind()), Tal_GetOutputICCMethod());
    else
        snprintf(line, sizeof(line), "engine: not running (no default settings)");
    std::string state = line;
    if (OvkXTccbDisp* display = Tal_OvkXTccbHost_GetDisplayObject())
        snprintf(line, sizeof(line), "display: background mode %d, colour 0x%06lX", display->GetBackgroundMode(),
                 static_cast<unsigned long>(display->GetBackgroundColor()));
    else
        snprintf(line, sizeof(line), "display: none (buffer system stopped)");
    return state + "\n" + line;
}

// The first file of the folder by name, opened through the engine's read
// entry as the program's panes open pictures, as a log line.
std::string OpenFirstPicture(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    if (names.empty())
        return "picture: none in " + folder;
    const std::string name = *std::min_element(names.begin(), names.end());
    const std::string path = folder + "\\" + name;
    OvkEImageServerTccb* image = Tal_OvkETalvorn_Read(path.c_str(), nullptr, 0, 1, -2, 0, nullptr);
    if (image == nullptr)
        return "picture: " + name + " not opened";
    OvkZObjRef holder(image);  // deletes the picture when it goes
    OvkZRect bounds;
    image->GetBounds(&bounds);
    char line[512];
    if (const OvkEImageSettings* settings = image->GetSettings())
        snprintf(line, sizeof(line), "picture: %s, %d x %d, settings of kind %d, software %s", name.c_str(),
                 static_cast<int>(bounds.Width()), static_cast<int>(bounds.Height()),
                 static_cast<int>(settings->GetKind()), Quoted(settings->GetSoftwareText()).c_str());
    else
        snprintf(line, sizeof(line), "picture: %s, %d x %d, no settings", name.c_str(),
                 static_cast<int>(bounds.Width()), static_cast<int>(bounds.Height()));
    return line;
}

class CTalvornApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return m_nEdition; }

    int PreInitInstance() override
    {
        if (Environment("CORVANE_HOST_GATE") == "0")
            return 0;
        return BCT_PreInitInstance(kMutexName);
    }

    BOOL InitInstance() override
    {
        const double entered = SinceProcessStart();
        std::string edition = Environment("CORVANE_HOST_EDITION");
        if (!edition.empty())
            m_nEdition = atoi(edition.c_str());
        std::string root = Environment("CORVANE_TEST_ROOT");
        if (!root.empty())
            SetFolderRootForTest(root.c_str(), Environment("CORVANE_TEST_MAKER").c_str());
        m_shots = Environment("CORVANE_HOST_SHOTS");
        const std::string first = Environment("CORVANE_HOST_FOLDER");
        if (!first.empty())
            SetFirstFolder(first.c_str());
        // The splash shows while this thread is still inside the start below,
        // and it is hidden once the start has ended and it has been up for
        // its two seconds: a timer of this thread would come too late.
        if (!m_shots.empty()) {
            m_stopShot = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            m_splashShot = ::CreateThread(nullptr, 0, SplashShotThread, this, 0, nullptr);
        }
        m_log = Environment("CORVANE_HOST_LOG");
        if (!CBCT_ApplicationApp::InitInstance())
            return FALSE;
        if (!m_log.empty()) {
            m_logged = true;
            AppendLine(m_log, "after start:\n" + EngineState());
            if (!first.empty())
                AppendLine(m_log, OpenFirstPicture(first));
        }
        if (!m_shots.empty())
            SetTimer(nullptr, 0, kCloseDelayMs, CloseTimer);
        const std::string firstOpen = Environment("CORVANE_HOST_FIRST_OPEN");
        if (!firstOpen.empty() && !first.empty()) {
            const double started = SinceProcessStart();
            const std::string opened = OpenFirstPicture(first);
            char line[96];
            snprintf(line, sizeof(line), "%.6f %.6f %.6f ", started, SinceProcessStart(), entered);
            AppendLine(firstOpen, line + opened);
            if (IsEnableBrowseWnd())
                GetBrowseWnd()->PostMessage(WM_CLOSE);
        }
        return TRUE;
    }

    int ExitInstance() override
    {
        if (m_splashShot != nullptr) {
            SetEvent(m_stopShot);
            WaitForSingleObject(m_splashShot, INFINITE);
            CloseHandle(m_splashShot);
            m_splashShot = nullptr;
        }
        if (m_stopShot != nullptr) {
            CloseHandle(m_stopShot);
            m_stopShot = nullptr;
        }
        const int code = CBCT_ApplicationApp::ExitInstance();
        if (m_logged)
            AppendLine(m_log, "after end:\n" + EngineState());
        return code;
    }

private:
    // Takes the splash once it is shown and painted (the splash runs in a
    // thread of its own; its window DC may be read from any thread).
    static DWORD WINAPI SplashShotThread(LPVOID parameter)
    {
        CTalvornApp* app = static_cast<CTalvornApp*>(parameter);
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kSplashWaitMs) {
            HWND splash = CBCT_SplashDlg::GetWindow();
            if (splash != nullptr && IsWindowVisible(splash) && Painted(splash)) {
                SaveWindowBmp(splash, app->m_shots + "\\splash.bmp");
                break;
            }
            if (WaitForSingleObject(app->m_stopShot, kSplashPollMs) == WAIT_OBJECT_0)
                break;
        }
        return 0;
    }

    static void CALLBACK CloseTimer(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        CTalvornApp* app = static_cast<CTalvornApp*>(GetApp());
        if (app->IsEnableBrowseWnd()) {
            SaveWindowBmp(app->GetBrowseWnd()->GetSafeHwnd(), app->m_shots + "\\browse.bmp");
            app->GetBrowseWnd()->PostMessage(WM_CLOSE);
        }
    }

    int m_nEdition = 2;
    std::string m_shots;
    HANDLE m_splashShot = nullptr;  // the splash shot's thread
    HANDLE m_stopShot = nullptr;    // set at exit: the splash shot gives up
    std::string m_log;
    bool m_logged = false;
};

CTalvornApp theApp;

}  // namespace talvorn_host
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    const int code = AfxWinMain(instance, previous, commandLine, show);
    // The application has ended: its settings are written, its threads are
    // stopped and the imaging library has ended. What the runtime would do
    // after this (every module's static and thread-local objects destroyed
    // under the loader lock) has nothing left to keep and, under Wine, can
    // wait for ever on the threading library's key lock: a program with no
    // window left that never ends. The process ends here with its code.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}
