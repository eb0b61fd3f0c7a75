// The Google Tasks operation itself: registration, set-up, step lists and the failed-request texts.
#include "sync/google/SyncOperationGoogleTasks.h"

#include "sync/SyncOperationQueue.h"

// Sets up the Google Tasks sync operation and decides which steps run for each operation type.
// registerServices puts the class under kAccountEntity, so that account operations can be created
// through the general factory; fetchTasklistsForAccountCompletionBlock uses that factory and
// queues the result. The constructor hands its settings to the Google base class and names the
// error codes to clear after a good sync. defineSyncSteps then returns one ordered list of steps
// per type, and the later steps rely on ids and queues that the earlier ones leave in the
// operation or the store.
std::atomic<bool> SyncOperationGoogleTasks::s_registered{false};

void SyncOperationGoogleTasks::registerServices()
{
    SyncOperation::registerOperationClass<SyncOperationGoogleTasks>(kAccountEntity);
    s_registered = true;
}

std::shared_ptr<SyncOperationGoogleTasks>
SyncOperationGoogleTasks::fetchTasklistsForAccountCompletionBlock(KMSyncAccount *account, CompletionBlock block)
{
    // The factory returns the general operation type, so the cast gives null if another class, or
    // nothing, comes back. In that case nothing is queued and the caller gets null.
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
    settings.requestTimeout = kRequestTimeout;
    settings.api = km::google::GoogleApiService::Api::TasksV1;
    settings.errorTexts = [] { return googleErrorTexts({}, {}); };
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
    // The order matters: sorting fills the insert list that the next step sends, and both the
    // insert and the update step add to the repositioning queue that the fourth step empties. A
    // move needs the task's uid, which a new task gets from its insert reply.
    const QList<SyncStep> taskSends = {
        step("sortNewTasksToSendToGoogle", &S::sortNewTasksToSendToGoogle),
        step("sendNewTasksToGoogle", &S::sendNewTasksToGoogle),
        step("sendUpdatedTasksToGoogle", &S::sendUpdatedTasksToGoogle),
        step("sendUpdatedTaskPositioningToGoogle", &S::sendUpdatedTaskPositioningToGoogle),
        step("sendDeletedTasksToGoogle", &S::sendDeletedTasksToGoogle)};
    SyncSteps steps;
    // Lists come before tasks because a task request carries the uid of its list in the path.
    // Remote tasks are fetched and resequenced before local ones are sent, so position checks run
    // against the updated local order.
    steps.insert(kFullTwoWay, QList<SyncStep>{reset, authenticate, newLists, fetchLists, updatedLists, deletedLists,
                                              step("fetchTasksFromGoogle", &S::fetchTasksFromGoogle),
                                              step("resequenceTasksLocally", &S::resequenceTasksLocally)} +
                                  taskSends + QList<SyncStep>{step("fullSyncCompletion", &S::fullSyncCompletion)});
    steps.insert(kUploadOnly, QList<SyncStep>{reset, authenticate, newLists, updatedLists, deletedLists} + taskSends);
    steps.insert(kFetchTasklists, {authenticate, fetchLists});
    // The ids have to be collected first, as the deletion step follows directly and no other step
    // runs between them.
    steps.insert(kResetServer, {authenticate, step("fetchAllTasklistIDsFromGoogle", &S::fetchAllTasklistIDsFromGoogle),
                                step("sendDeleteAllTasklistsToGoogle", &S::sendDeleteAllTasklistsToGoogle)});
    return steps;
}
