/*
 * Checks the two date types against fixed values and against the system's own conversions. CTime
 * counts seconds from 1970 in UTC and gives its parts in local time; COleDateTime stores days from
 * 30 December 1899 as a double. Both are built from parts, from file times and by arithmetic with
 * spans, then read back through their getters. Impossible dates give -1 in CTime and the invalid
 * status in COleDateTime.
 */
#include "afx.h"

#include <gtest/gtest.h>
#include <oleauto.h>

namespace {
namespace afx_time_test {

// Splits a count of 100-nanosecond ticks since 1601 into the two 32-bit halves of a FILETIME.
FILETIME MakeFileTime(unsigned long long ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

}  // namespace afx_time_test
}  // namespace

TEST(CTime, ConvertsFileTimesAndLocalParts)
{
    // 2020-01-02 03:04:05 UTC.
    const __time64_t t = 1577934245;
    // Ten million ticks make a second, and the added constant is the distance from 1601 to 1970 in
    // ticks. The sum here is 132224078450000000.
    FILETIME ft = afx_time_test::MakeFileTime(static_cast<unsigned long long>(t) * 10000000ULL + 116444736000000000ULL);
    CTime time(ft);
    EXPECT_EQ(time.GetTime(), t);
    FILETIME back;
    ASSERT_TRUE(time.GetAsFileTime(back));
    EXPECT_EQ(back.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(back.dwHighDateTime, ft.dwHighDateTime);
    EXPECT_EQ(CTime(afx_time_test::MakeFileTime(0)).GetTime(), 0);

    // The local parts agree with the system's own conversion.
    FILETIME local;
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(time.GetYear(), st.wYear);
    EXPECT_EQ(time.GetMonth(), st.wMonth);
    EXPECT_EQ(time.GetDay(), st.wDay);
    EXPECT_EQ(time.GetHour(), st.wHour);
    EXPECT_EQ(time.GetMinute(), 4);
    EXPECT_EQ(time.GetSecond(), 5);
    // GetDayOfWeek counts from 1 for Sunday, the system from 0.
    EXPECT_EQ(time.GetDayOfWeek(), st.wDayOfWeek + 1);
    EXPECT_EQ(CTime(st).GetTime(), t);

    CTime built(2021, 3, 4, 5, 6, 7);
    EXPECT_STREQ(built.Format("%Y-%m-%d %H:%M:%S"), "2021-03-04 05:06:07");
    // 4 March 05:06:07 plus 1 day, 2 hours, 3 minutes and 4 seconds is 5 March 07:09:11.
    EXPECT_EQ((built + CTimeSpan(1, 2, 3, 4)).Format("%d %H:%M:%S"), CString("05 07:09:11"));
    EXPECT_EQ((built - CTime(2021, 3, 3, 5, 6, 7)).GetTotalSeconds(), 86400);
    // 2021 is no leap year, so 29 February is refused and not moved on to 1 March.
    EXPECT_EQ(CTime(2021, 2, 29, 0, 0, 0).GetTime(), -1);
    EXPECT_STREQ(CTimeSpan(3, 4, 5, 6).Format("%D:%H:%M:%S"), "3:04:05:06");
}

TEST(COleDateTime, MatchesTheSystemsVariantDates)
{
    struct Case {
        int y, mo, d, h, mi, s;
        double want;
    };
    // The whole part counts days and the fraction is the time of day, added away from zero: 29
    // December 1899 at 06:00 is day -1 with a quarter, stored as -1.25, not -0.75. Noon on 29
    // February 2000 is 36526 + 59 + 0.5.
    const Case kCases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1899, 12, 29, 6, 0, 0, -1.25},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {2000, 1, 1, 0, 0, 0, 36526.0},
        {2000, 2, 29, 12, 0, 0, 36585.5},
        {100, 1, 1, 0, 0, 0, -657434.0},
        {9999, 12, 31, 23, 59, 59, 2958465.99998843},
        {1800, 6, 15, 18, 30, 0, 0},
        {2024, 7, 8, 9, 10, 11, 0},
    };
    for (const Case& c : kCases) {
        COleDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(dt.GetStatus(), COleDateTime::valid) << c.y;
        SYSTEMTIME st = {};
        st.wYear = static_cast<WORD>(c.y);
        st.wMonth = static_cast<WORD>(c.mo);
        st.wDay = static_cast<WORD>(c.d);
        st.wHour = static_cast<WORD>(c.h);
        st.wMinute = static_cast<WORD>(c.mi);
        st.wSecond = static_cast<WORD>(c.s);
        double system = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &system));
        // The tolerance of 1e-8 days is just under a millisecond.
        EXPECT_NEAR(dt.m_dt, system, 1e-8) << c.y << "-" << c.mo << "-" << c.d;
        // A wanted value of 0 means that the row has no fixed number and is compared with the
        // system alone, except for the row of day 0 itself, where 0 is the real answer.
        if (c.want != 0 || (c.y == 1899 && c.mo == 12 && c.d == 30)) {
            EXPECT_NEAR(dt.m_dt, c.want, 1e-7);
        }
        EXPECT_EQ(dt.GetYear(), c.y);
        EXPECT_EQ(dt.GetMonth(), c.mo);
        EXPECT_EQ(dt.GetDay(), c.d);
        EXPECT_EQ(dt.GetHour(), c.h);
        EXPECT_EQ(dt.GetMinute(), c.mi);
        EXPECT_EQ(dt.GetSecond(), c.s);
        SYSTEMTIME back;
        ASSERT_TRUE(VariantTimeToSystemTime(dt.m_dt, &back));
        EXPECT_EQ(dt.GetDayOfWeek(), back.wDayOfWeek + 1) << c.y;
    }
    EXPECT_EQ(COleDateTime(2000, 1, 1, 0, 0, 0).GetDayOfWeek(), 7);  // a Saturday
    EXPECT_EQ(COleDateTime(2000, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
}

TEST(COleDateTime, RejectsImpossibleDatesAndRoundsToSeconds)
{
    struct Case {
        int y, mo, d, h, mi, s;
    };
    // One field is out of range in each row: a 29 February outside a leap year, month 13, day 0,
    // the years just outside 100 to 9999, hour 24, minute 60 and second 60.
    const Case kBad[] = {{2001, 2, 29, 0, 0, 0}, {2000, 13, 1, 0, 0, 0}, {2000, 1, 0, 0, 0, 0},
                         {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2000, 1, 1, 24, 0, 0},
                         {2000, 1, 1, 0, 60, 0}, {2000, 1, 1, 0, 0, 60}};
    for (const Case& c : kBad) {
        COleDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(dt.GetYear(), -1);
    }
    // This is about 0.009 seconds short of midnight, so rounding to whole seconds must carry into
    // the next day and not yield hour 24.
    COleDateTime almost(36526.0 + 0.9999999);
    EXPECT_EQ(almost.GetDay(), 2);
    EXPECT_EQ(almost.GetHour(), 0);
    EXPECT_EQ(COleDateTime(1e10).GetStatus(), COleDateTime::invalid);

    // Arithmetic steps across day 0, where the stored form changes sign.
    COleDateTime before(1899, 12, 29, 6, 0, 0);
    // The stored -1.25 is -0.75 on an even time line, and a day more gives 0.25. Adding 1 to the
    // stored number would give -0.25.
    COleDateTime after = before + COleDateTimeSpan(1, 0, 0, 0);
    EXPECT_NEAR(after.m_dt, 0.25, 1e-9);
    // Subtracting the stored numbers directly would give 1.5 days, or 36 hours, in place of 24.
    EXPECT_NEAR((after - before).GetTotalHours(), 24.0, 1e-6);
    EXPECT_TRUE(before < after);
    EXPECT_EQ((after - COleDateTimeSpan(0, 12, 0, 0)).GetHour(), 18);
    EXPECT_STREQ(COleDateTime(2003, 4, 5, 6, 7, 8).Format("%Y/%m/%d %H:%M:%S"), "2003/04/05 06:07:08");
}

TEST(COleDateTime, TakesFileTimesInLocalTime)
{
    FILETIME ft = afx_time_test::MakeFileTime(132224078450000000ULL);  // 2020-01-02 03:04:05 UTC
    COleDateTime dt(ft);
    FILETIME local;
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(dt.GetYear(), st.wYear);
    EXPECT_EQ(dt.GetDay(), st.wDay);
    EXPECT_EQ(dt.GetHour(), st.wHour);
    EXPECT_EQ(dt.GetMinute(), 4);
    EXPECT_EQ(dt.GetSecond(), 5);
    SYSTEMTIME out;
    ASSERT_TRUE(dt.GetAsSystemTime(out));
    EXPECT_EQ(out.wHour, st.wHour);
    // These seconds are the same instant as the file time above, so both ways of building the date
    // must agree.
    COleDateTime fromTime(static_cast<__time64_t>(1577934245));
    EXPECT_EQ(fromTime, dt);
}
