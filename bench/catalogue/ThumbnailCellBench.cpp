// Thumbnails of a folder of camera JPEGs through the catalogue reader and the
// zoom filter, side by side with vipsthumbnail in the same run.
//
// Each file is opened for the cell's size with the stored-resolution rule 2
// (the reader's one-eighth size when it is larger than the cell) and read
// row by row through the zoom filter to the 160-pixel cell, on one thread.
// The peer gets the same files in one call, on one thread; a second peer
// runs vipsthumbnail on every core (xargs -P, one process a core, each its
// share of the files), for comparison. Ours and the two peers run in turn
// (at least five rounds), then the opening alone is repeated. Before timing,
// one cell is checked against ImageMagick's resize of its file; every run
// is checked after it (ours every cell's size, the peers' thumbnail count
// and the size of one).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "OvkBGIO.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNFilter.h"
#include "OvkNIO.h"
#include "TestSupport.h"

using bench::Fail;
using bench::Now;

namespace {
namespace thumbnail_cell_bench {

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

}  // namespace thumbnail_cell_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace thumbnail_cell_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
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
    if (bench::RunCommand(make, &output, 1800000) != 0)
        Fail(("folder: " + output).c_str());

    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;

    // The check: one cell against ImageMagick's resize of its file.
    {
        std::vector<uint8_t> rows;
        int w = 0, h = 0;
        Cell(files[0], &readers, &devices, &rows, &w, &h);
        const std::string theirs = unixFolder + "/check.rgb";
        if (bench::RunCommand("convert '" + corvane_test::UnixPath(files[0]) + "' -resize " + std::to_string(w) + "x" +
                              std::to_string(h) + "! -depth 8 'rgb:" + theirs + "'") != 0)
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

    // Every file's cell has the size of its picture's shape: 160 x 106.
    const auto ours = [&]() {
        const double start = Now();
        int bad = 0;
        for (const std::string& f : files) {
            int w = 0, h = 0;
            Cell(f, &readers, &devices, nullptr, &w, &h);
            bad += w != kCell || h != kCell * 4000 / 6000;
        }
        const double t = Now() - start;
        if (bad != 0)
            Fail("a cell of the wrong size");
        return t;
    };
    const std::string size = std::to_string(kCell);
    const auto peer = [&](const std::string& command) {
        return [&, command]() {
            if (bench::RunCommand("cd '" + unixFolder + "' && rm -rf thumbs && mkdir thumbs") != 0)
                Fail("the peer's folder");
            const double t = bench::TimeCommand("cd '" + unixFolder + "/folder' && " + command, 1);
            std::string made, one;
            if (t < 0 || bench::RunCommand("ls '" + unixFolder + "/thumbs' | wc -l", &made) != 0 ||
                atoi(made.c_str()) != count ||
                bench::RunCommand("identify -format %w '" + unixFolder + "/thumbs/f0_0.jpg'", &one) != 0 ||
                atoi(one.c_str()) != kCell)
                Fail(("the peer: " + command).c_str());
            return t;
        };
    };
    // An absolute output name: this vipsthumbnail writes a relative
    // one that leaves the input's folder to standard output.
    const std::string vips = "vipsthumbnail --size " + size + " -o '" + unixFolder + "/thumbs/%s.jpg'";
    const std::vector<bench::Comparison> c = bench::AlternateWithPeers(
        ours, {peer("VIPS_CONCURRENCY=1 " + vips + " *.jpg"), peer(bench::OnEveryCore("ls *.jpg", vips, count))});
    // Of that, the opening alone (headers and the choice of the stored size).
    const bench::Spread opening = bench::Repeat([&]() {
        const double start = Now();
        for (const std::string& f : files) {
            OvkNIO io;
            if (!io.OpenFileForSize(f.c_str(), 24, 0, &readers, &devices, kCell, kCell, kOvkNSizeSmallestAbove) ||
                io.GetWidth() < kCell)
                Fail("open");
            (void)io.Close();
        }
        return Now() - start;
    });

    const std::string title = "sized read + zoom of " + std::to_string(count) + " files, 1 thread";
    bench::Report(title, "ours", "vipsthumbnail, 1 thread", c[0], 1.5);
    bench::Report(title, "ours", "vipsthumbnail on every core", c[1], 0);
    bench::ReportAlone("  of which opening (headers, size choice)", "ours", opening);
    printf("files per second: ours %.1f, vipsthumbnail %.1f, on every core %.1f\n", count / c[0].ours.Median(),
           count / c[0].peer.Median(), count / c[1].peer.Median());
    return 0;
}
