/*
 * Keeps one sign-in's tokens, moves them to and from the keyring as an archive, and signs requests
 * with them. A request that cannot be signed at once becomes a waiter, and startRefreshLocked
 * sends one token request that refreshDone turns into new tokens or an error. finishRefresh then
 * tells the delegate and posts the outcome to each waiter's queue. Tokens, waiters and the
 * in-flight flag share m_mutex. Objects must be owned by a shared pointer, and setHttpClient has
 * to come before a refresh can succeed.
 */
#include "sync/oauth/OAuth2Auth.h"

#include "sync/GTMKeychain.h"
#include "sync/web/JsonReply.h"
#include "platform/web/PercentEncoding.h"

#include "platform/web/URLErrorMapping.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/Log.h"
#include "platform/base/SerialQueue.h"

#include <cmath>

namespace km::oauth {

namespace {

void registerArchiveClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        km::KeyedUnarchiver::registerClass(OAuth2Auth::kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            OAuth2Auth::Tokens t;
            t.provider = coder.decodeString(OAuth2Auth::kProviderKey);
            t.accessToken = coder.decodeString(OAuth2Auth::kAccessTokenKey);
            t.refreshToken = coder.decodeString(OAuth2Auth::kRefreshTokenKey);
            // A missing date stays unset rather than becoming some default, and accessTokenIsFresh
            // treats such a token as not fresh.
            if (coder.containsValueForKey(OAuth2Auth::kExpirationDateKey))
                t.expirationDate = coder.decodeDate(OAuth2Auth::kExpirationDateKey);
            t.scope = coder.decodeString(OAuth2Auth::kScopeKey);
            t.userEmail = coder.decodeString(OAuth2Auth::kUserEmailKey);
            return OAuth2Auth::create(t);
        });
    });
}

// The domain matters beyond the text: finishRefresh calls the delegate for it, but not for
// transport or malformed-reply errors. The message shows the status only when the OAuth error is
// empty.
km::Error tokenError(int status, const QString &oauthError, const QString &description)
{
    QVariantMap info;
    info.insert(km::Error::kLocalizedDescriptionKey,
                QStringLiteral("The sign-in was refused (%1).").arg(oauthError.isEmpty() ? QString::number(status) : oauthError));
    info.insert(QStringLiteral("error"), oauthError);
    if (!description.isEmpty())
        info.insert(QStringLiteral("error_description"), description);
    return km::Error(kOAuth2TokenErrorDomain, status, info);
}

// Refresh replies of every authorisation arrive here (the last reference to one may go on it).
km::SerialQueue &refreshQueue()
{
    // Allocated once and never deleted, so a late reply still finds a valid queue while the
    // process shuts down.
    static auto *queue = new km::SerialQueue(QStringLiteral("com.larvickworks.almander.oauth2.refresh"));
    return *queue;
}

km::Error refreshFailure(const QString &why)
{
    return km::Error::make(km::kURLErrorDomain, km::URLErrorBadServerResponse, QStringLiteral("The token refresh failed: %1").arg(why));
}

} // namespace

OAuth2Auth::OAuth2Auth(const Tokens &tokens) : m_tokens(tokens) {}

OAuth2Auth::~OAuth2Auth() = default;

std::shared_ptr<OAuth2Auth> OAuth2Auth::fromArchivedData(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > kMaximumItemBytes)
        return nullptr;
    registerArchiveClass();
    km::KeyedCoderLimits limits;
    limits.maximumBytes = kMaximumItemBytes;
    limits.maximumDepth = 4;
    limits.maximumElements = 64;
    km::Error error;
    // The class list and the limits bound what an item can make the decoder build, because its
    // bytes come from storage outside this process.
    auto auth = km::KeyedUnarchiver::unarchivedObjectOfClass<OAuth2Auth>(
        data, {kArchiveClassName, km::coder::kString, km::coder::kDate, km::coder::kNumber}, &error, limits);
    if (!auth) {
        KM_LOG_INFO(QStringLiteral("[OAuth2Auth fromArchivedData]  Unreadable authorization: %1").arg(error.toString()));
        return nullptr;
    }
    const Tokens t = auth->tokens();
    // A revoked sign-in has both tokens cleared, so an archive of it reads back as no
    // authorisation.
    if (t.accessToken.isEmpty() && t.refreshToken.isEmpty())
        return nullptr;
    return auth;
}

std::shared_ptr<OAuth2Auth> OAuth2Auth::authorizationFromKeychainForName(const QString &name)
{
    const std::optional<QByteArray> data = GTMKeychain::passwordDataFromKeychainForName(name);
    if (!data)
        return nullptr;
    return fromArchivedData(*data);
}

