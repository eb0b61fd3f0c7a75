// The client against the fake server on loopback: raw bytes on the wire, the error model,
// files, retries, connection reuse, masking and lifetime.
#include "platform/web/HttpClient.h"
#include "sync/web/JsonReply.h"
#include "platform/web/PercentEncoding.h"

#include "support/FakeHttpServer.h"
#include "support/LoggedLines.h"

#include "foundation/TornelHttpFetcher.h"
#include "platform/base/Log.h"
#include "platform/base/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>

using namespace km::web;
using km::test::FakeHttpServer;
using km::test::HttpAnswer;
using km::test::HttpExchange;

namespace {

// What the callbacks of one request delivered.
struct Outcome {
    // Guards the fields that the callback writes on its queue while the test thread waits. Tests
    // read the fields without the lock, so they must first come through wait(), or drain the queue
    // once the client is gone.
    std::mutex mutex;
    std::condition_variable changed;
    // A count and not a flag, so that a second callback for the same request can be noticed.
    int calls = 0;
    HttpResponse response;
    km::Error error;
    bool onQueue = false;

    // Waits on the count, so a callback that ran before the wait began is not missed and a
    // spurious wake-up does not end it. Returns false if nothing arrived in time.
    bool wait(int seconds = 60)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return calls > 0; });
    }
};

class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest() : queue(QStringLiteral("test.sync")) {}

    // Sends without waiting. The callback holds its own share of the Outcome, so an answer that
    // comes after the test let go of it still writes to a living object. The ticket, where one is
    // asked for, is what the tests use to cancel or to count attempts.
    std::shared_ptr<Outcome> start(const HttpRequest &request, Ticket *ticket = nullptr)
    {
        auto outcome = std::make_shared<Outcome>();
        km::SerialQueue *q = &queue;
        const Ticket t = client->send(request, queue, [outcome, q](const HttpResponse &r, const km::Error &e) {
            // The lock is held while all the fields are set, so a waiting test sees a complete
            // result or none.
            std::lock_guard lock(outcome->mutex);
            ++outcome->calls;
            outcome->response = r;
            outcome->error = e;
            // Must be asked inside the callback; it tells whether the client delivered on the
            // queue it was given.
            outcome->onQueue = q->isCurrent();
            outcome->changed.notify_all();
        });
        if (ticket)
            *ticket = t;
        return outcome;
    }

    // Sends and waits. A time-out marks the test as failed but does not stop it, and the Outcome
    // returned then still has its initial values.
    std::shared_ptr<Outcome> run(const HttpRequest &request, Ticket *ticket = nullptr)
    {
        auto outcome = start(request, ticket);
        EXPECT_TRUE(outcome->wait());
        return outcome;
    }

    // A request for the fake server. The path and query are appended as they are, so the caller
    // has to encode them.
    HttpRequest get(const QByteArray &pathAndQuery)
    {
        HttpRequest r;
        r.url = server.base() + pathAndQuery;
        return r;
    }

    // Waits until the server has seen n requests.
    void waitForRequests(int n)
    {
        // Polls every 5 ms, for about 10 seconds at most. The assertion leaves this helper but not
        // the test that called it.
        for (int i = 0; i < 2000 && server.requests().size() < n; ++i)
            QThread::msleep(5);
        ASSERT_GE(server.requests().size(), n);
    }

    // Members are destroyed in reverse order, so the client goes before the server and the queue.
    // Requests still open at the end of a test are therefore ended while both exist.
    km::SerialQueue queue;
    FakeHttpServer server;
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>();
    QTemporaryDir dir;
};

