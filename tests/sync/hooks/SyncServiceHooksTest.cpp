// The program's service hooks on a temporary store, the test session's keyring and the fake Google
// API: accounts signed in by their keyring items, the calendar list read page by page into the
// account by the Google Calendar operation, a refused listing keeping the old list, the sign-in configurations, and the Evernote
// answers of a build without its service.
#include "sync/hooks/SyncServiceHooks.h"

#include "peers/FakeGoogleApi.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include "model/KMCalCalendar.h"
#include "model/KMDataModel.h"
#include "model/KMSyncAccountEvernote.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "model/KMSyncAccountToodledo.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleApiService.h"
#include "sync/google/SyncOperationGoogleCalendar.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::google::GoogleApiService;
using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;
using km::sync::ServiceHooks;
using km::sync::SyncServiceHooks;

namespace {

// The test clock starts here, and token lifetimes are given relative to it, so expiry does not
// depend on the real time.
constexpr double kNow = 800000000.0;
// Serves both as the fake's resource path and as the prefix by which listing requests are
// recognised.
const QString kCalendarList = u"/calendar/v3/users/me/calendarList"_s;

class SyncServiceHooksTest : public km::test::StoreTest {
protected:
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }
    void SetUp() override
    {
        StoreTest::SetUp();
        // The client and secret must equal those returned by the configuration hook below.
        fake.setClient(u"client-id"_s, u"cs-s3cr3t"_s);
        fake.addGrant(u"rt-s3cr3t"_s, u"at-s3cr3t"_s, 3600);
        const QByteArray endpoint = fake.tokenEndpoint();
        // Every provider gets the same configuration, so Toodledo's token endpoint is the fake's
        // as well. The endpoint is captured by value, and the hook stays set until TearDown clears
        // it.
        OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
            return OAuth2Config{provider, endpoint, u"client-id"_s, u"cs-s3cr3t"_s,
                                OAuth2Config::ClientAuthentication::FormFields, 10};
        });
        const QByteArray root = fake.root();
        GoogleApiService::setAPIRootHook([root] { return root; });
        SyncServiceHooks::registerServices();
        SyncOperationGoogleCalendar::registerServices();
        // The end signal normally waits kEndSignalDelay; with 0 a listing ends at once. TearDown
        // puts the normal delay back, as the setting is shared by all operations.
        SyncOperation::setEndSignalDelayForTesting(0);
    }
    void TearDown() override
    {
        // Operations still queued use the registered classes and the hooks removed below, so the
        // queue is given up to 30 seconds to empty first.
        km::MainThreadWait::until([] { return km::sync::syncOperationQueue().operationCount() == 0; }, 30);
        SyncOperation::unregisterAllOperationClassesForTesting();
        SyncOperation::setEndSignalDelayForTesting(SyncOperation::kEndSignalDelay);
        ServiceHooks::setRegistered(nullptr);
        GoogleApiService::setAPIRootHook(nullptr);
        OAuth2Config::setTestHook(nullptr);
        StoreTest::TearDown();
    }
    // Inserts an account of the entity, checks that its class is T and saves it, so that a later
    // hasChanges() check is not upset by the insertion.
    template <class T> T *account(const QString &entity)
    {
        auto *a = dynamic_cast<T *>(store()->managedObjectContext()->insert(entity).get());
        EXPECT_NE(a, nullptr);
        EXPECT_TRUE(store()->saveChanges().isNull());
        return a;
    }
    // Writes the keyring item under the account's own key, replacing what an earlier call stored
    // there. accessLife counts from kNow, so -10 is a token that expired ten seconds ago.
    static bool storeItem(const KMSyncAccount *a, const QString &provider, const QString &refresh, double accessLife)
    {
        return OAuth2Auth::create({provider, u"at-s3cr3t"_s, refresh, km::Date(kNow + accessLife), u"calendar"_s,
                                   u"a@example.com"_s})
            ->saveToKeychainForName(a->oauthKeychainKey());
    }
    QVariantList offered(KMSyncAccountGoogleCalendar *a)
    {
        // The optional tells an empty list from no answer yet; waiting on the list's size could
        // not.
        std::optional<QVariantList> got;
        a->fetchCalendarsToSyncWithCompletionBlock([&](const QVariantList &list) { got = list; });
        km::MainThreadWait::until([&] { return got.has_value(); }, 30);
        EXPECT_TRUE(got.has_value());
        return got.value_or(QVariantList{});
    }
    // Counts all listings since the fixture was set up, not since the last call. The match is on
    // the prefix because the target also carries the query.
    int listRequests()
    {
        int n = 0;
        for (const km::test::HttpExchange &x : fake.server().requests())
            n += x.target.startsWith(kCalendarList.toUtf8()) ? 1 : 0;
        return n;
    }

    km::test::TestClock clock{kNow};
    km::test::FakeGoogleApi fake;
};

