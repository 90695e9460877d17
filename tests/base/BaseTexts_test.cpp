// The progress dialog of each kind, running and finished, opened as the
// program opens it: each label that belongs has words from the text library
// (no placeholder "Text <number>") and each text fits its control. Pictures
// go to shots/texts_progress_*.png.
#include "BaseRes.h"
#include "CBCT_ProgressDlg.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

namespace {

void Look(HWND window, const std::string& name)
{
    ASSERT_NE(window, nullptr) << name;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    corvane_test::PumpUntil([] { return false; }, 100);
    corvane_test::SaveWindowPng(window, "texts_" + name);
    for (const std::string& p : corvane_test::WindowTextProblems(window, name))
        ADD_FAILURE() << p;
}

}  // namespace

TEST(BaseTexts, ProgressDialogOfEveryKind)
{
    CORVANE_REQUIRE_DISPLAY();
    for (int type = 0; type <= 3; ++type) {
        auto* dialog = new CBCT_ProgressDlg;  // deletes itself with its window
        dialog->SetDlgType(type);
        dialog->SetProgressMax(10);
        dialog->SetCountMax(10);
        ASSERT_TRUE(dialog->Create(IDD_BCT_PROGRESS, nullptr));
        dialog->ShowWindow(SW_SHOW);
        dialog->SetCountPos(3);
        const std::string name = "progress_" + std::to_string(type);
        Look(dialog->GetSafeHwnd(), name);
        if (type == 0) {
            // The card import's window stays open, finished, with its
            // folder button.
            dialog->EndDisp();
            Look(dialog->GetSafeHwnd(), name + "_finished");
        }
        dialog->DestroyWindow();
    }
    // The walk of the program's templates: this is the framework base's one.
    const std::vector<int> mine = corvane_test::TemplatesWalkedBy("base");
    EXPECT_EQ(mine, std::vector<int>{IDD_BCT_PROGRESS});
}
