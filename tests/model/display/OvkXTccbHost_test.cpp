#include "OvkXTccbHost.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OvkZImageFileIO.h"
#include "OvkXLayerDisp.h"
#include "OvkXTccbDisp.h"
#include "OvkYTccb.h"
#include "OvkZBlockPool.h"
#include "OvkZMemVirtual.h"
#include "OvkZMemVirtualFileIO.h"
#include "OvkZTccbSequential.h"
#include "OvkZProgress.h"
#include "../../buffer/TccbTestSupport.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace ovkx_tccb_host_test {

const int64_t kMiB = 1024 * 1024;
const char kChildFolder[] = "CORVANE_HOST_CHILD_FOLDER";

OvkZResult Start(const std::string& folder)
{
    return OvkXTccbHost::Init(static_cast<int32_t>(10 * kMiB), static_cast<uint32_t>(10 * kMiB), 0, folder.c_str(), 0,
                              true, static_cast<uint32_t>(512 * kMiB));
}

bool Touch(const std::string& path)
{
    return corvane_test::WriteWholeFile(path, "x", 1);
}

bool WaitForFile(const std::string& path, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    while (!corvane_test::PathExists(path)) {
        if (GetTickCount() - start > limitMs)
            return false;
        Sleep(20);
    }
    return true;
}

// Whether another open of the file (any sharing) is refused.
bool HeldExclusively(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}

uint64_t g_injectedFree = 0;
bool InjectedFreeSpace(const char*, uint64_t* freeBytes)
{
    *freeBytes = g_injectedFree;
    return true;
}

class OvkXTccbHostStart : public ::testing::Test {
protected:
    void SetUp() override { CORVANE_REQUIRE_DISPLAY(); }
    void TearDown() override
    {
        (void)OvkXTccbHost::Exit();
        OvkXTccbHost::SetFreeSpaceQuery(nullptr);
        OvkXTccbDisp::SetSectionMaker(nullptr);
    }
    std::string File(const char* name) const { return folder.File(name); }
    corvane_test::TempFolder folder;
};

}  // namespace ovkx_tccb_host_test
using ovkx_tccb_host_test::OvkXTccbHostStart;
}  // namespace

TEST(OvkXTccbHostRules, BudgetInSixtyFourBits)
{
    using namespace ovkx_tccb_host_test;
    struct Case {
        uint64_t free, total;
        bool nt;
        int64_t request;
    };
    const Case cases[] = {
        {100 * kMiB, 256 * kMiB, true, (256 - 32) * kMiB / 4 * 3},
        {100 * kMiB, 256 * kMiB, false, (256 - 20) * kMiB / 4 * 3},
        {240 * kMiB, 256 * kMiB, true, 240 * kMiB},  // more free than the request
        {10 * kMiB, 60 * kMiB, true, 28 * kMiB},     // 28 MiB: not above 40, kept
        // 2 GiB and more: 32-bit arithmetic wrapped here.
        {1024 * kMiB, 4096 * kMiB, true, (4096 - 32) * kMiB / 4 * 3},
        {20480 * kMiB, 16384 * kMiB, true, 20480 * kMiB},
        {1 * kMiB, 16 * kMiB, true, 8 * kMiB},  // never below the least budget
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkXTccbHost::RequestFor(c.free, c.total, c.nt), c.request) << c.total;

    EXPECT_EQ(OvkXTccbHost::BudgetFor(1 * kMiB, 100 * kMiB), 8 * kMiB);
    EXPECT_EQ(OvkXTccbHost::BudgetFor(200 * kMiB, 100 * kMiB), 100 * kMiB);
    EXPECT_EQ(OvkXTccbHost::BudgetFor(3 * 1024 * kMiB, 6 * 1024 * kMiB), 3 * 1024 * kMiB);
    EXPECT_EQ(OvkXTccbHost::PoolFor(50 * kMiB, 30 * kMiB), 30 * kMiB);
    EXPECT_EQ(OvkXTccbHost::PoolFor(10 * kMiB, 5 * kMiB), 8 * kMiB);
    EXPECT_EQ(OvkXTccbHost::PoolFor(10 * kMiB, 1024 * kMiB), 10 * kMiB);

    EXPECT_FALSE(OvkXTccbHost::DiskIsEnough(15 * kMiB, 10 * kMiB));
    EXPECT_TRUE(OvkXTccbHost::DiskIsEnough(20 * kMiB, 10 * kMiB));
    EXPECT_FALSE(OvkXTccbHost::DiskIsEnough(10 * kMiB, 0));
    EXPECT_TRUE(OvkXTccbHost::DiskIsEnough(5000ull * kMiB, 4096ull * kMiB));
}

