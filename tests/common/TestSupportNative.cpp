// The Win32-dependent helpers of TestSupport.h for the native sanitizer build
// (cmake/sanitize/): folders, paths and host commands through POSIX. Paths
// there are Linux paths; the cross build uses TestSupport.cpp instead.
#include "TestSupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace corvane_test {

TempFolder::TempFolder()
{
    char pattern[] = "/tmp/corvane-native-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_path = made != nullptr ? made : "/tmp";
}

TempFolder::~TempFolder()
{
    if (m_path != "/tmp")
        (void)RunHostCommand("rm -rf '" + m_path + "'");
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string UnixPath(const std::string& path)
{
    return path;
}

int RunHostCommand(const std::string& command, std::string* output, unsigned)
{
    FILE* p = popen(("{ " + command + "; } 2>&1").c_str(), "r");
    if (p == nullptr)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        text.append(buffer, n);
    const int status = pclose(p);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HostToolAvailable(const std::string& program)
{
    return RunHostCommand("command -v " + program + " >/dev/null") == 0;
}

bool XDisplayReachable(std::string* why)
{
    if (why)
        *why = "no windows in the native build";
    return false;
}

}  // namespace corvane_test
