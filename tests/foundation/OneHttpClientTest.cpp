// The downloads (TornelHttpFetcher) and the services (km::web::HttpClient) over the one client:
// where the two used to differ, both now keep to the safer rule, shown case by case for each path.
#include "foundation/TornelHttpFetcher.h"
#include "platform/web/HttpClient.h"
#include "support/LoggedLines.h"
#include "support/MainLoopWait.h"
#include "support/LoopbackHttpServer.h"

#include "platform/base/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace one_http_client_test {

using km::test::HttpAnswer;
using km::test::HttpExchange;
using km::test::LoopbackHttpServer;
using namespace Qt::StringLiterals;

bool waitFor(const std::function<bool()> &pred, double seconds = 120) { return km::test::runMainLoopUntil(pred, seconds); }

const QByteArray kPassword = "PASSWORDSECRET";

HttpAnswer route(const HttpExchange &x)
{
    const QByteArray p = x.path();
    if (p == "/gzip") {
        HttpAnswer a = HttpAnswer::text(QByteArray(500, 'z'));
        a.gzip = true;
        return a;
    }
    if (p == "/bomb")
        return HttpAnswer::gzipBomb();
    if (p == "/brotli") {
        HttpAnswer a = HttpAnswer::text("not inflatable here");
        a.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("br")));
        return a;
    }
    if (p == "/trickle") {
        HttpAnswer a = HttpAnswer::text(QByteArray(100000, 't'));
        a.trickleMs = 20;
        return a;
    }
    if (p == "/early-close") {
        HttpAnswer a = HttpAnswer::text(QByteArray(100, 'e'));
        a.closeAfter = 3;
        return a;
    }
    if (p == "/moved")
        return HttpAnswer::redirect("/gzip");
    return HttpAnswer::text("no such page", 404);
}

// What one request ended with, through either path.
struct Outcome {
    std::mutex m;
    int calls = 0;
    QByteArray body;
    km::Error error;
    void set(const QByteArray &b, const km::Error &e)
    {
        std::lock_guard g(m);
        ++calls;
        body = b;
        error = e;
    }
    int count()
    {
        std::lock_guard g(m);
        return calls;
    }
};

enum Path { Download, Service };

TEST(OneHttpClient, BothPathsKeepTheSaferRule)
{
    LoopbackHttpServer server{LoopbackHttpServer::Plain, route};
    km::SerialQueue queue(u"test.one-client"_s);
    km::web::HttpClient client;
    QUrl withUserInfo = server.url(u"/early-close"_s);
    withUserInfo.setUserInfo(u"ann:"_s + QString::fromLatin1(kPassword));

    struct Case {
        const char *name;
        Path path;
        QUrl url;
        QString domain; // empty: success
        int code = 0;
        qint64 bodySize = 0;
        qint64 limit = 1 << 20;
        double total = 0; // the whole request's time-out; 0: the default
    };
    const QString url = km::kURLErrorDomain;
    const QString status = km::kHTTPStatusErrorDomain;
    const Case cases[] = {
        // A compressed reply is inflated under the body limit on both paths (services used to get
        // the compressed bytes, whatever they inflated to).
        {"gzip inflated, download", Download, server.url(u"/gzip"_s), {}, 0, 500, 600},
        {"gzip inflated, service", Service, server.url(u"/gzip"_s), {}, 0, 500, 600},
        {"gzip bomb, download", Download, server.url(u"/bomb"_s), url, km::URLErrorDataLengthExceedsMaximum},
        {"gzip bomb, service", Service, server.url(u"/bomb"_s), url, km::URLErrorDataLengthExceedsMaximum},
        {"unknown coding, download", Download, server.url(u"/brotli"_s), url, km::URLErrorBadServerResponse},
        {"unknown coding, service", Service, server.url(u"/brotli"_s), url, km::URLErrorBadServerResponse},
        // A whole-request time-out on both paths (downloads had only the idle one).
        {"slow trickle, download", Download, server.url(u"/trickle"_s), url, km::URLErrorTimedOut, 0, 1 << 20, 1.0},
        {"slow trickle, service", Service, server.url(u"/trickle"_s), url, km::URLErrorTimedOut, 0, 1 << 20, 1.0},
        // Only http and https are fetched (downloads used to hand any scheme to Qt, files too).
        {"file address, download", Download, QUrl(u"file:///etc/hostname"_s), url, km::URLErrorBadURL},
        {"file address, service", Service, QUrl(u"file:///etc/hostname"_s), url, km::URLErrorBadURL},
        // Redirects: followed by the downloads, the answer for the services, as before.
        {"redirect, download", Download, server.url(u"/moved"_s), {}, 0, 500},
        {"redirect, service", Service, server.url(u"/moved"_s), status, 302},
        // A password in the address reaches no log line (the services' refusal used to log it).
        {"user info, download", Download, withUserInfo, url, km::URLErrorNetworkConnectionLost},
        {"user info, service", Service, withUserInfo, url, km::URLErrorUnsupportedURL},
        // A download's path may hold a key or a place: its log lines name only the origin.
        {"a key in the path, download", Download, server.url(u"/key/"_s + QString::fromLatin1(kPassword)), status, 404},
    };

    QTemporaryDir logs;
    const QStringList lines = km::test::linesLoggedBy(logs.path(), u"one-client"_s, [&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            auto out = std::make_shared<Outcome>();
            std::shared_ptr<TornelHttpFetcher> fetcher;
            if (c.path == Download) {
                km::URLRequest req(c.url, 120);
                req.maximumBodyBytes = c.limit;
                if (c.total > 0)
                    req.totalTimeoutInterval = c.total;
                fetcher = TornelHttpFetcher::fetchWithRequestCompleteBlock(
                    req, [out](const std::optional<QByteArray> &d, const km::Error &e) { out->set(d.value_or(QByteArray()), e); });
            } else {
                km::web::HttpRequest req;
                req.url = c.url.toEncoded();
                req.maximumBodyBytes = c.limit;
                req.idleTimeout = 120;
                if (c.total > 0)
                    req.totalTimeout = c.total;
                client.send(req, queue, [out](const km::web::HttpResponse &r, const km::Error &e) { out->set(r.body, e); });
            }
            ASSERT_TRUE(waitFor([&] { return out->count() == 1; }));
            fetcher.reset();
            if (c.domain.isEmpty()) {
                EXPECT_TRUE(out->error.isNull()) << out->error.toString().toStdString();
                EXPECT_EQ(out->body, QByteArray(c.bodySize, 'z'));
            } else {
                EXPECT_EQ(out->error.domain(), c.domain) << out->error.toString().toStdString();
                EXPECT_EQ(out->error.code(), c.code) << out->error.toString().toStdString();
                EXPECT_FALSE(out->error.toString().contains(QString::fromLatin1(kPassword)));
            }
        }
    });
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QString::fromLatin1(kPassword))) << line.toStdString();
    // What the server saw of the codings asked for is as before: the downloads ask for gzip, the
    // services for the identity.
    bool sawGzip = false, sawIdentity = false;
    for (const HttpExchange &x : server.requests()) {
        sawGzip |= x.header("Accept-Encoding") == "gzip, deflate";
        sawIdentity |= x.header("Accept-Encoding") == "identity";
    }
    EXPECT_TRUE(sawGzip);
    EXPECT_TRUE(sawIdentity);
}

} // namespace one_http_client_test
