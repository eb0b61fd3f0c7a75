/*
 * Turns a search text or a place reference into an HTTP request, and the JSON answer into values
 * for a handler. autocomplete() and details() check isAvailable(), build the address with
 * requestUrl() and hand send() a callback, which it queues to the main thread when the fetcher
 * finishes. Every request takes a number from m_generation; its callback compares that number with
 * m_searchGeneration or m_droppedUpTo to tell whether the answer is still wanted. The parsers are
 * static and report failures through their error parameter.
 */
#include "editors/PlacesClient.h"

#include "foundation/TornelHttpFetcher.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

const QString kAutocompletePath = QStringLiteral("/maps/api/place/autocomplete/json");
const QString kDetailsPath = QStringLiteral("/maps/api/place/details/json");

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The answer's object and its status; an error for unparsable JSON or a status other than the accepted ones.
std::optional<QJsonObject> answerObject(const QByteArray &json, const QStringList &accepted, QString *status,
                                        std::optional<PlacesError> *error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = PlacesError{QStringLiteral("The answer of the place service could not be read.")};
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    // A status that is absent or no string becomes empty, which no caller accepts, and is reported
    // as UNKNOWN_ERROR. Any other refused status becomes the error's description unchanged.
    const QJsonValue value = object.value(QLatin1String("status"));
    *status = value.isString() ? value.toString() : QString();
    if (!accepted.contains(*status)) {
        *error = PlacesError{status->isEmpty() ? QStringLiteral("UNKNOWN_ERROR") : *status};
        return std::nullopt;
    }
    return object;
}

// An absent key and a value of another type both give an empty string, so callers have one case to
// test.
QString stringField(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? v.toString() : QString();
}

} // namespace

// Without shared defaults the key stays empty, which makes isAvailable() false. An empty endpoint
// setting keeps the default address, and allowLoopbackHttp is left false, so settings can't turn
// on plain http.
PlacesClient::Config PlacesClient::configFromSettings()
{
    Config config;
    if (KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults()) {
        config.apiKey = defaults->stringForKey(QStringLiteral("KMGooglePlacesAPIKey"));
        const QString endpoint = defaults->stringForKey(QStringLiteral("KMGooglePlacesEndpoint"));
        if (!endpoint.isEmpty())
            config.endpoint = QUrl(endpoint);
    }
    return config;
}

bool PlacesClient::isAcceptableEndpoint(const QUrl &endpoint, bool allowLoopbackHttp)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty() || !endpoint.userInfo().isEmpty()
        || endpoint.hasQuery() || endpoint.hasFragment() || (!endpoint.path().isEmpty() && endpoint.path() != u"/"))
        return false;
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && allowLoopbackHttp && isLoopbackHost(endpoint.host());
}

