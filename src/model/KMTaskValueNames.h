// Display names of task action and priority values for lists, menus and groupings.
#pragma once

#include <QString>

// "None", "Next Action" ... "Reference" for 0..10, localized; any other value gives "".
QString taskActionDisplayName(qint64 action);
// "Top", "High", "Medium" (or "Normal" in task mode 0), "Low"; every other value gives "None".
QString taskPriorityDisplayName(qint64 priority);
