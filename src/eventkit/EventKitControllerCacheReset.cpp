// The system-calendars switch and the reset of the event mirror: the on and off paths, the reset on
// the system-calendar queue, the removal of mirrored data by entity bits, the clean-up of data left
// while the switch is off, the resets after the database was refreshed, and the saved-filter links
// and default calendar kept across a rebuild.
#include "eventkit/EventKitController.h"

#include "foundation/FileManagerExpanded.h"
#include "model/KMDataModel.h"
#include "model/KMProject.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/PropertyList.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

#include <QFile>
#include <QFileInfo>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

// Marks the store as doing system-calendar work and keeps its changes out of sync for the
// guard's lifetime; both are put back afterwards.
class EKRemovalScope {
public:
    // The initialiser list reads both old values before the body changes anything, so the
    // destructor has the state from before the guard. The store must not be null and must outlive
    // the guard.
    explicit EKRemovalScope(KMCalCalendarStore *store)
        : m_store(store), m_mark(store->isEventKitControllerOperation()), m_ignored(store->syncAccountsToIgnoreObjectIds())
    {
        m_store->setIsEventKitControllerOperation(true);
        m_store->setTracksChangesForSync(false);
    }
    // Writes back the values read at the start rather than fixed ones, so guards can be nested: if
    // the store was already marked when the inner guard was made, it stays marked when that guard
    // ends.
    ~EKRemovalScope()
    {
        m_store->setSyncAccountsToIgnoreObjectIds(m_ignored);
        m_store->setIsEventKitControllerOperation(m_mark);
    }
    // A copy would put the old state back twice, the first time while the original guard is still
    // in use.
    EKRemovalScope(const EKRemovalScope &) = delete;
    EKRemovalScope &operator=(const EKRemovalScope &) = delete;

private:
    KMCalCalendarStore *m_store;
    bool m_mark;
    // An absent set is kept apart from an empty one, and the destructor hands back whichever was
    // found.
    std::optional<QSet<km::ostore::ObjectID>> m_ignored;
};

// A failed save is logged and not reported to the caller, so the steps that follow a call run
// either way.
void saveLogging(KMCalCalendarStore *store, bool force, const char *where)
{
    if (const km::Error error = store->saveChangesForcingSave(force))
        KM_LOG_ERROR(QStringLiteral("%1: save failed: %2").arg(QLatin1String(where), error.toString()));
}

// The relationships named in prefetch are asked for together with the rows, because the callers go
// on to delete those rows along with their related objects.
ObjectList fetchAll(KMCalCalendarStore *store, const QString &entity, const QStringList &prefetch)
{
    KMFetchRequest request(entity);
    request.relationshipKeyPathsForPrefetching = prefetch;
    return KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
}

// The saved-filter file: calendar identifier -> object URI texts. Nullopt when the file is not a
// dictionary of arrays of strings within the limits.
std::optional<QHash<QString, QStringList>> readSavedFilterInfo(const QString &path)
{
    // The file is read back from disk, so its size and number of elements are bounded before its
    // content is used.
    km::PropertyListLimits limits;
    limits.maximumBytes = EventKitController::kSavedFilterInfoMaximumBytes;
    limits.maximumElements = EventKitController::kSavedFilterInfoMaximumElements;
    km::Error error;
    const QVariant root = km::PropertyList::readFile(path, &error, limits);
    // A failed read and a root of another type both end here; the log shows the read error if
    // there is one and "not a dictionary" otherwise.
    if (root.metaType() != QMetaType::fromType<QVariantMap>()) {
        KM_LOG_ERROR(QStringLiteral("EventKitController: saved filter file %1 is not usable: %2")
                         .arg(path, error ? error.toString() : QStringLiteral("not a dictionary")));
        return std::nullopt;
    }
    QHash<QString, QStringList> links;
    const QVariantMap map = root.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The exact type is compared because QVariant converts freely: toString() would turn the
        // number 7 into the text "7", and it would pass for a URI.
        const bool isList = it.value().metaType() == QMetaType::fromType<QVariantList>();
        QStringList uris;
        for (const QVariant &v : isList ? it.value().toList() : QVariantList()) {
            if (v.metaType() != QMetaType::fromType<QString>())
                break;
            uris << v.toString();
        }
        // The loop above stops at the first element that is not a string, which leaves uris
        // shorter than the list. For ["a", 7, "b"] it holds 1 text against 3 elements, so the
        // entry is bad. One bad entry rejects the whole file; an empty list passes, as 0 equals 0.
        if (it.key().isEmpty() || !isList || uris.size() != it.value().toList().size()) {
            KM_LOG_ERROR(QStringLiteral("EventKitController: saved filter file %1 is not usable: bad entry for \"%2\"")
                             .arg(path, it.key()));
            return std::nullopt;
        }
        links.insert(it.key(), uris);
    }
    return links;
}

