// Sort functions of mixed lists of events, tasks and notes.
#pragma once

#include "model/KMTaskOrdering.h"

// Events before tasks (projects included) before notes; within a kind by that kind's display order
// (events by their list order, tasks by due date, notes for display) with the tag. An object of
// another kind sorts before all three; two such objects are equal.
int compareCalendarItemsByKind(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b,
                               KMTaskOrderTag tag);
// The titles ignoring case and diacritics.
int compareItemsByTitle(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b);
