#include "CBCT_OvkInterface.h"

#include <gtest/gtest.h>

#include "AppTestApp.h"
#include "OvkEImageSettings.h"
#include "OvkETransformServer.h"
#include "OvkNGroupFile.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbDisp.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "OvkZMemVirtualFileIO.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_ovk_interface_test {

ULONGLONG g_free = 0;

BOOL FakeFreeSpace(const char*, ULARGE_INTEGER* available)
{
    available->QuadPart = g_free;
    return TRUE;
}

BOOL FailingFreeSpace(const char*, ULARGE_INTEGER*)
{
    return FALSE;
}

}  // namespace cbct_ovk_interface_test
}  // namespace

TEST(OvkInterface, StartNeedsFiftyMebibytesOnTheProgramDrive)
{
    using namespace cbct_ovk_interface_test;
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(FakeFreeSpace);
    CBCT_OvkInterface object;
    struct Case {
        ULONGLONG free;
        int answer;
        size_t messages;
    };
    const Case cases[] = {
        {52428800ULL, 1, 0},        {52428799ULL, 0, 1}, {0, 0, 1}, {0x100000000ULL, 1, 0},  // above 4 GiB, low word 0
        {0x100000000ULL + 5, 1, 0},  // above 4 GiB, low word tiny
    };
    for (const Case& c : cases) {
        g_free = c.free;
        corvane_test::DialogAnswerer answerer(IDOK);
        EXPECT_EQ(object.CheckFreeSpace(), c.answer) << c.free;
        ASSERT_EQ(answerer.Texts().size() > 0, c.messages > 0) << c.free;
        if (c.messages) {
            EXPECT_EQ(answerer.Captions().at(0), "TALVORN Studio");
            EXPECT_NE(answerer.Texts().at(0).find("not enough free space"), std::string::npos);
        }
    }
    TestApp().edition = 0;
    {
        g_free = 1;
        corvane_test::DialogAnswerer answerer(IDOK);
        EXPECT_EQ(object.CheckFreeSpace(), 0);
        ASSERT_FALSE(answerer.Captions().empty());
        EXPECT_EQ(answerer.Captions().at(0), "TALVORN Viewer");
    }
    TestApp().edition = 2;
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(FailingFreeSpace);
    {
        corvane_test::DialogAnswerer answerer(IDOK);
        EXPECT_EQ(object.CheckFreeSpace(), -1);
        EXPECT_EQ(object.Init(), 0);
        EXPECT_TRUE(answerer.Texts().empty()) << "no message when the space cannot be asked";
    }
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(nullptr);
}

TEST(OvkInterface, StartBringsUpTheDisplayTheCatalogueAndTheEngine)
{
    using namespace cbct_ovk_interface_test;
    g_free = 1ULL << 32;
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(FakeFreeSpace);
    const int groupFiles = OvkNGroupFileDisabled;
    {
        CBCT_OvkInterface object;
        ASSERT_EQ(object.Init(), 1);
        EXPECT_TRUE(OvkXTccbHost::IsStarted());
        EXPECT_EQ(OvkXTccbHost::GetDisplay().GetBackgroundMode(), 1);
        EXPECT_EQ(OvkXTccbHost::GetDisplay().GetBackgroundColor(), static_cast<COLORREF>(0x696969));
        EXPECT_EQ(OvkNGroupFileDisabled, 1) << "group files off";
        EXPECT_EQ(OvkNGetDefaultReaderAccess(), object.m_pReaderAccess);
        EXPECT_EQ(OvkNGetDefaultWriterAccess(), object.m_pWriterAccess);
        EXPECT_EQ(OvkNGetDefaultDeviceAccess(), object.m_pDeviceAccess);
        // The engine runs with the edition's title as its software text.
        EXPECT_NE(OvkEGetDefaultSettings(), nullptr);
        EXPECT_STREQ(OvkEGetSoftwareName(), "TALVORN Studio");
        EXPECT_EQ(OvkEGetMakerMode(), 1);

        EXPECT_EQ(object.Exit(), 1);
        EXPECT_FALSE(OvkXTccbHost::IsStarted());
        EXPECT_EQ(OvkEGetDefaultSettings(), nullptr) << "the engine went too";
        EXPECT_EQ(OvkNGetDefaultReaderAccess(), nullptr);
        EXPECT_EQ(object.Exit(), 1) << "a second exit does nothing";
    }
    OvkNGroupFileDisabled = groupFiles;
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(nullptr);
}

