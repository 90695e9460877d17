#include "BrowserBenchSupport.h"

#include <windows.h>
#include <stdio.h>

#include "TestSupport.h"

namespace bench {

ToolTiming RunTool(const std::string& command)
{
    std::string out;
    // bash's time keyword (the host shell may be another).
    const int status = corvane_test::RunHostCommand("bash -c \"TIMEFORMAT='TIMES %R %U %S'; time { ( " + command +
                                                        " ) >/dev/null 2>&1; }\" 2>&1 | grep TIMES",
                                                    &out, 1800000);
    double r = 0, u = 0, s = 0;
    const size_t at = out.find("TIMES");
    if (status != 0 || at == std::string::npos || sscanf(out.c_str() + at, "TIMES %lf %lf %lf", &r, &u, &s) != 3)
        return ToolTiming{-1, -1};
    return ToolTiming{r, u + s};
}

int CountJpegFiles(const std::string& folder)
{
    int n = 0;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "\\*.jpg").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        ++n;
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return n;
}

}  // namespace bench
