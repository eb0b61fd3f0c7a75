// The service choice, the configuration file, the language codes and the place names.
#include "support/LoggedLines.h"
#include "weather/NimbraWeatherConfiguration.h"
#include "weather/NimbraWeatherDownLoader.h"
#include "weather/WeatherTestSupport.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

using km::test::WeatherTest;

// These four names are entries of the same configuration map, one per service. The choice tests
// combine them to see which key decides.
const QString kWU = QStringLiteral("API_KEY_wunderground");
const QString kOWM = QStringLiteral("API_KEY_openweathermap");
const QString kFIO = QStringLiteral("API_KEY_forecastio");
const QString kDS = QStringLiteral("API_KEY_darksky");

// --- Language codes ---

struct LanguageCase {
    // Together with the identifier this selects the code, since each service has its own spelling:
    // Korean is "KO" for Weather Underground and "kr" for OpenWeatherMap.
    NimbraWeatherAPI api;
    const char *identifier;
    const char *code;
};

// Regions mostly drop away, as "de-AT" to "de", unless the service tells them apart, as "pt-BR" to
// "pt_br". What happens to an unlisted language depends on the service: Weather Underground gets
// its upper-case language part ("xx-YY" to "XX") and OpenWeatherMap gets "en". forecastio, and a
// service number that is not known, receive the identifier unchanged.
TEST(NimbraWeatherLanguage, codesOfEachService)
{
    const LanguageCase cases[] = {
        {NimbraWeatherAPIWunderground, "de-AT", "DL"},   {NimbraWeatherAPIWunderground, "en-US", "EN"},
        {NimbraWeatherAPIWunderground, "zh-Hans", "CN"}, {NimbraWeatherAPIWunderground, "ja-JP", "JP"},
        {NimbraWeatherAPIWunderground, "ko-KR", "KO"},   {NimbraWeatherAPIWunderground, "sv", "ES"},
        {NimbraWeatherAPIWunderground, "fr", "FR"},      {NimbraWeatherAPIWunderground, "xx-YY", "XX"},
        // "MP" is listed twice; the later row wins.
        {NimbraWeatherAPIWunderground, "mp", "US_MP"},   {NimbraWeatherAPIWunderground, "mp-XX", "US_MP"},
        // OpenWeatherMap: only the codes of its language list (tests/weather/openweathermap-contract.md).
        {NimbraWeatherAPIOpenweathermap, "en-GB", "en"}, {NimbraWeatherAPIOpenweathermap, "en-US", "en"},
        {NimbraWeatherAPIOpenweathermap, "zh-Hant", "zh_tw"}, {NimbraWeatherAPIOpenweathermap, "zh-Hans", "zh_cn"},
        {NimbraWeatherAPIOpenweathermap, "pt-PT", "pt"}, {NimbraWeatherAPIOpenweathermap, "EN-GB", "en"},
        {NimbraWeatherAPIOpenweathermap, "pt-BR", "pt_br"}, {NimbraWeatherAPIOpenweathermap, "de-AT", "de"},
        {NimbraWeatherAPIOpenweathermap, "cs-CZ", "cz"}, {NimbraWeatherAPIOpenweathermap, "ko-KR", "kr"},
        {NimbraWeatherAPIOpenweathermap, "nb-NO", "no"}, {NimbraWeatherAPIOpenweathermap, "fil", "en"},
        {NimbraWeatherAPIDarkSky, "ro-RO", "ro"},        {NimbraWeatherAPIDarkSky, "sv-SE", "sv"},
        {NimbraWeatherAPIDarkSky, "zh-Hant-TW", "zh"},   {NimbraWeatherAPIDarkSky, "fil", "en"},
        {NimbraWeatherAPIDarkSky, "tet", "tet"},         {NimbraWeatherAPIForecastIO, "pt-BR", "pt-BR"},
        {NimbraWeatherAPI(7), "de-AT", "de-AT"},
    };
    for (const LanguageCase &c : cases)
        EXPECT_EQ(NimbraWeatherDownLoader::preferedLanguageFor(c.api, QString::fromLatin1(c.identifier)),
                  QString::fromLatin1(c.code))
            << c.api << " " << c.identifier;
}

