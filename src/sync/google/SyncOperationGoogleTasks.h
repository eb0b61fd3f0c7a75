// The sync of a Google Tasks account (KMSyncAccountGoogleTask) with the user's task lists and
// tasks over the Tasks API v1: one project per task list, one task per Google task. Four
// operation types:
//   "Full-two-way"     new lists out, the lists in, changed and deleted lists out, tasks in and
//                      resequenced, tasks out and moved into place, deleted tasks out;
//   "Upload-only"      the sends alone (no list request, the last full sync date untouched);
//   "Fetch-tasklists"  the lists in (the account settings' list; "excludedTasklists" in the
//                      results);
//   "Reset-server"     every task list of the Google account deleted. No entry point here starts
//                      it: the caller confirms with the user first, and contract mode never runs it.
//
// Known limit: the API takes no client ids for tasks, so an insert batch whose answer is lost after
// Google applied it makes the tasks again at the next sync.
//
// Order: Google orders siblings by "position", the store by `sequence`. A task's record keeps the
// last order seen on each side in its xProperties: "lastGoogleTaskPosition"/"lastGoogleTaskParent"
// (from Google) and "lastLocalTaskSequence"/"lastLocalTaskParent" (local, when last in step). A
// fetched position change resequences the project; a local change moves the task, one move a run.
//
// Sources: SyncOperationGoogleTasksOperation.cpp (set-up, step lists, error texts, end),
// …Tasklists.cpp (lists both ways, Reset-server), …FetchTasks.cpp (task fetch, resequencing),
// …SendTasks.cpp (tasks sent, moved and deleted); GoogleTasksObjectTransformerResources.cpp.
#pragma once

#include "sync/google/GoogleSyncOperation.h"
#include "sync/google/GoogleTasksObjectTransformer.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

class KMCalTask;

class SyncOperationGoogleTasks : public km::google::GoogleSyncOperation
{
public:
    static inline const QString kAccountEntity = QStringLiteral("KMSyncAccountGoogleTask");
    static inline const QString kFetchTasklists = QStringLiteral("Fetch-tasklists");
    static inline const QString kResetServer = QStringLiteral("Reset-server");
    static inline const QString kErrorDomain = QStringLiteral("GTasksSyncErrorDomain");
    enum ErrorCode : int {
        ErrorTimedOut = 800,
        ErrorNoAuthorization = 801,
        ErrorNoDefaultCalendar = 802,
        ErrorTasklistFetch = 803
    };
    static constexpr int kRequestTimeout = 300;
    static constexpr int kTasklistPageSize = 100;
    static constexpr int kTaskPageSize = 50;
    static constexpr int kSendBatchSize = 25;
    static constexpr int kDeleteBatchSize = 50;
    // A listing that repeats a page token or runs past this many pages ends the fetch.
    static constexpr int kMaximumPages = 1000;
    // The stored sequence a record without extra properties counts as.
    static constexpr int kNoStoredSequence = 32267;
    static inline const QString kLastGoogleTaskPosition = QStringLiteral("lastGoogleTaskPosition");
    static inline const QString kLastGoogleTaskParent = QStringLiteral("lastGoogleTaskParent");
    static inline const QString kLastLocalTaskParent = QStringLiteral("lastLocalTaskParent");
    static inline const QString kLastLocalTaskSequence = QStringLiteral("lastLocalTaskSequence");

    // The operation class of the account entity in the engine's factory.
    static void registerServices();
    static bool isRegistered() { return s_registered.load(); }

    // Queues a "Fetch-tasklists" operation reporting to the block; null when none could be made.
    static std::shared_ptr<SyncOperationGoogleTasks> fetchTasklistsForAccountCompletionBlock(KMSyncAccount *account,
                                                                                           CompletionBlock block);

    SyncOperationGoogleTasks();
    ~SyncOperationGoogleTasks() override;

    // ---- steps ----
    void sendNewTasklistsToGoogle();
    void fetchTasklistsFromGoogle();
    void sendUpdatedTasklistsToGoogle();
    void sendDeletedTasklistsToGoogle();
    void fetchAllTasklistIDsFromGoogle();
    void sendDeleteAllTasklistsToGoogle();
    void fetchTasksFromGoogle();
    void resequenceTasksLocally();
    void sortNewTasksToSendToGoogle();
    void sendNewTasksToGoogle();
    void sendUpdatedTasksToGoogle();
    void sendUpdatedTaskPositioningToGoogle();
    void sendDeletedTasksToGoogle();

    // The failed-request texts and the domain's codes.
    static Settings tasksSettings();

