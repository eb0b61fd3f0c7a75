/*
 * Compares two titled groups of task rows by title and then by their rows, in order.
 */
#include "taskviews/TaskRowHeader.h"

#include "calendarviews/RowListEquality.h"

bool TaskRowHeader::isEqual(const TaskRowHeader &other) const
{
    return title == other.title && rowListsEqual(taskRows, other.taskRows, [](const TaskRow::Ptr &a, const TaskRow::Ptr &b) {
               return a->isEqual(*b);
           });
}