// Chinese is reduced to its script: CN and SG lead to "zh-Hans", TW and HK to "zh-Hant". Other
// languages lose the script and keep the region, as "sr-Cyrl-RS" to "sr-RS". Underscores become
// hyphens, and the "C" locale counts as English.
TEST(NimbraWeatherLanguage, qtIdentifiersTakeTheTablesForm)
{
    const std::pair<const char *, const char *> cases[] = {
        {"zh-CN", "zh-Hans"},      {"zh-Hans-CN", "zh-Hans"}, {"zh-SG", "zh-Hans"}, {"zh-TW", "zh-Hant"},
        {"zh-Hant-HK", "zh-Hant"}, {"zh-HK", "zh-Hant"},      {"de-AT", "de-AT"},   {"pt_BR", "pt-BR"},
        {"de-Latn-AT", "de-AT"},   {"sr-Cyrl-RS", "sr-RS"},   {"fil", "fil"},
        {"zh", "zh"},              {"C", "en"},
    };
    for (const auto &[qt, apple] : cases)
        EXPECT_EQ(NimbraWeatherDownLoader::languageIdentifierFromQt(QString::fromLatin1(qt)), QString::fromLatin1(apple))
            << qt;
}

TEST_F(WeatherTest, preferedLanguageFollowsTheUsersLocale)
{
    // Shows the two steps together: zh_CN first takes the form "zh-Hans", for which
    // OpenWeatherMap's code is "zh_cn". Each downloader below is made after the locale it is
    // checked against has been pinned.
    pin(QStringLiteral("UTC"), QStringLiteral("zh_CN"));
    EXPECT_EQ(NimbraWeatherDownLoader::initWithOpenweathermapAPIKey(QStringLiteral("k"))->preferedLanguage(),
              QStringLiteral("zh_cn"));
    pin(QStringLiteral("UTC"), QStringLiteral("de_AT"));
    EXPECT_EQ(NimbraWeatherDownLoader::initWithWundergroundAPIKey(QStringLiteral("k"))->preferedLanguage(),
              QStringLiteral("DL"));
    EXPECT_EQ(NimbraWeatherDownLoader::initWithOpenweathermapAPIKey(QStringLiteral("k"))->preferedLanguage(),
              QStringLiteral("de"));
    pin(QStringLiteral("UTC"), QStringLiteral("pt_BR"));
    EXPECT_EQ(NimbraWeatherDownLoader::initWithForecastIOAPIKey(QStringLiteral("k"))->preferedLanguage(),
              QStringLiteral("pt-BR"));
    pin(QStringLiteral("UTC"), QStringLiteral("ko_KR"));
    EXPECT_EQ(NimbraWeatherDownLoader::initWithWundergroundAPIKey(QStringLiteral("k"))->preferedLanguage(),
              QStringLiteral("KO"));
}

// --- Service choice ---

struct ChoiceCase {
    const char *name;
    // Numbers are stored as qint64 on purpose: API_NOW counts only when it is numeric, and one row
    // passes the string "1" to show that it is ignored.
    QVariantMap info;
    int api; // -1: no downloader
    // An empty text means that a downloader is made but holds no key.
    const char *key;
};

