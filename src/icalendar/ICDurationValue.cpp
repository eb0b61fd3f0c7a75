/*
 * Creates and edits durations on top of libical's struct. The unit setters share setPart(), which
 * treats a null duration differently from one that already has parts, so the order of setter calls
 * matters.
 */
#include "icalendar/ICDurationValue.h"

#include "icalendar/ICDate.h"

std::shared_ptr<ICDurationValue> ICDurationValue::durationFromInt(int seconds)
{
    return std::make_shared<ICDurationValue>(icaldurationtype_from_int(seconds));
}

std::shared_ptr<ICDurationValue> ICDurationValue::durationBetweenStartTimeAndEndTime(const ICDate *start, const ICDate *end)
{
    const struct icaltimetype s = start ? start->icaltimetype() : icaltime_null_time();
    const struct icaltimetype e = end ? end->icaltimetype() : icaltime_null_time();
    const struct icaldurationtype d = icaltime_subtract(s, e);
    return durationFromInt(icaldurationtype_as_int(d));
}

void ICDurationValue::setPart(unsigned v, unsigned unit, unsigned ::icaldurationtype::*field)
{
    // The first part set on a null duration is normalised: 90 minutes become 5400 seconds, then 1
    // hour 30 minutes. On a duration that already has 1 hour, setting 90 minutes stores 90 as it
    // is.
    if (isNull())
        m_d = icaldurationtype_from_int(int(v * unit));
    else
        m_d.*field = v;
}

void ICDurationValue::setSeconds(unsigned v) { setPart(v, 1, &::icaldurationtype::seconds); }
void ICDurationValue::setMinutes(unsigned v) { setPart(v, 60, &::icaldurationtype::minutes); }
void ICDurationValue::setHours(unsigned v) { setPart(v, 3600, &::icaldurationtype::hours); }
void ICDurationValue::setDays(unsigned v) { setPart(v, 86400, &::icaldurationtype::days); }
void ICDurationValue::setWeeks(unsigned v) { setPart(v, 604800, &::icaldurationtype::weeks); }

void ICDurationValue::setIsNegative(bool negative)
{
    // A null duration cannot hold a sign, so set a part before making it negative.
    if (isNull()) {
        m_d = icaldurationtype_null_duration();
        return;
    }
    m_d.is_neg = negative ? 1 : 0;
}

int ICDurationValue::totalSeconds() const
{
    return icaldurationtype_as_int(m_d);
}

QByteArray ICDurationValue::iCalStringAsChar() const
{
    char *s = icaldurationtype_as_ical_string_r(m_d);
    QByteArray out(s ? s : "");
    // The _r function hands its buffer to the caller, so it is freed here, after the copy.
    icalmemory_free_buffer(s);
    return out;
}
