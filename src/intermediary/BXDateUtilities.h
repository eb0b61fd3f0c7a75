// Day arithmetic of the date ranges on km::Date: start and end of day and week, day enumeration
// in three orders. Everything counts days in the cached default time zone, keeping the wall clock
// across daylight-saving changes. The forms that take a week theme are in BXWeekTheme.h; those that
// give ranges (the week at an offset, chunked sub-ranges) in BXCalendarDateRange.h.
#pragma once

#include "platform/base/Date.h"

#include <functional>
#include <optional>

namespace km {

using BXDayHandler = std::function<void(long index, Date dayStart)>;

// A non-positive interval gives the date itself.
Date bx_dateRoundedToNearestSeconds(Date d, double seconds);
int bx_weekOfYear(Date d);
int bx_minuteOfHour(Date d);
Date bx_dateForStartOfDay(Date d);
Date bx_dateForEndOfDay(Date d);
// The time of day is kept.
Date bx_dateForStartOfTheWeekWithFirstDayOfWeek(Date d, int firstDayOfWeek);
Date bx_dateForEndOfTheWeekWithFirstDayOfWeek(Date d, int firstDayOfWeek, long numDaysInWeek);
bool bx_isToday(Date d);
bool bx_isWeekend(Date d);
bool bx_isSameDayAsDate(Date d, Date other);
Date bx_dateByAddingDays(Date d, long n);

// The days from a's to b's, each as 00:00:00; nothing when an end is missing or b is before a.
void bx_enumerateDaysFromDate(std::optional<Date> a, std::optional<Date> b, const BXDayHandler &handler);
// The same days from both ends inwards: indexes 0, N, 1, N - 1, ...
void bx_enumerateAlternatingDaysFromDate(std::optional<Date> a, std::optional<Date> b, const BXDayHandler &handler);
void bx_reverseEnumerateDaysFromDate(std::optional<Date> a, std::optional<Date> b, const BXDayHandler &handler);
bool bx_systemUses24HourTime();

} // namespace km
