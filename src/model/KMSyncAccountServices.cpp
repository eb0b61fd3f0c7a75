// Members of the account types that reach the sync services through km::sync::ServiceHooks: the
// sign-in tests and configurations, Google Calendar's calendars to offer, Evernote's notebooks to
// offer and its session.
#include "model/KMSyncAccountEvernote.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "model/KMSyncAccountGoogleTask.h"
#include "model/KMSyncAccountToodledo.h"

#include "model/KMCalCalendar.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "store/KMCalCalendarStore.h"

#include <QSet>
#include <atomic>

using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::sync::ServiceHooks;

namespace {

const QString kGoogle = QStringLiteral("Google");
const QString kToodledo = QStringLiteral("Toodledo");

// Once per process and question: the answer stays the same until a service registers.
void logUnregistered(std::atomic<bool> &said, const QString &what)
{
    if (!said.exchange(true))
        KM_LOG_INFO(QStringLiteral("[KMSyncAccount] no sync service registered for %1").arg(what));
}

bool canAuthorize(const std::shared_ptr<km::sync::StoredAuthorization> &authorization)
{
    return authorization && authorization->canAuthorize();
}

std::optional<km::sync::OIDServiceConfiguration> configurationOf(const QString &provider)
{
    static std::atomic<bool> said{false};
    if (ServiceHooks *hooks = ServiceHooks::registered())
        return hooks->oidConfiguration(provider);
    logUnregistered(said, QStringLiteral("sign-in configurations"));
    return std::nullopt;
}

// The account again on the main queue: its store may have closed meanwhile (the default store is
// looked up anew; a store of the caller's own must outlive the fetch).
struct AccountOnMain {
    KMCalCalendarStore *store = nullptr;
    bool wasDefault = false;
    ObjectID id;

    explicit AccountOnMain(const KMSyncAccount *account)
        : store(account->accountStore()), wasDefault(store && store->isDefaultStore()), id(account->objectID())
    {
    }
    KMCalCalendarStore *currentStore() const
    {
        return wasDefault ? KMCalCalendarStore::existingDefaultStore() : store;
    }
    ManagedObject *account() const
    {
        KMCalCalendarStore *s = currentStore();
        return s && s->managedObjectContext() ? s->objectWithID(id) : nullptr;
    }
};

} // namespace

std::shared_ptr<km::sync::StoredAuthorization> KMSyncAccount::storedOAuthAuthorization() const
{
    static std::atomic<bool> said{false};
    ServiceHooks *hooks = ServiceHooks::registered();
    if (!hooks) {
        logUnregistered(said, QStringLiteral("sign-in items; accounts read as signed out"));
        return nullptr;
    }
    return hooks->authorizationFromKeychainForName(oauthKeychainKey());
}

bool KMSyncAccountGoogleTask::isAuthenticated() const { return canAuthorize(storedOAuthAuthorization()); }

std::optional<km::sync::OIDServiceConfiguration> KMSyncAccountGoogleTask::OIDConfiguration() const
{
    return configurationOf(kGoogle);
}

bool KMSyncAccountGoogleCalendar::isAuthenticated() const { return canAuthorize(storedOAuthAuthorization()); }

std::optional<km::sync::OIDServiceConfiguration> KMSyncAccountGoogleCalendar::OIDConfiguration() const
{
    return configurationOf(kGoogle);
}

bool KMSyncAccountToodledo::isAuthenticated() const { return canAuthorize(authorization()); }

std::optional<km::sync::OIDServiceConfiguration> KMSyncAccountToodledo::OIDConfiguration() const
{
    return configurationOf(kToodledo);
}

