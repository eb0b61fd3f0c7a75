// The shared weather report as the focus list reads it, registered by the weather service
// (km::store::ServiceSlot<IFocusWeather>); unregistered, there is no weather row.
#pragma once

#include <memory>

#include <QWidget>

class IFocusWeather {
public:
    virtual ~IFocusWeather() = default;
    virtual bool usable() const = 0;
    virtual bool isReportFresh() const = 0;
    // Days in the latest report's forecast, the current day first.
    virtual int forecastDayCount() const = 0;
    // The weather detail popover's content for the day `index` days from today; null when the
    // latest report cannot fill it.
    virtual std::unique_ptr<QWidget> viewControllerAtDayFromNow(unsigned /*index*/) const { return nullptr; }
};
