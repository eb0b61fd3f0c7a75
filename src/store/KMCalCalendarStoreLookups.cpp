/*
 * Finds, creates and deletes managed objects for a store given by the caller, by object ID, URI or
 * item identifier. Identifiers with an object ID or uid are looked up in that store; those with
 * neither go to the task search or to the registered system calendar source, which may work in a
 * temporary store that is invalidated after the callbacks. The block-based fetches, the snapshot
 * and the existence check share one lookup chain, while fetchObjectWithID and fetchEventWithID run
 * shorter ones. Deletes by ID or list pass through deleteObject, and deleteCalendar archives the
 * database before it removes a store calendar.
 */
#include "store/KMCalCalendarStoreLookups.h"

#include "model/KMSyncAccountGoogleCalendar.h"

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMUIDProtocol.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/OperationQueue.h"
#include "store/IBackup.h"
#include "store/IEventKitItemSource.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <mutex>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using B = KMCalCalendarStoreFetchRequests;
using F = KMCalCalendarStoreFetching;

namespace
{

bool debugLogging()
{
    return km::log::topicEnabled(km::log::DebugOnly);
}

// Guards g_spanDeletion, which setSpanDeletion may replace while deleteObject reads it on another
// thread.
std::mutex g_spanMutex;
KMCalCalendarStoreLookups::SpanDeletion g_spanDeletion;

// Compares type names as text and ignores inheritance, so an identifier of type
// "KMCalTaskTemplate" does not count as "KMCalTask".
bool isExactly(const AlmanderID &identifier, const char *className)
{
    return identifier.objectType() == QLatin1String(className);
}

// True when neither an object ID nor a uid is present, which leaves only the external identifier
// to search by.
bool hasNoStoreKey(const AlmanderID &identifier)
{
    return identifier.managedObjectID().isNull() && identifier.KMUID().isEmpty();
}

// The first match of a request by external identifier; a warning names the identifier when more match.
ManagedObject *firstByExternalIdentifier(KMCalCalendarStore *store, const KMFetchRequest &request,
                                         const QString &what, const QString &identifier)
{
    const ObjectList found = F::objectsForFetchRequest(store, &request);
    // Duplicates are not a failure: with three matches the warning is logged and the first is
    // still returned.
    if (found.size() > 1)
        KM_LOG_WARN(QStringLiteral("Found more than 1 matching %1 for identifier: %2").arg(what, identifier));
    return found.isEmpty() ? nullptr : found.first().get();
}

// Identifiers of another type, or without a safe identifier, give null before any fetch, so the
// lookup chains can call this for whatever they are given. Unlike firstByExternalIdentifier, it
// takes the first of several matches without a warning.
ManagedObject *calendarEKByIdentifier(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    if (!isExactly(identifier, "KMCalCalendarEK") || identifier.safeIdentifier().isEmpty())
        return nullptr;
    KMFetchRequest request =
        B::requestFor(QStringLiteral("KMCalCalendarEK"),
                      B::parse(u"externalIdentifier == %@", {identifier.safeIdentifier()}));
    const ObjectList found = F::objectsForFetchRequest(store, &request);
    return found.isEmpty() ? nullptr : found.first().get();
}

// Steps after the object ID: system calendar by identifier, uid, reminder, reminder list.
ManagedObject *storeLookup(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    // Each later step runs only when the ones before it found nothing. An identifier with just a
    // uid gets here too, so objectWithID is then asked with a null ID.
    if (ManagedObject *o = store->objectWithID(identifier.managedObjectID()))
        return o;
    if (ManagedObject *o = calendarEKByIdentifier(store, identifier))
        return o;
    if (ManagedObject *o = KMCalCalendarStoreLookups::uidFallback(store, identifier))
        return o;
    const QString safe = identifier.safeIdentifier();
    // What remains searches by external identifier, so without one the lookup ends here.
    if (safe.isEmpty())
        return nullptr;
    if (isExactly(identifier, "KMCalTask"))
        return KMCalCalendarStoreLookups::taskWithExternalIdentifier(store, safe);
    if (isExactly(identifier, "KMProjectEK"))
        return firstByExternalIdentifier(store, B::projectEKFetchRequestWithExternalIdentifier(safe),
                                         QStringLiteral("KMProjectEK"), safe);
    return nullptr;
}

km::OperationQueue &backupQueue()
{
    // Built on first use; every calendar deletion adds its backup to this same queue.
    static km::OperationQueue queue(QStringLiteral("KMCalendarDeletionBackupQueue"), 1);
    return queue;
}

} // namespace

