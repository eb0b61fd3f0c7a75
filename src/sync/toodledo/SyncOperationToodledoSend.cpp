// The Toodledo sends: folders and contexts one per request, tasks and notes 50 per request with
// "ref", deletions (one folder or context, 50 tasks or notes per request), then the notes switch
// and the full-sync date of a two-way sync.
#include "sync/toodledo/SyncOperationToodledo.h"

#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QUuid>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::toodledo::ToodledoObjectTransformer;

// One row of the table that lets the same send, reply and delete code serve four kinds of item.
// The differences between folders, contexts, tasks and notes sit here or in small index checks (2
// for tasks, 3 for notes) in the methods.
struct SyncOperationToodledo::SendKind {
    QString classType;
    QString path;     // "folders"
    QString singular; // "Folder"
    QString plural;   // "Folders"
    // Decides more than the batch size: a batched kind is also paged and limited by date in
    // reconcileUnconfirmedAdds, has its reply matched item by item, and uses alert titles without
    // an item name.
    bool batched;     // tasks and notes: up to 50 per request with "ref"
    // The step names serve as log prefixes, and as the step passed to the reply checks.
    const char *sendStep;
    const char *deleteStep;
    QString addTitle, editTitle, deleteTitle; // alert keys; a folder's or context's take its name
};

// The index must be 0 to 3; it isn't checked. The table is static, so the returned reference stays
// valid for the whole run, and selectRecordsToSend relies on it pointing into this very table.
const SyncOperationToodledo::SendKind &SyncOperationToodledo::sendKind(int kind)
{
    // The row order is a contract: the same index selects the entry in m_isSendingUpdated,
    // m_reconciled and editStampKey, and the step methods near the end pass it as a plain number.
    // Moving a row means changing all of them together.
    static const SendKind kinds[4] = {
        {QStringLiteral("KMProject"), QStringLiteral("folders"), QStringLiteral("Folder"), QStringLiteral("Folders"), false,
         "sendFoldersToToodledo", "sendDeletedFoldersToToodledo", QStringLiteral("Failed Adding Folder"),
         QStringLiteral("Failed Updating Folder"), QStringLiteral("Failed Deleting Folder")},
        {QStringLiteral("KMContext"), QStringLiteral("contexts"), QStringLiteral("Context"), QStringLiteral("Contexts"), false,
         "sendContextsToToodledo", "sendDeletedContextsToToodledo", QStringLiteral("Failed Adding Context"),
         QStringLiteral("Failed Updating Context"), QStringLiteral("Failed Deleting Context")},
        {QStringLiteral("KMCalTask"), QStringLiteral("tasks"), QStringLiteral("Task"), QStringLiteral("Tasks"), true,
         "sendTasksToToodledo", "sendDeletedTasksToToodledo", QStringLiteral("Failed Adding Tasks"),
         QStringLiteral("Failed Updating Tasks"), QStringLiteral("Failed Deleting Tasks")},
        {QStringLiteral("KMCalNote"), QStringLiteral("notes"), QStringLiteral("Note"), QStringLiteral("Notes"), true,
         "sendNotesToToodledo", "sendDeletedNotesToToodledo", QStringLiteral("Failed Adding Notes"),
         QStringLiteral("Failed Updating Notes"), QStringLiteral("Failed Deleting Notes")},
    };
    return kinds[kind];
}

namespace {

QString prefix(const char *method) { return QStringLiteral("[SyncOperationToodledo %1]  ").arg(QLatin1String(method)); }

// Objects are carried from the request to its reply as URI strings and looked up again with
// objectForURI, because the reply is handled in a later store block.
QString uriOf(const ManagedObject *o) { return o ? o->objectID().uriString() : QString(); }

// Records (or, with an empty reference, removes) a new item's client reference and the edit stamp
// at its send in the record's xProperties.
void setClientReference(ManagedObject *record, const QString &ref, double stamp, const QString &label = {})
{
    // The map is a copy, so it is changed and then written back whole; other entries in
    // xProperties survive.
    QVariantMap x = record->value(u"xProperties").toMap();
    if (ref.isEmpty()) {
        // Nothing to remove, so the record is left unwritten and isn't marked as changed for no
        // reason.
        if (!x.contains(SyncOperationToodledo::kClientReferenceKey))
            return;
        x.remove(SyncOperationToodledo::kClientReferenceKey);
        x.remove(SyncOperationToodledo::kClientReferenceStampKey);
        x.remove(SyncOperationToodledo::kClientReferenceLabelKey);
    } else {
        // The label is the name or title as it was sent. Kinds other than tasks are matched by it
        // later, so it must be the sent text and not whatever the item is called by then.
        x.insert(SyncOperationToodledo::kClientReferenceKey, ref);
        x.insert(SyncOperationToodledo::kClientReferenceStampKey, stamp);
        x.insert(SyncOperationToodledo::kClientReferenceLabelKey, label);
    }
    record->setValue(u"xProperties", x);
}

// Id128 gives 32 hex digits without braces or dashes; the first 16 are kept as a short reference.
QString newClientReference() { return QUuid::createUuid().toString(QUuid::Id128).left(16); }

// The account stamp of the kind's changes.
QString editStampKey(int kind)
{
    // Same order as the rows of sendKind.
    static const QString keys[4] = {SyncOperationToodledo::kLastEditFolderKey, SyncOperationToodledo::kLastEditContextKey,
                                    SyncOperationToodledo::kLastEditTaskKey, SyncOperationToodledo::kLastEditNoteKey};
    return keys[kind];
}

} // namespace

