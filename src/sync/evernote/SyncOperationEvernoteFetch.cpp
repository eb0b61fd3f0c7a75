// Tag linking, the two chunk loops and the notebook list.
#include "sync/evernote/SyncOperationEvernote.h"

#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/TextMatching.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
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
    // Static, so the pattern is built once. Only lower-case hex digits match, so a GUID in upper
    // case is refused.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // A missing GUID fails as well, so callers may dereference the optional once this has returned
    // true.
    if (!guid || !form.match(*guid).hasMatch()) {
        KM_LOG_WARN(QStringLiteral("EN Sync: skipped a record whose GUID is not of the service's form"));
        return false;
    }
    return true;
}

// The store's plain tags by title as KMTag::tagNamed matches it (case ignored), the first of each,
// read once for a block that links many tags; a name not found gets a new tag.
class TagsByName {
public:
    // The index holds plain pointers into the given store, so an instance is made inside a store
    // block and dropped with it.
    explicit TagsByName(KMCalCalendarStore *store) : m_store(store)
    {
        for (const auto &object : ItemContainers::fetch(store, QStringLiteral("KMTag"), false)) {
            auto *tag = dynamic_cast<KMTag *>(object.get());
            const QVariant title = tag ? tag->value(u"title") : QVariant();
            if (title.typeId() != QMetaType::QString)
                continue;
            const QString folded = key(title.toString());
            // Titles "Home" and "home" fold to one key. The tag read first keeps it, and the
            // second cannot be reached by name through this index.
            if (!m_first.contains(folded))
                m_first.insert(folded, tag);
        }
    }
    KMTag *named(const QString &name)
    {
        // Null tells the caller to skip the entry; no tag is made for an empty name.
        if (name.isEmpty())
            return nullptr;
        const QString folded = key(name);
        if (KMTag *tag = m_first.value(folded))
            return tag;
        // As KMTag::tagNamed makes one.
        auto *tag = dynamic_cast<KMTag *>(KMCalCalendarStoreLookups::insertNewObjectOfType(m_store, QStringLiteral("KMTag")));
        if (!tag)
            return nullptr;
        tag->setTitle(name);
        tag->setColor(KMTag::defaultColor());
        // The new tag joins the index, so a later request for the same name in this block gets it
        // instead of making a second one.
        m_first.insert(folded, tag);
        return tag;
    }

private:
    static QString key(const QString &title) { return km::pred::foldString(title, km::pred::CaseInsensitive); }
    KMCalCalendarStore *m_store;
    QHash<QString, KMTag *> m_first;
};

// The two loops split the data: the notebook loop carries notebooks and tags, the note loop
// carries notes with their attributes. Resources are left out of both, as a note's files are
// loaded by "Fetch-note".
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
    // Expunged GUIDs are requested only in an incremental pass; they feed the deletions at the end
    // of handleEvernoteChunk.
    f.includeExpunged = !fullSync;
    f.includeNoteApplicationDataFullMap = notes;
    f.includeResourceApplicationDataFullMap = false;
    f.includeNoteResourceApplicationDataFullMap = false;
    return f;
}

} // namespace

