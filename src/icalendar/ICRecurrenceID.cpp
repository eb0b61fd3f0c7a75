/*
 * Reads RECURRENCE-ID into a date, a RANGE and X parameters, and builds the property again.
 * newIcalproperty() only supplies the object's own time; newIcalpropertyWithTime() does the
 * building, so both forms get their parameters by the same rules.
 */
#include "icalendar/ICRecurrenceID.h"

#include "icalendar/ICUsedZoneScope.h"

std::shared_ptr<ICRecurrenceID> ICRecurrenceID::recurrenceIDWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICRecurrenceID>(ICDate::dateWithRecurrenceIDProperty(p));
    for (icalparameter *x : ic::parameters(p)) {
        switch (icalparameter_isa(x)) {
        case ICAL_X_PARAMETER:
            o->m_xParameters.append(ICXParameter::parameterWithIcalparameter(x));
            break;
        case ICAL_TZID_PARAMETER:
            // The date above was made from the same property, so TZID is passed over here just to
            // keep it out of the log of unknown parameters.
            break;
        case ICAL_RANGE_PARAMETER:
            o->m_range = icalparameter_get_range(x);
            break;
        default:
            ic::log(QStringLiteral("ICRecurrenceID: unknown parameter type found: %1").arg(ic::parameterKindName(x)));
            break;
        }
    }
    return o;
}

ic::PropertyPtr ICRecurrenceID::newIcalproperty() const
{
    return newIcalpropertyWithTime(m_date ? m_date->dateTime() : ICTimeValue());
}

ic::PropertyPtr ICRecurrenceID::newIcalpropertyWithTime(const ICTimeValue &t) const
{
    ic::PropertyPtr p(icalproperty_new_recurrenceid(t.toIcal()));
    if (!p)
        return p;
    // A UTC time must not carry a TZID. The test looks at t, not m_date, because the caller may
    // pass a different time.
    if (m_date && !t.is_utc) {
        const QString tzid = m_date->tzidToWrite();
        if (!tzid.isEmpty())
            ic::addTzidParameter(p.get(), tzid);
    }
    if (m_range != 0)
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_range(static_cast<icalparameter_range>(m_range))));
    ic::addXParameters(p.get(), m_xParameters);
    return p;
}
