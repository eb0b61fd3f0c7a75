/*
 * Wraps an item's flags as variants and finds system items again from stored identifiers. The
 * identifier lookup branches on object type and then on source kind, while the occurrence lookup
 * searches a short date range and compares each result. Both reach the event store through the
 * registered host and give null without one.
 */
#include "eventkit/EKCalendarItemBoolWrapperMethods.h"

#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "eventkit/EKMirrorHost.h"
#include "platform/base/Log.h"

using namespace km::syscal;

namespace km::eventkit {

QVariant hasAlarmsNumber(const EKCalendarItem &item) { return QVariant(item.hasAlarms()); }
QVariant hasNotesNumber(const EKCalendarItem &item) { return QVariant(item.hasNotes()); }
QVariant hasAttendeesNumber(const EKCalendarItem &item) { return QVariant(item.hasAttendees()); }
QVariant hasRecurrenceRulesNumber(const EKCalendarItem &item) { return QVariant(item.hasRecurrenceRules()); }
QVariant hasLocationNumber(const EKCalendarItem &item) { return QVariant(!item.location().isEmpty()); }

std::shared_ptr<EKCalendarItem> EKCalendarItemUsingAlmanderEKIdentifier(const AlmanderID &identifier)
{
    EKMirrorHost *controller = EKMirrorHost::registered();
    if (identifier.isNull() || !controller)
        return nullptr;
    const QString type = identifier.objectType();
    if (type == QLatin1String("KMCalTask"))
        return EKReminderForAlmanderID(identifier);
    if (type != QLatin1String("KMCalEventEK"))
        return nullptr;
    const int kind = int(identifier.calendarSource());
    std::shared_ptr<EKCalendarItem> item;
    // These two kinds use the event identifier as their safe identifier, so it is tried first;
    // other kinds go straight to the external identifier.
    if (kind == EKSourceTypeLocal || kind == EKSourceTypeBirthdays) {
        item = controller->eventKitStore()->eventWithIdentifier(identifier.safeIdentifier());
        if (!item)
            KM_LOG_WARN(QStringLiteral("EKCalendarItemFromStore:usingAlmanderEKIdentifier: got a nil result from "
                                       "eventWithIdentifier.  Attempting calendarItemWithExternalIdentifier."));
    }
    // The secondary identifier is passed as the calendar's, to choose between several items
    // sharing one external identifier.
    if (!item)
        item = _matchingEKEventUsingEKStoreEventExternalIdentifierAndCalendarIdentifier(
            controller->eventKitStore(), identifier.safeIdentifier(), identifier.secondaryEKIdentifier());
    if (!item)
        KM_LOG_WARN(QStringLiteral("EKEventFromStore:forKMCalEventEK: will be returning a nil returnEvent.  Identifier: %1")
                        .arg(identifier.safeIdentifier()));
    return item;
}

EKEventPtr ExactEKEventOccurrenceWithSafeIdentifierOccurrenceDateEventDurationOnCalendar(const QString &identifier,
                                                                                       km::Date occurrenceDate,
                                                                                       double eventDuration,
                                                                                       const EKCalendarPtr &calendar)
{
    EKMirrorHost *controller = EKMirrorHost::registered();
    if (controller && calendar) {
        const EKEventStore *store = controller->eventKitStore();
        constexpr double kDay = 86400;
        // A one-hour event at 10:00 on the 5th is searched for from 10:00 on the 4th to 11:00 on
        // the 6th.
        const EKPredicate predicate = store->predicateForEventsWithStartDateEndDateCalendars(
            occurrenceDate.addingTimeInterval(-kDay), occurrenceDate.addingTimeInterval(eventDuration + kDay),
            QList<EKCalendarPtr>{calendar});
        // Occurrences of a series can share an identifier, so the start date tells them apart. It
        // must be equal exactly: an occurrence moved by a minute is not found. It is compared
        // first, which spares working out identifiers for the other events.
        for (const EKEventPtr &event : store->eventsMatchingPredicate(predicate))
            if (event->startDate() == occurrenceDate && safeExternalCalendarIdentifier(*event) == identifier)
                return event;
    }
    // Also reached when there is no registered host or no calendar, not only after a search
    // without a match.
    KM_LOG_ERROR(QStringLiteral("Tried to get an instance of a recurring ekEvent, but I couldn't find this instance: %1")
                     .arg(identifier));
    return nullptr;
}

} // namespace km::eventkit