// Gathers the uids the chunk names, reads their records with one query and groups them by uid for
// chunkRecord. It has to run before the chunk is applied and inside the same store block, because
// the index holds that store's objects.
void SyncOperationEvernote::loadChunkRecords(const SyncChunk &chunk, KMCalCalendarStore *store)
{
    // Dropped first, so that an early return leaves no index of an earlier chunk behind. Without
    // an index chunkRecord asks the store each time.
    m_chunkRecords.reset();
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return;
    QSet<QString> named;
    auto add = [&named](const std::optional<QString> &uid) {
        if (uid && !uid->isEmpty())
            named.insert(*uid);
    };
    if (chunk.tags)
        for (const Tag &tag : *chunk.tags)
            add(tag.guid);
    if (chunk.notebooks)
        for (const Notebook &notebook : *chunk.notebooks)
            add(notebook.guid);
    if (chunk.linkedNotebooks)
        for (const LinkedNotebook &notebook : *chunk.linkedNotebooks)
            add(notebook.guid);
    if (chunk.notes)
        for (const Note &note : *chunk.notes) {
            // A note also names its notebook and its tags, whose records are looked up while the
            // note is linked to them.
            add(note.guid);
            add(note.notebookGuid);
            if (note.tagGuids)
                for (const QString &guid : *note.tagGuids)
                    add(guid);
        }
    for (const auto *list : {&chunk.expungedTags, &chunk.expungedNotes, &chunk.expungedNotebooks})
        if (*list)
            for (const QString &guid : **list)
                add(guid);
    if (named.isEmpty())
        return;
    QHash<QString, km::ostore::ObjectList> records;
    QVariantList uids;
    for (const QString &uid : std::as_const(named)) {
        // Each named uid gets an entry even if no record turns up. An empty list then means "read,
        // none there", while a missing key means "not read", and chunkRecord treats the two
        // differently.
        records.insert(uid, {});
        uids << uid;
    }
    km::ostore::FetchRequest request(QStringLiteral("KMAbstractSyncInfo"));
    request.includesSubentities = true;
    request.includesPendingChanges = true;
    // With their rows: each one's account and item are read below (as faults, one read each).
    request.returnsObjectsAsFaults = false;
    request.predicate = KMCalCalendarStoreFetchRequests::parse(u"uid IN %@", {QVariant(uids)});
    QList<ObjectID> items;
    // The predicate tests the uid alone, so records of other accounts with the same uid can come
    // back; the owner is compared here.
    for (const km::ostore::ObjectRef<> &record : store->objectsForFetchRequest(request))
        if (ManagedObject *owner = record->toOne(u"account"); owner && owner->objectID() == account->objectID()) {
            const auto it = records.find(record->value(u"uid").toString());
            if (it == records.end())
                continue;
            it->append(record);
            // The entity is asked first, since the query includes subentities and not all of them
            // need have this relationship.
            if (record->entity()->relationship(u"sourceObject"))
                if (ManagedObject *item = record->toOne(u"sourceObject"))
                    items.append(item->objectID());
        }
    // This account's linked items in one read (the chunk's lookups read each of them).
    store->managedObjectContext()->existingObjects(items);
    m_chunkRecords = std::move(records);
}

// Answers from the chunk's index where it can. No index or an unknown uid goes to the store, an
// empty entry is a final "none", and a list whose records no longer fit falls back to the store at
// the end.
ManagedObject *SyncOperationEvernote::chunkRecord(const QString &uid, const QString &classType, KMCalCalendarStore *store) const
{
    if (!m_chunkRecords)
        return syncInfoObjectForUIDClassTypeStore(uid, classType, store);
    const auto it = m_chunkRecords->constFind(uid);
    if (it == m_chunkRecords->constEnd())
        return syncInfoObjectForUIDClassTypeStore(uid, classType, store);
    if (it->isEmpty())
        return nullptr;
    KMSyncAccount *account = syncAccountWithStore(store);
    // Searched from the back, so a record linked while the chunk is being applied is preferred to
    // one read when the chunk began.
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
        ManagedObject *record = it->at(i).get();
        // Earlier items of the same chunk may have deleted the record or its item, so validity is
        // tested before any value is read.
        ManagedObject *owner = record->isValid() && !record->isDeleted() ? record->toOne(u"account") : nullptr;
        // The uid is compared again because it can be rewritten after the index was built. An
        // empty classType accepts a record of any type.
        if (owner && account && owner->objectID() == account->objectID() && record->value(u"uid").toString() == uid
            && (classType.isEmpty() || record->value(u"objectType").toString() == classType))
            return record;
    }
    // Changed since the chunk began: the store answers.
    return syncInfoObjectForUIDClassTypeStore(uid, classType, store);
}

ManagedObject *SyncOperationEvernote::sourceObjectForUID(const QString &uid, const QString &classType,
                                                         KMCalCalendarStore *store) const
{
    ManagedObject *record = chunkRecord(uid, classType, store);
    // Null covers three cases alike: no record, a record type without an item relationship, and a
    // record whose item is gone.
    return record && record->entity()->relationship(u"sourceObject") ? record->toOne(u"sourceObject") : nullptr;
}

// Finds or makes the account's record for the uid and keeps the chunk index in step with it. The
// result is the uid's record, which may belong to an item other than the object passed in, so a
// non-null result does not prove that this object was linked.
ManagedObject *SyncOperationEvernote::setUIDForObject(const QString &uid, ManagedObject *object, KMCalCalendarStore *store)
{
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account || !object || !object->entity())
        return nullptr;
    // An identifier already linked to another item keeps that link.
    ManagedObject *record = chunkRecord(uid, object->entity()->name(), store);
    if (!record)
        record = account->addSyncInfoForObjectNeedsSync(object, 0).get();
    if (!record)
        return nullptr;
    record->setValue(u"uid", uid);
    // Without this, a uid whose entry was empty would still be answered with null by chunkRecord
    // later in the chunk. The none_of test keeps a record that came from the index from being
    // listed twice.
    if (m_chunkRecords) {
        const auto it = m_chunkRecords->find(uid);
        if (it != m_chunkRecords->end()
            && std::none_of(it->cbegin(), it->cend(), [record](const auto &r) { return r.get() == record; }))
            it->append(km::ostore::ObjectRef<>(record));
    }
    return record;
}

