// The reminder half of the task business logic for task snapshots read straight from a reminder:
// the date rules and the icon and colour kept beside the reminder, as the task rows have them.
#pragma once

#include "intermediary/BXTaskReminderLogic.h"

class BXTaskReminderLogicEK final : public BXTaskReminderLogic {
public:
    QString safeExternalCalendarIdentifier(const km::syscal::EKReminder &r) override;
    void setStartDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &r) override;
    void setDueDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &r) override;
    QVariantMap extraDictionaryValuesForKeysFromEkReminder(const QStringList &keys, const km::syscal::EKReminder &r) override;

    static BXTaskReminderLogicEK &shared();
};
