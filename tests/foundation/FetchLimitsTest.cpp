// The fetcher against outside servers: body limits, redirects, challenges, slow servers, TLS and the
// error codes, over the loopback test server.
#include "foundation/Compression.h"
#include "foundation/TornelHttpFetcher.h"
#include "platform/web/WebAddressRule.h"
#include "support/LoggedLines.h"
#include "support/MainLoopWait.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace fetch_limits_test {

using km::test::HttpAnswer;
using km::test::HttpExchange;
using km::test::LoopbackHttpServer;
using namespace Qt::StringLiterals;

bool waitFor(const std::function<bool()> &pred, double seconds = 120) { return km::test::runMainLoopUntil(pred, seconds); }

// Texts that must never reach a log line or an error's user info.
const QString kQuerySecret = u"QUERYSECRET"_s;
const QString kPassword = u"PASSWORDSECRET"_s;
const QString kUserInfo = u"USERSECRET"_s;

HttpAnswer sized(qsizetype n) { return HttpAnswer::text(QByteArray(n, 'x')); }

// The plain server's paths.
HttpAnswer plainRoute(const HttpExchange &x, quint16 otherPort)
{
    const QByteArray p = x.path();
    const QByteArray other = "http://127.0.0.1:" + QByteArray::number(otherPort);
    if (p == "/ok")
        return HttpAnswer::text("done");
    if (p.startsWith("/size/"))
        return sized(p.mid(6).toLongLong());
    if (p == "/long-declared") {
        HttpAnswer a = sized(10);
        a.declaredLength = qint64(1) << 30;
        a.stallAfter = 10;
        return a;
    }
    if (p == "/lying") {
        HttpAnswer a = sized(2000);
        a.declaredLength = 5;
        return a;
    }
    if (p == "/close-delimited") {
        HttpAnswer a = sized(2000);
        a.framing = HttpAnswer::CloseDelimited;
        return a;
    }
    if (p == "/chunked") {
        HttpAnswer a = sized(200000);
        a.framing = HttpAnswer::Chunked;
        return a;
    }
    if (p == "/gzip") {
        HttpAnswer a = HttpAnswer::text(QByteArray(500, 'z'));
        a.gzip = true;
        return a;
    }
    if (p == "/bomb") // the inflation must stop at the 1 MiB limit; a larger bomb only costs the server's time
        return HttpAnswer::gzipBomb();
    if (p == "/damaged-gzip") {
        HttpAnswer a = HttpAnswer::text(QByteArray("\x1f\x8b\x08\x00", 4) + " not a gzip stream at all");
        a.bodyIsGzip = true;
        return a;
    }
    if (p == "/truncated-gzip") {
        HttpAnswer a = HttpAnswer::text(gzipDeflate(QByteArray(5000, 'z')).value_or(QByteArray()).chopped(8));
        a.bodyIsGzip = true;
        a.framing = HttpAnswer::CloseDelimited;
        return a;
    }
    if (p.startsWith("/hop/")) {
        const int left = p.mid(5).toInt();
        return left == 0 ? HttpAnswer::text("done") : HttpAnswer::redirect("/hop/" + QByteArray::number(left - 1));
    }
    if (p == "/loop")
        return HttpAnswer::redirect("/loop?again=1", 307);
    if (p == "/off-loopback")
        return HttpAnswer::redirect("http://example.org/x");
    if (p == "/to-loopback-http")
        return HttpAnswer::redirect(other + "/ok");
    if (p == "/to-other")
        return HttpAnswer::redirect(other + "/seen");
    if (p == "/to-other-auth")
        return HttpAnswer::redirect(other + "/auth");
    if (p == "/auth")
        return x.hasBasicCredentials("ann", kPassword.toUtf8()) ? HttpAnswer::text("welcome") : HttpAnswer::basicChallenge("Calendars");
    if (p == "/stall") {
        HttpAnswer a = sized(100);
        a.stallAfter = 10;
        return a;
    }
    if (p == "/trickle") {
        HttpAnswer a = sized(100000);
        a.trickleMs = 20;
        return a;
    }
    if (p == "/early-close") {
        HttpAnswer a = sized(100);
        a.closeAfter = 3;
        return a;
    }
    return HttpAnswer::text("no such page", 404);
}

