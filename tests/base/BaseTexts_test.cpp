// The progress dialog of each kind, running and finished, opened as the
// program opens it: each label that belongs has words from the text library
// (no placeholder "Text <number>") and each text fits its control. Pictures
// go to shots/texts_progress_*.png.
#include "BaseRes.h"
#include "CBCT_ProgressDlg.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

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
        corvane_test::TextWalk::Look(dialog->GetSafeHwnd(), IDD_BCT_PROGRESS, name);
        if (type == 0) {
            // The card import's window stays open, finished, with its
            // folder button.
            dialog->EndDisp();
            corvane_test::TextWalk::Look(dialog->GetSafeHwnd(), IDD_BCT_PROGRESS, name + "_finished");
        }
        dialog->DestroyWindow();
    }
    corvane_test::TextWalk::ExpectEveryTemplateOf("base");
}
