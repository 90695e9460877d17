/*
 * Times one side alone: Repeat gathers its runs into a Spread, in the order run, and ReportAlone
 * prints that Spread's figures.
 */
#include "BenchRepeat.h"

#include <stdio.h>

#include <algorithm>

namespace bench {

Spread Repeat(const std::function<double()>& run, int runs)
{
    Spread s;
    // With kPairs at 5, asking for 3 runs still makes 5.
    for (int i = 0; i < std::max(runs, kPairs); ++i) {
        const double t = run();
        if (t < 0)
            Fail("a run of ours");
        s.runs.push_back(t);
    }
    return s;
}

void ReportAlone(const std::string& title, const std::string& name, const Spread& s)
{
    printf("%s\n", title.c_str());
    printf("  %s median %9.4f s  range %.4f-%.4f s  (%zu runs)  (no peer; load %s)\n", name.c_str(), s.Median(),
           s.Low(), s.High(), s.runs.size(), Load().c_str());
    fflush(stdout);
}

}  // namespace bench
