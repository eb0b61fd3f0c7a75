// Header-only: event snapshots for the store's fetches (events of any kind; other objects get none).
#pragma once

#include "intermediary/BXEvent.h"
#include "store/IBXFactory.h"

namespace km::test {

class SnapshotFactory : public km::store::IBXFactory {
public:
    km::store::BXObjectPtr BXObjectForManagedObject(km::ostore::ManagedObject *object,
                                                    bool preFetchRelationships) override
    {
        if (!object || !object->isKindOfEntity(u"KMCalEvent"))
            return nullptr;
        return BXEvent::initWithKMCalEvent(object, preFetchRelationships);
    }
};

} // namespace km::test
