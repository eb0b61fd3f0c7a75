// The readers of the services' replies, over replies written by hand from the services' reference
// pages (OpenWeatherMap "Current weather data" and "5 day weather forecast", the Dark Sky forecast
// response) and the Weather Underground reply shapes.
#include "support/LoggedLines.h"
#include "weather/NimbraWeatherData.h"
#include "weather/WeatherTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <thread>
#include <gtest/gtest.h>

namespace {

using km::test::json;
using km::test::WeatherTest;

// U+00BA, the masculine ordinal indicator, is not the degree sign U+00B0, though they look alike.
// Retyping it as a degree sign would make the temperature checks fail.
const QString kOrdinal = QString(QChar(0x00BA));
// U+202F, the narrow no-break space. An ordinary space here would look the same in a failure
// message and still not compare equal.
const QString kNarrowSpace = QString(QChar(0x202F));

// Expected temperature text: the rounded number, with its sign if negative, followed by kOrdinal.
// The fallback "--" carries no sign, so checks for it don't go through here.
QString deg(const char *n)
{
    return QString::fromLatin1(n) + kOrdinal;
}

// Expected twelve-hour clock text. It fits only the times that follow an English locale; the sun
// times of the Weather Underground and OpenWeatherMap replies are compared as plain 24-hour texts
// instead.
QString ampm(const char *time, const char *half)
{
    return QString::fromLatin1(time) + kNarrowSpace + QString::fromLatin1(half);
}

// A null zone leaves timeZone unset, which makes the reader turn to the reply's own zone or to the
// default one. The coordinates stay those of Stockholm whatever zone is asked for, so only the
// zone separates two places made here.
Placemark place(const char *zone)
{
    Placemark p;
    p.name = QStringLiteral("Here");
    p.locality = QStringLiteral("Here");
    p.location = PlaceLocation{59.3293, 18.0686, 50, km::Date()};
    if (zone)
        p.timeZone = km::TimeZone::named(QString::fromLatin1(zone));
    return p;
}

QJsonObject obj(const char *text)
{
    return json(text).toObject();
}

constexpr qint64 k13UTC = 1699966800;      // 2023-11-14 13:00 UTC, a Tuesday
// One hour before midnight UTC, as Stockholm is at UTC+1 in November. k13UTC is 14 hours later,
// hence the 2:00 PM expected of the first hourly entry.
constexpr qint64 kStockholmDay = 1699916400; // 2023-11-14 00:00 in Stockholm

// --- Dark Sky ---

QJsonObject darkSkyReply(int days, int hours)
{
    // The "time" written in the text is k13UTC again, because a raw string can't take the
    // constant. Change the two together.
    QJsonObject reply = obj(R"({
        "latitude": 59.3293, "longitude": 18.0686, "timezone": "Europe/Stockholm",
        "currently": {"time": 1699966800, "summary": "Drizzle", "icon": "rain", "precipIntensity": 0.0089,
                      "precipProbability": 0.9, "temperature": 66.1, "apparentTemperature": 66.31,
                      "dewPoint": 60.77, "humidity": 0.83, "pressure": 1010.34, "windSpeed": 5.59,
                      "windGust": 12.03, "windBearing": 246, "cloudCover": 0.7, "uvIndex": 1,
                      "visibility": 9.84, "ozone": 267.44}})");
    QJsonArray hourly;
    // Entries are one hour apart from k13UTC on, so entry i reads as 14:00 + i hours in Stockholm.
    for (int i = 0; i < hours; ++i) {
        QJsonObject h = obj(R"({"summary": "Mostly Cloudy", "icon": "partly-cloudy-day", "precipIntensity": 0.0007,
                                "precipProbability": 0.07, "temperature": 65.76, "humidity": 0.86,
                                "windSpeed": 4.96, "windBearing": 90})");
        h.insert(QStringLiteral("time"), k13UTC + 3600 * i);
        hourly.append(h);
    }
    QJsonArray daily;
    for (int i = 0; i < days; ++i) {
        // The sun times are 06:35 and 14:39 UTC, which are 7:35 AM and 3:39 PM in Stockholm. They
        // are the same on each day.
        QJsonObject d = obj(R"({"summary": "Light rain in the morning.", "icon": "rain", "sunriseTime": 1699943700,
                                "sunsetTime": 1699972740, "temperatureHigh": 50.5, "temperatureLow": 41.28,
                                "precipIntensity": 0.0002, "precipProbability": 0.3, "humidity": 0.73,
                                "windSpeed": 3.04, "windBearing": 240})");
        // Steps of 86400 seconds stay on local midnight because no clock change falls in the days
        // used, 14 to 21 November.
        d.insert(QStringLiteral("time"), kStockholmDay + 86400 * i);
        daily.append(d);
    }
    reply.insert(QStringLiteral("hourly"), QJsonObject{{QStringLiteral("summary"), QStringLiteral("Rain")},
                                                       {QStringLiteral("data"), hourly}});
    // With days = 0 the "daily" key is still there, holding an empty array. A test that needs the
    // key itself gone has to remove it.
    reply.insert(QStringLiteral("daily"), QJsonObject{{QStringLiteral("data"), daily}});
    return reply;
}

