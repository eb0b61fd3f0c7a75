/*
 * Copies a request's platform settings into members and later writes them into a new request, one
 * by one in both directions. A setting added to only one side is lost without any error.
 */
#include "store/LVFetchRequestStorage.h"

// Takes the base type, so a KMFetchRequest can be passed, but its date window, search text, filter
// field and temporary store are left behind.
LVFetchRequestStorage::LVFetchRequestStorage(const km::ostore::FetchRequest &r)
    : entityName(r.entityName), includesSubentities(r.includesSubentities), predicate(r.predicate),
      fetchLimit(r.fetchLimit), fetchOffset(r.fetchOffset), fetchBatchSize(r.fetchBatchSize),
      sortDescriptors(r.sortDescriptors),
      relationshipKeyPathsForPrefetching(r.relationshipKeyPathsForPrefetching), resultType(r.resultType),
      includesPendingChanges(r.includesPendingChanges), returnsDistinctResults(r.returnsDistinctResults),
      includesPropertyValues(r.includesPropertyValues),
      shouldRefreshRefetchedObjects(r.shouldRefreshRefetchedObjects),
      returnsObjectsAsFaults(r.returnsObjectsAsFaults)
{
}

std::optional<KMFetchRequest> LVFetchRequestStorage::rebuiltFetchRequest() const
{
    if (entityName.isEmpty())
        return std::nullopt;
    KMFetchRequest r(entityName);
    r.includesSubentities = includesSubentities;
    // Assigned directly, so a filter already ANDed into the predicate still applies, although
    // filterPredicate() of the rebuilt request is null.
    r.predicate = predicate;
    r.fetchLimit = fetchLimit;
    r.fetchOffset = fetchOffset;
    r.fetchBatchSize = fetchBatchSize;
    r.sortDescriptors = sortDescriptors;
    r.relationshipKeyPathsForPrefetching = relationshipKeyPathsForPrefetching;
    r.resultType = resultType;
    r.includesPendingChanges = includesPendingChanges;
    r.returnsDistinctResults = returnsDistinctResults;
    r.includesPropertyValues = includesPropertyValues;
    r.shouldRefreshRefetchedObjects = shouldRefreshRefetchedObjects;
    r.returnsObjectsAsFaults = returnsObjectsAsFaults;
    return r;
}