// A numeric API_NOW settles the service without regard to the other keys. Otherwise the first
// service with a reader and a key that is not empty is taken, in the order of the service numbers:
// with keys for 3 and 1 the result is 1. An unknown number such as 9 still gives a downloader, but
// one without a key.
TEST_F(WeatherTest, serviceChoice)
{
    const QString now = QStringLiteral("API_NOW");
    const ChoiceCase cases[] = {
        {"API_NOW names Dark Sky", {{now, qint64(3)}, {kDS, QStringLiteral("ds")}}, 3, "ds"},
        {"API_NOW wins over other keys", {{now, qint64(1)}, {kOWM, QStringLiteral("o")}, {kWU, QStringLiteral("w")}}, 1, "o"},
        {"API_NOW may name forecastio", {{now, qint64(2)}, {kFIO, QStringLiteral("f")}}, 2, "f"},
        // forecastio has no reader: its key alone never chooses it.
        {"forecastio key is passed over", {{kWU, QStringLiteral("w")}, {kFIO, QStringLiteral("f")}}, 0, "w"},
        {"first service with a reader", {{kDS, QStringLiteral("d")}, {kOWM, QStringLiteral("o")}}, 1, "o"},
        {"Dark Sky last", {{kDS, QStringLiteral("d")}, {kFIO, QStringLiteral("f")}}, 3, "d"},
        {"only forecastio", {{kFIO, QStringLiteral("f")}}, -1, ""},
        {"an empty key is none", {{kOWM, QString()}, {kDS, QStringLiteral("d")}}, 3, "d"},
        {"API_NOW not a number", {{now, QStringLiteral("1")}, {kDS, QStringLiteral("d")}}, 3, "d"},
        {"nothing", {}, -1, ""},
        {"unknown service number", {{now, qint64(9)}, {kOWM, QStringLiteral("o")}}, 9, ""},
    };
    for (const ChoiceCase &c : cases) {
        const auto d = NimbraWeatherDownLoader::initFromInfoKey(c.info);
        if (c.api < 0) {
            EXPECT_FALSE(d) << c.name;
            continue;
        }
        // An ASSERT, because the checks after it dereference the pointer.
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->weatherAPI(), c.api) << c.name;
        EXPECT_EQ(d->key(), QString::fromLatin1(c.key)) << c.name;
    }
}

TEST_F(WeatherTest, missingKeyIsLoggedAndLeavesNoKey)
{
    // Declared outside the lambda so that the downloader is still there once the logged lines have
    // been collected.
    std::shared_ptr<NimbraWeatherDownLoader> d;
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("weather"), [&] {
        // API_NOW names service 1 while only Dark Sky has a key. The named service is kept rather
        // than exchanged for the one that could work.
        d = NimbraWeatherDownLoader::initFromInfoKey({{QStringLiteral("API_NOW"), qint64(1)}, {kDS, QStringLiteral("x")}});
    });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->weatherAPI(), 1);
    EXPECT_FALSE(d->hasKey());
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("Please add openweathermap key to your Info.plist")))
        << lines.join('\n').toStdString();
}

// The first request for the shared downloader has to happen inside the logging lambda, because it
// is built only once and the line naming the service is expected from that moment.
TEST_F(WeatherTest, sharedDownloaderComesFromTheConfigurationAndNeverLogsTheKey)
{
    const QString secret = QStringLiteral("s3cr3t-key-value");
    // Both keys contain "s3cr3t", so one search of the log below covers the key in use and the one
    // passed over, and would also find a key that was printed only in part.
    writeConfiguration({{kOWM, secret}, {kFIO, QStringLiteral("another-s3cr3t")}});
    std::shared_ptr<NimbraWeatherDownLoader> first;
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("weather"),
                                                      [&] { first = NimbraWeatherDownLoader::sharedDownloader(); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->weatherAPI(), NimbraWeatherAPIOpenweathermap);
    EXPECT_EQ(first->key(), secret);
    EXPECT_EQ(NimbraWeatherDownLoader::sharedDownloader(), first); // built once
    const QString log = lines.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Weather: using OpenWeatherMap."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr3t"))) << log.toStdString();
}

TEST_F(WeatherTest, configurationFileOthersMayWriteIsRefused)
{
    const QString path = writeConfiguration({{kOWM, QStringLiteral("k")}});
    // The same file is accepted before its permissions change, so the refusal that follows can
    // only come from the permissions.
    ASSERT_TRUE(NimbraWeatherDownLoader::sharedDownloader());

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    // Without this reset the downloader built above would be handed out again, and the changed
    // file would not be read.
    NimbraWeatherDownLoader::resetSharedDownloaderForTesting();
    km::Error error;
    EXPECT_TRUE(NimbraWeatherConfiguration::fromFile(path, &error).info().isEmpty());
    EXPECT_EQ(error.code(), NimbraWeatherConfiguration::UnsafeFileError);
    EXPECT_FALSE(NimbraWeatherDownLoader::sharedDownloader());

    // The same error object is used again, so its code has to change from the unsafe file to the
    // missing one.
    EXPECT_TRUE(NimbraWeatherConfiguration::fromFile(containerPath(QStringLiteral("missing.plist")), &error).info().isEmpty());
    EXPECT_EQ(error.code(), NimbraWeatherConfiguration::MissingFileError);
}

