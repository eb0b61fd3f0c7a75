// The event sends: until they are built each completes at once with a log line, so the steps
// around them run as they will.
#include "sync/google/SyncOperationGoogleCalendar.h"

#include "platform/base/Log.h"

namespace
{

void notBuilt(SyncOperationGoogleCalendar &op, const char *method)
{
    KM_LOG_INFO(
        QStringLiteral("[SyncOperationGoogleCalendar %1]  Events are not synced in this build; nothing to do")
            .arg(QLatin1String(method)));
    op.syncStepDidComplete();
}

} // namespace

void SyncOperationGoogleCalendar::prepareNewEventsToSendToGoogle()
{
    notBuilt(*this, "prepareNewEventsToSendToGoogle");
}
void SyncOperationGoogleCalendar::sendNewEventsToGoogle()
{
    notBuilt(*this, "sendNewEventsToGoogle");
}
void SyncOperationGoogleCalendar::sendUpdatedEventsToGoogle()
{
    notBuilt(*this, "sendUpdatedEventsToGoogle");
}
void SyncOperationGoogleCalendar::sendDeletedEventsToGoogle()
{
    notBuilt(*this, "sendDeletedEventsToGoogle");
}
void SyncOperationGoogleCalendar::sendDeletedExceptionsToGoogle()
{
    notBuilt(*this, "sendDeletedExceptionsToGoogle");
}
