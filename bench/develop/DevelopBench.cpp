// A 24-megapixel development (6,000 x 4,000 CFA mosaic, 12-bit samples)
// with every stage of the library's table switched on (the sharpening before
// the demosaic step included), single-threaded, against dcraw -q 3 (its AHD
// demosaic and 8-bit output) on the same mosaic written as an uncompressed
// DNG (shared with the demosaic benchmark). The stages run behind timing
// proxies, so each stage's own time (its pulls upstream taken out) and share
// are printed; the rest is the pipeline's links (level tables, colour step,
// output).
//
// dcraw runs as a Linux program from a shell that times it itself; its
// figure includes reading the 48 MB file, ours reads the mosaic from memory.
// Three rounds, ours and dcraw's interleaved; the best of each side. A hash
// of our output rows (alike in every round) is printed, so that two builds
// can be compared sample for sample.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DevelopBenchSupport.h"
#include "OvkFDevelop.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {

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

void SwitchEverythingOn(OvkFDevelopParamBlock* b)
{
    OvkFDevelop::SetDefaultParamBlock(b);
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

// One development of the mosaic behind the timing proxies; answers the
// seconds and leaves each stage's own time in g_own.
double DevelopOnce(const std::vector<uint16_t>& mosaic, const OvkFDevelopParamBlock& block, uint64_t* digest)
{
    memset(g_own, 0, sizeof g_own);
    g_childTime = 0.0;
    TimedTable table;
    Source source = {&mosaic, 0};
    return bench::TimeDevelopment(block, g_width, g_height, Pull, &source, &table, digest);
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::DevelopOptions options = bench::ParseDevelopOptions(argc, argv);
    const bool oursOnly = options.oursOnly;
    g_width = options.width;
    g_height = options.height;
    printf("development benchmark: %d x %d CFA mosaic (%.1f megapixels), single-threaded\n", g_width, g_height,
           g_width * double(g_height) / 1.0e6);
    const std::vector<uint16_t> mosaic = MakeMosaic();
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    SwitchEverythingOn(block.get());

    // Rounds of ours and dcraw -q 3, interleaved (the order turning round
    // by round) so that a burst of load on the shared machine hits both;
    // the best of each, and the stage shares of our best round.
    const int kRounds = 3;
    const bool peer = !oursOnly && corvane_test::HostToolAvailable("dcraw");
    corvane_test::TempFolder folder;
    std::string dng;
    if (peer) {
        bench::WriteDng(mosaic.data(), g_width, g_height, folder.File("mosaic.dng"));
        dng = corvane_test::UnixPath(folder.File("mosaic.dng"));
    }
    double ours = -1.0, peerBest = -1.0;
    double bestOwn[int(OvkFDevelopStage::Count)] = {};
    uint64_t firstDigest = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto timePeer = [&] {
            if (!peer)
                return;
            const double t = TimeCommand("dcraw -q 3 -c '" + dng + "'", 1);
            if (t <= 0.0)
                Fail("dcraw -q 3 on the mosaic");
            peerBest = peerBest < 0.0 || t < peerBest ? t : peerBest;
        };
        if (round % 2 == 1)
            timePeer();
        uint64_t digest = 0;
        const double t = DevelopOnce(mosaic, *block, &digest);
        if (round > 0 && digest != firstDigest)
            Fail("rounds developed different rows");
        firstDigest = digest;
        if (ours < 0.0 || t < ours) {
            ours = t;
            memcpy(bestOwn, g_own, sizeof bestOwn);
        }
        if (round % 2 == 0)
            timePeer();
    }
    memcpy(g_own, bestOwn, sizeof g_own);

    double stages = 0.0;
    for (double t : g_own)
        stages += t;
    printf("%-12s %9s %7s\n", "stage", "seconds", "share");
    for (int k = 0; k < int(OvkFDevelopStage::Count); ++k)
        if (g_own[k] > 0.0)
            printf("%-12s %9.3f %6.1f%%\n", StageName(k), g_own[k], 100.0 * g_own[k] / ours);
    printf("%-12s %9.3f %6.1f%%\n", "links", ours - stages, 100.0 * (ours - stages) / ours);
    printf("%-12s %9.3f  (%.1f megapixels per second)\n", "ours", ours, g_width * double(g_height) / 1.0e6 / ours);
    printf("output digest %016llx (the same in every round)\n", static_cast<unsigned long long>(firstDigest));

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

    if (!peer) {
        printf("dcraw missing: our figures only\n");
        return 0;
    }
    const double peerSeconds = peerBest;
    printf("%-12s %9.3f  (best of %d rounds)\n", "dcraw -q 3", peerSeconds, kRounds);
    const bool reached = ours <= peerSeconds;
    printf("ours / dcraw: %.2f; goal (no slower than dcraw -q 3): %s\n", ours / peerSeconds,
           reached ? "met" : "missed");
    return 0;
}
