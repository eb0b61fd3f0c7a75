// The downloads of the weather downloader: request URLs, the replies decoded, the report built on
// the main thread (the readers share the process-wide formatters), and the place search.
#include "foundation/TornelHttpFetcher.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "weather/NimbraWeatherConfiguration.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherDownLoader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <mutex>
#include <syslog.h>

namespace {

// Atomic, so it can be set while another thread builds a request. A request reads it once when it
// is built; a later change affects only later requests.
std::atomic<double> g_requestTimeout{NimbraWeatherDownLoader::kRequestTimeout};

void systemLog(const char *text)
{
    // The text goes in as an argument of a fixed format, so a percent sign in it is not read as a
    // conversion.
    syslog(LOG_NOTICE, "%s", text);
}

// Six decimals with a point whatever the user's locale: 52.52 gives "52.520000". A decimal comma
// would clash with the comma that separates latitude and longitude in some of the URLs.
QString coordinate(double v)
{
    return QString::asprintf("%f", v);
}

// Percent-encoded text is pure ASCII, so the Latin-1 conversion loses nothing. A slash or
// ampersand in a key cannot change the URL's structure: "a/b" becomes "a%2Fb".
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The downloads below all build their requests here, so a limit changed here holds for both the
// reports and the raw downloads.
km::URLRequest weatherRequest(const QUrl &url)
{
    km::URLRequest request(url, g_requestTimeout.load());
    request.maximumBodyBytes = NimbraWeatherDownLoader::kMaximumReplyBytes;
    // A weather service answers where it was asked; a redirect is refused.
    request.maximumRedirects = 0;
    return request;
}

// The body as JSON: undefined (and *error set) when it is none or not JSON.
QJsonValue decodeJSON(const std::optional<QByteArray> &data, km::Error *error)
{
    QJsonParseError parseError{};
    // A missing body is parsed as an empty one, which the parser rejects, so both cases end in the
    // error branch. The error pointer may be null for callers that want only the value.
    const QJsonDocument doc = QJsonDocument::fromJson(data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError || doc.isNull()) {
        if (error)
            *error = km::Error::make(NimbraWeatherDownLoader::kErrorDomain, NimbraWeatherDownLoader::InvalidJSONError,
                                     QStringLiteral("The weather service's reply is not JSON (%1).")
                                         .arg(parseError.errorString()));
        return QJsonValue(QJsonValue::Undefined);
    }
    // A parsed document holds an object or an array, so what is not an object here is an array.
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

km::Error noEndpointError()
{
    return km::Error::make(NimbraWeatherDownLoader::kErrorDomain, NimbraWeatherDownLoader::NoEndpointError,
                           QStringLiteral("No weather service endpoint is configured."));
}

// Compares the exact doubles without tolerance, so places a tiny distance apart count as
// different. A place without location equals no other.
bool sameCoordinate(const Placemark &a, const Placemark &b)
{
    return a.location && b.location && a.location->latitude == b.location->latitude
        && a.location->longitude == b.location->longitude;
}

} // namespace

double NimbraWeatherDownLoader::requestTimeout()
{
    return g_requestTimeout.load();
}

void NimbraWeatherDownLoader::setRequestTimeoutForTesting(double seconds)
{
    // Zero or a negative number restores the default of 30 seconds, which gives a test a way to
    // undo its change.
    g_requestTimeout.store(seconds > 0 ? seconds : kRequestTimeout);
}

// --- URLs ---

QString NimbraWeatherDownLoader::buildUrl(const QString &word, const QString &key, const QString &lat,
                                          const QString &lon) const
{
    // The key and coordinates arrive as finished text: percent-encoded for a request, or
    // placeholders for the log. Both uses thus share one set of URL patterns. An empty result
    // means that there is no such URL, and the callers turn it into an empty QUrl.
    const QUrl endpoint = NimbraWeatherConfiguration::shared().endpoint(NimbraWeatherAPI(m_weatherAPI));
    if (endpoint.isEmpty())
        return QString();
    const QString base = endpoint.toString(QUrl::FullyEncoded);
    const QString lang = encoded(preferedLanguage());
    switch (m_weatherAPI) {
    case NimbraWeatherAPIWunderground:
        return base + QStringLiteral("/api/") + key + QStringLiteral("/forecast10day/conditions/astronomy/hourly/lang:")
            + lang + QStringLiteral("/q/") + lat + QLatin1Char(',') + lon + QStringLiteral(".json");
    case NimbraWeatherAPIOpenweathermap:
        // OpenWeatherMap has no single URL for a whole report, so without a word naming the
        // resource there is nothing to build.
        if (word.isEmpty())
            return QString();
        // With the word "weather", latitude 52.520000, longitude 13.405000 and language de, the
        // part after the base is
        // /data/2.5/weather?lat=52.520000&lon=13.405000&appid=(key)&lang=de.
        return base + QStringLiteral("/data/2.5/") + word + QStringLiteral("?lat=") + lat + QStringLiteral("&lon=") + lon
            + QStringLiteral("&appid=") + key + QStringLiteral("&lang=") + lang;
    case NimbraWeatherAPIForecastIO:
        return base + QStringLiteral("/forecast/") + key + QLatin1Char('/') + lat + QLatin1Char(',') + lon
            + QStringLiteral("?lang=") + lang;
    case NimbraWeatherAPIDarkSky:
        // The exclude list asks the service to leave out blocks of the reply. Anything that later
        // needs one of them must take it off this list first.
        return base + QStringLiteral("/forecast/") + key + QLatin1Char('/') + lat + QLatin1Char(',') + lon
            + QStringLiteral("?exclude=minutely,alerts,flags&lang=") + lang;
    default:
        return QString();
    }
}

QUrl NimbraWeatherDownLoader::urlForLocation(const PlaceLocation &location) const
{
    // The counterpart of the test in urlFor(): for a given service, at most one of the two methods
    // gives a URL.
    if (m_weatherAPI == NimbraWeatherAPIOpenweathermap)
        return QUrl();
    const QString text = buildUrl(QString(), encoded(m_key), coordinate(location.latitude), coordinate(location.longitude));
    // Key and language are already percent-encoded, so strict parsing is used, which does not try
    // to correct the text as the tolerant mode would.
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

QUrl NimbraWeatherDownLoader::urlFor(const QString &word, const PlaceLocation &location) const
{
    if (m_weatherAPI != NimbraWeatherAPIOpenweathermap)
        return QUrl();
    const QString text = buildUrl(word, encoded(m_key), coordinate(location.latitude), coordinate(location.longitude));
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

QUrl NimbraWeatherDownLoader::urlForCurrentDataInLocation(const PlaceLocation &location) const
{
    return urlFor(QStringLiteral("weather"), location);
}

QUrl NimbraWeatherDownLoader::urlForForecastDataInLocation(const PlaceLocation &location) const
{
    return urlFor(QStringLiteral("forecast"), location);
}

QString NimbraWeatherDownLoader::radarImageStringForCoord(double, double) const
{
    return QString();
}

QString NimbraWeatherDownLoader::loggedUrlForLocation(const PlaceLocation &location, const QString &word) const
{
    // Outside the debug topic even the rounded position is withheld. Two decimals, as in 52.52,
    // place it to within about a kilometre.
    const bool debug = km::log::topicEnabled(km::log::DebugOnly);
    const QString lat = debug ? QString::asprintf("%.2f", location.latitude) : QStringLiteral("(lat)");
    const QString lon = debug ? QString::asprintf("%.2f", location.longitude) : QStringLiteral("(lon)");
    return buildUrl(word, QStringLiteral("(key)"), lat, lon);
}

// --- Downloads ---

void NimbraWeatherDownLoader::getWeatherDataFromPlacemark(const std::optional<Placemark> &placemark,
                                                          ReportCompletion completion)
{
    // With one of these missing, nothing is requested and the completion is not called; the line
    // in the system log is the only trace.
    if (!placemark || !placemark->location || !completion) {
        systemLog("invalid location or completion");
        return;
    }
    // A downloader with an unknown service number is built without a key, so it ends here with
    // NoKeyError and does not reach the switch below. The error is posted to the main queue, as
    // reports are.
    if (!hasKey()) {
        km::MainQueue::async([completion] {
            completion(nullptr, km::Error::make(kErrorDomain, NoKeyError, QStringLiteral("The weather service has no key.")));
        });
        return;
    }
    switch (m_weatherAPI) {
    case NimbraWeatherAPIWunderground:
    case NimbraWeatherAPIForecastIO:
    case NimbraWeatherAPIDarkSky:
        downloadSingle(*placemark, std::move(completion));
        break;
    case NimbraWeatherAPIOpenweathermap:
        downloadOpenweathermap(*placemark, std::move(completion));
        break;
    default:
        break;
    }
}

// Relies on getWeatherDataFromPlacemark() having checked that the placemark has a location and the
// downloader a key. The reply is decoded in the fetcher's callback, and the report is then built
// on the main queue.
void NimbraWeatherDownLoader::downloadSingle(const Placemark &placemark, ReportCompletion completion)
{
    const QUrl url = urlForLocation(*placemark.location);
    KM_LOG_INFO(QStringLiteral("Weather U URL: %1").arg(loggedUrlForLocation(*placemark.location)));
    if (url.isEmpty()) {
        km::MainQueue::async([completion, e = noEndpointError()] { completion(nullptr, e); });
        return;
    }
    // For Dark Sky a reply that is not JSON hands InvalidJSONError to the completion. For the
    // other services the error is dropped, and the completion gets whatever the report builder
    // makes of an undefined value.
    const bool passDecodingError = m_weatherAPI == NimbraWeatherAPIDarkSky;
    TornelHttpFetcher::fetchWithRequestCompleteBlock(
        weatherRequest(url),
        [completion, placemark, passDecodingError](const std::optional<QByteArray> &data, const km::Error &error) {
            if (error) {
                km::MainQueue::async([completion, error] { completion(nullptr, error); });
                return;
            }
            km::Error decodingError;
            QJsonValue json = decodeJSON(data, &decodingError);
            if (!passDecodingError)
                decodingError = km::Error();
            // Decoding is done before this hop, so the main thread does not have to parse a reply
            // of up to 2 MiB.
            km::MainQueue::async([completion, placemark, json, decodingError] {
                completion(NimbraWeatherData::initWithJSONInPlacemark(json, placemark), decodingError);
            });
        });
}

void NimbraWeatherDownLoader::downloadOpenweathermap(const Placemark &placemark, ReportCompletion completion)
{
    // Both requests at once, joined by a count; no thread waits for them.
    struct Join {
        // Guards the three fields below, since the two replies may arrive on different threads at
        // the same time.
        std::mutex mutex;
        QJsonObject merged;
        km::Error error;
        // Must equal the number of URLs requested below: a higher count would never reach zero, a
        // lower one would finish before the last reply.
        int remaining = 2;
    };
    // Owned by both callbacks, so it lives until the later one is finished, long after this method
    // has returned.
    auto join = std::make_shared<Join>();
    const QUrl urls[] = {urlForCurrentDataInLocation(*placemark.location),
                         urlForForecastDataInLocation(*placemark.location)};
    for (const QString &word : {QStringLiteral("weather"), QStringLiteral("forecast")})
        KM_LOG_INFO(QStringLiteral("Weather URL: %1").arg(loggedUrlForLocation(*placemark.location, word)));
    // Checked before either request starts. With only one of them sent, the count would stop at 1
    // and the completion would never run.
    if (urls[0].isEmpty() || urls[1].isEmpty()) {
        km::MainQueue::async([completion, e = noEndpointError()] { completion(nullptr, e); });
        return;
    }
    for (const QUrl &url : urls) {
        TornelHttpFetcher::fetchWithRequestCompleteBlock(
            weatherRequest(url),
            [join, completion, placemark](const std::optional<QByteArray> &data, const km::Error &error) {
                std::lock_guard lock(join->mutex);
                if (error) {
                    // One failed request fails the whole report, even if the other brought data.
                    // If both fail, the error that arrives later is the one reported.
                    join->error = error;
                } else {
                    const QJsonValue json = decodeJSON(data, nullptr);
                    // An array or a reply that is not JSON becomes an empty object here: it adds
                    // nothing and sets no error.
                    const QJsonObject object = json.toObject();
                    // Only top-level keys are merged. Where both replies carry the same key, the
                    // reply handled later replaces the value of the earlier one.
                    for (auto it = object.begin(); it != object.end(); ++it)
                        join->merged.insert(it.key(), it.value());
                }
                // Counted after a failure as well as a success: the first reply takes 2 to 1 and
                // returns, the second reaches 0 and goes on to deliver the result.
                if (--join->remaining > 0)
                    return;
                // The merged object and the error are copied while the lock is still held, so the
                // main thread works without touching the shared state.
                km::MainQueue::async([completion, placemark, merged = join->merged, error = join->error] {
                    if (error)
                        completion(nullptr, error);
                    else
                        completion(NimbraWeatherData::initWithJSONInPlacemark(QJsonValue(merged), placemark), error);
                });
            });
    }
}

void NimbraWeatherDownLoader::getWeatherDataFromLocation(const std::optional<PlaceLocation> &location,
                                                         ReportCompletion completion)
{
    if (!location || !completion) {
        systemLog("invalid location or completion");
        return;
    }
    // No geocoder, no names: the report is still fetched, since the request needs only the
    // coordinates.
    if (!m_geocoder) {
        Placemark placemark;
        placemark.location = *location;
        getWeatherDataFromPlacemark(placemark, std::move(completion));
        return;
    }
    // Keeps the downloader alive until the geocoder answers. This needs an object owned by a
    // shared_ptr, which the factories provide.
    auto self = shared_from_this();
    const PlaceLocation fix = *location;
    m_geocoder->reverseGeocodeLocation(fix, [self, fix, completion](const QList<Placemark> &placemarks,
                                                                    const km::Error &error) {
        // Places are looked at before the error: if the geocoder delivers both, the download goes
        // ahead and the error is not passed on.
        if (!placemarks.isEmpty()) {
            Placemark placemark = placemarks.last();
            // Filled in from the location asked for; otherwise getWeatherDataFromPlacemark() would
            // stop at its check and the completion would never be called.
            if (!placemark.location)
                placemark.location = fix;
            self->getWeatherDataFromPlacemark(placemark, completion);
            return;
        }
        completion(nullptr, error ? error
                                  : km::Error::make(kErrorDomain, NoPlacemarkError,
                                                    QStringLiteral("No place was found for the location.")));
    });
}

void NimbraWeatherDownLoader::getWeatherRawDicFromURL(const QUrl &url, RawDicCompletion completion)
{
    if (url.isEmpty() || !completion) {
        systemLog("invalid url or completion");
        return;
    }
    TornelHttpFetcher::fetchWithRequestCompleteBlock(
        weatherRequest(url), [completion](const std::optional<QByteArray> &data, const km::Error &error) {
            // Undefined JSON can mean two things: with an error the request failed, without one
            // the body could not be decoded.
            const QJsonValue json = error ? QJsonValue(QJsonValue::Undefined) : decodeJSON(data, nullptr);
            km::MainQueue::async([completion, json, error] { completion(json, error); });
        });
}

void NimbraWeatherDownLoader::getWeatherRawDataFromURL(const QUrl &url, RawDataCompletion completion)
{
    if (url.isEmpty() || !completion) {
        systemLog("invalid url or completion");
        return;
    }
    TornelHttpFetcher::fetchWithRequestCompleteBlock(
        weatherRequest(url), [completion](const std::optional<QByteArray> &data, const km::Error &error) {
            // A missing body is handed over as an empty array, so the completion must look at the
            // error to tell a failure from an empty reply.
            km::MainQueue::async([completion, body = data.value_or(QByteArray()), error] { completion(body, error); });
        });
}

// --- Place search ---

void NimbraWeatherDownLoader::getPlacemarksFromString(const QString &text, PlacemarksCompletion completion)
{
    if (!completion)
        return;
    if (!m_geocoder) {
        km::MainQueue::async([completion] {
            completion({}, km::Error::make(kErrorDomain, NoEndpointError, QStringLiteral("No geocoder is configured.")));
        });
        return;
    }
    // Asks for the running search to be cancelled before the next one starts, since only the
    // newest text matters. The geocoder is shared, so this reaches a search begun by other code
    // too.
    m_geocoder->cancelGeocode();
    m_geocoder->geocodeAddressString(text, [completion](const QList<Placemark> &placemarks, const km::Error &error) {
        QList<Placemark> available;
        if (!error)
            for (const Placemark &p : placemarks)
                if (availablePlacemark(p))
                    available.append(p);
        // Called straight from the geocoder's callback, without a hop to the main queue. After an
        // error the list is empty.
        completion(available, error);
    });
}

void NimbraWeatherDownLoader::getPlacemarksForSearchDisplayFromString(const QString &text,
                                                                      PlacemarksCompletion completion)
{
    // Must be worked out before the next line overwrites the last text. "Berl" then "Ber" is
    // shorter; an equal length is not, nor is the first search, when the last text is still null.
    const bool shorter = !m_lastSearchString.isNull() && text.size() < m_lastSearchString.size();
    m_lastSearchString = text.isNull() ? QStringLiteral("") : text;
    // An empty field starts over: the collected places are dropped, no search is made and the
    // completion is not called.
    if (text.isEmpty()) {
        m_searchResults.clear();
        return;
    }
    auto self = shared_from_this();
    // The wrapper passed here is never empty, so the search runs and updates searchResults even
    // when the caller gave no completion.
    getPlacemarksFromString(text, [self, shorter, completion](const QList<Placemark> &placemarks,
                                                              const km::Error &error) {
        if (shorter) {
            if (completion)
                completion(placemarks, error);
            return;
        }
        // The new places are compared with the list as it stood before this reply, not with one
        // another; the copy also stays fixed while the member grows.
        const QList<Placemark> before = self->m_searchResults;
        for (const Placemark &p : placemarks) {
            const bool duplicate = std::any_of(before.begin(), before.end(),
                                               [&](const Placemark &old) { return sameCoordinate(old, p); });
            // Putting each place in front reverses the reply's order: with A in the list, a reply
            // of B, C gives C, B, A.
            if (!duplicate)
                self->m_searchResults.prepend(p);
        }
        // Hands over the whole collected list, not just the new places; after an error that is the
        // list from before.
        if (completion)
            completion(self->m_searchResults, error);
    });
}