// New records of the kind first; once none is left the phase turns to changed records for the rest
// of the operation. Empty (and the repeat mark cleared) when neither phase has any.
ObjectList SyncOperationToodledo::selectRecordsToSend(const SendKind &kind, KMCalCalendarStore *store, int limit)
{
    // The index is recovered from the row's address, so the argument must be a reference returned
    // by sendKind. A copy of a row would give a meaningless number.
    const int index = int(&kind - &sendKind(0));
    const char *method = kind.sendStep;
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account) {
        setRepeatSyncStep(false);
        return {};
    }
    // True once the current phase has been queried. With no new records and two changed ones, the
    // loop queries new (empty), switches the phase and resets this, queries changed and returns
    // the two. If changed is empty too, the next turn finds it true and ends the step's repeats.
    bool ranInPhase = false;
    ObjectList result;
    while (result.isEmpty()) {
        std::optional<KMFetchRequest> query;
        if (m_isSendingUpdated[index]) {
            if (ranInPhase) {
                KM_LOG_INFO(prefix(method) + QStringLiteral("No more %1 to send").arg(kind.plural));
                setRepeatSyncStep(false);
                return {};
            }
            query = KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(kind.classType, account);
            KM_LOG_INFO(prefix(method) + QStringLiteral("Looking for updated %1 to send").arg(kind.plural));
        } else if (ranInPhase) {
            // The switch is kept in a member, so later passes of the same step go straight to
            // changed records and don't look for new ones again.
            m_isSendingUpdated[index] = true;
            ranInPhase = false;
            continue;
        } else {
            query = KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(kind.classType, account);
            KM_LOG_INFO(prefix(method) + QStringLiteral("Looking for new %1 to send").arg(kind.plural));
        }
        ranInPhase = true;
        // A missing query counts as an empty result. The phase is already marked as run, so the
        // loop moves on instead of spinning.
        if (!query)
            continue;
        query->fetchLimit = limit;
        result = store->objectsForFetchRequest(*query);
    }
    KM_LOG_INFO(prefix(method) + QStringLiteral("%1 to send: %2").arg(kind.plural).arg(result.size()));
    return result;
}

// Returns true when the step has been completed here, which happens only for notes with their
// setting off. The caller must then return at once, or the step would be completed twice.
bool SyncOperationToodledo::skippedNotesStep(int index, const char *step)
{
    KM_LOG_INFO(prefix(step) + QStringLiteral("Starting"));
    if (index != 3 || syncNotes())
        return false;
    KM_LOG_INFO(prefix(step) + QStringLiteral("The 'Sync Notes' setting is disabled.  Skipping."));
    syncStepDidComplete();
    return true;
}