// ---- IDs and URIs ----

ObjectList KMCalCalendarStoreLookups::objectsWithIDs(KMCalCalendarStore *store, const QList<ObjectID> &ids)
{
    // Objects come back in the order of the IDs, but missing ones are left out, so positions need
    // not match: for A, B, C with B gone the list is A, C. A missing object is logged only while
    // the debug topic is on.
    ObjectList objects;
    for (const ObjectID &id : ids) {
        if (ManagedObject *o = store->objectWithID(id))
            objects << km::ostore::ObjectRef<>(o);
        else if (debugLogging())
            KM_LOG_ERROR(
                QStringLiteral("ERROR (KMCalCalendarStore) multi-fetching objectID: %1").arg(id.uriString()));
    }
    return objects;
}

ManagedObject *KMCalCalendarStoreLookups::objectWithURI(KMCalCalendarStore *store, const QUrl &uri)
{
    if (!uri.isValid())
        return nullptr;
    // Handled before the coordinator is asked, since these URIs are not object URIs of the
    // database. With no source registered the result is null, without a warning.
    if (uri.scheme() == QLatin1String("kmek")) {
        km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
        return source ? source->calendarWithObjectURI(uri, store) : nullptr;
    }
    // The percent-encoded form is passed on, so escaped characters reach the coordinator's parser
    // still escaped.
    const ObjectID id = objectIDForURIString(uri.toString(QUrl::FullyEncoded));
    // Also null when there is no coordinator, so the warning covers that case as well.
    if (id.isNull()) {
        KM_LOG_WARN(QStringLiteral("Attempt to resolve objectURI (%1) returned nil result.  It looks like "
                                   "this URI references an object "
                                   "that no longer exists")
                        .arg(uri.toString()));
        return nullptr;
    }
    return store->objectWithID(id);
}

QUrl KMCalCalendarStoreLookups::URIForObject(const ManagedObject *object)
{
    return object ? object->objectID().uriRepresentation() : QUrl();
}

ObjectID KMCalCalendarStoreLookups::objectIDForURIString(const QString &uri)
{
    auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    return coordinator ? coordinator->objectIDForURIString(uri) : ObjectID();
}

// ---- item identifiers ----

void KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(KMCalCalendarStore *store,
                                                                 const AlmanderID &identifier,
                                                                 const Callback &callback)
{
    // Each path below calls the callback once, with a null object when nothing was found. The
    // store passed along is the one the object was looked up in, which for system items is the
    // temporary store and not the caller's.
    if (hasNoStoreKey(identifier)) {
        if (isExactly(identifier, "KMCalTask")) {
            callback(taskWithExternalIdentifier(store, identifier.safeIdentifier()), store);
            return;
        }
        // A system item: valid only inside the callback.
        auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
        // With automatic invalidation off the store reference lasts through the callback, and the
        // explicit call after it has to end it. A return added in between would skip that call.
        temporary->setAutomaticallyInvalidateStore(false);
        km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
        callback(source ? source->ekObjectWithIdentifier(identifier, temporary.get()) : nullptr,
                 temporary.get());
        temporary->invalidateStoreReference();
        return;
    }
    callback(storeLookup(store, identifier), store);
}

