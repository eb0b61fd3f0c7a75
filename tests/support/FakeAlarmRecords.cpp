/*
 * Answers the firing question from the records passed in, and writes the other requests to a log
 * guarded by a mutex, which tests read back as text. Removing or resetting changes no record.
 */
#include "support/FakeAlarmRecords.h"

#include "platform/base/Date.h"

#include <cmath>

namespace km::test {

bool FakeAlarmRecords::alarmNotificationExistsInSet(const km::ostore::ObjectList &records,
                                                    const km::ostore::ManagedObject *alarm, double firingTime)
{
    if (!alarm)
        return false;
    for (const auto &r : records) {
        const km::ostore::ManagedObject *parent = r->toOne(u"parentAlarm");
        const double fires = r->value(u"dateToFire").value<km::Date>().seconds();
        // Both the alarm's object ID and the time must match. The bound is strict: for a firing
        // time of 100, a record at 100.9 matches and one at 101 does not.
        if (parent && parent->objectID() == alarm->objectID() && std::abs(fires - firingTime) < 1.0)
            return true;
    }
    return false;
}

void FakeAlarmRecords::removeScheduledNotification(km::ostore::ManagedObject *record)
{
    std::lock_guard lock(m_mutex);
    // A null record is still logged, with empty text for both its ID and its alarm identifier.
    m_calls << QStringLiteral("remove %1 %2")
                   .arg(record ? record->objectID().uriString() : QString(),
                        record ? record->value(u"alarmIdentifier").toString() : QString());
}

void FakeAlarmRecords::alarmsNeedReset()
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("reset");
}

QStringList FakeAlarmRecords::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace km::test
