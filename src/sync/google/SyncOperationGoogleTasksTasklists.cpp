// Task lists both ways: the list fetch (Google's clock measured on the way, excluded lists set
// apart) and the projects reconciled with it, new and changed projects sent (25 a batch), deleted
// ones (50 a batch), and "Reset-server", which deletes every task list of the Google account.
#include "sync/google/SyncOperationGoogleTasks.h"

#include "platform/web/URLErrorMapping.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/google/GoogleCalendarHousekeeping.h"
#include "sync/google/GoogleSyncLog.h"

namespace
{

// Moves task lists between Google and the local projects, one step at a time. The list fetch
// gathers pages in m_tasklistDict and reconciles them with the store after the last page; the send
// steps turn sync records into batches and write the replies back to those records. Reset-server
// first collects IDs in m_allTasklists and then deletes from the front of it, so its ID fetch has
// to finish before its delete step. A step that needs another page or batch leaves the repeat flag
// set when it completes, and clears it on the last one or on an error.
const QString kProject = QStringLiteral("KMProject");

} // namespace

// Reply handlers hold this weak pointer instead of the operation itself, so a pending request does
// not keep the operation alive and a late reply finds nothing to act on. shared_from_this needs
// the operation to be owned by a shared_ptr already, so this cannot be called from a constructor.
std::weak_ptr<SyncOperationGoogleTasks> SyncOperationGoogleTasks::weakSelf()
{
    return std::static_pointer_cast<SyncOperationGoogleTasks>(
        std::static_pointer_cast<SyncOperation>(shared_from_this()));
}

// Returns the keys of clientDateStates, which are compared with task list IDs. A date in the
// distant past marks a list as not excluded; another date excludes it. With no stored map the
// result is empty and no list is left out.
QStringList SyncOperationGoogleTasks::excludedTasklists() const
{
    QStringList out;
    const QVariantMap states = syncAccountValue(QStringLiteral("clientDateStates")).toMap();
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        if (!it.value().value<km::Date>().isDistantPast())
            out << it.key();
    return out;
}

// Guards against a listing that never ends: a token seen before, or one page too many, stops it.
// On true the token is stored for the next run of the step. On false the alert is logged and the
// repeat flag cleared already, so the caller only has to complete the step.
bool SyncOperationGoogleTasks::acceptPageToken(const QString &next, const QString &title, KMCalCalendarStore *store)
{
    if (!m_pageTokensSeen.contains(next) && m_pageTokensSeen.size() + 1 < kMaximumPages) {
        m_pageTokensSeen.append(next);
        m_pageToken = next;
        return true;
    }
    // The first page is fetched without a token, hence the extra one: two accepted tokens mean
    // three pages were fetched. If kMaximumPages were 3, the third page's token would be refused
    // and the alert would say 3.
    const qsizetype pages = m_pageTokensSeen.size() + 1;
    KM_LOG_ERROR(logPrefix("acceptPageToken") + QStringLiteral("The listing does not end (page %1)").arg(pages));
    // Both are emptied so that a later listing starts at its first page and is not measured
    // against the tokens of this one.
    m_pageToken.clear();
    m_pageTokensSeen.clear();
    setRepeatSyncStep(false);
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
        title,
        KMLocalizedString(QStringLiteral("Google Server Error"))
            .arg(QStringLiteral("The listing did not end after %1 pages.").arg(pages)),
        kErrorDomain, km::URLErrorBadServerResponse, true, store);
    return false;
}

// ---- the list fetch ----

GoogleQuery SyncOperationGoogleTasks::tasklistPageQuery(const char *method)
{
    KM_LOG_INFO(tasksLogPrefix(method) + QStringLiteral("Called"));
    // Assumes that more pages follow; the completion handlers clear the flag on the last page or
    // on an error.
    setRepeatSyncStep(true);
    GoogleQuery query(QStringLiteral("tasks.tasklists.list"), "GET", QStringLiteral("users/@me/lists"));
    query.setQueryInteger(QStringLiteral("maxResults"), kTasklistPageSize);
    return query;
}

void SyncOperationGoogleTasks::fetchTasklistsFromGoogle()
{
    GoogleQuery query = tasklistPageQuery("fetchTasklistsFromGoogle");
    // No token to set means this is the first page, so what an earlier listing left behind is
    // dropped. On later pages both lists must survive, as they build up over the whole listing.
    if (!setNextPageToken(query, m_pageToken)) {
        m_pageTokensSeen.clear();
        m_excludedTasklists.clear();
    }
    // Only these fields come back. The etag decides in reconcileTasklists whether a project is
    // updated, and without nextPageToken the listing would end after one page.
    query.setFields(QStringLiteral("nextPageToken, items(etag, id, title, updated)"));
    executeRequestTimeoutCompletionBlock(query, kRequestTimeout, fetchTasklistsCompletionBlock());
}

