/*
 * Chooses a provider's token endpoint and client credentials, from the test hook when one is set
 * and otherwise from the build's values. The hook is shared by the whole process and guarded by
 * g_mutex.
 */
#include "sync/oauth/OAuth2Config.h"

#include "sync/LegacyOAuth2Migration.h"

#include <mutex>

namespace km::oauth {

namespace {
std::mutex g_mutex;
// Call with g_mutex held. The hook is allocated once and never freed, so it stays valid during
// shutdown.
OAuth2Config::Hook &hook()
{
    static auto *h = new OAuth2Config::Hook;
    return *h;
}
} // namespace

const QByteArray OAuth2Config::kGoogleTokenEndpoint = ALMANDER_GOOGLE_TOKEN_ENDPOINT;

std::optional<OAuth2Config> OAuth2Config::forProvider(const QString &provider)
{
    // The copy lets the hook run without the lock, so a hook that itself calls forProvider does
    // not deadlock on g_mutex.
    Hook h;
    {
        std::lock_guard lock(g_mutex);
        h = hook();
    }
    if (h)
        return h(provider);
    OAuth2Config c;
    c.provider = provider;
    if (provider == kGoogle) {
        c.tokenEndpoint = kGoogleTokenEndpoint;
        c.clientID = LegacyOAuth2Migration::googleClientID();
        c.clientSecret = LegacyOAuth2Migration::googleClientSecret();
        c.clientAuthentication = ClientAuthentication::FormFields;
        return c;
    }
    if (provider == kToodledo) {
        c.tokenEndpoint = (LegacyOAuth2Migration::kToodledoAPIBase + LegacyOAuth2Migration::kToodledoTokenPath).toUtf8();
        c.clientID = LegacyOAuth2Migration::toodledoClientID();
        c.clientSecret = LegacyOAuth2Migration::toodledoClientSecret();
        c.clientAuthentication = ClientAuthentication::HttpBasic;
        return c;
    }
    // Names match exactly, so "google" gives no configuration.
    return std::nullopt;
}

void OAuth2Config::setTestHook(Hook h)
{
    std::lock_guard lock(g_mutex);
    hook() = std::move(h);
}

} // namespace km::oauth
