// Platform zones and libical zones.
#pragma once

#include "icalendar/ICDate.h"

QTimeZone timeZoneWithIcalTimeType(const icaltimetype &t);
QTimeZone timeZoneWithIcalTimeZone(icaltimezone *zone);
// libical's built-in zone for the zone's name, or null.
icaltimezone *icaltimezoneForTimeZone(const QTimeZone &zone);
std::shared_ptr<ICTimeZone> icTimeZone(const QTimeZone &zone);
