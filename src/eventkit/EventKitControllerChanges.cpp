// Change notices of the system stores: the time of the change recorded, bursts folded into one
// delayed update on the main thread, the calendar mirror reconciled, the event rows of the cached
// window brought up to date with the files, views told; and the throttled refresh of the system
// sources.
#include "eventkit/EventKitController.h"

#include "eventkit/CacheEKEventsOperation.h"
#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/KMCalEventEK.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/syscalendar/EKEventStore.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"

#include <QHash>
#include <algorithm>

// The time of the change is noted first and for every notice, also for those that start no update
// because a flag below is off.
void EventKitController::receivedEKUpdateNotification(const km::Notification &notification)
{
    KM_LOG_VERBOSE(QStringLiteral("EventKit Refresh Notification (Events): %1").arg(notification.name));
    m_timeOfLastEKEventStoreChange = km::Date::now().seconds();
    // Either of the first two flags is enough, but the setup flag has to be on as well.
    // updateEKCacheData turns both of the first two on, so after its first run the setup flag
    // decides as long as nothing clears them.
    if ((m_useTimerForUpdate.load() || m_updateCacheRunFirstTimeForEvents.load()) && m_setupRefreshNotification.load())
        _startDelayedEKCacheUpdate(notification.name);
}

// The reminder twin of receivedEKUpdateNotification. It has its own time and its own three flags,
// so one side can follow its store while the other is switched off.
void EventKitController::receivedEKReminderUpdateNotification(const km::Notification &notification)
{
    KM_LOG_VERBOSE(QStringLiteral("EventKit Refresh Notification (Reminders): %1").arg(notification.name));
    m_timeOfLastEKReminderStoreChange = km::Date::now().seconds();
    if ((m_useTimerForUpdateReminders.load() || m_updateCacheRunFirstTimeForReminders.load()) &&
        m_setupRefreshNotificationReminder.load())
        _startDelayedEKReminderCacheUpdate(notification.name);
}

// Each check below can end the call, and only a call that passes them all schedules an update. A
// caller therefore can't count on an update having been set.
void EventKitController::_startDelayedEKCacheUpdate(const QString &sender)
{
    // A true result means the call was handed on to the main queue, so this one ends. The steps
    // below read m_updateTimer without a lock and have to stay on that one thread.
    if (passedToMainQueue(&EventKitController::_startDelayedEKCacheUpdate, sender))
        return;
    if (!enabledEvents())
        return;
    // This folds a burst into one update: the first notice sets the timer, and those that follow
    // are dropped until updateEKCacheData resets it. Three notices within one delay give one
    // update.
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
    // The limit itself still counts as too soon. Such a call sets neither a timer nor a flag.
    if (elapsed <= kMinimumSecondsSinceLastFetch)
        return;
    // An update that is running or queued is not doubled. The flag notes that one more is wanted
    // when it finishes, and updateEKCacheData clears it.
    if (cacheIsBeingUpdated()) {
        m_updateCacheOnFinishOfCacheUpdateForEvents = true;
        return;
    }
    scheduleUpdate(m_useTimerForUpdate.load() ? m_updateTimerDelay.load() : 0.0, sender);
}

// The block holds the shared handle m_self and not the controller, so a block that runs after the
// controller has gone finds null and does nothing.
void EventKitController::scheduleUpdate(double delay, const QString &sender)
{
    auto self = m_self;
    auto run = [self, sender] {
        if (EventKitController *c = self->load())
            c->updateEKCacheData(sender);
    };
    // Only the delayed way leaves something in m_updateTimer. With a delay of 0 it stays empty, so
    // the folding of later notices does not apply to an update started at once.
    if (delay > 0)
        m_updateTimer = km::MainQueue::after(delay, std::move(run));
    else
        km::MainQueue::async(std::move(run));
}

void EventKitController::startCacheUpdate()
{
    KM_LOG_VERBOSE(QStringLiteral("Call made to manually kick off EK Cache update"));
    // The empty sender only changes the wording of the log line. A manual start goes through the
    // same checks as a notice and may end without an update.
    _startDelayedEKCacheUpdate(QString());
}

void EventKitController::updateEKCacheData(const QString &sender)
{
    // The timer is let go before anything else, on every way out of this method. While it was
    // held, _startDelayedEKCacheUpdate would ignore all further notices.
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
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        // The calendars are reconciled first, then the event rows, and the notice is sent last, so
        // that whoever reads the store because of it finds the result of both steps.
        _updateEKCalendarCacheUsingStore(store);
        _refreshEKEventRowsInCachedWindowUsingStore(store);
        sendEKUpdateNotification();
        return;
    }
    KM_LOG_WARN(QStringLiteral("Call made to updateEKCacheData but the Persistent Store is closed.  Will try again in 5 seconds."));
    auto self = m_self;
    // The retry enters this method directly, past the checks of _startDelayedEKCacheUpdate, and
    // asks again after each delay until the store is open or the controller is gone.
    km::MainQueue::after(m_retryDelay.load(), [self, sender] {
        if (EventKitController *c = self->load())
            c->updateEKCacheData(sender);
    });
}

bool EventKitController::cacheIsBeingUpdated() const
{
    // A reset counts whether or not events are enabled, while operations in the queue count only
    // when they are.
    return m_isResettingCache.load() || (enabledEvents() && queueContainsActiveOrPendingEKEventCacheUpdateOperations());
}

