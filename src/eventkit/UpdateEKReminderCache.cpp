/*
 * Brings the cached reminder tasks in line with the system's reminders. One run updates the
 * projects, asks for recently completed reminders if that was not done yet today, and then asks
 * for the open ones. Each answer arrives in a callback that compares it with the cached tasks
 * inside a store block and saves the outcome. The run waits for the callback through a semaphore,
 * but only for a limited time, so a pass can still be at work after its wait has ended. A pass
 * that finds the operation cancelled is reset instead of saved.
 */
#include "eventkit/UpdateEKReminderCache.h"

#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "eventkit/EventKitController.h"
#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/syscalendar/EKEventStore.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <algorithm>
#include <exception>
#include <optional>

using km::Date;
using km::syscal::EKReminderPtr;

namespace {

const QString kPassesStoreName = QStringLiteral("updateEKCacheData (EKReminders)");
const QString kCancelledPassLine =
    QStringLiteral("UpdateEKReminderCache: EK Reminder Cache Update was cancelled.  Abandoning this update process.");

// The order of compareItemKeyForTasks on two keys, without making operands of them.
bool keyBefore(const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; }

// A list sorted by key, searched for the first element with a key (by binary search).
template<class Item>
struct KeyedList {
    // Pairs an item with its key, so that sorting and searching do not have to ask the item for it
    // again.
    struct Entry {
        QString key;
        Item item;
        bool gone = false; // taken out of the list (a matched reminder, a deleted task)
    };
    QList<Entry> entries;

    void sort()
    {
        // firstWithKey relies on this order, so sort must follow the last append. The stable sort
        // keeps entries with equal keys in the order they were added.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return keyBefore(a.key, b.key); });
    }
    // The first entry still in the list whose key equals key; null when none.
    Entry *firstWithKey(const QString &key)
    {
        // Finds the start of the run of equal keys, then steps over entries already taken. With
        // keys A, B (gone), B, C a search for B starts at index 1 and returns index 2. The pointer
        // refers into entries, so nothing may be appended while it is in use.
        auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry &e, const QString &k) { return keyBefore(e.key, k); });
        for (; it != entries.end() && it->key == key; ++it)
            if (!it->gone)
                return &*it;
        return nullptr;
    }
};

// Writes a map as one log line, such as {code = 3; reason = busy}, in key order.
QString textOf(const QVariantMap &map)
{
    if (map.isEmpty())
        return QStringLiteral("(null)");
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    return QStringLiteral("{%1}").arg(parts.join(QStringLiteral("; ")));
}

} // namespace

// Holds the figures of one pass. A run with two fetches logs two summaries, and since both measure
// from m_startTime, the second includes the time of the first.
struct UpdateEKReminderCache::PassCounts {
    qsizetype scanned = 0, cached = 0, updated = 0, inserted = 0, deleted = 0, completed = 0;
};

UpdateEKReminderCache::UpdateEKReminderCache() { setName(QStringLiteral("UpdateEKReminderCache")); }

void UpdateEKReminderCache::main()
{
    _registerBackgroundTask();
    updateEKReminderCacheData();
    _endBackgroundTask();
}

