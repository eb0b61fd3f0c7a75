/*
 * Gives weather tests a known environment: a container, a pinned zone and locale, and a
 * configuration path passed through an environment variable. The shared downloader and formatters
 * outlive single tests, so they are reset whenever the configuration or the pin changes.
 */
#include "weather/WeatherTestSupport.h"

#include "platform/base/PropertyList.h"
#include "settings/KMDefaultKeys.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherDownLoader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QLocale>

namespace km::test {

namespace {
// Runs during static initialization, so the resets are registered once per process, before any
// fixture is set up.
const bool g_registered = [] {
    registerCacheReset("settings", [] { KMDefaultKeys::resetForTesting(); });
    registerCacheReset("weather", [] {
        NimbraWeatherDownLoader::resetSharedDownloaderForTesting();
        NimbraWeatherData::resetSharedFormattersForTesting();
    });
    return true;
}();
} // namespace

void WeatherTest::SetUp()
{
    (void)g_registered;
    ContainerTest::SetUp();
    // Names a file that SetUp doesn't create; a test that needs a service calls
    // writeConfiguration() or useService() afterwards.
    qputenv("ALMANDER_WEATHER_CONFIG", QFile::encodeName(containerPath(QStringLiteral("none.plist"))));
    pin(QStringLiteral("Europe/Stockholm"), QStringLiteral("en_US"));
}

void WeatherTest::TearDown()
{
    m_pin.reset();
    qunsetenv("ALMANDER_WEATHER_CONFIG");
    ContainerTest::TearDown();
}

void WeatherTest::pin(const QString &zone, const QString &locale)
{
    // Ends the old pin first. Assignment alone would build the new one while the old still
    // existed, then destroy the old one last.
    m_pin.reset();
    m_pin = std::make_unique<TimeZonePin>(zone, locale);
    NimbraWeatherData::resetSharedFormattersForTesting();
}

QString WeatherTest::writeConfiguration(const QVariantMap &info)
{
    const QString path = containerPath(QStringLiteral("NimbraWeather.plist"));
    km::Error error;
    EXPECT_TRUE(km::PropertyList::writeFile(path, QVariantMap{{QStringLiteral("NimbraWeather"), info}}, &error))
        << error.localizedDescription().toStdString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("ALMANDER_WEATHER_CONFIG", QFile::encodeName(path));
    NimbraWeatherDownLoader::resetSharedDownloaderForTesting();
    return path;
}

void WeatherTest::useService(NimbraWeatherAPI api)
{
    // Indexed by the enum value, so the order must match NimbraWeatherAPI and api must lie in 0 to
    // 3: 2 selects API_KEY_forecastio.
    static const char *const keys[] = {"API_KEY_wunderground", "API_KEY_openweathermap", "API_KEY_forecastio",
                                       "API_KEY_darksky"};
    writeConfiguration({{QStringLiteral("API_NOW"), qint64(api)},
                        {QString::fromLatin1(keys[api]), QStringLiteral("test-key-0123")}});
}

QJsonValue json(const char *text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Anything but an array comes back as an object, an empty one after a parse failure.
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

} // namespace km::test
