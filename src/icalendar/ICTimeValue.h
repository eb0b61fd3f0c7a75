// The time value in the shape the model keeps: libical's fields plus a UTC flag of our own
// (libical 3 has none).
#pragma once

#include <libical/ical.h>

struct ICTimeValue {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int is_utc = 0, is_date = 0, is_daylight = 0;
    const icaltimezone *zone = nullptr; // libical zone reference, or none

    static ICTimeValue fromIcal(const struct icaltimetype &t);
    // The civil fields of any value with year to second members (libical's time, a wall clock).
    template <class Fields> static ICTimeValue fromFields(const Fields &f)
    {
        ICTimeValue v;
        v.year = f.year;
        v.month = f.month;
        v.day = f.day;
        v.hour = f.hour;
        v.minute = f.minute;
        v.second = f.second;
        return v;
    }
    struct icaltimetype toIcal() const;
    // Field order (date-only values without their time of day), no zone conversion.
    bool isEarlierThan(const ICTimeValue &other) const;
    bool isNull() const { return year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0; }
    friend bool operator==(const ICTimeValue &, const ICTimeValue &) = default;
};
