// The smart groups' services for the layers below: the snapshot layer's fetching predicates
// (ISmartGroupPredicates, read by BXSmartFilter) and the Today list's smart sections
// (IFocusSmartGroupRequests). Registered once by the program's start-up.
#pragma once

#include "focus/IFocusSmartGroupRequests.h"
#include "intermediary/ISmartGroupPredicates.h"

class SmartGroupServices : public ISmartGroupPredicates, public IFocusSmartGroupRequests
{
public:
    // Registers the one instance in both slots (idempotent).
    static void registerServices();
    static SmartGroupServices *shared();

    // Null groups and objects that are no smart group have no predicate.
    std::optional<km::pred::Predicate> predicateForFetching(km::ostore::ManagedObject *smartGroup) override;
    // The group's request; one that selects nothing when its predicate cannot be read.
    std::optional<KMFetchRequest> fetchRequest(const km::ostore::ManagedObject *group) override;
};