// The saved filter an outside URI text names: only object URIs of this database, only filters.
ManagedObject *savedFilterForURIString(KMCalCalendarStore *store, const QString &text)
{
    // The text comes from a file, so it may name nothing: a null ID never reaches objectWithID.
    const km::ostore::ObjectID id = KMCalCalendarStoreLookups::objectIDForURIString(text);
    ManagedObject *object = id.isNull() ? nullptr : store->objectWithID(id);
    // An object of another entity is refused here, since the caller adds calendars to the result
    // through a relationship it expects a filter to have.
    return object && object->isKindOfEntity(u"SavedFilter") ? object : nullptr;
}

} // namespace

// ---- the switch ----

void EventKitController::ekSettingsChanged()
{
    // Off the main queue the call is handed over and ends here; the rest relies on running there,
    // because it changes plain members that the blocks below also change on the main queue.
    if (passedToMainQueue(&EventKitController::ekSettingsChanged))
        return;
    // The blocks hold this shared handle instead of the controller and load it when they run. A
    // null result means the controller is gone, and the block then leaves it alone.
    auto self = m_self;
    if (defaults()->boolForKey(kSupportOnKey)) {
        KM_LOG_VERBOSE(QStringLiteral("ekSettingsChanged: Turning iOS events ON"));
        checkForEKAuthorizationWithGrantedCompletion([self](bool, const km::Error &) {
            km::MainQueue::async([self] {
                EventKitController *c = self->load();
                if (!c)
                    return;
                c->m_setupRefreshNotification = true;
                c->m_settingsChanged = true;
                // With either end of the window missing there is nothing to update from, so the
                // mirror is rebuilt; with both ends known the existing mirror is brought up to
                // date.
                if (!c->minCacheDate() || !c->maxCacheDate())
                    c->refreshEventKitStore();
                else
                    c->updateEKCacheData(QString());
                // The notification has to wait for the work just queued, or observers would read
                // the mirror half built. The timer flag is set at the same point, after that first
                // pass.
                c->performBlockWhenMainEventKitQueueIsClear([self] {
                    km::MainQueue::async([self] {
                        if (EventKitController *c = self->load()) {
                            km::NotificationCenter::defaultCenter().post(KMEventKitRefreshNotification, c);
                            c->m_useTimerForUpdate = true;
                        }
                    });
                });
            });
        });
        // Set before the authorization block can do its work: that work is posted to the main
        // queue, which is busy with this method until it returns.
        m_updateCacheRunFirstTimeForEvents = true;
        return;
    }
    KM_LOG_VERBOSE(QStringLiteral("ekSettingsChanged: Turning Apple Calendar events OFF"));
    // Has to come before the default-calendar setting is removed further down and before the reset
    // deletes the mirrors, because it reads both.
    preserveEKCalendarRelationships();
    m_setupRefreshNotification = false;
    KM_LOG_INFO(QStringLiteral("ekSettings Changed cleared the calendar filter"));
    defaults()->removeObjectForKey(kFilterDictionaryKey);
    KMCalCalendarStore *store =
        KMCalCalendarStore::persistentStoreIsOpen() ? KMCalCalendarStore::defaultCalendarStore() : nullptr;
    // Posted even when no persistent store is open; the sender is then null.
    km::NotificationCenter::defaultCenter().post(KMCalendarFilterChangedNotification, store);
    // The setting is checked first: looking up a missing mirror would reconcile the mirror.
    const QUrl defaultURL = defaults()->URLForKey(KMCalCalendarStoreDefaultCalendars::kDefaultCalendarKey);
    if (KMCalCalendarStoreDefaultCalendars::isObjectIDForAnEKCalendar(defaultURL) ||
        (store && dynamic_cast<KMCalCalendarEK *>(KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store))))
        defaults()->removeObjectForKey(KMCalCalendarStoreDefaultCalendars::kDefaultCalendarKey);
    // Queues the removal of the mirrors. The reset asks enabledEvents() when it runs, and does not
    // build the calendars again while events are off.
    refreshEventKitStore();
    // Validated once the mirrors are gone: until then a mirror could be picked as the new default.
    performBlockWhenMainEventKitQueueIsClear([self] {
        km::MainQueue::async([self] {
            if (KMCalCalendarStore::persistentStoreIsOpen())
                KMCalCalendarStoreDefaultCalendars::validateDefaultCalendar();
            if (EventKitController *c = self->load())
                km::NotificationCenter::defaultCenter().post(KMEventKitRefreshNotification, c);
        });
    });
    m_updateCacheRunFirstTimeForEvents = false;
}