// A host is enough, as the scheme defaults to https and the port may be left out. A port above
// 65535, such as 70000, a missing host, or plain http to a host that is not loopback gives an
// empty URL instead of one with the bad part dropped.
TEST_F(WeatherTest, endpointsComeFromTheConfiguration)
{
    // Puts the endpoint's own map under the name of its service, which is how the configuration
    // nests it.
    auto endpoint = [](const QVariantMap &m) { return QVariantMap{{QStringLiteral("ENDPOINT_openweathermap"), m}}; };
    const QString scheme = QStringLiteral("scheme"), host = QStringLiteral("host"), port = QStringLiteral("port");
    struct Case {
        QVariantMap info;
        const char *url;
    } cases[] = {
        {endpoint({{host, QStringLiteral("api.example.org")}}), "https://api.example.org"},
        {endpoint({{host, QStringLiteral("api.example.org")}, {port, qint64(8443)}}), "https://api.example.org:8443"},
        // Plain http only to loopback (builds with tests).
        {endpoint({{scheme, QStringLiteral("http")}, {host, QStringLiteral("127.0.0.1")}, {port, qint64(8080)}}),
         "http://127.0.0.1:8080"},
        {endpoint({{scheme, QStringLiteral("http")}, {host, QStringLiteral("api.example.org")}}), ""},
        {endpoint({{host, QStringLiteral("api.example.org")}, {port, qint64(70000)}}), ""},
        {endpoint({}), ""},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NimbraWeatherConfiguration({{QStringLiteral("NimbraWeather"), c.info}})
                      .endpoint(NimbraWeatherAPIOpenweathermap)
                      .toString(),
                  QString::fromLatin1(c.url));
}

// --- Places ---

TEST(NimbraWeatherPlaces, displayNames)
{
    Placemark full;
    full.name = QStringLiteral("Drottninggatan 1");
    full.locality = QStringLiteral("Stockholm");
    full.administrativeArea = QStringLiteral("Stockholm County");
    full.postalCode = QStringLiteral("111 51");
    full.country = QStringLiteral("Sweden");
    EXPECT_EQ(NimbraWeatherDownLoader::placeNameForDisplay(full), QStringLiteral("Stockholm, Stockholm County 111 51"));
    EXPECT_EQ(NimbraWeatherDownLoader::placeNameForSearchDisplay(full),
              QStringLiteral("Drottninggatan 1, Stockholm, Stockholm County, Sweden"));
    EXPECT_TRUE(NimbraWeatherDownLoader::availablePlacemark(full));

    // Name and locality are equal here, and the search form must not print "Uppsala, Uppsala".
    Placemark city;
    city.name = QStringLiteral("Uppsala");
    city.locality = QStringLiteral("Uppsala");
    EXPECT_EQ(NimbraWeatherDownLoader::placeNameForDisplay(city), QStringLiteral("Uppsala"));
    EXPECT_EQ(NimbraWeatherDownLoader::placeNameForSearchDisplay(city), QStringLiteral("Uppsala"));

    // Without a locality the display falls back to the name. A name and a country alone do not
    // make the placemark available.
    Placemark named;
    named.name = QStringLiteral("Mont Blanc");
    named.country = QStringLiteral("France");
    EXPECT_EQ(NimbraWeatherDownLoader::placeNameForDisplay(named), QStringLiteral("Mont Blanc"));
    EXPECT_FALSE(NimbraWeatherDownLoader::availablePlacemark(named));
    EXPECT_EQ(NimbraWeatherDownLoader::placeNameForDisplay(Placemark()), QStringLiteral(""));
    // The debug form removes no duplicates and skips no gaps: it has nine positions, and an empty
    // one reads "(null)".
    EXPECT_EQ(NimbraWeatherDownLoader::infoFromPlacemark_DEBUG(city),
              QStringLiteral("Uppsala, Uppsala, (null), (null), (null), (null), (null), (null), (null)"));
}

} // namespace
