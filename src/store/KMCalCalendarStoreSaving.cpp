// Saving: one save at a time across all stores, the save pass with the entities' hooks and the sync
// bookkeeping, the system-calendar work lists, the failure path and the two did-save observers.
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"

#include "platform/base/CallStack.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/StoreError.h"
#include "store/IEventKitBridge.h"
#include "store/ISyncAccountServices.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendarStoreObject.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncableObjectProtocol.h"
#include "store/SaveCondition.h"

#include <QMap>
#include <QSet>
#include <utility>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::store::SaveCondition;

namespace {

bool debugLogging()
{
    return km::log::topicEnabled(km::log::DebugOnly);
}

// Holds bare pointers and takes no ownership, so the list it was built from has to stay alive for
// as long as the set is used.
QSet<ManagedObject *> toSet(const ObjectList &list)
{
    QSet<ManagedObject *> s;
    for (const auto &o : list)
        s.insert(o.get());
    return s;
}

// With no services registered the answer is false, so the save pass then notes no records for a
// second marking.
bool isSynching()
{
    auto *services = km::store::ISyncAccountServices::registered();
    return services && services->isSynching();
}

// Gives null when the store does not use the EK controller as well as when no bridge is
// registered. Callers test the pointer and skip their system-calendar step.
km::store::IEventKitBridge *bridgeFor(const KMCalCalendarStore *store)
{
    return store->useEKController() ? km::store::IEventKitBridge::registered() : nullptr;
}

// Keeps the objects of one cycle alive while their hooks run (hooks may delete others).
ObjectList retained(const QSet<ManagedObject *> &objects, const ObjectList &owners)
{
    // The result follows the order of owners, and an object that owners does not hold is dropped.
    // The returned references are what keeps the objects valid through a cycle.
    ObjectList out;
    for (const auto &o : owners)
        if (objects.contains(o.get()))
            out << o;
    return out;
}

} // namespace

