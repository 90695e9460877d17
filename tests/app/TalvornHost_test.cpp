// The program as a process: the host with Corvane.dll and the maker's
// modules copied into a folder of the test's own, started detached with its
// folders and registry keys under a temporary root, and ended by closing its
// windows (bounded waits; a child that outlives them is terminated).
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "AppTestApp.h"
#include "BmpFiles.h"
#include "HostStart.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace talvorn_host_test {

const DWORD kStartLimitMs = 20000;
// Ending writes the settings and side files through flushed temporaries; on
// a machine busy with other writes a flush can take many seconds.
const DWORD kEndLimitMs = 90000;

std::string BuildFile(const char* name)
{
    return corvane_test::BuildFolder() + "/" + name;
}

struct Layout {
    bool zinth = true;
    bool modules = true;
};

// One program folder and one settings root for a series of runs.
class HostFolder {
public:
    explicit HostFolder(const Layout& layout)
    {
        const char* always[] = {"TalvornHost.exe", "Corvane.dll", "TalGloss.dll"};
        for (const char* name : always)
            Copy(name);
        if (layout.zinth)
            Copy("Zinth.dll");
        if (layout.modules) {
            Copy("Vantole.dll");
            Copy("Kestrom.dll");
        }
        m_root = m_program.File("root");
        CreateDirectoryA(m_root.c_str(), nullptr);
        m_maker = "TALVORN-host-" + m_program.Path().substr(m_program.Path().find_last_of('\\') + 1);
    }
    ~HostFolder()
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + m_maker).c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\" + m_maker).c_str());
    }
    bool ok() const { return m_ok; }
    const std::string& Root() const { return m_root; }
    const std::string& Maker() const { return m_maker; }
    std::string Program() const { return m_program.File("TalvornHost.exe"); }
    const std::string& Folder() const { return m_program.Path(); }
    std::string Settings(const char* edition = "TALVORN Studio 1") const
    {
        return m_root + "\\appdata\\TALVORN\\" + edition + "\\Talvorn.ini";
    }
    // The class-folder list, seeded with Windows line ends.
    std::string ClassList() const { return m_root + "\\common\\TALVORN\\TALVORN Studio 1\\ClassFolders.txt"; }
    void SeedClassList() const
    {
        SHCreateDirectoryExA(nullptr, (m_root + "\\common\\TALVORN\\TALVORN Studio 1").c_str(), nullptr);
        const std::string content = "C:\\A\r\nC:\\B\r\n";
        corvane_test::WriteWholeFile(ClassList(), content.data(), content.size());
    }
    std::string ReadClassList() const
    {
        std::vector<uint8_t> bytes;
        corvane_test::ReadWholeFile(ClassList(), &bytes);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    void Copy(const char* name)
    {
        if (!CopyFileA(BuildFile(name).c_str(), m_program.File(name).c_str(), FALSE))
            m_ok = false;
    }
    corvane_test::TempFolder m_program;
    std::string m_root;
    std::string m_maker;
    bool m_ok = true;
};

