// The router every fake web service runs on: LoopbackHttpServer with keep-alive, routes by method
// and path, per-route faults, a server clock (km::Date::now() plus a skew) behind an RFC 1123
// Date header on every answer, and the raw requests exactly as received.
#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace km::test {

// One part of a multipart/form-data body.
struct FormDataPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray data;
};

class FakeHttpServer {
public:
    using Route = std::function<HttpAnswer(const HttpExchange &)>;

    // A fault answered in place of the route, for its next `times` requests (-1: all).
    struct Fault {
        enum Kind { Status, Delay, Hang, Drop, Truncate, HtmlError };
        Kind kind = Status;
        int status = 500;
        QByteArray body;
        int delayMs = 0;
        int times = -1;
        QList<QPair<QByteArray, QByteArray>> headers; // added to a status answer (Retry-After, say)

        static Fault withStatus(int status, const QByteArray &body = {}, int times = -1);
        static Fault delayed(int ms, int times = -1);
        static Fault hang(int times = -1);      // held until releaseHeld() or the client gives up
        static Fault dropped(int times = -1);   // the connection closes without an answer
        static Fault truncated(int times = -1); // half the body, then the connection closes
        static Fault htmlError(int status = 502, int times = -1);
    };

    explicit FakeHttpServer(LoopbackHttpServer::Mode mode = LoopbackHttpServer::Plain);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // path is matched exactly against the request's path (query removed), or as a prefix when it
    // ends with "*"; the first match in the order added wins. Unrouted requests get 404.
    void route(const QByteArray &method, const QByteArray &path, Route handler);
    void setFault(const QByteArray &method, const QByteArray &path, const Fault &fault);
    void clearFaults();

    // Seconds the server's clock is ahead of km::Date::now().
    void setClockSkew(double seconds);
    double serverNow() const;

    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    // The encoded base "scheme://127.0.0.1:port".
    QByteArray base() const;
    QList<HttpExchange> requests() const;
    int connectionCount() const;
    int releaseHeld();
    int heldOpen() const;
    LoopbackHttpServer &loopback();

    // The parts of a multipart/form-data request; none when the body is not one.
    static std::optional<QList<FormDataPart>> parseFormData(const HttpExchange &exchange);
    // IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT") of seconds since 2001.
    static QByteArray httpDate(double secondsSince2001);
    static HttpAnswer json(const QByteArray &body, int status = 200);
    // Contract mode: the encoded base address a service suite runs against, from the environment
    // variable (e.g. "ALMANDER_CONTRACT_GOOGLE_API"); empty when unset, and the suite uses its fake.
    // Destructive cases never run against such an address.
    static QByteArray contractBase(const char *variable);

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

} // namespace km::test
