/*
 * Turns a kind of calendar change into a three-button modal question and the clicked button into a
 * raw answer code. The change type picks the title and the text, and the alert's button index
 * picks the answer. The raw-value functions guard the step from plain integers to the enums, and
 * the event menus reach the question through a callback that carries both sides as int.
 */
#include "invitations/NotifyAttendeesHandler.h"

#include "calendarviews/NotifyAttendeesQuestion.h"
#include "foundation/NSAlertBlocks.h"
#include "intermediary/BXAttendee.h"
#include "platform/base/KMLocalizedString.h"

namespace {
// The buttons in the order shown.
constexpr int kSendButton = 0;
// These indices have to match the order in which askIfAttendeesShouldBeNotified appends its
// buttons.
constexpr int kDontSendButton = 1;
constexpr int kCancelButton = 2;
} // namespace

// A cast to the enum would accept any number, so the range is tested first: 2 gives Deleted, 3
// gives nullopt.
std::optional<EventChangeType> eventChangeTypeFromRawValue(qint64 raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return EventChangeType(raw);
}

std::optional<AttendeeHandlerResponse> attendeeHandlerResponseFromRawValue(qint64 raw)
{
    if (raw < 9000 || raw > 9002)
        return std::nullopt;
    return AttendeeHandlerResponse(raw);
}

void NotifyAttendeesHandler::setKMCalAttendees(const km::ostore::ObjectList &attendees)
{
    // Appends without clearing or removing duplicates, so a second call adds to the first list.
    for (const auto &attendee : attendees)
        if (attendee)
            if (const QString email = attendee->value(u"email").toString(); !email.isEmpty())
                m_emailAddresses.append(email);
}

void NotifyAttendeesHandler::setBXAttendees(const QList<std::shared_ptr<BXAttendee>> &attendees)
{
    for (const auto &attendee : attendees)
        if (attendee && !attendee->email().isEmpty())
            m_emailAddresses.append(attendee->email());
}

QString NotifyAttendeesHandler::titleForChangeType(EventChangeType type)
{
    return KMLocalizedString(type == EventChangeType::Deleted ? QStringLiteral("Delete Event & Notify Attendees")
                                                              : QStringLiteral("Meeting Attendees"));
}

QString NotifyAttendeesHandler::questionForChangeType(EventChangeType type)
{
    switch (type) {
    case EventChangeType::New:
        return KMLocalizedString(QStringLiteral("Would you like to send attendees a meeting invite?"));
    case EventChangeType::Changed:
        return KMLocalizedString(QStringLiteral("Would you like to send a meeting update to the attendees?"));
    case EventChangeType::Deleted:
        // Leaves the switch for the cancellation text, which also serves a value outside the enum.
        break;
    }
    return KMLocalizedString(QStringLiteral("Notify attendees of meeting cancellation?"));
}

qint64 NotifyAttendeesHandler::askIfAttendeesShouldBeNotified() const
{
    km::AlertRequest request;
    request.style = km::AlertStyle::Informational;
    request.message = titleForChangeType(m_changeType);
    request.informativeText = questionForChangeType(m_changeType);
    request.buttons << KMLocalizedString(QStringLiteral("Send")) << KMLocalizedString(QStringLiteral("Don't Send"))
                    << KMLocalizedString(QStringLiteral("Cancel"));
    // Matched to the buttons by position; an empty sequence assigns no shortcut here.
    request.buttonKeys << QKeySequence() << QKeySequence(Qt::CTRL | Qt::Key_D) << QKeySequence();
    request.hasCancelButton = true;
    switch (km::runModalAlert(request)) {
    case kSendButton:
        return qint64(AttendeeHandlerResponse::Send);
    case kCancelButton:
        return qint64(AttendeeHandlerResponse::Cancel);
    case kDontSendButton:
    default:
        return qint64(AttendeeHandlerResponse::DontSend);
    }
}

void NotifyAttendeesHandler::registerAsEventMenusQuestion()
{
    NotifyAttendeesQuestion::setQuestion([](int changeType) {
        // An int outside 0 to 2, such as 7, is asked as a cancellation.
        const NotifyAttendeesHandler handler(eventChangeTypeFromRawValue(changeType).value_or(EventChangeType::Deleted));
        return int(handler.askIfAttendeesShouldBeNotified());
    });
}
