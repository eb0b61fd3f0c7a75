// Alarm records for store tests: the one-second firing test, and a log of removals and resets.
#pragma once

#include "store/IAlarmRecords.h"

#include <QStringList>
#include <mutex>

namespace km::test {

class FakeAlarmRecords : public km::store::IAlarmRecords {
public:
    bool alarmNotificationExistsInSet(const km::ostore::ObjectList &records,
                                      const km::ostore::ManagedObject *alarm, double firingTime) override;
    void removeScheduledNotification(km::ostore::ManagedObject *record) override;
    void alarmsNeedReset() override;
    QStringList calls() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

} // namespace km::test
