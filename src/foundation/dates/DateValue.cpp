/*
 * Answers calendar questions about a Date by unwrapping it to seconds, asking a calendar or a
 * zone, and wrapping the result again. Field work (adding, splitting, rebuilding) goes through the
 * cached calendar, while dayInterval and fromDayInterval use the default time zone alone. When the
 * calendar cannot produce a date, the functions that rebuild one fall back to their input, except
 * the adding overload with optional arguments, which returns nothing. No state is kept here
 * between calls.
 */
#include "foundation/dates/DateValue.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/ZoneCalendar.h"

namespace km::DateValue {

namespace {
// Fetched again for each operation instead of being stored, so a replaced cached calendar takes
// effect with the next call.
Calendar calendar() { return tornel_currentCalendarCache(); }
DateComponents one(CalendarUnit unit, long n)
{
    DateComponents c;
    c.setValue(unit, n);
    return c;
}
} // namespace

Date adding(Date d, const DateComponents &components)
{
    return Date(calendar().dateByAddingComponents(components, d.seconds()).value_or(d.seconds()));
}

Date subtracting(Date d, const DateComponents &components)
{
    // The same calendar splits the date and puts it back together, so both steps share one set of
    // rules and one zone.
    const Calendar cal = calendar();
    // Nanoseconds are not asked for, so the result loses any fraction of a second that d had.
    DateComponents self = cal.components(CalendarUnitYear | CalendarUnitMonth | CalendarUnitDay | CalendarUnitHour |
                                             CalendarUnitMinute | CalendarUnitSecond,
                                         d.seconds());
    static const CalendarUnit kUnits[] = {
        CalendarUnitNanosecond, CalendarUnitSecond,      CalendarUnitMinute,         CalendarUnitHour,
        CalendarUnitDay,        CalendarUnitMonth,       CalendarUnitYear,           CalendarUnitYearForWeekOfYear,
        CalendarUnitWeekOfYear, CalendarUnitWeekday,     CalendarUnitQuarter,        CalendarUnitWeekdayOrdinal,
        CalendarUnitWeekOfMonth,
    };
    // A field changes only if it is set on both sides. Plain subtraction may leave a value out of
    // range: January minus 2 months gives month -1, which dateFromComponents rolls back to
    // November of the year before.
    for (CalendarUnit u : kUnits) {
        const long mine = self.value(u), theirs = components.value(u);
        if (DateComponents::isSet(mine) && DateComponents::isSet(theirs))
            self.setValue(u, mine - theirs);
    }
    const auto t = cal.dateFromComponents(self);
    return t ? Date(*t) : d;
}

Date addingDays(Date d, long n) { return adding(d, daysComponents(n)); }
Date tomorrow(Date d) { return addingDays(d, 1); }

std::optional<Date> adding(Date d, std::optional<long> years, std::optional<long> months, std::optional<long> days,
                           std::optional<long> hours, std::optional<long> minutes, std::optional<long> seconds,
                           std::optional<long> nanoseconds)
{
    // An absent argument becomes the undefined marker and not 0, so the calendar can tell "not
    // given" from "add nothing".
    DateComponents c;
    c.year = years.value_or(kDateComponentUndefined);
    c.month = months.value_or(kDateComponentUndefined);
    c.day = days.value_or(kDateComponentUndefined);
    c.hour = hours.value_or(kDateComponentUndefined);
    c.minute = minutes.value_or(kDateComponentUndefined);
    c.second = seconds.value_or(kDateComponentUndefined);
    c.nanosecond = nanoseconds.value_or(kDateComponentUndefined);
    const auto t = calendar().dateByAddingComponents(c, d.seconds());
    if (!t)
        return std::nullopt;
    return Date(*t);
}

Date combiningTime(Date d, Date from)
{
    // Day from d, clock time from the other date, both read in one calendar: 5 May 18:20 combined
    // with 1 January 09:30:15 gives 5 May 09:30:15. Fractions of a second in the second date are
    // not carried over.
    const Calendar cal = calendar();
    DateComponents c = cal.components(CalendarUnitEra | CalendarUnitYear | CalendarUnitMonth | CalendarUnitDay, d.seconds());
    const DateComponents t = cal.components(CalendarUnitHour | CalendarUnitMinute | CalendarUnitSecond, from.seconds());
    c.hour = t.hour;
    c.minute = t.minute;
    c.second = t.second;
    return Date(cal.dateFromComponents(c).value_or(d.seconds()));
}

Date endOfDay(Date d)
{
    // The preset values count only if rangeOfUnit leaves them alone; the result is then d plus
    // 86399 seconds. Otherwise the calendar's own length is used, so a 23-hour day (82800 seconds)
    // still ends at its last whole second, start plus 82799.
    double start = d.seconds(), length = 86400;
    calendar().rangeOfUnit(CalendarUnitDay, d.seconds(), &start, &length);
    return Date(start + length - 1);
}

Date startOfMonth(Date d)
{
    const Calendar cal = calendar();
    // Day and time fields are left out on purpose: dateFromComponents fills them with the first
    // day and midnight.
    const DateComponents c = cal.components(CalendarUnitEra | CalendarUnitYear | CalendarUnitMonth, d.seconds());
    return Date(cal.dateFromComponents(c).value_or(d.seconds()));
}

DateComponents components(Date d, unsigned units, Date to)
{
    return calendar().componentsFromDateToDate(units, d.seconds(), to.seconds());
}

long component(Date d, CalendarUnit unit) { return calendar().component(unit, d.seconds()); }
long year(Date d) { return component(d, CalendarUnitYear); }
long month(Date d) { return component(d, CalendarUnitMonth); }
long day(Date d) { return component(d, CalendarUnitDay); }
long hour(Date d) { return component(d, CalendarUnitHour); }
long minute(Date d) { return component(d, CalendarUnitMinute); }
long second(Date d) { return component(d, CalendarUnitSecond); }
long nanosecond(Date d) { return component(d, CalendarUnitNanosecond); }
long era(Date d) { return component(d, CalendarUnitEra); }
long weekday(Date d) { return component(d, CalendarUnitWeekday); }
long weekdayOrdinal(Date d) { return component(d, CalendarUnitWeekdayOrdinal); }
long weekOfMonth(Date d) { return component(d, CalendarUnitWeekOfMonth); }
long weekOfYear(Date d) { return component(d, CalendarUnitWeekOfYear); }
long yearForWeekOfYear(Date d) { return component(d, CalendarUnitYearForWeekOfYear); }

int daysInMonth(Date d)
{
    const DateComponents c = calendar().components(CalendarUnitYear | CalendarUnitMonth, d.seconds());
    // The leading :: is needed, because a plain daysInMonth would find this namespace's own
    // function taking a Date. February 2024 passes (2, true).
    return ::daysInMonth(int(c.month), ::isLeapYear(c.year));
}

std::int64_t dayInterval(Date d) { return zonecal::dayNumber(cachedDefaultTimeZone(), d.seconds()); }

Date fromDayInterval(std::int64_t dayNumber)
{
    // t0 is midnight of that day in UTC; taking off the zone's offset moves it to local midnight.
    // Day 1 at offset +3600 gives 86400 - 3600 = 82800, which is 00:00 on 2 January 2001 on the
    // local clock.
    const double t0 = double(dayNumber) * secondsPerDay;
    return Date(t0 - cachedDefaultTimeZone().secondsFromGMT(t0));
}

bool isBetween(Date d, Date start, Date end) { return end > start && start <= d && d <= end; }

DateComponents yearsComponents(long n) { return one(CalendarUnitYear, n); }
DateComponents monthsComponents(long n) { return one(CalendarUnitMonth, n); }
DateComponents weeksComponents(long n) { return one(CalendarUnitWeekOfYear, n); }
DateComponents daysComponents(long n) { return one(CalendarUnitDay, n); }
DateComponents hoursComponents(long n) { return one(CalendarUnitHour, n); }
DateComponents minutesComponents(long n) { return one(CalendarUnitMinute, n); }
DateComponents secondsComponents(long n) { return one(CalendarUnitSecond, n); }
DateComponents nanosecondsComponents(long n) { return one(CalendarUnitNanosecond, n); }

DateComponents componentsWithTimeZone(const TimeZone &zone)
{
    DateComponents c;
    c.timeZone = zone;
    return c;
}

DateComponents componentsWithCalendar(const Calendar &calendar)
{
    DateComponents c;
    // Only the identifier travels; the calendar's other settings are not copied into the
    // components.
    c.calendarIdentifier = calendar.identifier();
    return c;
}

} // namespace km::DateValue
