// The test programs' entry point. After the run the process ends at once,
// with the run's result, once everything written is flushed: the static
// destructors of a program that started and ended many threads can wait
// for ever at exit on the threading library's key lock (seen with the
// threads' own locals), and a finished run has nothing left to tidy up.
#include <gtest/gtest.h>

#include <cstdio>

#include <windows.h>

#include "TestSupport.h"

namespace {
namespace test_main {

// Each test's processor time (all the program's threads, user and kernel)
// and its wait for the Linux tools (RunHostCommand) go into the GoogleTest
// report beside its time on the clock, as the properties cpu_ms and host_ms:
// scripts/slowest-tests.sh shows them, so that a test that computes stands
// apart from one that waits for the tools or for itself.
class ProcessorTime : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        m_start = Now();
        m_hostStart = corvane_test::HostCommandMilliseconds();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        testing::Test::RecordProperty("cpu_ms", static_cast<int>((Now() - m_start) / 10000));
        testing::Test::RecordProperty("host_ms",
                                      static_cast<int>(corvane_test::HostCommandMilliseconds() - m_hostStart));
    }

private:
    static unsigned long long Now()  // 100 ns units
    {
        FILETIME created, ended, kernel, user;
        if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
            return 0;
        return (static_cast<unsigned long long>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
               (static_cast<unsigned long long>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
    }
    unsigned long long m_start = 0;
    unsigned long long m_hostStart = 0;
};

}  // namespace test_main
}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new test_main::ProcessorTime);
    const int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