TEST_F(HttpClientTest, RawRequestLinesAreTheEncodedTextHandedIn)
{
    // The two bytes of "ok" are the "2 bytes" that the reply line in the log has to show.
    server.route("GET", "/*", [](const HttpExchange &) { return HttpAnswer::text("ok"); });
    // Reserved characters and a space, a two-byte and a three-byte UTF-8 character, and three
    // characters that would break or change an address if sent bare. Each goes through both
    // encoders, which makes twelve requests.
    const char *texts[] = {"a+b/c;d:e&f g", "\xC3\xA9", "\xE5\xAD\x97", "%", "#", "["};
    int n = 0;
    for (const char *text : texts) {
        const QString value = QString::fromUtf8(text);
        for (const QByteArray &encoded : {percentEncodeQueryAllowed(value), urlEncodeStringForToodledo(value)}) {
            const QByteArray pathAndQuery = "/x/" + encoded + "?v=" + encoded;
            Ticket ticket;
            QStringList lines;
            QTemporaryDir logs;
            // Collects what is logged while the request runs. Each round has its own directory, so
            // lines of an earlier request cannot satisfy the checks.
            lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("web"), [&] {
                const auto outcome = run(get(pathAndQuery), &ticket);
                EXPECT_FALSE(outcome->error) << outcome->error.toString().toStdString();
            });
            ++n;
            waitForRequests(n);
            // Compared with the text handed in, both as the parsed target and in the raw bytes
            // below. Decoding and encoding again on the way would show here as a difference, such
            // as other hex case or an unescaped character.
            EXPECT_EQ(server.requests().last().target, pathAndQuery) << text;
            EXPECT_TRUE(server.requests().last().raw.startsWith("GET " + pathAndQuery + " HTTP/1.1\r\n")) << text;
            const QString requestLine = QStringLiteral("GET ") + QString::fromLatin1(server.base() + pathAndQuery);
            EXPECT_EQ(ticket.requestLine(), requestLine);
            EXPECT_TRUE(lines.join(u'\n').contains(requestLine)) << lines.join(u'\n').toStdString();
            // The reply line too: "%" sequences of the address are no placeholders.
            EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("Response: 200 ") + requestLine + QStringLiteral(", 2 bytes")))
                << lines.join(u'\n').toStdString();
        }
    }
}

TEST_F(HttpClientTest, MethodsHeadersAndBodiesAsGiven)
{
    server.route("", "/items", [](const HttpExchange &) { return FakeHttpServer::json("{}"); });
    for (const QByteArray method : {"POST", "PUT", "PATCH", "DELETE"}) {
        // The name id comes twice in the query. Both must arrive, in this order, so the query
        // cannot pass through a map on its way.
        HttpRequest r = get("/items?id=1&id=2");
        r.method = method;
        r.header("Content-Type", "application/json").header("charset", "utf-8");
        // DELETE goes without a body, and the comparison below then expects the server to have
        // received an empty one.
        if (method != "DELETE")
            r.body = "{\"m\":\"" + method + "\"}";
        const auto outcome = run(r);
        EXPECT_FALSE(outcome->error) << method.constData();
        EXPECT_TRUE(outcome->onQueue);
        const HttpExchange x = server.requests().last();
        EXPECT_EQ(x.method, method);
        EXPECT_EQ(x.target, QByteArray("/items?id=1&id=2"));
        EXPECT_EQ(x.header("charset"), QByteArray("utf-8"));
        EXPECT_EQ(x.body, r.body);
        EXPECT_FALSE(outcome->response.header("Date").isEmpty());
    }
}