void UpdateEKReminderCache::updateEKReminderCacheData()
{
    if (!KMCalCalendarStore::persistentStoreIsOpen()) {
        KM_LOG_ERROR(QStringLiteral("UpdateEKReminderCache: Call made to updateEKReminderCacheData but the Persistent "
                                    "Store is closed.  No update will occur."));
        return;
    }
    if (isCancelled()) {
        KM_LOG_VERBOSE(QStringLiteral("UpdateEKReminderCacheData was cancelled"));
        return;
    }
    EventKitController *controller = EventKitController::registeredController();
    // Access refused or the switch turned off after the update was queued: the lists and to-dos of
    // the layer must not become mirrors.
    if (controller && !controller->enabledReminders()) {
        KM_LOG_VERBOSE(QStringLiteral("UpdateEKReminderCache: reminders are not enabled.  No update will occur."));
        return;
    }
    m_startTime = Date::now();
    KM_LOG_TOPIC(km::log::EK, km::log::VerboseMask, QStringLiteral("Starting UpdateEKReminderCache Main Operation"));

    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    // A missing controller passes the test for enabled reminders above, so it is stopped here,
    // before the block below uses it.
    if (!controller || !defaultStore || !m_eventKitReminderStore)
        return;
    // Waiting for this block makes sure the project update has ended before any reminder is asked
    // for. The controller flag must be set before the update: KMProjectEK's hooks read it and then
    // do not write the rows back to the lists they came from.
    defaultStore->performBlockAndWait([controller](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("updateEKReminderCacheData (EKCalendars)"));
        store->setTracksChangesForSync(false);
        store->setIsEventKitControllerOperation(true);
        controller->_updateEKProjectsCacheUsingStore(store);
    });
    if (isCancelled())
        return;

    const std::optional<QList<km::syscal::EKCalendarPtr>> lists = controller->ekReminderCalendarsFilter();
    const km::syscal::EKPredicate open =
        m_eventKitReminderStore->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, lists);
    // A queued operation stays alive until its late passes are done.
    const std::shared_ptr<km::Operation> self = weak_from_this().lock();

    const QString key = EventKitController::kReminderLastCompletedFetchKey;
    const QVariant stored = KMDefaultKeys::sharedGroupDefaults()->objectForKey(key);
    const std::optional<Date> lastFetch = stored.canConvert<Date>() ? std::optional<Date>(stored.value<Date>()) : std::nullopt;
    // Limits the fetch of completed reminders to one answered request a day. If the last answer
    // came on Monday at 18:00, a run on Tuesday at 9:00 asks for what was completed since then,
    // and a run at 15:00 goes straight to the open reminders.
    if (!isSameDayAs(Date::now(), lastFetch)) {
        const km::syscal::EKPredicate completed =
            m_eventKitReminderStore->predicateForCompletedRemindersWithCompletionDateStartingEndingCalendars(lastFetch, {}, lists);
        // The new time is stored only when the answer arrives, so after a request that gets none
        // the next run asks for the same span again.
        m_eventKitReminderStore->fetchRemindersMatchingPredicateCompletion(
            completed, [this, self, key](const QList<EKReminderPtr> &reminders) {
                (void)self;
                KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariant::fromValue(Date::now()), key);
                _updateEKCacheDataWithReminders(reminders);
            });
        // Waits before the second request, so that the completed reminders are normally dealt with
        // before the open ones.
        waitForFetch();
    }

    m_eventKitReminderStore->fetchRemindersMatchingPredicateCompletion(
        open, [this, self](const QList<EKReminderPtr> &reminders) {
            (void)self;
            _updateEKCacheDataWithReminders(reminders);
        });
    waitForFetch();
}

void UpdateEKReminderCache::waitForFetch()
{
    // A wait that gives up is not an error: the late pass still runs and signals.
    km::MainThreadWait::until([this] { return m_fetchDone.try_acquire(); }, kFetchWaitSeconds);
}

