// The test programs' entry point. After the run the process ends at once,
// with the run's result, once everything written is flushed: the static
// destructors of a program that started and ended many threads can wait
// for ever at exit on the threading library's key lock (seen with the
// threads' own locals), and a finished run has nothing left to tidy up.
#include <gtest/gtest.h>

#include <cstdio>

#include <windows.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
