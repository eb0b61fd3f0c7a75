// Tag linking, the two chunk loops and the notebook list.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/NoteStoreClient.h"

#include <QRegularExpression>

using namespace km::evernote;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;

namespace {

// The service's GUID form (its Limits): others would become uids of local items.
bool isServiceGuid(const std::optional<QString> &guid)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    if (!guid || !form.match(*guid).hasMatch()) {
        KM_LOG_WARN(QStringLiteral("EN Sync: skipped a record whose GUID is not of the service's form"));
        return false;
    }
    return true;
}

SyncChunkFilter filterFor(SyncOperationEvernote::ENDataType type, bool fullSync)
{
    const bool notes = type == SyncOperationEvernote::ENDataType::notes;
    SyncChunkFilter f;
    f.includeNotes = notes;
    f.includeNoteResources = false;
    f.includeNoteAttributes = notes;
    f.includeNotebooks = !notes;
    f.includeTags = !notes;
    f.includeSearches = false;
    f.includeResources = false;
    f.includeLinkedNotebooks = false;
    f.includeExpunged = !fullSync;
    f.includeNoteApplicationDataFullMap = notes;
    f.includeResourceApplicationDataFullMap = false;
    f.includeNoteResourceApplicationDataFullMap = false;
    return f;
}

} // namespace

void SyncOperationEvernote::fetchTags()
{
    conditionalLog([] { return QStringLiteral("fetchTags Starting"); });
    setRepeatSyncStep(false);
    if (!m_client) {
        handleEvernoteErrorStopOnErrorObject(km::Error(), true);
        syncStepDidComplete();
        return;
    }
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    m_client->listTags([weak](const QList<Tag> &tags, const km::Error &error) {
        const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
        if (!self)
            return;
        if (error) {
            self->handleEvernoteErrorStopOnErrorObject(error, true);
            self->syncStepDidComplete();
            return;
        }
        self->performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("fetchTags()"));
            KMSyncAccount *account = self->syncAccountWithStore(store);
            bool linked = false;
            for (const Tag &tag : tags) {
                if (!isServiceGuid(tag.guid) || !tag.name || tag.name->isEmpty())
                    continue;
                ManagedObject *record = store->syncInfoObjectForUIDClassTypeSyncAccount(*tag.guid, QStringLiteral("KMTag"), account);
                if (record && !record->value(u"uid").toString().isEmpty())
                    continue;
                KMTag *local = KMTag::tagNamed(*tag.name, true, store);
                if (!local)
                    continue;
                self->setUIDForObjectStore(*tag.guid, local, store);
                clearDuplicateMark(KMCalCalendarStore::syncInfoForItemWithAccount(local, account));
                linked = true;
                self->conditionalLog([&] { return QStringLiteral("Set Tag: %1 with GUID: %2").arg(local->title(), *tag.guid); });
            }
            if (linked)
                store->saveChanges();
        });
        self->syncStepDidComplete();
    });
}

void SyncOperationEvernote::fetchItems(ENDataType type)
{
    const int loop = type == ENDataType::notebook ? 0 : 1;
    setRepeatSyncStep(false);
    if (!m_shouldFetch) {
        conditionalLog([] { return QStringLiteral("fetchItems did not run because _shouldFetch is false"); });
        syncStepDidComplete();
        return;
    }
    if (!m_loopRan[loop]) {
        m_loopRan[loop] = true;
        m_appliedUSN[loop] = m_updateCountUSN;
    }
    conditionalLog([&] {
        return QStringLiteral("Fetching items of type %1 with USN: %2").arg(nameOf(type)).arg(m_updateCountUSN);
    });
    if (!m_client) {
        handleEvernoteErrorStopOnErrorObject(km::Error(), true);
        syncStepDidComplete();
        return;
    }
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    const qint32 after = m_updateCountUSN;
    m_client->getFilteredSyncChunk(after, kEvernoteMaxSyncChunk, filterFor(type, m_performingENFullSync),
                                   [weak, type, after](const SyncChunk &chunk, const km::Error &error) {
                                       const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
                                       if (!self)
                                           return;
                                       if (error) {
                                           self->handleEvernoteErrorStopOnErrorObject(error, true);
                                           self->syncStepDidComplete();
                                           return;
                                       }
                                       // A chunk that does not move past the USN asked for ends the loop.
                                       if (chunk.chunkHighUSN && *chunk.chunkHighUSN <= after) {
                                           SyncChunk stalled = chunk;
                                           stalled.chunkHighUSN.reset();
                                           self->handleEvernoteChunk(type, stalled);
                                           return;
                                       }
                                       self->handleEvernoteChunk(type, chunk);
                                   });
}

