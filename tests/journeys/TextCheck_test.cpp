// The texts' fit check across processes, as the journeys use it on the
// program: a dialog of another process (this program started as a child
// that shows a dialog of the framework's templates, in the template's font)
// is judged as the same check judges it in its own process: the one button
// whose text is too long for it is named, and nothing else.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogsRes.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

namespace {
namespace text_check_test {

const char kCaption[] = "Corvane cross-process text check";
const char kOutput[] = "CORVANE_TEXT_CHECK_OUT";
const char kCut[] = "Cancel every change made to the comment";

INT_PTR CALLBACK ChildDialog(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_CLOSE) {
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

}  // namespace text_check_test
}  // namespace

// The child: the comment dialog with words on its labels and buttons, the
// Cancel button's too long; its own check's lines written to the file the
// parent names, then the caption that tells the parent it is ready; it ends
// when the dialog is closed.
TEST(TextCheckChild, DISABLED_ShowsADialogWithACutButton)
{
    using namespace text_check_test;
    char output[MAX_PATH] = "";
    ASSERT_GT(GetEnvironmentVariableA(kOutput, output, sizeof(output)), 0u);
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_APP_COMMENT), nullptr,
                                     ChildDialog, 0);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_ST_COMMENT, "Comment:");
    SetDlgItemTextA(dialog, IDC_ST_WARNING, "Up to 255 characters");
    SetDlgItemTextA(dialog, IDC_BTN_HELP, "Help");
    SetDlgItemTextA(dialog, IDOK, "OK");
    SetDlgItemTextA(dialog, IDCANCEL, kCut);
    SetWindowTextA(dialog, "Corvane text check starting");
    ShowWindow(dialog, SW_SHOWNORMAL);
    corvane_test::PumpUntil([] { return false; }, 100);
    const std::string lines = Lines(corvane_test::WindowTextProblems(dialog, "dialog"));
    ASSERT_TRUE(corvane_test::WriteWholeFile(output, lines.data(), lines.size()));
    SetWindowTextA(dialog, kCaption);
    MSG msg;
    const ULONGLONG start = GetTickCount64();
    while (IsWindow(dialog) && GetTickCount64() - start < 120000) {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0)
            continue;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
}

TEST(TextCheck, JudgesADialogOfAnotherProcessAsItsOwnProcessDoes)
{
    using namespace text_check_test;
    corvane_test::TempFolder folder;
    const std::string output = folder.Path() + "\\own.txt";
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(corvane_test::StartChildTest("TextCheckChild.DISABLED_ShowsADialogWithACutButton",
                                             {std::string(kOutput) + "=" + output}, &child));
    HWND dialog = nullptr;
    const ULONGLONG start = GetTickCount64();
    while ((dialog = FindWindowA(nullptr, kCaption)) == nullptr && GetTickCount64() - start < 60000 &&
           WaitForSingleObject(child.hProcess, 50) == WAIT_TIMEOUT) {
    }
    std::vector<std::string> across;
    std::string own;
    if (dialog != nullptr) {
        across = corvane_test::WindowTextProblems(dialog, "dialog");
        std::vector<uint8_t> bytes;
        if (corvane_test::ReadWholeFile(output, &bytes))
            own.assign(bytes.begin(), bytes.end());
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_NE(dialog, nullptr) << "the child showed no dialog";
    // The long Cancel text and nothing else, as the child's own check finds
    // (the measures may differ: under Wine another process's fonts are
    // measured in the narrower of their candidates).
    ASSERT_EQ(across.size(), 1u) << Lines(across);
    EXPECT_NE(across[0].find("dialog: Button 2 is cut"), std::string::npos) << across[0];
    EXPECT_NE(across[0].find(kCut), std::string::npos) << across[0];
    EXPECT_EQ(own.substr(0, own.find(" (needs")), across[0].substr(0, across[0].find(" (needs"))) << own;
    EXPECT_EQ(std::count(own.begin(), own.end(), '\n'), 1) << own;
}
