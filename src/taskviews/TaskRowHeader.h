// The header item of a grouped task list: a titled group of task rows, with the action a drop onto
// the group runs.
#pragma once

#include "taskviews/TaskRow.h"

#include <functional>
#include <optional>

class TaskRowHeader {
public:
    using DropAction = std::function<void(KMCalTask *task)>;

    QString title;
    std::optional<QList<TaskRow::Ptr>> taskRows;
    DropAction dropAction;

    const std::optional<QList<TaskRow::Ptr>> &subtasks() const { return taskRows; }
    void setSubtasks(std::optional<QList<TaskRow::Ptr>> rows) { taskRows = std::move(rows); }
    bool isLeaf() const { return false; }
    QString uniqueID() const { return title; }
    // Titles equal and the rows equal one by one (two missing lists are equal).
    bool isEqual(const TaskRowHeader &other) const;
};
