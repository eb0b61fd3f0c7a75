/*
 * Copies and refreshes the fields that events and reminders share, and keeps a locked table of
 * extra values for each object. refresh hands over to the subclass, which goes through the store.
 */
#include "platform/syscalendar/EKCalendarItem.h"

namespace km::syscal {

// The mutex and associated values are left out, so a copy starts with an empty table. A new shared
// field must be added both here and in assignItemFields.
EKCalendarItem::EKCalendarItem(const EKCalendarItem &o)
    : m_store(o.m_store), m_calendar(o.m_calendar), m_title(o.m_title), m_notes(o.m_notes),
      m_location(o.m_location), m_url(o.m_url), m_timeZone(o.m_timeZone), m_lastModified(o.m_lastModified),
      m_itemIdentifier(o.m_itemIdentifier), m_externalIdentifier(o.m_externalIdentifier), m_alarms(o.m_alarms),
      m_attendees(o.m_attendees), m_rules(o.m_rules), m_origin(o.m_origin)
{
}

void EKCalendarItem::assignItemFields(const EKCalendarItem &o)
{
    m_store = o.m_store;
    m_calendar = o.m_calendar;
    m_title = o.m_title;
    m_notes = o.m_notes;
    m_location = o.m_location;
    m_url = o.m_url;
    m_timeZone = o.m_timeZone;
    m_lastModified = o.m_lastModified;
    m_itemIdentifier = o.m_itemIdentifier;
    m_externalIdentifier = o.m_externalIdentifier;
    m_alarms = o.m_alarms;
    m_attendees = o.m_attendees;
    m_rules = o.m_rules;
    m_origin = o.m_origin;
}

bool EKCalendarItem::refresh()
{
    // An item with no origin file has nothing to be read again from.
    if (isNew())
        return false;
    return refreshFromStore();
}

QVariant EKCalendarItem::associatedValue(const QString &key) const
{
    std::lock_guard lock(m_slotMutex);
    return m_slots.value(key);
}

void EKCalendarItem::setAssociatedValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_slotMutex);
    m_slots.insert(key, value);
}

} // namespace km::syscal
