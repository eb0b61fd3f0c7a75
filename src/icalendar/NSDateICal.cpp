/*
 * Formats instants as iCalendar date text and parses such text back, using the civil time helpers
 * for the calendar arithmetic. Both directions treat an invalid zone as UTC.
 */
#include "icalendar/NSDateICal.h"

#include "icalendar/ICLibical.h"
#include "icalendar/ICTime.h"

using ic::Civil;

QString iCalRepresentationWithAllDay(km::Date date, bool allDay, const QTimeZone &zoneIn, bool strictRFC)
{
    const QTimeZone zone = zoneIn.isValid() ? zoneIn : ic::gmtZone();
    const int64_t t = ic::unixSeconds(date);
    // Adding the offset first makes the split yield wall clock fields: instant 0 at offset 3600
    // becomes 1970-01-01 01:00:00.
    const Civil c = ic::civilFromUnix(t + ic::offsetAt(zone, t));
    QString out;
    if (allDay)
        out = QString::asprintf("%04d%02d%02d", c.year, c.month, c.day);
    else if (strictRFC)
        out = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    else
        out = QString::asprintf("%04d%02d%02dT%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    if (!allDay && ic::offsetAt(zone, ic::unixSeconds(km::Date::now())) == 0)
        out += QLatin1Char('Z');
    return out;
}

QString iCalRepresentationWithAllDay(km::Date date, bool allDay, bool strictRFC)
{
    // The invalid zone given for all-day text makes the other overload take the UTC day.
    return iCalRepresentationWithAllDay(date, allDay, allDay ? QTimeZone() : ic::defaultTimeZone(), strictRFC);
}

std::optional<km::Date> dateWithICalRepresentation(const QString &textIn, const QTimeZone &zoneIn)
{
    QString text = textIn;
    // Reduces the extended form to the basic one, so that fixed positions work below:
    // 2024-03-05T10:20:30Z becomes 20240305T102030Z.
    text.remove(QLatin1Char('-')).remove(QLatin1Char(':'));
    const bool utc = text.endsWith(QLatin1Char('Z'));
    const QTimeZone zone = (utc || !zoneIn.isValid()) ? ic::gmtZone() : zoneIn;
    auto digits = [&](int from, int n, int &out) {
        if (from + n > text.size())
            return false;
        bool ok = false;
        out = text.mid(from, n).toInt(&ok);
        // toInt alone would accept a sign or spaces, such as "+5" for a month.
        for (int i = from; i < from + n; ++i)
            if (!text[i].isDigit())
                return false;
        return ok;
    };
    Civil c;
    bool ok = digits(0, 4, c.year) && digits(4, 2, c.month) && digits(6, 2, c.day);
    const bool hasTime = text.contains(QLatin1Char('T'));
    if (ok && hasTime) {
        // Eight date digits, the T and six time digits make 15 characters, or 16 with Z, so
        // trailing text is refused.
        ok = text.size() >= 15 && text[8] == QLatin1Char('T') && digits(9, 2, c.hour) && digits(11, 2, c.minute)
             && digits(13, 2, c.second) && text.size() == (utc ? 16 : 15);
    } else if (ok) {
        ok = text.size() == 8;
    }
    // Second 60 is let through for leap seconds.
    if (ok)
        ok = c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.hour < 24 && c.minute < 60 && c.second < 61;
    if (!ok) {
        ic::log(QStringLiteral("dateWithICalRepresentation is nil: %1").arg(text));
        return std::nullopt;
    }
    return km::Date::fromUnixTime(double(ic::unixFromWall(c, zone)));
}
