// Tasks out: new tasks by generation (parents before children, 25 a batch) with no position,
// changed tasks (25), then the moves that put them in place, one a pass and each after the answer
// to the one before; deleted tasks last (50). A move's answer stores the order both sides now
// agree on, so the task is not moved again and resequencing keeps it in place.
#include "sync/google/SyncOperationGoogleTasks.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/google/GoogleSyncLog.h"

#include <algorithm>

namespace
{

const QString kTask = QStringLiteral("KMCalTask");

// Clearing needsSync takes the record out of the changed set, so a repeated pass goes on to other
// records. pendingSync stays true until a successful reply sets it back to false.
void markSent(ManagedObject *record)
{
    record->setValue(u"needsSync", false);
    record->setValue(u"pendingSync", true);
}

// Google may take it later.
bool isTransientFailure(int code)
{
    // Used for deletions: a code such as 503 keeps the record for a later sync, while 403 gives
    // false and the deletion is reported and dropped. The negative code lies outside the range
    // from 500 up, so it has to be named by itself.
    return code == 408 || code == 429 || code >= 500 || code == -32099;
}

// An empty string stands for a top-level task as well as for a null one. The same form is stored
// after a move and compared in taskPositionHasChanged, so both sides must keep using this
// function.
QString parentURI(const KMCalTask *task)
{
    const KMCalTask *parent = task ? task->parentTask() : nullptr;
    return parent ? parent->objectID().uriString() : QString();
}

} // namespace

// Compares the task's present sequence and parent with the pair stored after its last accepted
// move. Without stored properties the sequence is compared with kNoStoredSequence and the parent
// with an empty string. Example: stored sequence 3 under parent P, now 3 under Q, gives true
// because of the parent alone. A null task or record gives false, so nothing is queued for it.
bool SyncOperationGoogleTasks::taskPositionHasChanged(const KMCalTask *task, const ManagedObject *syncInfo)
{
    if (!task || !syncInfo)
        return false;
    const QVariant stored = syncInfo->value(u"xProperties");
    const QVariantMap x = stored.toMap();
    const bool none = stored.isNull() || x.isEmpty();
    const qint64 sequence = none ? kNoStoredSequence : x.value(kLastLocalTaskSequence, 0).toLongLong();
    const QString parent = none ? QString() : x.value(kLastLocalTaskParent).toString();
    return int(task->value(u"sequence").toLongLong()) != sequence || parentURI(task) != parent;
}

// Counts the ancestors: a top-level task is 0, its child 1, its grandchild 2. The result is cached
// by object URI, and sortNewTasksToSendToGoogle empties the cache at the start because parents may
// differ by the next run. The limit of 10000 ends the walk if the parent links form a loop.
int SyncOperationGoogleTasks::generationForTask(const KMCalTask *task)
{
    if (!task)
        return 0;
    const QString key = task->objectID().uriString();
    if (auto it = m_parentChildTaskGenerationMap.constFind(key); it != m_parentChildTaskGenerationMap.constEnd())
        return it.value();
    int generation = 0;
    for (const KMCalTask *up = task->parentTask(); up && generation < 10000; up = up->parentTask())
        ++generation;
    m_parentChildTaskGenerationMap.insert(key, generation);
    return generation;
}

// Called while inserts and patches are built, so the queue is complete when the positioning step
// starts. With sequentialProjects set, the whole list is noted once, however many of its tasks
// moved, since the container is a set; otherwise just this task is appended. A task without a
// project is not queued in the sequential case.
void SyncOperationGoogleTasks::queueForRepositioning(KMCalTask *task, ManagedObject *syncInfo, KMSyncAccount *account)
{
    if (!taskPositionHasChanged(task, syncInfo))
        return;
    if (account && account->value(u"sequentialProjects").toBool()) {
        if (const KMProject *project = task->project())
            m_tasklistsForRepositioning.insert(project->objectID().uriString());
    } else {
        m_tasksToReposition.append(task->objectID().uriString());
    }
}

// Leaves the task and its record unchanged and only tells the user and the log. The callers must
// go on to the next task themselves, and sendUpdatedTasksToGoogle must also remember the record so
// that it is not fetched again.
void SyncOperationGoogleTasks::skipTaskWithoutTasklist(const KMCalTask *task, const char *method,
                                                       KMCalCalendarStore *store)
{
    logSyncAlertWithTitleTextStore(
        KMLocalizedString(QStringLiteral("Cannot Find Tasklist ID")),
        KMLocalizedString(QStringLiteral("Cannot Find Tasklist ID Error")).arg(task->title()), store);
    KM_LOG_INFO(tasksLogPrefix(method) +
                QStringLiteral("Skipping Task (unable to get Tasklist ID): %1").arg(task->title()));
}

