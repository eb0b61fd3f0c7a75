// One forecast day of a report.
//
// Keyed form: the common fields, then "forecastHighTemp", "forecastLowTemp" (temperature blocks),
// "text" and "textMetric".
#pragma once

#include "weather/NimbraTemperature.h"
#include "weather/NimbraWeatherOneDayData.h"

// A plain holder of values: the setters store what they get without checks. The Celsius and
// Fahrenheit texts are both made on demand from the one stored temperature, so there is no second
// copy to update.
class NimbraWeatherForecastDayData : public NimbraWeatherOneDayData {
public:
    // Hides the base constant of the same name. archiveClassName() has to be overridden as well,
    // since the inherited version would report the base class's name.
    static inline const QString kArchiveClassName = QStringLiteral("NimbraWeatherForecastDayData");

    const NimbraTemperature &highTemperature() const { return m_highTemperature; }
    void setHighTemperature(const NimbraTemperature &t) { m_highTemperature = t; }
    const NimbraTemperature &lowTemperature() const { return m_lowTemperature; }
    void setLowTemperature(const NimbraTemperature &t) { m_lowTemperature = t; }
    // The day's forecast text in metric and in imperial units.
    const QString &textMetric() const { return m_textMetric; }
    void setTextMetric(const QString &v) { m_textMetric = v; }
    const QString &text() const { return m_text; }
    void setText(const QString &v) { m_text = v; }

    QString highTempStri_Celsius() const { return m_highTemperature.celsiusText(); }
    QString lowTempStri_Celsius() const { return m_lowTemperature.celsiusText(); }
    QString highTempStri_Fahrenheit() const { return m_highTemperature.fahrenheitText(); }
    QString lowTempStri_Fahrenheit() const { return m_lowTemperature.fahrenheitText(); }

    QString description() const override;
    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    // Static, so it hides the base function instead of overriding it: the class named in the call
    // decides which kind of record is built.
    static std::shared_ptr<NimbraWeatherForecastDayData> initWithCoder(km::KeyedUnarchiver &coder);

private:
    NimbraTemperature m_highTemperature;
    NimbraTemperature m_lowTemperature;
    // Set separately from m_text; changing one leaves the other as it was.
    QString m_textMetric;
    QString m_text;
};
