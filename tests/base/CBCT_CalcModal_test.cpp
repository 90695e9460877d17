#include "CBCT_Calc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AppRes.h"
#include "BaseTestApp.h"
#include "WindowTestSupport.h"

using corvane_test::PumpUntil;
using corvane_test::RunLater;
using corvane_test::RunWhenShown;

namespace {
namespace cbct_calc_modal_test {

// Visible top-level windows of this thread with the system's dialog class
// (message boxes), newest first in Z order.
HWND FindMessageBox()
{
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char name[16] = "";
        GetClassNameA(h, name, sizeof(name));
        if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId() && strcmp(name, "#32770") == 0 &&
            IsWindowVisible(h) && CWnd::FromHandlePermanent(h) == nullptr)
            return h;
    }
    return nullptr;
}

// Index of a window in the Z order of the visible top-level windows, from the top.
int ZIndex(HWND target)
{
    int i = 0;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == target)
            return i;
        if (IsWindowVisible(h))
            ++i;
    }
    return -1;
}

bool CreateFrame(CWnd* frame, const char* title, int x, bool visible)
{
    return frame->CreateEx(0, nullptr, title, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), x, 40, 220, 160,
                           nullptr, nullptr) != FALSE;
}

// The capture frame lives on a thread of its own with its own message loop.
class FrameThread {
public:
    FrameThread()
    {
        m_thread = std::thread([this] {
            m_id = GetCurrentThreadId();
            CreateFrame(&frame, "capture frame", 700, true);
            m_ready = true;
            PumpUntil([this] { return m_quit.load(); }, 60000);
            frame.DestroyWindow();
        });
        while (!m_ready)
            PumpUntil([this] { return m_ready.load(); }, 50);
    }
    ~FrameThread()
    {
        m_quit = true;
        PostThreadMessageA(m_id, WM_NULL, 0, 0);
        m_thread.join();
    }
    EnableLogFrame frame;

private:
    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_quit{false};
    std::atomic<DWORD> m_id{0};
};

class ModalLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateFrame(&main, "hidden main frame", 0, false));
        ASSERT_TRUE(CreateFrame(&browse, "browse frame", 10, true));
        ASSERT_TRUE(CreateFrame(&edit, "edit frame", 300, true));
        TestApp().m_pMainWnd = &main;
        TestApp().edition = 2;
        TestApp().SetBrowseWnd(&browse, 0);
        TestApp().SetEditWnd(&edit, 0);
        TestApp().SetCaptureWnd(&capture.frame, 0);
    }
    void TearDown() override
    {
        TestApp().SetBrowseWnd(nullptr, 0);
        TestApp().SetEditWnd(nullptr, 0);
        TestApp().SetCaptureWnd(nullptr, 0);
        TestApp().m_pMainWnd = nullptr;
        EXPECT_EQ(CBCT_CalcProbe::Count(), 0);
        EXPECT_EQ(CBCT_CalcProbe::Hook(), nullptr);
    }
    CWnd main;
    EnableLogFrame browse;
    EnableLogFrame edit;
    FrameThread capture;
};

}  // namespace cbct_calc_modal_test
using cbct_calc_modal_test::ModalLock;
}  // namespace

