// An HTTP/1.1 server on 127.0.0.1 (port 0) in its own thread, scripted per request, for the
// fetcher and every fake outside service. The TLS mode serves a certificate for 127.0.0.1 from a
// test CA made with openssl; trustTestAuthority() adds that CA to this process's default TLS
// configuration (verification itself stays on).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace km::test {

struct HttpExchange {
    QByteArray method;
    int connection = 0; // 1 for the first connection accepted, 2 for the next...
    QByteArray target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray raw; // the whole request as received (a chunked body as its chunks)

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray header(const QByteArray &name) const;
    // True when the Authorization header carries these Basic credentials.
    bool hasBasicCredentials(const QByteArray &user, const QByteArray &password) const;
};

struct HttpAnswer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    enum Framing { FixedLength, Chunked, CloseDelimited } framing = FixedLength;
    qint64 declaredLength = -1; // the Content-Length sent in place of the body's size
    bool bodyIsGzip = false;    // body is sent as it is, marked Content-Encoding: gzip
    bool gzip = false;          // body is compressed here and marked so
    bool silent = false;        // read the request and never answer
    qint64 stallAfter = -1;     // after the head and this many body bytes, send nothing more
    int trickleMs = 0;          // the body a byte at a time, one every trickleMs
    qint64 closeAfter = -1;     // after the head and this many body bytes, close the connection
    int delayMs = 0;            // wait this long before answering
    bool hold = false;          // keep the answer until releaseHeld() (or the client gives up)
    bool drop = false;          // close the connection without answering

    static HttpAnswer text(const QByteArray &body, int status = 200);
    static HttpAnswer redirect(const QByteArray &location, int status = 302);
    static HttpAnswer basicChallenge(const QByteArray &realm);
    // 64 MiB of zeros sent as gzip (some 64 KB): a client's inflation must stop at its limit.
    static HttpAnswer gzipBomb();
};

class LoopbackHttpServer {
public:
    enum Mode { Plain, Tls };
    using Handler = std::function<HttpAnswer(const HttpExchange &)>;

    explicit LoopbackHttpServer(Mode mode = Plain, Handler handler = {});
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    // Runs on the server's thread for every request; the default answers 404.
    void setHandler(Handler handler);
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    quint16 port() const;
    QList<HttpExchange> requests() const;
    // Keep-alive: connections stay open after an answer (off: every answer closes its connection).
    void setKeepAlive(bool on);
    // Connections accepted so far.
    int connectionCount() const;
    // Sends the answers kept by HttpAnswer::hold, on connections still open; answers how many.
    int releaseHeld();
    // The connections whose answer is kept and which are still open (nothing is sent).
    int heldOpen() const;

    // The gzip file of n zero bytes, made in pieces (a 1 GB bomb is about 1 MB).
    static QByteArray gzipOfZeros(qint64 n);
    // Adds the test CA to the default TLS configuration; undone by the returned guard's end.
    static std::shared_ptr<void> trustTestAuthority();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace km::test
