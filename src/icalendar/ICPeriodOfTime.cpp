/*
 * Parses, edits and prints a libical period, keeping its end and its duration from being set
 * together.
 */
#include "icalendar/ICPeriodOfTime.h"

std::shared_ptr<ICPeriodOfTime> ICPeriodOfTime::periodWithUTF8String(const char *text)
{
    ic::ensureInitialised();
    return std::make_shared<ICPeriodOfTime>(text ? icalperiodtype_from_string(text) : icalperiodtype_null_period());
}

void ICPeriodOfTime::setStartTime(const ICDate *d)
{
    m_p.start = d ? d->icaltimetype() : icaltime_null_time();
}

void ICPeriodOfTime::setEndTime(const ICDate *d)
{
    m_p.end = d ? d->icaltimetype() : icaltime_null_time();
    // A period has an end or a duration, so setting one clears the other, even when d is null.
    m_p.duration = icaldurationtype_null_duration();
}

void ICPeriodOfTime::setDuration(const ICDurationValue *d)
{
    m_p.duration = d ? d->icalduration() : icaldurationtype_null_duration();
    m_p.end = icaltime_null_time();
}

QByteArray ICPeriodOfTime::iCalStringAsChar() const
{
    // The _r form hands its buffer to the caller, so the bytes are copied before it is freed.
    char *s = icalperiodtype_as_ical_string_r(m_p);
    QByteArray out(s ? s : "");
    icalmemory_free_buffer(s);
    return out;
}
