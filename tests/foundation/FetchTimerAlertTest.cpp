#include "foundation/NSAlertBlocks.h"
#include "foundation/TornelBlockTimer.h"
#include "foundation/TornelHttpFetcher.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainLoopWait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

bool waitFor(const std::function<bool()> &pred, double seconds = 120) { return km::test::runMainLoopUntil(pred, seconds); }

// The fetcher's paths on a loopback server: /ok, /missing (404), /silent (never answers), /drop
// (promises 1000 bytes, sends a few, closes), /big (4 MiB), /echo (the raw request as the body).
class LoopbackServer {
public:
    LoopbackServer()
    {
        m_server.setHandler([](const km::test::HttpExchange &x) {
            using km::test::HttpAnswer;
            if (x.path() == "/ok")
                return HttpAnswer::text("server message");
            if (x.path() == "/big")
                return HttpAnswer::text(bigBody());
            if (x.path() == "/echo")
                return HttpAnswer::text(x.raw);
            if (x.path() == "/drop") {
                HttpAnswer a = HttpAnswer::text("only a few bytes");
                a.declaredLength = 1000;
                a.closeAfter = a.body.size();
                return a;
            }
            if (x.path() == "/silent") {
                HttpAnswer a;
                a.silent = true;
                return a;
            }
            return HttpAnswer::text("<html>no such page</html>", 404);
        });
    }
    QUrl url(const QString &path) const { return m_server.url(path); }

    static QByteArray bigBody()
    {
        QByteArray b(4 << 20, '\0');
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char('a' + i % 23);
        return b;
    }

private:
    km::test::LoopbackHttpServer m_server;
};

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

} // namespace

TEST(TornelHttpFetcher, DeliversBodyOnceAndReleasesItself)
{
    LoopbackServer server;
    Outcome out;
    km::URLRequest req(server.url(u"/ok"_s), 60);
    std::weak_ptr<TornelHttpFetcher> weak = TornelHttpFetcher::fetchWithRequestCompleteBlock(req, out.block());
    ASSERT_TRUE(waitFor([&] { return out.count() == 1; }));
    EXPECT_EQ(out.data, QByteArray("server message"));
    EXPECT_TRUE(out.error.isNull());
    // Released on the main queue once its callback ran; nothing else delivered meanwhile.
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
    EXPECT_EQ(out.count(), 1);
    EXPECT_EQ(TornelHttpFetcher::liveFetcherCount(), 0);
}

TEST(TornelHttpFetcher, ResponseAndLargeBody)
{
    LoopbackServer server;
    Outcome out;
    auto fetcher = TornelHttpFetcher::create(km::URLRequest(server.url(u"/big"_s)));
    fetcher->setUserData(7);
    ASSERT_TRUE(fetcher->beginFetchWithCompletionBlock(out.block()));
    EXPECT_FALSE(fetcher->beginFetchWithCompletionBlock(out.block())); // one fetch per fetcher
    ASSERT_TRUE(waitFor([&] { return out.count() == 1; }));
    EXPECT_EQ(out.data, LoopbackServer::bigBody());
    ASSERT_TRUE(fetcher->response());
    EXPECT_EQ(fetcher->response()->statusCode, 200);
    EXPECT_EQ(fetcher->response()->mimeType, u"text/plain"_s);
    EXPECT_EQ(fetcher->userData(), QVariant(7));
    EXPECT_TRUE(fetcher->automaticRetry());
}

TEST(TornelHttpFetcher, NotFoundIsAnErrorWithoutData)
{
    LoopbackServer server;
    Outcome out;
    auto fetcher = TornelHttpFetcher::fetchWithRequestCompleteBlock(km::URLRequest(server.url(u"/missing"_s)), out.block());
    ASSERT_TRUE(waitFor([&] { return out.count() == 1; }));
    EXPECT_EQ(out.data, std::nullopt);
    EXPECT_TRUE(out.error.is(km::kHTTPStatusErrorDomain, 404)) << out.error.toString().toStdString();
    EXPECT_EQ(out.error.userInfo().value(u"body"_s).toByteArray(), QByteArray("<html>no such page</html>"));
    EXPECT_EQ(fetcher->response()->statusCode, 404);
}

