// The OAuth 2 client's side of the legacy keyring move (LegacyOAuth2Migration): authorisations are
// read and stored as this client's archive, and a legacy item is its text form, the form-encoded
// token response ("access_token=...&refresh_token=...&scope=...&email=...&serviceProvider=...").
// Only the refresh token carries over as valid: the legacy form has no absolute expiry, so the
// access token is renewed before its first use.
#pragma once

#include "sync/LegacyOAuth2Migration.h"

namespace km::oauth {

class OAuth2LegacyReader : public ILegacyOAuth2Reader {
public:
    std::optional<QByteArray> authorizationForName(const QString &name) override;
    std::optional<QByteArray> authorizationFromLegacyItem(const Request &request) override;
    bool storeAuthorization(const QString &name, const QByteArray &authorization) override;
    bool removeLegacyItem(const QString &name) override;

    // The archive of a legacy text, or none when it holds no token.
    static std::optional<QByteArray> archiveFromLegacyText(const QString &text, const QString &providerName);
};

} // namespace km::oauth