// A started host process (ours: ended by id when a test leaves it running).
class HostProcess {
public:
    // shots: a folder for the host's screenshots (it then ends by itself);
    // first: the folder the browse window shows first; log: the file the
    // host writes its engine's state to.
    HostProcess(const HostFolder& folder, const std::string& arguments, int edition = 2, bool gate = true,
                const std::string& shots = std::string(), const std::string& first = std::string(),
                const std::string& log = std::string())
    {
        corvane_test::HostSettings settings;
        settings.root = folder.Root();
        settings.maker = folder.Maker();
        settings.edition = edition;
        settings.gate = gate;
        settings.shots = shots;
        settings.folder = first;
        settings.log = log;
        m_started = corvane_test::StartHost(folder.Program(), arguments, settings, DETACHED_PROCESS, &m_info);
    }
    ~HostProcess()
    {
        if (m_started) {
            if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(m_info.hProcess, 99);
                WaitForSingleObject(m_info.hProcess, 5000);
            }
            CloseHandle(m_info.hThread);
            CloseHandle(m_info.hProcess);
        }
    }
    bool Started() const { return m_started; }
    bool WaitEnd(DWORD limitMs) const { return WaitForSingleObject(m_info.hProcess, limitMs) == WAIT_OBJECT_0; }
    bool Running() const { return WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT; }
    // The process's top-level windows, shown or hidden, in Z order.
    std::vector<HWND> TopLevelWindows() const
    {
        struct Search {
            DWORD process;
            std::vector<HWND> found;
        } search = {m_info.dwProcessId, {}};
        EnumWindows(
            [](HWND hwnd, LPARAM data) -> BOOL {
                Search* s = reinterpret_cast<Search*>(data);
                DWORD process = 0;
                GetWindowThreadProcessId(hwnd, &process);
                if (process == s->process)
                    s->found.push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // The titles of the process's visible top-level windows, with the texts
    // of their children (what a run that does not end is showing).
    std::string VisibleWindows() const
    {
        std::string found;
        for (HWND hwnd : TopLevelWindows()) {
            if (!IsWindowVisible(hwnd))
                continue;
            char text[256] = "";
            GetWindowTextA(hwnd, text, sizeof(text));
            found += std::string("[") + text + "]";
            EnumChildWindows(
                hwnd,
                [](HWND child, LPARAM inner) -> BOOL {
                    char line[256] = "";
                    GetWindowTextA(child, line, sizeof(line));
                    if (line[0] != 0)
                        *reinterpret_cast<std::string*>(inner) += std::string(" \"") + line + "\"";
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&found));
            found += "\n";
        }
        return found;
    }
    // What a run that did not end is doing, for the failure message: its
    // visible windows, then every top-level window it still has (class,
    // title, shown or hidden; none once it has left its message loop and
    // destroyed its frames) and the number of its threads.
    std::string EndReport() const
    {
        std::string windows;
        for (HWND hwnd : TopLevelWindows()) {
            char name[128] = "", text[256] = "";
            GetClassNameA(hwnd, name, sizeof(name));
            GetWindowTextA(hwnd, text, sizeof(text));
            windows += std::string("  ") + name + " [" + text + "]" +
                       (IsWindowVisible(hwnd) ? " shown\n" : " hidden\n");
        }
        int threads = 0;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot != INVALID_HANDLE_VALUE) {
            THREADENTRY32 entry = {};
            entry.dwSize = sizeof(entry);
            for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
                threads += entry.th32OwnerProcessID == m_info.dwProcessId ? 1 : 0;
            CloseHandle(snapshot);
        }
        return "still showing:\n" + VisibleWindows() + "its top-level windows:\n" + windows +
               "its threads: " + std::to_string(threads);
    }
    // The process's visible top-level window of that title, or null.
    HWND FindWindowTitled(const char* title) const
    {
        for (HWND hwnd : TopLevelWindows()) {
            char text[512] = "";
            GetWindowTextA(hwnd, text, sizeof(text));
            // The browse window puts the folder it shows before its
            // title: "<folder> - <title>".
            const size_t length = strlen(text), wanted = strlen(title);
            const bool titled = strcmp(text, title) == 0 ||
                                (length > wanted + 3 && strcmp(text + length - wanted, title) == 0 &&
                                 strncmp(text + length - wanted - 3, " - ", 3) == 0);
            if (IsWindowVisible(hwnd) && titled)
                return hwnd;
        }
        return nullptr;
    }
    HWND WaitWindow(const char* title, DWORD limitMs = kStartLimitMs) const
    {
        HWND found = nullptr;
        corvane_test::PumpUntil([&] { return (found = FindWindowTitled(title)) != nullptr || !Running(); }, limitMs);
        return found;
    }
    bool HasModule(const char* name) const
    {
        HMODULE modules[512];
        DWORD needed = 0;
        if (!EnumProcessModules(m_info.hProcess, modules, sizeof(modules), &needed))
            return false;
        for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
            char base[MAX_PATH] = "";
            GetModuleBaseNameA(m_info.hProcess, modules[i], base, sizeof(base));
            if (_stricmp(base, name) == 0)
                return true;
        }
        return false;
    }

private:
    PROCESS_INFORMATION m_info = {};
    bool m_started = false;
};