TEST(TornelHttpFetcher, TimeOutDroppedConnectionRefusedAndCancel)
{
    LoopbackServer server;
    struct Case {
        QUrl url;
        double timeout;
        int code;
    };
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const Case cases[] = {
        {server.url(u"/silent"_s), 0.3, km::URLErrorTimedOut},
        {server.url(u"/drop"_s), 60, km::URLErrorNetworkConnectionLost},
        {QUrl(u"http://127.0.0.1:%1/ok"_s.arg(closedPort)), 60, km::URLErrorCannotConnectToHost},
    };
    for (const Case &c : cases) {
        Outcome out;
        auto f = TornelHttpFetcher::fetchWithRequestCompleteBlock(km::URLRequest(c.url, c.timeout), out.block());
        ASSERT_TRUE(waitFor([&] { return out.count() == 1; })) << c.url.toString().toStdString();
        EXPECT_EQ(out.data, std::nullopt);
        EXPECT_TRUE(out.error.is(km::kURLErrorDomain, c.code))
            << c.url.toString().toStdString() << ": " << out.error.toString().toStdString();
    }

    Outcome out;
    auto f = TornelHttpFetcher::fetchWithRequestCompleteBlock(km::URLRequest(server.url(u"/silent"_s)), out.block());
    QThread::msleep(50);
    f->stopFetching();
    ASSERT_TRUE(waitFor([&] { return out.count() == 1; }));
    EXPECT_TRUE(out.error.is(km::kURLErrorDomain, km::URLErrorCancelled)) << out.error.toString().toStdString();
    EXPECT_FALSE(TornelHttpFetcher::create()->beginFetchWithCompletionBlock(out.block())); // no URL
}

TEST(TornelHttpFetcher, SendsMethodHeadersAndBody)
{
    LoopbackServer server;
    Outcome out;
    km::URLRequest req(server.url(u"/echo"_s));
    req.httpMethod = "POST";
    req.httpBody = "a=1&b=2";
    req.headers << qMakePair(QByteArray("X-Test"), QByteArray("yes"))
                << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    auto f = TornelHttpFetcher::fetchWithRequestCompleteBlock(req, out.block());
    ASSERT_TRUE(waitFor([&] { return out.count() == 1; }));
    ASSERT_TRUE(out.data);
    EXPECT_TRUE(out.data->startsWith("POST /echo HTTP/1.1\r\n"));
    EXPECT_TRUE(out.data->contains("X-Test: yes\r\n"));
    EXPECT_TRUE(out.data->endsWith("\r\n\r\na=1&b=2"));
}

TEST(TornelHttpFetcher, ReleasedFetcherNeverCallsBack)
{
    LoopbackServer server;
    Outcome out;
    {
        auto f = TornelHttpFetcher::create(km::URLRequest(server.url(u"/silent"_s)));
        ASSERT_TRUE(f->beginFetchWithCompletionBlock(out.block()));
    }
    QElapsedTimer t;
    t.start();
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(out.count(), 0);
}

TEST(TornelBlockTimer, FiresOnceOnTheMainQueueNeverInline)
{
    std::atomic<int> fired = 0;
    Qt::HANDLE thread = nullptr;
    auto t = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(0, [&] { ++fired; thread = QThread::currentThreadId(); });
    EXPECT_EQ(fired.load(), 0);
    EXPECT_TRUE(t->isValid());
    ASSERT_TRUE(waitFor([&] { return fired == 1; }));
    EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_FALSE(t->isValid());
    t->invalidate(); // after firing: nothing more
    waitFor([] { return false; }, 0.05);
    EXPECT_EQ(fired.load(), 1);
}

TEST(TornelBlockTimer, InvalidatedNeverFiresAndUnheldTimersStillFire)
{
    std::atomic<int> a = 0, b = 0;
    auto t = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(0.02, [&] { ++a; });
    t->invalidate();
    t->invalidate();
    EXPECT_FALSE(t->completionBlock());
    TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(0.02, [&] { ++b; }).reset(); // holder lets go
    ASSERT_TRUE(waitFor([&] { return b == 1; }));
    waitFor([] { return false; }, 0.05);
    EXPECT_EQ(a.load(), 0);

    testing::internal::CaptureStderr();
    TornelBlockTimer plain;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unexpected call made to init method on TornelBlockTimer.  Call"),
              std::string::npos);
}

