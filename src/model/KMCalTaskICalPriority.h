// The task priority (0 none, 1 top, 5 high, 10 medium, 15 low) and the iCalendar PRIORITY (0 undefined,
// 1 highest to 9 lowest) in both directions.
#pragma once

#include <QtGlobal>

// 0, 1, 3, 5, 9 for none, top, high, medium, low; any other stored value is written as 0.
int icalPriorityForTaskPriority(qint64 taskPriority);
// 1 top, 2-4 high, 5 medium, 6-9 low, 0 none. 10 and 15, which older exports wrote unchanged, read
// back as medium and low; every other value outside 0-9 is none.
qint64 taskPriorityForICalPriority(int icalPriority);
