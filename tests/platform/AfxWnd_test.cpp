/*
 * Drives real windows and threads through the message maps of the layer. A message sent or posted
 * to a window goes from the window procedure to the C++ object attached to the handle, then
 * through the map of its class and those of its bases to a handler, which records what it got for
 * the test to read. Posted messages need a running message loop, so those tests pump until the
 * recorded value changes. The thread tests start their threads suspended and keep the thread
 * objects, so that they can wait for the end and read the exit code before deleting them.
 */
#include "afx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "WindowTestSupport.h"

using corvane_test::PumpUntil;

namespace {
namespace afx_wnd_test {

const UINT kPing = WM_APP + 1;
const UINT kThrow = WM_APP + 2;
const UINT kCmdSave = 40001;
const UINT kCmdFirstTool = 40100;
const UINT kButtonId = 300;
// The system assigns this number at run time, so it cannot be a constant like the ones above.
UINT g_registered = RegisterWindowMessageA("CorvaneLayerTestMessage");

}  // namespace afx_wnd_test
}  // namespace

// A window whose handlers leave traces in public fields. The tests create it on the stack, so
// nothing in it may delete the object.
class TestWindow : public CWnd {
public:
    std::vector<std::string> log;
    WPARAM pingW = 0;
    LPARAM pingL = 0;
    int sizeCx = -1;
    int saves = 0;
    UINT lastTool = 0;
    int clicks = 0;
    int notifies = 0;
    int painted = 0;
    bool postNcDestroyCalled = false;
    // Makes OnCreate throw, to test a creation that fails halfway; set it before calling CreateEx.
    bool failCreate = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs)
    {
        log.push_back("create");
        if (failCreate)
            throw new CUserException;
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnSize(UINT type, int cx, int cy)
    {
        sizeCx = cx;
        CWnd::OnSize(type, cx, cy);
    }
    afx_msg void OnPaint()
    {
        // Constructing the paint context validates the dirty area; without it the system would
        // keep sending WM_PAINT.
        CPaintDC dc(this);
        dc.FillSolidRect(&dc.m_ps.rcPaint, RGB(1, 2, 3));
        ++painted;
    }
    afx_msg LRESULT OnPing(WPARAM w, LPARAM l)
    {
        pingW = w;
        pingL = l;
        log.push_back("ping");
        return 1234;
    }
    // Throws a type outside the CException family, so the window procedure has to stop more than
    // the layer's own exceptions.
    afx_msg LRESULT OnThrow(WPARAM, LPARAM) { throw std::string("escaped"); }
    afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) { return static_cast<LRESULT>(w) * 2; }
    afx_msg void OnSave() { ++saves; }
    afx_msg void OnTool(UINT id) { lastTool = id; }
    // The command stays enabled until it has run twice.
    afx_msg void OnUpdateSave(CCmdUI* ui) { ui->Enable(saves < 2); }
    afx_msg void OnButton() { ++clicks; }
    // The value left in result becomes the return value of the WM_NOTIFY message.
    afx_msg void OnItemNotify(NMHDR* header, LRESULT* result)
    {
        ++notifies;
        *result = static_cast<LRESULT>(header->code) * -1;
    }
    afx_msg void OnDestroy()
    {
        log.push_back("destroy");
        CWnd::OnDestroy();
    }
    // Called at the end of the window's life, and also when creation fails. It sets a flag and
    // does not free the object.
    void PostNcDestroy() override { postNcDestroyCalled = true; }

    DECLARE_MESSAGE_MAP()
};

