// Rule operations that read and write only the fields of a rule, so that every rule class (the
// store rule, the in-memory rule) shares them: class sets, pattern and rule equality, copying, and
// the adjustments that keep a rule in step with its item's date.
#pragma once

#include "recurrence/RecurrenceRuleProtocols.h"

#include <QSet>
#include <functional>

namespace KMCalRecurrenceRuleOperations {

QSet<int> Weekdays();           // {2, 3, 4, 5, 6}
QSet<int> Weekends();           // {1, 7}
QSet<int> EveryDayOfTheWeek();  // {1 .. 7}
// The dow numbers of the set, without duplicates, ascending.
QList<int> AllDaysFromSet(const KMCalNthWeekDaySet &set);

// Same type, interval, lists and nth weekdays (the first day of the week counts only for rules with
// weekdays or nth weekdays); ends are not compared.
bool hasSameRecurrencePatternAs(const RecurrenceRuleReadOnlyPropertiesProcotol &a,
                                const RecurrenceRuleReadOnlyPropertiesProcotol &b);
// The same pattern and the same end.
bool isEqualToRecurrenceRule(const RecurrenceRuleReadOnlyPropertiesProcotol &a,
                             const RecurrenceRuleReadOnlyPropertiesProcotol &b);

// Names the start's weekday, day or month when the rule names none (cached calendar, default zone).
void makeRuleExplicitForTime(RecurrenceRuleBusinessLogicProtocol &rule, double t);
// True when makeRuleExplicitForTime would change nothing, whatever the time.
bool isExplicit(const RecurrenceRuleReadOnlyPropertiesProcotol &rule);
// Removes lists that say no more than the start does.
void simplifyForTime(RecurrenceRuleBusinessLogicProtocol &rule, double t);
// Moves the rule's weekday, day, month or nth weekday along with its item's start (o -> n).
// discard is called with every nth weekday the rule drops (a store deletes it).
void updateRuleFromOriginalTimeChangingTo(RecurrenceRuleBusinessLogicProtocol &rule, double o, double n,
                                          const std::function<void(const KMCalNthWeekDayRef &)> &discard = {});
// Copies every field of source (its end as it stands, cached last occurrence included) and new copies of its nth
// weekdays made through the target's generateNthWeekDayWithDayOfWeek.
void copyDataFromRecurrenceRule(RecurrenceRuleBusinessLogicProtocol &target,
                                const RecurrenceRuleReadOnlyPropertiesProcotol &source);

} // namespace KMCalRecurrenceRuleOperations
