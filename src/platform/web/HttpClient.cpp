/*
 * Runs HTTP requests on one network thread and hands each result to the caller's serial queue.
 * send() checks the address, wraps the request in an Exchange and posts it; start(), attempt() and
 * sendHop() put it on the wire, readBody() collects the answer, and finished() chooses between
 * another hop for a redirect, a timed new attempt and deliver(), which ends the exchange once.
 * After posting, an Exchange belongs to the network thread; what the caller shares with it sits in
 * the ticket under the ticket's mutex, and Core's mutex guards the stop flag and the retry policy.
 * When the client itself breaks off a request it stores an abortCode before aborting the reply,
 * and finished() reports that code instead of Qt's own error.
 */
#include "platform/web/HttpClient.h"

#include "platform/web/URLErrorMapping.h"
#include "platform/web/WebAddressRule.h"

#include "platform/base/Log.h"
#include "platform/base/SerialQueue.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QAuthenticator>

#include <set>
#include <zlib.h>

namespace km::web {

namespace {

// Both are used in the URL error domain next to km's named codes. isTransient() lists neither, so
// the built-in rule does not repeat a request over a local file problem.
constexpr int kURLErrorFileDoesNotExist = -1100;
constexpr int kURLErrorCannotWriteToFile = -3003;

// Inflates a gzip or zlib body as it arrives, never past a budget of output bytes.
class Inflater {
public:
    // 15 is zlib's largest window, 32 KB, and adding 32 switches on the header detection.
    Inflater() { m_ok = inflateInit2(&m_z, 15 + 32) == Z_OK; } // gzip or zlib, by the header
    ~Inflater() { inflateEnd(&m_z); }
    // A copy would share zlib's internal state, and both destructors would then free it.
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Fine also covers a stream that simply needs more input; whether it was complete is asked
    // through truncated() at the end.
    enum Result { Fine, Damaged, TooLarge };
    // Appends the inflated bytes to out; stops once produced bytes pass budget (0: none).
    Result feed(const QByteArray &in, QByteArray &out, qint64 produced, qint64 budget)
    {
        if (!m_ok)
            return Damaged;
        // Stays set once any input came. A compressed reply with no body at all, as for HEAD,
        // therefore does not count as truncated.
        m_fed = m_fed || !in.isEmpty();
        // zlib declares its input pointer non-const but only reads from it, so the cast does not
        // touch the shared byte array.
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        m_z.avail_in = uInt(in.size());
        char buffer[1 << 14];
        while (m_z.avail_in > 0 && !m_ended) {
            m_z.next_out = reinterpret_cast<Bytef *>(buffer);
            m_z.avail_out = sizeof buffer;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with the input and room given,
            // so it is not treated as damage.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return Damaged;
            const qsizetype n = qsizetype(sizeof buffer - m_z.avail_out);
            out.append(buffer, n);
            produced += n;
            // Checked after every buffer of 16384 bytes, so a small chunk that expands enormously
            // passes the budget by at most one buffer before it is stopped. The caller throws the
            // surplus away with the rest of that chunk.
            if (budget > 0 && produced > budget)
                return TooLarge;
            m_ended = rc == Z_STREAM_END;
            // No output and no progress: without this break the loop would spin for ever on input
            // zlib cannot use yet.
            if (rc == Z_BUF_ERROR && m_z.avail_out == sizeof buffer)
                break;
        }
        return Fine;
    }
    // True when input came and the stream did not end: a truncated reply.
    bool truncated() const { return m_fed && !m_ended; }

private:
    // Zeroed so that zlib takes its default allocators, and so that inflateEnd() merely returns an
    // error when the initialisation failed.
    z_stream m_z{};
    bool m_ok = false;
    bool m_ended = false;
    bool m_fed = false;
};

// One request from send() to its callback, across all attempts and redirect hops. The live set
// owns it from start() to deliver(); timers and reply signals hold weak pointers, so a late signal
// cannot keep it alive.
struct Exchange {
    HttpRequest request;
    // Every attempt starts here again, and credentials are tied to its origin however far
    // redirects lead.
    QUrl firstUrl; // the address handed in
    std::shared_ptr<TicketState> ticket;
    // The caller's queue may be gone before the answer: a callback for it is then dropped.
    km::SerialQueue::Weak queue;
    HttpClient::Callback callback;