// One pass sends at most one request. The step is marked for repeat up front, and passes go on
// until selectRecordsToSend finds neither new nor changed records, or a reply handler clears the
// mark.
void SyncOperationToodledo::sendItems(int index)
{
    const SendKind &kind = sendKind(index);
    if (skippedNotesStep(index, kind.sendStep))
        return;
    setRepeatSyncStep(true);
    // Only adds can end up doubled on the service, so this check belongs to the new-records phase.
    // When it returns true it has sent a request of its own, whose completion block ends this
    // pass; the new items go out in a later one.
    if (!m_isSendingUpdated[index] && reconcileUnconfirmedAdds(index))
        return;
    QVariantMap data, reference;
    // Stored beside each new reference. A later search for a lost add starts from this stamp
    // instead of reading the kind's whole history.
    const double editStamp = accountInfo().value(editStampKey(index)).toDouble();
    // The block fills data and reference through its captures and has finished before they are
    // read below. Both staying empty means there was nothing to send.
    performBlockAndWait([&](KMCalCalendarStore *store) {
        const ObjectList batch = selectRecordsToSend(kind, store, kind.batched ? kPageSize : 1);
        if (batch.isEmpty()) {
            store->saveChanges();
            return;
        }
        if (!kind.batched) {
            ManagedObject *record = batch.first().get();
            const ManagedObject *item = record->toOne(u"sourceObject");
            QString name = item ? item->value(u"title").toString() : QString();
            // A blank or whitespace-only title is sent as the localized "Untitled". The same text
            // becomes the label, so a lost add can still be matched by the name the service
            // received.
            if (name.trimmed().isEmpty())
                name = KMLocalizedString(QStringLiteral("Untitled"));
            // A changed record has the service's id and names it for the edit; a new one has none,
            // and the service assigns it.
            if (const QString uid = record->value(u"uid").toString(); !uid.isEmpty())
                data.insert(QStringLiteral("id"), uid);
            data.insert(QStringLiteral("name"), name);
            reference.insert(QStringLiteral("syncInfoObjectID"), uriOf(record));
            reference.insert(QStringLiteral("title"), name);
            // The record changes from waiting to in flight, and this is saved before the request
            // leaves. If no reply ever comes, the store still shows that the item was sent.
            record->setValue(u"needsSync", false);
            record->setValue(u"pendingSync", true);
            if (!m_isSendingUpdated[index]) {
                // A reference left from an earlier attempt is used again, so the item keeps one
                // identity across retries.
                const QString ref = record->value(u"xProperties").toMap().value(kClientReferenceKey).toString();
                setClientReference(record, ref.isEmpty() ? newClientReference() : ref, editStamp, name);
            }
            store->saveChanges();
            return;
        }
        QJsonArray items;
        for (qsizetype n = 0; n < batch.size(); ++n) {
            ManagedObject *record = batch[n].get();
            QJsonObject item = index == 2 ? m_transformer.transformOutgoingTask(record, store)
                                          : m_transformer.transformOutgoingNote(record, store);
            if (item.isEmpty())
                continue;
            // A new item's reference stays on its record until the service's id is known, so an
            // add whose reply was lost is found again instead of being added twice.
            QString ref = QString::number(n + 1);
            // Changed records keep the plain position in the batch as their reference, "3" for the
            // third one, since their replies are matched by id. New records have no id yet and
            // need a reference that stays unique beyond this request.
            if (!m_isSendingUpdated[index]) {
                const QVariantMap x = record->value(u"xProperties").toMap();
                ref = x.value(kClientReferenceKey).toString();
                if (ref.isEmpty()) {
                    ref = newClientReference();
                    setClientReference(record, ref, editStamp, item.value(QStringLiteral("title")).toString());
                }
                // Tasks also carry the reference inside "meta", where linkUnconfirmedAdd reads it
                // back from a fetched task. It is merged into the JSON already there so that the
                // other entries are kept; text that doesn't parse gives an empty object holding
                // just the reference.
                if (index == 2) {
                    QJsonObject meta = QJsonDocument::fromJson(item.value(QStringLiteral("meta")).toString().toUtf8()).object();
                    meta.insert(QStringLiteral("ref"), ref);
                    item.insert(QStringLiteral("meta"), QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact)));
                }
            }
            item.insert(QStringLiteral("ref"), ref);
            items.append(item);
            // Maps the reference to the record's URI. For adds, sendBatchCompletionBlock uses it
            // to find the record that a reply item belongs to.
            reference.insert(ref, uriOf(record));
            record->setValue(u"needsSync", false);
            record->setValue(u"pendingSync", true);
        }
        data.insert(kind.path, items.toVariantList());
        data.insert(QStringLiteral("fields"), QString());
        store->saveChanges();
    });
    // Reached without an account or with no records left. The repeat mark has already been cleared
    // by selectRecordsToSend, so completing here ends the step for good.
    if (data.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    // The phase flag must be read after the selection, because selectRecordsToSend may have
    // switched it during this very pass. Read earlier, it could send changed folders to
    // "folders/add.php" instead of "folders/edit.php".
    const QString path = kind.path + (m_isSendingUpdated[index] ? QStringLiteral("/edit.php") : QStringLiteral("/add.php"));
    sendRequestWithDataReferenceCompletionBlock(path, data, reference,
                                                kind.batched ? sendBatchCompletionBlock(index) : sendContainerCompletionBlock(index));
}

