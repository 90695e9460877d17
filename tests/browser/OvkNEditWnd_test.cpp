/*
 * Runs the file name edit of an owner window through its whole life: opened by SetFileName, then
 * closed by Return, Escape, Commit or a click outside. The owner is a plain window whose procedure
 * records each notification and click in globals that SetUp empties. A finished edit shows there
 * as two notifications, code 9 with the new name or null, then code 56. Message boxes are answered
 * from a timer, as Commit does not return while one is open.
 */
#include "OvkNEditWnd.h"

#include "OvkNThread.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
namespace ovkn_edit_wnd_test {

// The name is copied while the message is handled, so the record does not depend on how long the
// sender keeps its string.
struct Seen {
    UINT code;
    std::string name;  // "(null)" for lParam 0
};
std::vector<Seen> g_seen;
std::vector<POINT> g_clicks;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == OvkNGetNotifyMessage()) {
        g_seen.push_back({UINT(wParam), lParam != 0 ? reinterpret_cast<const char*>(lParam) : "(null)"});
        return 0;
    }
    if (message == WM_LBUTTONDOWN) {
        // The casts to short keep coordinates left of or above the window negative.
        g_clicks.push_back({short(LOWORD(lParam)), short(HIWORD(lParam))});
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Answers the first message box of the thread with the given button.
int g_answer = IDNO;
int g_boxes = 0;
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD)
{
    // "#32770" is the class of dialog boxes. The search covers the whole desktop, so the thread
    // check keeps this from answering another program's box.
    HWND box = FindWindowA("#32770", nullptr);
    if (box != nullptr && GetWindowThreadProcessId(box, nullptr) == GetCurrentThreadId()) {
        ++g_boxes;
        // A WM_COMMAND with the button's id works like pressing that button.
        PostMessageA(box, WM_COMMAND, g_answer, 0);
    }
}

class EditWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_clicks.clear();
        g_boxes = 0;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "OvkNEditWndTestOwner";
        // The class stays registered between tests, so later calls fail; the result is ignored
        // because the first registration still serves.
        RegisterClassA(&wc);
        m_owner = CreateWindowExA(0, wc.lpszClassName, "grid", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 300,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_owner, nullptr);
        ASSERT_TRUE(m_ownerWnd.Attach(m_owner));
        ASSERT_TRUE(m_edit.Create(0, 0, 100, 100, "", &m_ownerWnd, 4660));
        EXPECT_TRUE(m_edit.m_bCreated);
        EXPECT_FALSE(IsWindowVisible(m_edit.m_hWnd));
        EXPECT_NE(GetWindowLongA(m_edit.m_hWnd, GWL_STYLE) & WS_BORDER, 0);
    }
    void TearDown() override
    {
        m_edit.DestroyWindow();
        // Detached so that the wrapper's destructor does not destroy a window that is destroyed by
        // hand here.
        m_ownerWnd.Detach();
        DestroyWindow(m_owner);
    }
    BOOL Key(UINT key)
    {
        // Handed straight to PreTranslateMessage, where the edit handles its keys; TRUE means the
        // key was used up.
        MSG msg = {m_edit.m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
        return m_edit.PreTranslateMessage(&msg);
    }
    std::string Text()
    {
        CString text;
        m_edit.GetWindowText(text);
        return text.GetString();
    }
    void Type(const char* text) { SetWindowTextA(m_edit.m_hWnd, text); }
    // Runs Commit with a message box answered from a timer (bounded).
    BOOL CommitAnswering(int answer)
    {
        g_answer = answer;
        // Set before Commit, whose message box runs the loop that fires the timer.
        UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerBox);
        BOOL done = m_edit.Commit();
        KillTimer(nullptr, timer);
        return done;
    }

    HWND m_owner = nullptr;
    CWnd m_ownerWnd;
    OvkNEditWnd m_edit;
};

TEST_F(EditWndTest, ShortcutExtensionHiddenAndGivenBack)
{
    m_edit.SetFileName(10, 20, 150, 40, "holiday.LNK");
    EXPECT_EQ(Text(), "holiday");
    EXPECT_TRUE(m_edit.m_bShortcut);
    EXPECT_TRUE(m_edit.m_bCapture);
    EXPECT_EQ(GetCapture(), m_edit.m_hWnd);
    RECT r;
    GetWindowRect(m_edit.m_hWnd, &r);
    // The width follows the rectangle, 150 - 10 = 140, but the height does not: 14 instead of 40 -
    // 20 = 20.
    EXPECT_EQ(r.bottom - r.top, 14);
    EXPECT_EQ(r.right - r.left, 140);
    Type("beach");
    EXPECT_TRUE(Key(VK_RETURN));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].code, 9u);
    // The hidden extension comes back in lower case, although the name was given with ".LNK".
    EXPECT_EQ(g_seen[0].name, "beach.lnk");
    EXPECT_EQ(g_seen[1].code, 56u);
    EXPECT_EQ(g_seen[1].name, "(null)");
    EXPECT_FALSE(m_edit.m_bCapture);
    EXPECT_FALSE(IsWindowVisible(m_edit.m_hWnd));
}

