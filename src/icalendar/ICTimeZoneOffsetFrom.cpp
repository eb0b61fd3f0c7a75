/*
 * Converts TZOFFSETFROM between libical and ICTimeZoneOffsetFrom, together with its X- parameter;
 * a null property gives a null object.
 */
#include "icalendar/ICTimeZoneOffsetFrom.h"

std::shared_ptr<ICTimeZoneOffsetFrom> ICTimeZoneOffsetFrom::timeZoneOffsetFromWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICTimeZoneOffsetFrom>(static_cast<int>(icalproperty_get_tzoffsetfrom(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICTimeZoneOffsetFrom::newIcalproperty() const
{
    return withXParameter(ic::PropertyPtr(icalproperty_new_tzoffsetfrom(m_utcOffset)));
}

