/*
 * Splits an instant into libical's date and time fields, in the zone's wall clock or in UTC.
 */
#include "icalendar/NSDateLibical.h"

#include "icalendar/ICTime.h"

using ic::Civil;

ICTimeValue icalTimeWithTimeZone(km::Date date, const QTimeZone &zone, bool isDate)
{
    int64_t t = ic::unixSeconds(date);
    ICTimeValue v;
    if (ic::isGMTZone(zone)) {
        v.is_utc = 1;
    } else if (zone.isValid()) {
        // At offset 7200, 12:00 UTC becomes 14:00; v itself records no zone.
        t += ic::offsetAt(zone, t);
    }
    const Civil c = ic::civilFromUnix(t);
    v.year = c.year;
    v.month = c.month;
    v.day = c.day;
    if (isDate) {
        v.is_date = 1;
    } else {
        v.hour = c.hour;
        v.minute = c.minute;
        v.second = c.second;
    }
    return v;
}
