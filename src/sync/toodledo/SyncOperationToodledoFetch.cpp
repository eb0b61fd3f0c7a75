// The Toodledo fetch steps: account information, folders, contexts, task and note pages, and the
// deleted tasks and notes. A stamp moves on only at the end of its step's processing, and only from
// this run's account information.
#include "sync/toodledo/SyncOperationToodledo.h"

#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

using km::ostore::ManagedObject;
using km::toodledo::ToodledoObjectTransformer;

namespace {

QString logPrefix(const char *method) { return QStringLiteral("[SyncOperationToodledo %1]  ").arg(QLatin1String(method)); }

QString title(const char *key) { return KMLocalizedString(QString::fromLatin1(key)); }

// Tells a list's leading count entry from an item. {"num": 50, "total": 120} is a summary; an
// element that also has an "id" is an item, whatever other keys it carries.
bool isSummary(const QJsonValue &element)
{
    return element.isObject() && element.toObject().contains(QStringLiteral("num")) &&
           !element.toObject().contains(QStringLiteral("id"));
}

} // namespace

// ---- the common start ----

bool SyncOperationToodledo::replyIsUsable(const QJsonValue &reply, const km::Error &error, const QString &stepTitle,
                                          const char *method)
{
    // The error object is looked at before the request's own error, so a failed request whose body
    // explains the failure gives the service's message and only one alert. An object without an
    // error code falls through to the checks below.
    if (reply.isObject() && handleErrorResponseUsingErrorTitleTerminalStore(reply, stepTitle, true, nullptr))
        return false;
    if (error) {
        KM_LOG_ERROR(logPrefix(method) + QStringLiteral("Error: %1").arg(error.toString()));
        logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
            stepTitle, errorMessageFromFailedRequestError(error), error.domain(), error.code(), true,
            quint64(m_alertPresentationStyle), nullptr);
        return false;
    }
    // True says only that nothing failed. The reply may still be null or of the wrong kind, so
    // each completion tests isObject() or isArray() itself.
    return true;
}

// Called before any of the reply is processed, so neither the store nor the stamps have been
// touched, and the next sync asks for the same changes again.
void SyncOperationToodledo::reportUnexpectedReply(const QString &stepTitle, const char *method)
{
    KM_LOG_ERROR(logPrefix(method) + QStringLiteral("The reply is not what this step reads; nothing is changed"));
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        stepTitle, KMLocalizedString(QStringLiteral("Toodledo Unexpected Reply Error")),
        km::toodledo::kToodledoSyncErrorDomain, kUnexpectedReplyError, true, quint64(m_alertPresentationStyle),
        nullptr);
}

void SyncOperationToodledo::copyStamp(const QString &key)
{
    const QJsonObject info = accountInfo();
    // Without the key the old stamp stays as it was, so the step's next run starts again from the
    // same point.
    if (!info.contains(key)) {
        KM_LOG_ERROR(QStringLiteral("self.accountInfo doesn't have the %1 key: %2")
                         .arg(key, QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact))));
        return;
    }
    QVariant stamp = info.value(key).toVariant();
    std::optional<qint64> readAt;
    {
        // Only the read of the shared second needs the lock. accountInfo() above takes the same
        // mutex itself and must stay outside this block.
        std::lock_guard lock(m_mutex);
        readAt = m_accountInfoSecond;
    }
    const double value = info.value(key).toVariant().toDouble(); // a number, or its text
    // With the account read at 1281457337 and a stamp of 1281457337, 1281457336 is stored; the
    // next sync then finds the stamps different and asks for everything after 1281457336. Had the
    // account been read at 1281457340, the stamp would be stored unchanged. When the reply had no
    // date, a positive stamp is lowered to be on the safe side. A stamp of 0, or text that is no
    // number, is stored as it came.
    if (value > 0 && (!readAt || double(*readAt) <= value)) {
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo copyStamp]  %1 is of the second the account was read in; "
                                   "that second is fetched again next time")
                        .arg(key));
        stamp = value - 1;
    }
    QVariantMap state = serverState();
    state.insert(key, stamp);
    setServerState(state);
}