TEST_F(SyncServiceHooksTest, AccountsAreSignedInByTheirKeyringItems)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    auto *gcal = account<KMSyncAccountGoogleCalendar>(u"KMSyncAccountGoogleCalendar"_s);
    auto *toodledo = account<KMSyncAccountToodledo>(u"KMSyncAccountToodledo"_s);
    EXPECT_FALSE(gcal->isAuthenticated()) << "no item";
    EXPECT_EQ(toodledo->authorization(), nullptr);
    struct Case {
        KMSyncAccount *account;
        QString provider, refresh;
        double accessLife;
        bool authenticated;
    };
    // The rows run in order on two accounts, and each overwrites the account's previous item. A
    // refresh token suffices even when the access token has expired; without one, the access token
    // must have more than a short time left, so 3600 seconds pass and 30 do not.
    const Case cases[] = {
        {gcal, OAuth2Config::kGoogle, u"rt"_s, -10, true},   // a refresh token is enough
        {gcal, OAuth2Config::kGoogle, {}, 3600, true},       // a fresh access token alone
        {gcal, OAuth2Config::kGoogle, {}, 30, false},        // one about to expire, no refresh token
        {toodledo, OAuth2Config::kToodledo, u"rt"_s, -10, true},
        {toodledo, OAuth2Config::kToodledo, {}, -10, false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(storeItem(c.account, c.provider, c.refresh, c.accessLife));
        EXPECT_EQ(c.account->isAuthenticated(), c.authenticated) << c.account->serviceTitle().toStdString();
    }
    // The last row left an expired token and no refresh token. That item still gives an
    // authorisation object, although the account does not count as authenticated: the two
    // questions have different answers.
    EXPECT_NE(toodledo->authorization(), nullptr);
    // Removing the item signs the account out with no other call, which shows that the keyring is
    // asked again and no earlier answer is kept.
    ASSERT_TRUE(OAuth2Auth::removeFromKeychainForName(toodledo->oauthKeychainKey()));
    EXPECT_FALSE(toodledo->isAuthenticated());

    // Sign-in configurations: Google's page and token endpoint; Toodledo's on its token host.
    using Config = km::sync::OIDServiceConfiguration;
    const QByteArray token = fake.tokenEndpoint();
    EXPECT_EQ(gcal->OIDConfiguration(), (Config{SyncServiceHooks::kGoogleAuthorizationEndpoint, token}));
    // The sign-in page is on the host of the configured token endpoint, here the fake's root, with
    // its own path.
    EXPECT_EQ(toodledo->OIDConfiguration(), (Config{fake.root() + "/3/account/authorize.php", token}));

    // No Evernote service in this build: signed out, no notebooks.
    auto *evernote = account<KMSyncAccountEvernote>(u"KMSyncAccountEvernote"_s);
    EXPECT_FALSE(evernote->isAuthenticated());
    // An empty list is the right answer here, so the optional is needed to prove that the
    // completion was called at all.
    std::optional<QVariantList> notebooks;
    evernote->fetchNoteBooksToSyncWithCompletionBlock([&](const QVariantList &list) { notebooks = list; });
    km::MainThreadWait::until([&] { return notebooks.has_value(); }, 60);
    ASSERT_TRUE(notebooks.has_value());
    EXPECT_TRUE(notebooks->isEmpty());
}