    // The network thread's.
    QUrl url;          // of the current hop
    QByteArray method; // of the current hop
    bool bodyDropped = false; // a hop that goes on as a GET
    QList<QPair<QByteArray, QByteArray>> headers;
    int hops = 0;
    // Reset by neither attempt() nor sendHop(), so a login is answered at most once per exchange
    // and a rejected password is not offered again.
    bool challengeAnswered = false;
    // Made on first use by sessionFor(), kept over hops and retries, and released in deliver().
    QNetworkAccessManager *ownSession = nullptr;
    // Signal handlers compare their reply with this pointer and drop what comes from an earlier
    // hop.
    QPointer<QNetworkReply> reply;
    QTimer *totalTimer = nullptr;
    QTimer *backoffTimer = nullptr;
    // 0 means the client has not broken off the current hop.
    int abortCode = 0;
    int attempt = 0;
    QByteArray data;
    qint64 bodyBytes = 0; // of the current hop's body as the caller gets it (memory or file)
    std::unique_ptr<Inflater> inflater; // of the current hop, when its reply is compressed
    bool encodingChecked = false;
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
    // download leaves an existing file as it was.
    std::unique_ptr<QSaveFile> saveFile;
    QList<QSslError> sslErrors;
    bool started = false;
    bool delivered = false;
};

// Counts bytes as they came off the wire, before inflating, which is the size Content-Length
// speaks of. bodyBytes would not match it for a compressed reply.
qint64 receivedBytes(const Exchange &ex)
{
    std::lock_guard lock(ex.ticket->mutex);
    return ex.ticket->bytesReceived;
}

int defaultPort(const QUrl &url) { return url.scheme().toLower() == QLatin1String("https") ? 443 : 80; }

// Missing ports are filled in by scheme, so an https address without a port and the same one with
// port 443 are one origin, while http and https on one host are two.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// 300 and 304 are not followed; finished() reports them as status errors.
bool isRedirectStatus(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Compared byte for byte in upper case. PUT and DELETE count as repeatable, because doing them
// twice leaves the server in the same state as once.
bool isIdempotent(const QByteArray &method) { return method != "POST" && method != "PATCH"; }

// A body Qt can read only once. Qt's HTTP layer sends a request again on its own when a kept-alive
// connection closes before any answer, which for a POST that was processed duplicates it; with a
// body that refuses to rewind, that attempt fails with ContentReSendError instead.
class OneShotBody : public QIODevice {
public:
    // Takes ownership of the source, which must already be open for reading.
    explicit OneShotBody(QIODevice *source)
        : m_source(source)
    {
        m_source->setParent(this);
        open(QIODevice::ReadOnly);
    }
    // Sequential and without reset(): together these keep Qt from going back to the start of the
    // body.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // QIODevice may have read ahead into its own buffer; those bytes are gone from the source but
    // not yet consumed, so both this and atEnd() take them into account.
    qint64 bytesAvailable() const override { return m_source->bytesAvailable() + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_source->atEnd() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = m_source->read(data, maxSize);
        // For a sequential device 0 means "nothing yet" and -1 means the end. A 10-byte body thus
        // reads as 10 and then -1; a second answer of 0 would leave the upload waiting.
        return n == 0 && m_source->atEnd() ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_source;
};

// The built-in retry rule: 503 and 429 are worth another try, 404 is not. A timeout is not in the
// list either, so by default it ends the request.
bool isTransient(const km::Error &error)
{
    if (error.domain() == km::kURLErrorDomain)
        return error.code() == km::URLErrorCannotConnectToHost || error.code() == km::URLErrorNetworkConnectionLost;
    if (error.domain() == km::kHTTPStatusErrorDomain)
        return error.code() == 408 || error.code() == 429 || (error.code() >= 500 && error.code() <= 599);
    return false;
}

QByteArray quotedFileName(const QString &name)
{
    QByteArray out = name.toUtf8();
    // Backslashes go first, or the ones added before quotes would be doubled: a"b becomes "a\"b".
    // Line breaks turn into spaces because they would end the header line in the middle of the
    // name.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + out + '"';
}

} // namespace

// Queued calls carry a raw Core pointer. That holds because post() refuses work once stopped is
// set, and the blocking call in shutdown() queues behind everything posted earlier, so those calls
// run while Core still exists.
struct HttpClient::Core : std::enable_shared_from_this<HttpClient::Core> {
    std::shared_ptr<LogMasker> masker;
    HttpClient::Options options;
    QThread thread;
    QObject *context = nullptr;          // lives on thread
    QNetworkAccessManager *nam = nullptr; // lives on thread
    std::set<std::shared_ptr<Exchange>> live; // the network thread's

    std::mutex mutex; // guards stopped, the retry policy and the disconnected query
    bool stopped = false;
    int maximumAttempts = 3;
    // Seconds to wait after the first, second and later failures. With three attempts only 1 and 2
    // are used; the 4 matters once more attempts are allowed.
    QList<double> backoff{1.0, 2.0, 4.0};
    double maximumRetryAfter = 60.0;
    std::function<bool()> disconnectedQuery;

    // Runs fn on the network thread unless the client is stopping.
    bool post(std::function<void()> fn)
    {
        // Held until the call is queued. Otherwise shutdown() could run between the check and
        // invokeMethod, and context would already be deleted.
        std::lock_guard lock(mutex);
        if (stopped)
            return false;
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
        return true;
    }

    void start(const std::shared_ptr<Exchange> &ex);
    void attempt(const std::shared_ptr<Exchange> &ex);
    void sendHop(const std::shared_ptr<Exchange> &ex);
    void finished(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply);
    bool followRedirect(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply, int status, km::Error *error);
    void readBody(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply, bool atEnd = false);
    bool keepBytes(const std::shared_ptr<Exchange> &ex, const QByteArray &bytes);
    void abortWith(const std::shared_ptr<Exchange> &ex, int code);
    void answerChallenge(QNetworkReply *reply, QAuthenticator *authenticator);
    void cancelOnThread(const std::shared_ptr<Exchange> &ex);
    void deliver(const std::shared_ptr<Exchange> &ex, HttpResponse response, km::Error error);
    void shutdown();
    bool knownDisconnected();
    QNetworkAccessManager *sessionFor(const std::shared_ptr<Exchange> &ex);
    QString tag() const { return u'[' + options.logName + u']'; }
    QString maskedUrl(const Exchange &ex) const { return masker->maskAddress(ex.request.url); }
    QString loggedUrl(const Exchange &ex) const { return masker->logAddress(ex.request.url); }
    // The current hop's address; the address as handed in until a redirect was followed.
    QString maskedHop(const Exchange &ex) const { return ex.hops == 0 ? maskedUrl(ex) : masker->maskAddress(ex.url.toEncoded()); }
};

bool HttpClient::Core::knownDisconnected()
{
    // Copied out and called without the lock, so a slow query does not hold up other threads and
    // may itself call the client's setters.
    std::function<bool()> query;
    {
        std::lock_guard lock(mutex);
        query = disconnectedQuery;
    }
    return query && query();
}

QNetworkAccessManager *HttpClient::Core::sessionFor(const std::shared_ptr<Exchange> &ex)
{
    // A session of its own keeps cookies, connections and remembered logins apart from the shared
    // manager. It needs its own authentication hook, since the constructor connects only the
    // shared one.
    if (!ex->request.ownSession)
        return nam;
    if (!ex->ownSession) {
        ex->ownSession = new QNetworkAccessManager(context);
        QObject::connect(ex->ownSession, &QNetworkAccessManager::authenticationRequired, context,
                         [this](QNetworkReply *reply, QAuthenticator *authenticator) { answerChallenge(reply, authenticator); });
    }
    return ex->ownSession;
}

void HttpClient::Core::start(const std::shared_ptr<Exchange> &ex)
{
    ex->started = true;
    // Has to precede attempt(): the set keeps the exchange alive, and answerChallenge() finds it
    // there.
    live.insert(ex);
    bool cancelled = false;
    {
        std::lock_guard lock(ex->ticket->mutex);
        cancelled = ex->ticket->cancelled;
    }
    // A ticket cancelled before this point is caught here, because cancelOnThread() leaves an
    // exchange that has not started alone.
    if (cancelled) {
        deliver(ex, {}, km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedUrl(*ex)));
        return;
    }
    attempt(ex);
}

void HttpClient::Core::abortWith(const std::shared_ptr<Exchange> &ex, int code)
{
    // The first reason wins. It must be stored before abort(), which can emit finished() before it
    // returns, and finished() reads the code.
    if (ex->abortCode == 0)
        ex->abortCode = code;
    if (ex->reply)
        ex->reply->abort();
}

// Begins again from the request as handed in, so nothing a redirect changed carries over: a POST
// that a 303 turned into a GET is a POST again, with its body and all its headers.
void HttpClient::Core::attempt(const std::shared_ptr<Exchange> &ex)
{
    const HttpRequest &req = ex->request;
    ++ex->attempt;
    ex->url = ex->firstUrl;
    ex->method = req.method;
    ex->bodyDropped = false;
    ex->headers = req.headers;
    ex->hops = 0;
    {
        std::lock_guard lock(ex->ticket->mutex);
        ex->ticket->attempts = ex->attempt;
    }
    KM_LOG_INFO(QStringLiteral("%1  Request: %2 %3  %4")
                    .arg(tag(), QString::fromLatin1(req.method), loggedUrl(*ex), masker->maskHeaders(req.headers)));
    if (!req.body.isEmpty() && options.logsBodies)
        KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask, QStringLiteral("%1  HTTP Body: %2").arg(tag(), masker->mask(req.body)));
    // The limit covers one attempt with all its redirects, not the whole request. With 30 seconds
    // and three attempts the caller may wait 90 seconds plus the pauses between them.
    if (req.totalTimeout > 0) {
        ex->totalTimer = new QTimer(context);
        ex->totalTimer->setSingleShot(true);
        std::weak_ptr<Exchange> weak = ex;
        QObject::connect(ex->totalTimer, &QTimer::timeout, context, [this, weak] {
            if (auto ex = weak.lock())
                abortWith(ex, km::URLErrorTimedOut);
        });
        ex->totalTimer->start(std::max(1, int(req.totalTimeout * 1000)));
    }
    sendHop(ex);
}

// Starts one hop, with all per-hop state reset first. Leftover counters would add the body of a
// redirect answer to the next one and upset both the size limit and the Content-Length comparison
// in finished().
void HttpClient::Core::sendHop(const std::shared_ptr<Exchange> &ex)
{
    const HttpRequest &req = ex->request;
    ex->abortCode = 0;
    ex->data.clear();
    ex->bodyBytes = 0;
    ex->inflater.reset();
    ex->encodingChecked = false;
    ex->saveFile.reset();
    ex->sslErrors.clear();
    {
        std::lock_guard lock(ex->ticket->mutex);
        ex->ticket->bytesReceived = 0;
    }
    QNetworkRequest r(ex->url);
    for (const auto &h : ex->headers)
        r.setRawHeader(h.first, h.second);
    // Compressed replies are inflated here, piece by piece under the body limit: Qt would inflate
    // whatever arrives before handing it over.
    if (!r.hasRawHeader("Accept-Encoding"))
        r.setRawHeader("Accept-Encoding", req.acceptCompressed ? "gzip, deflate" : "identity");
    // Redirects come back as ordinary answers, so that followRedirect() can apply its own limits
    // and strip headers.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // 0 turns Qt's idle timeout off, so a tiny positive value such as 0.0004 seconds is raised to
    // 1 ms instead of being cut to "no timeout".
    r.setTransferTimeout(req.idleTimeout > 0 ? std::max(1, int(req.idleTimeout * 1000)) : 0);

    QNetworkAccessManager *session = sessionFor(ex);
    // What a repeat could duplicate is sent at most once, by Qt as by our retries.
    const bool unsafe = !isIdempotent(ex->method) && !req.retrySafe;
    const QByteArray body = ex->bodyDropped ? QByteArray() : req.body;
    QNetworkReply *reply = nullptr;
    if (req.formFile && !ex->bodyDropped) {
        auto *file = new QFile(req.formFile->path);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            // Delivered directly, past the retry logic in finished().
            deliver(ex, {}, km::Error::make(km::kURLErrorDomain, kURLErrorFileDoesNotExist,
                                            QStringLiteral("The file to upload could not be read.")));
            return;
        }
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedFileName(QString::fromUtf8(req.formFile->partName))
                                                     + "; filename=" + quotedFileName(QFileInfo(req.formFile->path).fileName()));
        part.setRawHeader("Content-Type", req.formFile->contentType);
        part.setBodyDevice(file);
        // The file belongs to the multipart and, once there is a reply, the multipart belongs to
        // the reply. sendCustomRequest() does not take ownership, and both must last until the
        // upload is over.
        file->setParent(multi);
        multi->append(part);
        reply = session->sendCustomRequest(r, ex->method, multi);
        multi->setParent(reply);
    } else if (!req.bodyFilePath.isEmpty() && !ex->bodyDropped) {
        auto *file = new QFile(req.bodyFilePath);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            deliver(ex, {}, km::Error::make(km::kURLErrorDomain, kURLErrorFileDoesNotExist,
                                            QStringLiteral("The file to send could not be read.")));
            return;
        }
        r.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        QIODevice *device = file;
        if (unsafe) {
            // Without this Qt would copy the sequential body into a buffer of its own, which it
            // could rewind and send again. For sequential data it requires the Content-Length set
            // above.
            r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            device = new OneShotBody(file);
        }
        reply = session->sendCustomRequest(r, ex->method, device);
        device->setParent(reply);
    } else if (ex->method == "GET" && body.isEmpty()) {
        reply = session->get(r);
    } else if (unsafe) {
        auto *buffer = new QBuffer;
        // The data must be set before open(), as QBuffer ignores setData() while it is open. A
        // POST with an empty body also comes this way, with a length of 0.
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        r.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *device = new OneShotBody(buffer);
        reply = session->sendCustomRequest(r, ex->method, device);
        device->setParent(reply);
    } else {
        // A repeatable request hands over plain bytes, so Qt may send it again itself on a dropped
        // connection.
        reply = session->sendCustomRequest(r, ex->method, body);
    }
    ex->reply = reply;
    const qint64 limit = req.maximumBodyBytes;
    std::weak_ptr<Exchange> weak = ex;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, weak, reply, limit] {
        auto ex = weak.lock();
        if (!ex || ex->reply != reply)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Gives up on the announced size before the body arrives. For a compressed reply this is
        // the compressed size; keepBytes() checks the inflated one.
        if (limit > 0 && length.isValid() && length.toLongLong() > limit) {
            abortWith(ex, km::URLErrorDataLengthExceedsMaximum);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Opened for 2xx only, so an error page goes to memory, where finished() puts it into the
        // error, and the download target stays untouched.
        if (!ex->request.downloadFilePath.isEmpty() && status >= 200 && status <= 299 && !ex->saveFile) {
            ex->saveFile = std::make_unique<QSaveFile>(ex->request.downloadFilePath);
            if (!ex->saveFile->open(QIODevice::WriteOnly))
                abortWith(ex, kURLErrorCannotWriteToFile);
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, weak, reply] {
        auto ex = weak.lock();
        if (ex && ex->reply == reply)
            readBody(ex, reply);
    });
    // Collected for the error mapping only. Nothing tells Qt to ignore them, so the connection
    // still fails.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [weak](const QList<QSslError> &errors) {
        if (auto ex = weak.lock())
            ex->sslErrors += errors;
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [this, weak, reply] {
        if (auto ex = weak.lock())
            finished(ex, reply);
        // Runs even when the exchange is gone, so the reply does not leak. It cannot be deleted
        // outright inside its own signal.
        reply->deleteLater();
    });
}

