// A 24-megapixel development (6,000 x 4,000 CFA mosaic, 12-bit samples)
// with every stage of the library's table switched on (the sharpening before
// the demosaic step included), against dcraw -q 3 (its AHD demosaic and
// 8-bit output) on the same mosaic written as an uncompressed DNG (shared
// with the demosaic benchmark).
//
// Ours develops in bands on every core (OvkFDevelop::SetThreadCount; --threads
// N for another count), set-up included, the mosaic pulled from memory;
// dcraw runs as a Linux program from a shell that times it itself, reading
// the 48 MB file (one thread: it has no other) and writing its picture to a
// file. Each round (--pairs N of them, at least 5) runs ours in bands, dcraw,
// and ours on one thread (SetThreadCount(1): no band, no helper thread), so
// that both of our rows alternate with dcraw; the median and range of each
// are printed with the load, the cores our banded runs kept busy and those
// the whole machine kept busy meanwhile. Every run is checked: ours gives
// the same bytes as one thread, dcraw's file is a picture of the mosaic's
// size.
//
// Before the rounds: one development on the caller's thread behind timing
// proxies gives each stage's own time (its pulls upstream taken out) and
// share, the rest being the pipeline's links (level tables, colour step,
// output); the banded development must give the same bytes (else the bench
// fails), and its picture is compared with dcraw's (see ComparePictures for
// the measure and the tolerances).
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchRepeat.h"
#include "BenchSupport.h"
#include "DevelopBenchSupport.h"
#include "OvkFDevelop.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;