// Ties messages, commands and notifications to the handlers above. The range entry covers ten ids,
// 40100 to 40109, and passes the id to OnTool.
BEGIN_MESSAGE_MAP(TestWindow, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_MESSAGE(afx_wnd_test::kPing, OnPing)
ON_MESSAGE(afx_wnd_test::kThrow, OnThrow)
ON_REGISTERED_MESSAGE(afx_wnd_test::g_registered, OnRegistered)
ON_COMMAND(afx_wnd_test::kCmdSave, OnSave)
ON_COMMAND_RANGE(afx_wnd_test::kCmdFirstTool, afx_wnd_test::kCmdFirstTool + 9, OnTool)
ON_UPDATE_COMMAND_UI(afx_wnd_test::kCmdSave, OnUpdateSave)
ON_BN_CLICKED(afx_wnd_test::kButtonId, OnButton)
ON_NOTIFY(NM_CLICK, 77, OnItemNotify)
END_MESSAGE_MAP()

// A derived window: its own ping handler replaces the base's, the rest is inherited.
class DerivedWindow : public TestWindow {
protected:
    afx_msg LRESULT OnPing(WPARAM, LPARAM)
    {
        log.push_back("derived ping");
        return 99;
    }
    DECLARE_MESSAGE_MAP()
};

// OnPing is not virtual: this entry does the replacing, because the derived map is searched first.
// Naming TestWindow as the base lets messages without an entry here go on to its map.
BEGIN_MESSAGE_MAP(DerivedWindow, TestWindow)
ON_MESSAGE(afx_wnd_test::kPing, OnPing)
END_MESSAGE_MAP()

// A button that handles its own click before its parent sees it.
class SelfClickButton : public CWnd {
public:
    int clicks = 0;

protected:
    afx_msg void OnReflectedClick() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

// The reflected entry catches the click notification that a button sends to its parent and handles
// it in the button's own object.
BEGIN_MESSAGE_MAP(SelfClickButton, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

TEST(CWnd, PostedMessageReachesItsHandlerThroughTheMap)
{
    using namespace afx_wnd_test;
    TestWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "layer test", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr, nullptr));
    ASSERT_NE(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
    // The create message arrives while CreateEx is still running, so the object must already be
    // tied to the handle by then.
    EXPECT_EQ(wnd.log.front(), "create");

    // A posted message waits in this thread's queue until the loop in PumpUntil dispatches it,
    // whereas SendMessage below calls the handler at once and returns its result.
    ASSERT_TRUE(wnd.PostMessage(kPing, 7, 8));
    EXPECT_TRUE(PumpUntil([&] { return wnd.pingW == 7; }));
    EXPECT_EQ(wnd.pingL, 8);
    EXPECT_EQ(wnd.SendMessage(kPing, 1, 2), 1234);
    EXPECT_EQ(wnd.SendMessage(g_registered, 21), 42);

    // Unhandled messages reach the default procedure.
    wnd.SetWindowText("a title");
    CString title;
    wnd.GetWindowText(title);
    EXPECT_EQ(title, "a title");

    wnd.MoveWindow(0, 0, 321, 100);
    CRect client;
    wnd.GetClientRect(&client);
    // OnSize is given the client width, which is smaller than the 321 of the whole window, so the
    // comparison uses the client rectangle.
    EXPECT_EQ(wnd.sizeCx, client.Width());

    wnd.ShowWindow(SW_SHOW);
    wnd.UpdateWindow();
    EXPECT_TRUE(PumpUntil([&] { return wnd.painted > 0; }));

    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_TRUE(wnd.postNcDestroyCalled);
    EXPECT_EQ(wnd.log.back(), "destroy");
}

TEST(CWnd, CommandsNotificationsAndUpdatesRouteThroughTheMap)
{
    using namespace afx_wnd_test;
    TestWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "commands", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdSave, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdSave, 1), 0);  // from an accelerator
    EXPECT_EQ(wnd.saves, 2);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdFirstTool + 4, 0), 0);
    EXPECT_EQ(wnd.lastTool, kCmdFirstTool + 4);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdFirstTool + 10, 0), 0);
    EXPECT_EQ(wnd.lastTool, kCmdFirstTool + 4) << "outside the range";

    // Records the decision in place of changing a menu item. Setting m_bEnableChanged tells
    // DoUpdate that the state has been decided, and -1 means that Enable was not called.
    struct ProbeUI : CCmdUI {
        int enabled = -1;
        void Enable(BOOL on) override
        {
            enabled = on;
            m_bEnableChanged = TRUE;
        }
    } ui;
    ui.m_nID = kCmdSave;
    EXPECT_TRUE(ui.DoUpdate(&wnd, TRUE));
    EXPECT_EQ(ui.enabled, 0) << "two saves disable the command";
    ui.m_nID = 49999;
    ui.enabled = -1;
    // The second argument asks for commands without a handler to be disabled, so the layer itself
    // calls Enable with 0 here.
    EXPECT_FALSE(ui.DoUpdate(&wnd, TRUE));
    EXPECT_EQ(ui.enabled, 0) << "a command without a handler is greyed";
    ui.m_nID = kCmdFirstTool;
    ui.enabled = -1;
    // The tool command has a command handler but no update handler. That is enough to keep it from
    // being greyed, so Enable is not called.
    ui.DoUpdate(&wnd, TRUE);
    EXPECT_EQ(ui.enabled, -1) << "a handled command stays as it is";
    EXPECT_EQ(wnd.lastTool, kCmdFirstTool + 4) << "asking does not run the command";

    NMHDR header = {wnd.m_hWnd, 77, (UINT)NM_CLICK};
    // NM_CLICK is an unsigned code, so it goes through UINT before widening, as in the handler;
    // otherwise the two sides could differ where LRESULT has 64 bits.
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 77, reinterpret_cast<LPARAM>(&header)), -(LRESULT)(UINT)NM_CLICK);
    header.idFrom = 78;
    // The map has an entry for id 77 alone, so this one finds no handler, the result is 0 and the
    // count stays at 1.
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 78, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_EQ(wnd.notifies, 1);
    wnd.DestroyWindow();
}