void KMCalCalendarStoreLookups::fetchObjectsWithIDsAndPerformBlock(KMCalCalendarStore *store,
                                                                   const QList<AlmanderID> &identifiers,
                                                                   const MultiCallback &callback)
{
    // One temporary store serves all system items of the list and is made only if there is at
    // least one. The test in this loop must stay in step with the branches of the main loop, which
    // hands temporary.get() to the source without checking it.
    std::shared_ptr<KMCalTemporaryCalendarStore> temporary;
    for (const AlmanderID &identifier : identifiers) {
        if (hasNoStoreKey(identifier) && !isExactly(identifier, "KMCalTask")) {
            temporary = KMCalTemporaryCalendarStore::TemporaryStore();
            temporary->setAutomaticallyInvalidateStore(false);
            break;
        }
    }
    // Raised on both stores before the first callback, so that saves asked for by callbacks are
    // put off until the loop is done.
    store->setCurrentlyProcessingMultiObjectFetchBlock(true);
    if (temporary)
        temporary->setCurrentlyProcessingMultiObjectFetchBlock(true);
    bool stop = false;
    // An identifier that finds nothing gets no callback here, unlike in the single lookup, so
    // callbacks can't be paired with identifiers by counting. Setting stop ends the loop before
    // the next identifier; the put-off saves and the clean-up below still run.
    for (const AlmanderID &identifier : identifiers) {
        if (stop)
            break;
        if (hasNoStoreKey(identifier)) {
            if (isExactly(identifier, "KMCalTask")) {
                if (ManagedObject *task = taskWithExternalIdentifier(store, identifier.safeIdentifier()))
                    callback(task, store, stop);
            } else if (km::store::IEventKitItemSource *source =
                           km::store::IEventKitItemSource::registered()) {
                if (ManagedObject *item = source->ekObjectWithIdentifier(identifier, temporary.get()))
                    callback(item, temporary.get(), stop);
            }
            continue;
        }
        if (ManagedObject *o = storeLookup(store, identifier))
            callback(o, store, stop);
    }
    // Lowered before the save, because the flag marks the time in which saves are put off and this
    // one must fall outside it.
    store->setCurrentlyProcessingMultiObjectFetchBlock(false);
    if (store->needsToSaveAfterProcessingFetchBlocks()) {
        // Cleared before saving, so that a request raised during the save is not wiped out
        // afterwards.
        store->setNeedsToSaveAfterProcessingFetchBlocks(false);
        store->saveChanges();
    }
    if (temporary) {
        temporary->setCurrentlyProcessingMultiObjectFetchBlock(false);
        if (temporary->needsToSaveAfterProcessingFetchBlocks()) {
            temporary->setNeedsToSaveAfterProcessingFetchBlocks(false);
            temporary->saveChanges();
        }
        // Comes last because the put-off save above still needs the temporary store.
        temporary->invalidateStoreReference();
    }
}

ManagedObject *KMCalCalendarStoreLookups::fetchObjectWithID(KMCalCalendarStore *store,
                                                            const AlmanderID &identifier)
{
    // The object is returned instead of lent to a callback, so no temporary store is used. System
    // calendars and reminder lists are asked of the source with the caller's own store; another
    // system item, such as a KMCalEventEK without object ID and uid, gives null here.
    if (hasNoStoreKey(identifier)) {
        if (isExactly(identifier, "KMCalTask"))
            return taskWithExternalIdentifier(store, identifier.safeIdentifier());
        if (isExactly(identifier, "KMCalCalendarEK") || isExactly(identifier, "KMProjectEK")) {
            km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered();
            // A safe identifier of "A1" becomes "kmek:A1", the scheme objectWithURI also sends to
            // the source. An empty identifier is turned away below, as the URI would name no
            // calendar.
            const QUrl uri(QStringLiteral("kmek:%1").arg(identifier.safeIdentifier()));
            return source && !identifier.safeIdentifier().isEmpty()
                       ? source->calendarWithObjectURI(uri, store)
                       : nullptr;
        }
        return nullptr;
    }
    // These are the first three steps of storeLookup, without its search by external identifier
    // for tasks and reminder lists. A KMCalTask whose object ID and uid find nothing therefore
    // gives null here, even if the block-based fetch would find it.
    if (ManagedObject *o = store->objectWithID(identifier.managedObjectID()))
        return o;
    if (ManagedObject *o = calendarEKByIdentifier(store, identifier))
        return o;
    return uidFallback(store, identifier);
}