// ---- new tasks ----

void SyncOperationGoogleTasks::sortNewTasksToSendToGoogle()
{
    KM_LOG_INFO(tasksLogPrefix("sortNewTasksToSendToGoogle") + QStringLiteral("Called"));
    m_parentChildTaskGenerationMap.clear();
    m_tasksToInsert.clear();
    // The index must return to 0 here, because sendNewTasksToGoogle takes 0 as the sign that no
    // batch has gone out yet and looks for unconfirmed inserts only then.
    m_tasksToInsertIndex = 0;
    QList<QPair<int, QString>> entries;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        std::optional<KMFetchRequest> request =
            account ? KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(kTask, account)
                    : std::nullopt;
        if (!request)
            return;
        for (const ObjectRef<> &record : store->objectsForFetchRequest(*request)) {
            auto *task = dynamic_cast<KMCalTask *>(record->toOne(u"sourceObject"));
            // A project can pass the cast to KMCalTask, so the entity is tested as well; projects
            // are sent as lists, not as tasks.
            if (task && !task->isKindOfEntity(u"KMProject"))
                entries.append({generationForTask(task), task->objectID().uriString()});
        }
    });
    // The sort is stable, so tasks of one generation keep the order of the fetch. Example: c(2),
    // a(0), b(1), d(0) becomes a, d, b, c.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &e : entries)
        m_tasksToInsert.append(e.second);
    syncStepDidComplete();
}

