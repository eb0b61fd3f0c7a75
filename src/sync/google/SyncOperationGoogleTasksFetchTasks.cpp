// Tasks in: one page of one task list a pass, the lists taken from the last, each from the stored
// lower bound ("lastedit_task" + 1 s) unless marked for a full fetch; then each project whose
// positions changed is numbered again from Google's positions.
#include "sync/google/SyncOperationGoogleTasks.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/google/GoogleDates.h"
#include "sync/google/GoogleSyncLog.h"

#include <algorithm>

namespace
{

// Key inside the account's "serverState" map for the newest task change seen. The fetch reads its
// lower bound from here, and the last page of the last list writes it.
const QString kLastEditTask = QStringLiteral("lastedit_task");

} // namespace

// A copy is taken so that the fetch can drop lists one by one while m_tasklistDict stays whole.
// QMap gives its values in key order and the fetch works from the end, so the list with the
// greatest key goes first.
void SyncOperationGoogleTasks::setupTasklistsForTaskFetch()
{
    m_tasklistsForTaskFetch = m_tasklistDict.values();
}

void SyncOperationGoogleTasks::fetchTasksFromGoogle()
{
    KM_LOG_INFO(tasksLogPrefix("fetchTasksFromGoogle") + QStringLiteral("Called"));
    // Unset and empty differ: unset means the lists have not been copied yet, empty means there is
    // nothing to fetch. Later passes find the value set and carry on with the lists that remain.
    if (!m_tasklistsForTaskFetch)
        setupTasklistsForTaskFetch();
    if (m_tasklistsForTaskFetch->isEmpty()) {
        KM_LOG_INFO(tasksLogPrefix("fetchTasksFromGoogle") + QStringLiteral("No Tasklists found to fetch Tasks for.  Skipping."));
        setRepeatSyncStep(false);
        syncStepDidComplete();
        return;
    }
    setRepeatSyncStep(true);
    // The starting value lies before any real date, so the first dated task replaces it. If it is
    // still there at the end, no task brought a date and the stored one is kept.
    if (!m_nextLastTaskModDate)
        m_nextLastTaskModDate = km::Date::distantPast();
    const QJsonObject tasklist = m_tasklistsForTaskFetch->last();
    const QString id = jsonText(tasklist, "id");
    // A list whose entry is the distant past is marked for a full fetch, so the bound is dropped
    // for it. The next unmarked list finds the bound unset and reads it from the account again, so
    // one marked list does not make the others full.
    const QVariantMap states = syncAccountValue(QStringLiteral("clientDateStates")).toMap();
    if (states.contains(id) && states.value(id).value<km::Date>().isDistantPast()) {
        m_updatedMin.reset();
    } else if (!m_updatedMin) {
        // The stored date is the bound as it stands: if the newest task seen was changed at
        // 10:00:05, the next fetch asks for changes from 10:00:05.
        const QVariant last = syncAccountValue(QStringLiteral("serverState")).toMap().value(kLastEditTask);
        if (const std::optional<km::Date> d = KMCalTask::dateFrom(last); d && !d->isDistantPast())
            m_updatedMin = *d; // at or after: a change in the same instant comes again (its etag tells)
    }
    GoogleQuery query(QStringLiteral("tasks.tasks.list"), "GET", QStringLiteral("lists/{tasklist}/tasks"));
    query.setPathParameter(QStringLiteral("tasklist"), id);
    const std::optional<km::Date> lastFull = lastFullSyncDate();
    // A bound without an earlier full sync is not used, because older tasks would then never be
    // asked for. Deleted tasks are requested just for these partial listings.
    if (m_updatedMin && lastFull && !lastFull->isDistantPast()) {
        query.setQueryDate(QStringLiteral("updatedMin"), *m_updatedMin);
        query.setQueryBool(QStringLiteral("showDeleted"), true);
    }
    // Tasks completed in the service's own apps are hidden ones: without showHidden they never arrive.
    query.setQueryBool(QStringLiteral("showHidden"), true);
    query.setQueryInteger(QStringLiteral("maxResults"), kTaskPageSize);
    // With no token to send this is the first page of a list, so the tokens seen for the previous
    // list must not count against it.
    if (!setNextPageToken(query, m_pageToken))
        m_pageTokensSeen.clear();
    // Google returns just the fields named here. A task property that the transformer starts to
    // read has to be added to this list, or it will be missing from every reply.
    query.setFields(QStringLiteral(
        "nextPageToken, items(etag, id, updated, title, parent, position, notes, status, due, completed, deleted)"));
    // The step is completed by the reply block, not here.
    executeRequestTimeoutCompletionBlock(query, kRequestTimeout, fetchTasksCompletionBlock());
}

