// The platform settings of a fetch request kept as plain values, from which an equivalent request
// is built again. It holds none of the store's additions.
#pragma once

#include "store/KMFetchRequest.h"

#include <optional>

class LVFetchRequestStorage
{
public:
    explicit LVFetchRequestStorage(const km::ostore::FetchRequest &request);

    QString entityName;
    bool includesSubentities = true;
    km::pred::Predicate predicate;
    int fetchLimit = 0;
    int fetchOffset = 0;
    int fetchBatchSize = 0;
    QList<km::ostore::SortDescriptor> sortDescriptors;
    QStringList relationshipKeyPathsForPrefetching;
    km::ostore::ResultType resultType = km::ostore::ResultType::Objects;
    bool includesPendingChanges = true;
    bool returnsDistinctResults = false;
    bool includesPropertyValues = true;
    bool shouldRefreshRefetchedObjects = false;
    bool returnsObjectsAsFaults = true;

    // Nullopt when no entity name was stored.
    std::optional<KMFetchRequest> rebuiltFetchRequest() const;
};