namespace {
namespace develop_bench {

// The mosaic's size (6000 x 4000 unless --size asks otherwise).
int32_t g_width = 6000;
int32_t g_height = 4000;

// Time spent by the stage proxies, by kind; nested pulls are taken out.
double g_own[int(OvkFDevelopStage::Count)] = {};
double g_childTime = 0.0;  // the time of nested proxies under the current one

// Forwards every operation to the library's stage and times ProcessRow.
class TimedStage : public OvkFBase {
public:
    TimedStage(OvkFDevelopStage kind, OvkFBase* inner) : m_kind(kind), m_inner(inner) { }
    OvkZResult GetParamInfo(int32_t* info) override { return m_inner->GetParamInfo(info); }
    OvkZResult PreScan(const OvkFImageDescription* d, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override
    {
        return m_inner->PreScan(d, pull, context, block, reserved);
    }
    OvkZResult GetDefaultParameter(void* block) override { return m_inner->GetDefaultParameter(block); }
    OvkZResult Setup(const OvkFImageDescription* d, OvkFImageDescription* out, OvkFPullFunc pull, void* block) override
    {
        return m_inner->Setup(d, out, pull, block);
    }
    OvkZResult ProcessRow(void* context, void* row) override
    {
        const double outer = g_childTime;
        g_childTime = 0.0;
        const double start = Now();
        const OvkZResult r = m_inner->ProcessRow(context, row);
        const double elapsed = Now() - start;
        g_own[int(m_kind)] += elapsed - g_childTime;
        g_childTime = outer + elapsed;
        return r;
    }
    OvkZResult End() override { return m_inner->End(); }
    OvkZResult Abort() override { return m_inner->Abort(); }
    OvkZResult CheckBitsPerPixel(int32_t bits) override { return m_inner->CheckBitsPerPixel(bits); }

private:
    OvkFDevelopStage m_kind;
    std::unique_ptr<OvkFBase> m_inner;
};

class TimedTable : public OvkFDevelopStages {
public:
    OvkZResult Create(OvkFDevelopStage kind, OvkFBase** stage) const override
    {
        OvkFBase* inner = nullptr;
        const OvkZResult r = Library().Create(kind, &inner);
        if (r != kOvkOk) {
            *stage = nullptr;
            return r;
        }
        *stage = new TimedStage(kind, inner);
        return kOvkOk;
    }
    OvkZResult SetUp(OvkFBase* stage, const OvkFDevelopStageRequest& request) const override
    {
        return Library().SetUp(stage, request);
    }
};

const char* StageName(int kind)
{
    static const char* const kNames[] = {"TMC",         "Defect",       "DefectOVK",  "Shading",  "Rescale", "PreSharp",
                                         "RDDirection", "SP0Direction", "RD",         "NN",       "SP0",     "BL",
                                         "Refine",      "NR",           "OLNoiseCut", "NoiseCut", "CC",      "Sharp",
                                         "SmartSharp",  "DGC",          "AVGC"};
    return kind >= 0 && kind < int(sizeof kNames / sizeof kNames[0]) ? kNames[kind] : "?";
}

// A photograph-like mosaic: gradients, edges, fine texture and noise.
std::vector<uint16_t> MakeMosaic()
{
    std::vector<uint16_t> m(size_t(g_width) * g_height);
    uint32_t h = 2024;
    size_t i = 0;
    for (int32_t y = 0; y < g_height; ++y)
        for (int32_t x = 0; x < g_width; ++x) {
            h = h * 1664525u + 1013904223u;
            const int channel = (y & 1) == 0 && (x & 1) == 0 ? 2 : (y & 1) == 1 && (x & 1) == 1 ? 0 : 1;
            const int edge = ((x / 300) + (y / 220)) % 2 ? 900 : 0;
            const int texture = ((x / 3) % 2) * 120;
            int v = (x * (channel + 1) / 4 + y * (3 - channel) / 3) % 2400 + edge + texture + int(h >> 25) - 64;
            m[i++] = uint16_t(v < 0 ? 0 : v > 4000 ? 4000 : v);
        }
    return m;
}

struct Source {
    const std::vector<uint16_t>* mosaic;
    int32_t next;
};

OvkZResult Pull(void* context, void* row)
{
    Source* s = static_cast<Source*>(context);
    if (s->next >= g_height)
        return -1;
    const uint16_t* in = s->mosaic->data() + size_t(s->next) * g_width;
    uint16_t* out = static_cast<uint16_t*>(row);
    for (int32_t x = 0; x < g_width; ++x)
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    ++s->next;
    return 0;
}

// The level tables take the mosaic's 12-bit samples with 4095 as white (the
// DNG's white level), as dcraw does; the default point scale is 16-bit.
void TwelveBitLevels(OvkFDevelopParamBlock* b)
{
    b->pointScaleB = b->pointScaleG = b->pointScaleR = 4095;
}

void SwitchEverythingOn(OvkFDevelopParamBlock* b)
{
    OvkFDevelop::SetDefaultParamBlock(b);
    TwelveBitLevels(b);
    b->tmcParams.tmcCoefficient = 8;
    if (b->defectList.Init(g_width - 1, g_height - 1, 1000) != kOvkOk)
        Fail("defect list");
    for (int i = 0; i < 1000; ++i)
        if (b->defectList.AddPoint((i * 7919) % g_width, (i * 104729) % g_height) != kOvkOk)
            Fail("defect point");
    b->defectList.Finish();
    b->shadingParams.shadingCountB = b->shadingParams.shadingCountG = b->shadingParams.shadingCountR = 3;
    for (int c = 0; c < 3; ++c) {
        b->shadingParams.Points(c)[0] = {0.0, 1.0};
        b->shadingParams.Points(c)[1] = {0.6, 1.1};
        b->shadingParams.Points(c)[2] = {1.0, 1.4};
    }
    b->preSharpStrength = 30;
    b->redScale = 1.0004;
    b->blueScale = 0.9997;
    b->demosaicMethod = 0;
    b->nrLevel = 3;
    b->olNoiseCut = 1;
    b->noiseCutLevel = 128;
    b->colorConvert = 1;
    b->sharpParams[0] = 64;
    b->sharpParams[2] = 32;
    b->dgcOn = 1;
    b->dgcParam = 128;
}

// One development of the mosaic behind the timing proxies, on the caller's
// thread; answers the seconds and leaves each stage's own time in g_own.
double DevelopOnce(const std::vector<uint16_t>& mosaic, const OvkFDevelopParamBlock& block, uint64_t* digest)
{
    memset(g_own, 0, sizeof g_own);
    g_childTime = 0.0;
    TimedTable table;
    Source source = {&mosaic, 0};
    return bench::TimeDevelopment(block, g_width, g_height, Pull, &source, &table, digest);
}

// One development on threads (the library's stages, no proxies): answers the
// seconds, set-up included; rows (when not null) takes every 8-bit output
// row (blue, green, red, 255), copied outside the timed span.
double DevelopOnThreads(const std::vector<uint16_t>& mosaic, const OvkFDevelopParamBlock& block, int threads,
                        std::vector<uint8_t>* rows, int32_t* bands)
{
    std::unique_ptr<OvkFDevelop> develop(new OvkFDevelop);
    develop->SetThreadCount(threads);
    OvkFImageDescription d;
    d.Init();
    d.bitsPerPixel = 48;
    d.width = d.imageWidth = g_width;
    d.height = d.imageHeight = g_height;
    const size_t rowBytes = size_t(g_width) * 4;
    std::vector<uint8_t> row(rowBytes);
    if (rows != nullptr)
        rows->resize(rowBytes * g_height);
    Source source = {&mosaic, 0};
    double copying = 0.0;
    const double start = Now();
    if (develop->GetParamInfo(nullptr) != kOvkOk ||
        develop->BuildPipeline(&d, nullptr, Pull, &block, nullptr, nullptr) != kOvkOk)
        Fail("the development's set-up");
    if (bands != nullptr)
        *bands = develop->GetBandCount();
    for (int32_t y = 0; y < g_height; ++y) {
        if (develop->ProcessRow(&source, row.data()) != kOvkOk)
            Fail("the development's rows");
        if (rows != nullptr) {
            const double from = Now();
            memcpy(rows->data() + size_t(y) * rowBytes, row.data(), rowBytes);
            copying += Now() - from;
        }
    }
    develop->End();
    return Now() - start - copying;
}

// The FNV-1a hash TimeDevelopment gives of the same 8-bit rows.
uint64_t Digest(const std::vector<uint8_t>& rows)
{
    uint64_t h = 14695981039346656037ull;
    const size_t bytes = size_t(g_width) * 4;
    for (int32_t y = 0; y < g_height; ++y) {
        const uint8_t* row = rows.data() + size_t(y) * bytes;
        for (size_t i = 0; i + 8 <= bytes; i += 8) {
            uint64_t word;
            memcpy(&word, row + i, 8);
            h = (h ^ word) * 1099511628211ull;
        }
        for (size_t i = bytes & ~size_t(7); i < bytes; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

// The machine's CPU counters (/proc/stat's first line: jiffies busy and in all).
struct CpuCounters {
    double busy = 0.0;
    double total = 0.0;
};

CpuCounters ReadCpuCounters()
{
    CpuCounters c;
    FILE* f = fopen("Z:\\proc\\stat", "r");
    if (f == nullptr)
        return c;
    unsigned long long v[8] = {};
    if (fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
               &v[7]) == 8) {
        for (unsigned long long x : v)
            c.total += double(x);
        c.busy = c.total - double(v[3]) - double(v[4]);  // less idle and I/O wait
    }
    fclose(f);
    return c;
}

std::string LoadAverage()
{
    char text[128] = "?";
    FILE* f = fopen("Z:\\proc\\loadavg", "r");
    if (f != nullptr) {
        if (fgets(text, sizeof text, f) == nullptr)
            strcpy(text, "?");
        fclose(f);
    }
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Seconds of CPU (user and kernel) this process has used, all threads.
double ProcessCpuSeconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0.0;
    auto seconds = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1.0e7;
    };
    return seconds(kernel) + seconds(user);
}

// A 24-bit binary PPM (P6, maxval 255) into rgb; false when it is not one
// of width x height.
bool ReadPpm(const std::string& path, std::vector<uint8_t>* rgb)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    int w = 0, h = 0, maxval = 0;
    const bool header = fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && fgetc(f) != EOF;
    bool ok = header && w == g_width && h == g_height && maxval == 255;
    if (ok) {
        rgb->resize(size_t(w) * h * 3);
        ok = fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
    }
    fclose(f);
    return ok;
}

// Compares our picture (8-bit blue, green, red, 255 rows) with dcraw's of the
// same mosaic, developed for the comparison with the tone steps ours has:
// -W (no automatic brightening), -g 1.8 0 (a plain power 1 / 1.8, our
// output gamma), -o 0 (camera colour: our block has no colour matrix), -r 1
// 1 1 1 (unit white balance, as our gains), -q 3 (AHD). The measure: the
// mean absolute difference of the samples per channel, in 8-bit levels,
// inside the centre disc (within a quarter of the half-diagonal) and over
// the whole picture, and the mean of the signed differences (ours less
// dcraw's) in the centre. Two of our pictures are judged:
// - the plain development (level tables, RD, output gamma and nothing else)
//   differs by the demosaic methods alone (RD against AHD at edges, most at
//   the colour edges where the mosaic's channel gradients wrap at different
//   columns, and in the one-pixel texture) and by 4087 against 4095 as
//   white: measured 3.4 to 4.2 levels in the centre (bias -2.1 to +1.3) and
//   4.8 to 5.7 over the whole; tolerance 6, 3 and 8;
// - the bench's picture (every stage) differs by design besides: TMC and
//   the defect list change single samples, shading brightens away from the
//   centre (gains 1.0, 1.1 at 0.6 and 1.4 at the corners of the half-
//   diagonal; dcraw has none), sharpening before and after the demosaic
//   step, three noise stages, chroma smoothing and DGC's luma blend reshape
//   the texture and lift the levels: measured 10.6 to 11.3 levels in the
//   centre (bias +3.1 to +6.6) and 13.4 to 15.4 over the whole; tolerance
//   16, 10 and 20, which still catches a blank, black or shifted picture.
// The figures hold for the 6000 x 4000 mosaic (its pattern scales with its
// size): another --size prints them without judging.
// Fail when a tolerance is missed.
struct Tolerance {
    double centre;  // mean absolute difference inside the centre disc
    double bias;    // mean signed difference there, either way
    double whole;   // mean absolute difference over the whole picture
};

void ComparePictures(const char* what, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs,
                     const Tolerance& tolerance)
{
    const bool judged = g_width == 6000 && g_height == 4000;
    double centreAbs[3] = {}, centreSigned[3] = {}, wholeAbs[3] = {};
    double centreCount = 0.0;
    const double cx = g_width / 2.0, cy = g_height / 2.0;
    const double radius = 0.25 * sqrt(cx * cx + cy * cy);
    for (int32_t y = 0; y < g_height; ++y)
        for (int32_t x = 0; x < g_width; ++x) {
            const uint8_t* o = ours.data() + (size_t(y) * g_width + x) * 4;
            const uint8_t* t = theirs.data() + (size_t(y) * g_width + x) * 3;
            const bool centre = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
            centreCount += centre ? 1.0 : 0.0;
            for (int c = 0; c < 3; ++c) {
                const int d = int(o[c]) - int(t[2 - c]);  // ours blue, green, red; dcraw's red, green, blue
                wholeAbs[c] += abs(d);
                if (centre) {
                    centreAbs[c] += abs(d);
                    centreSigned[c] += d;
                }
            }
        }
    const double all = double(g_width) * g_height;
    bool within = true;
    static const char* const kNames[3] = {"blue", "green", "red"};
    printf("%s against dcraw's (8-bit levels; tolerance centre |d| <= %.1f, |bias| <= %.1f, whole |d| <= %.1f):\n",
           what, tolerance.centre, tolerance.bias, tolerance.whole);
    for (int c = 0; c < 3; ++c) {
        const double ca = centreAbs[c] / centreCount, cs = centreSigned[c] / centreCount, wa = wholeAbs[c] / all;
        printf("  %-5s centre mean |d| %5.2f, mean d %+6.2f; whole mean |d| %5.2f\n", kNames[c], ca, cs, wa);
        within = within && ca <= tolerance.centre && fabs(cs) <= tolerance.bias && wa <= tolerance.whole;
    }
    if (!judged)
        printf("  (not judged: the tolerances are the 6000 x 4000 mosaic's)\n");
    else if (!within)
        Fail("our picture is beyond the tolerance from dcraw's");
}

// dcraw's picture of the DNG for the comparisons (see above).
std::vector<uint8_t> DcrawPicture(const std::string& dng, corvane_test::TempFolder* folder, bench::PeerHelper* helper)
{
    const std::string ppm = folder->File("dcraw.ppm");
    const std::string command = "dcraw -q 3 -W -g 1.8 0 -o 0 -r 1 1 1 1 -c '" + dng + "' > '" +
                                corvane_test::UnixPath(ppm) + "'";
    if (helper->Run(command) != 0)
        Fail("dcraw's picture for the comparison");
    std::vector<uint8_t> theirs;
    if (!ReadPpm(ppm, &theirs))
        Fail("reading dcraw's picture");
    return theirs;
}

}  // namespace develop_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace develop_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    // --threads N and --pairs N are this benchmark's; the rest is shared.
    int threads = 0, pairs = 5;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int cores = int(info.dwNumberOfProcessors);
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = atoi(argv[++i]);
        else if (strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            pairs = atoi(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    if (pairs < 5)
        Fail("--pairs wants 5 or more");
    if (threads < 1)
        threads = cores;
    const bench::DevelopOptions options = bench::ParseDevelopOptions(int(rest.size()), rest.data());
    const bool oursOnly = options.oursOnly;
    // dcraw is started by a helper process, made before any timed run: a
    // process started from this one would make our next run pay a page
    // fault for every page it writes again (see BenchPeer.h).
    std::unique_ptr<bench::PeerHelper> helper;
    if (!oursOnly)
        helper.reset(new bench::PeerHelper);
    g_width = options.width;
    g_height = options.height;
    printf("development benchmark: %d x %d CFA mosaic (%.1f megapixels), in bands on %d threads; load %s\n", g_width,
           g_height, g_width * double(g_height) / 1.0e6, threads, LoadAverage().c_str());
    const std::vector<uint16_t> mosaic = MakeMosaic();
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    SwitchEverythingOn(block.get());

    // Each stage's time, on the caller's thread behind the proxies.
    uint64_t alone = 0;
    const double oneThread = DevelopOnce(mosaic, *block, &alone);
    double stages = 0.0;
    for (double t : g_own)
        stages += t;
    printf("one thread, each stage's own time:\n%-12s %9s %7s\n", "stage", "seconds", "share");
    for (int k = 0; k < int(OvkFDevelopStage::Count); ++k)
        if (g_own[k] > 0.0)
            printf("%-12s %9.3f %6.1f%%\n", StageName(k), g_own[k], 100.0 * g_own[k] / oneThread);
    printf("%-12s %9.3f %6.1f%%\n", "links", oneThread - stages, 100.0 * (oneThread - stages) / oneThread);
    printf("%-12s %9.3f  (%.1f megapixels per second)\n", "one thread", oneThread,
           g_width * double(g_height) / 1.0e6 / oneThread);
    printf("output digest %016llx\n", static_cast<unsigned long long>(alone));

    // Every stage of the table ran (the calibration stage needs a
    // calibration block and the plain sharpening gives way to the
    // edge-adaptive one, the nearest and bilinear demosaics to RD).
    const OvkFDevelopStage expected[] = {
        OvkFDevelopStage::TMC,      OvkFDevelopStage::DefectOVK, OvkFDevelopStage::Shading,
        OvkFDevelopStage::Rescale,  OvkFDevelopStage::PreSharp,  OvkFDevelopStage::RDDirection,
        OvkFDevelopStage::RD,       OvkFDevelopStage::NR,        OvkFDevelopStage::OLNoiseCut,
        OvkFDevelopStage::NoiseCut, OvkFDevelopStage::CC,        OvkFDevelopStage::SmartSharp,
        OvkFDevelopStage::DGC,      OvkFDevelopStage::AVGC};
    for (OvkFDevelopStage kind : expected)
        if (g_own[int(kind)] <= 0.0)
            Fail(StageName(int(kind)));

    // The banded development gives the same bytes.
    std::vector<uint8_t> picture;
    int32_t bands = 0;
    (void)DevelopOnThreads(mosaic, *block, threads, &picture, &bands);
    if (Digest(picture) != alone)
        Fail("the bands developed other rows than one thread");
    printf("%d bands: the same bytes as one thread\n", bands);

    const bool peer = helper && helper->Run("command -v dcraw") == 0;
    corvane_test::TempFolder folder;
    std::string dng;
    if (peer) {
        bench::WriteDng(mosaic.data(), g_width, g_height, folder.File("mosaic.dng"));
        dng = corvane_test::UnixPath(folder.File("mosaic.dng"));
        const std::vector<uint8_t> theirs = DcrawPicture(dng, &folder, helper.get());
        std::unique_ptr<OvkFDevelopParamBlock> plain(new OvkFDevelopParamBlock);
        OvkFDevelop::SetDefaultParamBlock(plain.get());
        TwelveBitLevels(plain.get());
        plain->demosaicMethod = 0;
        std::vector<uint8_t> plainPicture;
        (void)DevelopOnThreads(mosaic, *plain, threads, &plainPicture, nullptr);
        ComparePictures("the plain development (RD only)", plainPicture, theirs, {6.0, 3.0, 8.0});
        ComparePictures("the bench's development (every stage)", picture, theirs, {16.0, 10.0, 20.0});
    }

    // Each round: ours in bands, dcraw -q 3, ours on one thread.
    double ourCpu = 0.0, ourWall = 0.0;
    const CpuCounters before = ReadCpuCounters();
    const std::string loadBefore = LoadAverage();
    const auto ours = [&]() {
        const double cpu = ProcessCpuSeconds();
        const double t = DevelopOnThreads(mosaic, *block, threads, &picture, nullptr);
        ourCpu += ProcessCpuSeconds() - cpu;
        ourWall += t;
        if (Digest(picture) != alone)
            Fail("a banded run developed other rows than one thread");
        return t;
    };
    const auto oursOnOne = [&]() {
        int32_t oneBand = 0;
        const double t = DevelopOnThreads(mosaic, *block, 1, &picture, &oneBand);
        if (Digest(picture) != alone || oneBand > 1)
            Fail("a run on one thread developed other rows than the staged one, or in bands");
        return t;
    };
    const std::string out = folder.File("run.ppm");
    const auto theirs = [&]() {
        (void)DeleteFileA(out.c_str());
        const double p = helper->Time("{ dcraw -q 3 -c '" + dng + "' > '" + corvane_test::UnixPath(out) + "'; }");
        std::vector<uint8_t> rgb;
        if (p <= 0.0 || !ReadPpm(out, &rgb))
            Fail("dcraw -q 3 on the mosaic");
        return p;
    };
    if (!peer) {
        const bench::Spread o = bench::Repeat(ours, pairs);
        bench::ReportAlone("development of every stage, in bands", "ours", o);
        printf("  %.1f megapixels per second; %.1f cores busy\n", g_width * double(g_height) / 1.0e6 / o.Median(),
               ourCpu / ourWall);
        return 0;
    }
    bench::Series banded, dcraw, single;
    for (int round = 0; round < std::max(pairs, bench::kPairs); ++round) {
        banded.Add(ours());
        dcraw.Add(theirs());
        single.Add(oursOnOne());
    }
    bench::Comparison c, one;
    c.ours = banded;
    c.peer = one.peer = dcraw;
    one.ours = single;
    const CpuCounters after = ReadCpuCounters();
    const double machine = after.total > before.total
                               ? (after.busy - before.busy) / (after.total - before.total) * cores
                               : 0.0;
    // What differs in both rows: ours pulls the mosaic from memory and keeps
    // its rows; dcraw reads the DNG file and writes its picture.
    bench::Report("development of every stage, in bands on " + std::to_string(threads) +
                      " threads (ours from the mosaic in memory, its rows kept; dcraw reads the DNG and writes a file)",
                  "ours", "dcraw -q 3 (one thread)", c, 1.0);
    bench::Report("development of every stage on one thread, as dcraw", "ours", "dcraw -q 3 (one thread)", one, 1.0);
    printf("  ours %.1f megapixels per second, %.1f cores busy; load %s before the pairs; the machine's cores busy"
           " over the rounds (the one-thread runs among them): %.1f of %d; the staged run's one thread (behind"
           " its timing proxies, once) / dcraw: %.2f\n",
           g_width * double(g_height) / 1.0e6 / c.ours.Median(), ourCpu / ourWall, loadBefore.c_str(), machine, cores,
           oneThread / c.peer.Median());
    return 0;
}
