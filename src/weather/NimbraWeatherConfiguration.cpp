/*
 * Finds, checks and reads the property list of the weather services, and builds service addresses
 * from it. The path comes from configurationPath, fromFile checks the file before parsing it, and
 * shared keeps the result for the process behind a mutex. Failures become an empty configuration
 * plus an error, so the address methods need no special case: with nothing configured they return
 * an empty URL.
 */
#include "weather/NimbraWeatherConfiguration.h"

#include "BuildConfig.h"
#include "app/WebAddressPolicy.h"
#include "platform/base/Log.h"
#include "platform/base/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the pointer below, both when it is filled and when it is reset.
std::mutex g_mutex;
std::unique_ptr<NimbraWeatherConfiguration> g_sharedConfiguration;

km::Error configurationError(int code, const QString &text)
{
    return km::Error::make(NimbraWeatherConfiguration::kErrorDomain, code, text);
}

// Others may change a file that they can write, or that sits in a folder they can write (without
// the sticky bit), or that belongs to someone else.
QString unsafeReason(const QString &path)
{
    // Returns the first reason found, or an empty string when no check objects. stat follows
    // symbolic links, so type, mode and owner are those of the link's target.
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return QStringLiteral("it cannot be read");
    if (!S_ISREG(file.st_mode))
        return QStringLiteral("it is not a regular file");
    // Mode 0644 passes this test, 0646 does not.
    if (file.st_mode & S_IWOTH)
        return QStringLiteral("others may write it");
    if (file.st_uid != 0 && file.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user");
    struct stat folder {};
    const QString dir = QFileInfo(path).absolutePath();
    // The sticky bit lets only a file's owner, the folder's owner or root rename or delete it, so
    // a folder of mode 1777 passes and one of mode 0777 does not.
    if (::stat(QFile::encodeName(dir).constData(), &folder) == 0 && (folder.st_mode & S_IWOTH)
        && !(folder.st_mode & S_ISVTX))
        return QStringLiteral("others may write its folder");
    return QString();
}

} // namespace

NimbraWeatherConfiguration::NimbraWeatherConfiguration(QVariantMap info) : m_info(std::move(info)) {}

QString NimbraWeatherConfiguration::configurationPath()
{
    // A variable that is set but empty still counts as set; the empty path then ends in fromFile
    // as MissingFileError.
    if (ALMANDER_WEATHER_CONFIG_OVERRIDE && qEnvironmentVariableIsSet("ALMANDER_WEATHER_CONFIG"))
        return qEnvironmentVariable("ALMANDER_WEATHER_CONFIG");
    return QStringLiteral(ALMANDER_WEATHER_CONFIG);
}

NimbraWeatherConfiguration NimbraWeatherConfiguration::fromFile(const QString &path, km::Error *error)
{
    // The returned configuration looks the same as one read from an empty dictionary, so a caller
    // that must tell them apart has to pass error.
    auto fail = [&](int code, const QString &text) {
        if (error)
            *error = configurationError(code, text);
        return NimbraWeatherConfiguration();
    };
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(MissingFileError, QStringLiteral("The weather configuration \"%1\" does not exist.").arg(path));
    // Checked before the read, so nothing from a refused file is parsed.
    const QString reason = unsafeReason(path);
    if (!reason.isEmpty())
        return fail(UnsafeFileError, QStringLiteral("The weather configuration \"%1\" is refused: %2.").arg(path, reason));
    km::PropertyListLimits limits;
    limits.maximumBytes = 1024 * 1024;
    limits.maximumElements = 10000;
    km::Error readError;
    const QVariant root = km::PropertyList::readFile(path, &readError, limits);
    // One test covers two failures: a null readError here means the file was read but its root has
    // another type. On success *error is not touched, so callers should pass in a null one.
    if (root.typeId() != QMetaType::QVariantMap)
        return fail(MalformedFileError, QStringLiteral("The weather configuration \"%1\" cannot be read: %2")
                                            .arg(path, readError.isNull() ? QStringLiteral("its root is not a dictionary.")
                                                                          : readError.localizedDescription()));
    return NimbraWeatherConfiguration(root.toMap());
}

const NimbraWeatherConfiguration &NimbraWeatherConfiguration::shared()
{
    // Held during the read too, so threads that arrive together wait for one result instead of
    // each reading the file.
    std::lock_guard lock(g_mutex);
    if (!g_sharedConfiguration) {
        const QString path = configurationPath();
        km::Error error;
        // A failed read is stored as well: the warning appears once and the file is not tried
        // again in this process unless resetForTesting is called.
        g_sharedConfiguration = std::make_unique<NimbraWeatherConfiguration>(fromFile(path, &error));
        if (!error.isNull())
            KM_LOG_WARN(QStringLiteral("Weather: %1 No weather service is configured.").arg(error.localizedDescription()));
    }
    return *g_sharedConfiguration;
}

void NimbraWeatherConfiguration::resetForTesting()
{
    // References handed out earlier by shared() dangle after this, so no caller may still hold
    // one.
    std::lock_guard lock(g_mutex);
    g_sharedConfiguration.reset();
}

QVariantMap NimbraWeatherConfiguration::nimbraWeather() const
{
    return m_info.value(QStringLiteral("NimbraWeather")).toMap();
}

QUrl NimbraWeatherConfiguration::endpointForKey(const QString &key) const
{
    const QVariant value = nimbraWeather().value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap m = value.toMap();
    QUrl url;
    const QVariant scheme = m.value(QStringLiteral("scheme"));
    // A scheme that is missing or not a string falls back to https.
    url.setScheme(scheme.typeId() == QMetaType::QString ? scheme.toString() : QStringLiteral("https"));
    url.setHost(m.value(QStringLiteral("host")).toString());
    const QVariant port = m.value(QStringLiteral("port"));
    // Without a port entry the URL carries none, which means the scheme's default port.
    if (port.isValid()) {
        bool ok = false;
        const qint64 p = port.toLongLong(&ok);
        // The range is tested on the 64-bit value, before the cast to int. 443 is kept, while 0,
        // 70000 or "abc" void the whole endpoint instead of falling back to a default port.
        if (!ok || p < 1 || p > 65535)
            return {};
        url.setPort(int(p));
    }
    // Judged last, when scheme, host and port are all in place; a refused address looks to the
    // caller like one that is not configured.
    if (!km::app::isAcceptedWebAddress(url))
        return {};
    return url;
}

QUrl NimbraWeatherConfiguration::endpoint(NimbraWeatherAPI api) const
{
    switch (api) {
    case NimbraWeatherAPIWunderground:
        return endpointForKey(QStringLiteral("ENDPOINT_wunderground"));
    case NimbraWeatherAPIOpenweathermap:
        return endpointForKey(QStringLiteral("ENDPOINT_openweathermap"));
    case NimbraWeatherAPIForecastIO:
        return endpointForKey(QStringLiteral("ENDPOINT_forecastio"));
    case NimbraWeatherAPIDarkSky:
        return endpointForKey(QStringLiteral("ENDPOINT_darksky"));
    }
    // Reached by a number outside the enum, which a qint32 cast to it can hold.
    return {};
}

QUrl NimbraWeatherConfiguration::geocoderEndpoint() const
{
    return endpointForKey(QStringLiteral("ENDPOINT_geocoder"));
}
