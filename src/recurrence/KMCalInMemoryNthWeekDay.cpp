#include "recurrence/KMCalInMemoryNthWeekDay.h"

#include "platform/base/Log.h"

int KMCalInMemoryNthWeekDay::weekNumber() const
{
    if (m_week < -1 || m_week > 5) {
        KM_LOG_VERBOSE(QStringLiteral("[KMCalNthWeekDay weekNumber] Unexpected week number for KMCalNthWeekDay (%1).  "
                                      "Returning -1 instead")
                           .arg(m_week));
        return -1;
    }
    return m_week;
}

bool KMCalInMemoryNthWeekDay::isEqualToKMCalNthWeekDay(const nthWeekDayProtocol &a, const nthWeekDayProtocol &b)
{
    return a.dow() == b.dow() && a.weekNum() == b.weekNum();
}