// A full reply, longer than what the report keeps, so the limits on both lists are checked along
// with the fields.
TEST_F(WeatherTest, darkSkyReply)
{
    // The service is picked from the configuration and not passed to the reader, so this has to
    // come before initWithJSONInPlacemark.
    useService(NimbraWeatherAPIDarkSky);
    const auto report = NimbraWeatherData::initWithJSONInPlacemark(darkSkyReply(8, 49), place("Europe/Stockholm"));
    EXPECT_EQ(report->weatherAPI(), NimbraWeatherAPIDarkSky);
    EXPECT_EQ(report->timeZone(), km::TimeZone::named(QStringLiteral("Europe/Stockholm")));
    ASSERT_TRUE(report->currentData());
    const auto &c = *report->currentData();
    EXPECT_EQ(c.precipitationRaw(), QStringLiteral("0.0089"));
    EXPECT_EQ(c.precipitation(), QStringLiteral("0.0089%")); // the service's intensity, shown as it stands
    // The fraction 0.9 times 100, as a text without a percent sign.
    EXPECT_EQ(c.precipitationProbability(), QStringLiteral("90"));
    // The weekday of the current data follows the report's own time stamp, not the reply's "time".
    // Taking the expected value from that stamp keeps the check true on whatever day the test
    // runs.
    EXPECT_EQ(c.dayOfWeek(), NimbraWeatherData::weekdayDateFormatter().stringFromDate(*report->timeStamp()));
    EXPECT_EQ(c.condition(), QStringLiteral("Drizzle"));
    // icon() gives a one-character code instead of the service's icon name. Rain gives "$" in the
    // Weather Underground and OpenWeatherMap tests too.
    EXPECT_EQ(c.icon(), QStringLiteral("$"));
    EXPECT_EQ(c.currentTempStri_Fahrenheit(), deg("66"));
    // 66.1 F is (66.1 - 32) * 5 / 9 = 18.94 C, rounded to 19.
    EXPECT_EQ(c.currentTempStri_Celsius(), deg("19"));
    EXPECT_EQ(c.humidity(), QStringLiteral("83%"));
    EXPECT_EQ(c.windSpeed(), QStringLiteral("6 km/h"));
    // Bearing 246 lies 21 degrees from south-west (225), within the 22.5 degrees either side that
    // an eight-point compass allows. A sixteen-point one would give west-south-west.
    EXPECT_EQ(c.windDirection(), QStringLiteral("SWest"));
    // A null QString equals an empty one, so this passes for both. Where the difference matters
    // the tests call isNull().
    EXPECT_EQ(c.pressureTrend(), QStringLiteral(""));
    EXPECT_EQ(c.UV(), QStringLiteral("1"));
    EXPECT_EQ(c.pressure(), QStringLiteral("1010 hPa"));
    // 1010.34 hPa is about 29.8 inches of mercury, rounded to 30.
    EXPECT_EQ(c.pressure_mercuryInch(), QStringLiteral("30 Hg"));
    // "currently" has no sun times; these come from the daily entries, shown in the place's zone.
    EXPECT_EQ(c.sunRise(), ampm("7:35", "AM"));
    EXPECT_EQ(c.sunSet(), ampm("3:39", "PM"));

    // 49 entries go in and 24 are kept, counted from the first.
    ASSERT_EQ(report->hourlyData().size(), 24);
    const auto &h = *report->hourlyData().first();
    EXPECT_EQ(h.date(), std::optional<km::Date>(km::Date::fromUnixTime(k13UTC)));
    EXPECT_EQ(h.localizedTime(), ampm("2:00", "PM"));
    EXPECT_EQ(h.dayOfWeek(), QStringLiteral("Tue"));
    EXPECT_EQ(h.icon(), QStringLiteral("!"));
    // The product is not rounded: 0.07 * 100 in double arithmetic is 7.000000000000001, while 0.9
    // * 100 and 0.3 * 100 come out as whole numbers. Rounding in the reader would change this
    // text.
    EXPECT_EQ(h.precipitationProbability(), QStringLiteral("7.000000000000001"));
    EXPECT_EQ(h.humidity(), QStringLiteral("86%"));
    EXPECT_EQ(h.windDirection(), QStringLiteral("East"));
    // The 24th entry is 23 hours after 2:00 PM, so 1:00 PM on the next day.
    EXPECT_EQ(report->hourlyData().last()->localizedTime(), ampm("1:00", "PM"));

    // Eight days go in and seven are kept, so the last is 20 November, a Monday.
    ASSERT_EQ(report->forecastData().size(), 7);
    const auto &d = *report->forecastData().first();
    EXPECT_EQ(d.dayOfWeek(), QStringLiteral("Tue"));
    EXPECT_EQ(d.icon(), QStringLiteral("$"));
    // Unlike the current condition, this is not the reply's summary but wording of the reader's
    // own. The summary goes into text(), with the weekday in front.
    EXPECT_EQ(d.condition(), QStringLiteral("Light Rain Showers"));
    EXPECT_EQ(d.text(), QStringLiteral("Tue - Light rain in the morning."));
    EXPECT_EQ(d.textMetric(), d.text());
    EXPECT_EQ(d.highTempStri_Fahrenheit(), deg("50")); // 50.5 rounds to even
    // Converted from the unrounded 50.5 F: 10.28 C, rounded to 10.
    EXPECT_EQ(d.highTempStri_Celsius(), deg("10"));
    EXPECT_EQ(d.lowTempStri_Fahrenheit(), deg("41"));
    EXPECT_EQ(d.precipitation(), QStringLiteral("0.0002%"));
    EXPECT_EQ(d.precipitationProbability(), QStringLiteral("30"));
    EXPECT_EQ(d.humidity(), QStringLiteral("73%"));
    EXPECT_EQ(d.windSpeed(), QStringLiteral("3 km/h"));
    EXPECT_EQ(report->forecastData().last()->dayOfWeek(), QStringLiteral("Mon"));
}

