// Notes to the service, with the files they refer to and their recordings, and notes deleted
// locally, 10 per iteration.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/NoteStoreClient.h"

using namespace km::evernote;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;

void SyncOperationEvernote::sendDeletedNotesToEvernote()
{
    conditionalLog([] { return QStringLiteral("sendDeletedNotesToEvernote Starting"); });
    setRepeatSyncStep(true);
    if (endStepWithoutClient())
        return;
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

void SyncOperationEvernote::sendNotesToEvernote()
{
    conditionalLog([] { return QStringLiteral("sendNotesToEvernote Starting"); });
    setRepeatSyncStep(true);
    if (endStepWithoutClient())
        return;
    const QList<NoteToSend> batch = selectNotesToSend();
    if (batch.isEmpty() && !m_isSendingUpdatedNotes) {
        // Nothing new could go (none left, or only notes waiting for a fetch): the changed ones next.
        m_isSendingUpdatedNotes = true;
        syncStepDidComplete();
        return;
    }
    if (batch.isEmpty()) {
        if (m_isSendingUpdatedNotes) {
            conditionalLog([] { return QStringLiteral("SendNotesToEvernote - no more notes to send"); });
            setRepeatSyncStep(false);
        }
        syncStepDidComplete();
        return;
    }
    sendNotes(batch);
}

QList<SyncOperationEvernote::NoteToSend> SyncOperationEvernote::selectNotesToSend()
{
    QList<NoteToSend> batch;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("sendNotesToEvernote()"));
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account)
            return;
        km::ostore::ObjectList records;
        if (!m_isSendingUpdatedNotes) {
            if (auto request = KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(QStringLiteral("KMCalNote"), account)) {
                request->fetchLimit = kEvernoteMaxToSend;
                records = store->objectsForFetchRequest(*request);
            }
            if (records.isEmpty())
                m_isSendingUpdatedNotes = true;
        }
        if (m_isSendingUpdatedNotes) {
            conditionalLog([] { return QStringLiteral("SendNotesToEvernote looking for updated notes to send"); });
            auto request = KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(QStringLiteral("KMCalNote"), account);
            request.fetchLimit = kEvernoteMaxToSend;
            records = store->objectsForFetchRequest(request);
            if (records.isEmpty())
                return;
        }
        conditionalLog([&] { return QStringLiteral("SendNotesToEvernote notes to send: %1").arg(records.size()); });
        for (const auto &ref : records) {
            ManagedObject *record = ref.get();
            const bool marked = record->value(u"xProperties").toMap().contains(kUnconfirmedCreateKey);
            if (!m_isSendingUpdatedNotes && marked && !m_loopComplete[1]) {
                // Its create may have reached the service: it waits for a run that fetches first.
                conditionalLog([&] { return QStringLiteral("SendNotesToEvernote keeps a note whose create got no reply for a sync that fetches first"); });
                continue;
            }
            auto *note = dynamic_cast<KMCalNote *>(record->toOne(u"sourceObject"));
            record->setValue(u"needsSync", false);
            record->setValue(u"pendingSync", false);
            if (!note) {
                KM_LOG_ERROR(QStringLiteral("SendNotesToEvernote: kmNote has no note data - so we aren't going to sync it - %1")
                                 .arg(record->objectID().uriRepresentation().toString()));
                continue;
            }
            Note remote = m_transformer->remoteNote(note, store);
            if (!isNotebookGUIDSyncable(remote.notebookGuid.value_or(QString())))
                continue;
            if (!m_isSendingUpdatedNotes) {
                // Saved before the request: should its reply not come, the next fetch looks for it.
                QVariantMap x = record->value(u"xProperties").toMap();
                x.insert(kUnconfirmedCreateKey, QVariantMap{{QStringLiteral("title"), remote.title.value_or(QString())},
                                                            {QStringLiteral("notebook"), remote.notebookGuid.value_or(QString())}});
                record->setValue(u"xProperties", x);
            }
            batch.append({std::move(remote), recordingToSend(note), record->objectID()});
            record->setValue(u"pendingSync", true);
        }
        store->saveChangesWaitingUntilMergeComplete();
    });
    return batch;
}

