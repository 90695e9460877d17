/*
 * Implements two families of date and time values: CTime, which holds whole seconds since 1970 in
 * UTC, and COleDateTime, which holds a count of days from 1899-12-30 with the time as a fraction.
 * CTime leaves local-time conversion to the C runtime and treats a negative value as invalid.
 * COleDateTime goes through MakeOle and SplitOle, which rest on the civil-day helpers, and records
 * the outcome in m_status. Its arithmetic and comparisons first turn the stored value into a
 * linear day count, because the stored form isn't linear below zero. Text output by format string
 * ends in FormatTm for both families.
 */
#include "afxtime.h"

#include <math.h>
#include <oleauto.h>
#include <string.h>

namespace {
namespace afx_time {

// 100-ns intervals between 1601-01-01 (FILETIME) and 1970-01-01 (time_t).
const long long kFileTimeEpoch = 116444736000000000LL;
const long long kTicksPerSecond = 10000000LL;

// Days since 1970-01-01 of a proleptic Gregorian date (the civil-days method).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the previous year. 1970-01-01 becomes year 1969, day 306, which is day 719468 of the count,
    // and the final subtraction gives 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to make the era round
    // down. An era is 400 years, or 146097 days.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil. Day 0 becomes 719468: era 4, year 369 of the era, day 306 of the
// March-based year, which is 1970-01-01.
void CivilFromDays(long long z, int* y, int* m, int* d)
{
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days counted so far, so that dividing by 365 gives the year within the
    // era, 0 to 399.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yy + (*m <= 2));
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, since it indexes the table; callers check the month first.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// 1899-12-30, day 0 of the OLE date, counted from 1970-01-01.
const long long kOleEpochDays = -25569;

// The OLE date's odd negative form (the fraction is the time of day even
// below zero) as a plain number of days, and back.
double OleToLinear(double dt)
{
    // -1.25 means 06:00 on 1899-12-29. The whole part is -1 and the fraction -0.25, so the result
    // is -1 + 0.25 = -0.75. Both -0.25 and 0.25 map to 0.25.
    double whole = trunc(dt);
    return dt >= 0 ? dt : whole - (dt - whole);
}

double LinearToOle(double linear)
{
    // For -0.75 the floor is -1 and the fraction 0.25, which gives back -1.25.
    double day = floor(linear);
    double frac = linear - day;
    return day >= 0 ? linear : day - frac;
}

struct OleParts {
    int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

// Splits an OLE date, rounded to the nearest second. False outside the
// years 100 to 9999.
bool SplitOle(double dt, OleParts* p)
{
    // Written as a negated range so that NaN fails too. The limits are a day wide of the real
    // range and keep the integer conversion in bounds; the year check below decides exactly.
    if (!(dt > -657435.0 - 1 && dt < 2958466.0 + 1))
        return false;
    double linear = OleToLinear(dt);
    long long day = static_cast<long long>(floor(linear));
    long long secs = llround((linear - static_cast<double>(day)) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999999 gives 86400 seconds, which must become
    // 00:00:00 of the next day, not hour 24.
    if (secs >= 86400) {
        ++day;
        secs -= 86400;
    }
    long long unixDays = day + kOleEpochDays;
    CivilFromDays(unixDays, &p->year, &p->month, &p->day);
    if (p->year < 100 || p->year > 9999)
        return false;
    p->hour = static_cast<int>(secs / 3600);
    p->minute = static_cast<int>(secs / 60 % 60);
    p->second = static_cast<int>(secs % 60);
    long long wd = (unixDays + 4) % 7;  // 1970-01-01 was a Thursday
    // The remainder keeps the sign of a date before 1970, so it is brought into 0 to 6. Adding 1
    // below makes Sunday 1 and Saturday 7.
    if (wd < 0)
        wd += 7;
    p->dayOfWeek = static_cast<int>(wd) + 1;
    p->dayOfYear = static_cast<int>(unixDays - DaysFromCivil(p->year, 1, 1)) + 1;
    return true;
}

// Checks each field without normalising, so February 30 fails instead of becoming a day in March.
// On failure *out is left untouched.
bool MakeOle(int year, int month, int day, int hour, int minute, int second, double* out)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12)
        return false;
    if (day < 1 || day > DaysInMonth(year, month))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                      kOleEpochDays);
    // The time is added on the linear scale and converted last: 1899-12-29 06:00 is -1 + 0.25 =
    // -0.75, stored as -1.25.
    double linear = days + (hour * 3600 + minute * 60 + second) / 86400.0;
    *out = LinearToOle(linear);
    return true;
}

CString FormatTm(const char* format, const struct tm* t)
{
    CString result;
    if (format == nullptr || t == nullptr || *format == 0)
        return result;
    // strftime returns 0 both when the buffer is too small and when the output is really empty, so
    // the size grows through 128, 512, 2048, 8192 and 32768 before the result is taken as empty.
    for (int size = 128; size <= 65536; size *= 4) {
        char* buffer = result.GetBuffer(size);
        size_t n = strftime(buffer, static_cast<size_t>(size) + 1, format, t);
        if (n > 0 || size >= 65536) {
            result.ReleaseBuffer(static_cast<int>(n));
            return result;
        }
    }
    result.ReleaseBuffer(0);
    return result;
}

// Throws when the string resource can't be loaded, so the Format overloads taking an id never run
// with a missing format.
CString LoadFormat(UINT id)
{
    CString format;
    if (!format.LoadString(id))
        AfxThrowResourceException();
    return format;
}

}  // namespace afx_time
}  // namespace