// Collects records that were sent as new but never received an id. Tasks are keyed by reference,
// the other kinds by the label sent. The hash allows several records per key because two notes may
// share a title. The stamp is optional, and is left untouched when nothing is found.
QMultiHash<QString, km::ostore::ObjectRef<>> SyncOperationToodledo::unconfirmedAddsByReference(int kind,
                                                                                              KMCalCalendarStore *store,
                                                                                              double *earliestStamp)
{
    QMultiHash<QString, km::ostore::ObjectRef<>> out;
    KMSyncAccount *account = syncAccountWithStore(store);
    const std::optional<KMFetchRequest> query =
        account ? KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(sendKind(kind).classType,
                                                                                                  account)
                : std::nullopt;
    if (!query)
        return out;
    bool first = true;
    for (const km::ostore::ObjectRef<> &record : store->objectsForFetchRequest(*query)) {
        const QVariantMap x = record->value(u"xProperties").toMap();
        const QString ref = x.value(kClientReferenceKey).toString();
        // Without a reference the record was never sent, and with an id its add is already
        // confirmed; neither is in doubt.
        if (ref.isEmpty() || !record->value(u"uid").toString().isEmpty())
            continue;
        out.insert(kind == 2 ? ref : x.value(kClientReferenceLabelKey).toString(), record);
        if (earliestStamp) {
            // Keeps the smallest stamp, so one fetch covers all the waiting records: stamps 500,
            // 300 and 400 give 300. The first value is taken as it is, since the caller's starting
            // 0 would otherwise win.
            const double stamp = x.value(kClientReferenceStampKey).toDouble();
            *earliestStamp = first ? stamp : std::min(*earliestStamp, stamp);
            first = false;
        }
    }
    return out;
}

// Gives a fetched item's id to the local record whose add was never confirmed, and returns true
// only if it did so. The hash is passed in empty, filled at the first item that needs it and
// shared by the items that follow, so the records are queried at most once per hash.
bool SyncOperationToodledo::linkUnconfirmedAdd(int kind, const QJsonObject &item,
                                               std::optional<QMultiHash<QString, km::ostore::ObjectRef<>>> &unconfirmed,
                                               KMCalCalendarStore *store)
{
    const SendKind &k = sendKind(kind);
    const std::optional<QString> uid = ToodledoObjectTransformer::serviceIDFromJson(item.value(QStringLiteral("id")));
    // An item whose id already has a record here is known, so it can't be the lost copy of another
    // one, even if the titles are equal.
    if (!uid || syncInfoObjectForUID(*uid, k.classType, store))
        return false;
    const QString key =
        kind == 2 ? QJsonDocument::fromJson(item.value(QStringLiteral("meta")).toString().toUtf8())
                        .object()
                        .value(QStringLiteral("ref"))
                        .toString()
                  : item.value(kind == 3 ? QStringLiteral("title") : QStringLiteral("name")).toString();
    // Without a key there is nothing to match on; an untitled note or a task without a reference
    // must not be tied to some arbitrary record.
    if (key.isEmpty())
        return false;
    if (!unconfirmed)
        unconfirmed = unconfirmedAddsByReference(kind, store, nullptr);
    km::ostore::ObjectRef<> held;
    // Entries deleted or given an id since the hash was filled are dropped on the way. The one
    // used is erased too, so with two waiting notes titled "Shopping" the first fetched copy takes
    // one record and the second takes the other.
    for (auto it = unconfirmed->find(key); it != unconfirmed->end() && it.key() == key;) {
        ManagedObject *candidate = it.value().get();
        if (candidate && !candidate->isDeleted() && candidate->value(u"uid").toString().isEmpty()) {
            // Taken before the erase, which destroys the entry the iterator points to.
            held = it.value();
            unconfirmed->erase(it);
            break;
        }
        it = unconfirmed->erase(it);
    }
    ManagedObject *record = held.get();
    if (!record)
        return false;
    KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo linkUnconfirmedAdd]  %1 %2 is the copy of an add whose reply "
                               "was not received; linked, not added again")
                    .arg(k.singular, *uid));
    // Setting the id and removing the reference together takes the record out of the unconfirmed
    // set; later passes won't search for it or add it again.
    record->setValue(u"uid", *uid);
    QVariantMap x = record->value(u"xProperties").toMap();
    x.remove(kClientReferenceKey);
    x.remove(kClientReferenceStampKey);
    x.remove(kClientReferenceLabelKey);
    record->setValue(u"xProperties", x);
    // When an index of the current page's records is held, the new id is entered there too, so
    // that it agrees with the store.
    if (m_pageRecords)
        (*m_pageRecords)[*uid].append(km::ostore::ObjectRef<>(record));
    return true;
}