PlacesClient::PlacesClient(Config config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    // A missing key is not logged, as search is then just not set up. A refused endpoint doesn't
    // stop construction; isAvailable() repeats the test for each request.
    if (!m_config.apiKey.isEmpty() && !isAcceptableEndpoint(m_config.endpoint, m_config.allowLoopbackHttp))
        KM_LOG_WARN(QStringLiteral("Place search is off: the service endpoint <%1> is refused (https only)")
                        .arg(m_config.endpoint.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
}

PlacesClient::~PlacesClient() { stopInFlight(); }

bool PlacesClient::isAvailable() const
{
    return !m_config.apiKey.isEmpty() && isAcceptableEndpoint(m_config.endpoint, m_config.allowLoopbackHttp);
}

// Values are encoded before they reach QUrlQuery, which would leave a "+" as it is. The text
// "a&b+c" is sent as "a%26b%2Bc" and can't start another parameter.
QUrl PlacesClient::requestUrl(const QString &path, const QList<std::pair<QString, QString>> &items) const
{
    QUrl url = m_config.endpoint;
    url.setPath(path);
    QUrlQuery query;
    for (const auto &[key, value] : items) {
        // Everything but unreserved characters is percent-encoded, "+" and spaces included.
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    url.setQuery(query);
    return url;
}

void PlacesClient::send(const QUrl &url, Answer answer)
{
    km::URLRequest request(url, 30.0);
    request.maximumBodyBytes = kMaxAnswerBytes;
    // The endpoint was checked (https, or loopback http where allowed); redirects keep to that.
    request.allowLoopbackHttp = m_config.allowLoopbackHttp;
    // Finished requests are swept out here, so the list doesn't grow with every search. The weak
    // pointers don't keep a fetcher alive.
    std::erase_if(m_inFlight, [](const std::weak_ptr<TornelHttpFetcher> &f) { return f.expired(); });
    // The callbacks from autocomplete() and details() hold a bare this. The guard is therefore
    // tested inside the queued block, right before the callback runs, and not when the download
    // ends, since the client may go in between.
    QPointer<PlacesClient> self(this);
    auto fetcher = TornelHttpFetcher::fetchWithRequestCompleteBlock(
        request, [self, answer = std::move(answer)](const std::optional<QByteArray> &data, const km::Error &error) {
            std::optional<PlacesError> failure;
            if (error)
                failure = PlacesError{error.localizedDescription()};
            km::MainQueue::async([self, answer, body = data.value_or(QByteArray()), failure] {
                if (self)
                    answer(body, failure);
            });
        });
    m_inFlight.push_back(fetcher);
}

// The client is going: its requests are cancelled (their answers would be dropped).
void PlacesClient::stopInFlight()
{
    for (const auto &weak : m_inFlight)
        if (const auto fetcher = weak.lock())
            fetcher->stopFetching();
    m_inFlight.clear();
}

// When search isn't available the handler runs at once, before this method returns; otherwise it
// runs later from the main queue. Callers must cope with both.
void PlacesClient::autocomplete(const QString &input, double latitude, double longitude, PlacesHandler handler)
{
    if (!isAvailable()) {
        handler({}, PlacesError{QStringLiteral("Place search is not set up.")});
        return;
    }
    // asprintf() writes a decimal point whatever the user's locale: 52.52 and 13.405 become
    // "52.520000,13.405000".
    const QUrl url = requestUrl(kAutocompletePath, {{QStringLiteral("input"), input},
                                                    {QStringLiteral("sensor"), QStringLiteral("true")},
                                                    {QStringLiteral("key"), m_config.apiKey},
                                                    {QStringLiteral("location"), QString::asprintf("%f,%f", latitude, longitude)},
                                                    {QStringLiteral("radius"), QString::asprintf("%f", kSearchRadius)},
                                                    {QStringLiteral("types"), QStringLiteral("establishment")}});
    // If searches 1 and 2 are under way, m_searchGeneration is 2 and the answer to 1 is dropped. A
    // details request then takes 3 without touching m_searchGeneration, so search 2 still gets its
    // answer.
    const quint64 generation = ++m_generation;
    m_searchGeneration = generation;
    send(url, [this, generation, handler = std::move(handler)](const QByteArray &body,
                                                                           const std::optional<PlacesError> &failure) {
        // A later search or a drop supersedes this one.
        if (generation != m_searchGeneration)
            return;
        std::optional<PlacesError> error = failure;
        QList<PlacesPlace> places;
        // The parser resets the error, so it must not run after a failed download, whose message
        // would be lost.
        if (!error)
            places = parseAutocomplete(body, &error);
        handler(places, error);
    });
}

// Unlike searches, details requests don't supersede one another; each answer is delivered unless
// dropPendingAnswers() came after the request.
void PlacesClient::details(const QString &reference, DetailsHandler handler)
{
    if (!isAvailable()) {
        handler({}, PlacesError{QStringLiteral("Place search is not set up.")});
        return;
    }
    const QUrl url = requestUrl(kDetailsPath, {{QStringLiteral("reference"), reference},
                                               {QStringLiteral("sensor"), QStringLiteral("true")},
                                               {QStringLiteral("key"), m_config.apiKey}});
    const quint64 generation = ++m_generation;
    send(url, [this, generation, handler = std::move(handler)](const QByteArray &body,
                                                               const std::optional<PlacesError> &failure) {
        // If this is request 3 and a drop then sets m_droppedUpTo to 3, its answer is ignored,
        // while request 4 passes.
        if (generation <= m_droppedUpTo)
            return;
        std::optional<PlacesError> error = failure;
        PlacesDetails details;
        if (!error)
            details = parseDetails(body, &error);
        handler(details, error);
    });
}

// The downloads go on; just their answers are ignored. Numbers start at 1, so a search generation
// of 0 matches no request.
void PlacesClient::dropPendingAnswers()
{
    m_droppedUpTo = m_generation;
    m_searchGeneration = 0;
}

// The error pointer must not be null: it is cleared on entry and set on failure. One bad
// prediction doesn't spoil the answer, as it is skipped and the others are kept.
QList<PlacesPlace> PlacesClient::parseAutocomplete(const QByteArray &json, std::optional<PlacesError> *error)
{
    QList<PlacesPlace> places;
    *error = std::nullopt;
    // Exactly 1048576 bytes still pass; one more is refused.
    if (json.size() > kMaxAnswerBytes) {
        *error = PlacesError{QStringLiteral("The answer of the place service is too large.")};
        return places;
    }
    QString status;
    const auto object = answerObject(json, {QStringLiteral("OK"), QStringLiteral("ZERO_RESULTS")}, &status, error);
    // Finding nothing is a success: the list is empty and the error stays unset.
    if (!object || status == u"ZERO_RESULTS")
        return places;
    const QJsonValue predictions = object->value(QLatin1String("predictions"));
    if (!predictions.isArray()) {
        *error = PlacesError{QStringLiteral("The answer of the place service could not be read.")};
        return places;
    }
    for (const QJsonValue &entry : predictions.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject p = entry.toObject();
        PlacesPlace place;
        place.name = stringField(p, QLatin1String("description"));
        place.reference = stringField(p, QLatin1String("reference"));
        place.identifier = stringField(p, QLatin1String("id"));
        // A prediction without a description would be a blank row, so it is left out. A missing
        // reference or id is let through as an empty string.
        if (place.name.isEmpty())
            continue;
        const QJsonValue types = p.value(QLatin1String("types"));
        if (types.isArray() && types.toArray().contains(QJsonValue(QStringLiteral("establishment"))))
            place.kind = PlacesPlace::Kind::Establishment;
        places << place;
    }
    return places;
}

// Here ZERO_RESULTS is an error, as OK is the one status accepted. A result without usable
// coordinates is no error: name and address are returned and coordinates stay unset, so callers
// must test them.
PlacesDetails PlacesClient::parseDetails(const QByteArray &json, std::optional<PlacesError> *error)
{
    PlacesDetails details;
    *error = std::nullopt;
    if (json.size() > kMaxAnswerBytes) {
        *error = PlacesError{QStringLiteral("The answer of the place service is too large.")};
        return details;
    }
    QString status;
    const auto object = answerObject(json, {QStringLiteral("OK")}, &status, error);
    if (!object)
        return details;
    const QJsonValue result = object->value(QLatin1String("result"));
    if (!result.isObject()) {
        *error = PlacesError{QStringLiteral("The answer of the place service could not be read.")};
        return details;
    }
    const QJsonObject r = result.toObject();
    details.name = stringField(r, QLatin1String("name"));
    details.formattedAddress = stringField(r, QLatin1String("formatted_address"));
    // toObject() gives an empty object for a missing or mistyped value, so the chain needs no
    // checks between its steps; lat and lng then fail isDouble() below.
    const QJsonObject location =
        r.value(QLatin1String("geometry")).toObject().value(QLatin1String("location")).toObject();
    const QJsonValue lat = location.value(QLatin1String("lat"));
    const QJsonValue lng = location.value(QLatin1String("lng"));
    // Both numbers must be in range, bounds included: a latitude of 90 is kept, while 91 discards
    // the pair.
    if (lat.isDouble() && lng.isDouble() && std::abs(lat.toDouble()) <= 90 && std::abs(lng.toDouble()) <= 180)
        details.coordinates = std::make_pair(lat.toDouble(), lng.toDouble());
    return details;
}
