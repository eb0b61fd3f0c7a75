// Notes deleted locally, deleted on the service 10 per iteration.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/NoteStoreClient.h"

using namespace km::evernote;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;

void SyncOperationEvernote::sendDeletedNotesToEvernote()
{
    conditionalLog([] { return QStringLiteral("sendDeletedNotesToEvernote Starting"); });
    setRepeatSyncStep(true);
    if (!m_client) {
        setRepeatSyncStep(false);
        handleEvernoteErrorStopOnErrorObject(km::Error(), true);
        syncStepDidComplete();
        return;
    }
    struct Entry {
        QString guid;
        ObjectID deletedItemID;
    };
    QList<Entry> batch;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("sendDeletedNotesToEvernote()"));
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account)
            return;
        const auto request =
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForDeletedObjectsOfTypeAccount(QStringLiteral("KMCalNote"), account);
        const km::ostore::ObjectList records = store->objectsForFetchRequest(request);
        if (syncStepIteration() == 1)
            conditionalLog([&] { return QStringLiteral("Deleted Notes to send: %1").arg(records.size()); });
        bool removed = false;
        for (const auto &record : records) {
            if (m_failedDeletes.contains(record->objectID()))
                continue;
            const QString uid = record->value(u"uid").toString();
            if (uid.isEmpty()) {
                // Nothing to delete on the service.
                store->managedObjectContext()->deleteObject(record.get());
                removed = true;
                continue;
            }
            batch.append({uid, record->objectID()});
            if (batch.size() == kEvernoteMaxToSend)
                break;
        }
        if (removed)
            store->saveChangesWaitingUntilMergeComplete();
    });
    if (batch.isEmpty()) {
        setRepeatSyncStep(false);
        syncStepDidComplete();
        return;
    }
    // Each reply settles its own record; the step ends at the batch's last reply.
    auto answered = std::make_shared<int>(0);
    const int count = int(batch.size());
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    for (const Entry &entry : batch) {
        m_client->deleteNote(entry.guid, [weak, entry, answered, count](const qint32 &, const km::Error &error) {
            const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
            if (!self)
                return;
            const bool gone = error.isNull() || error.is(kEvernoteClientErrorDomain, EvernoteErrorNotFound);
            if (gone) {
                self->conditionalLog([&] { return QStringLiteral("Deleting note with guid: %1").arg(entry.guid); });
                self->performBlockAndWait([&](KMCalCalendarStore *store) {
                    store->setName(QStringLiteral("removeLocalDeletedItemRecords(_:)_Construct the dict of data to send"));
                    if (ManagedObject *record = store->objectWithID(entry.deletedItemID))
                        store->managedObjectContext()->deleteObject(record);
                    store->saveChangesWaitingUntilMergeComplete();
                });
            } else {
                // Kept for the next sync, and left out for the rest of this one.
                self->handleEvernoteErrorStopOnErrorObject(error, false);
                self->m_failedDeletes.insert(entry.deletedItemID);
            }
            if (++*answered == count)
                self->syncStepDidComplete();
        });
    }
}
