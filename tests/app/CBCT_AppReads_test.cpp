// Background picture reads: slots, aborts, the progress callback's pane
// check, waiting and the join at exit. A stand-in reader behind the read
// entry makes reads slow, failing or deaf to the progress on demand.
#include "AppTestApp.h"
#include "CBCT_ApplicationApp.h"
#include "OvkEImageServer.h"
#include "OvkZProgress.h"
#include "OvkZString.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {
namespace cbct_app_reads_test {

// How the stand-in reads: polls the progress every 10 ms for at most
// `steps` reports (a cancelled read answers null), or sleeps without asking.
struct StandIn {
    // A polling read copies this once when it starts, so a test can change it for the next read
    // while one is running. At 10 ms a step, 20 steps last at least 200 ms.
    std::atomic<int> steps{20};
    std::atomic<bool> deaf{false};
    std::atomic<int> deafMs{0};
    std::atomic<bool> fail{false};
    std::mutex lock;
    // Keyed by the path as requested. The count includes the report that was refused, and a deaf
    // read leaves no entry.
    std::map<std::string, int> reportsBeforeCancel;  // -1 when never cancelled
};
StandIn g_standIn;

// Runs on the read's own thread. The caller owns the returned image, which ends up in the posted
// result and is deleted by Take.
OvkEImageServerTccb* StandInRead(const char* path, OvkZProgress* progress)
{
    if (g_standIn.deaf) {
        ::Sleep(static_cast<DWORD>(g_standIn.deafMs.load()));
        return g_standIn.fail ? nullptr : new OvkEImageServerTccb;
    }
    int reports = 0;
    const int steps = g_standIn.steps;
    for (int i = 0; i < steps; ++i) {
        // Counted before the question is asked, so a read refused at its very first report records
        // 1, not 0.
        ++reports;
        if (progress->IsCancelled()) {
            std::lock_guard<std::mutex> guard(g_standIn.lock);
            g_standIn.reportsBeforeCancel[path] = reports;
            return nullptr;
        }
        ::Sleep(10);
    }
    {
        std::lock_guard<std::mutex> guard(g_standIn.lock);
        g_standIn.reportsBeforeCancel[path] = -1;
    }
    // Failure is decided only after all the steps, so a failed read takes as long as a good one
    // and is recorded as not cancelled.
    return g_standIn.fail ? nullptr : new OvkEImageServerTccb;
}

struct Result {
    bool image;
    int pane;
    std::string path;
};

// Gives each test a hidden window as the receiver of results and collects what the read threads
// post there. Tests start reads on the shared app and check the collected results on the test's
// own thread.
class AppReadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CBCT_ApplicationApp::SetReadEntryForTest(&StandInRead);
        g_standIn.steps = 20;
        g_standIn.deaf = false;
        g_standIn.fail = false;
        g_standIn.reportsBeforeCancel.clear();
        app.m_bCloseRequest = 0;
        // The progress callback compares against these paths, so one left by an earlier test would
        // change its answers; the callback test relies on pane 1 being empty.
        for (int pane = 0; pane < 6; ++pane)
            app.PublishPanePath(pane, nullptr);
        ASSERT_TRUE(target.CreateEx(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        // A result the pump dispatches (posted between two drains) reaches
        // the fixture through the window as well.
        s_current = this;
        s_staticProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(
            target.GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TargetProc)));
    }
    void TearDown() override
    {
        EXPECT_TRUE(app.StopAllReads(20000));
        Drain();
        target.DestroyWindow();
        s_current = nullptr;
        app.m_bCloseRequest = 0;
        CBCT_ApplicationApp::SetReadEntryForTest(nullptr);
    }
    // Takes the results posted so far (the receiver owns them).
    void Drain()
    {
        MSG msg;
        // The filter takes only read results for this window; other messages stay queued for the
        // pump.
        while (::PeekMessageA(&msg, target.GetSafeHwnd(), WM_BCT_READIMAGEDONE, WM_BCT_READIMAGEDONE, PM_REMOVE))
            Take(msg.wParam, msg.lParam);
    }
    // Keeps only whether there was an image, with the pane and path, then frees both objects. A
    // null image is normal for a failed or cancelled read, but the result record must be present.
    void Take(WPARAM wParam, LPARAM lParam)
    {
        OvkEImageServerTccb* image = reinterpret_cast<OvkEImageServerTccb*>(wParam);
        CBCT_ReadResult* result = reinterpret_cast<CBCT_ReadResult*>(lParam);
        results.push_back({image != nullptr, result->m_nPane, std::string(result->m_strPath)});
        delete image;
        delete result;
    }
    static LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_BCT_READIMAGEDONE && s_current != nullptr) {
            s_current->Take(wParam, lParam);
            return 0;
        }
        return ::CallWindowProcA(s_staticProc, hwnd, message, wParam, lParam);
    }
    // Static because a window procedure has no object of its own; it points to the running fixture
    // and is null outside a test.
    static inline AppReadsTest* s_current = nullptr;
    static inline WNDPROC s_staticProc = nullptr;
    // The count is a minimum over the whole test, not the number of new results, because the
    // collected list is never emptied.
    bool WaitResults(size_t count)
    {
        return corvane_test::PumpUntil(
            [&] {
                Drain();
                return results.size() >= count;
            },
            30000);
    }

    AppTestApp& app = TestApp();
    CWnd target;
    std::vector<Result> results;
};

