// The step machine of SyncOperation: start, steps, repeats, watchdog, cancel and the end.
#include "sync/SyncOperation.h"

#include "link/KMDistributedController.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/OperationQueue.h"
#include "platform/systemevents/IdleInhibitor.h"
#include "platform/systemevents/SleepWake.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncTimer.h"

#include <QDateTime>
#include <QTimeZone>
#include <cxxabi.h>
#include <QUrl>
#include <atomic>
#include <utility>

namespace {

// Atomic because a test may replace the delay on one thread while an ending operation reads it on
// another.
std::atomic<double> g_endSignalDelay{SyncOperation::kEndSignalDelay};

void logSync(const QString &line) { KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask, line); }

// Time-outs run here, not on the timer thread: ending an operation waits for the store.
km::OperationQueue &watchdogQueue()
{
    // Never deleted, so a timer that fires while the program exits still finds a live queue.
    static auto *queue = new km::OperationQueue(QStringLiteral("SyncWatchdogQueue"));
    return *queue;
}

// The program's own types are tested first, because QVariant::toString() gives an empty string for
// a type it cannot convert. Dates lose their fraction of a second and are printed in UTC: a unix
// time of 0.9 becomes 1970-01-01T00:00:00Z.
QString describe(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<km::ostore::ObjectID>())
        return v.value<km::ostore::ObjectID>().uriString();
    if (v.userType() == qMetaTypeId<km::Date>())
        return QDateTime::fromSecsSinceEpoch(qint64(v.value<km::Date>().unixTime()), Qt::UTC)
            .toString(Qt::ISODate);
    if (v.userType() == QMetaType::QStringList)
        return QLatin1Char('(') + v.toStringList().join(QStringLiteral(", ")) + QLatin1Char(')');
    return v.toString();
}

// Entries come out in key order, as QMap keeps them: a=1 and b=2 give "{a = 1; b = 2}", and an
// empty map gives "{}".
QString describe(const QVariantMap &map)
{
    QStringList parts;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        parts << QStringLiteral("%1 = %2").arg(it.key(), describe(it.value()));
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

} // namespace

// typeid(*this) yields the dynamic type, so a subclass logs its own name. If demangling fails, the
// mangled name is used.
QString SyncOperation::className() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && name ? name : mangled);
    // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
    // the null of a failed call.
    std::free(name);
    return out;
}

void SyncOperation::setEndSignalDelayForTesting(double seconds) { g_endSignalDelay = seconds; }

// ---- start ----

void SyncOperation::main()
{
    // A queue never starts an operation that was cancelled: its end ran at the cancel.
    signalStartOperation();
    logSync(QStringLiteral("******************** %1 ********************").arg(className()));
    const QVariantMap secure = secureSyncAccountDictionary();
    if (secure.isEmpty())
        logSync(QStringLiteral("[SyncOperation start]  %1 sync operation starting").arg(syncOperationType()));
    else
        logSync(QStringLiteral("[SyncOperation start]  %1 sync operation starting for account: %2")
                    .arg(syncOperationType(), describe(secure)));
    startNextSyncStep();
}

// Registers for the notifications that cancel the sync, then announces the start on the main
// queue. Testing m_ended and storing the tokens under one lock means an end on another thread
// either stops the registration or finds the tokens to remove.
void SyncOperation::signalStartOperation()
{
    // The observers hold the operation weakly, so being registered does not keep it alive.
    std::weak_ptr<SyncOperation> weak = self();
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return;
        auto &center = km::NotificationCenter::defaultCenter();
        auto terminate = [weak](const km::Notification &) {
            if (auto op = weak.lock())
                op->handleTerminate();
        };
        // Going to sleep is handled exactly like termination: the sync is cancelled, not paused.
        m_observers << center.observe(kApplicationWillTerminateNotification, nullptr, terminate)
                    << center.observe(km::sysevents::SleepWake::kWillSleepNotification, nullptr, terminate)
                    << center.observe(DatabaseWillCloseNotification, nullptr, [weak](const km::Notification &) {
                           if (auto op = weak.lock())
                               op->handleDatabaseWillClose();
                       });
    }
    const bool actual = syncOperationPerformsActualSync();
    const QUrl uri = accountObjectURI();
    auto keep = self();
    km::MainQueue::async([keep, actual, uri] {
        // signalEnd sets this flag, also on the main queue, so it needs no lock. If the end ran
        // first, an inhibitor taken now would have nothing left to release it.
        if (!keep->m_idleInhibitorReleased) {
            km::Error error;
            keep->m_idleInhibitor = km::sysevents::IdleInhibitor::take(kIdleInhibitorReason, &error);
            // A failure here is only logged; the sync goes on without the inhibitor.
            if (error)
                KM_LOG_WARN(QStringLiteral("[SyncOperation signalStartOperation]  The idle inhibitor could not be "
                                           "taken: %1")
                                .arg(error.toString()));
        }
        if (!actual)
            return;
        km::NotificationCenter::defaultCenter().post(kSyncStatusStartedNotification, keep.get(),
                                                     {{kObjectURIKey, uri}});
        const QString text = uri.toString();
        keep->sendToMainApplication(false, [text](AlmanderMainXPCProtocol &main) {
            main.xpc_syncStartedNotificationWithSyncObjectURI(text);
        });
    });
}

