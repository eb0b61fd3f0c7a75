// The short date text beside a task or a pinned note: its completion, an overdue notice with the
// number of days, or its start and due dates. Relative day names come from the date formatter cache's
// relative formatters, so the shared plain formatters are never changed.
#pragma once

#include "calendarviews/StyledText.h"
#include "taskviews/LVTaskFormatterProtocol.h"

class LVTaskFormatter {
public:
    static km::StyledText startDueDateDescription(const LVTaskFormatterProtocol &item, double pointSize,
                                                  bool showCompletionDate, bool showOverdueDate,
                                                  bool hasDarkBackground);
    // The platform's light grey.
    static km::Color lightColorLabelText();
    // The platform's dark grey.
    static km::Color darkColorLabelText();
};