// Runs once per batch, repeating while m_tasksToInsertIndex has not reached the end of the sorted
// list. URIs are kept between passes instead of objects, and each one is looked up again in the
// store, so a task deleted in the meantime is passed over. With 60 sendable tasks and batches of
// 25 the passes carry 25, 25 and 10, and the last one turns the repeat off before its request is
// sent.
void SyncOperationGoogleTasks::sendNewTasksToGoogle()
{
    KM_LOG_INFO(tasksLogPrefix("sendNewTasksToGoogle") + QStringLiteral("Called"));
    setStepDictionaryValue(QStringLiteral("isSendNewTasksStep"), true);
    if (m_tasksToInsertIndex >= m_tasksToInsert.size()) {
        KM_LOG_INFO(tasksLogPrefix("sendNewTasksToGoogle") + QStringLiteral("No new Tasks to send, skipping"));
        setRepeatSyncStep(false);
        m_tasksToInsert.clear();
        syncStepDidComplete();
        return;
    }
    setRepeatSyncStep(true);
    // While listings are under way the index stays 0, so each repeat comes back here for the next
    // page or list. Once nothing is left to look up, the call returns false and the first batch is
    // built in that same pass.
    if (m_tasksToInsertIndex == 0 && reconcileUnconfirmedInserts())
        return;
    GoogleBatchQuery batch;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        if (!account) {
            // Without an account nothing can be sent. Moving the index to the end makes the check
            // below turn off the repeat, which would otherwise run this step again with the same
            // result.
            m_tasksToInsertIndex = int(m_tasksToInsert.size());
            return;
        }
        auto *defaultFolder = dynamic_cast<KMProject *>(account->toOne(u"defaultFolder"));
        while (m_tasksToInsertIndex < m_tasksToInsert.size() && batch.queries().size() < kSendBatchSize) {
            auto *task = dynamic_cast<KMCalTask *>(objectForURI(store, m_tasksToInsert.at(m_tasksToInsertIndex++)));
            ManagedObject *record = recordOf(task, account);
            // A uid means the task is already on Google, for example because reconciling has just
            // linked it. Sending it again would create a second copy.
            if (!task || !record || !record->value(u"uid").toString().isEmpty())
                continue;
            if (!task->project() && defaultFolder)
                task->setProjectAndUpdateSyncAccountForProject(defaultFolder);
            KMProject *project = task->project();
            ManagedObject *projectRecord = recordOf(project, account);
            if (!projectRecord || projectRecord->value(u"uid").toString().isEmpty()) {
                // Tells two cases apart. A project that belongs to this account but has no uid yet
                // is waiting for its list, so its task is skipped and stays where it is. A project
                // that does not belong to the account can have no list here, so the task moves to
                // the default folder, provided there is one and the task is not already in it.
                const bool ours = project && project->toMany(u"syncAccounts").contains(account);
                if (ours || !defaultFolder || project == defaultFolder) {
                    skipTaskWithoutTasklist(task, "sendNewTasksToGoogle", store);
                    continue;
                }
                KM_LOG_INFO(tasksLogPrefix("sendNewTasksToGoogle") +
                            QStringLiteral("Reassigning Task '%1' from Tasklist '%2' to the default ('%3')")
                                .arg(task->title(), project ? project->title() : QString(), defaultFolder->title()));
                task->setProjectAndUpdateSyncAccountForProject(defaultFolder);
                project = defaultFolder;
                projectRecord = recordOf(project, account);
                if (!projectRecord || projectRecord->value(u"uid").toString().isEmpty())
                    continue;
            }
            // Has to come before the mark is written to xProperties below. With the mark in it the
            // map would no longer be empty, so a missing stored sequence would read as 0 instead
            // of kNoStoredSequence, and a new top-level task with sequence 0 would look unmoved.
            queueForRepositioning(task, record, account);
            GoogleQuery query(QStringLiteral("tasks.tasks.insert"), "POST", QStringLiteral("lists/{tasklist}/tasks"));
            query.setPathParameter(QStringLiteral("tasklist"), projectRecord->value(u"uid").toString());
            const QJsonObject body = m_transformer.transformOutgoingTask(task, record, store);
            query.setBody(body);
            // The record's URI is the request id, by which the reply finds its record again. The
            // positioning reply also uses it as the key into m_movesSent.
            query.setRequestID(record->objectID().uriString());
            query.setFields(QStringLiteral("id, etag"));
            batch.addQuery(query);
            markSent(record);
            // Saved before the request: should its reply not come, the next sync looks for it.
            QVariantMap x = record->value(u"xProperties").toMap();
            // The title is taken from the outgoing body and not from the task, because
            // takeUnconfirmedInsert compares it with the title Google returns. The list's uid is
            // stored too, so the search goes to the list the task was sent to, even if the task
            // changes project later.
            x.insert(kUnconfirmedInsertKey, QVariantMap{{QStringLiteral("list"), projectRecord->value(u"uid").toString()},
                                                        {QStringLiteral("title"), body.value(QLatin1StringView("title")).toString()}});
            record->setValue(u"xProperties", x);
            m_hasUnconfirmedInserts = true;
        }
        saveChanges(store, "sendNewTasksToGoogle");
    });
    if (m_tasksToInsertIndex >= m_tasksToInsert.size()) {
        setRepeatSyncStep(false);
        m_tasksToInsert.clear();
    }
    sendBatchOrEndStep(batch, kRequestTimeout, sendNewAndUpdatedTasksCompletionBlock(true, false));
}

// ---- inserts whose reply did not come ----

ManagedObject *SyncOperationGoogleTasks::takeUnconfirmedInsert(const QString &tasklistID, const QJsonObject &gtask,
                                                               KMCalCalendarStore *store)
{
    KMSyncAccount *account = syncAccountWithStore(store);
    const QString id = gtask.value(QLatin1StringView("id")).toString();
    if (!account || id.isEmpty() || gtask.value(QLatin1StringView("deleted")).toBool())
        return nullptr;
    // Stops only when the flag is known to be false, which saves a fetch for each listed task. A
    // flag without a value goes on, and is filled in below from marks an earlier run has stored.
    if (m_hasUnconfirmedInserts == false)
        return nullptr;
    const std::optional<KMFetchRequest> request =
        KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(kTask, account);
    if (!request)
        return nullptr;
    const QString title = gtask.value(QLatin1StringView("title")).toString();
    const ObjectList records = store->objectsForFetchRequest(*request);
    if (!m_hasUnconfirmedInserts)
        m_hasUnconfirmedInserts = std::any_of(records.begin(), records.end(), [](const ObjectRef<> &r) {
            return r->value(u"xProperties").toMap().contains(kUnconfirmedInsertKey);
        });
    for (const ObjectRef<> &record : records) {
        QVariantMap x = record->value(u"xProperties").toMap();
        const QVariantMap mark = x.value(kUnconfirmedInsertKey).toMap();
        if (mark.isEmpty() || !record->value(u"uid").toString().isEmpty() ||
            mark.value(QStringLiteral("list")).toString() != tasklistID || mark.value(QStringLiteral("title")).toString() != title)
            continue;
        KM_LOG_INFO(tasksLogPrefix("takeUnconfirmedInsert") +
                    QStringLiteral("Task '%1' (%2) is the copy of an insert whose reply did not come; linked, not sent again")
                        .arg(title, id));
        x.remove(kUnconfirmedInsertKey);
        record->setValue(u"xProperties", x);
        record->setValue(u"uid", id);
        record->setValue(u"syncToken", gtask.value(QLatin1StringView("etag")).toString());
        return record.get();
    }
    return nullptr;
}

