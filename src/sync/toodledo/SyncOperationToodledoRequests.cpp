// The Toodledo request layer: addresses, form bodies with the access token in front, one send
// with the service's 401 error objects handed on as replies, error replies and the sign-in request.
#include "sync/toodledo/SyncOperationToodledo.h"

#include "platform/web/URLErrorMapping.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/SerialQueue.h"
#include "sync/SyncErrorDomains.h"
#include "sync/oauth/OAuth2Auth.h"
#include "platform/web/HttpClient.h"
#include "platform/web/PercentEncoding.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

#ifndef ALMANDER_TOODLEDO_API_HOST
// The value is a bare host name, because apiBase puts the scheme in front and the /3 version path
// behind it. A build that defines the macro itself replaces this default.
#define ALMANDER_TOODLEDO_API_HOST "api.toodledo.com"
#endif

using km::oauth::OAuth2Auth;

namespace {

// Guards g_baseForTesting and g_client, which any thread may read while sending. The mutex is not
// recursive, so apiBase and sharedHttpClient must not be called by code that already holds it.
std::mutex g_configLock;
QString g_baseForTesting;
std::shared_ptr<km::web::HttpClient> g_client;

// Where the client and the authorisation answer: a queue that outlives every operation, from
// which a reply hops to the operation's own sync queue while the operation still exists.
km::SerialQueue &replyQueue()
{
    // The queue is allocated once, on first use, and is never deleted, so a reply that arrives
    // while the process shuts down does not meet a destroyed static object.
    static auto *queue = new km::SerialQueue(QStringLiteral("com.larvickworks.almander.toodledo.replies"));
    return *queue;
}

// The error object of a reply body; none when the body is no such object.
std::optional<QJsonObject> errorObject(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // toInt gives 0 for a missing or non-numeric errorCode, so an object such as {"id":5} counts
    // as no error, just like an array or a body that is not JSON.
    if (!doc.isObject() || doc.object().value(QStringLiteral("errorCode")).toInt() == 0)
        return std::nullopt;
    return doc.object();
}

} // namespace

// One request: signed, sent, and (for an expired token the service refused) signed and sent once more.
struct ToodledoRequest : std::enable_shared_from_this<ToodledoRequest> {
    // Weak on purpose: a request under way does not keep its operation alive. The callbacks hold
    // the request itself through a shared pointer, and each use of op has to lock it and cope with
    // null.
    std::weak_ptr<SyncOperationToodledo> op;
    std::shared_ptr<OAuth2Auth> auth;
    std::shared_ptr<km::web::HttpClient> client;
    // Kept as a template: signAndSend copies it for each send and puts the body in the copy, so a
    // second send cannot carry the token of the first.
    km::web::HttpRequest request; // without the token
    QByteArray form;              // "&…" or empty
    QVariant reference;
    SyncOperationToodledo::RequestCompletion completion;
    // Set before the refresh starts and never reset, which limits a request to one refresh and one
    // resend however often the service answers with code 2.
    bool resent = false;

    void signAndSend();
    void onReply(const km::web::HttpResponse &response, const km::Error &error);
    void deliver(const QJsonValue &reply, const km::Error &error);
    void fail(const km::Error &error);
};

// Runs once per send, so a resend asks for authorisation again and picks up the refreshed token.
// Must be called on an object owned by a shared_ptr, since shared_from_this needs one.
void ToodledoRequest::signAndSend()
{
    std::shared_ptr<ToodledoRequest> self = shared_from_this();
    // The authorisation signs a throwaway request that has only the address. Its header is read
    // for the token and then dropped, because the token travels in the form body and not in a
    // header.
    km::web::HttpRequest probe;
    probe.url = request.url;
    auth->authorizeRequest(probe, replyQueue(), [self](const km::web::HttpRequest &signedRequest, const km::Error &error) {
        if (error) {
            self->fail(self->client->masker()->maskError(error));
            return;
        }
        QByteArray token;
        for (const auto &h : signedRequest.headers)
            if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0 && h.second.startsWith("Bearer "))
                token = h.second.mid(7);
        km::web::HttpRequest sent = self->request;
        // The form already begins with '&' when it is not empty, so token T and the field a=1 give
        // "access_token=T&a=1", and an empty form leaves only the token. Encoding the token keeps
        // a '+' or '&' inside it from being read as form syntax.
        sent.body = "access_token=" +
                    SyncOperationToodledo::urlEncodeStringForToodledo(QString::fromUtf8(token)).toUtf8() + self->form;
        self->client->send(sent, replyQueue(), [self](const km::web::HttpResponse &r, const km::Error &e) {
            self->onReply(r, e);
        });
    });
}

