/*
 * Two separate families hold time here, one in whole seconds and one in fractional days. CTime and
 * CTimeSpan each wrap a signed 64-bit count of seconds, so their sums, differences and comparisons
 * are plain integer operations with no status to check. COleDateTime and COleDateTimeSpan each
 * pair a double with a status, and a caller has to read both, because the conversions to double
 * hand over the number alone. In both date classes the calendar getters share one private Part
 * method, selected by a field index, while Format turns the value into text.
 */
#ifndef CORVANE_AFXTIME_H
#define CORVANE_AFXTIME_H
// Times and dates: CTime (seconds since 1970 UTC, shown in local time) with
// CTimeSpan, and COleDateTime (the OLE DATE: days since 1899-12-30 with the
// time of day as the fraction, local time, with a validity status) with
// COleDateTimeSpan.
#include "afxstring.h"

#include <time.h>

class CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(__time64_t seconds) : m_timeSpan(seconds) { }
    // The fields are folded from days down to seconds, and 24LL makes the sum 64-bit from the
    // first product on. 1 day, 2 hours, 3 minutes, 4 seconds gives 26 hours, 1563 minutes, then
    // 93784 seconds. No field is range-checked: 90 minutes simply carries into the hours.
    CTimeSpan(LONG days, int hours, int minutes, int seconds)
        : m_timeSpan(((days * 24LL + hours) * 60 + minutes) * 60 + seconds)
    { }

    // The totals divide and drop the remainder towards zero; GetHours, GetMinutes and GetSeconds
    // subtract the next larger unit from them. For 93784 seconds that is 1 day, 26 - 24 = 2 hours,
    // 1563 - 1560 = 3 minutes and 4 seconds. In a negative span the parts are negative too: -90
    // seconds reads as -1 minute and -30 seconds.
    LONGLONG GetDays() const { return m_timeSpan / 86400; }
    LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const { return m_timeSpan; }
    LONG GetSeconds() const { return static_cast<LONG>(m_timeSpan - GetTotalMinutes() * 60); }
    __time64_t GetTimeSpan() const { return m_timeSpan; }
    // %D days, %H hours, %M minutes, %S seconds, %% a percent sign.
    CString Format(const char* format) const;

    CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_timeSpan + o.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_timeSpan - o.m_timeSpan); }
    CTimeSpan& operator+=(CTimeSpan o)
    {
        m_timeSpan += o.m_timeSpan;
        return *this;
    }
    CTimeSpan& operator-=(CTimeSpan o)
    {
        m_timeSpan -= o.m_timeSpan;
        return *this;
    }
    bool operator==(CTimeSpan o) const { return m_timeSpan == o.m_timeSpan; }
    bool operator!=(CTimeSpan o) const { return m_timeSpan != o.m_timeSpan; }
    bool operator<(CTimeSpan o) const { return m_timeSpan < o.m_timeSpan; }
    bool operator>(CTimeSpan o) const { return m_timeSpan > o.m_timeSpan; }
    bool operator<=(CTimeSpan o) const { return m_timeSpan <= o.m_timeSpan; }
    bool operator>=(CTimeSpan o) const { return m_timeSpan >= o.m_timeSpan; }

private:
    __time64_t m_timeSpan = 0;
};

class CTime {
public:
    CTime() = default;
    // Takes the count unchecked, so the -1 of an impossible date is stored like any other value
    // and sorts before time 0.
    CTime(__time64_t time) : m_time(time) { }
    // Local time; dst -1 lets the system decide. An impossible date gives -1.
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
    CTime(WORD dosDate, WORD dosTime, int dst = -1);
    CTime(const SYSTEMTIME& localTime, int dst = -1);
    // A FILETIME is UTC; the zero FILETIME gives the time 0.
    CTime(const FILETIME& fileTime, int dst = -1);

    static CTime GetCurrentTime();
    static BOOL IsValidFILETIME(const FILETIME& fileTime);

    __time64_t GetTime() const { return m_time; }
    struct tm* GetLocalTm(struct tm* out) const;  // null when the time cannot be shown
    struct tm* GetGmtTm(struct tm* out) const;
    BOOL GetAsSystemTime(SYSTEMTIME& localTime) const;
    BOOL GetAsFileTime(FILETIME& fileTime) const;

    // The index given to Part selects the field, so these numbers and Part's own order must change
    // together.
    int GetYear() const { return Part(0); }
    int GetMonth() const { return Part(1); }
    int GetDay() const { return Part(2); }
    int GetHour() const { return Part(3); }
    int GetMinute() const { return Part(4); }
    int GetSecond() const { return Part(5); }
    int GetDayOfWeek() const { return Part(6); }  // 1 = Sunday

    // strftime formats of the local (Format) or UTC (FormatGmt) time.
    CString Format(const char* format) const;
    CString FormatGmt(const char* format) const;
    CString Format(UINT formatId) const;
    CString FormatGmt(UINT formatId) const;

    // Adds elapsed seconds, not calendar days. A span of one day is 86400 seconds, so across a
    // daylight saving change the local hour shifts.
    CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
    // Minus a span gives a time, minus a time gives a signed span. A bare number converts to
    // either class, so t - 60 is ambiguous; write t - CTimeSpan(60).
    CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
    CTimeSpan operator-(CTime t) const { return CTimeSpan(m_time - t.m_time); }
    CTime& operator+=(CTimeSpan s)
    {
        m_time += s.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan s)
    {
        m_time -= s.GetTimeSpan();
        return *this;
    }
    bool operator==(CTime t) const { return m_time == t.m_time; }
    bool operator!=(CTime t) const { return m_time != t.m_time; }
    bool operator<(CTime t) const { return m_time < t.m_time; }
    bool operator>(CTime t) const { return m_time > t.m_time; }
    bool operator<=(CTime t) const { return m_time <= t.m_time; }
    bool operator>=(CTime t) const { return m_time >= t.m_time; }

private:
    int Part(int which) const;

