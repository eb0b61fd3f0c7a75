// The current conditions of a report.
//
// Keyed form: the common fields, then "UV", "pressure" (the display text), "pressureTrend",
// "sunrise", "sunset", "alert" and "currentTemp" (a temperature block). pressureRaw and
// pressure_mercuryInch are not stored.
#pragma once

#include "weather/NimbraTemperature.h"
#include "weather/NimbraWeatherOneDayData.h"

class NimbraWeatherCurrentData : public NimbraWeatherOneDayData {
public:
    static inline const QString kArchiveClassName = QStringLiteral("NimbraWeatherCurrentData");

    const QString &UV() const { return m_UV; }
    void setUV(const QString &v) { m_UV = v; }
    // The pressure in hectopascals as a number text; setting it sets the two display texts.
    const QString &pressureRaw() const { return m_pressureRaw; }
    void setPressureRaw(const QString &text);
    // "1013 hPa" / "30 Hg"; "-- hPa" / "-- Hg" for an empty raw text.
    const QString &pressure() const { return m_pressure; }
    const QString &pressure_mercuryInch() const { return m_pressureMercuryInch; }
    const QString &pressureTrend() const { return m_pressureTrend; }
    void setPressureTrend(const QString &v) { m_pressureTrend = v; }
    const NimbraTemperature &currentTemperature() const { return m_currentTemperature; }
    void setCurrentTemperature(const NimbraTemperature &t) { m_currentTemperature = t; }
    const QString &alert() const { return m_alert; }
    void setAlert(const QString &v) { m_alert = v; }
    const QString &sunRise() const { return m_sunRise; }
    void setSunRise(const QString &v) { m_sunRise = v; }
    const QString &sunSet() const { return m_sunSet; }
    void setSunSet(const QString &v) { m_sunSet = v; }

    QString currentTempStri_Celsius() const { return m_currentTemperature.celsiusText(); }
    QString currentTempStri_Fahrenheit() const { return m_currentTemperature.fahrenheitText(); }

    QString description() const override;
    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static std::shared_ptr<NimbraWeatherCurrentData> initWithCoder(km::KeyedUnarchiver &coder);

private:
    QString m_UV;
    QString m_pressureRaw;
    QString m_pressure;
    QString m_pressureMercuryInch;
    QString m_pressureTrend;
    NimbraTemperature m_currentTemperature;
    QString m_alert;
    QString m_sunRise;
    QString m_sunSet;
};
