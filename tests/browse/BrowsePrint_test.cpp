// Print from the browse window: the print dialog takes the selection of the
// grid that commands act on, and Print hands the job to the browse form view
// as a window, which prints it on a real spooled printer (Wine's PostScript
// driver writing into a file) and enables the dialog again.
#include "BrowseFrameFixture.h"

#include "CBCT_ApplicationView.h"
#include "CDlgAppCol.h"
#include "CDlgAppPrint.h"
#include "FilePrinter.h"
#include "PrintRes.h"

namespace {
namespace browse_print_test {

class BrowsePrintTest : public BrowseFrameTest { };

TEST_F(BrowsePrintTest, TheDialogTakesTheGridSelectionAndTheFormViewPrintsIt)
{
    const std::string output = folder->File("printed.ps");
    corvane_test::FilePrinter printer(output);
    if (!printer.ready)
        GTEST_SKIP() << "no file printer in this Wine prefix: " << printer.why;
    Status(0x201, 1);
    CStringArray all, chosen;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        const std::string path = folder->File(name);
        WriteJpeg(path);
        all.Add(path.c_str());
    }
    chosen.Add(all[0]);
    chosen.Add(all[2]);
    CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
    grid->AddFiles(&all, 1);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return grid->GetFileCount() >= 3; }));
    // The first and the third: the selection, not the whole folder, goes.
    grid->SelectIndex(0, 1);
    grid->SelectRange(2, 2, TRUE, 0);
    {
        CStringArray selected;
        grid->GetSelectedFiles(&selected);
        ASSERT_EQ(selected.GetSize(), 2);
    }
    // State 1 without collections: the display pane's grid is the one.
    ASSERT_EQ(TestApp().GetDefaultThumbWnd(), grid);
    CBCT_View* view = dynamic_cast<CBCT_View*>(TestApp().GetBCTView());
    ASSERT_NE(view, nullptr);

    CDlgAppPrint dialog(frame);
    ASSERT_TRUE(dialog.Create(IDD_APP_PRINT, frame));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    ASSERT_EQ(dialog.m_aPaths.GetSize(), 2);
    EXPECT_EQ(dialog.m_aPaths[0].CompareNoCase(chosen[0]), 0);
    EXPECT_EQ(dialog.m_aPaths[1].CompareNoCase(chosen[1]), 0);

    // P prints as the Print button does, through the form view's command.
    ::DeleteFileA(output.c_str());
    dialog.SendMessage(WM_PRINT_SHORTCUT, 'P', 0);
    EXPECT_GE(view->m_nPagesPrinted, 1);
    EXPECT_EQ(view->m_nPicturesRead, 2);
    ASSERT_EQ(view->m_aPrintPaths.GetSize(), 2);
    EXPECT_EQ(view->m_aPrintPaths[1].CompareNoCase(chosen[1]), 0);
    EXPECT_TRUE(::IsWindowEnabled(dialog.GetSafeHwnd())) << "the view's command enables the dialog again";
    EXPECT_TRUE(::IsWindow(dialog.GetSafeHwnd())) << "the dialog stays open";
    // The spooler hands the file over at the end of the document.
    corvane_test::PumpUntil([&] { return corvane_test::PathExists(output); }, 5000);
    std::vector<uint8_t> printed;
    ASSERT_TRUE(corvane_test::ReadWholeFile(output, &printed));
    const std::string text(printed.begin(), printed.end());
    EXPECT_EQ(text.rfind("%!PS", 0), 0u);
    EXPECT_NE(text.find("showpage"), std::string::npos);
    dialog.DestroyWindow();
}

}  // namespace browse_print_test
}  // namespace
