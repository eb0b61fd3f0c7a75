/*
 * Converts TZOFFSETTO between libical and ICTimeZoneOffsetTo, together with its X- parameter; a
 * null property gives a null object.
 */
#include "icalendar/ICTimeZoneOffsetTo.h"

std::shared_ptr<ICTimeZoneOffsetTo> ICTimeZoneOffsetTo::timeZoneOffsetToWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICTimeZoneOffsetTo>(static_cast<int>(icalproperty_get_tzoffsetto(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICTimeZoneOffsetTo::newIcalproperty() const
{
    return withXParameter(ic::PropertyPtr(icalproperty_new_tzoffsetto(m_utcOffset)));
}

