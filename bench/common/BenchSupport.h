#ifndef CORVANE_BENCHSUPPORT_H
#define CORVANE_BENCHSUPPORT_H
// Helpers shared by every benchmark.

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

struct tagBITMAPINFOHEADER;

namespace bench {

// Seconds on the performance counter.
double Now();

// Reports a wrong result and ends the benchmark: a fast wrong path must not pass.
[[noreturn]] void Fail(const char* what);
// The bytes of a file a benchmark checked before its timed runs; fails when
// it cannot be read.
std::vector<uint8_t> FileBytes(const std::string& path);
// Fails unless the file holds exactly the checked bytes: a timed run of a
// deterministic encoder or tool must give the file checked before timing.
void CheckSameFile(const std::string& path, const std::vector<uint8_t>& checked);
// "met" or "NOT MET", printed beside a goal of a time not compared with a
// peer.
const char* Verdict(bool met);
// Runs a Linux command as corvane_test::RunHostCommand does (its exit
// status, -1 past the timeout, with its output when asked), from the
// benchmark's peer helper while one lives (see BenchPeer.h).
int RunCommand(const std::string& command, std::string* output = nullptr, unsigned timeoutMs = 300000);
// Whether the Linux program is on the path (asked as RunCommand asks).
bool ToolAvailable(const std::string& program);
// Best of runs (five by default) of a Linux command line, in seconds,
// measured by the shell around it (so a peer's own start-up counts);
// negative when the command fails. Run from the peer helper while one lives.
double TimeCommand(const std::string& command, int runs = 5);
// The best of the times (in seconds) a shell loop printed, one per line in
// nanoseconds after a tag.
double BestTime(const std::string& output, const std::string& tag);

// The median of the values (0 for none).
double Median(std::vector<double> values);

// The times of one side of a comparison, in seconds, in the order run.
struct Spread {
    std::vector<double> runs;

    double Median() const;
    double Low() const;
    double High() const;
};

// Times of one kind of run gathered one at a time, for benchmarks that
// alternate several kinds in one loop of their own.
struct Series : Spread {
    void Add(double s) { runs.push_back(s); }
    double Least() const { return Low(); }
    double Most() const { return High(); }
};

// Ours and the peer timed alternately.
struct Comparison {
    Spread ours, peer;
    // How the runs were made, when a loop of its own made them (printed
    // under the medians by Report).
    std::string conditions;

    // Our median time over the peer's.
    double Ratio() const;
};

// The pairs every comparison runs at least.
const int kPairs = 5;

// Runs ours, then the peer, then ours again and so on, pairs times (at least
// kPairs), so load that comes and goes on the machine falls on both alike.
// Each function answers the seconds of one run (it checks its own output);
// a negative answer fails the benchmark.
Comparison Alternate(const std::function<double()>& ours, const std::function<double()>& peer, int pairs = kPairs);
// The same with several peers: each round runs ours, then every peer in
// turn; one comparison a peer, in their order, sharing our runs.
std::vector<Comparison> AlternateWithPeers(const std::function<double()>& ours,
                                           const std::vector<std::function<double()>>& peers, int rounds = kPairs);

// Prints both medians with their ranges, the ratio of our time to the
// peer's beside its goal (ours at most goal times the peer's time; 0: a
// peer shown for comparison, with no goal) and the machine's load, under the
// title.
void Report(const std::string& title, const std::string& oursName, const std::string& peerName, const Comparison& c,
            double goal);

// The Linux load averages over 1, 5 and 15 minutes ("?" when unknown).
std::string Load();

// A top-down BI_RGB DIB header of the size and bit count, at 72 dots per
// inch.
void FillTopDownHeader(tagBITMAPINFOHEADER* header, int32_t width, int32_t height, int bitCount);

}  // namespace bench

#endif
