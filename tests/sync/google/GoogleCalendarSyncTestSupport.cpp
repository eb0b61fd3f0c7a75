/*
 * Builds the surroundings each Google Calendar sync test runs in. SetUp opens the store, points
 * the API root and the OAuth configuration at a fake server through static hooks, and saves one
 * signed-in account. A test then prepares records with localCalendar, gets operations from make
 * and reads results through calendarsByUID, value and countOf, which do their reading in blocks on
 * the store. TearDown lets running operations finish before it removes the static settings they
 * depend on, and closes the base fixture last.
 */
#include "GoogleCalendarSyncTestSupport.h"

#include "app/ProgramStart.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMDataModel.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleApiService.h"
#include "sync/hooks/SyncServiceHooks.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"
#include "platform/web/HttpClient.h"

#include <gtest/gtest.h>

using km::google::GoogleApiService;
using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;

namespace km::test::gcal
{

void GoogleCalendarSyncTest::registerEntityClasses()
{
    KMDataModel::registerEntityClasses();
}

void GoogleCalendarSyncTest::SetUp()
{
    StoreTest::SetUp();
    // The texts of the strings table, whose formats the reports fill.
    EXPECT_TRUE(km::app::installProgramTranslations(QLocale(QStringLiteral("en_US"))));
    store();
    // Comes before newAccount: the grant registered here holds the same two tokens that newAccount
    // puts in the keychain, so the fake accepts the account as signed in.
    use(fake);
    // Retries of the client layer without waiting.
    auto client = std::make_shared<km::web::HttpClient>();
    // The list holds a single delay of zero. It is set before the client is shared, so no
    // operation can start with other delays.
    client->setRetryBackoff({0.0});
    km::google::GoogleSyncOperation::setSharedHttpClientForTesting(client);
    // This delay and the error counter are static and outlive a test. Both are set here and again
    // in TearDown, so a case neither inherits a count of failures nor passes one on.
    SyncOperation::setEndSignalDelayForTesting(0);
    SyncOperation::setNetworkErrorCounterForTesting(0);
    // The account settings' calendar list goes through the program's service hooks.
    km::sync::SyncServiceHooks::registerServices();
    SyncOperationGoogleCalendar::registerServices();
    // The default account: accountOnMain and calendarsByUID fall back on it when they get a null
    // id.
    account = newAccount(QStringLiteral("Google"));
}

void GoogleCalendarSyncTest::TearDown()
{
    // Every request of every case in the documented interface.
    EXPECT_TRUE(fake.api().contractRefusals().isEmpty()) << fake.api().contractRefusals().join(u'\n').toStdString();
    // A request the fake still holds would keep its operation in the queue, and the wait below
    // would run to its limit.
    fake.server().releaseHeld();
    SyncRunner::waitUntil([] { return km::sync::syncOperationQueue().operationCount() == 0; }, 60000);
    // Blocks that finished operations have left on the main queue run now, while the hooks, the
    // translations and the store still exist.
    drainMainQueue();
    SyncOperation::unregisterAllOperationClassesForTesting();
    km::sync::ServiceHooks::setRegistered(nullptr);
    // Puts the regular delay back, since SetUp lowered it to zero for the whole process.
    SyncOperation::setEndSignalDelayForTesting(SyncOperation::kEndSignalDelay);
    SyncOperation::setNetworkErrorCounterForTesting(0);
    km::google::GoogleSyncOperation::setRequestTimeoutForTesting(0);
    km::google::GoogleSyncOperation::setSharedHttpClientForTesting(nullptr);
    GoogleApiService::setAPIRootHook(nullptr);
    OAuth2Config::setTestHook(nullptr);
    km::removeTranslations();
    StoreTest::TearDown();
}

// Can be called again with another fake, whose root and token endpoint then take over. The hooks
// capture copies of the two addresses and not f itself, but the addresses answer only as long as f
// lives.
void GoogleCalendarSyncTest::use(FakeGoogleCalendar &f)
{
    // The client id and secret must be the same pair as in the OAuth2Config below, because the
    // fake knows the client only by what is registered here.
    f.api().setClient(QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"));
    f.api().addGrant(kRefreshToken, kAccessToken, 3600);
    const QByteArray endpoint = f.api().tokenEndpoint();
    // The provider name is passed through unchecked, so every provider asked for gets this same
    // configuration and none reaches a real token endpoint.
    OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
        return OAuth2Config{provider,
                            endpoint,
                            QStringLiteral("client-id"),
                            QStringLiteral("cs-s3cr3t"),
                            OAuth2Config::ClientAuthentication::FormFields,
                            10};
    });
    const QByteArray root = f.api().root();
    GoogleApiService::setAPIRootHook([root] { return root; });
}

