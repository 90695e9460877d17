/*
 * Runs commands from a second process of this same executable and brings their times or output
 * back to the benchmark. The PeerHelper constructor makes two events and starts the child, whose
 * main enters PeerHelperChild; the timing and running methods then go through Ask, which writes a
 * request file, sets one event and waits for the other. The child picks the action by the
 * request's first character and replies the same way. The files carry the data and the events only
 * pass the turn, so a file must be in place before its event is set.
 */
#include "BenchPeer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "BenchSupport.h"

namespace bench {

namespace {

// The request and answer pass as files in the helper's folder, each written
// under another name and renamed (so that a file seen is whole), signalled
// by two events named after the owner's process.
std::string EventName(const char* what, DWORD owner)
{
    // Both processes must build the same name: the child gets the owner's process number on its
    // command line. Owner 1234 with "Request" gives CorvaneBenchPeerRequest1234.
    return "CorvaneBenchPeer" + std::string(what) + std::to_string(owner);
}

// Both names lie in one folder, so the move is a plain rename, and it replaces a message that was
// left unread. On false no new message is in place, so callers set no event.
bool WriteRenamed(const std::string& folder, const char* name, const std::string& text)
{
    const std::string part = folder + "\\" + name + ".tmp";
    return corvane_test::WriteWholeFile(part, text.data(), text.size()) &&
           MoveFileExA(part.c_str(), (folder + "\\" + name + ".txt").c_str(), MOVEFILE_REPLACE_EXISTING);
}

// An unreadable file and an empty one both give an empty string. Deleting the file keeps a later
// wake-up from taking the same message twice.
std::string ReadAndDelete(const std::string& folder, const char* name)
{
    const std::string path = folder + "\\" + name + ".txt";
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(path, &bytes))
        return std::string();
    DeleteFileA(path.c_str());
    return std::string(bytes.begin(), bytes.end());
}

// The helper TimeCommand and RunCommand go through, and the lock that keeps
// one request at a time between its files.
PeerHelper* g_current = nullptr;
SRWLOCK g_asking = SRWLOCK_INIT;

double RunProgram(const std::string& commandLine)
{
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const HANDLE none = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = none;
    PROCESS_INFORMATION process = {};
    // The clock starts before the process is created, so the program's start-up counts in its
    // time.
    const double start = Now();
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (none != INVALID_HANDLE_VALUE)
            CloseHandle(none);
        return -1.0;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = Now() - start;
    // Starts as a failure, so that a status that cannot be read is not taken for success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (none != INVALID_HANDLE_VALUE)
        CloseHandle(none);
    return code == 0 ? seconds : -1.0;
}

}  // namespace

PeerHelper* PeerHelper::Current()
{
    return g_current;
}

PeerHelper::PeerHelper()
{
    const DWORD self = GetCurrentProcessId();
    // Auto-reset and unsignalled: each set wakes one wait. Both events must exist before the child
    // starts, because it opens them by name and gives up when one is missing.
    m_request = CreateEventA(nullptr, FALSE, FALSE, EventName("Request", self).c_str());
    m_answer = CreateEventA(nullptr, FALSE, FALSE, EventName("Answer", self).c_str());
    if (m_request == nullptr || m_answer == nullptr)
        Fail("the peer helper's events");
    char program[MAX_PATH];
    if (GetModuleFileNameA(nullptr, program, sizeof program) == 0)
        Fail("own path");
    // Gives the child the four arguments PeerHelperChild checks for: the program, "peer", the
    // folder and the owner's process number. The quotes keep a path with spaces in one argument.
    const std::string line = "\"" + std::string(program) + "\" peer \"" + m_folder.Path() + "\" " +
                             std::to_string(self);
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &m_process))
        Fail("starting the peer helper");
    // A helper made while another is current does not take its place; it is reached through its
    // own methods.
    if (g_current == nullptr)
        g_current = this;
}

PeerHelper::~PeerHelper()
{
    if (g_current == this)
        g_current = nullptr;
    // Quitting has no answer, so this does not go through Ask. It takes no lock either: no other
    // thread may be inside Ask by now.
    if (WriteRenamed(m_folder.Path(), "request", "q"))
        SetEvent(m_request);
    // Gives the child up to a minute to end before the handles are closed and, after this body,
    // m_folder is destroyed.
    WaitForSingleObject(m_process.hProcess, 60000);
    CloseHandle(m_process.hProcess);
    CloseHandle(m_process.hThread);
    CloseHandle(m_request);
    CloseHandle(m_answer);
}

