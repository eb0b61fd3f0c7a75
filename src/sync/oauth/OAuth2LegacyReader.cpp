/*
 * Turns the old form-encoded keyring text into the archive that OAuth2Auth reads, and reads,
 * stores and removes keyring items for the migration. Converting leaves the old item in place;
 * storing the archive and removing the old item are separate calls, so their order is up to the
 * caller.
 */
#include "sync/oauth/OAuth2LegacyReader.h"

#include "sync/oauth/OAuth2Auth.h"

#include "sync/GTMKeychain.h"

#include <QUrlQuery>

namespace km::oauth {

std::optional<QByteArray> OAuth2LegacyReader::authorizationForName(const QString &name)
{
    const std::optional<QByteArray> data = GTMKeychain::passwordDataFromKeychainForName(name);
    // Decoded only as a check; the stored bytes are returned as they are.
    if (!data || !OAuth2Auth::fromArchivedData(*data))
        return std::nullopt;
    return data;
}

std::optional<QByteArray> OAuth2LegacyReader::archiveFromLegacyText(const QString &text, const QString &providerName)
{
    if (text.size() > OAuth2Auth::kMaximumItemBytes)
        return std::nullopt;
    const QUrlQuery form(text);
    // Full decoding turns 1%2Fab back into 1/ab. The token must be raw here, since a refresh
    // percent-encodes it again.
    auto value = [&](const char *key) { return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
    OAuth2Auth::Tokens t;
    t.provider = providerName; // the caller names the provider, never the stored text
    t.refreshToken = value("refresh_token");
    t.accessToken = value("access_token");
    t.scope = value("scope");
    t.userEmail = value("email");
    if (t.refreshToken.isEmpty())
        return std::nullopt; // an access token alone has no known expiry: it cannot be trusted
    // No expiry is set, so accessTokenIsFresh is false and the first authorizeRequest goes through
    // a refresh.
    const QByteArray archive = OAuth2Auth::create(t)->archivedData();
    if (archive.isEmpty())
        return std::nullopt;
    return archive;
}

std::optional<QByteArray> OAuth2LegacyReader::authorizationFromLegacyItem(const Request &request)
{
    const std::optional<QString> text = GTMKeychain::passwordFromKeychainForName(request.itemName);
    if (!text)
        return std::nullopt;
    // An empty provider name counts as Google.
    return archiveFromLegacyText(*text, request.providerName.isEmpty() ? OAuth2Config::kGoogle : request.providerName);
}

bool OAuth2LegacyReader::storeAuthorization(const QString &name, const QByteArray &authorization)
{
    return GTMKeychain::savePasswordDataToKeychainForName(name, authorization);
}

bool OAuth2LegacyReader::removeLegacyItem(const QString &name) { return GTMKeychain::removePasswordFromKeychainForName(name); }

} // namespace km::oauth