// Runs one save from start to end: hooks and sync records, system-calendar work, the context save,
// then the bridge's commit. An empty error does not prove that anything was written, because the
// save may have been put off or there may have been nothing to save.
km::Error KMCalCalendarStore::saveChangesForcingSave(bool force)
{
    // While a multi-object fetch block is being processed the save is just noted in a flag, and
    // the caller gets an empty error although its changes are still pending.
    if (m_processingMultiObjectFetchBlock) {
        m_needsSaveAfterFetchBlocks = true;
        return {};
    }
    m_changeNotificationGroup.enter();
    // Leaves the group on every return path, early ones included.
    // saveChangesWaitingUntilMergeComplete waits on this group, so an enter without its leave
    // would keep it waiting forever.
    struct Leave {
        km::DispatchGroup &g;
        ~Leave() { g.leave(); }
    } leave{m_changeNotificationGroup};
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("Entering changeNotificationGroup [%1]").arg(m_name));

    if (!m_context)
        return km::ostore::makeError(km::ostore::GenericError, QStringLiteral("the store has no context"));
    // Counts saves of this store that run inside each other. The built-in objects remembered for
    // the save last until the outermost one ends: with depth going 1, 2, 1, 0 they are cleared at
    // the last step, not when the inner save returns.
    struct Depth {
        KMCalCalendarStore &store;
        explicit Depth(KMCalCalendarStore &s) : store(s) { ++store.m_saveDepth; }
        ~Depth()
        {
            if (--store.m_saveDepth == 0)
                store.m_builtInObjectsOfSave.clear();
        }
    } depth{*this};
    const bool changed = m_context->hasChanges();
    if (force && !changed)
        KM_LOG_INFO(QStringLiteral(
            "saveChanges called -- there are no changes to save, but we are forcing the save"));
    if (!force && !changed) {
        if (debugLogging())
            KM_LOG_INFO(QStringLiteral("SAVING: NO CHANGES - default store [%1]").arg(m_name));
        return {};
    }
    // Read once, before the wait below, so the deferral test and the acquire call judge the same
    // value.
    const quint64 action = m_currentAction.load();
    // CalendarStoreCurrentActionMergeSave is not in this test on purpose of order:
    // backgroundManagedObjectContextDidSave sets it just before its own saveChanges, which then
    // runs at once instead of being queued.
    if (isDefaultStore() &&
        (action == CalendarStoreCurrentActionSave || action == CalendarStoreCurrentActionMergeNotification)) {
        KM_LOG_WARN(
            QStringLiteral(
                "saveChanges called while currentAction == CalendarStoreCurrentActionMergeNotification or "
                "currentAction == CalendarStoreCurrentActionSave (%1).  Will let the run loop cycle, then "
                "save "
                "changes again.")
                .arg(action));
        // The changes stay in the context until the queued call runs, so the empty error returned
        // here means postponed, not written.
        km::MainQueue::async([this] { saveChanges(); });
        return {};
    }

    auto condition = SaveCondition::ensureShared();
    KM_LOG_VERBOSE(QStringLiteral("saveChanges called from %1.  saveStartTime currently set to: %2")
                       .arg(m_name)
                       .arg(condition->saveStartTime().seconds(), 0, 'f', 6));
    bool timedOut = false;
    const auto mark = condition->acquire(
        action != CalendarStoreCurrentActionMergeSave, int(storeType()),
        [] { KM_LOG_WARN(QStringLiteral("saveChanges is waiting on a merge operation to complete")); },
        &timedOut);
    if (timedOut)
        KM_LOG_WARN(
            QStringLiteral("saveChanges timed out waiting for merge to complete!  Proceeding with save."));
    // A save started from within another one takes over m_saveMark and hands the outer mark back
    // at the end. The did-save observer releases whatever m_saveMark holds, so during saveContext
    // it has to be the mark of this save.
    const auto previousMark = m_saveMark;
    m_saveMark = mark;
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("saveConditionLock unlocked [%1]").arg(m_name));

    // Deletions run their hooks first, so what they ask of this save (reminders to delete,
    // deleted-item records) is part of it.
    processPending();
    KMCalCalendarStoreOccurrenceCache::_cleanupRecurrenceRuleChanges(this);
    // Has to come before the two system-calendar steps, since the hooks can insert objects and
    // flag reminders that those steps then pick up.
    _processSyncRecordsAndNotifyCalendarStoreWillSave();
    // Skipped when the bridge itself is the origin of the save. The flagged IDs then stay in the
    // list for a later save.
    if (!m_isEventKitControllerOperation)
        _processPendingEKRemindersToDelete();
    logChanges();
    // Comes after the hooks and the deletions, so it sees objects the hooks inserted and works on
    // a list from which deleted items were already taken.
    _addUnlistedEKInsertsToProcessOnSave();
    if (!m_ekObjectsToProcessOnSave.isEmpty()) {
        if (auto *bridge = bridgeFor(this))
            bridge->insertObjectsIntoEKStore(m_ekObjectsToProcessOnSave);
        // Emptied even when there is no bridge, so items do not pile up in a store that has no
        // system calendar to write to.
        m_ekObjectsToProcessOnSave.clear();
    }
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("saveChanges calling save on managedObjectContext [%1]").arg(m_name));
    // A save that belongs to a merge keeps its own action value while it writes. Other saves are
    // marked here, which makes a further saveChanges on the default store, called from a hook or
    // observer during the write, go to the main queue.
    if (m_currentAction.load() != CalendarStoreCurrentActionMergeSave)
        m_currentAction = CalendarStoreCurrentActionSave;

    km::Error error = saveContext();
    m_bridgeInsertedObjects.clear(); // saved (or rolled back): no longer inserted
    // A save with nothing to write calls no observer; its mark goes here. (Only its own mark.)
    condition->release(mark);
    m_saveMark = previousMark;

    m_currentAction = CalendarStoreCurrentActionNone;
    KM_LOG_INFO(QStringLiteral("saveChanges: Save Complete [%1]").arg(m_name));
    // The batch is committed whether or not the context save succeeded. An error of the context
    // save takes precedence, and a commit error does not roll the context back: what was saved
    // stays saved.
    if (auto *bridge = bridgeFor(this)) {
        // A failed system-calendar write is this save's failure too, unless the save was the
        // bridge's own (it writes nothing back).
        const km::Error commitError = bridge->commitBatch();
        if (error.isNull() && !m_isEventKitControllerOperation)
            error = commitError;
    }
    return error;
}

