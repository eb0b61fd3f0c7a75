// The list and task steps: until they are built each completes at once with a log line, so the
// steps around them run as they will.
#include "sync/google/SyncOperationGoogleTasks.h"

#include "platform/base/Log.h"

namespace
{

// Stands in for the list and task steps: each method hands itself and its own name to one helper,
// which logs the name, drops the repeat request and reports the step as complete. No request is
// sent and no store is touched, so a step finishes inside the call that started it, without
// waiting for a reply.
void notBuilt(SyncOperationGoogleTasks &op, const char *method)
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationGoogleTasks %1]  Task lists and tasks are not synced in this build; "
                               "nothing to do")
                    .arg(QLatin1String(method)));
    // Cleared before the step is reported complete, so that a repeat asked for earlier is not
    // still standing when the operation moves on.
    op.setRepeatSyncStep(false);
    op.syncStepDidComplete();
}

} // namespace

// The text is used for the log line alone. The compiler does not check it against the method's
// name, so a rename has to change both.
void SyncOperationGoogleTasks::sendNewTasklistsToGoogle() { notBuilt(*this, "sendNewTasklistsToGoogle"); }
void SyncOperationGoogleTasks::fetchTasklistsFromGoogle() { notBuilt(*this, "fetchTasklistsFromGoogle"); }
void SyncOperationGoogleTasks::sendUpdatedTasklistsToGoogle() { notBuilt(*this, "sendUpdatedTasklistsToGoogle"); }
void SyncOperationGoogleTasks::sendDeletedTasklistsToGoogle() { notBuilt(*this, "sendDeletedTasklistsToGoogle"); }
void SyncOperationGoogleTasks::fetchAllTasklistIDsFromGoogle() { notBuilt(*this, "fetchAllTasklistIDsFromGoogle"); }
void SyncOperationGoogleTasks::sendDeleteAllTasklistsToGoogle() { notBuilt(*this, "sendDeleteAllTasklistsToGoogle"); }
void SyncOperationGoogleTasks::fetchTasksFromGoogle() { notBuilt(*this, "fetchTasksFromGoogle"); }
void SyncOperationGoogleTasks::resequenceTasksLocally() { notBuilt(*this, "resequenceTasksLocally"); }
void SyncOperationGoogleTasks::sortNewTasksToSendToGoogle() { notBuilt(*this, "sortNewTasksToSendToGoogle"); }
void SyncOperationGoogleTasks::sendNewTasksToGoogle() { notBuilt(*this, "sendNewTasksToGoogle"); }
void SyncOperationGoogleTasks::sendUpdatedTasksToGoogle() { notBuilt(*this, "sendUpdatedTasksToGoogle"); }
void SyncOperationGoogleTasks::sendUpdatedTaskPositioningToGoogle()
{
    notBuilt(*this, "sendUpdatedTaskPositioningToGoogle");
}
void SyncOperationGoogleTasks::sendDeletedTasksToGoogle() { notBuilt(*this, "sendDeletedTasksToGoogle"); }