std::optional<qint64> SyncOperationToodledo::lastReplySecond() const
{
    // The value is read under the lock, as copyStamp() and the account information's completion do
    // with the members they share.
    std::lock_guard lock(m_mutex);
    return m_lastReplySecond;
}

void SyncOperationToodledo::saveServerStateToAccount(KMCalCalendarStore *store)
{
    // Writes the snapshot's state into the account object of this store. The callers save the
    // store afterwards, so the stamps and the items they stand for are saved together.
    if (KMSyncAccount *account = syncAccountWithStore(store))
        account->setValue(kServerStateKey, serverState());
}

// ---- account information ----

void SyncOperationToodledo::fetchAccountInfoFromToodledo()
{
    KM_LOG_INFO(logPrefix("fetchAccountInfoFromToodledo") + QStringLiteral("Starting"));
    sendRequestWithDataReferenceCompletionBlock(QStringLiteral("account/get.php"), {}, {},
                                                fetchAccountInfoCompletionBlock());
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::fetchAccountInfoCompletionBlock()
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        // The operation may be gone by the time the reply comes; then there is no step left to
        // complete.
        if (!op)
            return;
        const QString stepTitle = title("Failed Fetching Account Info");
        if (op->replyIsUsable(reply, error, stepTitle, "fetchAccountInfoCompletionBlock")) {
            if (reply.isObject()) {
                {
                    // The block ends before setAccountInfo(), which locks the same mutex. The
                    // second kept here belongs to this one reply: later replies overwrite
                    // m_lastReplySecond, while copyStamp() needs the moment at which the stamps
                    // were read.
                    std::lock_guard lock(op->m_mutex);
                    op->m_accountInfoSecond = op->m_lastReplySecond;
                }
                op->setAccountInfo(reply.toObject());
                // This is the "email" that the caller of the account check finds in its result.
                op->setSyncResultValue(QStringLiteral("email"), reply.toObject().value(QStringLiteral("email")).toString());
            } else {
                KM_LOG_ERROR(QStringLiteral("responseObject is nil: %1").arg(error.toString()));
                op->reportUnexpectedReply(stepTitle, "fetchAccountInfoCompletionBlock");
            }
        }
        // Reached on success and on failure alike. The step ends only through this call, so a path
        // that left it out would leave the sync waiting.
        op->syncStepDidComplete();
    };
}

// ---- folders and contexts ----

void SyncOperationToodledo::fetchFoldersFromToodledo()
{
    KM_LOG_INFO(logPrefix("fetchFoldersFromToodledo") + QStringLiteral("Starting"));
    // A skipped step still has to report its end, or the steps after it would not run.
    if (!stampChanged(kLastEditFolderKey)) {
        KM_LOG_INFO(logPrefix("fetchFoldersFromToodledo") + QStringLiteral("No changes since the last sync.  Skipping."));
        syncStepDidComplete();
        return;
    }
    // The request carries no "after": the service gives the complete list, and
    // processContainerList() relies on that when it deletes what is not in it.
    sendRequestWithDataReferenceCompletionBlock(QStringLiteral("folders/get.php"), {}, {}, fetchFoldersCompletionBlock());
}

void SyncOperationToodledo::fetchContextsFromToodledo()
{
    KM_LOG_INFO(logPrefix("fetchContextsFromToodledo") + QStringLiteral("Starting"));
    if (!stampChanged(kLastEditContextKey)) {
        KM_LOG_INFO(logPrefix("fetchContextsFromToodledo") + QStringLiteral("No changes since the last sync.  Skipping."));
        syncStepDidComplete();
        return;
    }
    sendRequestWithDataReferenceCompletionBlock(QStringLiteral("contexts/get.php"), {}, {}, fetchContextsCompletionBlock());
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::fetchFoldersCompletionBlock()
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString stepTitle = title("Failed Fetching Folders");
        if (op->replyIsUsable(reply, error, stepTitle, "fetchFoldersCompletionBlock")) {
            if (!reply.isArray())
                op->reportUnexpectedReply(stepTitle, "fetchFoldersCompletionBlock");
            else
                op->performBlockAndWait([&](KMCalCalendarStore *store) { op->processContainerList(reply.toArray(), true, store); });
        }
        // Called after the list has been processed, so the next step starts with the folders
        // already in the store.
        op->syncStepDidComplete();
    };
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::fetchContextsCompletionBlock()
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString stepTitle = title("Failed Fetching Contexts");
        if (op->replyIsUsable(reply, error, stepTitle, "fetchContextsCompletionBlock")) {
            if (!reply.isArray())
                op->reportUnexpectedReply(stepTitle, "fetchContextsCompletionBlock");
            else
                op->performBlockAndWait([&](KMCalCalendarStore *store) { op->processContainerList(reply.toArray(), false, store); });
        }
        op->syncStepDidComplete();
    };
}

