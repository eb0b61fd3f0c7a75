/*
 * Turns coordinates or address texts into placemarks through HTTP requests that run one at a time.
 * Both public lookups build a URL and queue it; pump() starts the front request once nothing is
 * running and the minimum interval has passed, and the fetch callback parses the reply and posts
 * finish() to the main queue. finish() frees the slot, caches a reverse result, calls the
 * completion and pumps again. A reverse lookup found in the cache skips the queue altogether.
 */
#include "weather/NominatimGeocoder.h"

#include "foundation/TornelHttpFetcher.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "weather/NimbraWeatherDownLoader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrlQuery>
#include <atomic>

namespace {

// Shared by all geocoder objects and read on each pump(); a timer that is already set keeps its
// old delay.
std::atomic<double> g_minimumInterval{1.0};

double monotonicSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The order of the keys is the order of preference, and empty strings are skipped: with "city"
// empty and "village" set to "Oia", the locality becomes "Oia". The result is null when no key
// fits.
QString firstOf(const QJsonObject &address, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        const QJsonValue v = address.value(QLatin1String(k));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return QString();
}

// Accepts both a JSON number and a number in a string, such as "59.91". A missing value turns into
// an empty text, whose conversion fails and sets ok to false.
double number(const QJsonValue &v, bool *ok)
{
    if (v.isDouble()) {
        *ok = true;
        return v.toDouble();
    }
    return v.toString().toDouble(ok);
}

} // namespace

std::shared_ptr<NominatimGeocoder> NominatimGeocoder::create(const QUrl &endpoint)
{
    return std::shared_ptr<NominatimGeocoder>(new NominatimGeocoder(endpoint));
}

void NominatimGeocoder::setMinimumIntervalForTesting(double seconds)
{
    // Zero is accepted and removes the pause; a negative value falls back to one second.
    g_minimumInterval.store(seconds >= 0 ? seconds : 1.0);
}

std::optional<Placemark> NominatimGeocoder::placemarkFromJSON(const QJsonObject &place)
{
    bool latOk = false, lonOk = false;
    const double lat = number(place.value(QStringLiteral("lat")), &latOk);
    const double lon = number(place.value(QStringLiteral("lon")), &lonOk);
    // A place is dropped as a whole when either coordinate is missing, unreadable or out of range,
    // for example a latitude of 91.
    if (!latOk || !lonOk || lat < -90 || lat > 90 || lon < -180 || lon > 180)
        return std::nullopt;
    const QJsonObject address = place.value(QStringLiteral("address")).toObject();
    Placemark p;
    p.name = place.value(QStringLiteral("name")).toString();
    // Without a name, the part of the display name before the first comma is used: "Cafe Nord,
    // Havnegata, Oslo" gives "Cafe Nord".
    if (p.name.isEmpty())
        p.name = place.value(QStringLiteral("display_name")).toString().section(QLatin1Char(','), 0, 0).trimmed();
    // Turns an empty text into a null one, so that an absent name looks like the other absent
    // fields, for which firstOf returns null.
    if (p.name.isEmpty())
        p.name = QString();
    p.locality = firstOf(address, {"city", "town", "village", "hamlet", "municipality"});
    p.subLocality = firstOf(address, {"suburb", "neighbourhood", "quarter", "city_district"});
    p.administrativeArea = firstOf(address, {"state", "region", "province"});
    p.subAdministrativeArea = firstOf(address, {"county", "state_district"});
    p.thoroughfare = firstOf(address, {"road", "pedestrian"});
    p.subThoroughfare = firstOf(address, {"house_number"});
    p.postalCode = firstOf(address, {"postcode"});
    p.country = firstOf(address, {"country"});
    p.isoCountryCode = firstOf(address, {"country_code"}).toUpper();
    if (p.isoCountryCode.isEmpty())
        p.isoCountryCode = QString();
    PlaceLocation l;
    l.latitude = lat;
    l.longitude = lon;
    // This is the time of parsing. A placemark served from the cache later keeps the time of its
    // first reply.
    l.timestamp = km::Date::now();
    p.location = l;
    return p;
}

