// What the focus list asks of the weather service besides the report's facts (IFocusWeather):
// fetching a fresh report and the refresh timer while a list is on screen. Registered by the
// weather service (km::store::ServiceSlot<IFocusWeatherReports>); unregistered, nothing is fetched.
#pragma once

#include <functional>

class IFocusWeatherReports {
public:
    virtual ~IFocusWeatherReports() = default;
    // Exactly one of the two runs later, on the main thread.
    virtual void fetchReport(std::function<void()> onSuccess, std::function<void()> onError) = 0;
    virtual void startRefreshTimer() = 0;
    virtual void stopRefreshTimer() = 0;
};
