/*
 * Checks the system queries: free and total physical memory, the working set limits and the table
 * of drives. The memory rule is tested with made-up figures and then against the machine's own.
 * The drive table takes its answers from functions passed to it, so the tests feed it
 * FakeDriveType and FakeInspector, which read the global arrays g_fakeTypes and g_discs. These
 * must be filled before a table is made or refreshed, as the table answers from its own memory in
 * between.
 */
#include "OvkYSystem.h"

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

namespace {
namespace ovky_system_test {

const uint64_t kMiB = 1024 * 1024;

TEST(OvkYGetFreePhysMemory, FollowsTheRuleOfTheWindowsVersion)
{
    struct Case {
        bool nt;
        uint64_t total, available;
        unsigned load;
        uint64_t free;
    };
    // The estimate is the share the load leaves over: 256 MiB is 268435456, and 60 % of it is
    // 161061273.6, cut to 161061273. That beats 100 MiB (104857600) but not 200 MiB (209715200).
    const Case kCases[] = {
        // Before NT: the load estimate wins when it is larger than the reported figure.
        {false, 256 * kMiB, 100 * kMiB, 40, 161061273},
        {false, 256 * kMiB, 200 * kMiB, 40, 200 * kMiB},
        {false, 256 * kMiB, 0, 100, 0},
        // NT: the reported figure, also past 4 GiB.
        {true, 256 * kMiB, 100 * kMiB, 40, 100 * kMiB},
        {true, 16384 * kMiB, 6144 * kMiB, 62, 6144 * kMiB},
        // 64-bit arithmetic: 60 % of 8 GiB does not wrap.
        {false, 8192 * kMiB, 0, 40, 8192 * kMiB / 100 * 60 + (8192 * kMiB % 100) * 60 / 100},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(OvkYFreePhysFromStatus(c.nt, c.total, c.available, c.load), c.free)
            << c.nt << " " << c.total << " " << c.available << " " << c.load;
}

TEST(OvkYGetFreePhysMemory, AnswersTheMachinesFigures)
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(OvkYGetTotalPhysMemory(), status.ullTotalPhys);
    const uint64_t free = OvkYGetFreePhysMemory();
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, OvkYGetTotalPhysMemory());
}

TEST(OvkYSetWorkingSet, MaximumBelowZeroMeansThePhysicalMemory)
{
    EXPECT_EQ(OvkYWorkingSetMaximum(-1), static_cast<int64_t>(OvkYGetTotalPhysMemory()));
    EXPECT_EQ(OvkYWorkingSetMaximum(12345678), 12345678);
    // Setting the minimum to what it already is leaves the process's lower limit alone while the
    // call is tried for real.
    const int64_t current = OvkYGetMinWorkingSet();
    ASSERT_GT(current, 0);
    EXPECT_EQ(OvkYSetWorkingSet(current, -1), kOvkOk);
    EXPECT_EQ(OvkYSetWorkingSet(-5, -1), kOvkErrWorkingSetSet);
}

// A machine of our own: letters mapped to Win32 drive types.
char g_fakeTypes[27];
unsigned FakeDriveType(const char* root)
{
    // The first letter of the root picks the entry, so it has to be a capital A to Z.
    const char c = g_fakeTypes[root[0] - 'A'];
    switch (c) {
    case 'f':
        return DRIVE_FIXED;
    case 'c':
        return DRIVE_CDROM;
    case 'r':
        return DRIVE_REMOVABLE;
    case 'n':
        return DRIVE_REMOTE;
    case 'm':
        return DRIVE_RAMDISK;
    case '?':
        return DRIVE_UNKNOWN;
    default:
        return DRIVE_NO_ROOT_DIR;
    }
}

TEST(OvkYDriveTable, AnswersKindsLettersAndCountsFromMemory)
{
    // One character per letter from A: A and B removable, C fixed, D a CD drive, E remote, F
    // unknown, G a RAM disk, and the 19 dots for H to Z mean no drive. F and the dots make up the
    // 20 drives of kind none counted below.
    strcpy(g_fakeTypes, "rrfcn?m...................");
    OvkYDriveTable table(FakeDriveType);
    EXPECT_EQ(table.GetDriveKind('c'), kOvkYDriveFixed);
    EXPECT_EQ(table.GetDriveKind('C'), kOvkYDriveFixed);
    EXPECT_EQ(table.GetDriveKind('d'), kOvkYDriveCdRom);
    EXPECT_EQ(table.GetDriveKind('E'), kOvkYDriveRemote);
    EXPECT_EQ(table.GetDriveKind('F'), kOvkYDriveNone);  // unknown type
    EXPECT_EQ(table.GetDriveKind('g'), kOvkYDriveRamDisk);
    EXPECT_EQ(table.GetDriveKind("d:\\photos\\a.jpg", nullptr), kOvkYDriveCdRom);

    char name[8] = "xxxxxxx";
    EXPECT_EQ(table.GetDriveKind('1', name), 0);
    EXPECT_STREQ(name, "xxxxxxx");  // not a letter: nothing touched
    EXPECT_EQ(table.GetDriveKind('A', name), kOvkYDriveRemovable);
    EXPECT_STREQ(name, "");

    char root[4] = "zzz";
    // The index counts from 0 among the drives of that kind. Only D is a CD drive, so index 1
    // finds nothing, while index 1 of the removable ones is B.
    EXPECT_EQ(table.GetDriveLetter(root, 1, kOvkYDriveCdRom), -1);
    EXPECT_EQ(table.GetDriveLetter(root, 0, kOvkYDriveCdRom), 0);
    EXPECT_STREQ(root, "D:\\");
    EXPECT_EQ(table.GetDriveLetter(root, 1, kOvkYDriveRemovable), 0);
    EXPECT_STREQ(root, "B:\\");
    EXPECT_EQ(table.CountDrives(kOvkYDriveRemovable), 2);
    EXPECT_EQ(table.CountDrives(kOvkYDriveNone), 20);

    // A drive that appears later is seen only after a forced refresh.
    g_fakeTypes[7] = 'c';
    EXPECT_EQ(table.GetDriveKind('H'), kOvkYDriveNone);
    // A refresh that is not forced keeps the table as it is, so H stays unseen until ForceRefresh.
    EXPECT_EQ(table.Refresh(false), 0);
    EXPECT_EQ(table.CountDrives(kOvkYDriveCdRom), 1);
    EXPECT_EQ(table.ForceRefresh(), 0);
    EXPECT_EQ(table.GetDriveKind('h'), kOvkYDriveCdRom);
    EXPECT_EQ(table.CountDrives(kOvkYDriveCdRom), 2);
}

// Disc answers per drive letter of the inspector below.
const char* g_discs[26] = {};

bool FakeInspector(const char* root, char* prefix)
{
    const char* disc = g_discs[root[0] - 'A'];
    if (disc == nullptr)
        return false;
    strncpy(prefix, disc, OvkYDriveTable::kPrefixBytes - 1);
    return true;
}

TEST(OvkYDriveTable, CdDrivesNameTheirDiscsWhenAnInspectorKnowsThem)
{
    strcpy(g_fakeTypes, "fcccc.....................");
    g_discs[1] = "PCD123456789012:\\";
    g_discs[2] = "fcd123456789012:\\";
    g_discs[3] = "XYZ123456789012:\\";  // no known kind
    // The names accepted here have a three-letter kind, twelve digits, a colon and a backslash, 17
    // characters in all. This one has eleven digits and is turned away.
    g_discs[4] = "PCD12345678901:\\";   // too short
    g_discs[0] = "PCD123456789012:\\";  // a fixed drive is not asked
    OvkYDriveTable table(FakeDriveType);
    char name[OvkYDriveTable::kPrefixBytes];
    EXPECT_EQ(table.GetDriveKind('B', name), kOvkYDriveCdRom);
    EXPECT_STREQ(name, "");  // no inspector: no disc
    table.SetDiscInspector(FakeInspector);
    EXPECT_EQ(table.GetDriveKind('B', name), kOvkYDriveCdRom);
    EXPECT_STREQ(name, "PCD123456789012:\\");
    EXPECT_EQ(table.GetDriveKind('C', name), kOvkYDriveCdRom);
    EXPECT_STREQ(name, "fcd123456789012:\\");
    for (char letter : {'A', 'D', 'E'}) {
        table.GetDriveKind(letter, name);
        EXPECT_STREQ(name, "") << letter;
    }
    // A disc taken out is seen after a forced refresh.
    g_discs[1] = nullptr;
    table.GetDriveKind('B', name);
    EXPECT_STREQ(name, "PCD123456789012:\\");
    table.ForceRefresh();
    table.GetDriveKind('B', name);
    EXPECT_STREQ(name, "");
    // The array is global, so it is emptied to keep these discs out of later tests.
    for (const char*& d : g_discs)
        d = nullptr;
}

TEST(OvkYDriveTable, TheProcessTableAsksTheSystem)
{
    // Drive C: of every Windows installation is a fixed disk.
    EXPECT_EQ(OvkYGlobalDriveTable.GetDriveKind('c'), kOvkYDriveFixed);
    EXPECT_GE(OvkYGlobalDriveTable.CountDrives(kOvkYDriveFixed), 1);
}

}  // namespace ovky_system_test
}  // namespace