TEST(OvkXTccbHostRules, RawDumpSizesAndGains)
{
    struct Case {
        int64_t bytes;
        bool known;
        int width, height;
    };
    const Case cases[] = {{1120000, true, 800, 700}, {1260000, true, 900, 700}, {1638000, true, 900, 910},
                          {1000000, false, 0, 0},    {0, false, 0, 0},          {-1, false, 0, 0},
                          {1120001, false, 0, 0},    {0x7FFFFFFF, false, 0, 0}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(OvkXTccbHost::NikonDumpSize(c.bytes, &w, &h), c.known) << c.bytes;
        if (c.known) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
    double gains[4];
    OvkXTccbHost::SharpGains(gains);
    EXPECT_NEAR(gains[0], 0.658916, 1e-6);
    EXPECT_NEAR(gains[1], 0.540703, 1e-6);
    EXPECT_NEAR(gains[2], 0.368286, 1e-6);
    EXPECT_DOUBLE_EQ(gains[3], 0.8321647727272727);
}

TEST_F(OvkXTccbHostStart, StartAndStop)
{
    using namespace ovkx_tccb_host_test;
    // No trailing backslash: one is added.
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    EXPECT_TRUE(OvkXTccbHost::IsStarted());
    EXPECT_EQ(std::string(OvkXTccbHost::GetSwapDirectory()), folder.Path() + "\\");
    EXPECT_STREQ(OvkXTccbHost::GetSectionName(), "DefaultTCCBSection0000");
    ASSERT_NE(OvkXTccbHost::GetDefaultSection(), nullptr);
    EXPECT_TRUE(OvkXTccbHost::GetDisplay().IsInitialised());
    EXPECT_EQ(OvkXTccbHost::GetDisplay().GetBufferSize().first, 192);
    EXPECT_EQ(OvkXTccbHost::GetMemoryMode(), 1);
    EXPECT_EQ(OvkXTccbHost::GetBudget(), 10 * kMiB);
    EXPECT_TRUE(HeldExclusively(File("DefaultTCCBSection0000.lck")));
    EXPECT_TRUE(corvane_test::PathExists(File("DefaultTCCBSection0000.vm0")));
    EXPECT_EQ(OvkXTccbHost::GetDefaultSection()->GetDecodeCallback(), &OvkXTccbHost::DecodeJpegBlock);
    // A second start while started changes nothing.
    EXPECT_EQ(Start(folder.Path() + "\\other"), kOvkOk);
    EXPECT_EQ(std::string(OvkXTccbHost::GetSwapDirectory()), folder.Path() + "\\");

    // Budget changes: at least 8 MiB; -1 leaves it.
    EXPECT_EQ(OvkXTccbHost::SetRealMemMode(0, 1, static_cast<int32_t>(4 * kMiB)), kOvkOk);
    EXPECT_EQ(OvkXTccbHost::GetBudget(), 8 * kMiB);
    EXPECT_EQ(OvkXTccbHost::SetRealMemMode(0, 2, -1), kOvkOk);
    EXPECT_EQ(OvkXTccbHost::GetBudget(), 8 * kMiB);
    EXPECT_EQ(OvkXTccbHost::GetMemoryMode(), 2);

    // The work buffer left with the host goes at exit.
    OvkZTccb* work = OvkXTccbHost::GetDefaultSection()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(work, nullptr);
    OvkXTccbHost::SetWorkBuffer(work);
    EXPECT_EQ(OvkXTccbHost::GetLayerDisp().GetWorkBuffer(), work);

    EXPECT_EQ(OvkXTccbHost::Exit(), kOvkOk);
    EXPECT_FALSE(OvkXTccbHost::IsStarted());
    EXPECT_EQ(OvkXTccbHost::GetDefaultSection(), nullptr);
    EXPECT_EQ(OvkXTccbHost::GetLayerDisp().GetWorkBuffer(), nullptr);
    EXPECT_FALSE(corvane_test::PathExists(File("DefaultTCCBSection0000.lck")));
    EXPECT_FALSE(corvane_test::PathExists(File("DefaultTCCBSection0000.vm0")));
    EXPECT_FALSE(OvkXTccbHost::GetDisplay().IsInitialised());
    // Exit without a start.
    EXPECT_EQ(OvkXTccbHost::Exit(), kOvkOk);
    // And a new start after it.
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    EXPECT_STREQ(OvkXTccbHost::GetSectionName(), "DefaultTCCBSection0000");
}

// The blocks prepared after a start wait among the kept ones, at most the
// kept bytes; a second request while one runs is refused, none before a
// start; an exit during a preparation stops it, and a new start prepares
// again.
TEST_F(OvkXTccbHostStart, PreparesBlocksAfterTheStart)
{
    using namespace ovkx_tccb_host_test;
    EXPECT_FALSE(OvkXTccbHost::PrepareBlocks(1 << 20));
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    EXPECT_FALSE(OvkXTccbHost::PrepareBlocks(0));
    ASSERT_TRUE(OvkXTccbHost::PrepareBlocks(int64_t(1) << 40));
    int64_t prepared = -1;
    ASSERT_TRUE(OvkXTccbHost::WaitBlocksPrepared(60000, &prepared));
    // The kept blocks fill up (a few were kept before).
    const int64_t kept = std::min<int64_t>(int64_t(128) << 20, OvkXTccbHost::GetRequestRealMemory() / 4);
    EXPECT_LE(prepared, kept);
    EXPECT_GE(prepared, kept - 16 * OvkXTccbHost::kBlockSize);
    const OvkZBlockPool& pool = OvkXTccbHost::GetManager().GetRealMemory().GetPool();
    EXPECT_EQ(static_cast<int64_t>(pool.GetKeptCommitted()) * OvkXTccbHost::kBlockSize, kept);
    // A picture's buffer takes them.
    OvkZTccb* b = OvkXTccbHost::GetDefaultSection()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> row(1024 * 4, 9);
    OvkZTccbSequential* w = b->CreateSequential(OvkZRect(0, 0, 1024, 256), true, 0, false, kOvkChannelAll, nullptr,
                                                nullptr);
    ASSERT_NE(w, nullptr);
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(w->WriteLine(row.data()), kOvkOk);
    (void)b->DeleteSequential(w);
    // Its 256 tiles and its fill tile.
    EXPECT_EQ(static_cast<int64_t>(pool.GetKeptCommitted()) * OvkXTccbHost::kBlockSize, kept - 257 * 4096);
    (void)OvkXTccbHost::GetDefaultSection()->DeleteTccb(b);

    // An exit in the middle of a preparation.
    EXPECT_EQ(OvkXTccbHost::Exit(), kOvkOk);
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    ASSERT_TRUE(OvkXTccbHost::PrepareBlocks(kept));
    EXPECT_FALSE(OvkXTccbHost::PrepareBlocks(kept));
    EXPECT_EQ(OvkXTccbHost::Exit(), kOvkOk);
    EXPECT_TRUE(OvkXTccbHost::WaitBlocksPrepared(0));
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    EXPECT_TRUE(OvkXTccbHost::PrepareBlocks(1 << 20));
    EXPECT_TRUE(OvkXTccbHost::WaitBlocksPrepared(60000, &prepared));
    EXPECT_EQ(prepared, 1 << 20);
    EXPECT_GE(static_cast<int64_t>(pool.GetKeptCommitted()) * OvkXTccbHost::kBlockSize, 1 << 20);
}

// Pictures made while the workers prepare blocks (an open right after the
// start) take blocks beside them: their pixels read back whole, the workers
// make no more ready than the kept blocks had room for, and the kept blocks
// never pass their limit. The workers, who keep only a stock ahead while
// blocks are taken, go on once the pictures are made: all the room is made
// ready, or the kept blocks fill up.
TEST_F(OvkXTccbHostStart, PicturesMadeWhileBlocksArePrepared)
{
    using namespace ovkx_tccb_host_test;
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    const OvkZBlockPool& pool = OvkXTccbHost::GetManager().GetRealMemory().GetPool();
    const int64_t room = static_cast<int64_t>(pool.GetKeepLimit() - pool.GetKeptCommitted()) * OvkXTccbHost::kBlockSize;
    ASSERT_TRUE(OvkXTccbHost::PrepareBlocks(int64_t(1) << 40));
    const OvkZRect rect(0, 0, 1000, 700);  // 4-byte pixels over 700 tiles, the right ones cut
    std::vector<OvkZTccb*> pictures;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        OvkZTccb* b = OvkXTccbHost::GetDefaultSection()->CreateTccb(4, nullptr, 0);
        ASSERT_NE(b, nullptr);
        pictures.push_back(b);
        ASSERT_EQ(tccb_test::WritePicture(b, seed, rect), kOvkOk);
        EXPECT_LE(pool.GetKeptCommitted(), pool.GetKeepLimit());
    }
    int64_t prepared = -1;
    ASSERT_TRUE(OvkXTccbHost::WaitBlocksPrepared(60000, &prepared));
    EXPECT_LE(prepared, room);
    EXPECT_LE(pool.GetKeptCommitted(), pool.GetKeepLimit());
    EXPECT_TRUE(prepared == room || pool.GetKeptCommitted() == pool.GetKeepLimit())
        << prepared << " of " << room << ", " << pool.GetKeptCommitted() << " kept";
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        OvkZTccb* b = pictures[seed - 1];
        EXPECT_TRUE(tccb_test::ReadsPicture(b, seed, OvkZRect(0, 0, 1000, 3))) << seed;
        EXPECT_TRUE(tccb_test::ReadsPicture(b, seed, OvkZRect(0, 697, 1000, 700))) << seed;
        EXPECT_TRUE(tccb_test::ReadsPicture(b, seed, OvkZRect(990, 0, 1000, 700))) << seed;
        (void)OvkXTccbHost::GetDefaultSection()->DeleteTccb(b);
    }
    // The pictures' blocks given back may stay committed above the limit,
    // up to the ceiling, until they go untaken for a trim interval.
    EXPECT_LE(pool.GetKeptCommitted(), std::max(pool.GetKeepLimit(), pool.GetKeepCeiling()));
}