// ---- the reset ----

void EventKitController::refreshEventKitStore()
{
    // The exchange tests and sets the flag in one step, so of two threads calling together one
    // queues a reset and the other returns. The flag stays set until the queued operation
    // completes, which folds repeated requests into the one already pending.
    if (m_isResettingCache.exchange(true))
        return;
    KM_LOG_VERBOSE(QStringLiteral("EventKitController refreshEventKitStore"));
    // Pending fills and updates are cancelled before the reset is queued, since it would delete
    // whatever they add to the mirror.
    cancelCacheAdditionOperations();
    cancelEKCacheDataUpdate();
    // Saving the links belongs to the first function, which runs before the store block: it reads
    // the mirrors that the second function deletes, and it enters a block on the default store
    // itself.
    queueMirrorReset(
        &EventKitController::m_isResettingCache, QStringLiteral("ekRefreshEventKitStore"),
        [](EventKitController &controller) {
            controller.preserveEKCalendarRelationships();
            controller.resetCalendarDictionaryCache();
        },
        [](EventKitController &controller, KMCalCalendarStore *store) {
            // Removal also clears the cache dates, so after a reset the window is empty and the
            // next request for a date range starts a new one. Here just the calendars are rebuilt,
            // not their events.
            RemoveAllCacheObjectsInKMCacheForEntityTypeStore(kEventsBit, store, &controller);
            if (controller.enabledEvents())
                controller._updateEKCalendarCacheUsingStore(store);
        });
}

// Runs a reset as one operation on the system-calendar queue. The caller sets the flag named by
// resetting beforehand, and the completion block clears it; passing the flag as a member pointer
// lets different mirrors share this code with separate flags. The function before runs on the
// queue outside any store block, and inStore runs inside one.
void EventKitController::queueMirrorReset(std::atomic<bool> EventKitController::*resetting, const QString &storeName,
                                          std::function<void(EventKitController &)> before,
                                          std::function<void(EventKitController &, KMCalCalendarStore *)> inStore)
{
    auto self = m_self;
    auto op = km::BlockOperation::create([self, storeName, before = std::move(before), inStore = std::move(inStore)] {
        EventKitController *controller = self->load();
        KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
        // Leaving early skips the reset but not the completion block, so a missing store does not
        // leave the flag set and block later resets.
        if (!controller || !defaultStore)
            return;
        before(*controller);
        defaultStore->performBlockAndWait([&](KMCalCalendarStore *store) {
            // Name and sync tracking are set before inStore makes its first change, so they apply
            // to the whole reset.
            store->setName(storeName);
            store->setTracksChangesForSync(false);
            inStore(*controller, store);
        });
    });
    // Also when the reset is cancelled before it runs.
    op->setCompletionBlock([self, resetting] {
        if (EventKitController *controller = self->load())
            (controller->*resetting) = false;
    });
    m_mainEventKitQueue->addOperation(op);
}

void EventKitController::resetStoreAndClearCache(const km::Notification &notification)
{
    // A notification without this key gives an invalid QVariant, whose toBool() is false, so the
    // reset goes ahead. A true value skips both mirrors.
    if (notification.userInfo.value(KMCalCalendarStore::kReloadAllOfTypeKey).toBool())
        return;
    refreshEventKitStore();
    refreshEventKitReminderStore();
}

// Passes this controller along so that its window in memory is cleared together with the one in
// the metadata.
void EventKitController::RemoveAllCacheObjectsInKMCacheForEntityTypeStore(int type, KMCalCalendarStore *store)
{
    RemoveAllCacheObjectsInKMCacheForEntityTypeStore(type, store, this);
}

