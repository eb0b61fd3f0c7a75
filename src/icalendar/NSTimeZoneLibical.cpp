/*
 * Maps zones between Qt and libical by name, using libical's location one way and Qt's zone id the
 * other.
 */
#include "icalendar/NSTimeZoneLibical.h"

#include "icalendar/ICTimeZone.h"

QTimeZone timeZoneWithIcalTimeZone(icaltimezone *zone)
{
    if (!zone)
        return {};
    icaltimezone_get_tzid(zone); // loads the zone, so that the location is valid
    return ic::zoneNamed(ic::str(icaltimezone_get_location(zone)));
}

QTimeZone timeZoneWithIcalTimeType(const struct icaltimetype &t)
{
    return timeZoneWithIcalTimeZone(const_cast<icaltimezone *>(t.zone));
}

icaltimezone *icaltimezoneForTimeZone(const QTimeZone &zone)
{
    if (!zone.isValid())
        return nullptr;
    // UTC has its own zone object in libical, so it is not looked up by name.
    if (ic::isGMTZone(zone))
        return icaltimezone_get_utc_timezone();
    // Built-in zones belong to libical, so callers must not free the result.
    return icaltimezone_get_builtin_timezone(zone.id().constData());
}

std::shared_ptr<ICTimeZone> icTimeZone(const QTimeZone &zone)
{
    return ICTimeZone::withTimeZone(zone);
}
