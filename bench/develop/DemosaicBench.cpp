// Demosaicing of a 24-megapixel Bayer mosaic (6,000 x 4,000, 12-bit samples
// in 48-bit CFA rows), single-threaded, side by side with dcraw on a DNG of
// the same mosaic:
//   BL  (direction pass + bilinear)    against dcraw -q 0 (bilinear),
//   RD  (direction pass + RD)          against dcraw -q 3 (AHD),
//   SP0 (SP0 direction pass + SP0)     against dcraw -q 3,
// and dcraw -h (half size, no interpolation) for scale.
//
// dcraw's reading, scaling, colour conversion and writing are timed alone
// with -D (the raw mosaic as it stands) and that baseline is taken from each
// of its figures, so what remains is its interpolation. Our figures cover
// the two demosaic stages alone: the mosaic rows come from memory and the
// output rows are dropped. Before timing, every method's output is checked
// against the scene the mosaic was made from (PSNR), so a fast wrong path
// cannot pass. Megapixels are mosaic megapixels per second.
//
// dcraw's bilinear interpolation costs less than the noise of its -D
// baseline, so BL is judged whole against whole: our development with BL
// and dcraw's steps (level tables, direction pass, bilinear, colour step,
// 8-bit output; rows from memory) against dcraw -q 0's whole run on the
// file (8-bit output).
//
// The machine is shared: every figure is the best of several rounds, and
// each round times ours and dcraw's one after the other (the order turning
// round by round), so a burst of load hits both sides alike.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "BenchSupport.h"
#include "DevelopBenchSupport.h"
#include "OvkFDevelop.h"
#include "OvkFDevelopDemosaic.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {

// The mosaic's size (6000 x 4000 unless --size asks otherwise).
int32_t g_width = 6000;
int32_t g_height = 4000;

// A photograph-like scene (blue, green, red in 0 .. 4087): smooth shading,
// tiles with hard edges, fine stripes and a little noise.
void Scene(int32_t x, int32_t y, uint32_t noise, int32_t* bgr)
{
    const double l = 1500 + 700 * sin(x * 0.013 + y * 0.007) * cos(y * 0.011) +
                     (((x / 300) + (y / 220)) % 2 ? 600 : 0) + (((x / 7) % 2) && (y / 500) % 3 == 0 ? 250 : 0);
    const int32_t n = static_cast<int32_t>(noise >> 28) - 8;
    const double v[3] = {0.55 * l + 150 + x * 0.05, l, 0.85 * l + 80 + y * 0.08};
    for (int c = 0; c < 3; ++c) {
        const int32_t s = static_cast<int32_t>(v[c]) + n;
        bgr[c] = s < 0 ? 0 : s > 4087 ? 4087 : s;
    }
}

struct Mosaic {
    std::vector<uint16_t> samples;  // g_width x g_height, one sample a pixel
};

Mosaic MakeMosaic()
{
    Mosaic m;
    m.samples.resize(static_cast<size_t>(g_width) * g_height);
    uint32_t h = 2024;
    for (int32_t y = 0; y < g_height; ++y)
        for (int32_t x = 0; x < g_width; ++x) {
            h = h * 1664525u + 1013904223u;
            int32_t bgr[3];
            Scene(x, y, h, bgr);
            m.samples[static_cast<size_t>(y) * g_width + x] = static_cast<uint16_t>(
                bgr[OvkFDevelopCfa::ChannelAt(y, x)]);
        }
    return m;
}