// Writes the context and, on failure, logs the details, rolls back and runs the did-save observer
// by hand. The caller gets the error of the save itself, unaffected by the clean-up.
km::Error KMCalCalendarStore::saveContext()
{
    km::Error error;
    if (m_context->save(&error))
        return {};
    KM_LOG_ERROR(
        QStringLiteral("KMCalCalendarStore [%1] failed to save to data store: %2\nCalling Stack:\n%3")
            .arg(m_name, error.localizedDescription(), km::callStackText()));
    // One failed save can carry several errors. They are logged one by one when the list is there,
    // otherwise the whole user info is logged.
    const QVariantList detailed = error.userInfo().value(km::ostore::kDetailedErrorsKey).toList();
    if (!detailed.isEmpty()) {
        QString text;
        for (const QVariant &d : detailed) {
            const km::Error e = d.value<km::Error>();
            text +=
                QStringLiteral("\nDetailedError: %1 %2").arg(e.toString(), QVariant(e.userInfo()).toString());
        }
        KM_LOG_ERROR(QStringLiteral("=====\n%1\n=====").arg(text));
    } else {
        KM_LOG_ERROR(QStringLiteral("  %1").arg(QVariant(error.userInfo()).toString()));
    }
    // Rolling back comes before the observer call, so whoever is told of the change reads the
    // restored state. The rejected changes are lost, and without this they would still be in the
    // context at the next save.
    rollbackChanges();
    KM_LOG_ERROR(QStringLiteral("Rolling back to make sure we can save in the future"));
    // The null note stands for a save without details: the mark is released, and the default store
    // sends a change notification that names no objects.
    myManagedObjectContextDidSave(nullptr);
    return error;
}

// Saves, then blocks until the store's notification group is empty, and returns the error of the
// save alone. Without changes it returns at once and does not wait for work already in the group.
km::Error KMCalCalendarStore::saveChangesWaitingUntilMergeComplete()
{
    if (!hasChanges())
        return {};
    km::Error error = saveChanges();
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("saveChangesWaitingUntilMergeComplete: WAITING [%1]").arg(m_name));
    // The main thread waits by condition instead of blocking on the group, because other threads'
    // saves reach it through MainQueue::sync and a plain wait here could leave both sides stuck.
    if (km::MainThreadWait::isMainThread())
        km::MainThreadWait::until([this] { return m_changeNotificationGroup.count() == 0; });
    else
        m_changeNotificationGroup.wait();
    if (debugLogging())
        KM_LOG_VERBOSE(
            QStringLiteral("saveChangesWaitingUntilMergeComplete: MERGE COMPLETE [%1]").arg(m_name));
    return error;
}

namespace {

QString builtInKey(const QString &entity, const QString &title)
{
    // The line break keeps the two parts apart: entity "A" with title "BC" and entity "AB" with
    // title "C" would both give "ABC" without it.
    return entity + QLatin1Char('\n') + title;
}

// A merge summary of one slice of a bulk save: the given IDs under one key, none under the others.
QVariantMap sliceSummary(const QString &key, const QList<km::ostore::ObjectID> &ids)
{
    // All three keys are present even when their list is empty, so a reader of the summary can
    // tell "none" from "not given".
    QVariantMap summary;
    for (const QString &k : {NSUpdatedObjectsKey, NSInsertedObjectsKey, NSDeletedObjectsKey})
        summary.insert(k, QVariant::fromValue(k == key ? ids : QList<km::ostore::ObjectID>()));
    return summary;
}

} // namespace

