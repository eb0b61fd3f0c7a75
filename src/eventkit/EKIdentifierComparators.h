// Comparators of system-item identifiers, for sorting and binary search of the reminder cache's
// lists. Keys are compared code unit by code unit (no options); results are -1, 0 or 1.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKEvent.h"
#include "platform/syscalendar/EKReminder.h"

#include <QString>
#include <variant>

namespace km::eventkit {

enum ComparisonResult : int { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// A key as it stands, a database row, or a system item.
using IdentifierOperand =
    std::variant<QString, const km::ostore::ManagedObject *, km::syscal::EKReminderPtr, km::syscal::EKEventPtr>;

// A string is its own key, a KMCalTask row gives its externalIdentifier, a system item its safe
// identifier; any other row has an empty key.
ComparisonResult compareItemKeyForTasks(const IdentifierOperand &a, const IdentifierOperand &b);
// The same with KMCalEventEK rows in place of KMCalTask rows.
ComparisonResult compareItemKeyForEvents(const IdentifierOperand &a, const IdentifierOperand &b);
// By safe identifier.
ComparisonResult compareSafeIdentifier(const km::syscal::EKReminder &a, const km::syscal::EKReminder &b);
// By externalIdentifier; two KMCalEventEK rows then by their calendars' externalIdentifier.
ComparisonResult compareExternalIdentifier(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b);
// By safe identifier, then by calendarIdentifier of the items' calendars.
ComparisonResult compareSafeIdentifierAndCalendar(const km::syscal::EKReminder &a, const km::syscal::EKReminder &b);
ComparisonResult compareSafeIdentifierAndCalendar(const km::syscal::EKEvent &a, const km::syscal::EKEvent &b);

} // namespace km::eventkit
