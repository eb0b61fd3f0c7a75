#include "taskviews/TaskRowHeader.h"

bool TaskRowHeader::isEqual(const TaskRowHeader &other) const
{
    if (title != other.title || taskRows.has_value() != other.taskRows.has_value())
        return false;
    if (!taskRows)
        return true;
    if (taskRows->size() != other.taskRows->size())
        return false;
    for (qsizetype i = 0; i < taskRows->size(); ++i)
        if (!(*taskRows)[i]->isEqual(*(*other.taskRows)[i]))
            return false;
    return true;
}