// Links the service's tags to local ones by name, making a local tag where none has that name. The
// whole list arrives in one reply, so the step does not repeat.
void SyncOperationEvernote::fetchTags()
{
    conditionalLog([] { return QStringLiteral("fetchTags Starting"); });
    setRepeatSyncStep(false);
    if (endStepWithoutClient())
        return;
    m_client->listTags(noteStoreReply([](const std::shared_ptr<SyncOperationEvernote> &self,
                                         const QList<Tag> &tags) {
        self->performBlockAndWait([&](KMCalCalendarStore *store) {
            store->setName(QStringLiteral("fetchTags()"));
            KMSyncAccount *account = self->syncAccountWithStore(store);
            // The account's records of these GUIDs and the local tags, each read once.
            SyncChunk named;
            // A chunk holding nothing but the tags lets loadChunkRecords build the same index it
            // builds for the chunk loops.
            named.tags = tags;
            self->loadChunkRecords(named, store);
            TagsByName local(store);
            bool linked = false;
            for (const Tag &tag : tags) {
                if (!isServiceGuid(tag.guid) || !tag.name || tag.name->isEmpty())
                    continue;
                ManagedObject *record = self->chunkRecord(*tag.guid, QStringLiteral("KMTag"), store);
                // A GUID that is already linked is left alone, so a local tag renamed since then
                // is neither matched by name again nor made a second time.
                if (record && !record->value(u"uid").toString().isEmpty())
                    continue;
                KMTag *item = local.named(*tag.name);
                if (!item)
                    continue;
                self->setUIDForObject(*tag.guid, item, store);
                // The tag now has its service GUID, so the mark left by a create that met an
                // existing name no longer applies.
                clearDuplicateMark(KMCalCalendarStore::syncInfoForItemWithAccount(item, account));
                linked = true;
                self->conditionalLog([&] { return QStringLiteral("Set Tag: %1 with GUID: %2").arg(item->title(), *tag.guid); });
            }
            // The index must not outlive the block: its objects belong to this store, and later
            // lookups have to see the current records.
            self->m_chunkRecords.reset();
            if (linked)
                store->saveChanges();
        });
        self->syncStepDidComplete();
    }));
}

// Requests one chunk of the loop for this type. The step runs again as long as handleEvernoteChunk
// asks for a repeat, each time from the USN the last chunk reached.
void SyncOperationEvernote::fetchItems(ENDataType type)
{
    const int loop = type == ENDataType::notebook ? 0 : 1;
    // Cleared before the request, so a failed call ends the loop. Only handleEvernoteChunk turns
    // the repeat on again.
    setRepeatSyncStep(false);
    if (!m_shouldFetch) {
        conditionalLog([] { return QStringLiteral("fetchItems did not run because _shouldFetch is false"); });
        syncStepDidComplete();
        return;
    }
    // Set on the first round only. If the loop fails before any chunk is applied, the closing step
    // finds the starting USN here and does not move past unfetched changes.
    if (!m_loopRan[loop]) {
        m_loopRan[loop] = true;
        m_appliedUSN[loop] = m_updateCountUSN;
    }
    conditionalLog([&] {
        return QStringLiteral("Fetching items of type %1 with USN: %2").arg(nameOf(type)).arg(m_updateCountUSN);
    });
    if (endStepWithoutClient())
        return;
    // Captured by value, because the reply must be compared with the USN that was asked for, and
    // m_updateCountUSN moves when a chunk is applied.
    const qint32 after = m_updateCountUSN;
    m_client->getFilteredSyncChunk(
        after, kEvernoteMaxSyncChunk, filterFor(type, m_performingENFullSync),
        noteStoreReply(
            [type, after](const std::shared_ptr<SyncOperationEvernote> &self, const SyncChunk &chunk) {
                // A chunk that does not move past the USN asked for ends the loop.
                if (chunk.chunkHighUSN && *chunk.chunkHighUSN <= after) {
                    // Suppose the request was for changes after 300 and the reply has a high USN
                    // of 300 with an update count of 500. As 300 < 500, the loop would ask the
                    // same question forever. Without a high USN the items are still applied, the
                    // position stays and the loop ends.
                    SyncChunk stalled = chunk;
                    stalled.chunkHighUSN.reset();
                    self->handleEvernoteChunk(type, stalled);
                    return;
                }
                self->handleEvernoteChunk(type, chunk);
            }));
}

