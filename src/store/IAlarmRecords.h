// Header-only: what the store and the entities use of the alarm-notification subsystem.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "store/ServiceSlot.h"

namespace km::store {

class IAlarmRecords : public ServiceSlot<IAlarmRecords> {
public:
    virtual ~IAlarmRecords() = default;
    // YES when a record in the set fires less than one second from the time for this alarm.
    virtual bool alarmNotificationExistsInSet(const km::ostore::ObjectList &records,
                                              const km::ostore::ManagedObject *alarm, double firingTime) = 0;
    // Removes the scheduled user notification of an alarm record.
    virtual void removeScheduledNotification(km::ostore::ManagedObject *record) = 0;
    // Resets every alarm notification (the records' schedule changed wholesale).
    virtual void alarmsNeedReset() = 0;
};

} // namespace km::store
