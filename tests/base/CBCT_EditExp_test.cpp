/*
 * Checks which typed characters CBCT_EditExp lets into its text: digits, a single decimal point
 * and a sign at the start. EditHost builds a real parent window with the edit as its child, and
 * Type drives one keystroke through the message path and returns the text that results. The last
 * test calls AcceptsChar directly, with selections outside the text. Each test checks for a
 * display and calls TestApp before it creates windows.
 */
#include <gtest/gtest.h>

#include <string>

#include "BaseTestApp.h"
#include "CBCT_SmallCtrls.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_edit_exp_test {

// A parent that hands its edit's notifications back to it.
struct EditHost {
    CWnd parent;
    CBCT_EditExp edit;
    EditHost()
    {
        parent.CreateEx(0, nullptr, "edit host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr, nullptr);
        edit.CreateEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(5, 5, 200, 30), &parent, 101);
    }
    // Destroying the parent also destroys the child edit's window, while both CWnd members are
    // still alive.
    ~EditHost() { parent.DestroyWindow(); }
    // SendMessage returns only after the edit has handled the character, so the text can be read
    // straight away. Equal start and end place a caret: "12" at 2..2 with '3' gives "123".
    std::string Type(const char* initial, int start, int end, UINT ch)
    {
        edit.SetWindowText(initial);
        edit.SendMessage(EM_SETSEL, start, end);
        edit.SendMessage(WM_CHAR, ch, 1);
        CString text;
        edit.GetWindowText(text);
        return static_cast<const char*>(text);
    }
};

}  // namespace cbct_edit_exp_test
}  // namespace

TEST(CBCT_EditExp, CharactersOfASignedNumber)
{
    using namespace cbct_edit_exp_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    EditHost host;
    struct Case {
        const char* text;
        int start, end;
        UINT ch;
        const char* expected;
    };
    const Case
        kCases[] =
            {
                {"12", 2, 2, '3', "123"},  {"12", 2, 2, 'a', "12"},
                {"12", 2, 2, 'Z', "12"},   {"12", 2, 2, ',', "12"},
                {"12", 2, 2, '.', "12."},  {"1.5", 3, 3, '.', "1.5"},
                {"1.5", 0, 3, '.', "1.5"},                           // the whole text selected: still no second point
                {"12", 0, 0, '-', "-12"},  {"12", 1, 1, '-', "12"},  // a sign only at the start
                {"12", 2, 2, '+', "12"},   {"-12", 0, 0, '+', "+-12"},  // only the same sign is refused
                {"-12", 0, 0, '-', "-12"}, {"12", 2, 2, VK_BACK, "1"},
                {"12", 2, 2, 0x16, "12"},  // Ctrl+V typed as a character
                {"12", 2, 2, 0x03, "12"},  // Ctrl+C
                {"12", 2, 2, 0xE9, "12"},  // a letter above 127
            };
    for (const Case& c : kCases)
        EXPECT_EQ(host.Type(c.text, c.start, c.end, c.ch), c.expected)
            << "'" << c.text << "' sel " << c.start << ".." << c.end << " char " << c.ch;
}

TEST(CBCT_EditExp, EveryControlCharacterButBackspaceIsDropped)
{
    using namespace cbct_edit_exp_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    EditHost host;
    for (UINT ch = 0; ch < 0x20; ++ch) {
        // Backspace (8) lies inside the loop's range but does edit: at 3..3 it would turn "4.2"
        // into "4.".
        if (ch == VK_BACK)
            continue;
        EXPECT_EQ(host.Type("4.2", 3, 3, ch), "4.2") << "char " << ch;
        // A dropped character must not delete the selected text either.
        EXPECT_EQ(host.Type("4.2", 0, 3, ch), "4.2") << "char " << ch << " over a selection";
    }
    EXPECT_EQ(host.Type("", 0, 0, 0x7F), "");
}

TEST(CBCT_EditExp, StaleSelectionBeyondTheTextIsClamped)
{
    using namespace cbct_edit_exp_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    EditHost host;
    host.edit.SetWindowText("7");
    // A selection past the end of the remembered text reads nothing beyond it.
    EXPECT_TRUE(host.edit.AcceptsChar('1', 5, 9));
    EXPECT_TRUE(host.edit.AcceptsChar('.', 5, 9));
    // Position 9 is clamped to the end of "7", not its start, so the sign is refused.
    EXPECT_FALSE(host.edit.AcceptsChar('-', 9, 9));
    // A negative start counts as the start of the text, where a sign may stand.
    EXPECT_TRUE(host.edit.AcceptsChar('-', -3, 9));
}
