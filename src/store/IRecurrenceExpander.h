// Header-only: what the store asks of the series expansion, which lives above it.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "store/ServiceSlot.h"

namespace km::store {

class IRecurrenceExpander : public ServiceSlot<IRecurrenceExpander> {
public:
    virtual ~IRecurrenceExpander() = default;
    // The duration argument of the rule expansions for a root event: whole days from the start day
    // to the end day for an all-day event (0 for one day), else seconds.
    virtual double durationUsedByExpansionForEvent(const km::ostore::ManagedObject *rootEvent) const = 0;
    // The occurrence objects of a root event in [from, to], ascending: the root for its own first
    // occurrence, exceptions in the places they take, cached rows, and new rows (inserted, not
    // saved); deleted exceptions leave their dates out. Widens the root's cached span. Nothing by
    // default (an expander that only gives durations).
    virtual km::ostore::ObjectList occurrencesForEventBetween(km::ostore::ManagedObject *, double, double,
                                                              const km::ostore::ObjectList &) const
    {
        return {};
    }
};

} // namespace km::store
