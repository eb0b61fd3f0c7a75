/*
 * Answers calendar questions about a date by splitting it into fields or unit ranges in the cached
 * calendar. Day comparisons go through whole day numbers, so the same-day and today tests come
 * down to comparing integers. The functions that swap in a new time or date share one helper that
 * splits, overwrites and reassembles, while steps by days work on seconds with a daylight-saving
 * correction. The RFC date texts use their own formatters, fixed to English and GMT.
 */
#include "foundation/dates/NSDateExtensions.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/DateValue.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/dates/ZoneCalendar.h"

#include <cmath>

namespace km {

namespace zc = zonecal;

namespace {
TimeZone localZone() { return cachedDefaultTimeZone(); }
Calendar calendar() { return tornel_currentCalendarCache(); }

// The start is preset to t, so t itself comes back should rangeOfUnit leave it unwritten.
double unitStart(CalendarUnit unit, double t, double *length = nullptr)
{
    double start = t;
    calendar().rangeOfUnit(unit, t, &start, length);
    return start;
}

// Splits d in the given zone, overwrites only the fields whose argument is set and reassembles the
// rest unchanged. The era is requested too, so that the year number is put back in the era it came
// from.
std::optional<Date> replaceFields(Date d, const TimeZone &zone, long year, long month, long day, long hour, long minute,
                                  long second)
{
    const Calendar cal = calendar().withTimeZone(zone);
    DateComponents c = cal.components(CalendarUnitEra | CalendarUnitYear | CalendarUnitMonth | CalendarUnitDay |
                                          CalendarUnitHour | CalendarUnitMinute | CalendarUnitSecond,
                                      d.seconds());
    auto put = [](long &field, long v) {
        if (DateComponents::isSet(v))
            field = v;
    };
    put(c.year, year);
    put(c.month, month);
    put(c.day, day);
    put(c.hour, hour);
    put(c.minute, minute);
    put(c.second, second);
    const auto t = cal.dateFromComponents(c);
    if (!t)
        return std::nullopt;
    return Date(*t);
}
} // namespace

Date firstOfMonth(Date d) { return Date(unitStart(CalendarUnitMonth, d.seconds())); }
Date beginningOfMonth(Date d) { return firstOfMonth(d); }

Date firstOfNextMonth(Date d)
{
    // Steps from the first of the month and not from d, because the 1st exists in every month
    // while 31 January has no counterpart in February.
    const double first = unitStart(CalendarUnitMonth, d.seconds());
    return Date(calendar().dateByAddingUnit(CalendarUnitMonth, 1, first).value_or(first));
}

Date endOfMonth(Date d) { return Date(lastDayOfMonthInTimeZone(localZone(), d.seconds())); }

Date beginningOfDay(Date d) { return Date(unitStart(CalendarUnitDay, d.seconds())); }

Date endOfDay(Date d)
{
    // A day with a clock change is not 86400 seconds long, so the calendar supplies the length: a
    // 25-hour day gives start + 89999. The preset value covers a length left unwritten.
    double length = 86400;
    const double start = unitStart(CalendarUnitDay, d.seconds(), &length);
    return Date(start + length - 1);
}

Date noon(Date d) { return Date(noonInTimeZone(localZone(), d.seconds())); }

// Steps first and truncates afterwards, so the time of day of d does not matter.
Date tomorrow(Date d) { return beginningOfDay(dateByAddingDays(d, 1)); }

int month(Date d) { return int(calendar().component(CalendarUnitMonth, d.seconds())); }
int dayOfMonth(Date d) { return int(calendar().component(CalendarUnitDay, d.seconds())); }
int dayOfWeek(Date d) { return int(calendar().component(CalendarUnitWeekday, d.seconds())); }
int nextDayOfWeek(Date d) { return nextWeekday(dayOfWeek(d)); }
bool isWeekend(Date d) { return isWeekendWeekday(dayOfWeek(d)); }
// Counts blocks of seven days from the 1st, whatever the weekday: days 1 to 7 give 1, day 8 gives
// 2, day 31 gives 5.
int weekOfMonth(Date d) { return (dayOfMonth(d) + 6) / 7; }
int weekNumberISO(Date d) { return isoWeekOfYear(d.seconds()); }

int oldWeekNumber(Date d)
{
    const DateComponents c = calendar().components(CalendarUnitYear | CalendarUnitMonth | CalendarUnitDay, d.seconds());
    const long y = c.year, m = c.month, day = c.day;
    auto leap = [](long year) { return year % 4 == 0; };
    // Day count with a leap day every fourth year; 2001-01-01 (a Monday) is day 0.
    auto count = [&](long year, long mon, long dd) {
        // Leap days before the year, as a floor division that also holds for years below 1: year 0
        // gives -1. For 2001 it gives 500, which the next line subtracts to make that year the
        // origin.
        const long q = (year - 1) >= 0 ? (year - 1) / 4 : -((4 - year) / 4);
        const long before = 365 * (year - 2001) + (q - 500);
        return before + daysBeforeMonth(int(mon), leap(year)) + dd - 1;
    };
    auto isoWeekday = [&](long year, long mon, long dd) {
        const long n = count(year, mon, dd);
        // The second modulo keeps days before 2001 in 0..6, since C++ gives a negative remainder
        // for a negative count.
        return int(((n % 7) + 7) % 7) + 1; // Monday 1 .. Sunday 7
    };
    auto weeksInYear = [&](long year) {
        const int jan1 = isoWeekday(year, 1, 1);
        // An ISO year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
        return (jan1 == 4 || (leap(year) && jan1 == 3)) ? 53 : 52;
    };
    const int doy = daysBeforeMonth(int(m), leap(y)) + int(day);
    // 2005-01-01 is a Saturday (6), so (1 - 6 + 10) / 7 is 0 and the day belongs to the last week
    // of 2004, week 53. 2001-12-31 is a Monday: (365 - 1 + 10) / 7 is 53, but 2001 has 52 weeks,
    // so it counts as week 1.
    const int week = (doy - isoWeekday(y, m, day) + 10) / 7;
    if (week < 1)
        return weeksInYear(y - 1);
    if (week > weeksInYear(y))
        return 1;
    return week;
}

std::int64_t dayInterval(Date d) { return DateValue::dayInterval(d); }

Date dateFromDayInterval(std::int64_t dayNumber) { return DateValue::fromDayInterval(dayNumber); }

std::int64_t daysSinceDate(Date d, std::optional<Date> other)
{
    return dayInterval(d) - (other ? dayInterval(*other) : 0);
}

int compareDay(Date d, std::optional<Date> other)
{
    if (!other)
        return -1;
    const std::int64_t a = dayInterval(d), b = dayInterval(*other);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool isSameDayAs(Date d, std::optional<Date> other) { return other && compareDay(d, other) == 0; }
bool isToday(Date d) { return isSameDayAs(d, Date::now()); }
bool isToday(Date d, Date now) { return isSameDayAs(d, now); }

bool isSameMonthAs(Date d, Date other)
{
    const Calendar cal = calendar();
    // The era is compared as well because the same year number occurs in both eras.
    const unsigned units = CalendarUnitYear | CalendarUnitMonth | CalendarUnitEra;
    const DateComponents a = cal.components(units, d.seconds()), b = cal.components(units, other.seconds());
    return a.year == b.year && a.month == b.month && a.era == b.era;
}

bool isEffectivelyEqualToDate(Date d, Date other) { return timesAreEqual(d.seconds(), other.seconds()); }

bool occursBetweenDateAndDate(Date d, Date start, Date end)
{
    if (!(end > start))
        return false;
    // With two finite bounds both ends are included; with one open end the remaining bound itself
    // is excluded.
    const bool openStart = start.isDistantPast(), openEnd = end.isDistantFuture();
    if (openStart && openEnd)
        return true;
    if (openStart)
        return d < end;
    if (openEnd)
        return d > start;
    return start <= d && d <= end;
}

Date dateByAddingDays(Date d, long n)
{
    if (n == 0)
        return d;
    const TimeZone zone = localZone();
    double candidate = d.seconds() + double(n) * 86400.0;
    const bool dstBefore = zone.isDaylightSavingTime(d.seconds());
    const bool dstAfter = zone.isDaylightSavingTime(candidate);
    if (dstBefore != dstAfter) {
        // Plain seconds can land on the wrong day across a change. Saturday 23:30 plus one day
        // over a one-hour spring change is Monday 00:30, so b is 2 and the hour is taken off,
        // giving Sunday 23:30. In autumn, Sunday 00:30 lands on Sunday 23:30, b is 0 and the hour
        // is added. When the day count is right, the clock time may still differ by the offset:
        // noon becomes 13:00 in spring.
        const std::int64_t b = zc::dayNumber(zone, candidate) - zc::dayNumber(zone, d.seconds());
        if (b != n) {
            const double shift = dstBefore ? zone.daylightSavingTimeOffset(d.seconds())
                                           : zone.daylightSavingTimeOffset(candidate);
            candidate += b < n ? shift : -shift;
        }
    }
    return Date(candidate);
}

Date dateUsingTimeFrom(Date d, Date other)
{
    // The time is read and written back in this one calendar's zone; if the fields form no date, d
    // comes back unchanged.
    const Calendar cal = calendar();
    const DateComponents t = cal.components(CalendarUnitHour | CalendarUnitMinute | CalendarUnitSecond, other.seconds());
    return replaceFields(d, cal.timeZone(), kDateComponentUndefined, kDateComponentUndefined, kDateComponentUndefined,
                         t.hour, t.minute, t.second)
        .value_or(d);
}

std::optional<Date> dateUsingHourMinuteSecondTimeZone(Date d, long hour, long minute, long second, const TimeZone &zone)
{
    return replaceFields(d, zone, kDateComponentUndefined, kDateComponentUndefined, kDateComponentUndefined, hour,
                         minute, second);
}

std::optional<Date> dateUsingYearMonthDayTimeZone(Date d, long year, long month, long day, const TimeZone &zone)
{
    return replaceFields(d, zone, year, month, day, kDateComponentUndefined, kDateComponentUndefined,
                         kDateComponentUndefined);
}

std::optional<Date> dateUsingHourMinuteSecond(Date d, long hour, long minute, long second)
{
    return dateUsingHourMinuteSecondTimeZone(d, hour, minute, second, localZone());
}

std::optional<Date> dateUsingYearMonthDay(Date d, long year, long month, long day)
{
    return dateUsingYearMonthDayTimeZone(d, year, month, day, localZone());
}

Date adjustedToGMTFromTimeZone(Date d, const TimeZone &zone) { return Date(d.seconds() + zone.secondsFromGMT(d.seconds())); }
Date adjustedToGMT(Date d) { return adjustedToGMTFromTimeZone(d, localZone()); }

Date adjustedFromGMTToTimeZone(Date d, const TimeZone &zone)
{
    const double t = d.seconds();
    // The offset must be the one at the resulting instant, so the offset at t only gives a first
    // guess. With -5 h becoming -4 h at 07:00 GMT, t = 03:30 gives the guess 08:30, whose offset
    // is -4 h, and the result is 07:30.
    return Date(t - zone.secondsFromGMT(t - zone.secondsFromGMT(t)));
}
Date adjustedFromGMT(Date d) { return adjustedFromGMTToTimeZone(d, localZone()); }

Date adjustedFromTimeZoneTo(Date d, const TimeZone &a, const TimeZone &b)
{
    return Date(adjustTimeFromZoneToZone(a, b, d.seconds()));
}

namespace {
struct RfcFormatters {
    // The first three read, the fourth writes. Reading takes the zone from the text through z,
    // while output spells GMT as a literal.
    KMDateFormatter rfc1123, rfc850, asctime, output;
    RfcFormatters()
    {
        const QLocale en(QStringLiteral("en_US"));
        const TimeZone gmt = TimeZone::utc();
        const std::pair<KMDateFormatter *, const char *> all[] = {
            {&rfc1123, "EEE',' dd MMM yyyy HH':'mm':'ss z"},
            {&rfc850, "EEEE',' dd'-'MMM'-'yy HH':'mm':'ss z"},
            {&asctime, "EEE MMM d HH':'mm':'ss yyyy"},
            {&output, "EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'"},
        };
        for (const auto &[f, pattern] : all) {
            f->setLocale(en);
            f->setTimeZone(gmt);
            f->setDateFormat(QString::fromLatin1(pattern));
        }
    }
};
const RfcFormatters &rfc()
{
    // Built on first use, which C++ makes thread-safe for a local static; the formatters are only
    // reached as const afterwards.
    static const RfcFormatters f;
    return f;
}
} // namespace

std::optional<Date> dateFromRFC1123(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const RfcFormatters &f = rfc();
    // The first pattern that matches wins.
    for (const KMDateFormatter *p : {&f.rfc1123, &f.rfc850, &f.asctime})
        if (auto d = p->dateFromString(text))
            return d;
    return std::nullopt;
}

QString rfc1123String(Date d) { return rfc().output.stringFromDate(d); }

bool isEqualToNSDateComponent(const DateComponents &a, const DateComponents &b)
{
    if (a.second != b.second || a.minute != b.minute || a.hour != b.hour || a.day != b.day || a.month != b.month ||
        a.year != b.year)
        return false;
    // QString's == treats null and empty as equal, so nullness is compared separately; the zone
    // names below need the same, as a missing zone gives a null name.
    if (a.calendarIdentifier.isNull() != b.calendarIdentifier.isNull() || a.calendarIdentifier != b.calendarIdentifier)
        return false;
    const QString za = a.timeZone ? a.timeZone->name() : QString();
    const QString zb = b.timeZone ? b.timeZone->name() : QString();
    return za.isNull() == zb.isNull() && za == zb;
}

} // namespace km
