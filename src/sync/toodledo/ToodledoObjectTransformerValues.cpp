// The JSON value helpers, the date readers and writers and the task value tables.
#include "sync/toodledo/ToodledoObjectTransformer.h"

#include "foundation/StrictText.h"
#include "foundation/dates/NSDateExtensions.h"
#include "settings/Color.h"
#include "platform/web/PercentEncoding.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace km::toodledo {

namespace {

// The leading decimal number of a text; 0 when none, NaN when it overflows.
double leadingDouble(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9')
            ++i;
        return i > from;
    };
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    bool any = digits();
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        // digits() stands first so that it runs even when digits came before the point; the other
        // order would short-circuit and leave the fraction unread.
        any = digits() || any;
    }
    if (!any)
        return 0;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        const qsizetype mark = i++;
        if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
            ++i;
        // An exponent mark without digits is not part of the number, so the scan steps back to it:
        // "7e" is read as 7.
        if (!digits())
            i = mark;
    }
    bool ok = false;
    const double value = QStringView(text).mid(start, i - start).toDouble(&ok);
    // NaN lets callers tell overflow from a real 0: jsonToDate falls back on it, and uidToJson
    // turns it into 0.
    if (!std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    return ok ? value : 0;
}

} // namespace

// Numbers come out in their shortest form, which may have an exponent, so ids go through
// serviceIDFromJson instead. An empty string counts as no value.
std::optional<QString> ToodledoObjectTransformer::jsonToString(const QJsonValue &value, std::optional<QString> fallback)
{
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return fallback;
}

// Zero stands for no id here, whether it arrives as the number 0 or the text "0"; both give the
// fallback.
std::optional<QString> ToodledoObjectTransformer::jsonToUID(const QJsonValue &value, std::optional<QString> fallback)
{
    const std::optional<QString> text = jsonToString(value, fallback);
    if (text && *text == QLatin1String("0"))
        return fallback;
    return text;
}

std::optional<QString> ToodledoObjectTransformer::serviceIDFromJson(const QJsonValue &value)
{
    // A whole number below 2^53 is its digits: the shortest text of 3000000 is "3e+06".
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below 2^53 a double holds each whole number exactly, so the cast loses nothing. Zero,
        // negatives and fractions drop through to the text checks, where 2.5 fails on its point.
        if (d >= 1 && d < 9007199254740992.0 && d == std::floor(d))
            return QString::number(qint64(d));
    }
    const std::optional<QString> id = jsonToUID(value, std::nullopt);
    // Eighteen digits fit in a signed 64-bit integer, whose maximum has nineteen.
    if (!id || id->isEmpty() || id->size() > 18)
        return std::nullopt;
    for (const QChar c : *id)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return id;
}

std::optional<double> ToodledoObjectTransformer::jsonToNumber(const QJsonValue &value, std::optional<double> fallback)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return double(km::text::leadingInteger(value.toString()));
    return fallback;
}

// Fractions are cut toward zero, so 2.9 gives 2, and huge numbers are clamped to the ends of the
// range.
std::optional<qint64> ToodledoObjectTransformer::jsonToInteger(const QJsonValue &value, std::optional<qint64> fallback)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return fallback;
        // Casting a double outside the qint64 range is undefined in C++, so the limits sit a
        // little inside 2^63, about 9.223e18.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (value.isString() && !value.toString().isEmpty())
        return km::text::leadingInteger(value.toString());
    return fallback;
}

std::optional<QJsonObject> ToodledoObjectTransformer::jsonToDictionary(const QJsonValue &value,
                                                                       std::optional<QJsonObject> fallback)
{
    if (!value.isString())
        return fallback;
    const QString text = value.toString();
    // The length is checked before parsing, so an oversized text costs no parse. It counts UTF-16
    // units, whereas the outgoing limit in boundedMetaText counts bytes.
    if (text.isEmpty() || text.size() > kMaxMetaLength)
        return fallback;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The text must be one complete JSON object; an array or a cut-off text gives the fallback.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fallback;
    return document.object();
}

// With floating set, the result passes through adjustedFromGMT, the counterpart of adjustedToGMT
// in dateToJson; without it the value is taken as a plain Unix time. Zero, empty text and other
// types give the fallback, which is returned without adjustment.
std::optional<km::Date> ToodledoObjectTransformer::jsonToDate(const QJsonValue &value, bool floating,
                                                              std::optional<km::Date> fallback)
{
    double seconds = 0;
    if (value.isString() && !value.toString().isEmpty() && value.toString() != QLatin1String("0"))
        seconds = leadingDouble(value.toString());
    else if (value.isDouble() && value.toDouble() > 0)
        seconds = value.toDouble();
    else
        return fallback;
    const km::Date date = km::Date::fromUnixTime(seconds);
    // Past the distant dates a zone lookup means nothing; such a value is no date.
    if (!std::isfinite(seconds) || date.isDistantFuture() || date.isDistantPast())
        return fallback;
    return floating ? km::adjustedFromGMT(date) : date;
}

// Reads a day that dateAtNoon and dateToJson wrote as noon. A fallback is cut to the beginning of
// its day as well.
std::optional<km::Date> ToodledoObjectTransformer::jsonWithNoonDate(const QJsonValue &value,
                                                                    std::optional<km::Date> fallback)
{
    const std::optional<km::Date> date = jsonToDate(value, true, fallback);
    if (!date)
        return std::nullopt;
    // Local midnight of the day: 43,200 s back, except on a day whose clocks change before noon,
    // where that would land on the day before.
    return km::beginningOfDay(*date);
}

