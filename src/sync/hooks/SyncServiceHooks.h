// The program's answers to the account types' service questions: the Google calendar list (the
// Google Calendar operation's "Fetch-calendars" on "syncOperationQueue"), sign-in items from the
// keyring, the providers' sign-in configurations, the Evernote session (KMEvernoteService) and the
// Evernote notebook list (the Evernote operation's "Fetch-notebooks").
#pragma once

#include "model/SyncServiceHooks.h"

#include <memory>

namespace km::sync {

class SyncServiceHooks : public ServiceHooks {
public:
    // Registers the program's one instance.
    static void registerServices();

    static inline const QByteArray kGoogleAuthorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
    static inline const QByteArray kToodledoAuthorizationPath = "/3/account/authorize.php";

    void fetchCalendarsForAccount(KMSyncAccountGoogleCalendar *account, std::function<void()> completion) override;
    void fetchNotebooks(KMSyncAccountEvernote *account, std::function<void(const QVariantMap &result)> completion) override;
    bool evernoteSessionIsAuthenticated() override;
    void evernoteSessionUnauthenticate() override;
    std::shared_ptr<StoredAuthorization> authorizationFromKeychainForName(const QString &name) override;
    std::optional<OIDServiceConfiguration> oidConfiguration(const QString &provider) override;
};

} // namespace km::sync
