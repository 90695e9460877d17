// The application's printer: the system's default printer taken once and
// kept by the application, handed to print dialogs, and a device context
// made from it.
#include "afx.h"
#include "afxprintdlg.h"

#include <gtest/gtest.h>

#include <string>

#include "FilePrinter.h"
#include "TestSupport.h"

namespace {
namespace afx_print_dialog_test {

class PrinterApp : public CWinApp {
public:
    PrinterApp() : CWinApp("Printer test") { }
};

}  // namespace afx_print_dialog_test
}  // namespace

TEST(CPrintDialog, DefaultsOfTheApplicationAreTheDefaultPrinterKeptOnce)
{
    using namespace afx_print_dialog_test;
    corvane_test::TempFolder folder;
    corvane_test::FilePrinter printer(folder.File("defaults.ps"));
    if (!printer.ready)
        GTEST_SKIP() << printer.why;
    PrinterApp app;
    EXPECT_FALSE(app.GetPrinterDeviceDefaults(nullptr));
    CPrintDialog dialog(FALSE);
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&dialog.m_pd));
    // The application's own blocks, the same on every call.
    EXPECT_EQ(dialog.m_pd.hDevNames, app.m_hDevNames);
    EXPECT_EQ(dialog.m_pd.hDevMode, app.m_hDevMode);
    EXPECT_EQ(std::string(dialog.GetDeviceName()), printer.Name());
    EXPECT_FALSE(dialog.GetDriverName().IsEmpty());
    CPrintDialog again(TRUE);
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&again.m_pd));
    EXPECT_EQ(again.m_pd.hDevNames, dialog.m_pd.hDevNames);
    // The printer's context is a real one of the printer (A4 at 300 dpi).
    HDC dc = dialog.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    DeleteDC(dc);
    // A dialog's own defaults are its own blocks, freed with it.
    CPrintDialog own(FALSE);
    ASSERT_TRUE(own.GetDefaults());
    EXPECT_NE(own.m_pd.hDevNames, app.m_hDevNames);
    EXPECT_EQ(std::string(own.GetDeviceName()), printer.Name());
    EXPECT_GE(own.GetCopies(), 1);
}

TEST(CPrintDialog, BrokenPrinterNamesReadAsNone)
{
    CPrintDialog dialog(FALSE);
    // Offsets past the block's end are not followed.
    HGLOBAL names = GlobalAlloc(GMEM_MOVEABLE, sizeof(DEVNAMES) + 4);
    ASSERT_NE(names, nullptr);
    DEVNAMES* header = static_cast<DEVNAMES*>(GlobalLock(names));
    header->wDriverOffset = 4000;
    header->wDeviceOffset = sizeof(DEVNAMES);
    header->wOutputOffset = 2;
    memcpy(reinterpret_cast<char*>(header) + sizeof(DEVNAMES), "abcd", 4);  // no terminator
    GlobalUnlock(names);
    dialog.TakePrinter(nullptr, names);
    EXPECT_TRUE(dialog.GetDriverName().IsEmpty());
    EXPECT_TRUE(dialog.GetDeviceName().IsEmpty());
    EXPECT_TRUE(dialog.GetPortName().IsEmpty());
    EXPECT_EQ(dialog.CreatePrinterDC(), nullptr);
}
