// The image window on a 24-megapixel picture (6,000 x 4,000) in a
// 1,600 x 1,000 window: a fit, every zoom step and a 2,000-pixel scroll,
// beside ImageMagick's -sample of the same picture to the window's size (the
// fit and the peer alternately, at least five pairs; the steps and scrolls
// repeated, medians, ranges and the load printed). Every run's result is
// checked (ours the drawn size or position, the peer's output's size); the
// process's peak working set
// is printed after each part (no step copies the picture: the display copy
// shares the buffer's tiles, so the peak stays near one picture).
#include <windows.h>
#include <psapi.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "TestSupport.h"

namespace {
namespace image_window_bench {

class BenchApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
};
BenchApp g_app;

const int kWidth = 6000, kHeight = 4000;

double PeakMiB()
{
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c.PeakWorkingSetSize / (1024.0 * 1024.0);
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

OvkYTccb* MakePicture()
{
    OvkYTccb* b = OvkXTccbHost::GetDefaultSection()->CreateTccb(4, nullptr, 0);
    // Written in bands of 256 rows.
    std::vector<uint32_t> band(size_t(kWidth) * 256);
    for (int top = 0; top < kHeight; top += 256) {
        const int rows = top + 256 <= kHeight ? 256 : kHeight - top;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < kWidth; ++x)
                band[size_t(y) * kWidth + x] = uint32_t(x & 255) | uint32_t((top + y) & 255) << 8 | 0xFF000000u;
        if (b->WriteRect(OvkZRect(0, top, kWidth, top + rows), OvkZRect(0, 0, kWidth, rows), band.data(),
                         OvkZArraySize(kWidth, rows)) != kOvkOk)
            bench::Fail("cannot write the picture");
    }
    return b;
}

}  // namespace image_window_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace image_window_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    corvane_test::TempFolder swap;
    if (OvkXTccbHost::Init(512 << 20, 512u << 20, 0, swap.Path().c_str(), 0, true, 1u << 30) != kOvkOk)
        bench::Fail("the image host does not start");
    OvkYTccb* picture = MakePicture();
    printf("picture %d x %d made, peak %.0f MiB\n", kWidth, kHeight, PeakMiB());

    RECT r = {0, 0, 1600, 1000};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    CWnd frame;
    frame.CreateEx(0, nullptr, "image window bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                   r.right - r.left, r.bottom - r.top, nullptr, nullptr);
    CAppImageWnd window;
    window.SetImageNum(4);
    window.EnableBCTScrollBar(1);
    if (!window.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1600, 1000), &frame, 1))
        bench::Fail("no image window");
    Pump();

    // Fit: 0.25, drawn 1,500 x 1,000, alternately with ImageMagick on the
    // same picture size sampled to the window.
    const std::string folder = corvane_test::UnixPath(swap.Path());
    if (bench::RunCommand("cd '" + folder + "' && convert -size 6000x4000 gradient: -depth 8 in.ppm") != 0)
        bench::Fail("ImageMagick's picture");
    const bench::Comparison fit = bench::Alternate(
        [&]() {
            // Each fit starts from an empty window, as the first does.
            window.LoadTccbImage(nullptr, 1.0);
            Pump();
            const double t0 = bench::Now();
            window.LoadTccbImage(picture, 1.0);
            window.UpdateWindow();
            GdiFlush();
            const double seconds = bench::Now() - t0;
            const OvkZRect fitted = window.GetLayerTotalRect();
            if (fitted.right - fitted.left != 1500 || fitted.bottom - fitted.top != 1000)
                bench::Fail("the fit is not 1,500 x 1,000");
            Pump();
            return seconds;
        },
        [&]() {
            const double seconds = bench::TimeCommand(
                "cd '" + folder + "' && rm -f out.ppm && convert in.ppm -sample 1600x1000 out.ppm", 1);
            std::string size;
            if (seconds < 0 || bench::RunCommand("identify -format '%w %h' '" + folder + "/out.ppm'", &size) != 0 ||
                size.compare(0, 9, "1500 1000") != 0)
                bench::Fail("ImageMagick's -sample");
            return seconds;
        });
    bench::Report("fit of 6,000 x 4,000 into 1,600 x 1,000", "ours", "convert -sample", fit, 0);
    printf("  peak %.0f MiB\n", PeakMiB());
    double t0 = 0;

    // Every step up from the smallest, down from the largest and up again:
    // a step is timed coming from either neighbour, and the scroll bars
    // come (step 10 up: the first step wider than the window) and go twice.
    bench::Series steps;
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < kBCT_ZoomStepCount; ++i) {
            const int step = pass != 1 ? i : kBCT_ZoomStepCount - 1 - i;
            t0 = bench::Now();
            window.ZoomPicture(step, CPoint(-1, -1), 0);
            window.UpdateWindow();
            GdiFlush();
            const double t = bench::Now() - t0;
            if (window.GetZoomStep() != step)
                bench::Fail("a step did not take");
            steps.Add(t);
            printf("%s step %2d (%.2f): %.1f ms\n", pass != 1 ? "up  " : "down", step, CAppImageWnd::StepZoom(step),
                   t * 1000);
            Pump();
        }
    }
    bench::ReportAlone("every zoom step, three passes", "ours", steps);
    printf("  slowest step / fit %.2f, peak %.0f MiB\n", steps.High() / fit.ours.Median(), PeakMiB());

    // The scroll: 2,000 pixels left, then back, and so on.
    window.DisplayReal();
    int direction = -1;
    const bench::Spread scroll = bench::Repeat([&]() {
        const int before = window.GetLayerTotalRect().left;
        const double t = bench::Now();
        window.MoveImage(CPoint(2000 * direction, 0));
        window.UpdateWindow();
        GdiFlush();
        const double seconds = bench::Now() - t;
        if (window.GetLayerTotalRect().left != before + 2000 * direction)
            bench::Fail("the scroll did not move 2,000 pixels");
        direction = -direction;
        Pump();
        return seconds;
    });
    bench::ReportAlone("2,000-pixel scroll at 1:1", "ours", scroll);
    printf("  peak %.0f MiB\n", PeakMiB());
    window.DestroyWindow();
    frame.DestroyWindow();
    (void)picture->GetSection()->DeleteTccb(picture);
    (void)OvkXTccbHost::Exit();
    return 0;
}