TEST_F(HttpClientTest, ErrorModel)
{
    server.route("GET", "/fail", [](const HttpExchange &) { return FakeHttpServer::json("{\"error\":{\"id\":0}}", 500); });
    server.route("GET", "/html", [](const HttpExchange &) {
        HttpAnswer a = HttpAnswer::text("<html>hi</html>");
        a.headers = {{"Content-Type", "text/html; charset=UTF-8"}};
        return a;
    });
    server.route("GET", "/moved", [](const HttpExchange &) { return HttpAnswer::redirect("/elsewhere"); });
    server.setFault("GET", "/hang", FakeHttpServer::Fault::hang());

    // A status of 500 is an error in the HTTP domain with the status as its code. The body is kept
    // both in the error's info and in the response, so a caller can still read the service's own
    // error from it.
    const auto failed = run(get("/fail"));
    EXPECT_EQ(failed->error.domain(), km::kHTTPStatusErrorDomain);
    EXPECT_EQ(failed->error.code(), 500);
    EXPECT_EQ(failed->error.userInfo().value(QStringLiteral("body")).toByteArray(), QByteArray("{\"error\":{\"id\":0}}"));
    EXPECT_EQ(failed->response.body, QByteArray("{\"error\":{\"id\":0}}"));

    // HTML with a good status is no error for the client. The content type is judged later by
    // JsonReply, which takes the body and the header and refuses with its own error.
    const auto html = run(get("/html"));
    ASSERT_FALSE(html->error);
    km::Error jsonError;
    EXPECT_FALSE(JsonReply::read(html->response.body, html->response.header("Content-Type"), &jsonError));
    EXPECT_EQ(jsonError.code(), -1016);
    EXPECT_TRUE(jsonError.localizedDescription().contains(QStringLiteral("unacceptable content-type: text/html")));

    // A redirect ends the request as an HTTP error with code 302. The count of three covers /fail,
    // /html and /moved; a fourth request would mean that the redirect was followed.
    const auto moved = run(get("/moved"));
    EXPECT_EQ(moved->error.domain(), km::kHTTPStatusErrorDomain);
    EXPECT_EQ(moved->error.code(), 302);
    EXPECT_EQ(server.requests().size(), 3); // not followed

    // Hanging past the idle time-out, and cancelled while hanging.
    HttpRequest slow = get("/hang");
    slow.idleTimeout = 0.2;
    EXPECT_EQ(run(slow)->error.code(), km::URLErrorTimedOut);
    // The same hanging answer with the other limit: idleTimeout runs out when nothing arrives,
    // totalTimeout bounds the whole request. Both give the same error code.
    HttpRequest total = get("/hang");
    total.totalTimeout = 0.2;
    EXPECT_EQ(run(total)->error.code(), km::URLErrorTimedOut);
    Ticket ticket;
    const auto cancelled = start(get("/hang"), &ticket);
    // Six are the three answered requests, the two that timed out and this one. Waiting for it to
    // arrive makes sure the cancel meets a request that the server already holds.
    waitForRequests(6);
    ticket.cancel();
    ASSERT_TRUE(cancelled->wait());
    EXPECT_EQ(cancelled->error.domain(), km::kURLErrorDomain);
    EXPECT_EQ(cancelled->error.code(), km::URLErrorCancelled);
    EXPECT_TRUE(ticket.isFinished());
    server.releaseHeld(); // a late answer changes nothing

    // A refused port, a bad address, plain http to an outside host, loopback http refused.
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Once the listener is closed nothing accepts there,
    // so the connection is refused at once instead of timing out.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpRequest refused;
    refused.url = "http://127.0.0.1:" + QByteArray::number(port) + "/";
    EXPECT_EQ(run(refused)->error.code(), km::URLErrorCannotConnectToHost);
    // A bare space is not repaired for the caller; the address is refused as bad.
    HttpRequest bad;
    bad.url = "http://127.0.0.1:1/a b";
    EXPECT_EQ(run(bad)->error.code(), km::URLErrorBadURL);
    HttpRequest outside;
    outside.url = "http://198.51.100.7/";
    EXPECT_EQ(run(outside)->error.code(), km::URLErrorUnsupportedURL);
    HttpRequest noLoopback = get("/fail");
    noLoopback.allowLoopbackHttp = false;
    // The count taken before and after shows that the refusal happens before anything reaches the
    // server.
    const int before = server.requests().size();
    EXPECT_EQ(run(noLoopback)->error.code(), km::URLErrorUnsupportedURL);
    EXPECT_EQ(server.requests().size(), before);

    // Each request had exactly one callback.
    client.reset();
    // The empty task runs behind whatever was already in the serial queue. When it returns, a
    // second callback queued by the client's end would have run and been counted.
    queue.sync([] {});
    for (const auto &o : {failed, html, moved, cancelled})
        EXPECT_EQ(o->calls, 1);
}

