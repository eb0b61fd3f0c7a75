// The report records: display texts, the unit choice and the keyed form.
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "weather/NimbraWeatherData.h"
#include "weather/WeatherTestSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

namespace nimbra_weather_records_test {

namespace {

using km::test::WeatherTest;

// U+00BA is the masculine ordinal indicator, not the degree sign U+00B0. The two look alike, so an
// expected text typed with the degree sign would fail to compare equal.
const QString kOrdinal = QString(QChar(0x00BA));

QString deg(const char *n)
{
    return QString::fromLatin1(n) + kOrdinal;
}

TEST(NimbraTemperature, textsRoundHalvesToEven)
{
    // The aggregate order of NimbraTemperature is Fahrenheit, Celsius, then a flag that says
    // whether a reading exists. {70.52, 21.4, 1} therefore reads 71 and 21. With the flag at 0
    // both texts become "--", without the ordinal sign, whatever the two numbers hold.
    struct Case {
        NimbraTemperature t;
        QString celsius, fahrenheit;
    } cases[] = {
        {{70.52, 21.4, 1}, deg("21"), deg("71")},
        {{0, 0.5, 1}, deg("0"), deg("0")},
        {{0, 1.5, 1}, deg("2"), deg("0")},
        {{72.5, 22.5, 1}, deg("22"), deg("72")},
        {{2.5, -3.5, 1}, deg("-4"), deg("2")},
        {{-0.5, -0.4, 1}, deg("0"), deg("0")},
        {{70.52, 21.4, 0}, QStringLiteral("--"), QStringLiteral("--")},
    };
    // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 22.5 gives 22 and -3.5 gives -4.
    // Rounding halves away from zero would give 1, 2, 23 and -4. A value that rounds to zero from
    // below, such as -0.5 or -0.4, must print "0" and not "-0".
    for (const Case &c : cases) {
        EXPECT_EQ(c.t.celsiusText(), c.celsius);
        EXPECT_EQ(c.t.fahrenheitText(), c.fahrenheit);
    }
    NimbraWeatherForecastDayData day;
    day.setHighTemperature({70.52, 21.4, 1});
    EXPECT_EQ(day.highTempStri_Celsius(), deg("21"));
    EXPECT_EQ(day.highTempStri_Fahrenheit(), deg("71"));
    // The low temperature was not set, so its flag is still 0 and the text is the placeholder.
    EXPECT_EQ(day.lowTempStri_Celsius(), QStringLiteral("--"));
}

TEST(NimbraTemperature, blocksAreTwentyFourBytesWithZeroPadding)
{
    const NimbraTemperature t{68.0, 20.0, 1};
    const QByteArray block = t.block();
    ASSERT_EQ(block.size(), 24);
    // The layout is two little-endian IEEE doubles, one flag byte and seven bytes of padding. 68.0
    // is 0x4051000000000000, so its bytes run 00 00 00 00 00 00 51 40; 20.0 is 0x4034000000000000.
    // The padding has to be zeroed, since leftover memory there would make equal temperatures give
    // different blocks.
    EXPECT_EQ(block.toHex(), QByteArray("0000000000005140" "0000000000003440" "01" "00000000000000"));
    EXPECT_EQ(NimbraTemperature::fromBlock(block), t);
    // A shorter block fills the leading fields only; a longer one is read to 24 bytes.
    EXPECT_EQ(NimbraTemperature::fromBlock(block.left(17)), t);
    // Twelve bytes hold all of 68.0 and the first four bytes of 20.0, which are zero. Celsius
    // therefore reads 0, and the flag, at offset 16, is not reached and stays 0.
    EXPECT_EQ(NimbraTemperature::fromBlock(block.left(12)), (NimbraTemperature{68.0, 0, 0}));
    EXPECT_EQ(NimbraTemperature::fromBlock(block + QByteArray(100, '\x7f')), t);
    EXPECT_EQ(NimbraTemperature::fromBlock(QByteArray()), NimbraTemperature());
}

TEST(NimbraWeatherRecords, precipitationAndPressureTexts)
{
    NimbraWeatherOneDayData day;
    // Amounts in mm come back unchanged, while a bare number is taken as a percentage and gets a
    // "%". Null and empty differ: a null string is replaced by "--" before the sign is added, but
    // an empty one stays empty and leaves a lone "%".
    const std::pair<QString, const char *> precipitation[] = {
        {QStringLiteral("0 mm"), "0 mm"}, {QStringLiteral("0.30 mm"), "0.30 mm"}, {QStringLiteral("30"), "30%"},
        {QString(), "--%"},               {QStringLiteral(""), "%"},
    };
    for (const auto &[raw, text] : precipitation) {
        day.setPrecipitationRaw(raw);
        EXPECT_EQ(day.precipitation(), QString::fromLatin1(text)) << raw.toStdString();
    }

    NimbraWeatherCurrentData current;
    // Unlike precipitation, null and empty pressure both give the placeholder. Other text is read
    // as a leading number: " 990.6mb" skips the space, ignores the unit and rounds to 991, and
    // "high" has no number and counts as 0. One hPa is about 0.02953 inches of mercury, so 1013.25
    // becomes 29.92 and shows as 30, and 990.6 becomes 29.25 and shows as 29.
    const std::tuple<QString, const char *, const char *> pressure[] = {
        {QStringLiteral("1013.25"), "1013 hPa", "30 Hg"}, {QStringLiteral("1013"), "1013 hPa", "30 Hg"},
        {QStringLiteral(""), "-- hPa", "-- Hg"},          {QString(), "-- hPa", "-- Hg"},
        {QStringLiteral("high"), "0 hPa", "0 Hg"},        {QStringLiteral(" 990.6mb"), "991 hPa", "29 Hg"},
    };
    for (const auto &[raw, hPa, hg] : pressure) {
        current.setPressureRaw(raw);
        EXPECT_EQ(current.pressureRaw(), raw);
        EXPECT_EQ(current.pressure(), QString::fromLatin1(hPa)) << raw.toStdString();
        EXPECT_EQ(current.pressure_mercuryInch(), QString::fromLatin1(hg)) << raw.toStdString();
    }
}

TEST_F(WeatherTest, usesMetricFollowsTheOverrideThenTheLocale)
{
    // Override 0 leaves the choice to the locale, 1 forces Fahrenheit and 2 forces Celsius. A
    // value outside that range does not fall back to the locale: de_DE with 3 is not metric,
    // though de_DE with 0 is. en_GB counts as metric.
    struct Case {
        const char *locale;
        qint64 override;
        bool metric;
    } cases[] = {
        {"en_US", 0, false}, {"de_DE", 0, true}, {"en_GB", 0, true}, {"de_DE", 1, false},
        {"en_US", 2, true},  {"de_DE", 3, false}, {"en_US", -1, false},
    };
    // One report serves all the cases, so the unit must be worked out again at each call. A choice
    // kept from the first case would fail at the second.
    NimbraWeatherData report;
    for (const Case &c : cases) {
        pin(QStringLiteral("UTC"), QString::fromLatin1(c.locale));
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(c.override, QStringLiteral("KMWeatherDisplayOverride"));
        EXPECT_EQ(report.usesMetric(), c.metric) << c.locale << " " << c.override;
        EXPECT_EQ(report.temperatureText(), c.metric ? QStringLiteral("C") : QStringLiteral("F"));
        // The number is picked by unit alone. The flag is 0 here, yet the reading comes back, so a
        // caller that must tell a missing temperature from a real one has to check the flag
        // itself.
        EXPECT_EQ(report.temperatureFromNimbraTemperature({70.52, 21.4, 0}), c.metric ? 21.4 : 70.52);
    }
}

TEST(NimbraWeatherRecords, copyIsTheSameReportAndPlaceNameFollowsThePlacemark)
{
    auto report = std::make_shared<NimbraWeatherData>();
    // copy() hands back the same object, not a duplicate. A change made through the "copy" shows
    // in the original, so callers can't use it to take a snapshot.
    EXPECT_EQ(report->copy().get(), report.get());
    Placemark p;
    p.locality = QStringLiteral("Uppsala");
    report->setPlaceMark(p);
    NimbraWeatherData other;
    other.setPlaceMark(p);
    EXPECT_EQ(report->placeName(), QStringLiteral("Uppsala"));
    EXPECT_EQ(other.placeName(), report->placeName());
}

TEST(NimbraWeatherRecords, descriptions)
{
    NimbraWeatherHourlyData hour;
    hour.setDayOfWeek(QStringLiteral("Mon"));
    hour.setLocalizedTime(QStringLiteral("3:00 PM"));
    hour.setCurrentTemperature({68, 20, 1});
    // Fields are separated by carriage returns, and null strings print as "(null)". Precipitation
    // and temperature go through their display texts instead, which is why an unset precipitation
    // reads "--%" and {68, 20, 1} reads 20, the Celsius value.
    EXPECT_EQ(hour.description(), QStringLiteral("~HourlyData~\rWeekday: Mon,\rCondition: (null),\rHumidity: (null),\r"
                                                 "Precip: --%,\rWind: (null),\rWind Dir: (null),\rTime: 3:00 PM,\r"
                                                 "Current Temperature: 20")
                                      + kOrdinal);
    NimbraWeatherCurrentData current;
    current.setPressureRaw(QStringLiteral("1000"));
    EXPECT_TRUE(current.description().startsWith(QStringLiteral("~CurrentData~\rWeekday: (null),")));
    EXPECT_TRUE(current.description().endsWith(
        QStringLiteral("Current Temperature: --\rPressure: 1000 hPa,\rPressure Trend: (null)\rUV: (null)\r"
                       "Sunrise: (null)\rSunset:(null)\r")));
    NimbraWeatherData report;
    // Date counts seconds from the start of 2001, not from 1970, so 0 prints as the first midnight
    // of 2001 in UTC.
    report.setTimeStamp(km::Date(0));
    EXPECT_TRUE(report.description().startsWith(QStringLiteral("Data As of: 2001-01-01 00:00:00 +0000\n\r\r(null)")));
}

// --- Keyed form ---

class NimbraWeatherArchive : public WeatherTest {
protected:
    // Builds a report with values the archive keeps and some it drops, such as the precipitation
    // probability and the raw pressure. The dropped ones need a value here, or the null checks
    // after decoding would hold even if nothing had been dropped.
    std::shared_ptr<NimbraWeatherData> sampleReport()
    {
        auto report = std::make_shared<NimbraWeatherData>();
        report->setWeatherAPI(NimbraWeatherAPIOpenweathermap);
        auto current = std::make_shared<NimbraWeatherCurrentData>();
        current->setDayOfWeek(QStringLiteral("Mon"));
        // The archive's own keys, $root and $c, start with a dollar sign. A value made of that
        // sign must still come back as plain text.
        current->setIcon(QStringLiteral("$"));
        current->setCondition(QStringLiteral("light rain"));
        current->setPrecipitationRaw(QStringLiteral("0.30 mm"));
        current->setPrecipitationProbability(QStringLiteral("30"));
        current->setHumidity(QStringLiteral("65%"));
        current->setWindSpeed(QStringLiteral("18 km/h"));
        current->setWindDirection(QStringLiteral("NEast"));
        current->setUV(QStringLiteral("--"));
        current->setPressureRaw(QStringLiteral("1013.25"));
        current->setPressureTrend(QStringLiteral(""));
        current->setCurrentTemperature({68.0, 20.0, 1});
        current->setSunRise(QStringLiteral("08:41"));
        current->setSunSet(QStringLiteral("14:49"));
        report->setCurrentData(current);
        auto day = std::make_shared<NimbraWeatherForecastDayData>();
        day->setDayOfWeek(QStringLiteral("Tue"));
        day->setHighTemperature({35.6, 2.0, 1});
        day->setText(QStringLiteral("Tue - Snow"));
        day->setTextMetric(QStringLiteral("Tue - Snow"));
        report->setForecastData({day});
        auto hour = std::make_shared<NimbraWeatherHourlyData>();
        hour->setLocalizedTime(QStringLiteral("3:00 PM"));
        // 788968800 seconds are 9131 whole days and 50400 seconds, so the time is 14:00 UTC. In
        // Stockholm's winter time that is 3:00 PM, the same as the localized text above.
        hour->setDate(km::Date(788968800));
        hour->setCurrentTemperature({50, 10, 1});
        report->setHourlyData({hour});
        Placemark place;
        place.name = QStringLiteral("Stockholm");
        place.locality = QStringLiteral("Stockholm");
        place.country = QStringLiteral("Sweden");
        place.isoCountryCode = QStringLiteral("SE");
        place.location = PlaceLocation{59.3293, 18.0686, 65, km::Date(788968000)};
        place.timeZone = km::TimeZone::named(QStringLiteral("Europe/Stockholm"));
        report->setPlaceMark(place);
        // The half second checks that the time stamp is stored with its fraction; a whole-second
        // format would break the equality after decoding.
        report->setTimeStamp(km::Date(788968800.5));
        // This setter also moves the shared weekday formatter and calendar to the zone, so
        // building a sample has an effect outside the report.
        report->setTimeZone(place.timeZone);
        return report;
    }

