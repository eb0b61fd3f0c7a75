/*
 * Moves the OAuth authorisations of Google and Toodledo accounts from their legacy keyring items
 * to the names used now. The migration walks all sync accounts of the store and leaves the keyring
 * work to the reader it is given. Each account is handled on its own: a failure is logged and the
 * loop goes on with the next. For one account the order is fixed: look for a new item, read the
 * legacy one, store, read back, and only then delete.
 */
#include "sync/LegacyOAuth2Migration.h"

#include "OAuthClientConfig.h"
#include "model/KMSyncAccount.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"
#include "store/VersionTracker.h"

// These values come from macros in OAuthClientConfig.h, which must expand to string literals for
// QStringLiteral to compile.
QString LegacyOAuth2Migration::googleClientID() { return QStringLiteral(ALMANDER_GOOGLE_CLIENT_ID); }
QString LegacyOAuth2Migration::googleClientSecret() { return QStringLiteral(ALMANDER_GOOGLE_CLIENT_SECRET); }
QString LegacyOAuth2Migration::toodledoClientID() { return QStringLiteral(ALMANDER_TOODLEDO_CLIENT_ID); }
QString LegacyOAuth2Migration::toodledoClientSecret() { return QStringLiteral(ALMANDER_TOODLEDO_CLIENT_SECRET); }
QString LegacyOAuth2Migration::legacyRedirectURI() { return QStringLiteral(ALMANDER_LEGACY_OAUTH_REDIRECT_URI); }

int LegacyOAuth2Migration::_migrateLegacyOAuth2Authorizations(KMCalCalendarStore *store, ILegacyOAuth2Reader &reader)
{
    // Runs only on the first launch of a version, and only when the previous build was
    // kLastLegacyBuild or older. A previous build of kLastLegacyBuild + 1 returns 0 without
    // fetching any account.
    if (!store || !km::store::VersionTracker::isFirstLaunchOfCurrentVersion() ||
        km::store::VersionTracker::previousBuild() > kLastLegacyBuild)
        return 0;
    int moved = 0;
    KMFetchRequest request(QStringLiteral("KMSyncAccount"));
    for (const km::ostore::ObjectRef<> &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store, &request)) {
        auto *account = dynamic_cast<KMSyncAccount *>(o.get());
        if (!account)
            continue;
        ILegacyOAuth2Reader::Request legacy;
        legacy.itemName = account->legacyOauth2KeychainKey();
        // A mail account qualifies only when its isGoogle value is true. The Google branch leaves
        // tokenURL and redirectURI as the request's defaults, while Toodledo fills in both.
        if (account->isKindOfEntity(u"KMSyncAccountGoogleCalendar") || account->isKindOfEntity(u"KMSyncAccountGoogleTask") ||
            (account->isKindOfEntity(u"KMSyncAccountMail") && account->value(u"isGoogle").toBool())) {
            legacy.providerName = QStringLiteral("Google");
            legacy.clientID = googleClientID();
            legacy.clientSecret = googleClientSecret();
        } else if (account->isKindOfEntity(u"KMSyncAccountToodledo")) {
            legacy.providerName = QStringLiteral("Toodledo");
            legacy.tokenURL = kToodledoAPIBase + kToodledoTokenPath;
            legacy.redirectURI = legacyRedirectURI();
            legacy.clientID = toodledoClientID();
            legacy.clientSecret = toodledoClientSecret();
        } else {
            continue;
        }
        const QString name = account->oauthKeychainKey();
        // An authorisation already under the new name is kept, so an older legacy one cannot
        // overwrite it. Such an account is not counted, and its legacy item is not touched.
        if (reader.authorizationForName(name))
            continue;
        const std::optional<QByteArray> authorization = reader.authorizationFromLegacyItem(legacy);
        if (!authorization) {
            KM_LOG_WARN(QStringLiteral("Could not retrieve legacy keychain data - cannot migrate (%1): %2")
                            .arg(account->titleWithAccountName(), legacy.itemName));
            continue;
        }
        KM_LOG_VERBOSE(QStringLiteral("Sync account needs to be migrated: %1").arg(legacy.itemName));
        // The legacy item goes only once the new one reads back.
        if (!reader.storeAuthorization(name, *authorization) || !reader.authorizationForName(name)) {
            KM_LOG_WARN(QStringLiteral("Could not store the migrated authorisation; legacy item kept: %1")
                            .arg(legacy.itemName));
            continue;
        }
        reader.removeLegacyItem(legacy.itemName);
        ++moved;
        KM_LOG_VERBOSE(QStringLiteral("Done migrating syncAccount: %1").arg(legacy.itemName));
    }
    // Counts the accounts moved in this call; 0 can also mean that the version test was not met or
    // that nothing needed moving.
    return moved;
}
