// The weather downloader: which service the program uses and with which key, the service's
// language code, and the display names of places. (The downloads come with the weather runtime.)
//
// The service is chosen once per process from the "NimbraWeather" dictionary of the deployment
// configuration (NimbraWeatherConfiguration): "API_NOW" names it; without it, the first service
// with a reader whose key is present, in the order Weather Underground, OpenWeatherMap, Dark Sky.
// forecastio has no reader, so it is used only when "API_NOW" names it. The chosen service is
// logged; its key never is.
#pragma once

#include "weather/NimbraWeatherAPI.h"
#include "weather/Placemark.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class NimbraWeatherDownLoader {
public:
    // The shared downloader, built once (any thread) from the configuration; null when it names
    // no service.
    static std::shared_ptr<NimbraWeatherDownLoader> sharedDownloader();
    // The configuration's root dictionary and its "NimbraWeather" dictionary.
    static QVariantMap appInfoPlist();
    static QVariantMap nimbraWeatherInfoDic();

    // The downloader a "NimbraWeather" dictionary chooses (rule above); null when it names none.
    static std::shared_ptr<NimbraWeatherDownLoader> initFromInfoKey(const QVariantMap &info);
    // The downloader of that service with its key from info. A missing key is logged as an error
    // and gives a downloader without key; so does a number outside 0 to 3, without a message.
    static std::shared_ptr<NimbraWeatherDownLoader> initWithAPIType(qint32 api, const QVariantMap &info);
    static std::shared_ptr<NimbraWeatherDownLoader> initWithWundergroundAPIKey(const QString &key);
    static std::shared_ptr<NimbraWeatherDownLoader> initWithOpenweathermapAPIKey(const QString &key);
    static std::shared_ptr<NimbraWeatherDownLoader> initWithForecastIOAPIKey(const QString &key);
    static std::shared_ptr<NimbraWeatherDownLoader> initWithDarkSkyAPIKey(const QString &key);

    qint32 weatherAPI() const { return m_weatherAPI; }
    // The service's key; null for a downloader without key, which makes no request.
    const QString &key() const { return m_key; }
    bool hasKey() const { return !m_key.isEmpty(); }

    // The service's language code for the user's first preferred language.
    QString preferedLanguage() const;
    // The same for a given language identifier (en, de-AT, zh-Hans).
    static QString preferedLanguageFor(qint32 api, const QString &identifier);
    // The user's first preferred language as an identifier of the form the tables use: Chinese
    // with its script (Qt's zh-CN and zh-Hans-CN give zh-Hans, zh-TW gives zh-Hant), others with
    // language and region (Qt's de-Latn-AT gives de-AT).
    static QString preferredLanguageIdentifier();
    static QString languageIdentifierFromQt(const QString &qtIdentifier);

    // A place that a forecast can be shown for: it has a locality or an administrative area.
    static bool availablePlacemark(const Placemark &placemark);
    static QString placeNameForDisplay(const Placemark &placemark);
    static QString placeNameForSearchDisplay(const Placemark &placemark);
    static QString infoFromPlacemark_DEBUG(const Placemark &placemark);

    // Forgets the shared downloader and the configuration, so the next use reads them again (tests).
    static void resetSharedDownloaderForTesting();

private:
    NimbraWeatherDownLoader(qint32 api, QString key) : m_weatherAPI(api), m_key(std::move(key)) {}

    qint32 m_weatherAPI;
    QString m_key;
};