TEST(CWnd, SystemControlsAreSubclassedAndReflectTheirNotifications)
{
    using namespace afx_wnd_test;
    TestWindow parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr));
    CWnd plain;
    ASSERT_TRUE(plain.Create("BUTTON", "plain", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 80, 30), &parent, kButtonId));
    EXPECT_EQ(CWnd::FromHandlePermanent(plain.m_hWnd), &plain);
    // The button answers BM_CLICK by sending its parent a WM_COMMAND with BN_CLICKED, which lands
    // in the parent's OnButton.
    plain.SendMessage(BM_CLICK);
    EXPECT_EQ(parent.clicks, 1);
    CString text;
    plain.GetWindowText(text);
    EXPECT_EQ(text, "plain") << "the button's own procedure still runs";

    SelfClickButton own;
    // Uses the same id as the first button, so a click that got past the reflection would raise
    // the parent's count to 2.
    ASSERT_TRUE(own.Create("BUTTON", "own", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 40, 80, 70), &parent, kButtonId));
    own.SendMessage(BM_CLICK);
    EXPECT_EQ(own.clicks, 1);
    EXPECT_EQ(parent.clicks, 1) << "the reflected click stops at the button";
    // Two children share this id, and the lookup returns the one created first.
    EXPECT_EQ(parent.GetDescendantWindow(kButtonId, TRUE)->m_hWnd, plain.m_hWnd);
    parent.DestroyWindow();
    EXPECT_EQ(plain.m_hWnd, nullptr) << "children go with their parent";
    EXPECT_EQ(own.m_hWnd, nullptr);
}

TEST(CWnd, DerivedMapsOverrideAndInherit)
{
    using namespace afx_wnd_test;
    DerivedWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "derived", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    EXPECT_EQ(wnd.SendMessage(kPing), 99);
    EXPECT_EQ(wnd.log.back(), "derived ping");
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(kCmdSave, 0), 0);
    EXPECT_EQ(wnd.saves, 1);
    EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CWnd)));
}

