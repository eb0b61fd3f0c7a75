#include "sync/google/GoogleApiService.h"

#include "sync/google/GoogleErrors.h"
#include "sync/web/JsonReply.h"
#include "sync/web/MultipartMixed.h"

#include "platform/web/URLErrorMapping.h"
#include "platform/base/Log.h"
#include "platform/base/SerialQueue.h"

#include <mutex>

namespace km::google {

namespace {

std::mutex g_rootMutex;
std::function<QByteArray()> &rootHook()
{
    static auto *h = new std::function<QByteArray()>;
    return *h;
}

bool transientReply(int status, const QByteArray &body, const km::Error &error)
{
    if (error.domain() == km::kURLErrorDomain)
        return error.code() == km::URLErrorCannotConnectToHost || error.code() == km::URLErrorNetworkConnectionLost;
    return isTransientGoogleReply(status, body);
}

QString contentIdFor(int index) { return QStringLiteral("gbq-%1").arg(index); }

} // namespace

struct GoogleApiService::Call : std::enable_shared_from_this<GoogleApiService::Call> {
    std::shared_ptr<km::web::HttpClient> client;
    std::shared_ptr<km::oauth::OAuth2Auth> auth;
    km::SerialQueue *queue = nullptr;
    Completion completion;
    km::web::HttpRequest request; // before signing
    bool isBatch = false;
    QList<GoogleQuery> queries;
    std::shared_ptr<km::web::TicketState> ticket = std::make_shared<km::web::TicketState>();
    QString pathForLog;

    std::mutex mutex; // guards inner and cancelled
    km::web::Ticket inner;
    bool cancelled = false;

    // The queue's.
    bool resent = false;
    bool done = false;
    int attempts = 0;

    void authorizeAndSend();
    void onReply(const km::web::HttpResponse &response, const km::Error &error);
    void complete(const GoogleResult &result, const km::Error &error, const km::web::HttpResponse &response = {});
    GoogleResult parseBatch(const km::web::HttpResponse &response, km::Error &error, bool &allUnauthorized) const;
    bool isCancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }
};

void GoogleApiService::Call::authorizeAndSend()
{
    if (!auth) {
        complete({}, km::Error::make(km::oauth::kOAuth2TokenErrorDomain, 401, QStringLiteral("No authorization")));
        return;
    }
    std::shared_ptr<Call> self = shared_from_this();
    auth->authorizeRequest(request, *queue, [self](const km::web::HttpRequest &signedRequest, const km::Error &error) {
        if (self->done)
            return;
        if (self->isCancelled()) {
            self->complete({}, km::urlErrorWithFailingURL(km::URLErrorCancelled, self->pathForLog));
            return;
        }
        if (error) {
            self->complete({}, self->client->masker()->maskError(error));
            return;
        }
        std::lock_guard lock(self->mutex);
        self->inner = self->client->send(signedRequest, *self->queue,
                                         [self](const km::web::HttpResponse &r, const km::Error &e) { self->onReply(r, e); });
    });
}

void GoogleApiService::Call::onReply(const km::web::HttpResponse &response, const km::Error &error)
{
    if (done)
        return;
    attempts += std::max(1, response.attempts);
    {
        std::lock_guard lock(ticket->mutex);
        ticket->statusCode = response.statusCode;
        ticket->headers = response.headers;
        ticket->attempts = attempts;
        ticket->bytesReceived = response.body.size();
    }
    if (isCancelled() || error.is(km::kURLErrorDomain, km::URLErrorCancelled)) {
        complete({}, km::urlErrorWithFailingURL(km::URLErrorCancelled, pathForLog), response);
        return;
    }
    km::Error parsedError;
    bool allUnauthorized = false;
    GoogleResult result;
    if (error.domain() == km::kHTTPStatusErrorDomain) {
        km::web::HttpResponse failed = response;
        failed.body = error.userInfo().value(QStringLiteral("body")).toByteArray();
        parsedError = googleErrorForStatus(int(error.code()), failed.body);
        allUnauthorized = error.code() == 401;
    } else if (error) {
        parsedError = error;
    } else {
        result = isBatch ? parseBatch(response, parsedError, allUnauthorized) : resultFromReply(response, parsedError);
    }
    if (allUnauthorized && !resent && auth) {
        // The token was believed valid: renew it once and send once more.
        resent = true;
        KM_LOG_INFO(QStringLiteral("[GoogleApiService execute]  %1 was refused as unauthorised; refreshing the token once").arg(pathForLog));
        std::shared_ptr<Call> self = shared_from_this();
        auth->refresh(*queue, [self](const km::Error &refreshError) {
            if (self->done)
                return;
            if (self->isCancelled()) {
                self->complete({}, km::urlErrorWithFailingURL(km::URLErrorCancelled, self->pathForLog));
                return;
            }
            if (refreshError) {
                self->complete({}, self->client->masker()->maskError(refreshError));
                return;
            }
            self->authorizeAndSend();
        });
        return;
    }
    complete(result, parsedError, response);
}

