/*
 * Converts a TRIGGER between libical's property and a model that is either relative, with a
 * duration and an anchor, or absolute, with a date-time. m_isRelative picks the form in both
 * writers: newIcalproperty builds a libical property, while writeText writes the content line
 * directly.
 */
#include "icalendar/ICAlarmTrigger.h"

#include "icalendar/ICContentLine.h"

std::shared_ptr<ICAlarmTrigger> ICAlarmTrigger::alarmTriggerWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICAlarmTrigger>();
    const struct icaltriggertype t = icalproperty_get_trigger(p);
    icalparameter *value = icalproperty_get_first_parameter(p, ICAL_VALUE_PARAMETER);
    // RFC 5545 makes DURATION the default value type, so a trigger without VALUE is relative.
    const icalparameter_value kind = value ? icalparameter_get_value(value) : ICAL_VALUE_DURATION;
    if (kind == ICAL_VALUE_DATETIME) {
        o->m_dateTime = ICDate::dateWithIcaltimetype(t.time);
        return o;
    }
    // Another value type gives a trigger that is neither relative nor dated, not a null pointer.
    if (kind != ICAL_VALUE_DURATION)
        return o;
    o->m_isRelative = true;
    o->m_duration = ICDuration::durationWithDurationStruct(t.duration);
    icalparameter *related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
    // START is the RFC's default for RELATED. An unknown value is logged and leaves
    // m_relativeToStart false, which the writers put out as END.
    const int r = related ? icalparameter_get_related(related) : ICAL_RELATED_START;
    if (r == ICAL_RELATED_START)
        o->m_relativeToStart = true;
    else if (r != ICAL_RELATED_END)
        ic::log(QStringLiteral("[ICAlarmTrigger].+[ICAlarmTrigger alarmTriggerWithProperty:]: Unknown x-parameter found: %1")
                    .arg(ic::str(icalparameter_as_ical_string(related), QStringLiteral(""))));
    return o;
}

ic::PropertyPtr ICAlarmTrigger::newIcalproperty() const
{
    struct icaltriggertype t;
    // Both members begin as null values, so the one that is not chosen below is still defined.
    t.time = icaltime_null_time();
    t.duration = icaldurationtype_null_duration();
    if (m_isRelative) {
        // A relative trigger without a duration is written with the null duration instead of being
        // left out.
        if (m_duration && m_duration->value())
            t.duration = m_duration->value()->icalduration();
        ic::PropertyPtr p(icalproperty_new_trigger(t));
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_related(m_relativeToStart ? ICAL_RELATED_START : ICAL_RELATED_END)));
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_value(ICAL_VALUE_DURATION)));
        return p;
    }
    if (m_dateTime)
        t.time = m_dateTime->utcValue().toIcal();
    ic::PropertyPtr p(icalproperty_new_trigger(t));
    ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_value(ICAL_VALUE_DATETIME)));
    return p;
}

bool ICAlarmTrigger::writeText(QByteArray &out) const
{
    ic::ContentLine line(out, "TRIGGER");
    if (m_isRelative) {
        // RELATED is written even for the default START; VALUE is left out, as DURATION is the
        // default.
        line.plainParameter("RELATED", m_relativeToStart ? "START" : "END");
        line.durationValue(m_duration && m_duration->value() ? m_duration->value()->icalduration() : icaldurationtype_null_duration());
        return line.finishIf(true);
    }
    const ICTimeValue t = m_dateTime ? m_dateTime->utcValue() : ICTimeValue();
    line.plainParameter("VALUE", "DATE-TIME");
    // An unset time or a pure date passes false without timeValue being called, since the value
    // must be a full date-time.
    return line.finishIf(!t.isNull() && !t.is_date && line.timeValue(t.toIcal()));
}
