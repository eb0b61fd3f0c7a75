// Members of KMSyncAccount: making and dropping the account's sync-info records for objects,
// calendar items with their dependents, calendars with their contents and projects with their tasks.
#include "model/KMSyncAccount.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QSet>
#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace
{

// Objects that passed through addSyncInfoForObjectsNeedsSyncResettingCounter since the last reset,
// shared by every account and thread.
std::atomic<int> g_batchCounter{0};

// One step of the counter; true when this object completes a batch (the counter starts again).
bool countObjectCompletesBatch(int *before)
{
    int current = g_batchCounter.load();
    int next = 0;
    do {
        next = current >= KMSyncAccount::kSyncInfoBatchSaveAfter ? 0 : current + 1;
    } while (!g_batchCounter.compare_exchange_weak(current, next));
    *before = current;
    return current >= KMSyncAccount::kSyncInfoBatchSaveAfter;
}

struct Dependent {
    const char16_t *key;
    const char16_t *className;
};

// The dependent collections of an item, by its class, in the order records are made for them.
QList<Dependent> dependentsOf(const ManagedObject *item)
{
    if (item->isKindOfEntity(u"KMCalEvent"))
        return {{u"locations", u"KMLocation"},
                {u"alarms", u"KMCalAlarm"},
                {u"exceptions", u"KMCalEventException"},
                {u"attendees", u"KMCalAttendee"},
                {u"attachments", u"KMCalAttachmentInfo"}};
    if (item->isKindOfEntity(u"KMCalTask"))
        return {{u"locations", u"KMLocation"}, {u"alarms", u"KMCalAlarm"}, {u"attachments", u"KMCalAttachmentInfo"}};
    if (item->isKindOfEntity(u"KMCalNote"))
        return {{u"attachments", u"KMCalAttachmentInfo"}};
    return {};
}

// The members of a dependent collection (to-many or to-one), in object-URI order.
ObjectList dependentMembers(const ManagedObject *item, QStringView key)
{
    const auto *relationship = item->entity()->relationship(key);
    if (!relationship)
        return {};
    if (relationship->toMany)
        return KMSyncAccount::sortedByURI(item->toMany(key));
    if (ManagedObject *one = item->toOne(key))
        return {ObjectRef<>(one)};
    return {};
}

} // namespace

// Own tasks, not system reminders: a task made here stores no type (nil reads as 0).
km::pred::Predicate KMSyncAccount::ownTasksOnly()
{
    return km::pred::Predicate::parse(u"(externalTypeInteger = 0 OR externalTypeInteger == nil)");
}

namespace
{

bool isLive(const ObjectRef<> &o)
{
    return o && !o->isDeleted();
}

} // namespace

int KMSyncAccount::syncInfoBatchCounter()
{
    return g_batchCounter.load();
}

ObjectList KMSyncAccount::sortedByURI(ObjectList objects)
{
    std::stable_sort(objects.begin(), objects.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return a->objectID().uriString() < b->objectID().uriString();
    });
    return objects;
}

KMCalCalendarStore *KMSyncAccount::accountStore() const
{
    return KMCalCalendarStore::storeReferenceForContext(context());
}

ObjectList KMSyncAccount::fetchInURIOrder(const km::ostore::FetchRequest &request) const
{
    km::Error error;
    ObjectList found = context()->fetch(request, &error);
    if (error)
        KM_LOG_ERROR(QStringLiteral("[KMSyncAccount] fetch of %1: %2").arg(request.entityName, error.toString()));
    found.removeIf([](const ObjectRef<> &o) { return !isLive(o); });
    return sortedByURI(std::move(found));
}

ManagedObject *KMSyncAccount::syncInfoForObject(const ManagedObject *item) const
{
    if (!item || !item->entity()->relationship(u"syncInfo"))
        return nullptr;
    // A record deleted in this save is gone already (a move removes and adds in one save).
    for (const ObjectRef<> &record : sortedByURI(item->toMany(u"syncInfo"))) {
        const ManagedObject *account = record->toOne(u"account");
        if (!record->isDeleted() && account && account->objectID() == objectID())
            return record.get();
    }
    return nullptr;
}