// Without a shared controller the message is dropped silently.
void SyncOperation::sendToMainApplication(bool launch, const std::function<void(AlmanderMainXPCProtocol &)> &message)
{
    if (KMDistributedController *link = KMDistributedController::sharedInstance())
        link->sendDistributedNotificationXpcClosure(launch, message);
}

// ---- steps ----

void SyncOperation::startNextSyncStep()
{
    // The lock is held while a step is chosen, but released before each call of
    // syncOperationDidComplete, which takes it itself.
    std::unique_lock lock(m_lock);
    const QString title = m_syncAccountDictionary.value(QStringLiteral("title")).toString();
    if (m_syncSteps.isEmpty()) {
        lock.unlock();
        KM_LOG_WARN(QStringLiteral("[SyncOperation startNextSyncStep]  WARNING: No sync steps defined for account: %1")
                        .arg(title));
        syncOperationDidComplete();
        return;
    }
    // A type missing from a non-empty map gives an empty list, so the loop ends the operation on
    // its first pass.
    const QList<SyncStep> steps = m_syncSteps.value(m_syncOperationType);
    for (;;) {
        if (m_syncStepNumber >= steps.size()) {
            // Worked out before unlocking, so the error, cancel and end states are read together.
            // Old sync errors are deleted only after a real sync that reached its last step with
            // none of the three set.
            const bool succeeded = m_syncError.isNull() && m_actualSync && !isCancelled() && !m_ended;
            lock.unlock();
            if (succeeded)
                deleteSyncErrorsOnSuccessfulSync();
            syncOperationDidComplete();
            return;
        }
        const SyncStep &step = steps.at(m_syncStepNumber);
        // After an error only final steps still run. With steps 0 to 3, where only 3 is final, an
        // error in step 1 skips step 2 and starts step 3.
        if (m_syncError && !step.isFinal) {
            logSync(QStringLiteral("[SyncOperation startNextSyncStep]  Account: %1, Skipping sync step %2: %3")
                        .arg(title)
                        .arg(m_syncStepNumber)
                        .arg(step.name));
            ++m_syncStepNumber;
            continue;
        }
        logSync(QStringLiteral("[SyncOperation startNextSyncStep]  Account: %1, Starting %2sync step %3 (iteration: "
                               "%4): %5  ****")
                    .arg(title, step.isFinal ? QStringLiteral("final ") : QString())
                    .arg(m_syncStepNumber)
                    .arg(m_syncStepIteration)
                    .arg(step.name));
        // Both are reset for each iteration too, so a step that wants another round must ask again
        // every time, and nothing left in the dictionary carries over.
        m_stepDictionary = {};
        m_repeatSyncStep = false;
        // A cancelled or ended operation starts nothing; its end is driven by cancel().
        if (isCancelled() || m_ended)
            return;
        // The watchdog starts before the step is queued, so time spent waiting on the sync queue
        // counts against the step's timeout.
        m_watchdogTimer = startStepWatchdog(step.timeout);
        // The block's strong reference keeps the operation alive until the step has been called. A
        // step with no invocation completes at once, so the machine does not stall on it.
        syncQueue().async([keep = self(), invocation = step.invocation] {
            if (invocation)
                invocation();
            else
                keep->syncStepDidComplete();
        });
        return;
    }
}

// A timeout below 1 means the default. The timer holds the operation weakly, while the queued
// block holds it strongly until the time-out has been handled.
std::shared_ptr<SyncTimer> SyncOperation::startStepWatchdog(int timeout)
{
    std::weak_ptr<SyncOperation> weak = self();
    return SyncTimer::initWithTimeoutCompletionBlock(timeout < 1 ? kDefaultStepTimeout : timeout, [weak] {
        if (auto op = weak.lock())
            watchdogQueue().addOperation([op] { op->syncStepTimedOut(); });
    });
}

// Gives the running step its full timeout again, counted from now: with a timeout of 60, a restart
// after 50 seconds moves the expiry to 110. It does nothing between steps, once the timer is no
// longer valid, or after the end.
void SyncOperation::restartStepWatchdog()
{
    std::shared_ptr<SyncTimer> previous;
    {
        std::lock_guard lock(m_lock);
        if (!m_watchdogTimer || !m_watchdogTimer->isValid() || m_ended)
            return;
        const QList<SyncStep> steps = m_syncSteps.value(m_syncOperationType);
        if (m_syncStepNumber >= steps.size())
            return;
        previous = std::exchange(m_watchdogTimer, startStepWatchdog(steps.at(m_syncStepNumber).timeout));
    }
    // Outside the lock: a fire racing it may take the lock (see SyncTimer::invalidate).
    previous->invalidate();
}

