/*
 * Fills printf-style templates from a list of variants and writes points in time as UTC text for
 * logs. A localized text is looked up by key first, and the string found then goes through the
 * same filler, so a translation has to take its arguments in the order the caller passes them.
 */
#include "recurrence/RecurrenceText.h"

#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/KMLocalizedString.h"

#include <cmath>

namespace km::recurrence {

QString formatText(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 16);
    // Advances only when a specifier consumes an argument, so "%%" and unknown conversions leave
    // the arguments aligned with the specifiers that follow.
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%' || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        qsizetype j = i + 1;
        if (format.at(j) == u'%') {
            out.append(u'%');
            i = j;
            continue;
        }
        // Length modifiers are skipped because integers are formatted as 64-bit anyway: "%ld" and
        // "%lld" with 7 both give "7".
        while (j < format.size() && format.at(j) == u'l')
            ++j;
        if (j >= format.size()) {
            out.append(c);
            continue;
        }
        const QChar conversion = format.at(j);
        if (conversion != u'd' && conversion != u'u' && conversion != u'i' && conversion != u'@' && conversion != u'f') {
            // Only the percent sign is copied and i stays put, so the following characters pass
            // through as plain text: "%5d" comes out unchanged.
            out.append(c);
            continue;
        }
        if (next >= args.size()) {
            out.append(format.mid(i, j - i + 1));
            i = j;
            continue;
        }
        const QVariant &v = args.at(next++);
        if (conversion == u'@')
            out.append(v.isNull() ? QStringLiteral("(null)") : v.toString());
        else if (conversion == u'f')
            out.append(QString::number(v.toDouble(), 'f', 6));
        else
            out.append(QString::number(v.toLongLong()));
        i = j;
    }
    return out;
}

QString localizedFormat(const QString &key, const QVariantList &args) { return formatText(KMLocalizedString(key), args); }

QString dateDescription(double t)
{
    const zonecal::WallClock w = zonecal::components(TimeZone::utc(), t);
    return QStringLiteral("%1-%2-%3 %4:%5:%6 +0000")
        .arg(w.year, 4, 10, QLatin1Char('0'))
        .arg(w.month, 2, 10, QLatin1Char('0'))
        .arg(w.day, 2, 10, QLatin1Char('0'))
        .arg(w.hour, 2, 10, QLatin1Char('0'))
        .arg(w.minute, 2, 10, QLatin1Char('0'))
        .arg(w.second, 2, 10, QLatin1Char('0'));
}

} // namespace km::recurrence
