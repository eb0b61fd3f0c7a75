// Civil time and zone arithmetic for the iCalendar model: exact whole seconds, offsets from QTimeZone.
#pragma once

#include "platform/base/Date.h"

#include <QTimeZone>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace ic {

struct Civil {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);
Civil civilFromUnix(int64_t unixSeconds);
int64_t unixFromCivilUTC(const Civil &c);

// Offset of zone at an instant (0 for an invalid zone).
int offsetAt(const QTimeZone &zone, int64_t unixSeconds);
// The instant of a wall-clock time in zone. A time inside a gap moves forward by the gap's
// length; a time inside an overlap takes the earlier instant.
int64_t unixFromWall(const Civil &wall, const QTimeZone &zone);

// A zone that stands for UTC ("GMT", "UTC" and their aliases, the offset-0 fixed zone).
bool isGMTZone(const QTimeZone &zone);
// The zone's name as written in TZID parameters.
QString zoneName(const QTimeZone &zone);
// The platform zone of that name, or an invalid zone. "GMT" and "UTC" give the UTC zone.
QTimeZone zoneNamed(const QString &name);
// The zone of offset 0, named "GMT".
QTimeZone gmtZone();

// The process-wide default zone (the program's setting in the product; the system zone until a
// provider is installed).
QTimeZone defaultTimeZone();
void setDefaultTimeZoneProvider(std::function<QTimeZone()> provider);

inline int64_t unixSeconds(km::Date d) { return static_cast<int64_t>(std::floor(d.unixTime())); }

// A URL made from text; invalid when the text is empty or not a URL.
QUrl url(const QString &text);

} // namespace ic
