// The weather controller as the rest of the program sees it: the focus list's report facts and
// fetches (IFocusWeather, IFocusWeatherReports, header-only interfaces of the focus area), the
// application's first touch (km::app::IWeatherService), and the settings that send the
// controller back to settingsChanged ("KMWeatherPlacemark", "KMCalendarWeatherShowing").
#pragma once

#include "app/AppServices.h"
#include "focus/IFocusWeather.h"
#include "focus/IFocusWeatherReports.h"

#include <memory>

class WeatherServices : public IFocusWeather, public IFocusWeatherReports, public km::app::IWeatherService {
public:
    // Registers the shared services (start-up, main thread; again: nothing).
    static void registerShared();
    // Unregisters them (tests).
    static void unregisterShared();

    bool usable() const override;
    bool isReportFresh() const override;
    int forecastDayCount() const override;
    std::unique_ptr<QWidget> viewControllerAtDayFromNow(unsigned index) const override;
    void fetchReport(std::function<void()> onSuccess, std::function<void()> onError) override;
    void startRefreshTimer() override;
    void stopRefreshTimer() override;
    void sharedWeather() override;
};
