// The value layer of the cloud records: stateless readers and writers (no shared formatter).
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "foundation/dates/Calendar.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "platform/base/Log.h"
#include "recurrence/RecurrenceRuleProtocols.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 1970-01-01 to 2001-01-01.
constexpr long long kReferenceDayOffset = 11323;
constexpr int kMaximumZoneOffset = 18 * 3600;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before. For 2001-01-01, y becomes 2000, era 5, yoe 0 and doy (153 * 10 + 2) / 5
    // = 306; then 5 * 146097 + 306 - 719468 = 11323, which is kReferenceDayOffset.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down;
    // year -1 gives era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // The 153 / 5 ratio spreads the 30 and 31 day months from March on: April has index 1 and
    // starts after (153 + 2) / 5 = 31 days. Adding -3 to the unsigned month wraps round to the
    // right index.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

// Inverse of daysFromCivil. For 11323, z becomes 730791, era 5, doe 306, yoe 0 and mp 10, which is
// day 1 of month 1; the last line then moves the year from 2000 to 2001.
constexpr Civil civilFromDays(long long z)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1 to 12, because it indexes the table as m - 1; both callers
// test it first.
unsigned daysInMonth(long long y, unsigned m)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads `count` ASCII digits at `at`; -1 when one is missing.
int digitsAt(const QString &text, int at, int count)
{
    int v = 0;
    for (int i = at; i < at + count; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Seconds since 2001 on the wall clock of "yyyy-MM-ddTHH:mm:ss" (the first 19 characters).
std::optional<double> wallClockOfJsonDate(const QString &text)
{
    // Has to come first, because the fixed positions read below need all 19 characters. Whatever
    // follows them, such as a fraction or a Z, is ignored.
    if (text.size() < 19)
        return std::nullopt;
    if (text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T' || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const int y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    const int h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    // The -1 from digitsAt lies below each lower bound, so a missing digit is refused here
    // together with out-of-range fields. A leap second written as 60 is refused too.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    if (unsigned(d) > daysInMonth(y, unsigned(mo)))
        return std::nullopt;
    const long long days = daysFromCivil(y, unsigned(mo), unsigned(d)) - kReferenceDayOffset;
    return double(days) * kSecondsPerDay + h * 3600.0 + mi * 60.0 + s;
}

bool isNumber(const QJsonValue &value) { return value.isDouble() || value.isBool(); }

double numberOf(const QJsonValue &value) { return value.isBool() ? (value.toBool() ? 1.0 : 0.0) : value.toDouble(); }

qint32 clampToInt32(double v)
{
    if (v >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (v <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(v); // toward zero
}

// Whole values become a qint64 variant and others stay double: 2.0 is held as 2, 2.5 as 2.5. The
// limit lies just below 2^63, which keeps the cast defined.
QVariant numberVariant(double v)
{
    if (std::trunc(v) == v && std::fabs(v) < 9.2e18)
        return QVariant(qint64(v));
    return QVariant(v);
}

double clampComponent(double v) { return v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0; }

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

// ---- dates ----

QString KMOnlineObjectTransformer::dateToJson(const std::optional<km::Date> &date)
{
    if (!date || !std::isfinite(date->seconds()))
        return QStringLiteral("");
    // Rounding down keeps times before 2001 right: -0.5 becomes -1, then day -1 and second 86399,
    // written as 2000-12-31T23:59:59Z.
    const double t = std::floor(date->seconds());
    const long long days = (long long)std::floor(t / kSecondsPerDay);
    const long long secondOfDay = (long long)(t - double(days) * kSecondsPerDay);
    const Civil c = civilFromDays(days + kReferenceDayOffset);
    return QString::asprintf("%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", c.year, c.month, c.day, secondOfDay / 3600,
                             (secondOfDay / 60) % 60, secondOfDay % 60);
}

std::optional<km::Date>
KMOnlineObjectTransformer::jsonToDateUsingTimeZoneWithDefault(const QJsonValue &value,
                                                               const std::optional<km::TimeZone> &zone,
                                                               const std::optional<km::Date> &fallback)
{
    // The two failures differ: a value that isn't a string gives the fallback, while a string that
    // can't be read as a date gives nullopt, whatever the fallback is.
    if (!value.isString())
        return fallback;
    const std::optional<double> local = wallClockOfJsonDate(value.toString());
    if (!local)
        return std::nullopt;
    // A wall clock two days past the distant future lies past it in every zone.
    if (*local > km::Date::kDistantFuture + 2 * kSecondsPerDay)
        return km::Date::distantFuture();
    // Without a zone the wall clock counts as UTC, which matches the Z that dateToJson writes. A Z
    // or offset in the text itself plays no part.
    const double t = zone ? zone->timeFromLocalTime(*local) : *local;
    return t > km::Date::kDistantFuture ? km::Date::distantFuture() : km::Date(t);
}

std::optional<km::Date> KMOnlineObjectTransformer::jsonToDateMergingTimeFromTimeZoneWithDefault(
    const QJsonValue &value, double time, const km::TimeZone &zone, const std::optional<km::Date> &fallback)
{
    // Takes the day from the text and the time of day from `time`, both as seen in `zone`. A bad
    // string gives the fallback here, unlike in jsonToDateUsingTimeZoneWithDefault.
    if (!value.isString())
        return fallback;
    const QStringList parts = value.toString().split(u'-');
    if (parts.size() != 3)
        return fallback;
    // textToInt stops at the first character that isn't a digit, so "2024-02-29T10:00:00" works
    // too: its last part reads as 29. A part without digits reads as 0 and fails the range test.
    const qint32 year = textToInt(parts[0]), month = textToInt(parts[1]), day = textToInt(parts[2]);
    if (year < 1 || year > 4000 || month < 1 || month > 12 || day < 1 || unsigned(day) > daysInMonth(year, month))
        return fallback;
    const km::Calendar calendar = tornel_currentCalendarCacheForTimeZone(zone);
    km::DateComponents c = calendar.components(km::CalendarUnitYear | km::CalendarUnitMonth | km::CalendarUnitDay |
                                                   km::CalendarUnitHour | km::CalendarUnitMinute |
                                                   km::CalendarUnitSecond,
                                               time);
    c.year = year;
    c.month = month;
    c.day = day;
    c.timeZone = zone;
    const std::optional<double> t = calendar.dateFromComponents(c);
    if (!t)
        return fallback;
    return km::Date(*t);
}

// ---- zones ----

QString KMOnlineObjectTransformer::timeZoneToJson(const km::TimeZone &zone, km::Date now)
{
    // Offset and abbreviation hold for `now`, while the name identifies the zone itself. Both
    // texts go through one arg call, so a percent sign in the name can't be taken for a place
    // marker.
    return QStringLiteral("%1|%2|%3")
        .arg(qint64(zone.secondsFromGMT(now.seconds())))
        .arg(zone.name(), zone.abbreviation(now.seconds()));
}

std::optional<km::TimeZone> KMOnlineObjectTransformer::jsonToTimeZoneWithDefault(
    const QJsonValue &value, const std::optional<km::TimeZone> &fallback)
{
    if (!value.isString())
        return fallback;
    QStringList fields;
    // Leading blanks are dropped and empty fields skipped, so a name can become the first field,
    // as in "|Europe/Paris". Two fields are enough, since the abbreviation isn't used.
    for (const QString &raw : value.toString().split(u'|')) {
        qsizetype from = 0;
        while (from < raw.size() && isBlank(raw.at(from)))
            ++from;
        const QString field = raw.mid(from);
        if (!field.isEmpty())
            fields << field;
        if (fields.size() == 2)
            break;
    }
    // The name wins, because an offset fits one moment and knows nothing of daylight saving. If
    // the name isn't known, "3600|Nowhere/Else" goes on to the offset and gives a fixed zone at
    // 3600 seconds.
    if (fields.size() >= 2 && km::TimeZone::isZoneDatabaseName(fields[1]))
        if (std::optional<km::TimeZone> zone = km::TimeZone::named(fields[1]))
            return zone;
    if (fields.isEmpty())
        return fallback;
    // Decides between offset and name. A number that overflows or exceeds 18 hours either way
    // gives the fallback and isn't tried as a name.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    const QString first = fields[0].trimmed();
    if (number.match(first).hasMatch()) {
        bool ok = false;
        const qint64 offset = first.toLongLong(&ok);
        if (!ok || offset > kMaximumZoneOffset || offset < -kMaximumZoneOffset)
            return fallback;
        return km::TimeZone::forSecondsFromGMT(int(offset));
    }
    if (km::TimeZone::isZoneDatabaseName(first))
        if (std::optional<km::TimeZone> zone = km::TimeZone::named(first))
            return zone;
    return fallback;
}

// ---- colours ----

km::Color KMOnlineObjectTransformer::jsonToColorWithDefault(const QJsonValue &value, const km::Color &fallback)
{
    if (!value.isString())
        return fallback;
    const QString text = value.toString();
    if (text.isEmpty())
        return fallback;
    if (text.startsWith(u'#'))
        return km::Color::colorWithKMHexString(text);
    if (text.startsWith(u'{') && text.endsWith(u'}')) {
        const km::Color c = km::Color::colorWithString(text);
        // Brings each component into 0 to 1; 1.2 becomes 1, and NaN becomes 0 because it fails the
        // first comparison in clampComponent.
        return km::Color::calibratedRGB(clampComponent(c.red()), clampComponent(c.green()),
                                        clampComponent(c.blue()), clampComponent(c.alpha()));
    }
    return fallback;
}

// ---- numbers and strings ----

qint32 KMOnlineObjectTransformer::textToInt(const QString &text)
{
    // Reads like C's atoi, but with saturation: white space and one sign may lead, and reading
    // ends at the first other character. " -12px" gives -12; "abc" gives 0, which a caller can't
    // tell from a real zero.
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isSpace = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < n && isSpace(text.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 v = 0;
    bool clamped = false;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        // Past the limit, further digits are consumed but not added, so v stays below 2.2e10 and
        // can't overflow. The + 1 admits 2147483648, which is exact once negated; "99999999999"
        // stops at 9999999999 and ends as 2147483647.
        if (!clamped) {
            v = v * 10 + (text.at(i).unicode() - u'0');
            if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
                clamped = true;
        }
    }
    if (negative)
        v = -v;
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Text without digits gives 0, not the fallback, which serves non-finite numbers and other JSON
// types such as null. The number 7.9 gives 7.
qint32 KMOnlineObjectTransformer::jsonToIntWithDefault(const QJsonValue &value, qint32 fallback)
{
    if (isNumber(value)) {
        const double d = numberOf(value);
        return std::isfinite(d) ? clampToInt32(d) : fallback;
    }
    if (value.isString())
        return textToInt(value.toString());
    return fallback;
}

// A number keeps its fraction and size here, so 2.5 stays 2.5. Text goes through textToInt and its
// 32-bit limits: "3000000000" gives 2147483647, while the number 3000000000 is kept.
QVariant KMOnlineObjectTransformer::jsonToIntegerWithDefault(const QJsonValue &value, const QVariant &fallback)
{
    if (isNumber(value)) {
        const double d = numberOf(value);
        return std::isfinite(d) ? numberVariant(d) : fallback;
    }
    if (value.isString())
        return QVariant(qint64(textToInt(value.toString())));
    return fallback;
}

QVariant KMOnlineObjectTransformer::jsonToDoubleWithDefault(const QJsonValue &value, const QVariant &fallback)
{
    if (isNumber(value)) {
        const double d = numberOf(value);
        return std::isfinite(d) ? numberVariant(d) : fallback;
    }
    if (!value.isString())
        return fallback;
    // Matches a numeric start, so "1.5kg" gives 1.5. Text without one counts as 0.0, whereas a
    // match too large for a double, such as "1e999", gives the fallback.
    static const QRegularExpression prefix(
        QStringLiteral("^[ \\t\\n\\r\\v\\f]*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch m = prefix.match(value.toString());
    if (!m.hasMatch())
        return QVariant(0.0);
    bool ok = false;
    const double d = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return fallback;
    return QVariant(d);
}

// An empty string counts as absent and gives the fallback. Whole numbers get no decimal point,
// others the fewest digits that read back the same: 5.0 gives "5", 0.1 gives "0.1" and true gives
// "1".
std::optional<QString> KMOnlineObjectTransformer::jsonToStringWithDefault(const QJsonValue &value,
                                                                          const std::optional<QString> &fallback)
{
    if (isNumber(value)) {
        const double d = numberOf(value);
        if (!std::isfinite(d))
            return fallback;
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return fallback;
}

// ---- arrays ----

std::optional<QJsonArray> KMOnlineObjectTransformer::jsonToIntegerArrayWithDefault(
    const QJsonValue &value, const std::optional<QJsonArray> &fallback)
{
    if (!value.isArray())
        return fallback;
    const QJsonArray array = value.toArray();
    // The first element alone decides. An array starting with a number is returned unchanged,
    // later strings included; one starting with a string is converted throughout, so ["1", "x", 3]
    // gives [1, 0, 3].
    if (array.isEmpty() || isNumber(array.first()))
        return array;
    if (!array.first().isString())
        return fallback;
    QJsonArray out;
    for (const QJsonValue &v : array)
        out.append(qint64(jsonToIntWithDefault(v, 0)));
    return out;
}

std::optional<QJsonArray> KMOnlineObjectTransformer::jsonToDictArrayWithDefault(const QJsonValue &value,
                                                                                const std::optional<QJsonArray> &fallback)
{
    if (!value.isArray())
        return fallback;
    const QJsonArray array = value.toArray();
    // Later elements aren't tested, so a caller must still check each one before using it as an
    // object.
    if (array.isEmpty() || array.first().isObject())
        return array;
    return fallback;
}

std::optional<QStringList> KMOnlineObjectTransformer::stringArrayWithJSON(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    // An empty array gives nullopt here, unlike in the two readers above.
    if (array.isEmpty() || !array.first().isString())
        return std::nullopt;
    QStringList out;
    // Numbers become text, and null, arrays or objects become empty strings, so the result keeps
    // the input's length and order.
    for (const QJsonValue &v : array)
        out << (v.isString() ? v.toString() : jsonToStringWithDefault(v, QString()).value_or(QString()));
    return out;
}

QString KMOnlineObjectTransformer::forceStringToSingleLine(const QString &text)
{
    // Swaps one character for one, so the length is kept and a CR LF pair becomes two spaces.
    QString out = text;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return out;
}

// ---- recurrence ----

QJsonObject KMOnlineObjectTransformer::recurrenceAsDict(const RecurrenceRuleReadOnlyPropertiesProcotol &rule)
{
    // Single numbers are written as strings, those in lists as JSON numbers. Zero or missing
    // values are left out, apart from the type, which is written in any case.
    QJsonObject dict;
    if (const std::optional<km::TimeZone> zone = rule.creationTimeZone())
        dict.insert(u"creationTz", timeZoneToJson(*zone));
    dict.insert(u"type", QString::number(quint64(rule.recurrenceType())));
    if (rule.interval() != 0)
        dict.insert(u"interval", QString::number(rule.interval()));
    auto numbers = [&](const char16_t *key, const KMCalNumberList &list) {
        if (!list || list->isEmpty())
            return;
        QJsonArray array;
        for (int n : *list)
            array.append(n);
        dict.insert(QString::fromUtf16(key), array);
    };
    numbers(u"daysOfWeek", rule.daysOfTheWeek());
    numbers(u"daysOfMonth", rule.daysOfTheMonth());
    numbers(u"monthsOfYear", rule.monthsOfTheYear());
    if (const std::optional<KMCalRecurrenceEnd> end = rule.recurrenceEnd()) {
        // End date and count exclude each other: a rule that claims an end date but has none
        // writes neither.
        if (end->usesEndDate()) {
            if (const std::optional<km::Date> date = end->endDate())
                dict.insert(u"endDate", dateToJson(date));
        } else if (end->occurrenceCount() != 0) {
            dict.insert(u"count", QString::number(end->occurrenceCount()));
        }
    }
    const QJsonArray nth = nthWeekDaysAsArrayOfDict(rule);
    if (!nth.isEmpty())
        dict.insert(u"nthWeekDays", nth);
    return dict;
}

QJsonArray KMOnlineObjectTransformer::nthWeekDaysAsArrayOfDict(const RecurrenceRuleReadOnlyPropertiesProcotol &rule)
{
    // Sorting by week, then day, makes the output independent of the rule's order: (2, 3), (-1,
    // 6), (2, 1) becomes (-1, 6), (2, 1), (2, 3).
    QList<QPair<int, int>> entries; // (week number, day of week)
    for (const KMCalNthWeekDayRef &n : rule.nthWeekDaysOfTheMonth())
        if (n)
            entries.append({n->weekNum(), n->dow()});
    std::sort(entries.begin(), entries.end());
    QJsonArray out;
    for (const auto &[week, day] : entries) {
        QJsonObject o;
        if (day != 0)
            o.insert(u"dayOfWeek", QString::number(day));
        if (week != 0)
            o.insert(u"weekNumber", QString::number(week));
        out.append(o);
    }
    return out;
}

// ---- date dictionaries ----

std::optional<QJsonObject> KMOnlineObjectTransformer::dictionaryWithDatesToJson(const QVariantMap &dates)
{
    QJsonObject out;
    for (auto it = dates.constBegin(); it != dates.constEnd(); ++it) {
        // The type must be km::Date exactly, not merely convertible. One other value discards the
        // whole result; an empty map gives an empty object.
        if (it.value().metaType() != QMetaType::fromType<km::Date>()) {
            KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer dictionaryWithDatesToJson:]  Unexpected value in "
                                        "dictionary of type %1: %2")
                             .arg(QString::fromUtf8(it.value().metaType().name()), it.value().toString()));
            return std::nullopt;
        }
        out.insert(it.key(), dateToJson(it.value().value<km::Date>()));
    }
    return out;
}

std::optional<QVariantMap> KMOnlineObjectTransformer::dictionaryWithJsonToDates(const QJsonObject &texts)
{
    QVariantMap out;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        // With no zone the text is read as UTC, the counterpart of dictionaryWithDatesToJson. With
        // nullopt as fallback, a non-string and an unreadable string fail alike, and either one
        // rejects the whole dictionary.
        const std::optional<km::Date> date = jsonToDateUsingTimeZoneWithDefault(it.value(), std::nullopt, std::nullopt);
        if (!date) {
            KM_LOG_ERROR(QStringLiteral("[KMOnlineObjectTransformer dictionaryWithJsonToDates:]  Unexpected value in "
                                        "dictionary: %1")
                             .arg(it.value().toVariant().toString()));
            return std::nullopt;
        }
        out.insert(it.key(), QVariant::fromValue(*date));
    }
    return out;
}

// SyncOperationKMOnline::serverDeleteDateKeys builds its keys from these words, in this order, so
// renaming one changes a key: "Task" gives "lastTaskDelete".
const QStringList &KMOnlineObjectTransformer::serverDateTypeWords()
{
    static const QStringList words = {
        QStringLiteral("Calendar"), QStringLiteral("Context"),       QStringLiteral("Beacon"),
        QStringLiteral("Tag"),      QStringLiteral("SmartGroup"),    QStringLiteral("Folder"),
        QStringLiteral("Task"),     QStringLiteral("Event"),         QStringLiteral("Note"),
        QStringLiteral("VoiceNote"), QStringLiteral("KMTemplate"),   QStringLiteral("TaskTemplate"),
        QStringLiteral("EventTemplate"), QStringLiteral("Exception"), QStringLiteral("Alarm"),
        QStringLiteral("Attendee"), QStringLiteral("Delegate"),      QStringLiteral("Location"),
        QStringLiteral("Attachment"),
    };
    return words;
}