GoogleResult GoogleApiService::resultFromReply(const km::web::HttpResponse &response, km::Error &error)
{
    GoogleResult result;
    if (response.statusCode == 204 || response.body.trimmed().isEmpty())
        return result;
    const std::optional<km::web::JsonReply> reply = km::web::JsonReply::read(response.body, response.header("Content-Type"), &error);
    if (!reply)
        return result;
    if (!reply->isObject()) {
        error = km::Error::make(km::kURLErrorDomain, km::URLErrorBadServerResponse, QStringLiteral("The reply is not a JSON object."));
        return result;
    }
    result.object = reply->object();
    const QJsonValue items = reply->value(QStringLiteral("items"));
    if (items.isArray() || reply->value(QStringLiteral("kind")).toString().endsWith(QLatin1String("List"))
        || reply->contains(QStringLiteral("nextPageToken"))) {
        result.kind = GoogleResult::ListPage;
        result.items = items.toArray();
        result.nextPageToken = reply->value(QStringLiteral("nextPageToken")).toString();
    } else {
        result.kind = GoogleResult::Resource;
    }
    return result;
}

GoogleResult GoogleApiService::Call::parseBatch(const km::web::HttpResponse &response, km::Error &error, bool &allUnauthorized) const
{
    GoogleResult result;
    result.kind = GoogleResult::Batch;
    const std::optional<km::web::BatchReply> reply = km::web::MultipartMixed::parse(response.body, response.header("Content-Type"), &error);
    if (!reply)
        return result;
    QMap<QString, km::web::BatchPartResponse> parts;
    for (const km::web::BatchPartResponse &p : reply->parts)
        parts.insert(p.contentId, p);
    int unauthorized = 0;
    for (int i = 0; i < queries.size(); ++i) {
        const QString callerId = queries[i].requestID().isEmpty() ? contentIdFor(i) : queries[i].requestID();
        const auto it = parts.constFind(contentIdFor(i));
        if (it == parts.constEnd()) {
            result.batch.failures.insert(callerId, {km::URLErrorBadServerResponse, QStringLiteral("The batch reply has no part for this request."), {}});
            continue;
        }
        const km::web::BatchPartResponse &part = it.value();
        if (part.isSuccess()) {
            if (part.status == 204 || part.body.trimmed().isEmpty()) {
                result.batch.successes.insert(callerId, {});
                continue;
            }
            km::Error partError;
            const auto json = km::web::JsonReply::read(part.body, {}, &partError);
            if (!json || !json->isObject()) {
                result.batch.failures.insert(callerId, {km::URLErrorBadServerResponse, QStringLiteral("The batch part is not a JSON object."), {}});
                continue;
            }
            result.batch.successes.insert(callerId, json->object());
        } else {
            unauthorized += part.status == 401;
            result.batch.failures.insert(callerId, googleErrorFromReply(part.status, part.body));
        }
    }
    allUnauthorized = !queries.isEmpty() && unauthorized == queries.size();
    return result;
}

void GoogleApiService::Call::complete(const GoogleResult &result, const km::Error &error, const km::web::HttpResponse &response)
{
    if (done)
        return;
    done = true;
    const QString log = QStringLiteral("%1 %2 -> %3, %4 attempt(s), %5 bytes")
                            .arg(QString::fromLatin1(request.method), pathForLog, QString::number(response.statusCode),
                                 QString::number(attempts), QString::number(response.body.size()));
    {
        std::lock_guard lock(ticket->mutex);
        ticket->finished = true;
        ticket->cancelHook = nullptr;
        ticket->requestLine = log;
    }
    {
        std::lock_guard lock(mutex);
        inner = {};
    }
    Completion c = std::move(completion);
    completion = nullptr;
    if (c)
        c(km::web::Ticket(ticket), result, error);
}

const QByteArray GoogleApiService::kDefaultAPIRoot = ALMANDER_GOOGLE_API_ROOT;

QByteArray GoogleApiService::apiRoot()
{
    std::function<QByteArray()> h;
    {
        std::lock_guard lock(g_rootMutex);
        h = rootHook();
    }
    QByteArray root = h ? h() : kDefaultAPIRoot;
    while (root.endsWith('/'))
        root.chop(1);
    return root;
}

void GoogleApiService::setAPIRootHook(std::function<QByteArray()> hook)
{
    std::lock_guard lock(g_rootMutex);
    rootHook() = std::move(hook);
}

GoogleApiService::GoogleApiService(Api api, std::shared_ptr<km::web::HttpClient> client, std::shared_ptr<km::oauth::OAuth2Auth> authorizer)
    : m_api(api), m_client(std::move(client)), m_authorizer(std::move(authorizer))
{
    if (m_authorizer)
        m_authorizer->setHttpClient(m_client);
}

