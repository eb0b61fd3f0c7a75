/*
 * Holds a piece of typed text as the full string plus a range, with a type and an optional value
 * such as a date or a duration. The text is cut out on demand, which lets append widen a token by
 * changing its range alone. Dates are read back through dateValue, and hasTime uses both that date
 * and the typed text. The describing functions build readable text from the same parts.
 */
#include "quickentry/NLToken.h"

#include "foundation/dates/NSCalendarCalendarCache.h"
#include "foundation/text/Regex.h"

#include <QStringList>

NLToken::NLToken(const QString &string, NLRange range, int type, const QVariant &value)
    : m_string(string), m_range(range), m_type(type), m_value(value)
{
}

NLTokenPtr NLToken::tokenWithStringRangeTypeValue(const QString &string, NLRange range, int type,
                                                  const QVariant &value)
{
    return std::make_shared<NLToken>(string, range, type, value);
}

NLTokenPtr NLToken::tokenWithStringRangeType(const QString &string, NLRange range, int type)
{
    return std::make_shared<NLToken>(string, range, type);
}

QString NLToken::text() const
{
    const auto size = std::uint64_t(m_string.size());
    // A start at or past the end gives a null string. It also makes the subtraction below safe
    // from wrapping, as the sizes are unsigned.
    if (m_range.location >= size)
        return QString();
    return m_string.mid(qsizetype(m_range.location), qsizetype(std::min(m_range.length, size - m_range.location)));
}

std::optional<km::Date> NLToken::dateValue() const
{
    // The exact type is checked, so a token holding a duration gives no date.
    if (m_value.metaType() == QMetaType::fromType<km::Date>())
        return m_value.value<km::Date>();
    return std::nullopt;
}

// Stretches the range to the end of the other token, including anything between them: location 0,
// length 4 joined with location 9, length 3 gives length 12. Both must come from the same string,
// with the other one later. Type and value stay as they are.
NLToken *NLToken::append(const NLToken &other)
{
    m_range.length = other.m_range.location + other.m_range.length - m_range.location;
    return this;
}

bool NLToken::hasTime() const
{
    const auto date = dateValue();
    if (!date)
        return false;
    const km::Calendar calendar = tornel_currentCalendarCache();
    const km::DateComponents c =
        calendar.components(km::CalendarUnitHour | km::CalendarUnitMinute, date->timeIntervalSinceReferenceDate());
    // Any clock time other than 12:00 settles it at once, as for 9:00 or 12:30. Exactly 12:00 is
    // also what a day without a time carries, so there the typed text has to decide.
    if (c.hour != 12 || c.minute != 0)
        return true;
    // A 12 that is no day: not part of a longer number or a numeric date ("12/24", "2026-12-05"),
    // not after a month ("Jan 12", "Dec 6 to Dec 12") and not before an ordinal ending or a month
    // ("12th", "12 of May"). So "12pm", "at 12", "12:00" and "12-1pm" keep their time, while a
    // day that happens to be the 12th is a day without one.
    static const km::text::Regex twelve(
        QStringLiteral("(?<![0-9/.-])(?<!\\b(jan|january|feb|february|mar|march|apr|april|may|jun|june|jul|july|aug|august|sep|sept|september|oct|october|nov|november|dec|december)\\.? {0,3})12"
                       "(?![0-9]|/|-[0-9]{2}| *(st|nd|rd|th)\\b| *(of +)?(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec))"),
        km::text::Regex::CaseInsensitive);
    // Only the token's own text is searched, so the checks around "12" cannot see words outside
    // its range.
    return twelve.hasMatch(text());
}

QString NLToken::description() const
{
    return QStringLiteral("%1 (tokenType=%2, tokenObject=%3)").arg(text()).arg(m_type).arg(NLDescribeValue(m_value));
}

QString NLDescribeValue(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    // Converted to UTC first, to agree with the fixed "+0000" at the end.
    if (value.metaType() == QMetaType::fromType<km::Date>())
        return value.value<km::Date>().toQDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    if (value.metaType() == QMetaType::fromType<km::DateComponents>()) {
        const auto c = value.value<km::DateComponents>();
        QStringList parts;
        // Fields that are not set are left out, so a duration of 90 minutes reads
        // "<DateComponents> {Minute: 90}".
        auto add = [&](const char *name, long v) {
            if (km::DateComponents::isSet(v))
                parts << QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(v);
        };
        add("Year", c.year);
        add("Month", c.month);
        add("Week of Month", c.weekOfMonth);
        add("Day", c.day);
        add("Hour", c.hour);
        add("Minute", c.minute);
        add("Second", c.second);
        return QStringLiteral("<DateComponents> {%1}").arg(parts.join(QStringLiteral(", ")));
    }
    return value.toString();
}

// Writes one indented line per token, in list order, between round brackets.
QString NLToken::describeTokens(const QList<std::shared_ptr<NLToken>> &tokens)
{
    QStringList lines;
    for (const std::shared_ptr<NLToken> &t : tokens)
        lines << QStringLiteral("    %1").arg(t->description());
    return QStringLiteral("(\n%1\n)").arg(lines.join(QStringLiteral(",\n")));
}