// Sorts a reply into three ways out: refresh and resend, deliver as a reply, or fail. Runs on the
// reply queue; the completion itself is reached only through deliver.
void ToodledoRequest::onReply(const km::web::HttpResponse &response, const km::Error &error)
{
    // The client reports a 401 as an error and keeps the body in the error's user info, so the
    // service's error object has to be read from there and not from the response.
    if (error.domain() == km::kHTTPStatusErrorDomain && error.code() == 401) {
        // Codes 1 and 2 come with a 401: the body is the reply, so the sign-in rule applies. Code 2
        // on a token believed valid gets one refresh and one more try first.
        if (const auto object = errorObject(error.userInfo().value(QStringLiteral("body")).toByteArray())) {
            const int code = object->value(QStringLiteral("errorCode")).toInt();
            if (code == 2 && !resent) {
                resent = true;
                KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo sendRequest:]  The token was refused; refreshing it once"));
                std::shared_ptr<ToodledoRequest> self = shared_from_this();
                auth->refresh(replyQueue(), [self](const km::Error &refreshError) {
                    if (refreshError)
                        self->fail(self->client->masker()->maskError(refreshError));
                    else
                        self->signAndSend();
                });
                // The request stays open here: its completion runs later, either from the resend
                // or from the failed refresh.
                return;
            }
            if (code == 1 || code == 2) {
                // The error argument is empty on purpose, so the completion sees an ordinary reply
                // object and can pass it to handleErrorResponseUsingErrorTitleTerminalStore, which
                // asks for a sign-in. A second code 2 ends up here too.
                deliver(*object, {});
                return;
            }
        }
    }
    if (error) {
        fail(error);
        return;
    }
    // Stays a null value when the body is empty or is not JSON. The completion then gets a null
    // reply together with an empty error, so it has to check the type of the reply before using
    // it.
    QJsonValue reply;
    if (!response.body.trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
        if (doc.isObject())
            reply = doc.object();
        else if (doc.isArray())
            reply = doc.array();
        else
            KM_LOG_ERROR(QStringLiteral("[SyncOperationToodledo sendRequest:]  jsonError: %1").arg(parseError.errorString()));
    }
    // At most the first 4096 bytes are logged, and they pass through the masker first.
    if (km::log::topicEnabled(km::log::Sync))
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo sendRequest:]  responseObject: %1")
                        .arg(client->masker()->mask(response.body.left(4096))));
    // The second is stored before deliver queues the completion, so the completion can already
    // read the time of its own reply. Delivered 401 objects return earlier and leave the stored
    // value as it was.
    if (auto operation = op.lock()) {
        // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
        QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(response.header("Date")).trimmed(),
                                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        // The text "GMT" is matched as a literal, so the parsed value counts as local time until
        // this line. It keeps the clock reading and changes only the zone: the sample date becomes
        // 784111777, where a machine two hours ahead of UTC would otherwise get 7200 less.
        date.setTimeZone(QTimeZone::utc());
        std::lock_guard lock(operation->m_mutex);
        // A missing or unreadable Date header clears the earlier value, so a stale second is never
        // taken for that of the latest reply.
        operation->m_lastReplySecond = date.isValid() ? std::optional<qint64>(date.toSecsSinceEpoch()) : std::nullopt;
    }
    deliver(reply, {});
}

void ToodledoRequest::fail(const km::Error &error)
{
    if (error.domain() == km::oauth::kOAuth2TokenErrorDomain)
        KM_LOG_ERROR(QStringLiteral("Authorization error during token refresh, clearing state. %1").arg(error.toString()));
    else
        KM_LOG_ERROR(QStringLiteral("Transient error during token refresh. %1").arg(error.toString()));
    deliver(QJsonValue(), error);
}

