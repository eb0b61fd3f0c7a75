/*
 * Sends HTTP requests from one network thread, repeats failures that may pass, and hands the
 * outcome to the caller's queue. send() checks the address, wraps the request in an Exchange and
 * posts it to Core::start(). attempt() builds the Qt request, whose signals lead through
 * readBody() to finished(), and that either schedules another attempt() or calls deliver(). Once
 * posted, an exchange belongs to the network thread, while its ticket is shared with the caller
 * under the ticket's mutex. Addresses, headers and bodies pass through the masker before they are
 * logged.
 */
#include "sync/web/HttpClient.h"

#include "foundation/TornelHttpFetcher.h"
#include "foundation/URLErrorMapping.h"
#include "foundation/WebAddressRule.h"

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

#include <set>

namespace km::web {

namespace {

constexpr int kURLErrorFileDoesNotExist = -1100;
constexpr int kURLErrorCannotWriteToFile = -3003;

// One send() with all its attempts. Core::live holds the owning reference from start() until
// deliver(); reply signals, the backoff timer and the cancel hook hold weak ones.
struct Exchange {
    HttpRequest request;
    QUrl url;
    std::shared_ptr<TicketState> ticket;
    // The caller's queue may be gone before the answer: a callback for it is then dropped.
    km::SerialQueue::Weak queue;
    HttpClient::Callback callback;

    // The network thread's.
    QPointer<QNetworkReply> reply;
    QTimer *totalTimer = nullptr;
    QTimer *backoffTimer = nullptr;
    // 0 while we have not aborted the current attempt, otherwise the code that finished() reports
    // in place of Qt's own error.
    int abortCode = 0;
    int attempt = 0;
    // The body in memory. A 2xx download goes to saveFile instead, but an error answer is kept
    // here even for a download.
    QByteArray data;
    std::unique_ptr<QSaveFile> saveFile;
    QList<QSslError> sslErrors;
    bool started = false;
    bool delivered = false;
};

qint64 receivedBytes(const Exchange &ex)
{
    std::lock_guard lock(ex.ticket->mutex);
    return ex.ticket->bytesReceived;
}

// Decides by method alone: PUT and DELETE may be repeated, while POST and PATCH also need the
// request's retrySafe.
bool isIdempotent(const QByteArray &method) { return method != "POST" && method != "PATCH"; }

// A body Qt can read only once. Qt's HTTP layer sends a request again on its own when a kept-alive
// connection closes before any answer, which for a POST that was processed duplicates it; with a
// body that refuses to rewind, that attempt fails with ContentReSendError instead.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QIODevice *source)
        : m_source(source)
    {
        // The source is deleted with this object, which attempt() parents to the reply, so the
        // file or buffer lasts as long as the upload.
        m_source->setParent(this);
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_source->bytesAvailable() + QIODevice::bytesAvailable(); }
    // QIODevice may have read ahead into its own buffer, so an exhausted source does not yet mean
    // that the last byte was handed out.
    bool atEnd() const override { return m_source->atEnd() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = m_source->read(data, maxSize);
        // -1 tells QIODevice that the data has ended, while 0 only means that there is nothing to
        // read right now.
        return n == 0 && m_source->atEnd() ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_source;
};

// The rule for requests without a transientRule. A 503 qualifies and a 404 does not; a timeout is
// not listed either, so it is delivered without a retry.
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
    // Backslashes are doubled first, since doing it later would also double the ones put before
    // quotes: a"b becomes "a\"b". Line breaks turn into spaces because one inside a name would end
    // the header line.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + out + '"';
}

} // namespace

struct HttpClient::Core : std::enable_shared_from_this<HttpClient::Core> {
    std::shared_ptr<LogMasker> masker;
    QThread thread;
    QObject *context = nullptr;          // lives on thread
    QNetworkAccessManager *nam = nullptr; // lives on thread
    std::set<std::shared_ptr<Exchange>> live; // the network thread's

