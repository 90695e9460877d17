// The shell-icon warmer the browse window starts while it is made: its
// thread asks every kind it is given and has ended when Join or the
// destructor returns.
#include <gtest/gtest.h>

#include "CBCT_ShellIconWarmer.h"

namespace {
namespace shell_icon_warmer_test {

int BitCount(DWORD mask)
{
    int n = 0;
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

// Ended, read through a handle of its own opened while the thread ran.
bool Ended(HANDLE thread)
{
    return thread != nullptr && ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
}

CString WindowsFolder()
{
    char windows[MAX_PATH] = "";
    ::GetWindowsDirectoryA(windows, sizeof windows);
    return windows;
}

}  // namespace shell_icon_warmer_test
}  // namespace

TEST(ShellIconWarmerTest, AsksEachKindOnceAndHasEndedAfterJoin)
{
    using namespace shell_icon_warmer_test;
    struct Case {
        CString folder;
        DWORD drives;
    };
    const Case cases[] = {{CString(), 0}, {WindowsFolder(), 1u << 2}, {WindowsFolder(), ::GetLogicalDrives()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<const char*>(c.folder));
        CBCT_ShellIconWarmer warmer(c.folder, c.drives);
        EXPECT_EQ(warmer.GetThreadId(), 0u);
        ASSERT_TRUE(warmer.Start());
        EXPECT_FALSE(warmer.Start());  // one thread at a time
        HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, warmer.GetThreadId());
        ASSERT_NE(thread, nullptr);
        warmer.Join();
        EXPECT_TRUE(Ended(thread));
        ::CloseHandle(thread);
        EXPECT_EQ(warmer.GetThreadId(), 0u);
        // The shortcut icon, one per drive, the desktop, the computer and
        // the documents closed and open, and a folder closed and open.
        EXPECT_EQ(warmer.GetLookupCount(), (c.folder.IsEmpty() ? 0 : 1) + BitCount(c.drives) + 3 * 2 + 2);
        warmer.Join();  // again: nothing
        // Started again after the join, it runs again.
        ASSERT_TRUE(warmer.Start());
        warmer.Join();
        EXPECT_EQ(warmer.GetLookupCount(), (c.folder.IsEmpty() ? 0 : 1) + BitCount(c.drives) + 3 * 2 + 2);
    }
}

TEST(ShellIconWarmerTest, TheDestructorWaitsForTheThread)
{
    using namespace shell_icon_warmer_test;
    HANDLE thread = nullptr;
    {
        CBCT_ShellIconWarmer warmer(WindowsFolder(), ::GetLogicalDrives());
        ASSERT_TRUE(warmer.Start());
        thread = ::OpenThread(SYNCHRONIZE, FALSE, warmer.GetThreadId());
        ASSERT_NE(thread, nullptr);
    }
    EXPECT_TRUE(Ended(thread));
    ::CloseHandle(thread);
    // Never started: nothing to wait for.
    CBCT_ShellIconWarmer idle(CString(), 0);
    EXPECT_EQ(idle.GetLookupCount(), 0);
}
