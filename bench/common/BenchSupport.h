#ifndef CORVANE_BENCHSUPPORT_H
#define CORVANE_BENCHSUPPORT_H
// Helpers shared by every benchmark.

namespace bench {

// Seconds on the performance counter.
double Now();

// Reports a wrong result and ends the benchmark: a fast wrong path must not pass.
[[noreturn]] void Fail(const char* what);

}  // namespace bench

#endif
