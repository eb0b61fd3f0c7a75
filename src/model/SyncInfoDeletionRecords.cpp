/*
 * Leaves a KMDeletedItem for each usable sync record of an object that is going away.
 * createForObject makes the shouldRecordDeletions test itself, so hooks may call it directly. It
 * reads the object's sync records and their accounts, so it has to run while those can still be
 * reached.
 */
#include "model/SyncInfoDeletionRecords.h"

#include "model/KMSyncAccount.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

bool SyncInfoDeletionRecords::shouldRecordDeletions(const ManagedObject *object)
{
    if (KMCalCalendarStore::MigrationIsInProgress())
        return false;
    // An object whose context has no store counts as not merging, so its deletions are recorded.
    const KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(object->context());
    return !(store && store->currentAction() == CalendarStoreCurrentActionMerge);
}

void SyncInfoDeletionRecords::createForObject(ManagedObject *object, bool withObjectInfo)
{
    if (!shouldRecordDeletions(object))
        return;
    const KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(object->context());
    // No store and no ignore list both become an empty set, which lets the loop test every account
    // the same way.
    const QSet<km::ostore::ObjectID> ignored =
        store ? store->syncAccountsToIgnoreObjectIds().value_or(QSet<km::ostore::ObjectID>())
              : QSet<km::ostore::ObjectID>();
    for (const ObjectRef<> &record : object->toMany(u"syncInfo")) {
        auto *account = dynamic_cast<KMSyncAccount *>(record->toOne(u"account"));
        const QString uid = record->value(u"uid").toString();
        // The cast gives null for a missing account as well as for one of another type; either way
        // the record is skipped and the others go on.
        if (!account || uid.isEmpty() || ignored.contains(account->objectID()))
            continue;
        // Inserted into the object's own context, from which the linked account was reached too.
        ObjectRef<> deleted = object->context()->insert(QStringLiteral("KMDeletedItem"));
        deleted->setToOne(u"account", account);
        deleted->setValue(u"uid", uid);
        deleted->setValue(u"storageUID", account->storageUIDFor(record.get()));
        deleted->setValue(u"objectType", object->entity()->name());
        if (withObjectInfo)
            deleted->setValue(u"objectInfo", account->objectInfoFor(record.get()));
    }
}
