/*
 * Drives the progress dialog through real window messages and checks what Cancel, the folder
 * button and the end of the job do for each dialog type. Open sets the dialog up and shows it, and
 * EndLog plays the window that is told about the end. Closing is checked after Pump has let
 * waiting messages run. The type decides the count text, the place of the Cancel button and
 * whether the dialog closes by itself.
 */
#include "CBCT_ProgressDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "BaseTestApp.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_progress_dlg_test {

// The window told about the end: records the 0x491 values in order.
class EndLog : public CWnd {
public:
    std::vector<int> values;

protected:
    afx_msg LRESULT OnEnd(WPARAM wParam, LPARAM)
    {
        // wParam carries the value, and keeping each one in turn lets the tests check their order
        // as well as their number.
        values.push_back(static_cast<int>(wParam));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EndLog, CWnd)
ON_MESSAGE(WM_BCT_PROGRESS_END, OnEnd)
END_MESSAGE_MAP()

CBCT_ProgressDlg* Open(int type, int progressMax, int countMax, CWnd* told)
{
    auto* dialog = new CBCT_ProgressDlg;  // deletes itself with its window
    // Type, maxima and the window to tell are set before Create, so they are in place while the
    // window is being built.
    dialog->SetDlgType(type);
    dialog->SetProgressMax(progressMax);
    dialog->SetCountMax(countMax);
    dialog->SetParentWnd(told);
    if (!dialog->Create(IDD_BCT_PROGRESS, nullptr)) {
        delete dialog;
        return nullptr;
    }
    dialog->ShowWindow(SW_SHOW);
    return dialog;
}

std::string TextOf(HWND dialog, int id)
{
    char text[256] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

// The condition is never true, so messages are handled until the limit of 30 is reached. Without
// this a close that is still waiting in the queue would not show in the IsWindow checks.
void Pump()
{
    corvane_test::PumpUntil([] { return false; }, 30);
}

}  // namespace cbct_progress_dlg_test
}  // namespace

// While the job runs, Cancel only sets the flag that GetCancel answers. The window stays and
// nobody is told, so the job itself has to look at the flag and stop.
TEST(CBCT_ProgressDlg, CancelDuringTheJobOnlyAsks)
{
    using namespace cbct_progress_dlg_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    EndLog told;
    told.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr);
    CBCT_ProgressDlg* dialog = Open(1, 10, 10, &told);
    ASSERT_NE(dialog, nullptr);
    // The handle is kept because the dialog object is gone once its window closes. After that only
    // IsWindow(hwnd) may be asked, and the pointer must not be used.
    HWND hwnd = dialog->GetSafeHwnd();
    dialog->SetCountPos(3);
    dialog->SetProgressPos(3);
    EXPECT_FALSE(dialog->GetCancel());
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, IDCANCEL)));
    Pump();
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(dialog->GetCancel());
    EXPECT_TRUE(told.values.empty());
    // Type 1 closes itself at the end and tells the window.
    dialog->EndDisp();
    Pump();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(told.values, std::vector<int>({0}));
    told.DestroyWindow();
}

// Type 0 stays open after EndDisp and only then shows its folder button. Pressing that button
// closes the dialog.
TEST(CBCT_ProgressDlg, FolderButtonAfterTheEndOfAConversion)
{
    using namespace cbct_progress_dlg_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    EndLog told;
    told.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr);
    CBCT_ProgressDlg* dialog = Open(0, 100, 4, &told);
    ASSERT_NE(dialog, nullptr);
    HWND hwnd = dialog->GetSafeHwnd();
    HWND folder = ::GetDlgItem(hwnd, IDC_BCT_PROGRESS_FOLDER);
    EXPECT_FALSE(::IsWindowVisible(folder));
    dialog->SetCountPos(2);
    EXPECT_EQ(TextOf(hwnd, IDC_BCT_PROGRESS_COUNT), "2 / 4");
    // The Cancel button of type 0 stays where the template puts it.
    RECT cancel;
    ::GetWindowRect(::GetDlgItem(hwnd, IDCANCEL), &cancel);
    RECT client;
    ::GetClientRect(hwnd, &client);
    POINT p = {cancel.left, cancel.top};
    ::ScreenToClient(hwnd, &p);
    // The button's left edge lies in the right half of the dialog, unlike type 2, which centres
    // it.
    EXPECT_GT(p.x, client.right / 2);

    dialog->SetProgressPos(100);
    dialog->SetCountPos(4);
    corvane_test::SaveWindowPng(hwnd, "progress_dialog_running");
    dialog->EndDisp();
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(::IsWindowVisible(folder));
    corvane_test::SaveWindowPng(hwnd, "progress_dialog_finished");
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BCT_PROGRESS_FOLDER, BN_CLICKED), reinterpret_cast<LPARAM>(folder));
    Pump();
    EXPECT_FALSE(::IsWindow(hwnd));
    // The folder button sends 1 first, and then comes the 0 that the self-closing dialog of the
    // test above also sent.
    EXPECT_EQ(told.values, std::vector<int>({1, 0}));
    told.DestroyWindow();
}