std::string PeerHelper::Ask(char kind, unsigned number, const std::string& command)
{
    // Held from the writing of the request to the reading of the answer, since there is just one
    // file name for each direction.
    AcquireSRWLockExclusive(&g_asking);
    // Best("ls", 5) sends "t5", a line feed, then "ls". Only the first line feed divides, so the
    // command may hold more of them.
    if (!WriteRenamed(m_folder.Path(), "request", std::string(1, kind) + std::to_string(number) + "\n" + command))
        Fail("a request to the peer helper");
    SetEvent(m_request);
    // Waiting on the process too turns a child that died into a failure instead of an endless
    // wait. If both are signalled the lower index wins, so an answer already given still counts.
    const HANDLE waits[2] = {m_answer, m_process.hProcess};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
        Fail("the peer helper ended");
    std::string answer = ReadAndDelete(m_folder.Path(), "answer");
    ReleaseSRWLockExclusive(&g_asking);
    return answer;
}

double PeerHelper::Best(const std::string& command, int runs)
{
    // Raised to 1 before the cast, as a negative count would become a huge unsigned one.
    const std::string answer = Ask('t', static_cast<unsigned>(runs < 1 ? 1 : runs), command);
    return answer.empty() ? -1.0 : atof(answer.c_str());
}

double PeerHelper::TimeProgram(const std::string& commandLine)
{
    // The child does not use the number for this kind, so 0 is only a filler.
    const std::string answer = Ask('w', 0, commandLine);
    return answer.empty() ? -1.0 : atof(answer.c_str());
}

double PeerHelper::Time(const std::string& command)
{
    const double t = Best(command, 1);
    if (t < 0)
        Fail("a peer run");
    return t;
}

int PeerHelper::Run(const std::string& command, std::string* output, unsigned timeoutMs)
{
    // The answer: the exit status, a line feed, the output.
    const std::string answer = Ask('r', timeoutMs, command);
    const size_t end = answer.find('\n');
    if (answer.empty() || end == std::string::npos)
        return -1;
    if (output != nullptr)
        *output = answer.substr(end + 1);
    // atoi stops at the line feed: an answer of "0", a line feed and "hello" returns 0 and leaves
    // "hello" in output.
    return atoi(answer.c_str());
}

// False means an ordinary start, with exitCode untouched, and main goes on. True means that main
// should end with exitCode, which is 0 only after a quit request.
bool PeerHelperChild(int argc, char** argv, int* exitCode)
{
    if (argc != 4 || strcmp(argv[1], "peer") != 0)
        return false;
    const std::string folder = argv[2];
    const DWORD owner = static_cast<DWORD>(strtoul(argv[3], nullptr, 10));
    const HANDLE request = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, EventName("Request", owner).c_str());
    const HANDLE answer = OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName("Answer", owner).c_str());
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, owner);
    *exitCode = 1;
    if (request == nullptr || answer == nullptr || process == nullptr)
        return true;
    // Ends with its owner too, should the owner fail before asking it to.
    const HANDLE waits[2] = {request, process};
    // The owner's end gives the second index and leaves the loop with exit code 1.
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        const std::string text = ReadAndDelete(folder, "request");
        if (text.empty())
            continue;
        if (text[0] == 'q') {
            *exitCode = 0;
            break;
        }
        const size_t end = text.find('\n');
        if (end == std::string::npos)
            continue;
        const unsigned number = static_cast<unsigned>(strtoul(text.c_str() + 1, nullptr, 10));
        const std::string command = text.substr(end + 1);
        char line[64];
        std::string reply;
        if (text[0] == 't' || text[0] == 'w') {
            // TimeCommand runs the command directly here, because g_current is null in a process
            // that has made no PeerHelper. Six decimals keep the whole microseconds it measures
            // in.
            snprintf(line, sizeof line, "%.6f",
                     text[0] == 't' ? TimeCommand(command, static_cast<int>(number)) : RunProgram(command));
            reply = line;
        } else {
            std::string output;
            const int status = corvane_test::RunHostCommand(command, &output, number);
            reply = std::to_string(status) + "\n" + output;
        }
        // Leaving ends this process, which the owner's wait in Ask notices and reports.
        if (!WriteRenamed(folder, "answer", reply))
            break;
        SetEvent(answer);
    }
    CloseHandle(request);
    CloseHandle(answer);
    CloseHandle(process);
    return true;
}

}  // namespace bench
