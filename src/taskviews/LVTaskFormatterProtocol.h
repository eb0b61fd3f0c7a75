// The read-only date members through which the task date formatter reads an item (a task, a note
// pinned to a date, their rows).
#pragma once

#include "platform/base/Date.h"

#include <optional>

class LVTaskFormatterProtocol {
public:
    virtual ~LVTaskFormatterProtocol() = default;
    virtual std::optional<km::Date> completedDate() const = 0;
    virtual std::optional<km::Date> dueDate() const = 0;
    virtual std::optional<km::Date> startDate() const = 0;
    virtual bool overdue() const = 0;
    virtual bool dueDateIncludesTime() const = 0;
    virtual bool startDateIncludesTime() const = 0;
    virtual bool isEventKitObject() const = 0;
};