// Looks up an object that setBuiltInObjectOfSave remembered earlier in the same save. Null means
// there is nothing usable, and outside a save that is the answer for any key.
ManagedObject *KMCalCalendarStore::builtInObjectOfSave(const QString &entity, const QString &title) const
{
    if (!isInsideSave())
        return nullptr;
    // The entry may have gone stale since it was stored: the object can have been deleted, have
    // left this context or have been given another title. Each case counts as not found.
    ManagedObject *o = m_builtInObjectsOfSave.value(builtInKey(entity, title)).get();
    if (!o || o->isDeleted() || o->context() != m_context.get() || o->value(u"title").toString() != title)
        return nullptr;
    return o;
}

// Outside a save the call does nothing, since the map is emptied when the outermost save ends. A
// second object under the same entity and title replaces the first.
void KMCalCalendarStore::setBuiltInObjectOfSave(const QString &entity, const QString &title, ManagedObject *object)
{
    if (isInsideSave() && object)
        m_builtInObjectsOfSave.insert(builtInKey(entity, title), km::ostore::ObjectRef<>(object));
}

bool KMCalCalendarStore::hasChanges() const
{
    return m_context && m_context->hasChanges();
}

void KMCalCalendarStore::processPending()
{
    if (m_context)
        m_context->processPendingChanges();
}

// The work lists go together with the changes. Left in place, they would have the next save write
// or delete system-calendar items for changes that no longer exist.
void KMCalCalendarStore::rollbackChanges()
{
    if (m_context)
        m_context->rollback();
    m_ekObjectsToProcessOnSave.clear();
    m_ekRemindersToDelete.clear();
}

// Drops the pending work lists along with the context's contents, so that no entry refers to an
// object from before the reset.
void KMCalCalendarStore::reset()
{
    KM_LOG_WARN(QStringLiteral("KMCalCalendarStore (%1) resetting context <%2>")
                    .arg(m_name)
                    .arg(quintptr(m_context.get()), 0, 16));
    if (m_context)
        m_context->reset();
    m_ekRemindersToDelete.clear();
    m_ekObjectsToProcessOnSave.clear();
}

void KMCalCalendarStore::logChanges()
{
    if (!m_context)
        return;
    KM_LOG_INFO(isDefaultStore() ? QStringLiteral("SAVING found changes - default store [%1]").arg(m_name)
                                 : QStringLiteral("SAVING found changes - secondary store [%1]").arg(m_name));
    // The summary walks every changed object, so that cost is paid just when debug logging is on.
    if (!debugLogging())
        return;
    const ObjectList inserted = m_context->insertedObjects(), updated = m_context->updatedObjects(),
                     deleted = m_context->deletedObjects();
    QMap<QString, int> byClass;
    // Counts are added up over all three lists: two inserted and one deleted object of the same
    // entity show as 3.
    for (const ObjectList *list : {&inserted, &updated, &deleted})
        for (const auto &o : *list)
            ++byClass[o->entity()->name()];
    QString text = QStringLiteral("Inserting %1 Objects\nUpdating %2 Objects\nDeleting %3 Objects\n---\n")
                       .arg(inserted.size())
                       .arg(updated.size())
                       .arg(deleted.size());
    for (auto it = byClass.cbegin(); it != byClass.cend(); ++it)
        text += QStringLiteral("%1: %2\n").arg(it.key()).arg(it.value());
    KM_LOG_VERBOSE(QStringLiteral("-------- SAVE SUMMARY --------\n%1").arg(text));
    KM_LOG_VERBOSE(QStringLiteral("-------- END SAVE SUMMARY --------"));
}

// Lets go of the save condition, so other stores' saves need not wait for this one, and forgets
// the pending system-calendar work. The context's own changes are left as they are.
void KMCalCalendarStore::storeHitSaveException()
{
    if (auto condition = SaveCondition::shared())
        condition->release(m_saveMark);
    m_ekRemindersToDelete.clear();
    m_ekObjectsToProcessOnSave.clear();
}

