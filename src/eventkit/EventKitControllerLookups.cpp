// The live system object an item identifier names: the instance of a repeating event at its
// occurrence, reminders and reminder lists, and calendars found again by title and source when
// their identifier changed.
#include "eventkit/EventKitController.h"

#include "eventkit/EKCalendarItemBoolWrapperMethods.h"
#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "model/KMCalCalendarEKErrorRecord.h"
#include "platform/base/Log.h"

using km::syscal::EKEvent;
using km::syscal::EKEventPtr;

// An unknown type gives the empty alternative. A known type whose object is gone gives a null
// pointer of that type, so a caller has to tell the two apart.
EventKitController::EKObject EventKitController::ekObjectForAlmanderID(const AlmanderID &identifier)
{
    const QString type = identifier.objectType();
    if (type == QLatin1String("KMCalEventEK"))
        return ekEventWithIdentifier(identifier);
    if (type == QLatin1String("KMCalTask"))
        return ekReminderWithIdentifier(identifier);
    if (type == QLatin1String("KMCalCalendarEK"))
        return ekCalendarWithIdentifier(identifier);
    if (type == QLatin1String("KMProjectEK"))
        return ekProjectWithIdentifier(identifier);
    return std::monostate{};
}

EKEventPtr EventKitController::ekEventWithIdentifier(const AlmanderID &identifier)
{
    const auto item = std::dynamic_pointer_cast<EKEvent>(km::eventkit::EKCalendarItemUsingAlmanderEKIdentifier(identifier));
    // An event that does not repeat is its own single instance. Null passes through here too, for
    // an item not found or not an event.
    if (!item || !item->hasRecurrenceRules())
        return item;
    const std::optional<km::Date> occurrence = identifier.occurrenceDate();
    // A series alone does not say which instance is meant, so a missing date is recorded as an
    // error and no instance is guessed.
    if (!occurrence) {
        KM_LOG_ERROR(QStringLiteral("%1 line %2 $ ekEventWithIdentifier has nil ekEventStartDate:  %3")
                         .arg(QLatin1String(__func__))
                         .arg(__LINE__)
                         .arg(identifier.stringValue()));
        km::recordNonFatalErrorLocally(km::Error(kErrorDomain, 4,
                                                 {{QStringLiteral("ekEventAlmanderID"), identifier.stringValue()}}));
        KM_LOG_ERROR(QStringLiteral("%1 has an identifier for a recurring event with a nil occurrenceDate:  %2")
                         .arg(QLatin1String(__func__), identifier.stringValue()));
        return nullptr;
    }
    // One occurrence's span in the item's own calendar, never the whole series.
    km::Date start = *occurrence;
    // The length of the item is laid on the occurrence: an item of 1800 seconds and an occurrence
    // at 5000 give a span of 5000 to 6800.
    km::Date end = start.addingTimeInterval(item->endDate().timeIntervalSince(item->startDate()));
    // An event without length would give an empty span. One second is added on each side, so an
    // occurrence at 5000 is searched from 4999 to 5001.
    if (start.seconds() == end.seconds()) {
        start = start.addingTimeInterval(-1);
        end = end.addingTimeInterval(1);
    }
    const auto predicate = m_eventKitStore->predicateForEventsWithStartDateEndDateCalendars(
        start, end, QList<EKCalendarPtr>{item->calendar()});
    // Other events of the same calendar can fall into the span, so the identifier picks the right
    // one. The first match is returned.
    for (const EKEventPtr &event : m_eventKitStore->eventsMatchingPredicate(predicate))
        if (km::eventkit::safeExternalCalendarIdentifier(*event) == identifier.safeIdentifier())
            return event;
    KM_LOG_ERROR(QStringLiteral("Tried to get an instance of a recurring ekEvent, but I couldn't find this instance: %1")
                     .arg(identifier.stringValue()));
    return nullptr;
}

// The cast turns an item of another kind into null, the same result as for one that is not found.
km::syscal::EKReminderPtr EventKitController::ekReminderWithIdentifier(const AlmanderID &identifier)
{
    return std::dynamic_pointer_cast<km::syscal::EKReminder>(
        km::eventkit::EKCalendarItemUsingAlmanderEKIdentifier(identifier));
}

EventKitController::EKCalendarPtr EventKitController::ekProjectWithIdentifier(const AlmanderID &identifier)
{
    // Reminder lists are found by identifier only; the search by title and source is made for
    // event calendars alone.
    return m_eventKitReminderStore ? m_eventKitReminderStore->calendarWithIdentifier(identifier.safeIdentifier()) : nullptr;
}

EventKitController::EKCalendarPtr EventKitController::ekCalendarWithIdentifier(const AlmanderID &identifier)
{
    if (!m_eventKitStore || identifier.isNull())
        return nullptr;
    if (EKCalendarPtr calendar = m_eventKitStore->calendarWithIdentifier(identifier.safeIdentifier()))
        return calendar;
    KM_LOG_WARN(QStringLiteral("Couldn't find EK Calendar with identifider: %1").arg(identifier.safeIdentifier()));
    // The identifier is unknown to the store, so the calendar is looked for by what the AlmanderID
    // remembers of it. Title and source must both agree, as two accounts may each have a calendar
    // of the same title. A candidate without a source is passed over.
    for (const EKCalendarPtr &candidate : allEventEKCalendars()) {
        if (candidate->title() != identifier.title() || !candidate->source() ||
            candidate->source()->sourceIdentifier() != identifier.secondaryEKIdentifier())
            continue;
        KM_LOG_WARN(QStringLiteral("Was able to reconnect to missing EK Calendar.  This calendar appears to have changed "
                                   "its identifier from %1 to %2")
                        .arg(identifier.safeIdentifier(), candidate->calendarIdentifier()));
        // Copies share their data: the caller's identifier carries the new value.
        AlmanderID shared = identifier;
        // With the new value stored, the next lookup through the same identifier succeeds at once
        // and does not need this search.
        shared._ekIdentifierChangedToNewIdentifier(candidate->calendarIdentifier());
        return candidate;
    }
    return nullptr;
}
