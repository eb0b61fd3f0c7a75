// The series expansion over stored events, as the store uses it through IRecurrenceExpander.
#pragma once

#include "store/IRecurrenceExpander.h"

class KMCalEvent;

class KMSeriesExpander : public km::store::IRecurrenceExpander {
public:
    // All-day: whole days from the start day to the end day in the default zone; else the duration.
    static double durationUsedByExpansionForEvent(const KMCalEvent &event);
    double durationUsedByExpansionForEvent(const km::ostore::ManagedObject *rootEvent) const override;

    // The process's expander, registered with the store (start-up; tests).
    static void registerWithStore();
};