    std::mutex mutex; // guards stopped and the retry policy
    bool stopped = false;
    int maximumAttempts = 3;
    QList<double> backoff{1.0, 2.0, 4.0};
    double maximumRetryAfter = 60.0;

    // Runs fn on the network thread unless the client is stopping.
    bool post(std::function<void()> fn)
    {
        // The lock covers both the check and the posting, so a call is queued either ahead of
        // shutdown()'s final block or not at all. Otherwise it could reach context after its
        // deletion.
        std::lock_guard lock(mutex);
        if (stopped)
            return false;
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
        return true;
    }

    void start(const std::shared_ptr<Exchange> &ex);
    void attempt(const std::shared_ptr<Exchange> &ex);
    void finished(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply);
    void readBody(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply);
    void abortWith(const std::shared_ptr<Exchange> &ex, int code);
    void cancelOnThread(const std::shared_ptr<Exchange> &ex);
    void deliver(const std::shared_ptr<Exchange> &ex, HttpResponse response, km::Error error);
    void shutdown();
    QString maskedUrl(const Exchange &ex) const { return masker->mask(ex.request.url); }
};

void HttpClient::Core::start(const std::shared_ptr<Exchange> &ex)
{
    ex->started = true;
    // Entered before the cancel check, because deliver() takes the exchange out of live on either
    // path.
    live.insert(ex);
    bool cancelled = false;
    {
        std::lock_guard lock(ex->ticket->mutex);
        cancelled = ex->ticket->cancelled;
    }
    if (cancelled) {
        deliver(ex, {}, km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedUrl(*ex)));
        return;
    }
    attempt(ex);
}

// Ends the current attempt with our own code. The first code wins, so a timeout after an exceeded
// limit still reports the limit. Qt emits finished from within abort(), so the exchange may
// already be delivered when this returns, and callers must stop working on it.
void HttpClient::Core::abortWith(const std::shared_ptr<Exchange> &ex, int code)
{
    if (ex->abortCode == 0)
        ex->abortCode = code;
    if (ex->reply)
        ex->reply->abort();
}