    // The CBOR map of the archive's root object.
    static QCborMap rootOf(const QByteArray &archive)
    {
        const QCborValue top = QCborValue::fromCbor(archive);
        return top.taggedValue().toMap().value(QStringLiteral("$root")).taggedValue().toMap();
    }
};

TEST_F(NimbraWeatherArchive, roundTripKeepsWhatIsStoredAndDropsTheRest)
{
    const auto report = sampleReport();
    km::Error error;
    const QByteArray bytes = report->archivedData(&error);
    ASSERT_FALSE(bytes.isEmpty()) << error.localizedDescription().toStdString();
    const auto back = NimbraWeatherData::unarchivedReport(bytes, &error);
    ASSERT_TRUE(back) << error.localizedDescription().toStdString();

    EXPECT_EQ(back->weatherAPI(), 0);
    EXPECT_EQ(back->timeStamp(), report->timeStamp());
    EXPECT_EQ(back->timeZone(), report->timeZone());
    EXPECT_EQ(back->placeMark(), report->placeMark());
    EXPECT_EQ(back->placeName(), QStringLiteral("Stockholm"));
    const auto &c = *back->currentData();
    EXPECT_EQ(c.dayOfWeek(), QStringLiteral("Mon"));
    EXPECT_EQ(c.icon(), QStringLiteral("$"));
    EXPECT_EQ(c.condition(), QStringLiteral("light rain"));
    EXPECT_EQ(c.precipitation(), QStringLiteral("0.30 mm"));
    EXPECT_EQ(c.humidity(), QStringLiteral("65%"));
    EXPECT_EQ(c.windSpeed(), QStringLiteral("18 km/h"));
    EXPECT_EQ(c.windDirection(), QStringLiteral("NEast"));
    EXPECT_EQ(c.UV(), QStringLiteral("--"));
    // The hPa text survives although the raw value it was made from does not. A decoded record can
    // therefore show hPa, but has nothing left to compute inches of mercury from, and that text is
    // null instead of "-- Hg".
    EXPECT_EQ(c.pressure(), QStringLiteral("1013 hPa"));
    EXPECT_EQ(c.pressureTrend(), QStringLiteral(""));
    EXPECT_EQ(c.currentTemperature(), (NimbraTemperature{68.0, 20.0, 1}));
    EXPECT_EQ(c.sunRise(), QStringLiteral("08:41"));
    EXPECT_EQ(c.sunSet(), QStringLiteral("14:49"));
    // Not stored.
    EXPECT_TRUE(c.precipitationProbability().isNull());
    EXPECT_TRUE(c.pressureRaw().isNull());
    EXPECT_TRUE(c.pressure_mercuryInch().isNull());
    EXPECT_TRUE(c.alert().isNull());
    ASSERT_EQ(back->forecastData().size(), 1);
    EXPECT_EQ(back->forecastData()[0]->highTemperature(), (NimbraTemperature{35.6, 2.0, 1}));
    EXPECT_EQ(back->forecastData()[0]->lowTemperature(), NimbraTemperature());
    EXPECT_EQ(back->forecastData()[0]->text(), QStringLiteral("Tue - Snow"));
    EXPECT_EQ(back->forecastData()[0]->textMetric(), QStringLiteral("Tue - Snow"));
    ASSERT_EQ(back->hourlyData().size(), 1);
    EXPECT_EQ(back->hourlyData()[0]->date(), std::optional<km::Date>(km::Date(788968800)));
    EXPECT_EQ(back->hourlyData()[0]->localizedTime(), QStringLiteral("3:00 PM"));
    EXPECT_EQ(back->hourlyData()[0]->currentTempStri_Celsius(), deg("10"));
}

TEST_F(NimbraWeatherArchive, storedKeysAndBlocks)
{
    const QCborMap root = rootOf(sampleReport()->archivedData());
    EXPECT_EQ(root.value(QStringLiteral("$c")).toString(), QStringLiteral("NimbraWeatherData"));
    QStringList keys;
    for (auto it = root.begin(); it != root.end(); ++it)
        keys.append(it.key().toString());
    // Sorting makes the comparison independent of the order in which keys are written. The sort is
    // case sensitive, so "$c" comes first and "UV" stands before the lower-case names.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"$c", "currentData", "forecastData", "hourlyData", "placemark", "timeStamp", "timeZone"}));

    const QCborMap current = root.value(QStringLiteral("currentData")).taggedValue().toMap();
    EXPECT_EQ(current.value(QStringLiteral("$c")).toString(), QStringLiteral("NimbraWeatherCurrentData"));
    QStringList currentKeys;
    for (auto it = current.begin(); it != current.end(); ++it)
        currentKeys.append(it.key().toString());
    currentKeys.sort();
    // The list is exact: a newly stored field has to be added here. The precipitation probability
    // has no key, which is why it decodes as null.
    EXPECT_EQ(currentKeys, (QStringList{"$c", "UV", "condition", "currentTemp", "dayOfWeek", "humidity", "icon",
                                        "precipitationRaw", "pressure", "pressureTrend", "sunrise", "sunset",
                                        "windDirection", "windSpeed"}));
    const QByteArray block = current.value(QStringLiteral("currentTemp")).toByteArray();
    EXPECT_EQ(block.toHex(), QByteArray("0000000000005140" "0000000000003440" "01" "00000000000000"));

    const QCborMap day = root.value(QStringLiteral("forecastData")).toArray().at(0).taggedValue().toMap();
    EXPECT_EQ(day.value(QStringLiteral("$c")).toString(), QStringLiteral("NimbraWeatherForecastDayData"));
    // An unset temperature is still written, as a full block of zeros, and is not left out of the
    // record.
    EXPECT_EQ(day.value(QStringLiteral("forecastLowTemp")).toByteArray(), QByteArray(24, '\0'));
    const QCborMap hour = root.value(QStringLiteral("hourlyData")).toArray().at(0).taggedValue().toMap();
    EXPECT_TRUE(hour.contains(QStringLiteral("hourlyDate")));
    EXPECT_EQ(hour.value(QStringLiteral("hourlyTemp")).toByteArray().size(), 24);
}

TEST_F(NimbraWeatherArchive, shortBlockAndForeignClasses)
{
    auto report = sampleReport();
    QCborValue top = QCborValue::fromCbor(report->archivedData());
    QCborMap archive = top.taggedValue().toMap();
    QCborMap root = archive.value(QStringLiteral("$root")).taggedValue().toMap();
    // Each call starts from a fresh copy of the decoded archive and swaps in another root. It puts
    // back both tags that taggedValue() removed, so the result differs from a real archive in
    // nothing but the edited record.
    auto rewrite = [&](const QCborMap &newRoot) {
        QCborMap a = archive;
        a.insert(QStringLiteral("$root"), QCborValue(QCborTag(40101), newRoot));
        return QCborValue(QCborKnownTags::Signature, a).toCbor();
    };

    // A 17-byte block still gives all three fields.
    QCborMap current = root.value(QStringLiteral("currentData")).taggedValue().toMap();
    current.insert(QStringLiteral("currentTemp"), NimbraTemperature{68.0, 20.0, 1}.block().left(17));
    // QCborMap is a value type, so editing the extracted record does not change its parent; it has
    // to be inserted again. The edit goes into a copy, which leaves root as it was for the cases
    // below.
    QCborMap withShort = root;
    withShort.insert(QStringLiteral("currentData"), QCborValue(QCborTag(40101), current));
    auto back = NimbraWeatherData::unarchivedReport(rewrite(withShort));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentData()->currentTemperature(), (NimbraTemperature{68.0, 20.0, 1}));