// What is left in a report when the reply lacks something: unset fields after a reading that broke
// off, "--" texts where a value was merely not found.
TEST_F(WeatherTest, darkSkyIncompleteReplies)
{
    useService(NimbraWeatherAPIDarkSky);
    // A null intensity ends the reading at the first current field.
    QJsonObject nullIntensity = darkSkyReply(8, 49);
    // value() returns a copy, so the changed object has to be inserted back; without that the
    // reply would keep its valid intensity.
    QJsonObject currently = nullIntensity.value(QStringLiteral("currently")).toObject();
    currently.insert(QStringLiteral("precipIntensity"), QJsonValue::Null);
    nullIntensity.insert(QStringLiteral("currently"), currently);
    std::shared_ptr<NimbraWeatherData> report;
    // The report is assigned inside the lambda because the lines are collected only while it runs.
    // It is declared outside so that it can be checked afterwards.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("weather"), [&] {
        report = NimbraWeatherData::initWithJSONInPlacemark(nullIntensity, place("Europe/Stockholm"));
    });
    // Only the fixed start of the message is compared. The report still comes back, so the
    // exception ends inside the reader and does not reach the caller.
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("Weather Exception in configuring JSON: ")));
    // The current data object exists before its fields are read, so it is present but unfilled
    // after a failure.
    ASSERT_TRUE(report->currentData());
    EXPECT_TRUE(report->currentData()->precipitationRaw().isNull());
    // The reply does have a summary. A null condition shows that the intensity is read before it,
    // and the empty lists below show that they come later still.
    EXPECT_TRUE(report->currentData()->condition().isNull());
    EXPECT_TRUE(report->hourlyData().isEmpty());
    EXPECT_TRUE(report->forecastData().isEmpty());

    // Without daily data the sun times are those of the moment 0 in the place's zone.
    QJsonObject noDaily = darkSkyReply(0, 3);
    noDaily.remove(QStringLiteral("daily"));
    report = NimbraWeatherData::initWithJSONInPlacemark(noDaily, place("Europe/Stockholm"));
    // Moment 0 is midnight UTC on 1 January 1970, which is 1:00 AM in Stockholm.
    EXPECT_EQ(report->currentData()->sunRise(), ampm("1:00", "AM"));
    EXPECT_EQ(report->currentData()->sunSet(), ampm("1:00", "AM"));
    EXPECT_TRUE(report->forecastData().isEmpty());
    // Missing daily data does not end the reading as the null intensity did, and a list below the
    // limit of 24 is kept whole.
    EXPECT_EQ(report->hourlyData().size(), 3);

    // No reply: fallbacks only. A reply that is an array: nothing after the first lookup.
    report = NimbraWeatherData::initWithJSONInPlacemark(QJsonValue(QJsonValue::Undefined), place("Europe/Stockholm"));
    EXPECT_EQ(report->currentData()->condition(), QStringLiteral("--"));
    // The units are added to the fallback as well, while the temperature fallback below stands
    // without its sign.
    EXPECT_EQ(report->currentData()->humidity(), QStringLiteral("--%"));
    EXPECT_EQ(report->currentData()->windSpeed(), QStringLiteral("-- km/h"));
    EXPECT_EQ(report->currentData()->windDirection(), QStringLiteral("--"));
    EXPECT_EQ(report->currentData()->pressure(), QStringLiteral("-- hPa"));
    EXPECT_EQ(report->currentData()->currentTempStri_Celsius(), QStringLiteral("--"));
    EXPECT_EQ(report->currentData()->sunRise(), ampm("1:00", "AM"));
    EXPECT_EQ(report->currentData()->precipitation(), QStringLiteral("--%"));
    report = NimbraWeatherData::initWithJSONInPlacemark(QJsonArray{1, 2}, place("Europe/Stockholm"));
    // The array differs from the undefined reply: the current data is there, but its condition is
    // null and not "--", as the reading ended before any fallback was set.
    ASSERT_TRUE(report->currentData());
    EXPECT_TRUE(report->currentData()->condition().isNull());
    EXPECT_TRUE(report->forecastData().isEmpty());
}

