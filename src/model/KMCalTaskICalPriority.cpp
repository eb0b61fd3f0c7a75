/*
 * Converts between the two priority scales; writing picks one number per level while reading
 * accepts ranges, so an imported 2 or 4 becomes 5 and is exported as 3.
 */
#include "KMCalTaskICalPriority.h"

int icalPriorityForTaskPriority(qint64 taskPriority)
{
    switch (taskPriority) {
    case 1:
        return 1;
    case 5:
        return 3;
    case 10:
        return 5;
    case 15:
        return 9;
    default:
        return 0;
    }
}

qint64 taskPriorityForICalPriority(int icalPriority)
{
    if (icalPriority == 1)
        return 1;
    if (icalPriority >= 2 && icalPriority <= 4)
        return 5;
    if (icalPriority == 5 || icalPriority == 10)
        return 10;
    if ((icalPriority >= 6 && icalPriority <= 9) || icalPriority == 15)
        return 15;
    return 0;
}