void OAuth2Auth::encodeWithCoder(km::KeyedArchiver &coder) const
{
    const Tokens t = tokens();
    coder.encodeString(t.provider, kProviderKey);
    coder.encodeString(t.accessToken, kAccessTokenKey);
    coder.encodeString(t.refreshToken, kRefreshTokenKey);
    if (t.expirationDate)
        coder.encodeDate(*t.expirationDate, kExpirationDateKey);
    coder.encodeString(t.scope, kScopeKey);
    coder.encodeString(t.userEmail, kUserEmailKey);
}

QByteArray OAuth2Auth::archivedData() const { return km::KeyedArchiver::archivedData(*this); }

bool OAuth2Auth::saveToKeychainForName(const QString &name) const
{
    const QByteArray data = archivedData();
    return !data.isEmpty() && GTMKeychain::savePasswordDataToKeychainForName(name, data);
}

bool OAuth2Auth::removeFromKeychainForName(const QString &name) { return GTMKeychain::removePasswordFromKeychainForName(name); }

// Returns a copy taken under the lock. The getters below each take their own copy, so two of them
// called in turn may straddle a refresh; call tokens() once when the fields must match.
OAuth2Auth::Tokens OAuth2Auth::tokens() const
{
    std::lock_guard lock(m_mutex);
    return m_tokens;
}

QString OAuth2Auth::provider() const { return tokens().provider; }
QString OAuth2Auth::userEmail() const { return tokens().userEmail; }
QString OAuth2Auth::scope() const { return tokens().scope; }

// Does not lock, because m_mutex is not recursive and the callers already hold it. With the 60 s
// margin a token with 61 s left is fresh and one with exactly 60 s is not.
bool OAuth2Auth::accessTokenIsFresh() const
{
    return !m_tokens.accessToken.isEmpty() && m_tokens.expirationDate
           && m_tokens.expirationDate->timeIntervalSince(km::Date::now()) > kRefreshMargin;
}

// Answers from memory without asking the server, so a refresh token revoked remotely still counts
// until a refresh reports it.
bool OAuth2Auth::canAuthorize() const
{
    std::lock_guard lock(m_mutex);
    return !m_tokens.refreshToken.isEmpty() || accessTokenIsFresh();
}

