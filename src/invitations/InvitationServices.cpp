/*
 * Connects the invitation code to the interfaces through which other parts of the program reach
 * it. Small adapters forward each call to KMMeetingRequest, KMMapUtilities or TravelAssistHelper,
 * and registerServices puts them into their slots. It also registers the maker of the "Attendees"
 * pane and the entity class of the account mail code.
 */
#include "invitations/InvitationServices.h"

#include "calendarviews/IMeetingRequests.h"
#include "editors/SubEditorFactory.h"
#include "invitations/AttendeeChooserController.h"
#include "invitations/KMMapUtilities.h"
#include "invitations/KMMeetingRequest.h"
#include "invitations/KMSyncAccountMail.h"
#include "invitations/TravelAssistHelper.h"
#include "model/ILocationProperties.h"
#include "model/ITravelAssist.h"
#include "model/IMeetingRequester.h"
#include "model/KMCalEvent.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

namespace {

// One object serves two interfaces, so both slots share the same behaviour.
class MeetingRequestService final : public IMeetingRequests, public km::model::IMeetingRequester {
public:
    bool canSendMeetingRequest() override { return KMMeetingRequest::canSendMeetingRequest(); }

    void sendMeetingRequestForType(const QList<AlmanderID> &ids, int type) override
    {
        // The block fills this list by reference, so it has to run before the fetch returns. Ids
        // that lead to no KMCalEvent are left out, and if none remains no request is made.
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
        // The events are already at hand here, so there is no lookup, and an empty list is passed
        // on as it is.
        auto request = KMMeetingRequest::meetingRequester();
        request->setEvents(events);
        return request->icsStringForType(quint32(type));
    }
};

class LocationPropertiesService final : public ILocationProperties {
public:
    QVariantMap locationProperties(const QString &text) override { return KMMapUtilities::locationProperties(text); }
};

// A travel zone applies only when the travel event or calendar names one.
class TravelAssistService final : public km::model::ITravelAssist {
public:
    void applyTravelAssist(const std::optional<km::TimeZone> &calendarZone, double start, double end,
                           KMCalCalendarStore *store, const Completion &completion) override
    {
        TravelAssistHelper::applyTravelAssistWithCalendarTimeZone(
            calendarZone, start, end, store,
            [&](bool found, const std::optional<km::TimeZone> &startZone, const std::optional<km::TimeZone> &endZone) {
                // Success needs a hit and both zones. If only the start zone is known, the
                // completion gets false, that zone and a default TimeZone for the end. The block
                // refers to the completion by reference, so it must run before this method
                // returns.
                if (completion)
                    completion(found && startZone && endZone, startZone.value_or(km::TimeZone()), endZone.value_or(km::TimeZone()));
            });
    }
};

} // namespace

void InvitationServices::registerServices()
{
    // Static, because the slots are given plain addresses and the objects must outlive this call.
    // Calling it again registers the same objects.
    static MeetingRequestService service;
    static LocationPropertiesService locations;
    static TravelAssistService travel;
    ILocationProperties::setRegistered(&locations);
    km::model::ITravelAssist::setRegistered(&travel);
    // Each call of the maker builds a new controller without a parent, owned by the returned
    // unique_ptr.
    SubEditorFactory::registerMaker(QStringLiteral("Attendees"), [] { return std::make_unique<AttendeeChooserController>(); });
    KMSyncAccountMail::registerEntityClass();
    IMeetingRequests::setRegistered(&service);
    km::model::IMeetingRequester::setRegistered(&service);
}
