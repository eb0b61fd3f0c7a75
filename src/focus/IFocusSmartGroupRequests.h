// The smart groups' own requests, registered by the filters at start-up
// (km::store::ServiceSlot<IFocusSmartGroupRequests>); unregistered, no smart-filter section shows.
#pragma once

#include "store/KMFetchRequest.h"

#include <optional>

namespace km::ostore {
class ManagedObject;
}

class IFocusSmartGroupRequests {
public:
    virtual ~IFocusSmartGroupRequests() = default;
    // The group's request; nullopt when its predicate cannot be built. Main thread.
    virtual std::optional<KMFetchRequest> fetchRequest(const km::ostore::ManagedObject *group) = 0;
};