// CFA rows from memory: the sample in all three channels.
struct Source {
    const Mosaic* mosaic;
    int32_t next;
    static OvkZResult Pull(void* context, void* row)
    {
        Source* s = static_cast<Source*>(context);
        if (s->next >= g_height)
            return -1;
        const uint16_t* in = s->mosaic->samples.data() + static_cast<size_t>(s->next) * g_width;
        uint16_t* out = static_cast<uint16_t*>(row);
        for (int32_t x = 0; x < g_width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        ++s->next;
        return 0;
    }
};

struct Link {
    OvkFBase* stage;
    void* context;
    static OvkZResult Pull(void* context, void* row)
    {
        Link* l = static_cast<Link*>(context);
        return l->stage->ProcessRow(l->context, row);
    }
};

enum class Method { BL, RD, SP0 };

// Runs one method over the whole mosaic; with check, answers the PSNR of
// the inner pixels against the scene (else 0). seconds gets the time.
double Run(const Mosaic& mosaic, Method m, bool check, double* seconds)
{
    OvkFDevelopRD_DIR rdDir;
    OvkFDevelopSP0_DIR sp0Dir;
    OvkFDevelopBL bl;
    OvkFDevelopRD rd;
    OvkFDevelopSP0 sp0;
    OvkFDevelopDemosaic* first = m == Method::SP0 ? static_cast<OvkFDevelopDemosaic*>(&sp0Dir) : &rdDir;
    OvkFDevelopDemosaic* second = m == Method::BL   ? static_cast<OvkFDevelopDemosaic*>(&bl)
                                  : m == Method::RD ? static_cast<OvkFDevelopDemosaic*>(&rd)
                                                    : &sp0;
    OvkFImageDescription d48, d112;
    d48.Init();
    d48.bitsPerPixel = 48;
    d48.width = d48.imageWidth = g_width;
    d48.height = d48.imageHeight = g_height;
    d112 = d48;
    d112.bitsPerPixel = 112;
    Source source = {&mosaic, 0};
    Link link = {first, &source};
    std::vector<OvkFDevelopPixel> row(g_width);
    double error = 0;
    uint64_t count = 0;
    uint32_t h = 2024;
    const double start = Now();
    if (first->Setup(&d48, nullptr, Source::Pull, nullptr) != kOvkOk ||
        second->Setup(&d112, nullptr, Link::Pull, nullptr) != kOvkOk)
        Fail("set-up");
    for (int32_t y = 0; y < g_height; ++y) {
        if (second->ProcessRow(&link, row.data()) != kOvkOk)
            Fail("row");
        if (check) {
            for (int32_t x = 0; x < g_width; ++x) {
                h = h * 1664525u + 1013904223u;
                if (y < 2 || y >= g_height - 2 || x < 2 || x >= g_width - 2)
                    continue;
                int32_t bgr[3];
                Scene(x, y, h, bgr);
                for (int c = 0; c < 3; ++c) {
                    const double e = double(row[x].Channel(c)) - bgr[c];
                    error += e * e;
                }
                count += 3;
            }
        }
    }
    *seconds = Now() - start;
    first->End();
    second->End();
    return check ? 10 * log10(4087.0 * 4087.0 / (error / double(count))) : 0;
}

// Our whole development with BL and the steps dcraw -q 0 takes (level
// tables, direction pass and bilinear, colour step, 8-bit output): the
// default block's sharpening before the demosaic step and its noise
// reduction, which dcraw has no counterpart of, are off. Rows dropped;
// answers the seconds.
double RunWholeBL(const Mosaic& mosaic)
{
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    OvkFDevelop::SetDefaultParamBlock(block.get());
    block->demosaicMethod = 1;
    block->preSharpStrength = 0;
    block->nrLevel = 0;
    Source source = {&mosaic, 0};
    return bench::TimeDevelopment(*block, g_width, g_height, Source::Pull, &source, nullptr);
}

double Best(double a, double b)
{
    return a < 0 ? b : b < 0 ? a : a < b ? a : b;
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::DevelopOptions options = bench::ParseDevelopOptions(argc, argv);
    const bool oursOnly = options.oursOnly;
    g_width = options.width;
    g_height = options.height;
    const double megapixels = g_width * double(g_height) / 1.0e6;
    printf("demosaic benchmark: %d x %d Bayer mosaic (%.1f megapixels), single-threaded\n", g_width, g_height,
           megapixels);
    const Mosaic mosaic = MakeMosaic();

    // Correctness first: each method against the scene, the better methods
    // above bilinear.
    const char* kNames[3] = {"BL", "RD", "SP0"};
    double psnr[3];
    double seconds = 0;
    for (int k = 0; k < 3; ++k) {
        psnr[k] = Run(mosaic, static_cast<Method>(k), true, &seconds);
        printf("%-4s PSNR against the scene %.2f dB\n", kNames[k], psnr[k]);
    }
    if (psnr[0] < 30 || psnr[1] < psnr[0] || psnr[2] < psnr[0])
        Fail("demosaic quality");

    // Rounds of ours and dcraw's figures, interleaved; the best of each.
    const int kRounds = 5;
    double ours[3] = {-1, -1, -1};
    double oursWhole = -1;
    double base = -1, q0Whole = -1, q0Whole16 = -1, q3Whole = -1, halfWhole = -1;
    corvane_test::TempFolder folder;
    std::string dng;
    const bool peer = !oursOnly && corvane_test::HostToolAvailable("dcraw");
    if (peer) {
        bench::WriteDng(mosaic.samples.data(), g_width, g_height, folder.File("mosaic.dng"));
        dng = "'" + corvane_test::UnixPath(folder.File("mosaic.dng")) + "'";
        // Check that dcraw reads it as a Bayer mosaic of the right size.
        std::string info;
        if (corvane_test::RunHostCommand("dcraw -i -v " + dng, &info) != 0 ||
            info.find(std::to_string(g_width) + " x " + std::to_string(g_height)) == std::string::npos)
            Fail("dcraw cannot read the DNG");
    } else {
        printf("dcraw missing: our figures only\n");
    }
    for (int round = 0; round < kRounds; ++round) {
        auto timeOurs = [&] {
            for (int k = 0; k < 3; ++k) {
                Run(mosaic, static_cast<Method>(k), false, &seconds);
                ours[k] = Best(ours[k], seconds);
            }
            oursWhole = Best(oursWhole, RunWholeBL(mosaic));
        };
        auto timePeer = [&] {
            if (!peer)
                return;
            base = Best(base, TimeCommand("dcraw -c -4 -D " + dng, 1));
            q0Whole = Best(q0Whole, TimeCommand("dcraw -c -q 0 " + dng, 1));
            q0Whole16 = Best(q0Whole16, TimeCommand("dcraw -c -4 -q 0 " + dng, 1));
            q3Whole = Best(q3Whole, TimeCommand("dcraw -c -4 -q 3 " + dng, 1));
            halfWhole = Best(halfWhole, TimeCommand("dcraw -c -4 -h " + dng, 1));
        };
        if (round % 2 == 0) {
            timeOurs();
            timePeer();
        } else {
            timePeer();
            timeOurs();
        }
    }
    double q0 = -1, q3 = -1, half = -1;
    if (peer) {
        if (base <= 0 || q0Whole <= 0 || q0Whole16 <= 0 || q3Whole <= 0 || halfWhole <= 0)
            Fail("dcraw on the DNG");
        q0 = q0Whole16 - base;
        q3 = q3Whole - base;
        half = halfWhole - base;
        printf("dcraw baseline (-D: read, scale, write) %.3f s, best of %d rounds\n", base, kRounds);
    }

    printf("%-5s %10s %12s %10s %12s %8s\n", "ours", "seconds", "Mpix/s", "peer", "peer Mpix/s", "ratio");
    const double peers[3] = {q0, q3, q3};
    const char* peerNames[3] = {"-q 0", "-q 3", "-q 3"};
    bool reached = true;
    for (int k = 0; k < 3; ++k) {
        const double rate = megapixels / ours[k];
        const double peerRate = peers[k] > 0 ? megapixels / peers[k] : 0;
        const double ratio = peerRate > 0 ? rate / peerRate : 0;
        if (!oursOnly && peers[k] <= 0 && base > 0) {
            // dcraw's interpolation took no measurable time beyond its -D
            // baseline on this run: no ratio can be told.
            if (k != 0)
                reached = false;
            printf("%-5s %10.3f %12.1f %10s %12s %8s\n", kNames[k], ours[k], rate, peerNames[k], "below noise", "-");
            continue;
        }
        printf("%-5s %10.3f %12.1f %10s %12.1f %8.2f%s\n", kNames[k], ours[k], rate, peerNames[k], peerRate, ratio,
               k == 0 ? " (not judged: see below)" : "");
        // BL is judged whole against whole below.
        if (k != 0 && peerRate > 0 && ratio < 1.0)
            reached = false;
    }
    if (half > 0)
        printf("dcraw -h (half size) %.3f s, %.1f Mpix/s\n", half, megapixels / half);
    // BL whole against whole.
    const double wholeRatio = q0Whole > 0 ? q0Whole / oursWhole : 0;
    printf("BL whole development %.3f s (%.1f Mpix/s); dcraw -q 0 whole %.3f s; ratio %.2f\n", oursWhole,
           megapixels / oursWhole, q0Whole, wholeRatio);
    if (peer && wholeRatio < 1.0)
        reached = false;
    printf("goal (BL >= dcraw -q 0, RD and SP0 >= dcraw -q 3): %s\n", oursOnly || base <= 0
                                                                          ? "not judged (no dcraw figures)"
                                                                      : reached ? "reached"
                                                                                : "not reached");
    return 0;
}
