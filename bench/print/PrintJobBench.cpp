// An index job of N camera JPEGs of 12 megapixels (144 by default, one
// page; the first argument gives another count), 12 x 12 pictures a page,
// printed to a file printer on Wine's PostScript driver, against
// ImageMagick's `montage -tile 12x12` of the same pictures, the two run
// alternately (ours, montage, ours, ...; five pairs) with the median and
// range of each, the load, and the job's stages: reading on the workers,
// the job's thread waiting for pictures and giving the progress each cell,
// drawing the page (on a thread of its own), and the driver with the
// spooler; and the job's timeline from OnFilePrint's call: the context, the
// read workers, the document and the first page started, the first row of
// pictures taken, the first drawing, the drawings' own time (the driver's
// calls) and the drawing thread's waits between them (for pictures, when
// the next drawing was not yet queued), and the time after the last
// drawing (EndPage, EndDoc with the spooler's copy to the port), with each
// drawing of the median run. Before timing: one page drawn into an enhanced
// metafile (a recording context) checks that every picture reaches the page
// reduced to its cell (4000 x 3000 at most to the size that still covers
// the cell) and sent at no more than the size of the rectangle it is drawn
// on, and that the progress is asked before every cell; the job with
// its reads on one thread and on every core prints the same pages, both
// rendered by Ghostscript at the printer's resolution and compared pixel
// for pixel; montage's output is
// checked to exist. The peer makes the same sheet: montage lays out the same
// pictures (read reduced, as ours are) in cells of our size at our pitch and
// pnmtops writes the page as PostScript at the printer's resolution, its
// picture run-length coded in ASCII85 as Wine's driver writes ours; its page
// is rendered by Ghostscript once before timing. The goal: ratio ours /
// peer at most 0.33.
#include <stdio.h>
#include <stdlib.h>
#include <ctype.h>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CBCT_View.h"
#include "CDlgAppPrint.h"
#include "OvkEImageServer.h"
#include "OvkEStartup.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PrintBenchSupport.h"
#include "TestSupport.h"

#include <psapi.h>
#include <winspool.h>

using bench::Now;

namespace {
namespace print_job_bench {

// Counts the job's calls: the progress is asked before every cell.
struct CountingProgress : CBCT_PrintProgress {
    int items = 0;
    void SetItem(int) override { ++items; }
};

// The pictures drawn into a metafile: how many, the largest source size,
// and how many came larger than the rectangle they are drawn on.
struct DibSizes {
    int count = 0;
    int widest = 0;
    int highest = 0;
    int larger = 0;
};

int CALLBACK CollectDib(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    if (record->iType == EMR_STRETCHDIBITS) {
        const auto* r = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
        auto* sizes = reinterpret_cast<DibSizes*>(data);
        ++sizes->count;
        sizes->widest = std::max<int>(sizes->widest, r->cxSrc);
        sizes->highest = std::max<int>(sizes->highest, r->cySrc);
        if (r->cxSrc > std::abs(r->cxDest) || r->cySrc > std::abs(r->cyDest))
            ++sizes->larger;
    }
    return 1;
}

// The pixel at x, y of a binary PPM file ("P6", comment lines allowed) as
// 0xRRGGBB; -1 outside it or when the file is not one.
long PpmPixel(const std::vector<uint8_t>& bytes, int x, int y)
{
    if (bytes.size() < 16 || bytes[0] != 'P' || bytes[1] != '6')
        return -1;
    size_t at = 2;
    long numbers[3] = {};
    for (long& n : numbers) {
        while (at < bytes.size() && (isspace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else
                ++at;
        }
        while (at < bytes.size() && isdigit(bytes[at]) && n < 100000)
            n = n * 10 + (bytes[at++] - '0');
    }
    const size_t pixel = at + 1 + (static_cast<size_t>(y) * numbers[0] + x) * 3;
    if (numbers[2] != 255 || x < 0 || y < 0 || x >= numbers[0] || y >= numbers[1] || pixel + 3 > bytes.size())
        return -1;
    return (long(bytes[pixel]) << 16) | (long(bytes[pixel + 1]) << 8) | bytes[pixel + 2];
}

}  // namespace print_job_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace print_job_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int count = argc > 1 ? atoi(argv[1]) : 144;
    if (count < 1) {
        fprintf(stderr, "usage: bench_PrintJobBench [files]\n");
        return 2;
    }
    // Camera pictures carry a 160 x 120 Exif thumbnail: smaller than a cell
    // of this sheet, so the job decodes the pictures themselves.
    bench::PrintIndexSheet sheet(count, "index.ps");
    const corvane_test::TempFolder& folder = sheet.folder;
    const std::string& printed = sheet.printed;
    CBCT_PrintLayoutData& record = sheet.record;
    CDlgAppPrint& engine = *sheet.engine;
    CDC& printer = sheet.printer;
    CStringArray paths;
    for (int i = 0; i < count; ++i)
        paths.Add(sheet.Picture(i).c_str());
    CBCT_View view(&record);
    view.SetPrintPath(&paths, &engine.m_aPictureCells, engine.m_rcPrintable, nullptr, 0, &engine.m_aTextCells);

