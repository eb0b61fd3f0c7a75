// One update of the reminder-backed tasks from the system reminders: the reminder-list mirrors
// refreshed, the open reminders and those completed since the last run fetched, tasks updated,
// inserted and deleted by two sorted passes, and the changes of each fetch saved together. Runs on
// the system-calendar queue; the passes run on the default store's background queue. Cancellation
// is polled between steps and after every item; a cancelled update saves nothing of its passes.
//
// A fetch answers on a thread of its own and may answer after its wait gave up: the late pass
// still runs. An operation owned by a shared_ptr (as every queued one is) keeps itself alive for
// it; one owned otherwise must outlive its fetches.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Operation.h"
#include "platform/syscalendar/EKReminder.h"

#include <QList>
#include <QString>
#include <functional>
#include <semaphore>

class KMCalCalendarStore;
class KMCalTask;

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

    // For tests: runs on the store's queue after each cached task of the first pass, with the
    // pass's store and the task (deleted ones included).
    using CachedTaskHook = std::function<void(KMCalCalendarStore *store, KMCalTask *task)>;
    void setAfterCachedTaskForTesting(CachedTaskHook hook) { m_afterCachedTask = std::move(hook); }

protected:
    void main() override;
    void _registerBackgroundTask() {}
    void _endBackgroundTask() {}

private:
    struct PassCounts;

    // The two passes of one fetch's reminders on the background store, then their one save (or
    // the rollback of a cancelled update); signals the semaphore when done.
    void _updateEKCacheDataWithReminders(const QList<km::syscal::EKReminderPtr> &reminders);
    void _runPasses(KMCalCalendarStore *store, const QList<km::syscal::EKReminderPtr> &reminders, km::Date arrival,
                    PassCounts &counts);
    // Logs the failure, drops the store's queued system writes and asks for a full reminder refresh.
    static void _handleFailure(KMCalCalendarStore *store, const QString &what, const QString &details);
    // Waits for one signal, at most kFetchWaitSeconds (on the main thread it keeps serving hops).
    void waitForFetch();

    km::syscal::EKEventStore *m_eventKitReminderStore = nullptr;
    km::Date m_startTime;
    std::counting_semaphore<> m_fetchDone{0};
    CachedTaskHook m_afterCachedTask;
};