TEST_F(OvkXTccbHostStart, TooLittleDiskSpace)
{
    using namespace ovkx_tccb_host_test;
    OvkXTccbHost::SetFreeSpaceQuery(InjectedFreeSpace);
    g_injectedFree = 15 * kMiB;
    EXPECT_EQ(Start(folder.Path()), kOvkErrHostDiskSpace);
    EXPECT_FALSE(OvkXTccbHost::IsStarted());
    EXPECT_FALSE(corvane_test::PathExists(File("DefaultTCCBSection0000.lck")));
    g_injectedFree = 20 * kMiB;
    EXPECT_EQ(Start(folder.Path()), kOvkOk);
}

TEST_F(OvkXTccbHostStart, BadSwapDirectory)
{
    using namespace ovkx_tccb_host_test;
    EXPECT_EQ(Start(std::string(600, 'a')), kOvkErrHostSwapDirectory);
    EXPECT_EQ(OvkXTccbHost::Init(static_cast<int32_t>(10 * kMiB), static_cast<uint32_t>(10 * kMiB), 0, "", 0, true,
                                 static_cast<uint32_t>(512 * kMiB)),
              kOvkErrHostSwapDirectory);
    // A folder nobody can write into: no section among all numbers.
    EXPECT_EQ(Start(folder.Path() + "\\missing"), kOvkErrHostNoSection);
    // The retry starts afresh.
    EXPECT_EQ(Start(folder.Path()), kOvkOk);
}