// Keeps decoded body bytes (in memory or in the download file) under the limit.
bool HttpClient::Core::keepBytes(const std::shared_ptr<Exchange> &ex, const QByteArray &bytes)
{
    // Counted before storing: with a limit of 100 and 90 bytes kept, a chunk of 20 makes 110 and
    // none of it is stored, while a body of exactly 100 passes.
    ex->bodyBytes += bytes.size();
    const qint64 limit = ex->request.maximumBodyBytes;
    if (limit > 0 && ex->bodyBytes > limit) {
        abortWith(ex, km::URLErrorDataLengthExceedsMaximum);
        return false;
    }
    if (ex->saveFile) {
        // A short count and -1 both mean the chunk did not reach the file in full.
        if (ex->saveFile->write(bytes) != bytes.size()) {
            abortWith(ex, kURLErrorCannotWriteToFile);
            return false;
        }
    } else {
        ex->data += bytes;
    }
    return true;
}

void HttpClient::Core::readBody(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply, bool atEnd)
{
    // Once a hop has been broken off its remaining bytes are of no use.
    if (ex->abortCode != 0)
        return;
    if (!ex->encodingChecked) {
        // Decided once per hop, at the first bytes or at the end. Anything other than the
        // encodings inflated here, such as "br", is refused, because the caller would get the
        // bytes still encoded.
        ex->encodingChecked = true;
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
            ex->inflater = std::make_unique<Inflater>();
        else if (!encoding.isEmpty() && encoding != "identity") {
            abortWith(ex, km::URLErrorBadServerResponse);
            return;
        }
    }
    const QByteArray bytes = reply->readAll();
    if (!bytes.isEmpty()) {
        std::lock_guard lock(ex->ticket->mutex);
        ex->ticket->bytesReceived += bytes.size();
    }
    if (!ex->inflater) {
        if (!bytes.isEmpty())
            keepBytes(ex, bytes);
        return;
    }
    QByteArray inflated;
    // The bytes kept so far go in as the starting count, so the budget spans the whole body and
    // not just this chunk.
    switch (ex->inflater->feed(bytes, inflated, ex->bodyBytes, ex->request.maximumBodyBytes)) {
    case Inflater::Damaged:
        abortWith(ex, km::URLErrorBadServerResponse);
        return;
    case Inflater::TooLarge:
        abortWith(ex, km::URLErrorDataLengthExceedsMaximum);
        return;
    case Inflater::Fine:
        break;
    }
    if (!keepBytes(ex, inflated))
        return;
    // Set directly, without abortWith(), because the reply is already complete and finished()
    // reads the code right after this call. If the connection failed as well, that error is
    // reported instead.
    if (atEnd && ex->inflater->truncated() && reply->error() == QNetworkReply::NoError)
        ex->abortCode = km::URLErrorBadServerResponse; // a truncated stream
}

