// Reminder lists as projects: KMProjectEK rows reconciled with the system's reminder lists, the
// ignore list, the per-store dictionaries of mirrors, the default list and the import of one list
// into a project of the program.
#include "eventkit/EventKitController.h"

#include "model/KMProject.h"
#include "model/ProgressHUD.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMFetchRequest.h"

using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

QStringList ignoredListIdentifiers()
{
    // The list is read from the defaults on each call and not cached, so a changed setting takes
    // effect at the next use.
    QStringList ids;
    for (const QVariant &v : defaults()->arrayForKey(EventKitController::kReminderListsToIgnoreKey))
        ids << v.toString();
    return ids;
}

} // namespace

// Fetches the mirror rows of one store straight from the database, past the dictionaries. The
// returned references hold the rows, so callers can delete some of them while going through the
// list.
QList<ObjectRef<KMProjectEK>> EventKitController::fetchProjectMirrors(KMCalCalendarStore *store)
{
    KMFetchRequest request(KMProjectEK::kEntityName);
    request.includesSubentities = false;
    QList<ObjectRef<KMProjectEK>> rows;
    for (const ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request))
        if (auto *row = dynamic_cast<KMProjectEK *>(o.get()))
            rows << ObjectRef<KMProjectEK>(row);
    return rows;
}

EventKitController::EKCalendarList EventKitController::allReminderCalendars() const
{
    return m_eventKitReminderStore ? m_eventKitReminderStore->calendarsForEntityType(km::syscal::EKEntityTypeReminder)
                                   : EKCalendarList();
}

// Distinguishes "no filter" from "nothing to read". With lists A and B, an empty ignore list gives
// nullopt, ignoring B gives A alone, and ignoring both gives an empty list. Callers must not treat
// the last as nullopt.
std::optional<EventKitController::EKCalendarList> EventKitController::ekReminderCalendarsFilter() const
{
    const QStringList ignore = ignoredListIdentifiers();
    if (ignore.isEmpty())
        return std::nullopt;
    EKCalendarList read;
    for (const EKCalendarPtr &list : allReminderCalendars())
        if (!ignore.contains(list->calendarIdentifier()))
            read << list;
    return read;
}

KMProjectEK *EventKitController::defaultEKProjectUsingStore(KMCalCalendarStore *store)
{
    if (!enabledReminders() || !store)
        return nullptr;
    // The result is null when the system names no default list, and also when that list has no
    // mirror row yet.
    return kmProjectWithEKCalendarUsingStore(m_eventKitReminderStore->defaultCalendarForNewReminders(), store);
}

KMProjectEK *EventKitController::kmProjectWithEKCalendarUsingStore(const EKCalendarPtr &calendar, KMCalCalendarStore *store)
{
    if (!calendar || !store)
        return nullptr;
    // An unknown identifier yields an empty reference and so null. The lookup may itself fill the
    // dictionary and, when no rows exist, run a whole reconciling pass.
    return projectDictionaryUsingStore(store).value(calendar->calendarIdentifier()).get();
}

// Returns the mirrors of one store, keyed by list identifier. Rows belong to the store that
// fetched them, hence one dictionary per store UID. The caller gets a copy, which later resets do
// not change.
EventKitController::ProjectDictionary EventKitController::projectDictionaryUsingStore(KMCalCalendarStore *store)
{
    if (!store)
        return {};
    // The lock is held across the refresh below, which can call resetProjectDictionaryCache on
    // this same thread. projectDictionaryLock therefore has to allow the same thread to lock it
    // again.
    std::lock_guard lock(projectDictionaryLock);
    const QString uid = store->storeUID();
    // An empty dictionary counts as a miss. A store that had no mirrors at the last call is looked
    // at again instead of staying empty until the next reset.
    if (auto hit = m_projectDictionary.constFind(uid); hit != m_projectDictionary.cend() && !hit->isEmpty())
        return *hit;
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: projectDictionary cache miss"));
    QList<ObjectRef<KMProjectEK>> rows = fetchProjectMirrors(store);
    if (rows.isEmpty()) {
        KM_LOG_WARN(QStringLiteral("projectDictionaryUsingStore found 0 ek projects in the cache.  Refreshing and trying again."));
        // The pass may return at once because another thread is running one. The second fetch then
        // simply finds what is there, and a still empty result is tried again at the next call.
        _updateEKProjectsCacheUsingStore(store);
        rows = fetchProjectMirrors(store);
    }
    ProjectDictionary dictionary;
    // The identifier is the key, so of two rows with the same one the later row in the fetch stays
    // in the dictionary.
    for (const ObjectRef<KMProjectEK> &row : rows)
        dictionary.insert(row->value(u"externalIdentifier").toString(), row);
    // Stored after the refresh on purpose: a pass that changed rows clears the dictionaries, and
    // an entry made earlier would be lost with them.
    m_projectDictionary.insert(uid, dictionary);
    return dictionary;
}

