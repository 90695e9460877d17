#ifndef CORVANE_BENCHSUPPORT_H
#define CORVANE_BENCHSUPPORT_H
// Helpers shared by every benchmark.

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

struct tagBITMAPINFOHEADER;

namespace bench {

// Seconds on the performance counter.
double Now();

// Reports a wrong result and ends the benchmark: a fast wrong path must not pass.
[[noreturn]] void Fail(const char* what);
// Best of runs (five by default) of a Linux command line, in seconds,
// measured by the shell around it (so a peer's own start-up counts);
// negative when the command fails.
double TimeCommand(const std::string& command, int runs = 5);
// The best of the times (in seconds) a shell loop printed, one per line in
// nanoseconds after a tag.
double BestTime(const std::string& output, const std::string& tag);

// Times of one kind of run, in seconds: the median and the range of runs
// that alternate with a peer's.
struct Series {
    std::vector<double> t;
    void Add(double s) { t.push_back(s); }
    double Median() const
    {
        std::vector<double> s = t;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    double Least() const { return t.empty() ? 0 : *std::min_element(t.begin(), t.end()); }
    double Most() const { return t.empty() ? 0 : *std::max_element(t.begin(), t.end()); }
};

// A top-down BI_RGB DIB header of the size and bit count, at 72 dots per
// inch.
void FillTopDownHeader(tagBITMAPINFOHEADER* header, int32_t width, int32_t height, int bitCount);

}  // namespace bench

#endif