void NominatimGeocoder::reverseGeocodeLocation(const PlaceLocation &location, Completion completion)
{
    // Three decimals make nearby points share an answer: 52.5204, 13.4049 and 52.5201, 13.4051
    // both give "52.520,13.405". The request itself carries the unrounded position.
    const QString key = QString::asprintf("%.3f,%.3f", location.latitude, location.longitude);
    if (auto it = m_reverseCache.constFind(key); it != m_reverseCache.cend()) {
        // Posted instead of called directly, so a cached answer also arrives through the main
        // queue, as a fetched one does.
        km::MainQueue::async([completion, placemarks = *it] { completion(placemarks, km::Error()); });
        return;
    }
    QUrl url = m_endpoint;
    url.setPath(QStringLiteral("/reverse"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    q.addQueryItem(QStringLiteral("lat"), QString::asprintf("%f", location.latitude));
    q.addQueryItem(QStringLiteral("lon"), QString::asprintf("%f", location.longitude));
    q.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("accept-language"), QLocale().name().section(QLatin1Char('_'), 0, 0));
    url.setQuery(q);
    enqueue({url, key, std::move(completion), m_generation});
}

void NominatimGeocoder::geocodeAddressString(const QString &text, Completion completion)
{
    QUrl url = m_endpoint;
    url.setPath(QStringLiteral("/search"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    q.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    q.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("10"));
    q.addQueryItem(QStringLiteral("accept-language"), QLocale().name().section(QLatin1Char('_'), 0, 0));
    url.setQuery(q);
    // The empty cache key tells finish() not to store the result of an address search.
    enqueue({url, QString(), std::move(completion), m_generation});
}

void NominatimGeocoder::cancelGeocode()
{
    ++m_generation;
    std::deque<Request> dropped;
    // Emptying the queue first means that the pump() after the running request ends finds none of
    // the dropped requests. A pending timer may still fire; it then finds an empty queue or newer
    // requests.
    dropped.swap(m_queue);
    const km::Error cancelled = km::Error::make(kErrorDomain, GeocodeCanceled, QStringLiteral("The geocoding was cancelled."));
    for (const Request &r : dropped)
        km::MainQueue::async([c = r.completion, cancelled] { c({}, cancelled); });
    // m_running stays set until finish() runs, so a request queued in the meantime waits for its
    // turn.
    if (m_running)
        m_running->stopFetching(); // its completion reports the cancellation
}

void NominatimGeocoder::enqueue(Request request)
{
    m_queue.push_back(std::move(request));
    pump();
}

void NominatimGeocoder::pump()
{
    // At most one fetch and one timer exist at a time. Each of them calls pump() again when it is
    // done, so returning here does not strand the queue.
    if (m_running || m_waiting || m_queue.empty())
        return;
    // With the last start at 100.0, an interval of 1.0 and a clock at 100.4, the wait is 0.6
    // seconds. The very negative initial m_lastRequestAt lets the first request go at once.
    const double wait = m_lastRequestAt + g_minimumInterval.load() - monotonicSeconds();
    if (wait > 0) {
        m_waiting = true;
        std::weak_ptr<NominatimGeocoder> weak = weak_from_this();
        km::MainQueue::after(wait, [weak] {
            if (auto self = weak.lock()) {
                // Must be cleared before pump(), which would otherwise return at its first check.
                self->m_waiting = false;
                self->pump();
            }
        });
        return;
    }
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    // Taken at the start of a request, so the interval runs from start to start and a slow reply
    // uses up the pause.
    m_lastRequestAt = monotonicSeconds();

    km::URLRequest http(request.url, NimbraWeatherDownLoader::requestTimeout());
    http.maximumBodyBytes = NimbraWeatherDownLoader::kMaximumReplyBytes;
    http.maximumRedirects = 0;
    // Falls back to a fixed name when the application has none, so the header always names a
    // program.
    http.headers.append({QByteArrayLiteral("User-Agent"),
                         (QCoreApplication::applicationName().isEmpty() ? QStringLiteral("AlmanderHelper")
                                                                        : QCoreApplication::applicationName())
                                 .toUtf8()
                             + QByteArrayLiteral(" weather")});
    http.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    m_runningRequest = request;
    std::weak_ptr<NominatimGeocoder> weak = weak_from_this();
    m_running = TornelHttpFetcher::fetchWithRequestCompleteBlock(
        http, [weak, request](const std::optional<QByteArray> &data, const km::Error &error) {
            QList<Placemark> placemarks;
            km::Error result = error;
            if (!error) {
                QJsonParseError parseError{};
                // A missing body is parsed as empty data, which is not valid JSON and so ends in
                // the Network error below.
                const QJsonDocument doc = QJsonDocument::fromJson(data.value_or(QByteArray()), &parseError);
                if (parseError.error != QJsonParseError::NoError) {
                    result = km::Error::make(NominatimGeocoder::kErrorDomain, NominatimGeocoder::Network,
                                             QStringLiteral("The geocoder's reply is not JSON."));
                } else {
                    // A search replies with an array and a reverse lookup with one object;
                    // wrapping the object lets one loop serve both. Objects without a usable
                    // coordinate are skipped, so success with an empty list is possible.
                    const QJsonArray places = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
                    for (const QJsonValue &v : places)
                        if (auto p = NominatimGeocoder::placemarkFromJSON(v.toObject()))
                            placemarks.append(*p);
                }
            } else if (error.is(km::kURLErrorDomain, km::URLErrorCancelled)) {
                result = km::Error::make(NominatimGeocoder::kErrorDomain, NominatimGeocoder::GeocodeCanceled,
                                         QStringLiteral("The geocoding was cancelled."));
            }
            // finish() must not run before the fetch call has returned and m_running is assigned,
            // or the slot would be filled after it was cleared. Posting ensures this when pump()
            // runs on the main queue.
            km::MainQueue::async([weak, request, placemarks, result] {
                // The locked pointer keeps the geocoder alive through finish(), even if the
                // completion drops the last other reference. If the geocoder is already gone, the
                // caller still gets its answer, only without caching.
                if (auto self = weak.lock())
                    self->finish(request, placemarks, result);
                else
                    request.completion(placemarks, result);
            });
        });
    // No fetcher means no running request, so the failure is reported here directly and not
    // through the main queue.
    if (!m_running) {
        m_runningRequest = Request();
        finish(request, {}, km::Error::make(kErrorDomain, Network, QStringLiteral("The geocoding could not start.")));
    }
}

void NominatimGeocoder::finish(const Request &request, const QList<Placemark> &placemarks, const km::Error &error)
{
    // The slot is freed before the completion is called, so that a completion asking for another
    // lookup can get it started or timed by pump().
    m_running.reset();
    m_runningRequest = Request();
    // Failures and empty results are not cached, so the same place is asked for again next time.
    if (!error && !request.cacheKey.isEmpty() && !placemarks.isEmpty())
        m_reverseCache.insert(request.cacheKey, placemarks);
    if (request.completion)
        request.completion(placemarks, error);
    pump();
}
