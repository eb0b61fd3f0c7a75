// The view filter a focus list narrows its event queries with; no controller means no filter.
#pragma once

#include "platform/predicate/Predicate.h"

class KMCalCalendarStore;

class KMDCalendarFilterController {
public:
    virtual ~KMDCalendarFilterController() = default;
    // The current view filter's event predicate for store; null for no narrowing. Main thread.
    virtual km::pred::Predicate eventFetchPredicateUsingStore(KMCalCalendarStore *store) = 0;
};