void EventKitController::resetProjectDictionaryCache()
{
    KM_LOG_VERBOSE(QStringLiteral("EventKitController: resetting project dictionary cache"));
    // Drops the dictionaries of all stores, not just the one that changed, since each store holds
    // its own rows for the same lists. They are refilled on demand by projectDictionaryUsingStore.
    std::lock_guard lock(projectDictionaryLock);
    m_projectDictionary.clear();
}

KMProjectEK *EventKitController::kmProjectWithObjectURIUsingStore(const QUrl &uri, KMCalCalendarStore *store)
{
    if (!store)
        return nullptr;
    // The search goes through freshly fetched rows, not the dictionary, which is keyed by list
    // identifier and not by URI. It is a lambda because it runs again after the refresh.
    const auto find = [&]() -> KMProjectEK * {
        for (const ObjectRef<KMProjectEK> &row : fetchProjectMirrors(store))
            if (row->objectURI() == uri)
                return row.get();
        return nullptr;
    };
    if (KMProjectEK *found = find())
        return found;
    KM_LOG_WARN(QStringLiteral("kmProjectWithObjectURI couldn't find object with URI: %1").arg(uri.toString()));
    // During an update the rows are changing anyway, so no extra pass is started and the caller
    // gets null. A later call may find the row.
    if (cacheIsBeingUpdated())
        return nullptr;
    _updateEKProjectsCacheUsingStore(store);
    return find();
}

// Mirrors one list at once, without a full reconciling pass. It does not look for an existing row
// with the same identifier, so the caller should know that the list has none.
KMProjectEK *EventKitController::addEKCalendarToProjectCacheUsingStore(const EKCalendarPtr &calendar,
                                                                      KMCalCalendarStore *store)
{
    if (!calendar || !store)
        return nullptr;
    KMProjectEK *row = nullptr;
    {
        // This waits for a running pass, whereas the pass itself gives up when the lock is taken.
        // The new row must not be skipped, while a second pass at the same time would be wasted.
        std::lock_guard lock(ekProjectCacheUpdateLock);
        // The old value of the mark is kept and put back, rather than set to false, so that a
        // caller who had already marked the store still finds it marked.
        const bool wasControllerOperation = store->isEventKitControllerOperation();
        store->setIsEventKitControllerOperation(true);
        row = dynamic_cast<KMProjectEK *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, KMProjectEK::kEntityName));
        if (row)
            row->setEkCalendarWithKey(calendar, calendar->calendarIdentifier());
        if (const km::Error error = store->saveChanges())
            KM_LOG_ERROR(QStringLiteral("addEKCalendarToProjectCache save failed: %1").arg(error.toString()));
        store->setIsEventKitControllerOperation(wasControllerOperation);
    }
    // Outside the block above, so ekProjectCacheUpdateLock is already released when
    // projectDictionaryLock is taken. The next lookup then reads the new row.
    resetProjectDictionaryCache();
    return row;
}

// Brings the mirror rows in line with the system's lists by elimination. With lists A, B and C,
// rows A, B and D, and C on the ignore list, A and B are refreshed, D is deleted and nothing is
// inserted. Without the ignore entry, C is left over at the end and gets a row.
void EventKitController::_updateEKProjectsCacheUsingStore(KMCalCalendarStore *store)
{
    if (!store)
        return;
    // A caller who finds a pass running returns at once instead of waiting. A return from this
    // method therefore does not prove that the rows are up to date.
    std::unique_lock passLock(ekProjectCacheUpdateLock, std::try_to_lock);
    if (!passLock.owns_lock())
        return;
    const bool wasControllerOperation = store->isEventKitControllerOperation();
    store->setIsEventKitControllerOperation(true);

    EKCalendarList candidates = allReminderCalendars();
    const QList<ObjectRef<KMProjectEK>> rows = fetchProjectMirrors(store);
    const km::Date passStart = km::Date::now();

    const QStringList ignore = ignoredListIdentifiers();
    if (!ignore.isEmpty()) {
        EKCalendarList ignored;
        for (const EKCalendarPtr &list : candidates)
            if (ignore.contains(list->calendarIdentifier()))
                ignored << list;
        if (ignored.size() == candidates.size()) {
            // The user never ends up with no reminder list at all.
            defaults()->removeObjectForKey(kReminderListsToIgnoreKey);
        } else {
            // An ignored list is taken out of the candidates, so a row it already has finds no
            // counterpart below and is deleted. Ignoring a list thus also removes its existing
            // mirror.
            for (const EKCalendarPtr &list : ignored)
                candidates.removeOne(list);
        }
    }

    int updated = 0, inserted = 0, deleted = 0;
    for (const ObjectRef<KMProjectEK> &row : rows) {
        const QString identifier = row->value(u"externalIdentifier").toString();
        const auto counterpart = std::find_if(candidates.begin(), candidates.end(), [&](const EKCalendarPtr &list) {
            return list->calendarIdentifier() == identifier;
        });
        if (counterpart != candidates.end()) {
            if (row->updateDataIfNecessaryFromEkCalendar(*counterpart))
                ++updated;
            // A matched list leaves the candidates, so what remains after the loop is exactly the
            // lists without a row. It also means that a second row with the same identifier finds
            // no match and is treated like a row without a list.
            candidates.erase(counterpart);
            continue;
        }
        // A row made while this pass runs (by another thread) is not this pass's to remove.
        const std::optional<km::Date> created = KMCalCalendarItem::dateFrom(row->value(u"createdDate"));
        if (created && *created >= passStart)
            continue;
        store->managedObjectContext()->deleteObject(row.get());
        ++deleted;
    }
    for (const EKCalendarPtr &list : candidates) {
        auto *row = dynamic_cast<KMProjectEK *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, KMProjectEK::kEntityName));
        if (!row)
            continue;
        row->setEkCalendarWithKey(list, list->calendarIdentifier());
        ++inserted;
    }
    // Updates, deletions and insertions go to the database in one save. A failed save is logged,
    // and the mark and the lock are still put back below.
    if (const km::Error error = store->saveChanges())
        KM_LOG_ERROR(QStringLiteral("_updateEKProjectsCacheUsingStore save failed: %1").arg(error.toString()));
    store->setIsEventKitControllerOperation(wasControllerOperation);
    // Released before the reset, so this method does not wait for projectDictionaryLock while it
    // still holds the lock of the pass.
    passLock.unlock();

    // A pass that changed nothing leaves the dictionaries in place, which spares the next lookup a
    // fetch.
    if (updated || inserted || deleted)
        resetProjectDictionaryCache();
    KM_LOG_VERBOSE(QStringLiteral("EK Project Cache Update Summary: %1 ProjectEK Objects Updated, %2 Inserted, %3 Deleted")
                       .arg(updated)
                       .arg(inserted)
                       .arg(deleted));
}

