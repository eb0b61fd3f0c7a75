/*
 * Carries time values between libical's struct and the model's own, and orders them by their civil
 * fields alone.
 */
#include "icalendar/ICTimeValue.h"

#include <array>

ICTimeValue ICTimeValue::fromIcal(const struct icaltimetype &t)
{
    ICTimeValue v = fromFields(t);
    v.is_date = t.is_date;
    v.is_daylight = t.is_daylight;
    v.zone = t.zone;
    // UTC is recognised by comparing the zone pointer with libical's UTC zone; a floating time,
    // with no zone, gets 0.
    v.is_utc = (t.zone && t.zone == icaltimezone_get_utc_timezone()) ? 1 : 0;
    return v;
}

struct icaltimetype ICTimeValue::toIcal() const
{
    struct icaltimetype t = icaltime_null_time();
    t.year = year;
    t.month = month;
    t.day = day;
    // A date-only value goes out as midnight, whatever time of day its fields still hold.
    t.hour = is_date ? 0 : hour;
    t.minute = is_date ? 0 : minute;
    t.second = is_date ? 0 : second;
    t.is_date = is_date;
    t.is_daylight = is_daylight;
    if (is_utc)
        t.zone = icaltimezone_get_utc_timezone();
    else if (zone && zone != icaltimezone_get_utc_timezone())
        t.zone = zone;
    else
        t.zone = nullptr;
    return t;
}

static std::array<int, 6> fieldsOf(const ICTimeValue &v)
{
    if (v.is_date)
        return {v.year, v.month, v.day, 0, 0, 0};
    return {v.year, v.month, v.day, v.hour, v.minute, v.second};
}

bool ICTimeValue::isEarlierThan(const ICTimeValue &other) const
{
    return fieldsOf(*this) < fieldsOf(other);
}