// ---------------------------------------------------------------------------
// CTimeSpan

CString CTimeSpan::Format(const char* format) const
{
    CString result;
    if (format == nullptr)
        return result;
    for (const char* p = format; *p; ++p) {
        // A lone percent sign at the end is copied as it stands; looking at p[1] here keeps the
        // switch from stepping onto the terminator.
        if (*p != '%' || p[1] == 0) {
            result += *p;
            continue;
        }
        char part[32];
        switch (*++p) {
        case 'D':
            wsprintfA(part, "%I64d", static_cast<long long>(GetDays()));
            break;
        case 'H':
            wsprintfA(part, "%02ld", static_cast<long>(GetHours()));
            break;
        case 'M':
            wsprintfA(part, "%02ld", static_cast<long>(GetMinutes()));
            break;
        case 'S':
            wsprintfA(part, "%02ld", static_cast<long>(GetSeconds()));
            break;
        // For any other letter the percent sign is dropped and the character kept, so %% prints
        // one percent sign.
        default:
            part[0] = *p;
            part[1] = 0;
            break;
        }
        result += part;
    }
    return result;
}

// ---------------------------------------------------------------------------
// CTime

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Positive means daylight time, 0 standard time, and a negative value lets the C runtime
    // decide.
    t.tm_isdst = dst;
    // _mktime64 would quietly turn February 30 into a March date, so the fields are checked first.
    // The month test must come before DaysInMonth, which uses it as an index.
    bool ok = year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= afx_time::DaysInMonth(year, month) &&
              hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 61;
    m_time = ok ? _mktime64(&t) : -1;
}

// Unpacks the DOS format: 7 bits of year from 1980, 4 of month and 5 of day, then 5 bits of hour,
// 6 of minute and 5 of two-second units. Date 0x2821 gives 20, 1 and 1, which is 2000-01-01.
CTime::CTime(WORD dosDate, WORD dosTime, int dst)
    : CTime((dosDate >> 9) + 1980, (dosDate >> 5) & 15, dosDate & 31, dosTime >> 11, (dosTime >> 5) & 63,
            (dosTime & 31) * 2, dst)
{ }

CTime::CTime(const SYSTEMTIME& t, int dst) : CTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, dst) { }