// The single way from a request back to its operation. Nothing is called when the operation is
// already gone, so callers cannot count on the completion running.
void ToodledoRequest::deliver(const QJsonValue &reply, const km::Error &error)
{
    auto operation = op.lock();
    if (!operation)
        return;
    // The block holds the operation strongly until it has run, and copies the reference and
    // completion so that it does not depend on the request's lifetime.
    operation->syncQueue().async([operation, reply, error, reference = reference, completion = completion] {
        // Checked on the sync queue just before the completion and not when the reply arrives,
        // because the operation may end while this block waits in the queue.
        if (operation->isCancelled() || operation->isFinished()) {
            KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo sendRequest:]  The reply came after the operation ended; it is dropped"));
            return;
        }
        if (completion)
            completion(reply, reference, error);
    });
}

// ---- addresses and client ----

QString SyncOperationToodledo::apiBase()
{
    std::lock_guard lock(g_configLock);
    if (!g_baseForTesting.isEmpty())
        return g_baseForTesting;
    return QStringLiteral("https://") + QString::fromUtf8(ALMANDER_TOODLEDO_API_HOST) + QStringLiteral("/3");
}

// An empty string brings back the built-in address. The base must have no trailing slash, since
// callers append "/account/…" or '/' and a path.
void SyncOperationToodledo::setAPIBaseForTesting(const QString &base)
{
    std::lock_guard lock(g_configLock);
    g_baseForTesting = base;
}

QUrl SyncOperationToodledo::toodledoAuthorizationURL() { return QUrl(apiBase() + QStringLiteral("/account/authorize.php")); }

QUrl SyncOperationToodledo::toodledoTokenURL() { return QUrl(apiBase() + QStringLiteral("/account/token.php")); }

std::shared_ptr<km::web::HttpClient> SyncOperationToodledo::sharedHttpClient()
{
    std::lock_guard lock(g_configLock);
    // Created on first use under the lock, so concurrent first callers share one client. The token
    // key is registered before the client is handed out, so no log line can be masked without it.
    if (!g_client) {
        g_client = std::make_shared<km::web::HttpClient>();
        g_client->masker()->addBodyKey(QStringLiteral("access_token"));
    }
    return g_client;
}

// Passing null drops the current client, and the next sharedHttpClient call builds a new one.
// Requests already started keep the client they hold.
void SyncOperationToodledo::setSharedHttpClientForTesting(std::shared_ptr<km::web::HttpClient> client)
{
    if (client)
        client->masker()->addBodyKey(QStringLiteral("access_token"));
    std::lock_guard lock(g_configLock);
    g_client = std::move(client);
}

// ---- sign-in request ----

SyncOperationToodledo::SignInRequest SyncOperationToodledo::toodledoAuthenticationWithClientIDClientSecret(
    const QString &clientID, const QString &clientSecret)
{
    Q_UNUSED(clientSecret) // sent only to the token endpoint, by the sign-in's code exchange
    SignInRequest out;
    // Sixteen bytes from the system generator become 32 hex characters. The caller has to keep
    // this state, because checkAuthorizationRedirect compares the redirect with it.
    QByteArray random(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    out.state = QString::fromLatin1(random.toHex());
    QUrl url = toodledoAuthorizationURL();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), urlEncodeStringForToodledo(clientID));
    query.addQueryItem(QStringLiteral("state"), out.state);
    // The values are added already percent-encoded. QUrlQuery keeps such sequences as they are, so
    // %20 does not turn into %2520.
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("basic%20tasks%20notes%20write"));
    query.addQueryItem(QStringLiteral("redirect_uri"), urlEncodeStringForToodledo(kRedirectURL));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    out.url = url;
    return out;
}

