// System items from a table: events per store handed back for any window, items by identifier.
#pragma once

#include "store/IEventKitItemSource.h"

#include <QHash>
#include <QStringList>

namespace fetch
{

class FakeEventKitItemSource : public km::store::IEventKitItemSource
{
public:
    bool enabledEvents() const override { return enabled; }
    km::ostore::ObjectList eventsWithStartDateEndDate(km::Date start, km::Date end,
                                                      const std::optional<km::ostore::ObjectList> &calendars,
                                                      KMCalCalendarStore *store) override;
    km::ostore::ManagedObject *ekObjectWithIdentifier(const AlmanderID &identifier,
                                                      KMCalTemporaryCalendarStore *store) override;
    km::ostore::ManagedObject *calendarWithObjectURI(const QUrl &uri, KMCalCalendarStore *store) override;
    void deleteCalendar(km::ostore::ManagedObject *calendar, KMCalCalendarStore *store) override;
    bool updateEventForSpan(km::ostore::ManagedObject *event, int span, km::Error *error) override;
    bool deleteEventForSpan(km::ostore::ManagedObject *event, int span) override;

    bool enabled = true;
    km::ostore::ObjectList events;
    // Calls in order, e.g. "events calendars=1", "item <identifier>", "update 0", "delete 2".
    QStringList calls;
};

} // namespace fetch
