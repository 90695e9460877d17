// CRC-32 throughput: OvkZCrc32 over a 64 MiB buffer (the first argument gives
// MiB) against zlib's crc32 on the same buffer in the same process, the two
// alternately (goal: ratio ours / peer at most 1.1); every result is compared.
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "OvkZCrc32.h"

#include "BenchSupport.h"

using bench::Now;

int main(int argc, char** argv)
{
    const int mib = argc > 1 ? atoi(argv[1]) : 64;
    if (mib < 1 || mib > 1024) {
        fprintf(stderr, "usage: bench_Crc32Bench [MiB, 1 to 1024]\n");
        return 2;
    }
    const size_t size = static_cast<size_t>(mib) << 20;
    std::vector<unsigned char> data(size);
    unsigned int s = 1;
    for (auto& b : data) {
        s = s * 1103515245u + 12345u;
        b = static_cast<unsigned char>(s >> 16);
    }
    const unsigned int ours = OvkZCrc32::Compute(data.data(), static_cast<int>(size));
    const unsigned int reference = static_cast<unsigned int>(crc32(0, data.data(), static_cast<uInt>(size)));
    if (ours != reference)
        bench::Fail("the checksum differs from zlib's");

    // Every run's checksum is checked, so a fast wrong path cannot pass.
    const auto timed = [&](auto compute) {
        return [&data, size, reference, compute]() {
            const double start = Now();
            const unsigned int crc = compute(data.data(), size);
            const double seconds = Now() - start;
            if (crc != reference)
                bench::Fail("a checksum differs from zlib's");
            return seconds;
        };
    };
    const bench::Comparison c = bench::Alternate(
        timed([](const unsigned char* p, size_t n) { return OvkZCrc32::Compute(p, static_cast<int>(n)); }),
        timed([](const unsigned char* p, size_t n) {
            return static_cast<unsigned int>(crc32(0, p, static_cast<uInt>(n)));
        }));
    bench::Report("CRC-32 over " + std::to_string(mib) + " MiB", "OvkZCrc32", "zlib crc32", c, 1.1);
    printf("  OvkZCrc32 %.1f MB/s, zlib crc32 %.1f MB/s\n", size / c.ours.Median() / 1e6, size / c.peer.Median() / 1e6);
    return 0;
}