// A 24-bit bottom-up BMP file as the host writes its screenshots.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;

    bool Read(const std::string& path)
    {
        if (!corvane_test::ReadWholeFile(path, &bytes) || bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
            return false;
        width = static_cast<int>(Word(18));
        height = static_cast<int>(Word(22));
        return Word(28) % 65536 == 24 && width > 0 && height > 0 &&
               Word(10) + static_cast<size_t>(Stride()) * height <= bytes.size();
    }
    // The pixel at (x, y) from the top left as 0xRRGGBB.
    unsigned At(int x, int y) const
    {
        const uint8_t* p = &bytes[Word(10) + static_cast<size_t>(height - 1 - y) * Stride() + 3 * x];
        return static_cast<unsigned>(p[2]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[0];
    }

private:
    uint32_t Word(size_t at) const
    {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    }
    int Stride() const { return (width * 3 + 3) / 4 * 4; }
};

bool KeyExists(const std::string& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

}  // namespace talvorn_host_test
}  // namespace

TEST(TalvornHost, StartsAndSecondStartsHandOverToTheFirst)
{
    using namespace talvorn_host_test;
    HostFolder folder(Layout{});
    ASSERT_TRUE(folder.ok()) << "the host and its modules are built beside the tests";
    folder.SeedClassList();
    HostProcess first(folder, "");
    ASSERT_TRUE(first.Started());
    HWND browse = first.WaitWindow("TALVORN Studio");
    ASSERT_NE(browse, nullptr) << "the browse window opened";
    EXPECT_TRUE(first.HasModule("Zinth.dll"));
    EXPECT_TRUE(first.HasModule("Vantole.dll"));
    EXPECT_TRUE(first.HasModule("Kestrom.dll"));

    // A plain second start ends at once; the first keeps its one window.
    HostProcess second(folder, "");
    ASSERT_TRUE(second.Started());
    EXPECT_TRUE(second.WaitEnd(kStartLimitMs));
    EXPECT_EQ(first.FindWindowTitled("TALVORN Studio"), browse);

    // A second start with "/C" opens the first one's capture window.
    HostProcess capture(folder, "/C");
    EXPECT_TRUE(capture.WaitEnd(kStartLimitMs));
    HWND captureWindow = first.WaitWindow("Kestrom");
    ASSERT_NE(captureWindow, nullptr);
    EXPECT_FALSE(corvane_test::PathExists(folder.Settings())) << "nothing written while it runs";

    // Closing one of two windows does not end the program; the last does.
    PostMessageA(captureWindow, WM_CLOSE, 0, 0);
    corvane_test::PumpUntil([&] { return !IsWindow(captureWindow); }, 5000);
    EXPECT_FALSE(first.WaitEnd(500));
    PostMessageA(browse, WM_CLOSE, 0, 0);
    const DWORD closed = GetTickCount();
    ASSERT_TRUE(first.WaitEnd(kEndLimitMs)) << first.EndReport();
    RecordProperty("end_ms", int(GetTickCount() - closed));
    EXPECT_TRUE(corvane_test::PathExists(folder.Settings()));
    EXPECT_TRUE(KeyExists("Software\\" + folder.Maker() + "\\TALVORN Studio 1\\My Recent File List"));
    EXPECT_EQ(folder.ReadClassList(), "C:\\A\nC:\\B\n") << "read at start, written back at exit";
}