TEST(CWnd, ExceptionsStopAtTheWindowProcedure)
{
    using namespace afx_wnd_test;
    TestWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "throws", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    // The exception ends inside the window procedure and the sender gets 0, since it must not
    // unwind through the system's message dispatch.
    EXPECT_EQ(wnd.SendMessage(kThrow), 0);
    EXPECT_EQ(wnd.SendMessage(kPing), 1234) << "the window still works";
    wnd.DestroyWindow();

    TestWindow failing;
    failing.failCreate = true;
    // The exception thrown in OnCreate turns into a FALSE from CreateEx, with the handle cleared
    // and PostNcDestroy already called.
    EXPECT_FALSE(failing.CreateEx(0, nullptr, "fails", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    EXPECT_EQ(failing.m_hWnd, nullptr);
    EXPECT_TRUE(failing.postNcDestroyCalled);

    TestWindow noClass;
    EXPECT_FALSE(noClass.CreateEx(0, "NoSuchClassAnywhere", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr));
    // PostNcDestroy runs even though no window ever existed, so a class that frees itself there
    // does so on this path too.
    EXPECT_TRUE(noClass.postNcDestroyCalled);
}

TEST(CWnd, TemporaryWrappersLiveUntilIdle)
{
    HWND desktop = GetDesktopWindow();
    CWnd* temp = CWnd::FromHandle(desktop);
    ASSERT_NE(temp, nullptr);
    // The wrapper made by the first call is found again by the second, but it does not count as a
    // permanent one.
    EXPECT_EQ(CWnd::FromHandle(desktop), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(desktop), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    CWnd* none = nullptr;
    EXPECT_EQ(none->GetSafeHwnd(), nullptr);
    // Frees the temporary wrappers, so temp must not be used after this call.
    AfxDeleteTempObjects();
    EXPECT_TRUE(IsWindow(desktop)) << "a temporary wrapper never destroys its window";
}

// ---------------------------------------------------------------------------
// Threads

namespace {
namespace afx_wnd_test {

// Lives on the test's stack, so the test must wait for the worker to end before it returns.
struct WorkerArgs {
    HWND target;
    CEvent* started;
};

// Signals its start, then posts to a window owned by another thread; the return value 3 becomes
// the thread's exit code.
UINT PostFromWorker(LPVOID param)
{
    WorkerArgs* args = static_cast<WorkerArgs*>(param);
    args->started->SetEvent();
    PostMessageA(args->target, kPing, 55, 66);
    return 3;
}

// Atomic because the message thread adds to it while the test's thread resets and reads it.
std::atomic<int> g_threadMessages{0};

}  // namespace afx_wnd_test
}  // namespace

// A thread with its own message loop and map. It adds up the numbers sent to it and ends its loop
// with exit code 5 when it receives 0.
class MessageThread : public CWinThread {
    DECLARE_DYNCREATE(MessageThread)
public:
    BOOL InitInstance() override
    {
        MSG msg;
        // A thread has no message queue until it first calls such a function, and posting to it
        // fails before that.
        PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // make the queue
        return TRUE;
    }

protected:
    afx_msg void OnWork(WPARAM w, LPARAM)
    {
        using namespace afx_wnd_test;
        g_threadMessages += static_cast<int>(w);
        if (w == 0)
            PostQuitMessage(5);
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(MessageThread, CWinThread)

BEGIN_MESSAGE_MAP(MessageThread, CWinThread)
ON_THREAD_MESSAGE(WM_APP + 7, OnWork)
END_MESSAGE_MAP()

TEST(CWinThread, WorkerPostsToAWindow)
{
    TestWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "worker target", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr));
    CEvent started;
    afx_wnd_test::WorkerArgs args = {wnd.m_hWnd, &started};
    CWinThread* thread = AfxBeginThread(afx_wnd_test::PostFromWorker, &args, THREAD_PRIORITY_NORMAL, 0,
                                        CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // Must be cleared while the thread is still suspended: a running thread could finish and
    // delete its object, and the handle with it, before the test waits on it.
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    CSingleLock waitStart(&started);
    EXPECT_TRUE(waitStart.Lock(10000));
    // The message is dispatched on this thread, so it has to pump and cannot simply block until
    // the worker ends.
    EXPECT_TRUE(PumpUntil([&] { return wnd.pingW == 55; }));
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(code, 3u);
    // With automatic deletion off the test owns the object, and it deletes it after the wait and
    // the exit code.
    delete thread;
    wnd.DestroyWindow();
}

TEST(CWinThread, ThreadMessagesGoThroughItsMap)
{
    using namespace afx_wnd_test;
    g_threadMessages = 0;
    CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(MessageThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->IsKindOf(RUNTIME_CLASS(MessageThread)));
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    // The queue exists once InitInstance ran: retry the first post until then.
    DWORD start = GetTickCount();
    // The difference of two unsigned tick counts stays right when the counter wraps, so the
    // ten-second limit holds.
    while (!thread->PostThreadMessage(WM_APP + 7, 4, 0) && GetTickCount() - start < 10000)
        Sleep(1);
    thread->PostThreadMessage(WM_APP + 7, 6, 0);
    // Messages posted from one thread keep their order, so 4 and 6 are added to make 10 before
    // this 0 ends the loop.
    thread->PostThreadMessage(WM_APP + 7, 0, 0);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(g_threadMessages.load(), 10);
    delete thread;
}

TEST(CCriticalSection, KeepsCountsExactAcrossThreads)
{
    struct Shared {
        CCriticalSection lock;  // guards count
        long count = 0;
    } shared;
    // A lambda without captures converts to a plain thread function, so the shared data has to
    // come in through the pointer.
    auto work = [](LPVOID p) -> UINT {
        Shared* s = static_cast<Shared*>(p);
        for (int i = 0; i < 20000; ++i) {
            // Locks on construction and unlocks at the end of each pass, so the read and the write
            // below form one step. Without it two threads could read the same value and lose a
            // count.
            CSingleLock guard(&s->lock, TRUE);
            long v = s->count;
            s->count = v + 1;
        }
        return 0;
    };
    std::vector<CWinThread*> threads;
    for (int i = 0; i < 4; ++i) {
        CWinThread* t = AfxBeginThread(work, &shared, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(t, nullptr);
        t->m_bAutoDelete = FALSE;
        t->ResumeThread();
        threads.push_back(t);
    }
    for (CWinThread* t : threads) {
        EXPECT_EQ(WaitForSingleObject(t->m_hThread, 20000), WAIT_OBJECT_0);
        delete t;
    }
    // Four threads with 20000 passes each make 80000.
    EXPECT_EQ(shared.count, 80000);

    // The event starts unsignalled and needs a manual reset. A timeout of 0 makes Lock a mere
    // query: it fails now, and after SetEvent it succeeds repeatedly.
    CEvent manual(FALSE, TRUE);
    EXPECT_FALSE(manual.Lock(0));
    manual.SetEvent();
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0)) << "a manual-reset event stays set";
    CMutex mutex;
    CSingleLock held(&mutex, TRUE);
    EXPECT_TRUE(held.IsLocked());
    held.Unlock();
    EXPECT_FALSE(held.IsLocked());
}
