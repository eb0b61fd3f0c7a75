// What the expansion reads of an event that is not a store object (the event snapshot): its rule,
// the start and end of its first occurrence, and whether it is all-day.
#pragma once

#include "recurrence/RecurrenceRuleProtocols.h"

class ExpandableEventProtocol {
public:
    virtual ~ExpandableEventProtocol() = default;
    // Null when the event does not repeat.
    virtual const RecurrenceRuleReadOnlyPropertiesProcotol *expansionRecurrenceRule() const = 0;
    virtual double expansionStartTime() const = 0;
    virtual double expansionEndTime() const = 0;
    virtual bool expansionIsAllDay() const = 0;
    // Text naming the event in log lines.
    virtual QString expansionDescription() const { return {}; }
};