// The type is a bit mask: with both bits set, events are removed first and reminders after. The
// controller may be null; then there is no window in memory to clear and the stored dates are
// removed directly.
void EventKitController::RemoveAllCacheObjectsInKMCacheForEntityTypeStore(int type, KMCalCalendarStore *store,
                                                                         EventKitController *controller)
{
    if (!store || !store->managedObjectContext())
        return;
    // Made after the null check, because the guard uses the store at once. It covers all the saves
    // below, including the last one.
    EKRemovalScope scope(store);
    km::ostore::Context *context = store->managedObjectContext();
    if (type & kEventsBit) {
        if (controller) {
            // The window is dropped before the rows are deleted. The other way round, a
            // containment check made in between would report events as cached that are already
            // gone.
            controller->clearCacheDates();
        } else {
            QVariantMap metadata = KMCalCalendarStore::Metadata().value_or(QVariantMap());
            metadata.remove(KMDataModel::kMinEKCacheDateKey);
            metadata.remove(KMDataModel::kEKCacheDateKey);
            KMCalCalendarStore::SetMetadata(metadata);
        }
        saveLogging(store, true, Q_FUNC_INFO);
        // The delete rules take the calendars' events, tasks and notes with them.
        for (const ObjectRef<> &calendar :
             fetchAll(store, QStringLiteral("KMCalCalendarEK"),
                      {QStringLiteral("events"), QStringLiteral("tasks"), QStringLiteral("calNotes")}))
            context->deleteObject(calendar.get());
        // Saved before the next fetch, so that the search for leftover events starts after the
        // calendars' deletions have gone through.
        saveLogging(store, true, Q_FUNC_INFO);
        // Event mirrors that lost their calendar are mirrored data all the same.
        for (const ObjectRef<> &event : fetchAll(store, QStringLiteral("KMCalEventEK"), {}))
            context->deleteObject(event.get());
    }
    if (type & kRemindersBit) {
        defaults()->removeObjectForKey(kReminderLastCompletedFetchKey);
        const ObjectList projects = fetchAll(store, QStringLiteral("KMProjectEK"), {QStringLiteral("tasks")});
        // The inbox is looked up only when there are projects to remove, as it is needed just to
        // take over their task templates.
        KMProject *inbox = projects.isEmpty() ? nullptr : KMProject::InboxUsingCalendarStore(store);
        for (const ObjectRef<> &project : projects) {
            for (const ObjectRef<> &task : project->toMany(u"tasks")) {
                // Templates are moved to the inbox before their project is deleted, so they
                // outlive it. Other tasks are deleted with the project, and so is a template when
                // there is no inbox.
                if (task->isKindOfEntity(u"KMCalTaskTemplate") && inbox)
                    inbox->addToMany(u"tasks", task.get());
                else
                    context->deleteObject(task.get());
            }
            context->deleteObject(project.get());
        }
    }
    // Runs for any mask and stores the deletions made since the last save.
    saveLogging(store, true, Q_FUNC_INFO);
}

void EventKitController::_cleanUpStrayCachedEventDataIfEventKitSupportIsTurnedOff()
{
    // The setting is checked first, which spares the database fetches while events are on. The
    // reset then removes the leftovers without rebuilding, as events are off.
    if (enabledEvents() || !_databaseContainsCachedEKEvents())
        return;
    KM_LOG_WARN(QStringLiteral("Found stray cached EK Events or EK Calendars while Apple Calendar support is turned off. Cleaning up."));
    refreshEventKitStore();
}

// ---- relationships kept across the rebuild ----

QString EventKitController::savedCalendarInfoPath()
{
    // The file's existence is itself a state: it means that links are saved and still wait to be
    // restored.
    return cachesDirectory() + QLatin1Char('/') + kSavedFilterInfoFileName;
}

