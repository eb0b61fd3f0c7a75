// EKReminder(SafeEventKitIdentifier): the stable identifier of a system reminder, and the lookups of
// the reminder of a task or an item identifier in the registered controller's reminder store.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKReminder.h"
#include "store/AlmanderID.h"

#include <QString>

namespace km::eventkit {

// By the source kind of the reminder's list: the item identifier (file name) for local, CalDAV and
// birthday lists, else the external identifier (the item identifier when it has none).
QString safeExternalCalendarIdentifier(const km::syscal::EKReminder &reminder);

// The reminder of a KMCalTask row (its source kind from its reminder list); null when none.
km::syscal::EKReminderPtr EKReminderForKMCalTask(const km::ostore::ManagedObject *task);
// The reminder an item identifier names; null when none.
km::syscal::EKReminderPtr EKReminderForAlmanderID(const AlmanderID &identifier);

// The lookup both use: by item identifier first for local, CalDAV and birthday kinds, then the
// first with the external identifier. Null when none.
km::syscal::EKReminderPtr reminderWithIdentifierOfSourceKind(const QString &identifier, int sourceKind);

} // namespace km::eventkit