// Applies one chunk in a single store block and then decides whether the step repeats. Tags and
// notebooks come before notes, and expunged items come last. Members such as the USN and the
// repeat flag are set inside the block, before the step's end is reported.
void SyncOperationEvernote::handleEvernoteChunk(ENDataType type, const SyncChunk &chunk)
{
    const int loop = type == ENDataType::notebook ? 0 : 1;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        store->setName(QStringLiteral("handleEvernoteChunk(_:)"));
        KMSyncAccount *account = syncAccountWithStore(store);
        loadChunkRecords(chunk, store);
        // Forgets the previous chunk's list, so linkUnconfirmedCreate reads the waiting creates
        // afresh when it is first needed.
        m_unconfirmedCreates.reset();
        if (chunk.tags) {
            // Built only when the chunk carries tags, as it reads all plain tags of the store.
            TagsByName tags(store);
            for (const Tag &tag : *chunk.tags) {
                if (!isServiceGuid(tag.guid) || !tag.name || tag.name->isEmpty())
                    continue;
                if (KMTag *local = tags.named(*tag.name)) {
                    setUIDForObject(*tag.guid, local, store);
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
                // A live note in a syncable notebook is updated. Any other note, including one
                // without a notebook GUID, is removed locally if a copy exists, and ignored if
                // not.
                if (!inTrash && !notebook.isEmpty() && isNotebookGUIDSyncable(notebook)) {
                    // The link has to come before the update: from then on a lookup of this GUID
                    // yields the waiting local note, and the service's copy is not taken for a new
                    // one.
                    if (!sourceObjectForUID(*note.guid, QStringLiteral("KMCalNote"), store))
                        linkUnconfirmedCreate(note, store);
                    m_transformer->updateLocalNote(note, store);
                    continue;
                }
                if (ManagedObject *local = sourceObjectForUID(*note.guid, QStringLiteral("KMCalNote"), store)) {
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
                    // If the set was {A} and the note has records in A and B, it becomes {A, B}
                    // for this deletion and goes back to {A} afterwards.
                    QSet<ObjectID> all = ignored.value_or(QSet<ObjectID>());
                    for (const auto &record : local->toMany(u"syncInfo"))
                        if (ManagedObject *other = record->toOne(u"account"))
                            all.insert(other->objectID());
                    store->setSyncAccountsToIgnoreObjectIds(all);
                    store->managedObjectContext()->deleteObject(local);
                    // Saved at once rather than with the chunk, because the wider set has to be in
                    // force when the deletion is written.
                    store->saveChanges();
                    store->setSyncAccountsToIgnoreObjectIds(ignored);
                }
            }
        }
        if (chunk.expungedTags)
            for (const QString &guid : *chunk.expungedTags)
                if (ManagedObject *tag = sourceObjectForUID(guid, QStringLiteral("KMTag"), store))
                    if (KMCalCalendarStore::syncInfoForItemWithAccount(tag, account))
                        store->managedObjectContext()->deleteObject(tag);
        for (const auto &[list, classType] : {std::pair{&chunk.expungedNotes, QStringLiteral("KMCalNote")},
                                              std::pair{&chunk.expungedNotebooks, QStringLiteral("KMProject")}})
            if (*list)
                for (const QString &guid : **list)
                    if (ManagedObject *local = sourceObjectForUID(guid, classType, store))
                        store->managedObjectContext()->deleteObject(local);
        // Both caches hold objects of this store and are only right for this chunk, so they go
        // before the block ends.
        m_chunkRecords.reset();
        m_unconfirmedCreates.reset();

        setRepeatSyncStep(false);
        // A chunk without a high USN moves nothing and ends the loop; fetchItems uses this for a
        // chunk that made no progress.
        if (chunk.chunkHighUSN) {
            m_updateCountUSN = *chunk.chunkHighUSN;
            m_appliedUSN[loop] = std::max(m_appliedUSN[loop], *chunk.chunkHighUSN);
            // With an update count of 500, a high USN of 128 repeats the step from 128, and a high
            // USN of 500 ends it.
            if (*chunk.chunkHighUSN > 0 && *chunk.chunkHighUSN < chunk.updateCount) {
                conditionalLog([&] {
                    return QStringLiteral("we have more data to sync the next chunk; IF have more chunk -> Recursive Loop: %1/%2")
                        .arg(*chunk.chunkHighUSN)
                        .arg(chunk.updateCount);
                });
                setRepeatSyncStep(true);
            }
        }
        // Reached only through an applied chunk. A loop cut off by a failed call keeps false here,
        // which makes fullSyncCompletion store the USN applied so far instead of the server's
        // count.
        if (!repeatSyncStep())
            m_loopComplete[loop] = true;
        store->saveChanges();
    });
    syncStepDidComplete();
}