ManagedObject *KMCalCalendarStoreLookups::fetchEventWithID(KMCalCalendarStore *store,
                                                           const AlmanderID &identifier)
{
    const auto model = KMCalCalendarStore::managedObjectModel();
    // The check uses the model's inheritance, so entities derived from KMCalEventEK are refused
    // too, before any lookup. A type the model does not know passes on to the lookups.
    const km::ostore::EntityDesc *entity = model ? model->entity(identifier.objectType()) : nullptr;
    if (entity && entity->isKindOf(u"KMCalEventEK")) {
        KM_LOG_ERROR(QStringLiteral("Use a temporary store if you want a KMCalEventEK!"));
        return nullptr;
    }
    if (ManagedObject *o = store->objectWithID(identifier.managedObjectID()))
        return o;
    return uidFallback(store, identifier);
}

ManagedObject *KMCalCalendarStoreLookups::uidFallback(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    const QString uid = identifier.KMUID();
    // The predicate below compares uid, so it is run only with a real uid and for a class that
    // adopts KMUIDProtocol.
    if (uid.isEmpty() || uid == AlmanderID::kNullField ||
        !B::classAdopts<KMUIDProtocol>(identifier.objectType()))
        return nullptr;
    KMFetchRequest request = B::requestFor(identifier.objectType(), B::parse(u"uid == %@", {uid}));
    // Lets an object that was inserted but not yet saved be found by its uid.
    request.includesPendingChanges = true;
    request.fetchLimit = 1;
    const ObjectList found = F::objectsForFetchRequest(store, &request);
    return found.isEmpty() ? nullptr : found.first().get();
}

km::store::BXObjectPtr KMCalCalendarStoreLookups::bxObjectWithID(KMCalCalendarStore *store,
                                                                 const AlmanderID &identifier)
{
    km::store::BXObjectPtr snapshot;
    km::store::IBXFactory *factory = km::store::IBXFactory::registered();
    // The snapshot is made inside the callback because a system item may not be used after it. It
    // stays null when nothing was found or no factory is registered.
    fetchObjectWithIDAndPerformBlock(store, identifier, [&](ManagedObject *o, KMCalCalendarStore *) {
        if (o && factory)
            snapshot = factory->BXObjectForManagedObject(o, !o->isFault());
    });
    return snapshot;
}

bool KMCalCalendarStoreLookups::objectExistsForID(KMCalCalendarStore *store, const AlmanderID &identifier)
{
    // Only the null test leaves the callback, never the object, so this also works for items in a
    // temporary store.
    bool exists = false;
    fetchObjectWithIDAndPerformBlock(store, identifier,
                                     [&](ManagedObject *o, KMCalCalendarStore *) { exists = o != nullptr; });
    return exists;
}

ManagedObject *KMCalCalendarStoreLookups::taskWithExternalIdentifier(KMCalCalendarStore *store,
                                                                     const QString &externalIdentifier)
{
    return firstByExternalIdentifier(store, B::taskFetchRequestWithExternalIdentifier(externalIdentifier),
                                     QStringLiteral("KMCalTaskEK"), externalIdentifier);
}

// ---- insertion and deletion ----