SyncOperationGoogleTasks::RequestCompletion SyncOperationGoogleTasks::fetchTasksCompletionBlock()
{
    // The block holds the operation weakly, so a reply that arrives after the operation is gone is
    // dropped.
    return [weak = weakSelf()](const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
        auto op = weak.lock();
        if (!op)
            return;
        KM_LOG_INFO(tasksLogPrefix("fetchTasksCompletionBlock") + QStringLiteral("Called"));
        const QString title = KMLocalizedString(QStringLiteral("Failed Retrieving Tasks"));
        if (error) {
            // One failed page ends the fetch for all remaining lists. The new bound is stored only
            // after the last list, so the old one stays and the next sync asks again from there.
            op->setRepeatSyncStep(false);
            op->m_pageToken.clear();
            op->logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
                title, KMLocalizedString(QStringLiteral("Google Server Error")).arg(op->errorMessageFromFailedQueryError(error)),
                kErrorDomain, error.code(), true, nullptr);
            op->syncStepDidComplete();
            return;
        }
        // This is the list the request was made for, because a list is removed only once its last
        // page has been handled.
        const QJsonObject tasklist = op->m_tasklistsForTaskFetch->last();
        const QString listID = jsonText(tasklist, "id");
        op->performBlockAndWait([&](KMCalCalendarStore *store) {
            auto *project = dynamic_cast<KMProject *>(
                op->sourceObjectForUIDClassTypeStore(listID, QStringLiteral("KMProject"), store));
            const std::optional<km::Date> listUpdated = km::google::dateFromRFC3339(jsonText(tasklist, "updated"));
            // The list says it changed after the bound, yet no tasks came. With a bound of 10:00
            // and a list updated at 10:05, moving the date on could skip that change for good.
            // From here on the date stands still and is not stored at the end, even if later lists
            // bring tasks.
            if (op->m_updatedMin && listUpdated && op->m_updatedMin->seconds() < listUpdated->seconds() &&
                result.items.isEmpty()) {
                KM_LOG_INFO(tasksLogPrefix("fetchTasksCompletionBlock") +
                            QStringLiteral("We expected results back here but got none, setting keepOldLastTaskModDate = YES"));
                op->m_keepOldLastTaskModDate = true;
            }
            QStringList withParent;
            for (const QJsonValue &value : result.items) {
                const QJsonObject gtask = value.toObject();
                op->m_transformer.transformIncomingTask(gtask, tasklist, project, store);
                if (op->syncError()) {
                    // A terminal report: the page is not saved.
                    op->setRepeatSyncStep(false);
                    // Returning leaves just the store block, so the step is still completed below.
                    // Pages saved earlier stay.
                    op->m_pageToken.clear();
                    store->managedObjectContext()->rollback();
                    return;
                }
                if (!jsonText(gtask, "parent").isEmpty())
                    withParent << jsonText(gtask, "id");
                const std::optional<km::Date> updated = km::google::dateFromRFC3339(jsonText(gtask, "updated"));
                if (updated && !op->m_keepOldLastTaskModDate && updated->seconds() >= op->m_nextLastTaskModDate->seconds())
                    op->m_nextLastTaskModDate = *updated;
            }
            const QString next = result.nextPageToken;
            bool listDone = next.isEmpty();
            if (!listDone && !op->acceptPageToken(next, title, store)) {
                // The tasks of this page are discarded as well; acceptPageToken() has already made
                // its report.
                store->managedObjectContext()->rollback();
                return;
            }
            if (listDone) {
                op->m_pageTokensSeen.clear();
                QVariantMap states = op->syncAccountValue(QStringLiteral("clientDateStates")).toMap();
                // remove() tells whether the list was marked, so unmarked lists cause no write.
                // The mark goes with the last page only, so a full fetch that was cut short starts
                // again as a full one.
                if (states.remove(listID)) {
                    op->setSyncAccountValue(QStringLiteral("clientDateStates"), states);
                    if (KMSyncAccount *account = op->syncAccountWithStore(store))
                        account->setValue(u"clientDateStates", states);
                }
                op->m_tasklistsForTaskFetch->removeLast();
                if (op->m_tasklistsForTaskFetch->isEmpty()) {
                    op->setRepeatSyncStep(false);
                    // Storing the date before all lists are done would lose changes in the lists
                    // not yet fetched if the sync stopped in between.
                    if (!op->m_keepOldLastTaskModDate && !op->m_nextLastTaskModDate->isDistantPast()) {
                        const QVariantMap state{{kLastEditTask, QVariant::fromValue(*op->m_nextLastTaskModDate)}};
                        op->setSyncAccountValue(QStringLiteral("serverState"), state);
                        if (KMSyncAccount *account = op->syncAccountWithStore(store))
                            account->setValue(u"serverState", state);
                    }
                }
            }
            if (km::Error e = store->saveChangesWaitingUntilMergeComplete()) {
                KM_LOG_ERROR(tasksLogPrefix("fetchTasksCompletionBlock") + QStringLiteral("Save failed: %1").arg(e.toString()));
                return;
            }
            // The URI of a parent made in this page is permanent only now.
            bool changed = false;
            for (const QString &id : withParent) {
                auto *info = dynamic_cast<KMAbstractSyncInfo *>(
                    op->syncInfoObjectForUIDClassTypeStore(id, QStringLiteral("KMCalTask"), store));
                const auto *task = info ? dynamic_cast<const KMCalTask *>(info->toOne(u"sourceObject")) : nullptr;
                const KMCalTask *parent = task ? task->parentTask() : nullptr;
                if (!parent)
                    continue;
                const QString uri = parent->objectID().uriString();
                // The child's record stores the parent's URI as its last local parent, which
                // taskPositionHasChanged() compares with the task. A stale value would look like a
                // local move. Writing just the differences avoids a second save when nothing
                // changed.
                if (info->value(u"xProperties").toMap().value(kLastLocalTaskParent).toString() != uri) {
                    info->setXProperty(uri, kLastLocalTaskParent);
                    changed = true;
                }
            }
            if (changed)
                op->saveChanges(store, "fetchTasksCompletionBlock");
        });
        op->syncStepDidComplete();
    };
}