TEST_F(HttpClientTest, DownloadsCommitOnlyComplete)
{
    // 300000 bytes, far over the limit of 1000 used further down, while the first download sets no
    // limit and must arrive whole.
    const QByteArray blob(300000, 'b');
    server.route("GET", "/download/*", [blob](const HttpExchange &) { return HttpAnswer::text(blob); });
    const QString path = QDir(dir.path()).filePath(QStringLiteral("blob.bin"));

    HttpRequest r = get("/download/k1");
    // Every request below names the same path, so the good file from this first download is what
    // the failing ones could damage.
    r.downloadFilePath = path;
    const auto done = run(r);
    ASSERT_FALSE(done->error) << done->error.toString().toStdString();
    EXPECT_EQ(done->response.downloadFilePath, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), blob);
    f.close();

    // Dropped halfway, over the limit (declared, and chunked without a length): the older file
    // stays as it was and no temporary is left.
    server.setFault("GET", "/download/cut", FakeHttpServer::Fault::truncated());
    HttpRequest cut = get("/download/cut");
    cut.downloadFilePath = path;
    EXPECT_EQ(run(cut)->error.code(), km::URLErrorNetworkConnectionLost);
    // The reply declares its 300000 bytes, so the excess over 1000 can be known from the header.
    HttpRequest big = get("/download/big");
    big.downloadFilePath = path;
    big.maximumBodyBytes = 1000;
    EXPECT_EQ(run(big)->error.code(), km::URLErrorDataLengthExceedsMaximum);
    // One mebibyte, 1048576 bytes, sent in chunks without a declared length. The limit of 100000
    // can here be noticed only by counting what arrives.
    server.route("GET", "/chunked", [](const HttpExchange &) {
        HttpAnswer a = HttpAnswer::text(QByteArray(1 << 20, 'c'));
        a.framing = HttpAnswer::Chunked;
        return a;
    });
    HttpRequest chunked = get("/chunked");
    chunked.downloadFilePath = path;
    chunked.maximumBodyBytes = 100000;
    EXPECT_EQ(run(chunked)->error.code(), km::URLErrorDataLengthExceedsMaximum);
    // The same limit for a body kept in memory, with no download path set.
    HttpRequest memory = get("/chunked");
    memory.maximumBodyBytes = 100000;
    EXPECT_EQ(run(memory)->error.code(), km::URLErrorDataLengthExceedsMaximum);
    // Reads the file again after four failures. Its content must still be the first blob, and the
    // directory must hold that one name and nothing else.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), blob);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("blob.bin")});
}

TEST_F(HttpClientTest, UploadsOneFileAsFormData)
{
    server.route("POST", "/upload", [](const HttpExchange &) { return FakeHttpServer::json("{\"blobKey\":\"k\"}"); });
    // The quotes in the name have to be escaped in the part's header; written bare they would end
    // the file name early.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("photo \"1\".jpg"));
    QByteArray bytes;
    // Seven is odd, so the low byte of i * 7 takes all 256 values before it repeats. The data thus
    // holds zeros, line ends and bytes that are no text, which a transfer in text mode would
    // change.
    for (int i = 0; i < 100000; ++i)
        bytes += char(i * 7);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    HttpRequest r = get("/upload");
    r.method = "POST";
    r.formFile = HttpRequest::FormFile{path, "file", "image/jpeg"};
    const auto outcome = run(r);
    ASSERT_FALSE(outcome->error) << outcome->error.toString().toStdString();
    // Parses the body that the server received back into its parts, so the checks cover the
    // boundaries and part headers as sent. There must be exactly one part, with the bytes
    // unchanged.
    const auto parts = FakeHttpServer::parseFormData(server.requests().last());
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1);
    EXPECT_EQ(parts->at(0).name, QByteArray("file"));
    EXPECT_EQ(parts->at(0).fileName, QByteArray("photo \"1\".jpg"));
    EXPECT_EQ(parts->at(0).contentType, QByteArray("image/jpeg"));
    EXPECT_EQ(parts->at(0).data, bytes);

    // The same file streamed as a plain body.
    server.route("PUT", "/raw", [](const HttpExchange &) { return HttpAnswer::text("ok"); });
    // Without the form the body is the file itself, and its length has to be declared as the
    // file's size.
    HttpRequest put = get("/raw");
    put.method = "PUT";
    put.bodyFilePath = path;
    put.header("Content-Type", "image/jpeg");
    ASSERT_FALSE(run(put)->error);
    EXPECT_EQ(server.requests().last().body, bytes);
    EXPECT_EQ(server.requests().last().header("Content-Length"), QByteArray::number(bytes.size()));

    // A copy of the upload request in which just the path differs, so the error comes from the
    // file that is not there.
    HttpRequest missing = r;
    missing.formFile->path = QDir(dir.path()).filePath(QStringLiteral("gone.jpg"));
    EXPECT_EQ(run(missing)->error.code(), -1100);
}

