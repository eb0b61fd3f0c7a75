#include "foundation/TornelHttpFetcher.h"

#include "foundation/URLErrorMapping.h"
#include "foundation/WebAddressRule.h"

#include "platform/base/Locked.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QAuthenticator>
#include <QSslError>
#include <QThread>

#include <set>
#include <zlib.h>

namespace {

// The one thread on which fetches run and deliver their callbacks.
struct NetworkThread {
    QThread thread;
    QObject *context = nullptr;
};

NetworkThread *networkThread()
{
    static NetworkThread *net = [] {
        auto *n = new NetworkThread; // lives to the end of the process
        n->thread.setObjectName(QStringLiteral("TornelHttpFetcher"));
        n->context = new QObject;
        n->context->moveToThread(&n->thread);
        n->thread.start();
        qAddPostRoutine([] {
            NetworkThread *t = networkThread();
            t->thread.quit();
            t->thread.wait();
        });
        return n;
    }();
    return net;
}

std::mutex g_liveMutex;
std::set<std::shared_ptr<TornelHttpFetcher>> &liveFetchers()
{
    static auto *s = new std::set<std::shared_ptr<TornelHttpFetcher>>;
    return *s;
}

std::mutex g_queryMutex;
std::function<bool()> &disconnectedQuery()
{
    static auto *q = new std::function<bool()>;
    return *q;
}

bool knownDisconnected()
{
    std::function<bool()> query;
    {
        std::lock_guard lock(g_queryMutex);
        query = disconnectedQuery();
    }
    return query && query();
}

// Qt's error texts name the whole address, query included, so the description is our own.
km::Error urlError(int code, const QUrl &url) { return km::urlErrorWithFailingURL(code, km::webAddressForLog(url)); }

int codeFor(QNetworkReply::NetworkError e, bool userCancelled, const QList<QSslError> &sslErrors)
{
    const bool hostOrConnect = e == QNetworkReply::ConnectionRefusedError || e == QNetworkReply::HostNotFoundError;
    return km::urlErrorCodeForReply(e, userCancelled, sslErrors, hostOrConnect && knownDisconnected());
}

int defaultPort(const QUrl &url) { return url.scheme().toLower() == QLatin1String("https") ? 443 : 80; }

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool isRedirectStatus(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Inflates a gzip or zlib body as it arrives, never past a budget of output bytes.
class Inflater {
public:
    Inflater() { m_ok = inflateInit2(&m_z, 15 + 32) == Z_OK; } // gzip or zlib, by the header
    ~Inflater() { inflateEnd(&m_z); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    enum Result { Fine, Damaged, TooLarge };
    // Appends the inflated bytes to out; stops once out would pass budget bytes (0: none).
    Result feed(const QByteArray &in, QByteArray &out, qint64 budget)
    {
        if (!m_ok)
            return Damaged;
        m_fed = m_fed || !in.isEmpty();
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        m_z.avail_in = uInt(in.size());
        char buffer[1 << 14];
        while (m_z.avail_in > 0 && !m_ended) {
            m_z.next_out = reinterpret_cast<Bytef *>(buffer);
            m_z.avail_out = sizeof buffer;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return Damaged;
            out.append(buffer, qsizetype(sizeof buffer - m_z.avail_out));
            if (budget > 0 && out.size() > budget)
                return TooLarge;
            m_ended = rc == Z_STREAM_END;
            if (rc == Z_BUF_ERROR && m_z.avail_out == sizeof buffer)
                break;
        }
        return Fine;
    }
    // True when input came and the stream did not end: a truncated reply.
    bool truncated() const { return m_fed && !m_ended; }

private:
    z_stream m_z{};
    bool m_ok = false;
    bool m_ended = false;
    bool m_fed = false;
};

} // namespace

struct TornelHttpFetcher::Task {
    std::mutex mutex;
    CompleteBlock callback;
    bool userCancelled = false;
    bool finished = false;
    QPointer<QNetworkReply> reply; // network thread only

    // The rest is the network thread's.
    km::URLRequest request; // as the caller made it
    QUrl url;               // of the current hop
    QByteArray method;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int hops = 0;
    bool challengeAnswered = false;
    int abortCode = 0; // why the fetcher itself aborted the reply
    QByteArray data;
    qint64 wireBytes = 0; // of the current hop's body as it came, before inflating
    std::unique_ptr<Inflater> inflater; // of the current hop, when its reply is compressed
    bool encodingChecked = false;
    QList<QSslError> sslErrors;
    QNetworkAccessManager *nam = nullptr;
    std::weak_ptr<TornelHttpFetcher> owner;
};

namespace {

using Task = TornelHttpFetcher::Task;

void sendHop(const std::shared_ptr<Task> &task);

void abortWith(const std::shared_ptr<Task> &task, QNetworkReply *reply, int code)
{
    if (task->abortCode == 0)
        task->abortCode = code;
    reply->abort();
}

void complete(const std::shared_ptr<Task> &task, QNetworkReply *reply, const std::optional<km::URLResponse> &response,
              const std::optional<QByteArray> &data, const km::Error &error)
{
    TornelHttpFetcher::CompleteBlock callback;
    {
        std::lock_guard lock(task->mutex);
        task->finished = true;
        callback = std::move(task->callback);
        task->callback = nullptr;
    }
    std::shared_ptr<TornelHttpFetcher> self = task->owner.lock();
    if (self && response)
        self->recordResponse(*response);
    if (error.domain() == km::kURLErrorDomain && error.code() != km::URLErrorCancelled)
        KM_LOG_INFO(QStringLiteral("[TornelHttpFetcher] %1 failed: %2 (%3)")
                        .arg(km::webAddressForLog(task->url),
                             error.userInfo().value(km::Error::kLocalizedDescriptionKey).toString())
                        .arg(error.code()));
    reply->deleteLater();
    task->nam->deleteLater();
    task->nam = nullptr;
    task->data.clear();
    if (callback)
        callback(data, error);
    if (self) {
        // Leave the live list on the main queue; the last reference may go there.
        km::MainQueue::async([self]() mutable {
            {
                std::lock_guard lock(g_liveMutex);
                liveFetchers().erase(self);
            }
            self.reset();
        });
    }
}

// Follows a redirect answer with the next hop; false when it is refused (the fetch is then done).
bool followRedirect(const std::shared_ptr<Task> &task, QNetworkReply *reply, const km::URLResponse &response)
{
    const QByteArray location = reply->rawHeader("Location");
    const QUrl target = reply->url().resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    int code = 0;
    if (location.isEmpty() || !target.isValid())
        code = km::URLErrorBadServerResponse;
    else if (task->hops >= task->request.maximumRedirects)
        code = km::URLErrorHTTPTooManyRedirects;
    else if (!km::isAcceptedWebAddress(target, task->request.allowLoopbackHttp)
             || (task->url.scheme().toLower() == QLatin1String("https") && target.scheme().toLower() != QLatin1String("https")))
        code = km::URLErrorUnsupportedURL;
    if (code != 0) {
        complete(task, reply, response, std::nullopt, urlError(code, code == km::URLErrorUnsupportedURL ? target : task->url));
        return false;
    }
    ++task->hops;
    if (!sameOrigin(target, task->request.url)) {
        task->headers.removeIf([](const QPair<QByteArray, QByteArray> &h) {
            const QByteArray name = h.first.toLower();
            return name == "authorization" || name == "cookie" || name == "proxy-authorization";
        });
    }
    if (response.statusCode == 303 || ((response.statusCode == 301 || response.statusCode == 302) && task->method == "POST")) {
        task->method = "GET";
        task->body.clear();
    }
    task->url = target;
    task->data.clear();
    task->wireBytes = 0;
    task->inflater.reset();
    task->encodingChecked = false;
    task->sslErrors.clear();
    reply->deleteLater();
    sendHop(task);
    return true;
}

// Takes what the reply has, inflated when it is compressed, and aborts past the limit.
void readBody(const std::shared_ptr<Task> &task, QNetworkReply *reply, bool atEnd = false)
{
    if (task->abortCode != 0)
        return;
    if (!task->encodingChecked) {
        task->encodingChecked = true;
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
            task->inflater = std::make_unique<Inflater>();
        else if (!encoding.isEmpty() && encoding != "identity") {
            abortWith(task, reply, km::URLErrorBadServerResponse);
            return;
        }
    }
    const QByteArray bytes = reply->readAll();
    task->wireBytes += bytes.size();
    const qint64 limit = task->request.maximumBodyBytes;
    if (task->inflater) {
        switch (task->inflater->feed(bytes, task->data, limit)) {
        case Inflater::Damaged:
            abortWith(task, reply, km::URLErrorBadServerResponse);
            return;
        case Inflater::TooLarge:
            abortWith(task, reply, km::URLErrorDataLengthExceedsMaximum);
            return;
        case Inflater::Fine:
            break;
        }
        if (atEnd && task->inflater->truncated() && reply->error() == QNetworkReply::NoError) {
            task->abortCode = km::URLErrorBadServerResponse; // truncated stream
            return;
        }
    } else {
        task->data += bytes;
    }
    if (limit > 0 && task->data.size() > limit)
        abortWith(task, reply, km::URLErrorDataLengthExceedsMaximum);
}

void hopFinished(const std::shared_ptr<Task> &task, QNetworkReply *reply)
{
    if (reply->isOpen())
        readBody(task, reply, true);
    km::URLResponse response;
    response.url = reply->url();
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    response.mimeType = reply->header(QNetworkRequest::ContentTypeHeader).toString().section(u';', 0, 0).trimmed();
    const QNetworkReply::NetworkError netError = reply->error();
    bool userCancelled = false;
    {
        std::lock_guard lock(task->mutex);
        userCancelled = task->userCancelled;
    }
    const bool answered = response.statusCode > 0;
    const std::optional<km::URLResponse> kept = answered || netError == QNetworkReply::NoError ? std::optional(response) : std::nullopt;

    if (task->abortCode != 0 && !userCancelled) {
        task->data.clear();
        complete(task, reply, kept, std::nullopt, urlError(task->abortCode, task->url));
        return;
    }
    if (netError == QNetworkReply::NoError && isRedirectStatus(response.statusCode)) {
        followRedirect(task, reply, response);
        return;
    }
    std::optional<QByteArray> data;
    km::Error error;
    if (answered && (response.statusCode < 200 || response.statusCode > 299) && netError != QNetworkReply::AuthenticationRequiredError
        && (netError == QNetworkReply::NoError || netError >= QNetworkReply::ContentAccessDenied)) {
        QVariantMap info;
        info.insert(km::Error::kLocalizedDescriptionKey, QStringLiteral("The server answered with status %1.").arg(response.statusCode));
        info.insert(QStringLiteral("body"), task->data);
        error = km::Error(km::kHTTPStatusErrorDomain, response.statusCode, info);
    } else if (netError != QNetworkReply::NoError) {
        error = urlError(codeFor(netError, userCancelled, task->sslErrors), task->url);
    } else if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
               length.isValid() && task->method != "HEAD" && response.statusCode != 204 && response.statusCode != 304 &&
               task->wireBytes != length.toLongLong()) {
        // Qt at times reports a reply cut short on a closing connection as complete.
        error = urlError(km::URLErrorNetworkConnectionLost, task->url);
    } else {
        data = task->data;
    }
    complete(task, reply, kept, data, error);
}

void sendHop(const std::shared_ptr<Task> &task)
{
    const km::URLRequest &req = task->request;
    QNetworkRequest r(task->url);
    for (const auto &h : task->headers)
        r.setRawHeader(h.first, h.second);
    r.setTransferTimeout(req.timeoutInterval > 0 ? int(req.timeoutInterval * 1000) : 0);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Compressed replies are inflated here, piece by piece under the body limit: Qt would inflate
    // whatever arrives before handing it over.
    if (!r.hasRawHeader("Accept-Encoding"))
        r.setRawHeader("Accept-Encoding", "gzip, deflate");
    if (req.ignoreLocalCacheData) {
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    QNetworkReply *reply = task->body.isEmpty() && task->method == "GET" ? task->nam->get(r)
                                                                         : task->nam->sendCustomRequest(r, task->method, task->body);
    task->reply = reply;
    const qint64 limit = req.maximumBodyBytes;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [task, reply, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (limit > 0 && length.isValid() && length.toLongLong() > limit)
            abortWith(task, reply, km::URLErrorDataLengthExceedsMaximum);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [task, reply] { readBody(task, reply); });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [task](const QList<QSslError> &errors) { task->sslErrors += errors; });
    QObject::connect(reply, &QNetworkReply::finished, task->nam, [task, reply] { hopFinished(task, reply); });
    bool cancelNow = false;
    {
        std::lock_guard lock(task->mutex);
        cancelNow = task->userCancelled;
    }
    if (cancelNow)
        reply->abort();
}

void answerChallenge(const std::shared_ptr<Task> &task, QNetworkReply *reply, QAuthenticator *authenticator)
{
    // Left unanswered, the request fails with AuthenticationRequiredError.
    if (task->challengeAnswered || !task->request.credentialProvider)
        return;
    const QUrl url = reply->url().adjusted(QUrl::RemoveUserInfo);
    if (!sameOrigin(url, task->request.url) || !km::isAcceptedWebAddress(url, task->request.allowLoopbackHttp))
        return;
    task->challengeAnswered = true;
    const km::URLAuthenticationChallenge challenge{url.scheme().toLower(), url.host(), url.port(defaultPort(url)),
                                                   authenticator->realm()};
    if (const std::optional<km::URLCredential> credential = task->request.credentialProvider(challenge)) {
        authenticator->setUser(credential->user);
        authenticator->setPassword(credential->password);
    }
}

} // namespace

std::shared_ptr<TornelHttpFetcher> TornelHttpFetcher::create(const km::URLRequest &request)
{
    return std::make_shared<TornelHttpFetcher>(request);
}

std::shared_ptr<TornelHttpFetcher> TornelHttpFetcher::fetchWithRequestCompleteBlock(const km::URLRequest &request,
                                                                                    CompleteBlock completeBlock)
{
    auto fetcher = create(request);
    {
        std::lock_guard lock(g_liveMutex);
        liveFetchers().insert(fetcher);
    }
    if (!fetcher->beginFetchWithCompletionBlock(std::move(completeBlock))) {
        std::lock_guard lock(g_liveMutex);
        liveFetchers().erase(fetcher);
    }
    return fetcher;
}

int TornelHttpFetcher::liveFetcherCount()
{
    std::lock_guard lock(g_liveMutex);
    return int(liveFetchers().size());
}

TornelHttpFetcher::TornelHttpFetcher(const km::URLRequest &request) : m_request(request) {}

TornelHttpFetcher::~TornelHttpFetcher()
{
    std::shared_ptr<Task> task = m_task;
    if (!task)
        return;
    {
        std::lock_guard lock(task->mutex);
        task->callback = nullptr;
        if (task->finished)
            return;
        task->userCancelled = true;
    }
    QMetaObject::invokeMethod(networkThread()->context, [task] {
        if (task->reply)
            task->reply->abort();
    }, Qt::QueuedConnection);
}

void TornelHttpFetcher::setNetworkDisconnectedQuery(std::function<bool()> query)
{
    std::lock_guard lock(g_queryMutex);
    disconnectedQuery() = std::move(query);
}

void TornelHttpFetcher::recordResponse(const km::URLResponse &response) { km::lockedAssign(m_mutex, m_response, response); }

bool TornelHttpFetcher::beginFetchWithCompletionBlock(CompleteBlock completeBlock)
{
    km::URLRequest req;
    auto task = std::make_shared<Task>();
    {
        std::lock_guard lock(m_mutex);
        if (m_task || !m_request.url.isValid() || m_request.url.isEmpty())
            return false;
        req = m_request;
        task->callback = std::move(completeBlock);
        m_task = task;
    }
    std::weak_ptr<TornelHttpFetcher> weakSelf = weak_from_this();
    QMetaObject::invokeMethod(networkThread()->context, [task, weakSelf, req] {
        {
            std::lock_guard lock(task->mutex);
            if (task->userCancelled && !task->callback)
                return; // released before it started
        }
        task->request = req;
        task->url = req.url;
        task->method = req.httpMethod;
        task->body = req.httpBody;
        task->headers = req.headers;
        task->owner = weakSelf;
        task->nam = new QNetworkAccessManager; // one session per fetch, on this thread
        QObject::connect(task->nam, &QNetworkAccessManager::authenticationRequired, task->nam,
                         [task](QNetworkReply *reply, QAuthenticator *authenticator) { answerChallenge(task, reply, authenticator); });
        sendHop(task);
    }, Qt::QueuedConnection);
    return true;
}

void TornelHttpFetcher::stopFetching()
{
    std::shared_ptr<Task> task;
    {
        std::lock_guard lock(m_mutex);
        task = m_task;
    }
    if (!task)
        return;
    {
        std::lock_guard lock(task->mutex);
        if (task->finished)
            return;
        task->userCancelled = true;
    }
    QMetaObject::invokeMethod(networkThread()->context, [task] {
        if (task->reply)
            task->reply->abort();
    }, Qt::QueuedConnection);
}

km::URLRequest TornelHttpFetcher::request() const { return km::lockedCopy(m_mutex, m_request); }

void TornelHttpFetcher::setRequest(const km::URLRequest &request) { km::lockedAssign(m_mutex, m_request, request); }

std::optional<km::URLResponse> TornelHttpFetcher::response() const { return km::lockedCopy(m_mutex, m_response); }

QVariant TornelHttpFetcher::userData() const { return km::lockedCopy(m_mutex, m_userData); }

void TornelHttpFetcher::setUserData(const QVariant &v) { km::lockedAssign(m_mutex, m_userData, v); }

QVariant TornelHttpFetcher::objectPosted() const { return km::lockedCopy(m_mutex, m_objectPosted); }

void TornelHttpFetcher::setObjectPosted(const QVariant &v) { km::lockedAssign(m_mutex, m_objectPosted, v); }

bool TornelHttpFetcher::automaticRetry() const { return km::lockedCopy(m_mutex, m_automaticRetry); }

void TornelHttpFetcher::setAutomaticRetry(bool on) { km::lockedAssign(m_mutex, m_automaticRetry, on); }