// --- Weather Underground ---

QJsonObject wundergroundReply(int days, int periods, int hours, const char *zone = "CET")
{
    // Numbers and texts are mixed on purpose for the checks below: the observation's humidity
    // carries its percent sign, the hourly one does not, and pressure and UV are texts.
    QJsonObject reply = obj(R"({
        "current_observation": {"weather": "Partly Cloudy", "icon": "partlycloudy", "temp_f": 66.3, "temp_c": 19.1,
                                "relative_humidity": "65%", "wind_kph": 12.9, "wind_dir": "WSW",
                                "pressure_mb": "1013", "pressure_trend": "+", "UV": "5"},
        "moon_phase": {"sunrise": {"hour": "7", "minute": "35"}, "sunset": {"hour": "15", "minute": "39"}}})");
    QJsonObject observation = reply.value(QStringLiteral("current_observation")).toObject();
    observation.insert(QStringLiteral("local_tz_short"), QString::fromLatin1(zone));
    reply.insert(QStringLiteral("current_observation"), observation);
    QJsonArray hourly;
    for (int i = 0; i < hours; ++i) {
        QJsonObject h = obj(R"({"conditions": "Clear", "icon": "clear", "temp": {"english": "60", "metric": "16"},
                                "pop": "20", "humidity": "65", "wspd": {"english": "8", "metric": 13},
                                "wdir": {"dir": "SW"}})");
        // The hour may run past 23 and is carried into the day when written: i = 10 gives hour 24,
        // so mday "15" and hour "00". Without the carry the entries after midnight would fall on
        // the wrong day.
        const int hour = 14 + i;
        h.insert(QStringLiteral("FCTTIME"),
                 QJsonObject{{QStringLiteral("year"), QStringLiteral("2023")},
                             {QStringLiteral("mon_padded"), QStringLiteral("11")},
                             {QStringLiteral("mday_padded"), QStringLiteral("%1").arg(14 + hour / 24, 2, 10, QLatin1Char('0'))},
                             {QStringLiteral("hour_padded"), QStringLiteral("%1").arg(hour % 24, 2, 10, QLatin1Char('0'))}});
        hourly.append(h);
    }
    QJsonArray simple;
    for (int i = 0; i < days; ++i) {
        // "pop" is a number here and a text in the hourly entries. The expected precipitation of
        // the two differs for that reason.
        QJsonObject d = obj(R"({"conditions": "Chance of Rain", "icon": "chancerain",
                                "high": {"fahrenheit": "60", "celsius": "16"}, "low": {"fahrenheit": "45", "celsius": "7"},
                                "pop": 20, "avehumidity": 65, "avewind": {"mph": 8, "kph": 13, "dir": "SW"}})");
        // The day is not carried into the next month. Ten days end on 23 November; the call with
        // 40 runs past the month's end and has only its count checked.
        d.insert(QStringLiteral("date"), QJsonObject{{QStringLiteral("year"), 2023}, {QStringLiteral("month"), 11},
                                                     {QStringLiteral("day"), 14 + i}, {QStringLiteral("hour"), 19},
                                                     {QStringLiteral("tz_short"), QString::fromLatin1(zone)}});
        simple.append(d);
    }
    QJsonArray text;
    // Two periods make up one day. Their numbered titles let a test see which pair a day was
    // given.
    for (int i = 0; i < periods; ++i)
        text.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("Period %1").arg(i)},
                                {QStringLiteral("fcttext"), QStringLiteral("High 60F.")},
                                {QStringLiteral("fcttext_metric"), QStringLiteral("High 16C.")}});
    reply.insert(QStringLiteral("hourly_forecast"), hourly);
    reply.insert(QStringLiteral("forecast"),
                 QJsonObject{{QStringLiteral("simpleforecast"), QJsonObject{{QStringLiteral("forecastday"), simple}}},
                             {QStringLiteral("txt_forecast"), QJsonObject{{QStringLiteral("forecastday"), text}}}});
    return reply;
}