struct Outcome {
    std::mutex m;
    int calls = 0;
    std::optional<QByteArray> data;
    km::Error error;
    TornelHttpFetcher::CompleteBlock block()
    {
        return [this](const std::optional<QByteArray> &d, const km::Error &e) {
            std::lock_guard g(m);
            ++calls;
            data = d;
            error = e;
        };
    }
    int count()
    {
        std::lock_guard g(m);
        return calls;
    }
};

class FetchLimits : public testing::Test {
protected:
    LoopbackHttpServer other{LoopbackHttpServer::Plain, [](const HttpExchange &x) {
                                 if (x.path() == "/auth")
                                     return HttpAnswer::basicChallenge("Elsewhere");
                                 return HttpAnswer::text("seen");
                             }};
    LoopbackHttpServer plain{LoopbackHttpServer::Plain};
    LoopbackHttpServer tls{LoopbackHttpServer::Tls};

    void SetUp() override
    {
        const quint16 otherPort = other.port();
        plain.setHandler([otherPort](const HttpExchange &x) { return plainRoute(x, otherPort); });
        tls.setHandler([otherPort](const HttpExchange &x) {
            if (x.path() == "/to-http")
                return HttpAnswer::redirect("http://127.0.0.1:" + QByteArray::number(otherPort) + "/seen");
            if (x.path() == "/auth")
                return x.hasBasicCredentials("ann", kPassword.toUtf8()) ? HttpAnswer::text("welcome")
                                                                           : HttpAnswer::basicChallenge("Secure");
            return HttpAnswer::text("secure");
        });
    }
    void TearDown() override { TornelHttpFetcher::setNetworkDisconnectedQuery({}); }
};

