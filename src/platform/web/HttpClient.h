// The one HTTP client of the helper, for the service syncs and the downloads alike: a network
// thread owning one QNetworkAccessManager (so connections to a host are kept alive and shared;
// a request may ask for a session of its own), requests given as encoded text, and every
// callback run exactly once on the caller's serial queue. One set of limits (body bytes, inflated
// bytes of a compressed reply, Content-Length, idle and total time-outs), one redirect rule, one
// error mapping and one log masking serve every request (HttpRequest.h says what each asks).
//
// Errors: transport failures in kURLErrorDomain (-999 cancelled, -1001 timed out, -1000 bad
// address, -1002 refused address, -1004 cannot connect, -1005 connection lost, -1007 too many
// redirects, -1009 offline, -1011 unreadable reply, -1012 login refused, -1103 over the body
// limit, TLS codes -1200 and below); a status outside 200-299 in kHTTPStatusErrorDomain with the
// status as code and the reply under "body" (a 3xx of a request that follows no redirects
// included). Every logged line and every error's user info goes through the client's LogMasker.
#pragma once

#include "platform/web/HttpRequest.h"
#include "platform/web/LogMasker.h"
#include "platform/web/Ticket.h"

#include "platform/base/Error.h"

#include <QList>
#include <functional>
#include <memory>

namespace km {
class SerialQueue;
}

namespace km::web {

struct HttpClientOptions {
    QString logName = QStringLiteral("HttpClient send"); // the log lines' tag
    bool logsBodies = true; // request and reply bodies in the Sync topic's log lines
};

class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse &response, const km::Error &error)>;

    using Options = HttpClientOptions;

    // masker: shared with the service that registers its own names and live tokens; none: a
    // masker of the shared names.
    explicit HttpClient(std::shared_ptr<LogMasker> masker = nullptr, Options options = {});
    // Calls stop(). Must not run on the client's network thread.
    ~HttpClient();
    // Requests still in flight end with -999 (their callbacks are queued before this returns);
    // later ones end so at once.
    void stop();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Starts the request. The callback runs once on queue; when the queue is gone by then, the
    // answer is dropped. An address that does not parse, or is not http or https with a host,
    // fails with -1000, one the web-address rule refuses (plain http beyond a loopback host where
    // the build allows it, unless the request accepts plain http) with -1002, before any
    // connection.
    Ticket send(const HttpRequest &request, km::SerialQueue &queue, Callback callback);

    // Retry policy of requests that ask for it: attempts in all (default 3) and the waits before
    // the second, third... attempt (default 1, 2, 4 seconds).
    // A Retry-After header (seconds) lengthens the wait, up to maximumRetryAfter (default 60 s).
    void setMaximumAttempts(int attempts);
    void setMaximumRetryAfter(double seconds);
    void setRetryBackoff(const QList<double> &seconds);
    int maximumAttempts() const;
    QList<double> retryBackoff() const;

    const std::shared_ptr<LogMasker> &masker() const;

    // Whether the network is known to be disconnected; host and connect failures then report
    // -1009. None (the default): never known to be disconnected. Asked on the network thread.
    void setNetworkDisconnectedQuery(std::function<bool()> query);

    struct Core;

private:
    std::shared_ptr<Core> d;
};

} // namespace km::web
