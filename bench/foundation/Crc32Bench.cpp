// CRC-32 throughput: OvkZCrc32 over a 64 MiB buffer (the first argument gives
// MiB) against zlib's crc32 on the same buffer in the same process; the
// results are compared before timing.
#include <stdio.h>
#include <stdlib.h>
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

    double best[2] = {0, 0};
    unsigned int sink = 0;
    for (int round = 0; round < 5; ++round) {
        double start = Now();
        sink ^= OvkZCrc32::Compute(data.data(), static_cast<int>(size));
        const double a = Now() - start;
        start = Now();
        sink ^= static_cast<unsigned int>(crc32(0, data.data(), static_cast<uInt>(size)));
        const double b = Now() - start;
        if (round == 0 || a < best[0])
            best[0] = a;
        if (round == 0 || b < best[1])
            best[1] = b;
    }
    printf("CRC-32 over %d MiB (check %08X)\n", mib, sink);
    printf("OvkZCrc32     %8.1f MB/s\n", size / best[0] / 1e6);
    printf("zlib crc32    %8.1f MB/s\n", size / best[1] / 1e6);
    printf("ratio ours / zlib (speed): %.2f (goal: about 1)\n", best[1] / best[0]);
    return 0;
}
