// Colour reduction to 256 colours at tolerance 0: OvkZDecolor's whole run
// (histogram, palette choice, mapping) on a 1,600 x 1,200 photograph-like
// picture (the first argument changes the width; the height is 3/4 of it),
// plain and with error diffusion, side by side in one run with
//   the full nearest-colour search per pixel (GetNearest, as every pixel was
//   mapped before the per-cell lists), on the same palette;
//   ImageMagick's convert -colors 256 on the same picture (process start and
//   file reading included), plain (-dither None) and diffused.
// Ours and each peer run alternately; the lists' indices are checked against
// the full search before timing and every timed run's output after it
// (convert's must hold at most 256 colours).
#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include <windows.h>

#include "OvkZDecolor.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;

namespace {
namespace decolor_bench {

int g_width = 1600;
int g_height = 1200;
std::vector<uint8_t> g_rgb;
std::vector<uint8_t> g_index;

int ReadPixel(int x, int y, int* c0, int* c1, int* c2)
{
    const uint8_t* p = &g_rgb[(static_cast<size_t>(y) * g_width + x) * 3];
    *c0 = p[0];
    *c1 = p[1];
    *c2 = p[2];
    return 1;
}

int WriteIndex(int x, int y, int index)
{
    g_index[static_cast<size_t>(y) * g_width + x] = static_cast<uint8_t>(index);
    return 0;
}

// Smooth colour fields with fine noise, as a photograph has.
void MakePicture()
{
    g_rgb.resize(static_cast<size_t>(g_width) * g_height * 3);
    g_index.assign(static_cast<size_t>(g_width) * g_height, 0);
    uint32_t h = 2024;
    for (int y = 0; y < g_height; ++y)
        for (int x = 0; x < g_width; ++x) {
            h = h * 1103515245u + 12345u;
            const int noise = static_cast<int>((h >> 16) & 15) - 8;
            const double u = static_cast<double>(x) / g_width, v = static_cast<double>(y) / g_height;
            const double r = 128 + 100 * sin(6.1 * u + 2.3 * v) + noise;
            const double g = 128 + 90 * sin(3.7 * v - 4.2 * u * v + 1.0) + noise;
            const double b = 120 + 110 * cos(5.3 * u * u + 3.1 * v) + noise;
            uint8_t* p = &g_rgb[(static_cast<size_t>(y) * g_width + x) * 3];
            p[0] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, r)));
            p[1] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, g)));
            p[2] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, b)));
        }
}

// The whole run of one reduction; the palette stays in d.
void Reduce(OvkZDecolor& d, int strength)
{
    d.SetParam(strength, 0, 0, 2);
    d.SetFunc(ReadPixel, WriteIndex, nullptr);
    OvkZPixel32 palette[256];
    if (d.PreScan() != 0 || d.ScanHist(g_width, g_height) != 0 || d.Scan(g_width, g_height) != 0 ||
        d.GetPalette(palette) != 256 || d.Decolor(g_width, g_height) != 0)
        Fail("our reduction");
}

// Plain mapping with the full search per pixel, on the palette d holds.
void MapFullSearch(const OvkZDecolor& d)
{
    for (int y = 0; y < g_height; ++y)
        for (int x = 0; x < g_width; ++x) {
            const uint8_t* p = &g_rgb[(static_cast<size_t>(y) * g_width + x) * 3];
            g_index[static_cast<size_t>(y) * g_width + x] = static_cast<uint8_t>(
                d.GetNearest(d.GetLevel(0, p[0]), d.GetLevel(1, p[1]), d.GetLevel(2, p[2])));
        }
}