void SyncOperation::syncStepDidComplete()
{
    std::shared_ptr<SyncTimer> timer;
    {
        std::lock_guard lock(m_lock);
        // Moving the timer out leaves m_watchdogTimer null, so a late restartStepWatchdog finds
        // nothing to restart.
        timer = std::move(m_watchdogTimer);
        logSync(QStringLiteral("[SyncOperation syncStepDidComplete]  Account: %1, Completed sync step %2 (iteration: %3)")
                    .arg(m_syncAccountDictionary.value(QStringLiteral("title")).toString())
                    .arg(m_syncStepNumber)
                    .arg(m_syncStepIteration));
    }
    if (timer)
        timer->invalidate();
    // The rest runs on the sync queue, never on the caller's thread: the end may wait for the
    // store, which the main thread must never do.
    syncQueue().async([keep = self()] { keep->continueAfterStep(); });
}

void SyncOperation::continueAfterStep()
{
    {
        std::lock_guard lock(m_lock);
        // A step that outlived its operation changes nothing.
        if (m_ended)
            return;
        // An error overrides a requested repeat. Otherwise a failing final step, which errors do
        // not skip, would be started again.
        if (m_syncError)
            m_repeatSyncStep = false;
    }
    // cancel() may already have ended the operation or queued its end; calling the end again is
    // harmless, since only the first call passes the m_ended test.
    if (isCancelled()) {
        syncOperationDidComplete();
        return;
    }
    {
        std::lock_guard lock(m_lock);
        // For step 2 in iteration 1, a repeat leads to step 2, iteration 2; otherwise step 3
        // starts at iteration 1.
        if (m_repeatSyncStep) {
            ++m_syncStepIteration;
        } else {
            ++m_syncStepNumber;
            m_syncStepIteration = 1;
        }
    }
    startNextSyncStep();
}

void SyncOperation::syncStepTimedOut()
{
    // Reported before cancel(), because the end fills in SyncErrorCancelled only when no error is
    // set yet.
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
        KMLocalizedString(QStringLiteral("Sync Timed Out")), KMLocalizedString(QStringLiteral("Sync Timed Out Error")),
        km::sync::kSyncErrorDomain, km::sync::SyncErrorStepTimedOut, true, nullptr);
    // Read before cancel(), which sets the state itself and returns without ending anything when
    // it was already set.
    const bool wasCancelled = isCancelled();
    cancel();
    // Cancelled on the main thread, the end waits on the sync queue behind the step that overran:
    // it is ended here, so the one sync slot is freed.
    if (wasCancelled)
        syncOperationDidComplete();
}

// ---- cancel ----

void SyncOperation::cancel()
{
    {
        // Test and set happen under one lock, so of several racing callers only one goes on to
        // start the end.
        std::lock_guard lock(m_lock);
        if (isCancelled() || m_ended)
            return;
        km::Operation::cancel();
    }
    // The end may wait for the store, so the main thread hands it to the sync queue. On other
    // threads it runs in place, before cancel() returns.
    if (km::MainThreadWait::isMainThread())
        syncQueue().async([keep = self()] { keep->syncOperationDidComplete(); });
    else
        syncOperationDidComplete();
}

// Like cancel(), but the end is queued whatever the calling thread, so a notification handler
// never runs it itself.
void SyncOperation::cancelQueuingEnd()
{
    {
        std::lock_guard lock(m_lock);
        if (isCancelled() || m_ended)
            return;
        km::Operation::cancel();
    }
    syncQueue().async([keep = self()] { keep->syncOperationDidComplete(); });
}

void SyncOperation::handleTerminate()
{
    KM_LOG_WARN(QStringLiteral("[SyncOperation handleTerminate]  Cancelling sync operation"));
    cancelQueuingEnd();
}

void SyncOperation::handleDatabaseWillClose()
{
    KM_LOG_WARN(QStringLiteral("[SyncOperation handleDatabaseWillClose]  Cancelling sync operation"));
    cancelQueuingEnd();
}

// ---- the end ----

