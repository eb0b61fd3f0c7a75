// Platform instant to libical time value.
#pragma once

#include "icalendar/ICTimeValue.h"
#include "platform/base/Date.h"

#include <QTimeZone>

// A zone standing for UTC: UTC fields, UTC flag set. Another zone: its wall clock, floating. No zone
// (invalid): UTC fields, floating. With isDate the time of day is 0 and the date flag set.
ICTimeValue icalTimeWithTimeZone(km::Date date, const QTimeZone &zone, bool isDate);