// Type 2 shows the count as a percentage and needs no maximum, while type 3 shows it against its
// maximum.
TEST(CBCT_ProgressDlg, CountTextsAndCentredCancelByType)
{
    using namespace cbct_progress_dlg_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    CBCT_ProgressDlg* dialog = Open(2, 100, 0, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND hwnd = dialog->GetSafeHwnd();
    dialog->SetCountPos(42);
    EXPECT_EQ(TextOf(hwnd, IDC_BCT_PROGRESS_COUNT), "42 %");
    RECT cancel;
    ::GetWindowRect(::GetDlgItem(hwnd, IDCANCEL), &cancel);
    ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&cancel), 2);
    RECT client;
    ::GetClientRect(hwnd, &client);
    // Left plus right is twice the button's centre, so it is compared with the full client width.
    // The 1 allows for rounding: a button 75 wide in a width of 300 lies at 112 to 187, and 299 is
    // one off.
    EXPECT_LE(std::abs((cancel.left + cancel.right) - client.right), 1);
    // Without a window to tell, Cancel closes at once and sets no flag.
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    Pump();
    EXPECT_FALSE(::IsWindow(hwnd));

    dialog = Open(3, 10, 9, nullptr);
    ASSERT_NE(dialog, nullptr);
    dialog->SetCountPos(5);
    EXPECT_EQ(TextOf(dialog->GetSafeHwnd(), IDC_BCT_PROGRESS_COUNT), "5 / 9");
    dialog->EndDisp();  // types 1 to 3 close at the end
    Pump();
}

TEST(CBCT_ProgressDlg, MaximumAbove65535FillsOnlyAtTheEnd)
{
    using namespace cbct_progress_dlg_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    EndLog told;
    told.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr);
    CBCT_ProgressDlg* dialog = Open(0, 70000, 70000, &told);
    ASSERT_NE(dialog, nullptr);
    HWND bar = ::GetDlgItem(dialog->GetSafeHwnd(), IDC_BCT_PROGRESS_BAR);
    // The limits are read through the structure because it holds them as full 32-bit numbers.
    PBRANGE range = {};
    ::SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 70000);
    dialog->SetProgressPos(35000);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), 35000);
    // The share of the middle row drawn in the bar's colour.
    auto filled = [bar] {
        // Counts the highlight-coloured pixels in the middle row and divides by the width. An
        // empty picture answers 0 instead of dividing by zero.
        corvane_test::WindowPicture picture = corvane_test::CaptureWindow(bar);
        COLORREF c = ::GetSysColor(COLOR_HIGHLIGHT);
        unsigned want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        int count = 0;
        for (int x = 0; x < picture.width; ++x)
            count += picture.At(x, picture.height / 2) == want;
        return picture.width ? static_cast<double>(count) / picture.width : 0.0;
    };
    double half = filled();
    // 35000 of 70000 is one half. The bounds are wide because pixels of the bar that are not in
    // its fill colour, such as a border, also count towards the width.
    EXPECT_GT(half, 0.3);
    EXPECT_LT(half, 0.6);  // cut to 16 bits the range was 4,464 and the bar full
    dialog->SetProgressPos(70000);
    EXPECT_GT(filled(), 0.85);
    // Type 0 does not close at its end, so a Cancel click closes it before the window it tells is
    // destroyed.
    dialog->EndDisp();
    ::SendMessageA(dialog->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    Pump();
    told.DestroyWindow();
}
