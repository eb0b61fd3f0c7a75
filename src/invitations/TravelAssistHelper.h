// The zone a new event takes while the user travels: when its calendar has no zone of its own,
// the end zone of the travel event covering the event's start, else the travel calendar's zone
// when a travel event covers the present moment. Runs on the store's thread.
#pragma once

#include "foundation/dates/TimeZone.h"

#include <functional>
#include <optional>

class KMCalCalendarStore;

class TravelAssistHelper {
public:
    // Called once, before the call returns: whether a travel zone applies, and the start and end
    // zones (absent when none applies, or when the travel event or calendar holds none).
    using CompletionBlock =
        std::function<void(bool found, const std::optional<km::TimeZone> &startZone, const std::optional<km::TimeZone> &endZone)>;
    // Times are seconds since the reference date; the end time is not used.
    static void applyTravelAssistWithCalendarTimeZone(const std::optional<km::TimeZone> &calendarZone, double startTime,
                                                      double endTime, KMCalCalendarStore *store,
                                                      const CompletionBlock &completionBlock);
};
