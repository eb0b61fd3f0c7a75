// Raw reply values to display texts and temperatures, and the glyph and compass tables.
#include "weather/NimbraWeatherData.h"
#include "weather/WeatherTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using km::test::WeatherTest;

// The conversions look at the JSON type as well as the value, so the argument's C++ type matters
// here: v(65) makes a number and v("65") a string. The tables below rely on that, since the same
// digits can be read in one form and refused in the other.
NimbraJSON v(const QJsonValue &value)
{
    return NimbraJSON(value);
}

// Parses the text first, for the conversions that read members of an object, such as hour and
// minute or "3h" and "1h".
NimbraJSON object(const char *text)
{
    return NimbraJSON(km::test::json(text));
}

// Stands for a value that is not there at all. The explicit null, v(QJsonValue::Null), is a
// separate input, and the tables try both.
const NimbraJSON kAbsent;

// The service has to be set first, because the same conversion reads its input differently for
// each one: 0.65 from Dark Sky and 65 from OpenWeatherMap both become "65%".
NimbraWeatherData reportOf(NimbraWeatherAPI api)
{
    NimbraWeatherData r;
    r.setWeatherAPI(api);
    return r;
}

TEST(NimbraWeatherConversions, textsOfEveryService)
{
    const NimbraWeatherData wu = reportOf(NimbraWeatherAPIWunderground);
    const NimbraWeatherData owm = reportOf(NimbraWeatherAPIOpenweathermap);
    const NimbraWeatherData fio = reportOf(NimbraWeatherAPIForecastIO);
    const NimbraWeatherData ds = reportOf(NimbraWeatherAPIDarkSky);
    // Every conversion runs while this array is being built, so the loop afterwards only compares
    // finished texts.
    const struct {
        QString got;
        QString want;
    } cases[] = {
        {ds.createHumidityStringFromObject(v(0.65)), "65%"},
        {owm.createHumidityStringFromObject(v(65)), "65%"},
        {owm.createHumidityStringFromObject(v("65")), "--%"},
        {wu.createHumidityStringFromObject(v("65%")), "65%"},
        {wu.createHumidityStringFromObject(v("%")), "--%"},
        {wu.createHumidityStringFromObject(v(65)), "--%"},
        {ds.createHumidityStringFromObject(kAbsent), "--%"},
        {owm.createWindSpeedStringFromObject(v(5)), "18 km/h"},
        {owm.createWindSpeedStringFromObject(v("5")), "18 km/h"},
        {owm.createWindSpeedStringFromObject(v(QJsonValue::Null)), "-- km/h"},
        {ds.createWindSpeedStringFromObject(v(12.4)), "12 km/h"},
        {wu.createWindSpeedStringFromObject(v(12.6)), "13 km/h"},
        {ds.createWindSpeedStringFromObject(v("5")), "-- km/h"},
        {ds.createConditionStringFromObject(v("Drizzle")), "Drizzle"},
        {ds.createConditionStringFromObject(v("")), "--"},
        {ds.createConditionStringFromObject(v(3)), "--"},
        {ds.createUVStringFromObject(v("4")), "4"},
        {ds.createUVStringFromObject(v("")), "--"},
        {ds.createUVStringFromObject(v(2.5)), "2.5"},
        {ds.createUVStringFromObject(kAbsent), "--"},
        {ds.createPressureStringFromObject(v("1013.2")), "1013.2"},
        {ds.createPressureStringFromObject(v(1013.6)), "1014"},
        {ds.createPressureStringFromObject(v("")), ""},
        {ds.createPressureStringFromObject(v(QJsonValue::Null)), ""},
        {ds.createWindBearingStringFromObject(v(22)), "North"},
        {ds.createWindBearingStringFromObject(v(23)), "NEast"},
        {ds.createWindBearingStringFromObject(v(338)), "North"},
        {ds.createWindBearingStringFromObject(v(360)), "North"},
        {ds.createWindBearingStringFromObject(v(22.9)), "North"},
        {ds.createWindBearingStringFromObject(v("90")), "--"},
        {ds.createSunStringFromObject(object(R"({"hour":"6","minute":"05"})")), "6:05"},
        {ds.createSunStringFromObject(object(R"({"hour":"6","minute":""})")), "--:--"},
        {ds.createSunStringFromObject(object(R"({"hour":6,"minute":5})")), "--:--"},
        {ds.createSunStringFromObject(kAbsent), "--:--"},
        {owm.createAmountOfRainFromObject_openweathermap(object(R"({"3h":0.3})")), "0.30 mm"},
        {owm.createAmountOfRainFromObject_openweathermap(object(R"({"1h":0.25})")), "0.25 mm"},
        {owm.createAmountOfRainFromObject_openweathermap(object(R"({"3h":1,"1h":0.25})")), "1.00 mm"},
        {owm.createAmountOfRainFromObject_openweathermap(object(R"({"1h":"0.2"})")), "0 mm"},
        {owm.createAmountOfRainFromObject_openweathermap(object("{}")), "0 mm"},
        {owm.createAmountOfRainFromObject_openweathermap(kAbsent), "0 mm"},
        {owm.createSunStringFromObject_openweathermap(v("x")), "--:--"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);
    // For forecastio these two give a null string, not a placeholder such as "--%". isNull() is
    // stricter than isEmpty(): a conversion that returned "" would fail here.
    EXPECT_TRUE(fio.createHumidityStringFromObject(v(0.5)).isNull());
    EXPECT_TRUE(fio.createWindSpeedStringFromObject(v(5)).isNull());
}

// The raw text is the number times 100 without a percent sign. A refused value gives a null
// string, and the one-day data turns that into its own placeholder.
TEST(NimbraWeatherConversions, popTexts)
{
    const NimbraWeatherData r = reportOf(NimbraWeatherAPIDarkSky);
    EXPECT_EQ(r.createPopStringFromObject(v(0.3)), QStringLiteral("30"));
    // The product is written out unrounded: 0.07 * 100 in double arithmetic is 7.000000000000001.
    // Rounding inside the conversion would change this text.
    EXPECT_EQ(r.createPopStringFromObject(v(0.07)), QStringLiteral("7.000000000000001"));
    EXPECT_EQ(r.createPopStringFromObject(v(1)), QStringLiteral("100"));
    // Nothing is capped at 100, so an input of 20 comes out as 2000.
    EXPECT_EQ(r.createPopStringFromObject(v(20)), QStringLiteral("2000"));
    EXPECT_TRUE(r.createPopStringFromObject(v("30")).isNull());
    EXPECT_TRUE(r.createPopStringFromObject(kAbsent).isNull());
    NimbraWeatherOneDayData day;
    // Follows the refused value one step further: the null text stored as the raw value is
    // displayed as "--%".
    day.setPrecipitationRaw(r.createPopStringFromObject(v("30")));
    EXPECT_EQ(day.precipitation(), QStringLiteral("--%"));
}

TEST(NimbraWeatherConversions, temperatures)
{
    const NimbraWeatherData r = reportOf(NimbraWeatherAPIOpenweathermap);
    const NimbraTemperature k = r.createTemperatureFromObject_openweathermap(v(293.15));
    EXPECT_EQ(k.initialized, 1);
    // The tolerances leave room for the 32-bit input. The float nearest to 293.15 is about
    // 293.149994, which gives 19.999994 °C and about 67.99998 °F.
    EXPECT_NEAR(k.celsius, 20.0, 1e-4);
    EXPECT_NEAR(k.fahrenheit, 68.0, 1e-3);
    // Read as a 32-bit float, with the Fahrenheit product and quotient in that width.
    EXPECT_EQ(k.celsius, double(293.15f) - 273.15);
    // Where the cast stands matters: the product and quotient are taken as float, and only the
    // subtraction is done in double. Widening earlier would change the last digits and break the
    // exact comparison.
    EXPECT_EQ(k.fahrenheit, double(293.15f * 9 / 5) - 459.67);
    // U+00BA is the ordinal indicator, which looks much like the degree sign U+00B0 but does not
    // compare equal to it. Giving the code point keeps the two apart.
    const QString ordinal = QString(QChar(0x00BA));
    // The stored value lies just below 20, so this also shows that the text is rounded; cutting
    // off the decimals would print 19.
    EXPECT_EQ(k.celsiusText(), QStringLiteral("20") + ordinal);
    EXPECT_EQ(k.fahrenheitText(), QStringLiteral("68") + ordinal);
    EXPECT_EQ(r.createTemperatureFromObject_openweathermap(v("293")), NimbraTemperature());

    // The same readings appear as numbers under "f" and "c" and as strings under "tf" and "tc". A
    // pair of either kind is accepted, but a number paired with a string, or a missing member,
    // leaves the whole temperature uninitialized.
    const NimbraJSON both = object(R"({"f":70.52,"c":21.4,"tf":"71.6","tc":"22"})");
    EXPECT_EQ(r.createNimbraTemperatureFromObjectForKey_FForKey_C(both, "f", "c"), (NimbraTemperature{70.52, 21.4, 1}));
    EXPECT_EQ(r.createNimbraTemperatureFromObjectForKey_FForKey_C(both, "tf", "tc"), (NimbraTemperature{71.6, 22, 1}));
    EXPECT_EQ(r.createNimbraTemperatureFromObjectForKey_FForKey_C(both, "f", "tc"), NimbraTemperature());
    EXPECT_EQ(r.createNimbraTemperatureFromObjectForKey_FForKey_C(both, "f", "missing"), NimbraTemperature());
    EXPECT_EQ(r.createNimbraTemperatureFromObjectForKey_FForKey_C(kAbsent, "f", "c"), NimbraTemperature());
    const NimbraTemperature f = r.createNimbraTemperatureFromObjectForKey_F(both, "f");
    EXPECT_EQ(f.fahrenheit, 70.52);
    // With Fahrenheit alone, Celsius is derived from it: (70.52 - 32) * 5 / 9 is about 21.4. The
    // comparison is exact, so a change in the order of these operations could make it fail.
    EXPECT_EQ(f.celsius, (70.52 - 32) * 5 / 9);
    EXPECT_EQ(r.createNimbraTemperatureFromObjectForKey_F(object(R"({"t":null})"), "t"), NimbraTemperature());
}

// The seconds lose their fraction and are then kept to 32 bits with a sign. 2147483648 is 2^31 and
// wraps to -2147483648, and 2^32 + 5 keeps only its low 32 bits, which is 5. Negative values stay
// as times before 1970.
TEST(NimbraWeatherConversions, sunSecondsAreSigned32Bits)
{
    EXPECT_EQ(NimbraWeatherData::sunSecToDate(v(1700000000)).unixTime(), 1700000000.0);
    EXPECT_EQ(NimbraWeatherData::sunSecToDate(v(1700000000.9)).unixTime(), 1700000000.0);
    EXPECT_EQ(NimbraWeatherData::sunSecToDate(v(2147483648.0)).unixTime(), -2147483648.0);
    EXPECT_EQ(NimbraWeatherData::sunSecToDate(v(4294967296.0 + 5)).unixTime(), 5.0);
    EXPECT_EQ(NimbraWeatherData::sunSecToDate(v(-60)).unixTime(), -60.0);
}

TEST(NimbraWeatherConversions, iconsCompassAndNames)
{
    // Where several words could match, the outcome shows which one wins: "Cloudy with rain" gets
    // the cloud glyph, not '$'. "wind" and "thunderstorm" get 'I', the glyph an empty condition
    // also gets, whereas "tstorms" has its own '*'.
    const std::pair<const char *, char> icons[] = {
        {"clear-day", 'I'},  {"Mostly Sunny", 'I'}, {"partly-cloudy-day", '!'}, {"Clouds", '!'},
        {"rain", '$'},       {"thunderstorm", 'I'}, {"tstorms", '*'},          {"fog", '?'},
        {"Haze", '?'},       {"Mist", '?'},         {"sleet", '0'},            {"chanceflurries", '6'},
        {"snow", '9'},       {"wind", 'I'},         {"Cloudy with rain", '!'},
    };
    for (const auto &[word, glyph] : icons)
        EXPECT_EQ(NimbraWeatherData::iconForCondition(QString::fromLatin1(word)), QString(QChar(glyph))) << word;
    EXPECT_EQ(NimbraWeatherData::iconForCondition(QString()), QStringLiteral("I"));

    // Each direction covers 45 degrees centred on its bearing, so the whole-degree edges lie
    // between 22 and 23, 67 and 68, and so on. Bearings outside the circle are wrapped first: 405
    // counts as 45, -100 as 260 and -23 as 337.
    const std::pair<int, const char *> bearings[] = {
        {0, "North"},   {22, "North"},  {23, "NEast"},  {67, "NEast"},  {68, "East"},   {112, "East"},
        {113, "SEast"}, {157, "SEast"}, {158, "South"}, {202, "South"}, {203, "SWest"}, {247, "SWest"},
        {248, "West"},  {292, "West"},  {293, "NWest"}, {337, "NWest"}, {338, "North"}, {360, "North"},
        {405, "NEast"}, {-100, "West"}, {-22, "North"}, {-23, "NWest"},
    };
    for (const auto &[degrees, word] : bearings)
        EXPECT_EQ(NimbraWeatherData::windDirectionDegreeToString(degrees), QString::fromLatin1(word)) << degrees;
    EXPECT_EQ(NimbraWeatherData::windDirectionsArray().size(), 8);
    // The dictionary is keyed by glyph, and the order of the words in each list is part of the
    // comparison.
    EXPECT_EQ(NimbraWeatherData::iconReadableDictionary().value(QStringLiteral("*")),
              (QStringList{QStringLiteral("Storms"), QStringLiteral("Downpour")}));
    // Eight entries match the eight different glyphs in the icon table above.
    EXPECT_EQ(NimbraWeatherData::iconReadableDictionary().size(), 8);
}

// The icon's glyph decides the noun and the summary supplies the qualifier. "Light rain in the
// morning." becomes "Light Rain Showers", while "Heavy rain." becomes plain "Rain Showers",
// because "Heavy" is not carried over.
TEST_F(WeatherTest, shortSummaryNamesInEnglishOnly)
{
    useService(NimbraWeatherAPIDarkSky);
    const struct {
        const char *summary;
        const char *icon;
        const char *name;
    } cases[] = {
        {"Mostly cloudy throughout the day.", "partly-cloudy-day", "Mostly Cloudy"},
        {"Light rain in the morning.", "rain", "Light Rain Showers"},
        {"Lightly falling light snow.", "snow", "Lightly Snow Showers"},
        {"Partly sunny.", "clear-day", "Partly Sunny"},
        {"Heavy rain.", "rain", "Rain Showers"},
    };
    for (const auto &c : cases) {
        // The shortening takes a glyph, not the service's icon word, so the word is converted
        // first, as in "rain" to '$'.
        const QString glyph = NimbraWeatherData::iconForCondition(QString::fromLatin1(c.icon));
        EXPECT_EQ(NimbraWeatherData::shortenSummaryWithIcon(QString::fromLatin1(c.summary), glyph), QString::fromLatin1(c.name))
            << c.summary;
    }
    // Only an empty summary turns into dashes. An unknown or empty glyph hands the summary back as
    // it came, full stop included.
    EXPECT_EQ(NimbraWeatherData::shortenSummaryWithIcon(QString(), QStringLiteral("!")), QStringLiteral("--"));
    EXPECT_EQ(NimbraWeatherData::shortenSummaryWithIcon(QStringLiteral("Rain."), QStringLiteral("x")), QStringLiteral("Rain."));
    EXPECT_EQ(NimbraWeatherData::shortenSummaryWithIcon(QStringLiteral("Rain."), QString()), QStringLiteral("Rain."));

    // With a German locale even a known glyph, here '$' for rain, leaves the summary untouched.
    pin(QStringLiteral("UTC"), QStringLiteral("de_DE"));
    EXPECT_EQ(NimbraWeatherData::shortenSummaryWithIcon(QStringLiteral("Leichter Regen."), QStringLiteral("$")),
              QStringLiteral("Leichter Regen."));
}

// The formatters and the calendar are static, yet setting the zone on one report changes what they
// return. The zone set last is therefore the one in force, and code that formats for one report
// must not assume that another has left it alone.
TEST_F(WeatherTest, sharedFormattersTakeTheReportsZone)
{
    NimbraWeatherData report;
    const km::Date t = km::Date::fromUnixTime(1700000000); // 2023-11-14 22:13:20 UTC
    // Tokyo is nine hours ahead of UTC, so the same instant falls on Wednesday the 15th at 07:13.
    report.setTimeZone(km::TimeZone::named(QStringLiteral("Asia/Tokyo")));
    EXPECT_EQ(NimbraWeatherData::weekdayDateFormatter().stringFromDate(t), QStringLiteral("Wed"));
    EXPECT_EQ(NimbraWeatherData::twentyFourHoursDateFormatter().stringFromDate(t), QStringLiteral("07:13"));
    EXPECT_EQ(NimbraWeatherData::openweathermapCalendar().component(km::CalendarUnitDay, t.seconds()), 15);
    // This formatter stays on UTC whichever zone the report has.
    EXPECT_EQ(NimbraWeatherData::openweathermapDateFormatter().stringFromDate(t), QStringLiteral("2023-11-14 22:13:20"));
    report.setTimeZone(km::TimeZone::named(QStringLiteral("America/Los_Angeles")));
    EXPECT_EQ(NimbraWeatherData::weekdayDateFormatter().stringFromDate(t), QStringLiteral("Tue"));
    // Between the time and PM stands U+202F, a narrow no-break space; an ordinary space would not
    // match.
    EXPECT_EQ(NimbraWeatherData::ampmDateFormatter().stringFromDate(t), QStringLiteral("2:13\u202FPM"));
    EXPECT_EQ(NimbraWeatherData::hourlyDateFormatter().stringFromDate(t), QStringLiteral("2023/11/14 14:13:20"));
    EXPECT_EQ(NimbraWeatherData::openweathermapCalendar().component(km::CalendarUnitDay, t.seconds()), 14);
}

} // namespace
