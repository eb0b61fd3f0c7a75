// Operations on the date value for the newer interface code, in the cached calendar
// (tornel_currentCalendarCache) and the local zone (the default time zone).
#pragma once

#include "foundation/dates/Calendar.h"
#include "platform/base/Date.h"

#include <cstdint>
#include <optional>

namespace km::DateValue {

constexpr double secondsPerDay = 86400.0;

// Adds the components in the calendar (no wrapping); self when the calendar gives no date.
Date adding(Date d, const DateComponents &components);
// Self's year..second minus the set fields of the argument, rolled over; self when no date results.
Date subtracting(Date d, const DateComponents &components);
Date addingDays(Date d, long n);
// addingDays(1): the time of day stays.
Date tomorrow(Date d);
std::optional<Date> adding(Date d, std::optional<long> years, std::optional<long> months, std::optional<long> days,
                           std::optional<long> hours, std::optional<long> minutes, std::optional<long> seconds,
                           std::optional<long> nanoseconds);
Date combiningTime(Date d, Date from);
Date endOfDay(Date d);
Date startOfMonth(Date d);
DateComponents components(Date d, unsigned units, Date to);
long component(Date d, CalendarUnit unit);
long year(Date d);
long month(Date d);
long day(Date d);
long hour(Date d);
long minute(Date d);
long second(Date d);
long nanosecond(Date d);
long era(Date d);
long weekday(Date d);
long weekdayOrdinal(Date d);
long weekOfMonth(Date d);
long weekOfYear(Date d);
long yearForWeekOfYear(Date d);
int daysInMonth(Date d);
std::int64_t dayInterval(Date d);
Date fromDayInterval(std::int64_t dayNumber);
// False unless end is later than start; then start <= d <= end.
bool isBetween(Date d, Date start, Date end);

DateComponents yearsComponents(long n);
DateComponents monthsComponents(long n);
DateComponents weeksComponents(long n);
DateComponents daysComponents(long n);
DateComponents hoursComponents(long n);
DateComponents minutesComponents(long n);
DateComponents secondsComponents(long n);
DateComponents nanosecondsComponents(long n);
DateComponents componentsWithTimeZone(const TimeZone &zone);
DateComponents componentsWithCalendar(const Calendar &calendar);

} // namespace km::DateValue