// The condition is shared, so true can mean that another store is saving. With this store's
// persistent store closed the answer is false whatever the others do.
bool KMCalCalendarStore::IsSaving()
{
    if (!persistentStoreIsOpen())
        return false;
    auto condition = SaveCondition::shared();
    return condition && condition->isSaving();
}

// ---- the save pass ------------------------------------------------------------------------------

void KMCalCalendarStore::_processSyncRecordsAndNotifyCalendarStoreWillSave()
{
    // Runs the will-save and will-insert hooks and marks or creates sync records, in cycles,
    // because a hook may itself change or insert objects. It ends once a cycle brings up no object
    // that has not been handled.
    if (!m_context)
        return;
    const km::Date now = km::Date::now();
    const QSet<ObjectID> ignored = m_ignoredAccounts.value_or(QSet<ObjectID>());
    QSet<ObjectID> resync;

    auto isIgnored = [&ignored](const ManagedObject *account) {
        return account && ignored.contains(account->objectID());
    };

    ObjectList insertedOwners = m_context->insertedObjects();
    QSet<ManagedObject *> inserted = toSet(insertedOwners);
    ObjectList updatedOwners = m_context->updatedObjects();
    // An object that is both inserted and updated is treated as inserted, so it gets the insert
    // hook and not the update hook.
    QSet<ManagedObject *> updated = toSet(updatedOwners) - inserted;
    QSet<ManagedObject *> doneInserted, doneUpdated;

    // Example: updated object A inserts B in its hook. The first cycle handles A, the recount
    // finds B among the inserted objects, the second cycle handles B, and with nothing new left
    // the loop ends.
    while (!updated.isEmpty() || !inserted.isEmpty()) {
        for (const auto &ref : retained(updated, updatedOwners)) {
            ManagedObject *o = ref.get();
            if (auto *hooks = dynamic_cast<KMCalCalendarStoreObject *>(o))
                hooks->calendarStoreWillSave(this);
            auto *syncable = dynamic_cast<KMSyncableObjectProtocol *>(o);
            // Tested after the hook, which may have deleted the object. Its sync records are then
            // left untouched.
            if (o->isDeleted() || !syncable || !syncable->shouldUpdateSyncInfoRecordsOnSave())
                continue;
            for (const auto &record : syncable->syncInfo()) {
                if (isIgnored(record->toOne(u"account")))
                    continue;
                // Has to be read before the flag is set below, after which it would be true for
                // every record. A record already waiting when it changes during a sync is noted,
                // so that _reprocessSyncRecords can flag it again later.
                if (isSynching() && record->value(u"needsSync").toBool())
                    resync.insert(record->objectID());
                record->setValue(u"needsSync", true);
                record->setValue(u"lastModified", QVariant::fromValue(now));
            }
        }
        for (const auto &ref : retained(inserted, insertedOwners)) {
            ManagedObject *o = ref.get();
            if (auto *hooks = dynamic_cast<KMCalCalendarStoreObject *>(o))
                hooks->calendarStoreWillInsert(this);
            auto *syncable = dynamic_cast<KMSyncableObjectProtocol *>(o);
            if (!syncable)
                continue;
            for (const auto &accountRef : syncable->syncAccountsToCreateRecordsForOnInsert()) {
                auto *account = dynamic_cast<KMSyncAccount *>(accountRef.get());
                if (!account)
                    continue;
                if (isIgnored(account)) {
                    if (isDefaultStore())
                        KM_LOG_ERROR(
                            QStringLiteral(
                                "[KMCalCalendarStore _processSyncRecordsAndNotifyCalendarStoreWillSave]  "
                                "We're inserting an object (%1) on the main queue, and there are sync "
                                "accounts to ignore (%2).  This should never happen.")
                                .arg(o->objectID().uriString())
                                .arg(ignored.size()));
                    continue;
                }
                // Accounts name the entities they can hold, and an object of another entity gets
                // no sync record there.
                if (account->supportedClassType().contains(o->entity()->name()))
                    account->addSyncInfoForObjectNeedsSync(o, 1);
            }
        }
        doneUpdated += updated;
        doneInserted += inserted;
        insertedOwners = m_context->insertedObjects();
        const QSet<ManagedObject *> nowInserted = toSet(insertedOwners);
        updatedOwners = m_context->updatedObjects();
        // Objects already handled are taken out even if they changed again, so each gets its hook
        // once and a hook that changes its own object cannot keep the loop going.
        updated = toSet(updatedOwners) - doneUpdated - nowInserted;
        inserted = nowInserted - doneInserted;
    }

    if (resync.isEmpty())
        return;
    // Another store's set is its own and goes with it; a hop would outlive a per-thread store.
    if (!isDefaultStore()) {
        m_syncInfoIDsToMarkAsNeedingSync += resync;
        return;
    }
    // Takes a copy of the set, as the local one is gone by the time the block runs. The member of
    // the default store is thus changed on the main queue.
    km::MainQueue::async([this, resync] {
        if (debugLogging())
            KM_LOG_VERBOSE(QStringLiteral(
                "Objects modified during a sync operation.  Marking them as needing to be synced again."));
        m_syncInfoIDsToMarkAsNeedingSync += resync;
    });
}

