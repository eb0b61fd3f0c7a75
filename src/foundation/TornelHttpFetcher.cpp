#include "foundation/TornelHttpFetcher.h"

#include "platform/web/HttpClient.h"

#include "platform/base/Locked.h"
#include "platform/base/MainQueue.h"
#include "platform/base/SerialQueue.h"

#include <QCoreApplication>

#include <set>

namespace {

// The downloads' client and the queue their callbacks run on; both end with the application.
struct Downloads {
    std::mutex mutex;
    std::unique_ptr<km::SerialQueue> queue;
    std::unique_ptr<km::web::HttpClient> client;
};

Downloads &downloads()
{
    static Downloads *d = [] {
        auto *n = new Downloads; // lives to the end of the process
        n->queue = std::make_unique<km::SerialQueue>(QStringLiteral("TornelHttpFetcher"));
        auto masker = std::make_shared<km::web::LogMasker>();
        // A download's address is a user's or an outside service's: its path and query may hold
        // a key or a place.
        masker->setHidesAddressDetails(true);
        n->client = std::make_unique<km::web::HttpClient>(
            masker, km::web::HttpClient::Options{QStringLiteral("HttpClient fetch"), false});
        qAddPostRoutine([] {
            Downloads &t = downloads();
            std::unique_ptr<km::SerialQueue> queue;
            std::unique_ptr<km::web::HttpClient> client;
            {
                std::lock_guard lock(t.mutex);
                queue = std::move(t.queue);
                client = std::move(t.client);
            }
            // The queue first: the client's last cancellations then go nowhere.
            queue.reset();
            client.reset();
        });
        return n;
    }();
    return *d;
}

std::mutex g_liveMutex;
std::set<std::shared_ptr<TornelHttpFetcher>> &liveFetchers()
{
    static auto *s = new std::set<std::shared_ptr<TornelHttpFetcher>>;
    return *s;
}

km::web::HttpRequest httpRequest(const km::URLRequest &req)
{
    km::web::HttpRequest r;
    r.method = req.httpMethod;
    r.url = req.url.toEncoded();
    r.headers = req.headers;
    r.body = req.httpBody;
    r.maximumBodyBytes = req.maximumBodyBytes;
    r.idleTimeout = req.timeoutInterval;
    r.totalTimeout = req.totalTimeoutInterval;
    r.allowLoopbackHttp = req.allowLoopbackHttp;
    r.acceptsPlainHttpAddress = true;
    r.followsRedirects = true;
    r.maximumRedirects = req.maximumRedirects;
    r.acceptCompressed = true;
    r.answersLoginChallenges = true;
    r.credentialProvider = req.credentialProvider;
    r.ownSession = true;
    return r;
}

} // namespace

struct TornelHttpFetcher::Task {
    std::mutex mutex;
    CompleteBlock callback;
    km::web::Ticket ticket;
    bool finished = false;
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
    km::web::Ticket ticket;
    {
        std::lock_guard lock(task->mutex);
        task->callback = nullptr;
        ticket = task->ticket;
    }
    ticket.cancel();
}

void TornelHttpFetcher::setNetworkDisconnectedQuery(std::function<bool()> query)
{
    Downloads &d = downloads();
    std::lock_guard lock(d.mutex);
    if (d.client)
        d.client->setNetworkDisconnectedQuery(std::move(query));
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
    auto answered = [task, weakSelf](const km::web::HttpResponse &response, const km::Error &error) {
        CompleteBlock callback;
        {
            std::lock_guard lock(task->mutex);
            task->finished = true;
            callback = std::move(task->callback);
            task->callback = nullptr;
        }
        std::shared_ptr<TornelHttpFetcher> self = weakSelf.lock();
        if (self && (response.statusCode > 0 || !error)) {
            km::URLResponse kept{response.url, response.statusCode, response.headers,
                                 QString::fromLatin1(response.header("Content-Type")).section(u';', 0, 0).trimmed()};
            km::lockedAssign(self->m_mutex, self->m_response, std::move(kept));
        }
        if (callback)
            callback(error ? std::nullopt : std::optional(response.body), error);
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
    };
    Downloads &d = downloads();
    std::lock_guard lock(d.mutex);
    if (!d.client)
        return false; // the application has ended
    const km::web::Ticket ticket = d.client->send(httpRequest(req), *d.queue, std::move(answered));
    std::lock_guard taskLock(task->mutex);
    task->ticket = ticket;
    return true;
}

void TornelHttpFetcher::stopFetching()
{
    std::shared_ptr<Task> task = km::lockedCopy(m_mutex, m_task);
    if (!task)
        return;
    km::web::Ticket ticket;
    {
        std::lock_guard lock(task->mutex);
        if (task->finished)
            return;
        ticket = task->ticket;
    }
    ticket.cancel();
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