// Before new items go out: an item whose earlier add got no usable reply (lost, cut, unreadable,
// or the program ended) may be on the service already. The kind's items changed since that send
// are fetched and matched (tasks by the reference in "meta", notes by title, folders and contexts
// by name); only those not found are sent again.
bool SyncOperationToodledo::reconcileUnconfirmedAdds(int index)
{
    // Once the search for a kind has finished, its adds are no longer held back by it.
    if (m_reconciled[index])
        return false;
    double earliest = 0;
    qsizetype waiting = 0;
    performBlockAndWait([&](KMCalCalendarStore *store) { waiting = unconfirmedAddsByReference(index, store, &earliest).size(); });
    if (waiting == 0) {
        m_reconciled[index] = true;
        return false;
    }
    const SendKind &kind = sendKind(index);
    KM_LOG_INFO(prefix(kind.sendStep) +
                QStringLiteral("%1 %2 were sent before without a usable reply; looking for them first").arg(waiting).arg(kind.plural));
    QVariantMap data;
    // Folders and contexts are fetched as one complete list; tasks and notes come in pages limited
    // by date.
    if (kind.batched) {
        data.insert(QStringLiteral("start"), m_reconcileStart);
        data.insert(QStringLiteral("num"), kReconcilePageSize);
        // Tasks are matched by the reference in "meta", so that field has to be requested.
        if (index == 2)
            data.insert(QStringLiteral("fields"), QStringLiteral("meta"));
        // One less than the earliest stamp, so that an item changed exactly at that moment still
        // counts as later: 1000 asks for items after 999. With no usable stamp the limit is left
        // out and the search covers everything.
        if (earliest > 1)
            data.insert(QStringLiteral("after"), earliest - 1);
    }
    sendRequestWithDataReferenceCompletionBlock(kind.path + QStringLiteral("/get.php"), data, {}, reconcileCompletionBlock(index));
    return true;
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::reconcileCompletionBlock(int index)
{
    // The callback holds the operation weakly, so a waiting request doesn't keep it alive. If it
    // is gone when the reply arrives, nothing is done.
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak, index](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const SendKind &kind = sendKind(index);
        // No single item is concerned here, so the name placeholder in a folder's or context's
        // title is filled with nothing.
        const QString title = kind.batched ? KMLocalizedString(kind.addTitle) : KMLocalizedString(kind.addTitle).arg(QString());
        if (!op->replyIsUsable(reply, error, title, kind.sendStep) || !reply.isArray()) {
            // Unknown whether they arrived: nothing new of the kind goes out in this run.
            if (!error && !reply.isObject())
                op->reportUnexpectedReply(title, kind.sendStep);
            op->setRepeatSyncStep(false);
            op->syncStepDidComplete();
            return;
        }
        const QJsonArray list = reply.toArray();
        op->performBlockAndWait([&](KMCalCalendarStore *store) {
            std::optional<QMultiHash<QString, km::ostore::ObjectRef<>>> unconfirmed;
            // Elements without an "id", such as the leading element with the totals in a task or
            // note list, aren't items and are skipped.
            for (const QJsonValue &element : list)
                if (element.isObject() && element.toObject().contains(QStringLiteral("id")))
                    op->linkUnconfirmedAdd(index, element.toObject(), unconfirmed, store);
            store->saveChanges();
        });
        // The leading totals element is counted in the list, so a full page has one element more
        // than kReconcilePageSize and a shorter one at most that many. Only a full page can have
        // another after it.
        if (!kind.batched || list.size() <= kReconcilePageSize) {
            op->m_reconciled[index] = true;
            op->m_reconcileStart = 0;
        } else {
            // The kind isn't marked as reconciled yet and the repeat mark from sendItems still
            // stands, so the next pass asks for the following page before any new item goes out.
            op->m_reconcileStart += kReconcilePageSize;
        }
        op->syncStepDidComplete();
    };
}

// Applies one reply item to the folder or context it was sent for. The in-flight mark is cleared
// before the error check, so a rejected item doesn't stay in flight. False tells the caller to
// stop, either for an error in the item or for a record left without an id.
bool SyncOperationToodledo::applyContainerReplyItem(const SendKind &kind, const QJsonObject &item,
                                                    const QVariantMap &reference, const QString &title,
                                                    KMCalCalendarStore *store)
{
    const std::optional<QString> id = km::toodledo::ToodledoObjectTransformer::serviceIDFromJson(item.value(QStringLiteral("id")));
    ManagedObject *record = objectForURI(store, reference.value(QStringLiteral("syncInfoObjectID")).toString());
    if (record) {
        // An id already held is kept, so the reply to an edit can't replace it.
        if (record->value(u"uid").toString().isEmpty() && id)
            record->setValue(u"uid", *id);
        record->setValue(u"pendingSync", false);
        // The reference goes only once an id is stored; until then it is the one trace by which
        // the add can be found again.
        if (!record->value(u"uid").toString().isEmpty())
            setClientReference(record, QString(), 0);
    }
    if (handleErrorResponseUsingErrorTitleTerminalStore(item, title, false, store))
        return false;
    // Covers both a record that can no longer be found and an add answered without a readable id.
    // It is reported without ending the sync, with code 6004 for folders and 6005 for contexts.
    if (!record || record->value(u"uid").toString().isEmpty()) {
        KM_LOG_ERROR(prefix(kind.sendStep) + QStringLiteral("Failed to update %1 syncInfo (%2) with uid: %3")
                                                 .arg(kind.singular, reference.value(QStringLiteral("syncInfoObjectID")).toString(),
                                                      id.value_or(QString())));
        const bool folder = kind.path == QLatin1String("folders");
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            title, KMLocalizedString(folder ? QStringLiteral("Failed Updating Folder UID Error") : QStringLiteral("Failed Updating Context UID Error")),
            km::toodledo::kToodledoSyncErrorDomain, folder ? 6004 : 6005, false, quint64(m_alertPresentationStyle), store);
        return false;
    }
    return true;
}