ManagedObject *KMCalCalendarStoreLookups::insertNewObjectOfType(KMCalCalendarStore *store,
                                                                const QString &className)
{
    if (!B::conformsToCalendarStoreObject(className)) {
        KM_LOG_WARN(
            QStringLiteral(
                "KMCalCalendarStore:newObjectOfType received a class (%1) that does not conform to the "
                "KMCalCalendarStoreObject protocol!")
                .arg(className));
        return nullptr;
    }
    // Without a context, or with a class the model has no entity for, the result is null and
    // nothing is logged.
    km::ostore::Context *context = store->managedObjectContext();
    const km::ostore::EntityDesc *entity =
        context ? context->coordinator()->model()->entity(className) : nullptr;
    if (!entity)
        return nullptr;
    auto object = context->insert(entity);
    const QString name = entity->name();
    if (name == QLatin1String("KMCalEventEK") || name == QLatin1String("KMProjectEK") ||
        name == QLatin1String("KMCalCalendarEK")) {
        // These three entities stand for system calendar records. An object inserted in ordinary
        // use is queued for processing on save; one inserted during an EventKit controller
        // operation has its ID recorded instead and stays out of that queue.
        if (!store->isEventKitControllerOperation())
            store->ekObjectsToProcessOnSave() << object;
        else
            store->bridgeInsertedObjects().insert(object->objectID()); // read from the system calendars
    }
    return object.get();
}

void KMCalCalendarStoreLookups::deleteObjectWithID(KMCalCalendarStore *store, const ObjectID &id)
{
    // An ID that finds no object passes null on, which deleteObject ignores.
    if (!id.isNull())
        deleteObject(store, store->objectWithID(id));
}

void KMCalCalendarStoreLookups::setSpanDeletion(SpanDeletion deletion)
{
    // Passing an empty function unregisters the handler; deleteObject then logs an error and keeps
    // the occurrence.
    std::lock_guard lock(g_spanMutex);
    g_spanDeletion = std::move(deletion);
}

void KMCalCalendarStoreLookups::deleteObject(KMCalCalendarStore *store, ManagedObject *object)
{
    if (!object)
        return;
    const QString name = object->entity()->name();
    if (name == QLatin1String("KMCalEventOccurrence") || name == QLatin1String("KMCalEventException")) {
        KM_LOG_WARN(QStringLiteral(
            "NOTE: deleteObject: was called on an occurrence or exception.  Automatically passing this to "
            "deleteObject:forSpan:"));
        // Copied under the lock but called after its release, so a handler that calls
        // setSpanDeletion or deleteObject itself does not lock the same mutex twice.
        SpanDeletion deletion;
        {
            std::lock_guard lock(g_spanMutex);
            deletion = g_spanDeletion;
        }
        if (deletion)
            deletion(store, object, 0);
        else
            KM_LOG_ERROR(
                QStringLiteral("deleteObject: no span deletion is registered; the occurrence is kept"));
        return;
    }
    // No save follows, unlike in deleteCalendar, so committing the deletion is left to the caller.
    store->managedObjectContext()->deleteObject(object);
}

void KMCalCalendarStoreLookups::deleteObjects(KMCalCalendarStore *store, const ObjectList &objects)
{
    // Going through deleteObject lets a list mix occurrences with ordinary objects and hold null
    // entries.
    for (const auto &object : objects)
        deleteObject(store, object.get());
}

void KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(KMCalCalendarStore *store,
                                                                            ManagedObject *object)
{
    // Deletes the occurrence or exception itself. A span deletion handler needs this way in, since
    // deleteObject would hand the same object back to it.
    if (object)
        store->managedObjectContext()->deleteObject(object);
}

bool KMCalCalendarStoreLookups::deleteReminderForTaskOnSave(KMCalCalendarStore *store, ManagedObject *object)
{
    if (!object)
        return false;
    const QString name = object->entity()->name();
    const bool plainTask = name == QLatin1String("KMCalTask");
    // The current value must be exactly 1, while any non-zero committed value will do. A task
    // saved with 1 and since set to 0 still counts as a reminder; one with 0 in both does not.
    const bool wasReminder = object->value(u"externalTypeInteger").toLongLong() == 1 ||
                             object->committedValue(u"externalTypeInteger").toLongLong() != 0;
    // The reminder test matters for KMCalTask alone: a template is refused whatever its values,
    // and an object of another entity is accepted without it.
    if (name == QLatin1String("KMCalTaskTemplate") || (plainTask && !wasReminder)) {
        KM_LOG_WARN(QStringLiteral("%1:  A non-EK Reminder was passed to this method: %2")
                        .arg(QStringLiteral("deleteReminderForTaskOnSave:"), object->objectID().uriString()));
        return false;
    }
    // Only the ID is noted for the save to act on; the task object itself is not deleted here.
    store->ekRemindersToDelete().insert(object->objectID());
    return true;
}

