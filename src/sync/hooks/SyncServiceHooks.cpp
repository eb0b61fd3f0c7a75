#include "sync/hooks/SyncServiceHooks.h"

#include "model/KMSyncAccountGoogleCalendar.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Operation.h"
#include "platform/base/SerialQueue.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleApiService.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"

#include <QJsonArray>
#include <QUrl>
#include <atomic>

using km::google::GoogleApiService;
using km::google::GoogleQuery;
using km::google::GoogleResult;
using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;

namespace km::sync {
namespace {

class OAuthAuthorization : public StoredAuthorization {
public:
    explicit OAuthAuthorization(std::shared_ptr<OAuth2Auth> auth) : m_auth(std::move(auth)) {}
    bool canAuthorize() const override { return m_auth->canAuthorize(); }

private:
    std::shared_ptr<OAuth2Auth> m_auth;
};

// An account, reached again on its store's queue after work elsewhere. The default store is looked
// up anew (it may have closed); another store must outlive the work.
struct AccountWhere {
    KMCalCalendarStore *store = nullptr;
    bool wasDefault = false;
    km::ostore::ObjectID id;

    void perform(std::function<void(KMCalCalendarStore *, km::ostore::ManagedObject *)> block) const
    {
        if (wasDefault || !store) {
            km::MainQueue::async([id = id, block = std::move(block)] {
                KMCalCalendarStore *s = KMCalCalendarStore::existingDefaultStore();
                block(s, s && s->managedObjectContext() ? s->objectWithID(id) : nullptr);
            });
            return;
        }
        store->performBlock([id = id, block = std::move(block)](KMCalCalendarStore *s) {
            block(s, s && s->managedObjectContext() ? s->objectWithID(id) : nullptr);
        });
    }
};

// Where the fetches' replies run; it outlives every fetch.
km::SerialQueue &replyQueue()
{
    static auto *queue = new km::SerialQueue(QStringLiteral("com.larvickworks.almander.fetchCalendars"));
    return *queue;
}

// "Fetch-calendars": every page of the account's calendar list, then the account's serverCalendars
// ({"title", "uid", "accessLevel"} each, in the service's order). A failed or cancelled listing
// leaves serverCalendars as it was.
class CalendarListFetch : public km::Operation {
public:
    CalendarListFetch(QString keychainKey, AccountWhere where, std::shared_ptr<km::web::HttpClient> client,
                      std::function<void()> completion)
        : m_keychainKey(std::move(keychainKey)), m_where(std::move(where)), m_client(std::move(client)),
          m_completion(std::move(completion))
    {
        setName(QStringLiteral("Fetch-calendars"));
    }
    bool isAsynchronous() const override { return true; }
    void cancel() override
    {
        km::Operation::cancel();
        std::lock_guard lock(m_mutex);
        m_ticket.cancel();
    }

protected:
    void main() override
    {
        if (isCancelled())
            return finish(false);
        std::shared_ptr<OAuth2Auth> auth = OAuth2Auth::authorizationFromKeychainForName(m_keychainKey);
        if (!auth) {
            KM_LOG_WARN(QStringLiteral("[SyncOperationGoogleCalendar fetchCalendarListFromGoogle]  No sign-in item "
                                       "for the account; the calendar list is not fetched"));
            return finish(false);
        }
        m_service = std::make_unique<GoogleApiService>(GoogleApiService::Api::CalendarV3, m_client, auth);
        m_service->setTimeouts(300.0, 120.0);
        requestPage({});
    }

private:
    void requestPage(const QString &pageToken)
    {
        KM_LOG_INFO(QStringLiteral("[SyncOperationGoogleCalendar fetchCalendarListFromGoogle]  Called"));
        GoogleQuery query(QStringLiteral("calendar.calendarList.list"), "GET", QStringLiteral("users/me/calendarList"));
        query.setQueryString(QStringLiteral("minAccessRole"), QStringLiteral("freeBusyReader"));
        query.setQueryInteger(QStringLiteral("maxResults"), SyncServiceHooks::kCalendarListPageSize);
        if (!pageToken.isEmpty())
            query.setQueryString(QStringLiteral("pageToken"), pageToken);
        query.setFields(QStringLiteral("nextPageToken, items(etag, id, summary, summaryOverride, description, "
                                       "timeZone, backgroundColor, accessRole, defaultReminders)"));
        auto self = std::static_pointer_cast<CalendarListFetch>(shared_from_this());
        std::lock_guard lock(m_mutex);
        m_ticket = m_service->execute(query, replyQueue(),
                                      [self](const km::web::Ticket &, const GoogleResult &result, const km::Error &error) {
                                          self->pageDone(result, error);
                                      });
    }

