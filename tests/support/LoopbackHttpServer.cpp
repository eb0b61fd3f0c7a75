/*
 * Answers HTTP requests on a loopback port from a thread of its own. The constructor returns once
 * the port is known; each accepted socket goes to serve(), which cuts requests out of its buffer
 * with parseRequest(), records them, calls the handler and passes the result to answer(), at once,
 * after a delay or when releaseHeld() asks. Test and server threads share State: its mutex guards
 * the handler, the request list, the keep-alive flag and the connection count, while held answers
 * are touched on the server thread alone. The destructor ends the loop and joins the thread.
 */
#include "support/LoopbackHttpServer.h"

#include "foundation/Compression.h"
#include "support/SpawnPeer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>
#include <zlib.h>

namespace km::test {

// Names match in any letter case and the first match wins; an absent header answers an empty
// array, just as an empty value would.
QByteArray HttpExchange::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// Compares the whole header value byte for byte: user "a" with password "b" must arrive as "Basic
// YTpi".
bool HttpExchange::hasBasicCredentials(const QByteArray &user, const QByteArray &password) const
{
    return header("Authorization") == "Basic " + (user + ':' + password).toBase64();
}

HttpAnswer HttpAnswer::text(const QByteArray &body, int status)
{
    HttpAnswer a;
    a.status = status;
    a.body = body;
    a.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    return a;
}

HttpAnswer HttpAnswer::redirect(const QByteArray &location, int status)
{
    HttpAnswer a;
    a.status = status;
    a.headers << qMakePair(QByteArray("Location"), location);
    return a;
}

HttpAnswer HttpAnswer::gzipBomb()
{
    // Static, so the compression runs once per process and later answers share the bytes.
    static const QByteArray bomb = LoopbackHttpServer::gzipOfZeros(qint64(1) << 26);
    HttpAnswer a = text(bomb);
    // Marks the body as already compressed; setting gzip instead would make answer() compress it a
    // second time.
    a.bodyIsGzip = true;
    return a;
}

HttpAnswer HttpAnswer::basicChallenge(const QByteArray &realm)
{
    HttpAnswer a = text("login required", 401);
    a.headers << qMakePair(QByteArray("WWW-Authenticate"), "Basic realm=\"" + realm + '"');
    return a;
}

namespace {

// The test CA and a server certificate for 127.0.0.1 and localhost, made once per process.
struct TestAuthority {
    QTemporaryDir dir;
    QList<QSslCertificate> ca;
    QSslCertificate certificate;
    QSslKey key;
};

// Relative file names in the arguments resolve in folder, which becomes the child's working
// directory. A timeout, a death by signal and a non-zero exit code are reported as a test failure
// and answer false.
bool runOpenssl(const QString &folder, const QStringList &arguments)
{
    const PeerResult r = spawnPeer(QStringLiteral("/usr/bin/openssl"), arguments, QProcessEnvironment::systemEnvironment(),
                                   60000, folder);
    if (!r.finished || !WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(u' ').toStdString() << ": " << (r.out + r.err).toStdString();
        return false;
    }
    return true;
}

// The static's initializer runs once, and callers on other threads wait for it. When an openssl
// step fails, the certificates and key stay null and runOpenssl() has already failed the test.
const TestAuthority &testAuthority()
{
    static TestAuthority *authority = [] {
        auto *a = new TestAuthority;
        const QString d = a->dir.path();
        QFile ext(QDir(d).filePath(QStringLiteral("server.ext")));
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // Closed before openssl starts, so the buffered text is on disk when the signing step
        // reads it.
        ext.close();
        // The order matters: the third command signs the second's request with the first's CA key.
        // The chain stops at the first failure.
        const bool made =
            runOpenssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                           "-subj", "/CN=Loopback Test CA"})
            && runOpenssl(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                              "/CN=127.0.0.1"})
            && runOpenssl(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "2",
                              "-days", "2", "-out", "server.pem", "-extfile", "server.ext"});
        if (made) {
            a->ca = QSslCertificate::fromPath(QDir(d).filePath(QStringLiteral("ca.pem")));
            a->certificate = QSslCertificate::fromPath(QDir(d).filePath(QStringLiteral("server.pem"))).value(0);
            QFile key(QDir(d).filePath(QStringLiteral("server.key")));
            if (key.open(QIODevice::ReadOnly))
                a->key = QSslKey(key.readAll(), QSsl::Rsa);
        }
        return a;
    }();
    return *authority;
}

// A status outside this list still gets a phrase: 500 goes out as "HTTP/1.1 500 Status".
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

