/*
 * Picks a weather service from the configuration dictionary, builds downloader objects that hold
 * the service's number and key, and turns placemarks into display texts. sharedDownloader() builds
 * the process-wide object under a mutex through initFromInfoKey(), which either follows "API_NOW"
 * into initWithAPIType() or takes the first key it finds. Both look up names and messages in
 * kServices. Callers meet two kinds of failure: a null pointer when no service was chosen, and an
 * object with an empty key when a service was named but has no usable key.
 */
#include "weather/NimbraWeatherDownLoader.h"

#include "platform/base/Log.h"
#include "platform/base/ValueKind.h"
#include "weather/NimbraWeatherConfiguration.h"

#include <QLocale>
#include <mutex>

namespace {

// One row per service: keyName is looked up in the "NimbraWeather" dictionary, missingKeyMessage
// is logged when that lookup gives nothing, and displayName is what the log shows for the chosen
// service.
struct Service {
    NimbraWeatherAPI api;
    const char *keyName;
    const char *missingKeyMessage;
    const char *displayName;
};

// Rows are found by their api value, not by position, so their order carries no meaning; the order
// of preference is in initFromInfoKey().
const Service kServices[] = {
    {NimbraWeatherAPIWunderground, "API_KEY_wunderground", "Please add Wunderground key to your Info.plist",
     "Weather Underground"},
    {NimbraWeatherAPIOpenweathermap, "API_KEY_openweathermap", "Please add openweathermap key to your Info.plist",
     "OpenWeatherMap"},
    {NimbraWeatherAPIForecastIO, "API_KEY_forecastio", "Please add forecastio key to your Info.plist", "forecastio"},
    {NimbraWeatherAPIDarkSky, "API_KEY_darksky", "Please add darksky key to your Info.plist", "Dark Sky"},
};

// Null for a number without a row, so a caller with a number from the configuration must check the
// result. The pointer leads into a static table and stays valid.
const Service *serviceOf(qint32 api)
{
    for (const Service &s : kServices)
        if (s.api == api)
            return &s;
    return nullptr;
}

// A key is present when it is a text with at least one character.
QString keyIn(const QVariantMap &info, const Service &service)
{
    const QVariant v = info.value(QString::fromLatin1(service.keyName));
    // Nothing is converted: a key entered as the number 12345 counts as missing, just like an
    // absent entry.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool isNumber(const QVariant &v) { return km::classify(v) != km::ValueKind::Other; }

// Guards the two variables below. It is not recursive, so nothing called while it is held may call
// sharedDownloader() again.
std::mutex g_sharedMutex;
// Kept apart from the pointer because null is a valid result: without the flag, a program with no
// service would read the configuration and log again at every call.
bool g_sharedBuilt = false;
std::shared_ptr<NimbraWeatherDownLoader> g_shared;

} // namespace

std::shared_ptr<NimbraWeatherDownLoader> NimbraWeatherDownLoader::sharedDownloader()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_sharedBuilt) {
        g_sharedBuilt = true;
        g_shared = initFromInfoKey(nimbraWeatherInfoDic());
        if (!g_shared)
            KM_LOG_INFO(QStringLiteral("Weather: no weather service is configured."));
        else if (const Service *s = serviceOf(g_shared->weatherAPI()))
            KM_LOG_INFO(QStringLiteral("Weather: using %1%2.")
                            .arg(QString::fromLatin1(s->displayName),
                                 g_shared->hasKey() ? QString() : QStringLiteral(" (without key)")));
        else
            KM_LOG_WARN(QStringLiteral("Weather: the configured service %1 is unknown.").arg(g_shared->weatherAPI()));
    }
    return g_shared;
}

void NimbraWeatherDownLoader::resetSharedDownloaderForTesting()
{
    std::lock_guard lock(g_sharedMutex);
    // Flag and pointer are cleared under the same lock, so no thread sees one without the other.
    // Code that still holds the earlier downloader keeps it alive and unchanged.
    g_sharedBuilt = false;
    g_shared.reset();
    NimbraWeatherConfiguration::resetForTesting();
}

QVariantMap NimbraWeatherDownLoader::appInfoPlist()
{
    return NimbraWeatherConfiguration::shared().info();
}

QVariantMap NimbraWeatherDownLoader::nimbraWeatherInfoDic()
{
    return NimbraWeatherConfiguration::shared().nimbraWeather();
}

