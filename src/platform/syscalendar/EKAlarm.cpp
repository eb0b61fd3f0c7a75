/*
 * Keeps an alarm either relative or absolute: setting an offset drops the date, setting a date
 * zeroes the offset, and clearing the date leaves the offset as it was.
 */
#include "platform/syscalendar/EKAlarm.h"

namespace km::syscal {

EKAlarm EKAlarm::alarmWithAbsoluteDate(km::Date date)
{
    EKAlarm a;
    a.m_absolute = date;
    return a;
}

EKAlarm EKAlarm::alarmWithRelativeOffset(double offset)
{
    EKAlarm a;
    a.m_offset = offset;
    return a;
}

void EKAlarm::setRelativeOffset(double offset)
{
    m_offset = offset;
    m_absolute.reset();
}

void EKAlarm::setAbsoluteDate(std::optional<km::Date> date)
{
    m_absolute = date;
    if (date)
        m_offset = 0;
}

} // namespace km::syscal