TEST(TalvornHost, RefusedStartsWriteNothing)
{
    using namespace talvorn_host_test;
    HostFolder folder(Layout{});
    ASSERT_TRUE(folder.ok());
    // A file in the temporary folder that only a started run removes.
    const std::string temp = folder.Root() + "\\temp\\TALVORN Studio 1";
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, temp.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(corvane_test::WriteWholeFile(temp + "\\left.tmp", "t", 1));
    folder.SeedClassList();

    HostProcess refused(folder, "", 2, false);
    ASSERT_TRUE(refused.Started());
    EXPECT_TRUE(refused.WaitEnd(kStartLimitMs));
    EXPECT_FALSE(corvane_test::PathExists(folder.Settings()));
    EXPECT_TRUE(corvane_test::PathExists(temp + "\\left.tmp"));
    EXPECT_EQ(folder.ReadClassList(), "C:\\A\r\nC:\\B\r\n");
    EXPECT_FALSE(KeyExists("Software\\" + folder.Maker() + "\\TALVORN Studio 1\\My Recent File List"));

    HostFolder noZinth(Layout{false, true});
    HostProcess withoutCameraLibrary(noZinth, "");
    ASSERT_TRUE(withoutCameraLibrary.Started());
    EXPECT_TRUE(withoutCameraLibrary.WaitEnd(kStartLimitMs)) << "a full edition needs Zinth.dll";
    EXPECT_FALSE(corvane_test::PathExists(noZinth.Settings()));
}

TEST(TalvornHost, ViewerNeedsNoModulesAndFullEditionStartsWithoutEditors)
{
    using namespace talvorn_host_test;
    HostFolder viewerFolder(Layout{false, true});
    ASSERT_TRUE(viewerFolder.ok());
    HostProcess viewer(viewerFolder, "", 0);
    HWND browse = viewer.WaitWindow("TALVORN Viewer");
    ASSERT_NE(browse, nullptr);
    EXPECT_FALSE(viewer.HasModule("Zinth.dll"));
    EXPECT_FALSE(viewer.HasModule("Vantole.dll"));
    EXPECT_FALSE(viewer.HasModule("Kestrom.dll"));
    PostMessageA(browse, WM_CLOSE, 0, 0);
    ASSERT_TRUE(viewer.WaitEnd(kEndLimitMs)) << viewer.EndReport();
    EXPECT_TRUE(corvane_test::PathExists(viewerFolder.Settings("TALVORN Viewer 1")));

    HostFolder bare(Layout{true, false});
    HostProcess full(bare, "");
    browse = full.WaitWindow("TALVORN Studio");
    ASSERT_NE(browse, nullptr) << "missing edit and capture modules are no failure";
    PostMessageA(browse, WM_CLOSE, 0, 0);
    EXPECT_TRUE(full.WaitEnd(kEndLimitMs)) << full.EndReport();
}

