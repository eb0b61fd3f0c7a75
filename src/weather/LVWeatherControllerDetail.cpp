// LVWeatherController: the maker of the detail popover's controller.
#include "weather/LVWeatherController.h"
#include "weather/LVWeatherDetailController.h"
#include "weather/NimbraWeatherData.h"

// Builds the popover's controller from one snapshot of the latest report. The day index goes in
// before the report, because setData looks at the selected day at once when deciding what to
// queue.
std::unique_ptr<LVWeatherDetailController> LVWeatherController::viewControllerAtDayFromNow(unsigned index) const
{
    const std::shared_ptr<NimbraWeatherData> report = latestReport();
    if (!report || !report->currentData() || report->forecastData().isEmpty())
        return nullptr;
    auto controller = std::make_unique<LVWeatherDetailController>();
    controller->setSelectDayIndex(index);
    controller->setData(report);
    controller->setFahrenheit(!report->usesMetric());
    return controller;
}