    // ---- state the transformer and tests read ----
    double serverTimeDifferential() const { return m_serverTimeDifferential; }
    void addProjectForResequencing(const QString &uri) { m_projectsForResequencing.insert(uri); }
    const QSet<QString> &projectsForResequencing() const { return m_projectsForResequencing; }
    // The ids of the excluded task lists: "clientDateStates" keys whose date is not the distant past.
    QStringList excludedTasklists() const;
    // Compares the task's sequence and parent with its record's stored local order.
    static bool taskPositionHasChanged(const KMCalTask *task, const km::ostore::ManagedObject *syncInfo);
    // 0 for a top-level task, 1 for a child, ... (cached per run).
    int generationForTask(const KMCalTask *task);
    std::weak_ptr<SyncOperationGoogleTasks> weakSelf();

    // A new task's insert sent without a usable reply leaves this mark in its record's
    // xProperties: {"list": task list id, "title": the title sent}. The service may hold the task.
    static inline const QString kUnconfirmedInsertKey = QStringLiteral("unconfirmedInsert");
    // The account's new record marked for that list and the Google task's title (each record
    // once); it takes the task's id, etag and loses its mark. Null when none.
    km::ostore::ManagedObject *takeUnconfirmedInsert(const QString &tasklistID, const QJsonObject &gtask,
                                                     KMCalCalendarStore *store);

protected:
    SyncSteps defineSyncSteps() override;

private:
    // A page of the task lists asked for by a step ("Called" logged, the step repeated).
    km::google::GoogleQuery tasklistPageQuery(const char *method);
    RequestCompletion fetchTasklistsCompletionBlock();
    static qint64 tasklistFetchErrorCode(const km::Error &error);
    RequestCompletion sendNewAndUpdatedTasklistsCompletionBlock();
    RequestCompletion sendDeletedTasklistsCompletionBlock();
    RequestCompletion fetchAllTasklistIDsCompletionBlock();
    RequestCompletion sendDeleteAllTasklistsCompletionBlock();
    RequestCompletion fetchTasksCompletionBlock();
    RequestCompletion sendNewAndUpdatedTasksCompletionBlock(bool newTasksStep, bool positioningStep);
    RequestCompletion sendDeletedTasksCompletionBlock();
    void sendTasklists(bool newOnes);
    void reconcileTasklists(KMCalCalendarStore *store);
    void endTasklistDeletes();
    void setupTasklistsForTaskFetch();
    // False (after the terminal report) when the next page token repeats or runs past the limit.
    bool acceptPageToken(const QString &next, const QString &title, KMCalCalendarStore *store);
    void queueForRepositioning(KMCalTask *task, km::ostore::ManagedObject *syncInfo, KMSyncAccount *account);
    // A task whose task list has no Google id is not sent: the user and the log are told.
    void skipTaskWithoutTasklist(const KMCalTask *task, const char *method, KMCalCalendarStore *store);
    std::optional<km::google::GoogleQuery> getMoveRequestForNextTaskWithStore(KMCalCalendarStore *store);
    // The record of the item for this account.
    km::ostore::ManagedObject *recordOf(const km::ostore::ManagedObject *item, KMSyncAccount *account) const;

    static std::atomic<bool> s_registered;
    km::google::GoogleTasksObjectTransformer m_transformer{this};
    double m_serverTimeDifferential = 0;
    QString m_pageToken;
    QStringList m_pageTokensSeen;
    QMap<QString, QJsonObject> m_tasklistDict;
    QVariantList m_excludedTasklists;
    QStringList m_allTasklists;
    int m_tasklistsFailedToDelete = 0;
    bool m_deleteAllSentLast = false;
    // Task fetch.
    std::optional<QList<QJsonObject>> m_tasklistsForTaskFetch;
    std::optional<km::Date> m_updatedMin;
    std::optional<km::Date> m_nextLastTaskModDate;
    bool m_keepOldLastTaskModDate = false;
    QSet<QString> m_projectsForResequencing;
    // Task sends.
    QHash<QString, int> m_parentChildTaskGenerationMap;
    QStringList m_tasksToInsert;
    int m_tasksToInsertIndex = 0;
    QSet<QString> m_skippedChangedTasks;
    QSet<QString> m_deletionsKeptForNextSync;
    QStringList m_tasksToReposition;
    int m_tasksToRepositionIndex = 0;
    QSet<QString> m_tasklistsForRepositioning;
    QString m_previousRepositionedTask;
    // Before new tasks go out: the task lists whose marked inserts are looked for first.
    bool reconcileUnconfirmedInserts();
    RequestCompletion reconcileCompletionBlock(const QString &tasklistID);
    std::optional<QStringList> m_listsToReconcile;
    // Whether any record of the account holds the mark (read once per run, until a send marks one).
    std::optional<bool> m_hasUnconfirmedInserts;
    QString m_reconcilePageToken;
    // The move in flight: its request id -> {sequence, parent URI} sent.
    QMap<QString, QPair<qint64, QString>> m_movesSent;
};
