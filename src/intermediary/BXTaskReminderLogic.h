// What a task snapshot asks of the system-reminder half of the task business logic: dates, icon
// and colour of a reminder. The reminder bridge registers the implementation; without one a
// snapshot read from a reminder carries only the reminder's own completion state.
#pragma once

#include "model/TaskBusinessLogicProtocol.h"

#include <QStringList>
#include <QVariantMap>

namespace km::syscal {
class EKReminder;
}

class BXTaskReminderLogic {
public:
    virtual ~BXTaskReminderLogic() = default;
    virtual QString safeExternalCalendarIdentifier(const km::syscal::EKReminder &r) = 0;
    virtual void setStartDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &r) = 0;
    virtual void setDueDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &r) = 0;
    virtual QVariantMap extraDictionaryValuesForKeysFromEkReminder(const QStringList &keys,
                                                                  const km::syscal::EKReminder &r) = 0;

    // Not owned; null clears.
    static void setRegistered(BXTaskReminderLogic *logic);
    static BXTaskReminderLogic *registered();
};
