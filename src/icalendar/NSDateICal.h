// iCalendar date text of instants, without libical.
#pragma once

#include "platform/base/Date.h"

#include <QString>
#include <QTimeZone>
#include <optional>

// "yyyyMMdd" for all-day, else "yyyy-MM-ddTHH:mm:ss" (strict) or "yyyyMMddTHHmmss", in zone
// (invalid: UTC); "Z" follows a date-time when the zone's offset is 0 now.
QString iCalRepresentationWithAllDay(km::Date date, bool allDay, const QTimeZone &zone, bool strictRFC);
// As above with no zone for all-day text and the default zone otherwise.
QString iCalRepresentationWithAllDay(km::Date date, bool allDay, bool strictRFC);
// Reads basic or extended date and date-time text ("Z": UTC, else in zone, invalid: UTC).
std::optional<km::Date> dateWithICalRepresentation(const QString &text, const QTimeZone &zone);
