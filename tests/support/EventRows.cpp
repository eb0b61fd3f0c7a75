/*
 * Inserts calendar and event rows straight into the context the test supplies, with the calendar
 * kept after its first insert so that later events share it.
 */
#include "support/EventRows.h"

namespace km::test {

KMCalCalendar *EventRows::calendar()
{
    if (!m_calendar) {
        m_calendar = m_context()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
        m_calendar->setValue(u"title", QStringLiteral("Work"));
    }
    return m_calendar.get();
}

km::ostore::ObjectRef<KMCalEvent> EventRows::event(const QString &title, km::Date start, km::Date end, bool allDay)
{
    auto e = m_context()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    e->setTitle(title);
    e->setIsAllDay(allDay);
    e->setStartDate(start);
    e->setEndDate(end);
    // calendar() inserts the calendar here if no earlier call has, so a test need not ask for it
    // first.
    e->setToOne(u"calendar", calendar());
    return e;
}

} // namespace km::test