// Sends the request once and connects its reply. The backoff timer calls it again for a retry, so
// what the previous attempt left in the exchange and the ticket's counters is cleared first.
void HttpClient::Core::attempt(const std::shared_ptr<Exchange> &ex)
{
    const HttpRequest &req = ex->request;
    ++ex->attempt;
    ex->abortCode = 0;
    ex->data.clear();
    ex->saveFile.reset();
    ex->sslErrors.clear();
    {
        std::lock_guard lock(ex->ticket->mutex);
        ex->ticket->attempts = ex->attempt;
        ex->ticket->bytesReceived = 0;
    }
    KM_LOG_INFO(QStringLiteral("[HttpClient send]  Request: %1 %2  %3")
                    .arg(QString::fromLatin1(req.method), maskedUrl(*ex), masker->maskHeaders(req.headers)));
    if (!req.body.isEmpty())
        KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask, QStringLiteral("[HttpClient send]  HTTP Body: %1").arg(masker->mask(req.body)));

    QNetworkRequest r(ex->url);
    for (const auto &h : req.headers)
        r.setRawHeader(h.first, h.second);
    // Bodies are counted against the limit as they come, so nothing is inflated behind our back.
    if (!r.hasRawHeader("Accept-Encoding"))
        r.setRawHeader("Accept-Encoding", "identity");
    // Redirects are not followed: a 302 comes back as it is, and finished() turns it into a status
    // error with code 302.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt takes 0 as no timeout, so a tiny positive value is raised to 1 ms; 0.0004 s would
    // otherwise be cut to 0 and switch the limit off.
    r.setTransferTimeout(req.idleTimeout > 0 ? std::max(1, int(req.idleTimeout * 1000)) : 0);

    // What a repeat could duplicate is sent at most once, by Qt as by our retries.
    const bool unsafe = !isIdempotent(req.method) && !req.retrySafe;
    QNetworkReply *reply = nullptr;
    if (req.formFile) {
        auto *file = new QFile(req.formFile->path);
        if (!file->open(QIODevice::ReadOnly)) {
            // No reply exists yet that could own the file, so it is freed by hand.
            delete file;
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
        // setBodyDevice() takes no ownership and Qt reads the file during the upload. The file
        // belongs to the multipart and that to the reply, so both last until the reply is deleted.
        file->setParent(multi);
        multi->append(part);
        reply = nam->sendCustomRequest(r, req.method, multi);
        multi->setParent(reply);
    } else if (!req.bodyFilePath.isEmpty()) {
        auto *file = new QFile(req.bodyFilePath);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            deliver(ex, {}, km::Error::make(km::kURLErrorDomain, kURLErrorFileDoesNotExist,
                                            QStringLiteral("The file to send could not be read.")));
            return;
        }
        // A sequential body has no size Qt could ask for, and Qt requires this header when such a
        // body is sent unbuffered.
        r.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        QIODevice *body = file;
        if (unsafe) {
            // Without this Qt may buffer the body and could send it again from memory, which would
            // defeat OneShotBody.
            r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            body = new OneShotBody(file);
        }
        reply = nam->sendCustomRequest(r, req.method, body);
        body->setParent(reply);
    } else if (req.method == "GET" && req.body.isEmpty()) {
        reply = nam->get(r);
    } else if (unsafe) {
        // Passed as a plain QByteArray, as in the last branch, the body could be sent again by Qt,
        // so it is wrapped like the file above.
        auto *buffer = new QBuffer;
        buffer->setData(req.body);
        buffer->open(QIODevice::ReadOnly);
        r.setHeader(QNetworkRequest::ContentLengthHeader, req.body.size());
        r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OneShotBody(buffer);
        reply = nam->sendCustomRequest(r, req.method, body);
        body->setParent(reply);
    } else {
        reply = nam->sendCustomRequest(r, req.method, req.body);
    }
    ex->reply = reply;
    const qint64 limit = req.maximumBodyBytes;
    // The slots hold a weak reference and compare ex->reply with their own reply, so a late signal
    // from an earlier attempt does not touch the current one.
    std::weak_ptr<Exchange> weak = ex;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, weak, reply, limit] {
        auto ex = weak.lock();
        if (!ex || ex->reply != reply)
            return;
        // An announced length ends the attempt before the body is read: with a limit of 1000,
        // Content-Length 1500 aborts here. Without the header readBody() does the counting. A
        // limit of 0 turns both checks off.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (limit > 0 && length.isValid() && length.toLongLong() > limit) {
            abortWith(ex, km::URLErrorDataLengthExceedsMaximum);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a 2xx answer opens the file, so an error page does not replace the target. The
        // saveFile test keeps a repeated signal from opening it twice.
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
    // The errors are recorded but not ignored, so Qt still fails the connection; finished() uses
    // the list to choose the error code.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [weak](const QList<QSslError> &errors) {
        if (auto ex = weak.lock())
            ex->sslErrors += errors;
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [this, weak, reply] {
        if (auto ex = weak.lock())
            finished(ex, reply);
        // The reply is still emitting its signal, so it is deleted later, together with its body
        // device and total timer.
        reply->deleteLater();
    });
    if (req.totalTimeout > 0) {
        // The limit covers one attempt. Each attempt gets a new timer and backoff waits do not
        // count, so 30 s with three attempts can mean 90 s of sending.
        ex->totalTimer = new QTimer(reply);
        ex->totalTimer->setSingleShot(true);
        QObject::connect(ex->totalTimer, &QTimer::timeout, reply, [this, weak, reply] {
            auto ex = weak.lock();
            if (ex && ex->reply == reply)
                abortWith(ex, km::URLErrorTimedOut);
        });
        ex->totalTimer->start(std::max(1, int(req.totalTimeout * 1000)));
    }
}

