// The calendar and date-components values of the date code: a Gregorian (or ISO 8601) calendar in a
// time zone with the locale's first weekday, over the zone calendar (ZoneCalendar.h). A Calendar is
// an immutable value and safe to use from any thread.
#pragma once

#include "foundation/dates/TimeZone.h"

#include <QMetaType>
#include <QString>
#include <limits>
#include <optional>

namespace km {

// The value of a component that is not set.
constexpr long kDateComponentUndefined = std::numeric_limits<long>::max();

// Calendar units (the platform's numbering).
enum CalendarUnit : unsigned {
    CalendarUnitEra = 1u << 1,
    CalendarUnitYear = 1u << 2,
    CalendarUnitMonth = 1u << 3,
    CalendarUnitDay = 1u << 4,
    CalendarUnitHour = 1u << 5,
    CalendarUnitMinute = 1u << 6,
    CalendarUnitSecond = 1u << 7,
    CalendarUnitWeekday = 1u << 9,
    CalendarUnitWeekdayOrdinal = 1u << 10,
    CalendarUnitQuarter = 1u << 11,
    CalendarUnitWeekOfMonth = 1u << 12,
    CalendarUnitWeekOfYear = 1u << 13,
    CalendarUnitYearForWeekOfYear = 1u << 14,
    CalendarUnitNanosecond = 1u << 15,
    CalendarUnitCalendar = 1u << 20,
    CalendarUnitTimeZone = 1u << 21,
    CalendarUnitAllFields = 0xFFFEu | CalendarUnitNanosecond,
};

class Calendar;

struct DateComponents {
    long era = kDateComponentUndefined;
    long year = kDateComponentUndefined;
    long month = kDateComponentUndefined;
    long day = kDateComponentUndefined;
    long hour = kDateComponentUndefined;
    long minute = kDateComponentUndefined;
    long second = kDateComponentUndefined;
    long nanosecond = kDateComponentUndefined;
    long weekday = kDateComponentUndefined;
    long weekdayOrdinal = kDateComponentUndefined;
    long quarter = kDateComponentUndefined;
    long weekOfMonth = kDateComponentUndefined;
    long weekOfYear = kDateComponentUndefined;
    long yearForWeekOfYear = kDateComponentUndefined;
    // The calendar's identifier ("gregorian", "iso8601"); null when the components carry none.
    QString calendarIdentifier;
    std::optional<TimeZone> timeZone;

    static bool isSet(long v) { return v != kDateComponentUndefined; }
    long value(CalendarUnit unit) const;
    void setValue(CalendarUnit unit, long v);
};

class Calendar {
public:
    enum class Kind { Gregorian, ISO8601 };

    // Gregorian calendar in the zone, weeks from Sunday, one day in the first week.
    explicit Calendar(TimeZone zone = TimeZone::utc(), int firstWeekday = 1, int minimumDaysInFirstWeek = 1,
                      Kind kind = Kind::Gregorian);
    // ISO 8601: weeks from Monday, four days in the first week.
    static Calendar iso8601(TimeZone zone);

    Kind kind() const { return m_kind; }
    QString identifier() const;
    const TimeZone &timeZone() const { return m_zone; }
    Calendar withTimeZone(const TimeZone &zone) const;
    int firstWeekday() const { return m_firstWeekday; }
    int minimumDaysInFirstWeek() const { return m_minimumDays; }

    // The components of t named by units (CalendarUnit bits; calendar and zone included on request).
    DateComponents components(unsigned units, double t) const;
    long component(CalendarUnit unit, double t) const;

    // The time of the components, in their zone when they carry one. Unset fields default to
    // year 1, month 1, day 1, 00:00:00; out-of-range fields roll over. Also builds a date from
    // year-for-week-of-year + week of year (+ weekday), and from year + month + weekday + weekday
    // ordinal (-1 the last). Nothing when the fields give no date.
    std::optional<double> dateFromComponents(const DateComponents &c) const;
    // Adds the set fields in one step, larger units first: years and months (day clamped to the
    // month's length), weeks and days (wall clock kept), then hours, minutes, seconds and
    // nanoseconds as elapsed time.
    std::optional<double> dateByAddingComponents(const DateComponents &c, double t) const;
    std::optional<double> dateByAddingUnit(CalendarUnit unit, long value, double t) const;
    // The difference from `from` to `to` in the given units, larger units first.
    DateComponents componentsFromDateToDate(unsigned units, double from, double to) const;

    // Start and length of the unit (day, week, month, year) that contains t.
    bool rangeOfUnit(CalendarUnit unit, double t, double *start, double *length) const;
    double startOfDay(double t) const;

    int weekOfYear(double t) const;
    int yearForWeekOfYear(double t) const;
    int weekOfMonth(double t) const;

    friend bool operator==(const Calendar &a, const Calendar &b)
    {
        return a.m_zone == b.m_zone && a.m_firstWeekday == b.m_firstWeekday && a.m_minimumDays == b.m_minimumDays &&
               a.m_kind == b.m_kind;
    }

private:
    void weekOfYearOf(long year, int dayOfYear, int weekday, int *week, int *yearForWeek) const;
    double startOfWeekOne(long yearForWeek) const; // as a day number

    TimeZone m_zone;
    int m_firstWeekday;
    int m_minimumDays;
    Kind m_kind;
};

} // namespace km

// Date components travel in QVariant values (quick-entry tokens, parsed dictionaries).
Q_DECLARE_METATYPE(km::DateComponents)