void HttpClient::Core::answerChallenge(QNetworkReply *reply, QAuthenticator *authenticator)
{
    std::shared_ptr<Exchange> ex;
    // The signal names only the reply, so the exchange it belongs to is looked up. This serves the
    // shared session and the private ones alike.
    for (const auto &e : live)
        if (e->reply == reply)
            ex = e;
    // Left unanswered, the request fails with AuthenticationRequiredError.
    if (!ex || !ex->request.answersLoginChallenges || ex->challengeAnswered || !ex->request.credentialProvider)
        return;
    const QUrl url = reply->url().adjusted(QUrl::RemoveUserInfo);
    // A password goes only to the origin the caller named; after a redirect to another host the
    // challenge stays unanswered.
    if (!sameOrigin(url, ex->firstUrl) || !km::isAcceptedWebAddress(url, ex->request.allowLoopbackHttp))
        return;
    // Marked before the provider is asked, so a provider without a credential is not asked again
    // either.
    ex->challengeAnswered = true;
    const km::URLAuthenticationChallenge challenge{url.scheme().toLower(), url.host(), url.port(defaultPort(url)),
                                                   authenticator->realm()};
    if (const std::optional<km::URLCredential> credential = ex->request.credentialProvider(challenge)) {
        authenticator->setUser(credential->user);
        authenticator->setPassword(credential->password);
    }
}