    // A record of another class where the current record belongs, and a foreign root, are refused.
    QCborMap foreign = current;
    // The fields stay those of a current record, so the class name alone causes the refusal. The
    // hourly class is accepted under "hourlyData", which shows that the permitted class depends on
    // the key being decoded.
    foreign.insert(QStringLiteral("$c"), QStringLiteral("NimbraWeatherHourlyData"));
    QCborMap withForeign = root;
    withForeign.insert(QStringLiteral("currentData"), QCborValue(QCborTag(40101), foreign));
    km::Error error;
    EXPECT_FALSE(NimbraWeatherData::unarchivedReport(rewrite(withForeign), &error));
    EXPECT_EQ(error.code(), km::KeyedUnarchiver::ClassNotAllowedError);
    QCborMap other = root;
    other.insert(QStringLiteral("$c"), QStringLiteral("KMCalEvent"));
    EXPECT_FALSE(NimbraWeatherData::unarchivedReport(rewrite(other), &error));
    EXPECT_EQ(error.code(), km::KeyedUnarchiver::ClassNotAllowedError);
    EXPECT_FALSE(NimbraWeatherData::unarchivedReport(QByteArray("not an archive"), &error));
}

TEST_F(NimbraWeatherArchive, decodingLeavesTheSharedFormattersAlone)
{
    const QByteArray bytes = sampleReport()->archivedData();
    NimbraWeatherData tokyo;
    // The order matters. Building the sample moved the shared formatters to Stockholm, this moves
    // them to Tokyo, and decoding comes last. If decoding used the public setter, the Stockholm
    // zone in the archive would take over and the checks below would fail. The openweathermap date
    // formatter stays on UTC throughout.
    tokyo.setTimeZone(km::TimeZone::named(QStringLiteral("Asia/Tokyo")));
    ASSERT_TRUE(NimbraWeatherData::unarchivedReport(bytes));
    EXPECT_EQ(NimbraWeatherData::weekdayDateFormatter().timeZone(), km::TimeZone::named(QStringLiteral("Asia/Tokyo")));
    EXPECT_EQ(NimbraWeatherData::openweathermapCalendar().timeZone().name(), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(NimbraWeatherData::openweathermapDateFormatter().timeZone(), km::TimeZone::utc());
}

TEST_F(WeatherTest, placemarkKeyedFormRoundTrips)
{
    Placemark p;
    p.name = QStringLiteral("Home");
    p.subLocality = QStringLiteral("Södermalm");
    p.postalCode = QStringLiteral("118 20");
    p.location = PlaceLocation{59.31, 18.07, -1, km::Date(100)};
    const auto back = Placemark::fromArchivedData(p.archivedData());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, p);
    // A placemark with no location must come back without one, not with a location at 0, 0. The
    // optional on the right also makes a failed decode unequal.
    Placemark bare;
    bare.locality = QStringLiteral("Kiruna");
    EXPECT_EQ(Placemark::fromArchivedData(bare.archivedData()), std::optional<Placemark>(bare));
}

} // namespace

} // namespace nimbra_weather_records_test
