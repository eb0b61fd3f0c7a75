// Scheduling of reminder cache updates: queued now or after the coalescing delay, at most one
// waiting, rerun after a running one, retried while the database is closed, and the reset that
// rebuilds the reminder mirrors.
#include "eventkit/EventKitController.h"
#include "platform/syscalendar/VdirTree.h"

#include "eventkit/UpdateEKReminderCache.h"
#include "model/KMCalCalendar.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

#include <QElapsedTimer>
#include <chrono>
#include <future>

namespace {

// The reminder updates of the queue that are not finished and not cancelled; running ones only
// when asked.
bool queueHoldsReminderUpdate(const km::OperationQueue &queue, bool countRunning)
{
    // Operations of other types fail the cast and are passed over. Cancelled updates do not count
    // even while the queue still lists them, so a fresh update can be queued right after a cancel.
    // With one update running and none waiting, the answer is false for countRunning false and
    // true for countRunning true.
    for (const std::shared_ptr<km::Operation> &op : queue.operations()) {
        if (!dynamic_cast<UpdateEKReminderCache *>(op.get()) || op->isFinished() || op->isCancelled())
            continue;
        if (countRunning || !op->isExecuting())
            return true;
    }
    return false;
}

bool holdsAny(KMCalCalendarStore *store, const KMFetchRequest &request)
{
    // kNotFound is a marker, not a number of rows, so it is ruled out along with zero. A count
    // that ends that way reads as "holds nothing".
    const qint64 count = KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &request);
    return count > 0 && count != KMCalCalendarStoreFetching::kNotFound;
}

} // namespace

// Queues one update of the reminder mirrors, or does nothing when one is already waiting. It has
// three early ways out: an update already waiting, a closed database (tries again later) and
// suspended updates (the call is dropped). The retry timer, the coalescing timer and the
// completion block below all come back through here, so each of them passes the same checks.
void EventKitController::updateEKReminderCacheData(const QString &sender)
{
    {
        // A timer that is still pending is left to fire; its update then finds this one waiting.
        std::lock_guard lock(m_reminderTimerLock);
        m_updateTimerReminder.reset();
    }
    m_useTimerForUpdateReminders = true;
    m_updateCacheRunFirstTimeForReminders = true;
    // The rerun request is cleared before the new update is queued, because that update serves it.
    // A notice that arrives while the update runs sets it again, and the completion block then
    // acts on it. If it stayed set, every finished update would queue another one.
    m_updateCacheOnFinishOfCacheUpdateForReminders = false;
    m_delayNextEKReminderUpdate = false;
    // Just waiting updates count here, not a running one, which may already have read past the
    // latest change. So the queue can hold one running and one waiting update, and further calls
    // add nothing.
    if (queueContainsPendingEKReminderCacheUpdateOperations()) {
        KM_LOG_VERBOSE(QStringLiteral("%1 already has a pending update operation.  No need to schedule another one.")
                           .arg(QString::fromLatin1(__func__)));
        return;
    }
    // The blocks below may run after the controller is gone. They copy this shared handle instead
    // of using `this`, and do nothing when load() gives null. New blocks that outlive the call
    // should do the same.
    auto self = m_self;
    if (!KMCalCalendarStore::persistentStoreIsOpen()) {
        KM_LOG_WARN(QStringLiteral(
            "Call made to updateEKReminderCacheData but the Persistent Store is closed.  Will try again in 5 seconds."));
        // The retry runs the whole method again with the same sender, so it repeats for as long as
        // the database stays closed. The flags above are set afresh on each attempt.
        km::MainQueue::after(m_retryDelay.load(), [self, sender] {
            if (EventKitController *c = self->load())
                c->updateEKReminderCacheData(sender);
        });
        return;
    }
    // Unlike the closed database, this case schedules no retry and leaves no rerun request.
    // Whoever lifts the suspension has to ask for an update if one is wanted.
    if (m_suspendEKCacheUpdates.load()) {
        KM_LOG_WARN(QStringLiteral("Skipping call to updateEKReminderCacheData - updates are currently suspended"));
        return;
    }
    // The time is taken when the update is queued, not when it ends.
    // _startDelayedEKReminderCacheUpdate and cacheUpdateForBackgroundFetchWithTimeout measure
    // their minimum gap from this moment. Calls that returned above leave it unchanged.
    m_lastEKFetchTimeReminder = km::Date::now().seconds();
    KM_LOG_VERBOSE(QStringLiteral("EK DEBUG:  Queueing EK Reminder Update Operation"));
    // The check runs on the main queue while the update runs on m_mainEventKitQueue. The
    // dependency set below joins the two, so the update does not start before the built-in
    // reminder calendar has been looked up and, if new, saved.
    const std::shared_ptr<km::BlockOperation> calendarCheck = km::BlockOperation::create([self] {
        if (EventKitController *c = self->load())
            c->ensureBuiltInReminderCalendarExists();
    });
    km::OperationQueue::mainQueue().addOperation(calendarCheck);

    auto update = std::make_shared<UpdateEKReminderCache>();
    update->setEventKitReminderStore(m_eventKitReminderStore.get());
    update->addDependency(calendarCheck);
    // The block is set before the operation is queued, so even an update that ends at once runs
    // it. It first serves a rerun request made during the run, unless another update is already
    // waiting to do so, and then passes the repair of stranded tasks to the main queue.
    update->setCompletionBlock([self] {
        EventKitController *c = self->load();
        if (c && c->m_updateCacheOnFinishOfCacheUpdateForReminders.load() &&
            !c->queueContainsPendingEKReminderCacheUpdateOperations())
            c->updateEKReminderCacheData(QString());
        // Once per run, after the lists are mirrored: tasks an earlier run left without a file.
        km::MainQueue::async([self] {
            EventKitController *controller = self->load();
            // The exchange has to stay last in this chain. It uses up the one repair of the run,
            // and it is reached only when the database is open, reminders are on and access is
            // granted. An update that ends before access is granted thus leaves the repair to a
            // later one.
            if (!controller || !KMCalCalendarStore::persistentStoreIsOpen() || !controller->enabledReminders() ||
                controller->ekAuthorizationStatusReminder() != km::syscal::EKAuthorizationStatusAuthorized ||
                controller->m_strandedTasksRepaired.exchange(true))
                return;
            controller->repairStrandedTasksUsingStore(KMCalCalendarStore::defaultCalendarStore());
        });
    });
    // Counts updates that reach the queue, not calls: the early returns above do not touch it.
    ++m_reminderCacheUpdatesQueued;
    m_mainEventKitQueue->addOperation(update);
}

