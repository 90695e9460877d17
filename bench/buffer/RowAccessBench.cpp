// Row access and the full-buffer composite over a picture of 6000 x 4000
// 4-byte pixels (the first two arguments change the size), against plain
// loops over one flat array of the same pixels:
//   1. filling the buffer row by row through a writer vs memcpy of each row
//      into the flat array (a new buffer and array, then both again),
//   2. reading it row by row through a reader vs memcpy of each row out of
//      the flat array,
//   3. CompositeOver of a whole second buffer vs the same per-pixel formula
//      over two flat arrays.
// Every pass is checked against the flat reference before it counts, so a
// fast wrong path cannot pass. The real-memory budget holds everything: this
// measures the row machinery, not the swap file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>

#include "OvkZFixedScale.h"
#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

#include "BenchSupport.h"

using bench::Fail;
using bench::Now;

namespace {

uint32_t PixelOf(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^ seed;
    h ^= h >> 13;
    return h * 0xC2B2AE3Du;
}

void MakePicture(std::vector<uint32_t>* flat, int32_t w, int32_t h, uint32_t seed)
{
    flat->resize(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            (*flat)[static_cast<size_t>(y) * w + x] = PixelOf(x, y, seed);
}

double WriteRows(OvkZTccb* b, const std::vector<uint32_t>& flat, int32_t w, int32_t h)
{
    const double start = Now();
    OvkZTccbSequential* s = b->CreateSequential(OvkZRect(0, 0, w, h), true, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (s == nullptr)
        Fail("writer");
    for (int32_t y = 0; y < h; ++y)
        if (s->WriteLine(&flat[static_cast<size_t>(y) * w]) != kOvkOk)
            Fail("write");
    (void)b->DeleteSequential(s);
    return Now() - start;
}

// Reads every row and copies it out, as a consumer would.
double ReadRows(OvkZTccb* b, std::vector<uint32_t>* out, int32_t w, int32_t h)
{
    const double start = Now();
    OvkZTccbSequential* s = b->CreateSequential(OvkZRect(0, 0, w, h), false, 0, false, kOvkChannelAll, nullptr,
                                                nullptr);
    if (s == nullptr)
        Fail("reader");
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = s->ReadLine();
        if (row == nullptr)
            Fail("read");
        memcpy(&(*out)[static_cast<size_t>(y) * w], row, static_cast<size_t>(w) * 4);
    }
    (void)b->DeleteSequential(s);
    return Now() - start;
}

// The composite over of one row of flat pixels, as the buffer operation does it
// (the divider starts afresh with every row).
void OverFlat(const uint32_t* src, uint32_t* dst, size_t n)
{
    OvkZFixedScale divider;
    divider.SetDenominator(0);
    divider.SetDenominator(1);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(&src[i]);
        uint8_t* d = reinterpret_cast<uint8_t*>(&dst[i]);
        const int32_t sa = s[3], da = d[3];
        if (sa == 0)
            continue;
        if (sa == 255 || da == 0) {
            dst[i] = src[i];
        } else if (da == 255) {
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>((s[k] * sa + d[k] * (255 - sa)) / 255);
        } else {
            const int32_t nn = (255 - sa) * da + sa * 255;
            divider.SetDenominator(nn);
            for (int k = 0; k < 3; ++k)
                d[k] = divider.DivideToByte(s[k] * sa * 255 + d[k] * da * (255 - sa));
            d[3] = static_cast<uint8_t>(nn / 255);
        }
    }
}

void Report(const char* name, double ours, double plain, double mpix)
{
    printf("%-34s buffer %7.3f s (%7.1f Mpix/s)  flat %7.3f s (%7.1f Mpix/s)  ratio %5.2f\n", name, ours, mpix / ours,
           plain, mpix / plain, ours / plain);
}

}  // namespace

