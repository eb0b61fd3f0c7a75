// EKParticipant(EmailAddress): the mail address of an organizer or attendee.
#pragma once

#include "platform/syscalendar/EKParticipant.h"

#include <QString>

namespace km::eventkit {

// The part of the participant's URL after its scheme ("ann@example.org" of "mailto:ann@example.org");
// for a URL that is no mail address (the text begins or ends with "/") the participant's own
// emailAddress.
QString almanderParticipantEmailAddress(const km::syscal::EKParticipant &participant);

} // namespace km::eventkit