// The entry for change notices and manual requests. It decides between updating at once, starting
// the coalescing timer, asking a running update for a rerun, and ignoring the call because the
// last fetch is too recent.
void EventKitController::_startDelayedEKReminderCacheUpdate(const QString &sender)
{
    // Timers and the pending timer handle belong to the main thread.
    if (passedToMainQueue(&EventKitController::_startDelayedEKReminderCacheUpdate, sender))
        return;
    if (!enabledReminders()) {
        KM_LOG_VERBOSE(QStringLiteral(
            "_startDelayedEKReminderCacheUpdate called but reminders are not enabled.  Ignoring call."));
        return;
    }
    // While no delay is asked for, the update is queued directly, without the gap check and
    // without a timer. updateEKReminderCacheData clears this flag, so a delay holds until the next
    // update is requested.
    if (!m_delayNextEKReminderUpdate.load()) {
        updateEKReminderCacheData(sender);
        return;
    }
    // A new call replaces the pending timer, which joins a burst of notices into one update. With
    // a delay of 10 seconds and calls at 0, 4 and 8 that all reach the timer below, the update is
    // asked for once, at 18.
    cancelReminderUpdateTimer();
    const double elapsed = km::Date::now().seconds() - m_lastEKFetchTimeReminder.load();
    if (sender.isEmpty() || sender == QLatin1String("Timer"))
        KM_LOG_VERBOSE(QStringLiteral("_startDelayedEKReminderCacheUpdate called.  Time since last fetch: %1.   Timer")
                           .arg(elapsed));
    else
        KM_LOG_VERBOSE(
            QStringLiteral("_startDelayedEKReminderCacheUpdate called.  Time since last fetch: %1.   Notification: %2")
                .arg(elapsed)
                .arg(sender));
    if (elapsed <= kMinimumSecondsSinceLastFetch)
        return;
    // No timer is started while an update runs or waits. The flag makes the completion block in
    // updateEKReminderCacheData ask for one more update, so a change that the running one missed
    // is still picked up.
    if (reminderCacheIsBeingUpdated()) {
        m_updateCacheOnFinishOfCacheUpdateForReminders = true;
        return;
    }
    auto self = m_self;
    km::CancellationToken timer = km::MainQueue::after(m_updateTimerDelay.load(), [self, sender] {
        if (EventKitController *c = self->load())
            c->updateEKReminderCacheData(sender);
    });
    // The lock covers just the storing of the handle. When the timer fires,
    // updateEKReminderCacheData drops the handle under the same lock, and
    // reminderUpdateTimerIsPending turns false.
    std::lock_guard lock(m_reminderTimerLock);
    m_updateTimerReminder = std::move(timer);
}

