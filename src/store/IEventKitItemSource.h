// Header-only: the calls of the system-calendar bridge that fetch, look up and change items kept
// only in the system calendars and reminders. The bridge registers it with IEventKitBridge.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/AlmanderID.h"
#include "store/IEKEventFetchOperation.h"
#include "store/ServiceSlot.h"

#include <QUrl>
#include <memory>
#include <optional>

class KMCalCalendarStore;
class KMCalTemporaryCalendarStore;

namespace km::store
{

class IEventKitItemSource : public ServiceSlot<IEventKitItemSource>
{
public:
    virtual ~IEventKitItemSource() = default;
    // Whether system events are shown at all.
    virtual bool enabledEvents() const = 0;
    // System events of the window as objects of store (a temporary store caches them); calendars
    // restrict them (nullopt: all).
    virtual km::ostore::ObjectList
    eventsWithStartDateEndDate(km::Date start, km::Date end,
                               const std::optional<km::ostore::ObjectList> &calendars,
                               KMCalCalendarStore *store) = 0;
    // The operation that reads the system events of a snapshot fetch, made on the calling thread
    // (where store and the calendars of arguments live); null when the bridge makes none.
    virtual std::shared_ptr<IEKEventFetchOperation> newEKEventFetchOperation(const EKEventFetchArguments &,
                                                                             KMCalCalendarStore *)
    {
        return nullptr;
    }
    // The system item an identifier names, cached into the temporary store; null when none.
    virtual km::ostore::ManagedObject *ekObjectWithIdentifier(const AlmanderID &identifier,
                                                              KMCalTemporaryCalendarStore *store) = 0;
    // The system calendar a "kmek" URI names, as an object of store; null when none.
    virtual km::ostore::ManagedObject *calendarWithObjectURI(const QUrl &uri, KMCalCalendarStore *store) = 0;
    // Removes a system calendar (an object of store).
    virtual void deleteCalendar(km::ostore::ManagedObject *calendar, KMCalCalendarStore *store) = 0;
    // Span edits of a repeating system event (0 this, 1 this and future, 2 all occurrences).
    virtual bool updateEventForSpan(km::ostore::ManagedObject *event, int span, km::Error *error) = 0;
    // False when the system calendar refused the removal.
    virtual bool deleteEventForSpan(km::ostore::ManagedObject *event, int span) = 0;
};

} // namespace km::store