TEST(TornelBlockTimer, InvalidateFromAnotherThreadRacingTheFire)
{
    // After invalidate() returns on the worker, the callback must never start.
    for (int round = 0; round < 300; ++round) {
        std::atomic<bool> invalidated = false;
        std::atomic<bool> lateRun = false;
        std::atomic<bool> workerDone = false;
        auto t = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(0.0005 * (round % 5), [&] {
            if (invalidated)
                lateRun = true;
        });
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 7)));
            t->invalidate();
            invalidated = true;
            workerDone = true;
        });
        ASSERT_TRUE(waitFor([&] { return workerDone.load(); }));
        worker.join();
        waitFor([] { return false; }, 0.003);
        ASSERT_FALSE(lateRun) << "round " << round;
    }
}

namespace {
class ScriptedPrompter : public km::AlertPrompter {
public:
    QMessageBox *present(const km::AlertRequest &request, std::function<void(int)> done) override
    {
        requests << request;
        pending << std::move(done);
        return nullptr;
    }
    QList<km::AlertRequest> requests;
    QList<std::function<void(int)>> pending;
};
} // namespace

TEST(NSAlertBlocks, ButtonsMapToCallbacks)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    km::setAlertPrompter(prompter);
    QList<int> dismissed;
    int cancels = 0;
    auto show = [&](const QString &cancel) {
        showSheetModalForWindowMessageInformativeTextAlertStyleCancelButtonTitleOtherButtonTitlesOnDismissOnCancel(
            nullptr, u"Message"_s, u"Details"_s, km::AlertStyle::Informational, cancel, {u"A"_s, u"B"_s},
            [&](int i) { dismissed << i; }, [&] { ++cancels; });
    };
    show(u"C"_s);
    show(u"C"_s);
    show(u"C"_s);
    show(QString());
    ASSERT_EQ(prompter->requests.size(), 4);
    EXPECT_EQ(prompter->requests[0].buttons, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(prompter->requests[3].buttons, (QStringList{"A", "B"}));
    prompter->pending[0](0); // A
    prompter->pending[1](1); // B
    prompter->pending[2](2); // C
    prompter->pending[3](1); // B without a cancel button
    EXPECT_EQ(dismissed, (QList<int>{0, 1, 1}));
    EXPECT_EQ(cancels, 1);
    km::setAlertPrompter(nullptr);
}

TEST(NSAlertBlocks, TwoOpenMessageBoxesKeepTheirOwnCallbacks)
{
    km::setAlertPrompter(nullptr);
    QWidget window;
    window.show();
    QStringList log;
    QMessageBox *first =
        showSheetModalForWindowMessageInformativeTextAlertStyleCancelButtonTitleOtherButtonTitlesOnDismissOnCancel(
            &window, u"First"_s, QString(), km::AlertStyle::Warning, u"Cancel"_s, {u"Keep"_s, u"Delete"_s},
            [&](int i) { log << u"first dismiss %1"_s.arg(i); }, [&] { log << u"first cancel"_s; });
    QMessageBox *second =
        showSheetModalForWindowMessageInformativeTextAlertStyleCancelButtonTitleOtherButtonTitlesOnDismissOnCancel(
            &window, u"Second"_s, QString(), km::AlertStyle::Critical, u"Cancel"_s, {u"OK"_s},
            [&](int i) { log << u"second dismiss %1"_s.arg(i); }, [&] { log << u"second cancel"_s; });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->buttons().size(), 3);
    auto press = [](QMessageBox *box, const QString &title) {
        for (QAbstractButton *b : box->buttons())
            if (b->text() == title)
                b->click();
    };
    press(first, u"Delete"_s);
    press(second, u"Cancel"_s);
    EXPECT_EQ(log, (QStringList{"first dismiss 1", "second cancel"}));
}
