/*
 * Shifts an absolute time by the zone's offset and floors it to a day number, which std::chrono
 * turns into a civil date and back. The way back to absolute time looks up the offset of the
 * wall-clock reading, since it can differ from the offset at the starting time. The functions keep
 * no state, and day numbers are the common currency between them.
 */
#include "foundation/dates/ZoneCalendar.h"

#include <chrono>
#include <cmath>

namespace km::zonecal {

namespace {

// Days from 1970-01-01 to 2001-01-01.
constexpr std::int64_t kReferenceDays = 11323;

// Plain division truncates toward zero; this rounds down, so floorDiv(-1, 12) is -1 and
// floorMod(-1, 12) is 11.
constexpr long floorDiv(long a, long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
constexpr long floorMod(long a, long b) { return a - floorDiv(a, b) * b; }

} // namespace

bool isLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(long year, int month)
{
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // No roll-over here: a month outside 1-12 has 0 days.
    if (month < 1 || month > 12)
        return 0;
    return kDays[month] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

std::int64_t dayNumberFromCivil(long year, long month, long day)
{
    using namespace std::chrono;
    // Month 0 of 2024 becomes year 2023, month 12; month 14 becomes February 2025.
    const long y = year + floorDiv(month - 1, 12);
    const unsigned m = unsigned(floorMod(month - 1, 12) + 1);
    const sys_days first = std::chrono::year(int(y)) / std::chrono::month(m) / std::chrono::day(1);
    // The day is added as a plain count after the first of the month, which is what lets day 0 or
    // 31 April roll over.
    return std::int64_t(first.time_since_epoch().count()) - kReferenceDays + (day - 1);
}

CivilDay civilFromDayNumber(std::int64_t dayNumber)
{
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{dayNumber + kReferenceDays}}};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

// Day 0 gives 1 + 1 = 2, Monday; day -2 gives floorMod(-1, 7) + 1 = 7, Saturday.
int weekdayOfDayNumber(std::int64_t dayNumber) { return int(floorMod(long(dayNumber + 1), 7)) + 1; }

IsoWeek isoWeekOfCivil(long year, int month, int day)
{
    const std::int64_t d = dayNumberFromCivil(year, month, day);
    const int isoWeekday = (weekdayOfDayNumber(d) + 5) % 7 + 1; // Monday 1 .. Sunday 7
    const std::int64_t thursday = d - isoWeekday + 4;           // the Thursday of d's week decides the year
    const CivilDay th = civilFromDayNumber(thursday);
    const std::int64_t jan1 = dayNumberFromCivil(th.year, 1, 1);
    // For Friday 2021-01-01 the Thursday is 2020-12-31, 365 days after 1 January 2020, so the
    // result is week 365 / 7 + 1 = 53 of 2020.
    return {th.year, int((thursday - jan1) / 7 + 1)};
}

std::int64_t dayNumber(const TimeZone &zone, double t)
{
    // Floor, not a cast, so that one second before the reference date in UTC is day -1 and not day
    // 0.
    return std::int64_t(std::floor((t + zone.secondsFromGMT(t)) / kSecondsPerDay));
}

WallClock components(const TimeZone &zone, double t)
{
    const double local = t + zone.secondsFromGMT(t);
    const double dayFloor = std::floor(local / kSecondsPerDay);
    double intoDay = local - dayFloor * kSecondsPerDay;
    // A reading a hair before midnight can round to 86400 here, which would show as hour 24; the
    // largest smaller double keeps it at 23:59:59 of the same day.
    if (intoDay >= kSecondsPerDay) // rounding at the very end of a day
        intoDay = std::nextafter(kSecondsPerDay, 0.0);
    const auto dn = std::int64_t(dayFloor);
    const CivilDay c = civilFromDayNumber(dn);
    WallClock w;
    w.year = c.year;
    w.month = c.month;
    w.day = c.day;
    const double wholeSeconds = std::floor(intoDay);
    const long secs = long(wholeSeconds);
    w.hour = int(secs / 3600);
    w.minute = int(secs / 60 % 60);
    w.second = int(secs % 60);
    // Rounded to the nearest nanosecond but capped, because a full 1e9 would have to carry into
    // the second.
    w.nanosecond = int(std::min(999999999.0, std::floor((intoDay - wholeSeconds) * 1e9 + 0.5)));
    w.weekday = weekdayOfDayNumber(dn);
    w.dayOfYear = int(dn - dayNumberFromCivil(c.year, 1, 1)) + 1;
    w.dayNumber = dn;
    return w;
}

int weekday(const TimeZone &zone, double t) { return weekdayOfDayNumber(dayNumber(zone, t)); }

double timeFromWallClock(const TimeZone &zone, std::int64_t dayNumber, double secondsIntoDay)
{
    const double local = double(dayNumber) * kSecondsPerDay + secondsIntoDay;
    return local - zone.offsetForLocalTime(local);
}

double timeFromComponents(const TimeZone &zone, long year, long month, long day, long hour, long minute, double second)
{
    const std::int64_t dn = dayNumberFromCivil(year, month, day);
    return timeFromWallClock(zone, dn, double(hour) * 3600.0 + double(minute) * 60.0 + second);
}

double addDays(const TimeZone &zone, double t, long n)
{
    // Needed for more than speed: in an overlap the later 02:30 would be resolved to the earlier
    // one, moving t back by an hour.
    if (n == 0)
        return t;
    const int before = zone.secondsFromGMT(t);
    const double local = t + before + double(n) * kSecondsPerDay;
    // Paris 2024-03-30 12:00 plus one day: before is 3600 and after 7200, so t moves 82800 seconds
    // and the clock shows 12:00 again.
    const int after = zone.offsetForLocalTime(local);
    // One sum of whole seconds keeps t's fraction bit for bit.
    return t + (double(n) * kSecondsPerDay + double(before - after));
}

double addMonths(const TimeZone &zone, double t, long n)
{
    if (n == 0)
        return t;
    const int before = zone.secondsFromGMT(t);
    const double local = t + before;
    const std::int64_t dn = std::int64_t(std::floor(local / kSecondsPerDay));
    const double intoDay = local - double(dn) * kSecondsPerDay;
    const CivilDay c = civilFromDayNumber(dn);
    // Months counted from year 0, so a negative n crosses years correctly: January 2024 minus 1 is
    // 24287, which splits into 2023 and month 12.
    const long months = long(c.year) * 12 + (c.month - 1) + n;
    const long y = floorDiv(months, 12);
    const int m = int(floorMod(months, 12)) + 1;
    // Without the clamp dayNumberFromCivil would roll 31 February into March. The lost days do not
    // come back: 31 January 2024 plus one month minus one month is 29 January.
    const int d = std::min(c.day, daysInMonth(y, m));
    const std::int64_t target = dayNumberFromCivil(y, m, d);
    const double newLocal = double(target) * kSecondsPerDay + intoDay;
    const int after = zone.offsetForLocalTime(newLocal);
    // The time of day is the same on both sides and cancels out, so only whole seconds are added
    // to t.
    return t + (double(target - dn) * kSecondsPerDay + double(before - after));
}

// The month clamp applies here too: 29 February 2024 plus one year is 28 February 2025.
double addYears(const TimeZone &zone, double t, long n) { return addMonths(zone, t, n * 12); }

double startOfDayNumber(const TimeZone &zone, std::int64_t dayNumber) { return timeFromWallClock(zone, dayNumber, 0); }

double startOfDay(const TimeZone &zone, double t) { return startOfDayNumber(zone, dayNumber(zone, t)); }

double dayLength(const TimeZone &zone, double t)
{
    const std::int64_t dn = dayNumber(zone, t);
    // Each midnight is resolved with its own offset, so a change during the day shows up in the
    // difference.
    return startOfDayNumber(zone, dn + 1) - startOfDayNumber(zone, dn);
}

double startOfMonth(const TimeZone &zone, double t)
{
    const WallClock w = components(zone, t);
    // The offset is looked up anew for the first of the month: from a CEST time on 2024-03-31 in
    // Paris this gives 1 March 00:00 CET.
    return startOfDayNumber(zone, dayNumberFromCivil(w.year, w.month, 1));
}

} // namespace km::zonecal