// Treats the list as the full truth: each element is made or updated, and then each folder or
// context of the account that the list did not confirm is deleted. It must therefore never be
// given a partial list.
void SyncOperationToodledo::processContainerList(const QJsonArray &list, bool folders, KMCalCalendarStore *store)
{
    const char *method = folders ? "fetchFoldersCompletionBlock" : "fetchContextsCompletionBlock";
    const QString stepTitle = title(folders ? "Failed Fetching Folders" : "Failed Fetching Contexts");
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return;
    QSet<QString> kept;
    std::optional<QMultiHash<QString, km::ostore::ObjectRef<>>> unconfirmed;
    for (const QJsonValue &element : list) {
        // One error element ends the processing before the deletion below. The list would be
        // incomplete, and the folders or contexts it leaves out would be deleted here. The stamp
        // is not moved on either, so the next sync reads the list again.
        if (handleErrorResponseUsingErrorTitleTerminalStore(element, stepTitle, false, store))
            return;
        const QJsonObject object = element.toObject();
        // Has to run before the transformer. When an earlier add got no usable reply, this gives
        // the waiting record its id, so that the transformer finds that record instead of making a
        // second one.
        linkUnconfirmedAdd(folders ? 0 : 1, object, unconfirmed, store);
        const bool made = folders ? m_transformer.transformIncomingFolder(object, store) != nullptr
                                  : m_transformer.transformIncomingContext(object, store) != nullptr;
        if (made)
            if (const auto id = km::toodledo::ToodledoObjectTransformer::serviceIDFromJson(object.value(QStringLiteral("id"))))
                kept.insert(*id);
    }
    qint64 deleted = 0;
    // With ids 11 and 12 in the list and local folders 11, 12 and 13, folder 13 is deleted. An
    // object without a record or with an empty uid is deleted too, which is why the sends come
    // before this step.
    const km::ostore::ObjectList local = account->toMany(folders ? u"projects" : u"contexts");
    for (const km::ostore::ObjectRef<> &item : local) {
        const ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(item.get(), account);
        const QString uid = record ? record->value(u"uid").toString() : QString();
        if (!uid.isEmpty() && kept.contains(uid))
            continue;
        KMCalCalendarStoreLookups::deleteObject(store, item.get());
        ++deleted;
    }
    const QString noun = folders ? QStringLiteral("Folders") : QStringLiteral("Contexts");
    KM_LOG_INFO(logPrefix(method) + QStringLiteral("%1 added/updated: %2").arg(noun).arg(kept.size()));
    KM_LOG_INFO(logPrefix(method) + QStringLiteral("%1 deleted: %2").arg(noun).arg(deleted));
    // The stamp moves on only now, after the additions and deletions, and goes into the same save
    // as they do.
    copyStamp(folders ? kLastEditFolderKey : kLastEditContextKey);
    saveServerStateToAccount(store);
    store->saveChanges();
}

// ---- tasks and notes ----

