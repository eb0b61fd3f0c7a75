// The Toodledo API v3 on FakeHttpServer, written from its public pages ("Account Info",
// "Authentication", "Tasks", "Folders", "Error Codes"): form posts under "/3/", the access token
// required in the body, token.php with HTTP Basic client authentication and 2-hour tokens on the
// server clock, stamps that move with every change, task and note lists with a summary element
// and "after"/"start"/"num"/"comp", deleted.php lists, and error objects (1 and 2 with a 401, 3
// with a 429, 4 with a 503). What it chooses beyond those pages is in fake-assumptions.md.
#pragma once

#include "support/FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

namespace km::test {

class FakeToodledo {
public:
    FakeToodledo();
    ~FakeToodledo();

    FakeHttpServer &server();
    QString apiBase() const;          // "http://127.0.0.1:port/3"
    QByteArray tokenEndpoint() const; // apiBase + "/account/token.php"

    void setClient(const QString &clientID, const QString &clientSecret);
    void addGrant(const QString &refreshToken, const QString &accessToken, double lifetime = 7200);
    void setRotateRefreshTokens(bool on);
    void revoke(const QString &refreshToken);
    int tokenRequests() const;
    QString lastIssuedAccessToken() const;

    // Account information: "email", "pro" and the six stamps (moved by every change below).
    void setAccount(const QString &email, int pro);
    QJsonObject accountInfo() const;

    // Items by kind ("folders", "contexts", "tasks", "notes"); an added item gets an id and
    // "modified" on the server clock, and moves the kind's stamp.
    QString putItem(const QString &kind, QJsonObject item);
    void deleteItem(const QString &kind, const QString &id);
    QList<QJsonObject> items(const QString &kind) const;

    // The next `times` requests to path ("tasks/get.php") answer this error object with the status.
    void injectError(const QString &path, int errorCode, int status = 200, int times = 1);
    // The next `times` requests to path answer this body as it is.
    void injectBody(const QString &path, const QByteArray &body, int times = 1);

    // The API requests received (token.php excluded): path below "/3/" and the decoded form.
    struct Request {
        QString path;
        QMap<QString, QString> form;
        QByteArray body;
    };
    QList<Request> apiRequests() const;
    QStringList apiPaths() const;
    // The paths of requests refused for breaking the documented form (unknown, missing or
    // malformed fields); they answer an error object with this code and HTTP 400.
    QStringList contractRefusals() const;
    static constexpr int kContractErrorCode = 10;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<FakeHttpServer> m_server;
};

} // namespace km::test
