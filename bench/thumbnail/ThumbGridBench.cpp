// A thumbnail grid opening a folder of 2,000 JPEGs of 4000 x 3000 pixels
// (24 distinct pictures under 2,000 names), twice over: "camera", each
// picture with the 160 x 120 Exif thumbnail a camera writes, and "plain",
// without one. Each folder's first opening runs until every thumbnail is
// made, beside vipsthumbnail on every core and in one process (and, for the
// plain folder, djpeg -scale 1/8) over the same files; then the folder is
// opened again from the thumbnail cache, timed to the first page and to the
// whole folder. A probe thread posts to the window every 50 ms; the longest
// wait for it to be handled is printed with the worker thread's busy share,
// what the window did meanwhile, the listing call in parts, and where each
// opening's time went picture by picture (the worker's stages summed over
// its threads, the window's reports and paints).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BenchPeer.h"
#include "BenchRest.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ThumbLoadThread.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkBDLLAccess.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNFileData.h"
#include "OvkNImageFileIO.h"
#include "OvkNThread.h"
#include "OvkNThumbnailCache.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZBlockPool.h"
#include "OvkZLockWatch.h"
#include "OvkZMemVirtual.h"
#include "OvkZTccbSection.h"
#include "OvkZTccb.h"
#include "TestSupport.h"