    void pageDone(const GoogleResult &result, const km::Error &error)
    {
        if (error) {
            KM_LOG_ERROR(QStringLiteral("[SyncOperationGoogleCalendar fetchCalendarListCompletionBlock]  Error: %1")
                             .arg(error.toString()));
            return finish(false);
        }
        for (const QJsonValue &v : result.items) {
            const QJsonObject item = v.toObject();
            m_calendars.append(QVariantMap{{QStringLiteral("title"), item.value(QLatin1StringView("summary")).toString()},
                                           {QStringLiteral("uid"), item.value(QLatin1StringView("id")).toString()},
                                           {QStringLiteral("accessLevel"),
                                            item.value(QLatin1StringView("accessRole")).toString()}});
        }
        if (!result.nextPageToken.isEmpty() && !isCancelled())
            return requestPage(result.nextPageToken);
        if (isCancelled())
            return finish(false);
        KM_LOG_INFO(QStringLiteral("[SyncOperationGoogleCalendar fetchCalendarListCompletionBlock]  Total Calendars "
                                   "fetched: %1")
                        .arg(m_calendars.size()));
        finish(true);
    }

    // The list is stored on the account's queue, then the completion runs and the queue's slot frees.
    void finish(bool fetched)
    {
        auto self = std::static_pointer_cast<CalendarListFetch>(shared_from_this());
        m_where.perform([self, fetched](KMCalCalendarStore *store, km::ostore::ManagedObject *account) {
            if (fetched && account) {
                account->setValue(u"serverCalendars", self->m_calendars);
                if (const km::Error error = store->saveChanges())
                    KM_LOG_ERROR(QStringLiteral("[SyncOperationGoogleCalendar updateLocalCalendars]  Save failed: %1")
                                     .arg(error.toString()));
            }
            if (self->m_completion)
                self->m_completion();
            self->markFinished();
        });
    }

    const QString m_keychainKey;
    const AccountWhere m_where;
    std::shared_ptr<km::web::HttpClient> m_client;
    std::function<void()> m_completion;
    std::unique_ptr<GoogleApiService> m_service;
    std::mutex m_mutex;
    km::web::Ticket m_ticket;
    QVariantList m_calendars;
};

void logOnce(std::atomic<bool> &said, const QString &text)
{
    if (!said.exchange(true))
        KM_LOG_INFO(text);
}

} // namespace

void SyncServiceHooks::registerServices()
{
    static auto *hooks = new SyncServiceHooks;
    ServiceHooks::setRegistered(hooks);
}

std::shared_ptr<km::web::HttpClient> SyncServiceHooks::client()
{
    std::lock_guard lock(m_mutex);
    if (!m_client)
        m_client = std::make_shared<km::web::HttpClient>();
    return m_client;
}

void SyncServiceHooks::fetchCalendarsForAccount(KMSyncAccountGoogleCalendar *account, std::function<void()> completion)
{
    if (!account) {
        if (completion)
            completion();
        return;
    }
    KMCalCalendarStore *store = account->accountStore();
    AccountWhere where{store, store && store->isDefaultStore(), account->objectID()};
    syncOperationQueue().addOperation(
        std::make_shared<CalendarListFetch>(account->oauthKeychainKey(), std::move(where), client(), std::move(completion)));
}

void SyncServiceHooks::fetchNotebooks(KMSyncAccountEvernote *, std::function<void(const QVariantMap &result)> completion)
{
    KM_LOG_INFO(QStringLiteral("[SyncOperationEvernote fetchNotebooks] no Evernote service in this build; "
                               "no notebooks fetched"));
    if (completion)
        completion({});
}

bool SyncServiceHooks::evernoteSessionIsAuthenticated()
{
    static std::atomic<bool> said{false};
    logOnce(said, QStringLiteral("[KMEvernoteService sharedSession] no Evernote service in this build; the session "
                                 "is signed out"));
    return false;
}

void SyncServiceHooks::evernoteSessionUnauthenticate()
{
    KM_LOG_INFO(QStringLiteral("[KMEvernoteService unauthenticate] no Evernote service in this build; nothing to sign out"));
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
        url.setPath(QString::fromLatin1(kToodledoAuthorizationPath));
        url.setQuery(QString());
        url.setFragment(QString());
        return OIDServiceConfiguration{url.toEncoded(), config->tokenEndpoint};
    }
    return std::nullopt;
}

} // namespace km::sync
