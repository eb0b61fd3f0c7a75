// The shared weather report as the focus list reads it, registered by the weather service
// (km::store::ServiceSlot<IFocusWeather>); unregistered, there is no weather row.
#pragma once

class IFocusWeather {
public:
    virtual ~IFocusWeather() = default;
    virtual bool usable() const = 0;
    virtual bool isReportFresh() const = 0;
    // Days in the latest report's forecast, the current day first.
    virtual int forecastDayCount() const = 0;
};