// Takes what has arrived and counts it on the ticket before storing it, so the limit here and the
// length check in finished() rest on the same number.
void HttpClient::Core::readBody(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply)
{
    if (ex->abortCode != 0)
        return;
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty())
        return;
    qint64 received = 0;
    {
        std::lock_guard lock(ex->ticket->mutex);
        received = ex->ticket->bytesReceived += bytes.size();
    }
    const qint64 limit = ex->request.maximumBodyBytes;
    if (limit > 0 && received > limit) {
        abortWith(ex, km::URLErrorDataLengthExceedsMaximum);
        return;
    }
    if (ex->saveFile) {
        // A short write, as on a full disk, would leave the file incomplete, so it ends the
        // attempt.
        if (ex->saveFile->write(bytes) != bytes.size())
            abortWith(ex, kURLErrorCannotWriteToFile);
    } else {
        ex->data += bytes;
    }
}

void HttpClient::Core::finished(const std::shared_ptr<Exchange> &ex, QNetworkReply *reply)
{
    if (ex->reply != reply || ex->delivered)
        return;
    // The last bytes may still be unread. If they pass the limit, readBody() sets abortCode and
    // the choice of error below picks it up.
    if (reply->isOpen() && ex->abortCode == 0)
        readBody(ex, reply);
    if (ex->totalTimer) {
        ex->totalTimer->stop();
        // The reply owns the timer, so only the pointer is dropped.
        ex->totalTimer = nullptr;
    }
    // From here on cancelOnThread() finds no reply and delivers directly, which is how a cancel
    // ends a backoff wait.
    ex->reply = nullptr;

    HttpResponse response;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    response.attempts = ex->attempt;
    {
        std::lock_guard lock(ex->ticket->mutex);
        ex->ticket->statusCode = response.statusCode;
        ex->ticket->headers = response.headers;
    }
    bool cancelled = false;
    {
        std::lock_guard lock(ex->ticket->mutex);
        cancelled = ex->ticket->cancelled;
    }
    const QNetworkReply::NetworkError netError = reply->error();
    const bool is2xx = response.statusCode >= 200 && response.statusCode <= 299;
    km::Error error;
    // The order matters: abort() makes Qt report OperationCanceledError, so the ticket's cancel
    // and then our abortCode are looked at before Qt's own error.
    if (cancelled) {
        error = km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedUrl(*ex));
    } else if (ex->abortCode != 0) {
        error = km::urlErrorWithFailingURL(ex->abortCode, maskedUrl(*ex));
    } else if (response.statusCode > 0 && !is2xx && netError != QNetworkReply::OperationCanceledError
               && (netError == QNetworkReply::NoError || netError > QNetworkReply::UnknownProxyError)) {
        // A status counts only when the connection itself worked. Qt's error codes up to
        // UnknownProxyError are network and proxy failures, while those above it, such as the one
        // for a 404, come from the answer. The body goes into both the error and the response.
        QVariantMap info;
        info.insert(km::Error::kLocalizedDescriptionKey,
                    QStringLiteral("The server answered with status %1.").arg(response.statusCode));
        info.insert(QStringLiteral("body"), ex->data);
        info.insert(QStringLiteral("NSErrorFailingURLStringKey"), maskedUrl(*ex));
        error = km::Error(km::kHTTPStatusErrorDomain, response.statusCode, info);
        response.body = ex->data;
    } else if (netError == QNetworkReply::ContentReSendError) {
        // The connection closed before any answer and the request was not sent again: whether
        // the server acted on it is unknown.
        KM_LOG_INFO(QStringLiteral("[HttpClient send]  %1 %2: the connection closed before an answer; not sent again")
                        .arg(QString::fromLatin1(ex->request.method), maskedUrl(*ex)));
        error = km::urlErrorWithFailingURL(km::URLErrorNetworkConnectionLost, maskedUrl(*ex));
    } else if (netError != QNetworkReply::NoError) {
        error = km::urlErrorWithFailingURL(km::urlErrorCodeForReply(netError, false, ex->sslErrors, false), maskedUrl(*ex));
    } else if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
               length.isValid() && ex->request.method != "HEAD" && response.statusCode != 204 && response.statusCode != 304
               && receivedBytes(*ex) != length.toLongLong()) {
        // Qt at times reports a reply cut short on a closing connection as complete.
        error = km::urlErrorWithFailingURL(km::URLErrorNetworkConnectionLost, maskedUrl(*ex));
    } else {
        // Reached when the bytes counted match Content-Length or no length applies. A HEAD answer,
        // for one, announces a length but carries no body.
        response.body = ex->data;
    }

    int attempts = 3;
    QList<double> backoff;
    double retryAfterCap = 60.0;
    {
        // Copied under the lock so that transientRule, which is the caller's code, runs without
        // it. A policy change made during a request counts from the next attempt that finishes.
        std::lock_guard lock(mutex);
        attempts = maximumAttempts;
        backoff = this->backoff;
        retryAfterCap = maximumRetryAfter;
    }
    // A transientRule replaces isTransient() completely, and it is asked only when there is an
    // error.
    auto transient = [&] {
        if (ex->request.transientRule)
            return ex->request.transientRule(response.statusCode, ex->data, error);
        return isTransient(error);
    };
    if (error && !cancelled && ex->request.retry && ex->attempt < attempts
        && (isIdempotent(ex->request.method) || ex->request.retrySafe) && transient()) {
        // Past the end of the list the last wait repeats: 1, 2, 4 with five attempts gives waits
        // of 1, 2, 4 and 4 s.
        double wait = backoff.isEmpty() ? 0.0 : backoff.value(ex->attempt - 1, backoff.last());
        bool numeric = false;
        const double retryAfter = reply->rawHeader("Retry-After").trimmed().toDouble(&numeric);
        // The header can lengthen the wait but not shorten it. After attempt 1 with the default
        // policy, 10 gives 10 s, 300 is capped to 60 s and 0.5 leaves 1 s. The date form does not
        // parse as a number and is ignored.
        if (numeric && retryAfter > 0)
            wait = std::max(wait, std::min(retryAfter, retryAfterCap));
        KM_LOG_INFO(QStringLiteral("[HttpClient send]  %1 %2: %3 (%4), attempt %5 of %6 in %7 s")
                        .arg(QString::fromLatin1(ex->request.method), maskedUrl(*ex), error.domain(), QString::number(error.code()),
                             QString::number(ex->attempt + 1), QString::number(attempts), QString::number(wait)));
        // The partial temporary file is dropped and the target stays as it was; the next attempt
        // writes from the start.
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
        return;
    }
    if (!error && ex->saveFile) {
        // commit() puts the new file in place of the target, so an earlier file of that name
        // survives up to this point. The response names the path only after it succeeds.
        if (ex->saveFile->commit())
            response.downloadFilePath = ex->request.downloadFilePath;
        else
            error = km::urlErrorWithFailingURL(kURLErrorCannotWriteToFile, maskedUrl(*ex));
        ex->saveFile.reset();
    } else if (!error && !ex->request.downloadFilePath.isEmpty()) {
        // A 2xx without a body still makes the (empty) file.
        QSaveFile empty(ex->request.downloadFilePath);
        if (empty.open(QIODevice::WriteOnly) && empty.commit())
            response.downloadFilePath = ex->request.downloadFilePath;
        else
            error = km::urlErrorWithFailingURL(kURLErrorCannotWriteToFile, maskedUrl(*ex));
    }
    deliver(ex, std::move(response), std::move(error));
}