double ToodledoObjectTransformer::uidToJson(const QString &uid)
{
    // The service takes ids as JSON numbers, so "3000000" becomes 3000000. Empty or non-numeric
    // text becomes 0, the value also sent for no parent.
    const double value = leadingDouble(uid);
    return std::isfinite(value) ? value : 0;
}

std::optional<double> ToodledoObjectTransformer::dateToJson(std::optional<km::Date> date)
{
    if (!date)
        return std::nullopt;
    return km::adjustedToGMT(*date).unixTime();
}

km::Date ToodledoObjectTransformer::dateAtNoon(km::Date date)
{
    // When the calendar cannot form 12:00 on that day, the date is returned unchanged.
    return km::dateUsingHourMinuteSecond(date, 12, 0, 0).value_or(date);
}

// The local scale does not rise with importance in step with the service's: 1 maps to 3 and 15 to
// 0. Keep this table and jsonToPriorityNumber as inverses of each other.
std::optional<int> ToodledoObjectTransformer::priorityToJson(qint64 priority)
{
    switch (priority) {
    case 0: return -1;
    case 1: return 3;
    case 5: return 2;
    case 10: return 1;
    case 15: return 0;
    default: return std::nullopt;
    }
}

int ToodledoObjectTransformer::jsonToPriorityNumber(const QJsonValue &value, int fallback)
{
    // The fallback goes through the same table, so it must be a service number: a fallback of 0
    // yields local 15, not 0. Unlisted numbers yield 0.
    switch (jsonToInteger(value, fallback).value_or(fallback)) {
    case -1: return 0;
    case 0: return 15;
    case 1: return 10;
    case 2: return 5;
    case 3: return 1;
    default: return 0;
    }
}

QString ToodledoObjectTransformer::iconToJson(const QString &icon)
{
    // An encoded "a%20b" is written as "ax20b"; jsonToIcon swaps the mark back before decoding.
    return QString::fromLatin1(km::web::percentEncodeHostAllowed(icon)).replace(QLatin1Char('%'), QLatin1Char('x'));
}

std::optional<QString> ToodledoObjectTransformer::jsonToIcon(const QJsonValue &value, std::optional<QString> fallback)
{
    if (!value.isString() || value.toString().isEmpty())
        return fallback;
    const QByteArray text = value.toString().replace(QLatin1Char('x'), QLatin1Char('%')).toUtf8();
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '%') {
            bytes.append(text.at(i));
            continue;
        }
        // A cut-off or malformed escape rejects the whole icon with no value; the fallback serves
        // just for a missing or empty one.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hex(text.at(i + 1));
        const int low = hex(text.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two hex digits make one byte: "20" gives 2 * 16 + 0 = 32, a space. The bytes are
        // gathered first because one character may span several escapes.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Not valid percent-encoding of UTF-8: no icon.
    return km::text::fromUtf8(bytes);
}

std::optional<km::Color> ToodledoObjectTransformer::jsonToColor(const QJsonValue &value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return km::Color::colorWithKMHexString(value.toString());
}

std::optional<ToodledoObjectTransformer::Repeat>
ToodledoObjectTransformer::jsonToRecurrenceDict(const QJsonValue &value, std::optional<Repeat> fallback)
{
    if (!value.isString() || value.toString().isEmpty())
        return fallback;
    QString text = value.toString();
    Repeat repeat;
    // "PARENT" anywhere in the text ends the reading with no rule set, so callers must look at
    // parent before rrule.
    if (text.contains(QLatin1String("PARENT"))) {
        repeat.parent = true;
        return repeat;
    }
    const qsizetype fromComp = text.indexOf(QLatin1String(";FROMCOMP"));
    if (fromComp >= 0) {
        repeat.fromComp = true;
        // The count 9 is the length of ";FROMCOMP". Both suffixes must go before the prefix is
        // added, as they are not part of an iCalendar rule: "FREQ=WEEKLY;FROMCOMP" leaves
        // "RRULE:FREQ=WEEKLY" and fromComp set.
        text.remove(fromComp, 9);
    }
    if (text.contains(QLatin1String(";FASTFORWARD"))) {
        repeat.fastForward = true;
        text.remove(QLatin1String(";FASTFORWARD"));
    }
    repeat.rrule = QLatin1String("RRULE:") + text;
    return repeat;
}

// True when the record's lastModified is no older than the service's "modified"; without a record
// or a stored date it is false.
bool ToodledoObjectTransformer::localChangesAreCurrent(const km::ostore::ManagedObject *record,
                                                       const QJsonObject &object)
{
    if (!record)
        return false;
    const QVariant stored = record->value(u"lastModified");
    if (stored.typeId() != qMetaTypeId<km::Date>())
        return false;
    // A missing "modified" becomes Unix time 0, so value() has a date to return and a stored date
    // after 1970 wins.
    const km::Date modified =
        jsonToDate(object.value(QLatin1String("modified")), false, km::Date::fromUnixTime(0)).value();
    // Equal times count as current: 1000 against 1000 is true, 1000 against 1001 is false.
    return !(stored.value<km::Date>() < modified);
}

} // namespace km::toodledo
