/*
 * Asks whether attendees should be told of a change and returns one of the class's three answer
 * codes. A function installed through setQuestion answers instead of the built-in alert and is the
 * only one to receive changeType.
 */
#include "calendarviews/NotifyAttendeesQuestion.h"

#include "foundation/NSAlertBlocks.h"
#include "platform/base/KMLocalizedString.h"

namespace {
std::function<int(int)> &replacement()
{
    // Built on first use, so a question can be installed even during static initialisation.
    static std::function<int(int)> question;
    return question;
}
} // namespace

void NotifyAttendeesQuestion::setQuestion(std::function<int(int)> question) { replacement() = std::move(question); }

int NotifyAttendeesQuestion::askIfAttendeesShouldBeNotified(int changeType)
{
    if (replacement())
        return replacement()(changeType);
    km::AlertRequest request;
    request.style = km::AlertStyle::Warning;
    request.message = KMLocalizedString(QStringLiteral("Delete Event & Notify Attendees"));
    request.informativeText = KMLocalizedString(QStringLiteral("Notify attendees of meeting cancellation?"));
    request.buttons << KMLocalizedString(QStringLiteral("Send")) << KMLocalizedString(QStringLiteral("Don't Send"))
                    << KMLocalizedString(QStringLiteral("Cancel"));
    request.hasCancelButton = true;
    // The cases are button positions, so they must follow the order above; every other result
    // counts as cancel.
    switch (km::runModalAlert(request)) {
    case 0:
        return kSend;
    case 1:
        return kDontSend;
    default:
        return kCancel;
    }
}