TEST_F(SyncServiceHooksTest, TheCalendarListIsReadPageByPageIntoTheAccount)
{
    ASSERT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent()) << "needs the test session's keyring";
    // The number is padded to three digits, so 7 becomes c007 and the identifiers sort in numeric
    // order. Entry 0 is the only reader; the others are owners.
    for (int i = 0; i < 250; ++i)
        fake.putResource(kCalendarList, {{u"id"_s, u"c%1@group.calendar.google.com"_s.arg(i, 3, 10, QChar(u'0'))},
                                         {u"summary"_s, u"Calendar %1"_s.arg(i)},
                                         {u"accessRole"_s, i == 0 ? u"reader"_s : u"owner"_s}});
    auto *gcal = account<KMSyncAccountGoogleCalendar>(u"KMSyncAccountGoogleCalendar"_s);
    // Entry 1 is excluded before the first listing, so the listing has to respect a choice that
    // was already stored.
    gcal->setValue(u"excludedCalendars", QStringList{u"c001@group.calendar.google.com"_s});
    ASSERT_TRUE(store()->saveChanges().isNull());

    // Without a keyring item nothing is asked and the local calendars are offered alone.
    const qsizetype local = KMCalCalendar::eligibleCalendarsToSyncWithAccount(gcal, store()).size();
    EXPECT_EQ(offered(gcal).size(), local);
    EXPECT_EQ(listRequests(), 0);

    ASSERT_TRUE(storeItem(gcal, OAuth2Config::kGoogle, u"rt-s3cr3t"_s, 3600));
    const QVariantList list = offered(gcal);
    // 250 entries at 100 a page take three requests. The count was 0 before, so the total is also
    // the number made by this call.
    EXPECT_EQ(listRequests(), 3) << "100, 100 and 50 entries";
    for (const km::test::HttpExchange &x : fake.server().requests())
        if (x.target.startsWith(kCalendarList.toUtf8())) {
            // Checked on every page, since a follow-up request that dropped the parameters would
            // still return entries.
            EXPECT_TRUE(x.target.contains("minAccessRole=freeBusyReader")) << x.target.constData();
            EXPECT_TRUE(x.target.contains("maxResults=100")) << x.target.constData();
        }
    const QVariantList server = gcal->value(u"serverCalendars").toList();
    ASSERT_EQ(server.size(), 250) << "excluded calendars are listed too";
    // The stored entry renames the service's fields: summary becomes title, id becomes uid and
    // accessRole becomes accessLevel.
    EXPECT_EQ(server.first().toMap(), (QVariantMap{{u"title"_s, u"Calendar 0"_s},
                                                   {u"uid"_s, u"c000@group.calendar.google.com"_s},
                                                   {u"accessLevel"_s, u"reader"_s}}));
    EXPECT_FALSE(store()->hasChanges()) << "the list is saved";
    ASSERT_EQ(list.size(), local + 250);
    // The local calendars come first, so index local is server entry 0 and local + 1 is c001, the
    // excluded one. It is offered all the same, but not selected.
    EXPECT_TRUE(list[local].toMap().value(u"selected"_s).toBool());
    EXPECT_FALSE(list[local + 1].toMap().value(u"selected"_s).toBool()) << "excluded";

    // A refused listing keeps the stored list and still answers (the calendars the first listing
    // mirrored are local calendars by now).
    fake.injectError("GET", kCalendarList, 403, u"forbidden"_s, u"Forbidden"_s, 10);
    // The stored list is replaced by one made-up entry that the fake does not know. Had the
    // refused listing cleared or rewritten the list, this entry would be gone.
    gcal->setValue(u"serverCalendars", QVariantList{QVariantMap{{u"uid"_s, u"kept"_s}}});
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Counted again because the first listing added to the local calendars; using the earlier
    // count would make the expected size too small.
    const qsizetype mirrored = KMCalCalendar::eligibleCalendarsToSyncWithAccount(gcal, store()).size();
    const QVariantList refused = offered(gcal);
    EXPECT_EQ(gcal->value(u"serverCalendars").toList().size(), 1);
    // The answer is the local calendars followed by the one stored entry, so the refusal costs
    // neither part.
    ASSERT_EQ(refused.size(), mirrored + 1);
    EXPECT_EQ(refused.last().toMap().value(u"uid"_s), u"kept"_s);
}

} // namespace