QString OAuth2Auth::description() const
{
    const Tokens t = tokens();
    return QStringLiteral("<OAuth2Auth provider: %1, email: %2, scope: %3, expires: %4, access token: %5, refresh token: %6>")
        .arg(t.provider, t.userEmail, t.scope,
             t.expirationDate ? QString::number(t.expirationDate->seconds(), 'f', 0) : QStringLiteral("none"),
             t.accessToken.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"),
             t.refreshToken.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"));
}

void OAuth2Auth::setDelegate(StateDelegate delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void OAuth2Auth::setHttpClient(std::shared_ptr<km::web::HttpClient> client)
{
    {
        std::lock_guard lock(m_mutex);
        m_client = std::move(client);
    }
    registerSecrets();
}

// Copies client and tokens under the lock, then calls the masker without it. It does nothing
// before a client is set, so setHttpClient calls it, and refreshDone calls it again once new
// tokens are stored.
void OAuth2Auth::registerSecrets()
{
    std::shared_ptr<km::web::HttpClient> client;
    Tokens t;
    {
        std::lock_guard lock(m_mutex);
        client = m_client;
        t = m_tokens;
    }
    if (!client)
        return;
    client->masker()->addLiteral(t.accessToken);
    client->masker()->addLiteral(t.refreshToken);
    if (const auto config = OAuth2Config::forProvider(t.provider))
        client->masker()->addLiteral(config->clientSecret);
}

void OAuth2Auth::authorizeRequest(const km::web::HttpRequest &request, km::SerialQueue &queue, AuthorizeCompletion completion)
{
    // Works on a copy and first drops an existing Authorization header in whatever case, so an old
    // token is not sent beside the new one.
    auto sign = [request](const QString &token) {
        km::web::HttpRequest signedRequest = request;
        signedRequest.headers.removeIf(
            [](const QPair<QByteArray, QByteArray> &h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
        signedRequest.header("Authorization", "Bearer " + token.toUtf8());
        return signedRequest;
    };
    std::unique_lock lock(m_mutex);
    // A token that looks fresh is not used while a refresh runs, since refresh() may have been
    // called because the server rejected that very token. Such a request waits for the outcome
    // instead.
    if (accessTokenIsFresh() && !m_refreshing) {
        const QString token = m_tokens.accessToken;
        lock.unlock();
        queue.async([completion, signedRequest = sign(token)] { completion(signedRequest, {}); });
        return;
    }
    // Weak, because the waiter is stored inside this object and a strong pointer would make the
    // object own itself while waiting.
    std::weak_ptr<OAuth2Auth> weak = weak_from_this();
    startRefreshLocked({&queue, [weak, sign, completion, request](const km::Error &error) {
                            auto self = weak.lock();
                            if (error || !self) {
                                completion(request, error ? error : refreshFailure(QStringLiteral("no authorization")));
                                return;
                            }
                            // Freshness is not checked again, so a token granted for 45 s is still
                            // used here, although the next request will refresh.
                            completion(sign(self->tokens().accessToken), {});
                        }});
}

void OAuth2Auth::refresh(km::SerialQueue &queue, std::function<void(const km::Error &)> completion)
{
    std::lock_guard lock(m_mutex);
    startRefreshLocked({&queue, std::move(completion)});
}

// The caller holds m_mutex. The waiter is queued before the flag is tested, so a call during a
// refresh simply joins it: three requests with a stale token cause one POST and three completions.
void OAuth2Auth::startRefreshLocked(Waiter waiter)
{
    m_waiters.push_back(std::move(waiter));
    if (m_refreshing)
        return;
    // Used before a refresh has begun, so m_refreshing stays false and the delegate is not called.
    // Completions are posted rather than called, because m_mutex is held and one that used this
    // object again would deadlock.
    auto failAll = [this](const km::Error &error) {
        std::vector<Waiter> waiters = std::exchange(m_waiters, {});
        for (Waiter &w : waiters)
            w.queue->async([w, error] { w.completion(error); });
    };
    const std::optional<OAuth2Config> config = OAuth2Config::forProvider(m_tokens.provider);
    if (m_tokens.refreshToken.isEmpty()) {
        failAll(tokenError(401, QStringLiteral("invalid_grant"), QStringLiteral("The authorization has no refresh token.")));
        return;
    }
    if (!config || config->tokenEndpoint.isEmpty() || !m_client) {
        failAll(refreshFailure(QStringLiteral("no token endpoint is configured for %1").arg(m_tokens.provider)));
        return;
    }
    m_refreshing = true;
    m_refreshConfig = config;

    km::web::HttpRequest r;
    r.method = "POST";
    r.url = config->tokenEndpoint;
    r.header("Content-Type", "application/x-www-form-urlencoded").header("Accept", "application/json");
    QByteArray body = "grant_type=refresh_token&refresh_token=" + km::web::percentEncodeUnreserved(m_tokens.refreshToken);
    // The provider's configuration decides the form. In the Basic form a colon inside the id is
    // encoded first, so "a:b" with secret "c" joins as a%3Ab:c and the first colon still separates
    // them.
    if (config->clientAuthentication == OAuth2Config::ClientAuthentication::FormFields) {
        body += "&client_id=" + km::web::percentEncodeUnreserved(config->clientID);
        if (!config->clientSecret.isEmpty())
            body += "&client_secret=" + km::web::percentEncodeUnreserved(config->clientSecret);
    } else {
        // RFC 6749 section 2.3.1: id and secret form-encoded before they are joined.
        r.header("Authorization", "Basic " + (km::web::percentEncodeUnreserved(config->clientID) + ':'
                                              + km::web::percentEncodeUnreserved(config->clientSecret))
                                                 .toBase64());
    }
    r.body = body;
    r.totalTimeout = config->refreshTimeout;
    r.idleTimeout = config->refreshTimeout;
    // A server that rotates refresh tokens may have used this one up even when its reply was lost,
    // so sending the same body again could be refused.
    r.retry = false;
    std::shared_ptr<OAuth2Auth> self = shared_from_this(); // alive until the refresh ends
    KM_LOG_INFO(QStringLiteral("[OAuth2Auth refresh]  Refreshing the %1 authorization").arg(m_tokens.provider));
    m_client->send(r, refreshQueue(), [self](const km::web::HttpResponse &response, const km::Error &error) { self->refreshDone(response, error); });
}

// Each path ends in one finishRefresh call. A path without it would leave m_refreshing set, and
// later requests would queue behind a refresh that never ends.
void OAuth2Auth::refreshDone(const km::web::HttpResponse &response, const km::Error &error)
{
    // An HTTP status error carries the server's reply inside the error itself, and the OAuth error
    // code is read from that body.
    const QByteArray body = error.domain() == km::kHTTPStatusErrorDomain ? error.userInfo().value(QStringLiteral("body")).toByteArray()
                                                                        : response.body;
    if (error && error.domain() != km::kHTTPStatusErrorDomain) {
        finishRefresh(error); // transport: tokens kept
        return;
    }
    km::Error jsonError;
    const std::optional<km::web::JsonReply> reply = km::web::JsonReply::read(body, response.header("Content-Type"), &jsonError);
    if (error) {
        const int status = int(error.code());
        const QString oauthError = reply ? reply->value(QStringLiteral("error")).toString() : QString();
        const QString description = reply ? reply->value(QStringLiteral("error_description")).toString() : QString();
        // Only invalid_grant clears the tokens; a 400 with invalid_client falls to the next case
        // and keeps them.
        if ((status == 400 || status == 401) && oauthError == QLatin1String("invalid_grant")) {
            // The user's grant is gone: the item must go too.
            {
                std::lock_guard lock(m_mutex);
                m_tokens.accessToken.clear();
                m_tokens.refreshToken.clear();
                m_tokens.expirationDate.reset();
            }
            KM_LOG_INFO(QStringLiteral("[OAuth2Auth refresh]  The grant was revoked (%1)").arg(status));
            finishRefresh(tokenError(status, oauthError, description));
            return;
        }
        if (status >= 400 && status < 500 && !oauthError.isEmpty()) {
            finishRefresh(tokenError(status, oauthError, description)); // the build's client is refused: tokens kept
            return;
        }
        // Statuses such as 503, and 4xx replies without an OAuth error, are passed on unchanged
        // with the tokens kept, so a later request can try again.
        finishRefresh(error);
        return;
    }
    if (!reply || !reply->isObject()) {
        finishRefresh(reply ? refreshFailure(QStringLiteral("the reply is not an object")) : jsonError);
        return;
    }
    const QString accessToken = reply->value(QStringLiteral("access_token")).toString();
    const QJsonValue expiresIn = reply->value(QStringLiteral("expires_in"));
    // A missing expires_in means an hour. The number 3599 and the text "3599" both give 3599, the
    // text being parsed as the fallback value; null or unreadable text gives 0 and is refused
    // below.
    double lifetime = expiresIn.isUndefined() ? 3600.0 : expiresIn.toDouble(expiresIn.toString().toDouble());
    if (accessToken.isEmpty()) {
        finishRefresh(refreshFailure(QStringLiteral("the reply has no access token")));
        return;
    }
    // Testing for "not greater than zero" also catches NaN, which a plain "less than or equal"
    // would let through to the second test.
    if (!(lifetime > 0) || !std::isfinite(lifetime)) {
        finishRefresh(refreshFailure(QStringLiteral("the reply's lifetime is not positive")));
        return;
    }
    lifetime = std::min(lifetime, kMaximumLifetime);
    QString oldAccess;
    QString oldRefresh;
    {
        // One lock covers all the fields, so tokens() cannot pair the new access token with the
        // old expiry.
        std::lock_guard lock(m_mutex);
        oldAccess = m_tokens.accessToken;
        oldRefresh = m_tokens.refreshToken;
        m_tokens.accessToken = accessToken;
        m_tokens.expirationDate = km::Date::now().addingTimeInterval(lifetime);
        const QString rotated = reply->value(QStringLiteral("refresh_token")).toString();
        // A server may leave out refresh_token and scope when they are unchanged. An empty value
        // must not erase the stored one, or the next refresh would have nothing to send.
        if (!rotated.isEmpty())
            m_tokens.refreshToken = rotated;
        const QString scope = reply->value(QStringLiteral("scope")).toString();
        if (!scope.isEmpty())
            m_tokens.scope = scope;
    }
    registerSecrets(); // the old tokens stay masked as well
    KM_LOG_INFO(QStringLiteral("[OAuth2Auth refresh]  Refreshed; the token lasts %1 s").arg(lifetime));
    finishRefresh({});
}

void OAuth2Auth::finishRefresh(const km::Error &error)
{
    std::vector<Waiter> waiters;
    StateDelegate delegate;
    {
        // The flag is cleared and the waiters are taken in one locked step. Were they apart, a
        // request could join the list after it was emptied but while the flag was still set, and
        // be left waiting.
        std::lock_guard lock(m_mutex);
        m_refreshing = false;
        waiters = std::exchange(m_waiters, {});
        delegate = m_delegate;
    }
    if (error)
        KM_LOG_INFO(QStringLiteral("[OAuth2Auth refresh]  Failed: %1 %2").arg(error.domain()).arg(error.code()));
    // The state changed on success and on a revocation; the delegate saves or removes the item.
    if (delegate && (!error || error.domain() == kOAuth2TokenErrorDomain))
        delegate(*this);
    // Posted after the delegate has returned, so it has seen the new state before a waiter goes
    // on. The delegate runs without the lock because tokens() and saveToKeychainForName take it.
    for (Waiter &w : waiters)
        w.queue->async([w, error] { w.completion(error); });
}

} // namespace km::oauth
