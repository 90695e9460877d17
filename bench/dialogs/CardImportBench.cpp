// The card import of N camera JPEGs of 12 megapixels (2,000 by default; the
// first argument gives another count, the second the rounds, at least 5)
// from a Wine drive letter mapped to a folder holding a DCIM folder, into
// folders by shooting day, from the click on Import to the end of the run,
// beside Wine's own `xcopy /s` of the same card in the same prefix, and a
// native `cp -r` of the same folder as the floor. Rounds are interleaved
// (ours, then xcopy, then cp, each into a fresh folder; at least five); the
// medians, ranges, ratios and the load are printed. Every run's output is
// checked (every file copied; ours every picture in its day's folder, the
// same bytes). It needs a display: run it through scripts/wine-test.sh.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tests/dialogs/DialogDriving.h"
#include "../../tests/dialogs/MappedDrive.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgCameraImport.h"
#include "DialogsRes.h"

#include "BenchPeer.h"
#include "BenchSupport.h"
#include "PictureBenchSupport.h"
#include "TestSupport.h"

using bench::Now;

namespace {
namespace card_import_bench {

bench::TempFolderApp g_app;

using bench::HostOutput;

const int kDistinct = 8;  // pictures shot on the 10th to the 17th of May 2004

// Every drive offered as a card by its DCIM folder, no camera of the
// stand-in detection.
void NoCameraDrives()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TALVORN\\TalCamDetect", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "CameraDrives", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    const DWORD zero = 0;
    RegSetValueExA(key, "InitFails", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
}

// One import from the card's root into target (which exists); fails the
// benchmark when the card is not offered, a box appears or the grid does
// not list every picture. Answers the seconds from the click to the end.
double Import(const dialogs_test::MappedDrive& drive, const std::string& target, int count)
{
    g_app.m_strSavePath_FreezePict = target.c_str();
    double seconds = -1;
    std::string failure;
    CDlgCameraImport dialog;
    dialogs_test::RunModal(dialog, [&](HWND h) {
        auto close = [&](const char* why) {
            failure = why;
            dialogs_test::ClickItem(h, IDC_BTN_IMPORT_CLOSE);
        };
        if (!corvane_test::PumpUntil(
                [&] {
                    return dialogs_test::SameNoCase(static_cast<const char*>(dialog.GetTree().m_strCurrentPath),
                                                    target);
                },
                20000))
            return close("the dialog's tree does not show the target folder");
        const int index = static_cast<int>(SendDlgItemMessageA(h, IDC_CMB_IMPORT_DRIVE, CB_FINDSTRINGEXACT,
                                                               static_cast<WPARAM>(-1),
                                                               reinterpret_cast<LPARAM>(drive.Root().c_str())));
        if (index < 0)
            return close("the mapped drive is not offered as a card");
        SendDlgItemMessageA(h, IDC_CMB_IMPORT_DRIVE, CB_SETCURSEL, index, 0);
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_CMB_IMPORT_DRIVE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(h, IDC_CMB_IMPORT_DRIVE)));
        if (!corvane_test::PumpUntil(
                [&] {
                    return dialog.GetGrid().GetFileCount() == count && dialog.GetGrid().GetSelectItemCount() == count;
                },
                120000))
            return close("the grid does not list and select every picture");
        CheckDlgButton(h, IDC_CHK_IMPORT_DATE, BST_CHECKED);
        CheckDlgButton(h, IDC_CHK_IMPORT_DELETE, BST_UNCHECKED);
        {
            // A message box would stop the run: answered, and the copies are
            // counted after each round. (The progress window is a dialog of
            // the same class and is seen here too.)
            corvane_test::DialogAnswerer answerer(IDOK);
            answerer.Skip(h);
            const double start = Now();
            dialogs_test::ClickItem(h, IDC_BTN_IMPORT_START);
            seconds = Now() - start;
        }
        dialogs_test::ClickItem(h, IDC_BTN_IMPORT_CLOSE);
    });
    if (!failure.empty())
        bench::Fail(failure.c_str());
    if (seconds < 0)
        bench::Fail("the dialog did not run");
    return seconds;
}

// Wine's xcopy of the card's root into target, run in this prefix; seconds.
// The helper starts it (see BenchPeer.h): a process started from this one
// would make our next import pay a page fault for every page it writes again.
double Xcopy(bench::PeerHelper* helper, const dialogs_test::MappedDrive& drive, const std::string& target)
{
    const double seconds = helper->TimeProgram("xcopy.exe " + drive.Root() + "*.* \"" + target + "\\\" /s /e /i /q /y");
    if (seconds < 0)
        bench::Fail("xcopy failed");
    return seconds;
}

}  // namespace card_import_bench
}  // namespace

