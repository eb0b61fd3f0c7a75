// The invitations layer's start-up registrations: the mail account's entity class and the meeting
// requests behind the event menus' and the event export's slots.
#pragma once

namespace InvitationServices {
void registerServices();
}
