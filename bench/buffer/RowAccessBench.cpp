// Row access and the full-buffer composite over a picture of 6000 x 4000
// 4-byte pixels (the first two arguments change the size), against plain
// loops over one flat array of the same pixels:
//   1. filling a new buffer row by row through a writer vs memcpy of each row
//      into a flat array (cleared, so its memory is touched, as the buffer's
//      blocks are),
//   2. filling the same buffer and array again,
//   3. reading it row by row through a reader vs memcpy of each row out of
//      the flat array,
//   4. CompositeOver of a whole second buffer vs the same per-pixel formula
//      over two flat arrays.
// Rows 1 to 3 run ours and the flat loop alternately, seven pairs, and print
// the median and the range of each; every pass is checked against the flat
// reference, so a fast wrong path cannot pass. Then the stages of a pass are
// timed in passes of their own (the clock read around every row would slow
// the timed ones). The real-memory budget holds everything: this measures the
// row machinery, not the swap file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

#include "OvkZFixedScale.h"
#include "OvkZMemVirtual.h"
#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

#include "BenchSupport.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::Series;

namespace {
namespace row_access_bench {

const int kPairs = 7;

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

void Report(const char* name, const Series& ours, const Series& plain, double mpix, double goal)
{
    const double ratio = ours.Median() / plain.Median();
    printf("%-32s buffer %7.4f s (%.4f-%.4f, %6.1f Mpix/s)  memcpy %7.4f s (%.4f-%.4f)  ratio %.2f", name,
           ours.Median(), ours.Least(), ours.Most(), mpix / ours.Median(), plain.Median(), plain.Least(), plain.Most(),
           ratio);
    if (goal > 0)
        printf(" (ours / memcpy, goal at most %.2f: %s)", goal, ratio <= goal ? "met" : "NOT met");
    printf("\n");
}

// The flat loop of a fill: each row copied into the array.
double CopyRows(uint32_t* to, const uint32_t* from, int32_t w, int32_t h)
{
    const double start = Now();
    for (int32_t y = 0; y < h; ++y)
        memcpy(&to[static_cast<size_t>(y) * w], &from[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
    return Now() - start;
}

void CheckBuffer(OvkZTccb* b, const std::vector<uint32_t>& want, std::vector<uint32_t>* scratch, int32_t w, int32_t h,
                 const char* what)
{
    std::fill(scratch->begin(), scratch->end(), 0u);
    (void)ReadRows(b, scratch, w, h);
    if (*scratch != want)
        Fail(what);
}

// The stages of a write pass: opening the writer, the rows copied into the
// band's tiles, the rows that change band (the band left is unlocked, the
// next one locked), the close (the last band).
void WriteStages(OvkZTccb* b, const std::vector<uint32_t>& flat, int32_t w, int32_t h, Series stages[4])
{
    double rows = 0, bands = 0;
    double t = Now();
    OvkZTccbSequential* s = b->CreateSequential(OvkZRect(0, 0, w, h), true, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (s == nullptr)
        Fail("writer");
    double now = Now();
    stages[0].Add(now - t);
    const int32_t tileHeight = b->GetTileHeight();
    for (int32_t y = 0; y < h; ++y) {
        t = Now();
        if (s->WriteLine(&flat[static_cast<size_t>(y) * w]) != kOvkOk)
            Fail("write");
        now = Now();
        (y > 0 && y % tileHeight == 0 ? bands : rows) += now - t;
    }
    t = Now();
    (void)b->DeleteSequential(s);
    stages[1].Add(rows);
    stages[2].Add(bands);
    stages[3].Add(Now() - t);
}

// The stages of a read pass: opening the reader, the rows whose call changes
// band (the next band loaded from its tiles), the other rows, and the
// consumer's copy out of the returned row.
void ReadStages(OvkZTccb* b, std::vector<uint32_t>* out, int32_t w, int32_t h, Series stages[4])
{
    double loads = 0, rows = 0, copies = 0;
    double t = Now();
    OvkZTccbSequential* s = b->CreateSequential(OvkZRect(0, 0, w, h), false, 0, false, kOvkChannelAll, nullptr,
                                                nullptr);
    if (s == nullptr)
        Fail("reader");
    double now = Now();
    stages[0].Add(now - t);
    const int32_t tileHeight = b->GetTileHeight();
    for (int32_t y = 0; y < h; ++y) {
        t = Now();
        const uint8_t* row = s->ReadLine();
        now = Now();
        if (row == nullptr)
            Fail("read");
        (y % tileHeight == 0 ? loads : rows) += now - t;
        t = now;
        memcpy(&(*out)[static_cast<size_t>(y) * w], row, static_cast<size_t>(w) * 4);
        copies += Now() - t;
    }
    (void)b->DeleteSequential(s);
    stages[1].Add(loads);
    stages[2].Add(rows);
    stages[3].Add(copies);
}

// The tile locks of a read pass alone: every tile of the rows read-locked
// and unlocked, band by band, as a reader's band loads do, with no byte
// copied: the share of the locks in a read.
double LockTiles(OvkZTccb* b, int32_t w, int32_t h)
{
    OvkZMemVirtual* vm = b->GetVirtualMemory();
    const OvkZRect tiles = b->GetTileRect(OvkZRect(0, 0, w, h));
    const double start = Now();
    for (int32_t t = tiles.top; t < tiles.bottom; ++t)
        for (int32_t c = tiles.left; c < tiles.right; ++c) {
            const int32_t block = b->GetTileOrFill(c, t);
            if (vm->LockRead(block) == nullptr)
                Fail("tile lock");
            (void)vm->UnlockRead(block);
        }
    return Now() - start;
}

// The tile locks of a fill again alone: every tile of the rows write-locked
// and unlocked as modified, band by band, as a writer's band changes do
// (each band's tiles all locked, then all unlocked), with no byte written:
// the share of the locks in a fill.
double LockTilesForWriting(OvkZTccb* b, int32_t w, int32_t h)
{
    const OvkZRect tiles = b->GetTileRect(OvkZRect(0, 0, w, h));
    std::vector<OvkZTccbTileWrite> band(static_cast<size_t>(tiles.right - tiles.left));
    const double start = Now();
    for (int32_t t = tiles.top; t < tiles.bottom; ++t) {
        for (int32_t c = tiles.left; c < tiles.right; ++c)
            if (b->LockTileWrite(c, t, true, &band[static_cast<size_t>(c - tiles.left)]) != kOvkOk)
                Fail("tile write lock");
        for (OvkZTccbTileWrite& lock : band)
            if (b->UnlockTileWrite(&lock, true) != kOvkOk)
                Fail("tile write unlock");
    }
    return Now() - start;
}

void PrintStages(const char* title, const char* const names[4], const Series stages[4])
{
    printf("    %s (medians of %d passes):", title, static_cast<int>(stages[0].runs.size()));
    for (int i = 0; i < 4; ++i)
        printf(" %s %.4f", names[i], stages[i].Median());
    printf(" s\n");
}

}  // namespace row_access_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace row_access_bench;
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
    printf("row access: %d x %d pixels of 4 bytes (%.1f MiB a picture), %d pairs, buffer and memcpy alternately\n", w,
           h, bytes / 1048576.0, kPairs);

    const std::string load = bench::Load();
    // Every array the flat loops write into is touched before it is timed, as
    // the buffer's blocks are (its pool's frames are reused): a first touch
    // of new memory costs a page fault per 4 KB, under Wine here some 0.6 s
    // for a picture, which would time the system, not the copy.
    std::vector<uint32_t> picture, flat(n), out(n), check(n), fresh(n);
    MakePicture(&picture, w, h, 1);
    // A second version of the picture: each pass writes other pixels than the
    // one before, so that a pass that wrote nothing would fail its check.
    std::vector<uint32_t> pictures[2] = {picture, std::vector<uint32_t>()};
    MakePicture(&pictures[1], w, h, 3);

    Series fillBuffer, fillFlat, refillBuffer, refillFlat, readBuffer, readFlat;
    OvkZTccb* b = nullptr;
    for (int i = 0; i < kPairs; ++i) {
        // 1. Fill a new buffer against a flat array cleared before.
        if (b != nullptr)
            (void)section->DeleteTccb(b);
        b = section->CreateTccb(4, nullptr, 0);
        if (b == nullptr)
            Fail("buffer");
        fillBuffer.Add(WriteRows(b, pictures[0], w, h));
        CheckBuffer(b, pictures[0], &check, w, h, "a new buffer's rows differ from the rows written");
        std::fill(fresh.begin(), fresh.end(), 0u);
        fillFlat.Add(CopyRows(fresh.data(), pictures[0].data(), w, h));
        if (fresh != pictures[0])
            Fail("flat copy");

        // 2. The same rows again into the filled buffer and array (the other
        // version of the picture, then the first back).
        for (int v : {1, 0}) {
            refillBuffer.Add(WriteRows(b, pictures[v], w, h));
            CheckBuffer(b, pictures[v], &check, w, h, "refilled rows differ from the rows written");
            refillFlat.Add(CopyRows(flat.data(), pictures[v].data(), w, h));
            if (flat != pictures[v])
                Fail("flat refill");
        }

        // 3. Read (checked against the flat copy).
        std::fill(out.begin(), out.end(), 0u);
        readBuffer.Add(ReadRows(b, &out, w, h));
        if (out != flat)
            Fail("rows read back differ from the rows written");
        std::fill(out.begin(), out.end(), 0u);
        readFlat.Add(CopyRows(out.data(), flat.data(), w, h));
        if (out != flat)
            Fail("flat read");
    }

    Series writeStages[4], readStages[4];
    for (int i = 0; i < 3; ++i) {
        WriteStages(b, pictures[i % 2], w, h, writeStages);
        CheckBuffer(b, pictures[i % 2], &check, w, h, "staged rows differ from the rows written");
    }
    for (int i = 0; i < 3; ++i) {
        ReadStages(b, &out, w, h, readStages);
        if (out != pictures[0])
            Fail("staged rows read differ from the rows written");
    }
    Series locks, writeLocks;
    for (int i = 0; i < 3; ++i)
        locks.Add(LockTiles(b, w, h));
    for (int i = 0; i < 3; ++i)
        writeLocks.Add(LockTilesForWriting(b, w, h));
    (void)WriteRows(b, picture, w, h);
    CheckBuffer(b, picture, &check, w, h, "rows differ from the rows written");

    // 4. Composite over: a second picture laid over the first.
    std::copy(picture.begin(), picture.end(), flat.begin());
    std::vector<uint32_t> over;
    MakePicture(&over, w, h, 2);
    OvkZTccb* top = section->CreateTccb(4, nullptr, 0);
    (void)WriteRows(top, over, w, h);
    double start = Now();
    if (OvkZTccbRaster::CompositeOver(top, OvkZRect(0, 0, w, h), b, OvkZPoint(0, 0)) != kOvkOk)
        Fail("composite over");
    Series overBuffer, overFlat;
    overBuffer.Add(Now() - start);
    start = Now();
    for (int32_t y = 0; y < h; ++y)
        OverFlat(&over[static_cast<size_t>(y) * w], &flat[static_cast<size_t>(y) * w], static_cast<size_t>(w));
    overFlat.Add(Now() - start);
    (void)ReadRows(b, &out, w, h);
    if (out != flat)
        Fail("composite over differs from the flat loop");

    Report("fill new row by row", fillBuffer, fillFlat, mpix, 0);
    Report("fill again row by row", refillBuffer, refillFlat, mpix, 1.5);
    static const char* const writeNames[4] = {"open", "rows", "rows changing band", "close"};
    PrintStages("stages of a fill again", writeNames, writeStages);
    printf("    the tile locks of a fill alone (median of %d passes): %.4f s\n",
           static_cast<int>(writeLocks.runs.size()), writeLocks.Median());
    Report("read row by row", readBuffer, readFlat, mpix, 1.5);
    static const char* const readNames[4] = {"open", "rows changing band", "other rows", "copies out"};
    PrintStages("stages of a read", readNames, readStages);
    printf("    the tile locks of a read alone (median of %d passes): %.4f s\n", static_cast<int>(locks.runs.size()),
           locks.Median());
    Report("CompositeOver vs flat loop", overBuffer, overFlat, mpix, 0);
    printf("load average before %s, after %s\n", load.c_str(), bench::Load().c_str());
    (void)manager.DeleteAllSections();
    return 0;
}
