#ifndef CORVANE_BENCHPEER_H
#define CORVANE_BENCHPEER_H
// Peers run from a helper process. Wine starts a process by forking the one
// that asks for it, which write-protects every page that process holds: the
// next run of ours then pays a fault for each page it writes again (a
// thumbnail grid's first opening 2.3-5.2 s instead of 1.0-1.6 s after one
// `true` started from its process, even 10-30 s later). A benchmark starts the
// helper once, before its timed runs, and asks it for every Linux command
// between them.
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
    // Runs the command as corvane_test::RunHostCommand does: its exit status,
    // with its output when asked.
    int Run(const std::string& command, std::string* output = nullptr);

private:
    std::string Ask(char kind, const std::string& command);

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
