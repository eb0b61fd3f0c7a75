/*
 * Answers day and week questions by passing a date's seconds to the shared calendar functions and
 * wrapping the result as a Date again. The three enumerations share daysBetween, which builds the
 * whole list of days first; they differ only in the order in which they walk it, so a day has the
 * same index in each.
 */
#include "intermediary/BXDateUtilities.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/NSDateExtensions.h"

#include <QList>
#include <cmath>

namespace km {

namespace {

double noonOf(double t) { return noonInTimeZone(cachedDefaultTimeZone(), t); }
double startOfDayOf(double t) { return beginningOfDayInTimeZone(cachedDefaultTimeZone(), t); }
double endOfDayOf(double t) { return endOfDayInTimeZone(cachedDefaultTimeZone(), t); }
// Works on its own copy of t, because addDaysToTime changes the time through the pointer.
double plusDays(double t, long n)
{
    addDaysToTime(&t, n);
    return t;
}

// The index is the day's distance from a's day, not its place in the list; the two differ after a
// skipped day.
struct Day {
    long index;
    Date start;
};

// The days from a's to b's, counted from noon of a's day in calendar days. A day the zone skipped
// (Pacific/Apia's 30 December 2011) would repeat the next day's start: it is left out, so no day
// is handed out twice. Empty when an end is missing or b is before a.
QList<Day> daysBetween(std::optional<Date> a, std::optional<Date> b)
{
    QList<Day> days;
    if (!a || !b || *b < *a)
        return days;
    // Noon is far enough from midnight that a clock change of an hour or so cannot push a step
    // into a neighbouring day.
    const double a0 = noonOf(a->seconds());
    const double b0 = noonOf(b->seconds());
    const long n = long(daysBetweenInTimeZone(cachedDefaultTimeZone(), b0, a0));
    // Both ends are included: two times on one day give n = 0 and one entry.
    for (long k = 0; k <= n; ++k) {
        const Date start(startOfDayOf(plusDays(a0, k)));
        // With a skipped day at k = 1, steps 1 and 2 share a start, so one entry stays with index
        // 2 and the indexes run 0, 2, 3.
        if (!days.isEmpty() && days.last().start == start)
            days.last().index = k;
        else
            days.append({k, start});
    }
    return days;
}

} // namespace

Date bx_dateRoundedToNearestSeconds(Date d, double seconds)
{
    // Written as a negation so that NaN is caught along with zero and negative intervals.
    if (!(seconds > 0))
        return d;
    // Multiples count from the Date's zero second, and halves round away from zero: with 900, 1000
    // becomes 900 and 1350 becomes 1800.
    return Date(std::round(d.seconds() / seconds) * seconds);
}

int bx_weekOfYear(Date d) { return int(currentCalendar().components(CalendarUnitWeekOfYear, d.seconds()).weekOfYear); }

int bx_minuteOfHour(Date d) { return int(currentCalendar().components(CalendarUnitMinute, d.seconds()).minute); }

Date bx_dateForStartOfDay(Date d) { return Date(startOfDayOf(d.seconds())); }

Date bx_dateForEndOfDay(Date d) { return Date(endOfDayOf(d.seconds())); }

Date bx_dateForStartOfTheWeekWithFirstDayOfWeek(Date d, int firstDayOfWeek)
{
    return Date(startOfWeekWithFirstWeekday(firstDayOfWeek, d.seconds()));
}

Date bx_dateForEndOfTheWeekWithFirstDayOfWeek(Date d, int firstDayOfWeek, long numDaysInWeek)
{
    const double start = startOfWeekWithFirstWeekday(firstDayOfWeek, d.seconds());
    // The first day counts as one of the week's days, so 7 adds 6 and 5 adds 4; taking the end of
    // that day drops the time of day carried in start.
    return Date(endOfDayOf(plusDays(start, numDaysInWeek - 1)));
}

bool bx_isToday(Date d) { return isSameDay(d.seconds(), Date::now().seconds()); }

bool bx_isWeekend(Date d) { return isWeekendTime(d.seconds()); }

bool bx_isSameDayAsDate(Date d, Date other) { return isSameDay(d.seconds(), other.seconds()); }

Date bx_dateByAddingDays(Date d, long n) { return Date(plusDays(d.seconds(), n)); }

void bx_enumerateDaysFromDate(std::optional<Date> a, std::optional<Date> b, const BXDayHandler &handler)
{
    if (!handler)
        return;
    for (const Day &day : daysBetween(a, b))
        handler(day.index, day.start);
}

void bx_enumerateAlternatingDaysFromDate(std::optional<Date> a, std::optional<Date> b, const BXDayHandler &handler)
{
    if (!handler)
        return;
    const QList<Day> days = daysBetween(a, b);
    // The signed index matters: an empty list makes high -1 and the loop never runs.
    for (qsizetype low = 0, high = days.size() - 1; low <= high; ++low, --high) {
        handler(days[low].index, days[low].start);
        // With an odd count both ends meet on the middle day, which must be handed out once: five
        // days go 0, 4, 1, 3, 2.
        if (low != high)
            handler(days[high].index, days[high].start);
    }
}

void bx_reverseEnumerateDaysFromDate(std::optional<Date> a, std::optional<Date> b, const BXDayHandler &handler)
{
    if (!handler)
        return;
    const QList<Day> days = daysBetween(a, b);
    for (auto it = days.crbegin(); it != days.crend(); ++it)
        handler(it->index, it->start);
}

bool bx_systemUses24HourTime() { return in24Mode(); }

} // namespace km
