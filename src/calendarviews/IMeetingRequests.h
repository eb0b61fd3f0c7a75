// Meeting mail of changed and deleted events, which the invitations subsystem registers. Without
// one nothing can be sent.
#pragma once

#include "store/AlmanderID.h"
#include "store/ServiceSlot.h"

#include <QList>

class IMeetingRequests : public km::store::ServiceSlot<IMeetingRequests> {
public:
    static constexpr int kCancelRequest = 1;
    static constexpr int kUpdateRequest = 2;

    virtual ~IMeetingRequests() = default;
    // A default mail account exists and can send.
    virtual bool canSendMeetingRequest() = 0;
    // Mails the events as an iTIP message of the type (1 CANCEL, 2 REQUEST).
    virtual void sendMeetingRequestForType(const QList<AlmanderID> &events, int type) = 0;

    static bool canSend()
    {
        IMeetingRequests *r = registered();
        return r && r->canSendMeetingRequest();
    }
};
