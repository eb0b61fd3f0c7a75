// The Google Tasks operation itself: registration, set-up, step lists, the failed-request texts and
// the end of a run.
#include "sync/google/SyncOperationGoogleTasks.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleSyncLog.h"

#include <mutex>

using Row = km::google::GoogleSyncOperation::ErrorTextRow;

std::atomic<bool> SyncOperationGoogleTasks::s_registered{false};

void SyncOperationGoogleTasks::registerServices()
{
    SyncOperation::registerOperationClass<SyncOperationGoogleTasks>(kAccountEntity);
    s_registered = true;
}

std::shared_ptr<SyncOperationGoogleTasks>
SyncOperationGoogleTasks::fetchTasklistsForAccountCompletionBlock(KMSyncAccount *account, CompletionBlock block)
{
    auto op = std::dynamic_pointer_cast<SyncOperationGoogleTasks>(
        createSyncOperationWithAccountOperationTypeCompletionBlock(account, kFetchTasklists, std::move(block)));
    if (op)
        km::sync::syncOperationQueue().addOperation(op);
    return op;
}

km::google::GoogleSyncOperation::Settings SyncOperationGoogleTasks::tasksSettings()
{
    Settings settings;
    settings.logName = QStringLiteral("SyncOperationGoogleTasks");
    settings.errorDomain = kErrorDomain;
    settings.timedOutCode = ErrorTimedOut;
    settings.noAuthorizationCode = ErrorNoAuthorization;
    settings.api = km::google::GoogleApiService::Api::TasksV1;
    settings.errorTexts = [] {
        return QList<Row>{
            {Row::Code, -1003, {}, KMLocalizedString(QStringLiteral("Google Server Not Found Error"))},
            {Row::Code, 403, {}, KMLocalizedString(QStringLiteral("Google Quota Exceeded Error"))},
            {Row::Code, 410, {}, KMLocalizedString(QStringLiteral("Google 410 Error"))},
            {Row::TokenDomain, 0, {}, KMLocalizedString(QStringLiteral("OAuth2 Authorization Failed Error"))},
            {Row::CodeWithText, 500, QStringLiteral("Could not generate feed"),
             KMLocalizedString(QStringLiteral("SyncErrorServerDownTryAgainlater"))},
            {Row::CodeWithText, 500, QStringLiteral("Redirection issue"),
             KMLocalizedString(QStringLiteral("SyncErrorServerErroringOutSetupDefault"))},
        };
    };
    return settings;
}

SyncOperationGoogleTasks::SyncOperationGoogleTasks() : GoogleSyncOperation(tasksSettings())
{
    // Stored messages of these codes go after the next successful sync: time-outs, no sign-in, a
    // failed list fetch, and the network's host-not-found and call-active codes.
    for (qint64 code : {800, 801, 803, -1003, -1019})
        addSyncErrorToClearOnSuccessfulSync(code);
}

SyncOperationGoogleTasks::~SyncOperationGoogleTasks() = default;

SyncOperation::SyncSteps SyncOperationGoogleTasks::defineSyncSteps()
{
    using S = SyncOperationGoogleTasks;
    auto step = [this](const char *name, void (S::*method)()) {
        return makeStep(QString::fromLatin1(name), method);
    };
    const SyncStep reset = makeStep(QStringLiteral("resetPendingObjects"), &SyncOperation::resetPendingObjects);
    const SyncStep authenticate = makeStep(QStringLiteral("authenticate"), &GoogleSyncOperation::authenticate);
    const SyncStep newLists = step("sendNewTasklistsToGoogle", &S::sendNewTasklistsToGoogle);
    const SyncStep fetchLists = step("fetchTasklistsFromGoogle", &S::fetchTasklistsFromGoogle);
    const SyncStep updatedLists = step("sendUpdatedTasklistsToGoogle", &S::sendUpdatedTasklistsToGoogle);
    const SyncStep deletedLists = step("sendDeletedTasklistsToGoogle", &S::sendDeletedTasklistsToGoogle);
    const QList<SyncStep> taskSends = {
        step("sortNewTasksToSendToGoogle", &S::sortNewTasksToSendToGoogle),
        step("sendNewTasksToGoogle", &S::sendNewTasksToGoogle),
        step("sendUpdatedTasksToGoogle", &S::sendUpdatedTasksToGoogle),
        step("sendUpdatedTaskPositioningToGoogle", &S::sendUpdatedTaskPositioningToGoogle),
        step("sendDeletedTasksToGoogle", &S::sendDeletedTasksToGoogle)};
    SyncSteps steps;
    steps.insert(kFullTwoWay, QList<SyncStep>{reset, authenticate, newLists, fetchLists, updatedLists, deletedLists,
                                              step("fetchTasksFromGoogle", &S::fetchTasksFromGoogle),
                                              step("resequenceTasksLocally", &S::resequenceTasksLocally)} +
                                  taskSends + QList<SyncStep>{step("fullSyncCompletion", &S::fullSyncCompletion)});
    steps.insert(kUploadOnly, QList<SyncStep>{reset, authenticate, newLists, updatedLists, deletedLists} + taskSends);
    steps.insert(kFetchTasklists, {authenticate, fetchLists});
    steps.insert(kResetServer, {authenticate, step("fetchAllTasklistIDsFromGoogle", &S::fetchAllTasklistIDsFromGoogle),
                                step("sendDeleteAllTasklistsToGoogle", &S::sendDeleteAllTasklistsToGoogle)});
    return steps;
}

// ---- the end ----

void SyncOperationGoogleTasks::fullSyncCompletion()
{
    KM_LOG_INFO(tasksLogPrefix("fullSyncCompletion") + QStringLiteral("Called"));
    setLastFullSyncDate(km::Date::now());
    syncStepDidComplete();
}

void SyncOperationGoogleTasks::syncOperationDidComplete()
{
    bool first = false;
    {
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        first = !m_completed;
        m_completed = true;
    }
    if (first && reauthorizeAndTryAgain()) {
        bool others = false;
        for (const std::shared_ptr<km::Operation> &queued : km::sync::syncOperationQueue().operations())
            others = others || (queued.get() != static_cast<km::Operation *>(this) && !queued->isFinished());
        if (!others) {
            KM_LOG_INFO(tasksLogPrefix("syncOperationDidComplete") + QStringLiteral("Asking for a new Google sign-in"));
            auto keep = std::static_pointer_cast<SyncOperation>(shared_from_this());
            km::MainQueue::async([keep] { keep->showGoogleOAuth(); });
        }
    }
    SyncOperation::syncOperationDidComplete();
}
