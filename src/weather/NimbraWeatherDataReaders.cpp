// NimbraWeatherData: the readers of the services' replies. Each maps the service's key paths onto
// the records through the conversions; a value of an unexpected kind throws NimbraJSONException,
// which ends the reading at that step (configureFromJSON catches it).
#include "weather/NimbraWeatherData.h"

#include "foundation/dates/DateState.h"
#include "platform/base/Log.h"
#include "weather/NimbraTimeZoneAbbreviations.h"
#include "weather/NimbraWeatherDataShared_p.h"
#include "weather/NimbraWeatherDownLoader.h"
#include "weather/NSStringNimbraSubstring.h"

#include <syslog.h>

namespace {

// Dark Sky keeps its first 24 hours and 7 days, Weather Underground its first 25 hours, and
// OpenWeatherMap its first 13 three-hour entries as hours. Weather Underground's days are all
// kept, up to a month (outside input).
constexpr int kDarkSkyHours = 24;
constexpr int kDarkSkyDays = 7;
constexpr int kWundergroundHours = 25;
constexpr int kWundergroundDays = 31;
constexpr int kOpenWeatherMapHours = 13;

// The moment that lies the number's whole seconds after 1970.
km::Date momentOf(const NimbraJSON &seconds)
{
    return km::Date::fromUnixTime(double(seconds.longLongValue()));
}

// A condition or icon word; anything but a text is no word.
QString wordOf(const NimbraJSON &v)
{
    return v.isString() ? v.string() : QString();
}

// Lets an hour or report without a date produce a null string instead of dereferencing an empty
// optional.
QString formatted(const KMDateFormatter &formatter, const std::optional<km::Date> &date)
{
    return date ? formatter.stringFromDate(*date) : QString();
}

} // namespace

// Service, place and time stamp must be set before configureFromJSON, which picks the reader by
// the service and uses the other two. The caller gets a report even when the reading fails; it
// then holds what was read up to that point.
std::shared_ptr<NimbraWeatherData> NimbraWeatherData::initWithJSONInPlacemark(const QJsonValue &json,
                                                                              const std::optional<Placemark> &placemark)
{
    auto report = std::make_shared<NimbraWeatherData>();
    const std::shared_ptr<NimbraWeatherDownLoader> downloader = NimbraWeatherDownLoader::sharedDownloader();
    report->m_weatherAPI = downloader ? downloader->weatherAPI() : 0;
    report->m_placeMark = placemark;
    report->m_timeStamp = km::Date::now();
    report->configureFromJSON(NimbraJSON(json));
    return report;
}