void SyncOperation::syncOperationDidComplete()
{
    QString type;
    km::Error error;
    std::optional<km::Date> lastFullSync;
    bool hasAccount = false;
    {
        std::lock_guard lock(m_lock);
        if (m_ended)
            return;
        // The last step, a cancel and a time-out can all arrive here; the first one sets the flag
        // and does the work. Later callers return at once, without waiting for that work to
        // finish.
        m_ended = true;
        // A cancel becomes the result only when no earlier error exists, so the first cause is
        // kept.
        if (isCancelled() && m_syncError.isNull()) {
            m_syncError = km::Error(km::sync::kSyncErrorDomain, km::sync::SyncErrorCancelled,
                                    {{QStringLiteral("error"), QStringLiteral("Sync operation cancelled")}});
            m_syncResults.insert(kSyncErrorKey, QVariant::fromValue(m_syncError));
        }
        if (auto it = m_syncAccountDictionary.constFind(QStringLiteral("objectID")); it != m_syncAccountDictionary.constEnd()) {
            m_syncResults.insert(kObjectIDKey, it.value());
            hasAccount = true;
        }
        type = m_syncOperationType;
        error = m_syncError;
    }
    lastFullSync = lastFullSyncDate();

    // The account's bookkeeping after a successful full sync (nothing else of the end writes).
    if (hasAccount && type == kFullTwoWay && error.isNull()) {
        // The block uses this function's locals by reference, so it must have run before the
        // function returns.
        runInStore(
            [&](KMCalCalendarStore *store) {
                if (KMSyncAccount *account = syncAccountWithStore(store)) {
                    // A missing date or the distant past counts as no date, and the current time
                    // is stored instead.
                    const km::Date date =
                        !lastFullSync || lastFullSync->isDistantPast() ? km::Date::now() : *lastFullSync;
                    logSync(QStringLiteral("[SyncOperation syncOperationDidComplete]  Setting lastFullSyncDate to %1")
                                .arg(describe(QVariant::fromValue(date))));
                    account->setValue(u"lastFullSyncDate", QVariant::fromValue(date));
                    account->setValue(u"firstTimeSync", false);
                    account->setValue(u"lastSyncUserName", account->username());
                }
                // A failed save is only logged; the results given to the delegate still show
                // success.
                if (km::Error saveError = store->saveChangesWaitingUntilMergeComplete())
                    KM_LOG_ERROR(QStringLiteral("[SyncOperation syncOperationDidComplete]  Saving the account failed: %1")
                                     .arg(saveError.toString()));
            },
            true);
    }

    // Told after the account's bookkeeping and before markFinished(), so the delegate runs while
    // the operation still counts as unfinished.
    if (std::shared_ptr<SyncOperationDelegate> target = delegate()) {
        const QVariantMap results = syncResults();
        logSync(QStringLiteral("[SyncOperation syncOperationDidComplete]: Notifying delegate: %1").arg(className()));
        target->syncOperationDidCompleteWithResults(results);
    }

    if (error)
        KM_LOG_ERROR(QStringLiteral("[SyncOperation syncOperationDidComplete]  Sync operation completed with error: %1")
                         .arg(error.toString()));
    else
        logSync(QStringLiteral("[SyncOperation syncOperationDidComplete]  Sync operation completed"));
    logSync(QStringLiteral("******************** end %1 ********************").arg(className()));

    // A sync without an error can still have gathered many alerts: each summary entry whose count
    // reaches kSummaryAlertCount shows the box.
    if (error.isNull()) {
        for (const QVariant &entry : syncErrorSummary())
            if (entry.toMap().value(QStringLiteral("count")).toInt() >= kSummaryAlertCount)
                showAlertBoxWithMessageTitle(KMLocalizedString(QStringLiteral("Sync Alerts Error")),
                                             KMLocalizedString(QStringLiteral("Sync Alerts")));
    }
    signalCompletedOperation();
}

void SyncOperation::signalCompletedOperation()
{
    QList<km::NotificationCenter::Token> observers;
    {
        std::lock_guard lock(m_lock);
        // The tokens are taken under the lock but removed outside it, because the handlers take
        // the same lock.
        observers = std::exchange(m_observers, {});
    }
    for (km::NotificationCenter::Token token : observers)
        km::NotificationCenter::defaultCenter().removeObserver(token);
    const bool actual = syncOperationPerformsActualSync();
    auto keep = self();
    // The block keeps the operation alive through the delay. markFinished() does not wait for it,
    // so the operation is finished before its end is signalled.
    km::MainQueue::after(g_endSignalDelay.load(), [keep, actual] { keep->signalEnd(actual); });
    markFinished();
}

void SyncOperation::signalEnd(bool actualSync)
{
    // Set even if no inhibitor was taken, so a start block that runs later on the main queue
    // leaves it alone.
    m_idleInhibitorReleased = true;
    m_idleInhibitor.release();
    if (!actualSync)
        return;
    sendToMainApplication(false, [](AlmanderMainXPCProtocol &main) { main.xpc_syncEndedNotification(); });
    km::NotificationCenter::defaultCenter().post(KMSyncStatusEndedNotification, this);
}
