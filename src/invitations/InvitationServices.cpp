#include "invitations/InvitationServices.h"

#include "calendarviews/IMeetingRequests.h"
#include "invitations/KMMeetingRequest.h"
#include "invitations/KMSyncAccountMail.h"
#include "model/IMeetingRequester.h"
#include "model/KMCalEvent.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

namespace {

class MeetingRequestService final : public IMeetingRequests, public km::model::IMeetingRequester {
public:
    bool canSendMeetingRequest() override { return KMMeetingRequest::canSendMeetingRequest(); }

    void sendMeetingRequestForType(const QList<AlmanderID> &ids, int type) override
    {
        km::ostore::ObjectList events;
        for (const AlmanderID &id : ids)
            KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
                KMCalCalendarStore::defaultCalendarStore(), id,
                [&](km::ostore::ManagedObject *object, KMCalCalendarStore *) {
                    if (auto *event = dynamic_cast<KMCalEvent *>(object))
                        events.append(km::ostore::ObjectRef<>(event));
                });
        if (events.isEmpty())
            return;
        auto request = KMMeetingRequest::meetingRequester();
        request->setEvents(events);
        request->sendMeetingRequestForType(quint32(type));
    }

    QString icsStringForEvents(const km::ostore::ObjectList &events, int type) override
    {
        auto request = KMMeetingRequest::meetingRequester();
        request->setEvents(events);
        return request->icsStringForType(quint32(type));
    }
};

} // namespace

void InvitationServices::registerServices()
{
    static MeetingRequestService service;
    KMSyncAccountMail::registerEntityClass();
    IMeetingRequests::setRegistered(&service);
    km::model::IMeetingRequester::setRegistered(&service);
}