TEST_F(AppReadsTest, SecondRequestForAPaneAbortsTheFirst)
{
    g_standIn.steps = 300;
    app.PublishPanePath(0, "C:\\Pics\\A.JPG");
    app.SetThreadRead("C:\\Pics\\A.JPG", &target, 0);
    ::Sleep(50);
    // The first read has had 50 ms to copy its 300 steps, so this shortens only the second one, to
    // about 50 ms.
    g_standIn.steps = 5;
    app.PublishPanePath(0, "c:\\pics\\b.jpg");
    app.SetThreadRead("c:\\pics\\b.jpg", &target, 0);
    ASSERT_TRUE(WaitResults(2));
    // The two reads may finish in either order, so results are looked up by path, not by position.
    std::map<std::string, Result> byPath;
    for (const Result& r : results)
        byPath[r.path] = r;
    // Checked before the lookups below, since indexing the map with a missing path would quietly
    // add an empty result.
    ASSERT_EQ(byPath.count("C:\\Pics\\A.JPG"), 1u);
    ASSERT_EQ(byPath.count("c:\\pics\\b.jpg"), 1u);
    EXPECT_FALSE(byPath["C:\\Pics\\A.JPG"].image);  // aborted: the engine gave up
    EXPECT_TRUE(byPath["c:\\pics\\b.jpg"].image);
    EXPECT_EQ(byPath["c:\\pics\\b.jpg"].pane, 0);
    // Above 0 means cancelled after at least one report; -1 would mean it ran to its end, and 0
    // that nothing was recorded.
    EXPECT_GT(g_standIn.reportsBeforeCancel["C:\\Pics\\A.JPG"], 0);
    EXPECT_EQ(g_standIn.reportsBeforeCancel["c:\\pics\\b.jpg"], -1);
}

TEST_F(AppReadsTest, FullScreenReadWithoutVisibleFullScreenAbortsAtFirstReport)
{
    app.SetThreadRead("C:\\Pics\\F.JPG", &target, 5);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_FALSE(results[0].image);
    EXPECT_EQ(results[0].pane, 5);
    EXPECT_EQ(g_standIn.reportsBeforeCancel["C:\\Pics\\F.JPG"], 1);
}

TEST_F(AppReadsTest, IsThreadRunIgnoresTheFullScreenSlot)
{
    // A polling read for pane 5 would be cancelled at its first report here; a deaf one stays in
    // its slot for 400 ms while the question is asked.
    g_standIn.deaf = true;
    g_standIn.deafMs = 400;
    app.SetThreadRead("C:\\Pics\\F.JPG", &target, 5);
    EXPECT_EQ(app.IsThreadRun(), 0);
    app.SetThreadRead("C:\\Pics\\G.JPG", &target, 1);
    EXPECT_EQ(app.IsThreadRun(), 1);
    ASSERT_TRUE(WaitResults(2));
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return app.IsThreadRun() == 0; }, 30000));
}

TEST_F(AppReadsTest, FailedReadPostsNoImageAndEmptiesItsSlot)
{
    g_standIn.fail = true;
    g_standIn.steps = 2;
    // With the path published the progress lets the read go on, so the missing image comes from
    // the failure and not from a cancel.
    app.PublishPanePath(3, "C:\\Pics\\H.JPG");
    app.SetThreadRead("C:\\Pics\\H.JPG", &target, 3);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_FALSE(results[0].image);
    EXPECT_EQ(results[0].pane, 3);
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return app.IsThreadRun() == 0; }, 30000));
}

