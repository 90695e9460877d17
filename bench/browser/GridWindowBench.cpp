// A 1280 x 1024 thumbnail grid showing a folder of 2,000 camera JPEGs (the
// worker benchmark's pictures: 24 distinct 4000 x 3000 4:2:0 pictures under
// 2,000 names, each with a 160 x 120 Exif thumbnail), disk cache on:
// - first visit, empty cache: time to the listing (code 4), to every
//   visible cell drawn with its thumbnail, and to the last thumbnail made;
//   once the first screen is drawn the view jumps to the end, and the
//   newly visible cells must be made before the worker finishes more out
//   of view than it had in hand at the jump (and are then drawn);
// - second visit, from the disk cache: time until every cell has its
//   thumbnail;
// - all along, a 10 ms timer on the interface thread records the longest
//   gap between its ticks;
// beside vipsthumbnail -s 200x140 (one process, and one a core through
// xargs -P) and ImageMagick's -define jpeg:size=400x280
// -thumbnail 200x140 (mogrify, the batch form of convert) on the same
// folder. Each round (at least five) runs the first visit over a new empty
// cache, the tools on every core, in one process and ImageMagick, then the
// second visit; every run is checked (every cell's thumbnail made and the
// cells in view drawn; each tool's file count). Prints the medians, ranges,
// ratios and the load. Run under a display (scripts/wine-test.sh).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "BrowserBenchSupport.h"
#include "PictureBenchSupport.h"
#include "OvkNThumbThread.h"
#include "OvkNThumbnailCache.h"
#include "OvkNThumbnailWnd2.h"
#include "TestSupport.h"

