// Deletes that only mirror Google (aged local events, calendars gone from Google or excluded):
// they leave no deleted-item record for any account, so another service that syncs the items
// keeps its copies.
#pragma once

#include "platform/objectstore/ManagedObject.h"

class KMCalCalendarStore;

namespace km::google
{

// Deletes the objects and runs the store's delete handling at once while the store ignores every
// account; the store's own ignore list is restored afterwards. Store blocks only.
void deleteObjectsLeavingNoDeletedItems(KMCalCalendarStore *store, const km::ostore::ObjectList &objects);

} // namespace km::google
