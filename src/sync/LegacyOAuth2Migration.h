// The one-time move of sign-in authorisations from the legacy keyring names (the account's object
// URI) to the current ones ("almander-<URI>"). The OAuth 2 clients of the services rebuild an
// authorisation from a legacy item; this program never starts the move itself.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class KMCalCalendarStore;

// What the OAuth 2 client gives the move. Authorisations are handed over in their archived form.
class ILegacyOAuth2Reader {
public:
    struct Request {
        QString itemName;      // the legacy name
        QString providerName;  // "Google" or "Toodledo"
        QString tokenURL;      // empty for Google (built into its client)
        QString redirectURI;   // empty for Google
        QString clientID;
        QString clientSecret;
    };
    virtual ~ILegacyOAuth2Reader() = default;
    // The authorisation stored under a current name, or none.
    virtual std::optional<QByteArray> authorizationForName(const QString &name) = 0;
    // The authorisation rebuilt from a legacy item, or none when it is missing or unreadable.
    virtual std::optional<QByteArray> authorizationFromLegacyItem(const Request &request) = 0;
    virtual bool storeAuthorization(const QString &name, const QByteArray &authorization) = 0;
    virtual bool removeLegacyItem(const QString &name) = 0;
};

class LegacyOAuth2Migration {
public:
    static constexpr qint64 kLastLegacyBuild = 50288;
    static inline const QString kToodledoTokenPath = QStringLiteral("/3/account/token.php");

    // Runs on the first launch of a build whose previous build is at most kLastLegacyBuild, over
    // every account of the store. Each authorisation is stored under the current name, read back,
    // and only then is the legacy item removed. Returns how many accounts were moved.
    static int _migrateLegacyOAuth2Authorizations(KMCalCalendarStore *store, ILegacyOAuth2Reader &reader);
    // Client credentials from the build's settings (empty when the build has none).
    static QString googleClientID();
    static QString googleClientSecret();
    static QString toodledoClientID();
    static QString toodledoClientSecret();
    static QString legacyRedirectURI();
    // Base address of the Toodledo API (the token endpoint is its kToodledoTokenPath).
    static inline const QString kToodledoAPIBase = QStringLiteral("https://api.toodledo.com");
};