void SyncOperationEvernote::handleEvernoteChunk(ENDataType type, const SyncChunk &chunk)
{
    const int loop = type == ENDataType::notebook ? 0 : 1;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("handleEvernoteChunk(_:)"));
        KMSyncAccount *account = syncAccountWithStore(store);
        if (chunk.tags) {
            for (const Tag &tag : *chunk.tags) {
                if (!isServiceGuid(tag.guid) || !tag.name || tag.name->isEmpty())
                    continue;
                if (KMTag *local = KMTag::tagNamed(*tag.name, true, store)) {
                    setUIDForObjectStore(*tag.guid, local, store);
                    clearDuplicateMark(KMCalCalendarStore::syncInfoForItemWithAccount(local, account));
                }
            }
        }
        if (chunk.notebooks)
            for (const Notebook &notebook : *chunk.notebooks)
                if (isServiceGuid(notebook.guid) && isNotebookGUIDSyncable(*notebook.guid))
                    m_transformer->updateLocalProject(notebook, store);
        if (chunk.linkedNotebooks)
            for (const LinkedNotebook &notebook : *chunk.linkedNotebooks)
                if (isServiceGuid(notebook.guid))
                    m_transformer->updateLocalProject(notebook, store);
        if (chunk.notes) {
            for (const Note &note : *chunk.notes) {
                if (!isServiceGuid(note.guid))
                    continue;
                const bool inTrash = note.deleted.has_value();
                const QString notebook = note.notebookGuid.value_or(QString());
                if (!inTrash && !notebook.isEmpty() && isNotebookGUIDSyncable(notebook)) {
                    m_transformer->updateLocalNote(note, store);
                    continue;
                }
                if (ManagedObject *local = sourceObjectForUIDClassTypeStore(*note.guid, QStringLiteral("KMCalNote"), store)) {
                    conditionalLog([&] {
                        return QStringLiteral("Deleted the note %1 because its not in the notebook to sync")
                            .arg(local->objectID().uriRepresentation().toString());
                    });
                    if (inTrash) {
                        // Deleted by the user: the other accounts of the note delete it too.
                        store->managedObjectContext()->deleteObject(local);
                        continue;
                    }
                    // Only out of this account's scope: no other account of it hears of a deletion.
                    const std::optional<QSet<ObjectID>> ignored = store->syncAccountsToIgnoreObjectIds();
                    QSet<ObjectID> all = ignored.value_or(QSet<ObjectID>());
                    for (const auto &record : local->toMany(u"syncInfo"))
                        if (ManagedObject *other = record->toOne(u"account"))
                            all.insert(other->objectID());
                    store->setSyncAccountsToIgnoreObjectIds(all);
                    store->managedObjectContext()->deleteObject(local);
                    store->saveChanges();
                    store->setSyncAccountsToIgnoreObjectIds(ignored);
                }
            }
        }
        if (chunk.expungedTags)
            for (const QString &guid : *chunk.expungedTags)
                if (ManagedObject *tag = sourceObjectForUIDClassTypeStore(guid, QStringLiteral("KMTag"), store))
                    if (KMCalCalendarStore::syncInfoForItemWithAccount(tag, account))
                        store->managedObjectContext()->deleteObject(tag);
        for (const auto &[list, classType] : {std::pair{&chunk.expungedNotes, QStringLiteral("KMCalNote")},
                                              std::pair{&chunk.expungedNotebooks, QStringLiteral("KMProject")}})
            if (*list)
                for (const QString &guid : **list)
                    if (ManagedObject *local = sourceObjectForUIDClassTypeStore(guid, classType, store))
                        store->managedObjectContext()->deleteObject(local);

        setRepeatSyncStep(false);
        if (chunk.chunkHighUSN) {
            m_updateCountUSN = *chunk.chunkHighUSN;
            m_appliedUSN[loop] = std::max(m_appliedUSN[loop], *chunk.chunkHighUSN);
            if (*chunk.chunkHighUSN > 0 && *chunk.chunkHighUSN < chunk.updateCount) {
                conditionalLog([&] {
                    return QStringLiteral("we have more data to sync the next chunk; IF have more chunk -> Recursive Loop: %1/%2")
                        .arg(*chunk.chunkHighUSN)
                        .arg(chunk.updateCount);
                });
                setRepeatSyncStep(true);
            }
        }
        if (!repeatSyncStep())
            m_loopComplete[loop] = true;
        store->saveChanges();
    });
    syncStepDidComplete();
}

void SyncOperationEvernote::getListOfNotebooks()
{
    if (!m_client) {
        handleEvernoteErrorStopOnErrorObject(km::Error(), true);
        syncStepDidComplete();
        return;
    }
    const std::weak_ptr<SyncOperationEvernote> weak = weakSelf();
    m_client->listNotebooks([weak](const QList<Notebook> &notebooks, const km::Error &error) {
        const std::shared_ptr<SyncOperationEvernote> self = weak.lock();
        if (!self)
            return;
        if (error) {
            self->handleEvernoteErrorStopOnErrorObject(error, true);
            self->syncStepDidComplete();
            return;
        }
        QVariantMap byName;
        for (const Notebook &notebook : notebooks) {
            const QString name = notebook.name.value_or(QString());
            if (notebook.guid && isServiceGuid(notebook.guid))
                byName.insert(name, *notebook.guid);
            else
                byName.remove(name);
        }
        self->setSyncResultValue(kNotebooksKey, byName);
        self->syncStepDidComplete();
    });
}
