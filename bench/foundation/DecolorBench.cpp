// Colour reduction to 256 colours at tolerance 0: OvkZDecolor's whole run
// (histogram, palette choice, mapping) on a 1,600 x 1,200 photograph-like
// picture (the first argument changes the width; the height is 3/4 of it),
// plain and with error diffusion, side by side in one run with
//   the full nearest-colour search per pixel (GetNearest, as every pixel was
//   mapped before the per-cell lists), on the same palette;
//   ImageMagick's convert -colors 256 on the same picture (process start and
//   file reading included), plain (-dither None) and diffused.
// The lists' indices are checked against the full search before timing.
#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "OvkZDecolor.h"

#include "BenchSupport.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;

namespace {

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

template <class F> double Best(F run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const double t0 = Now();
        run();
        best = std::min(best, Now() - t0);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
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

    const double plain = Best([] {
        OvkZDecolor r;
        Reduce(r, 0);
    });
    const double diffused = Best([] {
        OvkZDecolor r;
        Reduce(r, 90);
    });
    const double fullMap = Best([&d] { MapFullSearch(d); });
    const double listMap = Best([&d] {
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

    // ImageMagick on the same picture, as a PPM file.
    corvane_test::TempFolder folder;
    const std::string in = folder.File("in.ppm");
    std::string head = "P6\n" + std::to_string(g_width) + " " + std::to_string(g_height) + "\n255\n";
    std::vector<uint8_t> file(head.begin(), head.end());
    file.insert(file.end(), g_rgb.begin(), g_rgb.end());
    if (!corvane_test::WriteWholeFile(in, file))
        Fail("writing the input");
    const std::string unixIn = corvane_test::UnixPath(in);
    const std::string unixOut = corvane_test::UnixPath(folder.File("out.ppm"));
    const double imPlain = bench::TimeCommand("convert '" + unixIn + "' -dither None -colors 256 '" + unixOut + "'");
    const double imDiffused = bench::TimeCommand("convert '" + unixIn + "' -colors 256 '" + unixOut + "'");

    printf("ours, plain (whole run)            %8.3f s  %7.2f Mpixel/s\n", plain, mpix / plain);
    printf("ours, diffused (whole run)         %8.3f s  %7.2f Mpixel/s\n", diffused, mpix / diffused);
    printf("mapping, per-cell lists            %8.3f s  %7.2f Mpixel/s\n", listMap, mpix / listMap);
    printf("mapping, full search per pixel     %8.3f s  %7.2f Mpixel/s\n", fullMap, mpix / fullMap);
    if (imPlain > 0 && imDiffused > 0) {
        printf("convert -dither None -colors 256   %8.3f s\n", imPlain);
        printf("convert -colors 256                %8.3f s\n", imDiffused);
        printf("ratio ours / convert, plain:       %.2f (below 1: faster)\n", plain / imPlain);
        printf("ratio ours / convert, diffused:    %.2f\n", diffused / imDiffused);
    } else {
        printf("convert not available: no peer timing\n");
    }
    printf("ratio full search / lists (mapping): %.2f\n", fullMap / listMap);
    return 0;
}