// Marked inserts are looked for in their lists (tasks changed in the last day, hidden and
// completed ones too) before any new task goes out; true while a listing is under way.
bool SyncOperationGoogleTasks::reconcileUnconfirmedInserts()
{
    // The lists are gathered once per operation, before the first batch goes out. Marks written
    // later in this run are therefore not looked for until the next sync; their replies may still
    // be on the way. An empty but set list means the search is over, while an unset one means it
    // has not begun.
    if (!m_listsToReconcile) {
        QSet<QString> lists;
        performBlockAndWait([&](KMCalCalendarStore *store) {
            KMSyncAccount *account = syncAccountWithStore(store);
            const std::optional<KMFetchRequest> request =
                account ? KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(kTask, account)
                        : std::nullopt;
            if (!request)
                return;
            for (const ObjectRef<> &record : store->objectsForFetchRequest(*request))
                if (const QVariantMap mark = record->value(u"xProperties").toMap().value(kUnconfirmedInsertKey).toMap();
                    !mark.isEmpty())
                    lists.insert(mark.value(QStringLiteral("list")).toString());
        });
        m_listsToReconcile = QStringList(lists.begin(), lists.end());
        m_listsToReconcile->sort();
    }
    if (m_listsToReconcile->isEmpty())
        return false;
    const QString list = m_listsToReconcile->first();
    KM_LOG_INFO(tasksLogPrefix("sendNewTasksToGoogle") +
                QStringLiteral("Looking in Tasklist %1 for tasks sent before without a reply").arg(list));
    GoogleQuery query(QStringLiteral("tasks.tasks.list"), "GET", QStringLiteral("lists/{tasklist}/tasks"));
    query.setPathParameter(QStringLiteral("tasklist"), list);
    // The local clock is corrected by the server difference, then 86400 seconds are taken off for
    // one day. Example: local time 1000000 and a difference of 5 give 913605. An insert last
    // changed before that moment is not listed, so its task stays unlinked and is sent again.
    query.setQueryDate(QStringLiteral("updatedMin"), km::Date(km::Date::now().seconds() + m_serverTimeDifferential - 86400));
    query.setQueryBool(QStringLiteral("showHidden"), true);
    query.setQueryInteger(QStringLiteral("maxResults"), 100);
    if (!m_reconcilePageToken.isEmpty())
        query.setQueryString(QStringLiteral("pageToken"), m_reconcilePageToken);
    query.setFields(QStringLiteral("nextPageToken,items(id,etag,title,deleted)"));
    executeRequestTimeoutCompletionBlock(query, kRequestTimeout, reconcileCompletionBlock(list));
    return true;
}