namespace {
namespace thumb_grid_bench {

const int kDefaultPictures = 2000;
const int kDistinct = 24;
// CORVANE_BENCH_PICTURES sets another count (a quicker run).
int kPictures = kDefaultPictures;
const UINT kProbeMessage = WM_APP + 7;
// The rest before each timed run of the alternated rows (CORVANE_BENCH_REST
// sets another).
const double kRest = 30;

class BenchApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
    void Prepare()
    {
        m_nBrowseStatus = m_nLastBrowseStatus = 0x201;
        m_nModeStatus[0] = 0xFE;
        m_nModeStatus[1] = 0x16;
    }
};

BenchApp g_app;

volatile LONG g_probeQuit = 0;
double g_longestWait = 0;
LONGLONG g_longestSent = 0;     // when the longest-waiting probe was posted (counter ticks)
LONGLONG g_longestHandled = 0;  // and when it was handled

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kProbeMessage) {
        LARGE_INTEGER now, frequency, sent;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        sent.LowPart = static_cast<DWORD>(wParam);
        sent.HighPart = static_cast<LONG>(lParam);
        const double wait = double(now.QuadPart - sent.QuadPart) / double(frequency.QuadPart);
        if (wait > g_longestWait) {
            g_longestWait = wait;
            g_longestSent = sent.QuadPart;
            g_longestHandled = now.QuadPart;
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI ProbeThread(void* window)
{
    while (!g_probeQuit) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        PostMessageA(static_cast<HWND>(window), kProbeMessage, now.LowPart, now.HighPart);
        Sleep(50);
    }
    return 0;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps messages until every item from first to last has a thumbnail (or
// failed); false after the limit.
bool WaitForItems(CBCT_ThumbnailWnd& grid, int first, int last, double limit)
{
    const double start = bench::Now();
    for (;;) {
        Pump();
        bool all = true;
        grid.LockList();
        for (int i = first; i <= last && all; ++i) {
            OvkNFileData* r = grid.GetFileData(i);
            all = r != nullptr && (r->m_nState == kOvkNStateDone || r->m_nState == kOvkNStateFailed);
        }
        grid.UnlockList();
        if (all)
            return true;
        if (bench::Now() - start > limit)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
}

double ThreadSeconds(HANDLE thread)
{
    FILETIME created, ended, kernel, user;
    if (thread == nullptr || !GetThreadTimes(thread, &created, &ended, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

// The real-memory pool's blocks: those committed anew since the start (a
// block the system hands out anew costs a page fault a page at its first
// write) and those kept committed for the next buffers.
struct PoolBlocks {
    int64_t commits = 0;
    int kept = 0;
};

PoolBlocks TakePoolBlocks()
{
    const OvkZBlockPool& pool = OvkXTccbHost::GetManager().GetRealMemory().GetPool();
    PoolBlocks b;
    b.commits = pool.GetCommits();
    b.kept = pool.GetKeptCommitted();
    return b;
}

// Times the spin locks a first visit's threads meet: the grid's list lock
// (the worker's record lock), the real-memory manager's and its pool's, and
// the default section's creation and buffer-list locks.
void WatchLocks(CBCT_ThumbnailWnd& grid)
{
    OvkZLockWatch::Clear();
    OvkZMemVirtualManager& vm = OvkXTccbHost::GetManager().GetRealMemory();
    (void)OvkZLockWatch::Watch(grid.GetListLock(), "the grid's list and record lock");
    (void)OvkZLockWatch::Watch(vm.GetLockByte(), "the real-memory manager");
    (void)OvkZLockWatch::Watch(vm.GetPool().GetLockByte(), "its block pool");
    if (OvkYTccbSection* section = OvkXTccbHost::GetDefaultSection()) {
        (void)OvkZLockWatch::Watch(section->GetCreateLockByte(), "the section's creation");
        (void)OvkZLockWatch::Watch(section->GetListLockByte(), "the section's buffer list");
    }
}

std::vector<OvkZLockTimes> TakeLockTimes()
{
    std::vector<OvkZLockTimes> times(OvkZLockWatch::kMaxWatched);
    times.resize(size_t(OvkZLockWatch::GetTimes(times.data(), int(times.size()))));
    OvkZLockWatch::Reset();
    return times;
}

void PrintLockTimes(const char* title, const std::vector<OvkZLockTimes>& times)
{
    printf("  %s, the locks:\n", title);
    for (const OvkZLockTimes& t : times)
        printf("    %-36s %8llu taken, %7llu waited (%.1f ms summed, longest %.2f ms)\n", t.name,
               static_cast<unsigned long long>(t.locks), static_cast<unsigned long long>(t.waited),
               t.waitSeconds * 1000, t.longestWait * 1000);
}

// What an opening took of the pool: the megabytes committed anew during it,
// beside those kept at its start.
std::string PoolUse(const PoolBlocks& before, const PoolBlocks& after)
{
    char text[160];
    snprintf(text, sizeof text, "%.1f MB of blocks committed anew, %.1f MB kept at its start",
             double(after.commits - before.commits) * OvkXTccbHost::kBlockSize / 1048576.0,
             double(before.kept) * OvkXTccbHost::kBlockSize / 1048576.0);
    return text;
}

void CheckThumbnails(CBCT_ThumbnailWnd& grid)
{
    grid.LockList();
    for (int i = 0; i < grid.GetFileCount(); ++i) {
        OvkNFileData* r = grid.GetFileData(i);
        // Reduced to the 80-pixel cell, or the 160 x 120 Exif thumbnail kept
        // as it is (the cell's drawing reduces it).
        const int width = r->m_pThumbnail != nullptr ? r->m_pThumbnail->GetRect().Width() : 0;
        if (r->m_nState != kOvkNStateDone || width < 60 || (width > 80 && width != 160)) {
            grid.UnlockList();
            fprintf(stderr, "%s: state %d\n", static_cast<const char*>(r->m_strPath), r->m_nState);
            bench::Fail("a thumbnail was not made");
        }
    }
    grid.UnlockList();
}

// The listing call's parts (SetFolderInfo), in seconds, timed at the
// grid's overridable steps.
struct ListingParts {
    double classes = 0;  // up to the listing: the class list and file, the folder path
    double walk = 0;     // the listing up to its first item: worker stopped, old items gone, folder read
    double items = 0;    // the AddFiles calls, one an entry
    double between = 0;  // the listing's own work around them
    double sort = 0;     // InvokeSortCommand
    double queue = 0;    // after the sort: the worker's queue and notification 4
    double layout = 0;   // CheckSize
    double rest = 0;     // the repaint request and notification 100
    double whole = 0;
    double walkAlone = 0;  // the same folder walked by FindFirstFileEx / FindNextFile alone
    int files = 0;
};

// A paint's parts, in seconds: the cells (DisplayKoma, called for each cell
// from the first visible one on, drawn when it meets the update region),
// within them the pictures and the text lines; frames and marks are the
// cells' rest, the paint's own work (memory bitmap, ground, copy to the
// window) what is left of the whole.
struct PaintParts {
    double whole = 0, cells = 0, pictures = 0, texts = 0;
    int calls = 0, drawn = 0, lines = 0;
};

void PrintPaint(const PaintParts& p)
{
    printf("    first paint %.1f ms: %d cells (%d drawn) %.1f, of which pictures %.1f, %d text lines %.1f,"
           " frames and marks %.1f; the paint's own %.1f\n",
           p.whole * 1000, p.calls, p.drawn, p.cells * 1000, p.pictures * 1000, p.lines, p.texts * 1000,
           (p.cells - p.pictures - p.texts) * 1000, (p.whole - p.cells) * 1000);
}

PaintParts Minus(const PaintParts& a, const PaintParts& b)
{
    PaintParts d;
    d.whole = a.whole - b.whole;
    d.cells = a.cells - b.cells;
    d.pictures = a.pictures - b.pictures;
    d.texts = a.texts - b.texts;
    d.calls = a.calls - b.calls;
    d.drawn = a.drawn - b.drawn;
    d.lines = a.lines - b.lines;
    return d;
}

// A message the grid's window handled: when and how long, how deep (one
// sent from within another's handling is one deeper), and the cells drawn
// within it.
struct Handled {
    double start = 0, end = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    int depth = 0;
    PaintParts paint;
};

// A role-0 grid whose listing call can be timed in parts.
class TimedGrid : public CBCT_ThumbnailWnd {
public:
    using CBCT_ThumbnailWnd::AddFiles;

    // While tracing is on, each message the window handles is kept in
    // handled, with its cells timed in parts.
    void Trace(bool on)
    {
        tracing = on;
        paintTiming = on;
        if (on) {
            handled.clear();
            handled.reserve(100000);
            paint = PaintParts();
        }
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (!tracing)
            return CBCT_ThumbnailWnd::WindowProc(message, wParam, lParam);
        const PaintParts before = paint;
        Handled h;
        h.start = bench::Now();
        h.message = message;
        h.wParam = wParam;
        h.depth = m_depth++;
        const LRESULT result = CBCT_ThumbnailWnd::WindowProc(message, wParam, lParam);
        --m_depth;
        h.end = bench::Now();
        h.paint = Minus(paint, before);
        handled.push_back(h);
        return result;
    }

    // SetFolderInfo, its parts kept in parts.
    void TimedSetFolderInfo(const char* folder)
    {
        parts = ListingParts();
        m_timing = true;
        m_start = bench::Now();
        SetFolderInfo(folder, 0);
        const double end = bench::Now();
        m_timing = false;
        parts.whole = end - m_start;
        parts.rest = end - m_layoutEnd;
    }
    void CheckImageFiles2() override
    {
        if (!m_timing) {
            CBCT_ThumbnailWnd::CheckImageFiles2();
            return;
        }
        m_listStart = bench::Now();
        parts.classes = m_listStart - m_start;
        m_firstItem = 0;
        CBCT_ThumbnailWnd::CheckImageFiles2();
        const double end = bench::Now();
        parts.queue = end - m_sortEnd;
        m_layoutStart = end;
    }
    OvkNFileData* AddFiles(CString name, CString target, CString path, DWORD attributes) override
    {
        if (!m_timing)
            return CBCT_ThumbnailWnd::AddFiles(name, target, path, attributes);
        const double t = bench::Now();
        if (m_firstItem == 0) {
            m_firstItem = t;
            parts.walk = t - m_listStart;
        }
        OvkNFileData* added = CBCT_ThumbnailWnd::AddFiles(name, target, path, attributes);
        parts.items += bench::Now() - t;
        ++parts.files;
        return added;
    }
    void InvokeSortCommand(int key, BOOL force) override
    {
        if (!m_timing) {
            CBCT_ThumbnailWnd::InvokeSortCommand(key, force);
            return;
        }
        const double t = bench::Now();
        if (m_firstItem == 0)
            parts.walk = t - m_listStart;
        else
            parts.between = t - m_firstItem - parts.items;
        CBCT_ThumbnailWnd::InvokeSortCommand(key, force);
        m_sortEnd = bench::Now();
        parts.sort = m_sortEnd - t;
    }
    void CheckSize() override
    {
        if (!m_timing) {
            CBCT_ThumbnailWnd::CheckSize();
            return;
        }
        const double t = bench::Now();
        CBCT_ThumbnailWnd::CheckSize();
        m_layoutEnd = bench::Now();
        parts.layout = m_layoutEnd - t;
    }

    // The cells' drawing timed in parts while paintTiming is on: each
    // cell whole, its picture (or the waiting icon) and its text lines.
    void DisplayKoma(int index, CRect update, CDC* dc, int flag) override
    {
        if (!paintTiming) {
            CBCT_ThumbnailWnd::DisplayKoma(index, update, dc, flag);
            return;
        }
        const double t = bench::Now();
        CBCT_ThumbnailWnd::DisplayKoma(index, update, dc, flag);
        paint.cells += bench::Now() - t;
        ++paint.calls;
    }
    void DisplayThumbnail(CDC* dc, int index, CRect update, int flag) override
    {
        const double t = paintTiming ? bench::Now() : 0;
        CBCT_ThumbnailWnd::DisplayThumbnail(dc, index, update, flag);
        if (paintTiming) {
            paint.pictures += bench::Now() - t;
            ++paint.drawn;
        }
    }
    void DisplayFileName(CDC* dc, CString text, CRect line, DWORD textColor, DWORD backColor, int index) override
    {
        const double t = paintTiming ? bench::Now() : 0;
        CBCT_ThumbnailWnd::DisplayFileName(dc, text, line, textColor, backColor, index);
        if (paintTiming) {
            paint.texts += bench::Now() - t;
            ++paint.lines;
        }
    }
    // UpdateWindow with its cells timed in parts.
    void TimedPaint()
    {
        paint = PaintParts();
        paintTiming = true;
        const double t = bench::Now();
        UpdateWindow();
        paint.whole = bench::Now() - t;
        paintTiming = false;
    }

    ListingParts parts;
    PaintParts paint;
    bool paintTiming = false;
    bool tracing = false;
    std::vector<Handled> handled;

private:
    int m_depth = 0;
    bool m_timing = false;
    double m_start = 0, m_listStart = 0, m_firstItem = 0, m_sortEnd = 0, m_layoutStart = 0, m_layoutEnd = 0;
};

std::string MessageName(const Handled& h)
{
    char text[48];
    if (h.message == OvkNGetNotifyMessage())
        snprintf(text, sizeof text, "notification %d", int(h.wParam));
    else if (h.message == WM_PAINT)
        snprintf(text, sizeof text, "WM_PAINT");
    else if (h.message == WM_NCPAINT)
        snprintf(text, sizeof text, "WM_NCPAINT");
    else if (h.message == WM_ERASEBKGND)
        snprintf(text, sizeof text, "WM_ERASEBKGND");
    else
        snprintf(text, sizeof text, "message 0x%X", h.message);
    return text;
}

// What the window's thread did while the longest-waiting probe waited
// (from posted to handled, in seconds from the opening's start): the time
// in the grid's messages and outside them; and the grid's messages of a
// millisecond or more up to the handling, each with its cells in parts.
void PrintLongestWait(const std::vector<Handled>& handled, double start, double posted, double done)
{
    std::vector<Handled> within;
    double inGrid = 0;
    int small = 0;
    for (const Handled& h : handled) {
        if (h.start - start >= done)
            continue;
        if (h.end - h.start >= 0.001)
            within.push_back(h);
        if (h.end - start <= posted)
            continue;
        if (h.depth == 0)
            inGrid += std::min(h.end - start, done) - std::max(h.start - start, posted);
        if (h.end - h.start < 0.001 && h.depth == 0)
            ++small;
    }
    std::sort(within.begin(), within.end(), [](const Handled& a, const Handled& b) { return a.start < b.start; });
    printf("    the longest wait, %.3f - %.3f s: the grid's messages %.1f ms (%d under 1 ms), outside them %.1f ms\n",
           posted, done, inGrid * 1000, small, (done - posted - inGrid) * 1000);
    for (const Handled& h : within) {
        printf("    %*s%.3f s %.1f ms %s", 2 * h.depth, "", h.start - start, (h.end - h.start) * 1000,
               MessageName(h).c_str());
        if (h.paint.calls > 0)
            printf(": %d cells (%d drawn) %.1f, pictures or icons %.1f, %d text lines %.1f", h.paint.calls,
                   h.paint.drawn, h.paint.cells * 1000, h.paint.pictures * 1000, h.paint.lines, h.paint.texts * 1000);
        printf("\n");
    }
}

// The seconds FindFirstFileEx and FindNextFile take over the folder's
// entries alone, read as the listing reads them.
double WalkAlone(const std::string& folder)
{
    const double t = bench::Now();
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileExA((folder + "\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        bench::Fail("the folder's walk");
    int entries = 0;
    do
        ++entries;
    while (FindNextFileA(find, &entry));
    FindClose(find);
    const double seconds = bench::Now() - t;
    if (entries < kPictures)
        bench::Fail("the folder's walk");
    return seconds;
}

void PrintParts(const char* title, const ListingParts& p)
{
    printf("  %s: %.1f ms for %d entries (%.1f us an entry): class list %.1f, up to the first item %.1f"
           " (the walk alone %.1f), items %.1f, around them %.1f, sort %.1f, queue %.1f, layout %.1f, rest %.1f\n",
           title, p.whole * 1000, p.files, p.files > 0 ? p.whole * 1e6 / p.files : 0.0, p.classes * 1000, p.walk * 1000,
           p.walkAlone * 1000, p.items * 1000, p.between * 1000, p.sort * 1000, p.queue * 1000, p.layout * 1000,
           p.rest * 1000);
}

// CORVANE_BENCH_DECODERS sets the grid's decoding threads (0: the worker
// reads alone, for a comparison in the same build); the grid's own count
// otherwise.
// CORVANE_BENCH_ONE_OPENING=0 has the worker open each JPEG twice (the
// check, then the read) and CORVANE_BENCH_BATCHES=0 has it post a report a
// thumbnail, each for a comparison in the same build.
void SetDecoders(CBCT_ThumbnailWnd& grid)
{
    char decoders[8] = "";
    if (GetEnvironmentVariableA("CORVANE_BENCH_DECODERS", decoders, sizeof decoders) > 0 && atoi(decoders) >= 0)
        grid.GetThumbThread()->SetDecoderCount(atoi(decoders));
    char value[8] = "";
    if (GetEnvironmentVariableA("CORVANE_BENCH_ONE_OPENING", value, sizeof value) > 0 && atoi(value) == 0)
        grid.GetThumbThread()->m_bOneOpening = 0;
    if (GetEnvironmentVariableA("CORVANE_BENCH_BATCHES", value, sizeof value) > 0 && atoi(value) == 0)
        grid.GetThumbThread()->SetReportsInBatches(FALSE);
}

// A role-0 grid of 80-pixel cells over the parent's client area, with the
// benchmark's decoder count.
void OpenGrid(CBCT_ThumbnailWnd& grid, HWND parent, const RECT& client)
{
    grid.SetThumbFeather(0);
    if (!grid.CreateGrid(CWnd::FromHandle(parent), 4660, FALSE))
        bench::Fail("grid window");
    grid.SetBCTThumbSize(0, 0);
    grid.InitBCTThumb();
    SetDecoders(grid);
    grid.MoveWindow(0, 0, client.right, client.bottom, TRUE);
}

// The worker's stages of one opening, copied out of the record (and the
// record emptied for the next opening; no run goes on then).
struct StageSnapshot {
    double seconds[OvkNThumbStages::kCount] = {};
    int runs[OvkNThumbStages::kCount] = {};
};

StageSnapshot TakeStages(OvkNThumbStages* stages)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    StageSnapshot s;
    for (int k = 0; k < OvkNThumbStages::kCount; ++k) {
        s.seconds[k] = double(stages->ticks[k].exchange(0)) / double(frequency.QuadPart);
        s.runs[k] = stages->runs[k].exchange(0);
    }
    return s;
}

// The window's thread during an opening: its messages (outermost only) by
// kind, and within its paints the cells' pictures.
struct WindowThreadTimes {
    double done = 0, paints = 0, pictures = 0, other = 0;
    int doneCount = 0, paintCount = 0, drawn = 0;
};

WindowThreadTimes WindowTimes(const std::vector<Handled>& handled)
{
    WindowThreadTimes w;
    for (const Handled& h : handled) {
        if (h.depth != 0)
            continue;
        const double t = h.end - h.start;
        if (h.message == OvkNGetNotifyMessage() && h.wParam == 1) {
            w.done += t;
            ++w.doneCount;
        } else if (h.message == WM_PAINT) {
            w.paints += t;
            ++w.paintCount;
        } else {
            w.other += t;
        }
        w.pictures += h.paint.pictures;
        w.drawn += h.paint.drawn;
    }
    return w;
}

// Where one opening's time went, a picture at a time: each of the worker's
// stages summed over its threads (the worker and its decoders), per picture;
// the window's thread beside them.
void PrintStages(const char* title, const StageSnapshot& s, const WindowThreadTimes& w, double wall, int threads)
{
    static const char* const kNames[OvkNThumbStages::kCount] = {"check: the opening that shows the file readable",
                                                                "cache lookup",
                                                                "open and close of the picture",
                                                                "read (head; the rest for a decode)",
                                                                "Exif values from the head",
                                                                "decode of the Exif thumbnail",
                                                                "decode of the picture at its reduced size",
                                                                "reduce to the side of 300",
                                                                "cache write",
                                                                "the worker's record update and post"};
    printf("  %s: %.3f s for %d pictures, %.0f us a picture of the wall; %d threads (the worker and its decoders),"
           " %.0f us of theirs a picture\n",
           title, wall, kPictures, wall * 1e6 / kPictures, threads, wall * threads * 1e6 / kPictures);
    double sum = 0;
    for (int k = 0; k < OvkNThumbStages::kCount; ++k) {
        sum += s.seconds[k];
        if (s.runs[k] > 0)
            printf("    %-48s %8.1f us a picture  (%6d runs, %8.1f ms summed)\n", kNames[k],
                   s.seconds[k] * 1e6 / kPictures, s.runs[k], s.seconds[k] * 1000);
    }
    printf("    %-48s %8.1f us a picture; the threads' rest (waits, queue, the record lock) %.1f us\n", "stages summed",
           sum * 1e6 / kPictures, (wall * threads - sum) * 1e6 / kPictures);
    printf("    the window's thread: %d code-1 reports %.1f ms (%.1f us each), %d paints %.1f ms (the pictures drawn"
           " %d times, %.1f ms), other messages %.1f ms\n",
           w.doneCount, w.done * 1000, w.doneCount > 0 ? w.done * 1e6 / w.doneCount : 0.0, w.paintCount,
           w.paints * 1000, w.drawn, w.pictures * 1000, w.other * 1000);
}

}  // namespace thumb_grid_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace thumb_grid_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    char count[32] = "";
    if (GetEnvironmentVariableA("CORVANE_BENCH_PICTURES", count, sizeof count) > 0 && atoi(count) > 0)
        kPictures = atoi(count);
    // CORVANE_BENCH_FOLDER=camera or plain: only that folder (both when unset).
    char only[16] = "";
    (void)GetEnvironmentVariableA("CORVANE_BENCH_FOLDER", only, sizeof only);
    const bool doCamera = strcmp(only, "plain") != 0, doPlain = strcmp(only, "camera") != 0;
    corvane_test::TempFolder folder;
    // Two folders of the same pictures: "camera", each picture with the
    // 160 x 120 Exif thumbnail a camera writes; "plain", without one.
    const std::string u = corvane_test::UnixPath(folder.Path());
    if (bench::RunCommand("mkdir -p '" + u + "/camera' '" + u + "/plain'") != 0)
        bench::Fail("the folders");
    if (doCamera)
        bench::MakeCameraPictures(folder.File("camera"), kPictures, kDistinct, true);
    if (doPlain || !doCamera)
        bench::MakeCameraPictures(folder.File("plain"), kPictures, kDistinct, false);
    bench::PictureHost host(folder.Path());
    OvkNImageFileIORead read(&host.devices, &host.readers, true);
    OvkNImageFileIOWrite write(&host.devices, &host.writers, true);
    OvkXTccbHost::SetImageFileIO(&read, &write);
    OvkXThumbnailServer::Start(folder.File("cache").c_str(), 10000);
    g_app.Prepare();
    // Started before the first timed run (the probe run's first opening
    // pays for this process's start of it).
    bench::PeerHelper helper;

    WNDCLASSA wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvaneBenchParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowA("CorvaneBenchParent", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768,
                                nullptr, nullptr, wc.hInstance, nullptr);
    RECT client;
    GetClientRect(parent, &client);
    // CORVANE_BENCH_LISTING=n: only the first listing call, n times, each in
    // a new grid over an empty cache of its own, in parts, with the first
    // paint after it; no thumbnail is waited for.
    char listingRuns[8] = "";
    if (GetEnvironmentVariableA("CORVANE_BENCH_LISTING", listingRuns, sizeof listingRuns) > 0 &&
        atoi(listingRuns) > 0) {
        const std::string photos = folder.File(doPlain ? "plain\\photos" : "camera\\photos");
        std::vector<double> wholes, paints;
        for (int i = 0; i < atoi(listingRuns); ++i) {
            OvkXThumbnailServer::Start(folder.File("listing" + std::to_string(i)).c_str(), 10000);
            TimedGrid grid;
            OpenGrid(grid, parent, client);
            Pump();
            const double walk = WalkAlone(photos);
            grid.TimedSetFolderInfo(photos.c_str());
            // The messages the listing posted come before the paint, as in
            // a message loop; the longest of them is timed.
            double posted = 0;
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
                const double t = bench::Now();
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
                posted = std::max(posted, bench::Now() - t);
            }
            grid.TimedPaint();
            const double paint = grid.paint.whole;
            if (grid.GetFileCount() != kPictures)
                bench::Fail("the folder's listing");
            grid.StopThumbnails();
            grid.parts.walkAlone = walk;
            PrintParts(("listing " + std::to_string(i + 1)).c_str(), grid.parts);
            PrintPaint(grid.paint);
            printf("    before it the longest posted message %.1f ms\n", posted * 1000);
            wholes.push_back(grid.parts.whole);
            paints.push_back(paint);
            grid.DestroyWindow();
            Pump();
        }
        printf("  the listing call: median %.1f ms, range %.1f - %.1f; first paint median %.1f ms (load %s)\n",
               bench::Median(wholes) * 1000, *std::min_element(wholes.begin(), wholes.end()) * 1000,
               *std::max_element(wholes.begin(), wholes.end()) * 1000, bench::Median(paints) * 1000,
               bench::Load().c_str());
        DestroyWindow(parent);
        return 0;
    }
    // CORVANE_BENCH_LOCKS=1: the probe runs time the spin locks (every lock
    // and unlock of any byte then costs a look-up, a watched one two clock
    // readings: the openings' own figures grow with it).
    char locks[8] = "";
    const bool watchLocks = GetEnvironmentVariableA("CORVANE_BENCH_LOCKS", locks, sizeof locks) > 0 && atoi(locks) > 0;
    // CORVANE_BENCH_PROBE=1: only the probe runs (no peers).
    char probeOnly[8] = "";
    const bool probeRunOnly = GetEnvironmentVariableA("CORVANE_BENCH_PROBE", probeOnly, sizeof probeOnly) > 0 &&
                              atoi(probeOnly) > 0;

    // One folder: the probe run (the first opening with the worker's stages
    // and the window's messages timed, then the opening from the cache),
    // then the first opening again alternately with the peers.
    int run = 0;
    const auto runFolder = [&](const std::string& name, bool exifThumbnails) {
        const std::string photos = folder.File(name + "\\photos");
        const std::string root = u + "/" + name;
        PoolBlocks poolFirst, poolFirstEnd;
        std::vector<OvkZLockTimes> locksFirst, locksAgain;
        double first = 0, again = 0, againPage = 0, busy = 0, longestFirst = 0, longestAgain = 0;
        // The listing call's own time and when the longest-waiting probe was
        // posted, from each opening's start.
        double listedFirst = 0, listedAgain = 0, longestAtFirst = 0, longestAtAgain = 0;
        ListingParts partsFirst, partsAgain;
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        const auto postedAt = [&](double start) { return double(g_longestSent) / double(frequency.QuadPart) - start; };
        const auto handledAt = [&](double start) {
            return double(g_longestHandled) / double(frequency.QuadPart) - start;
        };
        std::vector<Handled> handledFirst, handledAgain;
        double startFirst = 0, startAgain = 0, doneAtFirst = 0, doneAtAgain = 0;
        OvkNThumbStages stages;
        StageSnapshot stagesFirst, stagesAgain;
        int threads = 1;
        OvkXThumbnailServer::Start(folder.File(name + "-cache").c_str(), 10000);
        g_longestWait = 0;
        g_probeQuit = 0;
        {
            TimedGrid grid;
            grid.SetThumbFeather(0);
            if (!grid.CreateGrid(CWnd::FromHandle(parent), 4660, FALSE))
                bench::Fail("grid window");
            grid.SetBCTThumbSize(0, 0);
            grid.InitBCTThumb();
            // CORVANE_BENCH_ONE_READ=0: each JPEG read for its values and its
            // picture apart (the worker's other route, for comparison).
            char oneRead[8] = "";
            if (GetEnvironmentVariableA("CORVANE_BENCH_ONE_READ", oneRead, sizeof oneRead) > 0 && atoi(oneRead) == 0)
                grid.GetThumbThread()->m_bOneRead = 0;
            printf("  JPEGs read %s\n",
                   grid.GetThumbThread()->m_bOneRead != 0 ? "once" : "for values and picture apart");
            SetDecoders(grid);
            threads = 1 + grid.GetThumbThread()->GetDecoderCount();
            printf("  one worker and %d decoding threads; each JPEG opened %s; reports %s\n",
                   grid.GetThumbThread()->GetDecoderCount(),
                   grid.GetThumbThread()->m_bOneOpening != 0 ? "once" : "twice (check, read)",
                   grid.GetThumbThread()->GetReportsInBatches() ? "in batches" : "one a thumbnail");
            grid.GetThumbThread()->SetStageTimes(&stages);
            grid.MoveWindow(0, 0, client.right, client.bottom, TRUE);
            // The walk alone before the probe starts, so that its wait is not counted.
            const double walkFirst = WalkAlone(photos);
            HANDLE probe = CreateThread(nullptr, 0, ProbeThread, parent, 0, nullptr);

            const double cpu0 = ThreadSeconds(grid.GetThumbThread()->GetThreadHandle());
            grid.Trace(true);
            if (watchLocks)
                WatchLocks(grid);
            OvkZLockWatch::Reset();
            poolFirst = TakePoolBlocks();
            double t0 = bench::Now();
            grid.TimedSetFolderInfo(photos.c_str());
            listedFirst = bench::Now() - t0;
            partsFirst = grid.parts;
            partsFirst.walkAlone = walkFirst;
            if (grid.GetFileCount() != kPictures)
                bench::Fail("the folder's listing");
            if (!WaitForItems(grid, 0, kPictures - 1, 3600))
                bench::Fail("the first opening did not end");
            first = bench::Now() - t0;
            poolFirstEnd = TakePoolBlocks();
            locksFirst = TakeLockTimes();
            busy = (ThreadSeconds(grid.GetThumbThread()->GetThreadHandle()) - cpu0) / first;
            CheckThumbnails(grid);
            stagesFirst = TakeStages(&stages);
            longestFirst = g_longestWait;
            longestAtFirst = postedAt(t0);
            doneAtFirst = handledAt(t0);
            startFirst = t0;
            handledFirst.swap(grid.handled);
            printf("  first opening %.3f s\n", first);
            fflush(stdout);

            const double walkAgain = WalkAlone(photos);
            Pump();
            g_longestWait = 0;
            grid.Trace(true);
            t0 = bench::Now();
            grid.TimedSetFolderInfo(photos.c_str());
            listedAgain = bench::Now() - t0;
            partsAgain = grid.parts;
            partsAgain.walkAlone = walkAgain;
            int top = -1, bottom = -1;
            (void)grid.GetVisibleRange(&top, &bottom);
            if (top < 0 || !WaitForItems(grid, top, bottom, 600))
                bench::Fail("the first page from the cache");
            againPage = bench::Now() - t0;
            if (!WaitForItems(grid, 0, kPictures - 1, 600))
                bench::Fail("the second opening did not end");
            again = bench::Now() - t0;
            locksAgain = TakeLockTimes();
            OvkZLockWatch::Clear();
            CheckThumbnails(grid);
            stagesAgain = TakeStages(&stages);
            longestAgain = g_longestWait;
            longestAtAgain = postedAt(t0);
            doneAtAgain = handledAt(t0);
            startAgain = t0;
            grid.Trace(false);
            handledAgain.swap(grid.handled);
            g_probeQuit = 1;
            WaitForSingleObject(probe, INFINITE);
            CloseHandle(probe);
            grid.DestroyWindow();
        }
        const auto printProbeRun = [&]() {
            printf("  the first opening of the probe run %.3f s; %s\n", first,
                   PoolUse(poolFirst, poolFirstEnd).c_str());
            printf("  worker busy share %.2f, longest probe wait %.0f ms (goal < 100 ms), posted at %.3f s;"
                   " the listing call %.3f s\n",
                   busy, longestFirst * 1000, longestAtFirst, listedFirst);
            PrintLongestWait(handledFirst, startFirst, longestAtFirst, doneAtFirst);
            printf("  opened again from the cache: first page %.3f s (goal < 1 s), whole folder %.3f s (goal < 3 s),"
                   " longest probe wait %.0f ms, posted at %.3f s; the listing call %.3f s\n",
                   againPage, again, longestAgain * 1000, longestAtAgain, listedAgain);
            PrintLongestWait(handledAgain, startAgain, longestAtAgain, doneAtAgain);
            PrintParts("the first listing call", partsFirst);
            PrintParts("the listing call again", partsAgain);
            PrintStages("the first opening's stages", stagesFirst, WindowTimes(handledFirst), first, threads);
            PrintStages("the opening from the cache, its stages", stagesAgain, WindowTimes(handledAgain), again,
                        threads);
            if (watchLocks) {
                PrintLockTimes("the first opening", locksFirst);
                PrintLockTimes("the opening from the cache", locksAgain);
            }
        };
        const std::string what = std::to_string(kPictures) + " JPEGs of 4000 x 3000 " +
                                 (exifThumbnails ? "with 160 x 120 Exif thumbnails" : "without Exif thumbnails");
        if (probeRunOnly) {
            printf("a role-0 grid (80-pixel cells) over %s, the probe run only (load %s)\n", what.c_str(),
                   bench::Load().c_str());
            printProbeRun();
            return;
        }
        // The first opening again, alternately with the peers: each run a
        // new grid over an empty cache of its own.
        const auto firstOpening = [&]() {
            const std::string runCache = folder.File("cache" + std::to_string(++run));
            OvkXThumbnailServer::Start(runCache.c_str(), 10000);
            CBCT_ThumbnailWnd grid;
            OpenGrid(grid, parent, client);
            const PoolBlocks before = TakePoolBlocks();
            const double t0 = bench::Now();
            grid.SetFolderInfo(photos.c_str(), 0);
            if (grid.GetFileCount() != kPictures)
                bench::Fail("the folder's listing");
            if (!WaitForItems(grid, 0, kPictures - 1, 3600))
                bench::Fail("the first opening did not end");
            const double seconds = bench::Now() - t0;
            printf("    ours %.3f s: %s\n", seconds, PoolUse(before, TakePoolBlocks()).c_str());
            CheckThumbnails(grid);
            grid.DestroyWindow();
            return seconds;
        };
        // A peer's run over the photos; with an output folder, it must hold a
        // thumbnail of every picture; without (djpeg, whose pictures are
        // dropped), its decode of the first picture must have the eighth size.
        // The peers' commands go through the helper, so that no process is
        // started from this one between our timed runs. The output folder is
        // made before the clock and emptied after the check, so that only an
        // empty folder's making comes between the rest and the peer's run.
        const auto peer = [&root, &helper](const std::string& output, const std::string& command) {
            return [&root, &helper, output, command]() {
                const std::string out = root + "/" + output;
                if (!output.empty() && helper.Run("mkdir -p '" + out + "'") != 0)
                    bench::Fail("the peer's folder");
                const double seconds = helper.Time("cd '" + root + "/photos' && " + command);
                std::string made;
                if (!output.empty() && (helper.Run("ls '" + out + "' | wc -l", &made) != 0 ||
                                        atoi(made.c_str()) != kPictures || helper.Run("rm -rf '" + out + "'") != 0))
                    bench::Fail("the peer's thumbnails");
                if (output.empty() &&
                    (helper.Run("djpeg -scale 1/8 '" + root + "/photos/IMG_0.JPG' | identify -format '%w %h' -",
                                &made) != 0 ||
                     made.compare(0, 7, "500 375") != 0))
                    bench::Fail("djpeg's picture");
                return seconds;
            };
        };
        std::vector<bench::Side> peers = {
            {"vipsthumbnail on every core",
             peer("vipsall", bench::OnEveryCore("ls *.JPG", "vipsthumbnail -s 80x80 -o '" + root + "/vipsall/%s.jpg'",
                                                kPictures))},
            {"vipsthumbnail, one process",
             peer("vipsone", "vipsthumbnail -s 80x80 -o '" + root + "/vipsone/%s.jpg' *.JPG")}};
        if (!exifThumbnails)
            peers.push_back({"djpeg -scale 1/8",
                             peer("", "for f in *.JPG; do djpeg -scale 1/8 \"$f\" >/dev/null || exit 1; done")});
        const std::vector<bench::Comparison> c = bench::AlternateRested({"ours", firstOpening}, peers,
                                                                        bench::RestSeconds(kRest));

        printf("a role-0 grid (80-pixel cells) over %s\n", what.c_str());
        const std::string title = "  first opening, every thumbnail made (" + std::to_string(kPictures) + " pictures)";
        if (exifThumbnails) {
            // The goal of a first visit: a fifth of the all-cores peer's time.
            // What differs is the route, as with cameras' pictures: ours reads
            // the Exif thumbnail each picture carries, vipsthumbnail (which
            // has no use for it) decodes every picture at its reduced size.
            const std::string differs = "; ours reads each picture's Exif thumbnail and keeps it, vipsthumbnail"
                                        " decodes the picture reduced and writes a JPEG of each";
            bench::Report(title + differs, "ours", "vipsthumbnail on every core", c[0], 0.2);
            bench::Report(title, "ours", "vipsthumbnail, one process", c[1], 0);
        } else {
            bench::Report(title + "; both decode every picture reduced (ours writes the cache, vipsthumbnail a JPEG"
                                  " of each)",
                          "ours", "vipsthumbnail on every core", c[0], 0);
            bench::Report(title, "ours", "vipsthumbnail, one process", c[1], 0);
            bench::Report(title + "; ours on the worker and its decoders, djpeg one process", "ours",
                          "djpeg -scale 1/8", c[2], 1.5);
        }
        printProbeRun();
    };
    if (doCamera)
        runFolder("camera", true);
    if (doPlain)
        runFolder("plain", false);
    DestroyWindow(parent);
    return 0;
}