km::ostore::ObjectID GoogleCalendarSyncTest::newAccount(const QString &title, int syncMinChoice)
{
    auto *a = dynamic_cast<KMSyncAccountGoogleCalendar *>(
        store()->managedObjectContext()->insert(SyncOperationGoogleCalendar::kAccountEntity).get());
    EXPECT_NE(a, nullptr);
    // EXPECT_NE records the failure but lets the test go on, so a null id is returned here instead
    // of using the null pointer.
    if (!a)
        return {};
    a->setValue(u"title", title);
    a->setUsername(kUserName);
    a->setValue(u"syncMinDate", syncMinChoice);
    // saveChanges gives something that tests true on failure, hence EXPECT_FALSE.
    EXPECT_FALSE(store()->saveChanges());
    // The stored token expires 3600 seconds after the fixed clock's start, matching the lifetime
    // of the grant in use.
    EXPECT_TRUE(OAuth2Auth::create({OAuth2Config::kGoogle, kAccessToken, kRefreshToken, km::Date(kNow + 3600),
                                    QStringLiteral("calendar"), kUserName})
                    ->saveToKeychainForName(a->oauthKeychainKey()));
    return a->objectID();
}

// Returns null when the id belongs to an object of another class.
KMSyncAccountGoogleCalendar *GoogleCalendarSyncTest::accountOnMain(const km::ostore::ObjectID &id)
{
    return dynamic_cast<KMSyncAccountGoogleCalendar *>(store()->objectWithID(id.isNull() ? account : id));
}

// Gives null when the type leads to an operation of another class, so a test with a wrong type
// sees an empty pointer.
std::shared_ptr<SyncOperationGoogleCalendar> GoogleCalendarSyncTest::make(const QString &type,
                                                                          const km::ostore::ObjectID &id)
{
    return std::dynamic_pointer_cast<SyncOperationGoogleCalendar>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(id), {}, type));
}

// The uid has three cases: nullopt leaves the calendar without a record for this account, an empty
// string makes a record whose uid is null, and any other text is stored as the uid. The calendar
// is saved before it is linked to the account, and the link and the record are saved together at
// the end.
km::ostore::ObjectID GoogleCalendarSyncTest::localCalendar(const QString &title,
                                                           const std::optional<QString> &uid, bool needsSync,
                                                           const QString &syncToken,
                                                           const km::ostore::ObjectID &accountID)
{
    KMSyncAccountGoogleCalendar *a = accountOnMain(accountID);
    auto calendar = store()->managedObjectContext()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", title);
    EXPECT_FALSE(store()->saveChanges());
    a->addToMany(u"calendarsToSync", calendar.get());
    // Records made by the account's own hooks are replaced by the one asked for.
    for (const km::ostore::ObjectRef<> &record : calendar->toMany(u"syncInfo"))
        if (record->toOne(u"account") == a)
            store()->managedObjectContext()->deleteObject(record.get());
    if (uid) {
        auto record = a->addSyncInfoForObjectNeedsSync(calendar.get(), needsSync ? 1 : 0);
        EXPECT_TRUE(record);
        if (record) {
            record->setValue(u"uid", uid->isEmpty() ? QVariant() : QVariant(*uid));
            if (!syncToken.isEmpty())
                record->setValue(u"syncToken", syncToken);
            // The flag was already given to the add call. Writing it again after uid and syncToken
            // makes the caller's value the one that is saved.
            record->setValue(u"needsSync", needsSync);
        }
    }
    EXPECT_FALSE(store()->saveChanges());
    return calendar->objectID();
}

// A record without a source calendar is left out, a null uid appears under the empty key, and two
// records with one uid collapse into the later one. To detect duplicates, count the records with
// countOf.
QMap<QString, QString> GoogleCalendarSyncTest::calendarsByUID(const km::ostore::ObjectID &accountID)
{
    QMap<QString, QString> out;
    // Capturing by reference works because the call returns only after the block has run.
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        km::ostore::ManagedObject *a = s->objectWithID(accountID.isNull() ? account : accountID);
        for (const auto &record : s->objectsForFetchRequest(
                 KMCalCalendarStoreFetchRequests::syncInfoFetchRequestForObjectsOfTypeAccount(
                     QStringLiteral("KMCalCalendar"), a)))
            if (km::ostore::ManagedObject *calendar = record->toOne(u"sourceObject"))
                out.insert(record->value(u"uid").toString(), calendar->value(u"title").toString());
    });
    return out;
}

// An object that is not found gives an invalid QVariant, so a null result alone does not prove
// that the object exists.
QVariant GoogleCalendarSyncTest::value(const km::ostore::ObjectID &id, const QString &key)
{
    QVariant out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        if (km::ostore::ManagedObject *o = s->objectWithID(id))
            out = o->value(key);
    });
    return out;
}

// The request has no predicate, so objects of the entity are counted across all accounts, not just
// the default one.
int GoogleCalendarSyncTest::countOf(const QString &entity)
{
    int n = 0;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        km::ostore::FetchRequest request(entity);
        n = int(s->objectsForFetchRequest(request).size());
    });
    return n;
}

} // namespace km::test::gcal
