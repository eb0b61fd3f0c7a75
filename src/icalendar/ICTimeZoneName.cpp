/*
 * Turns a libical TZNAME property into an ICTimeZoneName with its parameters and back; a null
 * property gives a null object, and a null name writes no property.
 */
#include "icalendar/ICTimeZoneName.h"

std::shared_ptr<ICTimeZoneName> ICTimeZoneName::timeZoneNameWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = timeZoneNameWithTZName(ic::str(icalproperty_get_tzname(p), QStringLiteral("")));
    o->readParameters(p, QStringLiteral("ICTimeZoneName"), false);
    return o;
}

ic::PropertyPtr ICTimeZoneName::newIcalproperty() const
{
    if (name().isNull())
        return nullptr;
    ic::PropertyPtr p(icalproperty_new_tzname(name().toUtf8().constData()));
    writeParameters(p.get(), false);
    return p;
}