// Finds newly inserted system-calendar objects that nobody put on the work list and adds them, so
// the bridge writes them out too. In a save by the bridge itself it does nothing.
void KMCalCalendarStore::_addUnlistedEKInsertsToProcessOnSave()
{
    if (m_isEventKitControllerOperation || !m_context)
        return;
    const QSet<ManagedObject *> listed = toSet(m_ekObjectsToProcessOnSave);
    for (const km::ostore::ObjectRef<> &object : m_context->insertedObjects()) {
        // Entity names are compared exactly, so a row of a derived entity with another name is
        // passed over.
        const QString name = object->entity()->name();
        if (name != QLatin1String("KMCalEventEK") && name != QLatin1String("KMProjectEK") &&
            name != QLatin1String("KMCalCalendarEK"))
            continue;
        // Rows of the bridge's own reading are no new items (and carry the item's identifier).
        if (object->isDeleted() || listed.contains(object.get()) || m_bridgeInsertedObjects.contains(object->objectID()) ||
            !object->entity()->attribute(u"externalIdentifier") || !object->value(u"externalIdentifier").toString().isEmpty())
            continue;
        // Reached by a row that is alive, not yet listed, not read in by the bridge, and whose
        // externalIdentifier exists but is empty. The attribute is checked before its value is
        // read.
        m_ekObjectsToProcessOnSave << object;
    }
}

// Turns the flagged IDs into deletions in the system calendar: projects go one at a time within
// the loop, tasks are collected and handed over in one batch at the end.
void KMCalCalendarStore::_processPendingEKRemindersToDelete()
{
    // Sixteen or more just produce a warning; the deletions still go ahead.
    if (m_ekRemindersToDelete.size() > 15)
        KM_LOG_WARN(QStringLiteral("There are a high number of EK tasks/projects flagged for deletion (%1)")
                        .arg(m_ekRemindersToDelete.size()));
    if (m_ekRemindersToDelete.isEmpty())
        return;
    auto *bridge = bridgeFor(this);
    ObjectList tasks;
    // An object that is about to be deleted must not also be inserted by the later step of the
    // same save, so it is taken off that list.
    auto dropFromInsertList = [this](ManagedObject *o) {
        m_ekObjectsToProcessOnSave.removeIf([o](const km::ostore::ObjectRef<> &r) { return r.get() == o; });
    };
    for (const ObjectID &id : std::as_const(m_ekRemindersToDelete)) {
        // An ID that no longer leads to an object is skipped and disappears with the rest when the
        // list is cleared.
        ManagedObject *o = objectWithID(id);
        if (!o)
            continue;
        const QString entity = o->entity()->name();
        if (entity == QLatin1String("KMCalTask")) {
            tasks << km::ostore::ObjectRef<>(o);
        } else if (entity == QLatin1String("KMProjectEK")) {
            KM_LOG_WARN(QStringLiteral("About to delete EK Project: %1").arg(o->value(u"title").toString()));
            if (bridge)
                bridge->deleteProject(o);
        } else if (!o->isKindOfEntity(u"KMCalTaskTemplate")) {
            KM_LOG_ERROR(QStringLiteral("Somehow a task template got added to ekRemindersToDelete."));
            continue;
        }
        dropFromInsertList(o);
    }
    // Cleared with or without a bridge, so the same deletions are not tried again at the next
    // save.
    m_ekRemindersToDelete.clear();
    if (bridge)
        bridge->batchDeleteReminders(tasks);
}

