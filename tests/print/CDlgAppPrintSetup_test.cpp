// The print dialog's printer setup on a real printer: the S key opens the
// standard setup dialog for the default printer (Wine's PostScript driver
// writing into a file), and what is chosen there comes back into the print
// dialog, its record and the printer settings it keeps.
#include "CDlgAppPrint.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_PrinterAccess.h"
#include "FilePrinter.h"
#include "PrintDialogTestSupport.h"
#include "PrintRes.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <dlgs.h>
#include <winspool.h>

#include <string>

namespace {
namespace cdlg_app_print_setup_test {

TEST(CDlgAppPrintSetup, TheSKeyOpensThePrinterSetupAndTakesItsChoice)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder folder;
    corvane_test::FilePrinter printer(folder.File("printed.ps"));
    if (!printer.ready)
        GTEST_SKIP() << "no file printer in this Wine prefix: " << printer.why;
    print_test::EngineScope engine;
    CBCT_PrintLayoutData& record = CBCT_ApplicationApp::GetApp()->m_PrintLayoutData;
    record.SetDefault();
    // The spooler's access asks the new default printer afresh.
    CBCT_PrinterAccess spooler;
    CBCT_PrinterAccess* previous = CBCT_PrinterAccess::Set(&spooler);
    const std::string picture = folder.File("p.bmp");
    ASSERT_TRUE(print_test::WriteBmp(picture, 300, 200, 0x2060C0));

    CDlgAppPrint dialog(static_cast<CWnd*>(nullptr));
    dialog.m_aSelectedPaths.Add(picture.c_str());
    ASSERT_TRUE(dialog.Create(IDD_APP_PRINT, nullptr));
    const HWND hwnd = dialog.GetSafeHwnd();
    dialog.ShowWindow(SW_SHOW);
    corvane_test::PumpUntil([] { return false; }, 100);
    ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'O', 0);
    ASSERT_EQ(::IsDlgButtonChecked(hwnd, IDC_RD_PRINT_PORTRAIT), BST_CHECKED);

    // The setup dialog: landscape chosen, then OK.
    std::string device;
    bool landscapeOffered = false;
    {
        corvane_test::DialogAnswerer answerer(IDOK, [&](HWND setup) {
            char text[256] = "";
            ::GetDlgItemTextA(setup, cmb1, text, sizeof text);
            device = text;
            HWND landscape = ::GetDlgItem(setup, rad2);
            landscapeOffered = landscape != nullptr;
            if (landscape != nullptr)
                ::SendMessageA(landscape, BM_CLICK, 0, 0);
        });
        answerer.Skip(hwnd);
        ::SendMessageA(hwnd, WM_PRINT_SHORTCUT, 'S', 0);
        ASSERT_EQ(answerer.Captions().size(), 1u) << "one setup dialog, answered";
    }
    char name[256] = "";
    DWORD size = sizeof name;
    ASSERT_TRUE(::GetDefaultPrinterA(name, &size));
    EXPECT_EQ(device, std::string(name)) << "the setup dialog shows the default printer";
    ASSERT_TRUE(landscapeOffered);
    EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_RD_PRINT_LANDSCAPE), BST_CHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_RD_PRINT_PORTRAIT), BST_UNCHECKED);
    EXPECT_EQ(record.m_nOrientation, 1);
    DEVMODEA* kept = nullptr;
    ASSERT_TRUE(spooler.GetDefaults(nullptr, nullptr, &kept));
    EXPECT_EQ(kept->dmOrientation, DMORIENT_LANDSCAPE) << "the printer settings kept are the chosen ones";
    EXPECT_TRUE(::IsWindow(hwnd) && ::IsWindowEnabled(hwnd));

    dialog.DestroyWindow();
    CBCT_PrinterAccess::Set(previous);
}

}  // namespace cdlg_app_print_setup_test
}  // namespace