// Handles one page of one list. The step's repeat flag is still true here, so syncStepDidComplete
// leads back to sendNewTasksToGoogle, which asks for the next page or goes on to the next list.
// The weak pointer lets an operation that has gone away ignore a late reply.
SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::reconcileCompletionBlock(const QString &tasklistID)
{
    return [weak = weakSelf(), tasklistID](const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        if (error) {
            // Unknown whether they arrived: no new task goes out in this run.
            KM_LOG_ERROR(tasksLogPrefix("sendNewTasksToGoogle") + QStringLiteral("Error: %1").arg(error.toString()));
            op->setRepeatSyncStep(false);
            // Emptying the queue holds back the inserts as well as ending the repeat. The marks
            // stay in the records, so a later sync can look for them again.
            op->m_tasksToInsert.clear();
            op->m_tasksToInsertIndex = 0;
            op->reportFailedRequestWithTitle(KMLocalizedString(QStringLiteral("Task Update Failed")), error);
            op->syncStepDidComplete();
            return;
        }
        op->performBlockAndWait([&](KMCalCalendarStore *store) {
            for (const QJsonValue &value : result.items) {
                const QJsonObject gtask = value.toObject();
                const QString id = gtask.value(QLatin1StringView("id")).toString();
                // Tasks whose id already has a local record are left out, so an older task with
                // the same title cannot take the mark of a new one.
                if (!id.isEmpty() && !op->syncInfoObjectForUIDClassTypeStore(id, kTask, store))
                    op->takeUnconfirmedInsert(tasklistID, gtask, store);
            }
            op->saveChanges(store, "sendNewTasksToGoogle");
        });
        // The list stays at the front until a page comes without a token. Example: 230 matching
        // tasks at 100 a page take at least three requests, and the list is removed after the
        // last.
        op->m_reconcilePageToken = result.nextPageToken;
        if (op->m_reconcilePageToken.isEmpty() && op->m_listsToReconcile && !op->m_listsToReconcile->isEmpty())
            op->m_listsToReconcile->removeFirst();
        op->syncStepDidComplete();
    };
}

// ---- changed tasks ----

void SyncOperationGoogleTasks::sendUpdatedTasksToGoogle()
{
    runBatchStep(
        "sendUpdatedTasksToGoogle",
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            // Skipped ones keep needsSync for the next sync; this run does not select them again.
            const ObjectList records = fetchRecordsLeavingOut(
                store,
                KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(kTask,
                                                                                                    account),
                kSendBatchSize, m_skippedChangedTasks);
            // Fewer records than a full batch means that none are left. With exactly 50 changed
            // tasks the third pass fetches none, turns the repeat off and has nothing to send.
            if (records.size() < kSendBatchSize)
                setRepeatSyncStep(false);
            auto *defaultFolder = dynamic_cast<KMProject *>(account->toOne(u"defaultFolder"));
            for (const ObjectRef<> &record : records) {
                auto *task = dynamic_cast<KMCalTask *>(record->toOne(u"sourceObject"));
                if (!task) {
                    // There is no task left to send. Clearing needsSync keeps the next pass from
                    // fetching the same record again.
                    record->setValue(u"needsSync", false);
                    continue;
                }
                // The default folder is used here only to find a list for the request; unlike in
                // the insert step, the task itself is not assigned to it.
                KMProject *project = task->project() ? task->project() : defaultFolder;
                const ManagedObject *projectRecord = recordOf(project, account);
                if (!projectRecord || projectRecord->value(u"uid").toString().isEmpty()) {
                    skipTaskWithoutTasklist(task, "sendUpdatedTasksToGoogle", store);
                    m_skippedChangedTasks.insert(record->objectID().uriString());
                    continue;
                }
                queueForRepositioning(task, record.get(), account);
                GoogleQuery query(QStringLiteral("tasks.tasks.patch"), "PATCH",
                                  QStringLiteral("lists/{tasklist}/tasks/{task}"));
                query.setPathParameter(QStringLiteral("tasklist"), projectRecord->value(u"uid").toString());
                query.setPathParameter(QStringLiteral("task"), record->value(u"uid").toString());
                query.setBody(m_transformer.transformOutgoingTask(task, record.get(), store));
                query.setRequestID(record->objectID().uriString());
                query.setFields(QStringLiteral("id, etag"));
                batch.addQuery(query);
                markSent(record.get());
            }
            if (!records.isEmpty())
                saveChanges(store, "sendUpdatedTasksToGoogle");
        },
        sendNewAndUpdatedTasksCompletionBlock(false, false));
}

// ---- positions ----

void SyncOperationGoogleTasks::sendUpdatedTaskPositioningToGoogle()
{
    KM_LOG_INFO(tasksLogPrefix("sendUpdatedTaskPositioningToGoogle") + QStringLiteral("Called"));
    if (m_tasklistsForRepositioning.isEmpty() && m_tasksToRepositionIndex >= m_tasksToReposition.size()) {
        KM_LOG_INFO(tasksLogPrefix("sendUpdatedTaskPositioningToGoogle") + QStringLiteral("No Tasks to reposition"));
        setRepeatSyncStep(false);
        syncStepDidComplete();
        return;
    }
    setStepDictionaryValue(QStringLiteral("isTaskPositioningStep"), true);
    setRepeatSyncStep(true);
    GoogleBatchQuery batch;
    performBlockAndWait([&](KMCalCalendarStore *store) {
        if (std::optional<GoogleQuery> move = getMoveRequestForNextTaskWithStore(store)) {
            batch.addQuery(*move);
        } else {
            setRepeatSyncStep(false);
            m_tasksToReposition.clear();
            m_tasksToRepositionIndex = 0;
        }
        saveChanges(store, "sendUpdatedTaskPositioningToGoogle");
    });
    sendBatchOrEndStep(batch, kRequestTimeout, sendNewAndUpdatedTasksCompletionBlock(false, true), true);
}