// Flags the records that changed during a sync once more and saves. All of them get the same
// modification time, and records deleted in the meantime are skipped.
void KMCalCalendarStore::_reprocessSyncRecords()
{
    const km::Date now = km::Date::now();
    for (const ObjectID &id : std::as_const(m_syncInfoIDsToMarkAsNeedingSync)) {
        ManagedObject *record = objectWithID(id);
        if (!record || record->isDeleted())
            continue;
        record->setValue(u"needsSync", true);
        record->setValue(u"lastModified", QVariant::fromValue(now));
    }
    // Emptied before the save, so that IDs which this save itself adds are kept for the next run.
    m_syncInfoIDsToMarkAsNeedingSync.clear();
    saveChanges();
}

// ---- did-save observers -------------------------------------------------------------------------

void KMCalCalendarStore::myManagedObjectContextDidSave(const km::ostore::SaveNotification *note)
{
    // The mark goes first, so the listeners notified below run when this save no longer holds the
    // condition.
    if (auto condition = SaveCondition::shared())
        condition->release(m_saveMark);
    // Other stores stop here. Their changes are announced by the default store after it has merged
    // them in backgroundManagedObjectContextDidSave.
    if (!isDefaultStore())
        return;
    if (!note) {
        sendCalendarDataDidChangeNotification(nullptr);
        return;
    }
    const km::Notification n = didSaveNotification(*note, note->context);
    sendCalendarDataDidChangeNotification(&n);
}

