// The Inbox's departures from a project: a warning when asked for its sync calendar and a UID
// given on its first save as a changed object.
#include "model/KMProject.h"

#include "platform/base/Log.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

km::ostore::ManagedObject *KMInternalProject::syncCalendar() const
{
    if (isInbox())
        KM_LOG_WARN(QStringLiteral(
            "Attempting to get the syncCalendar from the inbox - you probably don't mean to do this"));
    return KMProject::syncCalendar();
}

void KMInternalProject::calendarStoreWillSave(KMCalCalendarStore *store)
{
    KMProject::calendarStoreWillSave(store);
    if (uid().isEmpty())
        setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}