// Follows a redirect answer with the next hop: true when it went on, false with the error that
// ends the request.
bool HttpClient::Core::followRedirect(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply, int status, km::Error *error)
{
    const QByteArray location = reply->rawHeader("Location");
    // A relative Location is resolved against the address that answered: "/b" from a page at
    // "/x/a" leads to "/b" on the same host.
    const QUrl target = reply->url().resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    int code = 0;
    if (location.isEmpty() || !target.isValid())
        code = km::URLErrorBadServerResponse;
    else if (ex->hops >= ex->request.maximumRedirects)
        code = km::URLErrorHTTPTooManyRedirects;
    else if (!km::isAcceptedWebAddress(target, ex->request.allowLoopbackHttp)
             || (ex->url.scheme().toLower() == QLatin1String("https") && target.scheme().toLower() != QLatin1String("https")))
        code = km::URLErrorUnsupportedURL;
    // Checked before anything in the exchange changes. With maximumRedirects at 5, five redirects
    // are followed and the sixth fails; a step from https to http is refused even where plain http
    // would be accepted. A refused address names the target in the error, the other cases the
    // current hop.
    if (code != 0) {
        *error = km::urlErrorWithFailingURL(
            code, code == km::URLErrorUnsupportedURL ? masker->maskAddress(target.toEncoded()) : maskedHop(*ex));
        return false;
    }
    ++ex->hops;
    // Compared with the first address, not the previous hop. Headers removed here stay off for the
    // rest of the attempt, even if a later hop returns to the first origin.
    if (!sameOrigin(target, ex->firstUrl)) {
        ex->headers.removeIf([](const QPair<QByteArray, QByteArray> &h) {
            const QByteArray name = h.first.toLower();
            return name == "authorization" || name == "cookie" || name == "proxy-authorization";
        });
    }
    // A 303 turns any method into a GET, while 301 and 302 do so only for POST. A PUT answered
    // with 302 stays a PUT with its body, as does everything under 307 and 308.
    if (status == 303 || ((status == 301 || status == 302) && ex->method == "POST")) {
        ex->method = "GET";
        ex->bodyDropped = true;
        // With the body gone, headers that describe it would be wrong.
        ex->headers.removeIf([](const QPair<QByteArray, QByteArray> &h) {
            const QByteArray name = h.first.toLower();
            return name == "content-type" || name == "content-length";
        });
    }
    KM_LOG_INFO(QStringLiteral("%1  %2 %3: redirected (%4) to %5")
                    .arg(tag(), QString::fromLatin1(ex->request.method), loggedUrl(*ex), QString::number(status),
                         masker->logAddress(target.toEncoded())));
    ex->url = target;
    sendHop(ex);
    return true;
}