// Brings another context's save into this store's context on the main thread, announces it, and
// saves whatever the merge left to write. The saving thread waits until all that is done.
void KMCalCalendarStore::backgroundManagedObjectContextDidSave(const km::ostore::SaveNotification &note,
                                                              bool holdInserted)
{
    if (isClosing()) {
        KM_LOG_WARN(
            QStringLiteral("%1 - Skipping the merge.  Our Persistent Store is getting ready to close down.")
                .arg(QStringLiteral("backgroundManagedObjectContextDidSave")));
        return;
    }
    // The saving context may belong to no known store. The sender then has a placeholder name, and
    // the save does not count as a bridge operation.
    KMCalCalendarStore *saving = storeReferenceForContext(note.context);
    const bool savingIsEventKitOperation = saving && saving->isEventKitControllerOperation();
    // Built from the full note before inserted IDs are removed below, so new objects are still
    // announced when they are not merged.
    const auto summary = _objectIdInfoFromNSManagedObjectContextWillSaveNotification(note);
    const QString sender = saving ? saving->name() : QStringLiteral("<Unknown Sender>");
    if (debugLogging())
        KM_LOG_VERBOSE(
            QStringLiteral("backgroundManagedObjectContextDidSave [%1].  BEGIN merge into Default Store.")
                .arg(sender));
    // Only IDs cross to the main thread; the saving context's objects stay on their thread.
    km::ostore::SaveNotification ids = note.idsOnly();
    if (!holdInserted)
        ids.insertedIDs.clear();
    // The call is synchronous, which is what makes capturing the locals and the note by reference
    // valid.
    km::MainQueue::sync([&] {
        if (debugLogging())
            KM_LOG_VERBOSE(
                QStringLiteral(
                    "backgroundManagedObjectContextDidSave [%1].  Now executing block on main thread.")
                    .arg(sender));
        if (!m_context)
            return;
        // Noted before the merge, which can itself bring changes. It decides at the end whether
        // this context may be saved.
        const bool hadChanges = m_context->hasChanges();
        const bool ownEventKitFlag = m_isEventKitControllerOperation;
        // Takes on the saving store's flag, so that the merge's own save does not send the
        // bridge's changes back to the system calendar. The former value is restored at the end.
        m_isEventKitControllerOperation = savingIsEventKitOperation;
        // A bulk save's deleted rows are merged and announced a slice at a time, before the rest:
        // each slice's objects (stand-ins made for rows never read here) are let go after its
        // notification, never one for every deleted row at once.
        std::optional<QVariantMap> rest = summary;
        if (!holdInserted && summary && ids.deletedIDs.size() > kAnnouncedInsertionsPerNotification) {
            // The IDs are moved out, and the summary's deleted list is emptied, so the merge after
            // the loop neither applies nor announces them again. If the limit were 100, 250
            // deletions would go in slices of 100, 100 and 50.
            const QList<km::ostore::ObjectID> allDeleted = std::exchange(ids.deletedIDs, {});
            rest->insert(NSDeletedObjectsKey, QVariant::fromValue(QList<km::ostore::ObjectID>()));
            for (qsizetype from = 0; from < allDeleted.size(); from += kAnnouncedInsertionsPerNotification) {
                km::ostore::SaveNotification part;
                part.context = ids.context;
                part.deletedIDs = allDeleted.mid(from, kAnnouncedInsertionsPerNotification);
                part.deletedRows = ids.deletedRows;
                m_currentAction = CalendarStoreCurrentActionMerge;
                const ObjectList slice = m_context->mergeChanges(part);
                // Set for the time the listeners run: a saveChanges they call on the default store
                // is queued until after the merge instead of running in the middle of it.
                m_currentAction = CalendarStoreCurrentActionMergeNotification;
                _sendCalendarDidChangeNotificationFromMergeInfo(sliceSummary(NSDeletedObjectsKey, part.deletedIDs), &part,
                                                                &slice);
            }
        }
        m_currentAction = CalendarStoreCurrentActionMerge;
        // The deleted objects leave the context in the merge: it hands them over for the announcement.
        const ObjectList deleted = m_context->mergeChanges(ids);
        m_currentAction = CalendarStoreCurrentActionMergeNotification;
        if (holdInserted || !rest || note.insertedIDs.size() <= kAnnouncedInsertionsPerNotification) {
            _sendCalendarDidChangeNotificationFromMergeInfo(rest, &ids, &deleted);
            if (!holdInserted)
                m_context->forgetUnused(note.insertedIDs);
        } else {
            // New objects the main context does not keep are announced a slice at a time, each
            // let go after its notification: never all of them realised here at once.
            for (qsizetype from = 0; from < note.insertedIDs.size(); from += kAnnouncedInsertionsPerNotification) {
                const QList<km::ostore::ObjectID> slice = note.insertedIDs.mid(from, kAnnouncedInsertionsPerNotification);
                QVariantMap part = sliceSummary(NSInsertedObjectsKey, slice);
                // The first slice also carries the updates and remaining deletions, so these are
                // announced once. Later slices hold new objects alone and get no deleted objects.
                if (from == 0) {
                    part = *rest;
                    part.insert(NSInsertedObjectsKey, QVariant::fromValue(slice));
                }
                _sendCalendarDidChangeNotificationFromMergeInfo(part, &ids, from == 0 ? &deleted : nullptr);
                m_context->forgetUnused(slice);
            }
        }
        // If the context had unsaved changes before the merge it is not saved here, so edits in
        // progress are not written as a side effect of another store's save.
        if (!hadChanges) {
            m_currentAction = CalendarStoreCurrentActionMergeSave;
            saveChanges();
        }
        m_currentAction = CalendarStoreCurrentActionNone;
        m_isEventKitControllerOperation = ownEventKitFlag;
    });
    if (debugLogging())
        KM_LOG_VERBOSE(QStringLiteral("backgroundManagedObjectContextDidSave [%1].  COMPLETE").arg(sender));
}
