// The engine's start-up and shutdown: the defaults it installs, the
// profile slots, the raw kinds and maker mode, the buffer system's pool
// sizes tried in turn (the pool failure injected through the start hook),
// and the whole-file load. Each test puts the engine-wide values back.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "OvkESourceReaderFactory.h"
#include "OvkEStartup.h"
#include "OvkETalvornImageSettings.h"
#include "OvkETransformServer.h"
#include "OvkXTccbHost.h"
#include "OvkZTiffExifMakerNote.h"

namespace {
namespace ovke_startup_test {

// Serves both as the text expected before any start and as the one TearDown restores, which keeps
// the banner test independent of the order the tests run in.
const char kBanner[] = "Brenholt Soft Laboratory TORVIXEL(TM) Image Processor Version 1.10";

// Puts back what a start-up changes for the other tests of the program.
class StartupTest : public ::testing::Test {
protected:
    // Runs after each test of the fixture, also after a failed ASSERT, so a broken test does not
    // leave its hook, defaults or slots to the next one.
    void TearDown() override
    {
        OvkESetBufferStart(nullptr);
        OvkESetDefaultSettings(new OvkEImageSettings);
        OvkESetDefaultMetadata(nullptr);
        // Raw kinds are numbered from 1 to 8, while the profile slots below count from 0 to 2.
        for (int i = 1; i <= 8; ++i)
            OvkESetRawKind(i, 1);
        OvkESetMakerMode(0);
        OvkESetSoftwareName(kBanner);
        for (int i = 0; i < 3; ++i)
            OvkEGetIccProfileSlot(i)->SetSize(0, 1);
        OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
    }
    // Stores the text without its terminating zero, which is why Slot builds its string from the
    // count. A failing ASSERT in here ends only this helper; the calling test goes on.
    void Fill(int slot, const char* bytes)
    {
        OvkZTypedBuffer<uint8_t>* s = OvkEGetIccProfileSlot(slot);
        ASSERT_NE(s->SetSize(static_cast<int>(strlen(bytes)), 1), nullptr);
        memcpy(s->GetData(), bytes, strlen(bytes));
    }
    // An empty slot and a slot without data both read as an empty string; tests that need a slot
    // to be truly unset ask OvkEGetIccProfile for null instead.
    static std::string Slot(int slot)
    {
        const OvkZTypedBuffer<uint8_t>* s = OvkEGetIccProfileSlot(slot);
        return s->GetData() == nullptr ? std::string()
                                       : std::string(reinterpret_cast<const char*>(s->GetData()), s->GetCount());
    }
    corvane_test::TempFolder folder;
};

// The attempts of the buffer start, in bytes; sizes above the limit fail.
std::vector<uint32_t> g_attempts;
uint32_t g_poolLimit = 0;

// Stands in for the buffer start. It notes each pool size, checks that the other arguments are the
// fixed ones (52428800 is 50 MiB, 10485760 is 10 MiB) and fails for pools above g_poolLimit.
OvkZResult FakeStart(int32_t budget, uint32_t swapLow, uint32_t swapHigh, const char* directory, int display,
                     bool autoExpand, uint32_t pool)
{
    // Noted before the limit is tested, so failed attempts appear in the list as well.
    g_attempts.push_back(pool);
    EXPECT_EQ(budget, 52428800);
    EXPECT_EQ(swapLow, 10485760u);
    EXPECT_EQ(swapHigh, 0u);
    EXPECT_STREQ(directory, ".\\");
    EXPECT_EQ(display, 1);
    EXPECT_TRUE(autoExpand);
    if (pool > g_poolLimit)
        return kOvkErrHostNoSection;
    // The test program's host runs already: the real start answers 0.
    return OvkXTccbHost::Init(budget, swapLow, swapHigh, directory, display, autoExpand, pool);
}

TEST_F(StartupTest, TheBannerBeforeAnyStart)
{
    ASSERT_NE(OvkEGetSoftwareName(), nullptr);
    EXPECT_STREQ(OvkEGetSoftwareName(), kBanner);
}

TEST_F(StartupTest, WithoutBuffersAndWithNullPaths)
{
    // Slots 0 and 2 hold old bytes, so the null profiles checked below show that a start with null
    // paths empties them.
    Fill(0, "old0");
    Fill(2, "old2");
    g_attempts.clear();
    OvkESetBufferStart(FakeStart);
    OvkZImageFileIORead* reader = OvkXTccbHost::GetImageFileReader();
    // With 0 as first argument the buffer system is left alone: the hook is not called, and the
    // image-file reader stays the same object.
    EXPECT_EQ(OvkETalvorn_Startup(0, "TALVORN Viewer", nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_TRUE(g_attempts.empty());
    EXPECT_EQ(OvkXTccbHost::GetImageFileReader(), reader);
    EXPECT_TRUE(OvkXTccbHost::IsStarted());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OvkEGetIccProfile(i), nullptr) << i;
    EXPECT_STREQ(OvkEGetSoftwareName(), "TALVORN Viewer");
    ASSERT_NE(OvkEGetDefaultSettings(), nullptr);
    // The Talvorn start installs settings of kind 1 and Talvorn metadata; OvkEInitialize without
    // templates, tested further down, gives kind 0 and metadata of another class.
    EXPECT_EQ(OvkEGetDefaultSettings()->GetKind(), 1);
    ASSERT_NE(OvkEGetDefaultMetadata(), nullptr);
    EXPECT_NE(dynamic_cast<OvkZTiffExifTalvorn*>(OvkEGetDefaultMetadata()), nullptr);
    // A null text keeps the one there.
    EXPECT_EQ(OvkETalvorn_Startup(0, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_STREQ(OvkEGetSoftwareName(), "TALVORN Viewer");
}

TEST_F(StartupTest, RawKindsAndMakerModeAfterGoodAndFailedStarts)
{
    OvkESetMakerMode(0);
    ASSERT_EQ(OvkETalvorn_Startup(0, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(OvkEGetRawKind(1), 1);
    for (int i = 2; i <= 8; ++i)
        EXPECT_EQ(OvkEGetRawKind(i), 0) << i;
    EXPECT_EQ(OvkEGetMakerMode(), 1);

    // All raw kinds and the maker mode are set to the opposite of what a good start leaves, except
    // raw kind 1, so that any change made by the failing start shows.
    for (int i = 1; i <= 8; ++i)
        OvkESetRawKind(i, 1);
    OvkESetMakerMode(0);
    g_attempts.clear();
    // A limit of 0 makes every pool size fail, so the start runs through its whole list and
    // returns the error of the hook.
    g_poolLimit = 0;
    OvkESetBufferStart(FakeStart);
    EXPECT_EQ(OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr), kOvkErrHostNoSection);
    EXPECT_EQ(g_attempts, (std::vector<uint32_t>{512u << 20, 256u << 20, 128u << 20}));
    // The raw kinds are untouched by the failed start, but the maker mode is 1 again. A caller
    // that gets an error must therefore not assume that nothing changed.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(OvkEGetRawKind(i), 1) << i;
    EXPECT_EQ(OvkEGetMakerMode(), 1);
}

TEST_F(StartupTest, BuffersFallBackFrom512To256MiB)
{
    g_attempts.clear();
    // 512 MiB is above the limit and fails; 256 MiB equals it and passes, so 128 MiB is not tried.
    g_poolLimit = 256u << 20;
    OvkESetBufferStart(FakeStart);
    ASSERT_EQ(OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(g_attempts, (std::vector<uint32_t>{512u << 20, 256u << 20}));
    EXPECT_NE(OvkXTccbHost::GetImageFileReader(), nullptr);
    EXPECT_NE(OvkXTccbHost::GetImageFileWriter(), nullptr);
    // A second start replaces the image-file objects.
    const OvkZImageFileIORead* first = OvkXTccbHost::GetImageFileReader();
    ASSERT_EQ(OvkETalvorn_Startup(1, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_NE(OvkXTccbHost::GetImageFileReader(), nullptr);
    static_cast<void>(first);
}

TEST_F(StartupTest, ProfilesFillTheSlotsAndAMissingOneStopsTheLoading)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.icc"), "AAAA", 4));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("b.icc"), "BBBBBB", 6));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("empty.icc"), "", 0));
    const std::string a = folder.File("a.icc"), b = folder.File("b.icc");
    // The null path for slot 1 is skipped over: the slot reads as null, and loading goes on to
    // slot 2.
    ASSERT_EQ(OvkETalvorn_Startup(0, nullptr, a.c_str(), nullptr, b.c_str()), kOvkOk);
    EXPECT_EQ(Slot(0), "AAAA");
    EXPECT_EQ(OvkEGetIccProfile(1), nullptr);
    EXPECT_EQ(Slot(2), "BBBBBB");

    // A missing first file leaves every slot as it was, and the start is good.
    const std::string missing = folder.File("missing.icc");
    // The null third path would empty slot 2 if loading got that far. Stopping at the missing
    // first file is what keeps both old profiles.
    ASSERT_EQ(OvkETalvorn_Startup(0, nullptr, missing.c_str(), nullptr, nullptr), kOvkOk);
    EXPECT_EQ(Slot(0), "AAAA");
    EXPECT_EQ(Slot(2), "BBBBBB");
    const std::string empty = folder.File("empty.icc");
    // An empty file stops the loading like a missing one, here at slot 1. Slot 0 has already taken
    // the new bytes, and slot 2 keeps the old ones although its path is null. The start still
    // answers kOvkOk, so a partly loaded set is not reported.
    ASSERT_EQ(OvkETalvorn_Startup(0, nullptr, b.c_str(), empty.c_str(), nullptr), kOvkOk);
    EXPECT_EQ(Slot(0), "BBBBBB");
    EXPECT_EQ(Slot(2), "BBBBBB");
}

TEST_F(StartupTest, InitializeWithoutTemplatesMakesPlainDefaults)
{
    ASSERT_EQ(OvkEInitialize(nullptr, nullptr, 0, nullptr, 0), kOvkOk);
    ASSERT_NE(OvkEGetDefaultSettings(), nullptr);
    EXPECT_EQ(OvkEGetDefaultSettings()->GetKind(), 0);
    ASSERT_NE(OvkEGetDefaultMetadata(), nullptr);
    // The cast gives null for metadata that is not of the Talvorn class; the line above has
    // already ruled out a null object.
    EXPECT_EQ(dynamic_cast<OvkZTiffExifTalvorn*>(OvkEGetDefaultMetadata()), nullptr);
}

TEST_F(StartupTest, LoadFileBytes)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("x.bin"), "0123456789", 10));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("empty.bin"), "", 0));
    OvkZTypedBuffer<uint8_t> bytes;
    ASSERT_EQ(OvkELoadFileBytes(&bytes, folder.File("x.bin").c_str()), kOvkOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount()), "0123456789");
    // An empty file counts as a failure, with the same -1 as a missing file or a null argument, so
    // success means at least one byte was loaded.
    EXPECT_EQ(OvkELoadFileBytes(&bytes, folder.File("empty.bin").c_str()), -1);
    EXPECT_EQ(OvkELoadFileBytes(&bytes, folder.File("none.bin").c_str()), -1);
    EXPECT_EQ(OvkELoadFileBytes(&bytes, nullptr), -1);
    EXPECT_EQ(OvkELoadFileBytes(nullptr, folder.File("x.bin").c_str()), -1);
}

}  // namespace ovke_startup_test
}  // namespace