// Decides what a completed hop means. The order of the tests is the order of precedence: the
// caller's cancellation, the client's own abort, a redirect, an HTTP status, a network error, and
// last a body of the wrong length.
void HttpClient::Core::finished(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply)
{
    // An earlier hop's reply, or the abort() made inside deliver(), also ends up here and must
    // change nothing.
    if (ex->reply != reply || ex->delivered)
        return;
    // Picks up bytes not yet announced and checks that a compressed stream ended. It comes first
    // because the tests below read the abortCode it may set.
    if (reply->isOpen() && ex->abortCode == 0)
        readBody(ex, reply, true);
    ex->reply = nullptr;

    HttpResponse response;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    response.attempts = ex->attempt;
    response.url = reply->url();
    bool cancelled = false;
    {
        std::lock_guard lock(ex->ticket->mutex);
        ex->ticket->statusCode = response.statusCode;
        ex->ticket->headers = response.headers;
        cancelled = ex->ticket->cancelled;
    }
    const QNetworkReply::NetworkError netError = reply->error();
    const bool is2xx = response.statusCode >= 200 && response.statusCode <= 299;
    km::Error error;
    if (cancelled) {
        error = km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedHop(*ex));
    } else if (ex->abortCode != 0) {
        error = km::urlErrorWithFailingURL(ex->abortCode, maskedHop(*ex));
    } else if (netError == QNetworkReply::NoError && isRedirectStatus(response.statusCode) && ex->request.followsRedirects) {
        // When the next hop is under way the total timer keeps running, since it covers all hops
        // of the attempt.
        if (followRedirect(ex, reply, response.statusCode, &error))
            return;
    } else if (response.statusCode > 0 && !is2xx && netError != QNetworkReply::OperationCanceledError
               && (netError == QNetworkReply::NoError || netError > QNetworkReply::UnknownProxyError)
               && !(ex->request.answersLoginChallenges && netError == QNetworkReply::AuthenticationRequiredError)) {
        // Qt numbers connection and proxy failures up to UnknownProxyError and derives the higher
        // codes from the server's answer. Only the latter become status errors; a connection that
        // broke after a status line is still reported as a network error.
        QVariantMap info;
        info.insert(km::Error::kLocalizedDescriptionKey,
                    QStringLiteral("The server answered with status %1.").arg(response.statusCode));
        info.insert(QStringLiteral("body"), ex->data);
        info.insert(QStringLiteral("NSErrorFailingURLStringKey"), maskedHop(*ex));
        error = km::Error(km::kHTTPStatusErrorDomain, response.statusCode, info);
        response.body = ex->data;
    } else if (netError == QNetworkReply::ContentReSendError) {
        // The connection closed before any answer and the request was not sent again: whether
        // the server acted on it is unknown.
        KM_LOG_INFO(QStringLiteral("%1  %2 %3: the connection closed before an answer; not sent again")
                        .arg(tag(), QString::fromLatin1(ex->request.method), loggedUrl(*ex)));
        error = km::urlErrorWithFailingURL(km::URLErrorNetworkConnectionLost, maskedHop(*ex));
    } else if (netError != QNetworkReply::NoError) {
        // The disconnected query is asked for these two errors only, where being offline is a
        // likely cause.
        const bool hostOrConnect = netError == QNetworkReply::ConnectionRefusedError || netError == QNetworkReply::HostNotFoundError;
        error = km::urlErrorWithFailingURL(
            km::urlErrorCodeForReply(netError, false, ex->sslErrors, hostOrConnect && knownDisconnected()), maskedHop(*ex));
    } else if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
               length.isValid() && ex->method != "HEAD" && response.statusCode != 204 && response.statusCode != 304
               && receivedBytes(*ex) != length.toLongLong()) {
        // Qt at times reports a reply cut short on a closing connection as complete.
        error = km::urlErrorWithFailingURL(km::URLErrorNetworkConnectionLost, maskedHop(*ex));
    } else {
        response.body = ex->data;
    }
    if (ex->totalTimer) {
        // The pause before a retry is not counted; attempt() starts a new timer.
        ex->totalTimer->stop();
        ex->totalTimer->deleteLater();
        ex->totalTimer = nullptr;
    }

    int attempts = 3;
    QList<double> backoff;
    double retryAfterCap = 60.0;
    {
        // Copied at the end of each attempt, so a changed policy also applies to requests already
        // running.
        std::lock_guard lock(mutex);
        attempts = maximumAttempts;
        backoff = this->backoff;
        retryAfterCap = maximumRetryAfter;
    }
    auto transient = [&] {
        // A rule supplied with the request replaces the built-in one entirely. It is called last,
        // only when the other conditions permit a retry.
        if (ex->request.transientRule)
            return ex->request.transientRule(response.statusCode, ex->data, error);
        return isTransient(error);
    };
    // The original method counts, not that of the last hop: a POST that became a GET through a
    // redirect would start again as a POST.
    if (error && !cancelled && ex->request.retry && ex->attempt < attempts
        && (isIdempotent(ex->request.method) || ex->request.retrySafe) && transient()) {
        // Past the end of the list the last value repeats: with 1, 2, 4 the fifth failure also
        // waits 4 seconds. An empty list means no wait.
        double wait = backoff.isEmpty() ? 0.0 : backoff.value(ex->attempt - 1, backoff.last());
        bool numeric = false;
        const double retryAfter = reply->rawHeader("Retry-After").trimmed().toDouble(&numeric);
        // Only the form in seconds is understood; a date leaves the backoff as it is. Retry-After
        // can lengthen the wait but not shorten it: with a backoff of 2 and a cap of 60, a value
        // of 30 waits 30 and 600 waits 60.
        if (numeric && retryAfter > 0)
            wait = std::max(wait, std::min(retryAfter, retryAfterCap));
        KM_LOG_INFO(QStringLiteral("%1  %2 %3: %4 (%5), attempt %6 of %7 in %8 s")
                        .arg(tag(), QString::fromLatin1(ex->request.method), loggedUrl(*ex), error.domain(),
                             QString::number(error.code()), QString::number(ex->attempt + 1), QString::number(attempts),
                             QString::number(wait)));
        // The next attempt writes its download from the beginning.
        if (ex->saveFile)
            ex->saveFile->cancelWriting();
        ex->saveFile.reset();
        ex->backoffTimer = new QTimer(context);
        ex->backoffTimer->setSingleShot(true);
        std::weak_ptr<Exchange> weak = ex;
        QObject::connect(ex->backoffTimer, &QTimer::timeout, context, [this, weak] {
            auto ex = weak.lock();
            if (!ex || ex->delivered)
                return;
            ex->backoffTimer->deleteLater();
            ex->backoffTimer = nullptr;
            attempt(ex);
        });
        ex->backoffTimer->start(std::max(0, int(wait * 1000)));
        // The exchange stays in the live set during the pause, so a cancellation or shutdown still
        // finds it.
        return;
    }
    if (!error && ex->saveFile) {
        // The target is replaced only here, after every check has passed. A failed commit turns
        // the success into an error.
        if (ex->saveFile->commit())
            response.downloadFilePath = ex->request.downloadFilePath;
        else
            error = km::urlErrorWithFailingURL(kURLErrorCannotWriteToFile, maskedHop(*ex));
        ex->saveFile.reset();
    } else if (!error && !ex->request.downloadFilePath.isEmpty()) {
        // A 2xx without a body still makes the (empty) file.
        QSaveFile empty(ex->request.downloadFilePath);
        if (empty.open(QIODevice::WriteOnly) && empty.commit())
            response.downloadFilePath = ex->request.downloadFilePath;
        else
            error = km::urlErrorWithFailingURL(kURLErrorCannotWriteToFile, maskedHop(*ex));
    }
    deliver(ex, std::move(response), std::move(error));
}