namespace {
namespace ovkx_tccb_host_test {

// A folder standing in for a full volume, through the page file: each swap
// file made under it is refused its length.
std::string g_fullFolder;
bool RefusedInFullFolder(const char* path)
{
    return !g_fullFolder.empty() && _strnicmp(path, g_fullFolder.c_str(), g_fullFolder.size()) == 0;
}

// The milliseconds a start in the folder takes, with its answer.
OvkZResult TimedStart(const std::string& folder, ULONGLONG* milliseconds)
{
    const ULONGLONG begin = GetTickCount64();
    const OvkZResult r = Start(folder);
    *milliseconds = GetTickCount64() - begin;
    return r;
}

}  // namespace ovkx_tccb_host_test
}  // namespace

// A swap folder whose volume cannot hold the swap file, while the free space
// asked beforehand looked enough (the drive's root answered for a folder on
// another volume): the first refused swap file ends the claim, with no lock
// file made for every other number. A number in use still moves the claim
// on (ClaimsTheNextNumberBesideARunningProgram).
TEST_F(OvkXTccbHostStart, AFolderThatRefusesTheSwapFileAnswersAtOnce)
{
    using namespace ovkx_tccb_host_test;
    OvkXTccbHost::SetFreeSpaceQuery(InjectedFreeSpace);
    g_injectedFree = 1ull << 40;
    g_fullFolder = folder.Path() + "\\";
    OvkYTccbFileIO::SetGrowthRefusalForTest(RefusedInFullFolder);
    ULONGLONG ms = 0;
    const OvkZResult r = TimedStart(folder.Path(), &ms);
    OvkYTccbFileIO::SetGrowthRefusalForTest(nullptr);
    EXPECT_EQ(r, kOvkErrHostNoSection);
    EXPECT_LT(ms, 1000u);
    EXPECT_FALSE(OvkXTccbHost::IsStarted());
    for (const char* ext : {".lck", ".vm0"})
        EXPECT_FALSE(corvane_test::PathExists(File((std::string("DefaultTCCBSection0000") + ext).c_str()))) << ext;
    // The volume's room asked again after the refusal names the cause.
    g_injectedFree = 0;
    OvkYTccbFileIO::SetGrowthRefusalForTest(RefusedInFullFolder);
    EXPECT_EQ(TimedStart(folder.Path(), &ms), kOvkErrHostDiskSpace);
    OvkYTccbFileIO::SetGrowthRefusalForTest(nullptr);
    EXPECT_LT(ms, 1000u);
    // Room again: the start claims the first number.
    g_injectedFree = 1ull << 40;
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    EXPECT_STREQ(OvkXTccbHost::GetSectionName(), "DefaultTCCBSection0000");
}

// The same on a real full volume mounted in the swap folder (a small tmpfs
// filled up; the drive's root has room). Needs the right to mount: skipped
// without it, the stand-in above always runs.
TEST_F(OvkXTccbHostStart, AFullVolumeInTheSwapFolderAnswersAtOnce)
{
    const std::string mount = folder.File("full");
    ASSERT_TRUE(CreateDirectoryA(mount.c_str(), nullptr));
    const std::string unix = corvane_test::UnixPath(mount);
    if (corvane_test::RunHostCommand("mount -t tmpfs -o size=64k corvane-full '" + unix + "'", nullptr, 60000) != 0)
        GTEST_SKIP() << "no right to mount a file system here";
    // Filled to the last byte (dd stops at the full volume).
    (void)corvane_test::RunHostCommand("dd if=/dev/zero of='" + unix + "/fill' bs=4k", nullptr, 60000);
    ULONGLONG ms = 0;
    const OvkZResult r = ovkx_tccb_host_test::TimedStart(mount, &ms);
    const bool started = OvkXTccbHost::IsStarted();
    (void)OvkXTccbHost::Exit();
    EXPECT_EQ(corvane_test::RunHostCommand("umount '" + unix + "'", nullptr, 60000), 0);
    EXPECT_EQ(r, kOvkErrHostDiskSpace);
    EXPECT_LT(ms, 1000u);
    EXPECT_FALSE(started);
}

// A failed display leaves the lock file of the attempt open; Exit closes it.
TEST_F(OvkXTccbHostStart, FailedDisplayLeavesTheLockToExit)
{
    using namespace ovkx_tccb_host_test;
    OvkXTccbDisp::SetSectionMaker([](HDC, const BITMAPINFO*, void**) -> HBITMAP { return nullptr; });
    EXPECT_NE(Start(folder.Path()), kOvkOk);
    EXPECT_FALSE(OvkXTccbHost::IsStarted());
    EXPECT_TRUE(HeldExclusively(File("DefaultTCCBSection0000.lck")));
    EXPECT_FALSE(corvane_test::PathExists(File("DefaultTCCBSection0000.vm0")));
    EXPECT_EQ(OvkXTccbHost::Exit(), kOvkOk);
    EXPECT_FALSE(corvane_test::PathExists(File("DefaultTCCBSection0000.lck")));
    OvkXTccbDisp::SetSectionMaker(nullptr);
    EXPECT_EQ(Start(folder.Path()), kOvkOk);
}