void SyncOperationToodledo::sendPaged(const QString &path, const QVariantMap &data, RequestCompletion completion,
                                      const QString &stepTitle)
{
    // Stops a service that never sends a short page. At 50 items a page, 4000 pages are 200,000
    // items; the next one is refused with an alert instead of a request.
    if (syncStepIteration() > kMaximumPages) {
        setRepeatSyncStep(false);
        reportUnexpectedReply(stepTitle, "sendPaged");
        syncStepDidComplete();
        return;
    }
    // Set before the request goes out. The completion clears it on the last page or on an error,
    // so setting it afterwards could undo that and ask for a page too many.
    setRepeatSyncStep(true);
    sendRequestWithDataReferenceCompletionBlock(path, data, {}, std::move(completion));
}

void SyncOperationToodledo::fetchTasksFromToodledo()
{
    KM_LOG_INFO(logPrefix("fetchTasksFromToodledo") + QStringLiteral("Starting"));
    // Tested again for each page. The stored stamp moves on only with the last page, so the answer
    // stays the same while the paging runs.
    if (!stampChanged(kLastEditTaskKey)) {
        KM_LOG_INFO(logPrefix("fetchTasksFromToodledo") + QStringLiteral("No changes since the last sync.  Skipping."));
        syncStepDidComplete();
        return;
    }
    const QVariantMap state = serverState();
    QVariantMap data{{QStringLiteral("fields"), kTaskFields},
                     {QStringLiteral("start"), m_pageStartIndex},
                     {QStringLiteral("num"), kPageSize}};
    // The stamp stays the same from page to page, so "start" keeps counting through the same
    // selection. Without a stored stamp there is no "after" and all tasks are asked for.
    if (state.contains(kLastEditTaskKey))
        data.insert(QStringLiteral("after"), state.value(kLastEditTaskKey));
    // Three cases: without the key, completed tasks are fetched; with the key true, they are too;
    // with the key false, "comp" 0 limits the fetch to uncompleted ones. The key goes away with
    // the last page, so later syncs fetch completed tasks as well.
    if (state.contains(kSyncCompletedTasksFreshKey) && !state.value(kSyncCompletedTasksFreshKey).toBool())
        data.insert(QStringLiteral("comp"), 0);
    sendPaged(QStringLiteral("tasks/get.php"), data, fetchTasksCompletionBlock(), title("Failed Fetching Tasks"));
}

void SyncOperationToodledo::fetchNotesFromToodledo()
{
    KM_LOG_INFO(logPrefix("fetchNotesFromToodledo") + QStringLiteral("Starting"));
    if (!syncNotes()) {
        KM_LOG_INFO(logPrefix("fetchNotesFromToodledo") + QStringLiteral("The 'Sync Notes' setting is disabled.  Skipping."));
        syncStepDidComplete();
        return;
    }
    if (!stampChanged(kLastEditNoteKey)) {
        KM_LOG_INFO(logPrefix("fetchNotesFromToodledo") + QStringLiteral("No changes since the last sync.  Skipping."));
        syncStepDidComplete();
        return;
    }
    // The task step uses the same index and leaves it where its paging ended: 120 tasks leave it
    // at 100. Without this reset the notes would start at the hundredth. Later pages must keep the
    // index that processLoadedItemPage() moved on.
    if (syncStepIteration() == 1)
        m_pageStartIndex = 0;
    const QVariantMap state = serverState();
    QVariantMap data{{QStringLiteral("start"), m_pageStartIndex}, {QStringLiteral("num"), kPageSize}};
    if (state.contains(kLastEditNoteKey))
        data.insert(QStringLiteral("after"), state.value(kLastEditNoteKey));
    sendPaged(QStringLiteral("notes/get.php"), data, fetchNotesCompletionBlock(), title("Failed Fetching Notes"));
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::fetchTasksCompletionBlock()
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString stepTitle = title("Failed Fetching Tasks");
        if (!op->replyIsUsable(reply, error, stepTitle, "fetchTasksCompletionBlock")) {
            // A whole-reply error object ends the paging, whatever the code did.
            op->setRepeatSyncStep(false);
        } else if (!reply.isArray()) {
            op->setRepeatSyncStep(false);
            op->reportUnexpectedReply(stepTitle, "fetchTasksCompletionBlock");
        } else {
            op->performBlockAndWait([&](KMCalCalendarStore *store) { op->processItemPage(reply.toArray(), true, store); });
        }
        // An error during the page makes processLoadedItemPage() return early, with the repeat
        // flag still set and the index not moved. Without this test the step would ask for the
        // same page again.
        if (op->syncError())
            op->setRepeatSyncStep(false);
        op->syncStepDidComplete();
    };
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::fetchNotesCompletionBlock()
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString stepTitle = title("Failed Fetching Notes");
        if (!op->replyIsUsable(reply, error, stepTitle, "fetchNotesCompletionBlock")) {
            op->setRepeatSyncStep(false);
        } else if (!reply.isArray()) {
            // The flag was set when the request went out. Without clearing it here, the step would
            // be repeated after a reply it cannot read.
            op->setRepeatSyncStep(false);
            op->reportUnexpectedReply(stepTitle, "fetchNotesCompletionBlock");
        } else {
            op->performBlockAndWait([&](KMCalCalendarStore *store) { op->processItemPage(reply.toArray(), false, store); });
        }
        if (op->syncError())
            op->setRepeatSyncStep(false);
        op->syncStepDidComplete();
    };
}