    __time64_t m_time = 0;
};

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double days) : m_span(days) { }
    COleDateTimeSpan(LONG days, int hours, int minutes, int seconds) { SetDateTimeSpan(days, hours, minutes, seconds); }

    void SetDateTimeSpan(LONG days, int hours, int minutes, int seconds);
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    double GetTotalDays() const { return m_span; }
    // Unlike CTimeSpan's totals these keep the fraction: 1.25 days is 30.0 hours.
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    // Cuts towards zero, so -1.5 days gives -1. The value must fit a LONG.
    LONG GetDays() const { return static_cast<LONG>(m_span); }
    LONG GetHours() const;
    LONG GetMinutes() const;
    LONG GetSeconds() const;
    operator double() const { return m_span; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& o) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& o) const;
    // Starts from a copy so that the status carries over; only the number changes sign.
    COleDateTimeSpan operator-() const
    {
        COleDateTimeSpan r(*this);
        r.m_span = -m_span;
        return r;
    }
    // Equality needs the same status and exactly the same double, while < and > look at the number
    // alone. Two spans with equal numbers but different status are therefore neither equal, less
    // nor greater.
    bool operator==(const COleDateTimeSpan& o) const { return m_status == o.m_status && m_span == o.m_span; }
    bool operator!=(const COleDateTimeSpan& o) const { return !(*this == o); }
    bool operator<(const COleDateTimeSpan& o) const { return m_span < o.m_span; }
    bool operator>(const COleDateTimeSpan& o) const { return m_span > o.m_span; }

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;
};

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    // The argument's type decides its meaning: 1.0 is one day after 1899-12-30, a __time64_t of 1
    // is one second after the start of 1970. A plain int fits both equally and does not compile.
    COleDateTime(DATE date) { *this = date; }
    COleDateTime(__time64_t time) { *this = time; }
    COleDateTime(const SYSTEMTIME& localTime) { *this = localTime; }
    COleDateTime(const FILETIME& fileTime) { *this = fileTime; }
    COleDateTime(int year, int month, int day, int hour, int minute, int second)
    {
        // The result code is dropped here, so call GetStatus after constructing from parts.
        SetDateTime(year, month, day, hour, minute, second);
    }
    COleDateTime(WORD dosDate, WORD dosTime);

    COleDateTime& operator=(DATE date);
    COleDateTime& operator=(__time64_t time);  // shown in local time
    COleDateTime& operator=(const SYSTEMTIME& localTime);
    COleDateTime& operator=(const FILETIME& fileTime);  // UTC, converted to local time

    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    operator DATE() const { return m_dt; }

    // 0 on success; an impossible date or time makes the object invalid.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    // SetDate and SetTime each replace the whole value, so calling one after the other does not
    // combine them. SetDate leaves midnight; SetTime leaves day zero, where 06:00 is 0.25. Use
    // SetDateTime for both.
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

    BOOL GetAsSystemTime(SYSTEMTIME& out) const;
    int GetYear() const { return Part(0); }
    int GetMonth() const { return Part(1); }
    int GetDay() const { return Part(2); }
    int GetHour() const { return Part(3); }
    int GetMinute() const { return Part(4); }
    int GetSecond() const { return Part(5); }
    int GetDayOfWeek() const { return Part(6); }  // 1 = Sunday
    int GetDayOfYear() const { return Part(7); }  // 1 = 1 January

    // The system's text of the date and time (VarBstrFromDate flags such as
    // VAR_DATEVALUEONLY), or a strftime format; "" when null, "Invalid
    // DateTime" when invalid.
    CString Format(DWORD flags = 0, LCID locale = LANG_USER_DEFAULT) const;
    CString Format(const char* format) const;
    // A UINT selects this overload and a DWORD the flags one, although both are 32 bits wide. A
    // literal 0 is ambiguous and needs a cast.
    CString Format(UINT formatId) const;
    // Reads a date or time text through VarDateFromStr; FALSE and invalid
    // when it cannot be read.
    bool ParseDateTime(const char* text, DWORD flags = 0, LCID locale = LANG_USER_DEFAULT);

    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    // The sum is a whole object, so its status is copied along with its date.
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    COleDateTimeSpan operator-(const COleDateTime& other) const;
    bool operator==(const COleDateTime& o) const;
    bool operator!=(const COleDateTime& o) const { return !(*this == o); }
    bool operator<(const COleDateTime& o) const;
    // Derived from < and ==. When < is false both ways, <= and >= are both true, whatever ==
    // answers.
    bool operator>(const COleDateTime& o) const { return o < *this; }
    bool operator<=(const COleDateTime& o) const { return !(o < *this); }
    bool operator>=(const COleDateTime& o) const { return !(*this < o); }

    // Before day zero the fraction still counts forward from midnight: -1.25 is 06:00 on
    // 1899-12-29. Writing this field directly leaves m_status as it was.
    DATE m_dt = 0;
    DateTimeStatus m_status = valid;

private:
    int Part(int which) const;
};

#endif