TEST_F(WeatherTest, wundergroundReply)
{
    useService(NimbraWeatherAPIWunderground);
    // The default zone is set apart from the reply's CET, so a time read in the wrong zone would
    // differ by six hours.
    pin(QStringLiteral("America/New_York"), QStringLiteral("en_US"));
    const auto report = NimbraWeatherData::initWithJSONInPlacemark(wundergroundReply(10, 20, 36), place(nullptr));
    // The place has no zone, so it comes from the reply's abbreviation: "CET" is resolved to
    // Europe/Paris.
    EXPECT_EQ(report->timeZone(), km::TimeZone::named(QStringLiteral("Europe/Paris")));
    const auto &c = *report->currentData();
    EXPECT_EQ(c.precipitation(), QStringLiteral("2000%")); // the daily "pop" is a percentage already
    EXPECT_EQ(c.condition(), QStringLiteral("Partly Cloudy"));
    EXPECT_EQ(c.icon(), QStringLiteral("!"));
    EXPECT_EQ(c.currentTempStri_Celsius(), deg("19"));
    EXPECT_EQ(c.currentTempStri_Fahrenheit(), deg("66"));
    // The percent sign is in the reply already and must not be added twice; the hourly "65"
    // further down does get one.
    EXPECT_EQ(c.humidity(), QStringLiteral("65%"));
    EXPECT_EQ(c.windSpeed(), QStringLiteral("13 km/h"));
    EXPECT_EQ(c.windDirection(), QStringLiteral("WSW"));
    EXPECT_EQ(c.pressureTrend(), QStringLiteral("+"));
    EXPECT_EQ(c.UV(), QStringLiteral("5"));
    EXPECT_EQ(c.pressure(), QStringLiteral("1013 hPa"));
    // Put together from the reply's hour and minute texts, so there is neither a half of the day
    // nor a leading zero, even under en_US.
    EXPECT_EQ(c.sunRise(), QStringLiteral("7:35"));
    EXPECT_EQ(c.sunSet(), QStringLiteral("15:39"));

    // The limit is 25 here, one more than for Dark Sky.
    ASSERT_EQ(report->hourlyData().size(), 25);
    const auto &h = *report->hourlyData().first();
    // 2023-11-14 14:00 in the observation's zone (CET).
    EXPECT_EQ(h.date(), std::optional<km::Date>(km::Date::fromUnixTime(k13UTC)));
    EXPECT_EQ(h.localizedTime(), ampm("2:00", "PM"));
    EXPECT_TRUE(h.dayOfWeek().isNull());
    EXPECT_EQ(h.condition(), QStringLiteral("Clear"));
    EXPECT_EQ(h.currentTempStri_Celsius(), deg("16"));
    EXPECT_EQ(h.precipitation(), QStringLiteral("--%")); // the hourly "pop" is a text
    EXPECT_EQ(h.humidity(), QStringLiteral("65%"));
    EXPECT_EQ(h.windSpeed(), QStringLiteral("13 km/h"));
    EXPECT_EQ(h.windDirection(), QStringLiteral("SW"));
    // The 25th entry is exactly 24 hours after the first, so it shows the same clock time one day
    // later.
    EXPECT_EQ(report->hourlyData().last()->localizedTime(), ampm("2:00", "PM"));

    ASSERT_EQ(report->forecastData().size(), 10);
    const auto &d = *report->forecastData().first();
    EXPECT_EQ(d.dayOfWeek(), QStringLiteral("Tue"));
    EXPECT_EQ(d.condition(), QStringLiteral("Chance of Rain"));
    EXPECT_EQ(d.icon(), QStringLiteral("$"));
    EXPECT_EQ(d.highTempStri_Celsius(), deg("16"));
    EXPECT_EQ(d.lowTempStri_Fahrenheit(), deg("45"));
    EXPECT_EQ(d.windDirection(), QStringLiteral("SW"));
    // Day i takes periods 2i and 2i + 1, joined by a line break. The last of ten days therefore
    // takes 18 and 19.
    EXPECT_EQ(d.text(), QStringLiteral("Period 0 - High 60F.\nPeriod 1 - High 60F."));
    EXPECT_EQ(d.textMetric(), QStringLiteral("Period 0 - High 16C.\nPeriod 1 - High 16C."));
    EXPECT_EQ(report->forecastData().last()->text(), QStringLiteral("Period 18 - High 60F.\nPeriod 19 - High 60F."));
    EXPECT_EQ(report->forecastData().last()->dayOfWeek(), QStringLiteral("Thu"));
}

