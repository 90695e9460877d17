// Throughput and size of the DMH tile coding against zlib (level 1, the
// library's nearest reference of a fast lossless coder) on the same tiles:
//   1. smooth tiles (gradients: what photographs' plain areas look like),
//   2. plain tiles (one colour),
//   3. noise (falls back to raw records).
// 4,096 tiles per kind by default (the first argument changes the count).
// The two coders run alternately, encoding passes and decoding passes apart;
// after every pass each tile is decoded and compared (untimed), so a fast
// wrong path cannot pass.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <zlib.h>

#include "OvkZTccbCodec.h"

#include "BenchSupport.h"

using bench::Fail;
using bench::Now;

namespace {
namespace tccb_codec_bench {

void MakeTile(uint8_t* tile, int kind, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u + 1;
    for (int i = 0; i < 1024; ++i) {
        const int x = i % 32, y = i / 32;
        h = h * 1664525u + 1013904223u;
        for (int k = 0; k < 4; ++k) {
            uint8_t v;
            switch (kind) {
            case 0:
                v = static_cast<uint8_t>(k == 3 ? 255 : x * (k + 1) + y * 2 + seed);
                break;
            case 1:
                v = static_cast<uint8_t>(k == 3 ? 255 : seed * (k + 3));
                break;
            default:
                v = static_cast<uint8_t>(h >> (8 * k));
                break;
            }
            tile[4 * i + k] = v;
        }
    }
}

void Run(int kind, const char* name, int count)
{
    std::vector<uint8_t> tiles(static_cast<size_t>(count) * 4096);
    for (int t = 0; t < count; ++t)
        MakeTile(&tiles[static_cast<size_t>(t) * 4096], kind, static_cast<uint32_t>(t));
    std::vector<uint8_t> records(static_cast<size_t>(count) * 4097);
    std::vector<int> lengths(count);
    std::vector<uint8_t> back(tiles.size());

    // One deflate and one inflate stream serve every tile (reset between
    // tiles), as a tile store would keep them: building zlib's state per tile
    // would make the reference slower than zlib is.
    z_stream deflater = {};
    z_stream inflater = {};
    if (deflateInit(&deflater, 1) != Z_OK || inflateInit(&inflater) != Z_OK)
        Fail("zlib start");
    std::vector<uint8_t> z(deflateBound(&deflater, 4096));
    std::vector<std::vector<uint8_t>> zRecords(count);
    size_t dmhBytes = 0, zBytes = 0;

    const auto dmhEncode = [&]() {
        const double t0 = Now();
        dmhBytes = 0;
        for (int t = 0; t < count; ++t) {
            lengths[t] = OvkZTccbCodec::EncodeTile(&tiles[static_cast<size_t>(t) * 4096],
                                                   &records[static_cast<size_t>(t) * 4097], 1024);
            dmhBytes += static_cast<size_t>(lengths[t]);
        }
        return Now() - t0;
    };
    const auto dmhDecode = [&]() {
        const double t0 = Now();
        for (int t = 0; t < count; ++t)
            if (OvkZTccbCodec::DecodeTile(&back[static_cast<size_t>(t) * 4096], &records[static_cast<size_t>(t) * 4097],
                                          1024, lengths[t]) != lengths[t])
                Fail("DMH decode");
        const double seconds = Now() - t0;
        if (back != tiles)
            Fail("DMH round trip");
        return seconds;
    };
    const auto zEncode = [&]() {
        const double t0 = Now();
        zBytes = 0;
        for (int t = 0; t < count; ++t) {
            deflater.next_in = &tiles[static_cast<size_t>(t) * 4096];
            deflater.avail_in = 4096;
            deflater.next_out = z.data();
            deflater.avail_out = static_cast<uInt>(z.size());
            if (deflate(&deflater, Z_FINISH) != Z_STREAM_END || deflateReset(&deflater) != Z_OK)
                Fail("zlib compress");
            const size_t n = z.size() - deflater.avail_out;
            zRecords[t].assign(z.begin(), z.begin() + static_cast<ptrdiff_t>(n));
            zBytes += n;
        }
        return Now() - t0;
    };
    const auto zDecode = [&]() {
        const double t0 = Now();
        for (int t = 0; t < count; ++t) {
            inflater.next_in = zRecords[t].data();
            inflater.avail_in = static_cast<uInt>(zRecords[t].size());
            inflater.next_out = &back[static_cast<size_t>(t) * 4096];
            inflater.avail_out = 4096;
            if (inflate(&inflater, Z_FINISH) != Z_STREAM_END || inflater.avail_out != 0 ||
                inflateReset(&inflater) != Z_OK)
                Fail("zlib decompress");
        }
        const double seconds = Now() - t0;
        if (back != tiles)
            Fail("zlib round trip");
        return seconds;
    };
    // An encoding pass is checked by decoding what it made (untimed).
    const auto checked = [&back](const std::function<double()>& encode, const std::function<double()>& decode) {
        return [&back, encode, decode]() {
            const double seconds = encode();
            std::fill(back.begin(), back.end(), 0);
            (void)decode();
            return seconds;
        };
    };
    const bench::Comparison enc = bench::Alternate(checked(dmhEncode, dmhDecode), checked(zEncode, zDecode));
    const bench::Comparison dec = bench::Alternate(
        [&]() {
            std::fill(back.begin(), back.end(), 0);
            return dmhDecode();
        },
        [&]() {
            std::fill(back.begin(), back.end(), 0);
            return zDecode();
        });
    deflateEnd(&deflater);
    inflateEnd(&inflater);

    const double mb = count * 4096.0 / (1 << 20);
    const std::string title = std::string(name) + " tiles (" + std::to_string(count) + "): ";
    bench::Report(title + "encoding", "DMH", "zlib level 1", enc, 0);
    bench::Report(title + "decoding", "DMH", "zlib level 1", dec, 0);
    printf("  DMH %.1f%% of the size, enc %.1f MB/s, dec %.1f MB/s | zlib-1 %.1f%%, enc %.1f MB/s, dec %.1f MB/s\n",
           100.0 * dmhBytes / (count * 4096.0), mb / enc.ours.Median(), mb / dec.ours.Median(),
           100.0 * zBytes / (count * 4096.0), mb / enc.peer.Median(), mb / dec.peer.Median());
}

}  // namespace tccb_codec_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace tccb_codec_bench;
    int count = argc > 1 ? atoi(argv[1]) : 4096;
    if (count < 1)
        count = 1;
    Run(0, "smooth", count);
    Run(1, "plain", count);
    Run(2, "noise", count);
    return 0;
}
