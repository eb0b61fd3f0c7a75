// A store object as a calendar item, null for another class. The common classes are told by their
// exact type, which costs far less than dynamic_cast through the virtual bases.
#pragma once

class KMCalCalendarItem;
namespace km::ostore {
class ManagedObject;
}

namespace km::model {

KMCalCalendarItem *calendarItemOf(km::ostore::ManagedObject *object);

} // namespace km::model
