/*
 * Copies what a list shows of an event into a plain record and derives times, colours and the drag
 * data from it. The record keeps the identifier instead of the event, so writing back looks the
 * event up again, and the title is the one value that goes back. Each row holds two pairs of
 * dates: the shown ones, which may be shifted for a calendar's zone, and the event's own, which
 * decide whether it is past. The creator sets referenceTime and pastAppointmentStyle afterwards,
 * as building a row leaves both at 0.
 */
#include "calendarviews/EventRow.h"

#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "model/KMDroppedICSFile.h"
#include "platform/base/KMLocalizedString.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::Date;

namespace {

constexpr qint64 kDeclined = 2;
constexpr qint64 kFadedPastStyle = 3;
// Type numbers handed to the shared formatter cache; they must agree with its numbering.
enum FormatType : unsigned { ShortTime = 7, DayAndMonth = 13 };

} // namespace

EventRow EventRow::eventRowWithEvent(const KMCalEvent &event)
{
    EventRow row;
    row.almanderID = AlmanderID::AlmanderIDFromObject(&event);
    row.title = event.title().trimmed();
    row.icon = event.iconString();
    // A missing date becomes the distant future, so an event without an end does not count as
    // past.
    row.m_ownStartDate = event.occurrenceDate().value_or(Date::distantFuture());
    row.m_ownEndDate = event.endDate().value_or(Date::distantFuture());
    row.startDate = row.m_ownStartDate;
    row.endDate = row.m_ownEndDate;
    row.hasLocation = event.hasLocation();
    row.hasAlarm = event.hasAlarm();
    row.hasNote = event.hasNotes();
    row.isAllDay = event.isAllDay();
    if (row.hasLocation) {
        // Line breaks become commas, since a row shows the place on one line: "Hall" and " Main
        // Street" give "Hall, Main Street".
        const QStringList lines = event.locationAbbreviation().trimmed().split(u'\n');
        QStringList parts;
        for (const QString &line : lines)
            parts << line.trimmed();
        row.location = parts.join(QStringLiteral(", "));
    }
    row.eventColor = event.color();

    if (auto *calendar = dynamic_cast<const KMCalCalendar *>(event.calendar())) {
        const QVariant zone = calendar->value(u"timeZone");
        const km::TimeZone defaultZone = cachedDefaultTimeZone();
        // The type is tested first because a calendar without a zone yields some other variant. A
        // zone equal to the default one leaves hasTimeZone false, and the row then shows no zone
        // line.
        if (zone.metaType() == QMetaType::fromType<km::TimeZone>() && !(zone.value<km::TimeZone>() == defaultZone)) {
            row.hasTimeZone = true;
            row.timeZone = zone.value<km::TimeZone>();
        }
    }
    // Detached occurrences count as changed recurrence only, so at most one of the two flags is
    // set, as the icon strip expects.
    row.hasBrokenRecurrence = event.hasRecurrence() && event.isDetached();
    row.hasRecurrence = event.hasRecurrence() && !row.hasBrokenRecurrence;
    row.isMeeting = event.hasAttendee();
    row.isDeclinedEvent = event.participationStatus() == kDeclined;
    row.isEditable = event.isEditable();

    // Only the shown dates move. With a default zone one hour ahead of UTC and a calendar nine
    // hours ahead, an event at 10:00 on the calendar's clock, 02:00 here, reads 10:00.
    if (row.hasTimeZone) {
        const km::TimeZone defaultZone = cachedDefaultTimeZone();
        row.startDate = Date(adjustTimeFromZoneToZone(defaultZone, *row.timeZone, row.m_ownStartDate.seconds()));
        row.endDate = Date(adjustTimeFromZoneToZone(defaultZone, *row.timeZone, row.m_ownEndDate.seconds()));
    }
    return row;
}

QList<EventRow> EventRow::eventRowsWithEvents(const QList<const KMCalEvent *> &events)
{
    QList<EventRow> rows;
    rows.reserve(events.size());
    for (const KMCalEvent *event : events)
        if (event)
            rows.append(eventRowWithEvent(*event));
    return rows;
}

void EventRow::batchUpdateDatabaseWithCurrentValuesInEventRows(const QList<EventRow> &rows)
{
    // Passing false leaves out the save per row, so a long list costs one save at the end.
    for (const EventRow &row : rows)
        row.updateDatabaseWithCurrentValuesApplyImmediately(false);
    KMCalCalendarStore::defaultCalendarStore()->saveChanges();
}