void UpdateEKReminderCache::_updateEKCacheDataWithReminders(const QList<EKReminderPtr> &reminders)
{
    // Taken before waiting for the store block, so that a task created during that wait counts as
    // newer than the results and is not deleted for being absent from them.
    const Date arrival = Date::now();
    // A fetch that answers after the database closed (at quit) finds no store: it neither opens
    // one nor waits for a main thread that no longer runs.
    KMCalCalendarStore *defaultStore =
        KMCalCalendarStore::isClosing() ? nullptr : KMCalCalendarStore::existingDefaultStore();
    if (defaultStore)
        defaultStore->performBlockAndWait([&](KMCalCalendarStore *store) {
            // Tested again because closing may have begun while the block was waiting. Returning
            // leaves only the block; the signal at the end is still given.
            if (KMCalCalendarStore::isClosing() || !store->managedObjectContext())
                return;
            store->setName(kPassesStoreName);
            // Marks the changes as the controller's own before the first row is touched, so that
            // hooks which test this flag do not send them back to the system.
            store->setIsEventKitControllerOperation(true);
            PassCounts counts;
            // Exceptions are stopped here so that they cannot leave the block and skip the signal
            // the run waits for.
            try {
                _runPasses(store, reminders, arrival, counts);
            } catch (const std::exception &e) {
                _handleFailure(store, QString::fromUtf8(e.what()), QStringLiteral("(null)"));
            } catch (...) {
                _handleFailure(store, QStringLiteral("unknown exception"), QStringLiteral("(null)"));
            }

            // A cancelled pass returns in the middle of its loops, so the store holds only part of
            // the changes. The reset drops them before the save below could write them.
            if (isCancelled()) {
                KM_LOG_VERBOSE(QStringLiteral("UpdateEKReminderCache: EventKitController rolling back updateEKCacheData "
                                              "changes since the update was cancelled"));
                store->reset();
                return;
            }
            if (const km::Error error = store->saveChanges(); !error.isNull())
                _handleFailure(store, error.toString(), textOf(error.userInfo()));
            KM_LOG_TOPIC(km::log::EK, km::log::VerboseMask,
                         QStringLiteral("UpdateEKReminderCache: EK Reminder Cache Update Summary (%1 seconds):\r %2 EK "
                                        "Reminder Scanned\r %3 Reminder In Cache (prior to update)\r %4 KMCalTaskEK "
                                        "Objects Updated\r %5 Imported\r %6 Inserted\r %7 Deleted\r %8 Total Completed")
                             .arg(QString::number(Date::now().seconds() - m_startTime.seconds(), 'f', 6))
                             .arg(counts.scanned)
                             .arg(counts.cached - counts.deleted)
                             .arg(counts.updated)
                             .arg(0)
                             .arg(counts.inserted)
                             .arg(counts.deleted)
                             .arg(counts.completed));
        });
    // Stands outside the test for a store, so the waiting run is released even when there was
    // nothing to work on.
    m_fetchDone.release();
    km::MainThreadWait::wake();
}

