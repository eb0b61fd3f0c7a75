// The record telling one sync account which remote object to delete after its local item was
// deleted. Made by the synced entities' deletion hooks.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

class KMDeletedItem : public km::ostore::ManagedObject, public KMCalCalendarStoreObject
{
public:
    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
};