TEST_F(OvkXTccbHostStart, StaleFilesWhoseLockNobodyHolds)
{
    using namespace ovkx_tccb_host_test;
    for (const char* name : {"DefaultTCCBSection0005", "DefaultTCCBSection0099", "DefaultTCCBSection0007"})
        for (const char* ext : {".lck", ".vm0", ".vm1", ".tcs"})
            ASSERT_TRUE(Touch(File((std::string(name) + ext).c_str())));
    // 0007's lock is held open by someone.
    HANDLE held = CreateFileA(File("DefaultTCCBSection0007.lck").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_EQ(Start(folder.Path()), kOvkOk);
    for (const char* ext : {".lck", ".vm0", ".vm1", ".tcs"}) {
        EXPECT_FALSE(corvane_test::PathExists(File((std::string("DefaultTCCBSection0005") + ext).c_str()))) << ext;
        EXPECT_TRUE(corvane_test::PathExists(File((std::string("DefaultTCCBSection0099") + ext).c_str()))) << ext;
        EXPECT_TRUE(corvane_test::PathExists(File((std::string("DefaultTCCBSection0007") + ext).c_str()))) << ext;
    }
    CloseHandle(held);
}

// The other half of ClaimsTheNextNumberBesideARunningProgram: a second
// process running the host in the folder it is given, until told to stop.
TEST(OvkXTccbHostChild, HoldsASection)
{
    using namespace ovkx_tccb_host_test;
    char folder[MAX_PATH] = {};
    if (GetEnvironmentVariableA(kChildFolder, folder, sizeof folder) == 0)
        GTEST_SKIP() << "run by the parent test only";
    ASSERT_EQ(Start(folder), kOvkOk);
    ASSERT_TRUE(Touch(std::string(folder) + "\\ready"));
    WaitForFile(std::string(folder) + "\\stop", 60000);
    EXPECT_EQ(OvkXTccbHost::Exit(), kOvkOk);
}

TEST_F(OvkXTccbHostStart, ClaimsTheNextNumberBesideARunningProgram)
{
    using namespace ovkx_tccb_host_test;
    char exe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
    std::string command = std::string("\"") + exe + "\" --gtest_filter=OvkXTccbHostChild.HoldsASection";
    ASSERT_TRUE(SetEnvironmentVariableA(kChildFolder, folder.Path().c_str()));
    // The child's own report goes nowhere.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(exe, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    SetEnvironmentVariableA(kChildFolder, nullptr);
    ASSERT_TRUE(started);
    const bool ready = WaitForFile(File("ready"), 60000);
    if (ready) {
        EXPECT_TRUE(HeldExclusively(File("DefaultTCCBSection0000.lck")));
        ASSERT_EQ(Start(folder.Path()), kOvkOk);
        EXPECT_STREQ(OvkXTccbHost::GetSectionName(), "DefaultTCCBSection0001");
        // The running program's files were not taken for stale ones.
        EXPECT_TRUE(corvane_test::PathExists(File("DefaultTCCBSection0000.lck")));
        EXPECT_TRUE(corvane_test::PathExists(File("DefaultTCCBSection0000.vm0")));
        EXPECT_EQ(OvkXTccbHost::Exit(), kOvkOk);
    }
    EXPECT_TRUE(Touch(File("stop")));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(ready);
    EXPECT_FALSE(corvane_test::PathExists(File("DefaultTCCBSection0000.lck")));
}

// ---------------------------------------------------------------- loaders

namespace {
namespace ovkx_tccb_host_test {

class OvkXTccbHostLoad : public ::testing::Test {
protected:
    OvkXTccbHostLoad() : sections(2048, 4096ull * 8192) { }
    OvkZTccb* Target()
    {
        const uint8_t clear[4] = {0, 0, 0, 0};
        return sections.section->CreateTccb(4, clear, 4);
    }
    std::string File(const char* name) const { return folder.File(name); }
    bool WriteIpr(const char* text) { return corvane_test::WriteWholeFile(File("pic.ipr"), text, strlen(text)); }
    tccb_test::SectionFixture sections;
    corvane_test::TempFolder folder;
};

class CancelAt : public OvkZProgress {
public:
    explicit CancelAt(int32_t position) : m_position(position) { }
    bool IsCancelled() override { return GetPos() >= m_position; }

private:
    int32_t m_position;
};

std::vector<uint8_t> Pixel(OvkZTccb* b, int x, int y)
{
    return tccb_test::PixelOf(b, x, y);
}

}  // namespace ovkx_tccb_host_test
using ovkx_tccb_host_test::OvkXTccbHostLoad;
}  // namespace

TEST_F(OvkXTccbHostLoad, RgbWithItsHeader)
{
    using namespace ovkx_tccb_host_test;
    const int w = 37, h = 70;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(corvane_test::WriteWholeFile(File("pic.rgb"), rgb));
    ASSERT_TRUE(WriteIpr("37 70 5 9\n"));
    OvkZTccb* b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("pic.ipr").c_str(), 0, 0xAB, 0, 0, nullptr), kOvkOk);
    EXPECT_EQ(b->GetRect(), OvkZRect(5, 9, 42, 79));
    const size_t at = (static_cast<size_t>(3) * w + 4) * 3;
    EXPECT_EQ(Pixel(b, 9, 12), (std::vector<uint8_t>{rgb[at + 2], rgb[at + 1], rgb[at], 0xAB}));

    // By the ".rgb" name too; a cancel after the first 32 rows answers 1.
    CancelAt cancel(32);
    cancel.Begin(0);
    EXPECT_EQ(OvkXTccbHost::LoadImage(Target(), File("pic.RGB").c_str(), 0, 0, 0, 0, &cancel), 1);
    EXPECT_EQ(cancel.GetTotal(), h);

    // Sizes that do not match the data, or that overflow, are unreadable.
    for (const char* header : {"36 70 5 9", "70000 70000 0 0", "2147483647 1 5 0", "-37 -70 0 0", "37 70", "0 0 0 0",
                               "37 70 2147483640 0", "x"}) {
        ASSERT_TRUE(WriteIpr(header));
        EXPECT_EQ(OvkXTccbHost::LoadRgb(Target(), File("pic.ipr").c_str(), 0, 0, nullptr), kOvkErrHostUnreadable)
            << header;
    }
    EXPECT_EQ(OvkXTccbHost::LoadRgb(Target(), File("none.ipr").c_str(), 0, 0, nullptr), kOvkErrHostUnreadable);
}

