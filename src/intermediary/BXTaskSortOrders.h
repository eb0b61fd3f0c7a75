// The task snapshot orders: by priority, due date and title, with parents before their subtasks.
// Context markers are the store-task orders' tags; a marker the orders do not know counts as
// NonNilContext (ascending, no hierarchy step). The orders are not strict weak orderings over
// every input (the hierarchy step compares ancestors), so lists are sorted with sortBXTasks, a
// stable merge that never reads outside the list.
#pragma once

#include "model/KMTaskOrdering.h"

#include <QList>
#include <memory>

class BXTask;

using BXTaskOrder = int (*)(const BXTask &, const BXTask &, KMTaskOrderTag);

int compareBXTasksByPriority(const BXTask &a, const BXTask &b, KMTaskOrderTag context);
int compareBXTasksByDueDate(const BXTask &a, const BXTask &b, KMTaskOrderTag context);
int compareBXTasksByTitle(const BXTask &a, const BXTask &b, KMTaskOrderTag context);
// Ancestors first; tasks of different branches by their aligned ancestors under `criteria`; 0 lets
// the caller go on with its own keys.
int compareBXTasksByHierarchy(const BXTask &a, const BXTask &b, BXTaskOrder criteria, KMTaskOrderTag context);

void sortBXTasks(QList<std::shared_ptr<BXTask>> &tasks, BXTaskOrder order, KMTaskOrderTag context);