// Three departures from the full reply: one text period too few, a zone abbreviation that can't be
// resolved, and more days than the report keeps.
TEST_F(WeatherTest, wundergroundShortTextsUnknownZonesAndLongLists)
{
    useService(NimbraWeatherAPIWunderground);
    pin(QStringLiteral("America/New_York"), QStringLiteral("en_US"));
    std::shared_ptr<NimbraWeatherData> report;
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("weather"), [&] {
        report = NimbraWeatherData::initWithJSONInPlacemark(wundergroundReply(10, 19, 2, "XYZT"), place(nullptr));
    });
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("Weather Exception in configuring JSON: "))) << lines.join('\n').toStdString();
    ASSERT_EQ(report->forecastData().size(), 10);
    // Day 8 has both its periods, 16 and 17. Day 9 finds period 18 but no 19, and stays in the
    // list without any text.
    EXPECT_FALSE(report->forecastData()[8]->text().isNull());
    EXPECT_TRUE(report->forecastData()[9]->text().isNull());
    // An unknown abbreviation: no zone, the default zone's clock.
    EXPECT_FALSE(report->timeZone());
    // This would read 2:00 PM in any zone, since the entry's hour is read and shown in the same
    // one. Only the date below tells which zone was used.
    EXPECT_EQ(report->hourlyData().first()->localizedTime(), ampm("2:00", "PM"));
    EXPECT_EQ(report->hourlyData().first()->date(),
              std::optional<km::Date>(km::Date::fromUnixTime(k13UTC + 6 * 3600))); // 14:00 in New York

    report = NimbraWeatherData::initWithJSONInPlacemark(wundergroundReply(40, 80, 0), place(nullptr));
    // 40 days are cut to 31. With 80 periods the texts don't run short, so the limit is checked by
    // itself.
    EXPECT_EQ(report->forecastData().size(), 31);
}

// --- OpenWeatherMap ---

QJsonObject openWeatherMapReply(qint64 firstEntry, int entries)
{
    // Current weather and forecast share one object here: the forecast's "list" is added beside
    // the current fields. Temperatures are in kelvin and wind speeds in metres per second.
    QJsonObject reply = obj(R"({
        "coord": {"lon": 18.0686, "lat": 59.3293},
        "weather": [{"id": 500, "main": "Rain", "description": "light rain", "icon": "10d"}],
        "base": "stations",
        "main": {"temp": 279.15, "feels_like": 276.5, "temp_min": 278.15, "temp_max": 280.15,
                 "pressure": 1012, "humidity": 87},
        "visibility": 10000, "wind": {"speed": 5, "deg": 230}, "rain": {"1h": 0.25}, "clouds": {"all": 90},
        "dt": 1699966800, "sys": {"type": 2, "id": 2002, "country": "SE", "sunrise": 1699943700, "sunset": 1699972740},
        "timezone": 3600, "id": 2673730, "name": "Stockholm", "cod": "200", "message": 0, "cnt": 40})");
    QJsonArray list;
    for (int i = 0; i < entries; ++i) {
        const qint64 t = firstEntry + 3 * 3600 * i;
        QJsonObject e = obj(R"({"weather": [{"id": 800, "main": "Clear", "description": "clear sky", "icon": "01n"}],
                                "clouds": {"all": 0}, "wind": {"speed": 4.2, "deg": 220, "gust": 9.1},
                                "visibility": 10000, "pop": 0.4, "rain": {"3h": 0.3}, "sys": {"pod": "n"}})");
        e.insert(QStringLiteral("dt"), t);
        e.insert(QStringLiteral("dt_txt"), km::Date::fromUnixTime(double(t)).toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Each entry is one degree warmer than the one before, so a temperature names its entry:
        // entry i has temp i, low -10 + i and high 10 + i in Celsius. The day checks below rely on
        // this.
        e.insert(QStringLiteral("main"), QJsonObject{{QStringLiteral("temp"), 273.15 + i},
                                                     {QStringLiteral("temp_min"), 263.15 + i},
                                                     {QStringLiteral("temp_max"), 283.15 + i},
                                                     {QStringLiteral("humidity"), 80}});
        list.append(e);
    }
    reply.insert(QStringLiteral("list"), list);
    return reply;
}