CTime::CTime(const FILETIME& fileTime, int dst)
{
    using namespace afx_time;
    (void)dst;  // UTC needs no daylight hint
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    long long ticks = static_cast<long long>((static_cast<unsigned long long>(fileTime.dwHighDateTime) << 32) |
                                             fileTime.dwLowDateTime);
    // An all-zero FILETIME becomes time 0. Others lose their fraction of a second, and one a
    // second or more before 1970 comes out negative, which the other methods treat as invalid.
    m_time = ticks == 0 ? 0 : (ticks - kFileTimeEpoch) / kTicksPerSecond;
}

CTime CTime::GetCurrentTime()
{
    return CTime(_time64(nullptr));
}

BOOL CTime::IsValidFILETIME(const FILETIME& fileTime)
{
    using namespace afx_time;
    long long ticks = static_cast<long long>((static_cast<unsigned long long>(fileTime.dwHighDateTime) << 32) |
                                             fileTime.dwLowDateTime);
    return ticks >= kFileTimeEpoch;
}

// Fills the caller's buffer and returns it, or null for an invalid time. Part, Format and
// GetAsSystemTime rely on that null to detect failure.
struct tm* CTime::GetLocalTm(struct tm* out) const
{
    if (out == nullptr || m_time < 0)
        return nullptr;
    return _localtime64_s(out, &m_time) == 0 ? out : nullptr;
}

struct tm* CTime::GetGmtTm(struct tm* out) const
{
    if (out == nullptr || m_time < 0)
        return nullptr;
    return _gmtime64_s(out, &m_time) == 0 ? out : nullptr;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    struct tm t;
    if (GetLocalTm(&t) == nullptr)
        return FALSE;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wMilliseconds = 0;
    return TRUE;
}