// Mode is set before the thread starts and only read afterwards. loop points to an object on the
// server thread's stack, valid from the end of construction until the destructor makes that loop
// quit.
struct LoopbackHttpServer::State {
    std::mutex mutex;
    Handler handler;
    QList<HttpExchange> requests;
    quint16 port = 0;
    Mode mode = Plain;
    QThread *thread = nullptr;
    QEventLoop *loop = nullptr;
    bool keepAlive = false;
    int connections = 0;
    QList<QPair<QPointer<QTcpSocket>, HttpAnswer>> held; // the server thread's

    // Answers a copy, so a setHandler() on another thread cannot destroy the function while it
    // runs.
    Handler currentHandler()
    {
        std::lock_guard g(mutex);
        return handler;
    }
    void serve(QTcpSocket *s);
};

namespace {

// The decoded body of a chunked request starting at from, and where the request ends; none when
// the buffer does not hold all of it yet.
std::optional<std::pair<QByteArray, qsizetype>> chunkedBody(const QByteArray &buffer, qsizetype from)
{
    // For "5\r\nhello\r\n0\r\n\r\n" read from 0: the size line ends at 1, the data starts at 3,
    // the next size line at 10; its size 0 moves at to 13, where the empty line is found, and the
    // request ends at 15.
    QByteArray body;
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // Sizes are hexadecimal, and anything after a semicolon is a chunk extension, dropped
        // here.
        const qsizetype size = buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return std::pair(body, buffer.size()); // unreadable: take the rest as it is
        at = lineEnd + 2;
        if (size == 0) {
            const qsizetype end = buffer.indexOf("\r\n", at); // trailers end with an empty line
            if (end < 0)
                return std::nullopt;
            if (end == at)
                return std::pair(body, end + 2);
            const qsizetype trailersEnd = buffer.indexOf("\r\n\r\n", at);
            if (trailersEnd < 0)
                return std::nullopt;
            return std::pair(body, trailersEnd + 4);
        }
        // The 2 is the line break after the chunk's data, which must have arrived too.
        if (buffer.size() < at + size + 2)
            return std::nullopt;
        body += buffer.mid(at, size);
        at += size + 2;
    }
}

