// An index job of N camera JPEGs of 12 megapixels (500 by default; the
// first argument gives another count), 12 x 12 pictures a page, printed to
// a file printer on Wine's PostScript driver, against ImageMagick's
// `montage -tile 12x12` of the same pictures into PostScript. Before timing,
// one page is drawn into an enhanced metafile (a recording context) to check
// that every picture reaches the page reduced to its cell (4000 x 3000 at
// most to the size that still covers the cell) and that the progress is
// asked before every cell. Prints both times, the ratio, the job's page
// count and the process's peak memory; the goal is 3 times faster than
// montage.
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CBCT_View.h"
#include "CDlgAppPrint.h"
#include "OvkEImageServer.h"
#include "OvkEStartup.h"

#include "../../tests/common/FilePrinter.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "TestSupport.h"

#include <psapi.h>
#include <winspool.h>

using bench::Now;

namespace {

// Counts the job's calls: the progress is asked before every cell.
struct CountingProgress : CBCT_PrintProgress {
    int items = 0;
    void SetItem(int) override { ++items; }
};

// The largest source size of the pictures drawn into a metafile, and how
// many there were.
struct DibSizes {
    int count = 0;
    int widest = 0;
    int highest = 0;
};

int CALLBACK CollectDib(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    if (record->iType == EMR_STRETCHDIBITS) {
        const auto* r = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
        auto* sizes = reinterpret_cast<DibSizes*>(data);
        ++sizes->count;
        sizes->widest = std::max<int>(sizes->widest, r->cxSrc);
        sizes->highest = std::max<int>(sizes->highest, r->cySrc);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 500;
    if (count < 1) {
        fprintf(stderr, "usage: bench_PrintJobBench [files]\n");
        return 2;
    }
    corvane_test::TempFolder folder;
    bench::MakeCameraPictures(folder.Path(), count, 8, false);
    if (OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr) != kOvkOk)
        bench::Fail("starting the image engine");
    const std::string printed = folder.File("index.ps");
    corvane_test::FilePrinter filePrinter(printed);
    if (!filePrinter.ready)
        bench::Fail(("adding the file printer: " + filePrinter.why).c_str());

    CBCT_PrintLayoutData record;
    record.SetDefault();
    record.m_nOrientation = 0;
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 12;
    CDlgAppPrint engine(&record);
    CDC printer;
    if (!CreateDefaultPrinterDC(&printer, 0))
        bench::Fail("no context for the file printer");
    engine.DrawPrintLayout(&printer, TRUE);
    if (engine.m_aPictureCells.GetSize() != 144)
        bench::Fail("the layout does not give 144 cells");
    CStringArray paths;
    for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "photos\\IMG_%d.JPG", i);
        paths.Add(folder.File(name).c_str());
    }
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
    const double recordStart = Now();
    if (view.PrintIndex(&metafile, 0, CPoint(0, 0)) != 1)
        bench::Fail("drawing page 1");
    const double recorded = Now() - recordStart;
    metafile.Detach();
    HENHMETAFILE page = CloseEnhMetaFile(recording);
    DibSizes sizes;
    EnumEnhMetaFile(nullptr, page, CollectDib, &sizes, nullptr);
    DeleteEnhMetaFile(page);
    const CRect cell = engine.m_aPictureCells[0];
    const CSize reduced = PrintReducedSize(4000, 3000, cell.Width(), cell.Height());
    if (sizes.count != std::min(count, 144) || sizes.widest > reduced.cx || sizes.highest > reduced.cy) {
        fprintf(stderr, "%d pictures, largest %d x %d, cell %d x %d\n", sizes.count, sizes.widest, sizes.highest,
                cell.Width(), cell.Height());
        bench::Fail("pictures not reduced to their cells");
    }
    if (counting.items < std::min(count, 144))
        bench::Fail("the progress is not asked before every cell");
    view.m_pProgress = nullptr;

    // The reads alone, on as many workers as the job uses: the part of the
    // job's time that is reading and reducing (the rest is drawing and
    // spooling, on the interface thread).
    double readsAlone = 0;
    {
        std::atomic<int> next{0};
        const double readStart = Now();
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
            workers.emplace_back([&] {
                for (int k = next++; k < count; k = next++) {
                    CBCT_PrintPicture picture;
                    if (!ReadPrintPictureForCell(paths[k], cell.Size(), 0, &picture))
                        bench::Fail("reading a picture");
                }
            });
        for (std::thread& worker : workers)
            worker.join();
        readsAlone = Now() - readStart;
    }

    view.SetPrintPath(&paths, &engine.m_aPictureCells, engine.m_rcPrintable, nullptr, 0, &engine.m_aTextCells);
    DeleteFileA(printed.c_str());
    const double start = Now();
    view.OnFilePrint();
    for (int wait = 0; wait < 500 && !corvane_test::PathExists(printed); ++wait)
        Sleep(10);
    const double ours = Now() - start;
    const int pages = (count + 143) / 144;
    if (view.m_nPagesPrinted != pages || view.m_nPicturesRead != count || !corvane_test::PathExists(printed))
        bench::Fail("the job did not print every page");
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);

    const std::string photos = corvane_test::UnixPath(folder.File("photos"));
    const std::string out = corvane_test::UnixPath(folder.File("montage.ps"));
    const std::string tiles = corvane_test::UnixPath(folder.File("montage-%d.png"));
    const char* into = "PostScript";
    double tool = bench::TimeCommand("montage '" + photos + "'/*.JPG -tile 12x12 'ps:" + out + "'");
    if (tool < 0) {
        // ImageMagick's security policy may refuse the PostScript coder: the
        // same montage (reading, reducing and tiling) then goes into PNG
        // pages.
        // Its resource policy (1 GiB of pixel cache) also refuses hundreds of
        // full-size pictures: they are read at a reduced size as ours are.
        into = "PNG pages, pictures read reduced (PostScript and full-size reads refused by ImageMagick's policy)";
        char hint[64];
        snprintf(hint, sizeof hint, "-define jpeg:size=%dx%d", cell.Width(), cell.Height());
        tool = bench::TimeCommand("montage " + std::string(hint) + " '" + photos + "'/*.JPG -tile 12x12 '" + tiles +
                                  "'");
    }
    if (tool < 0)
        bench::Fail("montage");

    (void)OvkETalvorn_Shutdown();
    printf("index job, %d pictures of 4000 x 3000, 12 x 12 a page, %d pages to the file printer: %.3f s "
           "(the reads alone on every core %.3f s); montage -tile 12x12 into %s %.3f s; ratio %.2f (goal at most "
           "0.33); peak memory %.1f MB\n",
           count, pages, ours, readsAlone, into, tool, ours / tool, memory.PeakWorkingSetSize / 1048576.0);
    const int firstPage = std::min(count, 144);
    printf("page 1 (%d pictures) drawn into a recording context, no printer driver: %.3f s; montage's time for as "
           "many pictures %.3f s; ratio %.2f\n",
           firstPage, recorded, tool * firstPage / count, recorded / (tool * firstPage / count));
    return 0;
}
