// One download with a callback, over the helper's HTTP client (platform/web/HttpClient.h), whose
// limits, redirect rule, error mapping and log masking it keeps to. A fetcher started with
// fetchWithRequestCompleteBlock keeps itself alive until its callback has run, so a caller may
// start it and forget it.
#pragma once

#include "platform/web/HttpRequest.h"
#include "platform/web/URLErrorMapping.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace km {

// A download request: the address, a method, headers, a body, time-outs and the limits an outside
// server is held to. The address may be plain http (a feed a user subscribed to); redirects keep
// to the web-address rule. Compressed replies are asked for; every request has a session of its
// own (no connection, cookie or login shared with another download).
struct URLRequest {
    URLRequest() = default;
    explicit URLRequest(const QUrl &url, double timeoutInterval = 60.0) : url(url), timeoutInterval(timeoutInterval) {}

    QUrl url;
    QByteArray httpMethod = "GET";
    QByteArray httpBody;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Seconds without any transfer after which the request fails as timed out.
    double timeoutInterval = 60.0;
    // Seconds for the whole download (its redirects included); 0: none.
    double totalTimeoutInterval = 300.0;
    // Decoded body bytes accepted; more (or a Content-Length above it) fails with
    // URLErrorDataLengthExceedsMaximum. 0: no limit.
    qint64 maximumBodyBytes = kDefaultMaximumBodyBytes;
    // Redirect hops followed; each target must pass isAcceptedWebAddress and never leaves https
    // for http. Authorization and Cookie headers are dropped when a hop leaves the request's origin.
    int maximumRedirects = 5;
    // Asked at most once per request, and only for a challenge from the request's own origin over
    // https (or loopback http where the build allows it). None: the challenge stays unanswered.
    std::function<std::optional<URLCredential>(const URLAuthenticationChallenge &)> credentialProvider;
    // False: treat this request as if the build did not allow plain http to loopback hosts.
    bool allowLoopbackHttp = true;

    static constexpr qint64 kDefaultMaximumBodyBytes = web::HttpRequest::kDefaultMaximumBodyBytes;
};

// What the server answered.
struct URLResponse {
    QUrl url;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString mimeType;
};

} // namespace km

class TornelHttpFetcher : public std::enable_shared_from_this<TornelHttpFetcher> {
public:
    // The body (none when there is none), or no data and the error. Statuses outside 200-299 come
    // as an error of kHTTPStatusErrorDomain with the status as code (and the body under "body").
    // Runs on the downloads' own serial queue, never the main thread.
    using CompleteBlock = std::function<void(const std::optional<QByteArray> &data, const km::Error &error)>;

    static std::shared_ptr<TornelHttpFetcher> fetchWithRequestCompleteBlock(const km::URLRequest &request,
                                                                            CompleteBlock completeBlock);
    static std::shared_ptr<TornelHttpFetcher> create(const km::URLRequest &request = {});

    explicit TornelHttpFetcher(const km::URLRequest &request = {});
    ~TornelHttpFetcher();
    TornelHttpFetcher(const TornelHttpFetcher &) = delete;
    TornelHttpFetcher &operator=(const TornelHttpFetcher &) = delete;

    // Starts the fetch; false when it could not be started (no URL, or already started). The
    // callback runs exactly once, unless the fetcher is released first.
    bool beginFetchWithCompletionBlock(CompleteBlock completeBlock);
    // Cancels the running fetch; its callback gets a cancelled error.
    void stopFetching();

    km::URLRequest request() const;
    void setRequest(const km::URLRequest &request);
    std::optional<km::URLResponse> response() const;
    QVariant userData() const;
    void setUserData(const QVariant &v);
    QVariant objectPosted() const;
    void setObjectPosted(const QVariant &v);
    bool automaticRetry() const;
    void setAutomaticRetry(bool on);

    // Fetchers started through fetchWithRequestCompleteBlock and not yet done (tests, diagnostics).
    static int liveFetcherCount();

    // Whether the network is known to be disconnected; host and connect failures then report
    // URLErrorNotConnectedToInternet. None (the default): never known to be disconnected.
    static void setNetworkDisconnectedQuery(std::function<bool()> query);

    struct Task;

private:
    mutable std::mutex m_mutex;
    km::URLRequest m_request;
    std::optional<km::URLResponse> m_response;
    QVariant m_userData;
    QVariant m_objectPosted;
    bool m_automaticRetry = true;
    std::shared_ptr<Task> m_task;
};
