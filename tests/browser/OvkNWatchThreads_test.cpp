#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserTestSupport.h"
#include "OvkNThread.h"
#include "TestSupport.h"

namespace {
namespace ovkn_watch_threads_test {

using browser_test::NotifyWindow;
using browser_test::StopGuard;
using browser_test::StopsWithin;

// An owner with one folder handle and a drive table.
class Owner : public OvkNWatchOwner {
public:
    HANDLE GetFolderWatchHandle() override { return folder; }
    int GetDriveWatchCount() override { return int(table.size()); }
    const HANDLE* GetDriveWatchHandles() override { return table.data(); }
    HANDLE folder = nullptr;
    std::vector<HANDLE> table;
};

HANDLE WatchFolder(const std::string& path)
{
    return FindFirstChangeNotificationA(
        path.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE);
}

// Writes count files spread over spanMs while the window is pumped; gives
// the longest time between two writes (longer than planned on a machine
// that stalled the writer).
DWORD WriteFilesOver(NotifyWindow& window, const corvane_test::TempFolder& folder, const char* prefix, int count,
                     DWORD spanMs)
{
    const std::vector<uint8_t> bytes(2000, 0x42);
    DWORD longest = 0, last = GetTickCount();
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(corvane_test::WriteWholeFile(folder.File(prefix + std::to_string(i) + ".jpg"), bytes));
        const DWORD now = GetTickCount();
        longest = std::max(longest, now - last);
        last = now;
        window.PumpFor(spanMs / DWORD(count));
    }
    return longest;
}

void WriteFiles(const corvane_test::TempFolder& folder, const char* prefix, int count)
{
    const std::vector<uint8_t> bytes(2000, 0x42);
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File(prefix + std::to_string(i) + ".jpg"), bytes));
}

TEST(OvkNFolderWatchThread, ABurstOfFilesGivesOneCodePerQuietTime)
{
    corvane_test::TempFolder folder;
    NotifyWindow window;
    Owner owner;
    owner.folder = WatchFolder(folder.Path());
    ASSERT_NE(owner.folder, INVALID_HANDLE_VALUE);
    OvkNFolderWatchThread watcher;
    watcher.SetOwner(window.Owner());
    watcher.SetWatchOwner(&owner);
    ASSERT_TRUE(watcher.Start());
    StopGuard guard(&watcher);
    ASSERT_TRUE(watcher.StartRun());
    EXPECT_FALSE(watcher.StartRun());  // busy: one run at a time

    // 50 files copied over 3 s: one code at once, the next when the 2 s
    // of quiet time are over, and no more. A writer stalled past the quiet
    // time by a busy machine makes a real pause, and a code after it: then
    // only the quiet time between codes is checked.
    const DWORD stall = WriteFilesOver(window, folder, "a", 50, 3000);
    window.PumpFor(1500);
    const int codes = window.Count(kOvkNNotifyChanged);
    if (stall < 1000) {
        ASSERT_EQ(codes, 2);
        EXPECT_LT(window.times[1] - window.times[0], 3000u);
    }
    ASSERT_GE(codes, 2);
    for (int i = 1; i < codes; ++i)
        EXPECT_GE(window.times[i] - window.times[i - 1], 1900u) << "code " << i;
    EXPECT_EQ(window.DataOf(kOvkNNotifyChanged), std::vector<LPARAM>(codes, 0));

    const DWORD before = GetTickCount();
    EXPECT_TRUE(watcher.StopRun(5000));
    EXPECT_LT(GetTickCount() - before, 1000u);  // at most one 100 ms step
    FindCloseChangeNotification(owner.folder);
    EXPECT_TRUE(StopsWithin(&watcher, 5000));
}

TEST(OvkNFolderWatchThread, QuietTimeIsLongerWhileAThumbnailWorkerRuns)
{
    corvane_test::TempFolder folder;
    NotifyWindow window;
    Owner owner;
    owner.folder = WatchFolder(folder.Path());
    OvkNFolderWatchThread watcher;
    watcher.m_nQuietSteps = 3;       // 0.3 s idle
    watcher.m_nBusyQuietSteps = 15;  // 1.5 s while a worker runs
    watcher.SetOwner(window.Owner());
    watcher.SetWatchOwner(&owner);
    ASSERT_TRUE(watcher.Start());
    StopGuard guard(&watcher);
    ASSERT_TRUE(watcher.StartRun());
    OvkNAddRunningThumbWorker(1);
    WriteFilesOver(window, folder, "a", 20, 2000);
    OvkNAddRunningThumbWorker(-1);
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyChanged) >= 2; }, 5000));
    EXPECT_GE(window.times[1] - window.times[0], 1400u);
    EXPECT_EQ(OvkNGetRunningThumbWorkers(), 0);
    OvkNAddRunningThumbWorker(-5);  // never below zero
    EXPECT_EQ(OvkNGetRunningThumbWorkers(), 0);
    EXPECT_TRUE(watcher.StopRun(5000));
    FindCloseChangeNotification(owner.folder);
    EXPECT_TRUE(StopsWithin(&watcher, 5000));
}