std::optional<QString> SyncOperationToodledo::checkAuthorizationRedirect(const QUrl &redirect, const QString &state)
{
    const QUrl expected(kRedirectURL);
    // An empty state is refused first: a redirect without a state parameter also reads as empty
    // and would otherwise match it.
    if (state.isEmpty() || redirect.scheme() != expected.scheme() || redirect.host() != expected.host())
        return std::nullopt;
    const QUrlQuery query(redirect);
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        return std::nullopt;
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A redirect with the right state but no code, as when access is denied, gives no result, just
    // like a mismatch.
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

// ---- bodies ----

QString SyncOperationToodledo::urlEncodeStringForToodledo(const QString &text)
{
    // The host-allowed set, then + ; : & / encoded as well: what stays is letters, digits and ! $ ' ( ) * , - . = [ ] _ ~.
    static const QByteArray keep = "!$'()*,-.=[]_~";
    // Works on the UTF-8 bytes, so "é" becomes %C3%A9 and "a b&c" becomes a%20b%26c.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keep));
}

// Turns a map into "key=value" pairs in key order, as QVariantMap is sorted: {b: "x y", a: true}
// gives "a=1&b=x%20y". Values are encoded but keys are written as given, so keys must need no
// encoding.
QString SyncOperationToodledo::queryStringFromDict(const QVariantMap &dictionary)
{
    QStringList parts;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QVariant &v = it.value();
        QString text;
        switch (v.metaType().id()) {
        case QMetaType::QVariantMap:
        case QMetaType::QVariantList:
        case QMetaType::QJsonObject:
        case QMetaType::QJsonArray: {
            // Nested maps and lists become compact JSON text, which is then percent-encoded as one
            // value.
            const QJsonValue json = QJsonValue::fromVariant(v);
            text = QString::fromUtf8(json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                                    : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
            break;
        }
        case QMetaType::QDateTime:
            // Dates are sent as Unix seconds with the milliseconds as a fraction: 1500 ms gives
            // "1.5". Seventeen significant digits are enough to keep a double exact.
            text = QString::number(double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0, 'g', 17);
            break;
        case QMetaType::Bool:
            text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            text = v.toString();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            text = QString::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QString:
            text = v.toString();
            break;
        default:
            // A registered type has no constant id that a case label could use, so km::Date is
            // tested here. The exact type comparison keeps out types that merely convert to it.
            if (v.canConvert<km::Date>() && v.metaType() == QMetaType::fromType<km::Date>()) {
                text = QString::number(v.value<km::Date>().unixTime(), 'g', 17);
                break;
            }
            KM_LOG_ERROR(QStringLiteral("[SyncOperationToodledo queryStringFromDict:]  Unrecognized parameter data type (%1): %2")
                             .arg(QString::fromLatin1(v.typeName()), v.toString()));
            // Continues the for loop, not the switch, so the pair is left out completely. If this
            // happens to every pair the result is empty, which is why callers test the string as
            // well as the map.
            continue;
        }
        parts << it.key() + QLatin1Char('=') + urlEncodeStringForToodledo(text);
    }
    return parts.join(QLatin1Char('&'));
}

// "tasks/add.php" gives false and "tasks/edit.php" gives true, since repeating an add could create
// the same item twice. The single resend after a refused token does not consult this.
bool SyncOperationToodledo::isRetrySafePath(const QString &path) { return !path.endsWith(QLatin1String("/add.php")); }

// ---- sending ----

void SyncOperationToodledo::sendRequestWithDataReferenceCompletionBlock(const QString &path, const QVariantMap &data,
                                                                        const QVariant &reference,
                                                                        RequestCompletion completion)
{
    QString body;
    if (!data.isEmpty())
        if (const QString query = queryStringFromDict(data); !query.isEmpty())
            body = QLatin1Char('&') + query;
    sendRequestMethodParametersBodyReferenceCompletionBlock(path, QStringLiteral("POST"), {}, body, reference,
                                                            std::move(completion));
}

void SyncOperationToodledo::sendRequestMethodParametersBodyReferenceCompletionBlock(
    const QString &path, const QString &method, const QVariantMap &parameters, const QString &body,
    const QVariant &reference, RequestCompletion completion)
{
    const std::shared_ptr<OAuth2Auth> auth = oAuthController();
    if (!auth) {
        KM_LOG_ERROR(QStringLiteral("Authorization error - helper has a nil oAuthController"));
        QVariantMap info{{QStringLiteral("request"), path},
                         {QStringLiteral("body"), body},
                         {QStringLiteral("hasOAuthController"), false}};
        if (!parameters.isEmpty())
            info.insert(QStringLiteral("parameters"), parameters);
        const km::Error error(kErrorDomain, kNoAuthorizationError, info);
        // Even this early failure is reported through the sync queue, so the completion does not
        // run before the send call's own work is done in the same stack frame.
        syncQueue().async([completion, reference, error] {
            if (completion)
                completion(QJsonValue(), reference, error);
        });
        return;
    }
    const std::shared_ptr<km::web::HttpClient> client = sharedHttpClient();
    // The authorisation gets the same client, so token refreshes go through the same transport and
    // masker as the requests.
    auth->setHttpClient(client);

    // The path comes without a leading slash, for example "tasks/get.php". Parameters go into the
    // address, while the body and token go into the form.
    QString address = apiBase() + QLatin1Char('/') + path;
    if (!parameters.isEmpty())
        if (const QString query = queryStringFromDict(parameters); !query.isEmpty())
            address += QLatin1Char('?') + query;

    auto call = std::make_shared<ToodledoRequest>();
    call->op = weakSelf();
    call->auth = auth;
    call->client = client;
    call->request.method = method.toUtf8();
    call->request.url = address.toUtf8();
    call->request.header("Content-Type", "application/x-www-form-urlencoded").header("charset", "UTF-8");
    call->request.retry = true;
    call->request.retrySafe = isRetrySafePath(path);
    call->form = body.toUtf8();
    call->reference = reference;
    call->completion = std::move(completion);

    KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo sendRequest:]  Request: %1: %2  %3")
                    .arg(method, client->masker()->mask(address),
                         QStringLiteral("{Content-Type = application/x-www-form-urlencoded; charset = UTF-8}")));
    if (!body.isEmpty() && km::log::topicEnabled(km::log::Sync))
        KM_LOG_INFO(QStringLiteral("[SyncOperationToodledo sendRequest:]  HTTP Body: %1").arg(client->masker()->mask(body)));
    // The local pointer goes away on return; from here the callbacks' own references keep the
    // request alive until its last reply.
    call->signAndSend();
}

