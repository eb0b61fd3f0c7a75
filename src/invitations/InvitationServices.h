// The invitations layer's start-up registrations: the mail account's entity class, the meeting
// requests behind the event menus' and the event export's slots, the location texts' splitter,
// the travel zones of new events and the editor's attendee pane.
#pragma once

namespace InvitationServices {
void registerServices();
}
