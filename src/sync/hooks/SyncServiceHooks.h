// The program's answers to the account types' service questions: the Google calendar list over
// the Calendar API ("Fetch-calendars" on "syncOperationQueue"), sign-in items from the keyring and
// the providers' sign-in configurations. The Evernote service is not built yet: its session reads
// as signed out and its notebook fetch answers nothing, each with a log line.
#pragma once

#include "model/SyncServiceHooks.h"

#include <memory>
#include <mutex>

namespace km::web {
class HttpClient;
}

namespace km::sync {

class SyncServiceHooks : public ServiceHooks {
public:
    // Registers the program's one instance.
    static void registerServices();

    static inline const QByteArray kGoogleAuthorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
    static inline const QByteArray kToodledoAuthorizationPath = "/3/account/authorize.php";
    // Calendar list entries a page.
    static constexpr int kCalendarListPageSize = 100;

    void fetchCalendarsForAccount(KMSyncAccountGoogleCalendar *account, std::function<void()> completion) override;
    void fetchNotebooks(KMSyncAccountEvernote *account, std::function<void(const QVariantMap &result)> completion) override;
    bool evernoteSessionIsAuthenticated() override;
    void evernoteSessionUnauthenticate() override;
    std::shared_ptr<StoredAuthorization> authorizationFromKeychainForName(const QString &name) override;
    std::optional<OIDServiceConfiguration> oidConfiguration(const QString &provider) override;

private:
    std::shared_ptr<km::web::HttpClient> client();

    std::mutex m_mutex;
    std::shared_ptr<km::web::HttpClient> m_client;
};

} // namespace km::sync
