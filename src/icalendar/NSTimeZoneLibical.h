// Platform zones and libical zones.
#pragma once

#include <libical/ical.h>

#include <QTimeZone>
#include <memory>

class ICTimeZone;

QTimeZone timeZoneWithIcalTimeType(const icaltimetype &t);
QTimeZone timeZoneWithIcalTimeZone(icaltimezone *zone);
// libical's built-in zone for the zone's name, or null.
icaltimezone *icaltimezoneForTimeZone(const QTimeZone &zone);
std::shared_ptr<ICTimeZone> icTimeZone(const QTimeZone &zone);
