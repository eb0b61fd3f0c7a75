// The cached current calendar: Gregorian, in the default time zone, with the locale's first weekday.
#pragma once

#include "foundation/dates/Calendar.h"

// On the main thread the cached copy of the current calendar, made on first use (after the default
// zone has been resolved); on any other thread a new current calendar.
km::Calendar tornel_currentCalendarCache();
// The cached calendar when its zone is the argument, else a current calendar set to that zone.
km::Calendar tornel_currentCalendarCacheForTimeZone(const km::TimeZone &zone);
// Drops the cached calendar; the next request builds a new one in the then default zone.
void resetTornelCachedCalendar();
// A new current calendar (default zone, current locale's week rules).
km::Calendar currentCalendar();
