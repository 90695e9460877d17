#ifndef CORVANE_BENCHREST_H
#define CORVANE_BENCHREST_H
// Comparisons that give every timed run the same conditions: the same rest
// (the process idle, nothing started) before each run of ours and of each
// peer, and the order turned round every round, so that neither side always
// runs right after the other's work.
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace bench {

// One side of a comparison: its name (printed with each run) and one run,
// answering its seconds after checking its own output.
struct Side {
    std::string name;
    std::function<double()> run;
};

// The seconds of rest before each timed run: CORVANE_BENCH_REST when set,
// otherwise byDefault.
double RestSeconds(double byDefault);

// Runs ours and every peer in rounds (at least kPairs), each timed run after
// rest seconds of sleep: ours first in the odd rounds, the peers in their
// order after it; ours last in the even ones, the peers in the reverse order
// before it. Each run is printed as it ends, with the load. One comparison a
// peer, in their order, sharing our runs; each comparison's conditions say
// the rest and the order. A negative answer fails the benchmark.
std::vector<Comparison> AlternateRested(const Side& ours, const std::vector<Side>& peers, double rest,
                                        int rounds = kPairs);

}  // namespace bench

#endif