void SyncOperationEvernote::applyStoredNote(const NoteToSend &entry, const Note &stored,
                                            const std::optional<Recording> &recording, bool updating)
{
    applyToRecord(entry.syncInfoID,
                  updating ? QStringLiteral("updateNote(_:inIndex:)_Update Note")
                           : QStringLiteral("updateNote(_:inIndex:)_Construct the dict of data to send"),
                  [&](ManagedObject *record, KMCalCalendarStore *store) {
                      record->setValue(u"pendingSync", false);
                      if (!updating) {
                          if (ManagedObject *note = record->toOne(u"sourceObject"))
                              setUIDForObjectStore(*stored.guid, note, store);
                          QVariantMap x = record->value(u"xProperties").toMap();
                          if (x.remove(kUnconfirmedCreateKey))
                              record->setValue(u"xProperties", x);
                      }
                      // The recording's record is sent; it is known by its hash.
                      ManagedObject *attachmentRecord =
                          recording ? store->objectWithID(recording->syncInfoID) : nullptr;
                      if (!attachmentRecord)
                          return;
                      attachmentRecord->setValue(u"needsSync", false);
                      ManagedObject *attachment = attachmentRecord->toOne(u"sourceObject");
                      const bool hadUID = !attachmentRecord->value(u"uid").toString().isEmpty();
                      if (attachment && !recording->uid.isEmpty() && (!updating || !hadUID))
                          setUIDForObjectStore(recording->uid, attachment, store);
                  });
}

void SyncOperationEvernote::sendNotes(const QList<NoteToSend> &batch)
{
    struct Progress {
        int count = 0;
        int answered = 0;
        bool ended = false;
    };
    auto progress = std::make_shared<Progress>();
    progress->count = int(batch.size());
    const bool updating = m_isSendingUpdatedNotes;
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    for (const NoteToSend &entry : batch) {
        const QString title = entry.note.title.value_or(QString());
        conditionalLog([&] {
            return (updating ? QStringLiteral("Updating note on server: ") : QStringLiteral("Creating note on server: ")) + title;
        });
        auto onReply = [weak, entry, progress, updating, title](const Note &stored, const std::optional<Recording> &recording,
                                                               const km::Error &error) {
            const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
            if (!self)
                return;
            ++progress->answered;
            bool endsNow = false;
            if (error) {
                self->handleEvernoteErrorStopOnErrorObject(error, true, updating ? QString() : title);
                endsNow = true;
            } else if (!updating && (!stored.guid || stored.guid->isEmpty())) {
                KM_LOG_ERROR(QStringLiteral("Note does not have GUID: %1").arg(title));
            } else {
                self->applyStoredNote(entry, stored, recording, updating);
                if (updating)
                    self->conditionalLog([&] { return QStringLiteral("Successfully edited note: %1").arg(stored.title.value_or(QString())); });
            }
            if (!progress->ended && (endsNow || progress->answered == progress->count)) {
                progress->ended = true;
                self->syncStepDidComplete();
            }
        };
        updateResourcesFor(entry.note, entry.recording,
                           [weak, updating, onReply](const Note &prepared, const std::optional<Recording> &recording,
                                                     const km::Error &error) {
                               const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
                               if (!self)
                                   return;
                               // A failed read of the stored note fails the note like its update.
                               if (error) {
                                   onReply(prepared, recording, error);
                                   return;
                               }
                               auto reply = [onReply, recording](const Note &stored, const km::Error &e) {
                                   onReply(stored, recording, e);
                               };
                               if (updating)
                                   self->m_client->updateNote(prepared, reply);
                               else
                                   self->m_client->createNote(prepared, reply);
                           });
    }
}
