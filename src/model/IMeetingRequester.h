// Header-only: the iCalendar text of events as the invitations layer writes it (registered at
// start-up; tests register fakes). Until one is registered there is no text.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "store/ServiceSlot.h"

#include <QString>

namespace km::model {

class IMeetingRequester : public km::store::ServiceSlot<IMeetingRequester> {
public:
    // Method 3: a PUBLISH calendar.
    static constexpr int kPublish = 3;
    virtual ~IMeetingRequester() = default;
    // Empty when the events cannot be written.
    virtual QString icsStringForEvents(const km::ostore::ObjectList &events, int type) = 0;
};

} // namespace km::model
