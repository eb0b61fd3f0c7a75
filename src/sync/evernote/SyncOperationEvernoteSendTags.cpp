// Tags and projects (notebooks) to the service, 10 per iteration, new records before changed ones.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/evernote/EvernoteErrors.h"
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/NoteStoreClient.h"

using namespace km::evernote;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;

namespace {

// One iteration's requests: the step ends once, at the last reply or at a failure that ends it
// early; later replies still apply their store work.
struct Batch {
    int count = 0;
    int answered = 0;
    bool ended = false;
};

void settle(ManagedObject *record, bool inFlight)
{
    record->setValue(u"needsSync", false);
    record->setValue(u"pendingSync", inFlight);
}

QVariantMap withoutDuplicateMark(const ManagedObject *record)
{
    QVariantMap x = record->value(u"xProperties").toMap();
    x.remove(SyncOperationEvernote::kEvernoteDuplicateKey);
    return x;
}

} // namespace

bool SyncOperationEvernote::isMarkedDuplicate(const ManagedObject *record)
{
    return record && record->value(u"xProperties").toMap().value(kEvernoteDuplicateKey).toBool();
}

void SyncOperationEvernote::clearDuplicateMark(ManagedObject *record)
{
    if (isMarkedDuplicate(record))
        record->setValue(u"xProperties", withoutDuplicateMark(record));
}

QList<SyncOperationEvernote::Outgoing> SyncOperationEvernote::selectToSend(bool notebooks)
{
    QList<Outgoing> batch;
    const QString className = notebooks ? QStringLiteral("KMProject") : QStringLiteral("KMTag");
    bool &updating = notebooks ? m_isSendingUpdatedNotebooks : m_isSendingUpdatedTags;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(notebooks ? QStringLiteral("sendNotebooksToEvernote()") : QStringLiteral("sendTagsToEvernote()"));
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account)
            return;
        km::ostore::ObjectList records;
        if (!updating) {
            if (auto request = KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(className, account)) {
                request->fetchLimit = kEvernoteMaxToSend;
                records = store->objectsForFetchRequest(*request);
            }
            if (records.isEmpty())
                updating = true;
        }
        if (updating) {
            conditionalLog([notebooks] {
                return notebooks ? QStringLiteral("SendNotebooksToEvernote looking for updated notebooks to send")
                                 : QStringLiteral("sendTagsToEvernote looking for updated tags to send");
            });
            auto request = KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(className, account);
            request.fetchLimit = kEvernoteMaxToSend;
            records = store->objectsForFetchRequest(request);
            if (records.isEmpty())
                return;
        }
        conditionalLog([&] {
            return (notebooks ? QStringLiteral("SendNotebooksToEvernote notebooks to send: ")
                              : QStringLiteral("sendTagsToEvernote Tags to send: "))
                + QString::number(records.size());
        });
        for (const auto &ref : records) {
            ManagedObject *record = ref.get();
            ManagedObject *source = record->toOne(u"sourceObject");
            if (notebooks) {
                auto *project = dynamic_cast<KMProject *>(source);
                if (project && isNotebookGUIDSyncable(record->value(u"uid").toString())) {
                    batch.append({m_transformer->remoteNotebook(project, store), {}, record->objectID(), record->value(u"uid").toString()});
                    settle(record, true);
                } else {
                    settle(record, false);
                }
            } else {
                auto *tag = dynamic_cast<KMTag *>(source);
                if (tag && !isMarkedDuplicate(record)) {
                    batch.append({{}, m_transformer->remoteTag(tag, store), record->objectID(), record->value(u"uid").toString()});
                    settle(record, true);
                } else {
                    settle(record, false);
                }
            }
        }
        store->saveChangesWaitingUntilMergeComplete();
    });
    return batch;
}

void SyncOperationEvernote::sendTagsToEvernote()
{
    sendItems(false);
}

void SyncOperationEvernote::sendNotebooksToEvernote()
{
    sendItems(true);
}