// Ends the step after a failed request with a terminal alert. The records aren't touched: they
// stay in flight, and new ones keep their reference for the search in the next sync.
void SyncOperationToodledo::endSendStepWithError(const SendKind &kind, const QString &title,
                                                 const km::Error &error)
{
    KM_LOG_ERROR(prefix(kind.sendStep) + QStringLiteral("Error: %1").arg(error.toString()));
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        title, errorMessageFromFailedRequestError(error), error.domain(), error.code(), true,
        quint64(m_alertPresentationStyle), nullptr);
    syncStepDidComplete();
}

// Common shell of the two send callbacks. It handles an operation that is gone, builds the alert
// title and deals with a failed request, so the body sees only replies that arrived. The body must
// complete the step itself.
template <class Body>
SyncOperationToodledo::RequestCompletion SyncOperationToodledo::sendReply(int index, bool titleWithName,
                                                                          Body body)
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    // Fixed when the request is built, so the reply is read as the add or edit it answers,
    // whatever the phase flag says later.
    const bool editing = m_isSendingUpdated[index];
    return [weak, index, editing, titleWithName,
            body](const QJsonValue &reply, const QVariant &referenceValue, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const SendKind &kind = sendKind(index);
        const QVariantMap reference = referenceValue.toMap();
        QString title = KMLocalizedString(editing ? kind.editTitle : kind.addTitle);
        if (titleWithName)
            title = title.arg(reference.value(QStringLiteral("title")).toString());
        if (error) {
            op->endSendStepWithError(kind, title, error);
            return;
        }
        body(op, kind, reply, reference, title, editing);
    };
}

// Folders and contexts go out one at a time, so there is one reference for the whole reply. A bare
// object is wrapped in an array, giving both reply shapes the same path; the first item that fails
// ends the loop, but what was applied so far is saved.
SyncOperationToodledo::RequestCompletion SyncOperationToodledo::sendContainerCompletionBlock(int index)
{
    return sendReply(
        index, true,
        [](const std::shared_ptr<SyncOperationToodledo> &op, const SendKind &kind, const QJsonValue &reply,
           const QVariantMap &reference, const QString &title, bool) {
            op->performBlockAndWait([&](KMCalCalendarStore *store) {
                QJsonArray items;
                if (reply.isObject())
                    items.append(reply);
                else if (reply.isArray())
                    items = reply.toArray();
                bool allApplied = true;
                for (const QJsonValue &item : std::as_const(items))
                    if (!op->applyContainerReplyItem(kind, item.toObject(), reference, title, store)) {
                        allApplied = false;
                        break;
                    }
                if (allApplied)
                    KM_LOG_INFO(prefix(kind.sendStep) +
                                QStringLiteral("%1 sent successfully").arg(kind.singular));
                store->saveChanges();
            });
            op->syncStepDidComplete();
        });
}

// Handles a batch reply, which should be an array with one element per item. Anything else
// concerns the request as a whole: it is reported, no record is changed, and the repeat mark is
// cleared so that the same step doesn't send further batches.
SyncOperationToodledo::RequestCompletion SyncOperationToodledo::sendBatchCompletionBlock(int index)
{
    return sendReply(
        index, false,
        [](const std::shared_ptr<SyncOperationToodledo> &op, const SendKind &kind, const QJsonValue &reply,
           const QVariantMap &reference, const QString &title, bool editing) {
            if (reply.isObject()) {
                KM_LOG_ERROR(prefix(kind.sendStep) +
                             QStringLiteral("Error response: %1")
                                 .arg(QString::fromUtf8(
                                     QJsonDocument(reply.toObject()).toJson(QJsonDocument::Compact))));
                // An object that isn't recognized as an error is still not a list of results, so
                // it is reported as unexpected instead of passing silently.
                if (!op->handleErrorResponseUsingErrorTitleTerminalStore(reply, title, true, nullptr))
                    op->reportUnexpectedReply(title, kind.sendStep);
                op->setRepeatSyncStep(false);
                op->syncStepDidComplete();
                return;
            }
            if (!reply.isArray()) {
                // No list of items (no JSON, or nothing): what the service made is unknown; the
                // records stay in flight and the next sync looks for them before sending again.
                op->reportUnexpectedReply(title, kind.sendStep);
                op->setRepeatSyncStep(false);
                op->syncStepDidComplete();
                return;
            }
            op->performBlockAndWait([&](KMCalCalendarStore *store) {
                for (const QJsonValue &value : reply.toArray()) {
                    const QJsonObject item = value.toObject();
                    const std::optional<QString> id =
                        km::toodledo::ToodledoObjectTransformer::serviceIDFromJson(
                            item.value(QStringLiteral("id")));
                    ManagedObject *record = nullptr;
                    // Edits are found by the service's id, adds by the reference sent with them.
                    // In both cases a reply item without a match leaves its record alone and the
                    // loop goes on.
                    if (editing) {
                        if (id)
                            record = op->syncInfoObjectForUIDClassTypeStore(*id, kind.classType, store);
                    } else {
                        const auto ref = ToodledoObjectTransformer::jsonToString(
                            item.value(QStringLiteral("ref")), std::nullopt);
                        record = ref ? objectForURI(store, reference.value(*ref).toString()) : nullptr;
                        if (record) {
                            // An add rejected by the service has no id. Its uid stays empty and
                            // its reference is kept, so unconfirmedAddsByReference still picks it
                            // up; with an id, the reference has done its work and is removed.
                            record->setValue(u"uid", id ? QVariant(*id) : QVariant());
                            if (id)
                                setClientReference(record, QString(), 0);
                        }
                    }
                    if (record)
                        record->setValue(u"pendingSync", false);
                    // An error in one item is reported as not terminal, so the rest of the batch
                    // is still applied.
                    op->handleErrorResponseUsingErrorTitleTerminalStore(item, title, false, store);
                }
                store->saveChanges();
            });
            KM_LOG_INFO(prefix(kind.sendStep) + QStringLiteral("%1 sent successfully").arg(kind.plural));
            op->syncStepDidComplete();
        });
}