namespace
{

// A Google Calendar account remembers the deleted calendar as excluded (so the next sync does not
// bring it back) and drops its records without deleted items (nothing is deleted on the service).
void releaseGoogleCalendarAccounts(ManagedObject *calendar)
{
    for (const km::ostore::ObjectRef<> &a : calendar->toMany(u"syncAccounts")) {
        auto *account = dynamic_cast<KMSyncAccountGoogleCalendar *>(a.get());
        if (!account)
            continue;
        // The uid is read and excluded before the sync records are dropped, so it can't depend on
        // what the removal leaves behind.
        const QString uid = KMCalCalendarStore::UIDForItemSyncAccount(calendar, account);
        if (!uid.isEmpty())
            account->excludeCalendarFromSync(uid);
        account->removeSyncInfoForCalendarsAndTheirChildrenCreateDeleteItems({km::ostore::ObjectRef<>(calendar)}, false);
        account->removeFromMany(u"calendarsToSync", calendar);
    }
}

} // namespace

void KMCalCalendarStoreLookups::deleteCalendar(KMCalCalendarStore *store, ManagedObject *calendar,
                                               std::function<void(km::Error)> completion)
{
    // Completion is not called for a null calendar, so a caller must not wait for it then.
    if (!calendar)
        return;
    if (calendar->entity()->isKindOf(u"KMCalCalendarEK")) {
        auto temporary = KMCalTemporaryCalendarStore::TemporaryStore();
        temporary->setAutomaticallyInvalidateStore(false);
        // Looked up again by ID because the source is given the temporary store and needs that
        // store's own object, not the caller's.
        if (ManagedObject *there = temporary->objectWithID(calendar->objectID()))
            if (km::store::IEventKitItemSource *source = km::store::IEventKitItemSource::registered())
                source->deleteCalendar(there, temporary.get());
        // The save commits the removal; a refused one is the caller's error.
        const km::Error error = temporary->saveChanges();
        // The error has been taken by now, so the store can go before completion runs. On this
        // path completion runs before deleteCalendar returns; for a store calendar it runs later,
        // from the main queue.
        temporary->invalidateStoreReference();
        if (completion)
            completion(error);
        return;
    }
    km::store::IBackup *backup = km::store::IBackup::registered();
    // This reference, copied into both closures, holds the calendar while the archive is made. The
    // store and the backup service are captured as plain pointers and must outlive the queued
    // work.
    const km::ostore::ObjectRef<> kept(calendar);
    backupQueue().addOperation([store, backup, kept, completion] {
        // A missing backup service is turned into an error, so that it blocks the deletion just as
        // a failed archive does.
        const km::Error error = backup ? backup->archiveDatabase(false, false, true)
                                       : km::Error::make(QStringLiteral("KMCalCalendarStore"), 1,
                                                         QStringLiteral("no backup service"));
        // Objects and context are touched only back on the main queue; the backup queue does
        // nothing but the archive.
        km::MainQueue::async([store, kept, completion, error] {
            // Any error keeps the calendar. Without one it is checked again, as it may have been
            // deleted while the archive was made; in that case nothing more is done and completion
            // still gets the empty error.
            if (error)
                KM_LOG_ERROR(
                    QStringLiteral("deleteCalendar: no backup was written (%1); the calendar is kept")
                        .arg(error.toString()));
            else if (kept->isValid() && !kept->isDeleted()) {
                // Must come before the delete, while the calendar's syncAccounts can still be
                // followed. The one save below then covers both changes.
                releaseGoogleCalendarAccounts(kept.get());
                store->managedObjectContext()->deleteObject(kept.get());
                store->saveChanges();
            }
            if (completion)
                completion(error);
        });
    });
}
