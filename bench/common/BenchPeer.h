#ifndef CORVANE_BENCHPEER_H
#define CORVANE_BENCHPEER_H
// Peers run from a helper process. Wine starts a process by forking the one
// that asks for it, which write-protects every page that process holds: the
// next run of ours then pays a fault for each page it writes again (a
// thumbnail grid's first opening 2.3-5.2 s instead of 1.0-1.6 s after one
// `true` started from its process, even 10-30 s later). A benchmark starts the
// helper once, before its timed runs, and asks it for every Linux command
// between them: while a helper lives, bench::TimeCommand and bench::RunCommand
// go through it, so the support code every benchmark shares needs no helper
// of its own.
#include <string>

#include <windows.h>

#include "TestSupport.h"

namespace bench {

class PeerHelper {
public:
    // Starts this program again as the helper (see PeerHelperChild).
    PeerHelper();
    ~PeerHelper();
    PeerHelper(const PeerHelper&) = delete;
    PeerHelper& operator=(const PeerHelper&) = delete;

    // The seconds of one run of the command, timed by the shell around it as
    // TimeCommand does; a failing command fails the benchmark.
    double Time(const std::string& command);
    // TimeCommand's answer for the command run from the helper: the best of
    // the runs, negative when the command fails.
    double Best(const std::string& command, int runs);
    // The seconds of one run of a Windows program's command line started by
    // the helper, with its standard handles on NUL; negative when it cannot
    // be started or ends with a status other than 0.
    double TimeProgram(const std::string& commandLine);
    // Runs the command as corvane_test::RunHostCommand does: its exit status
    // (-1 past the timeout), with its output when asked.
    int Run(const std::string& command, std::string* output = nullptr, unsigned timeoutMs = 3600u * 1000u);

    // The helper this process asks, the first one made that still lives (none
    // in the helper itself).
    static PeerHelper* Current();

private:
    // A request: its kind, a number (the runs or the timeout), the command.
    std::string Ask(char kind, unsigned number, const std::string& command);

    corvane_test::TempFolder m_folder;
    HANDLE m_request = nullptr, m_answer = nullptr;
    PROCESS_INFORMATION m_process = {};
};

// Called first in a benchmark's main: when the program was started as a
// peer helper, serves the requests until the helper's owner ends it and
// answers true with the exit code.
bool PeerHelperChild(int argc, char** argv, int* exitCode);

}  // namespace bench

#endif