ObjectRef<KMAbstractSyncInfo> KMSyncAccount::addSyncInfoForObjectNeedsSync(ManagedObject *item, int needsSync)
{
    if (!item || item->isDeleted())
        return nullptr;
    ObjectRef<KMAbstractSyncInfo> record(dynamic_cast<KMAbstractSyncInfo *>(syncInfoForObject(item)));
    if (!record) {
        const QString entity = KMAbstractSyncInfo::syncInfoClassForObject(item);
        if (entity.isEmpty())
            return nullptr;
        record = context()->insert(entity).as<KMAbstractSyncInfo>();
        if (!record)
            return nullptr;
        record->setValue(u"needsSync", true);
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    }
    // The source first, so the cloud account's uid rule sees it.
    record->setToOne(u"sourceObject", item);
    record->setAccount(this);
    record->setValue(u"objectType", item->entity()->name());
    if (needsSync == 1)
        record->setValue(u"needsSync", true);
    else if (needsSync == 0)
        record->setValue(u"needsSync", false);
    if (const auto *r = item->entity()->relationship(u"syncAccounts"); r && r->toMany)
        item->addToMany(u"syncAccounts", this);
    return record;
}

ObjectList KMSyncAccount::addSyncInfoForObjectsNeedsSyncResettingCounter(const ObjectList &objects, int needsSync,
                                                                         bool resettingCounter)
{
    if (resettingCounter)
        g_batchCounter = 0;
    ObjectList records;
    QSet<ManagedObject *> seen;
    for (const ObjectRef<> &object : objects) {
        if (ObjectRef<KMAbstractSyncInfo> record = addSyncInfoForObjectNeedsSync(object.get(), needsSync);
            record && !seen.contains(record.get())) {
            seen.insert(record.get());
            records << ObjectRef<>(record.get());
        }
        int before = 0;
        if (!countObjectCompletesBatch(&before))
            continue;
        // A save from inside a save of the same store (the items' hooks) would nest: the records
        // go with the save that is running.
        KMCalCalendarStore *store = accountStore();
        if (store && !store->isInsideSave() && !context()->isSaving())
            store->saveChanges();
        KM_LOG_INFO(QStringLiteral("Adding Sync Info for objects - addSyncInfoForObjects %1").arg(before));
    }
    return records;
}

void KMSyncAccount::addSyncInfoForCalendarItemsAndTheirChildrenNeedsSyncResettingCounter(const ObjectList &items,
                                                                                          int needsSync,
                                                                                          bool resettingCounter)
{
    if (resettingCounter)
        g_batchCounter = 0;
    addSyncInfoForObjectsNeedsSyncResettingCounter(items, needsSync, false);
    for (const ObjectRef<> &item : items) {
        if (!isLive(item))
            continue;
        for (const Dependent &d : dependentsOf(item.get()))
            if (supportsClass(QString::fromUtf16(d.className)))
                addSyncInfoForObjectsNeedsSyncResettingCounter(dependentMembers(item.get(), d.key), needsSync, false);
        KM_LOG_INFO(QStringLiteral("Done Adding Sync Info for an object - addSyncInfoForObjects %1")
                        .arg(g_batchCounter.load()));
    }
}

void KMSyncAccount::addSyncInfoForCalendarItemsAndTheirChildren(const ObjectList &items)
{
    addSyncInfoForCalendarItemsAndTheirChildrenNeedsSyncResettingCounter(items, 2, true);
}