void EventKitController::cancelReminderUpdateTimer()
{
    // The handle is swapped out under the lock and cancelled after the lock is released, so
    // cancel() does not run with m_reminderTimerLock held. With no timer pending the swap yields
    // an empty optional and nothing happens.
    std::optional<km::CancellationToken> timer;
    {
        std::lock_guard lock(m_reminderTimerLock);
        timer.swap(m_updateTimerReminder);
    }
    if (timer)
        timer->cancel();
}

// Tells whether a coalescing timer is stored. The retry that waits for a closed database is not
// kept in this handle and so does not count.
bool EventKitController::reminderUpdateTimerIsPending() const
{
    std::lock_guard lock(m_reminderTimerLock);
    return m_updateTimerReminder.has_value();
}

void EventKitController::startEKReminderCacheUpdate()
{
    // Called on the link's thread: the delayed path and its timer run on the main thread.
    auto self = m_self;
    km::MainQueue::async([self] {
        if (EventKitController *c = self->load()) {
            KM_LOG_VERBOSE(QStringLiteral("Call made to manually kick off EK Reminder Cache update"));
            c->_startDelayedEKReminderCacheUpdate(QString());
        }
    });
}

// Cancels waiting and running reminder updates alike and leaves other operations of the queue
// alone. It does not wait for a running one to end; queueHoldsReminderUpdate ignores cancelled
// ones from here on.
void EventKitController::cancelEKReminderCacheDataUpdate()
{
    KM_LOG_VERBOSE(QStringLiteral("cancelEKReminderCacheDataUpdate"));
    for (const std::shared_ptr<km::Operation> &op : m_mainEventKitQueue->operations())
        if (dynamic_cast<UpdateEKReminderCache *>(op.get()))
            op->cancel();
}

bool EventKitController::reminderCacheIsBeingUpdated() const
{
    // A reset counts as an update even with reminders turned off, since
    // refreshEventKitReminderStore also runs then to clear stray rows. Queued updates count only
    // while reminders are on.
    return m_isResettingCacheReminders.load() ||
           (enabledReminders() && queueContainsActiveOrPendingEKReminderCacheUpdateOperations());
}

bool EventKitController::queueContainsPendingEKReminderCacheUpdateOperations() const
{
    return queueHoldsReminderUpdate(*m_mainEventKitQueue, false);
}

bool EventKitController::queueContainsActiveOrPendingEKReminderCacheUpdateOperations() const
{
    return queueHoldsReminderUpdate(*m_mainEventKitQueue, true);
}

void EventKitController::refreshEventKitReminderStore()
{
    // The exchange both tests and sets the flag, so of two calls at the same time one goes on and
    // the other returns. The flag is handed to queueMirrorReset by member pointer and is not
    // cleared in this method.
    if (m_isResettingCacheReminders.exchange(true))
        return;
    KM_LOG_VERBOSE(QStringLiteral("EventKitController refreshEventKitReminderStore"));
    // Updates that are queued go first, so that they do not refill the mirrors the reset is about
    // to empty. The rebuild is asked for at the end of the last step, after the rows are removed.
    cancelEKReminderCacheDataUpdate();
    queueMirrorReset(
        &EventKitController::m_isResettingCacheReminders, QStringLiteral("ekReminderRefreshEventKitStore"),
        [](EventKitController &controller) { controller.resetProjectDictionaryCache(); },
        [](EventKitController &controller, KMCalCalendarStore *store) {
            RemoveAllCacheObjectsInKMCacheForEntityTypeStore(kRemindersBit, store, &controller);
            // The rebuild hands itself to the main queue.
            if (controller.enabledReminders())
                controller._startDelayedEKReminderCacheUpdate(QString());
        });
}

