// One request of the HTTP client and what came back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/base/Error.h"

namespace km {

// A server's challenge for a login, as the credential provider sees it.
struct URLAuthenticationChallenge {
    QString scheme; // "https", or "http" to a loopback test server
    QString host;
    int port = 0;
    QString realm;
};

struct URLCredential {
    QString user;
    QString password;
};

} // namespace km

namespace km::web {

struct HttpRequest {
    QByteArray method = "GET";
    // The encoded address, given to QUrl::fromEncoded in strict mode and never encoded again.
    QByteArray url;
    QList<QPair<QByteArray, QByteArray>> headers; // sent as given
    QByteArray body;
    // A file streamed as the body (in place of body).
    QString bodyFilePath;
    // multipart/form-data of one file: part name, the path's last component as file name, the
    // content type, the file's bytes streamed.
    struct FormFile {
        QString path;
        QByteArray partName = "file";
        QByteArray contentType = "application/octet-stream";
    };
    std::optional<FormFile> formFile;
    // The reply body goes into this file, committed only on a complete 2xx reply (else nothing
    // is written and an older file of that name stays as it was).
    QString downloadFilePath;

    // Reply bytes accepted (in memory or to the file); more, or a Content-Length above it,
    // fails with -1103.
    qint64 maximumBodyBytes = kDefaultMaximumBodyBytes;
    // Seconds for the whole exchange, and seconds without any transfer; both fail with -1001.
    // 0: none.
    double totalTimeout = 300.0;
    double idleTimeout = 60.0;
    // Retry of transient failures (connection errors, 408, 429, 5xx), up to the client's attempt
    // count. POST and PATCH only when retrySafe says a repeat cannot duplicate anything; without
    // it their body is also one Qt cannot send again on a connection that closed (multipart
    // uploads excepted).
    bool retry = false;
    bool retrySafe = false;
    // Replaces the client's rule of what a failed attempt's answer counts as transient (a
    // service's rate-limit replies, say). Runs on the network thread.
    std::function<bool(int status, const QByteArray &body, const km::Error &error)> transientRule;
    // False: plain http to a loopback host is refused even where the build allows it.
    bool allowLoopbackHttp = true;
    // True: the address handed in may also be plain http to any host (a user's own feed address);
    // redirects keep to the web-address rule all the same.
    bool acceptsPlainHttpAddress = false;

    // False: a 3xx is the answer (an error of kHTTPStatusErrorDomain). True: up to
    // maximumRedirects hops are followed, one more fails with -1007. Each target must pass
    // isAcceptedWebAddress (with allowLoopbackHttp) and never leaves https for http, else -1002;
    // Authorization, Cookie and Proxy-Authorization are dropped once a hop leaves the first
    // address's origin; a 303, and a 301 or 302 of a POST, go on as a GET without a body.
    bool followsRedirects = false;
    int maximumRedirects = 5;
    // True: gzip and deflate are asked for. A compressed reply is inflated as it comes, never
    // past maximumBodyBytes, whether asked for or not; another coding fails with -1011.
    bool acceptCompressed = false;
    // True: a login challenge is this request's to answer, through credentialProvider, asked at
    // most once and only for the first address's origin over an accepted address; a challenge
    // left unanswered (or answered wrongly) ends as -1012. False: a 401 is an answer like another.
    bool answersLoginChallenges = false;
    std::function<std::optional<km::URLCredential>(const km::URLAuthenticationChallenge &)> credentialProvider;
    // True: a connection session of its own, sharing no connection, cookie or login with other
    // requests.
    bool ownSession = false;

    static constexpr qint64 kDefaultMaximumBodyBytes = qint64(32) << 20;

    HttpRequest &header(const QByteArray &name, const QByteArray &value)
    {
        headers.append({name, value});
        return *this;
    }
};

struct HttpResponse {
    int statusCode = 0; // 0: no answer
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;          // empty for a download
    QString downloadFilePath; // set once the download file was committed
    int attempts = 0;
    QUrl url; // of the last hop

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

} // namespace km::web
