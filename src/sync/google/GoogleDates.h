// Dates of the Google APIs: RFC 3339 read exactly (the fraction as written, never rounded through
// QDateTime) and written in UTC with milliseconds, with a named zone's offset, or as a date only;
// and the HTTP "Date" header in the three forms of RFC 9110 section 5.6.7.
#pragma once

#include "platform/base/Date.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace km::google {

// "2026-03-10T09:30:00Z", "...T09:30:00.125+01:00", lower-case "t"/"z" too; none for anything
// else (a date without time included: see dateOnlyFromRFC3339).
std::optional<km::Date> dateFromRFC3339(const QString &text);

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CivilDate &, const CivilDate &) = default;
};
// "2026-03-10"; none when it is not a real date.
std::optional<CivilDate> dateOnlyFromRFC3339(const QString &text);

// "2026-03-10T08:30:00.125Z" (milliseconds rounded half away from zero).
QString rfc3339UTC(km::Date date);
// The wall time in zone with its offset: "2026-03-10T09:30:00.125+01:00" ("Z" never used).
QString rfc3339InZone(km::Date date, const QTimeZone &zone);
QString rfc3339DateOnly(const CivilDate &date);
// The day the date falls on in zone.
QString rfc3339DateOnly(km::Date date, const QTimeZone &zone);

// The IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", the obsolete RFC 850 form "Sunday, 06-Nov-94
// 08:49:37 GMT" (a two-digit year more than 50 years ahead of now is the century before) and the
// asctime form "Sun Nov  6 08:49:37 1994"; none for anything else.
std::optional<km::Date> httpDate(const QByteArray &text);
QByteArray httpDateString(km::Date date);

} // namespace km::google
