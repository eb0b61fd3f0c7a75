// Display names of a task's action and recurrence type (the task export writes them in columns).
#pragma once

#include <QString>

// "None" ... "Reference" for 0..10, localized; 11 and any other value give "".
QString stringForAction(qint64 action);
// "Assigned Due Date", "Last Completion Date", "Start Date", "With Parent" for 0..3, localized;
// any other value gives "".
QString stringForRecurrenceType(qint64 recurrenceType);