// ---- the records of a page ----

void SyncOperationToodledo::loadPageRecords(const QJsonArray &list, KMCalCalendarStore *store)
{
    // Three states matter to the lookups: no map means that the store is asked; a uid with an
    // empty list means that the account is known to have no record of it; a uid that is not in the
    // map was not named by this page. Both early returns below leave the first state.
    m_pageRecords.reset();
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return;
    QSet<QString> asked;
    for (const QJsonValue &element : list) {
        if (!element.isObject() || isSummary(element))
            continue;
        const QJsonObject object = element.toObject();
        // A task names its folder, context and parent as well as itself. Collecting all four lets
        // one query replace several lookups for each item; notes simply lack some of the keys.
        for (const char *key : {"id", "folder", "context", "parent"})
            if (const auto id = ToodledoObjectTransformer::serviceIDFromJson(object.value(QLatin1String(key))))
                asked.insert(*id);
    }
    if (asked.isEmpty())
        return;
    km::ostore::FetchRequest request(QStringLiteral("KMAbstractSyncInfo"));
    // The request names the abstract entity, so the records of its subentities have to be included
    // for anything to be found.
    request.includesSubentities = true;
    // Records made or changed earlier in this sync may not be saved yet, and they have to be found
    // too.
    request.includesPendingChanges = true;
    // With their rows: each one's account is read below.
    request.returnsObjectsAsFaults = false;
    // By uid alone, the account tested here: with the account in the query SQLite walks the
    // account's index (every record of it) instead of the uid index.
    request.predicate = KMCalCalendarStoreFetchRequests::parse(u"uid IN %@", {QVariant(QVariantList(asked.begin(), asked.end()))});
    QHash<QString, km::ostore::ObjectList> &records = m_pageRecords.emplace();
    // Each asked id gets an entry, found or not. The empty list is what lets
    // syncInfoObjectForUID() answer "none" for a new item without asking the store.
    for (const QString &uid : std::as_const(asked))
        records.insert(uid, {});
    // Another account may hold a record with the same uid, so the owner is compared by object id
    // before a record is taken into the map.
    for (const km::ostore::ObjectRef<> &record : store->objectsForFetchRequest(request))
        if (const ManagedObject *owner = record->toOne(u"account"); owner && owner->objectID() == account->objectID())
            records[record->value(u"uid").toString()].append(record);
}

ManagedObject *SyncOperationToodledo::syncInfoObjectForUID(const QString &uid, const QString &classType,
                                                           KMCalCalendarStore *store)
{
    if (m_pageRecords && !uid.isEmpty()) {
        const auto it = m_pageRecords->constFind(uid);
        if (it != m_pageRecords->constEnd()) {
            // The last one, as the store's lookup answers; records made since were added by setUIDForObject.
            for (qsizetype i = it->size() - 1; i >= 0; --i) {
                ManagedObject *record = it->at(i).get();
                // The records were read before the page was processed, so each is tested again: it
                // may since have been deleted or given another uid. The class matters because the
                // map is keyed by uid alone: a folder 12 and a task 12 share one list, and only
                // the type tells them apart.
                if (!record->isDeleted() && record->value(u"uid").toString() == uid &&
                    (classType.isEmpty() || record->value(u"objectType").toString() == classType))
                    return record;
            }
            // The page's query covered this uid, so no match means that there is no record; the
            // store is not asked again.
            return nullptr;
        }
    }
    return ToodledoTransformerHost::syncInfoObjectForUID(uid, classType, store);
}