    // The check before timing: page 1 drawn into a recording context.
    HDC recording = CreateEnhMetaFileA(printer.GetSafeHdc(), nullptr, nullptr, nullptr);
    CDC metafile;
    metafile.Attach(recording);
    CountingProgress counting;
    view.m_pProgress = &counting;
    // Timed too: the page's reads, reductions, DIBs and drawing calls with
    // no printer driver behind them (a recording context only keeps them).
    view.m_jobTimes = CBCT_PrintJobTimes();
    const double recordStart = Now();
    if (view.PrintIndex(&metafile, 0, CPoint(0, 0)) != 1)
        bench::Fail("drawing page 1");
    const double recorded = Now() - recordStart;
    const CBCT_PrintJobTimes recordedTimes = view.m_jobTimes;
    metafile.Detach();
    HENHMETAFILE page = CloseEnhMetaFile(recording);
    DibSizes sizes;
    EnumEnhMetaFile(nullptr, page, CollectDib, &sizes, nullptr);
    DeleteEnhMetaFile(page);
    const CRect cell = engine.m_aPictureCells[0];
    const CSize reduced = PrintReducedSize(4000, 3000, cell.Width(), cell.Height());
    if (sizes.count != std::min(count, 144) || sizes.widest > reduced.cx || sizes.highest > reduced.cy ||
        sizes.larger != 0) {
        fprintf(stderr, "%d pictures, largest %d x %d, cell %d x %d, %d larger than drawn\n", sizes.count, sizes.widest,
                sizes.highest, cell.Width(), cell.Height(), sizes.larger);
        bench::Fail("pictures not reduced to the size they are printed at");
    }
    if (counting.items < std::min(count, 144))
        bench::Fail("the progress is not asked before every cell");
    view.m_pProgress = nullptr;

