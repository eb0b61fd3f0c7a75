// Header-only: the sign-in authorisations of Google mail accounts, kept in the keyring under the
// account's oauthKeychainKey. The Google client fills the slot; without it no account has one.
#pragma once

#include "platform/base/Error.h"
#include "store/ServiceSlot.h"

#include <QString>
#include <functional>

class IMailOAuth : public km::store::ServiceSlot<IMailOAuth> {
public:
    virtual ~IMailOAuth() = default;
    virtual bool hasAuthorization(const QString &keychainKey) = 0;
    virtual bool canAuthorize(const QString &keychainKey) = 0;
    // The access token of the last token response; empty when there is none.
    virtual QString lastAccessToken(const QString &keychainKey) = 0;
    // Renews the tokens when needed, then hands over the access token (on the main queue).
    virtual void authorizeWithFreshTokens(const QString &keychainKey,
                                          std::function<void(const QString &accessToken, const km::Error &error)> done) = 0;

    static bool storedFor(const QString &keychainKey)
    {
        IMailOAuth *o = registered();
        return o && o->hasAuthorization(keychainKey);
    }
};
