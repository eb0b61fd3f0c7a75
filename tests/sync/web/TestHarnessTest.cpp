// The harness the service fakes run on: the server clock and Date header, faults, chunked and
// form-data request bodies, and the clock stepper.
#include "support/ClockSteps.h"
#include "support/FakeHttpServer.h"
#include "support/TestClock.h"

#include "platform/web/HttpClient.h"

#include "platform/base/SerialQueue.h"
#include "platform/base/WallClockTimer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QEventLoop>
#include <QTcpSocket>
#include <future>
#include <gtest/gtest.h>

using km::test::FakeHttpServer;
using km::test::HttpAnswer;
using km::test::HttpExchange;

namespace {

// Drives the test harness through real sockets, the HTTP client and a serial queue, and checks
// what comes back byte for byte. The HTTP tests set up a route, and where needed a skew or fault,
// before sending, then read the answer and the server's record of requests. Time comes from a
// TestClock made at the start of a test, so dates and timer order are exact and do not depend on
// the machine's clock.
TEST(FakeHttpServer, DateHeaderOnTheServerClock)
{
    km::test::TestClock clock(0); // 2001-01-01 00:00:00 UTC
    EXPECT_EQ(FakeHttpServer::httpDate(0), QByteArray("Mon, 01 Jan 2001 00:00:00 GMT"));
    // Times count from 2001, so a Unix time has 978307200 taken off first: 784111777 becomes
    // -194195423, which also covers dates before the reference.
    EXPECT_EQ(FakeHttpServer::httpDate(-978307200.0 + 784111777.0), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
    FakeHttpServer server;
    server.setClockSkew(90);
    server.route("GET", "/", [](const HttpExchange &) { return HttpAnswer::text("x"); });
    km::SerialQueue queue;
    km::web::HttpClient client;
    km::web::HttpRequest r;
    r.url = server.base() + "/";
    std::promise<QByteArray> date;
    client.send(r, queue, [&](const km::web::HttpResponse &response, const km::Error &) { date.set_value(response.header("Date")); });
    // The callback runs on the queue, so get() blocks this thread until the answer is in. Clock 0
    // plus the 90 s skew gives 00:01:30.
    EXPECT_EQ(date.get_future().get(), QByteArray("Mon, 01 Jan 2001 00:01:30 GMT"));
    EXPECT_DOUBLE_EQ(server.serverNow(), 90);
}

// Qt sends a body of unknown length chunked; the server reads it as one body and keeps the raw
// request as it came.
TEST(FakeHttpServer, ChunkedRequestBodiesAndFaultCounts)
{
    FakeHttpServer server;
    server.route("POST", "/in", [](const HttpExchange &x) { return HttpAnswer::text(x.body); });
    // The last argument is how many requests the fault takes: the first gets 418, the second falls
    // through to the route.
    server.setFault("POST", "/in", FakeHttpServer::Fault::withStatus(418, "{\"e\":1}", 1));
    // Two chunks of 5 and 6 bytes and the closing zero chunk, which join to the 11 bytes "hello
    // world".
    const QByteArray raw = "POST /in HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    auto send = [&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, server.loopback().port());
        EXPECT_TRUE(s.waitForConnected(60000));
        s.write(raw);
        QByteArray got;
        // A buffer that ends in the blank line holds a head but no body yet, so reading goes on. A
        // wait that fails ends the loop with what has arrived.
        while (!got.contains("\r\n\r\n") || got.endsWith("\r\n\r\n")) {
            if (!s.waitForReadyRead(60000))
                break;
            got += s.readAll();
            if (got.contains("\r\n\r\n") && !got.endsWith("\r\n\r\n"))
                break;
        }
        return got;
    };
    const QByteArray first = send();
    EXPECT_TRUE(first.startsWith("HTTP/1.1 418")) << first.constData();
    EXPECT_TRUE(first.contains("Content-Type: application/json")) << first.constData();
    const QByteArray second = send();
    EXPECT_TRUE(second.startsWith("HTTP/1.1 200")) << second.constData();
    EXPECT_TRUE(second.endsWith("hello world")) << second.constData();
    // The faulted request is recorded too. This must be an ASSERT, as index 1 is read below.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].body, QByteArray("hello world"));
    EXPECT_EQ(server.requests()[1].raw, raw);
    EXPECT_EQ(server.requests()[1].connection, 2);
}

TEST(FakeHttpServer, ContractBaseFromTheEnvironment)
{
    qputenv("KM_TEST_CONTRACT_BASE", "https://api.example.test/v1/");
    EXPECT_EQ(FakeHttpServer::contractBase("KM_TEST_CONTRACT_BASE"), QByteArray("https://api.example.test/v1"));
    // The environment belongs to the whole process, so the variable is removed again; unset, it
    // yields an empty base.
    qunsetenv("KM_TEST_CONTRACT_BASE");
    EXPECT_TRUE(FakeHttpServer::contractBase("KM_TEST_CONTRACT_BASE").isEmpty());
}

// Timers on the test clock fire in deadline order, each one's queued work done before the next
// step, without real waiting.
TEST(ClockSteps, TimersFireInOrderWhileQueuesDrain)
{
    km::test::TestClock clock(1000);
    km::SerialQueue queue(QStringLiteral("test.steps"));
    // Notes are written from the queue, so the mutex guards the trace.
    std::mutex m;
    QStringList trace;
    auto note = [&](const QString &what) {
        std::lock_guard lock(m);
        trace << what + QStringLiteral("@") + QString::number(clock.now() - 1000);
    };
    // Started first but due last, so the trace shows deadline order and not creation order.
    const auto watchdog = km::WallClockTimer::startAfter(240, 0, [&] { queue.async([&] { note(QStringLiteral("watchdog")); }); });
    const auto request = km::WallClockTimer::startAfter(120, 0, [&] {
        queue.async([&] {
            note(QStringLiteral("request"));
            // Queued from inside queued work; it reads 120 because the stepper drains such
            // follow-up work before it moves the clock.
            queue.async([&] { note(QStringLiteral("retry")); });
        });
    });
    // Both deadlines are multiples of 30 below 300, so the clock stands exactly on them when the
    // timers fire.
    km::test::advanceClockInSteps(clock, 300, 30, {&queue});
    EXPECT_EQ(trace, (QStringList{QStringLiteral("request@120"), QStringLiteral("retry@120"), QStringLiteral("watchdog@240")}));
}

} // namespace
