// What the task's business logic reads and writes of the task it represents.
#pragma once

#include "model/KMTaskProtocol.h"
#include "platform/base/Date.h"

#include <QString>
#include <optional>

// Gives task logic one set of accessors that any task representation can implement. An absent date
// is an empty optional, while a separate flag tells whether its time counts. Virtual inheritance
// keeps a single KMTaskProtocol base when a class reaches it by several paths.
class TaskBusinessLogicProtocol : public virtual KMTaskProtocol {
public:
    virtual QString externalIdentifier() const = 0;
    virtual void setExternalIdentifier(const QString &identifier) = 0;
    virtual std::optional<km::Date> startDate() const = 0;
    virtual void setStartDate(std::optional<km::Date> date) = 0;
    virtual std::optional<km::Date> dueDate() const = 0;
    virtual void setDueDate(std::optional<km::Date> date) = 0;
    virtual bool startDateIncludesTime() const = 0;
    virtual void setStartDateIncludesTime(bool on) = 0;
    virtual bool dueDateIncludesTime() const = 0;
    virtual void setDueDateIncludesTime(bool on) = 0;
};