void HttpClient::Core::cancelOnThread(const std::shared_ptr<Exchange> &ex)
{
    if (ex->delivered || !ex->started)
        return; // an exchange not yet started sees the flag when it starts
    if (ex->reply) {
        // The abort leads to finished(), which reports the cancellation because it finds the
        // ticket's flag set. The flag must therefore be set before this runs.
        ex->reply->abort();
        return;
    }
    // No reply is out, so the exchange is waiting for its next attempt and nothing else would end
    // it.
    deliver(ex, {}, km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedUrl(*ex)));
}

void HttpClient::Core::deliver(const std::shared_ptr<Exchange> &ex, HttpResponse response, km::Error error)
{
    if (ex->delivered)
        return;
    // Set before any clean-up, since the abort() below can call back into finished() at once.
    ex->delivered = true;
    for (QTimer **timer : {&ex->backoffTimer, &ex->totalTimer}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
    // After a success finished() has already let go of the file, so one still held here belongs to
    // a failure and is discarded.
    if (ex->saveFile) {
        ex->saveFile->cancelWriting();
        ex->saveFile.reset();
    }
    if (QNetworkReply *reply = ex->reply) {
        // Cleared before abort(), so that finished() takes the reply for a foreign one.
        ex->reply = nullptr;
        reply->abort();
    }
    if (ex->ownSession) {
        // Deferred because this may be running inside a signal of one of the session's own
        // replies.
        ex->ownSession->deleteLater();
        ex->ownSession = nullptr;
    }
    ex->data.clear();
    {
        std::lock_guard lock(ex->ticket->mutex);
        ex->ticket->finished = true;
        // The exchange is over, so a later cancellation has nothing left to call.
        ex->ticket->cancelHook = nullptr;
    }
    // Masked before both uses: the log line and the error the callback receives.
    error = masker->maskError(error);
    if (error)
        KM_LOG_INFO(QStringLiteral("%1  %2 %3 failed: %4")
                        .arg(tag(), QString::fromLatin1(ex->request.method), loggedUrl(*ex), masker->mask(error.toString())));
    else
        KM_LOG_INFO(QStringLiteral("%1  Response: %2 %3 %4, %5 bytes, attempt %6")
                        .arg(tag(), QString::number(response.statusCode), QString::fromLatin1(ex->request.method), loggedUrl(*ex),
                             QString::number(response.body.size()), QString::number(ex->attempt)));
    if (!response.body.isEmpty() && options.logsBodies)
        KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask,
                     QStringLiteral("%1  Response body: %2").arg(tag(), masker->mask(response.body)));
    // ex is a reference and is still used below, so callers must pass a pointer of their own and
    // not the element in the set. That is one reason shutdown() walks over copies.
    live.erase(ex);
    // Moved out so that it runs at most once and whatever it captured is not held by the exchange
    // any longer.
    HttpClient::Callback callback = std::move(ex->callback);
    ex->callback = nullptr;
    if (callback)
        ex->queue.async([callback = std::move(callback), response = std::move(response), error = std::move(error)] {
            callback(response, error);
        });
}

// Ends all exchanges as cancelled and stops the thread; a second call returns at once. It must not
// be called on the network thread, where the blocking call would wait for itself.
void HttpClient::Core::shutdown()
{
    {
        std::lock_guard lock(mutex);
        if (stopped)
            return;
        // From here on post() refuses new work, so nothing can be queued behind the clean-up
        // below.
        stopped = true;
    }
    QMetaObject::invokeMethod(context, [this] {
        // A copy, because cancelling erases entries from live.
        const std::set<std::shared_ptr<Exchange>> running = live;
        for (const auto &ex : running) {
            {
                std::lock_guard lock(ex->ticket->mutex);
                ex->ticket->cancelled = true;
            }
            cancelOnThread(ex);
        }
        // Ends whatever the aborts did not finish on the spot, so that each callback is still
        // queued before the thread stops.
        for (const auto &ex : std::set<std::shared_ptr<Exchange>>(live))
            deliver(ex, {}, km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedUrl(*ex)));
        // Both objects live on this thread and have to be deleted on it. Private sessions are
        // children of context and go with it.
        delete nam;
        nam = nullptr;
        delete context;
        context = nullptr;
        QThread::currentThread()->quit();
    }, Qt::BlockingQueuedConnection);
    thread.wait();
}

