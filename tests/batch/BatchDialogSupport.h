#ifndef CORVANE_BATCHDIALOGSUPPORT_H
#define CORVANE_BATCHDIALOGSUPPORT_H
// Driving the rule dialogs from a test: the body runs inside the dialog's
// modal loop and ends it; controls are changed the way a user's input
// changes them (with their notifications).
#include "BatchTestApp.h"
#include "CBCT_Calc.h"
#include "CBCT_NameRule.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace batch_test {

// Runs a host command that must succeed; its output without the line
// breaks at its end.
inline std::string Host(const std::string& command)
{
    std::string output;
    EXPECT_EQ(corvane_test::RunHostCommand(command, &output), 0) << command << "\n" << output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// The names of the folder's files (sub-folders left out), sorted.
inline std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Listing(const corvane_test::TempFolder& folder)
{
    return Listing(folder.Path());
}

// Runs the dialog modally; the body gets its window once it shows.
inline INT_PTR RunDialog(CDialog& dialog, const std::function<void(HWND)>& body)
{
    corvane_test::RunLater(60, [&] { body(dialog.GetSafeHwnd()); });
    return CBCT_Calc::DoModal(&dialog);
}

// Shows the dialog (a modal dialog shows only once its queue runs empty),
// paints it with its controls and writes its picture.
inline std::string Shot(HWND dialog, const std::string& name)
{
    ShowWindow(dialog, SW_SHOW);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    corvane_test::PumpUntil([] { return false; }, 150);
    return corvane_test::SaveWindowPng(dialog, name);
}

inline void Command(HWND dialog, int id, int code)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline void SelectKind(HWND dialog, int comboId, int kind)
{
    SendDlgItemMessageA(dialog, comboId, CB_SETCURSEL, kind, 0);
    Command(dialog, comboId, CBN_SELCHANGE);
}

// An edit's text changes (EN_CHANGE follows by itself).
inline void Type(HWND dialog, int id, const char* text)
{
    SetDlgItemTextA(dialog, id, text);
}

inline std::string Text(HWND dialog, int id)
{
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

// Types a text into an editable combo box's field and leaves it.
inline void TypeInList(HWND dialog, int comboId, const char* text)
{
    SetDlgItemTextA(dialog, comboId, text);
    Command(dialog, comboId, CBN_KILLFOCUS);
}

inline int ListCount(HWND dialog, int id, bool combo)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
}

inline std::string ListText(HWND dialog, int id, int index, bool combo)
{
    char text[512] = "";
    SendDlgItemMessageA(dialog, id, combo ? CB_GETLBTEXT : LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

// Answers only message boxes (their message is the static control 0xFFFF,
// which no dialog under test has), never a dialog under test, which is of
// the same window class; records their messages.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer()
    {
        Self() = this;
        m_hook = SetWindowsHookExA(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    ~MessageBoxAnswerer()
    {
        UnhookWindowsHookEx(m_hook);
        Self() = nullptr;
    }
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    static MessageBoxAnswerer*& Self()
    {
        static MessageBoxAnswerer* self = nullptr;
        return self;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        MessageBoxAnswerer* self = Self();
        if (code == HCBT_ACTIVATE && self != nullptr) {
            HWND box = reinterpret_cast<HWND>(wParam);
            char text[256] = "";
            HWND message = GetDlgItem(box, 0xFFFF);
            // A box activated again before it closes (a busy machine) is
            // recorded and answered once.
            const bool seen = std::find(self->m_seen.begin(), self->m_seen.end(), box) != self->m_seen.end();
            char kind[16] = "";
            if (message != nullptr)
                GetClassNameA(message, kind, sizeof(kind));
            if (!seen && message != nullptr && _stricmp(kind, "Static") == 0 &&
                GetWindowTextA(message, text, sizeof(text)) > 0) {
                self->m_seen.push_back(box);
                self->m_texts.push_back(text);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        }
        return CallNextHookEx(self != nullptr ? self->m_hook : nullptr, code, wParam, lParam);
    }
    HHOOK m_hook = nullptr;
    std::vector<std::string> m_texts;
    std::vector<HWND> m_seen;  // boxes already answered
};

inline std::string Ini(const char* section, const char* key)
{
    char value[261] = "";
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof(value), CBCT_NameRule::SettingsFilePath());
    return value;
}

}  // namespace batch_test

#endif