ManagedObject *SyncOperationToodledo::setUIDForObject(const QString &uid, ManagedObject *object, KMCalCalendarStore *store)
{
    // The base does the work; what follows only keeps the page's map in step with it. If task 7 is
    // new on this page and a later task names 7 as its parent, the lookup finds the record added
    // here. A uid the page did not name has no entry and is left to the store's lookup, and a
    // record already in the list is not added twice.
    ManagedObject *record = ToodledoTransformerHost::setUIDForObject(uid, object, store);
    if (record && m_pageRecords)
        if (const auto it = m_pageRecords->find(uid); it != m_pageRecords->end() &&
            std::none_of(it->begin(), it->end(), [record](const auto &r) { return r.get() == record; }))
            it->append(km::ostore::ObjectRef<>(record));
    return record;
}

bool SyncOperationToodledo::processItemPage(const QJsonArray &list, bool tasks, KMCalCalendarStore *store)
{
    loadPageRecords(list, store);
    const bool last = processLoadedItemPage(list, tasks, store);
    // The map is valid for one page only. Left in place, it would answer later lookups with
    // records that have changed since.
    m_pageRecords.reset();
    return last;
}

bool SyncOperationToodledo::processLoadedItemPage(const QJsonArray &list, bool tasks, KMCalCalendarStore *store)
{
    const char *method = tasks ? "fetchTasksCompletionBlock" : "fetchNotesCompletionBlock";
    const QString stepTitle = title(tasks ? "Failed Fetching Tasks" : "Failed Fetching Notes");
    // This count serves only the log line. The end of the paging is judged by the size of the list
    // itself.
    qsizetype n = list.size();
    std::optional<QMultiHash<QString, km::ostore::ObjectRef<>>> unconfirmed;
    for (const QJsonValue &element : list) {
        // A bad element is skipped and the page goes on, unlike in processContainerList(): nothing
        // is deleted here for being absent, so a gap in the page removes no local item.
        if (handleErrorResponseUsingErrorTitleTerminalStore(element, stepTitle, false, store))
            continue;
        if (isSummary(element)) {
            --n;
            continue;
        }
        // As with folders, the waiting record has to get its id before the transformer looks for
        // it. The optional is shared by the whole page, so that what is collected for one item can
        // serve the next.
        linkUnconfirmedAdd(tasks ? 2 : 3, element.toObject(), unconfirmed, store);
        if (tasks)
            m_transformer.transformIncomingTask(element.toObject(), store);
        else
            m_transformer.transformIncomingNote(element.toObject(), store);
        // What was done so far is saved, but neither the stamp nor the index moves. The next sync
        // starts from the old stamp and receives these items again, as updates of the records just
        // saved.
        if (syncError()) {
            store->saveChanges();
            return false;
        }
    }
    KM_LOG_INFO(logPrefix(method) + QStringLiteral("%1 fetched from Toodledo: %2")
                                     .arg(tasks ? QStringLiteral("Tasks") : QStringLiteral("Notes"))
                                     .arg(n));
    // The summary entry counts in the size. A summary and 50 items make 51, so another page
    // follows; a summary and 20 items make 21, the last page. A summary and 49 items make exactly
    // 50, which costs one more request that brings no items.
    const bool last = list.size() < kPageSize;
    if (last) {
        setRepeatSyncStep(false);
        copyStamp(tasks ? kLastEditTaskKey : kLastEditNoteKey);
        if (tasks) {
            QVariantMap state = serverState();
            // The choice about completed tasks applies to one complete fetch. Removing the key
            // before the state is saved keeps it from limiting the next sync.
            state.remove(kSyncCompletedTasksFreshKey);
            setServerState(state);
        }
        saveServerStateToAccount(store);
        // Waits for the last page because a child can arrive on an earlier page than its parent.
        if (tasks)
            resolveOrphanTasksWithStore(store);
    } else {
        // Moves on by the page size asked for, not by the number received, since "start" counts
        // the service's items and not the summary entry.
        m_pageStartIndex += kPageSize;
    }
    store->saveChanges();
    return last;
}

