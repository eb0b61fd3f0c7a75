/*
 * Keeps calendar server logins in the keyring, or in a map in memory when the keyring is absent or
 * refuses them. Each operation derives the same account string from the challenge, so a login is
 * found again only for the same scheme, host, port and realm. Lookups ask the map first and the
 * keyring second, which is why storing and removing have to keep both in step.
 */
#include "sync/ICSSubscriptionCredentials.h"

#include "platform/base/Log.h"
#include "platform/keychain/SecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <mutex>

namespace km::sync {

namespace {

std::mutex g_mutex;
// Callers hold g_mutex for as long as they use the returned map or an iterator into it.
QMap<QString, km::URLCredential> &runOnly()
{
    static QMap<QString, km::URLCredential> m;
    return m;
}

} // namespace

QString ICSSubscriptionCredentials::accountForChallenge(const km::URLAuthenticationChallenge &c)
{
    return QStringLiteral("%1://%2:%3 %4").arg(c.scheme.toLower(), c.host.toLower()).arg(c.port).arg(c.realm);
}

std::optional<km::URLCredential>
ICSSubscriptionCredentials::credentialForChallenge(const km::URLAuthenticationChallenge &challenge)
{
    const QString account = accountForChallenge(challenge);
    {
        // The inner block releases the lock before the keyring is asked, so a slow keyring does
        // not hold up other threads. The credential is copied into the result while the lock is
        // still held.
        std::lock_guard lock(g_mutex);
        if (auto it = runOnly().constFind(account); it != runOnly().constEnd())
            return *it;
    }
    if (!km::keychain::isAvailable())
        return std::nullopt;
    const km::keychain::ReadResult r = km::keychain::readGenericPassword(kService, account);
    if (!r.found())
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(r.secret.toUtf8()).object();
    km::URLCredential credential{o.value(QStringLiteral("user")).toString(), o.value(QStringLiteral("password")).toString()};
    // Malformed JSON yields an empty object and so an empty user, which counts as no login. An
    // empty password is passed on.
    if (credential.user.isEmpty())
        return std::nullopt;
    return credential;
}

void ICSSubscriptionCredentials::storeCredential(const km::URLAuthenticationChallenge &challenge,
                                                 const km::URLCredential &credential)
{
    const QString account = accountForChallenge(challenge);
    if (km::keychain::isAvailable()) {
        const QJsonObject o{{QStringLiteral("user"), credential.user}, {QStringLiteral("password"), credential.password}};
        const km::Error e = km::keychain::storeGenericPassword(
            kService, account, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)),
            QStringLiteral("Almander calendar subscription %1").arg(account));
        if (!e) {
            std::lock_guard lock(g_mutex);
            // An older login left in the map would be found before the one just stored in the
            // keyring.
            runOnly().remove(account);
            return;
        }
        KM_LOG_WARN(QStringLiteral("[ICSSubscriptionCredentials] Keyring refused the login for %1: %2; kept for this run only")
                        .arg(account, e.toString()));
    } else {
        KM_LOG_WARN(QStringLiteral("[ICSSubscriptionCredentials] No Secret Service: the login for %1 is kept for this run only")
                        .arg(account));
    }
    std::lock_guard lock(g_mutex);
    runOnly().insert(account, credential);
}

void ICSSubscriptionCredentials::removeCredential(const km::URLAuthenticationChallenge &challenge)
{
    const QString account = accountForChallenge(challenge);
    {
        std::lock_guard lock(g_mutex);
        runOnly().remove(account);
    }
    if (km::keychain::isAvailable())
        km::keychain::deleteGenericPassword(kService, account);
}

void ICSSubscriptionCredentials::resetForTesting()
{
    std::lock_guard lock(g_mutex);
    runOnly().clear();
}

} // namespace km::sync
