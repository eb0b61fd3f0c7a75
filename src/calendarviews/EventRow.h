// The list row of one event or occurrence: a detached record of what an event list shows, with the
// styles that depend on the day shown (past events, declined meetings). Built where the events live
// (a fetch thread's store), then used on the main thread, where the title is written back through
// the default store.
//
// An event in a calendar with its own zone (other than the default zone) shows its start and end
// shifted so that they read, in the default zone, as the calendar's wall clock; whether it is past
// is decided on its own end.
#pragma once

class AlmanderIDPromiseProvider;

#include "calendarviews/StyledText.h"
#include "foundation/dates/TimeZone.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QVariant>
#include <optional>

class KMCalEvent;
namespace km::ostore {
class ManagedObject;
}

class EventRow {
public:
    static EventRow eventRowWithEvent(const KMCalEvent &event);
    static QList<EventRow> eventRowsWithEvents(const QList<const KMCalEvent *> &events);
    // Writes every row back without saving, then saves the default store once.
    static void batchUpdateDatabaseWithCurrentValuesInEventRows(const QList<EventRow> &rows);

    // Writes the title to the event (an identifier that no longer resolves writes nothing).
    void updateDatabaseWithCurrentValuesApplyImmediately(bool applyImmediately) const;
    void updateDatabaseWithCurrentValues() const { updateDatabaseWithCurrentValuesApplyImmediately(true); }
    // Sets the row's key and writes the row back; false (logged) for a key the row does not have.
    bool setValueForKeyPath(const QString &keyPath, const QVariant &value);

    // The right-aligned block of zone, bold start time and end time.
    km::StyledText attributedTimeStringUsingTimeColorUseColorForTimeZone(const km::Color &color,
                                                                         bool useColorForTimeZone) const;
    QString startTimeString() const;
    QString endTimeString() const;
    // The zone's abbreviation when the row has a zone, else null.
    QString timeZoneString() const;
    bool isInThePast() const;
    km::Color titleColor() const { return pastColor(); }
    km::Color locationColor() const { return pastColor(); }
    km::Color timeColor() const { return pastColor(); }

    // ---- dragging ----
    // The drag data of the row: its identifier and its .ics file on request (the caller owns it).
    AlmanderIDPromiseProvider *filePromiseProvider() const;
    // The promised file's name: one name from the title (no separators, control characters or
    // leading dot, byte-bounded), with the extension "ics".
    QString filePromiseProviderFileNameForType(const QString &type) const;

    bool isEditable = false;
    bool isAllDay = false;
    bool hasRecurrence = false;
    bool hasBrokenRecurrence = false;
    bool hasLocation = false, hasNote = false, hasAlarm = false;
    bool hasTimeZone = false;
    bool isMeeting = false;
    bool isDeclinedEvent = false;
    AlmanderID almanderID;
    QString title;
    QString icon;
    km::Date startDate, endDate; // as shown
    QString location;
    km::Color eventColor;
    std::optional<km::TimeZone> timeZone;
    double referenceTime = 0;
    qint64 pastAppointmentStyle = 0; // 0 plain, 1 italic title, 3 faded

private:
    km::Color pastColor() const;
    QString timeString(km::Date date) const;

    km::Date m_ownStartDate, m_ownEndDate; // the event's, before any zone shift
};
