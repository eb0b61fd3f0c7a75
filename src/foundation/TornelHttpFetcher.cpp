#include "foundation/TornelHttpFetcher.h"

#include "platform/base/Locked.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <set>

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

km::Error urlError(int code, const QString &description, const QUrl &url)
{
    QVariantMap info;
    info.insert(km::Error::kLocalizedDescriptionKey, description);
    info.insert(QStringLiteral("NSErrorFailingURLStringKey"), url.toString(QUrl::RemoveUserInfo));
    return km::Error(km::kURLErrorDomain, code, info);
}

int codeFor(QNetworkReply::NetworkError e, bool userCancelled)
{
    switch (e) {
    case QNetworkReply::OperationCanceledError:
        return userCancelled ? km::URLErrorCancelled : km::URLErrorTimedOut; // time-outs abort the reply
    case QNetworkReply::TimeoutError:
        return km::URLErrorTimedOut;
    case QNetworkReply::ConnectionRefusedError:
        return km::URLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return km::URLErrorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return km::URLErrorCannotFindHost;
    case QNetworkReply::SslHandshakeFailedError:
        return km::URLErrorSecureConnectionFailed;
    case QNetworkReply::ProtocolUnknownError:
        return km::URLErrorUnsupportedURL;
    case QNetworkReply::ProtocolFailure:
        return km::URLErrorBadServerResponse;
    default:
        return km::URLErrorUnknown;
    }
}

} // namespace

struct TornelHttpFetcher::Task {
    std::mutex mutex;
    CompleteBlock callback;
    bool userCancelled = false;
    bool finished = false;
    QPointer<QNetworkReply> reply; // network thread only
};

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
        auto *nam = new QNetworkAccessManager; // one session per fetch, on this thread
        QNetworkRequest r(req.url);
        for (const auto &h : req.headers)
            r.setRawHeader(h.first, h.second);
        r.setTransferTimeout(req.timeoutInterval > 0 ? int(req.timeoutInterval * 1000) : 0);
        if (req.ignoreLocalCacheData) {
            r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        }
        QNetworkReply *reply = req.httpBody.isEmpty() && req.httpMethod == "GET"
                                   ? nam->get(r)
                                   : nam->sendCustomRequest(r, req.httpMethod, req.httpBody);
        task->reply = reply;
        bool cancelNow = false;
        {
            std::lock_guard lock(task->mutex);
            cancelNow = task->userCancelled;
        }
        QObject::connect(reply, &QNetworkReply::finished, nam, [task, weakSelf, reply, nam, url = req.url] {
            km::URLResponse response;
            response.url = reply->url();
            response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            response.headers = reply->rawHeaderPairs();
            response.mimeType = reply->header(QNetworkRequest::ContentTypeHeader).toString().section(u';', 0, 0).trimmed();
            const QByteArray body = reply->readAll();
            const QNetworkReply::NetworkError netError = reply->error();

            CompleteBlock callback;
            bool userCancelled = false;
            {
                std::lock_guard lock(task->mutex);
                task->finished = true;
                callback = std::move(task->callback);
                task->callback = nullptr;
                userCancelled = task->userCancelled;
            }
            std::shared_ptr<TornelHttpFetcher> self = weakSelf.lock();
            const bool answered = response.statusCode > 0;
            if (self && (answered || netError == QNetworkReply::NoError)) {
                std::lock_guard lock(self->m_mutex);
                self->m_response = response;
            }
            std::optional<QByteArray> data;
            km::Error error;
            if (answered && (response.statusCode < 200 || response.statusCode > 299)
                && (netError == QNetworkReply::NoError || netError >= QNetworkReply::ContentAccessDenied)) {
                QVariantMap info;
                info.insert(km::Error::kLocalizedDescriptionKey,
                            QStringLiteral("The server answered with status %1.").arg(response.statusCode));
                info.insert(QStringLiteral("body"), body);
                error = km::Error(km::kHTTPStatusErrorDomain, response.statusCode, info);
            } else if (netError != QNetworkReply::NoError) {
                error = urlError(codeFor(netError, userCancelled), reply->errorString(), url);
            } else {
                data = body;
            }
            reply->deleteLater();
            nam->deleteLater();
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
        });
        if (cancelNow)
            reply->abort();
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