TEST(OvkNFolderWatchThread, AStopRightAfterStartNeverHangs)
{
    corvane_test::TempFolder folder;
    Owner owner;
    owner.folder = WatchFolder(folder.Path());
    OvkNFolderWatchThread watcher;
    ASSERT_TRUE(watcher.Start());
    StopGuard guard(&watcher);
    watcher.SetWatchOwner(&owner);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(watcher.StartRun()) << "round " << i;
        ASSERT_TRUE(watcher.StopRun(3000)) << "round " << i;
    }
    // Without a handle the run ends by itself.
    owner.folder = nullptr;
    ASSERT_TRUE(watcher.StartRun());
    EXPECT_TRUE(watcher.WaitIdleFor(3000));
    EXPECT_TRUE(StopsWithin(&watcher, 5000));
}

TEST(OvkNFolderWatchThread, StoppingTheThreadEndsARunningWatch)
{
    corvane_test::TempFolder folder;
    Owner owner;
    owner.folder = WatchFolder(folder.Path());
    OvkNFolderWatchThread watcher;
    watcher.SetWatchOwner(&owner);
    ASSERT_TRUE(watcher.Start());
    StopGuard guard(&watcher);
    ASSERT_TRUE(watcher.StartRun());
    Sleep(50);
    EXPECT_TRUE(StopsWithin(&watcher, 3000));  // no owner-side stop first
    FindCloseChangeNotification(owner.folder);
}

// The private quit event belongs to one run: none before the first run or
// between runs, a fresh unsignalled one while a run lasts, closed when the
// run ends, whether the owner stops it or it ends by itself.
TEST(OvkNFolderWatchThread, TheQuitEventExistsOnlyDuringARun)
{
    corvane_test::TempFolder folder;
    Owner owner;
    const HANDLE change = WatchFolder(folder.Path());
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    owner.folder = change;
    OvkNFolderWatchThread watcher;
    watcher.SetWatchOwner(&owner);
    EXPECT_EQ(watcher.m_hQuit, nullptr);
    ASSERT_TRUE(watcher.Start());
    StopGuard guard(&watcher);
    EXPECT_EQ(watcher.m_hQuit, nullptr);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(watcher.StartRun()) << round;
        ASSERT_TRUE(corvane_test::PumpUntil([&] { return watcher.m_hQuit != nullptr; }, 3000)) << round;
        const HANDLE event = watcher.m_hQuit;
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << round;
        ASSERT_TRUE(watcher.StopRun(3000)) << round;
        EXPECT_EQ(watcher.m_hQuit, nullptr) << round;
        DWORD flags = 0;
        EXPECT_FALSE(GetHandleInformation(event, &flags)) << round;  // closed by the run
    }
    // Without a change handle the run ends at once, and closes it too.
    owner.folder = nullptr;
    ASSERT_TRUE(watcher.StartRun());
    EXPECT_TRUE(watcher.WaitIdleFor(3000));
    EXPECT_EQ(watcher.m_hQuit, nullptr);
    FindCloseChangeNotification(change);
    EXPECT_TRUE(StopsWithin(&watcher, 5000));
    EXPECT_EQ(watcher.m_hQuit, nullptr);
}

TEST(OvkNDriveWatchThread, TwentySixSlotsWithTwoHandles)
{
    corvane_test::TempFolder c, d;
    NotifyWindow window;
    Owner owner;
    owner.table.assign(26, INVALID_HANDLE_VALUE);
    owner.table[2] = WatchFolder(c.Path());
    owner.table[3] = WatchFolder(d.Path());
    OvkNDriveWatchThread watcher;
    watcher.m_nQuietSteps = 2;
    watcher.SetOwner(window.Owner());
    watcher.SetWatchOwner(&owner);
    ASSERT_TRUE(watcher.Start());
    StopGuard guard(&watcher);
    ASSERT_TRUE(watcher.StartRun());
    ASSERT_TRUE(window.PumpUntil([&] { return watcher.m_bWatching != 0; }, 3000));
    EXPECT_EQ(watcher.m_nWait, 3);  // two handles and the private event

    WriteFiles(d, "x", 1);
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyChanged) >= 1; }, 5000));
    window.PumpFor(400);
    WriteFiles(c, "y", 1);
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(kOvkNNotifyChanged) >= 2; }, 5000));
    const std::vector<LPARAM> slots = window.DataOf(kOvkNNotifyChanged);
    EXPECT_EQ(slots[0], 3);
    EXPECT_EQ(slots[1], 2);

    EXPECT_TRUE(watcher.StopRun(5000));
    EXPECT_EQ(watcher.m_bWatching, 0);
    EXPECT_EQ(watcher.m_phWait, nullptr);
    FindCloseChangeNotification(owner.table[2]);
    FindCloseChangeNotification(owner.table[3]);
    EXPECT_TRUE(StopsWithin(&watcher, 5000));
}

TEST(OvkNDriveWatchThread, AStopRightAfterStartNeverHangs)
{
    corvane_test::TempFolder c;
    Owner owner;
    owner.table.assign(26, INVALID_HANDLE_VALUE);
    const HANDLE handle = WatchFolder(c.Path());
    owner.table[2] = handle;
    OvkNDriveWatchThread watcher;
    watcher.SetWatchOwner(&owner);
    ASSERT_TRUE(watcher.Start());
    StopGuard guard(&watcher);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(watcher.StartRun()) << "round " << i;
        ASSERT_TRUE(watcher.StopRun(3000)) << "round " << i;
    }
    // An empty table: the run waits on its private event alone and stops.
    owner.table.assign(26, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(watcher.StartRun());
    EXPECT_TRUE(watcher.StopRun(3000));
    FindCloseChangeNotification(handle);
    EXPECT_TRUE(StopsWithin(&watcher, 5000));
}

}  // namespace ovkn_watch_threads_test
}  // namespace
