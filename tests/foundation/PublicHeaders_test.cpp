// The library's public headers work whatever a caller included first: here
// <windows.h> comes first, so its A/W macros (FindResource, RegisterClass,
// LoadImage, ...) and its empty near and far are in force. The build also
// compiles every header of OvkBasicLibs/inc after <windows.h> in one
// generated file (see cmake/CorvaneTests.cmake).
#include <windows.h>

#include "OvkBGIORDerive.h"
#include "OvkFBaseParamClass.h"
#include "OvkFDevelopFinishStages.h"
#include "OvkZPSFile.h"

#include <gtest/gtest.h>

TEST(PublicHeaders, NamesThatWindowsRenamesStillLink)
{
    OvkZPSImageResource resources;
    EXPECT_EQ(resources.FindResource(1028), nullptr);
    EXPECT_TRUE(OvkFBaseParamClass::IsKnownFilterId(1002));
    EXPECT_FALSE(OvkFBaseParamClass::RegisterClass(7, nullptr));  // not an id of the table
    OvkBGIORDerive reader;
    EXPECT_NE(reader.LoadImage(0), 0);  // nothing is open
    OvkFNoiseCut::Sums sums = {};
    EXPECT_EQ(sums.nearSum[0] + sums.farSum[2], 0);
}
