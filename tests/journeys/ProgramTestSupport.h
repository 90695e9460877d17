#ifndef CORVANE_JOURNEYS_PROGRAMTESTSUPPORT_H
#define CORVANE_JOURNEYS_PROGRAMTESTSUPPORT_H
// The program as a person starts it: TalvornHost.exe with Corvane.dll and
// every maker's module beside it, and the pictures it shows from its own
// folder (splash, grid frames and marks, made by the project's scripts as
// scripts/run.sh makes them). The folder is made once per test program;
// each journey starts the program afresh on a folder of pictures, with its
// settings, temporary files and registry keys under a root of its own, and
// ends it by closing its window. A journey that runs past its limit is
// ended by a watchdog: the program and every process it started go (one
// job object holds them), and the journey fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CBCT_TextLibrary.h"
#include "HostStart.h"
#include "PicturesTestSupport.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

namespace journeys_test {

// A text of the program's text library by number, as the program shows it.
inline std::string Text(unsigned number)
{
    static const bool started = CBCT_TextLibrary::Start("") != FALSE;
    char buffer[1024] = "";
    if (started)
        CBCT_TextLibrary::GetText(number, buffer, sizeof(buffer));
    return buffer;
}

// The text without its access-key marks ("&File" is "File").
inline std::string Plain(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

namespace program_detail {

// The program's folder for this test program's journeys, removed when the
// run ends.
class ProgramFolder : public ::testing::Environment {
public:
    static ProgramFolder& Get()
    {
        static ProgramFolder* folder = [] {
            ProgramFolder* made = new ProgramFolder;
            ::testing::AddGlobalTestEnvironment(made);  // the framework owns it
            made->Make();
            return made;
        }();
        return *folder;
    }
    void TearDown() override { m_folder.reset(); }
    bool ok() const { return m_ok; }
    const std::string& Why() const { return m_why; }
    std::string Path() const { return m_folder ? m_folder->Path() : std::string(); }

private:
    void Make()
    {
        m_folder.reset(new corvane_test::TempFolder);
        const std::string build = pictures_detail::BuildWindowsFolder();
        const std::string program = m_folder->Path();
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((build + "\\*.dll").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!CopyFileA((build + "\\" + found.cFileName).c_str(), (program + "\\" + found.cFileName).c_str(),
                               FALSE))
                    Fail(std::string("cannot copy ") + found.cFileName);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        if (!CopyFileA((build + "\\TalvornHost.exe").c_str(), (program + "\\TalvornHost.exe").c_str(), FALSE))
            Fail("cannot copy TalvornHost.exe");
        // The splash and About pictures and the grid's frames and marks, as
        // the scripted run makes them beside the program (kept with the
        // pictures).
        const std::string& kept = KeptPictures(&m_why);
        if (kept.empty()) {
            m_ok = false;
            return;
        }
        const std::string bmp = program + "\\bmp";
        CreateDirectoryA(bmp.c_str(), nullptr);
        search = FindFirstFileA((kept + "\\bmp\\*.bmp").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            Fail("no pictures of the program in " + kept + "\\bmp");
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!CopyFileA((kept + "\\bmp\\" + found.cFileName).c_str(), (bmp + "\\" + found.cFileName).c_str(),
                               FALSE))
                    Fail(std::string("cannot copy ") + found.cFileName);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
    }
    void Fail(const std::string& why)
    {
        m_ok = false;
        if (m_why.empty())
            m_why = why;
    }
    std::unique_ptr<corvane_test::TempFolder> m_folder;
    bool m_ok = true;
    std::string m_why;
};

}  // namespace program_detail

// A top-level window of the program as the window system shows it.
struct TopWindow {
    HWND hwnd = nullptr;
    std::string title;
    std::string className;
    RECT rect = {};
};

inline std::string ClassOf(HWND hwnd)
{
    char name[128] = "";
    GetClassNameA(hwnd, name, sizeof(name));
    return name;
}

// The window's text (a control's text asked of its own process, with a
// limit: a program that hangs does not hang the journey).
inline std::string TextOf(HWND hwnd)
{
    char text[1024] = "";
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                             &result))
        return std::string();
    return text;
}