// Looks for a local note whose create was sent without a usable reply and gives its record this
// note's GUID. It changes only the record; the caller updates the note itself and saves.
bool SyncOperationEvernote::linkUnconfirmedCreate(const Note &note, KMCalCalendarStore *store)
{
    if (!note.guid)
        return false;
    // An unset optional means "not read yet", an empty list means "read, none waiting". Chunks
    // with many new notes therefore cost one query.
    if (!m_unconfirmedCreates) {
        // Read once a chunk: within it only this link takes a mark off (and gives the record
        // its uid); the marks are made by the send steps.
        KMSyncAccount *account = syncAccountWithStore(store);
        const std::optional<KMFetchRequest> request =
            account ? KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(QStringLiteral("KMCalNote"),
                                                                                                     account)
                    : std::nullopt;
        // The list stays unset here, so the next note of the chunk tries the read again.
        if (!request)
            return false;
        m_unconfirmedCreates.emplace();
        for (const km::ostore::ObjectRef<> &record : store->objectsForFetchRequest(*request))
            if (!record->value(u"xProperties").toMap().value(kUnconfirmedCreateKey).toMap().isEmpty())
                m_unconfirmedCreates->append(record);
    }
    for (const km::ostore::ObjectRef<> &record : std::as_const(*m_unconfirmedCreates)) {
        // Still as the read found it: not deleted, still waiting, no uid.
        if (!record->isValid() || record->isDeleted() || !record->value(u"needsSync").toBool())
            continue;
        QVariantMap x = record->value(u"xProperties").toMap();
        const QVariantMap mark = x.value(kUnconfirmedCreateKey).toMap();
        // The match is exact and case-sensitive: a mark with title "Milk" and notebook N1 fits
        // only a note titled "Milk" in N1. A missing title or notebook in the reply counts as
        // empty.
        if (mark.isEmpty() || !record->value(u"uid").toString().isEmpty() ||
            mark.value(QStringLiteral("title")).toString() != note.title.value_or(QString()) ||
            mark.value(QStringLiteral("notebook")).toString() != note.notebookGuid.value_or(QString()))
            continue;
        ManagedObject *local = record->toOne(u"sourceObject");
        if (!local)
            continue;
        conditionalLog([&] {
            return QStringLiteral("Note %1 is the copy of a create whose reply did not come; linked, not made again").arg(*note.guid);
        });
        // Mark and uid change together, so one record is used once. If two waiting creates have
        // the same title and notebook, the second matching note of the chunk takes the other
        // record.
        x.remove(kUnconfirmedCreateKey);
        record->setValue(u"xProperties", x);
        record->setValue(u"uid", *note.guid);
        // The index holds an empty entry for this GUID, which chunkRecord would answer with null.
        // Adding the record makes the link visible to the rest of the chunk.
        if (m_chunkRecords)
            (*m_chunkRecords)[*note.guid].append(record);
        return true;
    }
    return false;
}

// Delivers the account's notebooks as a map from name to GUID in the operation's results, without
// touching the store.
void SyncOperationEvernote::getListOfNotebooks()
{
    if (endStepWithoutClient())
        return;
    m_client->listNotebooks(noteStoreReply(
        [](const std::shared_ptr<SyncOperationEvernote> &self, const QList<Notebook> &notebooks) {
            QVariantMap byName;
            for (const Notebook &notebook : notebooks) {
                const QString name = notebook.name.value_or(QString());
                // For equal names the last notebook wins. One whose GUID is missing or malformed
                // also takes out an earlier entry of that name, so the name is then absent from
                // the map.
                if (notebook.guid && isServiceGuid(notebook.guid))
                    byName.insert(name, *notebook.guid);
                else
                    byName.remove(name);
            }
            // The result is set before the step ends, so it is in place for whatever runs on
            // completion.
            self->setSyncResultValue(kNotebooksKey, byName);
            self->syncStepDidComplete();
        }));
}
