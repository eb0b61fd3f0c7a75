/*
 * Finds the smart group behind a managed object and lets the group itself supply its predicate or
 * fetch request; one shared object fills both slots, so registering again sets the same pointer.
 */
#include "filters/SmartGroupServices.h"

#include "model/KMSmartGroup.h"
#include "store/ServiceSlot.h"

SmartGroupServices *SmartGroupServices::shared()
{
    static SmartGroupServices services;
    return &services;
}

void SmartGroupServices::registerServices()
{
    ISmartGroupPredicates::setRegistered(shared());
    km::store::ServiceSlot<IFocusSmartGroupRequests>::setRegistered(shared());
}

std::optional<km::pred::Predicate> SmartGroupServices::predicateForFetching(km::ostore::ManagedObject *smartGroup)
{
    // The cast gives null for a null pointer as well as for another class, so one test covers
    // both.
    auto *group = dynamic_cast<KMSmartGroup *>(smartGroup);
    if (!group)
        return std::nullopt;
    const km::pred::Predicate p = group->predicateForFetching();
    // A null predicate becomes nullopt, leaving callers a single empty case.
    return p.isNull() ? std::nullopt : std::optional<km::pred::Predicate>(p);
}

std::optional<KMFetchRequest> SmartGroupServices::fetchRequest(const km::ostore::ManagedObject *group)
{
    // The groups are the store's own objects of the main thread; asking rebuilds a stale cache.
    auto *smartGroup = dynamic_cast<KMSmartGroup *>(const_cast<km::ostore::ManagedObject *>(group));
    return smartGroup ? smartGroup->fetchRequest() : std::nullopt;
}
