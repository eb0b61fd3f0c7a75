// Change notices of the system stores: the time of the change recorded, bursts folded into one
// delayed update on the main thread, the calendar mirror reconciled, views told; and the throttled
// refresh of the system sources.
#include "eventkit/EventKitController.h"

#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStore.h"

void EventKitController::receivedEKUpdateNotification(const km::Notification &notification)
{
    KM_LOG_VERBOSE(QStringLiteral("EventKit Refresh Notification (Events): %1").arg(notification.name));
    m_timeOfLastEKEventStoreChange = km::Date::now().seconds();
    if ((m_useTimerForUpdate.load() || m_updateCacheRunFirstTimeForEvents.load()) && m_setupRefreshNotification.load())
        _startDelayedEKCacheUpdate(notification.name);
}

void EventKitController::receivedEKReminderUpdateNotification(const km::Notification &notification)
{
    KM_LOG_VERBOSE(QStringLiteral("EventKit Refresh Notification (Reminders): %1").arg(notification.name));
    m_timeOfLastEKReminderStoreChange = km::Date::now().seconds();
    if ((m_useTimerForUpdateReminders.load() || m_updateCacheRunFirstTimeForReminders.load()) &&
        m_setupRefreshNotificationReminder.load())
        _startDelayedEKReminderCacheUpdate(notification.name);
}

void EventKitController::_startDelayedEKCacheUpdate(const QString &sender)
{
    if (passedToMainQueue(&EventKitController::_startDelayedEKCacheUpdate, sender))
        return;
    if (!enabledEvents())
        return;
    if (m_updateTimer) {
        KM_LOG_VERBOSE(QStringLiteral("_startDelayedEKCacheUpdate called - but updateTime is already set.  Ignoring call."));
        return;
    }
    const double elapsed = km::Date::now().seconds() - m_lastEKFetchTime.load();
    if (sender.isEmpty() || sender == QLatin1String("Timer"))
        KM_LOG_VERBOSE(QStringLiteral("_startDelayedEKCacheUpdate called.  Time since last fetch: %1.   Timer").arg(elapsed));
    else
        KM_LOG_VERBOSE(QStringLiteral("_startDelayedEKCacheUpdate called.  Time since last fetch: %1.   Notification: %2")
                           .arg(elapsed)
                           .arg(sender));
    if (elapsed <= kMinimumSecondsSinceLastFetch)
        return;
    if (cacheIsBeingUpdated()) {
        m_updateCacheOnFinishOfCacheUpdateForEvents = true;
        return;
    }
    scheduleUpdate(m_useTimerForUpdate.load() ? m_updateTimerDelay.load() : 0.0, sender);
}

void EventKitController::scheduleUpdate(double delay, const QString &sender)
{
    auto self = m_self;
    auto run = [self, sender] {
        if (EventKitController *c = self->load())
            c->updateEKCacheData(sender);
    };
    if (delay > 0)
        m_updateTimer = km::MainQueue::after(delay, std::move(run));
    else
        km::MainQueue::async(std::move(run));
}

void EventKitController::startCacheUpdate()
{
    KM_LOG_VERBOSE(QStringLiteral("Call made to manually kick off EK Cache update"));
    _startDelayedEKCacheUpdate(QString());
}

void EventKitController::updateEKCacheData(const QString &sender)
{
    m_updateTimer.reset();
    m_useTimerForUpdate = true;
    m_updateCacheRunFirstTimeForEvents = true;
    m_updateCacheOnFinishOfCacheUpdateForEvents = false;
    if (queueContainsPendingEKEventCacheUpdateOperations()) {
        KM_LOG_VERBOSE(QStringLiteral("%1 already has a pending update operation.  No need to schedule another one.")
                           .arg(QString::fromLatin1(__func__)));
        return;
    }
    if (KMCalCalendarStore::persistentStoreIsOpen()) {
        KM_LOG_VERBOSE(QStringLiteral("Posting KMEventKitUpdateNotification"));
        _updateEKCalendarCacheUsingStore(KMCalCalendarStore::defaultCalendarStore());
        sendEKUpdateNotification();
        return;
    }
    KM_LOG_WARN(QStringLiteral("Call made to updateEKCacheData but the Persistent Store is closed.  Will try again in 5 seconds."));
    auto self = m_self;
    km::MainQueue::after(m_retryDelay.load(), [self, sender] {
        if (EventKitController *c = self->load())
            c->updateEKCacheData(sender);
    });
}

bool EventKitController::cacheIsBeingUpdated() const
{
    return m_isResettingCache.load() || (enabledEvents() && queueContainsActiveOrPendingEKEventCacheUpdateOperations());
}

void EventKitController::refreshSourcesIfNecessary()
{
    const bool events = enabledEvents();
    const bool reminders = enabledReminders();
    if ((!events && !reminders) || !KMCalCalendarStore::persistentStoreIsOpen())
        return;
    const double now = km::Date::now().seconds();
    const auto refresh = [now](double &last, km::syscal::EKEventStore &store, const QString &line) {
        if (last != 0 && now - last <= kSourceRefreshInterval)
            return;
        KM_LOG_VERBOSE(line);
        last = now;
        store.refreshSourcesIfNecessary();
    };
    if (events)
        refresh(m_lastEventsSourceRefresh, *m_eventKitStore, QStringLiteral("EventKit: Refreshing Sources (events)"));
    if (reminders)
        refresh(m_lastRemindersSourceRefresh, *m_eventKitReminderStore,
                QStringLiteral("EventKit: Refreshing Sources (reminders)"));
}
