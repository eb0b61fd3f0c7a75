// The zone calendar: Gregorian civil arithmetic on absolute times (seconds since 2001-01-01 UTC) in
// a time zone. Day numbers, wall-clock components, times from components with roll-over, adding
// days and months with the wall clock kept, day starts and lengths, weekdays and ISO weeks.
//
// Every conversion from a wall-clock reading to an absolute time resolves daylight-saving gaps and
// overlaps by the rule of TimeZone::offsetForLocalTime (the offset in force before the change).
// Every same-day question compares day numbers: floor((t + offset at t) / 86400).
#pragma once

#include "foundation/dates/TimeZone.h"

#include <cstdint>

namespace km::zonecal {

constexpr double kSecondsPerDay = 86400.0;

struct CivilDay {
    int year = 2001;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    friend bool operator==(const CivilDay &, const CivilDay &) = default;
};

// A time as the wall clock of a zone shows it.
struct WallClock {
    int year = 2001;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0; // the fraction of the second
    int weekday = 2;    // 1 Sunday .. 7 Saturday
    int dayOfYear = 1;  // 1-366
    std::int64_t dayNumber = 0;
};

struct IsoWeek {
    int yearForWeekOfYear = 2001;
    int weekOfYear = 1; // 1-53
};

bool isLeapYear(long year);
int daysInMonth(long year, int month);

// Day number of a civil date (2001-01-01 is 0). Months outside 1-12 and days outside the month roll
// over into the neighbouring months and years (month 13 is January of the next year, day 0 the last
// day of the previous month).
std::int64_t dayNumberFromCivil(long year, long month, long day);
CivilDay civilFromDayNumber(std::int64_t dayNumber);
// 1 Sunday .. 7 Saturday (2001-01-01, day 0, was a Monday).
int weekdayOfDayNumber(std::int64_t dayNumber);
IsoWeek isoWeekOfCivil(long year, int month, int day);

// floor((t + offset of the zone at t) / 86400).
std::int64_t dayNumber(const TimeZone &zone, double t);
WallClock components(const TimeZone &zone, double t);
int weekday(const TimeZone &zone, double t);

// The absolute time of a wall-clock reading; every field rolls over (hour 24 is 00:00 of the next
// day, minute -1 the last minute of the previous hour). Gaps and overlaps: the rule of TimeZone.
double timeFromComponents(const TimeZone &zone, long year, long month, long day, long hour = 0, long minute = 0,
                          double second = 0);
double timeFromWallClock(const TimeZone &zone, std::int64_t dayNumber, double secondsIntoDay);

// t moved by n calendar days keeping the wall-clock time (exactly t for n = 0; a wall-clock time
// that the target day skips is resolved by the gap rule).
double addDays(const TimeZone &zone, double t, long n);
// t moved by n months keeping the wall-clock time; the day is clamped to the target month's length
// (31 January + 1 month is 28 or 29 February).
double addMonths(const TimeZone &zone, double t, long n);
// t moved by n years, as addMonths(12 n).
double addYears(const TimeZone &zone, double t, long n);

// The first instant of the day (00:00, or the end of a gap that swallows midnight).
double startOfDay(const TimeZone &zone, double t);
double startOfDayNumber(const TimeZone &zone, std::int64_t dayNumber);
// Length of t's day in seconds (82800 or 90000 on daylight-saving days, 84600/88200 on Lord Howe).
double dayLength(const TimeZone &zone, double t);
double startOfMonth(const TimeZone &zone, double t);

} // namespace km::zonecal