void EventKitController::refreshSourcesIfNecessary()
{
    const bool events = enabledEvents();
    const bool reminders = enabledReminders();
    if ((!events && !reminders) || !KMCalCalendarStore::persistentStoreIsOpen())
        return;
    const double now = km::Date::now().seconds();
    // The time is taken by reference, so each side is throttled by its own. A time of 0 means no
    // refresh yet and lets the first one through. The new time is written before the store is
    // called.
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

// Rows are paired with events by identifier and start. Pairs are updated, events left over are
// inserted and rows left over are deleted, except that a row with unsaved changes is never
// touched.
void EventKitController::_refreshEKEventRowsInCachedWindowUsingStore(KMCalCalendarStore *store)
{
    // Both bounds must be set, since they are dereferenced, and distantPast in either one is
    // treated like a missing window. While the cache is being updated the rows are left to that
    // work.
    const auto min = minCacheDate(), max = maxCacheDate();
    if (!store || !enabledEvents() || cacheIsBeingUpdated() || !min || !max || *min == km::Date::distantPast()
        || *max == km::Date::distantPast() || !m_eventKitStore)
        return;
    km::ostore::Context *context = store->managedObjectContext();
    if (!context)
        return;
    std::optional<EKCalendarList> calendars = ekCalendarsFilter();
    // An empty filter is handed on as an unset one, just as if no filter had been made yet.
    if (calendars && calendars->isEmpty())
        calendars.reset();
    // The layer re-reads only the files whose inode, size or time changed.
    const QList<km::syscal::EKEventPtr> events = m_eventKitStore->eventsMatchingPredicate(
        m_eventKitStore->predicateForEventsWithStartDateEndDateCalendars(*min, *max, calendars));

    // Rows and events by identifier; the occurrences of one series share it and are told apart by
    // their start, then by their order.
    QHash<QString, QList<KMCalEventEK *>> rows;
    // The request has no predicate and is not limited to the window, so a row from outside it can
    // be reused or removed below as well.
    KMFetchRequest request(QStringLiteral("KMCalEventEK"));
    for (const km::ostore::ObjectRef<> &object : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request))
        if (auto *row = dynamic_cast<KMCalEventEK *>(object.get()); row && !row->isDeleted())
            rows[row->externalIdentifier()] << row;
    QHash<QString, QList<km::syscal::EKEventPtr>> byIdentifier;
    for (const km::syscal::EKEventPtr &event : events)
        byIdentifier[km::eventkit::safeExternalCalendarIdentifier(*event)] << event;

    // The earlier value is kept because a caller may have set the mark already. All the edits and
    // the save run with it on.
    const bool wasMarked = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(true);
    int updated = 0, inserted = 0, deleted = 0;
    // A row without a start counts as starting at second 0, so it sorts by that value and does not
    // break the comparison.
    const auto startOf = [](KMCalEventEK *row) { return row->startDate().value_or(km::Date(0)).seconds(); };
    for (auto it = byIdentifier.begin(); it != byIdentifier.end(); ++it) {
        // take() also removes the identifier from rows. What is left there after the loop is
        // exactly the set of identifiers that no event has.
        QList<KMCalEventEK *> candidates = rows.take(it.key());
        std::sort(candidates.begin(), candidates.end(), [&](auto *a, auto *b) { return startOf(a) < startOf(b); });
        QList<km::syscal::EKEventPtr> unmatched;
        QList<std::pair<KMCalEventEK *, km::syscal::EKEventPtr>> pairs;
        for (const km::syscal::EKEventPtr &event : it.value()) {
            // Exact starts are settled for all events before any row is reused. With rows at 200
            // and 300 and events at 100 and 200, a single pass would give the row of 200 to the
            // event at 100. Erasing the row keeps it from being used twice.
            const auto same = std::find_if(candidates.begin(), candidates.end(),
                                           [&](KMCalEventEK *row) { return startOf(row) == event->startDate().seconds(); });
            if (same != candidates.end()) {
                pairs.append({*same, event});
                candidates.erase(same);
            } else {
                unmatched << event;
            }
        }
        // An event whose start moved takes over the earliest free row. With rows at 100, 200 and
        // 300 and events at 100, 250 and 300, the row of 200 is updated to 250 and nothing is
        // inserted or deleted.
        for (const km::syscal::EKEventPtr &event : unmatched) {
            if (!candidates.isEmpty())
                pairs.append({candidates.takeFirst(), event});
            else if (CacheEKEventsOperation::insertRowForEKEvent(store, *this, event))
                ++inserted;
        }
        for (const auto &[row, event] : pairs)
            // A row being edited here is merged with the file when it is saved.
            if (!row->hasChanges() && row->updateDataIfNecessaryFromEkEvent(event))
                ++updated;
        // These rows have an identifier that still exists but are more than its events, as when
        // one occurrence of a series was removed.
        for (KMCalEventEK *row : candidates)
            if (!row->hasChanges()) {
                context->deleteObject(row);
                ++deleted;
            }
    }
    // Identifiers no file holds in the window any more.
    for (const QList<KMCalEventEK *> &left : std::as_const(rows))
        for (KMCalEventEK *row : left)
            if (!row->hasChanges()) {
                context->deleteObject(row);
                ++deleted;
            }
    // Without a counted change there is no save. A save that fails is logged and the method goes
    // on, so the mark is still put back.
    if (updated + inserted + deleted > 0) {
        KM_LOG_VERBOSE(QStringLiteral("EK CACHING: window refresh updated %1, inserted %2, deleted %3 event rows")
                           .arg(updated).arg(inserted).arg(deleted));
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("EK CACHING: saving the window refresh failed: %1").arg(error.toString()));
    }
    store->setIsEventKitControllerOperation(wasMarked);
}
