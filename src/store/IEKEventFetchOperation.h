// Header-only: the system-event part of a snapshot fetch, an operation the bridge makes for the
// store's fetch queue. Its snapshots are read once it finished without cancellation.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Operation.h"
#include "platform/objectstore/ManagedObject.h"
#include "store/FetchOperationProtocol.h"
#include "store/IBXFactory.h"

#include <optional>

namespace km::store {

// What a snapshot fetch hands the bridge to make its operation.
struct EKEventFetchArguments {
    QString fetchID;
    std::optional<km::Date> startDate, endDate;
    // The request's calendar filter; nullopt for none. Rows of the calling thread's store.
    std::optional<km::ostore::ObjectList> calendars;
    QString searchString;
    bool searchComments = false;
    bool preFetchRelationships = false;
};

class IEKEventFetchOperation : public km::Operation, public FetchOperationProtocol {
public:
    // Nullopt when cancelled (or not run); empty when the fetch could not run.
    virtual std::optional<BXObjectList> fetchedBXObjects() const = 0;
};

} // namespace km::store
