#ifndef CORVANE_DIALOGDRIVING_H
#define CORVANE_DIALOGDRIVING_H
// Small helpers of the dialog tests: running a modal dialog with a body run
// from a timer inside its loop, reading and clicking controls, pictures.
#include "CBCT_Calc.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

// The benchmarks drive dialogs with these helpers too, without GoogleTest.
#if __has_include(<gtest/gtest.h>)
#include <gtest/gtest.h>
#define CORVANE_DIALOG_FAILED() (::testing::Test::HasFatalFailure())
#else
#define CORVANE_DIALOG_FAILED() false
#endif

#include <functional>
#include <string>

namespace dialogs_test {

inline INT_PTR RunModal(CDialog& dialog, const std::function<void(HWND)>& body)
{
    // A body left by a failed ASSERT_* has not closed the dialog: end it here,
    // so the failure is reported instead of the modal loop waiting for ever.
    corvane_test::RunLater(60, [&] {
        body(dialog.GetSafeHwnd());
        if (CORVANE_DIALOG_FAILED() && dialog.GetSafeHwnd() != nullptr && ::IsWindow(dialog.GetSafeHwnd()))
            dialog.EndDialog(-1);
    });
    return CBCT_Calc::DoModal(&dialog);
}

inline std::string ItemText(HWND dialog, int id)
{
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

inline void ClickItem(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline bool ItemVisible(HWND dialog, int id)
{
    return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

inline bool ItemEnabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

inline void Settle(DWORD ms = 100)
{
    corvane_test::PumpUntil([] { return false; }, ms);
}

inline std::string Shot(HWND window, const std::string& name)
{
    ShowWindow(window, SW_SHOW);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle(150);
    return corvane_test::SaveWindowPng(window, name);
}

inline bool SameNoCase(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

// A Windows path as a quoted Linux path for the host's shell commands.
inline std::string Q(const std::string& windowsPath)
{
    return "'" + corvane_test::UnixPath(windowsPath) + "'";
}

}  // namespace dialogs_test

#endif
