// The save-and-convert dialog over N camera JPEGs of 12 megapixels (200 by
// default; the first argument gives another count) saved as 8-bit TIFF into
// an empty folder, from the click on OK to the end of the run, beside
// `mogrify -format tif` of the same files with all cores (into another
// folder), the two alternately, each run into an emptied folder. Every run's
// output is checked (every TIFF there; ours 4000 x 3000 at 8 bits a sample)
// and the last runs' first pictures against each other (the same pixels
// within the rounding of two JPEG decoders). Prints both medians, ranges,
// the ratio and the load. It needs a display: run it through
// scripts/wine-test.sh.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../../tests/dialogs/DialogDriving.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgAppSaveAs.h"
#include "DialogsRes.h"
#include "OvkEStartup.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {
namespace save_convert_bench {

bench::TempFolderApp g_app;

using bench::HostOutput;

}  // namespace save_convert_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace save_convert_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int count = argc > 1 ? atoi(argv[1]) : 200;
    if (count < 1) {
        fprintf(stderr, "usage: bench_SaveConvertBench [files]\n");
        return 2;
    }
    corvane_test::TempFolder folder;
    bench::MakeCameraPictures(folder.Path(), count, 8, false);
    if (OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr) != kOvkOk)
        bench::Fail("starting the image engine");
    CStringArray paths;
    for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, "photos\\IMG_%d.JPG", i);
        paths.Add(folder.File(name).c_str());
    }
    const std::string ours = folder.File("ours");
    const std::string oursUnix = corvane_test::UnixPath(ours);
    const std::string photos = corvane_test::UnixPath(folder.File("photos"));
    const std::string out = corvane_test::UnixPath(folder.File("mogrify"));
    const std::string tiffs = "' | grep -c '\\.tif$'";
    CDlgAppSaveAs::SetSelectionForTest(&paths);
    const auto saveAs = [&]() {
        HostOutput("rm -rf '" + oursUnix + "' && mkdir '" + oursUnix + "'");
        double seconds = -1;
        CDlgAppSaveAs dialog;
        CStringArray opener;
        dialog.SetSaveFolder(ours.c_str());
        dialog.SetPathArray(&opener);
        dialogs_test::RunModal(dialog, [&](HWND h) {
            if (!corvane_test::PumpUntil(
                    [&] {
                        return dialogs_test::SameNoCase(static_cast<const char*>(dialog.GetTree().m_strCurrentPath),
                                                        ours);
                    },
                    10000))
                bench::Fail("the dialog's tree does not show the target folder");
            SendDlgItemMessageA(h, IDC_CMB_SAVEAS_FORMAT, CB_SETCURSEL, 3, 0);
            SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_CMB_SAVEAS_FORMAT, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(h, IDC_CMB_SAVEAS_FORMAT)));
            const double start = Now();
            dialogs_test::ClickItem(h, IDOK);
            seconds = Now() - start;
            if (IsWindow(h))
                dialogs_test::ClickItem(h, IDCANCEL);
        });
        if (seconds < 0)
            bench::Fail("the dialog did not run");
        if (HostOutput("ls '" + oursUnix + tiffs) != std::to_string(count))
            bench::Fail("not every picture was saved");
        if (HostOutput("identify -format '%m %w %h %z' '" + oursUnix + "/IMG_0.tif'") != "TIFF 4000 3000 8")
            bench::Fail("the output is not an 8-bit TIFF of 4000 x 3000");
        return seconds;
    };
    const auto mogrify = [&]() {
        HostOutput("rm -rf '" + out + "' && mkdir '" + out + "'");
        const double seconds = bench::TimeCommand("mogrify -path '" + out + "' -format tif '" + photos + "'/*.JPG", 1);
        if (seconds < 0 || HostOutput("ls '" + out + tiffs) != std::to_string(count))
            bench::Fail("mogrify");
        return seconds;
    };
    const bench::Comparison c = bench::Alternate(saveAs, mogrify);
    CDlgAppSaveAs::SetSelectionForTest(nullptr);
    // The same decoded pixels within the rounding of two JPEG decoders.
    const std::string difference = HostOutput("compare -metric PAE '" + oursUnix + "/IMG_0.tif' '" + out +
                                              "/IMG_0.tif' null: 2>&1 | cut -d' ' -f1");
    if (atof(difference.c_str()) > 2570)  // 4 % of 65535
        bench::Fail(("our TIFF's pixels differ from ImageMagick's: " + difference).c_str());
    (void)OvkETalvorn_Shutdown();
    bench::Report("save and convert, " + std::to_string(count) + " pictures of 4000 x 3000 to 8-bit TIFF", "ours",
                  "mogrify -format tif on all cores", c, 0);
    printf("  ours %.2f files/s\n", count / c.ours.Median());
    return 0;
}
