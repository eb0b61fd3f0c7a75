// The Google Calendar and Tasks APIs and the OAuth 2 token endpoint on FakeHttpServer, written from
// the public API references ("Send batch requests", "Handle API errors", "Performance tips",
// RFC 6749 section 6). Resources live in collections by path; every route checks the Bearer
// token (401 authError); "fields" is applied to every reply; etags change on every write; the Date
// header runs on the server clock. What it chooses beyond the references is in
// fake-assumptions.md.
#pragma once

#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

namespace km::test {

class FakeGoogleApi {
public:
    explicit FakeGoogleApi(LoopbackHttpServer::Mode mode = LoopbackHttpServer::Plain);
    ~FakeGoogleApi();

    FakeHttpServer &server();
    QByteArray root() const;          // the API root "http://127.0.0.1:port"
    QByteArray tokenEndpoint() const; // root + "/token"

    // Token endpoint.
    void setClient(const QString &clientID, const QString &clientSecret);
    // A grant: the refresh token, and an access token valid for lifetime seconds on the server clock.
    void addGrant(const QString &refreshToken, const QString &accessToken, double lifetime);
    void setAccessTokenLifetime(double seconds);
    // Each refresh answers a new refresh token too (the old one stops working).
    void setRotateRefreshTokens(bool on);
    // The grant is revoked: its refresh token gives invalid_grant, its access tokens 401.
    void revoke(const QString &refreshToken);
    // Access tokens issued so far stop working (the refresh tokens still work).
    void invalidateAccessTokens();
    int tokenRequests() const;
    QString lastIssuedAccessToken() const;

    // Resources, by the decoded path of their collection ("/calendar/v3/users/me/calendarList").
    void putResource(const QString &collection, const QJsonObject &resource);
    QList<QJsonObject> resources(const QString &collection) const;
    // The next `times` requests whose method matches (empty: any) and whose decoded path starts
    // with pathPrefix answer status with the envelope of reason and message.
    void injectError(const QByteArray &method, const QString &pathPrefix, int status, const QString &reason,
                     const QString &message, int times = 1);
    // The next `times` batches run every part, then close the connection without answering.
    void dropBatchRepliesAfterApplying(int times);
    // Items per list page when the request gives no maxResults.
    void setPageSize(int n);
    // The requests refused for breaking the documented interface (an unknown query parameter, a
    // field mask with blanks, a folded recurrence line...), "METHOD target: message" each; they
    // answer 400 in the error envelope.
    QStringList contractRefusals() const;

    // The "fields" syntax of "Performance tips" over a JSON value.
    static QJsonValue applyFields(const QJsonValue &value, const QString &fields);

    struct State;

    // An API request (or batch part) as an extension sees it: the decoded path and the query.
    struct ApiRequest {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QByteArray body;
    };
    // An extension's answer; a status of 400 or more answers the error envelope of reason and message.
    struct ApiReply {
        int status = 200;
        QJsonObject body;
        QString reason;
        QString message;
    };
    // The resources, handed to an extension under the fake's lock.
    class Resources {
    public:
        explicit Resources(State &state) : m_state(state) {}
        QList<QJsonObject> &collection(const QString &path);
        QString newEtag();
        // The server clock as RFC 3339 with milliseconds.
        QString now() const;

    private:
        State &m_state;
    };
    // Answers requests before the generic collections do (after the token check and the injected
    // errors); none leaves a request to them. "fields" is applied to its answer too.
    using Extension = std::function<std::optional<ApiReply>(const ApiRequest &request, Resources &resources)>;
    void setExtension(Extension extension);
    void withResources(const std::function<void(Resources &)> &fn);

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<FakeHttpServer> m_server;
};

} // namespace km::test
