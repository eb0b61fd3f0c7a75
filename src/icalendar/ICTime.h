// Civil time and zone arithmetic for the iCalendar model in whole Unix seconds. Every conversion
// goes through the program's zone calendar (km::zonecal, km::TimeZone): one civil arithmetic and one
// gap/overlap rule for the whole program; the model's default zone is the program's default zone.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/Date.h"

#include <QTimeZone>
#include <QUrl>
#include <cstdint>
#include <cmath>

namespace ic {

struct Civil {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d);
Civil civilFromUnix(int64_t unixSeconds);
int64_t unixFromCivilUTC(const Civil &c);

// The zone calendar's zone of a QTimeZone (UTC for an invalid zone).
km::TimeZone calendarZone(const QTimeZone &zone);

// Offset of zone at an instant (0 for an invalid zone).
int offsetAt(const QTimeZone &zone, int64_t unixSeconds);
// The instant of a wall-clock time in zone (UTC for an invalid zone), by km::TimeZone's rule: a
// time inside a gap moves forward by the gap's length; a time inside an overlap takes the earlier
// instant. Out-of-range fields roll over.
int64_t unixFromWall(const Civil &wall, const QTimeZone &zone);

// A zone that stands for UTC ("GMT", "UTC" and their aliases, the offset-0 fixed zone).
bool isGMTZone(const QTimeZone &zone);
// The zone's name as written in TZID parameters.
QString zoneName(const QTimeZone &zone);
// The platform zone of that name, or an invalid zone. "GMT" and "UTC" give the UTC zone.
QTimeZone zoneNamed(const QString &name);
// The zone of a POSIX TZ rule built by the model ("STD5DST,M3.2.0/2:00:00,M11.1.0/2:00:00"), kept
// per rule; invalid when the platform refuses the rule.
QTimeZone zoneWithPosixRule(const QByteArray &rule);
// The zone of offset 0, named "GMT".
QTimeZone gmtZone();

// The program's default zone (cachedDefaultTimeZone(): the "KMTimeZoneSupport" setting, else the
// system zone).
QTimeZone defaultTimeZone();

inline int64_t unixSeconds(km::Date d) { return static_cast<int64_t>(std::floor(d.unixTime())); }

// A URL made from text; invalid when the text is empty or not a URL.
QUrl url(const QString &text);

} // namespace ic
