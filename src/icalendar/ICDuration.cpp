/*
 * Wraps libical durations as DURATION properties and writes them as a property, an ISO 8601 string
 * or a content line. The factories here end in durationWithDurationStruct(), and a missing value
 * is written as the null duration.
 */
#include "icalendar/ICDuration.h"

#include "icalendar/ICContentLine.h"

std::shared_ptr<ICDuration> ICDuration::durationWithWeeksDaysHoursMinutesSeconds(unsigned w, unsigned d, unsigned h, unsigned m, unsigned s)
{
    // Starting from the null duration leaves is_neg at 0, which makes the result positive.
    icaldurationtype v = icaldurationtype_null_duration();
    v.weeks = w;
    v.days = d;
    v.hours = h;
    v.minutes = m;
    v.seconds = s;
    return durationWithDurationStruct(v);
}

std::shared_ptr<ICDuration> ICDuration::durationWithDurationStruct(const icaldurationtype &d)
{
    return durationWithDurationValue(ICDurationValue::durationFromDurationValue(d));
}

std::shared_ptr<ICDuration> ICDuration::durationWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    return durationWithDurationStruct(icalproperty_get_duration(p));
}

ic::PropertyPtr ICDuration::newIcalproperty() const
{
    ic::PropertyPtr p(icalproperty_new_duration(m_value ? m_value->icalduration() : icaldurationtype_null_duration()));
    ic::addXParameter(p.get(), m_xParameter);
    return p;
}

QString ICDuration::iso8601String() const
{
    // An empty value stands in for a missing one, so the steps below need no null checks. Parts
    // that are zero are left out: 1 day and 30 minutes give "P1DT30M".
    const ICDurationValue v = m_value ? *m_value : ICDurationValue();
    QString s;
    if (v.isNegative())
        s += QLatin1Char('-');
    s += QLatin1Char('P');
    if (v.weeks())
        s += QStringLiteral("%1W").arg(v.weeks());
    if (v.days())
        s += QStringLiteral("%1D").arg(v.days());
    s += QLatin1Char('T');
    if (v.hours())
        s += QStringLiteral("%1H").arg(v.hours());
    if (v.minutes())
        s += QStringLiteral("%1M").arg(v.minutes());
    if (v.seconds())
        s += QStringLiteral("%1S").arg(v.seconds());
    return s;
}

bool ICDuration::writeText(QByteArray &out) const
{
    ic::ContentLine line(out, "DURATION");
    // The value follows the parameters on the line, so it is added only if the X- parameter could
    // be written; otherwise the method returns what finishIf(false) gives.
    const bool written = ic::writeXParameter(line, m_xParameter);
    if (written)
        line.durationValue(m_value ? m_value->icalduration() : icaldurationtype_null_duration());
    return line.finishIf(written);
}