int main(int argc, char** argv)
{
    const int32_t w = argc > 1 ? atoi(argv[1]) : 6000;
    const int32_t h = argc > 2 ? atoi(argv[2]) : 4000;
    if (w < 64 || h < 64) {
        fprintf(stderr, "usage: bench_RowAccessBench [width, height, at least 64]\n");
        return 2;
    }
    const size_t n = static_cast<size_t>(w) * h;
    const double mpix = static_cast<double>(n) / 1e6;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    OvkZTccbManager manager;
    const uint64_t bytes = n * 4;
    const int64_t realBytes = static_cast<int64_t>(bytes * 4 + (64u << 20));
    if (manager.InitRealMem(realBytes, nullptr) != kOvkOk)
        Fail("real memory");
    // The budget holds every block, as the image host sets it up: writers
    // find no reason to write blocks to the swap file.
    manager.GetRealMemory().SetAutoExpandLimit(static_cast<int>(realBytes / 4096));
    OvkZTccbSection* section = manager.CreateSection(64u << 20, "rowbench", temp, nullptr, bytes * 5);
    if (section == nullptr)
        Fail("section");
    printf("row access: %d x %d pixels of 4 bytes (%.1f MiB a picture)\n", w, h, bytes / 1048576.0);

    std::vector<uint32_t> picture, flat(n), out(n);
    MakePicture(&picture, w, h, 1);

    // 1. Fill: a new buffer against a new (untouched) flat array, so that
    // both pay for their first touch of the memory; then the same rows again
    // into the filled buffer and array.
    OvkZTccb* b = section->CreateTccb(4, nullptr, 0);
    const double fillBuffer = WriteRows(b, picture, w, h);
    uint32_t* fresh = static_cast<uint32_t*>(malloc(n * 4));
    if (fresh == nullptr)
        Fail("flat array");
    double start = Now();
    for (int32_t y = 0; y < h; ++y)
        memcpy(&fresh[static_cast<size_t>(y) * w], &picture[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
    const double fillFlat = Now() - start;
    if (memcmp(fresh, picture.data(), n * 4) != 0)
        Fail("flat copy");
    free(fresh);
    const double refillBuffer = WriteRows(b, picture, w, h);
    start = Now();
    for (int32_t y = 0; y < h; ++y)
        memcpy(&flat[static_cast<size_t>(y) * w], &picture[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
    const double refillFlat = Now() - start;

    // 2. Read (checked against the flat copy).
    const double readBuffer = ReadRows(b, &out, w, h);
    if (out != flat)
        Fail("rows read back differ from the rows written");
    start = Now();
    for (int32_t y = 0; y < h; ++y)
        memcpy(&out[static_cast<size_t>(y) * w], &flat[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
    const double readFlat = Now() - start;

    // 3. Composite over: a second picture laid over the first.
    std::vector<uint32_t> over;
    MakePicture(&over, w, h, 2);
    OvkZTccb* top = section->CreateTccb(4, nullptr, 0);
    (void)WriteRows(top, over, w, h);
    start = Now();
    if (OvkZTccbRaster::CompositeOver(top, OvkZRect(0, 0, w, h), b, OvkZPoint(0, 0)) != kOvkOk)
        Fail("composite over");
    const double overBuffer = Now() - start;
    start = Now();
    for (int32_t y = 0; y < h; ++y)
        OverFlat(&over[static_cast<size_t>(y) * w], &flat[static_cast<size_t>(y) * w], static_cast<size_t>(w));
    const double overFlat = Now() - start;
    (void)ReadRows(b, &out, w, h);
    if (out != flat)
        Fail("composite over differs from the flat loop");

    Report("fill new row by row vs memcpy", fillBuffer, fillFlat, mpix);
    Report("fill again row by row vs memcpy", refillBuffer, refillFlat, mpix);
    Report("read row by row vs memcpy", readBuffer, readFlat, mpix);
    Report("CompositeOver vs flat loop", overBuffer, overFlat, mpix);
    (void)manager.DeleteAllSections();
    return 0;
}
