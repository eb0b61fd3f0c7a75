// One update of the reminder-backed tasks from the system reminders: the reminder-list mirrors
// refreshed, the open reminders and those completed since the last run fetched, tasks updated,
// inserted and deleted by two sorted passes, and the changes of each fetch saved together. Runs on
// the system-calendar queue; the passes run on the default store's background queue. Cancellation
// is polled between steps and after every item; a cancelled update saves nothing of its passes.
#pragma once

#include "platform/base/Operation.h"

#include <QString>

namespace km::syscal {
class EKEventStore;
}

class UpdateEKReminderCache : public km::Operation {
public:
    // How long each fetch is waited for, in seconds.
    static constexpr double kFetchWaitSeconds = 30.0;

    UpdateEKReminderCache();

    // The reminder store of the controller (which outlives its queue and so this operation).
    km::syscal::EKEventStore *eventKitReminderStore() const { return m_eventKitReminderStore; }
    void setEventKitReminderStore(km::syscal::EKEventStore *store) { m_eventKitReminderStore = store; }

    void updateEKReminderCacheData();

protected:
    void main() override;
    void _registerBackgroundTask() {}
    void _endBackgroundTask() {}

private:
    km::syscal::EKEventStore *m_eventKitReminderStore = nullptr;
};
