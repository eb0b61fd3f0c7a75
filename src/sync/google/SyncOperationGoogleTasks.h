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
// Sources: SyncOperationGoogleTasksOperation.cpp (set-up, step lists, error texts, end),
// …Steps.cpp (the list and task steps).
#pragma once

#include "sync/google/GoogleSyncOperation.h"

#include <QString>
#include <atomic>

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

    // The operation class of the account entity in the engine's factory.
    static void registerServices();
    static bool isRegistered() { return s_registered.load(); }

    // Queues a "Fetch-tasklists" operation reporting to the block; null when none could be made.
    static std::shared_ptr<SyncOperationGoogleTasks> fetchTasklistsForAccountCompletionBlock(KMSyncAccount *account,
                                                                                           CompletionBlock block);

    SyncOperationGoogleTasks();
    ~SyncOperationGoogleTasks() override;

    // ---- steps ----
    void fullSyncCompletion();
    void syncOperationDidComplete() override;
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

protected:
    SyncSteps defineSyncSteps() override;

private:
    static std::atomic<bool> s_registered;
    bool m_completed = false;
};