// A missing key, an empty text and a text that does not parse to an ID all give nullopt, so the
// caller has a single case to check.
std::optional<AlmanderID> EventKitController::_importProjectForKey(const QString &key)
{
    const QString text = defaults()->stringForKey(key);
    if (text.isEmpty())
        return std::nullopt;
    const AlmanderID identifier = AlmanderID::AlmanderIDFromString(text);
    if (identifier.isNull())
        return std::nullopt;
    return identifier;
}

// Moves the tasks of one reminder list into a project of the program, both taken from the
// defaults. True means that the work was handed to the store, not that it succeeded; the number of
// moved tasks comes later through m_importFinished.
bool EventKitController::importAllRemindersIntoAlmanderProjectNow()
{
    const std::optional<AlmanderID> from = _importProjectForKey(kConvertFromReminderListKey);
    const std::optional<AlmanderID> to = _importProjectForKey(kConvertToSyncAccountKey);
    if (!km::MainQueue::isCurrent() || !from || !to) {
        KM_LOG_ERROR(QStringLiteral("importAllRemindersIntoAlmanderProjectNow could not import because the projects were not set"));
        return false;
    }
    KMCalCalendarStore *main = KMCalCalendarStore::defaultCalendarStore();
    if (!main)
        return false;
    auto self = m_self;
    // The block takes the two IDs by value and looks the objects up in the store it is given. Rows
    // fetched by the main store must not be used in it.
    main->performBlock([self, from = *from, to = *to](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("importAllRemindersIntoAlmanderProjectNow (EKReminders)"));
        store->setIsEventKitControllerOperation(true);
        auto *source = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, from));
        auto *target = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, to));
        km::ostore::ManagedObject *calendar = store->objectWithID(to.projectCalendarID());
        int moved = 0;
        // If either project no longer exists, nothing is moved, yet the report below still goes
        // out, with a count of 0.
        if (source && target) {
            KMFetchRequest request = KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders();
            // The ready-made request keeps its other settings, but its predicate is replaced, so
            // the tasks are chosen by their project.
            request.predicate = km::pred::Predicate::parse(u"project == %@", {KMCalCalendarStoreFetchRequests::object(source)});
            const ObjectList tasks = KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request);
            KM_LOG_INFO(QStringLiteral("Importing all reminders from %1 to %2").arg(source->title(), target->title()));
            for (const ObjectRef<> &o : tasks) {
                auto *task = dynamic_cast<KMCalTask *>(o.get());
                if (!task)
                    continue;
                // The calendar taken from the target's ID is set here just for an inbox, and
                // before the project changes. For other targets this method leaves the calendar to
                // the call below.
                if (target->isInbox() && calendar)
                    task->setToOne(u"calendar", calendar);
                task->setProjectAndUpdateSyncAccountForProject(target);
                ++moved;
            }
            if (const km::Error error = store->saveChanges())
                KM_LOG_ERROR(QStringLiteral("importAllRemindersIntoAlmanderProjectNow save failed: %1").arg(error.toString()));
            KM_LOG_INFO(QStringLiteral("Finished importing %1 reminders").arg(moved));
        }
        // Ends on the main queue because the receiver may touch the interface. With a callback
        // set, it gets the count and no message is shown; without one, or when the controller is
        // gone, the message appears instead.
        km::MainQueue::async([self, moved] {
            EventKitController *c = self->load();
            if (c && c->m_importFinished)
                c->m_importFinished(moved);
            else
                ProgressHUD::show(KMLocalizedString(QStringLiteral("Import Complete!")));
        });
    });
    return true;
}
