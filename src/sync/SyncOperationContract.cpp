// What service operations are given beyond the step machine: sync-info lookups and links for this
// operation's account, the step that requeues interrupted records, and the "Sync" logging switch.
#include "sync/SyncOperation.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"

// Ties remote identifiers to local items through the account's sync-info records, and puts records
// left pending back in line. The lookups and the linking method resolve the operation's account in
// the store they are handed and give null when it is not there. Linking leaves its changes unsaved
// for the caller, whereas the requeuing step opens its own store block and saves before it reports
// completion.
km::ostore::ManagedObject *SyncOperation::syncInfoObjectForUIDClassTypeStore(const QString &uid,
                                                                             const QString &classType,
                                                                             KMCalCalendarStore *store) const
{
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return nullptr;
    return store->syncInfoObjectForUIDClassTypeSyncAccount(uid, classType, account);
}

km::ostore::ManagedObject *SyncOperation::sourceObjectForUIDClassTypeStore(const QString &uid,
                                                                           const QString &classType,
                                                                           KMCalCalendarStore *store) const
{
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return nullptr;
    return store->sourceObjectForUIDClassTypeSyncAccount(uid, classType, account);
}

km::ostore::ManagedObject *SyncOperation::setUIDForObjectStore(const QString &uid, km::ostore::ManagedObject *object,
                                                               KMCalCalendarStore *store)
{
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account || !object || !object->entity())
        return nullptr;
    // An identifier already linked to another item keeps that link.
    km::ostore::ManagedObject *record =
        store->syncInfoObjectForUIDClassTypeSyncAccount(uid, object->entity()->name(), account);
    // Reached when no record of this account carries the identifier for the item's entity. The 0
    // is needsSync, so linking alone does not queue the item for upload.
    if (!record)
        record = account->addSyncInfoForObjectNeedsSync(object, 0).get();
    // A record found by its identifier gets the same value again; the item's own record has its
    // earlier identifier replaced.
    if (record)
        record->setValue(u"uid", uid);
    return record;
}

void SyncOperation::resetPendingObjects()
{
    performBlockAndWait([this](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account)
            return;
        km::ostore::FetchRequest request(QStringLiteral("KMAbstractSyncInfo"));
        request.includesSubentities = true;
        request.includesPendingChanges = false;
        request.predicate = km::pred::Predicate::parse(
            u"pendingSync == 1 AND account == %@",
            {QVariant::fromValue(km::ostore::ObjectRef<>(static_cast<km::ostore::ManagedObject *>(account)))});
        const km::ostore::ObjectList records = store->objectsForFetchRequest(request);
        KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask,
                     QStringLiteral("[SyncOperation resetPendingObjects]  Pending objects found: %1").arg(records.size()));
        if (records.isEmpty())
            return;
        // Both flags must change together: with pendingSync left set, the next run would pick the
        // record up again, and without needsSync it would not be queued.
        for (const auto &record : records) {
            record->setValue(u"needsSync", true);
            record->setValue(u"pendingSync", false);
        }
        // A failed save is only logged, not recorded as a sync error, so the following steps still
        // run.
        if (km::Error error = store->saveChangesWaitingUntilMergeComplete())
            KM_LOG_ERROR(QStringLiteral("[SyncOperation resetPendingObjects]  Saving failed: %1").arg(error.toString()));
    });
    // Stands outside the block so that every path reaches it once: no account, nothing pending, a
    // failed save, or a block refused after a cancel. Inside, an early return would leave the step
    // to its watchdog.
    syncStepDidComplete();
}

void SyncOperation::conditionalLog(const std::function<QString()> &message) const
{
    // An empty function would throw when called, so it is turned away first.
    if (!message || !km::log::topicEnabled(km::log::Sync) || !km::log::isLogged(km::log::InfoMask))
        return;
    km::log::write(km::log::InfoMask, name() + QStringLiteral(": ") + message());
}