namespace {
namespace grid_window_bench {

const int kDefaultPictures = 2000;
const int kDistinct = 24;
const UINT_PTR kGapTimer = 77;

// The interface thread's longest gap between two ticks of its 10 ms timer.
struct GapMeter {
    double last = -1;
    double longest = 0;
    void Tick()
    {
        const double now = bench::Now();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
    }
    void Restart()
    {
        last = -1;
        longest = 0;
    }
};

GapMeter g_gap;
double g_listed = -1;  // time of code 4
// Progress reports (code 5): the first and last times and their count.
double g_firstProgress = -1, g_lastProgress = -1;
int g_progressReports = 0;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kGapTimer) {
        g_gap.Tick();
        return 0;
    }
    if (message == OvkNGetNotifyMessage()) {
        if (wParam == kOvkNNotifyFolderCount && g_listed < 0)
            g_listed = bench::Now();
        if (wParam == kOvkNNotifyProgress) {
            g_lastProgress = bench::Now();
            if (g_firstProgress < 0)
                g_firstProgress = g_lastProgress;
            ++g_progressReports;
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The grid with its cache store switched on, noting when each cell was
// first drawn with a thumbnail.
class BenchGrid : public OvkNThumbnailWnd2 {
public:
    BenchGrid() { m_pCacheStore = &m_store; }
    void DisplayThumbnail(CDC* dc, int index, CRect clip, int offscreen) override
    {
        OvkNThumbnailWnd2::DisplayThumbnail(dc, index, clip, offscreen);
        OvkNFileData* record = GetFileData(index);
        if (record == nullptr || static_cast<size_t>(index) >= drawn.size() || drawn[index] >= 0)
            return;
        LockRecord();
        const bool made = record->m_pThumbnail != nullptr && record->m_nState == kOvkNStateDone;
        UnlockRecord();
        if (made)
            drawn[index] = bench::Now();
    }
    int Made()
    {
        const double start = bench::Now();
        int n = 0;
        LockRecord();
        for (int i = 0; i < GetFileCount(); ++i)
            n += GetFileData(i)->m_nState == kOvkNStateDone && GetFileData(i)->m_pThumbnail != nullptr;
        UnlockRecord();
        counting += bench::Now() - start;
        return n;
    }
    // Whether every cell of the range has its thumbnail made (drawn or not).
    bool RangeMade(int first, int last)
    {
        bool all = true;
        LockRecord();
        for (int i = first; i <= last && all; ++i) {
            OvkNFileData* record = GetFileData(i);
            all = record != nullptr && record->m_nState == kOvkNStateDone && record->m_pThumbnail != nullptr;
        }
        UnlockRecord();
        return all;
    }
    double counting = 0;        // wall time spent in Made(): the benchmark's own polling
    std::vector<double> drawn;  // per index: first drawn with a thumbnail, -1 not yet

private:
    int m_store = 0;
};

// Pumps messages until done() holds; false after the limit.
template <class Done> bool PumpUntil(Done done, double seconds)
{
    const double end = bench::Now() + seconds;
    while (!done()) {
        if (bench::Now() > end)
            return false;
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    return true;
}

// The calling thread's CPU time (user and kernel) in seconds.
double ThreadCpu()
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

bool RangeDrawn(const BenchGrid& grid, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (grid.drawn[i] < 0)
            return false;
    return true;
}

}  // namespace grid_window_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace grid_window_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    // The picture count may be given as the first argument (a smaller run).
    bench::CameraFolder scene(bench::PictureCount(argc, argv, kDefaultPictures), kDistinct);
    const int kPictures = scene.count;
    const std::string& photos = scene.photos;
    bench::PictureHost& host = scene.host;
    OleInitialize(nullptr);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = &ParentProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "CorvaneGridBenchParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, wc.lpszClassName, "grid", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    CWnd parentWnd;
    parentWnd.m_hWnd = parent;
    SetTimer(parent, kGapTimer, 10, nullptr);

    BenchGrid grid;
    grid.SetReaderAccess(&host.readers);
    if (!grid.CreateGrid(WS_VSCROLL | WS_VISIBLE, CRect(0, 0, 1280, 1024), &parentWnd, 100))
        bench::Fail("the grid window");
    // CORVANE_BENCH_DECODERS: the decoding threads' count (default: the
    // worker's own choice for one a processor).
    const char* decoders = getenv("CORVANE_BENCH_DECODERS");
    grid.GetThumbThread()->SetDecoderCount(decoders != nullptr ? atoi(decoders) : -1);
    printf("grid 1280 x 1024, one worker and %d decoding threads\n", grid.GetThumbThread()->GetDecoderCount());
    fflush(stdout);

    // A visit starts from another folder, so the grid lets go of the photos.
    const auto leave = [&]() {
        grid.SetFolder(scene.folder.Path().c_str(), TRUE, TRUE);
        PumpUntil([] { return false; }, 0.5);
        grid.drawn.assign(kPictures, -1.0);
        g_gap.Restart();
        g_listed = -1;
        g_firstProgress = g_lastProgress = -1;
        g_progressReports = 0;
        grid.counting = 0;
    };
    // First visit, empty cache: answers the seconds to the last thumbnail.
    bench::Series listedRuns, visibleRuns, endRuns, firstGaps;
    const auto firstVisit = [&]() {
        leave();
        scene.NewCache();
        const double start = bench::Now();
        if (!grid.SetFolder(photos.c_str(), TRUE, TRUE) || grid.GetFileCount() != kPictures)
            bench::Fail("the listing");
        if (!PumpUntil([] { return g_listed >= 0; }, 60))
            bench::Fail("no code 4");
        listedRuns.Add(g_listed - start);
        int first = -1, last = -1;
        grid.GetVisibleRange(&first, &last);
        if (first != 0 || last < 1)
            bench::Fail("the visible range");
        if (!PumpUntil([&] { return RangeDrawn(grid, first, last); }, 600))
            bench::Fail("the visible cells were not drawn");
        visibleRuns.Add(bench::Now() - start);
        // Jump to the end: the cells now in view come before those out of it,
        // apart from what the worker and its decoders had in hand.
        const int madeAtJump = grid.Made();
        const int inHand = grid.GetThumbThread()->GetDecoderCount() * 2 + 2;
        grid.Scroll(30000);
        grid.UpdateVisibleRange();
        int endFirst = -1, endLast = -1;
        grid.GetVisibleRange(&endFirst, &endLast);
        if (endLast != kPictures - 1)
            bench::Fail("the jump to the end");
        const double jumped = bench::Now();
        // The cells out of view are counted when the last cell in view is
        // made: its painting comes later, and by then the worker has rightly
        // gone on out of view.
        int madeWhenInView = -1;
        if (!PumpUntil(
                [&] {
                    if (madeWhenInView < 0 && grid.RangeMade(endFirst, endLast))
                        madeWhenInView = grid.Made();
                    return madeWhenInView >= 0 && RangeDrawn(grid, endFirst, endLast);
                },
                600))
            bench::Fail("the cells at the end were not drawn");
        endRuns.Add(bench::Now() - jumped);
        const int outOfViewMeanwhile = madeWhenInView - madeAtJump - (endLast - endFirst + 1);
        if (!PumpUntil([&] { return grid.Made() == kPictures && grid.GetThumbThread()->WaitIdle(FALSE) != 0; }, 1800))
            bench::Fail("not every thumbnail was made");
        const double allMade = bench::Now() - start;
        firstGaps.Add(g_gap.longest);
        printf("  first visit: listed %.3f s, %d visible cells drawn %.3f s, every thumbnail %.3f s; jump to the"
               " end: %d cells in view drawn in %.3f s, %d out of view finished meanwhile (%d in hand at the"
               " jump); longest gap %.0f ms\n",
               listedRuns.runs.back(), last - first + 1, visibleRuns.runs.back(), allMade, endLast - endFirst + 1,
               endRuns.runs.back(), std::max(0, outOfViewMeanwhile), inHand, g_gap.longest * 1000);
        fflush(stdout);
        return allMade;
    };
    // Second visit: every cell from the disk cache, with the times to the
    // listing, to the cells in view drawn and to the last cell ready.
    bench::Series secondGaps;
    const auto secondVisit = [&]() {
        leave();
        const double cpu0 = ThreadCpu();
        const double again = bench::Now();
        if (!grid.SetFolder(photos.c_str(), TRUE, TRUE) || grid.GetFileCount() != kPictures)
            bench::Fail("the second listing");
        const double setFolder = bench::Now() - again;
        int top = -1, bottom = -1;
        grid.GetVisibleRange(&top, &bottom);
        double inView = -1;
        // The cells are counted under the worker's record lock, which the
        // worker and its decoders wait for: at most every 10 ms (counting
        // at every message held the lock for a sixth of the visit).
        double countedAt = -1;
        if (!PumpUntil(
                [&] {
                    if (inView < 0 && top >= 0 && RangeDrawn(grid, top, bottom))
                        inView = bench::Now() - again;
                    if (countedAt >= 0 && bench::Now() - countedAt < 0.010)
                        return false;
                    countedAt = bench::Now();
                    return grid.Made() == kPictures && grid.GetThumbThread()->WaitIdle(FALSE) != 0;
                },
                600))
            bench::Fail("the second visit did not finish");
        const double total = bench::Now() - again;
        if (top < 0 || !RangeDrawn(grid, top, bottom))
            bench::Fail("the cells in view were not drawn on the second visit");
        const double cpu = ThreadCpu() - cpu0;
        secondGaps.Add(g_gap.longest);
        printf("  second visit: %.3f s (folder set %.3f s, code 4 %.3f s, %d cells in view drawn %.3f s,"
               " progress reports %d from %.3f to %.3f s), longest gap %.0f ms;"
               " interface thread CPU %.3f s; time in the benchmark's own counting %.3f s\n",
               total, setFolder, g_listed - again, bottom - top + 1, inView, g_progressReports, g_firstProgress - again,
               g_lastProgress - again, g_gap.longest * 1000, cpu, grid.counting);
        fflush(stdout);
        return total;
    };

    // The rounds: ours and the tools in turn. CORVANE_BENCH_NO_TOOLS: the
    // grid alone, without the reference tools.
    using Tool = bench::CameraFolder::Tool;
    const bool tools = getenv("CORVANE_BENCH_NO_TOOLS") == nullptr;
    const Tool order[] = {bench::CameraFolder::kVipsEveryCore, bench::CameraFolder::kVips,
                          bench::CameraFolder::kImageMagick};
    bench::Series firstRuns, secondRuns, toolRuns[bench::CameraFolder::kTools];
    for (int round = 0; round < bench::kPairs; ++round) {
        firstRuns.Add(firstVisit());
        for (Tool t : order)
            if (tools)
                toolRuns[t].Add(scene.RunReferenceTool(t).wall);
        secondRuns.Add(secondVisit());
    }
    KillTimer(parent, kGapTimer);
    grid.DestroyWindow();
    parentWnd.m_hWnd = nullptr;
    DestroyWindow(parent);

    printf("a 1280 x 1024 grid of %d camera JPEGs (4000 x 3000, 160 x 120 Exif thumbnails), disk cache on\n",
           kPictures);
    bench::ReportAlone("first visit: listed (code 4)", "ours", listedRuns);
    bench::ReportAlone("first visit: the visible cells drawn", "ours", visibleRuns);
    bench::ReportAlone("jump to the end: the cells in view drawn", "ours", endRuns);
    bench::ReportAlone(std::string("second visit from the disk cache (goal < 1 s: ") +
                           bench::Verdict(secondRuns.Median() < 1.0) + ")",
                       "ours", secondRuns);
    printf("  longest gap of the 10 ms timer: first visits up to %.0f ms, second visits up to %.0f ms"
           " (goal < 50 ms: %s)\n",
           firstGaps.High() * 1000, secondGaps.High() * 1000,
           bench::Verdict(firstGaps.High() < 0.05 && secondGaps.High() < 0.05));
    const std::string title = "first visit, every thumbnail made";
    if (!tools) {
        bench::ReportAlone(title, "ours", firstRuns);
        OleUninitialize();
        return 0;
    }
    const auto compare = [&](Tool t) {
        bench::Comparison c;
        c.ours = firstRuns;
        c.peer = toolRuns[t];
        return c;
    };
    bench::Report(title, "ours", bench::CameraFolder::ToolName(bench::CameraFolder::kVipsEveryCore),
                  compare(bench::CameraFolder::kVipsEveryCore), 0.2);
    bench::Report(title, "ours", bench::CameraFolder::ToolName(bench::CameraFolder::kVips),
                  compare(bench::CameraFolder::kVips), 0.2);
    bench::Report(title, "ours", bench::CameraFolder::ToolName(bench::CameraFolder::kImageMagick),
                  compare(bench::CameraFolder::kImageMagick), 0);
    OleUninitialize();
    return 0;
}