// Takes one complete request off the front of buffer. Until all of it has arrived, the answer is
// none and buffer stays untouched, so the next call parses again from the start. Bytes of a
// following request remain for that next call.
std::optional<HttpExchange> parseRequest(QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    HttpExchange x;
    // Splitting at the line feed alone leaves a carriage return on each line, which trimmed()
    // removes below.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    x.method = requestLine.value(0);
    x.target = requestLine.value(1);
    qsizetype length = 0;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        x.headers << qMakePair(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
        if (x.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = x.headers.last().second.toLongLong();
        if (x.headers.last().first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0
            && x.headers.last().second.toLower().contains("chunked"))
            chunked = true;
    }
    qsizetype requestEnd = end + 4 + length;
    // Chunked framing wins over a Content-Length sent beside it.
    if (chunked) {
        const auto body = chunkedBody(buffer, end + 4);
        if (!body)
            return std::nullopt;
        x.body = body->first;
        requestEnd = body->second;
    } else {
        if (buffer.size() < end + 4 + length)
            return std::nullopt;
        x.body = buffer.mid(end + 4, length);
    }
    x.raw = buffer.left(requestEnd);
    buffer.remove(0, requestEnd);
    return x;
}

void writeBody(QTcpSocket *s, const HttpAnswer &a, const QByteArray &bytes)
{
    // Needed for chunked framing: an empty piece would be written as a chunk of size 0, which
    // tells the client that the body is over.
    if (bytes.isEmpty())
        return;
    if (a.framing == HttpAnswer::Chunked)
        s->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    else
        s->write(bytes);
}

// Ends the body: chunked framing needs its zero chunk even if the connection stays open.
// disconnectFromHost() lets pending bytes go out before it closes.
void finish(QTcpSocket *s, const HttpAnswer &a, bool keepOpen)
{
    if (a.framing == HttpAnswer::Chunked)
        s->write("0\r\n\r\n");
    if (!keepOpen)
        s->disconnectFromHost();
}

// Runs on the server thread, which owns the socket. The checks go by precedence: silent beats
// drop, drop beats everything about the content, and a stall or early close beats trickling.
void answer(QTcpSocket *s, HttpAnswer a, bool keepAlive)
{
    if (a.silent)
        return;
    if (a.drop) {
        s->abort();
        return;
    }
    // A connection can be reused only after a body whose end the client can tell, so
    // close-delimited, stalled and cut-off answers rule out keep-alive whatever the server's
    // setting.
    const bool keepOpen = keepAlive && a.framing != HttpAnswer::CloseDelimited && a.stallAfter < 0 && a.closeAfter < 0;
    QByteArray body = a.body;
    if (a.gzip)
        body = gzipDeflate(a.body).value_or(QByteArray());
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonFor(a.status) + "\r\n";
    for (const auto &h : a.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (a.gzip || a.bodyIsGzip)
        head += "Content-Encoding: gzip\r\n";
    if (a.framing == HttpAnswer::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (a.framing == HttpAnswer::FixedLength)
        head += "Content-Length: " + QByteArray::number(a.declaredLength >= 0 ? a.declaredLength : body.size()) + "\r\n";
    head += keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    s->write(head);
    // The head still announces the full length: body "hello" with closeAfter 3 sends
    // Content-Length 5, then "hel", then closes. Chunked bodies get no zero chunk here. With both
    // fields set, stallAfter gives the byte count and the connection closes.
    if (a.stallAfter >= 0 || a.closeAfter >= 0) {
        writeBody(s, a, body.left(a.stallAfter >= 0 ? a.stallAfter : a.closeAfter));
        if (a.closeAfter >= 0) {
            s->flush();
            s->disconnectFromHost();
        }
        return;
    }
    if (a.trickleMs > 0) {
        // The socket is the timer's parent and the connection's context, so a client that leaves
        // takes the timer with it and the captured pointer is not used afterwards.
        auto *timer = new QTimer(s);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, s, [s, a, body, sent, timer, keepOpen] {
            // The end comes one tick after the last byte: a body of 5 bytes takes 6 ticks.
            if (*sent >= body.size()) {
                timer->stop();
                finish(s, a, keepOpen);
                return;
            }
            writeBody(s, a, body.mid((*sent)++, 1));
        });
        timer->start(a.trickleMs);
        return;
    }
    // Large bodies go in pieces, so chunked framing has several chunks.
    for (qsizetype at = 0; at < body.size(); at += 1 << 16)
        writeBody(s, a, body.mid(at, 1 << 16));
    finish(s, a, keepOpen);
}

} // namespace

// Sets up one connection. The buffer is shared with the readyRead handler and lives as long as
// that connection does, since a request may arrive in several reads and one read may hold several
// requests.
void LoopbackHttpServer::State::serve(QTcpSocket *s)
{
    auto buffer = std::make_shared<QByteArray>();
    int connection = 0;
    {
        std::lock_guard g(mutex);
        connection = ++connections;
    }
    // Deletion is deferred to the event loop, so the socket object can still be asked for its
    // state right after answer() has closed it.
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, connection] {
        buffer->append(s->readAll());
        while (std::optional<HttpExchange> x = parseRequest(*buffer)) {
            x->connection = connection;
            bool keep = false;
            {
                std::lock_guard g(mutex);
                // Recorded before the handler runs, so a handler that calls requests() finds its
                // own request there.
                requests << *x;
                keep = keepAlive;
            }
            // The handler is called with the mutex free; it may therefore use setHandler(),
            // requests() or setKeepAlive(), which lock the same non-recursive mutex.
            const Handler h = currentHandler();
            HttpAnswer a = h ? h(*x) : HttpAnswer::text("no such page", 404);
            // Tested before the delay: a held answer ignores delayMs and goes out when released.
            if (a.hold) {
                a.hold = false;
                held << qMakePair(QPointer<QTcpSocket>(s), a);
                continue;
            }
            if (a.delayMs > 0) {
                QPointer<QTcpSocket> p(s);
                QTimer::singleShot(a.delayMs, s, [p, a, keep] {
                    if (p)
                        answer(p, a, keep);
                });
                continue;
            }
            answer(s, a, keep);
            // Once the answer has closed the connection, further requests in the buffer are
            // neither recorded nor answered.
            if (s->state() != QAbstractSocket::ConnectedState)
                break;
        }
    });
    // Bytes that came in before the connect above may have had their signal already; without this
    // extra one they would wait for more data.
    if (s->bytesAvailable() > 0)
        QMetaObject::invokeMethod(s, "readyRead", Qt::QueuedConnection);
}