HttpClient::HttpClient(std::shared_ptr<LogMasker> masker, Options options) : d(std::make_shared<Core>())
{
    d->masker = masker ? std::move(masker) : std::make_shared<LogMasker>();
    d->options = std::move(options);
    d->thread.setObjectName(d->options.logName.section(u' ', 0, 0));
    // Created without a parent, because moveToThread() refuses an object that has one.
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.start();
    Core *core = d.get();
    // The manager must be created on the thread that uses it. Blocking here guarantees it exists
    // before the constructor returns and a first send() can be posted.
    QMetaObject::invokeMethod(d->context, [core] {
        core->nam = new QNetworkAccessManager;
        QObject::connect(core->nam, &QNetworkAccessManager::authenticationRequired, core->context,
                         [core](QNetworkReply *reply, QAuthenticator *authenticator) { core->answerChallenge(reply, authenticator); });
    }, Qt::BlockingQueuedConnection);
}

HttpClient::~HttpClient() { d->shutdown(); }

void HttpClient::stop() { d->shutdown(); }

// Checks the request on the caller's thread. Refusals also reach the callback through the queue,
// so the caller meets one pattern for every outcome.
Ticket HttpClient::send(const HttpRequest &request, km::SerialQueue &queue, Callback callback)
{
    auto ticket = std::make_shared<TicketState>();
    ticket->requestLine = QString::fromLatin1(request.method) + u' ' + d->masker->maskAddress(request.url);
    auto ex = std::make_shared<Exchange>();
    ex->request = request;
    ex->ticket = ticket;
    ex->queue = queue.weak();
    ex->callback = std::move(callback);

    auto failNow = [&](int code, const QString &why) {
        // No lock is needed, as nobody else has seen the ticket yet.
        ticket->finished = true;
        const km::Error error = km::urlErrorWithFailingURL(code, d->masker->maskAddress(request.url));
        KM_LOG_INFO(QStringLiteral("%1  %2 %3 refused: %4")
                        .arg(d->tag(), QString::fromLatin1(request.method), d->masker->logAddress(request.url), why));
        queue.async([cb = std::move(ex->callback), error] {
            if (cb)
                cb(HttpResponse(), error);
        });
        return Ticket(ticket);
    };
    ex->firstUrl = QUrl::fromEncoded(request.url, QUrl::StrictMode);
    const QString scheme = ex->firstUrl.scheme().toLower();
    if (!ex->firstUrl.isValid() || ex->firstUrl.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return failNow(km::URLErrorBadURL, QStringLiteral("not a valid address"));
    // acceptsPlainHttpAddress waives the rule for this first address only; redirect targets and
    // login challenges are still checked against it.
    if (!request.acceptsPlainHttpAddress && !km::isAcceptedWebAddress(ex->firstUrl, request.allowLoopbackHttp))
        return failNow(km::URLErrorUnsupportedURL, QStringLiteral("plain http is only for loopback test servers"));

    std::weak_ptr<Core> weakCore = d;
    std::weak_ptr<Exchange> weakEx = ex;
    // Has to be set before posting, because deliver() clears it on the network thread, possibly
    // before send() returns. The weak pointers let a ticket outlive the client and avoid a cycle,
    // since the exchange holds the ticket.
    ticket->cancelHook = [weakCore, weakEx] {
        if (auto core = weakCore.lock())
            core->post([core = core.get(), weakEx] {
                if (auto ex = weakEx.lock())
                    core->cancelOnThread(ex);
            });
    };
    Core *core = d.get();
    if (!d->post([core, ex] { core->start(ex); })) {
        // start() will not run, so the hook goes and the callback, still in the exchange, is used
        // by failNow().
        ticket->cancelHook = nullptr;
        return failNow(km::URLErrorCancelled, QStringLiteral("the client has stopped"));
    }
    return Ticket(ticket);
}

void HttpClient::setMaximumAttempts(int attempts)
{
    std::lock_guard lock(d->mutex);
    // 0 or less becomes 1: a single try without retries.
    d->maximumAttempts = std::max(1, attempts);
}

void HttpClient::setMaximumRetryAfter(double seconds)
{
    std::lock_guard lock(d->mutex);
    // With a cap of 0 Retry-After has no effect and the backoff alone decides.
    d->maximumRetryAfter = std::max(0.0, seconds);
}

void HttpClient::setRetryBackoff(const QList<double> &seconds)
{
    std::lock_guard lock(d->mutex);
    d->backoff = seconds;
}

int HttpClient::maximumAttempts() const
{
    std::lock_guard lock(d->mutex);
    return d->maximumAttempts;
}

QList<double> HttpClient::retryBackoff() const
{
    std::lock_guard lock(d->mutex);
    return d->backoff;
}

const std::shared_ptr<LogMasker> &HttpClient::masker() const { return d->masker; }

void HttpClient::setNetworkDisconnectedQuery(std::function<bool()> query)
{
    // The query is called later on the network thread, so it must be able to run there. An empty
    // function counts as "not known to be disconnected".
    std::lock_guard lock(d->mutex);
    d->disconnectedQuery = std::move(query);
}

} // namespace km::web