TEST_F(HttpClientTest, RetriesTransientFailuresOnlyWhereAsked)
{
    client->setRetryBackoff({0.01, 0.02, 0.04});
    server.route("", "/r", [](const HttpExchange &) { return FakeHttpServer::json("{\"ok\":true}"); });

    // The fault answers the first two requests with 503 and then lets the route answer. The third
    // attempt succeeds, and the response, the ticket and the server must agree on three.
    server.setFault("GET", "/r", FakeHttpServer::Fault::withStatus(503, {}, 2));
    HttpRequest r = get("/r");
    r.retry = true;
    Ticket ticket;
    const auto retried = run(r, &ticket);
    EXPECT_FALSE(retried->error);
    EXPECT_EQ(retried->response.attempts, 3);
    EXPECT_EQ(ticket.attempts(), 3);
    EXPECT_EQ(server.requests().size(), 3);

    // The flag safe is passed as retrySafe. A POST with retry set is still sent once unless it is
    // also marked safe, while the GET and PUT rows need no such mark. The last row could fail five
    // times but stops after three attempts.
    const struct {
        const char *what;
        QByteArray method;
        FakeHttpServer::Fault fault;
        bool retry;
        bool safe;
        int attempts;
    } cases[] = {
        {"POST is not retried", "POST", FakeHttpServer::Fault::withStatus(503, {}, 1), true, false, 1},
        {"POST marked safe is", "POST", FakeHttpServer::Fault::withStatus(503, {}, 1), true, true, 2},
        {"400 is not transient", "GET", FakeHttpServer::Fault::withStatus(400, {}, 1), true, false, 1},
        {"retry off", "GET", FakeHttpServer::Fault::withStatus(503, {}, 1), false, false, 1},
        {"429 is transient", "GET", FakeHttpServer::Fault::withStatus(429, {}, 1), true, false, 2},
        // Qt itself sends once more on a kept-alive connection that closes, so the server's count
        // is not checked here.
        {"a dropped connection is", "PUT", FakeHttpServer::Fault::dropped(), true, false, 3},
        {"three attempts at most", "GET", FakeHttpServer::Fault::withStatus(500, {}, 5), true, false, 3},
    };
    for (const auto &c : cases) {
        // A row may leave part of its fault unused: the last one allows five failures and uses
        // three. Clearing first keeps a rest from reaching the next row.
        server.clearFaults();
        server.setFault("", "/r", c.fault);
        const int before = server.requests().size();
        HttpRequest q = get("/r");
        q.method = c.method;
        q.retry = c.retry;
        q.retrySafe = c.safe;
        const auto o = run(q);
        EXPECT_EQ(o->response.attempts, c.attempts) << c.what;
        // Where the connection is dropped, the client's own count is checked above and here the
        // error that remains after the last attempt.
        if (c.fault.kind != FakeHttpServer::Fault::Drop)
            EXPECT_EQ(server.requests().size() - before, c.attempts) << c.what;
        else
            EXPECT_EQ(o->error.code(), km::URLErrorNetworkConnectionLost);
    }

    // Cancel during the wait before a retry ends it at once.
    client->setRetryBackoff({30});
    server.clearFaults();
    server.setFault("GET", "/r", FakeHttpServer::Fault::withStatus(503));
    const int before = server.requests().size();
    const auto waiting = start(r, &ticket);
    waitForRequests(before + 1);
    ticket.cancel();
    ASSERT_TRUE(waiting->wait());
    EXPECT_EQ(waiting->error.code(), km::URLErrorCancelled);
}

