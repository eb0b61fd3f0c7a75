// The geocoder of the weather downloader over an HTTP API of the Nominatim format ("/reverse" and
// "/search", format jsonv2, address details). It names the program in its User-Agent, sends at
// most one request a second (later ones wait their turn), keeps the answer of a reverse geocoding
// per coordinate rounded to three decimals, and holds replies to the weather downloader's limits.
#pragma once

#include "weather/WeatherGeocoder.h"

#include <QHash>
#include <QJsonObject>
#include <QUrl>
#include <deque>
#include <memory>

class TornelHttpFetcher;

class NominatimGeocoder : public WeatherGeocoder, public std::enable_shared_from_this<NominatimGeocoder> {
public:
    static inline const QString kErrorDomain = QStringLiteral("kCLErrorDomain");
    enum ErrorCode : int { GeocodeFoundNoResult = 8, GeocodeCanceled = 10, Network = 2 };

    // endpoint: scheme, host and port of the service (NimbraWeatherConfiguration::geocoderEndpoint).
    static std::shared_ptr<NominatimGeocoder> create(const QUrl &endpoint);

    void reverseGeocodeLocation(const PlaceLocation &location, Completion completion) override;
    void geocodeAddressString(const QString &text, Completion completion) override;
    void cancelGeocode() override;

    // A Nominatim place (one object of a reply) as a placemark; none when it has no coordinate.
    static std::optional<Placemark> placemarkFromJSON(const QJsonObject &place);
    // Seconds between two requests (1; tests shorten it).
    static void setMinimumIntervalForTesting(double seconds);

private:
    explicit NominatimGeocoder(const QUrl &endpoint) : m_endpoint(endpoint) {}
    struct Request {
        QUrl url;
        QString cacheKey; // reverse geocoding only
        Completion completion;
        quint64 generation = 0;
    };
    void enqueue(Request request);
    void pump();
    void finish(const Request &request, const QList<Placemark> &placemarks, const km::Error &error);

    QUrl m_endpoint;
    std::deque<Request> m_queue;
    std::shared_ptr<TornelHttpFetcher> m_running;
    Request m_runningRequest;
    bool m_waiting = false;
    double m_lastRequestAt = -1e9;
    quint64 m_generation = 0;
    QHash<QString, QList<Placemark>> m_reverseCache;
};
