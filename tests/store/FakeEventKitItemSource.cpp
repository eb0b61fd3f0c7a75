/*
 * Logs each call as one text line in a shared list and gives a fixed answer, so a test can check
 * both the order of calls and their arguments. The events table comes back whatever the window or
 * calendars, lookups find nothing, and updates and deletes report success without changing an
 * object.
 */
#include "FakeEventKitItemSource.h"

namespace fetch
{

km::ostore::ObjectList FakeEventKitItemSource::eventsWithStartDateEndDate(
    km::Date, km::Date, const std::optional<km::ostore::ObjectList> &calendars, KMCalCalendarStore *)
{
    // No calendar list and an empty one are told apart: the first logs "events all", the second
    // "events calendars=0".
    calls << (calendars ? QStringLiteral("events calendars=%1").arg(calendars->size())
                        : QStringLiteral("events all"));
    return events;
}

km::ostore::ManagedObject *FakeEventKitItemSource::ekObjectWithIdentifier(const AlmanderID &identifier,
                                                                          KMCalTemporaryCalendarStore *)
{
    calls << QStringLiteral("item %1").arg(identifier.stringValue());
    return nullptr;
}

km::ostore::ManagedObject *FakeEventKitItemSource::calendarWithObjectURI(const QUrl &uri,
                                                                         KMCalCalendarStore *)
{
    calls << QStringLiteral("calendar %1").arg(uri.toString());
    return nullptr;
}

void FakeEventKitItemSource::deleteCalendar(km::ostore::ManagedObject *, KMCalCalendarStore *)
{
    calls << QStringLiteral("deleteCalendar");
}

bool FakeEventKitItemSource::updateEventForSpan(km::ostore::ManagedObject *, int span, km::Error *)
{
    calls << QStringLiteral("update %1").arg(span);
    return true;
}

bool FakeEventKitItemSource::deleteEventForSpan(km::ostore::ManagedObject *, int span)
{
    calls << QStringLiteral("delete %1").arg(span);
    return true;
}

} // namespace fetch
