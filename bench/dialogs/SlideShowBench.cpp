// The slide show over 50 camera-sized JPEG pictures (24 megapixels, 6,000 x
// 4,000) in a 1,920 x 1,080 full-screen window: the preload of each slide
// (the step's file read), the time from a tick to the preloaded slide on
// screen, and whole steps, beside ImageMagick reading and resizing the same
// file to the screen size in the same run. Goals: a tick shows the
// preloaded slide in under 50 ms; the preload is no slower than ImageMagick
// and fits a 1-second interval. The preload and ImageMagick run
// alternately (ten pairs, each of ours another slide's file); the steps run
// over every slide; medians, ranges and the load are printed. Every slide is
// checked (its size, the path on screen), and every ImageMagick run's
// output (its size).
#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "BenchRepeat.h"
#include "BenchPeer.h"
#include "BenchSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppFullscreen.h"
#include "DialogsRes.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "TestSupport.h"

namespace {
namespace slide_show_bench {

const int kSlides = 50;
const int kWidth = 6000, kHeight = 4000;

class BenchApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return 2; }
    int PreInitInstance() override { return 1; }
};
BenchApp g_app;

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The list of slides, as the application view's grid gives them.
class ListSource : public CBCT_FullscreenSource {
public:
    explicit ListSource(const std::vector<std::string>& paths) : m_paths(paths) { }
    CString GetNextFullscreenFile(CBCT_FileData* record, int) override
    {
        if (++m_position >= static_cast<int>(m_paths.size()))
            return CString();
        record->SetPath(m_paths[m_position].c_str());
        return m_paths[m_position].c_str();
    }
    void StepBack() override { --m_position; }
    BOOL SelectFirstPicture() override { return FALSE; }
    BOOL SelectPrevPicture() override { return FALSE; }
    BOOL SelectNextPicture(int) override { return FALSE; }
    BOOL SelectLastPicture() override { return FALSE; }
    void DisplayImage(const CString&, CBCT_FileData*) override { }

private:
    std::vector<std::string> m_paths;
    int m_position = -1;
};

void CheckSize(OvkZTccb* buffer, const char* what)
{
    if (buffer == nullptr)
        bench::Fail(what);
    const OvkZRect r = buffer->GetRect();
    if (r.right - r.left != kWidth || r.bottom - r.top != kHeight)
        bench::Fail(what);
}

}  // namespace slide_show_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace slide_show_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    corvane_test::TempFolder folder;
    if (OvkXTccbHost::Init(512 << 20, 512u << 20, 0, folder.Path().c_str(), 0, true, 1u << 30) != kOvkOk)
        bench::Fail("the image host does not start");
    const std::string unix = corvane_test::UnixPath(folder.Path());
    std::string out;
    // One camera-like picture, copied: every slide is read from its own file.
    if (bench::RunCommand("cd '" + unix +
                              "' && convert -size 6000x4000 gradient:orange-navy -swirl 120 "
                              "-attenuate 0.3 +noise Gaussian -quality 92 s0.jpg && "
                              "for i in $(seq 1 49); do cp s0.jpg s$i.jpg; done",
                          &out) != 0) {
        printf("ImageMagick not available: %s\n", out.c_str());
        return 0;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < kSlides; ++i)
        paths.push_back(folder.File("s" + std::to_string(i) + ".jpg"));

    // The preload: the step's read of one slide, alternately with
    // ImageMagick reading and resizing a slide to the screen.
    int next = 0;
    const bench::Comparison preload = bench::Alternate(
        [&]() {
            const std::string& path = paths[next++ % kSlides];
            const double t0 = bench::Now();
            OvkZTccb* slide = CBCT_Calc::ReadImageFile(path.c_str(), 0, 0, -1, -1);
            const double t = bench::Now() - t0;
            CheckSize(slide, "a slide did not read at its size");
            CBCT_Calc::DeleteTccb(slide);
            return t;
        },
        [&]() {
            const double t = bench::TimeCommand(
                "cd '" + unix + "' && rm -f out.ppm && convert s0.jpg -resize 1920x1080 out.ppm", 1);
            std::string size;
            if (t < 0 || bench::RunCommand("identify -format '%w %h' '" + unix + "/out.ppm'", &size) != 0 ||
                size.compare(0, 9, "1620 1080") != 0)
                bench::Fail("ImageMagick's read and resize");
            return t;
        },
        10);
    bench::Report("preload of a slide", "ours", "convert -resize 1920x1080", preload, 1.0);

    // Whole steps through the window: each shows the slide preloaded by the
    // step before and reads the following one. The read is timed inside
    // the step through the window's reader; the rest is the show.
    static double readTime = 0;
    CDlgAppFullscreen::SetReaderForTest([](const CString& path) -> OvkZTccb* {
        const double t0 = bench::Now();
        OvkZTccb* slide = CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
        readTime = bench::Now() - t0;
        return slide;
    });
    ListSource source(paths);
    CDlgAppFullscreen* window = new CDlgAppFullscreen();  // deletes itself
    window->SetThumbFeather(0);
    window->SetSource(&source);
    if (!window->Create(IDD_APP_FULLSCREEN, nullptr))
        bench::Fail("no full-screen window");
    window->MoveWindow(0, 0, 1920, 1080);
    Pump();
    if (window->SetNextData() != 1 || window->GetNextSlide() == nullptr)
        bench::Fail("the first step preloaded nothing");
    bench::Series shows, steps;
    for (int i = 0; i + 1 < kSlides; ++i) {
        readTime = 0;
        const double t0 = bench::Now();
        if (window->SetNextData() != 1)
            bench::Fail("a step found no following slide");
        window->GetPictureWnd().UpdateWindow();
        GdiFlush();
        const double step = bench::Now() - t0;
        CheckSize(window->GetCurrentSlide(), "the slide on screen is not a whole picture");
        CheckSize(window->GetNextSlide(), "the following slide was not preloaded");
        if (std::string(window->GetFilePath()) != paths[i])
            bench::Fail("the slide on screen is not the preloaded one");
        shows.Add(step - readTime);
        steps.Add(step);
        Pump();
    }
    bench::ReportAlone(std::string("tick to picture on screen (goal under 50 ms: ") +
                           bench::Verdict(shows.Median() < 0.05) + ")",
                       "ours", shows);
    bench::ReportAlone(std::string("whole step, show and preload (goal under 1,000 ms: ") +
                           bench::Verdict(steps.Median() < 1.0) + ")",
                       "ours", steps);
    window->DestroyWindow();
    Pump();
    CDlgAppFullscreen::SetReaderForTest(nullptr);

    (void)OvkXTccbHost::Exit();
    return 0;
}