void SyncOperationToodledo::resolveOrphanTasksWithStore(KMCalCalendarStore *store)
{
    // Each key is a parent's uid and its value the uids of the children that came before it. With
    // "7" mapped to "8" and "9", tasks 8 and 9 are both placed under task 7.
    for (auto it = m_orphanTasks.constBegin(); it != m_orphanTasks.constEnd(); ++it) {
        auto *parent = dynamic_cast<KMCalTask *>(
            sourceObjectForUIDClassTypeStore(it.key(), QStringLiteral("KMCalTask"), store));
        if (!parent) {
            KM_LOG_ERROR(logPrefix("resolveOrphanTasksWithStore:") +
                         QStringLiteral("Parent Task with UID '%1' not found for child Tasks: %2")
                             .arg(it.key(), it.value().join(QStringLiteral(", "))));
            // The children stay as they are, without this parent, and the other families are still
            // resolved.
            continue;
        }
        for (const QString &childID : it.value()) {
            auto *child = dynamic_cast<KMCalTask *>(
                sourceObjectForUIDClassTypeStore(childID, QStringLiteral("KMCalTask"), store));
            // A child may have gone from the store since it was noted, and a task must not become
            // its own parent.
            if (!child || child == parent)
                continue;
            child->setParentTask(parent);
            // The child takes over its new parent's type, so the two agree once they are linked.
            child->setType(parent->type());
            KM_LOG_INFO(logPrefix("resolveOrphanTasksWithStore:") +
                        QStringLiteral("Resolved child Task %1 with parent UID %2").arg(childID, it.key()));
        }
    }
}

// ---- deleted tasks and notes ----

void SyncOperationToodledo::fetchDeletedTasksFromToodledo()
{
    KM_LOG_INFO(logPrefix("fetchDeletedTasksFromToodledo") + QStringLiteral("Starting"));
    // Deletions have a stamp of their own: an edit on the service does not cause this fetch, and a
    // deletion does not cause the task fetch.
    if (!stampChanged(kLastDeleteTaskKey)) {
        KM_LOG_INFO(logPrefix("fetchDeletedTasksFromToodledo") + QStringLiteral("No changes since the last sync.  Skipping."));
        syncStepDidComplete();
        return;
    }
    QVariantMap data;
    // With a stored stamp only later deletions are asked for. Without one the request has no lower
    // limit, and ids unknown here are passed over in processDeletedItems().
    if (const QVariantMap state = serverState(); state.contains(kLastDeleteTaskKey))
        data.insert(QStringLiteral("after"), state.value(kLastDeleteTaskKey));
    sendRequestWithDataReferenceCompletionBlock(QStringLiteral("tasks/deleted.php"), data, {},
                                                fetchDeletedTasksCompletionBlock());
}