void NimbraWeatherData::configureFromJSON(const NimbraJSON &json)
{
    // One report at a time: the formatters below are shared, and each report sets their zone.
    std::lock_guard lock(nimbra::detail::configureMutex());
    // A report whose place has no zone is read in the default zone, not the last report's.
    applyZoneToSharedFormatters(std::nullopt);
    // An exception ends the reading but not the report. Each reader stores its current record
    // before filling it, so the fields set before the failure remain, while a list whose builder
    // threw is not assigned.
    try {
        switch (m_weatherAPI) {
        case NimbraWeatherAPIWunderground:
            configureJSON_wunderground(json);
            break;
        case NimbraWeatherAPIOpenweathermap:
            // This zone must be in place before the reader runs, because the reader formats the
            // weekday and sun times at once. Without one, the default zone applied above stays in
            // force.
            if (m_placeMark && m_placeMark->timeZone)
                setTimeZone(m_placeMark->timeZone);
            configureJSON_openweathermap(json);
            break;
        case NimbraWeatherAPIForecastIO:
            configureJSON_forecastio(json);
            break;
        case NimbraWeatherAPIDarkSky:
            configureJSON_darksky(json);
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        KM_LOG_ERROR(QStringLiteral("Weather Exception in configuring JSON: %1").arg(QString::fromStdString(e.what())));
    }
}

// Uses the zone applied at the time of the call, so the readers call it only after the report's
// zone is settled.
QString NimbraWeatherData::weekdayText(const std::optional<km::Date> &date) const
{
    return formatted(weekdayDateFormatter(), date);
}

// --- Dark Sky ---

void NimbraWeatherData::configureJSON_darksky(const NimbraJSON &json)
{
    auto current = std::make_shared<NimbraWeatherCurrentData>();
    // Stored before the first value is read, so that a later exception still leaves a partly
    // filled record.
    m_currentData = current;
    const auto currently = [&](const char *key) { return json["currently"][key]; };
    current->setPrecipitationRaw(currently("precipIntensity").stringValue());
    current->setPrecipitationProbability(createPopStringFromObject(currently("precipProbability")));
    // Has to precede every weekday and clock time below, including those in the two lists, or they
    // would come out in the default zone. A report without a place passes no zone.
    setTimeZone(m_placeMark ? m_placeMark->timeZone : std::nullopt);
    // The weekday comes from the moment the report was made, not from a time in the reply.
    current->setDayOfWeek(weekdayText(m_timeStamp));
    current->setCondition(createConditionStringFromObject(currently("summary")));
    current->setIcon(iconForCondition(wordOf(currently("icon"))));
    current->setCurrentTemperature(createNimbraTemperatureFromObjectForKey_F(json["currently"], QStringLiteral("temperature")));
    current->setHumidity(createHumidityStringFromObject(currently("humidity")));
    current->setWindSpeed(createWindSpeedStringFromObject(currently("windSpeed")));
    current->setWindDirection(createWindBearingStringFromObject(currently("windBearing")));
    current->setPressureTrend(QStringLiteral(""));
    current->setUV(createUVStringFromObject(currently("uvIndex")));
    current->setPressureRaw(createPressureStringFromObject(currently("pressure")));
    // Sunrise and sunset are taken from the first daily entry, not from "currently", and are shown
    // in the zone set above.
    const NimbraJSON firstDay = json["daily"]["data"].at(0);
    current->setSunSet(ampmDateFormatter().stringFromDate(momentOf(firstDay["sunsetTime"])));
    current->setSunRise(ampmDateFormatter().stringFromDate(momentOf(firstDay["sunriseTime"])));

    // The builders return complete lists, so an exception in one leaves its member unassigned
    // rather than half filled. The hours come first, so a failure in the days does not lose them.
    m_hourlyData = createOneDayDataForDarkSkyHourly(json["hourly"]);
    m_forecastData = createOneDayDataForDarkSkyForecast(json["daily"]);
}

// Expects the report's zone to be applied already, since the clock times and weekdays are made
// here.
NimbraWeatherData::Hours NimbraWeatherData::createOneDayDataForDarkSkyHourly(const NimbraJSON &hourly)
{
    Hours hours;
    for (const NimbraJSON &e : hourly["data"].elements()) {
        // Checked before the entry is read, so a value of an unexpected kind beyond the limit
        // cannot throw and cost the whole list.
        if (hours.size() >= kDarkSkyHours)
            break;
        auto hour = std::make_shared<NimbraWeatherHourlyData>();
        const km::Date date = momentOf(e["time"]);
        hour->setDate(date);
        hour->setLocalizedTime(ampmDateFormatter().stringFromDate(date));
        hour->setDayOfWeek(weekdayDateFormatter().stringFromDate(date));
        hour->setCondition(createConditionStringFromObject(e["summary"]));
        hour->setIcon(iconForCondition(wordOf(e["icon"])));
        hour->setCurrentTemperature(createNimbraTemperatureFromObjectForKey_F(e, QStringLiteral("temperature")));
        hour->setPrecipitationRaw(e["precipIntensity"].stringValue());
        hour->setPrecipitationProbability(createPopStringFromObject(e["precipProbability"]));
        // The fraction is scaled here directly, so 0.81 gives "81%". This path does not go through
        // createHumidityStringFromObject and so lacks its "--%" placeholder.
        const float humidity = e["humidity"].floatValue() * 100;
        hour->setHumidity(nimbra_format("%0.f%%", humidity));
        hour->setWindSpeed(createWindSpeedStringFromObject(e["windSpeed"]));
        hour->setWindDirection(createWindBearingStringFromObject(e["windBearing"]));
        hours.append(hour);
    }
    return hours;
}

// Builds up to seven days. Within an entry the order of the setters matters, because the condition
// and the text are made from fields set just before.
NimbraWeatherData::ForecastDays NimbraWeatherData::createOneDayDataForDarkSkyForecast(const NimbraJSON &daily)
{
    ForecastDays days;
    for (const NimbraJSON &e : daily["data"].elements()) {
        if (days.size() >= kDarkSkyDays)
            break;
        auto day = std::make_shared<NimbraWeatherForecastDayData>();
        day->setDayOfWeek(weekdayDateFormatter().stringFromDate(momentOf(e["time"])));
        day->setIcon(iconForCondition(wordOf(e["icon"])));
        // Reads back the icon, so setIcon must come first. The glyph selects the short name that
        // may replace the summary; a missing summary gives "--".
        day->setCondition(shortenSummaryWithIcon(wordOf(e["summary"]), day->icon()));
        // Joins the weekday set above with the full summary, as in "Mon - Light rain", while the
        // condition holds the shortened form. The same text then serves both unit systems.
        const QString text = day->dayOfWeek() + QStringLiteral(" - ") + createConditionStringFromObject(e["summary"]);
        day->setText(text);
        day->setTextMetric(text);
        // The entry is read as Fahrenheit only, and the conversion derives Celsius.
        day->setHighTemperature(createNimbraTemperatureFromObjectForKey_F(e, QStringLiteral("temperatureHigh")));
        day->setLowTemperature(createNimbraTemperatureFromObjectForKey_F(e, QStringLiteral("temperatureLow")));
        day->setPrecipitationRaw(e["precipIntensity"].stringValue());
        day->setPrecipitationProbability(createPopStringFromObject(e["precipProbability"]));
        const float humidity = e["humidity"].floatValue() * 100;
        day->setHumidity(nimbra_format("%0.f%%", humidity));
        day->setWindSpeed(createWindSpeedStringFromObject(e["windSpeed"]));
        day->setWindDirection(createWindBearingStringFromObject(e["windBearing"]));
        days.append(day);
    }
    return days;
}

// --- Weather Underground ---

void NimbraWeatherData::configureJSON_wunderground(const NimbraJSON &json)
{
    auto current = std::make_shared<NimbraWeatherCurrentData>();
    m_currentData = current;
    const QList<NimbraJSON> simpleDays = json["forecast"]["simpleforecast"]["forecastday"].elements();
    // The first element of an empty list must not be accessed, so without forecast days the field
    // is left unset.
    if (!simpleDays.isEmpty())
        current->setPrecipitationRaw(createPopStringFromObject(simpleDays.first()["pop"]));
    const NimbraJSON observation = json["current_observation"];
    // The zone comes from the reply itself, not from the place. It must be applied before the
    // weekday below and before createOneDayDataForHourly, which parses its stamps in this zone.
    setTimeZone(nimbra_timeZoneForAbbreviation(wordOf(observation["local_tz_short"])));
    current->setDayOfWeek(weekdayText(m_timeStamp));
    current->setCondition(createConditionStringFromObject(observation["weather"]));
    current->setIcon(iconForCondition(wordOf(observation["icon"])));
    // Here both scales are in the reply, so neither is computed; if either is missing, the
    // temperature stays empty.
    current->setCurrentTemperature(
        createNimbraTemperatureFromObjectForKey_FForKey_C(observation, QStringLiteral("temp_f"), QStringLiteral("temp_c")));
    current->setHumidity(createHumidityStringFromObject(observation["relative_humidity"]));
    current->setWindSpeed(createWindSpeedStringFromObject(observation["wind_kph"]));
    current->setWindDirection(observation["wind_dir"].textAsIs());
    current->setPressureTrend(observation["pressure_trend"].textAsIs());
    current->setUV(createUVStringFromObject(observation["UV"]));
    current->setPressureRaw(createPressureStringFromObject(observation["pressure_mb"]));
    // The hour and minute are texts from the reply and are joined as they stand, so no zone
    // conversion takes place.
    current->setSunRise(createSunStringFromObject(json["moon_phase"]["sunrise"]));
    current->setSunSet(createSunStringFromObject(json["moon_phase"]["sunset"]));

    m_hourlyData = createOneDayDataForHourly(json["hourly_forecast"]);
    // Must be filled before the loop below, which writes the texts into these day records.
    m_forecastData = createOneDayDataForForecast(json["forecast"]["simpleforecast"]["forecastday"]);

    // Two text periods (day and night) per forecast day.
    const NimbraJSON periods = json["forecast"]["txt_forecast"]["forecastday"];
    // Day k takes periods 2k and 2k + 1, so the fourth day, k = 3, takes 6 and 7. This holds only
    // while the days keep the order and count of the reply's start; skipping one in
    // createOneDayDataForForecast would pair texts with the wrong days.
    for (qsizetype k = 0; k < m_forecastData.size(); ++k) {
        const NimbraJSON a = periods.at(2 * k);
        const NimbraJSON b = periods.at(2 * k + 1);
        // Gives two lines, such as "Monday - Sunny" and "Monday Night - Clear". All four texts go
        // into one arg call, which replaces the markers in a single pass; with chained calls, a
        // percent sign and digit inside a forecast text could be taken for a marker.
        auto text = [&](const char *key) {
            return QStringLiteral("%1 - %2\n%3 - %4")
                .arg(a["title"].description(), a[key].description(), b["title"].description(), b[key].description());
        };
        m_forecastData[k]->setText(text("fcttext"));
        m_forecastData[k]->setTextMetric(text("fcttext_metric"));
    }
}

// Builds up to 25 hours, reading their stamps in the zone that configureJSON_wunderground has
// applied.
NimbraWeatherData::Hours NimbraWeatherData::createOneDayDataForHourly(const NimbraJSON &hourlyForecast)
{
    Hours hours;
    for (const NimbraJSON &e : hourlyForecast.elements()) {
        if (hours.size() >= kWundergroundHours)
            break;
        auto hour = std::make_shared<NimbraWeatherHourlyData>();
        const NimbraJSON time = e["FCTTIME"];
        // The layout must match the pattern of the hourly formatter, as in "2001/03/07 09:00:00".
        // Minutes and seconds are fixed at zero, and the padded parts supply the leading zeros.
        const QString stamp = QStringLiteral("%1/%2/%3 %4:00:00")
                                  .arg(time["year"].description(), time["mon_padded"].description(),
                                       time["mday_padded"].description(), time["hour_padded"].description());
        // A stamp that cannot be parsed does not end the reading here, unlike in the
        // OpenWeatherMap list; the hour is kept without a usable date.
        hour->setDate(hourlyDateFormatter().dateFromString(stamp));
        hour->setCondition(e["conditions"].textAsIs());
        hour->setIcon(iconForCondition(wordOf(e["icon"])));
        hour->setCurrentTemperature(
            createNimbraTemperatureFromObjectForKey_FForKey_C(e["temp"], QStringLiteral("english"), QStringLiteral("metric")));
        hour->setPrecipitationRaw(createPopStringFromObject(e["pop"]));
        // The sign is appended to whatever the reply holds, so 81 becomes "81%".
        hour->setHumidity(e["humidity"].description() + QLatin1Char('%'));
        hour->setWindSpeed(createWindSpeedStringFromObject(e["wspd"]["metric"]));
        hour->setWindDirection(e["wdir"]["dir"].textAsIs());
        hours.append(hour);
    }
    // Works from the stored dates, and formatted() gives an hour without a date a null string.
    for (const auto &hour : hours)
        hour->setLocalizedTime(formatted(ampmDateFormatter(), hour->date()));
    return hours;
}

NimbraWeatherData::ForecastDays NimbraWeatherData::createOneDayDataForForecast(const NimbraJSON &forecastDays)
{
    ForecastDays days;
    // A local calendar, so changing its zone for each entry does not touch the shared one.
    km::Calendar calendar(cachedDefaultTimeZone());
    for (const NimbraJSON &e : forecastDays.elements()) {
        if (days.size() >= kWundergroundDays)
            break;
        auto day = std::make_shared<NimbraWeatherForecastDayData>();
        const NimbraJSON date = e["date"];
        const std::optional<km::TimeZone> zone = nimbra_timeZoneForAbbreviation(wordOf(date["tz_short"]));
        // Set anew for every entry, with the default zone for an unknown abbreviation; otherwise a
        // day without a known zone would be read in the zone of the day before it.
        calendar = calendar.withTimeZone(zone ? *zone : cachedDefaultTimeZone());
        km::DateComponents c;
        c.era = 1;
        c.year = date["year"].intValue();
        c.month = date["month"].intValue();
        c.day = date["day"].intValue();
        c.hour = date["hour"].intValue();
        c.minute = 0;
        c.second = 0;
        // Components that form no moment give an empty result, and the day is then kept with a
        // null weekday.
        const std::optional<double> moment = calendar.dateFromComponents(c);
        day->setDayOfWeek(moment ? weekdayDateFormatter().stringFromDate(km::Date(*moment)) : QString());
        day->setCondition(createConditionStringFromObject(e["conditions"]));
        day->setIcon(iconForCondition(wordOf(e["icon"])));
        day->setHighTemperature(createNimbraTemperatureFromObjectForKey_FForKey_C(e["high"], QStringLiteral("fahrenheit"),
                                                                                  QStringLiteral("celsius")));
        day->setLowTemperature(createNimbraTemperatureFromObjectForKey_FForKey_C(e["low"], QStringLiteral("fahrenheit"),
                                                                                 QStringLiteral("celsius")));
        day->setPrecipitationRaw(createPopStringFromObject(e["pop"]));
        day->setHumidity(createHumidityStringFromObject(e["avehumidity"]));
        day->setWindSpeed(createWindSpeedStringFromObject(e["avewind"]["kph"]));
        day->setWindDirection(e["avewind"]["dir"].textAsIs());
        days.append(day);
    }
    return days;
}

// --- OpenWeatherMap ---

void NimbraWeatherData::configureJSON_openweathermap(const NimbraJSON &json)
{
    auto current = std::make_shared<NimbraWeatherCurrentData>();
    m_currentData = current;
    // Relies on the place's zone, which configureFromJSON applies before calling this reader.
    current->setDayOfWeek(weekdayText(m_timeStamp));
    // "weather" is a list, of which the last entry is used: its "description" becomes the
    // condition text and its shorter "main" word selects the icon.
    const NimbraJSON weather = json["weather"].lastObject();
    current->setCondition(createConditionStringFromObject(weather["description"]));
    current->setIcon(iconForCondition(wordOf(weather["main"])));
    current->setCurrentTemperature(createTemperatureFromObject_openweathermap(json["main"]["temp"]));
    current->setHumidity(createHumidityStringFromObject(json["main"]["humidity"]));
    current->setWindSpeed(createWindSpeedStringFromObject(json["wind"]["speed"]));
    current->setPressureRaw(createPressureStringFromObject(json["main"]["pressure"]));
    current->setPrecipitationRaw(createAmountOfRainFromObject_openweathermap(json["rain"]));
    current->setSunRise(createSunStringFromObject_openweathermap(json["sys"]["sunrise"]));
    current->setSunSet(createSunStringFromObject_openweathermap(json["sys"]["sunset"]));
    // No UV value is read from this reply, so an empty one is passed to get the usual "--".
    current->setUV(createUVStringFromObject(NimbraJSON()));

    // Comes last, so a bad entry in the list, which throws, leaves the current record above
    // complete.
    configureForecastDaysAndHourly_openweathermap(json["list"]);
}

// Builds both lists in one pass over the three-hour entries: a day for each change of calendar
// date, and an hour for each of the first entries.
void NimbraWeatherData::configureForecastDaysAndHourly_openweathermap(const NimbraJSON &list)
{
    // Carries the place's zone, so days change at local midnight although the stamps are in UTC.
    // In a zone three hours ahead, the 21:00 stamp is 00:00 of the next day and starts a new
    // record.
    const km::Calendar calendar = openweathermapCalendar();
    // No day of the month is 0, so this value means that no day has been started yet.
    long dayNumber = 0;
    ForecastDays days;
    Hours hours;
    qsizetype i = 0;
    for (const NimbraJSON &e : list.elements()) {
        const NimbraJSON stamp = e["dt_txt"];
        const std::optional<km::Date> t =
            stamp.isString() ? openweathermapDateFormatter().dateFromString(stamp.string()) : std::nullopt;
        // Without a moment the entry can be assigned to no day. Both lists are stored only after
        // the loop, so this leaves neither of them half built in the report.
        if (!t)
            throw NimbraJSONException("an entry's \"dt_txt\" is not a time stamp");
        const long n = calendar.component(km::CalendarUnitDay, t->seconds());
        const NimbraJSON weather = e["weather"].lastObject();
        // Compares only with the day of the previous entry, so the entries must come in time
        // order. The record is made from the first entry of its date, and later entries of that
        // date change nothing in it.
        if (dayNumber == 0 || n != dayNumber) {
            auto day = std::make_shared<NimbraWeatherForecastDayData>();
            day->setDayOfWeek(weekdayDateFormatter().stringFromDate(*t));
            day->setCondition(createConditionStringFromObject(weather["description"]));
            day->setIcon(iconForCondition(wordOf(weather["main"])));
            day->setHighTemperature(createTemperatureFromObject_openweathermap(e["main"]["temp_max"]));
            day->setLowTemperature(createTemperatureFromObject_openweathermap(e["main"]["temp_min"]));
            day->setHumidity(createHumidityStringFromObject(e["main"]["humidity"]));
            day->setWindSpeed(createWindSpeedStringFromObject(e["wind"]["speed"]));
            day->setPrecipitationRaw(createAmountOfRainFromObject_openweathermap(e["rain"]));
            days.append(day);
            dayNumber = n;
        }
        // Only the hours are limited, so the loop goes on to collect the remaining days. Thirteen
        // entries three hours apart span 36 hours from first to last.
        if (i < kOpenWeatherMapHours) {
            auto hour = std::make_shared<NimbraWeatherHourlyData>();
            hour->setDate(*t);
            hour->setCondition(createConditionStringFromObject(weather["description"]));
            hour->setIcon(iconForCondition(wordOf(weather["main"])));
            hour->setHumidity(createHumidityStringFromObject(e["main"]["humidity"]));
            hour->setWindSpeed(createWindSpeedStringFromObject(e["wind"]["speed"]));
            hour->setPrecipitationRaw(createAmountOfRainFromObject_openweathermap(e["rain"]));
            hour->setCurrentTemperature(createTemperatureFromObject_openweathermap(e["main"]["temp"]));
            hours.append(hour);
        }
        ++i;
    }
    // Done once the list is complete, in the zone applied for the place, so the UTC stamps appear
    // as local clock times.
    for (const auto &hour : hours)
        hour->setLocalizedTime(formatted(ampmDateFormatter(), hour->date()));
    m_hourlyData = hours;
    // The last day is cut short by the five days' end.
    if (days.size() >= 6)
        days.removeLast();
    // Six collected days leave five here; five or fewer are kept unchanged.
    m_forecastData = days;
}

// --- forecastio ---

void NimbraWeatherData::configureJSON_forecastio(const NimbraJSON &)
{
    // No reader: the report keeps no current record and no lists.
    ::syslog(LOG_INFO, "%s", "");
}
