// Searches of establishments near a position and the details of a chosen one, over the Places web
// API (JSON answers), sent as downloads over the helper's HTTP client (TornelHttpFetcher): its
// body limit, redirect rule and error texts. Every query is built with QUrlQuery with strictly
// encoded values, so typed text stays one "input" value. The API key is never logged: the
// downloads' log lines show only an address's origin, their errors no query.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TornelHttpFetcher;

struct PlacesPlace {
    enum class Kind { Establishment, Geocode };
    QString name;       // the prediction's "description"
    QString reference;  // "reference"
    QString identifier; // "id"
    Kind kind = Kind::Geocode;
};

struct PlacesDetails {
    QString name;
    QString formattedAddress;
    std::optional<std::pair<double, double>> coordinates; // latitude, longitude
};

struct PlacesError {
    static constexpr int kCode = 42;
    QString description;
    int code = kCode;
};

class PlacesClient : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString apiKey;
        QUrl endpoint = QUrl(QStringLiteral("https://maps.googleapis.com"));
        // Tests only: http on a loopback host.
        bool allowLoopbackHttp = false;
    };
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;
    static constexpr double kSearchRadius = 8000.0;

    // The key and endpoint of the settings ("KMGooglePlacesAPIKey", "KMGooglePlacesEndpoint").
    static Config configFromSettings();
    // Https, or http on loopback when allowed; a host and nothing past it.
    static bool isAcceptableEndpoint(const QUrl &endpoint, bool allowLoopbackHttp);

    explicit PlacesClient(Config config, QObject *parent = nullptr);
    ~PlacesClient() override;

    // No key or an endpoint that is refused: no Places search.
    bool isAvailable() const;

    using PlacesHandler = std::function<void(const QList<PlacesPlace> &, const std::optional<PlacesError> &)>;
    using DetailsHandler = std::function<void(const PlacesDetails &, const std::optional<PlacesError> &)>;

    // Supersedes the previous search: its answer is dropped. The handler runs on the main thread,
    // not at all when the search is superseded or dropped.
    void autocomplete(const QString &input, double latitude, double longitude, PlacesHandler handler);
    void details(const QString &reference, DetailsHandler handler);
    // Drops the answers of the requests sent so far (the field lost the focus, the editor closes).
    void dropPendingAnswers();

    // Parsing of the answers (outside input: types are checked).
    static QList<PlacesPlace> parseAutocomplete(const QByteArray &json, std::optional<PlacesError> *error);
    static PlacesDetails parseDetails(const QByteArray &json, std::optional<PlacesError> *error);

private:
    QUrl requestUrl(const QString &path, const QList<std::pair<QString, QString>> &items) const;
    // The body, or the error, on the main thread; not at all once this client is gone.
    using Answer = std::function<void(const QByteArray &body, const std::optional<PlacesError> &error)>;
    void send(const QUrl &url, Answer answer);
    void stopInFlight();

    Config m_config;
    std::vector<std::weak_ptr<TornelHttpFetcher>> m_inFlight;
    quint64 m_generation = 0;
    quint64 m_searchGeneration = 0;
    quint64 m_droppedUpTo = 0;
};