// The application's end with the class icons made (as Options > OK makes
// them): ExitInstance deletes them before the interface ends the imaging
// library, and the destructor then touches nothing of it. Repeated, as
// closes of the program are.
TEST(OvkInterface, TheApplicationsEndDeletesTheClassIconsBeforeTheLibrary)
{
    using namespace cbct_ovk_interface_test;
    ASSERT_FALSE(OvkXTccbHost::IsStarted()) << "another test left the buffer system running";
    g_free = 1ULL << 32;
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(FakeFreeSpace);
    AppTestApp& app = TestApp();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CBCT_OvkInterface object;
        ASSERT_EQ(object.Init(), 1);
        app.SetOvkInterfaceForTest(&object);
        for (int i = 0; i < 6; ++i)
            app.SetClassIcon(i, RGB(40 * i, 255 - 40 * i, 128));
        for (int i = 0; i < 6; ++i)
            ASSERT_NE(app.GetClassIcon(i), nullptr) << i;
        ASSERT_NE(app.GetClassIcon(0)->GetSection(), nullptr);

        app.EndImagingLibraryForTest();
        EXPECT_FALSE(OvkXTccbHost::IsStarted());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(app.GetClassIcon(i), nullptr) << i;
        // A second end, and the destructor's release, find nothing to do.
        app.EndImagingLibraryForTest();
        app.ReleaseClassIconsAtEndForTest();
        app.SetOvkInterfaceForTest(nullptr);
    }
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(nullptr);
}

namespace {
namespace cbct_ovk_interface_test {

uint64_t g_swapFree = 0;
bool SwapFreeSpace(const char*, uint64_t* freeBytes)
{
    *freeBytes = g_swapFree;
    return true;
}

// Every swap file is refused its length, as on a full volume.
bool EverySwapFileRefused(const char*)
{
    return true;
}

}  // namespace cbct_ovk_interface_test
}  // namespace

// A swap file that cannot be made ends the start with a word to the user,
// captioned with the product title: the disk's lack of room (text 40033),
// or a temporary folder that takes no swap file (40039). Neither leaves the
// buffer system started.
TEST(OvkInterface, ASwapFileThatCannotBeMadeIsToldToTheUser)
{
    using namespace cbct_ovk_interface_test;
    g_free = 1ULL << 32;
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(FakeFreeSpace);
    OvkXTccbHost::SetFreeSpaceQuery(SwapFreeSpace);
    struct Case {
        uint64_t swapFree;
        bool refused;
        const char* words;
    };
    const Case cases[] = {
        {0, false, "not enough free space"},
        {1ULL << 40, true, "cannot make its work files"},
    };
    for (const Case& c : cases) {
        g_swapFree = c.swapFree;
        OvkYTccbFileIO::SetGrowthRefusalForTest(c.refused ? EverySwapFileRefused : nullptr);
        CBCT_OvkInterface object;
        corvane_test::DialogAnswerer answerer(IDOK);
        EXPECT_EQ(object.Init(), 0) << c.words;
        OvkYTccbFileIO::SetGrowthRefusalForTest(nullptr);
        EXPECT_FALSE(OvkXTccbHost::IsStarted()) << c.words;
        ASSERT_EQ(answerer.Texts().size(), 1u) << c.words;
        EXPECT_NE(answerer.Texts().at(0).find(c.words), std::string::npos) << answerer.Texts().at(0);
        EXPECT_EQ(answerer.Captions().at(0), "TALVORN Studio");
        EXPECT_EQ(object.Exit(), 1);
    }
    OvkXTccbHost::SetFreeSpaceQuery(nullptr);
    CBCT_OvkInterface::SetFreeSpaceProbeForTest(nullptr);
}