// Puts aside what a rebuild would lose: the default calendar, if it is a mirrored one, and the
// saved filters attached to each mirrored calendar. It can be called several times before a
// restore.
void EventKitController::preserveEKCalendarRelationships()
{
    KM_LOG_VERBOSE(QStringLiteral("preserveEKCalendarRelationships"));
    const QUrl defaultURL = defaults()->URLForKey(KMCalCalendarStoreDefaultCalendars::kDefaultCalendarKey);
    // The kept copy is written just when the current default is a mirrored calendar; otherwise an
    // earlier copy stays as it is.
    if (KMCalCalendarStoreDefaultCalendars::isObjectIDForAnEKCalendar(defaultURL)) {
        defaults()->setURLForKey(defaultURL, kDefaultEventKitCalendarKey);
        KM_LOG_VERBOSE(QStringLiteral("EventKitController: Preserving Default EK Calendar: %1").arg(defaultURL.toString()));
    }
    const QString path = savedCalendarInfoPath();
    // An existing file is never overwritten here. Switching events off writes it, and the queued
    // reset calls this method again. When events are later switched on, the mirrors are gone: a
    // new pass would find no links and take the branch that removes the file, and the filters
    // would lose their calendars.
    if (QFileInfo::exists(path))
        return;
    const auto collect = [&path](KMCalCalendarStore *store) {
        // The default store keeps its own name and sync tracking; other stores passed in are set
        // up for this work.
        if (!store->isDefaultStore()) {
            store->setName(QStringLiteral("preserveEKCalendarRelationships"));
            store->setTracksChangesForSync(false);
        }
        const KMFetchRequest request = fetchRequestForCalendarEKForStore(store);
        QVariantMap links;
        for (const ObjectRef<> &row : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request)) {
            auto *calendar = dynamic_cast<KMCalCalendarEK *>(row.get());
            const ObjectList filters = calendar ? calendar->toMany(u"filterSet") : ObjectList();
            const EKCalendarPtr system = calendar ? calendar->ekCalendar() : nullptr;
            // Links are keyed by the system calendar's identifier, because the mirror object is
            // deleted and made anew. A calendar without filters has nothing to save, and one
            // without a system calendar or identifier could not be found again.
            if (filters.isEmpty() || !system || system->calendarIdentifier().isEmpty())
                continue;
            QVariantList uris;
            for (const ObjectRef<> &filter : filters)
                uris << filter->objectID().uriString();
            links.insert(system->calendarIdentifier(), uris);
        }
        if (links.isEmpty()) {
            QFile::remove(path);
        } else if (km::Error error; !km::PropertyList::writeFile(path, links, &error)) {
            KM_LOG_ERROR(QStringLiteral("Failed to write saved filter for dict: %1").arg(error.toString()));
        }
        KM_LOG_VERBOSE(QStringLiteral("done preserveEKCalendarRelationships"));
    };
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    if (!defaultStore)
        return;
    // Both branches finish before the method returns, which is why collect may hold path by
    // reference.
    if (km::MainQueue::isCurrent())
        collect(defaultStore);
    else
        defaultStore->performBlockAndWait(collect);
}

// The counterpart of preserveEKCalendarRelationships, for use once the calendar mirrors exist
// again. The default calendar is put back even when there is no store or no file; the filter links
// need both.
void EventKitController::restoreEKCalendarRelationshipsIfNecessaryUsingStore(KMCalCalendarStore *store)
{
    const QUrl defaultURL = defaults()->URLForKey(kDefaultEventKitCalendarKey);
    if (!defaultURL.isEmpty()) {
        KM_LOG_VERBOSE(QStringLiteral("EventKitController: Restoring Default EK Calendar: %1").arg(defaultURL.toString()));
        defaults()->setURLForKey(defaultURL, KMCalCalendarStoreDefaultCalendars::kDefaultCalendarKey);
        // The kept copy is dropped once used, so a later restore cannot overwrite a default chosen
        // in the meantime.
        defaults()->removeObjectForKey(kDefaultEventKitCalendarKey);
    }
    const QString path = savedCalendarInfoPath();
    if (!store || !QFileInfo::exists(path))
        return;
    const std::optional<QHash<QString, QStringList>> links = readSavedFilterInfo(path);
    if (!links) {
        // Left in place it would stop every later preserve; what it held cannot be used.
        QFile::remove(path);
        return;
    }
    const KMFetchRequest request = fetchRequestForCalendarEKForStore(store);
    // Fetched once and reused for every saved identifier.
    const ObjectList rows = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
    for (auto it = links->cbegin(); it != links->cend(); ++it) {
        KMCalCalendarEK *calendar = nullptr;
        for (const ObjectRef<> &row : rows) {
            auto *mirror = dynamic_cast<KMCalCalendarEK *>(row.get());
            const EKCalendarPtr system = mirror ? mirror->ekCalendar() : nullptr;
            // The search runs through all rows, so if two mirrors shared an identifier the later
            // one would be taken.
            if (system && system->calendarIdentifier() == it.key())
                calendar = mirror;
        }
        // Links of a calendar that has no mirror now are dropped, as the file is removed at the
        // end.
        if (!calendar)
            continue;
        for (const QString &uri : it.value())
            if (ManagedObject *filter = savedFilterForURIString(store, uri))
                filter->addToMany(u"eventCalendars", calendar);
    }
    saveLogging(store, false, Q_FUNC_INFO);
    // Removing the file ends the cycle and lets the next preserve write a fresh one.
    QFile::remove(path);
}
