// The harness itself: a journey that runs past its limit fails and leaves
// no process of the program behind.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "ProgramTestSupport.h"

using namespace journeys_test;

TEST(Harness, AJourneyPastItsLimitFailsAndEndsTheProgram)
{
    PictureFolder pictures(CameraJpegs(1));
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    HANDLE process = nullptr;
    EXPECT_NONFATAL_FAILURE(
        {
            Program::Options options;
            options.limitMs = 3000;
            Program program(pictures, options);
            ASSERT_TRUE(program.Started()) << program.Why();
            process = program.DuplicateProcessHandle();
            // The program would run on; the watchdog ends it at the limit.
            program.WaitEnd(60000);
        },
        "ran past its limit");
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "the program is still running";
    CloseHandle(process);
}
