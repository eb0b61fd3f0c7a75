/*
 * Answers the account types' questions by passing each to the service that knows: calendar and
 * notebook listings to the sync operations, sign-in state to the Evernote session, stored tokens
 * and endpoints to the OAuth 2 classes. registerServices installs one shared instance, which holds
 * no state of its own. The listings answer through a completion; the other calls return directly.
 */
#include "sync/hooks/SyncServiceHooks.h"

#include "model/KMSyncAccountEvernote.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "sync/evernote/KMEvernoteService.h"
#include "sync/evernote/SyncOperationEvernote.h"
#include "sync/google/SyncOperationGoogleCalendar.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"

#include <QUrl>

using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;

namespace km::sync {
namespace {

class OAuthAuthorization : public StoredAuthorization {
public:
    // The pointer must not be null: canAuthorize dereferences it unchecked, and
    // authorizationFromKeychainForName returns before building one when nothing was read.
    explicit OAuthAuthorization(std::shared_ptr<OAuth2Auth> auth) : m_auth(std::move(auth)) {}
    bool canAuthorize() const override { return m_auth->canAuthorize(); }

private:
    std::shared_ptr<OAuth2Auth> m_auth;
};

} // namespace

void SyncServiceHooks::registerServices()
{
    static auto *hooks = new SyncServiceHooks;
    ServiceHooks::setRegistered(hooks);
}

void SyncServiceHooks::fetchCalendarsForAccount(KMSyncAccountGoogleCalendar *account, std::function<void()> completion)
{
    // Shared because the callback and the fallback below both need the completion, which has been
    // moved out of the parameter.
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    // The operation stores the list in the account (and mirrors the local calendars); a listing
    // that fails leaves serverCalendars as it was.
    const auto op = SyncOperationGoogleCalendar::fetchCalendarsForAccountCompletionBlock(account, [done](const QVariantMap &) {
        if (*done)
            (*done)();
    });
    // Without an operation the completion runs here, before this method returns, so a caller must
    // be ready for it inside its own call.
    if (!op && *done)
        (*done)();
}

void SyncServiceHooks::fetchNotebooks(KMSyncAccountEvernote *account,
                                      std::function<void(const QVariantMap &result)> completion)
{
    auto done = std::make_shared<std::function<void(const QVariantMap &)>>(std::move(completion));
    // Only the notebooks reach the chooser; a failed listing gives none.
    const auto op = SyncOperationEvernote::fetchNotebooksCompletionBlock(
        account, [done](const QVariantMap &results) {
            QVariantMap notebooks;
            // Other results are dropped; when the key is missing the map stays empty, the same
            // answer as when no operation starts.
            if (results.contains(SyncOperationEvernote::kNotebooksKey))
                notebooks.insert(SyncOperationEvernote::kNotebooksKey, results.value(SyncOperationEvernote::kNotebooksKey));
            if (*done)
                (*done)(notebooks);
        });
    if (!op && *done)
        (*done)({});
}

bool SyncServiceHooks::evernoteSessionIsAuthenticated()
{
    // The main thread never waits on the keyring.
    KMEvernoteService *service = KMEvernoteService::sharedSession();
    return km::MainThreadWait::isMainThread() ? service->isAuthenticatedWithoutWaiting() : service->isAuthenticated();
}

void SyncServiceHooks::evernoteSessionUnauthenticate()
{
    KMEvernoteService::sharedSession()->unauthenticate();
}

std::shared_ptr<StoredAuthorization> SyncServiceHooks::authorizationFromKeychainForName(const QString &name)
{
    std::shared_ptr<OAuth2Auth> auth = OAuth2Auth::authorizationFromKeychainForName(name);
    if (!auth)
        return nullptr;
    return std::make_shared<OAuthAuthorization>(std::move(auth));
}

std::optional<OIDServiceConfiguration> SyncServiceHooks::oidConfiguration(const QString &provider)
{
    const std::optional<OAuth2Config> config = OAuth2Config::forProvider(provider);
    if (!config)
        return std::nullopt;
    if (provider == OAuth2Config::kGoogle)
        return OIDServiceConfiguration{kGoogleAuthorizationEndpoint, config->tokenEndpoint};
    if (provider == OAuth2Config::kToodledo) {
        // The authorisation page sits on the token endpoint's host.
        QUrl url = QUrl::fromEncoded(config->tokenEndpoint);
        // Only path, query and fragment are replaced, so scheme and port follow the configuration
        // as well: a token endpoint on port 8443 gives a page on port 8443.
        url.setPath(QString::fromLatin1(kToodledoAuthorizationPath));
        url.setQuery(QString());
        url.setFragment(QString());
        return OIDServiceConfiguration{url.toEncoded(), config->tokenEndpoint};
    }
    // Reached when a configuration exists for a name other than these two, as a test hook may
    // supply.
    return std::nullopt;
}

} // namespace km::sync