template <class F> double Timed(F run)
{
    const double t0 = Now();
    run();
    return Now() - t0;
}

}  // namespace decolor_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace decolor_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    if (argc > 1)
        g_width = std::max(64, atoi(argv[1]));
    g_height = g_width * 3 / 4;
    MakePicture();
    const double mpix = static_cast<double>(g_width) * g_height / 1e6;
    printf("colour reduction to 256 colours, tolerance 0: %d x %d (%.2f Mpixel)\n", g_width, g_height, mpix);

    // Check: the plain run's indices are those of the full search.
    OvkZDecolor d;
    Reduce(d, 0);
    const std::vector<uint8_t> lists = g_index;
    MapFullSearch(d);
    if (lists != g_index)
        Fail("per-cell lists and the full search differ");

    // ImageMagick on the same picture, as a PPM file; its output must hold
    // at most 256 colours.
    corvane_test::TempFolder folder;
    const std::string in = folder.File("in.ppm");
    std::string head = "P6\n" + std::to_string(g_width) + " " + std::to_string(g_height) + "\n255\n";
    std::vector<uint8_t> file(head.begin(), head.end());
    file.insert(file.end(), g_rgb.begin(), g_rgb.end());
    if (!corvane_test::WriteWholeFile(in, file))
        Fail("writing the input");
    const std::string unixIn = corvane_test::UnixPath(in);
    const std::string unixOut = corvane_test::UnixPath(folder.File("out.ppm"));
    const auto convert = [&](const std::string& options) {
        return [&, options]() {
            (void)DeleteFileA(folder.File("out.ppm").c_str());
            const double s = bench::TimeCommand("convert '" + unixIn + "' " + options + " '" + unixOut + "'", 1);
            std::string colours;
            if (s < 0 || bench::RunCommand("identify -format %k '" + unixOut + "'", &colours) != 0 ||
                atoi(colours.c_str()) < 2 || atoi(colours.c_str()) > 256)
                Fail("convert's reduction");
            return s;
        };
    };
    // Ours: the plain run must map as the check did; the diffused one must
    // use more than one colour.
    const auto reduce = [](int strength) {
        OvkZDecolor r;
        return Timed([&r, strength] { Reduce(r, strength); });
    };
    const bench::Comparison plain = bench::Alternate(
        [&]() {
            const double s = reduce(0);
            if (g_index != lists)
                Fail("the plain run's indices");
            return s;
        },
        convert("-dither None -colors 256"));
    const bench::Comparison diffused = bench::Alternate(
        [&]() {
            const double s = reduce(90);
            if (std::count(g_index.begin(), g_index.end(), g_index[0]) == static_cast<ptrdiff_t>(g_index.size()))
                Fail("the diffused run's indices");
            return s;
        },
        convert("-colors 256"));
    const bench::Comparison mapping = bench::Alternate(
        [&d, &lists]() {
            const double s = Timed([&d] {
                OvkZDecolor::NearestIndex nearest;
                (void)nearest.Build(d);
                for (int y = 0; y < g_height; ++y)
                    for (int x = 0; x < g_width; ++x) {
                        const uint8_t* p = &g_rgb[(static_cast<size_t>(y) * g_width + x) * 3];
                        g_index[static_cast<size_t>(y) * g_width + x] = static_cast<uint8_t>(
                            nearest.Find(d.GetLevel(0, p[0]), d.GetLevel(1, p[1]), d.GetLevel(2, p[2])));
                    }
            });
            if (g_index != lists)
                Fail("per-cell lists in the timed run");
            return s;
        },
        [&d, &lists]() {
            const double s = Timed([&d] { MapFullSearch(d); });
            if (g_index != lists)
                Fail("the full search in the timed run");
            return s;
        });

    bench::Report("plain reduction (whole run)", "ours", "convert -dither None -colors 256", plain, 0);
    bench::Report("diffused reduction (whole run)", "ours", "convert -colors 256", diffused, 0);
    bench::Report("mapping on the same palette", "per-cell lists", "full search per pixel", mapping, 0);
    printf("ours: plain %.2f Mpixel/s, diffused %.2f Mpixel/s\n", mpix / plain.ours.Median(),
           mpix / diffused.ours.Median());
    return 0;
}
