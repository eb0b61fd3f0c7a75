// EKEvent(SafeEventKitIdentifier): the stable identifier of a system event, kept with the event
// object, and the lookup of the system event of a mirror row. Lookups read the registered
// controller's event store on the calling thread; none when no controller is registered.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKEvent.h"
#include "platform/syscalendar/EKEventStore.h"

#include <QString>
#include <functional>
#include <memory>

namespace km::eventkit {

inline const QString kEKCacheIdentifierKey = QStringLiteral("kEKCacheIdentifierKey");

// By the source kind of the event's calendar: the event identifier for local and birthday
// calendars, else the external identifier (the event identifier when it has none). Null when
// nothing identifies it.
QString safeExternalCalendarIdentifier(const km::syscal::EKEvent &event);

// The system event of a KMCalEventEK row, looked up in the calendar it was last saved in.
km::syscal::EKEventPtr EKEventForKMCalEventEK(const km::ostore::ManagedObject *row);

// Of the items with the external identifier, the one in the calendar when several match, else
// the last; null for no identifier or no match.
std::shared_ptr<km::syscal::EKCalendarItem> _matchingEKEventUsingEKStoreEventExternalIdentifierAndCalendarIdentifier(
    const km::syscal::EKEventStore *store, const QString &eventExternalIdentifier, const QString &calendarIdentifier);

// Shared by events and reminders: the kept identifier, else `computed` (falling back to the
// external identifier), kept with the item when non-empty.
QString keptSafeIdentifier(const km::syscal::EKCalendarItem &item, const std::function<QString()> &computed);

// The source kind of the item's calendar (0 when it has none).
int sourceKindOf(const km::syscal::EKCalendarItem &item);

} // namespace km::eventkit
