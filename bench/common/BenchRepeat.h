#ifndef CORVANE_BENCHREPEAT_H
#define CORVANE_BENCHREPEAT_H
// Timing of benchmarks, or cases of one, that have no peer: the same runs,
// median, range and load as a comparison prints, for one side.
#include <functional>
#include <string>

#include "BenchSupport.h"

namespace bench {

// Runs the function runs times (at least kPairs), each answering one run's
// seconds after checking its own output; a negative answer fails the
// benchmark.
Spread Repeat(const std::function<double()>& run, int runs = kPairs);

// Prints the median with its range and the machine's load under the title.
void ReportAlone(const std::string& title, const std::string& name, const Spread& s);

}  // namespace bench

#endif