// A kept-alive connection that closes the moment the request arrives: Qt's own resend would
// succeed, so only a request that is never sent again shows as one request and an error.
TEST_F(HttpClientTest, UnsafeRequestsReachTheServerOnceWhenAKeptAliveConnectionCloses)
{
    server.route("", "/add", [](const HttpExchange &) { return FakeHttpServer::json("{\"ok\":true}"); });
    server.route("GET", "/n", [](const HttpExchange &) { return FakeHttpServer::json("{}"); });
    const QString path = QDir(dir.path()).filePath(QStringLiteral("body.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("file body");
    }
    const struct {
        const char *what;
        QByteArray method;
        QByteArray body;
        bool fromFile;
        bool safe;
        int sent; // requests the server sees
        bool fails;
    } cases[] = {
        {"a POST", "POST", "tasks=[1]", false, false, 1, true},
        {"a POST without a body", "POST", "", false, false, 1, true},
        {"a PATCH", "PATCH", "{}", false, false, 1, true},
        {"a POST from a file", "POST", "file body", true, false, 1, true},
        {"a POST marked safe is sent again", "POST", "tasks=[1]", false, true, 2, false},
        {"a PUT is sent again", "PUT", "x", false, false, 2, false},
    };
    for (const auto &c : cases) {
        server.clearFaults();
        // This request leaves an open connection behind. Without it the next one would go out on a
        // new connection, and the case of a reused connection that closes would not occur.
        ASSERT_FALSE(run(get("/n"))->error) << c.what; // a kept-alive connection to reuse
        // Drops one request and no more, so a resend would be answered normally.
        server.setFault("", "/add", FakeHttpServer::Fault::dropped(1));
        const int before = server.requests().size();
        HttpRequest q = get("/add");
        q.method = c.method;
        // With the client's own retry off, a second request at the server can come only from the
        // resend below the client. The rows that expect 2 rely on it; those that expect 1 show
        // that it was prevented.
        q.retry = false;
        q.retrySafe = c.safe;
        if (c.fromFile)
            q.bodyFilePath = path;
        else
            q.body = c.body;
        const auto o = run(q);
        EXPECT_EQ(server.requests().size() - before, c.sent) << c.what;
        // Checked on the last request seen, so where there is a resend it must carry the whole
        // body again.
        EXPECT_EQ(server.requests().last().body, c.body) << c.what;
        if (c.fails) {
            EXPECT_EQ(o->error.code(), km::URLErrorNetworkConnectionLost) << c.what;
        } else {
            EXPECT_FALSE(o->error) << c.what;
        }
    }

    // Without a fault, every request, the POST among them, keeps to the one connection.
    server.clearFaults();
    // Taken after the table, whose drops cost connections. From here on the number must not grow,
    // which shows that a POST is kept from being resent without giving it a connection of its own.
    const int connections = server.connectionCount();
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(run(get("/n"))->error);
    HttpRequest post = get("/add");
    post.method = "POST";
    post.body = "a=1";
    ASSERT_FALSE(run(post)->error);
    ASSERT_FALSE(run(get("/n"))->error);
    EXPECT_EQ(server.connectionCount(), connections);
}

TEST_F(HttpClientTest, HundredRequestsShareOneConnection)
{
    server.route("GET", "/n", [](const HttpExchange &) { return FakeHttpServer::json("{}"); });
    // Each request waits for its answer before the next starts, so one connection is enough if it
    // is kept open and reused.
    for (int i = 0; i < 100; ++i)
        ASSERT_FALSE(run(get("/n?i=" + QByteArray::number(i)))->error);
    EXPECT_EQ(server.requests().size(), 100);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(HttpClientTest, CredentialsReachNoLogLineAndNoErrorInfo)
{
    // The error reply carries a token too, because a failed response's body is put into the
    // error's info and must be masked there as well.
    server.route("POST", "/users/auth", [](const HttpExchange &) {
        return FakeHttpServer::json("{\"error\":{\"id\":22,\"msg\":\"bad\"},\"access_token\":\"srv-tok-77\"}", 401);
    });
    // The topic mask is shared by the whole process, so it is saved here and put back before the
    // first assertion can leave the test.
    const int savedTopics = km::log::topicMask();
    km::log::setTopicMask(km::log::Sync);
    HttpRequest r = get("/users/auth?email=a%40b.c&phash=5f933566e6a228758725650790720349&apiKey=0123456789ABCDEF0123456789ABCDEF");
    r.method = "POST";
    r.header("Authorization", "Bearer at-s3cr3t-bearer").header("Content-Type", "application/json");
    r.body = "{\"user\":\"a@b.c\",\"password\":\"pa55w0rd!\"}";
    // Registers a value that must be hidden wherever it appears. It is then sent in a header whose
    // name does not mark it as secret, so it can be found by its text alone.
    client->masker()->addLiteral(QStringLiteral("live-literal-token"));
    r.header("X-Echo", "live-literal-token");
    std::shared_ptr<Outcome> outcome;
    QTemporaryDir logs;
    const QStringList lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("mask"), [&] { outcome = run(r); });
    km::log::setTopicMask(savedTopics);
    ASSERT_EQ(outcome->error.code(), 401);
    const QString all = lines.join(u'\n');
    // First makes sure that the address and the body were logged at all. In an empty log the
    // search for secrets below would pass without proving anything.
    EXPECT_TRUE(all.contains(QStringLiteral("/users/auth"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("HTTP Body"))) << all.toStdString();
    QString info;
    // Flattens the error's info into one text. Byte arrays are decoded separately so that the
    // response body is searched as well.
    for (auto it = outcome->error.userInfo().begin(); it != outcome->error.userInfo().end(); ++it)
        info += it.key() + u'=' + (it.value().typeId() == QMetaType::QByteArray ? QString::fromUtf8(it.value().toByteArray()) : it.value().toString()) + u'\n';
    EXPECT_TRUE(info.contains(QStringLiteral("users/auth")));
    for (const char *secret : {"5f933566e6a228758725650790720349", "0123456789ABCDEF0123456789ABCDEF", "at-s3cr3t-bearer", "pa55w0rd!",
                               "srv-tok-77", "live-literal-token"}) {
        EXPECT_FALSE(all.contains(QString::fromLatin1(secret))) << secret << "\n" << all.toStdString();
        EXPECT_FALSE(info.contains(QString::fromLatin1(secret))) << secret << "\n" << info.toStdString();
    }
    // The server still got them as given.
    EXPECT_EQ(server.requests().last().header("Authorization"), QByteArray("Bearer at-s3cr3t-bearer"));
}

TEST_F(HttpClientTest, DestroyedClientEndsRequestsInFlightOnce)
{
    server.setFault("GET", "/hang", FakeHttpServer::Fault::hang());
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 5; ++i)
        outcomes.push_back(start(get("/hang?i=" + QByteArray::number(i))));
    // Waits until the server holds all five, so the client is destroyed with requests really in
    // flight.
    waitForRequests(5);
    // One cancelled first, one not yet sent: every request still ends once.
    Ticket ticket;
    outcomes.push_back(start(get("/hang?late"), &ticket));
    ticket.cancel();
    client.reset();
    // Lets the callbacks that the client's end put on the queue run before they are counted.
    queue.sync([] {});
    for (const auto &o : outcomes) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_EQ(o->error.code(), km::URLErrorCancelled);
    }
    // The client closed its connections; the server's thread sees the closes a moment later (on a
    // loaded machine, seconds later).
    for (int i = 0; i < 6000 && server.heldOpen() > 0; ++i)
        QThread::msleep(5);
    // Zero means that no held request was left for the server to answer, so the client kept no
    // connection open.
    EXPECT_EQ(server.releaseHeld(), 0);
}

