// A query of events in a window, or of reminders by due or completion range.
#pragma once

#include "platform/base/Date.h"
#include "platform/syscalendar/EKCalendar.h"

#include <QList>
#include <optional>

namespace km::syscal {

struct EKPredicate {
    enum class Kind { Events, IncompleteReminders, CompletedReminders };
    Kind kind = Kind::Events;
    std::optional<km::Date> start, end; // reminders: nil = open
    // Null = every calendar of the entity type.
    std::optional<QList<EKCalendarPtr>> calendars;
};

} // namespace km::syscal
