// What the focus list asks of the weather service besides the report's facts (IFocusWeather):
// fetching a fresh report and the refresh timer while a list is on screen. Registered by the
// weather service (km::store::ServiceSlot<IFocusWeatherReports>); unregistered, nothing is fetched.
#pragma once

#include <functional>

class IFocusWeatherReports {
public:
    virtual ~IFocusWeatherReports() = default;
    // At most one of the two runs, on the main thread: onSuccess later with a fresh, complete report
    // (a new download is announced by "WeatherReadyForViewingNotification" instead), onError later
    // or at once when there is no place; neither for a fresh report without forecast days or a
    // second request while a download runs.
    virtual void fetchReport(std::function<void()> onSuccess, std::function<void()> onError) = 0;
    virtual void startRefreshTimer() = 0;
    virtual void stopRefreshTimer() = 0;
};
