// The one HTTP client of the service syncs: a network thread owning one QNetworkAccessManager
// (so connections to a host are kept alive and shared), requests given as encoded text, and
// every callback run exactly once on the caller's serial queue.
//
// Errors: transport failures in kURLErrorDomain (-999 cancelled, -1001 timed out, -1000 bad
// address, -1002 refused address, -1004 cannot connect, -1005 connection lost, -1103 over the
// body limit, TLS codes -1200 and below); a status outside 200-299 in kHTTPStatusErrorDomain with
// the status as code, the reply under "body" and nothing followed (3xx included). Every logged
// line and every error's user info goes through the client's LogMasker.
#pragma once

#include "sync/web/HttpRequest.h"
#include "sync/web/LogMasker.h"
#include "sync/web/Ticket.h"

#include "platform/base/Error.h"

#include <QList>
#include <functional>
#include <memory>

namespace km {
class SerialQueue;
}

namespace km::web {

class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse &response, const km::Error &error)>;

    // masker: shared with the service that registers its own names and live tokens; none: a
    // masker of the shared names.
    explicit HttpClient(std::shared_ptr<LogMasker> masker = nullptr);
    // Requests still in flight end with -999 (their callbacks are queued before this returns).
    // Must not run on the client's network thread.
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Starts the request. The callback runs once on queue, which must outlive the request (or the
    // client). An address that does not parse fails with -1000, one the web-address rule refuses
    // (plain http beyond a loopback host where the build allows it) with -1002, before any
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

    struct Core;

private:
    std::shared_ptr<Core> d;
};

} // namespace km::web