TEST_F(AppReadsTest, ResultForAWindowThatIsGoneIsReleasedByTheThread)
{
    // About 30 ms of reading leaves time to destroy the window before the result is ready.
    g_standIn.steps = 3;
    CWnd gone;
    ASSERT_TRUE(gone.CreateEx(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    app.PublishPanePath(2, "C:\\Pics\\I.JPG");
    app.SetThreadRead("C:\\Pics\\I.JPG", &gone, 2);
    gone.DestroyWindow();
    EXPECT_TRUE(app.StopAllReads(20000));
    EXPECT_EQ(app.IsThreadRun(), 0);
}

DWORD WINAPI Endless(void* event)
{
    ::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

DWORD WINAPI Quick(void*)
{
    return 0;
}

TEST(AppReadsWait, WaitThreadAnswers)
{
    EXPECT_TRUE(CBCT_ApplicationApp::WaitThread(nullptr, 100));
    HANDLE stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE endless = ::CreateThread(nullptr, 0, &Endless, stop, 0, nullptr);
    ASSERT_NE(endless, nullptr);
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(CBCT_ApplicationApp::WaitThread(endless, 100));
    // Unsigned subtraction stays correct even when the tick count wraps to zero between the two
    // calls.
    EXPECT_GE(::GetTickCount() - start, 100u);  // it slept past the limit
    ::SetEvent(stop);
    ::WaitForSingleObject(endless, INFINITE);
    // An ended thread is seen after the first sleep.
    EXPECT_TRUE(CBCT_ApplicationApp::WaitThread(endless, 100));
    HANDLE quick = ::CreateThread(nullptr, 0, &Quick, nullptr, 0, nullptr);
    ::WaitForSingleObject(quick, INFINITE);
    EXPECT_TRUE(CBCT_ApplicationApp::WaitThread(quick, 1000));
    ::CloseHandle(quick);
    ::CloseHandle(endless);
    ::CloseHandle(stop);
    // A handle that is no handle cannot be waited for.
    EXPECT_FALSE(CBCT_ApplicationApp::WaitThread(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x7ff0)), 100));
}

TEST_F(AppReadsTest, ExitDuringAReadJoinsWellBeforeTheLimit)
{
    g_standIn.steps = 100000;  // would read for over 15 minutes
    app.PublishPanePath(1, "C:\\Pics\\J.JPG");
    app.SetThreadRead("C:\\Pics\\J.JPG", &target, 1);
    // A replaced read still in the engine is joined too.
    app.PublishPanePath(0, "C:\\Pics\\K.JPG");
    app.SetThreadRead("C:\\Pics\\K.JPG", &target, 0);
    app.SetThreadRead("C:\\Pics\\L.JPG", &target, 0);
    app.m_bCloseRequest = 1;
    // The reads alone would need about 1000 s, so success within 120 s shows that they were
    // cancelled.
    EXPECT_TRUE(app.StopAllReads(120000));
    EXPECT_EQ(app.IsThreadRun(), 0);
    Drain();
    // Cancelled reads post a result too, so J, K and L each give one.
    EXPECT_EQ(results.size(), 3u);
}

TEST_F(AppReadsTest, ReadOutlivingTheLimitIsReported)
{
    g_standIn.deaf = true;
    // The read sleeps 1500 ms without asking the progress, so a limit of 100 ms must run out
    // first.
    g_standIn.deafMs = 1500;
    app.SetThreadRead("C:\\Pics\\M.JPG", &target, 2);
    EXPECT_FALSE(app.StopAllReads(100));
    // The read ends by itself later; TearDown joins it.
}

TEST_F(AppReadsTest, ProgressCallbackComparesWithThePublishedPanePath)
{
    // Filled by hand so that the callback can be called directly, without a thread or a read.
    CBCT_ReadRecord record;
    record.m_pApp = &app;
    app.PublishPanePath(0, "C:\\Pics\\Same.jpg");
    app.PublishPanePath(4, "C:\\Pics\\View.jpg");
    struct Case {
        // The path, an underscore and the pane number; the callback answers 1 to go on and 0 to
        // stop.
        const char* text;
        int stop;
        int close;
        int answer;
    };
    const Case cases[] = {
        {"c:\\pics\\same.JPG_0", 0, 0, 1},  // same file, case ignored
        {"C:\\Pics\\Other.jpg_0", 0, 0, 0}, // the pane moved on
        {"C:\\Pics\\View.jpg_4", 0, 0, 1},
        {"C:\\Pics\\Same.jpg_1", 0, 0, 0},  // pane 1 shows nothing
        {"C:\\Pics\\Any.jpg_9", 0, 0, 1},   // the raw preview always goes on
        {"C:\\Pics\\F.jpg_5", 0, 0, 0},     // no visible full screen
        {"", 0, 0, 1},                      // no text
        {"C:\\Pics\\Same.jpg_0", 1, 0, 0},  // stop asked
        {"C:\\Pics\\Same.jpg_0", 0, 1, 0},  // the program closes
        {"_", 0, 0, 0},
    };
    for (const Case& c : cases) {
        record.m_nStop = c.stop;
        app.m_bCloseRequest = c.close;
        EXPECT_EQ(CBCT_ApplicationApp::CALLBACK_READ_PROGRESS(100, 0, &record, OvkZString(c.text)), c.answer)
            << c.text << " stop " << c.stop << " close " << c.close;
    }
    app.m_bCloseRequest = 0;
}

}  // namespace cbct_app_reads_test
}  // namespace