LoopbackHttpServer::LoopbackHttpServer(Mode mode, Handler handler) : m_state(std::make_shared<State>())
{
    m_state->mode = mode;
    m_state->handler = std::move(handler);
    std::promise<quint16> portPromise;
    State *state = m_state.get();
    QSslConfiguration tls;
    if (mode == Tls) {
        // Made here on the caller's thread, so openssl has finished before the server thread
        // starts.
        const TestAuthority &a = testAuthority();
        tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(a.certificate);
        tls.setPrivateKey(a.key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the server asks no client certificate
    }
    // The server is created inside the thread, so it and its sockets belong to that thread and its
    // event loop.
    state->thread = QThread::create([state, &portPromise, tls] {
        std::unique_ptr<QTcpServer> server;
        if (state->mode == Tls) {
            auto *ssl = new QSslServer;
            ssl->setSslConfiguration(tls);
            server.reset(ssl);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        QTcpServer *raw = server.get();
        // Takes all waiting connections, as several may have queued up by the time this runs.
        auto drain = [state, raw] {
            while (QTcpSocket *s = raw->nextPendingConnection())
                state->serve(s);
        };
        QObject::connect(raw, &QTcpServer::pendingConnectionAvailable, raw, drain, Qt::QueuedConnection);
        server->listen(QHostAddress::LocalHost, 0);
        QEventLoop loop;
        state->loop = &loop;
        // Set last: the constructor waits for this value, so by its return the server has tried to
        // listen and loop is set for the calls that post to it.
        portPromise.set_value(server->serverPort());
        loop.exec();
        // Destroys the accepted sockets too, being the server's children, on the thread they
        // belong to.
        server.reset();
    });
    state->thread->start();
    state->port = portPromise.get_future().get();
}

// The quit is posted to the loop, so it runs on the server thread after the calls queued before
// it. The wait must come before the delete, as a running QThread may not be destroyed.
LoopbackHttpServer::~LoopbackHttpServer()
{
    QEventLoop *loop = m_state->loop;
    QMetaObject::invokeMethod(loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
    m_state->thread->wait();
    delete m_state->thread;
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    std::lock_guard g(m_state->mutex);
    m_state->handler = std::move(handler);
}

QUrl LoopbackHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_state->mode == Tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_state->port)
                    .arg(pathAndQuery));
}

quint16 LoopbackHttpServer::port() const { return m_state->port; }

void LoopbackHttpServer::setKeepAlive(bool on)
{
    std::lock_guard g(m_state->mutex);
    m_state->keepAlive = on;
}

int LoopbackHttpServer::connectionCount() const
{
    std::lock_guard g(m_state->mutex);
    return m_state->connections;
}

// Blocks until the server thread has run the lambda, so it must not be called from a handler: that
// thread would wait for itself. The keep-alive setting is the one in force now, not when the
// request came.
int LoopbackHttpServer::releaseHeld()
{
    State *state = m_state.get();
    int released = 0;
    QMetaObject::invokeMethod(state->loop, [state, &released] {
        bool keep = false;
        {
            std::lock_guard g(state->mutex);
            keep = state->keepAlive;
        }
        // The list is emptied first, so an answer is released at most once. Entries whose client
        // has gone are dropped uncounted: two held and one gone answers 1.
        const auto held = std::exchange(state->held, {});
        for (const auto &[socket, a] : held) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                answer(socket, a, keep);
                ++released;
            }
        }
    }, Qt::BlockingQueuedConnection);
    return released;
}

int LoopbackHttpServer::heldOpen() const
{
    State *state = m_state.get();
    int open = 0;
    QMetaObject::invokeMethod(state->loop, [state, &open] {
        for (const auto &[socket, a] : state->held)
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                ++open;
    }, Qt::BlockingQueuedConnection);
    return open;
}

QList<HttpExchange> LoopbackHttpServer::requests() const
{
    std::lock_guard g(m_state->mutex);
    return m_state->requests;
}

// Feeds the same block of 1 MiB again and again, so memory holds just that block and the output.
// For 2.5 MiB the pieces are 1, 1 and 0.5 MiB; for 0 a single empty piece still yields a complete
// gzip stream.
QByteArray LoopbackHttpServer::gzipOfZeros(qint64 n)
{
    z_stream z{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = n; left >= 0;) {
        const qint64 piece = std::min<qint64>(left, zeros.size());
        left -= piece;
        const bool last = left == 0;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        z.avail_in = uInt(piece);
        // A full output buffer means that deflate may have more to give, so it is called again
        // until some room is left.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

// The guard puts back the configuration saved here, discarding changes made since; overlapping
// guards must therefore end in reverse order. A shared_ptr with a deleter runs it even for a null
// pointer.
std::shared_ptr<void> LoopbackHttpServer::trustTestAuthority()
{
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(testAuthority().ca);
    QSslConfiguration::setDefaultConfiguration(trusting);
    return std::shared_ptr<void>(nullptr, [saved](void *) { QSslConfiguration::setDefaultConfiguration(saved); });
}

} // namespace km::test
