// Header-only: what the store asks of the series expansion, which lives above it.
#pragma once

#include "store/ServiceSlot.h"

namespace km::ostore {
class ManagedObject;
}

namespace km::store {

class IRecurrenceExpander : public ServiceSlot<IRecurrenceExpander> {
public:
    virtual ~IRecurrenceExpander() = default;
    // The duration argument of the rule expansions for a root event: whole days from the start day
    // to the end day for an all-day event (0 for one day), else seconds.
    virtual double durationUsedByExpansionForEvent(const km::ostore::ManagedObject *rootEvent) const = 0;
};

} // namespace km::store