// Inverse of the FILETIME constructor and also in UTC, whereas GetAsSystemTime gives local time.
BOOL CTime::GetAsFileTime(FILETIME& ft) const
{
    using namespace afx_time;
    if (m_time < 0)
        return FALSE;
    unsigned long long ticks = static_cast<unsigned long long>(m_time * kTicksPerSecond + kFileTimeEpoch);
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

int CTime::Part(int which) const
{
    struct tm t;
    if (GetLocalTm(&t) == nullptr)
        return -1;
    switch (which) {
    case 0:
        return t.tm_year + 1900;
    case 1:
        return t.tm_mon + 1;
    case 2:
        return t.tm_mday;
    case 3:
        return t.tm_hour;
    case 4:
        return t.tm_min;
    case 5:
        return t.tm_sec;
    default:
        // Any selector other than 0 to 5 gives the day of the week, from 1 for Sunday to 7 for
        // Saturday.
        return t.tm_wday + 1;
    }
}

CString CTime::Format(const char* format) const
{
    struct tm t;
    // An invalid time makes GetLocalTm return null, which FormatTm turns into an empty string.
    return afx_time::FormatTm(format, GetLocalTm(&t));
}

CString CTime::FormatGmt(const char* format) const
{
    struct tm t;
    return afx_time::FormatTm(format, GetGmtTm(&t));
}

CString CTime::Format(UINT formatId) const
{
    // The temporary string lives until the end of this full expression, so its pointer stays good
    // throughout the call.
    return Format(afx_time::LoadFormat(formatId).GetString());
}
CString CTime::FormatGmt(UINT formatId) const
{
    return FormatGmt(afx_time::LoadFormat(formatId).GetString());
}

// ---------------------------------------------------------------------------
// COleDateTimeSpan

void COleDateTimeSpan::SetDateTimeSpan(LONG days, int hours, int minutes, int seconds)
{
    // Parts aren't limited to their usual ranges: 36 hours is stored as 1.5 days, the same as 1
    // day and 12 hours.
    m_span = days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    m_status = valid;
}

namespace {
namespace afx_time {

// Parts of a span, rounded to the nearest second.
long long SpanSeconds(double span)
{
    // A sum of day fractions can land just under a whole second, so it is rounded before being
    // split. -1.5 days gives -129600.
    return llround(fabs(span) * 86400.0) * (span < 0 ? -1 : 1);
}

}  // namespace afx_time
}  // namespace

LONG COleDateTimeSpan::GetHours() const
{
    // Hours left after whole days, with the sign of the span: -129600 / 3600 is -36, and -36 % 24
    // is -12.
    return static_cast<LONG>(afx_time::SpanSeconds(m_span) / 3600 % 24);
}
LONG COleDateTimeSpan::GetMinutes() const
{
    return static_cast<LONG>(afx_time::SpanSeconds(m_span) / 60 % 60);
}
LONG COleDateTimeSpan::GetSeconds() const
{
    return static_cast<LONG>(afx_time::SpanSeconds(m_span) % 60);
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& o) const
{
    COleDateTimeSpan r(m_span + o.m_span);
    // A status other than valid carries over to the result; when neither operand is valid, the
    // left one's status wins.
    if (m_status != valid || o.m_status != valid)
        r.m_status = m_status != valid ? m_status : o.m_status;
    return r;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& o) const
{
    COleDateTimeSpan r(m_span - o.m_span);
    if (m_status != valid || o.m_status != valid)
        r.m_status = m_status != valid ? m_status : o.m_status;
    return r;
}

// ---------------------------------------------------------------------------
// COleDateTime

COleDateTime::COleDateTime(WORD dosDate, WORD dosTime)
{
    SetDateTime((dosDate >> 9) + 1980, (dosDate >> 5) & 15, dosDate & 31, dosTime >> 11, (dosTime >> 5) & 63,
                (dosTime & 31) * 2);
}

COleDateTime& COleDateTime::operator=(DATE date)
{
    // The value is stored even if it is out of range; only m_status tells. The other assignments
    // reset m_dt to 0 on failure.
    m_dt = date;
    afx_time::OleParts p;
    m_status = afx_time::SplitOle(date, &p) ? valid : invalid;
    return *this;
}

// Stores local time, since the fields come from _localtime64_s. Negative times are rejected as in
// CTime.
COleDateTime& COleDateTime::operator=(__time64_t time)
{
    struct tm t;
    if (time < 0 || _localtime64_s(&t, &time) != 0) {
        m_dt = 0;
        m_status = invalid;
        return *this;
    }
    SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return *this;
}

COleDateTime& COleDateTime::operator=(const SYSTEMTIME& st)
{
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return *this;
}

COleDateTime& COleDateTime::operator=(const FILETIME& fileTime)
{
    FILETIME local;
    SYSTEMTIME st;
    // The conversion to local time uses the time zone and daylight setting now in effect, not
    // those of the stored date.
    if (FileTimeToLocalFileTime(&fileTime, &local) && FileTimeToSystemTime(&local, &st)) {
        *this = st;
    } else {
        m_dt = 0;
        m_status = invalid;
    }
    return *this;
}

COleDateTime COleDateTime::GetCurrentTime()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return COleDateTime(st);
}

// Returns 0 on success and 1 on failure, the opposite sense of a BOOL.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    double dt;
    if (afx_time::MakeOle(year, month, day, hour, minute, second, &dt)) {
        m_dt = dt;
        m_status = valid;
        return 0;
    }
    m_dt = 0;
    m_status = invalid;
    return 1;
}

BOOL COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    afx_time::OleParts p;
    if (m_status != valid || !afx_time::SplitOle(m_dt, &p))
        return FALSE;
    st.wYear = static_cast<WORD>(p.year);
    st.wMonth = static_cast<WORD>(p.month);
    st.wDay = static_cast<WORD>(p.day);
    st.wHour = static_cast<WORD>(p.hour);
    st.wMinute = static_cast<WORD>(p.minute);
    st.wSecond = static_cast<WORD>(p.second);
    // SYSTEMTIME counts weekdays from 0 for Sunday, SplitOle from 1.
    st.wDayOfWeek = static_cast<WORD>(p.dayOfWeek - 1);
    st.wMilliseconds = 0;
    return TRUE;
}