TEST_F(ModalLock, NestedDialogsTellTheFramesAndKeepTheHookUntilTheLastCloses)
{
    CDialog outer(IDD_BCT_ABOUT, &main);
    bool checkedOuter = false;
    bool checkedInner = false;
    bool checkedAfterInner = false;
    int innerResult = 0;
    RunLater(50, [&] {
        EXPECT_TRUE(CBCT_Calc::IsModalLocked());
        EXPECT_EQ(CBCT_CalcProbe::Count(), 1);
        EXPECT_NE(CBCT_CalcProbe::Hook(), nullptr);
        EXPECT_EQ(CBCT_CalcProbe::Active(), &outer);
        checkedOuter = true;

        CDialog inner(IDD_BCT_ABOUT, &outer);
        RunLater(50, [&] {
            EXPECT_EQ(CBCT_CalcProbe::Count(), 2);
            EXPECT_EQ(CBCT_CalcProbe::Active(), &inner);
            EXPECT_EQ(GetWindow(inner.m_hWnd, GW_OWNER), outer.m_hWnd);
            checkedInner = true;
            inner.EndDialog(IDOK);
        });
        innerResult = CBCT_Calc::DoModal(&inner);
        // The outer level is the active one again and the hook stays.
        EXPECT_EQ(CBCT_CalcProbe::Active(), &outer);
        EXPECT_NE(CBCT_CalcProbe::Hook(), nullptr);
        EXPECT_TRUE(CBCT_Calc::IsModalLocked());
        checkedAfterInner = true;
        outer.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(CBCT_Calc::DoModal(&outer), IDCANCEL);
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_TRUE(checkedOuter && checkedInner && checkedAfterInner);
    EXPECT_FALSE(CBCT_Calc::IsModalLocked());
    EXPECT_EQ(CBCT_CalcProbe::Hook(), nullptr);
    EXPECT_EQ(CBCT_CalcProbe::Active(), nullptr);

    // Lock, lock, unlock: 0 three times; the last unlock: 1. Sent to the
    // frames of this thread, posted to the other thread's.
    const std::vector<int> expected = {0, 0, 0, 1};
    EXPECT_EQ(browse.Enables(), expected);
    EXPECT_EQ(edit.Enables(), expected);
    EXPECT_TRUE(PumpUntil([&] { return capture.frame.Enables().size() >= 4; }));
    EXPECT_EQ(capture.frame.Enables(), expected);
    // Told, never disabled.
    EXPECT_TRUE(browse.IsWindowEnabled());
    EXPECT_TRUE(capture.frame.IsWindowEnabled());
}

TEST_F(ModalLock, ActivatingAFrameUnderAMessageBoxIsRefusedAndTheBoxComesForward)
{
    using namespace cbct_calc_modal_test;
    CDialog dialog(IDD_BCT_ABOUT, &main);
    HWND box = nullptr;
    bool refused = false;
    int boxAbove = -1;
    int boxAnswer = 0;
    RunWhenShown([&] { return dialog.m_hWnd; }, [&] {
        RunWhenShown(&FindMessageBox, [&] {
            box = FindMessageBox();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(GetWindow(box, GW_OWNER), dialog.m_hWnd);
            // Put the frame over everything without activating it, then try
            // to activate it: the hook refuses and raises the box.
            SetWindowPos(browse.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            EXPECT_LT(ZIndex(browse.m_hWnd), ZIndex(box));
            SetActiveWindow(browse.m_hWnd);
            refused = GetActiveWindow() != browse.m_hWnd;
            boxAbove = ZIndex(box) < ZIndex(browse.m_hWnd) ? 1 : 0;
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        boxAnswer = CBCT_Calc::BCT_MessageBox(&dialog, "A message over the dialog", MB_OK);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(CBCT_Calc::DoModal(&dialog), IDOK);
    EXPECT_EQ(boxAnswer, IDOK);
    EXPECT_TRUE(refused);
    EXPECT_EQ(boxAbove, 1);
}

TEST_F(ModalLock, WindowsTheDialogOwnsMayBeActivated)
{
    CDialog dialog(IDD_BCT_ABOUT, &main);
    bool ownedActive = false;
    bool strangerActive = true;
    bool dialogItselfActive = false;
    RunWhenShown([&] { return dialog.m_hWnd; }, [&] {
        CWnd owned;
        owned.CreateEx(0, nullptr, "owned by the dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 150, 80,
                       dialog.m_hWnd, nullptr);
        SetActiveWindow(owned.m_hWnd);
        ownedActive = GetActiveWindow() == owned.m_hWnd;
        SetActiveWindow(dialog.m_hWnd);
        dialogItselfActive = GetActiveWindow() == dialog.m_hWnd;
        CWnd stranger;
        stranger.CreateEx(0, nullptr, "not owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 150, 80, nullptr,
                          nullptr);
        SetActiveWindow(stranger.m_hWnd);
        strangerActive = GetActiveWindow() == stranger.m_hWnd;
        owned.DestroyWindow();
        stranger.DestroyWindow();
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(CBCT_Calc::DoModal(&dialog), IDOK);
    EXPECT_TRUE(ownedActive);
    EXPECT_TRUE(dialogItselfActive);
    EXPECT_FALSE(strangerActive);
}

TEST_F(ModalLock, TheOwnerIsActiveAgainWhenTheDialogCloses)
{
    // A dialog over the browse frame, closed from its own loop: the frame
    // takes the activation (and with it the keyboard) back, as when a
    // person closes a dialog with Enter or Escape.
    for (int round = 0; round < 2; ++round) {
        SetActiveWindow(browse.m_hWnd);
        ASSERT_EQ(GetActiveWindow(), browse.m_hWnd);
        CDialog dialog(IDD_BCT_ABOUT, &browse);
        bool dialogActive = false;
        RunWhenShown([&] { return dialog.m_hWnd; }, [&] {
            dialogActive = GetActiveWindow() == dialog.m_hWnd;
            dialog.EndDialog(round == 0 ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(CBCT_Calc::DoModal(&dialog), round == 0 ? IDOK : IDCANCEL);
        EXPECT_TRUE(dialogActive) << "round " << round << ": the dialog was the active window while it ran";
        EXPECT_EQ(GetActiveWindow(), browse.m_hWnd) << "round " << round << ": the frame is active again";
    }
}

namespace {
namespace cbct_calc_modal_test {

// A window of a worker thread that notes, whenever it is repositioned,
// whether the modal lock's section was free at that moment.
class ProbePopup : public CWnd {
public:
    std::atomic<int> moves{0};
    std::atomic<int> movesWhileLocked{0};

protected:
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos)
    {
        if (!(pos->flags & SWP_NOZORDER)) {
            ++moves;
            // Only a raise sent from another thread (the lock's) is judged:
            // the window system may reorder the popup from this thread at
            // any moment, also while the lock's thread holds the section
            // for something else.
            if (!InSendMessage()) {
            } else if (TryEnterCriticalSection(CBCT_CalcProbe::Section())) {
                LeaveCriticalSection(CBCT_CalcProbe::Section());
            } else {
                ++movesWhileLocked;
            }
        }
        CWnd::OnWindowPosChanging(pos);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbePopup, CWnd)
ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

}  // namespace cbct_calc_modal_test
}  // namespace

TEST_F(ModalLock, AnotherThreadsPopupIsRaisedOutsideTheLocksSection)
{
    // A worker's popup over the modal dialog is the front of the popup
    // chain. Raising it waits for the worker; were the section held then, a
    // worker waiting for the section (closing its own message box) would
    // hang both threads.
    CDialog dialog(IDD_BCT_ABOUT, &main);
    cbct_calc_modal_test::ProbePopup popup;
    std::atomic<bool> ready{false};
    std::atomic<bool> quit{false};
    std::atomic<DWORD> workerId{0};
    int raisedWhileLocked = -1;
    int raised = 0;
    RunWhenShown([&] { return dialog.m_hWnd; }, [&] {
        std::thread worker([&] {
            workerId = GetCurrentThreadId();
            popup.CreateEx(0, nullptr, "worker popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 120, 160, 90,
                           dialog.m_hWnd, nullptr);
            ready = true;
            PumpUntil([&] { return quit.load(); }, 20000);
            popup.DestroyWindow();
        });
        PumpUntil([&] { return ready.load(); });
        EXPECT_EQ(CBCT_Calc::GetMyPopup(dialog.m_hWnd), popup.m_hWnd);
        int before = popup.moves;
        SetActiveWindow(browse.m_hWnd);
        EXPECT_NE(GetActiveWindow(), browse.m_hWnd);
        raised = popup.moves - before;
        raisedWhileLocked = popup.movesWhileLocked;
        quit = true;
        PostThreadMessageA(workerId, WM_NULL, 0, 0);
        worker.join();
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(CBCT_Calc::DoModal(&dialog), IDOK);
    EXPECT_GE(raised, 1);
    EXPECT_EQ(raisedWhileLocked, 0);
}

TEST_F(ModalLock, MessageBoxWithoutOwnerRunsUnderTheLock)
{
    for (int edition : {2, 0}) {
        // No window of this thread is active.
        SetActiveWindow(nullptr);
        ASSERT_EQ(GetActiveWindow(), nullptr);
        TestApp().edition = edition;
        bool locked = false;
        HWND owner = reinterpret_cast<HWND>(1);
        std::string caption;
        RunLater(60, [&] {
            HWND box = cbct_calc_modal_test::FindMessageBox();
            ASSERT_NE(box, nullptr);
            locked = CBCT_Calc::IsModalLocked();
            owner = GetWindow(box, GW_OWNER);
            char text[64] = "";
            GetWindowTextA(box, text, sizeof(text));
            caption = text;
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        EXPECT_EQ(CBCT_Calc::BCT_MessageBox(nullptr, "No owner", MB_OKCANCEL | MB_ICONINFORMATION), IDCANCEL);
        EXPECT_TRUE(locked);
        EXPECT_EQ(owner, nullptr);
        EXPECT_EQ(caption, edition == 0 ? "TALVORN Viewer" : "TALVORN Studio");
        EXPECT_FALSE(CBCT_Calc::IsModalLocked());
    }
    // Both levels told the frames: 0 on the way in, 1 on the way out.
    EXPECT_EQ(browse.Enables(), (std::vector<int>{0, 1, 0, 1}));
}

TEST(CalcModal, SendPostMessageAndOwnerChains)
{
    EXPECT_EQ(CBCT_Calc::SendPostMessage(nullptr, WM_NULL, 0, 0), 0);
    CWnd noHandle;
    EXPECT_EQ(CBCT_Calc::SendPostMessage(&noHandle, WM_ENABLE, 0, 0), 0);

    EnableLogFrame frame;
    ASSERT_TRUE(cbct_calc_modal_test::CreateFrame(&frame, "frame", 0, false));
    EXPECT_EQ(CBCT_Calc::SendPostMessage(&frame, WM_ENABLE, 1, 0), 0);
    EXPECT_EQ(frame.Enables(), std::vector<int>{1}) << "sent: handled before the call returns";

    CWnd owned;
    ASSERT_TRUE(owned.CreateEx(0, nullptr, "owned", WS_POPUP, 0, 0, 10, 10, frame.m_hWnd, nullptr));
    CWnd ownedTwice;
    ASSERT_TRUE(ownedTwice.CreateEx(0, nullptr, "owned twice", WS_POPUP, 0, 0, 10, 10, owned.m_hWnd, nullptr));
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, nullptr, "child", WS_CHILD, 0, 0, 5, 5, frame.m_hWnd, nullptr));

    EXPECT_TRUE(CBCT_Calc::IsOwner(frame.m_hWnd, frame.m_hWnd));
    EXPECT_TRUE(CBCT_Calc::IsOwner(owned.m_hWnd, frame.m_hWnd));
    EXPECT_TRUE(CBCT_Calc::IsOwner(ownedTwice.m_hWnd, frame.m_hWnd));
    EXPECT_TRUE(CBCT_Calc::IsOwner(ownedTwice.m_hWnd, child.m_hWnd)) << "the owner's top-level ancestor counts";
    EXPECT_FALSE(CBCT_Calc::IsOwner(frame.m_hWnd, owned.m_hWnd));
    EXPECT_FALSE(CBCT_Calc::IsOwner(nullptr, frame.m_hWnd));
    EXPECT_FALSE(CBCT_Calc::IsOwner(frame.m_hWnd, nullptr));

    // The front popup: only visible owned windows count.
    EXPECT_EQ(CBCT_Calc::GetMyPopup(frame.m_hWnd), frame.m_hWnd);
    owned.ShowWindow(SW_SHOWNA);
    EXPECT_EQ(CBCT_Calc::GetMyPopup(frame.m_hWnd), owned.m_hWnd);
    EXPECT_EQ(CBCT_Calc::GetMyPopup(child.m_hWnd), owned.m_hWnd) << "a child asks for its top-level ancestor";
    EXPECT_EQ(CBCT_Calc::GetMyPopup(nullptr), nullptr);
    frame.DestroyWindow();
}

TEST(CalcModal, AStrayUnlockLeavesTheLockUsable)
{
    CBCT_Calc::DoModalUnLock(nullptr);
    EXPECT_FALSE(CBCT_Calc::IsModalLocked());
    EXPECT_EQ(CBCT_CalcProbe::Hook(), nullptr);
    CWnd* previous = CBCT_Calc::DoModalLock(nullptr);
    EXPECT_TRUE(CBCT_Calc::IsModalLocked()) << "the next lock opens a level again";
    EXPECT_NE(CBCT_CalcProbe::Hook(), nullptr);
    CBCT_Calc::DoModalUnLock(previous);
    EXPECT_FALSE(CBCT_Calc::IsModalLocked());
    EXPECT_EQ(CBCT_CalcProbe::Hook(), nullptr);
}
