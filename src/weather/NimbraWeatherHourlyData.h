// One forecast hour of a report.
//
// Keyed form: the common fields, then "localizedTime", "hourlyDate" and "hourlyTemp" (a
// temperature block).
#pragma once

#include "platform/base/Date.h"
#include "weather/NimbraTemperature.h"
#include "weather/NimbraWeatherOneDayData.h"

#include <optional>

class NimbraWeatherHourlyData : public NimbraWeatherOneDayData {
public:
    static inline const QString kArchiveClassName = QStringLiteral("NimbraWeatherHourlyData");

    // The hour as a short time in the user's locale.
    const QString &localizedTime() const { return m_localizedTime; }
    void setLocalizedTime(const QString &v) { m_localizedTime = v; }
    // The start of the hour.
    const std::optional<km::Date> &date() const { return m_date; }
    void setDate(const std::optional<km::Date> &d) { m_date = d; }
    const NimbraTemperature &currentTemperature() const { return m_currentTemperature; }
    void setCurrentTemperature(const NimbraTemperature &t) { m_currentTemperature = t; }

    QString currentTempStri_Celsius() const { return m_currentTemperature.celsiusText(); }
    QString currentTempStri_Fahrenheit() const { return m_currentTemperature.fahrenheitText(); }

    QString description() const override;
    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static std::shared_ptr<NimbraWeatherHourlyData> initWithCoder(km::KeyedUnarchiver &coder);

private:
    QString m_localizedTime;
    std::optional<km::Date> m_date;
    NimbraTemperature m_currentTemperature;
};