// Sends one request of deletions per pass. The fetch has no offset: passes advance because
// sendDeletedCompletionBlock removes the records it was told about, which makes the next ones come
// up.
void SyncOperationToodledo::sendDeletedItems(int index)
{
    const SendKind &kind = sendKind(index);
    if (skippedNotesStep(index, kind.deleteStep))
        return;
    setRepeatSyncStep(true);
    QVariantMap data, reference;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account) {
            setRepeatSyncStep(false);
            return;
        }
        KMFetchRequest query =
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForDeletedObjectsOfTypeAccount(kind.classType, account);
        const int limit = kind.batched ? kPageSize : 1;
        query.fetchLimit = limit;
        const ObjectList deleted = store->objectsForFetchRequest(query);
        KM_LOG_INFO(prefix(kind.deleteStep) + QStringLiteral("Deleted %1 to send: %2").arg(kind.plural).arg(deleted.size()));
        // A batch below the limit is the last. With 120 deleted tasks and a limit of 50, the
        // passes fetch 50, 50 and 20, and the third clears the mark; with exactly 100, a third
        // pass finds none and ends it. For folders and contexts the limit is 1, so only an empty
        // result ends the step.
        if (deleted.size() < limit)
            setRepeatSyncStep(false);
        if (deleted.isEmpty())
            return;
        if (!kind.batched) {
            // A single folder or context is named by "id"; tasks and notes are sent as a list of
            // ids under the kind's path. The URIs are kept in the same form for both, so the
            // completion block needs no distinction.
            data.insert(QStringLiteral("id"), ToodledoObjectTransformer::uidToJson(deleted.first()->value(u"uid").toString()));
            reference.insert(QStringLiteral("deletedItemObjectIDs"), QStringList{uriOf(deleted.first().get())});
        } else {
            QVariantList ids;
            QStringList uris;
            for (const ObjectRef<> &item : deleted) {
                ids << ToodledoObjectTransformer::uidToJson(item->value(u"uid").toString());
                uris << uriOf(item.get());
            }
            data.insert(kind.path, ids);
            reference.insert(QStringLiteral("deletedItemObjectIDs"), uris);
        }
        store->saveChanges();
    });
    if (data.isEmpty()) {
        syncStepDidComplete();
        return;
    }
    sendRequestWithDataReferenceCompletionBlock(kind.path + QStringLiteral("/delete.php"), data, reference,
                                                sendDeletedCompletionBlock(index));
}

