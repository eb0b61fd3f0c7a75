/*
 * Converts between absolute times in seconds and calendar fields in a time zone, and does date
 * arithmetic on them. The zone-dependent work is left to the zonecal functions; this code adds
 * eras, week numbering, ordinals and the handling of unset fields. Dates pass through day numbers,
 * on which weeks and ranges are plain integer arithmetic, and return to times at the end. Week
 * results depend on two settings, the first weekday and the minimum days of a first week, so the
 * same time can have different week numbers in two calendars.
 */
#include "foundation/dates/Calendar.h"

#include "foundation/dates/ZoneCalendar.h"

#include <cmath>

namespace km {

using namespace zonecal;

namespace {

// Days from the weekday "first" forward to "weekday", 0 to 6, both counted 1 to 7: rel(1, 2) is 6.
int rel(int weekday, int first) { return (weekday - first + 7) % 7; }

// An unset field passes; a set one must lie strictly between minus and plus 1,000,000,000, which
// refuses extreme values before any arithmetic.
bool saneField(long v) { return !DateComponents::isSet(v) || (v > -1000000000L && v < 1000000000L); }

long orDefault(long v, long d) { return DateComponents::isSet(v) ? v : d; }

} // namespace

// Units without a numeric field, such as the calendar and the time zone, give the undefined value.
long DateComponents::value(CalendarUnit unit) const
{
    switch (unit) {
    case CalendarUnitEra: return era;
    case CalendarUnitYear: return year;
    case CalendarUnitMonth: return month;
    case CalendarUnitDay: return day;
    case CalendarUnitHour: return hour;
    case CalendarUnitMinute: return minute;
    case CalendarUnitSecond: return second;
    case CalendarUnitNanosecond: return nanosecond;
    case CalendarUnitWeekday: return weekday;
    case CalendarUnitWeekdayOrdinal: return weekdayOrdinal;
    case CalendarUnitQuarter: return quarter;
    case CalendarUnitWeekOfMonth: return weekOfMonth;
    case CalendarUnitWeekOfYear: return weekOfYear;
    case CalendarUnitYearForWeekOfYear: return yearForWeekOfYear;
    default: return kDateComponentUndefined;
    }
}

// Units without a numeric field are ignored.
void DateComponents::setValue(CalendarUnit unit, long v)
{
    switch (unit) {
    case CalendarUnitEra: era = v; break;
    case CalendarUnitYear: year = v; break;
    case CalendarUnitMonth: month = v; break;
    case CalendarUnitDay: day = v; break;
    case CalendarUnitHour: hour = v; break;
    case CalendarUnitMinute: minute = v; break;
    case CalendarUnitSecond: second = v; break;
    case CalendarUnitNanosecond: nanosecond = v; break;
    case CalendarUnitWeekday: weekday = v; break;
    case CalendarUnitWeekdayOrdinal: weekdayOrdinal = v; break;
    case CalendarUnitQuarter: quarter = v; break;
    case CalendarUnitWeekOfMonth: weekOfMonth = v; break;
    case CalendarUnitWeekOfYear: weekOfYear = v; break;
    case CalendarUnitYearForWeekOfYear: yearForWeekOfYear = v; break;
    default: break;
    }
}

// Settings outside 1 to 7 fall back to 1, so the week arithmetic can rely on that range.
Calendar::Calendar(TimeZone zone, int firstWeekday, int minimumDaysInFirstWeek, Kind kind)
    : m_zone(zone),
      m_firstWeekday(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 1),
      m_minimumDays(minimumDaysInFirstWeek >= 1 && minimumDaysInFirstWeek <= 7 ? minimumDaysInFirstWeek : 1),
      m_kind(kind)
{
}

// ISO 8601 weeks start on Monday, weekday 2 here, and week one needs at least four days in the
// year.
Calendar Calendar::iso8601(TimeZone zone) { return Calendar(zone, 2, 4, Kind::ISO8601); }

QString Calendar::identifier() const
{
    return m_kind == Kind::ISO8601 ? QStringLiteral("iso8601") : QStringLiteral("gregorian");
}

// Works on a copy: the week settings and the kind carry over, and this calendar keeps its zone.
Calendar Calendar::withTimeZone(const TimeZone &zone) const
{
    Calendar c = *this;
    c.m_zone = zone;
    return c;
}

// Numbers the week within the given year first, then corrects the two ends of the year, where a
// week can belong to the neighbouring year.
void Calendar::weekOfYearOf(long year, int dayOfYear, int weekday, int *week, int *yearForWeek) const
{
    const std::int64_t jan1 = dayNumberFromCivil(year, 1, 1);
    const int relJan1 = rel(weekdayOfDayNumber(jan1), m_firstWeekday);
    // 7 - relJan1 is how many days of 1 January's week lie in this year; with enough of them that
    // week is number 1, else 0. In the ISO calendar 1 January 2021 is a Friday: relJan1 is 4,
    // three days are too few, and the result is 0.
    int w = (dayOfYear - 1 + relJan1) / 7 + ((7 - relJan1) >= m_minimumDays ? 1 : 0);
    const std::int64_t dn = jan1 + dayOfYear - 1;
    // Week 0 is the week of the previous 31 December, so that day's number is taken: 1 January
    // 2021 gets week 53 of 2020. The recursion goes one level deep, as 31 December cannot be in
    // week 0.
    if (w == 0) {
        const std::int64_t dec31 = jan1 - 1;
        weekOfYearOf(year - 1, int(dec31 - dayNumberFromCivil(year - 1, 1, 1)) + 1, weekdayOfDayNumber(dec31), week,
                     yearForWeek);
        return;
    }
    const std::int64_t nextJan1 = dayNumberFromCivil(year + 1, 1, 1);
    const int relNext = rel(weekdayOfDayNumber(nextJan1), m_firstWeekday);
    // The last days of December belong to week 1 of the next year when its first week reaches back
    // to them. In the ISO calendar 1 January 2025 is a Wednesday, so 30 December 2024 is already
    // in week 1 of 2025.
    if ((7 - relNext) >= m_minimumDays && dn >= nextJan1 - relNext) {
        *week = 1;
        *yearForWeek = int(year + 1);
        return;
    }
    (void)weekday;
    *week = w;
    *yearForWeek = int(year);
}

// The result is a day number, not a time. ISO 2021: 1 January minus 4 is 28 December, and as that
// week has too few days in 2021, the start moves on to 4 January.
double Calendar::startOfWeekOne(long yearForWeek) const
{
    const std::int64_t jan1 = dayNumberFromCivil(yearForWeek, 1, 1);
    const int r = rel(weekdayOfDayNumber(jan1), m_firstWeekday);
    std::int64_t start = jan1 - r;
    if ((7 - r) < m_minimumDays)
        start += 7;
    return double(start);
}

// Reads the wall clock once and fills only the requested fields; the others stay unset.
DateComponents Calendar::components(unsigned units, double t) const
{
    const WallClock w = zonecal::components(m_zone, t);
    DateComponents c;
    if (units & CalendarUnitEra)
        c.era = w.year > 0 ? 1 : 0;
    // Internal years include 0 and negatives; here they become positive years of era 0: 0 gives 1,
    // -1 gives 2. Without the era the two sides cannot be told apart.
    if (units & CalendarUnitYear)
        c.year = w.year > 0 ? w.year : 1 - w.year;
    if (units & CalendarUnitMonth)
        c.month = w.month;
    if (units & CalendarUnitDay)
        c.day = w.day;
    if (units & CalendarUnitHour)
        c.hour = w.hour;
    if (units & CalendarUnitMinute)
        c.minute = w.minute;
    if (units & CalendarUnitSecond)
        c.second = w.second;
    if (units & CalendarUnitNanosecond)
        c.nanosecond = w.nanosecond;
    if (units & CalendarUnitWeekday)
        c.weekday = w.weekday;
    // Counts which occurrence of its weekday the day is: day 15 gives 14 / 7 + 1 = 3.
    if (units & CalendarUnitWeekdayOrdinal)
        c.weekdayOrdinal = (w.day - 1) / 7 + 1;
    if (units & CalendarUnitQuarter)
        c.quarter = (w.month - 1) / 3 + 1;
    if (units & CalendarUnitWeekOfMonth) {
        // The weekday of the first of the month, reached by going back w.day - 1 days.
        const int relFirst = rel(weekdayOfDayNumber(w.dayNumber - (w.day - 1)), m_firstWeekday);
        // Same rule as for the year, but a result of 0 stays: days before the month's first
        // counted week are not given to the previous month.
        c.weekOfMonth = (w.day - 1 + relFirst) / 7 + ((7 - relFirst) >= m_minimumDays ? 1 : 0);
    }
    // Both fields come from one calculation, since a week number is meaningful only with its own
    // year.
    if (units & (CalendarUnitWeekOfYear | CalendarUnitYearForWeekOfYear)) {
        int week = 1, yfw = w.year;
        weekOfYearOf(w.year, w.dayOfYear, w.weekday, &week, &yfw);
        if (units & CalendarUnitWeekOfYear)
            c.weekOfYear = week;
        if (units & CalendarUnitYearForWeekOfYear)
            c.yearForWeekOfYear = yfw;
    }
    if (units & CalendarUnitCalendar)
        c.calendarIdentifier = identifier();
    if (units & CalendarUnitTimeZone)
        c.timeZone = m_zone;
    return c;
}

long Calendar::component(CalendarUnit unit, double t) const { return components(unit, t).value(unit); }

// Takes one of three routes to a day number (week of year, nth weekday of a month, or plain date),
// then adds the time of day. None for out-of-range fields or a non-finite result.
std::optional<double> Calendar::dateFromComponents(const DateComponents &c) const
{
    for (long v : {c.era, c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanosecond, c.weekday,
                   c.weekdayOrdinal, c.weekOfYear, c.yearForWeekOfYear})
        if (!saneField(v))
            return std::nullopt;
    // A zone in the components wins over the calendar's own.
    const TimeZone zone = c.timeZone ? *c.timeZone : m_zone;
    std::int64_t dn;
    // The week route needs both week fields and no plain year; a set year takes precedence.
    if (!DateComponents::isSet(c.year) && DateComponents::isSet(c.yearForWeekOfYear) &&
        DateComponents::isSet(c.weekOfYear)) {
        if (std::abs(c.yearForWeekOfYear) > 30000)
            return std::nullopt;
        dn = std::int64_t(startOfWeekOne(c.yearForWeekOfYear)) + (c.weekOfYear - 1) * 7;
        // The weekday is first wrapped into 1 to 7, so 0 counts as 7 and 8 as 1. Without a weekday
        // the date is the first day of the week.
        if (DateComponents::isSet(c.weekday))
            dn += rel(int(((c.weekday - 1) % 7 + 7) % 7 + 1), m_firstWeekday);
    } else {
        // The inverse of the era split in components: year 1 of era 0 becomes 0.
        long year = orDefault(c.year, 1);
        if (DateComponents::isSet(c.era) && c.era == 0)
            year = 1 - year;
        const long month = orDefault(c.month, 1);
        // Months beyond a year count towards the limit: 24 months weigh as two years.
        if (std::abs(year) + std::abs(month) / 12 > 30000)
            return std::nullopt;
        // The ordinal is used only when no day is set; an ordinal of 0 falls through to the plain
        // date.
        if (!DateComponents::isSet(c.day) && DateComponents::isSet(c.weekday) &&
            DateComponents::isSet(c.weekdayOrdinal) && c.weekdayOrdinal != 0) {
            const int wd = int(((c.weekday - 1) % 7 + 7) % 7 + 1);
            if (c.weekdayOrdinal > 0) {
                const std::int64_t first = dayNumberFromCivil(year, month, 1);
                // If the first of the month is weekday 5, the second weekday 3 is day 1 + 5 + 7 =
                // 13.
                dn = first + rel(wd, weekdayOfDayNumber(first)) + (c.weekdayOrdinal - 1) * 7;
            } else {
                // Day 0 of the next month is the last day of this one. Negative ordinals count
                // back from it: -1 is the last such weekday, -2 the one a week earlier.
                const std::int64_t last = dayNumberFromCivil(year, month + 1, 0);
                dn = last - rel(weekdayOfDayNumber(last), wd) + (c.weekdayOrdinal + 1) * 7;
            }
        } else {
            dn = dayNumberFromCivil(year, month, orDefault(c.day, 1));
        }
    }
    // Summed as a double without limiting the fields, so 90 minutes count as 5400 seconds.
    double seconds = double(orDefault(c.hour, 0)) * 3600.0 + double(orDefault(c.minute, 0)) * 60.0 +
                     double(orDefault(c.second, 0));
    if (DateComponents::isSet(c.nanosecond))
        seconds += double(c.nanosecond) / 1e9;
    const double t = timeFromWallClock(zone, dn, seconds);
    if (!std::isfinite(t))
        return std::nullopt;
    return t;
}

// Applies the largest units first: months, then days, then elapsed seconds. The order matters
// because month lengths differ. Fields not read here, such as era and weekday, have no effect.
std::optional<double> Calendar::dateByAddingComponents(const DateComponents &c, double t) const
{
    for (long v : {c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanosecond, c.weekOfYear, c.weekOfMonth})
        if (!saneField(v))
            return std::nullopt;
    if (!std::isfinite(t))
        return std::nullopt;
    // Years and months form one step: 1 year and -2 months move the date by 10 months.
    const long months = orDefault(c.year, 0) * 12 + orDefault(c.month, 0);
    const long days = orDefault(c.day, 0) + 7 * (orDefault(c.weekOfYear, 0) + orDefault(c.weekOfMonth, 0));
    double r = t;
    if (months != 0)
        r = addMonths(m_zone, r, months);
    if (days != 0)
        r = addDays(m_zone, r, days);
    // Hours and smaller units are plain elapsed seconds, whereas months and days go through the
    // zone.
    const double elapsed = double(orDefault(c.hour, 0)) * 3600.0 + double(orDefault(c.minute, 0)) * 60.0 +
                           double(orDefault(c.second, 0));
    if (elapsed != 0)
        r += elapsed;
    if (DateComponents::isSet(c.nanosecond) && c.nanosecond != 0)
        r += double(c.nanosecond) / 1e9;
    return r;
}

// A unit that the addition does not read, such as the quarter, returns a finite t unchanged.
std::optional<double> Calendar::dateByAddingUnit(CalendarUnit unit, long value, double t) const
{
    DateComponents c;
    c.setValue(unit, value);
    return dateByAddingComponents(c, t);
}

// Takes the largest requested units first and moves cur forward by what they cover, so each
// smaller unit measures only the remainder. When "to" is earlier, the steps run backwards.
DateComponents Calendar::componentsFromDateToDate(unsigned units, double from, double to) const
{
    DateComponents r;
    double cur = from;
    const bool forward = to >= from;
    // A candidate fits while it has not passed "to" in the direction of travel; landing exactly on
    // it fits.
    auto fits = [&](double candidate) { return forward ? candidate <= to : candidate >= to; };
    if (units & (CalendarUnitYear | CalendarUnitMonth)) {
        const WallClock a = zonecal::components(m_zone, cur), b = zonecal::components(m_zone, to);
        long est = long(b.year - a.year) * 12 + (b.month - a.month);
        // The estimate ignores the day and time, so it may overshoot: 20 January to 10 March
        // estimates 2 months, but 20 March is too late, which leaves 1.
        while (est != 0 && !fits(addMonths(m_zone, cur, est)))
            est += forward ? -1 : 1;
        while (fits(addMonths(m_zone, cur, est + (forward ? 1 : -1))))
            est += forward ? 1 : -1;
        long years = 0, monthsPart = est;
        if (units & CalendarUnitYear) {
            // Division truncates towards zero, so both parts keep the sign: -14 months are -1 year
            // and -2 months.
            years = est / 12;
            monthsPart = est - years * 12;
            r.year = years;
        }
        // Months that were not requested must not move cur; they stay in the remainder for the
        // smaller units.
        if (units & CalendarUnitMonth)
            r.month = monthsPart;
        else
            monthsPart = 0;
        cur = addMonths(m_zone, cur, years * 12 + monthsPart);
    }
    const bool weeks = units & (CalendarUnitWeekOfYear | CalendarUnitWeekOfMonth);
    if (weeks || (units & CalendarUnitDay)) {
        // Same estimate and correction as for months, here in days.
        long est = long(dayNumber(m_zone, to) - dayNumber(m_zone, cur));
        while (est != 0 && !fits(addDays(m_zone, cur, est)))
            est += forward ? -1 : 1;
        while (fits(addDays(m_zone, cur, est + (forward ? 1 : -1))))
            est += forward ? 1 : -1;
        long w = 0, d = est;
        if (weeks) {
            w = est / 7;
            d = est - w * 7;
            // When both week units are requested, only weekOfYear is filled.
            if (units & CalendarUnitWeekOfYear)
                r.weekOfYear = w;
            else
                r.weekOfMonth = w;
        }
        if (units & CalendarUnitDay)
            r.day = d;
        else
            d = 0;
        cur = addDays(m_zone, cur, w * 7 + d);
    }
    double rest = to - cur;
    // Takes whole units from the remaining seconds: 3725 gives 1 hour, 2 minutes and 5 seconds, or
    // 62 minutes and 5 seconds when hours are not requested.
    auto take = [&](CalendarUnit unit, double size) {
        if (units & unit) {
            const long n = long(std::trunc(rest / size));
            r.setValue(unit, n);
            rest -= double(n) * size;
        }
    };
    take(CalendarUnitHour, 3600.0);
    take(CalendarUnitMinute, 60.0);
    take(CalendarUnitSecond, 1.0);
    if (units & CalendarUnitNanosecond)
        r.nanosecond = long(std::llround(rest * 1e9));
    return r;
}

// Finds the first day of the unit and the first day after it, then turns both into times. For
// other units it returns false and leaves the outputs untouched; either output pointer may be
// null.
bool Calendar::rangeOfUnit(CalendarUnit unit, double t, double *start, double *length) const
{
    const WallClock w = zonecal::components(m_zone, t);
    std::int64_t first, next;
    switch (unit) {
    case CalendarUnitDay:
        first = w.dayNumber;
        next = first + 1;
        break;
    case CalendarUnitMonth:
        first = w.dayNumber - (w.day - 1);
        next = dayNumberFromCivil(w.year, w.month + 1, 1);
        break;
    case CalendarUnitYear:
        first = dayNumberFromCivil(w.year, 1, 1);
        next = dayNumberFromCivil(w.year + 1, 1, 1);
        break;
    case CalendarUnitWeekOfYear:
    case CalendarUnitWeekOfMonth:
        // Both week units give the full seven days, not cut at a month or year boundary.
        first = w.dayNumber - rel(w.weekday, m_firstWeekday);
        next = first + 7;
        break;
    default:
        return false;
    }
    const double s = startOfDayNumber(m_zone, first);
    if (start)
        *start = s;
    if (length)
        *length = startOfDayNumber(m_zone, next) - s;
    return true;
}

double Calendar::startOfDay(double t) const { return zonecal::startOfDay(m_zone, t); }

// Pair this with yearForWeekOfYear, not with the plain year, which can differ around 1 January.
int Calendar::weekOfYear(double t) const { return int(component(CalendarUnitWeekOfYear, t)); }
int Calendar::yearForWeekOfYear(double t) const { return int(component(CalendarUnitYearForWeekOfYear, t)); }
int Calendar::weekOfMonth(double t) const { return int(component(CalendarUnitWeekOfMonth, t)); }

} // namespace km