// Returns the next move that can be sent, or nullopt when both queues are used up. Tasks queued
// singly go first; after that the noted lists are expanded one at a time into the same queue.
// Tasks that cannot be moved are passed over within the loop, so they don't cost a pass of the
// step. The record is marked as sent here, and the caller saves it.
std::optional<GoogleQuery> SyncOperationGoogleTasks::getMoveRequestForNextTaskWithStore(KMCalCalendarStore *store)
{
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return std::nullopt;
    auto *defaultFolder = dynamic_cast<KMProject *>(account->toOne(u"defaultFolder"));
    for (;;) {
        if (m_tasksToRepositionIndex >= m_tasksToReposition.size()) {
            m_tasksToReposition.clear();
            m_tasksToRepositionIndex = 0;
            // Forgotten between lists, so that the first task of a list is not placed behind the
            // last task of another.
            m_previousRepositionedTask.clear();
            while (m_tasksToReposition.isEmpty()) {
                if (m_tasklistsForRepositioning.isEmpty())
                    return std::nullopt;
                // The URI is copied before it is removed from the set, as the element does not
                // outlive the removal. Taking it out first also means that a missing or empty
                // project is passed over and not tried again. The order among lists does not
                // matter.
                const QString uri = *m_tasklistsForRepositioning.begin();
                m_tasklistsForRepositioning.remove(uri);
                ManagedObject *project = objectForURI(store, uri);
                if (!project)
                    continue;
                QList<KMCalTask *> tasks;
                for (const ObjectRef<> &object : project->toMany(u"tasks"))
                    if (auto *task = dynamic_cast<KMCalTask *>(object.get()))
                        tasks.append(task);
                // By parent (top-level first, then grouped by parent), open before completed, sequence.
                std::stable_sort(tasks.begin(), tasks.end(), [](const KMCalTask *a, const KMCalTask *b) {
                    const KMCalTask *pa = a->parentTask(), *pb = b->parentTask();
                    if ((pa == nullptr) != (pb == nullptr))
                        return pa == nullptr;
                    if (pa && pb && pa != pb)
                        return pa->objectID().uriString() < pb->objectID().uriString();
                    const std::optional<km::Date> ca = KMCalTask::dateFrom(a->value(u"completedDate"));
                    const std::optional<km::Date> cb = KMCalTask::dateFrom(b->value(u"completedDate"));
                    if (ca.has_value() != cb.has_value())
                        return !ca.has_value();
                    if (ca && cb && ca->seconds() != cb->seconds())
                        return ca->seconds() < cb->seconds();
                    return a->value(u"sequence").toLongLong() < b->value(u"sequence").toLongLong();
                });
                // The whole list is queued, including tasks whose position has not changed, since
                // each move is given relative to the one before.
                for (const KMCalTask *task : tasks)
                    m_tasksToReposition.append(task->objectID().uriString());
                KM_LOG_INFO(tasksLogPrefix("getMoveRequestForNextTaskWithStore") +
                            QStringLiteral("Fetched %1 Tasks to send for Project '%2'")
                                .arg(tasks.size())
                                .arg(project->value(u"title").toString()));
            }
        }
        // The index moves on before any check, so each continue below goes to the next task
        // instead of meeting the same one again.
        const int index = m_tasksToRepositionIndex++;
        auto *task = dynamic_cast<KMCalTask *>(objectForURI(store, m_tasksToReposition.at(index)));
        ManagedObject *record = recordOf(task, account);
        if (!task || !record || record->value(u"uid").toString().isEmpty())
            continue;
        const KMProject *project = task->project() ? task->project() : defaultFolder;
        const ManagedObject *listRecord = recordOf(project, account);
        if (!listRecord || listRecord->value(u"uid").toString().isEmpty()) {
            skipTaskWithoutTasklist(task, "getMoveRequestForNextTaskWithStore:", store);
            continue;
        }
        const ManagedObject *parentRecord = recordOf(task->parentTask(), account);
        const KMCalTask *previous = nullptr;
        if (!m_previousRepositionedTask.isEmpty())
            previous = dynamic_cast<const KMCalTask *>(objectForURI(store, m_previousRepositionedTask));
        // Serves when no move has been made yet from this queue, for instance because the tasks
        // before this one were passed over, or when the remembered task is no longer in the store.
        if (!previous && index > 0)
            previous = dynamic_cast<const KMCalTask *>(objectForURI(store, m_tasksToReposition.at(index - 1)));
        const ManagedObject *previousRecord = recordOf(previous, account);

        GoogleQuery query(QStringLiteral("tasks.tasks.move"), "POST", QStringLiteral("lists/{tasklist}/tasks/{task}/move"));
        query.setPathParameter(QStringLiteral("tasklist"), listRecord->value(u"uid").toString());
        query.setPathParameter(QStringLiteral("task"), record->value(u"uid").toString());
        // Without a parent the move puts the task at the top level, and without a previous sibling
        // it puts it first among its siblings. The previous task is therefore named only if it has
        // a uid and the same parent.
        if (parentRecord && !parentRecord->value(u"uid").toString().isEmpty())
            query.setQueryString(QStringLiteral("parent"), parentRecord->value(u"uid").toString());
        if (previousRecord && !previousRecord->value(u"uid").toString().isEmpty() && task->hasSameParentAsTask(previous))
            query.setQueryString(QStringLiteral("previous"), previousRecord->value(u"uid").toString());
        query.setRequestID(record->objectID().uriString());
        query.setFields(QStringLiteral("id, etag, parent, position"));
        markSent(record);
        // Records the position as it was sent, so that the reply stores these values and not the
        // current ones. If the sequence was 3 when sent and becomes 5 before the answer, 3 is
        // stored and the next check still sees a change.
        m_movesSent.insert(record->objectID().uriString(), {task->value(u"sequence").toLongLong(), parentURI(task)});
        m_previousRepositionedTask = task->objectID().uriString();
        return query;
    }
}