// The same reply is read in two zones. Where the days divide depends on the place's zone, and the
// second day's high shows which entry opened it.
TEST_F(WeatherTest, openWeatherMapReply)
{
    useService(NimbraWeatherAPIOpenweathermap);
    struct Case {
        const char *zone;
        const char *firstHour;
        const char *half;
        const char *secondDayHigh; // the high of the second day's first entry
    } cases[] = {
        {"Europe/Stockholm", "2:00", "PM", "14"},   // entry 4 opens the second day
        {"America/Los_Angeles", "5:00", "AM", "17"}, // entry 7
    };
    for (const Case &c : cases) {
        const auto report = NimbraWeatherData::initWithJSONInPlacemark(openWeatherMapReply(k13UTC, 40), place(c.zone));
        EXPECT_EQ(report->timeZone(), km::TimeZone::named(QString::fromLatin1(c.zone)));
        // 40 entries are cut to 13, which span 36 hours at three hours each.
        ASSERT_EQ(report->hourlyData().size(), 13) << c.zone;
        EXPECT_EQ(report->hourlyData().first()->localizedTime(), ampm(c.firstHour, c.half));
        EXPECT_EQ(report->hourlyData()[1]->date(), std::optional<km::Date>(km::Date::fromUnixTime(k13UTC + 3 * 3600)));
        EXPECT_EQ(report->hourlyData().first()->currentTempStri_Celsius(), deg("0"));
        // The 117 hours from first to last entry touch six local days in both zones; five are
        // kept.
        ASSERT_EQ(report->forecastData().size(), 5) << c.zone;
        EXPECT_EQ(report->forecastData()[0]->dayOfWeek(), QStringLiteral("Tue"));
        // A day takes the values of its first entry, not the extremes of the day. In Stockholm the
        // first day's entries have highs from 10 to 13, and 10 is expected.
        EXPECT_EQ(report->forecastData()[0]->highTempStri_Celsius(), deg("10"));
        EXPECT_EQ(report->forecastData()[0]->lowTempStri_Celsius(), deg("-10"));
        EXPECT_EQ(report->forecastData()[1]->dayOfWeek(), QStringLiteral("Wed"));
        EXPECT_EQ(report->forecastData()[1]->highTempStri_Celsius(), deg(c.secondDayHigh)) << c.zone;
        EXPECT_EQ(report->forecastData()[1]->precipitation(), QStringLiteral("0.30 mm"));
        EXPECT_EQ(report->forecastData()[1]->condition(), QStringLiteral("clear sky"));
        EXPECT_EQ(report->forecastData()[1]->icon(), QStringLiteral("I"));
        EXPECT_EQ(report->forecastData()[1]->humidity(), QStringLiteral("80%"));
        // 4.2 m/s * 3.6 = 15.12 km/h, rounded to 15.
        EXPECT_EQ(report->forecastData()[1]->windSpeed(), QStringLiteral("15 km/h"));
    }
    const auto report = NimbraWeatherData::initWithJSONInPlacemark(openWeatherMapReply(k13UTC, 40), place("Europe/Stockholm"));
    const auto &c = *report->currentData();
    EXPECT_EQ(c.condition(), QStringLiteral("light rain"));
    EXPECT_EQ(c.icon(), QStringLiteral("$"));
    EXPECT_EQ(c.currentTempStri_Celsius(), deg("6"));
    EXPECT_EQ(c.currentTempStri_Fahrenheit(), deg("43"));
    EXPECT_EQ(c.humidity(), QStringLiteral("87%"));
    EXPECT_EQ(c.windSpeed(), QStringLiteral("18 km/h"));
    // Null although the reply has a bearing of 230: this reader sets no direction.
    EXPECT_TRUE(c.windDirection().isNull());
    // The chance of rain stands only in the list entries and is not carried over to the current
    // data.
    EXPECT_TRUE(c.precipitationProbability().isNull());
    EXPECT_EQ(c.pressure(), QStringLiteral("1012 hPa"));
    EXPECT_EQ(c.precipitation(), QStringLiteral("0.25 mm")); // the current reply's "1h"
    // Always two digits and 24 hours, while the hourly times of the same report follow the locale.
    // The German case further down expects the same text.
    EXPECT_EQ(c.sunRise(), QStringLiteral("07:35"));
    EXPECT_EQ(c.sunSet(), QStringLiteral("15:39"));
    EXPECT_EQ(c.UV(), QStringLiteral("--"));
}

