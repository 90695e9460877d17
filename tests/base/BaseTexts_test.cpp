// The progress dialog of each kind, running and finished, driven as a job
// drives it (count and bar set after each step, its messages dispatched):
// each label that belongs has words from the text library (no placeholder
// "Text <number>"), each text fits its control, and the bar shows the share
// of the steps done. Pictures go to shots/texts_progress_*.png.
#include "BaseRes.h"
#include "CBCT_ProgressDlg.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {
namespace base_texts_test {

const int kProgressBar = 2557;

// One step of a job: count and bar, then the dialog's pending messages.
void Step(CBCT_ProgressDlg* dialog, int done)
{
    dialog->SetCountPos(done);
    dialog->SetProgressPos(done);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// The share of the bar's inside drawn in the bar colour, along its middle
// row (its frame left out).
double FilledShare(HWND bar)
{
    const corvane_test::WindowPicture picture = corvane_test::CaptureWindow(bar);
    if (picture.width < 8 || picture.height < 4)
        return -1;
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const unsigned colour = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
    int filled = 0;
    const int y = picture.height / 2;
    for (int x = 2; x < picture.width - 2; ++x)
        filled += picture.At(x, y) == colour ? 1 : 0;
    return static_cast<double>(filled) / (picture.width - 4);
}

}  // namespace base_texts_test
}  // namespace

TEST(BaseTexts, ProgressDialogOfEveryKind)
{
    using namespace base_texts_test;
    CORVANE_REQUIRE_DISPLAY();
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        auto* dialog = new CBCT_ProgressDlg;  // deletes itself with its window
        dialog->SetDlgType(type);
        dialog->SetProgressMax(10);
        dialog->SetCountMax(10);
        ASSERT_TRUE(dialog->Create(IDD_BCT_PROGRESS, nullptr));
        dialog->ShowWindow(SW_SHOW);
        HWND window = dialog->GetSafeHwnd();
        HWND bar = ::GetDlgItem(window, kProgressBar);
        for (int done = 1; done <= 3; ++done)
            Step(dialog, done);
        const std::string name = "progress_" + std::to_string(type);
        corvane_test::TextWalk::Look(window, IDD_BCT_PROGRESS, name);
        EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 3);
        EXPECT_NEAR(FilledShare(bar), 0.3, 0.08);
        for (int done = 4; done <= 10; ++done)
            Step(dialog, done);
        EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 10);
        if (type == 0) {
            // The card import's window stays open, finished, its bar full,
            // with its folder button.
            dialog->EndDisp();
            corvane_test::TextWalk::Look(window, IDD_BCT_PROGRESS, name + "_finished");
            EXPECT_NEAR(FilledShare(bar), 1.0, 0.05);
            char count[64] = "";
            ::GetDlgItemTextA(window, 2558, count, sizeof count);
            EXPECT_STREQ(count, "10 / 10");
            dialog->DestroyWindow();
        } else {
            // The other kinds close themselves at the end.
            dialog->EndDisp();
            corvane_test::PumpUntil([&] { return !::IsWindow(window); }, 2000);
            EXPECT_FALSE(::IsWindow(window));
        }
    }
    corvane_test::TextWalk::ExpectEveryTemplateOf("base");
}
