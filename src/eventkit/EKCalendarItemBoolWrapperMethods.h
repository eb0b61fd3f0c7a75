// EKCalendarItem(EKCalendarItemBoolWrapperMethods): an item's flags as numbers, the system item an
// item identifier names, and one exact occurrence of a repeating event.
#pragma once

#include "platform/base/Date.h"
#include "platform/syscalendar/EKCalendarItem.h"
#include "platform/syscalendar/EKEvent.h"
#include "store/AlmanderID.h"

#include <QVariant>
#include <memory>

namespace km::eventkit {

QVariant hasAlarmsNumber(const km::syscal::EKCalendarItem &item);
QVariant hasNotesNumber(const km::syscal::EKCalendarItem &item);
QVariant hasAttendeesNumber(const km::syscal::EKCalendarItem &item);
QVariant hasRecurrenceRulesNumber(const km::syscal::EKCalendarItem &item);
// True when the location text is not empty.
QVariant hasLocationNumber(const km::syscal::EKCalendarItem &item);

// The system event or reminder of an item identifier; null when none or of another type.
std::shared_ptr<km::syscal::EKCalendarItem> EKCalendarItemUsingAlmanderEKIdentifier(const AlmanderID &identifier);

// The occurrence of the calendar's events from a day before the date to a day after its end whose
// safe identifier is the identifier and whose start is the date; null when none.
km::syscal::EKEventPtr ExactEKEventOccurrenceWithSafeIdentifierOccurrenceDateEventDurationOnCalendar(
    const QString &identifier, km::Date occurrenceDate, double eventDuration, const km::syscal::EKCalendarPtr &calendar);

} // namespace km::eventkit
