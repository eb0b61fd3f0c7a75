// What the event editor's save asks of the invitations: whether meeting mail can be sent, the
// question whether to tell the attendees (9000 send, 9001 cancel, 9002 don't send) and the mail
// itself. Registered with the item editors at start-up; without one nothing is asked or mailed.
#pragma once

#include "store/AlmanderID.h"
#include "store/ServiceSlot.h"

class IEventEditorMeetings : public km::store::ServiceSlot<IEventEditorMeetings> {
public:
    static constexpr int kSend = 9000;
    static constexpr int kCancel = 9001;
    static constexpr int kDontSend = 9002;
    static constexpr int kInvitation = 0;
    static constexpr int kUpdate = 2;

    virtual ~IEventEditorMeetings() = default;
    virtual bool canSendMeetingRequest() = 0;
    virtual int askIfAttendeesShouldBeNotified(int changeType) = 0;
    // Mails the event's meeting request of the type (0 invitation, 2 update).
    virtual void sendMeetingRequestForType(const AlmanderID &event, int type) = 0;
};