TEST_F(EditWndTest, EscapeCancels)
{
    m_edit.SetFileName(0, 0, 100, 20, "a.jpg");
    Type("b.jpg");
    EXPECT_TRUE(Key(VK_ESCAPE));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].code, 9u);
    EXPECT_EQ(g_seen[0].name, "(null)");
    EXPECT_EQ(g_seen[1].code, 56u);
    // Closed: a second cancel does nothing.
    m_edit.CancelIfOpen();
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(EditWndTest, ChangedExtensionAskedAndNoKeepsTheEditOpen)
{
    m_edit.SetFileName(0, 0, 100, 20, "a.jpg");
    Type("a.png");
    // After No nothing is sent and the typed text stays, so the second Commit works on the same
    // open edit.
    EXPECT_FALSE(CommitAnswering(IDNO));
    EXPECT_EQ(g_boxes, 1);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(m_edit.m_bCapture);
    EXPECT_TRUE(IsWindowVisible(m_edit.m_hWnd));
    EXPECT_EQ(Text(), "a.png");
    EXPECT_TRUE(CommitAnswering(IDYES));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].name, "a.png");

    // A scrambled image's extension cannot change: refused, left open.
    g_seen.clear();
    m_edit.m_bScrambledImage = TRUE;
    m_edit.SetFileName(0, 0, 100, 20, "s.jpg");
    Type("s.bmp");
    g_boxes = 0;
    // Here the box only informs: even OK leaves the edit open, unlike Yes in the question before.
    EXPECT_FALSE(CommitAnswering(IDOK));
    EXPECT_EQ(g_boxes, 1);
    EXPECT_TRUE(m_edit.m_bCapture);
    // Same extension, other case: no question.
    Type("t.JPG");
    // Called without the answering timer, because no box may appear; one would hold the test up.
    EXPECT_TRUE(m_edit.Commit());
    EXPECT_EQ(g_seen.back().code, 56u);
}

TEST_F(EditWndTest, ClickOutsideCommitsAndReachesTheOwner)
{
    m_edit.SetFileName(10, 10, 110, 30, "x.jpg");
    Type("y.jpg");
    // A click at (200, 5) of the edit's client area: (210 + border, ...) in the owner.
    SendMessageA(m_edit.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 5));
    MSG msg;
    const DWORD until = GetTickCount() + 2000;
    // The owner may get the click only once messages are dispatched, so they are pumped for up to
    // two seconds.
    while (g_clicks.empty() && GetTickCount() < until) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(5);
    }
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].name, "y.jpg");
    ASSERT_EQ(g_clicks.size(), 1u);
    POINT p = {200, 5};
    // Converted by way of the screen, so the edit's border is counted in without a fixed width.
    ClientToScreen(m_edit.m_hWnd, &p);
    ScreenToClient(m_owner, &p);
    EXPECT_EQ(g_clicks[0].x, p.x);
    EXPECT_EQ(g_clicks[0].y, p.y);
}

TEST_F(EditWndTest, DeleteRemovesTheNextCharacter)
{
    m_edit.SetFileName(0, 0, 100, 20, "abc");
    m_edit.SetSel(1, 1);
    EXPECT_TRUE(Key(VK_DELETE));
    EXPECT_EQ(Text(), "ac");
    // With a selection, Delete removes all of it and not one character more.
    m_edit.SetSel(0, 2);
    Key(VK_DELETE);
    EXPECT_EQ(Text(), "");
    if (GetACP() != 932)
        GTEST_SKIP() << "double-byte case needs code page 932 (EditWndCodePage932 runs it so)";
    // "a" + the two bytes of one Shift-JIS character + "b".
    Type("a\x82\xa0"
         "b");
    // The caret stands between "a" and the pair 82 A0. Removing a single byte would leave A0 alone
    // before the "b". The literal is split because the hex escape would otherwise take the "b" as
    // a further digit.
    m_edit.SetSel(1, 1);
    Key(VK_DELETE);
    EXPECT_EQ(Text(), "ab");
    m_edit.Cancel();
}

// Runs the Delete test again in a process of its own under code page 932
// (Wine takes the code page from the Unix locale it is started with).
TEST(EditWndCodePage932, DeleteBeforeADoubleByteCharacterRemovesBothBytes)
{
    if (GetACP() == 932)
        GTEST_SKIP() << "this process already runs under code page 932";
    char exe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    std::string output;
    const int status = corvane_test::RunHostCommand("LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 wine '" +
                                                        corvane_test::UnixPath(exe) +
                                                        "' --gtest_filter=EditWndTest.DeleteRemovesTheNextCharacter",
                                                    &output, 120000);
    EXPECT_EQ(status, 0) << output;
    // A skipped test also ends with status 0, so the output must show that the one test passed and
    // that nothing was skipped.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace ovkn_edit_wnd_test
}  // namespace
