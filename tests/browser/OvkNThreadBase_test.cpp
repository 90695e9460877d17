#include "OvkNThread.h"

#include <string>

#include <gtest/gtest.h>

#include "BrowserTestSupport.h"

namespace {
namespace ovkn_thread_base_test {

using browser_test::NotifyWindow;
using browser_test::StopsWithin;

// Posts code 99 with the run number from every run of its body, and answers
// the chosen result.
class CountingThread : public OvkNThreadBase {
public:
    int DoWork() override
    {
        ++runs;
        sawCanRun = CanRun();
        Notify(99, runs);
        return result;
    }
    volatile LONG runs = 0;
    int result = 0;
    BOOL sawCanRun = FALSE;
    void SetExitWhenDone(int on) { m_bExitWhenDone = on; }
};

// The lifecycle cases as one table: what is done to a thread, whether it
// must have left by itself at the end, and how many runs of its body were
// reported to the window.
struct LifeCase {
    const char* name;
    bool start;
    bool startTwice;
    int works;   // StartWork calls, each waited for (idle)
    int result;  // what the body answers
    bool exitWhenDone;
    bool stop;       // Stop at the end
    bool leftAlone;  // the thread has left before Stop
    int posted;      // code 99 notifications
};

const LifeCase kLifeCases[] = {
    {"never started: join only clears", false, false, 0, 0, true, true, true, 0},
    {"started, never given work, stopped", true, false, 0, 0, true, true, false, 0},
    {"start twice keeps the first thread", true, true, 1, 0, true, true, false, 1},
    {"three batches then stop", true, false, 3, 0, true, true, false, 3},
    {"nonzero result ends the thread", true, false, 1, 5, true, false, true, 1},
    {"nonzero result kept running without exit-when-done", true, false, 2, 5, false, true, false, 2},
};

TEST(OvkNThreadBase, StartStopAndJoinTable)
{
    for (const LifeCase& c : kLifeCases) {
        SCOPED_TRACE(c.name);
        NotifyWindow window;
        ASSERT_NE(window.Handle(), nullptr);
        CountingThread thread;
        thread.SetOwner(window.Owner());
        thread.result = c.result;
        thread.SetExitWhenDone(c.exitWhenDone ? 1 : 0);
        if (c.start) {
            ASSERT_TRUE(thread.Start());
            const HANDLE first = thread.GetThreadHandle();
            if (c.startTwice) {
                EXPECT_FALSE(thread.Start());
                EXPECT_EQ(thread.GetThreadHandle(), first);
            }
        }
        for (int i = 0; i < c.works; ++i) {
            thread.StartWork();
            // Busy from StartWork on: an idle answer means the body ran.
            ASSERT_TRUE(window.PumpUntil([&] { return thread.runs == i + 1; }, 5000));
            if (!c.leftAlone) {
                ASSERT_TRUE(thread.WaitIdleFor(5000));
            }
        }
        if (c.leftAlone && c.start) {
            EXPECT_TRUE(thread.WaitDone(5000));
        }
        if (c.stop) {
            EXPECT_TRUE(StopsWithin(&thread, 5000));
        }
        window.PumpFor(20);
        EXPECT_EQ(window.Count(99), c.posted);
        thread.Join();
        EXPECT_EQ(thread.GetThreadHandle(), nullptr);
    }
}

TEST(OvkNThreadBase, AnInterruptHoldsUntilNewWorkOrAWakeWithoutIt)
{
    CountingThread thread;
    thread.Wake(TRUE);  // no thread: only the event
    EXPECT_FALSE(thread.CanRun());
    thread.Wake(FALSE);
    EXPECT_TRUE(thread.CanRun());

    ASSERT_TRUE(thread.Start());
    thread.Wake(TRUE);
    EXPECT_FALSE(thread.CanRun());
    EXPECT_FALSE(thread.CanRun());  // tested without consuming it
    thread.StartWork();             // clears it before the body runs
    EXPECT_TRUE(thread.CanRun());
    ASSERT_TRUE(thread.WaitIdleFor(5000));
    EXPECT_EQ(thread.runs, 1);
    EXPECT_TRUE(thread.sawCanRun);
    EXPECT_TRUE(StopsWithin(&thread, 5000));
}

TEST(OvkNThreadBase, NotifyWithoutAWindowSendsNothing)
{
    CountingThread thread;
    EXPECT_EQ(thread.Notify(1, 2), 0);
    CWnd noWindow;
    thread.SetOwner(&noWindow);
    EXPECT_EQ(thread.Notify(1, 2), 0);

    NotifyWindow window;
    thread.SetOwner(window.Owner());
    EXPECT_NE(thread.Notify(12, 0), 0);         // posted
    EXPECT_EQ(thread.Notify(31, 40, TRUE), 0);  // sent: the answer is 0
    window.PumpFor(10);
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[0].first, 31u);  // the sent one arrived first
    EXPECT_EQ(window.received[1].first, 12u);
    EXPECT_EQ(OvkNGetNotifyMessage(), RegisterWindowMessageA("OVKNM_RDM_NOTIFY_MESSAGE"));
}

TEST(OvkNThreadBase, StoppingRightAfterWorkNeverHangs)
{
    for (int i = 0; i < 100; ++i) {
        CountingThread thread;
        ASSERT_TRUE(thread.Start());
        thread.StartWork();
        ASSERT_TRUE(StopsWithin(&thread, 5000)) << "round " << i;
    }
}

}  // namespace ovkn_thread_base_test
}  // namespace
