// Where and as whom an OAuth 2 authorisation is refreshed, per provider. The token endpoint and the
// client credentials come from the build's settings (never from the stored item, which any process
// of the user's session may write); one test hook replaces the whole configuration.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace km::oauth {

struct OAuth2Config {
    // How the client authenticates at the token endpoint: client_id and client_secret as form
    // fields (Google), or HTTP Basic "id:secret" (Toodledo).
    enum class ClientAuthentication { FormFields, HttpBasic };

    QString provider; // "Google", "Toodledo"
    QByteArray tokenEndpoint; // encoded address
    QString clientID;
    QString clientSecret;
    ClientAuthentication clientAuthentication = ClientAuthentication::FormFields;
    // Seconds a refresh may take in all.
    double refreshTimeout = 60.0;

    static inline const QString kGoogle = QStringLiteral("Google");
    static inline const QString kToodledo = QStringLiteral("Toodledo");
    // The build's ALMANDER_GOOGLE_TOKEN_ENDPOINT, by default "https://oauth2.googleapis.com/token".
    static const QByteArray kGoogleTokenEndpoint;

    // The configuration of a provider; none for a provider this build does not know.
    static std::optional<OAuth2Config> forProvider(const QString &provider);

    using Hook = std::function<std::optional<OAuth2Config>(const QString &provider)>;
    // Tests: answers in place of the build's settings (null restores them).
    static void setTestHook(Hook hook);
};

} // namespace km::oauth