// A failed task list page is reported as 803, except a service that cannot be reached: that keeps
// the transport's code, so the account is told of it once until a sync reaches the service.
qint64 SyncOperationGoogleTasks::tasklistFetchErrorCode(const km::Error &error)
{
    return isUnreachableServiceReport(error.domain(), error.code()) ? error.code() : qint64(ErrorTasklistFetch);
}

SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::fetchTasklistsCompletionBlock()
{
    return [weak = weakSelf()](const km::web::Ticket &ticket, const GoogleResult &result, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        KM_LOG_INFO(tasksLogPrefix("fetchTasklistsCompletionBlock") + QStringLiteral("Called"));
        const QString title = KMLocalizedString(QStringLiteral("Failed Retrieving Tasklists"));
        // A failed page ends the listing without reconciling. The lists gathered so far may be
        // incomplete, and a project whose list is merely missing from them would be deleted
        // locally.
        if (error) {
            KM_LOG_ERROR(tasksLogPrefix("fetchTasklistsCompletionBlock") + QStringLiteral("Error: %1").arg(error.toString()));
            op->m_pageToken.clear();
            op->m_pageTokensSeen.clear();
            op->setRepeatSyncStep(false);
            op->reportFailedListing(title, error, tasklistFetchErrorCode(error));
            op->syncStepDidComplete();
            return;
        }
        // Measured again on each page, so the value from the last page fetched is the one that
        // stays. It is in seconds.
        op->m_serverTimeDifferential = serverClockOffset(ticket);
        KM_LOG_INFO(tasksLogPrefix("fetchTasklistsCompletionBlock") +
                    QStringLiteral("Server time differential = %1 seconds").arg(op->m_serverTimeDifferential, 0, 'f', 3));

        const QStringList excluded = op->excludedTasklists();
        for (const QJsonValue &value : result.items) {
            const QJsonObject list = value.toObject();
            const QString id = jsonText(list, "id");
            if (id.isEmpty())
                continue;
            // An excluded list stays out of m_tasklistDict, so reconcileTasklists treats it as
            // absent from Google and does not create a project for it.
            if (excluded.contains(id))
                op->m_excludedTasklists.append(
                    QVariantMap{{QStringLiteral("title"), jsonText(list, "title")}, {QStringLiteral("uid"), id}});
            else
                op->m_tasklistDict.insert(id, list);
        }
        // Set after each page with the list built up so far, so the last page leaves the full set
        // in the result.
        op->setSyncResultValue(QStringLiteral("excludedTasklists"), op->m_excludedTasklists);
        const QString next = result.nextPageToken;
        if (next.isEmpty()) {
            op->setRepeatSyncStep(false);
            op->m_pageTokensSeen.clear();
            // The call waits for the block, which keeps the captured references valid and makes
            // sure the projects are reconciled before the step is reported complete.
            op->performBlockAndWait([&](KMCalCalendarStore *store) { op->reconcileTasklists(store); });
        } else {
            // The return value is not needed: a refused token has already cleared the repeat flag,
            // and the step completes below in both cases.
            op->acceptPageToken(next, title, nullptr);
        }
        op->syncStepDidComplete();
    };
}

