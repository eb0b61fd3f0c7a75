// A weather report: the current conditions, the forecast days and hours for one place, as one
// service answered at one moment, with display-ready texts. A report is built once, from a reply
// (initWithJSONInPlacemark) or from the cache file (unarchivedReport), and never changed after;
// copying it gives the same report.
//
// Where the members live:
//   NimbraWeatherData.cpp             fields, display choices, descriptions, the keyed form
//   NimbraWeatherDataConversions.cpp  raw reply values to texts and temperatures; shared formatters
//   NimbraWeatherDataReaders.cpp      the readers of the services' replies
//
// Keyed form (class "NimbraWeatherData"): "currentData", "forecastData", "hourlyData" (arrays of
// records), "placemark", "timeStamp", "timeZone". weatherAPI is not stored: a decoded report has 0.
//
// The readers of Weather Underground and Dark Sky keep the units those services answered in when
// they still ran (Dark Sky's wind, in miles per hour, is shown as km/h; Weather Underground's
// daily "pop" is multiplied by 100 again). Both services are shut down; their readers are tested
// against hand-made replies only.
#pragma once

#include "foundation/dates/Calendar.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/TimeZone.h"
#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "weather/NimbraJSON.h"
#include "weather/NimbraTemperature.h"
#include "weather/NimbraWeatherAPI.h"
#include "weather/NimbraWeatherCurrentData.h"
#include "weather/NimbraWeatherForecastDayData.h"
#include "weather/NimbraWeatherHourlyData.h"
#include "weather/Placemark.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

class NimbraWeatherData : public km::Codable, public std::enable_shared_from_this<NimbraWeatherData> {
public:
    static inline const QString kArchiveClassName = QStringLiteral("NimbraWeatherData");
    using ForecastDays = QList<std::shared_ptr<NimbraWeatherForecastDayData>>;
    using Hours = QList<std::shared_ptr<NimbraWeatherHourlyData>>;

    NimbraWeatherData() = default;

    // --- Making a report from a reply (NimbraWeatherDataReaders.cpp) ---
    // A report of the shared downloader's service for the placemark, stamped now, filled from the
    // reply (an undefined value for no reply). Always a report, however little the reply held.
    static std::shared_ptr<NimbraWeatherData> initWithJSONInPlacemark(const QJsonValue &json,
                                                                      const std::optional<Placemark> &placemark);
    // Dispatch to the service's reader, under a guard: a reply of an unexpected shape ends the
    // reading where it occurs ("Weather Exception in configuring JSON: ..." in the log). One report
    // at a time: the readers share the process-wide formatters.
    void configureFromJSON(const NimbraJSON &json);
    void configureJSON_wunderground(const NimbraJSON &json);
    void configureJSON_openweathermap(const NimbraJSON &json);
    void configureJSON_forecastio(const NimbraJSON &json);
    void configureJSON_darksky(const NimbraJSON &json);
    void configureForecastDaysAndHourly_openweathermap(const NimbraJSON &list);
    ForecastDays createOneDayDataForForecast(const NimbraJSON &forecastDays);
    Hours createOneDayDataForHourly(const NimbraJSON &hourlyForecast);
    ForecastDays createOneDayDataForDarkSkyForecast(const NimbraJSON &daily);
    Hours createOneDayDataForDarkSkyHourly(const NimbraJSON &hourly);

    // --- Fields ---
    qint32 weatherAPI() const { return m_weatherAPI; }
    void setWeatherAPI(qint32 api) { m_weatherAPI = api; }
    const std::shared_ptr<NimbraWeatherCurrentData> &currentData() const { return m_currentData; }
    void setCurrentData(std::shared_ptr<NimbraWeatherCurrentData> data) { m_currentData = std::move(data); }
    const ForecastDays &forecastData() const { return m_forecastData; }
    void setForecastData(ForecastDays days) { m_forecastData = std::move(days); }
    const Hours &hourlyData() const { return m_hourlyData; }
    void setHourlyData(Hours hours) { m_hourlyData = std::move(hours); }
    const std::optional<Placemark> &placeMark() const { return m_placeMark; }
    void setPlaceMark(const std::optional<Placemark> &placemark) { m_placeMark = placemark; }
    const std::optional<km::Date> &timeStamp() const { return m_timeStamp; }
    void setTimeStamp(const std::optional<km::Date> &t) { m_timeStamp = t; }
    const std::optional<km::TimeZone> &timeZone() const { return m_timeZone; }
    // Stores the zone, then gives it to the shared hourly, weekday, am/pm and 24-hour formatters
    // and the shared calendar, in that order (no zone: the default zone).
    void setTimeZone(const std::optional<km::TimeZone> &zone);
    // The display name of the placemark, on every call.
    QString placeName() const;