QByteArray GoogleApiService::servicePath() const { return m_api == Api::CalendarV3 ? "/calendar/v3" : "/tasks/v1"; }

QByteArray GoogleApiService::batchPath() const { return m_api == Api::CalendarV3 ? "/batch/calendar/v3" : "/batch/tasks/v1"; }

km::web::Ticket GoogleApiService::execute(const GoogleQuery &query, km::SerialQueue &queue, Completion completion)
{
    auto call = std::make_shared<Call>();
    call->queue = &queue;
    call->completion = std::move(completion);
    const QByteArray pathAndQuery = query.pathAndQuery(servicePath());
    call->request.method = query.httpMethod();
    call->request.url = apiRoot() + pathAndQuery;
    call->request.header("Accept", "application/json");
    if (query.body()) {
        call->request.header("Content-Type", "application/json");
        call->request.body = query.bodyBytes();
    }
    call->request.retry = m_retry && query.httpMethod() == "GET";
    call->pathForLog = m_client->masker()->mask(pathAndQuery);
    if (pathAndQuery.isEmpty()) {
        call->pathForLog = query.methodName();
        auto c = call;
        queue.async([c] { c->complete({}, km::Error::make(km::kURLErrorDomain, km::URLErrorBadURL, QStringLiteral("A path parameter is missing."))); });
        return km::web::Ticket(call->ticket);
    }
    return start(call);
}

km::web::Ticket GoogleApiService::execute(const GoogleBatchQuery &batch, km::SerialQueue &queue, Completion completion)
{
    auto call = std::make_shared<Call>();
    call->queue = &queue;
    call->completion = std::move(completion);
    call->isBatch = true;
    call->queries = batch.queries();
    call->pathForLog = QString::fromLatin1(batchPath());
    call->request.method = "POST";
    if (batch.queries().isEmpty() || batch.queries().size() > GoogleBatchQuery::kMaximumQueries) {
        const bool empty = batch.queries().isEmpty();
        const km::Error error = km::Error::make(kGoogleApiServiceErrorDomain, empty ? GoogleBatchEmpty : GoogleBatchTooLarge,
                                                empty ? QStringLiteral("The batch is empty.")
                                                      : QStringLiteral("A batch holds at most %1 requests.").arg(GoogleBatchQuery::kMaximumQueries));
        auto c = call;
        queue.async([c, error] { c->complete({}, error); });
        return km::web::Ticket(call->ticket);
    }
    QList<km::web::BatchPartRequest> parts;
    for (int i = 0; i < batch.queries().size(); ++i) {
        const GoogleQuery &q = batch.queries()[i];
        km::web::BatchPartRequest part;
        part.contentId = contentIdFor(i); // caller ids are object URIs: they never reach a header
        part.method = q.httpMethod();
        part.pathAndQuery = q.pathAndQuery(servicePath());
        if (q.body()) {
            part.headers = {{"Content-Type", "application/json"}};
            part.body = q.bodyBytes();
        }
        parts << part;
    }
    const QByteArray boundary = km::web::MultipartMixed::makeBoundary();
    call->request.url = apiRoot() + batchPath();
    call->request.header("Content-Type", km::web::MultipartMixed::contentType(boundary));
    call->request.body = km::web::MultipartMixed::write(parts, boundary);
    call->request.retry = m_retry;
    call->request.retrySafe = !batch.hasUnrepeatableInsert();
    return start(call);
}

km::web::Ticket GoogleApiService::start(std::shared_ptr<Call> call)
{
    call->client = m_client;
    call->auth = m_authorizer;
    call->request.totalTimeout = m_totalTimeout;
    call->request.idleTimeout = m_idleTimeout;
    call->request.transientRule = transientReply;
    call->ticket->requestLine = QString::fromLatin1(call->request.method) + u' ' + call->pathForLog;
    std::weak_ptr<Call> weak = call;
    call->ticket->cancelHook = [weak] {
        auto call = weak.lock();
        if (!call)
            return;
        km::web::Ticket inner;
        {
            std::lock_guard lock(call->mutex);
            call->cancelled = true;
            inner = call->inner;
        }
        if (inner.isValid() && !inner.isFinished()) {
            inner.cancel(); // its callback completes the call with -999
            return;
        }
        call->queue->async([call] { call->complete({}, km::urlErrorWithFailingURL(km::URLErrorCancelled, call->pathForLog)); });
    };
    // Authorising may refresh first: it starts from the caller's queue and never blocks it. The
    // call may be done and gone once it is handed over, so the ticket is taken first.
    km::web::Ticket ticket(call->ticket);
    km::SerialQueue *queue = call->queue;
    queue->async([call = std::move(call)] { call->authorizeAndSend(); });
    return ticket;
}

} // namespace km::google
