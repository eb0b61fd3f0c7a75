/*
 * Keeps a chain of scopes for each thread, linked through m_outer, and records a reported TZID in
 * the innermost scope.
 */
#include "icalendar/ICUsedZoneScope.h"

#include "icalendar/ICLibical.h"

namespace ic {

namespace {
thread_local UsedZoneScope *tlsScope = nullptr;
}

UsedZoneScope::UsedZoneScope() : m_outer(tlsScope)
{
    tlsScope = this;
}

// Scopes must end in reverse order of their creation, on the thread that made them, or tlsScope
// would point at the wrong scope.
UsedZoneScope::~UsedZoneScope()
{
    tlsScope = m_outer;
}

void noteUsedZone(const QString &tzid, const ICTimeValue &value)
{
    if (!tlsScope)
        return;
    auto it = tlsScope->m_used.find(tzid);
    if (it == tlsScope->m_used.end())
        it = tlsScope->m_used.insert(tzid, ICTimeValue());
    // Values 20240310, then 20240105, then null leave 20240105.
    if (!value.isNull() && (it->isNull() || value.isEarlierThan(*it)))
        *it = value;
}

void addTzidParameter(icalproperty *p, const QString &tzid)
{
    addParameter(p, ParameterPtr(icalparameter_new_tzid(tzid.toUtf8().constData())));
    icalvalue *v = icalproperty_get_value(p);
    const bool timed = v && (icalvalue_isa(v) == ICAL_DATETIME_VALUE || icalvalue_isa(v) == ICAL_DATE_VALUE);
    noteUsedZone(tzid, timed ? ICTimeValue::fromIcal(icalvalue_get_datetime(v)) : ICTimeValue());
}

} // namespace ic
