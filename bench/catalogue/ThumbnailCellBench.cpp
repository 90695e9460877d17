// Thumbnails of a folder of camera JPEGs through the catalogue reader and the
// zoom filter, side by side with vipsthumbnail in the same run.
//
// Each file is opened for the cell's size with the stored-resolution rule 2
// (the reader's one-eighth size when it is larger than the cell) and read
// row by row through the zoom filter to the 160-pixel cell, on one thread.
// The peer gets the same files in one call, on one thread. Before timing,
// one cell is checked against ImageMagick's resize of its file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNFilter.h"
#include "OvkNIO.h"
#include "TestSupport.h"

using bench::BestTime;
using bench::Fail;
using bench::Now;

namespace {

const int kCell = 160;
const int kDistinct = 8;

// One file to the cell; its rows (3 bytes a pixel, padded) into out when given.
void Cell(const std::string& path, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices, std::vector<uint8_t>* out,
          int* width, int* height)
{
    OvkNIO io;
    if (!io.OpenFileForSize(path.c_str(), 24, 0, readers, devices, kCell, kCell, kOvkNSizeSmallestAbove))
        Fail(("open " + path).c_str());
    const int w = io.GetWidth(), h = io.GetHeight();
    const int cw = w >= h ? kCell : w * kCell / h, ch = w >= h ? h * kCell / w : kCell;
    OvkNFltZoom zoom;
    if (zoom.SetSourceAndPrepare(&io) != 0 || zoom.SetZoomSize(cw, ch, -1, 0, 0) != 0)
        Fail("zoom");
    std::vector<uint8_t> row(static_cast<size_t>(zoom.GetBytesPerLine()));
    if (out != nullptr)
        out->clear();
    for (int y = 0; y < ch; ++y) {
        int done = 0;
        if (zoom.ReadLines(1, &done, row.data()) == nullptr || done != 1)
            Fail("row");
        if (out != nullptr)
            out->insert(out->end(), row.begin(), row.end());
    }
    (void)zoom.Release();
    (void)io.Close();
    *width = cw;
    *height = ch;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 200;
    if (count < kDistinct)
        Fail("count");
    corvane_test::TempFolder folder;
    const std::string unixFolder = corvane_test::UnixPath(folder.Path());
    std::string output;

    // Eight 6000 x 4000 pictures at quality 90 (made four at a time), the
    // odd ones with an Exif thumbnail, each linked under count / 8 names.
    std::string make = "cd '" + unixFolder +
                       "' && mkdir -p folder thumbs && convert -size 160x107 -seed 99 "
                       "plasma:fractal thumb.jpg && seq 0 " +
                       std::to_string(kDistinct - 1) +
                       " | xargs -P 4 -I{} convert -size 6000x4000 -seed {} plasma:fractal -quality 90 "
                       "folder/f{}_0.jpg && ";
    std::vector<std::string> files;
    for (int i = 0; i < kDistinct; ++i) {
        const std::string first = "folder/f" + std::to_string(i) + "_0.jpg";
        if (i % 2 == 1)
            make += "exiftool -q -overwrite_original '-ThumbnailImage<=thumb.jpg' " + first + " && ";
        for (int k = i; k < count; k += kDistinct) {
            if (k != i)
                make += "ln " + first + " folder/f" + std::to_string(i) + "_" + std::to_string(k) + ".jpg && ";
            files.push_back(
                folder.File("folder\\f" + std::to_string(i) + "_" + std::to_string(k == i ? 0 : k) + ".jpg"));
        }
    }
    make += "true";
    printf("making %d files of 24 megapixels (%d distinct)...\n", count, kDistinct);
    fflush(stdout);
    if (corvane_test::RunHostCommand(make, &output, 1800000) != 0)
        Fail(("folder: " + output).c_str());

    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;

    // The check: one cell against ImageMagick's resize of its file.
    {
        std::vector<uint8_t> rows;
        int w = 0, h = 0;
        Cell(files[0], &readers, &devices, &rows, &w, &h);
        const std::string theirs = unixFolder + "/check.rgb";
        if (corvane_test::RunHostCommand("convert '" + corvane_test::UnixPath(files[0]) + "' -resize " +
                                         std::to_string(w) + "x" + std::to_string(h) + "! -depth 8 'rgb:" + theirs +
                                         "'") != 0)
            Fail("convert");
        std::vector<uint8_t> im;
        if (!corvane_test::ReadWholeFile(folder.File("check.rgb"), &im) || im.size() != static_cast<size_t>(w) * h * 3)
            Fail("check file");
        const int stride = static_cast<int>(rows.size()) / h;
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += abs(static_cast<int>(rows[static_cast<size_t>(y) * stride + x * 3 + 2 - c]) -
                               static_cast<int>(im[(static_cast<size_t>(y) * w + x) * 3 + c]));
        const double mean = sum / (static_cast<double>(w) * h * 3);
        printf("check: %d x %d cell, mean difference from ImageMagick's resize %.2f levels\n", w, h, mean);
        if (mean > 6.0)
            Fail("the cell is not the picture");
    }

    double ours = 1e30;
    for (int r = 0; r < 3; ++r) {
        const double start = Now();
        for (const std::string& f : files) {
            int w = 0, h = 0;
            Cell(f, &readers, &devices, nullptr, &w, &h);
        }
        const double t = Now() - start;
        ours = t < ours ? t : ours;
    }
    // Of that, the opening alone (headers and the choice of the stored size).
    double opening = 1e30;
    for (int r = 0; r < 3; ++r) {
        const double start = Now();
        for (const std::string& f : files) {
            OvkNIO io;
            if (!io.OpenFileForSize(f.c_str(), 24, 0, &readers, &devices, kCell, kCell, kOvkNSizeSmallestAbove))
                Fail("open");
            (void)io.Close();
        }
        const double t = Now() - start;
        opening = t < opening ? t : opening;
    }
    const std::string peer = "cd folder && for i in 1 2 3; do s=$(date +%s%N); VIPS_CONCURRENCY=1 vipsthumbnail "
                             "--size " +
                             std::to_string(kCell) +
                             " -o ../thumbs/%s.jpg *.jpg; e=$(date +%s%N); echo vips $((e-s)); done";
    if (corvane_test::RunHostCommand("cd '" + unixFolder + "' && " + peer, &output, 1800000) != 0)
        Fail(("vipsthumbnail: " + output).c_str());
    const double vips = BestTime(output, "vips");

    printf("\n%-44s %9s %9s %9s %11s %11s\n", "case", "ours s", "peer s", "ours/peer", "ours files/s", "peer files/s");
    printf("%-44s %9.3f %9.3f %9.2f %11.1f %11.1f\n", "sized read + zoom vs vipsthumbnail, 1 thread", ours, vips,
           ours / vips, count / ours, count / vips);
    printf("%-44s %9.3f %9s %9s\n", "  of which opening (headers, size choice)", opening, "", "");
    printf("goal within 1.5 x vipsthumbnail: %s\n", ours <= 1.5 * vips ? "reached" : "not reached");
    return 0;
}
