// The task orderings: three-way comparisons of tasks (and of fetched task rows) with an option tag
// that picks the direction and whether subtasks stay under their parents. The orders are not strict
// weak orderings, so every sort with them goes through sortTasks / sortTaskRows (a stable merge).
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QList>
#include <QVariantMap>

namespace km::ostore {
class Context;
}

enum class KMTaskOrderTag {
    None,                            // ascending, hierarchy step on
    Descending,                      // descending, hierarchy step on
    DescendingSkipSubtaskProcessing, // descending, hierarchy step off
    Parent,                          // used by the hierarchy step for tasks of different branches
    CompareDueDate,                  // passed by the due-date order to the priority order
    ComparePriority,                 // passed by the priority order to the due-date order
    CompareStartDate,                // passed by the start-date order to the priority order
    NonNilContext,                   // the title order as the last tie-break
};

using KMTaskOrder = int (*)(const km::ostore::ManagedObject *, const km::ostore::ManagedObject *, KMTaskOrderTag);
// Rows are attribute dictionaries ("objectID" and "parentTask" hold object IDs); parents are loaded
// from the rows' own store.
using KMTaskRowOrder = int (*)(const QVariantMap &, const QVariantMap &, KMTaskOrderTag, km::ostore::Context *);

int compareTasksByTitle(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrderTag tag);
int compareTasksByPriority(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrderTag tag);
int compareTasksByDueDate(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrderTag tag);
int compareTasksByStartDate(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrderTag tag);
int compareTasksByDueDateDescendingOnly(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b,
                                        KMTaskOrderTag tag);
int compareTasksByCompletedDate(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrderTag tag);
int compareTasksBySequence(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrderTag tag);
// The hierarchy step: ancestors first; tasks of different branches by their aligned ancestors under
// `plain`, ties broken by the ancestors' URI paths so that a parent always precedes its subtasks.
int compareTasksByHierarchy(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b, KMTaskOrder plain,
                            KMTaskOrderTag tag);

int compareTaskRowsByTitle(const QVariantMap &a, const QVariantMap &b, KMTaskOrderTag tag, km::ostore::Context *store);
int compareTaskRowsByPriority(const QVariantMap &a, const QVariantMap &b, KMTaskOrderTag tag, km::ostore::Context *store);
int compareTaskRowsByDueDate(const QVariantMap &a, const QVariantMap &b, KMTaskOrderTag tag, km::ostore::Context *store);
// The row hierarchy step: only the direct parents, compared as objects of the rows' store.
int compareTaskRowsByHierarchy(const QVariantMap &a, const QVariantMap &b, KMTaskOrder plain, KMTaskOrderTag tag,
                               km::ostore::Context *store);

void sortTasks(km::ostore::ObjectList &tasks, KMTaskOrder order, KMTaskOrderTag tag);
void sortTaskRows(QList<QVariantMap> &rows, KMTaskRowOrder order, KMTaskOrderTag tag, km::ostore::Context *store);