void SyncOperationToodledo::fetchDeletedNotesFromToodledo()
{
    KM_LOG_INFO(logPrefix("fetchDeletedNotesFromToodledo") + QStringLiteral("Starting"));
    // Tested before the stamp. With the setting off the stored stamp does not move, so deletions
    // made meanwhile are still asked for once it is on again.
    if (!syncNotes()) {
        KM_LOG_INFO(logPrefix("fetchDeletedNotesFromToodledo") + QStringLiteral("The 'Sync Notes' setting is disabled.  Skipping."));
        syncStepDidComplete();
        return;
    }
    if (!stampChanged(kLastDeleteNoteKey)) {
        KM_LOG_INFO(logPrefix("fetchDeletedNotesFromToodledo") + QStringLiteral("No changes since the last sync.  Skipping."));
        syncStepDidComplete();
        return;
    }
    QVariantMap data;
    if (const QVariantMap state = serverState(); state.contains(kLastDeleteNoteKey))
        data.insert(QStringLiteral("after"), state.value(kLastDeleteNoteKey));
    sendRequestWithDataReferenceCompletionBlock(QStringLiteral("notes/deleted.php"), data, {},
                                                fetchDeletedNotesCompletionBlock());
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::fetchDeletedTasksCompletionBlock()
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString stepTitle = title("Failed Fetching Deleted Tasks");
        if (op->replyIsUsable(reply, error, stepTitle, "fetchDeletedTasksCompletionBlock")) {
            if (!reply.isArray())
                op->reportUnexpectedReply(stepTitle, "fetchDeletedTasksCompletionBlock");
            else
                op->performBlockAndWait([&](KMCalCalendarStore *store) { op->processDeletedItems(reply.toArray(), true, store); });
        }
        // Deletions come in a single reply, so no repeat flag has to be cleared here, unlike in
        // the paged fetches.
        op->syncStepDidComplete();
    };
}

SyncOperationToodledo::RequestCompletion SyncOperationToodledo::fetchDeletedNotesCompletionBlock()
{
    std::weak_ptr<SyncOperationToodledo> weak = weakSelf();
    return [weak](const QJsonValue &reply, const QVariant &, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString stepTitle = title("Failed Fetching Deleted Notes");
        if (op->replyIsUsable(reply, error, stepTitle, "fetchDeletedNotesCompletionBlock")) {
            if (!reply.isArray())
                op->reportUnexpectedReply(stepTitle, "fetchDeletedNotesCompletionBlock");
            else
                op->performBlockAndWait([&](KMCalCalendarStore *store) { op->processDeletedItems(reply.toArray(), false, store); });
        }
        op->syncStepDidComplete();
    };
}

void SyncOperationToodledo::processDeletedItems(const QJsonArray &list, bool tasks, KMCalCalendarStore *store)
{
    // Records are looked up by uid and class together, so that a deleted note 12 does not take
    // task 12 with it.
    const QString classType = tasks ? QStringLiteral("KMCalTask") : QStringLiteral("KMCalNote");
    const QString stepTitle = title(tasks ? "Failed Fetching Deleted Tasks" : "Failed Fetching Deleted Notes");
    qsizetype n = 0;
    for (const QJsonValue &element : list) {
        if (handleErrorResponseUsingErrorTitleTerminalStore(element, stepTitle, false, store))
            continue;
        if (isSummary(element))
            continue;
        // Counted before the lookup: the log gives the number of deletions the service named,
        // which can be higher than the number of items removed here.
        ++n;
        const auto id = km::toodledo::ToodledoObjectTransformer::serviceIDFromJson(element.toObject().value(QStringLiteral("id")));
        if (!id)
            continue;
        ManagedObject *record = syncInfoObjectForUIDClassTypeStore(*id, classType, store);
        // Items that this account never had, or that are already gone, need nothing more.
        if (!record)
            continue;
        // The item is reached through its record, so it has to be read before the record is
        // deleted.
        ManagedObject *item = record->toOne(u"sourceObject");
        KMCalCalendarStoreLookups::deleteObject(store, record);
        KMCalCalendarStoreLookups::deleteObject(store, item);
    }
    KM_LOG_INFO(logPrefix(tasks ? "fetchDeletedTasksCompletionBlock" : "fetchDeletedNotesCompletionBlock") +
                QStringLiteral("Deleted %1 fetched from Toodledo: %2")
                    .arg(tasks ? QStringLiteral("Tasks") : QStringLiteral("Notes"))
                    .arg(n));
    const QString key = tasks ? kLastDeleteTaskKey : kLastDeleteNoteKey;
    // copyStamp() logs an error for a missing key. Testing first lets account information without
    // a deletion stamp pass quietly, with the old stamp kept.
    if (accountInfo().contains(key))
        copyStamp(key);
    saveServerStateToAccount(store);
    // One save takes in the deletions and the new stamp, so that the stored stamp does not get
    // ahead of the deletions it covers.
    store->saveChanges();
}
