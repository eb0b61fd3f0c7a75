/*
 * Keeps a reminder's completed flag and completion date in step whichever of them is set, and
 * refreshes it only while its store lives and it has a calendar.
 */
#include "platform/syscalendar/EKReminder.h"


namespace km::syscal {

void EKReminder::setCompleted(bool c)
{
    m_completed = c;
    if (!c)
        m_completionDate.reset();
    else if (!m_completionDate)
        m_completionDate = km::Date::now();
}

void EKReminder::setCompletionDate(std::optional<km::Date> d)
{
    m_completionDate = d;
    m_completed = d.has_value();
}

bool EKReminder::refreshFromStore()
{
    const auto store = m_store.lock();
    return store && m_calendar && store->refreshReminder(*this);
}

} // namespace km::syscal