// A failed request removes nothing, so the same deletions can be sent again. Once a reply arrives,
// the records are chosen from the URIs sent and not from the reply's items, whose errors are only
// logged.
SyncOperationToodledo::RequestCompletion SyncOperationToodledo::sendDeletedCompletionBlock(int index)
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak, index](const QJsonValue &reply, const QVariant &referenceValue, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const SendKind &kind = sendKind(index);
        const QVariantMap reference = referenceValue.toMap();
        if (error) {
            // The deleted-item records stay for the next run.
            KM_LOG_ERROR(prefix(kind.deleteStep) + QStringLiteral("Error: %1, refDict: %2")
                                                       .arg(error.toString(), reference.value(QStringLiteral("deletedItemObjectIDs")).toStringList().join(QStringLiteral(", "))));
            op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
                KMLocalizedString(kind.deleteTitle),
                op->errorMessageFromFailedRequestError(error), error.domain(), error.code(), true,
                quint64(op->m_alertPresentationStyle), nullptr);
            op->syncStepDidComplete();
            return;
        }
        op->performBlockAndWait([&](KMCalCalendarStore *store) {
            // A reply naming an error still removes the records: the service answers so for an item already gone.
            QJsonArray items;
            if (reply.isArray())
                items = reply.toArray();
            else if (reply.isObject())
                items.append(reply);
            for (const QJsonValue &item : std::as_const(items))
                if (item.toObject().contains(QStringLiteral("errorCode")) && item.toObject().value(QStringLiteral("errorCode")).toInt() != 0)
                    KM_LOG_ERROR(prefix(kind.deleteStep) + QStringLiteral("Error deleting %1: %2")
                                                               .arg(kind.singular, item.toObject().value(QStringLiteral("errorDesc")).toString()));
            for (const QString &uri : reference.value(QStringLiteral("deletedItemObjectIDs")).toStringList())
                if (ManagedObject *record = objectForURI(store, uri))
                    KMCalCalendarStoreLookups::deleteObject(store, record);
            store->saveChanges();
        });
        op->syncStepDidComplete();
    };
}

// The numbers are row indexes of sendKind: 0 folders, 1 contexts, 2 tasks, 3 notes.
void SyncOperationToodledo::sendFoldersToToodledo() { sendItems(0); }
void SyncOperationToodledo::sendDeletedFoldersToToodledo() { sendDeletedItems(0); }
void SyncOperationToodledo::sendContextsToToodledo() { sendItems(1); }
void SyncOperationToodledo::sendDeletedContextsToToodledo() { sendDeletedItems(1); }
void SyncOperationToodledo::sendTasksToToodledo() { sendItems(2); }
void SyncOperationToodledo::sendDeletedTasksToToodledo() { sendDeletedItems(2); }
void SyncOperationToodledo::sendNotesToToodledo() { sendItems(3); }
void SyncOperationToodledo::sendDeletedNotesToToodledo() { sendDeletedItems(3); }

// Takes effect only when the notes setting is off: it deletes the local notes that have a sync
// record with this account, along with those records, and forgets the notes stamp. Nothing is sent
// to the service.
void SyncOperationToodledo::stopSyncingNotes()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Starting"));
    if (syncNotes()) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Notes syncing is enabled, nothing to do here."));
        syncStepDidComplete();
        return;
    }
    performBlockWithAccount([this](KMCalCalendarStore *store, KMSyncAccount *account) {
        const ObjectList records = store->objectsForFetchRequest(
            KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForObjectsOfTypeAccount(QStringLiteral("KMCalNote"), account));
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Removing local Notes synced from Toodledo: %1")
                        .arg(records.size()));
        // Housekeeping: no account of these notes records their deletion, so no other service's
        // copy goes with them.
        ObjectList accounts;
        // Notes usually share the same accounts, so each account is listed only once.
        QSet<const ManagedObject *> seen;
        ObjectList notes;
        for (const ObjectRef<> &record : records)
            if (ManagedObject *note = record->toOne(u"sourceObject")) {
                notes << ObjectRef<>(note);
                // The accounts are reached through the notes' sync records, so they must be
                // gathered before anything is deleted.
                for (const ObjectRef<> &other : note->toMany(u"syncInfo"))
                    if (ManagedObject *a = other->toOne(u"account"); a && !seen.contains(a)) {
                        seen.insert(a);
                        accounts << ObjectRef<>(a);
                    }
            }
        // Has to be set before the first delete below to apply to all of them.
        store->setSyncAccountsToIgnore(accounts);
        for (qsizetype i = 0; i < records.size(); ++i) {
            // Read before the sync record is deleted, since the note is reached through it.
            ManagedObject *note = records[i]->toOne(u"sourceObject");
            KMCalCalendarStoreLookups::deleteObject(store, records[i].get());
            KMCalCalendarStoreLookups::deleteObject(store, note);
        }
        // The stamp is removed from the operation's own state and the result is written to the
        // account in the same save, so the two stay equal and no old notes stamp is left for a
        // later run.
        QVariantMap state = serverState();
        state.remove(kLastEditNoteKey);
        setServerState(state);
        account->setValue(kServerStateKey, state);
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo stopSyncingNotes]  Clearing %1").arg(kLastEditNoteKey));
        store->saveChanges();
    });
    syncStepDidComplete();
}

// The date stored is the moment this step runs, not the start of the sync, so the step belongs
// after the work it vouches for.
void SyncOperationToodledo::fullSyncCompletion()
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo fullSyncCompletion]  Starting"));
    setLastFullSyncDate(km::Date::now());
    syncStepDidComplete();
}