TEST_F(OvkXTccbHostLoad, RgbMutationCorpus)
{
    const int w = 20, h = 10;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0x5A);
    const std::string header = "20 10 0 0\n";
    const std::vector<uint8_t> good(header.begin(), header.end());
    std::vector<std::vector<uint8_t>> headers = corvane_test::MakeMutationCorpus(good, 10, 30);
    headers.push_back(good);
    int loaded = 0;
    for (const std::vector<uint8_t>& ipr : headers) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(File("m.ipr"), ipr));
        ASSERT_TRUE(corvane_test::WriteWholeFile(File("m.rgb"), rgb));
        OvkZTccb* b = Target();
        const OvkZResult r = OvkXTccbHost::LoadRgb(b, File("m.ipr").c_str(), 0, 0, nullptr);
        EXPECT_TRUE(r == kOvkOk || r == kOvkErrHostUnreadable) << r;
        loaded += r == kOvkOk;
        (void)sections.section->DeleteTccb(b);
    }
    for (const std::vector<uint8_t>& data : corvane_test::MakeMutationCorpus(rgb, 10, 5)) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(File("m.ipr"), good));
        ASSERT_TRUE(corvane_test::WriteWholeFile(File("m.rgb"), data));
        OvkZTccb* b = Target();
        const OvkZResult r = OvkXTccbHost::LoadRgb(b, File("m.ipr").c_str(), 0, 0, nullptr);
        EXPECT_EQ(r, data.size() == rgb.size() ? kOvkOk : kOvkErrHostUnreadable);
        (void)sections.section->DeleteTccb(b);
    }
    EXPECT_GT(loaded, 0);
}

TEST_F(OvkXTccbHostLoad, CameraDumps)
{
    using namespace ovkx_tccb_host_test;
    // Nikon: the size is the file's; 1,000,000 bytes is none of them.
    std::vector<uint8_t> nikon(1120000);
    for (size_t i = 0; i < nikon.size(); i += 2) {
        nikon[i] = static_cast<uint8_t>(i >> 9);
        nikon[i + 1] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(corvane_test::WriteWholeFile(File("cam.nikon_raw0"), nikon));
    OvkZTccb* b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("cam.nikon_raw0").c_str(), 0, 0x77, 0, 0, nullptr), kOvkOk);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 800, 700));
    const size_t at = (static_cast<size_t>(650) * 800 + 799) * 2;
    const uint8_t grey = static_cast<uint8_t>((((nikon[at] << 8) | nikon[at + 1]) >> 4) & 0xFF);
    EXPECT_EQ(Pixel(b, 799, 650), (std::vector<uint8_t>{grey, grey, grey, 0x77}));
    nikon.resize(1000000);
    ASSERT_TRUE(corvane_test::WriteWholeFile(File("cam.nikon_raw0"), nikon));
    EXPECT_EQ(OvkXTccbHost::LoadImage(Target(), File("cam.nikon_raw0").c_str(), 0, 0, 0, 0, nullptr),
              kOvkErrHostUnreadable);

    // Fuji: fixed size, little-endian samples >> 2.
    std::vector<uint8_t> fuji(static_cast<size_t>(1312) * 1062 * 2);
    for (size_t i = 0; i < fuji.size(); ++i)
        fuji[i] = static_cast<uint8_t>(i * 13);
    ASSERT_TRUE(corvane_test::WriteWholeFile(File("cam.fuji_raw0"), fuji));
    b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("cam.fuji_raw0").c_str(), 0, 1, 0, 0, nullptr), kOvkOk);
    const size_t f = (static_cast<size_t>(1000) * 1312 + 3) * 2;
    const uint8_t fg = static_cast<uint8_t>(((fuji[f] | (fuji[f + 1] << 8)) >> 2) & 0xFF);
    EXPECT_EQ(Pixel(b, 3, 1000), (std::vector<uint8_t>{fg, fg, fg, 1}));

    // Short dumps and missing files are unreadable.
    for (const char* name : {"short.kodak_raw0", "short.mamiya_raw0", "short.fuji_raw0", "short.sharp_raw0"}) {
        ASSERT_TRUE(corvane_test::WriteWholeFile(File(name), std::vector<uint8_t>(4000, 1)));
        EXPECT_EQ(OvkXTccbHost::LoadImage(Target(), File(name).c_str(), 0, 0, 0, 0, nullptr), kOvkErrHostUnreadable)
            << name;
    }
    EXPECT_EQ(OvkXTccbHost::LoadImage(Target(), File("none.kodak_raw0").c_str(), 0, 0, 0, 0, nullptr),
              kOvkErrHostUnreadable);
    // Without an installed reader other formats are unreadable.
    EXPECT_EQ(OvkXTccbHost::LoadImage(Target(), File("pic.jpg").c_str(), 0, 0, 0, 0, nullptr), kOvkErrHostUnreadable);
    // Loaders of 4-byte pixels refuse other targets.
    const uint8_t zero = 0;
    EXPECT_EQ(OvkXTccbHost::LoadImage(sections.section->CreateTccb(1, &zero, 1), File("cam.fuji_raw0").c_str(), 0, 0, 0,
                                      0, nullptr),
              kOvkErrTccbPixelSize);
}