inline RECT RectOf(HWND hwnd)
{
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return rect;
}

inline POINT CentreOf(const RECT& rect)
{
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The visible child windows of a window, all levels.
inline std::vector<HWND> VisibleChildren(HWND parent)
{
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            if (IsWindowVisible(child))
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The first visible child window of that class (and, when given, text).
inline HWND FindChild(HWND parent, const std::string& className, const std::string& text = std::string())
{
    for (HWND child : VisibleChildren(parent))
        if (ClassOf(child) == className && (text.empty() || TextOf(child) == text))
            return child;
    return nullptr;
}

class Program {
public:
    struct Options {
        int edition = 2;                // 0 viewer, 1 and 2 the full editions
        DWORD limitMs = 4 * 60 * 1000;  // the whole journey, ending included
    };

    // Starts the program on the folder (the browse window shows it first).
    explicit Program(const PictureFolder& pictures) : Program(pictures, Options()) { }
    Program(const PictureFolder& pictures, const Options& options) : m_options(options)
    {
        program_detail::ProgramFolder& folder = program_detail::ProgramFolder::Get();
        if (!folder.ok()) {
            m_why = folder.Why();
            return;
        }
        m_maker = "TALVORN-journey-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
        corvane_test::HostSettings settings;
        settings.root = m_root.Path();
        settings.maker = m_maker;
        settings.edition = options.edition;
        settings.folder = pictures.Path();
        m_job = CreateJobObjectA(nullptr, nullptr);
        if (m_job != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        }
        m_started = corvane_test::StartHost(folder.Path() + "\\TalvornHost.exe", std::string(), settings,
                                            CREATE_SUSPENDED, &m_process);
        if (!m_started) {
            m_why = "TalvornHost.exe did not start (error " + std::to_string(GetLastError()) + ")";
            return;
        }
        if (m_job != nullptr)
            AssignProcessToJobObject(m_job, m_process.hProcess);
        ResumeThread(m_process.hThread);
        m_startTick = GetTickCount64();
        m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_watchdog = std::thread([this] {
            if (WaitForSingleObject(m_stop, m_options.limitMs) == WAIT_TIMEOUT) {
                m_timedOut = true;
                Kill();
            }
        });
    }

    // Ends the program: when the journey has not failed, as a person
    // would, by closing the browse window (the program must end within a
    // minute); otherwise, or when that fails, every process of the program
    // goes at once. The program's registry keys go too.
    ~Program()
    {
        if (m_started && Running()) {
            bool ended = false;
            if (!::testing::Test::HasFailure() && !m_timedOut) {
                if (HWND browse = BrowseWindow())
                    PostMessageA(browse, WM_CLOSE, 0, 0);
                const ULONGLONG closing = GetTickCount64();
                ended = WaitEnd(60000);
                ::testing::Test::RecordProperty("end_ms", static_cast<int>(GetTickCount64() - closing));
                if (!ended)
                    ADD_FAILURE() << "the program did not end within a minute of closing its window; showing:\n"
                                  << Describe();
            }
            if (!ended)
                Kill();
        }
        if (m_stop != nullptr)
            SetEvent(m_stop);
        if (m_watchdog.joinable())
            m_watchdog.join();
        if (m_timedOut)
            ADD_FAILURE() << "the journey ran past its limit of " << m_options.limitMs / 1000
                          << " s; the program was ended";
        if (m_started) {
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
        if (m_job != nullptr)
            CloseHandle(m_job);
        if (m_stop != nullptr)
            CloseHandle(m_stop);
        if (!m_maker.empty()) {
            RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + m_maker).c_str());
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\" + m_maker).c_str());
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_started; }
    const std::string& Why() const { return m_why; }
    bool Running() const { return m_started && WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }
    bool WaitEnd(DWORD limitMs) const
    {
        return m_started && WaitForSingleObject(m_process.hProcess, limitMs) == WAIT_OBJECT_0;
    }
    // The program's exit code once it has ended (0xC0000005 for a page
    // fault), STILL_ACTIVE while it runs.
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        if (m_started)
            GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }
    // A handle of the program's process of the caller's own (null when it
    // did not start); the caller closes it.
    HANDLE DuplicateProcessHandle() const
    {
        HANDLE copy = nullptr;
        if (m_started)
            DuplicateHandle(GetCurrentProcess(), m_process.hProcess, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
        return copy;
    }
    // The root of the program's settings and temporary files.
    const std::string& Root() const { return m_root.Path(); }

    // The program's visible top-level windows, topmost first.
    std::vector<TopWindow> Windows() const
    {
        struct Search {
            DWORD process;
            std::vector<TopWindow> found;
        } search = {m_process.dwProcessId, {}};
        EnumWindows(
            [](HWND hwnd, LPARAM data) -> BOOL {
                Search* s = reinterpret_cast<Search*>(data);
                DWORD process = 0;
                GetWindowThreadProcessId(hwnd, &process);
                if (process != s->process || !IsWindowVisible(hwnd))
                    return TRUE;
                TopWindow w;
                w.hwnd = hwnd;
                char text[256] = "";
                GetWindowTextA(hwnd, text, sizeof(text));  // the caption, kept by the window system
                w.title = text;
                w.className = ClassOf(hwnd);
                GetWindowRect(hwnd, &w.rect);
                s->found.push_back(w);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The first visible top-level window that passes the test, waited for
    // up to the limit (null when it did not come, or the program ended).
    HWND WaitWindow(const std::function<bool(const TopWindow&)>& wanted, DWORD limitMs = 20000) const
    {
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            for (const TopWindow& w : Windows())
                if (wanted(w))
                    return w.hwnd;
            if (!Running() || GetTickCount64() - start > limitMs)
                return nullptr;
            Sleep(50);
        }
    }
    // A dialog box (class "#32770") of that caption.
    HWND WaitDialog(const std::string& caption, DWORD limitMs = 20000) const
    {
        return WaitWindow([&](const TopWindow& w) { return w.className == "#32770" && w.title == caption; }, limitMs);
    }
    // Waits until the window is gone (or hidden).
    bool WaitGone(HWND hwnd, DWORD limitMs = 20000) const
    {
        const ULONGLONG start = GetTickCount64();
        while (IsWindow(hwnd) && IsWindowVisible(hwnd)) {
            if (GetTickCount64() - start > limitMs)
                return false;
            Sleep(50);
        }
        return true;
    }

    // The browse window (the biggest visible window whose caption names
    // the edition), null when it is not shown.
    HWND BrowseWindow() const
    {
        HWND best = nullptr;
        long bestArea = 0;
        for (const TopWindow& w : Windows()) {
            const long area = (w.rect.right - w.rect.left) * (w.rect.bottom - w.rect.top);
            if (w.title.find("TALVORN") != std::string::npos && w.className != "#32770" && area > bestArea) {
                best = w.hwnd;
                bestArea = area;
            }
        }
        return best;
    }
    // Waits for the browse window; the time from the start goes into the
    // test's report (start_ms).
    HWND WaitBrowseWindow(DWORD limitMs = 60000) const
    {
        WaitWindow([&](const TopWindow&) { return BrowseWindow() != nullptr; }, limitMs);
        HWND browse = BrowseWindow();
        if (browse != nullptr)
            ::testing::Test::RecordProperty("start_ms", static_cast<int>(GetTickCount64() - m_startTick));
        return browse;
    }

    // What the program shows: each top-level window with its class, caption
    // and place, and the texts of its children (for failure messages).
    std::string Describe() const
    {
        std::string text;
        for (const TopWindow& w : Windows()) {
            text += "[" + w.className + "] \"" + w.title + "\" at " + std::to_string(w.rect.left) + "," +
                    std::to_string(w.rect.top) + " " + std::to_string(w.rect.right - w.rect.left) + "x" +
                    std::to_string(w.rect.bottom - w.rect.top) + "\n";
            for (HWND child : VisibleChildren(w.hwnd)) {
                char caption[256] = "";
                GetWindowTextA(child, caption, sizeof(caption));
                if (caption[0] != 0)
                    text += "    [" + ClassOf(child) + "] \"" + caption + "\"\n";
            }
        }
        return text.empty() ? std::string("(no window)\n") : text;
    }

    // Ends every process of the program at once.
    void Kill()
    {
        if (m_job != nullptr)
            TerminateJobObject(m_job, 99);
        if (m_started) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
    }

private:
    Options m_options;
    corvane_test::TempFolder m_root;
    std::string m_maker;
    PROCESS_INFORMATION m_process = {};
    bool m_started = false;
    std::string m_why;
    HANDLE m_job = nullptr;
    HANDLE m_stop = nullptr;
    std::thread m_watchdog;
    volatile bool m_timedOut = false;
    ULONGLONG m_startTick = 0;
};

// The window that has the keyboard focus in the thread of a window of the
// program (null when none has).
inline HWND FocusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (window == nullptr || !GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

// Waits until the keyboard focus of that thread is somewhere else than
// before (a key that moves it has been handled); false on the limit.
inline bool WaitFocusMoved(HWND window, HWND before, DWORD limitMs = 5000)
{
    const ULONGLONG start = GetTickCount64();
    while (FocusOf(window) == before) {
        if (GetTickCount64() - start > limitMs)
            return false;
        Sleep(20);
    }
    return true;
}

// Takes pictures of the screen until one shows what the test looks for, or
// the limit passes; the last one taken.
inline Shot WaitShot(const std::function<bool(const Shot&)>& shows, DWORD limitMs = 30000)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        Shot shot = TakeShot();
        if ((shot.Valid() && shows(shot)) || GetTickCount64() - start > limitMs)
            return shot;
    }
}

// Where a picture shows inside a window: the biggest patch of its colour.
inline Blob PictureOn(const Shot& shot, HWND window, const Picture& picture)
{
    return FindColour(shot, picture.colour, RectOf(window));
}

// Waits until the window shows each picture (its thumbnail, or the large
// view); the last shot taken.
inline Shot WaitPictures(HWND window, const std::vector<const Picture*>& pictures, DWORD limitMs = 60000)
{
    return WaitShot(
        [&](const Shot& shot) {
            for (const Picture* p : pictures)
                if (!PictureOn(shot, window, *p).Found())
                    return false;
            return true;
        },
        limitMs);
}

// The pictures in the order a person reads them in the window: rows from
// the top (patches whose tops are closer than half a patch share a row),
// each from the left. Pictures not shown are left out.
inline std::vector<std::string> ReadingOrder(const Shot& shot, HWND window, const std::vector<const Picture*>& pictures)
{
    struct Seen {
        const Picture* picture;
        Blob blob;
    };
    std::vector<Seen> seen;
    for (const Picture* p : pictures) {
        const Blob blob = PictureOn(shot, window, *p);
        if (blob.Found())
            seen.push_back(Seen{p, blob});
    }
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
        const int half = std::max(a.blob.Height(), b.blob.Height()) / 2;
        if (a.blob.top + half < b.blob.top || b.blob.top + half < a.blob.top)
            return a.blob.top < b.blob.top;
        return a.blob.left < b.blob.left;
    });
    std::vector<std::string> order;
    for (const Seen& s : seen)
        order.push_back(s.picture->name);
    return order;
}

// Whether a picture's thumbnail shows in the grid's selected cell: the
// cell's fill beside the thumbnail has the selected frame's colour.
inline bool LooksSelected(const Shot& shot, HWND window, const Picture& picture)
{
    const Blob blob = PictureOn(shot, window, picture);
    return blob.Found() && Near(shot.At(blob.left - 8, (blob.top + blob.bottom) / 2), 0x3A6EA5, 12);
}

// The number of the pictures whose cells look selected.
inline int SelectedCells(const Shot& shot, HWND window, const std::vector<const Picture*>& pictures)
{
    int count = 0;
    for (const Picture* p : pictures)
        if (LooksSelected(shot, window, *p))
            ++count;
    return count;
}

inline std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

}  // namespace journeys_test

#endif
