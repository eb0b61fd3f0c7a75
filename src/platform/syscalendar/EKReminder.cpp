#include "platform/syscalendar/EKReminder.h"

#include "platform/syscalendar/EKEventStore_p.h"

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
    const auto core = m_store.lock();
    if (!core || !m_calendar)
        return false;
    for (const EffectiveItem &item : core->itemsOf(*m_calendar)) {
        if (item.fileName != m_origin.fileName)
            continue;
        const EKReminderPtr fresh = core->reminderFrom(m_calendar, item);
        if (!fresh)
            return false;
        assignItemFields(*fresh);
        m_startComponents = fresh->m_startComponents;
        m_dueComponents = fresh->m_dueComponents;
        m_completed = fresh->m_completed;
        m_completionDate = fresh->m_completionDate;
        m_priority = fresh->m_priority;
        return true;
    }
    return false;
}

} // namespace km::syscal
