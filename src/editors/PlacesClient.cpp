#include "editors/PlacesClient.h"

#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    const QJsonValue value = object.value(QLatin1String("status"));
    *status = value.isString() ? value.toString() : QString();
    if (!accepted.contains(*status)) {
        *error = PlacesError{status->isEmpty() ? QStringLiteral("UNKNOWN_ERROR") : *status};
        return std::nullopt;
    }
    return object;
}

QString stringField(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? v.toString() : QString();
}

} // namespace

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

PlacesClient::PlacesClient(Config config, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(network)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_ownsNetwork = true;
    }
    if (!m_config.apiKey.isEmpty() && !isAcceptableEndpoint(m_config.endpoint, m_config.allowLoopbackHttp))
        KM_LOG_WARN(QStringLiteral("Place search is off: the service endpoint <%1> is refused (https only)")
                        .arg(m_config.endpoint.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
}

PlacesClient::~PlacesClient() = default;

bool PlacesClient::isAvailable() const
{
    return !m_config.apiKey.isEmpty() && isAcceptableEndpoint(m_config.endpoint, m_config.allowLoopbackHttp);
}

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

QNetworkReply *PlacesClient::send(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    KM_LOG_DEBUG(QStringLiteral("Place search request %1").arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    QNetworkReply *reply = m_network->get(request);
    // Answers beyond the limit are cut off and fail to parse.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxAnswerBytes)
            reply->abort();
    });
    return reply;
}

void PlacesClient::autocomplete(const QString &input, double latitude, double longitude, PlacesHandler handler)
{
    if (!isAvailable()) {
        handler({}, PlacesError{QStringLiteral("Place search is not set up.")});
        return;
    }
    const QUrl url = requestUrl(kAutocompletePath, {{QStringLiteral("input"), input},
                                                    {QStringLiteral("sensor"), QStringLiteral("true")},
                                                    {QStringLiteral("key"), m_config.apiKey},
                                                    {QStringLiteral("location"), QString::asprintf("%f,%f", latitude, longitude)},
                                                    {QStringLiteral("radius"), QString::asprintf("%f", kSearchRadius)},
                                                    {QStringLiteral("types"), QStringLiteral("establishment")}});
    const quint64 generation = ++m_generation;
    m_searchGeneration = generation;
    QNetworkReply *reply = send(url);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, handler = std::move(handler)] {
        reply->deleteLater();
        // A later search or a drop supersedes this one.
        if (generation != m_searchGeneration)
            return;
        std::optional<PlacesError> error;
        QList<PlacesPlace> places;
        if (reply->error() != QNetworkReply::NoError)
            error = PlacesError{reply->errorString()};
        else
            places = parseAutocomplete(reply->read(kMaxAnswerBytes + 1), &error);
        handler(places, error);
    });
}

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
    QNetworkReply *reply = send(url);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, handler = std::move(handler)] {
        reply->deleteLater();
        if (generation <= m_droppedUpTo)
            return;
        std::optional<PlacesError> error;
        PlacesDetails details;
        if (reply->error() != QNetworkReply::NoError)
            error = PlacesError{reply->errorString()};
        else
            details = parseDetails(reply->read(kMaxAnswerBytes + 1), &error);
        handler(details, error);
    });
}

void PlacesClient::dropPendingAnswers()
{
    m_droppedUpTo = m_generation;
    m_searchGeneration = 0;
}

QList<PlacesPlace> PlacesClient::parseAutocomplete(const QByteArray &json, std::optional<PlacesError> *error)
{
    QList<PlacesPlace> places;
    *error = std::nullopt;
    if (json.size() > kMaxAnswerBytes) {
        *error = PlacesError{QStringLiteral("The answer of the place service is too large.")};
        return places;
    }
    QString status;
    const auto object = answerObject(json, {QStringLiteral("OK"), QStringLiteral("ZERO_RESULTS")}, &status, error);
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
        if (place.name.isEmpty())
            continue;
        const QJsonValue types = p.value(QLatin1String("types"));
        if (types.isArray() && types.toArray().contains(QJsonValue(QStringLiteral("establishment"))))
            place.kind = PlacesPlace::Kind::Establishment;
        places << place;
    }
    return places;
}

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
    const QJsonObject location =
        r.value(QLatin1String("geometry")).toObject().value(QLatin1String("location")).toObject();
    const QJsonValue lat = location.value(QLatin1String("lat"));
    const QJsonValue lng = location.value(QLatin1String("lng"));
    if (lat.isDouble() && lng.isDouble() && std::abs(lat.toDouble()) <= 90 && std::abs(lng.toDouble()) <= 180)
        details.coordinates = std::make_pair(lat.toDouble(), lng.toDouble());
    return details;
}
