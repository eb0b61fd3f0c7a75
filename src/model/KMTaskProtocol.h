// What task lists and the task's business logic read of a task, store object or snapshot alike.
#pragma once

#include <QtGlobal>

class KMTaskProtocol {
public:
    virtual ~KMTaskProtocol() = default;
    virtual bool canBeAssignedAction(qint64 action) const = 0;
    virtual bool isCompleted() const = 0;
    virtual bool hasChildren() const = 0;
};
