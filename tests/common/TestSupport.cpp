/*
 * Gives tests temporary folders, a way to run Linux shell commands from a Windows program, and
 * measures of memory and processor time. RunHostCommand is the centre: it writes a script into a
 * TempFolder, starts it and polls for the status file the script leaves there. HostToolAvailable
 * and XDisplayReachable put their questions as such commands and judge by the status. Commands add
 * their time to one process-wide atomic total, while each memory watch owns a sampler with its own
 * thread, which must end before the sampler is freed.
 */
#include "TestSupport.h"

#include "OvkZStorageReadAhead.h"

#include <windows.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace corvane_test {
namespace {
namespace test_support {

// Atomic because commands may run on several threads at once; overlapping calls each add their
// full time, so the total can exceed the time on the clock.
std::atomic<unsigned long long> g_hostCommandMs{0};

// Adds the time from its making to its end to g_hostCommandMs.
struct HostCommandClock {
    ULONGLONG start = GetTickCount64();
    // Adding in the destructor counts every way out of RunHostCommand, failures and timeouts
    // included.
    ~HostCommandClock() { g_hostCommandMs += GetTickCount64() - start; }
};

std::string UniqueName(const char* prefix)
{
    static LONG counter = 0;
    char name[96];
    // The interlocked counter gives each call in this process its own number, even when threads
    // ask together.
    snprintf(name, sizeof name, "%s-%lu-%ld", prefix, GetCurrentProcessId(), InterlockedIncrement(&counter));
    return name;
}

// Works depth first, because RemoveDirectoryA removes only empty folders. Failures are ignored, so
// whatever cannot be deleted stays behind along with its parent folders.
void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        // An open search handle can keep the folder from being removed.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace test_support
}  // namespace

namespace {
namespace test_support {

// Where temporary folders are made, with a trailing backslash: /tmp, or the
// folder CORVANE_TEST_TMP names (made when missing; the test command gives
// programs whose dialogs show folder trees one of their own, see
// cmake/CorvaneTests.cmake).
std::string TempRoot()
{
    char value[MAX_PATH] = "";
    const DWORD length = GetEnvironmentVariableA("CORVANE_TEST_TMP", value, sizeof value);
    // The length is 0 for an unset or empty variable, and the size needed when the value does not
    // fit; both take the default.
    if (length == 0 || length >= sizeof value)
        return "Z:\\tmp\\";
    std::string root = value;
    std::replace(root.begin(), root.end(), '/', '\\');
    // The loop below creates a folder at each backslash from index 3 on, so the closing one is
    // needed for the last folder: "Z:/tmp/a" becomes "Z:\tmp\a\", which creates "Z:\tmp" and then
    // "Z:\tmp\a".
    if (root.back() != '\\')
        root += '\\';
    // Each folder on the way, from the first after the drive.
    for (size_t at = root.find('\\', 3); at != std::string::npos; at = root.find('\\', at + 1))
        CreateDirectoryA(root.substr(0, at).c_str(), nullptr);
    return root;
}

}  // namespace test_support
}  // namespace

TempFolder::TempFolder()
{
    // Wine reuses small process ids, so a name made of the id alone may meet a
    // folder left by an earlier run; only a folder this call creates is used.
    const std::string base = test_support::TempRoot();
    for (int attempt = 0;; ++attempt) {
        char suffix[40];
        // Adding the attempt number changes the suffix even when the tick count has not moved
        // between two tries.
        snprintf(suffix, sizeof suffix, "-%llx", static_cast<unsigned long long>(GetTickCount64()) + attempt);
        m_path = base + test_support::UniqueName("corvane-test") + suffix;
        if (CreateDirectoryA(m_path.c_str(), nullptr) || attempt >= 1000)
            break;
    }
}

TempFolder::~TempFolder()
{
    using namespace test_support;
    RemoveTree(m_path);
}

bool PathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string UnixPath(const std::string& windowsPath)
{
    typedef char*(CDECL * ToUnix)(LPCWSTR);
    // Looked up once and kept. Only Wine's kernel32 exports this function; elsewhere the pointer
    // is null and paths come back unchanged.
    static ToUnix toUnix = reinterpret_cast<ToUnix>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    if (!toUnix)
        return windowsPath;
    wchar_t wide[MAX_PATH * 2];
    if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH * 2))
        return windowsPath;
    char* unix = toUnix(wide);
    if (!unix)
        return windowsPath;
    std::string result = unix;
    // Wine allocates the answer on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

unsigned long long HostCommandMilliseconds()
{
    using namespace test_support;
    return g_hostCommandMs;
}