// Blocks the calling thread until the EventKit queue is clear or the timeout has passed, whichever
// comes first. It returns nothing, so the caller cannot tell the two apart.
void EventKitController::cacheUpdateForBackgroundFetchWithTimeout(double timeout)
{
    QElapsedTimer started;
    started.start();
    // An update waits for its calendar check, which runs on the main queue. If the main thread is
    // the one blocked here, the check cannot start, and the wait lasts the full timeout.
    if (km::MainQueue::isCurrent())
        KM_LOG_ERROR(QStringLiteral("EventKitController cacheUpdateForBackgroundFetchWithTimeout is being called on "
                                    "the main thread!  This process will time out."));
    if (enabledReminders()) {
        const double elapsed = km::Date::now().seconds() - m_lastEKFetchTimeReminder.load();
        KM_LOG_VERBOSE(QStringLiteral("%1 called.  Time since last fetch: %2.   Timer")
                           .arg(QString::fromLatin1(__func__))
                           .arg(elapsed));
        // The same minimum gap as for the delayed path, but with no timer, because the caller is
        // already waiting. If no update is queued, the wait below still covers work that others
        // have put in the queue.
        if (elapsed > kMinimumSecondsSinceLastFetch && !reminderCacheIsBeingUpdated())
            updateEKReminderCacheData(QString());
    }
    // The promise is shared because the block may run after the wait has timed out and this method
    // has returned. The block's copy keeps it alive until then.
    auto drained = std::make_shared<std::promise<void>>();
    std::future<void> done = drained->get_future();
    performBlockWhenMainEventKitQueueIsClear([drained] { drained->set_value(); });
    // A negative timeout is raised to 0, which makes this a mere check without waiting.
    done.wait_for(std::chrono::duration<double>(std::max(0.0, timeout)));
    // elapsed() gives milliseconds: 1500 becomes 1.5 and is logged, while 1000 becomes exactly 1.0
    // and is not.
    const double seconds = started.elapsed() / 1000.0;
    if (seconds > 1.0)
        KM_LOG_VERBOSE(QStringLiteral("TIME:  %1 took %2 seconds").arg(QString::fromLatin1(__func__)).arg(seconds));
    KM_LOG_VERBOSE(QStringLiteral("cacheUpdateForBackgroundFetchWithTimeout Done"));
}

void EventKitController::ensureBuiltInReminderCalendarExists()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || !KMCalCalendarStore::persistentStoreIsOpen())
        return;
    KMCalCalendar *calendar = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store);
    // A temporary ID marks a calendar that has just been made and not yet saved. One that was
    // already in the database has a permanent ID, and the method ends here without a save.
    if (!calendar || !calendar->objectID().isTemporary())
        return;
    if (const km::Error error = store->saveChanges())
        KM_LOG_ERROR(QStringLiteral("Saving the built-in reminder calendar failed: %1").arg(error.toString()));
}

bool EventKitController::_databaseContainsCachedReminders()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // With the database closed the answer is false, which then means "cannot tell" rather than "no
    // rows". The clean-up below does nothing in that case.
    if (!store || !KMCalCalendarStore::persistentStoreIsOpen())
        return false;
    return holdsAny(store, KMFetchRequest(KMProjectEK::kEntityName)) ||
           holdsAny(store, KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders());
}

void EventKitController::_cleanUpStrayCachedReminderDataIfEventKitSupportIsTurnedOff()
{
    // With reminders on, cached rows are expected, so the database is not even asked. The test on
    // the left spares the two counts.
    if (enabledReminders() || !_databaseContainsCachedReminders())
        return;
    KM_LOG_WARN(QStringLiteral("Found stray Reminders or projects while Reminders support is turned off. Cleaning up."));
    // Since reminders are off here, the reset removes the rows and its last step does not start a
    // rebuild.
    refreshEventKitReminderStore();
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    using Defaults = KMCalCalendarStoreDefaultCalendars;
    // A default task calendar that points at the reminder lists would have no target once they are
    // cleared. Any other choice of the user is left as it is.
    if (defaults->URLForKey(Defaults::kDefaultTaskCalendarKey).toString() == Defaults::kRemindersURI)
        defaults->removeObjectForKey(Defaults::kDefaultTaskCalendarKey);
}

void EventKitController::finishQueuedWorkBeforeQuit()
{
    // Suspending comes first: a rerun from a completion block, or a retry that fires during the
    // shutdown, then ends at the suspension check instead of queueing new work behind the wait.
    setSuspendEKCacheUpdates(true);
    cancelReminderUpdateTimer();
    if (m_updateTimer) {
        m_updateTimer->cancel();
        m_updateTimer.reset();
    }
    m_mainEventKitQueue->waitUntilAllOperationsAreFinished();
    // The folders' own threads post notices and write their index: they end before the process does.
    km::syscal::VdirTree::finishBackgroundWork();
}