TEST_F(OvkXTccbHostLoad, SharpSensorMosaic)
{
    using namespace ovkx_tccb_host_test;
    const int w = 1324, h = 968;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 2);
    for (size_t i = 0; i < raw.size(); i += 2) {
        raw[i] = 0xFD;  // only the low two bits count
        raw[i + 1] = static_cast<uint8_t>(i / 2);
    }
    ASSERT_TRUE(corvane_test::WriteWholeFile(File("s.sharp_raw0"), raw));
    OvkZTccb* b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("s.sharp_raw0").c_str(), 0, 0xFF, 0, 0, nullptr), kOvkOk);
    double gain[4];
    OvkXTccbHost::SharpGains(gain);
    const int pattern[8] = {2, 0, 1, 3, 2, 0, 3, 1};
    for (int y : {0, 1, 2, 3, 966}) {
        for (int x : {0, 1, 700}) {
            const size_t at = (static_cast<size_t>(y) * w + x) * 2;
            const int value = (((raw[at] & 3) << 8) | raw[at + 1]) - 15;
            const int k = pattern[(y & 3) * 2 + (x & 1)];
            std::vector<uint8_t> e(4, 0);
            const int v = static_cast<int>(value * gain[k]);
            e[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            EXPECT_EQ(Pixel(b, x, y), e) << x << ", " << y;
        }
    }
}

// ---------------------------------------------------------------- reader path

namespace {
namespace ovkx_tccb_host_test {

// A reader and writer of a private raw format (a 16-byte header of width,
// height and two sub-image sizes, then 32-bit rows), standing in for the
// catalogue's.
struct FakeReader : OvkZImageFileIORead {
    std::vector<uint8_t> file;
    size_t row = 0;
    int rowWidth = 0, rowsLeft = 0;
    bool turned = false;
    int* chosen = nullptr;
    OvkZImageFileIORead* CreateInstance() override
    {
        FakeReader* r = new FakeReader;
        r->turned = turned;
        r->chosen = chosen;
        return r;
    }
    OvkZResult Open(const char* path) override
    {
        return corvane_test::ReadWholeFile(path, &file) && file.size() >= 8 ? kOvkOk : kOvkErrNoStream;
    }
    OvkZResult OpenMemory(const void* data, int32_t count, const char*) override
    {
        file.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        return file.size() >= 8 ? kOvkOk : kOvkErrNoStream;
    }
    OvkZResult GetLayerInfo(OvkZImageFileIOLayerInfo* info, int32_t) override
    {
        int width = 0, height = 0;
        memcpy(&width, &file[0], 4);
        memcpy(&height, &file[4], 4);
        EXPECT_EQ(info->SetImageSize(width, height, -1), kOvkOk);
        EXPECT_EQ(info->SetImageCount(3), kOvkOk);
        EXPECT_EQ(info->SetImageSize(width / 2, height / 2, 0), kOvkOk);
        EXPECT_EQ(info->SetImageSize(width / 4, height / 4, 1), kOvkOk);
        EXPECT_EQ(info->SetImageSize(width, height, 2), kOvkOk);
        info->SetPosition(2, 3);
        info->SetOption(turned ? 1 : 0);
        return kOvkOk;
    }
    OvkZResult BeginReadLayer(int32_t bits, int32_t, int32_t sub) override
    {
        if (bits != 32)
            return -10005;
        if (chosen)
            *chosen = sub;
        memcpy(&rowWidth, &file[0], 4);
        memcpy(&rowsLeft, &file[4], 4);
        if (sub >= 0) {
            const int divisor[3] = {2, 4, 1};
            rowWidth /= divisor[sub];
            rowsLeft /= divisor[sub];
        }
        row = 8;
        return kOvkOk;
    }
    const uint8_t* ReadLine() override
    {
        if (rowsLeft <= 0 || row + static_cast<size_t>(rowWidth) * 4 > file.size())
            return nullptr;
        const uint8_t* p = &file[row];
        row += static_cast<size_t>(rowWidth) * 4;
        --rowsLeft;
        return p;
    }
    OvkZResult EndReadLayer() override { return kOvkOk; }
    OvkZResult Close() override
    {
        file.clear();
        return kOvkOk;
    }
};

// Writes the fake format into memory.
struct FakeWriter : OvkZImageFileIOWrite {
    std::vector<uint8_t> out;
    OvkZImageFileIOWrite* CreateInstance() override { return new FakeWriter; }
    OvkZResult OpenMemory(const char*) override { return kOvkOk; }
    OvkZResult BeginWriteLayer(const OvkZImageFileIOLayerInfo* info, int32_t bits) override
    {
        if (bits != 32)
            return -10005;
        int32_t width = 0, height = 0;
        EXPECT_EQ(info->GetImageSize(&width, &height, -1), kOvkOk);
        out.resize(8);
        memcpy(&out[0], &width, 4);
        memcpy(&out[4], &height, 4);
        m_width = width;
        return kOvkOk;
    }
    OvkZResult WriteLine(const uint8_t* row) override
    {
        out.insert(out.end(), row, row + static_cast<size_t>(m_width) * 4);
        return kOvkOk;
    }
    OvkZResult Close() override { return kOvkOk; }
    const void* GetMemoryData() override { return out.data(); }
    int32_t GetMemoryDataSize() override { return static_cast<int32_t>(out.size()); }
    int m_width = 0;
};

std::vector<uint8_t> FakeFile(int w, int h)
{
    std::vector<uint8_t> v(8 + static_cast<size_t>(w) * h * 4);
    memcpy(&v[0], &w, 4);
    memcpy(&v[4], &h, 4);
    for (size_t i = 8; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 3);
    return v;
}

}  // namespace ovkx_tccb_host_test
}  // namespace