// ---- replies ----

SyncOperationGoogleTasks::RequestCompletion
SyncOperationGoogleTasks::sendNewAndUpdatedTasksCompletionBlock(bool newTasksStep, bool positioningStep)
{
    return [weak = weakSelf(), newTasksStep, positioningStep](const km::web::Ticket &, const GoogleResult &result,
                                                              const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString title = KMLocalizedString(QStringLiteral("Task Update Failed"));
        if (error) {
            KM_LOG_ERROR(tasksLogPrefix("sendNewAndUpdatedTasksCompletionBlock") +
                         QStringLiteral("Error: %1").arg(error.toString()));
            // A failure of the whole request ends the step, and the remaining batches are not sent
            // in this run. Inserts keep their marks, because only a successful part removes them,
            // and the next sync can look for them.
            op->setRepeatSyncStep(false);
            op->m_movesSent.clear();
            op->reportFailedRequestWithTitle(title, error);
            op->syncStepDidComplete();
            return;
        }
        const char *method = "sendNewAndUpdatedTasksCompletionBlock";
        op->performBlockAndWait([&](KMCalCalendarStore *store) {
            walkBatchReply(
                *op, store, result.batch, title, method,
                [&](SyncOperationGoogleTasks &self, const BatchPart &part, const QJsonObject &returned) {
                    auto *record = dynamic_cast<KMAbstractSyncInfo *>(part.record);
                    if (!record)
                        return;
                    record->setValue(u"pendingSync", false);
                    record->setValue(u"syncToken", returned.value(QLatin1StringView("etag")).toString());
                    if (newTasksStep) {
                        record->setValue(u"uid", returned.value(QLatin1StringView("id")).toString());
                        QVariantMap x = record->value(u"xProperties").toMap();
                        // remove returns the number of entries taken out, so the properties are
                        // written back only if the mark was there. From here on the uid ties the
                        // task to its remote copy and no search is needed.
                        if (x.remove(kUnconfirmedInsertKey))
                            record->setValue(u"xProperties", x);
                    }
                    if (positioningStep)
                        if (auto sent = self.m_movesSent.constFind(part.requestID);
                            sent != self.m_movesSent.constEnd()) {
                            // Starts from the stored map so that other properties survive. The
                            // local pair is what taskPositionHasChanged compares; position and
                            // parent are Google's own values from the same answer.
                            QVariantMap x = record->value(u"xProperties").toMap();
                            x.insert(kLastLocalTaskSequence, sent->first);
                            x.insert(kLastLocalTaskParent, sent->second);
                            x.insert(kLastGoogleTaskPosition,
                                     returned.value(QLatin1StringView("position")).toString());
                            x.insert(kLastGoogleTaskParent,
                                     returned.value(QLatin1StringView("parent")).toString());
                            record->setValue(u"xProperties", x);
                        }
                },
                [](SyncOperationGoogleTasks &self, const BatchPart &part,
                   const km::google::GoogleError &failure) {
                    self.reportFailedSend(part, failure.message,
                                          KMLocalizedString(QStringLiteral("Task Update Failed Error")),
                                          QStringLiteral("Task '%1' failed: %2"));
                });
            op->saveChanges(store, method);
        });
        op->m_movesSent.clear();
        op->syncStepDidComplete();
    };
}