int COleDateTime::Part(int which) const
{
    afx_time::OleParts p;
    if (m_status != valid || !afx_time::SplitOle(m_dt, &p))
        return -1;
    const int parts[8] = {p.year, p.month, p.day, p.hour, p.minute, p.second, p.dayOfWeek, p.dayOfYear};
    // which must be 0 to 7, as it indexes the array directly. Weekday and day of year both start
    // at 1.
    return parts[which];
}

CString COleDateTime::Format(DWORD flags, LCID locale) const
{
    if (m_status == null)
        return CString();
    if (m_status != valid)
        return CString("Invalid DateTime");
    BSTR text = nullptr;
    if (FAILED(VarBstrFromDate(m_dt, locale, flags, &text)) || text == nullptr)
        return CString("Invalid DateTime");
    CString result(text);
    // The BSTR from VarBstrFromDate belongs to the caller, so it is freed once its text has been
    // copied.
    SysFreeString(text);
    return result;
}

CString COleDateTime::Format(const char* format) const
{
    using namespace afx_time;
    if (m_status == null)
        return CString();
    OleParts p;
    if (m_status != valid || !SplitOle(m_dt, &p))
        return CString("Invalid DateTime");
    struct tm t = {};
    t.tm_year = p.year - 1900;
    t.tm_mon = p.month - 1;
    t.tm_mday = p.day;
    t.tm_hour = p.hour;
    t.tm_min = p.minute;
    t.tm_sec = p.second;
    // struct tm counts weekday and day of year from 0, so both drop by one. They must be filled in
    // because strftime doesn't derive them from the date.
    t.tm_wday = p.dayOfWeek - 1;
    t.tm_yday = p.dayOfYear - 1;
    t.tm_isdst = -1;
    return FormatTm(format, &t);
}

CString COleDateTime::Format(UINT formatId) const
{
    return Format(afx_time::LoadFormat(formatId).GetString());
}

bool COleDateTime::ParseDateTime(const char* text, DWORD flags, LCID locale)
{
    if (text == nullptr || *text == 0) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    BSTR wide = CString(text).AllocSysString();
    DATE date = 0;
    HRESULT hr = VarDateFromStr(wide, locale, flags, &date);
    // Freed before the result is tested, so success and failure both release it.
    SysFreeString(wide);
    if (FAILED(hr)) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    *this = date;
    return m_status == valid;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const
{
    COleDateTime r;
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
        r.m_status = m_status != valid ? m_status : invalid;
        return r;
    }
    // Adding in linear days keeps dates before 1899-12-30 right: -1.25 plus half a day is -0.75 +
    // 0.5 = -0.25, stored as -1.75, or 18:00 the same day. The assignment then checks the range
    // and sets the status.
    r = afx_time::LinearToOle(afx_time::OleToLinear(m_dt) + span.m_span);
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const
{
    // Reuses operator+, so the range check and status rules are the same.
    return *this + (-span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const
{
    // The difference is computed whatever the status; a caller must check the result's status
    // before using the number.
    COleDateTimeSpan r(afx_time::OleToLinear(m_dt) - afx_time::OleToLinear(other.m_dt));
    if (m_status != valid || other.m_status != valid)
        r.m_status = COleDateTimeSpan::invalid;
    return r;
}

bool COleDateTime::operator==(const COleDateTime& o) const
{
    // Compares moments, so -0.25 and 0.25 are equal. Two invalid dates that hold the same number
    // are equal as well.
    return m_status == o.m_status && afx_time::OleToLinear(m_dt) == afx_time::OleToLinear(o.m_dt);
}

bool COleDateTime::operator<(const COleDateTime& o) const
{
    // Ignores the status, so an invalid date reset to 0 sorts as 1899-12-30.
    return afx_time::OleToLinear(m_dt) < afx_time::OleToLinear(o.m_dt);
}