TEST_F(HttpClientTest, AnswerForACallerWhoseQueueIsGoneIsDropped)
{
    // A sync that ends while its request still hangs destroys its queue; the request's cancel,
    // or the client's end, must not deliver to that queue.
    server.setFault("GET", "/hang", FakeHttpServer::Fault::hang());
    // Shared and atomic, because a callback delivered in error could run on another thread and
    // after this body.
    auto callbackRuns = std::make_shared<std::atomic<int>>(0);
    std::vector<Ticket> tickets;
    for (int i = 0; i < 3; ++i) {
        // Each request gets a queue of its own, which ends with its pass through the loop while
        // the request still hangs at the server.
        auto callerQueue = std::make_unique<km::SerialQueue>(QStringLiteral("test.gone"));
        tickets.push_back(client->send(get("/hang?gone=" + QByteArray::number(i)), *callerQueue,
                                       [callbackRuns](const HttpResponse &, const km::Error &) { ++*callbackRuns; }));
        // The first request covers the cancel: its queue is destroyed before the ticket is
        // cancelled. It must have reached the server by then, or there would be nothing in flight
        // to end. The other two are left for the client's end.
        if (i == 0) {
            waitForRequests(1);
            callerQueue.reset();
            tickets.back().cancel();
        }
    }
    waitForRequests(3);
    client.reset(); // ends the two still in flight, whose queues are gone too
    EXPECT_EQ(callbackRuns->load(), 0);
    server.releaseHeld();
}

TEST_F(HttpClientTest, HttpsWithVerificationOn)
{
    FakeHttpServer tls(km::test::LoopbackHttpServer::Tls);
    tls.route("GET", "/", [](const HttpExchange &) { return FakeHttpServer::json("{}"); });
    HttpRequest r;
    r.url = tls.base() + "/";
    // The test authority is not trusted yet, so the certificate is refused and the request ends
    // before there is an answer.
    EXPECT_EQ(run(r)->error.code(), km::URLErrorServerCertificateUntrusted);
    // Held in a variable until the test ends, so that it outlives the second request. That request
    // is the same as the first and now has to succeed.
    const auto trust = km::test::LoopbackHttpServer::trustTestAuthority();
    // A fresh client: the first one's connection cache holds the refused handshake.
    client = std::make_unique<HttpClient>();
    const auto ok = run(r);
    EXPECT_FALSE(ok->error) << ok->error.toString().toStdString();
}

} // namespace