// ---- errors ----

QString SyncOperationToodledo::errorMessageFromFailedRequestError(const km::Error &error)
{
    setShowErrorMoreInfo(true);
    if (error.code() == -999)
        return KMLocalizedString(QStringLiteral("Toodledo Request Timeout Error Message"));
    QString description = error.userInfo().value(QStringLiteral("NSLocalizedDescription")).toString();
    // Without a ready-made description the whole user info is put into words, so the message still
    // has some detail.
    if (description.isEmpty())
        description = describeUserInfo(error.userInfo());
    return KMLocalizedString(QStringLiteral("Toodledo HTTP Error Message")).arg(description);
}

// Returns true when the reply was an error object and has been dealt with here, so the caller
// should not process it as data. Arrays, null replies and objects without an errorCode give false.
bool SyncOperationToodledo::handleErrorResponseUsingErrorTitleTerminalStore(const QJsonValue &reply,
                                                                          const QString &title, bool terminal,
                                                                          KMCalCalendarStore *store)
{
    if (!reply.isObject())
        return false;
    const QJsonObject object = reply.toObject();
    const qint64 code = qint64(object.value(QStringLiteral("errorCode")).toDouble());
    if (code == 0)
        return false;
    const QString text = KMLocalizedString(QStringLiteral("Toodledo Server Error"))
                             .arg(object.value(QStringLiteral("errorDesc")).toString());
    // These codes lead to the sign-in prompt in place of an alert, so title, terminal and store
    // are not used.
    if (code >= 1 && code <= 3) {
        showLoginForAccount();
        return true;
    }
    // These codes override the caller's wish: with terminal true, 605 is still reported as not
    // terminal, while 603 is reported as terminal. For codes outside the list the caller's value
    // is passed on.
    const bool nonTerminal = code == 202 || code == 204 || code == 205 || code == 206 || code == 302 || code == 304 ||
                             code == 305 || code == 306 || (code >= 604 && code <= 616);
    logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalPresentationOptionsStore(
        title, text, km::toodledo::kToodledoSyncErrorDomain, code, nonTerminal ? false : terminal,
        quint64(m_alertPresentationStyle), store);
    return true;
}
