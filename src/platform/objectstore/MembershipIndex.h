// Membership of long to-many lists. A save of many new items adds each to its project's and its
// calendar's lists, and a linear search for duplicates per addition would make that quadratic.
// Entries are keyed by the list's address and trusted only while the list has the size and buffer
// they were brought up to date with; every writer of a relationship list reports its change.
#pragma once

#include "platform/objectstore/ObjectRef.h"

namespace km::ostore::membership {

bool contains(const ObjectList &list, const ManagedObject *object);
// After the object was appended or inserted.
void added(const ObjectList &list, const ManagedObject *object);
// After the object was removed.
void removed(const ObjectList &list, const ManagedObject *object);
// After any other change, and before the list goes away.
void dropped(const ObjectList &list);

} // namespace km::ostore::membership
