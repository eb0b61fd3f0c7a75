// An OAuth 2 authorisation the main application signed in: tokens, expiry, scope, e-mail and
// provider, stored in the keyring (GTMKeychain) as a keyed archive that both programs read.
// Requests are signed with "Authorization: Bearer"; a token missing or within 60 s of its expiry
// is refreshed first (RFC 6749 section 6), one refresh at a time, requests arriving meanwhile
// waiting for its outcome. Thread-safe; nothing here blocks the caller's queue.
#pragma once

#include "sync/SyncErrorDomains.h"
#include "sync/oauth/OAuth2Config.h"

#include "platform/web/HttpClient.h"

#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace km {
class KeyedUnarchiver;
class SerialQueue;
} // namespace km

namespace km::oauth {

// kOAuth2TokenErrorDomain (sync/SyncErrorDomains.h): errors of token use the server refused.

class OAuth2Auth : public km::Codable, public std::enable_shared_from_this<OAuth2Auth> {
public:
    // The archive the main application reads too: its class name and coder keys.
    static inline const QString kArchiveClassName = QStringLiteral("KMOAuth2Authorization");
    static inline const QString kAccessTokenKey = QStringLiteral("accessToken");
    static inline const QString kRefreshTokenKey = QStringLiteral("refreshToken");
    static inline const QString kExpirationDateKey = QStringLiteral("expirationDate");
    static inline const QString kScopeKey = QStringLiteral("scope");
    static inline const QString kUserEmailKey = QStringLiteral("userEmail");
    static inline const QString kProviderKey = QStringLiteral("provider");
    static constexpr qint64 kMaximumItemBytes = 64 * 1024;
    // A token with this little life left is refreshed before use.
    static constexpr double kRefreshMargin = 60.0;
    // A lifetime the token endpoint grants counts for at most a day.
    static constexpr double kMaximumLifetime = 24 * 60 * 60;

    struct Tokens {
        QString provider;
        QString accessToken;
        QString refreshToken;
        std::optional<km::Date> expirationDate;
        QString scope;
        QString userEmail;
    };

    explicit OAuth2Auth(const Tokens &tokens);
    ~OAuth2Auth() override;
    static std::shared_ptr<OAuth2Auth> create(const Tokens &tokens) { return std::make_shared<OAuth2Auth>(tokens); }

    // The item under name: none when it is missing, over kMaximumItemBytes, not our archive, or
    // holds no token.
    static std::shared_ptr<OAuth2Auth> authorizationFromKeychainForName(const QString &name);
    static std::shared_ptr<OAuth2Auth> fromArchivedData(const QByteArray &data);
    QByteArray archivedData() const;
    bool saveToKeychainForName(const QString &name) const;
    static bool removeFromKeychainForName(const QString &name);

    Tokens tokens() const;
    QString provider() const;
    QString userEmail() const;
    QString scope() const;
    // A refresh token, or an access token with more than kRefreshMargin seconds left.
    bool canAuthorize() const;
    // Provider, e-mail, scope, expiry and which tokens exist; never a token.
    QString description() const;

    // Called after every refresh, token rotation or revocation, on the refresh's own queue.
    using StateDelegate = std::function<void(OAuth2Auth &)>;
    void setDelegate(StateDelegate delegate);

    // The client refreshes go through; its masker learns the live tokens and the client secret.
    void setHttpClient(std::shared_ptr<km::web::HttpClient> client);

    // The request with "Authorization: Bearer <token>" added (refreshed first where needed), or
    // the refresh's error; completion runs once on queue.
    using AuthorizeCompletion = std::function<void(const km::web::HttpRequest &request, const km::Error &error)>;
    void authorizeRequest(const km::web::HttpRequest &request, km::SerialQueue &queue, AuthorizeCompletion completion);
    // A refresh whatever the expiry (a 401 on a token believed valid), shared with one in flight.
    void refresh(km::SerialQueue &queue, std::function<void(const km::Error &error)> completion);

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;

private:
    struct Waiter {
        km::SerialQueue *queue;
        std::function<void(const km::Error &)> completion;
    };
    bool accessTokenIsFresh() const; // m_mutex held
    void startRefreshLocked(Waiter waiter);
    void refreshDone(const km::web::HttpResponse &response, const km::Error &error);
    void finishRefresh(const km::Error &error);
    void registerSecrets();

    mutable std::mutex m_mutex;
    Tokens m_tokens;
    StateDelegate m_delegate;
    std::shared_ptr<km::web::HttpClient> m_client;
    std::vector<Waiter> m_waiters;
    bool m_refreshing = false;
    std::optional<OAuth2Config> m_refreshConfig;
};

} // namespace km::oauth