// ---- resequencing ----

void SyncOperationGoogleTasks::resequenceTasksLocally()
{
    KM_LOG_INFO(tasksLogPrefix("resequenceTasksLocally") + QStringLiteral("Called"));
    setRepeatSyncStep(true);
    performBlockAndWait([this](KMCalCalendarStore *store) {
        KMSyncAccount *account = syncAccountWithStore(store);
        QSet<QString> handled;
        int tasksHandled = 0, projectsHandled = 0;
        // Each pass goes over a copy of the set; the handled URIs are taken out of the member
        // afterwards.
        for (const QString &uri : QList<QString>(m_projectsForResequencing.begin(), m_projectsForResequencing.end())) {
            // Noted before the lookup, so a project that no longer exists also leaves the set and
            // cannot keep the step repeating.
            handled.insert(uri);
            ManagedObject *project = objectForURI(store, uri);
            if (!project)
                continue;
            struct Entry {
                QString sortKey;
                KMCalTask *task;
                KMAbstractSyncInfo *syncInfo;
            };
            QList<Entry> entries;
            for (const ObjectRef<> &object : project->toMany(u"tasks")) {
                auto *task = dynamic_cast<KMCalTask *>(object.get());
                auto *info = task ? dynamic_cast<KMAbstractSyncInfo *>(recordOf(task, account)) : nullptr;
                // Tasks without a record for this account have no Google position, so they keep
                // their sequence.
                if (!info)
                    continue;
                // The parent's position is put before the task's own, so children sort right
                // behind their parent. With shortened positions, a task at "0001" has the key
                // "0001", its child at "0000" has "00010000", and the next top-level task has
                // "0002". A child without a position gets "0001zzzzz", after its siblings but
                // still before "0002".
                QString parentKey;
                if (const KMCalTask *parent = task->parentTask())
                    if (const ManagedObject *parentInfo = recordOf(parent, account))
                        parentKey = parentInfo->value(u"xProperties").toMap().value(kLastGoogleTaskPosition).toString();
                const QVariantMap x = info->value(u"xProperties").toMap();
                const QString own = x.contains(kLastGoogleTaskPosition) ? x.value(kLastGoogleTaskPosition).toString()
                                                                        : QStringLiteral("zzzzz");
                entries.append({parentKey + own, task, info});
                ++tasksHandled;
            }
            // Tasks with equal keys, such as several top-level ones without a position, keep the
            // order in which the project gave them.
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry &a, const Entry &b) { return a.sortKey < b.sortKey; });
            qint64 n = 0;
            for (const Entry &e : entries) {
                e.task->setSequence(++n);
                // The same number goes on the task and its record. If they differed, the order
                // just taken from Google would look like a local change and be sent back as moves.
                e.syncInfo->setXProperty(n, kLastLocalTaskSequence);
            }
            ++projectsHandled;
            // Tested after a whole project, so no project is split between passes. Projects of 30,
            // 15 and 40 tasks are all done in one pass: 45 does not reach the limit, 85 does, and
            // a fourth project waits for the next pass.
            if (tasksHandled > 49)
                break;
        }
        for (const QString &uri : handled)
            m_projectsForResequencing.remove(uri);
        if (m_projectsForResequencing.isEmpty())
            setRepeatSyncStep(false);
        KM_LOG_INFO(tasksLogPrefix("resequenceTasksLocally") + QStringLiteral("Projects processed: %1").arg(projectsHandled));
        KM_LOG_INFO(tasksLogPrefix("resequenceTasksLocally") + QStringLiteral("Tasks processed: %1").arg(tasksHandled));
        saveChanges(store, "resequenceTasksLocally");
    });
    if (m_projectsForResequencing.isEmpty())
        setRepeatSyncStep(false);
    syncStepDidComplete();
}

// A missing item or account gives null, so callers can test the result alone.
ManagedObject *SyncOperationGoogleTasks::recordOf(const ManagedObject *item, KMSyncAccount *account) const
{
    return item && account ? KMCalCalendarStore::syncInfoForItemWithAccount(item, account) : nullptr;
}
