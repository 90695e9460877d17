/*
 * Times our side and its peers in rounds, sleeping equally long before each run. The order turns
 * round from one round to the next, and the result is one Comparison for each peer, all holding
 * the same times of ours.
 */
#include "BenchRest.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace bench {

double RestSeconds(double byDefault)
{
    char text[32] = "";
    // Text that is not a number reads as 0 and so means no rest; a negative number falls back to
    // byDefault.
    if (GetEnvironmentVariableA("CORVANE_BENCH_REST", text, sizeof text) > 0 && atof(text) >= 0)
        return atof(text);
    return byDefault;
}

std::vector<Comparison> AlternateRested(const Side& ours, const std::vector<Side>& peers, double rest, int rounds)
{
    rounds = std::max(rounds, kPairs);
    std::vector<Comparison> c(peers.size());
    char conditions[160];
    snprintf(conditions, sizeof conditions,
             "each run after %.0f s of rest; ours first in rounds 1, 3, ..., last in"
             " rounds 2, 4, ... (%d rounds)",
             rest, rounds);
    for (Comparison& k : c)
        k.conditions = conditions;
    const auto timed = [rest](const Side& side, int round) {
        Sleep(static_cast<DWORD>(rest * 1000));
        const double t = side.run();
        if (t < 0)
            Fail(("a run of " + side.name).c_str());
        printf("    round %d: %s %.3f s (load %s)\n", round, side.name.c_str(), t, Load().c_str());
        fflush(stdout);
        return t;
    };
    for (int i = 0; i < rounds; ++i) {
        const bool oursFirst = i % 2 == 0;
        std::vector<double> peerTimes(peers.size());
        double mine = oursFirst ? timed(ours, i + 1) : 0;
        for (size_t n = 0; n < peers.size(); ++n) {
            // Three peers run as 0, 1, 2 in odd rounds and 2, 1, 0 in even ones; storing by k
            // keeps each time with its peer.
            const size_t k = oursFirst ? n : peers.size() - 1 - n;
            peerTimes[k] = timed(peers[k], i + 1);
        }
        if (!oursFirst)
            mine = timed(ours, i + 1);
        // Waits for the round's end, since in even rounds our time comes last.
        for (size_t k = 0; k < peers.size(); ++k) {
            c[k].ours.runs.push_back(mine);
            c[k].peer.runs.push_back(peerTimes[k]);
        }
    }
    return c;
}

}  // namespace bench
