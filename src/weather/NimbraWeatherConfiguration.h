// The deployment configuration of the weather services: a property list whose root dictionary
// holds, under "NimbraWeather", the service choice and keys ("API_NOW", "API_KEY_wunderground",
// "API_KEY_openweathermap", "API_KEY_forecastio", "API_KEY_darksky") and, for each service and the
// geocoder, its endpoint ("ENDPOINT_wunderground", "ENDPOINT_openweathermap",
// "ENDPOINT_forecastio", "ENDPOINT_darksky", "ENDPOINT_geocoder": dictionaries of "scheme"
// (default "https"), "host" and "port" (optional)).
//
// The file's path is the build setting ALMANDER_WEATHER_CONFIG; builds with tests let the
// environment variable of the same name replace it. The file holds service keys, so it is refused
// when others may write it (or its folder), or when it belongs to someone other than the user or
// root. Keys never reach the log.
#pragma once

#include "platform/base/Error.h"
#include "weather/NimbraWeatherAPI.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

class NimbraWeatherConfiguration {
public:
    static inline const QString kErrorDomain = QStringLiteral("NimbraWeatherConfigurationErrorDomain");
    enum ErrorCode : int { MissingFileError = 1, UnsafeFileError = 2, MalformedFileError = 3 };

    // The configuration of the process, read once (a missing or refused file gives an empty one,
    // with the reason logged).
    static const NimbraWeatherConfiguration &shared();
    // The file's path: the build setting or, where allowed, the environment's.
    static QString configurationPath();
    // Reads one file; an empty configuration and *error when it is missing, unsafe or malformed.
    static NimbraWeatherConfiguration fromFile(const QString &path, km::Error *error = nullptr);
    explicit NimbraWeatherConfiguration(QVariantMap info = {});

    // The whole root dictionary and its "NimbraWeather" dictionary.
    const QVariantMap &info() const { return m_info; }
    QVariantMap nimbraWeather() const;
    // The base address (scheme, host, port) of a service's endpoint or the geocoder's; empty when
    // none is configured or the address is not one the helper may fetch (https, or loopback http
    // in builds with tests).
    QUrl endpoint(NimbraWeatherAPI api) const;
    QUrl geocoderEndpoint() const;

    // Forgets the configuration read, so the next shared() reads the file again (tests).
    static void resetForTesting();

private:
    QUrl endpointForKey(const QString &key) const;
    QVariantMap m_info;
};
