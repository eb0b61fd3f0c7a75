// The closing steps of a Toodledo two-way sync (the notes switch, the full-sync date) and the send
// steps, which are not part of this build yet: they log and complete, so local changes wait.
#include "sync/toodledo/SyncOperationToodledo.h"

#include "model/KMSyncAccount.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QSet>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

void SyncOperationToodledo::sendFoldersToToodledo() { notYetBuilt("sendFoldersToToodledo"); }
void SyncOperationToodledo::sendDeletedFoldersToToodledo() { notYetBuilt("sendDeletedFoldersToToodledo"); }
void SyncOperationToodledo::sendContextsToToodledo() { notYetBuilt("sendContextsToToodledo"); }
void SyncOperationToodledo::sendDeletedContextsToToodledo() { notYetBuilt("sendDeletedContextsToToodledo"); }
void SyncOperationToodledo::sendTasksToToodledo() { notYetBuilt("sendTasksToToodledo"); }
void SyncOperationToodledo::sendDeletedTasksToToodledo() { notYetBuilt("sendDeletedTasksToToodledo"); }
void SyncOperationToodledo::sendNotesToToodledo() { notYetBuilt("sendNotesToToodledo"); }
void SyncOperationToodledo::sendDeletedNotesToToodledo() { notYetBuilt("sendDeletedNotesToToodledo"); }

void SyncOperationToodledo::stopSyncingNotes()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Starting"));
    if (syncNotes()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Notes syncing is enabled, nothing to do here."));
        syncStepDidComplete();
        return;
    }
    performBlockAndWait([this](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account)
            return;
        const ObjectList records = store->objectsForFetchRequest(
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForObjectsOfTypeAccount(QStringLiteral("KMCalNote"), account));
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Removing local Notes synced from Toodledo: %1")
                        .arg(records.size()));
        // Housekeeping: no account of these notes records their deletion, so no other service's
        // copy goes with them.
        ObjectList accounts;
        QSet<const ManagedObject *> seen;
        ObjectList notes;
        for (const ObjectRef<> &record : records)
            if (ManagedObject *note = record->toOne(u"sourceObject")) {
                notes << ObjectRef<>(note);
                for (const ObjectRef<> &other : note->toMany(u"syncInfo"))
                    if (ManagedObject *a = other->toOne(u"account"); a && !seen.contains(a)) {
                        seen.insert(a);
                        accounts << ObjectRef<>(a);
                    }
            }
        store->setSyncAccountsToIgnore(accounts);
        for (qsizetype i = 0; i < records.size(); ++i) {
            ManagedObject *note = records[i]->toOne(u"sourceObject");
            KMCalCalendarStoreLookups::deleteObject(store, records[i].get());
            KMCalCalendarStoreLookups::deleteObject(store, note);
        }
        QVariantMap state = serverState();
        state.remove(kLastEditNoteKey);
        setServerState(state);
        account->setValue(kServerStateKey, state);
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Clearing %1").arg(kLastEditNoteKey));
        store->saveChanges();
    });
    syncStepDidComplete();
}

void SyncOperationToodledo::fullSyncCompletion()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo fullSyncCompletion]  Starting"));
    setLastFullSyncDate(km::Date::now());
    syncStepDidComplete();
}
