// The weather downloader: which service the program uses and with which key, the service's
// language code, the display names of places, the report downloads and the place search.
//
// The service is chosen once per process from the "NimbraWeather" dictionary of the deployment
// configuration (NimbraWeatherConfiguration): "API_NOW" names it; without it, the first service
// with a reader whose key is present, in the order Weather Underground, OpenWeatherMap, Dark Sky.
// forecastio has no reader, so it is used only when "API_NOW" names it. The chosen service is
// logged; its key never is.
#pragma once

#include "platform/base/Error.h"
#include "weather/NimbraWeatherAPI.h"
#include "weather/Placemark.h"
#include "weather/WeatherGeocoder.h"

#include <QJsonValue>
#include <QList>
#include <QUrl>
#include <functional>

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class NimbraWeatherData;

class NimbraWeatherDownLoader : public std::enable_shared_from_this<NimbraWeatherDownLoader> {
public:
    using ReportCompletion = std::function<void(const std::shared_ptr<NimbraWeatherData> &report, const km::Error &error)>;
    using RawDicCompletion = std::function<void(const QJsonValue &json, const km::Error &error)>;
    using RawDataCompletion = std::function<void(const QByteArray &data, const km::Error &error)>;
    using PlacemarksCompletion = std::function<void(const QList<Placemark> &placemarks, const km::Error &error)>;

    // Limits every reply of a weather service is held to.
    static constexpr qint64 kMaximumReplyBytes = qint64(2) << 20;
    static constexpr double kRequestTimeout = 30.0;
    // Seconds without transfer after which a request fails (kRequestTimeout; tests shorten it).
    static double requestTimeout();
    static void setRequestTimeoutForTesting(double seconds);
    // Error domain of the downloader's own failures.
    static inline const QString kErrorDomain = QStringLiteral("NimbraWeatherDownLoaderErrorDomain");
    enum ErrorCode : int { NoEndpointError = 1, NoPlacemarkError = 2, InvalidJSONError = 3, NoKeyError = 4 };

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

    // --- Downloads (completions on the main thread) ---
    // The report for the placemark's location: one request (two for OpenWeatherMap, merged).
    void getWeatherDataFromPlacemark(const std::optional<Placemark> &placemark, ReportCompletion completion);
    // Reverse-geocodes the location and continues with the last placemark. Without a geocoder the
    // placemark holds only the location. No placemark and no error ends with NoPlacemarkError.
    void getWeatherDataFromLocation(const std::optional<PlaceLocation> &location, ReportCompletion completion);
    // One request; the body decoded as JSON (undefined and no error when it is not JSON).
    void getWeatherRawDicFromURL(const QUrl &url, RawDicCompletion completion);
    // One request; the body as it came.
    void getWeatherRawDataFromURL(const QUrl &url, RawDataCompletion completion);

    // Request URLs (empty when the service has no such URL or no endpoint is configured).
    QUrl urlForLocation(const PlaceLocation &location) const;
    QUrl urlForCurrentDataInLocation(const PlaceLocation &location) const;
    QUrl urlForForecastDataInLocation(const PlaceLocation &location) const;
    QUrl urlFor(const QString &word, const PlaceLocation &location) const;
    // Radar images are not offered: always empty.
    QString radarImageStringForCoord(double latitude, double longitude) const;
    // The URL as written to the log: the key replaced, coordinates only under the debug topic
    // (rounded to two decimals).
    QString loggedUrlForLocation(const PlaceLocation &location, const QString &word = QString()) const;

    // --- Places (main thread) ---
    std::shared_ptr<WeatherGeocoder> geocoder() const { return m_geocoder; }
    void setGeocoder(std::shared_ptr<WeatherGeocoder> geocoder) { m_geocoder = std::move(geocoder); }
    // The places of a text that pass availablePlacemark, in the geocoder's order.
    void getPlacemarksFromString(const QString &text, PlacemarksCompletion completion);
    // The incremental search of a text field (new places in front, coordinate duplicates left out;
    // a shorter text gives that search's places and leaves searchResults alone).
    void getPlacemarksForSearchDisplayFromString(const QString &text, PlacemarksCompletion completion);
    const QList<Placemark> &searchResults() const { return m_searchResults; }
    const QString &lastSearchString() const { return m_lastSearchString; }

    // Forgets the shared downloader and the configuration, so the next use reads them again (tests).
    static void resetSharedDownloaderForTesting();

private:
    NimbraWeatherDownLoader(qint32 api, QString key) : m_weatherAPI(api), m_key(std::move(key)) {}

    QString buildUrl(const QString &word, const QString &key, const QString &lat, const QString &lon) const;
    void downloadSingle(const Placemark &placemark, ReportCompletion completion);
    void downloadOpenweathermap(const Placemark &placemark, ReportCompletion completion);

    qint32 m_weatherAPI;
    QString m_key;
    std::shared_ptr<WeatherGeocoder> m_geocoder;
    QList<Placemark> m_searchResults;
    QString m_lastSearchString;
};
