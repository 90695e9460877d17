// Opening the print dialog over N selected camera JPEGs of 12 megapixels
// (500 by default; the first argument gives another count): every picture
// read and reduced into 350 x 350 on workers, one per core, against the
// same opening on one thread (which must give the same pictures) and
// against `mogrify -thumbnail 350x350` on copies of the same files with all
// cores (writing to another, emptied folder), the three in turn (at least five
// rounds). Every run's output is checked: each opening's pictures against
// the first one-thread opening's, mogrify's thumbnail count and the width of
// one. Prints the medians, ranges, ratios and the load; the goal is within
// 1.5 times mogrify.
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "CBCT_PrintText.h"
#include "CDlgAppPrint.h"
#include "OvkEImageServer.h"
#include "OvkEStartup.h"
#include "PrintRes.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {
namespace print_dialog_open_bench {

// A printer for the layout: A4 at 600 pixels per inch.
class BenchPrinter : public CBCT_PrinterAccess {
public:
    BenchPrinter()
    {
        m_devmode.dmSize = sizeof m_devmode;
        m_devmode.dmOrientation = DMORIENT_LANDSCAPE;
        m_devmode.dmCopies = 1;
        CBCT_PrinterAccess::Set(this);
    }
    ~BenchPrinter() override { CBCT_PrinterAccess::Set(nullptr); }
    BOOL GetDefaults(CString* device, CString* port, DEVMODEA** mode) override
    {
        if (device)
            *device = "Bench Printer";
        if (port)
            *port = "FILE:";
        if (mode)
            *mode = &m_devmode;
        return TRUE;
    }
    int QueryCopyLimit(const CString&, const CString&) override { return 0; }
    BOOL CreatePrinterDC(CDC* dc, int) override { return dc->CreateCompatibleDC(nullptr); }
    CBCT_PrintMetrics Metrics(CDC*) override
    {
        CBCT_PrintMetrics m;
        m.physicalWidth = 7016;
        m.physicalHeight = 4960;
        m.physicalOffsetX = m.physicalOffsetY = 100;
        m.horzRes = 6816;
        m.vertRes = 4760;
        m.logPixelsX = m.logPixelsY = 600;
        return m;
    }

private:
    DEVMODEA m_devmode{};
};

// Opens the dialog over the paths; answers the seconds and keeps the pictures.
double Open(const std::vector<std::string>& paths, int threads, std::vector<std::vector<BYTE>>* pictures)
{
    CDlgAppPrint dialog(static_cast<CWnd*>(nullptr));
    for (const std::string& p : paths)
        dialog.m_aSelectedPaths.Add(p.c_str());
    dialog.m_nReadThreads = threads;
    const double start = Now();
    if (!dialog.Create(IDD_APP_PRINT, nullptr))
        bench::Fail("creating the dialog");
    const double seconds = Now() - start;
    if (dialog.m_aImages.GetSize() != static_cast<INT_PTR>(paths.size())) {
        fprintf(stderr, "read %d of %d\n", static_cast<int>(dialog.m_aImages.GetSize()),
                static_cast<int>(paths.size()));
        bench::Fail("a picture was not read");
    }
    pictures->clear();
    for (INT_PTR k = 0; k < dialog.m_aImages.GetSize(); ++k) {
        const auto* picture = static_cast<const CBCT_PrintPicture*>(dialog.m_aImages[k]);
        if (picture->Width() != 350 || picture->Height() != 262)
            bench::Fail("a picture was not reduced into 350 x 350 with its shape");
        pictures->push_back(picture->pixels);
    }
    dialog.DestroyWindow();
    return seconds;
}

}  // namespace print_dialog_open_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace print_dialog_open_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int count = argc > 1 ? atoi(argv[1]) : 500;
    if (count < 1) {
        fprintf(stderr, "usage: bench_PrintDialogOpenBench [files]\n");
        return 2;
    }
    corvane_test::TempFolder folder;
    bench::MakeCameraPictures(folder.Path(), count, 8, false);
    // The engine reads the pictures as the application's would.
    if (OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr) != kOvkOk)
        bench::Fail("starting the image engine");
    BenchPrinter printer;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "photos\\IMG_%d.JPG", i);
        paths.push_back(folder.File(name));
    }
    std::vector<std::vector<BYTE>> reference, pictures;
    (void)Open(paths, 1, &reference);
    const auto opening = [&](int threads) {
        return [&, threads]() {
            const double seconds = Open(paths, threads, &pictures);
            if (pictures != reference)
                bench::Fail("an opening's pictures differ from one thread's");
            return seconds;
        };
    };
    // mogrify writes its thumbnails into another folder: the files stay.
    const std::string photos = corvane_test::UnixPath(folder.File("photos"));
    const std::string out = corvane_test::UnixPath(folder.File("thumbs"));
    const auto mogrify = [&]() {
        bench::HostOutput("rm -rf '" + out + "' && mkdir '" + out + "'");
        const double seconds = bench::TimeCommand(
            "mogrify -path '" + out + "' -thumbnail 350x350 '" + photos + "'/*.JPG", 1);
        if (seconds < 0 || bench::HostOutput("ls '" + out + "' | wc -l") != std::to_string(count) ||
            bench::HostOutput("identify -format %w '" + out + "/IMG_0.JPG'") != "350")
            bench::Fail("mogrify");
        return seconds;
    };
    const std::vector<bench::Comparison> c = bench::AlternateWithPeers(opening(0), {mogrify, opening(1)});
    (void)OvkETalvorn_Shutdown();
    const std::string title = "print dialog opening, " + std::to_string(count) + " pictures of 4000 x 3000";
    bench::Report(title, "workers", "mogrify -thumbnail 350x350", c[0], 1.5);
    bench::Report(title, "workers", "one thread", c[1], 0);
    return 0;
}