TEST_F(OvkXTccbHostLoad, OtherFormatsThroughTheInstalledReader)
{
    using namespace ovkx_tccb_host_test;
    FakeReader reader;
    int chosen = -2;
    reader.chosen = &chosen;
    OvkXTccbHost::SetImageFileIO(&reader, nullptr);
    const std::vector<uint8_t> file = FakeFile(64, 48);
    ASSERT_TRUE(corvane_test::WriteWholeFile(File("p.fake"), file));
    OvkZTccb* b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("p.fake").c_str(), 0, 0, 0, 0, nullptr), kOvkOk);
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(b->GetRect(), OvkZRect(2, 3, 66, 51));
    EXPECT_EQ(Pixel(b, 2 + 5, 3 + 7),
              std::vector<uint8_t>(&file[8 + (7 * 64 + 5) * 4], &file[8 + (7 * 64 + 5) * 4 + 4]));

    // The last listed sub-image within the maximum size: 16 x 12 after 32 x 24.
    b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("p.fake").c_str(), 0, 0, 40, 30, nullptr), kOvkOk);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(b->GetRect(), OvkZRect(2, 3, 18, 15));

    // A file whose rows end early is unreadable.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 8 + 64 * 4 * 10);
    ASSERT_TRUE(corvane_test::WriteWholeFile(File("cut.fake"), cut));
    EXPECT_EQ(OvkXTccbHost::LoadImage(Target(), File("cut.fake").c_str(), 0, 0, 0, 0, nullptr), kOvkErrHostUnreadable);

    // A layer stored turned by a quarter is turned back into place: 48 x 64
    // at the origin, stored row y's pixel x landing at (y, 63 - x).
    reader.turned = true;
    b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("p.fake").c_str(), 0, 0, 0, 0, nullptr), kOvkOk);
    EXPECT_EQ(b->GetRect(), OvkZRect(2, 3, 50, 67));
    for (const OvkZPoint p : {OvkZPoint(0, 0), OvkZPoint(63, 47), OvkZPoint(10, 20)}) {
        const size_t at = 8 + (static_cast<size_t>(p.y) * 64 + p.x) * 4;
        EXPECT_EQ(Pixel(b, 2 + p.y, 3 + 63 - p.x), std::vector<uint8_t>(&file[at], &file[at] + 4))
            << p.x << ", " << p.y;
    }
    // Compared turned: a maximum of 30 x 40 takes the 12 x 16 sub-image (16 x 12 stored).
    b = Target();
    ASSERT_EQ(OvkXTccbHost::LoadImage(b, File("p.fake").c_str(), 0, 0, 13, 17, nullptr), kOvkOk);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(b->GetRect(), OvkZRect(2, 3, 14, 19));
    OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
}

TEST_F(OvkXTccbHostLoad, BlockCodingThroughTheInstalledReaderAndWriter)
{
    using namespace ovkx_tccb_host_test;
    OvkZTccb* source = Target();
    ASSERT_EQ(tccb_test::WritePicture(source, 9, OvkZRect(0, 0, 40, 33)), kOvkOk);
    void* data = nullptr;
    int32_t length = 0;
    EXPECT_EQ(OvkXTccbHost::EncodeJpegBlock(source, &data, &length, nullptr), kOvkErrHostNoWriter);
    EXPECT_EQ(OvkXTccbHost::DecodeJpegBlock(Target(), "x", 1, 0, 0, 0), kOvkErrHostUnreadable);

    FakeReader reader;
    FakeWriter writer;
    OvkXTccbHost::SetImageFileIO(&reader, &writer);
    ASSERT_EQ(OvkXTccbHost::EncodeJpegBlock(source, &data, &length, nullptr), kOvkOk);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 8 + 40 * 33 * 4);
    OvkZTccb* copy = Target();
    ASSERT_EQ(OvkXTccbHost::DecodeJpegBlock(copy, data, length, 100, 200, 1), kOvkOk);
    free(data);
    // The block lands at the given place plus the layer's origin (2, 3).
    EXPECT_EQ(copy->GetRect(), OvkZRect(102, 203, 142, 236));
    EXPECT_EQ(Pixel(copy, 141, 235), tccb_test::SeedPixel(9, 39, 32, 4));
    EXPECT_EQ(Pixel(copy, 102, 203), tccb_test::SeedPixel(9, 0, 0, 4));
    OvkXTccbHost::SetImageFileIO(nullptr, nullptr);
}
