// The browse window on 2,000 JPEGs made by ImageMagick (warm disk cache, the
// folder last written an hour ago), with the imaging library started as a
// real start does: the listing of the folder in the display pane's grid,
// timed from the call that makes the window to the grid drawn with every
// file, the rest of the start-up, each switch of view, and the size line
// beside `du -b` on the same folder. A probe message is posted every 50 ms
// throughout and the longest wait for its answer is printed (the making of
// the window counts as one wait). The listing is a first visit and is timed
// once; the switches go round five times (median and range of each); the
// size line and `du -b` run alternately (at least five pairs), each run's
// total checked against the other's.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_OvkInterface.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "TestSupport.h"

namespace {
namespace browse_frame_bench {

class BenchApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
    // The status as the application keeps it across a switch: the new one
    // and the one it left.
    void SetStatus(int previous, int status)
    {
        m_nLastBrowseStatus = previous;
        m_nBrowseStatus = status;
    }
};
BenchApp g_app;

// CORVANE_BENCH_PICTURES sets another count (a quicker run).
int kFiles = 2000;
const UINT kProbe = WM_APP + 77;
double g_probeSent = 0, g_probeWorst = 0;

// Dispatches one message at a time until the condition holds (or 30 s),
// posting the probe to the thread every 50 ms and recording how long each
// one waited. The condition is tested after every message: the workers'
// notices keep the queue busy, so waiting for it to empty would time them.
template <class Done> bool PumpUntil(Done done)
{
    const double start = bench::Now();
    while (!done()) {
        const double now = bench::Now();
        if (now - start > 30)
            return false;
        if (g_probeSent == 0 && now - start >= 0.05) {
            g_probeSent = now;
            ::PostThreadMessageA(::GetCurrentThreadId(), kProbe, 0, 0);
        }
        MSG msg;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            continue;
        }
        if (msg.message == kProbe && msg.hwnd == nullptr) {
            const double waited = bench::Now() - g_probeSent;
            if (waited > g_probeWorst)
                g_probeWorst = waited;
            g_probeSent = 0;
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return true;
}

}  // namespace browse_frame_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace browse_frame_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    char count[32] = "";
    if (GetEnvironmentVariableA("CORVANE_BENCH_PICTURES", count, sizeof count) > 0 && atoi(count) > 1)
        kFiles = atoi(count);
    corvane_test::TempFolder folder;
    // The image host with the readers, writers and thumbnail cache a real
    // start installs: the grids' workers make every thumbnail as they would.
    CBCT_OvkInterface imaging;
    if (!imaging.Init())
        bench::Fail("the imaging library does not start");
    const std::string unix = corvane_test::UnixPath(folder.Path());
    if (bench::RunCommand("cd '" + unix + "' && convert -size 320x240 plasma:fractal -quality 85 p.jpg && " +
                          "for i in $(seq 1 " + std::to_string(kFiles - 1) + "); do cp p.jpg p$i.jpg; done") != 0)
        bench::Fail("ImageMagick did not make the pictures");
    // A folder that was written an hour ago, as a folder opened for browsing
    // usually is (warm in the disk cache all the same).
    bench::RunCommand("cat '" + unix + "'/*.jpg > /dev/null && touch -d '1 hour ago' '" + unix + "'");

    g_app.m_strLastDir = folder.Path().c_str();
    // From the call that makes the window: the panes made inside it list
    // the folder too.
    double t0 = bench::Now();
    if (!g_app.CreateBrowseFrameWnd())
        bench::Fail("no browse frame");
    const double made = bench::Now() - t0;
    // The interface thread answers nothing before the call returns: a probe
    // posted as it began waits at least that long. The probes after it are
    // recorded apart.
    g_probeWorst = 0;
    CBrowseFrame* frame = DYNAMIC_DOWNCAST(CBrowseFrame, g_app.GetBrowseWnd());
    // Listed: the display pane's grid holds every file and has drawn them
    // (nothing of it is waiting to be painted).
    if (!PumpUntil([&]() {
            CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
            return grid != nullptr && grid->GetSafeHwnd() != nullptr && grid->GetFileCount() == kFiles &&
                   grid->IsWindowVisible() && !::GetUpdateRect(grid->GetSafeHwnd(), nullptr, FALSE);
        }))
        bench::Fail("the folder was not listed");
    const double listed = bench::Now() - t0;
    printf("listing %d files: %.3f s from making the window, of it %.3f s inside the call (goal under 1 s: %s)\n",
           kFiles, listed, made, bench::Verdict(listed < 1.0));
    // The rest of the start-up queued behind the listing (the other panes'
    // set-up, the folder tree showing the folder) before the switches.
    if (!PumpUntil([&]() {
            CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(frame->GetAppView());
            return view != nullptr && view->GetFileTree().m_strCurrentPath.CompareNoCase(folder.Path().c_str()) == 0;
        }))
        bench::Fail("the folder tree did not show the folder");
    printf("start-up done (the folder tree shows the folder): %.3f s from making the window\n", bench::Now() - t0);

    int previous = g_app.GetBrowseStatus(0);
    const int statuses[] = {2, 4, 1, 0x101, 1};
    bench::Series switches[5];
    for (int round = 0; round < bench::kPairs; ++round)
        for (int k = 0; k < 5; ++k) {
            const int status = statuses[k];
            t0 = bench::Now();
            g_app.SetStatus(previous, status);
            previous = status;
            frame->ChangeStatus(status);
            PumpUntil([]() { return true; });
            switches[k].Add(bench::Now() - t0);
        }
    for (int k = 0; k < 5; ++k) {
        char title[80];
        snprintf(title, sizeof title, "switch to 0x%x, step %d of the round (goal under 0.3 s: %s)", statuses[k], k + 1,
                 bench::Verdict(switches[k].Median() < 0.3));
        bench::ReportAlone(title, "ours", switches[k]);
    }

    CStringArray paths;
    for (int i = 0; i < kFiles; ++i)
        paths.Add(
            CString((folder.Path() + (i == 0 ? std::string("\\p.jpg") : "\\p" + std::to_string(i) + ".jpg")).c_str()));
    std::string du;
    bench::RunCommand("du -b -c '" + unix + "'/*.jpg | tail -n 1 | cut -f1", &du);
    const ULONGLONG expected = std::stoull(du);
    const bench::Comparison sizes = bench::Alternate(
        [&]() {
            const double t = bench::Now();
            const ULONGLONG total = CBCT_View::SumFileSizes(paths);
            const double seconds = bench::Now() - t;
            if (total != expected)
                bench::Fail("the size line differs from du -b");
            return seconds;
        },
        [&]() {
            const double seconds = bench::TimeCommand(
                "{ du -b -c '" + unix + "'/*.jpg | tail -n 1 | cut -f1 > '" + unix + "/du.txt'; }", 1);
            std::string total;
            if (seconds < 0 || bench::RunCommand("cat '" + unix + "/du.txt'", &total) != 0 ||
                std::stoull(total) != expected)
                bench::Fail("du -b");
            return seconds;
        });
    bench::Report("size line of " + std::to_string(kFiles) + " files", "ours", "du -b", sizes, 2.0);
    const double longest = std::max(made, g_probeWorst);
    printf("longest probe wait: %.0f ms (goal under 100 ms: %s); after the making call %.0f ms\n", longest * 1000,
           bench::Verdict(longest < 0.1), g_probeWorst * 1000);
    frame->DestroyWindow();
    imaging.Exit();
    return 0;
}
