// Header-only: what the account types ask of the sync services above them: the Google calendar
// list, the Evernote notebooks and session, and the OAuth 2 sign-in items and configurations.
// The sync layer registers an implementation at start-up (tests register fakes); while none is
// registered the accounts answer "not signed in" and fetch nothing.
#pragma once

#include "store/ServiceSlot.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class KMSyncAccountEvernote;
class KMSyncAccountGoogleCalendar;

namespace km::sync {

// Where a service signs the user in and where its tokens are fetched.
struct OIDServiceConfiguration {
    QByteArray authorizationEndpoint;
    QByteArray tokenEndpoint;
    bool operator==(const OIDServiceConfiguration &) const = default;
};

// A sign-in authorisation restored from the keyring, as far as the accounts look into it.
class StoredAuthorization {
public:
    virtual ~StoredAuthorization() = default;
    // A refresh token, or an access token that is still fresh.
    virtual bool canAuthorize() const = 0;
};

class ServiceHooks : public km::store::ServiceSlot<ServiceHooks> {
public:
    virtual ~ServiceHooks() = default;

    // Queues the account's calendar-list fetch, which stores the list in the account's
    // serverCalendars; completion runs once when the fetch ends, on any thread. Called on the
    // account's store queue.
    virtual void fetchCalendarsForAccount(KMSyncAccountGoogleCalendar *account, std::function<void()> completion) = 0;

    // Queues the account's notebook fetch; completion gets {"notebooks": {name: GUID}} (empty
    // when nothing was fetched) once, on any thread.
    virtual void fetchNotebooks(KMSyncAccountEvernote *account,
                                std::function<void(const QVariantMap &result)> completion) = 0;
    // The program's one Evernote session.
    virtual bool evernoteSessionIsAuthenticated() = 0;
    virtual void evernoteSessionUnauthenticate() = 0;

    // The sign-in item stored under the keyring name, or none.
    virtual std::shared_ptr<StoredAuthorization> authorizationFromKeychainForName(const QString &name) = 0;
    // The sign-in configuration of a provider ("Google", "Toodledo"), or none.
    virtual std::optional<OIDServiceConfiguration> oidConfiguration(const QString &provider) = 0;
};

} // namespace km::sync