// With a reply open, abort() leads to finished(), which reads the ticket's cancelled flag, so that
// flag must be set before this is called. Without a reply the exchange is between attempts and is
// delivered here.
void HttpClient::Core::cancelOnThread(const std::shared_ptr<Exchange> &ex)
{
    if (ex->delivered || !ex->started)
        return; // an exchange not yet started sees the flag when it starts
    if (ex->reply) {
        ex->reply->abort();
        return;
    }
    deliver(ex, {}, km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedUrl(*ex)));
}

// The single exit for a started exchange; the delivered flag makes a second call do nothing.
// Callers must hold their own shared_ptr, since live.erase() drops the owning reference halfway
// through.
void HttpClient::Core::deliver(const std::shared_ptr<Exchange> &ex, HttpResponse response, km::Error error)
{
    if (ex->delivered)
        return;
    ex->delivered = true;
    if (ex->backoffTimer) {
        ex->backoffTimer->stop();
        ex->backoffTimer->deleteLater();
        ex->backoffTimer = nullptr;
    }
    if (ex->saveFile) {
        ex->saveFile->cancelWriting();
        ex->saveFile.reset();
    }
    {
        std::lock_guard lock(ex->ticket->mutex);
        // Marked before the callback is queued, so a callback that looks at the ticket finds it
        // finished.
        ex->ticket->finished = true;
        ex->ticket->cancelHook = nullptr;
    }
    // The callback gets this masked error too, while response.body is handed over as received.
    error = masker->maskError(error);
    if (error)
        KM_LOG_INFO(QStringLiteral("[HttpClient send]  %1 %2 failed: %3")
                        .arg(QString::fromLatin1(ex->request.method), maskedUrl(*ex), masker->mask(error.toString())));
    else
        KM_LOG_INFO(QStringLiteral("[HttpClient send]  Response: %1 %2 %3, %4 bytes, attempt %5")
                        .arg(QString::number(response.statusCode), QString::fromLatin1(ex->request.method), maskedUrl(*ex),
                             QString::number(response.body.size()), QString::number(ex->attempt)));
    if (!response.body.isEmpty())
        KM_LOG_TOPIC(km::log::Sync, km::log::InfoMask,
                     QStringLiteral("[HttpClient send]  Response body: %1").arg(masker->mask(response.body)));
    live.erase(ex);
    HttpClient::Callback callback = std::move(ex->callback);
    ex->callback = nullptr;
    if (callback)
        ex->queue.async([callback = std::move(callback), response = std::move(response), error = std::move(error)] {
            callback(response, error);
        });
}

