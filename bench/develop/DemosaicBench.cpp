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
// The machine is shared: each of five rounds (at least) times ours and
// dcraw's one after the other (the order turning round by round), so a
// burst of load hits both sides alike; every figure is printed as a median
// with its range and the load. dcraw's output is checked once before the
// rounds (a 16-bit PPM of the mosaic's size from -q 3).
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "DevelopBenchSupport.h"
#include "OvkFDevelop.h"
#include "OvkFDevelopDemosaic.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;
using bench::TimeCommand;

namespace {
namespace demosaic_bench {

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

}  // namespace demosaic_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace demosaic_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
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

    // Rounds of ours and dcraw's figures, interleaved.
    bench::Series ours[3], oursWhole, base, q0Whole, q0, q3, half;
    corvane_test::TempFolder folder;
    std::string dng;
    const bool peer = !oursOnly;
    if (peer) {
        if (!bench::ToolAvailable("dcraw"))
            Fail("dcraw missing");
        bench::WriteDng(mosaic.samples.data(), g_width, g_height, folder.File("mosaic.dng"));
        dng = "'" + corvane_test::UnixPath(folder.File("mosaic.dng")) + "'";
        // Check that dcraw reads it as a Bayer mosaic of the right size and
        // makes a picture of that size.
        std::string info;
        const std::string size = std::to_string(g_width) + " " + std::to_string(g_height);
        if (bench::RunCommand("dcraw -i -v " + dng, &info) != 0 ||
            info.find(std::to_string(g_width) + " x " + std::to_string(g_height)) == std::string::npos ||
            bench::RunCommand("dcraw -c -4 -q 3 " + dng + " | identify -format '%w %h %z' -", &info) != 0 ||
            info.compare(0, size.size() + 3, size + " 16") != 0)
            Fail("dcraw cannot read the DNG");
    }
    const int kRounds = bench::kPairs;
    for (int round = 0; round < kRounds; ++round) {
        auto timeOurs = [&] {
            double seconds = 0;
            for (int k = 0; k < 3; ++k) {
                Run(mosaic, static_cast<Method>(k), false, &seconds);
                ours[k].Add(seconds);
            }
            oursWhole.Add(RunWholeBL(mosaic));
        };
        auto timePeer = [&] {
            if (!peer)
                return;
            const double b = TimeCommand("dcraw -c -4 -D " + dng, 1);
            const double whole0 = TimeCommand("dcraw -c -q 0 " + dng, 1);
            const double whole16 = TimeCommand("dcraw -c -4 -q 0 " + dng, 1);
            const double whole3 = TimeCommand("dcraw -c -4 -q 3 " + dng, 1);
            const double wholeHalf = TimeCommand("dcraw -c -4 -h " + dng, 1);
            if (b <= 0 || whole0 <= 0 || whole16 <= 0 || whole3 <= 0 || wholeHalf <= 0)
                Fail("dcraw on the DNG");
            base.Add(b);
            q0Whole.Add(whole0);
            q0.Add(whole16 - b);
            q3.Add(whole3 - b);
            half.Add(wholeHalf - b);
        };
        if (round % 2 == 0) {
            timeOurs();
            timePeer();
        } else {
            timePeer();
            timeOurs();
        }
    }
    if (!peer) {
        for (int k = 0; k < 3; ++k)
            bench::ReportAlone(std::string(kNames[k]) + ", the two demosaic stages", "ours", ours[k]);
        bench::ReportAlone("BL whole development", "ours", oursWhole);
        return 0;
    }
    const auto compare = [](const bench::Series& a, const bench::Series& b) {
        bench::Comparison c;
        c.ours = a;
        c.peer = b;
        return c;
    };
    bench::ReportAlone("dcraw baseline (-D: read, scale, write)", "dcraw -D", base);
    const std::string stages = ", the two demosaic stages against dcraw's interpolation (its run less -D)";
    bench::Report(std::string("BL") + stages + " (not judged: see below)", "ours", "dcraw -q 0", compare(ours[0], q0),
                  0);
    bench::Report(std::string("RD") + stages, "ours", "dcraw -q 3", compare(ours[1], q3), 1.0);
    bench::Report(std::string("SP0") + stages, "ours", "dcraw -q 3", compare(ours[2], q3), 1.0);
    bench::ReportAlone("dcraw -h (half size), less -D", "dcraw -h", half);
    // BL whole against whole.
    const bench::Comparison whole = compare(oursWhole, q0Whole);
    bench::Report("BL whole development against dcraw -q 0 whole", "ours", "dcraw -q 0", whole, 1.0);
    printf("Mpix/s (medians): BL %.1f, RD %.1f, SP0 %.1f, BL whole %.1f\n", megapixels / ours[0].Median(),
           megapixels / ours[1].Median(), megapixels / ours[2].Median(), megapixels / oursWhole.Median());
    const bool reached = whole.Ratio() <= 1.0 && q3.Median() > 0 && ours[1].Median() <= q3.Median() &&
                         ours[2].Median() <= q3.Median();
    printf("goal (ratio ours / dcraw at most 1.00: BL whole / dcraw -q 0 whole, RD and SP0 / dcraw -q 3): %s\n",
           reached ? "met" : "NOT met");
    return 0;
}
