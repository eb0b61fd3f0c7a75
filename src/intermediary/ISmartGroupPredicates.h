// Header-only: the fetching predicate of a stored smart group, with its relative-day tokens
// resolved to times. The filters layer registers its implementation at start-up (tests register
// fakes); until then smart filters have no predicate.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/predicate/Predicate.h"
#include "store/ServiceSlot.h"

#include <optional>

class ISmartGroupPredicates : public km::store::ServiceSlot<ISmartGroupPredicates> {
public:
    virtual ~ISmartGroupPredicates() = default;
    // Called on the smart group's context thread.
    virtual std::optional<km::pred::Predicate> predicateForFetching(km::ostore::ManagedObject *smartGroup) = 0;
};
