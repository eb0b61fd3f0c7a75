// Date operations on km::Date: month and day bounds, weekdays, day numbers, same-day tests,
// daylight-saving corrected day steps, range tests and GMT shifts. They compute in the cached
// calendar (tornel_currentCalendarCache) and the local zone, which is the default time zone.
// Declared in namespace km, so calls on a km::Date find them unqualified.
#pragma once

#include "foundation/dates/Calendar.h"
#include "foundation/dates/TimeZone.h"
#include "platform/base/Date.h"

#include <cstdint>
#include <optional>

namespace km {

Date firstOfMonth(Date d);
Date beginningOfMonth(Date d);
Date firstOfNextMonth(Date d);
// The last day of the month at 00:00:00 in the default zone.
Date endOfMonth(Date d);
Date beginningOfDay(Date d);
// Start of the day plus the day's length minus one second.
Date endOfDay(Date d);
Date noon(Date d);
// 00:00 of the next day.
Date tomorrow(Date d);
int month(Date d);
int dayOfMonth(Date d);
int dayOfWeek(Date d);
int nextDayOfWeek(Date d);
bool isWeekend(Date d);
int weekOfMonth(Date d);
int weekNumberISO(Date d);
// ISO 8601 week number from year, month and day with every fourth year a leap year (1901-2099).
int oldWeekNumber(Date d);
std::int64_t dayInterval(Date d);
Date dateFromDayInterval(std::int64_t dayNumber);
// Own day number minus the other's; no other date counts as day 0.
std::int64_t daysSinceDate(Date d, std::optional<Date> other);
// -1 without another date, else the order of the two day numbers.
int compareDay(Date d, std::optional<Date> other);
bool isSameDayAs(Date d, std::optional<Date> other);
bool isToday(Date d);
bool isToday(Date d, Date now);
bool isSameMonthAs(Date d, Date other);
bool isEffectivelyEqualToDate(Date d, Date other);
// False unless end is later than start; the distant past and future stand for open ends.
bool occursBetweenDateAndDate(Date d, Date start, Date end);
// n x 86400 seconds, corrected by the daylight-saving offset when the step crosses a change and
// the day count comes out wrong; 0 returns the date itself.
Date dateByAddingDays(Date d, long n);
Date dateUsingTimeFrom(Date d, Date other);
// The date's components in the zone with each set field (not kDateComponentUndefined) replaced;
// nothing when they form no date.
std::optional<Date> dateUsingHourMinuteSecondTimeZone(Date d, long hour, long minute, long second,
                                                      const TimeZone &zone);
std::optional<Date> dateUsingYearMonthDayTimeZone(Date d, long year, long month, long day, const TimeZone &zone);
std::optional<Date> dateUsingHourMinuteSecond(Date d, long hour, long minute, long second);
std::optional<Date> dateUsingYearMonthDay(Date d, long year, long month, long day);
Date adjustedToGMTFromTimeZone(Date d, const TimeZone &zone);
Date adjustedToGMT(Date d);
Date adjustedFromGMTToTimeZone(Date d, const TimeZone &zone);
Date adjustedFromGMT(Date d);
Date adjustedFromTimeZoneTo(Date d, const TimeZone &a, const TimeZone &b);

// Relational operators.
inline bool isLessThan(Date d, Date other) { return d < other; }
inline bool isLessThanOrEqualTo(Date d, Date other) { return !(d > other); }
inline bool isGreaterThan(Date d, Date other) { return d > other; }
inline bool isGreaterThanOrEqualTo(Date d, Date other) { return !(d < other); }

// RFC 1123, RFC 850 and asctime texts (English names, GMT).
std::optional<Date> dateFromRFC1123(const QString &text);
QString rfc1123String(Date d);

// True when second, minute, hour, day, month and year are equal and so are the calendars'
// identifiers and the zones' names (two missing ones count as equal).
bool isEqualToNSDateComponent(const DateComponents &a, const DateComponents &b);

} // namespace km