    // --- Display ---
    // Celsius when "KMWeatherDisplayOverride" is 2; Fahrenheit for any other value but 0; with 0
    // the locale's measurement system. Read on every call.
    bool usesMetric() const;
    QString temperatureText() const { return usesMetric() ? QStringLiteral("C") : QStringLiteral("F"); }
    double temperatureFromNimbraTemperature(const NimbraTemperature &t) const
    {
        return usesMetric() ? t.celsius : t.fahrenheit;
    }
    // The same report: it is not changed after it is built.
    std::shared_ptr<NimbraWeatherData> copy() { return shared_from_this(); }
    QString description() const;

    // --- Conversions of raw reply values (NimbraWeatherDataConversions.cpp); none throws ---
    QString createConditionStringFromObject(const NimbraJSON &v) const;
    QString createPopStringFromObject(const NimbraJSON &v) const;
    QString createHumidityStringFromObject(const NimbraJSON &v) const;
    QString createUVStringFromObject(const NimbraJSON &v) const;
    QString createPressureStringFromObject(const NimbraJSON &v) const;
    QString createWindBearingStringFromObject(const NimbraJSON &v) const;
    QString createWindSpeedStringFromObject(const NimbraJSON &v) const;
    QString createSunStringFromObject(const NimbraJSON &v) const;
    QString createSunStringFromObject_openweathermap(const NimbraJSON &v) const;
    QString createAmountOfRainFromObject_openweathermap(const NimbraJSON &v) const;
    NimbraTemperature createTemperatureFromObject_openweathermap(const NimbraJSON &v) const;
    NimbraTemperature createNimbraTemperatureFromObjectForKey_FForKey_C(const NimbraJSON &dictionary,
                                                                        const QString &keyF, const QString &keyC) const;
    NimbraTemperature createNimbraTemperatureFromObjectForKey_F(const NimbraJSON &dictionary, const QString &keyF) const;

    // The moment the number's value, as a signed 32-bit integer, lies in seconds after 1970.
    static km::Date sunSecToDate(const NimbraJSON &seconds);
    // Kelvin read as a 32-bit float.
    static double tempToCelcius(const NimbraJSON &kelvin);
    static double tempToFahrenheit(const NimbraJSON &kelvin);

    // The glyph of a condition or icon word (first matching rule; "I" when none matches).
    static QString iconForCondition(const QString &word);
    // Each glyph's English names, first and last.
    static const QHash<QString, QStringList> &iconReadableDictionary();
    // "North", "NEast", "East", "SEast", "South", "SWest", "West", "NWest".
    static const QStringList &windDirectionsArray();
    // A short English name for a Dark Sky day's summary ("Mostly Cloudy", "Light Rain Showers"),
    // only when the shared downloader's language code is "en".
    static QString shortenSummaryWithIcon(const QString &summary, const QString &glyph);
    static QString windDirectionDegreeToString(qint32 degrees);

    // The process-wide formatters and calendar of the readers, made once. Their zones are those of
    // the report configured last; use them only while configuring a report.
    static const KMDateFormatter &ampmDateFormatter();
    static const KMDateFormatter &hourlyDateFormatter();
    static const KMDateFormatter &weekdayDateFormatter();
    static const KMDateFormatter &openweathermapDateFormatter();
    static const KMDateFormatter &twentyFourHoursDateFormatter();
    static km::Calendar openweathermapCalendar();
    // Makes the formatters again at next use, in the locale of that moment (tests).
    static void resetSharedFormattersForTesting();

    // --- Keyed form ---
    // The classes a stored report may hold: the five record classes, the placemark, zones, dates,
    // texts, data blocks and arrays.
    static QStringList archiveClasses();
    static void registerCoding();
    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static std::shared_ptr<NimbraWeatherData> initWithCoder(km::KeyedUnarchiver &coder);
    QByteArray archivedData(km::Error *error = nullptr) const;
    // The report of a cache file's bytes; null and *error for a damaged or foreign archive.
    static std::shared_ptr<NimbraWeatherData> unarchivedReport(const QByteArray &data, km::Error *error = nullptr);

private:
    // Zone of the shared formatters for a report: its own zone, else the default zone.
    static void applyZoneToSharedFormatters(const std::optional<km::TimeZone> &zone);
    QString weekdayText(const std::optional<km::Date> &date) const;

    qint32 m_weatherAPI = 0;
    std::shared_ptr<NimbraWeatherCurrentData> m_currentData;
    ForecastDays m_forecastData;
    Hours m_hourlyData;
    std::optional<Placemark> m_placeMark;
    std::optional<km::Date> m_timeStamp;
    std::optional<km::TimeZone> m_timeZone;
};