void EventRow::updateDatabaseWithCurrentValuesApplyImmediately(bool applyImmediately) const
{
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), almanderID,
        [&](km::ostore::ManagedObject *object, KMCalCalendarStore *store) {
            auto *event = dynamic_cast<KMCalEvent *>(object);
            if (!event)
                return;
            event->setTitle(title);
            if (applyImmediately && store)
                store->saveChanges();
        });
}

bool EventRow::setValueForKeyPath(const QString &keyPath, const QVariant &value)
{
    if (keyPath != u"title") {
        KM_LOG_WARN(QStringLiteral("[EventRow setValue:forKeyPath:] no key %1").arg(keyPath));
        return false;
    }
    // The text is taken as given, without the trimming done when the row is built. The return
    // value true means that the row took the key, not that an event was found.
    title = value.toString();
    updateDatabaseWithCurrentValues();
    return true;
}

bool EventRow::isInThePast() const
{
    const Date now = Date::now();
    // Whole days are compared, so an all-day event that ends today is not past at any hour.
    if (isAllDay)
        return km::endOfDay(m_ownEndDate) < km::beginningOfDay(now);
    // In a list for another day nothing with a time counts as past; a referenceTime of 0 skips
    // this test.
    if (referenceTime != 0 && !isSameDay(referenceTime, now.seconds()))
        return false;
    return m_ownEndDate < now;
}

km::Color EventRow::pastColor() const
{
    // The style is tested first, so the clock is read only for rows that can fade. The answer is
    // not stored, and a row can fade between two drawings.
    if (pastAppointmentStyle == kFadedPastStyle && isInThePast())
        return km::Color::calibratedRGB(eventColor.red(), eventColor.green(), eventColor.blue(), 0.35);
    return eventColor;
}

QString EventRow::timeString(Date date) const
{
    // Dates on the day shown need only the time. For an event from 22:00 on the 3rd to 02:00 on
    // the 4th, the list of the 4th shows the start as day and month and the end as a time.
    const unsigned type = isSameDay(date.seconds(), referenceTime) ? ShortTime : DayAndMonth;
    return KMDateFormatterCacheController::sharedController()->formatterForType(type)->stringFromDate(date);
}

QString EventRow::startTimeString() const
{
    return timeString(startDate);
}

QString EventRow::endTimeString() const
{
    return timeString(endDate);
}

QString EventRow::timeZoneString() const
{
    // Asked for the event's own start, not the shifted one, because the abbreviation can change
    // with daylight saving time.
    return hasTimeZone && timeZone ? timeZone->abbreviation(m_ownStartDate.seconds()) : QString();
}

km::StyledText EventRow::attributedTimeStringUsingTimeColorUseColorForTimeZone(const km::Color &color,
                                                                               bool useColorForTimeZone) const
{
    using km::FontSpec;
    using km::StyledText;
    StyledText text;
    // With a zone the block has three lines, otherwise two. Only the zone line can differ in
    // colour: it stays grey unless the caller asks for the given one.
    if (hasTimeZone) {
        const FontSpec mini{FontSpec::Face::System, StyledText::kMiniControlFontSize, false};
        const km::Color zoneColor = useColorForTimeZone ? color : km::Color::calibratedWhite(0.45, 1.0);
        text.append(timeZoneString() + u'\n', mini, zoneColor);
    }
    text.append(startTimeString() + u'\n', FontSpec{FontSpec::Face::BoldSystem, StyledText::kSmallControlFontSize, false},
                color);
    text.append(endTimeString(), FontSpec{FontSpec::Face::System, StyledText::kMiniControlFontSize, false}, color);
    text.setParagraphStyle(StyledText::Alignment::Right, false);
    return text;
}

QString EventRow::filePromiseProviderFileNameForType(const QString &) const
{
    // The name the drop folder gets: the same rule as the file the model writes.
    return km::model::droppedICSFileNameForTitle(title, KMLocalizedString(QStringLiteral("Event")));
}

AlmanderIDPromiseProvider *EventRow::filePromiseProvider() const
{
    return km::promises::eventPromiseProvider(almanderID);
}