TEST(TalvornHost, StartLeavesTheEngineRunningWithItsDisplayAndTheEndStopsIt)
{
    using namespace talvorn_host_test;
    HostFolder folder(Layout{});
    ASSERT_TRUE(folder.ok());
    corvane_test::TempFolder pictures;
    ASSERT_TRUE(
        corvane_test::WriteWholeFile(pictures.File("a.bmp"), MakeBmp(40, 30, [](int, int) { return 0xC82814u; })));
    const std::string log = folder.Root() + "\\engine.log";
    HostProcess run(folder, "", 2, true, std::string(), pictures.Path(), log);
    ASSERT_TRUE(run.Started());
    HWND browse = run.WaitWindow("TALVORN Studio");
    ASSERT_NE(browse, nullptr);
    // The start's lines follow the window (the start writes them last).
    std::vector<uint8_t> bytes;
    auto read = [&] {
        bytes.clear();
        return corvane_test::ReadWholeFile(log, &bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
    };
    corvane_test::PumpUntil([&] { return read().find("picture: ") != std::string::npos; }, kStartLimitMs);
    const std::string started = read();
    // The engine with the edition's title and the maker's settings (the
    // output profile method as a first start leaves it), the buffer host's
    // display in background mode 1 and dark grey, and a picture opened
    // through the engine carrying its settings.
    EXPECT_EQ(started, "after start:\n"
                       "engine: running, software \"TALVORN Studio\", default settings of kind 1, output profile "
                       "method 1\n"
                       "display: background mode 1, colour 0x696969\n"
                       "picture: a.bmp, 40 x 30, settings of kind 1, software \"TALVORN Studio\"\n");

    PostMessageA(browse, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.WaitEnd(kEndLimitMs)) << run.EndReport();
    const std::string all = read();
    ASSERT_EQ(all.substr(0, started.size()), started);
    EXPECT_EQ(all.substr(started.size()), "after end:\n"
                                          "engine: not running (no default settings)\n"
                                          "display: none (buffer system stopped)\n");
}

// The scripted run's screenshots: the splash is taken while it shows its
// picture, though the start keeps the main thread busy until the splash has
// closed, and the browse window before it is closed.
TEST(TalvornHost, ScreenshotsShowTheSplashAndTheBrowseWindow)
{
    using namespace talvorn_host_test;
    HostFolder folder(Layout{});
    ASSERT_TRUE(folder.ok());
    // The edition's splash picture beside the program: four quarters of
    // their own colour.
    const unsigned kQuarters[2][2] = {{0x1D3557, 0xE63946}, {0x2A9D8F, 0xE9C46A}};
    ASSERT_TRUE(CreateDirectoryA((folder.Folder() + "\\bmp").c_str(), nullptr));
    ASSERT_TRUE(
        corvane_test::WriteWholeFile(folder.Folder() + "\\bmp\\Splash_s.bmp",
                                     MakeBmp(400, 400, [&](int x, int y) { return kQuarters[y / 200][x / 200]; })));
    const std::string shots = folder.Folder() + "\\shots";
    ASSERT_TRUE(CreateDirectoryA(shots.c_str(), nullptr));

    // A folder of pictures shown first, as in the scripted run: listing it
    // keeps the main thread busy until the splash has closed.
    const std::string pictures = folder.Folder() + "\\pictures";
    ASSERT_TRUE(CreateDirectoryA(pictures.c_str(), nullptr));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(corvane_test::WriteWholeFile(
            pictures + "\\picture" + std::to_string(i) + ".bmp",
            MakeBmp(640, 480, [i](int x, int y) { return static_cast<unsigned>(x * y * (i + 1)); })));

    HostProcess host(folder, "", 2, true, shots, pictures);
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitEnd(kEndLimitMs)) << host.EndReport();

    Shot splash;
    ASSERT_TRUE(splash.Read(shots + "\\splash.bmp")) << "the splash was taken";
    EXPECT_EQ(splash.width, 400);
    EXPECT_EQ(splash.height, 400);
    // The middle of each quarter (the version text lies below the middle
    // of the lower right one).
    const struct {
        int x, y;
        unsigned colour;
    } kPoints[] = {{100, 100, kQuarters[0][0]},
                   {300, 100, kQuarters[0][1]},
                   {100, 300, kQuarters[1][0]},
                   {300, 240, kQuarters[1][1]},
                   {300, 360, kQuarters[1][1]}};
    for (const auto& p : kPoints)
        EXPECT_EQ(splash.At(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;

    Shot browse;
    ASSERT_TRUE(browse.Read(shots + "\\browse.bmp")) << "the browse window was taken";
    EXPECT_GT(browse.width, 400);
    EXPECT_GT(browse.height, 400);
    // The thumbnails carry their colour-class marks from the start: rows
    // above the bottom bar holding the three class colours (red, yellow,
    // blue by default) as runs of 12 pixels or more, each within 40 pixels
    // of the one before (one cell's three places).
    const int markedRows = corvane_test::ClassMarkRows(browse, RECT{0, 0, browse.width, browse.height - 80}, 0);
    EXPECT_GE(markedRows, 3) << "no colour-class marks in the browse window at start";
}