std::shared_ptr<NimbraWeatherDownLoader> NimbraWeatherDownLoader::initFromInfoKey(const QVariantMap &info)
{
    const QVariant now = info.value(QStringLiteral("API_NOW"));
    // A number in "API_NOW" decides alone: if that service has no key, the others are not tried.
    // The value is clamped before it is narrowed, because a plain cast would turn 4294967296 into
    // 0, the number of a service; clamped, it becomes 2147483647 and matches none.
    if (isNumber(now))
        return initWithAPIType(qint32(qBound(qint64(INT32_MIN), qint64(now.toLongLong()), qint64(INT32_MAX))), info);
    // forecastio is left out: it has no reader, so choosing it by its key alone shows no weather.
    for (NimbraWeatherAPI api : {NimbraWeatherAPIWunderground, NimbraWeatherAPIOpenweathermap, NimbraWeatherAPIDarkSky}) {
        // Not null here, since the three services of the loop have rows in kServices.
        const Service &s = *serviceOf(api);
        const QString key = keyIn(info, s);
        // The constructor is private, so std::make_shared cannot reach it; hence the plain new
        // here and in the other factories.
        if (!key.isEmpty())
            return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(api, key));
    }
    return nullptr;
}

std::shared_ptr<NimbraWeatherDownLoader> NimbraWeatherDownLoader::initWithAPIType(qint32 api, const QVariantMap &info)
{
    const Service *s = serviceOf(api);
    // The unknown number is kept in the object, so that sharedDownloader() can name it in its
    // warning.
    if (!s)
        return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(api, QString()));
    const QString key = keyIn(info, *s);
    if (key.isEmpty()) {
        KM_LOG_ERROR(QString::fromLatin1(s->missingKeyMessage));
        return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(api, QString()));
    }
    return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(api, key));
}

// The key is taken as given, here and in the three factories below: an empty one is not logged,
// but hasKey() is then false and a report request ends with NoKeyError.
std::shared_ptr<NimbraWeatherDownLoader> NimbraWeatherDownLoader::initWithWundergroundAPIKey(const QString &key)
{
    return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(NimbraWeatherAPIWunderground, key));
}

std::shared_ptr<NimbraWeatherDownLoader> NimbraWeatherDownLoader::initWithOpenweathermapAPIKey(const QString &key)
{
    return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(NimbraWeatherAPIOpenweathermap, key));
}

std::shared_ptr<NimbraWeatherDownLoader> NimbraWeatherDownLoader::initWithForecastIOAPIKey(const QString &key)
{
    return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(NimbraWeatherAPIForecastIO, key));
}

std::shared_ptr<NimbraWeatherDownLoader> NimbraWeatherDownLoader::initWithDarkSkyAPIKey(const QString &key)
{
    return std::shared_ptr<NimbraWeatherDownLoader>(new NimbraWeatherDownLoader(NimbraWeatherAPIDarkSky, key));
}

// --- Places ---

bool NimbraWeatherDownLoader::availablePlacemark(const Placemark &placemark)
{
    return !placemark.locality.isEmpty() || !placemark.administrativeArea.isEmpty();
}

// Berlin, BE and 10115 give "Berlin, BE 10115"; without the locality it is "BE 10115". With none
// of the three, the placemark's name is used.
QString NimbraWeatherDownLoader::placeNameForDisplay(const Placemark &placemark)
{
    // The postal address as "city, state postal-code", leaving out the parts it lacks.
    QStringList tail;
    if (!placemark.administrativeArea.isEmpty())
        tail.append(placemark.administrativeArea);
    if (!placemark.postalCode.isEmpty())
        tail.append(placemark.postalCode);
    QString text = placemark.locality;
    if (!tail.isEmpty())
        text = text.isEmpty() ? tail.join(QLatin1Char(' ')) : text + QStringLiteral(", ") + tail.join(QLatin1Char(' '));
    if (!text.isEmpty())
        return text;
    if (!placemark.locality.isEmpty())
        return placemark.locality;
    if (!placemark.name.isEmpty())
        return placemark.name;
    return QStringLiteral("");
}

// The name comes first unless it repeats the locality or the administrative area: Paris in Paris,
// Île-de-France, France gives "Paris, Île-de-France, France".
QString NimbraWeatherDownLoader::placeNameForSearchDisplay(const Placemark &placemark)
{
    QStringList parts;
    if (!placemark.name.isNull() && placemark.name != placemark.locality && placemark.name != placemark.administrativeArea)
        parts.append(placemark.name);
    for (const QString *p : {&placemark.locality, &placemark.administrativeArea, &placemark.country})
        if (!p->isNull())
            parts.append(*p);
    return parts.join(QStringLiteral(", "));
}

QString NimbraWeatherDownLoader::infoFromPlacemark_DEBUG(const Placemark &placemark)
{
    // Null and empty stay distinguishable in the output: null is written as "(null)", empty as
    // nothing.
    auto part = [](const QString &s) { return s.isNull() ? QStringLiteral("(null)") : s; };
    // The placemark has no region of its own: written as absent.
    return QStringLiteral("%1, %2, %3, %4, %5, %6, %7, %8, %9")
        .arg(part(placemark.name), part(placemark.locality), part(placemark.subLocality),
             part(placemark.administrativeArea), part(placemark.subAdministrativeArea), part(placemark.thoroughfare),
             part(placemark.subThoroughfare), QStringLiteral("(null)"), part(placemark.country));
}