void KMSyncAccount::addSyncInfoForCalendarsAndTheirChildrenResettingCounter(const ObjectList &calendars,
                                                                            bool resettingCounter)
{
    if (resettingCounter)
        g_batchCounter = 0;
    ObjectList cals = sortedByURI(calendars);
    cals.removeIf([](const ObjectRef<> &c) { return !isLive(c); });
    if (cals.isEmpty())
        return;
    using Requests = KMCalCalendarStoreFetchRequests;
    const QVariant inCalendars = Requests::objects(cals);
    if (supportsClass(u"KMCalCalendar"_s))
        addSyncInfoForObjectsNeedsSyncResettingCounter(cals, 1, false);
    if (supportsClass(u"KMCalEvent"_s))
        addSyncInfoForCalendarItemsAndTheirChildrenNeedsSyncResettingCounter(
            fetchInURIOrder(Requests::eventFetchRequestWithEventsInCalendars(cals)), 2, false);
    if (supportsClass(u"KMCalEventTemplate"_s)) {
        km::ostore::FetchRequest request(QStringLiteral("KMCalEventTemplate"));
        request.predicate = km::pred::Predicate::parse(u"calendar in %@", {inCalendars});
        addSyncInfoForObjectsNeedsSyncResettingCounter(fetchInURIOrder(request), 2, false);
    }
    if (supportsClass(u"KMCalTask"_s)) {
        KMFetchRequest request = Requests::taskFetchRequestWithTasksInCalendarsIncludingCompleted(cals, true);
        request.predicate = Requests::andWith(request.predicate, ownTasksOnly());
        addSyncInfoForObjectsNeedsSyncResettingCounter(fetchInURIOrder(request), 2, false);
    }
    if (supportsClass(u"KMCalTaskTemplate"_s)) {
        km::ostore::FetchRequest request(QStringLiteral("KMCalTaskTemplate"));
        request.predicate = km::pred::Predicate::parse(u"calendar in %@", {inCalendars});
        addSyncInfoForObjectsNeedsSyncResettingCounter(fetchInURIOrder(request), 2, false);
    }
    if (supportsClass(u"KMCalNote"_s) && syncNotes()) {
        km::ostore::FetchRequest request(QStringLiteral("KMCalNote"));
        request.predicate = km::pred::Predicate::parse(u"calendar in (%@)", {inCalendars});
        addSyncInfoForObjectsNeedsSyncResettingCounter(fetchInURIOrder(request), 2, false);
    }
}

void KMSyncAccount::addSyncInfoForProjectsAndTheirChildrenNeedsSyncResettingCounter(const ObjectList &projects,
                                                                                     int needsSync,
                                                                                     bool resettingCounter)
{
    if (resettingCounter)
        g_batchCounter = 0;
    if (supportsClass(u"KMCalCalendar"_s))
        addSyncInfoForObjectsNeedsSyncResettingCounter(projects, needsSync, false);
    const bool templates = supportsClass(u"KMCalTaskTemplate"_s);
    for (const ObjectRef<> &project : projects) {
        if (!isLive(project) || !project->entity()->relationship(u"tasks"))
            continue;
        for (const ObjectRef<> &task : sortedByURI(project->toMany(u"tasks"))) {
            if (!isLive(task) || (!templates && task->isKindOfEntity(u"KMCalTaskTemplate")))
                continue;
            addSyncInfoForCalendarItemsAndTheirChildrenNeedsSyncResettingCounter({task}, 2, false);
            if (ManagedObject *calendar = toOne(u"defaultTaskCalendar"))
                task->setToOne(u"calendar", calendar);
        }
    }
}

void KMSyncAccount::flagTasksForResyncWithRelateObjects(const ObjectList &objects)
{
    for (const ObjectRef<> &object : objects) {
        if (!isLive(object) || !object->entity()->relationship(u"tasks"))
            continue;
        for (const ObjectRef<> &task : object->toMany(u"tasks"))
            for (const ObjectRef<> &record : task->toMany(u"syncInfo")) {
                const ManagedObject *account = record->toOne(u"account");
                if (!record->isDeleted() && account && account->objectID() == objectID())
                    record->setValue(u"needsSync", true);
            }
    }
}