TEST_F(FetchLimits, OutsideServerCases)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();

    enum Credential { NoProvider, RightPassword, WrongPassword };
    struct Case {
        const char *name;
        QUrl url;
        int code = 0;            // URL error code; 0: success
        QByteArray data;         // on success: the body, or its size as "size:N"
        qint64 limit = km::URLRequest::kDefaultMaximumBodyBytes;
        Credential credential = NoProvider;
        int expectedAsks = 0;
        bool loopbackHttp = true;
        bool trustCA = false;
        bool disconnected = false;
        // The request's idle time-out: generous, so that only a server that stops sending trips it,
        // however loaded the machine.
        double timeout = 120;
        double stopAfter = 0; // the caller's watchdog
    };
    const QString q = u"?token="_s + kQuerySecret;
    auto at = [&](LoopbackHttpServer &s, const QString &path) { return s.url(path + q); };
    QUrl withUserInfo = at(plain, u"/early-close"_s);
    withUserInfo.setUserInfo(kUserInfo + u":"_s + kPassword);
    const Case cases[] = {
        {"limit exact", at(plain, u"/size/1000"_s), 0, "size:1000", 1000},
        {"limit plus one", at(plain, u"/size/1001"_s), km::URLErrorDataLengthExceedsMaximum, {}, 1000},
        {"Content-Length over the limit", at(plain, u"/long-declared"_s), km::URLErrorDataLengthExceedsMaximum, {}, 1000},
        {"lying Content-Length", at(plain, u"/lying"_s), 0, "size:5", 1000},
        {"close-delimited past the limit", at(plain, u"/close-delimited"_s), km::URLErrorDataLengthExceedsMaximum, {}, 1000},
        {"chunked past the limit", at(plain, u"/chunked"_s), km::URLErrorDataLengthExceedsMaximum, {}, 100000},
        {"gzip decoded within the limit", at(plain, u"/gzip"_s), 0, "size:500", 600},
        {"gzip bomb of 64 MiB", at(plain, u"/bomb"_s), km::URLErrorDataLengthExceedsMaximum, {}, 1 << 20},
        {"damaged gzip", at(plain, u"/damaged-gzip"_s), km::URLErrorBadServerResponse, {}, 1 << 20},
        {"truncated gzip", at(plain, u"/truncated-gzip"_s), km::URLErrorBadServerResponse, {}, 1 << 20},
        {"redirect of 1 hop", at(plain, u"/hop/1"_s), 0, "done"},
        {"redirect of 5 hops", at(plain, u"/hop/5"_s), 0, "done"},
        {"redirect of 6 hops", at(plain, u"/hop/6"_s), km::URLErrorHTTPTooManyRedirects, {}},
        {"redirect loop", at(plain, u"/loop"_s), km::URLErrorHTTPTooManyRedirects, {}},
        {"http to http off loopback", at(plain, u"/off-loopback"_s), km::URLErrorUnsupportedURL, {}},
        {"https to http", at(tls, u"/to-http"_s), km::URLErrorUnsupportedURL, {}, 1 << 20, NoProvider, 0, true, true},
        {"http redirect without the loopback allowance", at(plain, u"/to-loopback-http"_s), km::URLErrorUnsupportedURL, {},
         1 << 20, NoProvider, 0, false},
        {"redirect to another host", at(plain, u"/to-other"_s), 0, "seen"},
        {"challenge answered once", at(plain, u"/auth"_s), 0, "welcome", 1 << 20, RightPassword, 1},
        {"wrong answer, second challenge", at(plain, u"/auth"_s), km::URLErrorUserAuthenticationRequired, {}, 1 << 20,
         WrongPassword, 1},
        {"no provider", at(plain, u"/auth"_s), km::URLErrorUserAuthenticationRequired, {}},
        {"plain-http challenge without the allowance", at(plain, u"/auth"_s), km::URLErrorUserAuthenticationRequired, {},
         1 << 20, RightPassword, 0, false},
        {"challenge of another host", at(plain, u"/to-other-auth"_s), km::URLErrorUserAuthenticationRequired, {}, 1 << 20,
         RightPassword, 0},
        {"https challenge", at(tls, u"/auth"_s), 0, "welcome", 1 << 20, RightPassword, 1, true, true},
        {"stall", at(plain, u"/stall"_s), km::URLErrorTimedOut, {}, 1 << 20, NoProvider, 0, true, false, false, 0.3},
        {"trickle ended by the watchdog", at(plain, u"/trickle"_s), km::URLErrorCancelled, {}, 1 << 20, NoProvider, 0, true,
         false, false, 120, 2.0},
        {"early close", at(plain, u"/early-close"_s), km::URLErrorNetworkConnectionLost, {}},
        {"early close, user info in the address", withUserInfo, km::URLErrorNetworkConnectionLost, {}},
        {"TLS, CA trusted", at(tls, u"/ok"_s), 0, "secure", 1 << 20, NoProvider, 0, true, true},
        {"TLS, CA not trusted", at(tls, u"/ok"_s), km::URLErrorServerCertificateUntrusted, {}},
        {"cannot connect", QUrl(u"http://127.0.0.1:%1/x"_s.arg(closedPort) + q), km::URLErrorCannotConnectToHost, {}},
        {"cannot connect while disconnected", QUrl(u"http://127.0.0.1:%1/x"_s.arg(closedPort) + q),
         km::URLErrorNotConnectedToInternet, {}, 1 << 20, NoProvider, 0, true, false, true},
    };

    QTemporaryDir logs;
    const QStringList lines = km::test::linesLoggedBy(logs.path(), u"fetch"_s, [&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            std::shared_ptr<void> trust = c.trustCA ? LoopbackHttpServer::trustTestAuthority() : nullptr;
            const bool disconnected = c.disconnected;
            TornelHttpFetcher::setNetworkDisconnectedQuery([disconnected] { return disconnected; });
            km::URLRequest req(c.url, c.timeout);
            req.maximumBodyBytes = c.limit;
            req.allowLoopbackHttp = c.loopbackHttp;
            // A caller's own login headers, except where the challenge is what the case looks at.
            if (c.credential == NoProvider)
                req.headers << qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + kPassword.toUtf8())
                            << qMakePair(QByteArray("Cookie"), QByteArray("session=") + kPassword.toUtf8());
            auto asks = std::make_shared<std::atomic<int>>(0);
            auto challenges = std::make_shared<std::vector<km::URLAuthenticationChallenge>>();
            if (c.credential != NoProvider) {
                const QString password = c.credential == RightPassword ? kPassword : u"wrong"_s;
                req.credentialProvider = [asks, challenges, password](const km::URLAuthenticationChallenge &ch) {
                    ++*asks;
                    challenges->push_back(ch);
                    return std::optional(km::URLCredential{u"ann"_s, password});
                };
            }
            const int otherBefore = int(other.requests().size());
            Outcome out;
            auto fetcher = TornelHttpFetcher::fetchWithRequestCompleteBlock(req, out.block());
            if (c.stopAfter > 0) {
                EXPECT_FALSE(waitFor([&] { return out.count() > 0; }, c.stopAfter)) << "ended before the watchdog";
                fetcher->stopFetching();
            }
            ASSERT_TRUE(waitFor([&] { return out.count() == 1; }));
            fetcher.reset();
            if (c.code == 0) {
                EXPECT_TRUE(out.error.isNull()) << out.error.toString().toStdString();
                ASSERT_TRUE(out.data);
                if (c.data.startsWith("size:"))
                    EXPECT_EQ(out.data->size(), c.data.mid(5).toLongLong());
                else
                    EXPECT_EQ(*out.data, c.data);
            } else {
                EXPECT_EQ(out.data, std::nullopt);
                EXPECT_TRUE(out.error.is(km::kURLErrorDomain, c.code)) << out.error.toString().toStdString();
                const QString failing = out.error.userInfo().value(u"NSErrorFailingURLStringKey"_s).toString();
                EXPECT_FALSE(failing.isEmpty());
                const QString all = out.error.toString() + failing;
                for (const QString &secret : {kQuerySecret, kPassword, kUserInfo})
                    EXPECT_FALSE(all.contains(secret)) << all.toStdString();
            }
            EXPECT_EQ(asks->load(), c.expectedAsks);
            for (const auto &ch : *challenges) {
                EXPECT_EQ(ch.host, u"127.0.0.1"_s);
                EXPECT_EQ(ch.port, c.url.port());
                EXPECT_EQ(ch.scheme, c.url.scheme());
                EXPECT_EQ(ch.realm, c.url.scheme() == u"https"_s ? u"Secure"_s : u"Calendars"_s);
            }
            // Nothing of the first host's login goes to the other host.
            const QList<HttpExchange> seen = other.requests();
            for (qsizetype i = otherBefore; i < seen.size(); ++i) {
                EXPECT_TRUE(seen[i].header("Authorization").isEmpty()) << seen[i].raw.toStdString();
                EXPECT_TRUE(seen[i].header("Cookie").isEmpty()) << seen[i].raw.toStdString();
            }
            EXPECT_TRUE(waitFor([] { return TornelHttpFetcher::liveFetcherCount() == 0; }));
            EXPECT_EQ(out.count(), 1);
        }
    });
    EXPECT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        for (const QString &secret : {kQuerySecret, kPassword, kUserInfo})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    // The login headers did reach the request's own host.
    bool ownHostGotThem = false;
    for (const HttpExchange &x : plain.requests())
        ownHostGotThem |= x.path() == "/to-other" && !x.header("Authorization").isEmpty() && !x.header("Cookie").isEmpty();
    EXPECT_TRUE(ownHostGotThem);
}

TEST(WebAddressRule, OneRuleForFetcherRedirectsAndOpeners)
{
    const struct {
        const char *url;
        bool accepted;
        bool withoutLoopbackAllowance;
    } cases[] = {
        {"https://example.org/news", true, true},
        {"HTTPS://example.org/", true, true},
        {"http://127.0.0.1:8080/x", true, false},
        {"http://[::1]/x", true, false},
        {"http://localhost/x", true, false},
        {"http://example.org/", false, false},
        {"http://localhost.example.org/", false, false},
        {"https://user:secret@example.org/", false, false},
        {"https:///nohost", false, false},
        {"ftp://example.org/", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const auto &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(km::isAcceptedWebAddress(url), c.accepted && km::loopbackHttpBuildAllowance() ? c.accepted : c.withoutLoopbackAllowance) << c.url;
        EXPECT_EQ(km::isAcceptedWebAddress(url, false), c.withoutLoopbackAllowance) << c.url;
    }
    EXPECT_EQ(km::webAddressForLog(QUrl(u"https://ann:pw@example.org:8443/cal/x.ics?token=1#f"_s)),
              u"https://example.org:8443/cal/x.ics"_s);
}

} // namespace fetch_limits_test