void SyncOperationEvernote::sendItems(bool notebooks)
{
    conditionalLog([notebooks] {
        return notebooks ? QStringLiteral("SendNotebooksToEvernote Starting") : QStringLiteral("sendTagsToEvernote Starting");
    });
    setRepeatSyncStep(true);
    if (endStepWithoutClient())
        return;
    const QList<Outgoing> items = selectToSend(notebooks);
    const bool updatingNow = notebooks ? m_isSendingUpdatedNotebooks : m_isSendingUpdatedTags;
    if (items.isEmpty()) {
        // Records settled without a request in the new phase: the next iteration takes more.
        if (updatingNow) {
            conditionalLog([notebooks] {
                return notebooks ? QStringLiteral("SendNotesBooksToEvernote - no more notebooks to send")
                                 : QStringLiteral("SendTagsToEvernote - no more tags to send");
            });
            setRepeatSyncStep(false);
        }
        syncStepDidComplete();
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->count = int(items.size());
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    // One reply: its store work, then the step's end when it is the last or ends the step early.
    const ItemReply reply = [weak, batch](const std::function<bool(SyncOperationEvernote &)> &apply) {
        const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
        if (!self)
            return;
        ++batch->answered;
        const bool endsEarly = apply(*self);
        if (!batch->ended && (endsEarly || batch->answered == batch->count)) {
            batch->ended = true;
            self->syncStepDidComplete();
        }
    };
    for (const Outgoing &item : items) {
        if (notebooks && updatingNow)
            sendNotebookUpdate(item, reply);
        else if (notebooks)
            sendNewNotebook(item, reply);
        else if (updatingNow)
            sendTagUpdate(item, reply);
        else
            sendNewTag(item, reply);
    }
}

void SyncOperationEvernote::sendNotebookUpdate(const Outgoing &item, const ItemReply &reply)
{
    const ObjectID recordID = item.syncInfoID;
    conditionalLog([&] {
        return QStringLiteral("Updating notebook on server: %1").arg(item.book.name.value_or(QString()));
    });
    m_client->updateNotebook(item.book, [reply, recordID, item](const qint32 &, const km::Error &error) {
        reply([&](SyncOperationEvernote &self) {
            if (error) {
                self.handleEvernoteErrorStopOnErrorObject(error, true);
                return true;
            }
            self.applyToRecord(
                recordID, QStringLiteral("sendNotebooksToEvernote()_Update NoteBook"),
                [](ManagedObject *record, KMCalCalendarStore *) { record->setValue(u"pendingSync", false); });
            self.conditionalLog([&] {
                return QStringLiteral("Successfully edited notebook: %1")
                    .arg(item.book.name.value_or(QString()));
            });
            return false;
        });
    });
}

void SyncOperationEvernote::sendNewNotebook(const Outgoing &item, const ItemReply &reply)
{
    const ObjectID recordID = item.syncInfoID;
    conditionalLog([&] {
        return QStringLiteral("Creating notebook on server: %1").arg(item.book.name.value_or(QString()));
    });
    m_client->createNotebook(item.book, [reply, recordID, item](const Notebook &created,
                                                                const km::Error &error) {
        reply([&](SyncOperationEvernote &self) {
            if (error) {
                self.handleEvernoteErrorStopOnErrorObject(error, true, item.book.name.value_or(QString()));
                return true;
            }
            if (!created.guid || created.guid->isEmpty()) {
                KM_LOG_ERROR(QStringLiteral("Notebook does not have GUID: %1")
                                 .arg(item.book.name.value_or(QString())));
                return false;
            }
            self.applyToRecord(recordID,
                               QStringLiteral("sendNotebooksToEvernote()_Construct the dict of data to send"),
                               [&](ManagedObject *record, KMCalCalendarStore *store) {
                                   record->setValue(u"pendingSync", false);
                                   ManagedObject *project = record->toOne(u"sourceObject");
                                   if (!project)
                                       return;
                                   self.setUIDForObjectStore(*created.guid, project, store);
                                   // A chosen list keeps the new notebook chosen.
                                   KMSyncAccount *account = self.syncAccountWithStore(store);
                                   QVariantList chosen =
                                       account ? account->value(u"notebooksToSync").toList() : QVariantList();
                                   if (account && !chosen.isEmpty()) {
                                       chosen.append(*created.guid);
                                       account->setValue(u"notebooksToSync", chosen);
                                       if (self.m_notebooksToSync)
                                           self.m_notebooksToSync->append(*created.guid);
                                   }
                               });
            return false;
        });
    });
}

void SyncOperationEvernote::sendTagUpdate(const Outgoing &item, const ItemReply &reply)
{
    const ObjectID recordID = item.syncInfoID;
    conditionalLog(
        [&] { return QStringLiteral("Updating tag on server: %1").arg(item.tag.name.value_or(QString())); });
    m_client->updateTag(item.tag, [reply, recordID, item](const qint32 &, const km::Error &error) {
        reply([&](SyncOperationEvernote &self) {
            if (error) {
                self.handleEvernoteErrorStopOnErrorObject(error, true);
                return true;
            }
            self.applyToRecord(
                recordID, QStringLiteral("sendTagsToEvernote()_Update tag"),
                [](ManagedObject *record, KMCalCalendarStore *) { record->setValue(u"pendingSync", false); });
            self.conditionalLog([&] {
                return QStringLiteral("Successfully edited tag: %1").arg(item.tag.name.value_or(QString()));
            });
            return false;
        });
    });
}

void SyncOperationEvernote::sendNewTag(const Outgoing &item, const ItemReply &reply)
{
    const ObjectID recordID = item.syncInfoID;
    conditionalLog(
        [&] { return QStringLiteral("Creating tag on server: %1").arg(item.tag.name.value_or(QString())); });
    m_client->createTag(item.tag, [reply, recordID, item](const Tag &created, const km::Error &error) {
        reply([&](SyncOperationEvernote &self) {
            if (error && error.is(kEvernoteClientErrorDomain, EvernoteErrorDataConflict)) {
                // A service tag of that name exists: marked, and linked by the next tag linking.
                self.applyToRecord(recordID,
                                   QStringLiteral("sendTagsToEvernote()_Construct the dict of data to send"),
                                   [](ManagedObject *record, KMCalCalendarStore *) {
                                       record->setValue(u"pendingSync", false);
                                       QVariantMap x = record->value(u"xProperties").toMap();
                                       x.insert(kEvernoteDuplicateKey, true);
                                       record->setValue(u"xProperties", x);
                                   });
                return false;
            }
            if (error) {
                self.handleEvernoteErrorStopOnErrorObject(error, true);
                return true;
            }
            if (!created.guid || created.guid->isEmpty()) {
                KM_LOG_ERROR(
                    QStringLiteral("tag does not have GUID: %1").arg(item.tag.name.value_or(QString())));
                return false;
            }
            self.applyToRecord(recordID,
                               QStringLiteral("sendTagsToEvernote()_Construct the dict of data to send"),
                               [&](ManagedObject *record, KMCalCalendarStore *store) {
                                   record->setValue(u"pendingSync", false);
                                   if (ManagedObject *tag = record->toOne(u"sourceObject"))
                                       self.setUIDForObjectStore(*created.guid, tag, store);
                                   else
                                       KM_LOG_ERROR(QStringLiteral("Could not get updatedTag to setUID"));
                               });
            return false;
        });
    });
}

void SyncOperationEvernote::applyToRecord(const ObjectID &recordID, const QString &storeName,
                                          const std::function<void(ManagedObject *, KMCalCalendarStore *)> &apply)
{
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(storeName);
        ManagedObject *record = store->objectWithID(recordID);
        if (!record) {
            KM_LOG_ERROR(QStringLiteral("Could not get the sync record of a sent item"));
            return;
        }
        apply(record, store);
        store->saveChangesWaitingUntilMergeComplete();
    });
}