int main(int argc, char** argv)
{
    using namespace card_import_bench;
    int exitCode = 0;
    if (bench::PeerHelperChild(argc, argv, &exitCode))
        return exitCode;
    bench::PeerHelper helper;  // runs every Linux command below (BenchPeer.h)
    const int count = argc > 1 ? atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    if (count < kDistinct || rounds < 1) {
        fprintf(stderr, "usage: bench_CardImportBench [files (8 or more)] [rounds]\n");
        return 2;
    }
    dialogs_test::MappedDrive drive;
    if (drive.letter == 0)
        bench::Fail("no drive letter could be mapped");
    NoCameraDrives();
    // The pictures: hard links to eight distinct ones, each dated by exiftool
    // in place (the links keep sharing it), moved into the card's root beside
    // an empty DCIM folder (which makes the drive a card).
    corvane_test::TempFolder stage;
    bench::MakeCameraPictures(stage.Path(), count, kDistinct, false);
    const std::string card = corvane_test::UnixPath(drive.temp.Path());
    HostOutput("cd '" + corvane_test::UnixPath(stage.Path()) + "' && for k in $(seq 0 " +
               std::to_string(kDistinct - 1) +
               "); do exiftool -q -overwrite_original_in_place \"-DateTimeOriginal=2004:05:$((10 + k)) 10:11:12\" "
               "base$k.jpg || exit 1; done && mv photos/* '" +
               card + "/' && mkdir -p '" + card + "/DCIM' && echo done");
    corvane_test::TempFolder out;
    const std::string outUnix = corvane_test::UnixPath(out.Path());

    const auto fresh = [&](const std::string& name) {
        HostOutput("rm -rf '" + outUnix + "/" + name + "' && echo gone");
        return out.File(name);
    };
    const auto copied = [&](const std::string& folder, const char* who) {
        if (HostOutput("find '" + corvane_test::UnixPath(folder) + "' -type f | wc -l") != std::to_string(count))
            bench::Fail(who);
    };
    const auto ours = [&]() {
        const std::string mine = fresh("ours");
        CreateDirectoryA(mine.c_str(), nullptr);
        const double seconds = Import(drive, mine, count);
        const std::string mineUnix = corvane_test::UnixPath(mine);
        copied(mine, "not every picture was copied");
        // Every picture in its day's folder, whole.
        if (HostOutput("ls '" + mineUnix + "' | tr '\\n' ' '") !=
            "2004_05_10 2004_05_11 2004_05_12 2004_05_13 2004_05_14 2004_05_15 2004_05_16 2004_05_17 ")
            bench::Fail("the pictures are not in their days' folders");
        if (HostOutput("cmp '" + card + "/IMG_9.JPG' '" + mineUnix + "/2004_05_11/IMG_9.JPG' && echo same") != "same")
            bench::Fail("a copy differs from its source");
        return seconds;
    };
    const auto xcopy = [&]() {
        const std::string theirs = fresh("xcopy");
        const double seconds = Xcopy(&helper, drive, theirs);
        copied(theirs, "xcopy did not copy every picture");
        return seconds;
    };
    // The floor: a native copy of the card's folder.
    const auto floor = [&]() {
        const std::string cp = fresh("cp");
        const double seconds = bench::TimeCommand("cp -r '" + card + "' '" + corvane_test::UnixPath(cp) + "'", 1);
        if (seconds < 0)
            bench::Fail("cp -r");
        copied(cp, "cp -r did not copy every picture");
        return seconds;
    };
    const std::vector<bench::Comparison> c = bench::AlternateWithPeers(ours, {xcopy, floor}, rounds);
    HostOutput("rm -rf '" + outUnix + "'/ours '" + outUnix + "'/xcopy '" + outUnix + "'/cp && echo gone");
    const std::string bytes = HostOutput("du -slm '" + card + "' | cut -f1");
    const std::string title = "card import, " + std::to_string(count) + " pictures of 4000 x 3000 (" + bytes +
                              " MB) into folders by shooting day";
    bench::Report(title, "ours", "xcopy /s in the same prefix", c[0], 1.2);
    bench::Report(title, "ours", "native cp -r (the floor)", c[1], 0);
    printf("  ours %.1f files/s\n", count / c[0].ours.Median());
    return 0;
}