    // The same pages with the reads on one thread and on every core.
    const auto printJob = [&](int threads, CBCT_PrintJobTimes* times) {
        view.m_nReadThreads = threads;
        view.SetPrintPath(&paths, &engine.m_aPictureCells, engine.m_rcPrintable, nullptr, 0, &engine.m_aTextCells);
        DeleteFileA(printed.c_str());
        const double start = Now();
        view.OnFilePrint();
        for (int wait = 0; wait < 500 && !corvane_test::PathExists(printed); ++wait)
            Sleep(10);
        const double seconds = Now() - start;
        const int pages = (count + 143) / 144;
        if (view.m_nPagesPrinted != pages || view.m_nPicturesRead != count || !corvane_test::PathExists(printed))
            bench::Fail("the job did not print every page");
        if (times != nullptr)
            *times = view.m_jobTimes;
        return seconds;
    };
    // Pages rendered at the printer's resolution: the job reading on one
    // thread draws picture by picture, on every core a row at a time in
    // bands, and both must put the very same pixels.
    const int dpi = printer.GetDeviceCaps(LOGPIXELSX);
    const auto render = [&](const std::string& ps, const std::string& name) {
        const std::string pattern = corvane_test::UnixPath(folder.File(name + "-%02d.ppm"));
        std::string log;
        if (bench::RunCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                                  " -sOutputFile='" + pattern + "' '" + corvane_test::UnixPath(ps) + "'",
                              &log) != 0)
            bench::Fail(("ghostscript: " + log).c_str());
        std::vector<std::vector<uint8_t>> pages;
        for (int n = 1;; ++n) {
            char page[64];
            snprintf(page, sizeof page, "%s-%02d.ppm", name.c_str(), n);
            std::vector<uint8_t> bytes;
            if (!corvane_test::ReadWholeFile(folder.File(page), &bytes))
                break;
            pages.push_back(std::move(bytes));
        }
        return pages;
    };
    printJob(1, nullptr);
    const std::string single = folder.File("single.ps");
    if (!CopyFileA(printed.c_str(), single.c_str(), FALSE))
        bench::Fail("keeping the one-thread job's file");
    printJob(0, nullptr);
    const auto onePages = render(single, "single");
    const auto everyPages = render(printed, "every");
    if (onePages.size() != static_cast<size_t>((count + 143) / 144) || onePages != everyPages)
        bench::Fail("the job with its reads on every core printed other pages than with one thread");
    // The rendered first page (1 pixel a printer pixel) holds a picture in
    // each cell that has one and nothing in the others.
    for (int i = 0; i < 144; ++i) {
        const CPoint centre = engine.m_aPictureCells[i].CenterPoint();
        const long rgb = PpmPixel(onePages[0], centre.x, centre.y);
        if (rgb < 0 || (rgb == 0xFFFFFF) != (i >= count))
            bench::Fail(i < count ? "a picture is missing from its cell" : "a cell without a picture is not blank");
    }

