/*
 * Converts RDATE between libical and an object that holds a date or a period. Reading picks the
 * form from the VALUE parameter; writing picks it from the member that is set, looking at the date
 * first. The direct text writer handles dates only and returns false for the rest, which sends
 * appendText() to newIcalproperty().
 */
#include "icalendar/ICRecurrenceDate.h"


#include "icalendar/ICContentLine.h"

QList<ICRecurrenceDatePtr> ICRecurrenceDate::recurrenceDatesWithProperty(icalproperty *p)
{
    QList<ICRecurrenceDatePtr> out;
    if (!p)
        return out;
    icalparameter *tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
    icalparameter *x = icalproperty_get_first_parameter(p, ICAL_X_PARAMETER);
    icalparameter *value = icalproperty_get_first_parameter(p, ICAL_VALUE_PARAMETER);
    // An RDATE without VALUE is a DATE-TIME by the iCalendar default.
    const icalparameter_value kind = value ? icalparameter_get_value(value) : ICAL_VALUE_DATETIME;
    // Another kind gives an empty list, because neither branch below could read its value.
    if (kind != ICAL_VALUE_PERIOD && kind != ICAL_VALUE_DATE && kind != ICAL_VALUE_DATETIME)
        return out;
    const struct icaldatetimeperiodtype v = icalproperty_get_rdate(p);
    auto r = std::make_shared<ICRecurrenceDate>();
    if (kind == ICAL_VALUE_PERIOD) {
        r->setTimePeriod(ICPeriodOfTime::periodWithIcalperiod(v.period));
    } else {
        struct icaltimetype t = v.time;
        // Only UTC is kept from the value itself; another zone is dropped here and set again from
        // the TZID parameter below.
        t.zone = icaltime_is_utc(v.time) ? v.time.zone : nullptr;
        auto d = ICDate::dateWithIcaltimetype(t);
        // The declared VALUE decides whether this is a whole day.
        d->setDateOnly(kind == ICAL_VALUE_DATE);
        if (tzid)
            d->setTimeZone(ic::zoneNamed(ic::str(icalparameter_get_tzid(tzid), QStringLiteral(""))));
        r->m_date = d;
    }
    if (x)
        r->m_xParameter = ICXParameter::parameterWithIcalparameter(x);
    out.append(r);
    return out;
}

ic::PropertyPtr ICRecurrenceDate::newIcalproperty() const
{
    // Both halves start as null, so at most one of them carries a value into the new property.
    struct icaldatetimeperiodtype v;
    v.time = icaltime_null_time();
    v.period = icalperiodtype_null_period();
    if (m_date)
        v.time = m_date->icaltimetype();
    else if (m_period)
        v.period = m_period->toIcalperiodtype();
    ic::PropertyPtr p(icalproperty_new_rdate(v));
    if (!p)
        return p;
    // A whole day gets no zone parameters; only the DATE-TIME branch adds them.
    if (m_date && m_date->isDateOnly()) {
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_from_value_string(ICAL_VALUE_PARAMETER, "DATE")));
    } else if (m_date) {
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_from_value_string(ICAL_VALUE_PARAMETER, "DATE-TIME")));
        m_date->addParametersToProperty(p.get());
    } else {
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_from_value_string(ICAL_VALUE_PARAMETER, "PERIOD")));
    }
    ic::addXParameter(p.get(), m_xParameter);
    return p;
}

QString ICRecurrenceDate::description() const
{
    if (m_date)
        return QStringLiteral("{ICRecurrenceDate: date=%1}").arg(m_date->description());
    return QStringLiteral("{ICRecurrenceDate: period=%1}").arg(m_period ? m_period->iCalString() : QStringLiteral("(null)"));
}

bool ICRecurrenceDate::writeText(QByteArray &out) const
{
    // Periods are left to libical.
    if (!m_date || m_date->dateTime().isNull())
        return false;
    const struct icaltimetype t = m_date->icaltimetype();
    // A date-only value passes an empty zone name, matching the property built above, and the
    // callback supplies the X parameter.
    return ICDate::appendDateLine(out, "RDATE", t, t.is_date ? QString() : m_date->tzidToWrite(),
                                  [this](ic::ContentLine &line) { return ic::writeXParameter(line, m_xParameter); });
}
