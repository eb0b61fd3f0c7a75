/*
 * Supplies what sync bookkeeping asks of a beacon: the accounts concerned, whether a change
 * counts, and a deletion record made while the object is still there.
 */
#include "model/KMBeacon.h"

#include "model/KMSyncableObjectProtocol.h"
#include "model/SyncInfoDeletionRecords.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"

const QSet<QString> &KMBeacon::setOfFieldsToIgnoreSync()
{
    static const QSet<QString> fields{QStringLiteral("locations"), QStringLiteral("syncInfo")};
    return fields;
}

km::ostore::ObjectList KMBeacon::syncAccountsToCreateRecordsForOnInsert() const
{
    return context()->fetch(km::ostore::FetchRequest(QStringLiteral("KMSyncAccount")));
}

// A save that touched only locations or syncInfo gives false.
bool KMBeacon::shouldUpdateSyncInfoRecordsOnSave() const
{
    return hasChangesNotIgnoredBySync(this, setOfFieldsToIgnoreSync());
}

void KMBeacon::prepareForDeletion()
{
    SyncInfoDeletionRecords::createForObject(this);
}
