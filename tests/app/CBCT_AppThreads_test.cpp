#include "CBCT_AppThreads.h"

#include <gtest/gtest.h>

#include <vector>

#include "AppTestApp.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_app_threads_test {

// Records when each timer step arrives (milliseconds since it was made).
class StepLog : public CWnd {
public:
    StepLog() : m_start(GetTickCount()) { }
    std::vector<DWORD> steps;
    DWORD holdMs = 0;  // how long each step keeps the sender waiting

protected:
    afx_msg LRESULT OnStep(WPARAM, LPARAM)
    {
        steps.push_back(GetTickCount() - m_start);
        if (holdMs)
            Sleep(holdMs);
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    DWORD m_start;
};

BEGIN_MESSAGE_MAP(StepLog, CWnd)
ON_MESSAGE(WM_BCT_TIMERSTEP, OnStep)
END_MESSAGE_MAP()

bool MakeLog(StepLog& log)
{
    return log.CreateEx(0, nullptr, "steps", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
}

}  // namespace cbct_app_threads_test
}  // namespace

TEST(AppThreads, TimerStepsComeOncePerInterval)
{
    using namespace cbct_app_threads_test;
    StepLog log;
    ASSERT_TRUE(MakeLog(log));
    CBCT_TimerThread* timer = CBCT_TimerThread::Begin(&log, 1);
    ASSERT_NE(timer, nullptr);
    corvane_test::PumpUntil([&] { return log.steps.size() >= 3; }, 6000);
    timer->StopAndDelete();
    ASSERT_GE(log.steps.size(), 3u);
    // Steps at 1, 2 and 3 seconds (whole-second clock: within one second of
    // the mark, none at 0, never two in one interval).
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(log.steps[i], i * 1000) << i;
        EXPECT_LE(log.steps[i], (i + 1) * 1000 + 600) << i;
        if (i > 0) {
            EXPECT_GE(log.steps[i] - log.steps[i - 1], 500u) << i;
        }
    }
    log.DestroyWindow();
}

TEST(AppThreads, IntervalBelowOneCountsAsOne)
{
    CBCT_TimerThread thread;
    thread.SetIntervalSeconds(0);
    EXPECT_EQ(thread.GetIntervalSeconds(), 1u);
    thread.SetIntervalSeconds(-5);
    EXPECT_EQ(thread.GetIntervalSeconds(), 1u);
    thread.SetIntervalSeconds(3);
    EXPECT_EQ(thread.GetIntervalSeconds(), 3u);
}

TEST(AppThreads, StopWhileAStepIsBeingSentDoesNotHang)
{
    using namespace cbct_app_threads_test;
    StepLog log;
    ASSERT_TRUE(MakeLog(log));
    CBCT_TimerThread* timer = CBCT_TimerThread::Begin(&log, 1);
    ASSERT_NE(timer, nullptr);
    // Stop once the thread waits in its send: this thread does not pump.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 2500) {
        // A send waiting for this thread, not yet taken.
        if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)
            break;
        Sleep(20);
    }
    const DWORD stopStart = GetTickCount();
    timer->StopAndDelete(5000);
    EXPECT_LT(GetTickCount() - stopStart, 3000u);
    const size_t steps = log.steps.size();
    corvane_test::PumpUntil([] { return false; }, 1300);
    EXPECT_EQ(log.steps.size(), steps) << "no step after the stop";
    log.DestroyWindow();
}

TEST(AppThreads, TimerWithoutParentStopsSending)
{
    CBCT_TimerThread* timer = CBCT_TimerThread::Begin(nullptr, 1);
    ASSERT_NE(timer, nullptr);
    Sleep(1300);
    // It idles in its message loop; the quit ends it.
    timer->StopAndDelete(3000);
    SUCCEED();
}
