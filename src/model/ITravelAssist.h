// Header-only: travel assist as new events ask it (the places layer registers it). It decides
// whether an event made in a calendar of one zone should keep the zones of the user's travel; until
// one is registered it does not apply.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "store/ServiceSlot.h"

#include <functional>
#include <optional>

class KMCalCalendarStore;

namespace km::model {

class ITravelAssist : public km::store::ServiceSlot<ITravelAssist> {
public:
    // Called before the call returns: whether travel assist applies, and the start and end zones.
    using Completion = std::function<void(bool applies, const km::TimeZone &startZone, const km::TimeZone &endZone)>;
    virtual ~ITravelAssist() = default;
    virtual void applyTravelAssist(const std::optional<km::TimeZone> &calendarZone, double start, double end,
                                   KMCalCalendarStore *store, const Completion &completion) = 0;
};

} // namespace km::model
