// Asks, in a modal alert, whether the attendees of a meeting being created, changed or deleted are
// to be told. It sends nothing: the caller acts on the answer. Made for one question.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QStringList>
#include <memory>
#include <optional>

class BXAttendee;

enum class EventChangeType : qint64 { New = 0, Changed = 1, Deleted = 2 };
enum class AttendeeHandlerResponse : qint64 { Send = 9000, Cancel = 9001, DontSend = 9002 };

std::optional<EventChangeType> eventChangeTypeFromRawValue(qint64 raw);
std::optional<AttendeeHandlerResponse> attendeeHandlerResponseFromRawValue(qint64 raw);

class NotifyAttendeesHandler {
public:
    explicit NotifyAttendeesHandler(EventChangeType changeType) : m_changeType(changeType) {}

    EventChangeType changeType() const { return m_changeType; }
    void setChangeType(EventChangeType type) { m_changeType = type; }
    const QStringList &emailAddresses() const { return m_emailAddresses; }
    void setEmailAddresses(const QStringList &addresses) { m_emailAddresses = addresses; }
    // Append the e-mail of each attendee that has one, in order.
    void setKMCalAttendees(const km::ostore::ObjectList &attendees);
    void setBXAttendees(const QList<std::shared_ptr<BXAttendee>> &attendees);

    // The title and question for the change type.
    static QString titleForChangeType(EventChangeType type);
    static QString questionForChangeType(EventChangeType type);

    // Send (default, Return), Don't Send (Ctrl+D), Cancel (Escape); an answer without one of
    // those buttons is Don't Send.
    qint64 askIfAttendeesShouldBeNotified() const;

    // Puts this question in the event menus' slot (program start-up).
    static void registerAsEventMenusQuestion();

private:
    EventChangeType m_changeType;
    QStringList m_emailAddresses;
};