// Works in two passes over two sorted lists. The first goes through the cached tasks and updates,
// keeps or deletes them; the second takes the reminders that are left and updates or inserts
// tasks. It changes only the store's objects, and the caller saves or resets them.
void UpdateEKReminderCache::_runPasses(KMCalCalendarStore *store, const QList<EKReminderPtr> &fetched, Date arrival,
                                       PassCounts &counts)
{
    KeyedList<EKReminderPtr> reminders;
    reminders.entries.reserve(fetched.size());
    for (const EKReminderPtr &r : fetched) {
        // Null entries are dropped, so the scanned count can be lower than the number of fetched
        // entries.
        if (!r)
            continue;
        reminders.entries.append({km::eventkit::safeExternalCalendarIdentifier(*r), r});
        if (r->completed())
            ++counts.completed;
    }
    reminders.sort();
    counts.scanned = reminders.entries.size();

    // Tasks only: projects, a sub-entity, keep their content type in the same field.
    // Every task is compared: its row is read in the fetch, not one query per task.
    KMFetchRequest request = KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders();
    request.returnsObjectsAsFaults = false;
    KeyedList<km::ostore::ObjectRef<KMCalTask>> tasks;
    for (const km::ostore::ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request))
        if (auto *task = dynamic_cast<KMCalTask *>(o.get()))
            tasks.entries.append({task->value(u"externalIdentifier").toString(), km::ostore::ObjectRef<KMCalTask>(task)});
    tasks.sort();
    counts.cached = tasks.entries.size();
    KM_LOG_TOPIC(km::log::EK, km::log::VerboseMask,
                 QStringLiteral("UpdateEKReminderCache: found %1 KMCalTaskEK records").arg(tasks.entries.size()));

    // Asked after each item in both loops, so cancelling takes effect between two items and not in
    // the middle of one.
    const auto cancelled = [this] {
        if (!isCancelled())
            return false;
        KM_LOG_TOPIC(km::log::EK, km::log::VerboseMask, kCancelledPassLine);
        return true;
    };

    for (auto &cached : tasks.entries) {
        KMCalTask *task = cached.item.get();
        KMCalTaskEKReminderAdditions additions(*task);
        if (auto *match = reminders.firstWithKey(cached.key); match && match->key == cached.key) {
            additions.updateDataIfNecessaryFromEkReminder(match->item);
            // Takes the reminder out of the list, so that the second pass does not handle it again
            // and a second task with the same key does not claim it.
            match->gone = true;
        } else {
            const QVariant created = task->value(u"createdDate");
            // A task made after the results arrived may be for a reminder they do not hold yet; one
            // that never had a file is not gone from one (written out at start instead).
            if (!cached.key.isEmpty() && (!created.canConvert<Date>() || arrival > created.value<Date>())) {
                // Absence from the results does not prove that a reminder is gone, as a fetch
                // holds only completed or only open ones. The lookup decides. For a reminder
                // ticked off since the last run, the open results lack it, the lookup finds it
                // completed while the task is still open, and the data is copied; only a failed
                // lookup leads to deletion.
                if (const EKReminderPtr current = task->ekReminder()) {
                    if (current->completed() != task->isCompleted())
                        additions.updateDataIfNecessaryFromEkReminder(current);
                } else {
                    KMCache::eventKitExtraDataCache()->removeObjectForKey(cached.key);
                    KMCalCalendarStoreLookups::deleteObject(store, task);
                    // Keeps firstWithKey from handing the deleted task to the second pass.
                    cached.gone = true;
                    ++counts.deleted;
                }
            }
        }
        // Called for deleted tasks too, and before the cancel test, so a hook that cancels the
        // operation ends the pass at this task.
        if (m_afterCachedTask)
            m_afterCachedTask(store, task);
        if (cancelled())
            return;
    }

    KMCalCalendar *reminderCalendar = nullptr;
    for (auto &left : reminders.entries) {
        if (left.gone)
            continue;
        const EKReminderPtr &reminder = left.item;
        // Reached when several reminders share a key. With two reminders and one task under the
        // same key, the first pass takes the first reminder, and the second one updates that task
        // here instead of adding another.
        if (auto *match = tasks.firstWithKey(left.key); match && match->key == left.key) {
            if (KMCalTaskEKReminderAdditions(*match->item).updateDataIfNecessaryFromEkReminder(reminder))
                ++counts.updated;
        } else if (auto *task = dynamic_cast<KMCalTask *>(
                       KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")))) {
            KMCalTaskEKReminderAdditions(*task).copyDataFromEkReminderAsReminder(reminder, true);
            // The built-in calendar is looked up at the first insert and then reused, so a pass
            // that inserts nothing does not ask for it.
            if (!reminderCalendar)
                reminderCalendar = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store);
            task->setToOne(u"calendar", reminderCalendar);
            task->setIsEKReminder(true);
            ++counts.inserted;
        }
        if (cancelled())
            return;
    }
}

// Shared by exceptions from the passes and errors from the save. It must run inside the store's
// block, since it reports the failure to that store before asking the controller, if one is
// registered, to refresh the reminder store.
void UpdateEKReminderCache::_handleFailure(KMCalCalendarStore *store, const QString &what, const QString &details)
{
    KM_LOG_ERROR(QStringLiteral("UpdateEKReminderCache - exception occurred during updateEKReminderCacheData: %1").arg(what));
    KM_LOG_ERROR(QStringLiteral("Exception userInfo: %1").arg(details));
    store->storeHitSaveException();
    if (EventKitController *controller = EventKitController::registeredController())
        controller->refreshEventKitReminderStore();
    KM_LOG_VERBOSE(QStringLiteral("UpdateEKReminderCache - kicked off refresh of EK Reminder cache after hitting "
                                  "exception during update"));
}
