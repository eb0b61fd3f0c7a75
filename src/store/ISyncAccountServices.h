// Header-only: what the store asks of the sync controller. The accounts themselves are the
// model's KMSyncAccount objects.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "store/ServiceSlot.h"

class KMCalCalendarStore;

namespace km::store {

class ISyncAccountServices : public ServiceSlot<ISyncAccountServices> {
public:
    virtual ~ISyncAccountServices() = default;
    // YES while a sync operation is queued or running.
    virtual bool isSynching() const = 0;
    // The sync accounts of the store (sub-entities included), in the controller's order.
    virtual km::ostore::ObjectList allAccounts(KMCalCalendarStore *store) = 0;
};

} // namespace km::store