void KMSyncAccount::removeSyncInfoForObjectsCreateDeleteItems(const ObjectList &objects, bool createDeleteItems)
{
    KMCalCalendarStore *store = accountStore();
    for (const ObjectRef<> &object : objects) {
        if (!object || !object->entity()->relationship(u"syncInfo"))
            continue;
        ObjectList mine, others;
        for (const ObjectRef<> &record : sortedByURI(object->toMany(u"syncInfo"))) {
            if (record->isDeleted())
                continue;
            const ManagedObject *account = record->toOne(u"account");
            (account && account->objectID() == objectID() ? mine : others) << record;
        }
        for (const ObjectRef<> &record : mine) {
            const QString uid = record->value(u"uid").toString();
            if (createDeleteItems && !uid.isEmpty()) {
                ObjectRef<> deleted = context()->insert(QStringLiteral("KMDeletedItem"));
                QString type = record->value(u"objectType").toString();
                if (type.isEmpty())
                    type = object->entity()->name();
                deleted->setToOne(u"account", this);
                deleted->setValue(u"uid", uid);
                deleted->setValue(u"storageUID", storageUIDFor(record.get()));
                deleted->setValue(u"objectInfo", objectInfoFor(record.get()));
                deleted->setValue(u"objectType", type);
            }
            if (store)
                store->managedObjectContext()->deleteObject(record.get());
            else
                context()->deleteObject(record.get());
        }
        if (!mine.isEmpty())
            object->setToMany(u"syncInfo", others);
    }
}

void KMSyncAccount::removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(const ObjectList &items,
                                                                                     bool createDeleteItems)
{
    for (const ObjectRef<> &item : items) {
        if (!item)
            continue;
        for (const Dependent &d : dependentsOf(item.get()))
            removeSyncInfoForObjectsCreateDeleteItems(dependentMembers(item.get(), d.key), createDeleteItems);
    }
    removeSyncInfoForObjectsCreateDeleteItems(items, createDeleteItems);
}

void KMSyncAccount::removeSyncInfoForCalendarsAndTheirChildrenCreateDeleteItems(const ObjectList &calendars,
                                                                                bool createDeleteItems)
{
    const ObjectList cals = sortedByURI(calendars);
    if (!accountStore() || cals.isEmpty())
        return;
    using Requests = KMCalCalendarStoreFetchRequests;
    const ObjectList events = fetchInURIOrder(Requests::eventFetchRequestWithEventsInCalendars(cals));
    if (!events.isEmpty())
        removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(events, createDeleteItems);
    const ObjectList tasks =
        fetchInURIOrder(Requests::taskFetchRequestWithTasksInCalendarsIncludingCompleted(cals, true));
    if (!tasks.isEmpty())
        removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(tasks, createDeleteItems);
    km::ostore::FetchRequest notesRequest(QStringLiteral("KMCalNote"));
    notesRequest.predicate = km::pred::Predicate::parse(u"calendar in (%@)", {Requests::objects(cals)});
    const ObjectList notes = fetchInURIOrder(notesRequest);
    if (!notes.isEmpty())
        removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(notes, createDeleteItems);
    removeSyncInfoForObjectsCreateDeleteItems(cals, createDeleteItems);
}

void KMSyncAccount::removeSyncInfoForProjectsAndTheirChildrenCreateDeleteItems(const ObjectList &projects,
                                                                               bool createDeleteItems)
{
    KMCalCalendarStore *store = accountStore();
    KMCalCalendar *builtIn = store ? KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store) : nullptr;
    for (const ObjectRef<> &project : projects) {
        if (!project || !project->entity()->relationship(u"tasks"))
            continue;
        const ObjectList tasks = sortedByURI(project->toMany(u"tasks"));
        removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems(tasks, createDeleteItems);
        if (builtIn)
            for (const ObjectRef<> &task : tasks)
                if (isLive(task))
                    task->setToOne(u"calendar", builtIn);
    }
    removeSyncInfoForObjectsCreateDeleteItems(projects, createDeleteItems);
}