// ---- deleted tasks ----

void SyncOperationGoogleTasks::sendDeletedTasksToGoogle()
{
    runBatchStep(
        "sendDeletedTasksToGoogle",
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            const ObjectList records = fetchRecordsLeavingOut(
                store,
                KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForDeletedObjectsOfTypeAccount(kTask,
                                                                                                    account),
                kDeleteBatchSize, m_deletionsKeptForNextSync);
            if (records.size() < kDeleteBatchSize)
                setRepeatSyncStep(false);
            for (const ObjectRef<> &record : records) {
                const QString uid = record->value(u"uid").toString();
                const QString storage = record->value(u"storageUID").toString();
                // Both ids are needed for the request path. The list id comes from the record's
                // storageUID and not from a project as in the other sends. Without either one no
                // request can be made, so the record is removed at once.
                if (uid.isEmpty() || storage.isEmpty()) {
                    KM_LOG_INFO(tasksLogPrefix("sendDeletedTasksToGoogle") +
                                QStringLiteral("Cannot send delete request for Task (uid=%1, storageUID=%2)")
                                    .arg(uid, storage));
                    store->managedObjectContext()->deleteObject(record.get());
                    continue;
                }
                GoogleQuery query(QStringLiteral("tasks.tasks.delete"), "DELETE",
                                  QStringLiteral("lists/{tasklist}/tasks/{task}"));
                query.setPathParameter(QStringLiteral("tasklist"), storage);
                query.setPathParameter(QStringLiteral("task"), uid);
                query.setRequestID(record->objectID().uriString());
                query.setFields(QString());
                batch.addQuery(query);
            }
            if (!records.isEmpty())
                saveChanges(store, "sendDeletedTasksToGoogle");
        },
        sendDeletedTasksCompletionBlock(), true);
}

// Decides what becomes of the record for each part of the reply. Success, a task already gone (404
// or 410) and a lasting refusal all delete it, the last after a report to the user. Only a passing
// failure such as 429 or 503 keeps it.
SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::sendDeletedTasksCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendDeletedTasksCompletionBlock", FailedRequest::StopRepeat,
        [] { return KMLocalizedString(QStringLiteral("Task Delete Failed")); },
        [](auto &, const BatchPart &part, const QJsonObject &) { deletePartRecord(part); },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            const int code = failure.code;
            if (code == 404 || code == 410) {
                KM_LOG_WARN(tasksLogPrefix(part.method) + QStringLiteral("Task already deleted on Google"));
            } else if (isTransientFailure(code)) {
                // Google may take it later: kept for the next sync, left out of this one.
                KM_LOG_WARN(
                    tasksLogPrefix(part.method) +
                    QStringLiteral("Deleting a Task failed for now (%1), it is sent again in the next sync")
                        .arg(code));
                // The return skips the deletion below, so the record survives for a later sync,
                // while its id in the set keeps the remaining passes of this run from selecting
                // it.
                op.m_deletionsKeptForNextSync.insert(part.requestID);
                return;
            } else {
                op.reportFailedDelete(part, failure.message,
                                      KMLocalizedString(QStringLiteral("Task Delete Failed Error")));
            }
            deletePartRecord(part);
        },
        GoneRecords::HandedOn);
}
