/*
 * Checks week numbers when they are read rather than when they are set, so comparisons work on the
 * checked number.
 */
#include "recurrence/KMCalInMemoryNthWeekDay.h"

#include "platform/base/Log.h"

int KMCalInMemoryNthWeekDay::checkedWeekNumber(int stored)
{
    // Both 0 and 5 pass unchanged, while 6 gives -1.
    if (stored < -1 || stored > 5) {
        KM_LOG_VERBOSE(QStringLiteral("[KMCalNthWeekDay weekNumber] Unexpected week number for KMCalNthWeekDay (%1).  "
                                      "Returning -1 instead")
                           .arg(stored));
        return -1;
    }
    return stored;
}

int KMCalInMemoryNthWeekDay::weekNumber() const
{
    return checkedWeekNumber(m_week);
}

bool KMCalInMemoryNthWeekDay::isEqualToKMCalNthWeekDay(const nthWeekDayProtocol &a, const nthWeekDayProtocol &b)
{
    // Two in-memory entries storing 7 and -1 match in week number, since weekNum() answers -1 for
    // both.
    return a.dow() == b.dow() && a.weekNum() == b.weekNum();
}