// Must not be called on the network thread, because the blocking call would then wait for itself.
// Calls posted earlier run before the block, as Qt keeps their order.
void HttpClient::Core::shutdown()
{
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    QMetaObject::invokeMethod(context, [this] {
        // Loops over a copy, because aborting ends in deliver(), which erases from live.
        const std::set<std::shared_ptr<Exchange>> running = live;
        for (const auto &ex : running) {
            {
                std::lock_guard lock(ex->ticket->mutex);
                ex->ticket->cancelled = true;
            }
            cancelOnThread(ex);
        }
        // Exchanges that the aborts did not bring to deliver() are reported as cancelled before
        // their replies go away with nam.
        for (const auto &ex : std::set<std::shared_ptr<Exchange>>(live))
            deliver(ex, {}, km::urlErrorWithFailingURL(km::URLErrorCancelled, maskedUrl(*ex)));
        delete nam;
        nam = nullptr;
        delete context;
        context = nullptr;
        QThread::currentThread()->quit();
    }, Qt::BlockingQueuedConnection);
    // A QThread must have ended before it is destroyed, which happens with the Core.
    thread.wait();
}

HttpClient::HttpClient(std::shared_ptr<LogMasker> masker) : d(std::make_shared<Core>())
{
    d->masker = masker ? std::move(masker) : std::make_shared<LogMasker>();
    d->thread.setObjectName(QStringLiteral("HttpClient"));
    d->context = new QObject;
    // Calls posted to an object run on the thread it lives on, so this move is what brings
    // post()'s work to the network thread.
    d->context->moveToThread(&d->thread);
    d->thread.start();
    Core *core = d.get();
    // The manager has to be created on the thread that uses it. Waiting here means that nam is set
    // before a send() can post.
    QMetaObject::invokeMethod(d->context, [core] { core->nam = new QNetworkAccessManager; }, Qt::BlockingQueuedConnection);
}