int RunHostCommand(const std::string& command, std::string* output, unsigned timeoutMs)
{
    // Declared before the folder, so destroyed after it: the time to remove the folder counts too.
    test_support::HostCommandClock clock;
    TempFolder work;
    std::string script = work.File("run.sh");
    std::string unixDir = UnixPath(work.Path());
    // The parentheses run the command in a subshell, so an exit inside it still lets the script
    // record the status: "exit 3" leaves 3 in the file. The status is written under another name
    // and then renamed, so the polling loop cannot read it half written.
    std::string text = "cd '" + unixDir + "' || exit 127\n(" + command + ") >'" + unixDir +
                       "/out.txt' 2>&1\necho $? >'" + unixDir + "/status.tmp'\nmv '" + unixDir + "/status.tmp' '" +
                       unixDir + "/status'\n";
    if (!WriteWholeFile(script, text.data(), text.size()))
        return -1;
    std::string line = "/bin/sh " + UnixPath(script);
    // CreateProcessA takes a non-const command line, hence the writable copy with its own
    // terminator.
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    // Under Wine a Linux program started this way gets no handles: hProcess
    // is null and hThread holds whatever the call left there, at times the
    // value of one of this process's own handles. Only a Windows process's
    // handles are closed.
    if (process.hProcess != nullptr) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    std::string status = work.File("status");
    DWORD start = GetTickCount();
    while (GetFileAttributesA(status.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return -1;
        Sleep(5);
    }
    std::vector<uint8_t> bytes;
    if (output) {
        // The status appears after the command has ended, so its output is complete by now. A
        // timeout returns earlier and leaves *output untouched.
        ReadWholeFile(work.File("out.txt"), &bytes);
        output->assign(bytes.begin(), bytes.end());
    }
    if (!ReadWholeFile(status, &bytes))
        return -1;
    return atoi(std::string(bytes.begin(), bytes.end()).c_str());
}

bool HostToolAvailable(const std::string& program)
{
    return RunHostCommand("command -v " + program) == 0;
}

bool WaitUntilHeadKept(const std::string& path)
{
    for (int tries = 0; tries < 200; ++tries) {
        {
            // The inner scope destroys the first stream before the second opens. A failure here
            // ends the wait at once, while a second stream that fails to open just leads to
            // another try.
            OvkZStorageReadFile first;
            unsigned char head[16];
            int count = sizeof head;
            if (first.Open(path.c_str()) != kOvkOk || first.Read(head, &count) != kOvkOk)
                return false;
        }
        OvkZStorageReadFile second;
        if (second.Open(path.c_str()) == kOvkOk && !second.HoldsHandle())
            return true;
        Sleep(50);
    }
    return false;
}

size_t CommittedMemory()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        // Private pages only: mapped files and program images are left out.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // Stops if the address wraps past the top of the address space, which would otherwise
        // restart the walk.
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

struct MemoryPeakWatch::Sampler {
    // Must stay declared before peak, which is initialised from it.
    size_t start = CommittedMemory();
    std::atomic<size_t> peak{start};
    std::atomic<bool> stop{false};
    std::thread thread;
    void Sample()
    {
        const size_t now = CommittedMemory();
        size_t seen = peak.load();
        // The watch's thread and Growth may both sample. A failed exchange reloads seen: with peak
        // 100 and now 130, another thread's 120 leads to a retry, while its 150 ends the loop and
        // stands.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
};

MemoryPeakWatch::MemoryPeakWatch() : m_sampler(new Sampler)
{
    Sampler* s = m_sampler;
    s->thread = std::thread([s] {
        while (!s->stop.load()) {
            s->Sample();
            Sleep(1);
        }
    });
}

MemoryPeakWatch::~MemoryPeakWatch()
{
    // The thread uses the sampler until it is joined, so the order is stop, join, delete.
    m_sampler->stop.store(true);
    m_sampler->thread.join();
    delete m_sampler;
}

size_t MemoryPeakWatch::Growth() const
{
    // Samples once more, so memory held at this moment counts even if the thread has not run
    // lately. The peak starts at start and never falls, so the difference cannot wrap.
    m_sampler->Sample();
    return m_sampler->peak.load() - m_sampler->start;
}

namespace {
namespace test_support {

// The calling thread's user and kernel time in 100 ns units.
uint64_t ThreadTime()
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    return (static_cast<uint64_t>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
           (static_cast<uint64_t>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
}

}  // namespace test_support
}  // namespace

ThreadTimeWatch::ThreadTimeWatch() : m_start(test_support::ThreadTime()) { }

// Call it on the thread that made the watch, since ThreadTime reads the calling thread's clock.
// 25,000,000 units of 100 ns give 2.5 seconds.
double ThreadTimeWatch::Seconds() const
{
    return static_cast<double>(test_support::ThreadTime() - m_start) / 1e7;
}

bool XDisplayReachable(std::string* why)
{
    char display[256] = {};
    const DWORD n = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    if (n == 0 || n >= sizeof display) {
        if (why)
            *why = "DISPLAY is not set";
        return false;
    }
    // The name goes into a shell line: only the characters of display names.
    for (const char* c = display; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && !strchr(":._-/", *c)) {
            if (why)
                *why = std::string("DISPLAY is not a display name: ") + display;
            return false;
        }
    const std::string name = display;
    // Without xdpyinfo the subshell exits with 0, which counts as reachable. A command that cannot
    // start or passes 30 seconds gives -1 and counts as no answer.
    if (RunHostCommand("command -v xdpyinfo >/dev/null || exit 0; xdpyinfo -display '" + name + "' >/dev/null", nullptr,
                       30000) == 0)
        return true;
    if (why)
        *why = "no X server answers at DISPLAY=" + name;
    return false;
}

}  // namespace corvane_test