// Brings local projects in line with the complete listing: matched records are updated if changed,
// projects whose list is gone are deleted with their tasks, and lists left over become new
// projects. Must run only after the last page, since absence from m_tasklistDict counts as
// deletion.
void SyncOperationGoogleTasks::reconcileTasklists(KMCalCalendarStore *store)
{
    KMSyncAccount *account = syncAccountWithStore(store);
    if (!account)
        return;
    // A copy, because matching takes entries out of it; what remains afterwards is new to this
    // store, while m_tasklistDict stays whole.
    QMap<QString, QJsonObject> unmatched = m_tasklistDict;
    const ObjectList records = store->objectsForFetchRequest(
        KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForObjectsOfTypeAccount(kProject, account));
    int added = 0, updated = 0;
    ObjectList gone;
    matchRecordsWithListing(
        records, unmatched,
        [&](ManagedObject *record, const QJsonObject &entry) {
            // The etag saved at the last sync tells whether the list changed: a stored "a1"
            // against a listed "a1" is skipped, against "b2" it is transformed. A record without a
            // token is always transformed.
            if (record->value(u"syncToken").toString().isEmpty() ||
                record->value(u"syncToken").toString() != jsonText(entry, "etag")) {
                if (m_transformer.transformIncomingTasklist(entry, store))
                    ++updated;
            }
        },
        [&](ManagedObject *record) {
            if (ManagedObject *project = record->toOne(u"sourceObject")) {
                KM_LOG_INFO(
                    tasksLogPrefix("reconcileTasklists") +
                    QStringLiteral("Deleting local project: %1").arg(project->value(u"title").toString()));
                // Objects are collected here and deleted after matching, so no record goes away
                // while the records are still being walked. Tasks count too: one project with
                // three tasks adds four to the deleted figure in the log.
                for (const ObjectRef<> &task : project->toMany(u"tasks"))
                    gone.append(task);
                gone.append(ObjectRef<>(project));
            }
        });
    km::google::deleteObjectsLeavingNoDeletedItems(store, gone);
    for (auto it = unmatched.constBegin(); it != unmatched.constEnd(); ++it)
        if (m_transformer.transformIncomingTasklist(it.value(), store))
            ++added;
    KM_LOG_INFO(tasksLogPrefix("reconcileTasklists") +
                QStringLiteral("Tasklists added: %1, updated: %2, deleted: %3").arg(added).arg(updated).arg(gone.size()));
    saveChanges(store, "reconcileTasklists");
}

// ---- new and changed lists ----

void SyncOperationGoogleTasks::sendNewTasklistsToGoogle() { sendTasklists(true); }
void SyncOperationGoogleTasks::sendUpdatedTasklistsToGoogle() { sendTasklists(false); }

void SyncOperationGoogleTasks::sendTasklists(bool newOnes)
{
    const char *method = newOnes ? "sendNewTasklistsToGoogle" : "sendUpdatedTasklistsToGoogle";
    runBatchStep(
        method,
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            // Only the request for new objects can be missing. The other is wrapped in an optional
            // so that both branches have the same type.
            std::optional<KMFetchRequest> request =
                newOnes
                    ? KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForNewObjectsOfTypeAccount(
                          kProject, account)
                    : std::optional<KMFetchRequest>(
                          KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForChangedObjectsOfTypeAccount(
                              kProject, account));
            // Without a request there is nothing to send, and the flag must be cleared or the step
            // would be run again for nothing.
            if (!request) {
                setRepeatSyncStep(false);
                return;
            }
            request->fetchLimit = kSendBatchSize;
            const ObjectList records = store->objectsForFetchRequest(*request);
            // A short batch is the last. At 25 a batch, 60 records go as 25, 25 and 10; exactly 50
            // need a third, empty run to find the end.
            if (records.size() < kSendBatchSize)
                setRepeatSyncStep(false);
            for (const ObjectRef<> &record : records) {
                const auto *project = dynamic_cast<const KMProject *>(record->toOne(u"sourceObject"));
                // Cleared before the project is checked, so a record whose project is missing or
                // of another type loses the flag as well, though no request is made for it.
                record->setValue(u"needsSync", false);
                if (!project)
                    continue;
                GoogleQuery query = newOnes ? GoogleQuery(QStringLiteral("tasks.tasklists.insert"), "POST",
                                                          QStringLiteral("users/@me/lists"))
                                            : GoogleQuery(QStringLiteral("tasks.tasklists.patch"), "PATCH",
                                                          QStringLiteral("users/@me/lists/{tasklist}"));
                // A new list has no ID until Google assigns one; the insert's reply brings it and
                // the completion handler stores it as uid.
                if (!newOnes)
                    query.setPathParameter(QStringLiteral("tasklist"), record->value(u"uid").toString());
                query.setBody(m_transformer.transformOutgoingTasklist(project, record.get(), store));
                // Names this part of the batch after its record, so that the reply can be traced
                // back to the record it belongs to.
                query.setRequestID(record->objectID().uriString());
                query.setFields(QStringLiteral("id, etag"));
                batch.addQuery(query);
                // Marks the record as sent but not yet answered; the handler for a successful part
                // clears it.
                record->setValue(u"pendingSync", true);
            }
            KM_LOG_INFO(tasksLogPrefix(method) +
                        QStringLiteral("Tasklists to send: %1").arg(batch.queries().size()));
            // Tests the records, not the batch: a run in which each record was skipped has no
            // queries, but its cleared needsSync flags still have to be saved.
            if (!records.isEmpty())
                saveChanges(store, method);
        },
        sendNewAndUpdatedTasklistsCompletionBlock(), true);
}

SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::sendNewAndUpdatedTasklistsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendNewAndUpdatedTasklistsCompletionBlock", FailedRequest::LogErrorAndStopRepeat,
        [] { return KMLocalizedString(QStringLiteral("Tasklist Update Failed")); },
        [](auto &, const BatchPart &part, const QJsonObject &returned) {
            part.record->setValue(u"pendingSync", false);
            part.record->setValue(u"uid", returned.value(QLatin1StringView("id")).toString());
            // Storing the etag of our own change makes the next reconcileTasklists find equal
            // tokens, so the change just sent is not taken in again as one from Google.
            part.record->setValue(u"syncToken", returned.value(QLatin1StringView("etag")).toString());
        },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            op.reportFailedSend(part, failure.message,
                                KMLocalizedString(QStringLiteral("Tasklist Update Failed Error")),
                                QStringLiteral("Tasklist '%1' failed: %2"));
        });
}

// ---- deleted lists ----

void SyncOperationGoogleTasks::sendDeletedTasklistsToGoogle()
{
    runBatchStep(
        "sendDeletedTasklistsToGoogle",
        [&](KMCalCalendarStore *store, KMSyncAccount *account, GoogleBatchQuery &batch) {
            KMFetchRequest request =
                KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForDeletedObjectsOfTypeAccount(kProject,
                                                                                                    account);
            request.fetchLimit = kDeleteBatchSize;
            const ObjectList records = store->objectsForFetchRequest(request);
            if (records.size() < kDeleteBatchSize)
                setRepeatSyncStep(false);
            for (const ObjectRef<> &record : records) {
                const QString uid = record->value(u"uid").toString();
                // Without a uid there is no list at Google to address, so the record is removed
                // here and no request is made. Records with a uid stay until their reply arrives.
                if (uid.isEmpty()) {
                    KM_LOG_INFO(tasksLogPrefix("sendDeletedTasklistsToGoogle") +
                                QStringLiteral("Cannot send delete request for Tasklist (UID=%1)").arg(uid));
                    store->managedObjectContext()->deleteObject(record.get());
                    continue;
                }
                GoogleQuery query(QStringLiteral("tasks.tasklists.delete"), "DELETE",
                                  QStringLiteral("users/@me/lists/{tasklist}"));
                query.setPathParameter(QStringLiteral("tasklist"), uid);
                query.setRequestID(record->objectID().uriString());
                query.setFields(QString());
                batch.addQuery(query);
            }
            if (!records.isEmpty())
                saveChanges(store, "sendDeletedTasklistsToGoogle");
        },
        sendDeletedTasklistsCompletionBlock(), true);
}

SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::sendDeletedTasklistsCompletionBlock()
{
    return batchReplyCompletion(
        weakSelf(), "sendDeletedTasklistsCompletionBlock", FailedRequest::StopRepeat,
        [] { return KMLocalizedString(QStringLiteral("Tasklist Delete Failed")); },
        [](auto &, const BatchPart &part, const QJsonObject &) { deletePartRecord(part); },
        [](auto &op, const BatchPart &part, const km::google::GoogleError &failure) {
            // 410 means that the list is already gone at Google, which is the state wanted, so it
            // is logged but not reported as a failed delete.
            if (failure.code == 410)
                KM_LOG_WARN(tasksLogPrefix(part.method) +
                            QStringLiteral("Tasklist already deleted on Google"));
            else
                op.reportFailedDelete(part, failure.message,
                                      KMLocalizedString(QStringLiteral("Tasklist Delete Failed Error")));
            // The record goes after other failures too, so a delete that Google refuses is
            // reported once and not sent again from this record.
            deletePartRecord(part);
        },
        GoneRecords::HandedOn);
}

// ---- Reset-server ----

void SyncOperationGoogleTasks::fetchAllTasklistIDsFromGoogle()
{
    GoogleQuery query = tasklistPageQuery("fetchAllTasklistIDsFromGoogle");
    // Uses the same page token and seen tokens as fetchTasklistsFromGoogle, so the two listings
    // must not run interleaved.
    if (!setNextPageToken(query, m_pageToken))
        m_pageTokensSeen.clear();
    query.setFields(QStringLiteral("nextPageToken, items(id)"));
    executeRequestTimeoutCompletionBlock(query, kRequestTimeout, fetchAllTasklistIDsCompletionBlock());
}

SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::fetchAllTasklistIDsCompletionBlock()
{
    return [weak = weakSelf()](const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        const QString title = KMLocalizedString(QStringLiteral("Failed Retrieving Tasklists"));
        if (error) {
            op->setRepeatSyncStep(false);
            op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
                title, KMLocalizedString(QStringLiteral("Google Server Error")).arg(op->errorMessageFromFailedQueryError(error)),
                kErrorDomain, tasklistFetchErrorCode(error), true, nullptr);
            op->syncStepDidComplete();
            return;
        }
        // IDs add up over the pages in the order listed; an empty one is skipped because it could
        // not fill the path of a delete request.
        for (const QJsonValue &value : result.items)
            if (const QString id = jsonText(value.toObject(), "id"); !id.isEmpty())
                op->m_allTasklists.append(id);
        if (result.nextPageToken.isEmpty()) {
            op->setRepeatSyncStep(false);
            op->m_pageTokensSeen.clear();
        } else {
            op->acceptPageToken(result.nextPageToken, title, nullptr);
        }
        op->syncStepDidComplete();
    };
}

// Ends the delete run. A single failure is passed over without an alert, and the alert's figure
// leaves one out: three failed lists are reported as 2.
void SyncOperationGoogleTasks::endTasklistDeletes()
{
    setRepeatSyncStep(false);
    if (m_tasklistsFailedToDelete > 1)
        logSyncAlertWithTitleTextStore(
            KMLocalizedString(QStringLiteral("Reset Google Tasks Failure")),
            KMLocalizedString(QStringLiteral("Reset Google Tasks Failure Error")).arg(m_tasklistsFailedToDelete - 1),
            nullptr);
}

void SyncOperationGoogleTasks::sendDeleteAllTasklistsToGoogle()
{
    KM_LOG_INFO(tasksLogPrefix("sendDeleteAllTasklistsToGoogle") + QStringLiteral("Called"));
    setRepeatSyncStep(true);
    GoogleBatchQuery batch;
    // Takes IDs from the front without removing them; the completion handler drops them once the
    // batch has been answered.
    for (const QString &id : m_allTasklists) {
        if (batch.queries().size() == kDeleteBatchSize)
            break;
        GoogleQuery query(QStringLiteral("tasks.tasklists.delete"), "DELETE", QStringLiteral("users/@me/lists/{tasklist}"));
        query.setPathParameter(QStringLiteral("tasklist"), id);
        // The list's own ID serves as request ID, so the keys of the failure map are list IDs and
        // can be logged directly.
        query.setRequestID(id);
        query.setFields(QString());
        batch.addQuery(query);
    }
    // Kept for the completion handler, which does not see the batch. At 50 a batch, 120 lists go
    // as 50, 50 and 20, and the third sets this to true.
    m_deleteAllSentLast = batch.queries().size() < kDeleteBatchSize;
    // Reached when the account has no lists, or when their number is an exact multiple of the
    // batch size. No request is sent, so no reply would complete the step; it is done here.
    if (batch.queries().isEmpty()) {
        endTasklistDeletes();
        syncStepDidComplete();
        return;
    }
    executeRequestTimeoutCompletionBlock(batch, kRequestTimeout, sendDeleteAllTasklistsCompletionBlock());
}

SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::sendDeleteAllTasklistsCompletionBlock()
{
    return [weak = weakSelf()](const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        if (error) {
            op->setRepeatSyncStep(false);
            op->reportFailedRequestWithTitle(KMLocalizedString(QStringLiteral("Tasklist Delete Failed")), error);
            op->syncStepDidComplete();
            return;
        }
        // Failures of single lists are only logged here; the account is told of them once, as a
        // total, when the last batch is done.
        for (auto it = result.batch.failures.constBegin(); it != result.batch.failures.constEnd(); ++it) {
            if (it.value().code == 410)
                KM_LOG_WARN(tasksLogPrefix("sendDeleteAllTasklistsCompletionBlock") +
                               QStringLiteral("Tasklist %1 already deleted").arg(it.key()));
            else
                KM_LOG_ERROR(tasksLogPrefix("sendDeleteAllTasklistsCompletionBlock") +
                             QStringLiteral("Tasklist %1 not deleted: %2").arg(it.key(), it.value().message));
        }
        // Adds up over all batches, because endTasklistDeletes judges the whole run and not one
        // batch.
        op->m_tasklistsFailedToDelete += int(result.batch.failures.size());
        if (op->m_deleteAllSentLast) {
            op->m_allTasklists.clear();
            op->endTasklistDeletes();
        } else {
            // Drops the answered IDs whether their deletes succeeded or not, so 120 becomes 70 and
            // then 20. Keeping failed ones would put them at the front of the next batch again,
            // and the run might never end.
            op->m_allTasklists.remove(0, std::min<qsizetype>(kDeleteBatchSize, op->m_allTasklists.size()));
        }
        op->syncStepDidComplete();
    };
}