// The "Current weather data" page's own example reply (fixtures/), read as the service sends it.
TEST_F(WeatherTest, openWeatherMapDocumentationExampleReply)
{
    useService(NimbraWeatherAPIOpenweathermap);
    QFile file(QStringLiteral(KM_WEATHER_FIXTURES_DIR "/openweathermap-current.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject reply = QJsonDocument::fromJson(file.readAll()).object();
    // Text that can't be parsed gives an empty object. Stopping here shows a broken fixture as
    // such, not as a row of wrong weather values.
    ASSERT_FALSE(reply.isEmpty());
    const auto report = NimbraWeatherData::initWithJSONInPlacemark(reply, place("Europe/Rome"));
    ASSERT_TRUE(report && report->currentData());
    const auto &c = *report->currentData();
    EXPECT_EQ(c.condition(), QStringLiteral("moderate rain"));
    EXPECT_EQ(c.icon(), QStringLiteral("$"));
    EXPECT_EQ(c.currentTempStri_Celsius(), deg("25"));  // 298.48 K
    // 298.48 K is 77.59 F, rounded to 78. Converting the already rounded 25 C would give 77.
    EXPECT_EQ(c.currentTempStri_Fahrenheit(), deg("78"));
    EXPECT_EQ(c.humidity(), QStringLiteral("64%"));
    EXPECT_EQ(c.pressure(), QStringLiteral("1015 hPa"));
    EXPECT_EQ(c.precipitation(), QStringLiteral("3.16 mm"));
    EXPECT_EQ(c.windSpeed(), QStringLiteral("2 km/h")); // 0.62 m/s
    EXPECT_EQ(c.sunRise(), QStringLiteral("06:36"));
    EXPECT_EQ(c.sunSet(), QStringLiteral("19:57"));
}

TEST_F(WeatherTest, openWeatherMapDaysAndLocales)
{
    useService(NimbraWeatherAPIOpenweathermap);
    // In UTC, a list starting at 21:00 gives a first day of that one entry.
    auto report = NimbraWeatherData::initWithJSONInPlacemark(openWeatherMapReply(k13UTC + 8 * 3600, 40), place("UTC"));
    ASSERT_EQ(report->forecastData().size(), 5);
    EXPECT_EQ(report->forecastData()[0]->highTempStri_Celsius(), deg("10"));
    // The next entry is at 00:00 UTC and opens the second day, hence the high of entry 1.
    EXPECT_EQ(report->forecastData()[1]->highTempStri_Celsius(), deg("11"));
    // Fewer than six days are all kept.
    report = NimbraWeatherData::initWithJSONInPlacemark(openWeatherMapReply(k13UTC, 16), place("UTC"));
    // 16 entries from 13:00 UTC split into four, eight and four over three days.
    EXPECT_EQ(report->forecastData().size(), 3);
    EXPECT_EQ(report->hourlyData().size(), 13);

    // A German locale with UTC as the default zone. The place's zone must still win in the report
    // that follows, and UTC must apply once a place has none.
    pin(QStringLiteral("UTC"), QStringLiteral("de_DE"));
    report = NimbraWeatherData::initWithJSONInPlacemark(openWeatherMapReply(k13UTC, 40), place("Europe/Stockholm"));
    EXPECT_EQ(report->hourlyData().first()->localizedTime(), QStringLiteral("14:00"));
    EXPECT_EQ(report->forecastData()[0]->dayOfWeek(), QStringLiteral("Di."));
    EXPECT_EQ(report->currentData()->sunRise(), QStringLiteral("07:35"));

    // A place without a zone is read in the default zone, not in the zone of the report before.
    report = NimbraWeatherData::initWithJSONInPlacemark(openWeatherMapReply(k13UTC, 2), place(nullptr));
    EXPECT_FALSE(report->timeZone());
    // 13:00 is the default UTC; 14:00 would mean that Stockholm was left over from the report
    // before.
    EXPECT_EQ(report->hourlyData().first()->localizedTime(), QStringLiteral("13:00"));
}

// Two threads read one reply in different zones at the same time. If the zone were held in state
// shared between reports, one thread's hours or days would show up in the other's.
TEST_F(WeatherTest, twoReportsConfiguredAtOnceKeepTheirZones)
{
    useService(NimbraWeatherAPIOpenweathermap);
    const QJsonObject reply = openWeatherMapReply(k13UTC, 40);
    // Mismatches are counted and checked after the threads have ended. Each thread has its own
    // counter, so no locking is needed.
    auto run = [&](const char *zone, const QString &firstHour, const QString &secondDay, int *wrong) {
        for (int i = 0; i < 15; ++i) {
            const auto r = NimbraWeatherData::initWithJSONInPlacemark(reply, place(zone));
            // The sizes are tested before first() and [1]; a short list then counts as a mismatch
            // instead of being read out of range.
            if (r->hourlyData().size() != 13 || r->hourlyData().first()->localizedTime() != firstHour
                || r->forecastData().size() != 5 || r->forecastData()[1]->highTempStri_Celsius() != secondDay)
                ++*wrong;
        }
    };
    int wrongTokyo = 0, wrongLosAngeles = 0;
    // 13:00 UTC is 22:00 in Tokyo (the second day opens at entry 1) and 05:00 in Los Angeles (entry 7).
    std::thread tokyo(run, "Asia/Tokyo", ampm("10:00", "PM"), deg("11"), &wrongTokyo);
    // std::thread copies the expected texts, so the temporaries may go. The reply is captured by
    // reference and has to outlive both threads, which the joins ensure.
    std::thread losAngeles(run, "America/Los_Angeles", ampm("5:00", "AM"), deg("17"), &wrongLosAngeles);
    tokyo.join();
    losAngeles.join();
    EXPECT_EQ(wrongTokyo, 0);
    EXPECT_EQ(wrongLosAngeles, 0);
}

// --- forecastio and unknown services ---

TEST_F(WeatherTest, forecastioAndUnknownServicesFillNothing)
{
    // 7 stands for a service number with no reader. Both get a complete Dark Sky reply, which
    // shows that the configured service decides and not the shape of the reply.
    for (qint64 api : {qint64(NimbraWeatherAPIForecastIO), qint64(7)}) {
        writeConfiguration({{QStringLiteral("API_NOW"), api}, {QStringLiteral("API_KEY_forecastio"), QStringLiteral("k")}});
        const auto report = NimbraWeatherData::initWithJSONInPlacemark(darkSkyReply(8, 49), place("Europe/Stockholm"));
        EXPECT_EQ(report->weatherAPI(), api);
        EXPECT_FALSE(report->currentData());
        EXPECT_TRUE(report->forecastData().isEmpty());
        EXPECT_TRUE(report->hourlyData().isEmpty());
        // Time stamp and place name don't depend on a reader and are set even when nothing else
        // is.
        EXPECT_TRUE(report->timeStamp());
        EXPECT_EQ(report->placeName(), QStringLiteral("Here"));
    }
}

} // namespace