    // The peer makes the same sheet: montage lays the same pictures, read
    // reduced as ours are (-define jpeg:size, the decoder's scaling to the
    // size that still covers the cell), out 12 x 12 in cells of our size at
    // our pitch (each cell's border half the gap between two), and pnmtops
    // puts that page into PostScript at the printer's resolution, a pixel
    // for a printer pixel, run-length coded and in ASCII85 as Wine's driver
    // writes ours. (ImageMagick's policy here refuses its own PostScript
    // and PDF coders.) Both write one page.
    const std::string photos = corvane_test::UnixPath(folder.File("photos"));
    const std::string out = corvane_test::UnixPath(folder.File("montage.ps"));
    const CRect& second = engine.m_aPictureCells[1];
    const CRect& below = engine.m_aPictureCells[12];
    const int gapX = std::max(0, int(second.left - cell.right)), gapY = std::max(0, int(below.top - cell.bottom));
    const int pageWidth = printer.GetDeviceCaps(PHYSICALWIDTH), pageHeight = printer.GetDeviceCaps(PHYSICALHEIGHT);
    const bool names = record.m_nIndexFileName != 0;
    char geometry[256];
    snprintf(geometry, sizeof geometry,
             "-define jpeg:size=%dx%d -tile 12x12 -geometry %dx%d+%d+%d %s-background white -depth 8", cell.Width(),
             cell.Height(), cell.Width(), cell.Height(), gapX / 2, gapY / 2, names ? "-label '%f' " : "");
    char toPostScript[160];
    snprintf(toPostScript, sizeof toPostScript,
             "pnmtops -dpi %d -equalpixels -noturn -width %.3f -height %.3f -rle -psfilter -ascii85", dpi,
             double(pageWidth) / dpi, double(pageHeight) / dpi);
    // In braces: the timing shell sends the command's own output to
    // /dev/null after it, which would take the page's place.
    const std::string montage = "{ montage " + std::string(geometry) + " '" + photos + "'/*.JPG ppm:- | " +
                                toPostScript + " > '" + out + "'; }";
    const std::string montageOutput = folder.File("montage.ps");
    if (bench::TimeCommand(montage, 1) < 0 || !corvane_test::PathExists(montageOutput))
        bench::Fail("montage and pnmtops");
    // The peer's page holds the same grid: its pixels as Ghostscript draws
    // them at the printer's resolution, a picture at each cell's place
    // relative to the first cell's.
    {
        const auto peerPages = render(montageOutput, "peer");
        if (peerPages.size() != 1) {
            fprintf(stderr, "%zu pages\n", peerPages.size());
            bench::Fail("the peer's sheet is not one page");
        }
        std::string size;
        if (bench::RunCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && montage " + geometry +
                                  " photos/*.JPG ppm:- | identify -format "
                                  "'%w %h' -",
                              &size) != 0)
            bench::Fail("the peer's grid");
        printf("the peer's grid %s pixels against ours %ld x %ld (cells %d x %d, gaps %d and %d)%s\n", size.c_str(),
               long(engine.m_aPictureCells[143].right - cell.left), long(engine.m_aPictureCells[143].bottom - cell.top),
               cell.Width(), cell.Height(), gapX, gapY, names ? ", file names under the pictures" : "");
    }

    std::vector<CBCT_PrintJobTimes> stages;
    std::vector<double> fileSeen;  // each job's time until its file was there (from OnFilePrint's call)
    const bench::Comparison c = bench::Alternate(
        [&] {
            CBCT_PrintJobTimes times;
            const double seconds = printJob(0, &times);
            stages.push_back(times);
            fileSeen.push_back(seconds);
            return seconds;
        },
        [&] { return bench::TimeCommand(montage, 1); });
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    (void)OvkETalvorn_Shutdown();

    char title[512];
    snprintf(title, sizeof title,
             "index job, %d pictures of 4000 x 3000, 12 x 12 a page, %d page(s) to the file printer, reads on %u "
             "workers; the peer the same sheet: montage into the same cells, pnmtops into PostScript (one process "
             "each)",
             count, (count + 143) / 144, std::max(1u, std::thread::hardware_concurrency()));
    bench::Report(title, "ours", "montage | pnmtops", c, 0.33);
    const auto spreadOf = [&](const char* name, const std::function<double(size_t run)>& value) {
        bench::Spread spread;
        for (size_t k = 0; k < stages.size(); ++k)
            spread.runs.push_back(value(k));
        printf("  %-58s median %7.3f s  range %.3f-%.3f s\n", name, spread.Median(), spread.Low(), spread.High());
    };
    const auto stage = [&](const char* name, double CBCT_PrintJobTimes::*field) {
        spreadOf(name, [&](size_t k) { return stages[k].*field; });
    };
    // The drawings' own time (the driver's), the drawing thread's waits
    // between them, and the part of those waits when the next drawing was
    // not queued yet (the drawing thread waiting for pictures).
    const auto driverTime = [&](size_t k) {
        double sum = 0;
        for (const CBCT_PrintJobTimes::Drawing& d : stages[k].drawings)
            sum += d.endAt - d.startAt;
        return sum;
    };
    const auto waitsFor = [&](size_t k, bool pictures) {
        double sum = 0;
        const auto& drawings = stages[k].drawings;
        for (size_t d = 1; d < drawings.size(); ++d) {
            const double free = drawings[d - 1].endAt;
            sum += pictures ? std::max(0.0, std::min(drawings[d].queuedAt, drawings[d].startAt) - free)
                            : drawings[d].startAt - free;
        }
        return sum;
    };
    stage("stage reading (the workers' times summed)", &CBCT_PrintJobTimes::reading);
    stage("stage waiting for a picture (the job's thread)", &CBCT_PrintJobTimes::waiting);
    stage("stage progress dialog each cell (the job's thread)", &CBCT_PrintJobTimes::progress);
    stage("stage drawing the page (its thread; the driver encoding)", &CBCT_PrintJobTimes::drawing);
    stage("stage   of which the pictures' StretchDIBits", &CBCT_PrintJobTimes::pictures);
    stage("stage printing: StartDoc to EndDoc, the spooler", &CBCT_PrintJobTimes::spooling);
    stage("stage the whole document", &CBCT_PrintJobTimes::total);
    printf("  timeline (from OnFilePrint's call):\n");
    stage("printer context made", &CBCT_PrintJobTimes::contextAt);
    stage("reading started (its thread making the workers)", &CBCT_PrintJobTimes::readersAt);
    stage("document started (StartDoc answered)", &CBCT_PrintJobTimes::documentAt);
    stage("first page started (StartPage answered)", &CBCT_PrintJobTimes::pageAt);
    stage("first picture read (a worker)", &CBCT_PrintJobTimes::firstReadAt);
    stage("first row of cells taken (the job's thread)", &CBCT_PrintJobTimes::firstRowAt);
    stage("first drawing started (the drawing thread)", &CBCT_PrintJobTimes::firstDrawAt);
    stage("progress dialog shown", &CBCT_PrintJobTimes::dialogAt);
    stage("last drawing ended", &CBCT_PrintJobTimes::lastDrawAt);
    stage("page's drawing thread ended", &CBCT_PrintJobTimes::pageDrawnAt);
    stage("EndPage answered", &CBCT_PrintJobTimes::endPageAt);
    stage("EndDoc answered (the spooler's copy to the port)", &CBCT_PrintJobTimes::endDocAt);
    stage("the job's end", &CBCT_PrintJobTimes::total);
    spreadOf("the printed file seen", [&](size_t k) { return fileSeen[k]; });
    printf("  the parts of the timeline:\n");
    stage("before the first drawing", &CBCT_PrintJobTimes::firstDrawAt);
    spreadOf("the drawings (the driver's calls)", driverTime);
    spreadOf("the drawing thread's waits between drawings", [&](size_t k) { return waitsFor(k, false); });
    spreadOf("  of which for pictures (the next drawing not queued)", [&](size_t k) { return waitsFor(k, true); });
    spreadOf("after the last drawing (EndPage, EndDoc, the job's end)",
             [&](size_t k) { return stages[k].total - stages[k].lastDrawAt; });
    spreadOf("  of which EndDoc", [&](size_t k) { return stages[k].endDocAt - stages[k].endPageAt; });
    // The drawings of the run nearest the median: cells, when queued,
    // started, and the driver's milliseconds.
    size_t middle = 0;
    for (size_t k = 0; k < stages.size(); ++k)
        if (std::abs(fileSeen[k] - c.ours.Median()) < std::abs(fileSeen[middle] - c.ours.Median()))
            middle = k;
    if (!stages.empty()) {
        printf("  the drawings of the median run (cells: queued, started s, driver ms):\n   ");
        int shown = 0;
        for (const CBCT_PrintJobTimes::Drawing& d : stages[middle].drawings)
            printf("%s %d: %.3f %.3f %.0f", ++shown % 6 == 1 && shown > 1 ? "\n   " : "", d.cells, d.queuedAt,
                   d.startAt, (d.endAt - d.startAt) * 1000);
        printf("\n");
    }
    printf("  peak memory %.1f MB\n", memory.PeakWorkingSetSize / 1048576.0);
    const int firstPage = std::min(count, 144);
    printf("page 1 (%d pictures) drawn into a recording context, no printer driver: %.3f s (reading %.3f s on the "
           "workers, waiting %.3f s, drawing %.3f s); pictures sent at %d x %d at most, cells %d x %d\n",
           firstPage, recorded, recordedTimes.reading, recordedTimes.waiting, recordedTimes.drawing, sizes.widest,
           sizes.highest, cell.Width(), cell.Height());
    return 0;
}