HttpClient::~HttpClient() { d->shutdown(); }

// Copies the request and returns without waiting for the network; the outcome arrives through the
// queue. Refused addresses take the same way, so the callback handles them like network failures.
Ticket HttpClient::send(const HttpRequest &request, km::SerialQueue &queue, Callback callback)
{
    auto ticket = std::make_shared<TicketState>();
    ticket->requestLine = QString::fromLatin1(request.method) + u' ' + d->masker->mask(request.url);
    auto ex = std::make_shared<Exchange>();
    ex->request = request;
    ex->ticket = ticket;
    ex->queue = queue.weak();
    ex->callback = std::move(callback);

    auto failNow = [&](int code, const QString &why) {
        // No lock is needed, as the ticket has not left this function yet.
        ticket->finished = true;
        const km::Error error = km::urlErrorWithFailingURL(code, d->masker->mask(request.url));
        KM_LOG_INFO(QStringLiteral("[HttpClient send]  %1 %2 refused: %3")
                        .arg(QString::fromLatin1(request.method), d->masker->mask(request.url), why));
        queue.async([cb = std::move(ex->callback), error] {
            if (cb)
                cb(HttpResponse(), error);
        });
        return Ticket(ticket);
    };
    // Strict mode rejects a malformed address instead of repairing it.
    ex->url = QUrl::fromEncoded(request.url, QUrl::StrictMode);
    const QString scheme = ex->url.scheme().toLower();
    if (!ex->url.isValid() || ex->url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return failNow(km::URLErrorBadURL, QStringLiteral("not a valid address"));
    if (!km::isAcceptedWebAddress(ex->url, request.allowLoopbackHttp))
        return failNow(km::URLErrorUnsupportedURL, QStringLiteral("plain http is only for loopback test servers"));

    std::weak_ptr<Core> weakCore = d;
    std::weak_ptr<Exchange> weakEx = ex;
    // The ticket may outlive the client, so the hook looks the Core up weakly. A strong reference
    // to the exchange would form a ring, since the exchange holds the ticket and the ticket holds
    // this hook.
    ticket->cancelHook = [weakCore, weakEx] {
        if (auto core = weakCore.lock())
            core->post([core = core.get(), weakEx] {
                if (auto ex = weakEx.lock())
                    core->cancelOnThread(ex);
            });
    };
    // A plain pointer is enough: the destructor runs shutdown(), and with it the calls still
    // queued, before it gives up its Core.
    Core *core = d.get();
    d->post([core, ex] { core->start(ex); });
    return Ticket(ticket);
}

void HttpClient::setMaximumAttempts(int attempts)
{
    std::lock_guard lock(d->mutex);
    // The first attempt counts too, so 1 means no retries, and 0 or less is raised to it.
    d->maximumAttempts = std::max(1, attempts);
}

void HttpClient::setMaximumRetryAfter(double seconds)
{
    std::lock_guard lock(d->mutex);
    // With 0 the header has no effect, since finished() caps it to 0 and keeps the backoff wait.
    d->maximumRetryAfter = std::max(0.0, seconds);
}

void HttpClient::setRetryBackoff(const QList<double> &seconds)
{
    std::lock_guard lock(d->mutex);
    // An empty list makes retries follow without a wait, unless Retry-After asks for one.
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

// Takes no lock because the masker is set in the constructor and not replaced afterwards.
const std::shared_ptr<LogMasker> &HttpClient::masker() const { return d->masker; }

} // namespace km::web