void KMSyncAccountGoogleCalendar::fetchCalendarsToSyncWithCompletionBlock(
    std::function<void(const QVariantList &calendars)> completion)
{
    QVariantList local = KMCalCalendar::eligibleCalendarsToSyncWithAccount(this, accountStore());
    QSet<QString> collected;
    for (const QVariant &c : std::as_const(local))
        if (const QString uid = c.toMap().value(QStringLiteral("uid")).toString(); !uid.isEmpty())
            collected.insert(uid);

    const AccountOnMain where(this);
    auto offer = [where, local, collected, completion]() mutable {
        auto *account = dynamic_cast<KMSyncAccountGoogleCalendar *>(where.account());
        if (account) {
            const QStringList excluded = account->value(u"excludedCalendars").toStringList();
            const QVariantList server = account->value(u"serverCalendars").toList();
            for (const QVariant &entry : server) {
                QVariantMap calendar = entry.toMap();
                const QString uid = calendar.value(QStringLiteral("uid")).toString();
                if (collected.contains(uid))
                    continue;
                if (!excluded.contains(uid)) {
                    calendar.insert(QStringLiteral("selected"), true);
                    if (!calendar.contains(QStringLiteral("objectID")))
                        if (ManagedObject *mine = where.currentStore()->sourceObjectForUIDClassTypeSyncAccount(
                                uid, QStringLiteral("KMCalCalendar"), account))
                            calendar.insert(QStringLiteral("objectID"), QVariant::fromValue(mine->objectID()));
                }
                local.append(calendar);
                collected.insert(uid);
            }
        }
        if (completion)
            completion(local);
    };

    ServiceHooks *hooks = ServiceHooks::registered();
    if (!hooks) {
        static std::atomic<bool> said{false};
        logUnregistered(said, QStringLiteral("the Google calendar list; offering the local calendars only"));
        km::MainQueue::async(std::move(offer));
        return;
    }
    hooks->fetchCalendarsForAccount(this, [offer = std::move(offer)]() mutable { km::MainQueue::async(std::move(offer)); });
}

bool KMSyncAccountEvernote::isAuthenticated() const
{
    static std::atomic<bool> said{false};
    if (ServiceHooks *hooks = ServiceHooks::registered())
        return hooks->evernoteSessionIsAuthenticated();
    logUnregistered(said, QStringLiteral("the Evernote session; accounts read as signed out"));
    return false;
}

void KMSyncAccountEvernote::signOutSharedSession()
{
    if (ServiceHooks *hooks = ServiceHooks::registered())
        hooks->evernoteSessionUnauthenticate();
}

void KMSyncAccountEvernote::fetchNoteBooksToSyncWithCompletionBlock(
    std::function<void(const QVariantList &notebooks)> completion)
{
    const AccountOnMain where(this);
    auto offer = [where, completion](const QVariantMap &result) {
        QVariantList list;
        auto *account = dynamic_cast<KMSyncAccountEvernote *>(where.account());
        if (account) {
            const QStringList chosen = account->value(u"notebooksToSync").toStringList();
            const QVariantMap notebooks = result.value(QStringLiteral("notebooks")).toMap();
            for (auto it = notebooks.cbegin(); it != notebooks.cend(); ++it) {
                const QString guid = it.value().toString();
                QVariantMap notebook{{QStringLiteral("title"), it.key()},
                                     {QStringLiteral("uid"), guid},
                                     {QStringLiteral("serviceImage"), account->serviceImage()},
                                     {QStringLiteral("selected"), chosen.isEmpty() || chosen.contains(guid)}};
                if (ManagedObject *project = where.currentStore()->sourceObjectForUIDClassTypeSyncAccount(
                        guid, QStringLiteral("KMProject"), account))
                    notebook.insert(QStringLiteral("objectID"), QVariant::fromValue(project->objectID()));
                list.append(notebook);
            }
        }
        if (completion)
            completion(list);
    };

    ServiceHooks *hooks = ServiceHooks::registered();
    if (!hooks) {
        static std::atomic<bool> said{false};
        logUnregistered(said, QStringLiteral("Evernote notebooks; none offered"));
        km::MainQueue::async([offer] { offer({}); });
        return;
    }
    hooks->fetchNotebooks(this, [offer](const QVariantMap &result) { km::MainQueue::async([offer, result] { offer(result); }); });
}
