/*
 * Checks time values held as signed 32-bit seconds since 1970: split into local date fields, taken
 * from a file's last write, and stored as a 16-byte record inside a container block. Calls that
 * fail return a non-zero code and leave the outputs or the held value as they were, so the tests
 * plant marker values first and look for them afterwards.
 */
#include "OvkZTime.h"

#include "OvkZFileFormat.h"

#include <gtest/gtest.h>
#include <time.h>
#include <windows.h>

#include "TestSupport.h"

namespace {
namespace ovkz_time_test {

TEST(OvkZTime, AnInvalidTimeWritesNoOutput)
{
    OvkZTime t;
    EXPECT_EQ(t.Get(), -1);
    // Six sevens add up to 42, so an output that was written shows up in the sum.
    int32_t y = 7, mo = 7, d = 7, h = 7, mi = 7, s = 7;
    EXPECT_EQ(t.GetLocalTime(&y, &mo, &d, &h, &mi, &s), -1);
    EXPECT_EQ(y + mo + d + h + mi + s, 42);
}

TEST(OvkZTime, SplitsIntoLocalDateAndTime)
{
    // Compare with the C library's own conversion of the same value.
    for (int32_t value : {0, 86399, 951782400 /* 2000-02-29 */, 1700000000, 2147483647}) {
        OvkZTime t(value);
        int32_t y, mo, d, h, mi, s;
        ASSERT_EQ(t.GetLocalTime(&y, &mo, &d, &h, &mi, &s), 0) << value;
        // localtime needs a time_t, which may be wider than the 32-bit value. The last row,
        // 2147483647, is the largest such value.
        const time_t raw = value;
        const struct tm* local = localtime(&raw);
        ASSERT_NE(local, nullptr);
        // The C library counts years from 1900 and months from 0, while GetLocalTime gives the
        // calendar numbers.
        EXPECT_EQ(y, local->tm_year + 1900);
        EXPECT_EQ(mo, local->tm_mon + 1);
        EXPECT_EQ(d, local->tm_mday);
        EXPECT_EQ(h, local->tm_hour);
        EXPECT_EQ(mi, local->tm_min);
        EXPECT_EQ(s, local->tm_sec);
    }
    OvkZTime now;
    now.SetCurrent();
    // Read after SetCurrent, so the difference is normally 0 or slightly above; 2 seconds leave
    // room for a slow run.
    const int32_t expected = static_cast<int32_t>(time(nullptr));
    EXPECT_LE(expected - now.Get(), 2);
    int32_t y = 0;
    // Null outputs are skipped, so a caller can ask for the year alone.
    EXPECT_EQ(now.GetLocalTime(&y, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_GE(y, 2024);
}

TEST(OvkZFileTime, TakesTheModificationTimeOfAFile)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("a.txt");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, "x", 1));
    // 2001-09-09 01:46:40 UTC as the file's last write.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER ft;
    // File times count 100-nanosecond steps from 1601. 11644473600 is the number of seconds from
    // then to 1970, and ten million steps make one second.
    ft.QuadPart = (1000000000ull + 11644473600ull) * 10000000ull;
    FILETIME when = {ft.LowPart, ft.HighPart};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);

    // The 5 is a marker: the failed lookup of a missing file must leave it.
    OvkZFileTime t(5);
    EXPECT_EQ(t.GetFromFile(folder.File("missing.txt").c_str()), -1);
    EXPECT_EQ(t.Get(), 5);
    EXPECT_EQ(t.GetFromFile(path.c_str()), 0);
    EXPECT_EQ(t.Get(), 1000000000);
}

TEST(OvkZFileTime, TheStoredRecordIsVersionOneAndTheValue)
{
    uint8_t record[kOvkZTimeRecordSize];
    OvkZTimeRecordEncode(0x12345678, record);
    // Version 1 in 4 bytes, the value in 4 with its low byte first, then 8 zero bytes.
    const uint8_t expected[16] = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(record, expected, 16), 0);
    int32_t value = 9;
    EXPECT_EQ(OvkZTimeRecordDecode(record, &value), 0);
    EXPECT_EQ(value, 0x12345678);
    // The version is checked before the output is set, so the 9 stays.
    record[0] = 2;
    value = 9;
    EXPECT_EQ(OvkZTimeRecordDecode(record, &value), kOvkErrContainerVersion);
    EXPECT_EQ(value, 9);
}

TEST(OvkZFileTime, TravelsThroughAContainerBlock)
{
    corvane_test::TempFolder folder;
    const std::string path = folder.File("times.iif");
    {
        OvkZFileFormat out;
        ASSERT_EQ(out.Create(path.c_str()), kOvkOk);
        ASSERT_EQ(out.BeginBlock(32, 0), kOvkOk);
        EXPECT_EQ(OvkZFileTime(1234567890).WriteBlock(&out), kOvkOk);
        ASSERT_EQ(out.EndBlock(), kOvkOk);
        // A record of a later version in a second block.
        uint8_t record[kOvkZTimeRecordSize];
        OvkZTimeRecordEncode(42, record);
        record[0] = 2;
        ASSERT_EQ(out.BeginBlock(32, 1), kOvkOk);
        ASSERT_EQ(out.WriteData(record, sizeof record), kOvkOk);
        ASSERT_EQ(out.EndBlock(), kOvkOk);
        ASSERT_EQ(out.Close(), kOvkOk);
    }
    OvkZFileFormat in;
    ASSERT_EQ(in.Open(path.c_str()), kOvkOk);
    int kind = 0, value = 0, length = 0;
    ASSERT_EQ(in.NextBlock(&kind, &value, &length), kOvkOk);
    EXPECT_EQ(length, 16);
    OvkZFileTime t;
    EXPECT_EQ(t.ReadBlock(&in), kOvkOk);
    EXPECT_EQ(t.Get(), 1234567890);
    ASSERT_EQ(in.NextBlock(&kind, &value, &length), kOvkOk);
    // t still holds the first block's value, and the refused record must not replace it.
    EXPECT_EQ(t.ReadBlock(&in), kOvkErrContainerVersion);
    EXPECT_EQ(t.Get(), 1234567890);
    // Nothing more in the block: the container's own failure.
    EXPECT_NE(t.ReadBlock(&in), kOvkOk);
    EXPECT_EQ(t.Get(), 1234567890);
    EXPECT_EQ(in.Close(), kOvkOk);
}

}  // namespace ovkz_time_test
}  // namespace
