// The weather of one day as three styled texts (conditions, high and low, icon) and an alert
// flag, for a caller that lays them out itself. Main thread.
#pragma once

#include "weather/WeatherRichText.h"

#include <functional>
#include <memory>
#include <optional>

class NimbraWeatherData;

class WeatherGenerator {
public:
    // Each text is absent (nullopt) where the day has none.
    using Completion = std::function<void(std::optional<WeatherRichText> conditions, std::optional<WeatherRichText> highLow,
                                          std::optional<WeatherRichText> icon, bool alert)>;

    bool compact = false;
    // Kept for the caller's layout; the texts do not carry it.
    unsigned textAlignment = 0;
    // Not 0: the main point size.
    qint64 fontBaseSize = 0;

    double mainPointSize() const;
    double detailPointSize() const;

    // Calls completion once, before returning.
    void setReportForReferenceTime(const std::shared_ptr<NimbraWeatherData> &report, double referenceTime,
                                   const Completion &completion) const;
};
