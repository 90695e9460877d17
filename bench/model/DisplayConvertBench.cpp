// The display's 32-bit converters, portable against SSE2, over 4,096 tiles
// of 32 x 32 pixels with mixed alpha:
//   1. the whole-tile copy (work-buffer mode and 32-bit screens),
//   2. the alpha blend of a tile at 1:1,
//   3. the alpha blend of a tile scaled to 48 x 48.
// The two forms must give the same bytes; the SSE2 form (ours) and the
// portable form (the peer) run alternately, one pass over every tile a run,
// and each run's bytes are checked against the first portable run's.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "OvkXTccbDisp.h"

using bench::Fail;
using bench::Now;

namespace {
namespace display_convert_bench {

const int kTile = 32;
const int kTiles = 4096;

struct Run {
    const char* name;
    int outSize;  // 0: whole-tile copy
};

// One pass over every tile, in seconds.
double Time(const OvkXDispConverters& c, const Run& run, const std::vector<uint8_t>& tiles,
            std::vector<uint8_t>* target)
{
    const int out = run.outSize ? run.outSize : kTile;
    const int rowBytes = out * 4;
    const double start = Now();
    for (int t = 0; t < kTiles; ++t) {
        const uint8_t* tile = &tiles[static_cast<size_t>(t) * kTile * kTile * 4];
        uint8_t* dst = &(*target)[static_cast<size_t>(t % 64) * out * out * 4];
        if (run.outSize == 0)
            c.wholeTile(kTile, kTile, tile, dst, rowBytes);
        else
            c.blended(0, 0, out, out, kTile, kTile, tile, out, out, dst, rowBytes);
    }
    return Now() - start;
}

}  // namespace display_convert_bench
}  // namespace

int main()
{
    using namespace display_convert_bench;
    std::mt19937 rng(20261212u);
    std::vector<uint8_t> tiles(static_cast<size_t>(kTiles) * kTile * kTile * 4);
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i] = static_cast<uint8_t>(rng());
    for (size_t i = 3; i < tiles.size(); i += 4) {
        const unsigned k = rng() % 4;
        tiles[i] = k == 0 ? 0 : k == 1 ? 255 : tiles[i];
    }
    const OvkXDispConverters portable = OvkXTccbDisp::MakeConverters(32, true, kOvkXDispBasic);
    const OvkXDispConverters sse = OvkXTccbDisp::MakeConverters(32, true, kOvkXDispSse);
    const Run runs[] = {{"whole-tile copy", 0}, {"blend 1:1", 32}, {"blend scaled to 48", 48}};
    for (const Run& run : runs) {
        const int out = run.outSize ? run.outSize : kTile;
        std::vector<uint8_t> a(static_cast<size_t>(64) * out * out * 4, 0x55), b(a);
        (void)Time(portable, run, tiles, &a);
        (void)Time(sse, run, tiles, &b);
        if (a != b)
            Fail(run.name);
        // Each run starts from the same target and must leave the checked bytes.
        const auto timed = [&](const OvkXDispConverters& c) {
            return [&]() {
                std::vector<uint8_t> target(a.size(), 0x55);
                const double s = Time(c, run, tiles, &target);
                if (target != a)
                    Fail(run.name);
                return s;
            };
        };
        const bench::Comparison c = bench::Alternate(timed(sse), timed(portable));
        const double pixels = static_cast<double>(kTiles) * out * out / 1e6;
        bench::Report(std::string(run.name) + " (" + std::to_string(kTiles) + " tiles)", "sse2", "portable", c, 0);
        printf("  sse2 %.1f Mpix/s, portable %.1f Mpix/s\n", pixels / c.ours.Median(), pixels / c.peer.Median());
    }
    return 0;
}
