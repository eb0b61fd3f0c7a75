// The Toodledo operation against FakeToodledo over the real HTTP client, store and keyring: the
// form bodies, the step lists, stamp-driven fetches with paging and orphans, error objects, the
// missing authorisation and the token's refresh and refusal.
#include "../google/SyncRunner.h"

#include "app/ProgramStart.h"
#include "platform/web/URLErrorMapping.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "model/KMDataModel.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountToodledo.h"
#include "peers/FakeToodledo.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/SerialQueue.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/SqliteConnection.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/UnreachableService.h"
#include "sync/SyncOperationQueue.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"
#include "sync/toodledo/SyncOperationToodledo.h"
#include "platform/web/HttpClient.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QTimeZone>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>

using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;
using km::test::FakeToodledo;
using km::test::gcal::SyncRun;
using km::test::gcal::SyncRunner;

namespace toodledo_sync_test {

// The test clock starts here, at noon (12 * 3600) of a fixed day, and token expiries are written
// as offsets from it, so no result depends on the machine's own time.
constexpr double kNow = 9490.0 * 86400 + 12 * 3600;
// The two tokens and the client secret are distinctive texts, so a case can search log lines and
// addresses for them and be sure that a hit is a leak.
const QString kAccessToken = QStringLiteral("at-s3cr3t");
const QString kRefreshToken = QStringLiteral("rt-s3cr3t");
const QString kClientSecret = QStringLiteral("cs-s3cr3t");

class ToodledoSyncTest : public km::test::StoreTest {
protected:
    // The store needs the entity classes known before it opens, because the cases cast fetched
    // rows to KMCalTask and KMSyncAccountToodledo.
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }

    void SetUp() override
    {
        // The base class prepares the store's surroundings first; everything below, down to the
        // account inserted on the last line, builds on it.
        StoreTest::SetUp();
        // Several cases compare user-visible texts, so the language is fixed here and not taken
        // from the machine.
        EXPECT_TRUE(km::app::installProgramTranslations(QLocale(QStringLiteral("en_US"))));
        store();
        fake.setClient(QStringLiteral("Tavrosa"), kClientSecret);
        // The grant lives 7200 seconds, the same span as the expiry saved with the default account
        // below, so the keyring and the service agree until a case makes them differ.
        fake.addGrant(kRefreshToken, kAccessToken, 7200);
        // The 1 gives the account the level that allows subtasks, which the parent and child cases
        // depend on.
        fake.setAccount(QStringLiteral("user@example.com"), 1);
        // The endpoint is copied into the lambda by value, so the hook, which is static, holds no
        // reference to this fixture.
        const QByteArray endpoint = fake.tokenEndpoint();
        OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
            return OAuth2Config{provider, endpoint, QStringLiteral("Tavrosa"), kClientSecret,
                                OAuth2Config::ClientAuthentication::HttpBasic, 10};
        });
        SyncOperationToodledo::setAPIBaseForTesting(fake.apiBase());
        auto client = std::make_shared<km::web::HttpClient>();
        // A zero backoff keeps a retry from waiting in real time.
        client->setRetryBackoff({0.0});
        SyncOperationToodledo::setSharedHttpClientForTesting(client);
        // The end signal normally comes after a delay; at zero a run finishes without that wait.
        // TearDown puts the regular value back.
        SyncOperation::setEndSignalDelayForTesting(0);
        // The counter is static and would otherwise carry the failures of an earlier case into
        // this one.
        SyncOperation::setNetworkErrorCounterForTesting(0);
        // run() creates its operations through the class registry, so the services have to be
        // registered before the first run. TearDown empties the registry again.
        SyncOperationToodledo::registerServices();
        account = newAccount(km::Date(kNow + 7200));
    }

    void TearDown() override
    {
        // Every request of every case in the documented form.
        EXPECT_TRUE(fake.contractRefusals().isEmpty()) << fake.contractRefusals().join(QLatin1Char(' ')).toStdString();
        // Operations still queued use the store, the client and the hooks, so the queue has to run
        // dry before any of these are taken away. The wait gives up after 60 seconds.
        SyncRunner::waitUntil([] { return km::sync::syncOperationQueue().operationCount() == 0; }, 60000);
        // Blocks the finished operations posted to the main queue are run now, while the objects
        // they refer to still exist.
        drainMainQueue();
        SyncOperation::unregisterAllOperationClassesForTesting();
        SyncOperation::setEndSignalDelayForTesting(SyncOperation::kEndSignalDelay);
        SyncOperationToodledo::setSharedHttpClientForTesting(nullptr);
        SyncOperationToodledo::setAPIBaseForTesting({});
        OAuth2Config::setTestHook(nullptr);
        km::removeTranslations();
        // The store goes last, after the operations and the hooks that could still reach it.
        StoreTest::TearDown();
    }

    // A saved account with notes on; its authorisation in the keyring unless expiry is none.
    km::ostore::ObjectID newAccount(std::optional<km::Date> expiry, bool signedIn = true)
    {
        // The plain pointer is used after the returned handle is gone, so it relies on the context
        // holding the inserted object.
        auto *a = dynamic_cast<KMSyncAccountToodledo *>(
            store()->managedObjectContext()->insert(SyncOperationToodledo::kAccountEntity).get());
        EXPECT_NE(a, nullptr);
        // A function that returns a value cannot use the ASSERT macros, so the failed check is
        // recorded above and a null ID returned.
        if (!a)
            return {};
        a->setValue(u"title", QStringLiteral("Toodledo"));
        a->setValue(u"syncNotes", true);
        // Each text serves twice, as the name of the account's relation and as the title of the
        // calendar put there. localItem() later takes its calendars from these two relations.
        for (const char *role : {"defaultTaskCalendar", "defaultNotesCalendar"}) {
            auto calendar = store()->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
            calendar->setValue(u"title", QString::fromLatin1(role));
            a->setToOne(QString::fromLatin1(role), calendar.get());
        }
        // saveChanges() returns an error object that converts to true on failure, which is why
        // success is written as EXPECT_FALSE here and below.
        EXPECT_FALSE(store()->saveChanges());
        // This flag alone decides whether tokens are stored: with it set, an empty expiry is saved
        // as part of the tokens; with it cleared, the keyring gets nothing and the case may save
        // tokens of its own.
        if (signedIn) {
            EXPECT_TRUE(OAuth2Auth::create({OAuth2Config::kToodledo, kAccessToken, kRefreshToken, expiry,
                                            QStringLiteral("basic tasks notes write"), QString()})
                            ->saveToKeychainForName(a->oauthKeychainKey()));
        }
        return a->objectID();
    }

    // A null ID stands for the fixture's own account. The object is looked up on each call, so
    // callers get a current one after a run or a context reset; the result is null when the ID
    // does not name a Toodledo account.
    KMSyncAccountToodledo *accountOnMain(const km::ostore::ObjectID &id = {})
    {
        return dynamic_cast<KMSyncAccountToodledo *>(store()->objectWithID(id.isNull() ? account : id));
    }

    // The operation is made by the same factory the program uses, from the account and the type,
    // and the cast proves that the registry picked the Toodledo class. The returned SyncRun
    // carries the error, the results, the reports to the user and the log lines that the cases
    // examine.
    SyncRun run(const QString &type, const km::ostore::ObjectID &id = {})
    {
        auto op = SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(id), {}, type);
        EXPECT_TRUE(std::dynamic_pointer_cast<SyncOperationToodledo>(op));
        return SyncRunner(containerDir()).run(op);
    }

    QVariantMap storedServerState()
    {
        // Filled from inside the block by reference, which works because performBlockAndWait
        // returns only after the block has run. If the account cannot be found the map stays
        // empty.
        QVariantMap out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            if (auto *a = s->objectWithID(account))
                out = a->value(u"serverState").toMap();
        });
        return out;
    }

    int countOf(const QString &entity)
    {
        // The count includes subentities: projects are tasks, so asking for KMCalTask also counts
        // each KMProject. Cases that want plain tasks subtract the project count.
        int n = 0;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            n = int(s->objectsForFetchRequest(km::ostore::FetchRequest(entity)).size());
        });
        return n;
    }

    // The store's tasks by title, with their parent's title.
    QMap<QString, QString> taskParents()
    {
        // A task without a parent maps to an empty string. Tasks that share a title fall into one
        // entry, so this map shows presence and linkage, while countOf() is the one to use for
        // numbers.
        QMap<QString, QString> out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            for (const auto &o : s->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalTask"))))
                if (auto *t = dynamic_cast<KMCalTask *>(o.get()))
                    out.insert(t->value(u"title").toString(),
                               t->parentTask() ? t->parentTask()->value(u"title").toString() : QString());
        });
        return out;
    }

    // The tasks whose record belongs to the account, by title, with their parent's title.
    QMap<QString, QString> taskParentsOf(const km::ostore::ObjectID &id)
    {
        // Unlike taskParents(), this leaves out tasks without a sync record for the given account,
        // such as the built-in inbox or tasks another account brought in. Equal titles still
        // collapse into one entry.
        QMap<QString, QString> out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            const km::ostore::ManagedObject *a = s->objectWithID(id);
            for (const auto &o : s->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalTask"))))
                if (auto *t = dynamic_cast<KMCalTask *>(o.get()); t && KMCalCalendarStore::syncInfoForItemWithAccount(t, a))
                    out.insert(t->value(u"title").toString(),
                               t->parentTask() ? t->parentTask()->value(u"title").toString() : QString());
        });
        return out;
    }

    // Titles run from "task 0" to "task n-1". No id is given, so the service assigns one to each.
    void addTasks(int n, const QString &prefix = QStringLiteral("task"))
    {
        for (int i = 0; i < n; ++i)
            fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("%1 %2").arg(prefix).arg(i)}});
    }

    QList<FakeToodledo::Request> requestsTo(const QString &path) const
    {
        // The requests keep the order of their arrival, which the paging and batching checks rely
        // on. The path is compared whole and without the API base, as in "tasks/get.php".
        QList<FakeToodledo::Request> out;
        for (const auto &r : fake.apiRequests())
            if (r.path == path)
                out << r;
        return out;
    }

    // A saved local item of the account waiting to be sent (its record has no uid).
    void localItem(const QString &entity, const QString &title)
    {
        // Two saves are needed: the first makes the item exist, the second stores its record in
        // the state of something never sent.
        auto *a = accountOnMain();
        auto item = store()->managedObjectContext()->insert(entity);
        item->setValue(u"title", title);
        // A task or note reaches the account through the calendar it lies in, so the matching
        // default calendar is set before the first save.
        if (entity == QLatin1String("KMCalTask"))
            item->setToOne(u"calendar", a->toOne(u"defaultTaskCalendar"));
        if (entity == QLatin1String("KMCalNote"))
            item->setToOne(u"calendar", a->toOne(u"defaultNotesCalendar"));
        EXPECT_FALSE(store()->saveChanges());
        // The first save may already have given the item a record; a second one for the same
        // account would send the item twice, so one is added only when none is found.
        km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(item.get(), a);
        if (!record)
            record = a->addSyncInfoForObjectNeedsSync(item.get(), 1).get();
        ASSERT_NE(record, nullptr);
        // An empty uid together with needsSync marks the item as new to the service, so the upload
        // uses the add call.
        record->setValue(u"uid", QVariant());
        record->setValue(u"needsSync", true);
        // A project lies in no calendar, so it is tied to the account through the account's own
        // list.
        if (entity == QLatin1String("KMProject"))
            a->addToMany(u"projects", item.get());
        EXPECT_FALSE(store()->saveChanges());
    }

    // Declared before the fake, so the time is already fixed when the fake is built and still
    // fixed when it is destroyed. Advancing it moves both sides: the program's view of token
    // expiry and the stamps and grant lifetimes of the service.
    km::test::TestClock clock{kNow};
    FakeToodledo fake;
    km::ostore::ObjectID account;
};

// The reading calls of a sync. The first case below filters the recorded paths with this list, so
// other calls of the same run do not disturb the expected order.
const QStringList kFetchPaths = {QStringLiteral("account/get.php"), QStringLiteral("folders/get.php"),
                                 QStringLiteral("contexts/get.php"), QStringLiteral("tasks/get.php"),
                                 QStringLiteral("tasks/deleted.php"), QStringLiteral("notes/get.php"),
                                 QStringLiteral("notes/deleted.php")};

// Pins the form encoder down one kind of value at a time, because the body checks further down
// compare whole byte strings.
TEST(ToodledoForm, ValuesAreEncodedByTheirKind)
{
    struct Case {
        const char *name;
        QVariantMap data;
        QString expected;
    };
    // A plus must become %2B and a space %20, since a form decoder reads a bare plus as a space.
    // Square brackets stay as they are while braces, quotes and colons are encoded, so [{"id":1}]
    // becomes [%7B%22id%22%3A1%7D]. Non-ASCII text is encoded by its UTF-8 bytes, and a date
    // becomes whole seconds since the Unix epoch.
    const QList<Case> cases = {
        {"number", {{QStringLiteral("num"), 50}}, QStringLiteral("num=50")},
        {"reserved characters", {{QStringLiteral("title"), QStringLiteral("a+b/c;d:e&f g")}},
         QStringLiteral("title=a%2Bb%2Fc%3Bd%3Ae%26f%20g")},
        {"kept characters", {{QStringLiteral("t"), QStringLiteral("x=y!$'()*,-._~[]")}}, QStringLiteral("t=x=y!$'()*,-._~[]")},
        {"non-ASCII", {{QStringLiteral("t"), QStringLiteral("é")}}, QStringLiteral("t=%C3%A9")},
        {"date", {{QStringLiteral("d"), QVariant::fromValue(QDateTime::fromSecsSinceEpoch(10, Qt::UTC))}},
         QStringLiteral("d=10")},
        {"array as compact JSON", {{QStringLiteral("tasks"), QVariantList{QVariantMap{{QStringLiteral("id"), 1}}}}},
         QStringLiteral("tasks=[%7B%22id%22%3A1%7D]")},
        {"keys sorted, unknown kinds left out",
         {{QStringLiteral("b"), 2}, {QStringLiteral("a"), QVariant::fromValue(QSize(1, 1))}, {QStringLiteral("c"), QStringLiteral("3")}},
         QStringLiteral("b=2&c=3")},
        {"nothing", {}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyncOperationToodledo::queryStringFromDict(c.data), c.expected) << c.name;
}

// Builds the sign-in address and then plays back redirects, one acceptable and three that each
// break a single condition.
TEST(ToodledoForm, TheSignInAddressCarriesItsStateAndTheRedirectChecksIt)
{
    const auto request = SyncOperationToodledo::toodledoAuthenticationWithClientIDClientSecret(
        QStringLiteral("Tavrosa"), kClientSecret);
    const QString address = QString::fromUtf8(request.url.toEncoded());
    EXPECT_TRUE(address.startsWith(SyncOperationToodledo::apiBase() + QStringLiteral("/account/authorize.php?")));
    EXPECT_TRUE(address.contains(QStringLiteral("response_type=code&client_id=Tavrosa&state=") + request.state));
    EXPECT_TRUE(address.contains(QStringLiteral("scope=basic%20tasks%20notes%20write")));
    EXPECT_TRUE(address.contains(QStringLiteral("redirect_uri=almanderoauth%3A%2F%2Fauthorize")));
    // The address is opened outside the program, in the user's browser, so the client secret must
    // not be part of it.
    EXPECT_FALSE(address.contains(kClientSecret));
    EXPECT_EQ(request.state.size(), 32);
    // The state made for this request is the one the redirect has to bring back; it ties the
    // answer to the question.
    const QString state = request.state;
    // Scheme, host, code and state all fit, so the code is handed back. The three calls below
    // return nothing.
    EXPECT_EQ(SyncOperationToodledo::checkAuthorizationRedirect(
                  QUrl(QStringLiteral("almanderoauth://authorize?code=abc&state=") + state), state),
              std::optional<QString>(QStringLiteral("abc")));
    // Here the code is present but the state belongs to some other request.
    EXPECT_FALSE(SyncOperationToodledo::checkAuthorizationRedirect(
        QUrl(QStringLiteral("almanderoauth://authorize?code=abc&state=other")), state));
    // Here the state is right but there is no code to exchange, as when the user declines.
    EXPECT_FALSE(SyncOperationToodledo::checkAuthorizationRedirect(
        QUrl(QStringLiteral("almanderoauth://authorize?state=") + state), state));
    // Code and state are both right, so only the scheme and host of the address can be the reason
    // for turning it down.
    EXPECT_FALSE(SyncOperationToodledo::checkAuthorizationRedirect(
        QUrl(QStringLiteral("https://evil.example/authorize?code=abc&state=") + state), state));
}

// An id may arrive as a JSON number or as a string, and both forms have to lead to the same text,
// or one item would be stored under two ids.
TEST(ToodledoForm, ServiceIdsAreOneToEighteenDigits)
{
    // Eighteen digits is a length that fits a signed 64-bit integer whatever the digits are, while
    // some nineteen-digit numbers do not fit. The value 1e15 is still exact as a double and must
    // come out written in full; 1e20 has twenty-one digits and is turned down, as are fractions,
    // negative numbers, zero and null.
    const struct {
        QJsonValue value;
        std::optional<QString> expected;
    } cases[] = {
        {QJsonValue(1234), QStringLiteral("1234")},
        {QJsonValue(3000000), QStringLiteral("3000000")},   // not "3e+06"
        {QJsonValue(1e15), QStringLiteral("1000000000000000")},
        {QJsonValue(12.5), std::nullopt},
        {QJsonValue(-7), std::nullopt},
        {QJsonValue(QStringLiteral("123456789012345678")), QStringLiteral("123456789012345678")},
        {QJsonValue(QStringLiteral("1234567890123456789")), std::nullopt},
        {QJsonValue(QStringLiteral("12a")), std::nullopt},
        {QJsonValue(QStringLiteral("-5")), std::nullopt},
        {QJsonValue(0), std::nullopt},
        {QJsonValue(1e20), std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(km::toodledo::ToodledoObjectTransformer::serviceIDFromJson(c.value), c.expected) << c.value.toVariant().toString().toStdString();
}

// A stamp read from a reply may be a double and a stored one an integer, so equality goes by the
// number and not by the type. Two missing values count as different, so a stamp that neither side
// has is not taken as proof that nothing changed.
TEST(ToodledoForm, StampsCompareAsJsonValues)
{
    EXPECT_TRUE(SyncOperationToodledo::sameJsonValue(QVariant(1281457337.0), QVariant(qlonglong(1281457337))));
    EXPECT_TRUE(SyncOperationToodledo::sameJsonValue(QVariant(int(5)), QVariant(5.0)));
    EXPECT_FALSE(SyncOperationToodledo::sameJsonValue(QVariant(5.0), QVariant(6.0)));
    EXPECT_FALSE(SyncOperationToodledo::sameJsonValue(QVariant(), QVariant()));
    EXPECT_FALSE(SyncOperationToodledo::sameJsonValue(QVariant(5.0), QVariant(QStringLiteral("6"))));
}

TEST_F(ToodledoSyncTest, AFirstSyncFetchesEveryPageAndTheNextOneOnlyTheAccount)
{
    // One folder, one context and 101 tasks. With pages of 50 the tasks need three requests, 50 +
    // 50 + 1, starting at 0, 50 and 100.
    fake.putItem(QStringLiteral("folders"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Work")},
                                                        {QStringLiteral("archived"), 0}});
    fake.putItem(QStringLiteral("contexts"), QJsonObject{{QStringLiteral("name"), QStringLiteral("@home")}});
    addTasks(101);
    // A later second than the changes': the stamps read are final (see SameSecondChanges below).
    clock.advance(1);

    const SyncRun first = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(first.error) << first.summary();
    QStringList fetched;
    for (const QString &p : fake.apiPaths())
        if (kFetchPaths.contains(p))
            fetched << p;
    // The account information comes first because its stamps decide what else to fetch. On a first
    // sync no stamp is stored yet, so each collection is read, including the notes and the
    // deletion lists, which are empty here.
    EXPECT_EQ(fetched, (QStringList{QStringLiteral("account/get.php"), QStringLiteral("folders/get.php"),
                                    QStringLiteral("contexts/get.php"), QStringLiteral("tasks/get.php"),
                                    QStringLiteral("tasks/get.php"), QStringLiteral("tasks/get.php"),
                                    QStringLiteral("tasks/deleted.php"), QStringLiteral("notes/get.php"),
                                    QStringLiteral("notes/deleted.php")}))
        << fetched.join(QLatin1Char(' ')).toStdString();
    QStringList starts;
    // Without a stored stamp the fetch must not narrow the result, so neither "after" nor "comp"
    // may appear on any page.
    for (const auto &r : requestsTo(QStringLiteral("tasks/get.php"))) {
        starts << r.form.value(QStringLiteral("start"));
        EXPECT_FALSE(r.form.contains(QStringLiteral("after")));
        EXPECT_FALSE(r.form.contains(QStringLiteral("comp")));
    }
    EXPECT_EQ(starts, (QStringList{QStringLiteral("0"), QStringLiteral("50"), QStringLiteral("100")}));
    // Token first, then the form in key order; the token never in the address.
    const QByteArray body = requestsTo(QStringLiteral("tasks/get.php")).first().body;
    EXPECT_EQ(body, "access_token=at-s3cr3t&fields=" + SyncOperationToodledo::kTaskFields.toUtf8() + "&num=50&start=0");
    // (Projects are tasks too: the folder and the built-in inbox come on top.)
    EXPECT_EQ(taskParents().keys().filter(QRegularExpression(QStringLiteral("^task "))).size(), 101);
    // The folder became a project, and projects are tasks in the store, so it shows up in the task
    // map.
    EXPECT_TRUE(taskParents().contains(QStringLiteral("Work")));
    EXPECT_EQ(first.results.value(QStringLiteral("email")).toString(), QStringLiteral("user@example.com"));
    // This copy is taken before the service changes again; the third run below has to send exactly
    // this task stamp as its "after".
    const QVariantMap state = storedServerState();
    EXPECT_TRUE(SyncOperationToodledo::sameJsonValue(state.value(QStringLiteral("lastedit_task")),
                                                     fake.accountInfo().value(QStringLiteral("lastedit_task")).toVariant()));
    // A two-way run that succeeds dates the account's last full sync. An upload-only run leaves
    // the date unset, as a later case checks.
    EXPECT_TRUE(accountOnMain()->value(u"lastFullSyncDate").isValid());

    // Requests are never removed from the fake's list, so the number seen so far marks where the
    // next run's requests start.
    const qsizetype before = fake.apiRequests().size();
    const SyncRun second = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(second.error) << second.summary();
    // All stamps in the account information equal the stored ones, so that one request is the
    // whole sync.
    EXPECT_EQ(fake.apiPaths().mid(before), QStringList{QStringLiteral("account/get.php")})
        << fake.apiPaths().mid(before).join(QLatin1Char(' ')).toStdString();

    // A change on the service: only its collection, with "after" the stored stamp.
    clock.advance(60);
    fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("late")}});
    const qsizetype third = fake.apiRequests().size();
    EXPECT_FALSE(run(SyncOperation::kFullTwoWay).error);
    // Adding a task moves the task edit stamp alone, so not even the list of deleted tasks is
    // asked for.
    EXPECT_EQ(fake.apiPaths().mid(third), (QStringList{QStringLiteral("account/get.php"), QStringLiteral("tasks/get.php")}));
    // Seventeen significant digits are enough to write any double without loss, so the text
    // compared is the stored stamp itself and not a rounded one.
    EXPECT_EQ(fake.apiRequests().last().form.value(QStringLiteral("after")),
              QString::number(state.value(QStringLiteral("lastedit_task")).toDouble(), 'g', 17));
    EXPECT_TRUE(taskParents().contains(QStringLiteral("late")));
}

// The reference pages' own example replies (fixtures/documentation), answered as they are: the
// account's stamps and the folders are read from them.
TEST_F(ToodledoSyncTest, TheDocumentationsExampleRepliesAreRead)
{
    // A file that cannot be opened is recorded as a failure with its name, and the body is then
    // empty.
    const auto fixture = [](const char *name) {
        QFile file(QStringLiteral(KM_TOODLEDO_FIXTURES_DIR "/documentation/") + QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    // These two calls answer with the fixtures; the other collections come from the fake, which
    // holds nothing in this case.
    fake.injectBody(QStringLiteral("account/get.php"), fixture("account-get.json"));
    fake.injectBody(QStringLiteral("folders/get.php"), fixture("folders-get.json"));
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(r.error) << r.summary();
    EXPECT_EQ(r.results.value(QStringLiteral("email")).toString(), QStringLiteral("john@example.com"));
    const QVariantMap state = storedServerState();
    // The stamps saved must be those of the fixture reply, value by value. They are compared by
    // number because the stored type may differ from the double written here.
    for (const auto &[key, stamp] : {std::pair{"lastedit_folder", 1281457337.0}, std::pair{"lastedit_context", 1281457997.0},
                                     std::pair{"lastedit_task", 1281458832.0}, std::pair{"lastdelete_task", 1280898329.0},
                                     std::pair{"lastedit_note", 1280894728.0}})
        EXPECT_TRUE(SyncOperationToodledo::sameJsonValue(state.value(QString::fromLatin1(key)), QVariant(stamp))) << key;
    // Names are taken over letter for letter, so the unusual capital in the third one has to
    // survive.
    for (const char *folder : {"Shopping", "Home Repairs", "Vacation PLanning"})
        EXPECT_TRUE(taskParents().contains(QString::fromLatin1(folder))) << folder;
}

TEST_F(ToodledoSyncTest, ASubtaskBeforeItsParentIsLinkedAfterTheLastPage)
{
    // 49 fillers put the child at place 50, the last of the first page, and the parent at place
    // 51, the first of the second. A link made while reading the first page could not find its
    // parent yet.
    addTasks(49);
    // 49 filler tasks, the child on the first page, its parent on the second.
    const QString child = fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("child")}});
    const QString parent = fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("parent")}});
    // The parent's id is known only after the parent has been added, so the child is written a
    // second time, under its own id, now naming its parent.
    QJsonObject c{{QStringLiteral("id"), child.toLongLong()}, {QStringLiteral("title"), QStringLiteral("child")},
                  {QStringLiteral("parent"), parent.toLongLong()}};
    fake.putItem(QStringLiteral("tasks"), c);
    // putItem keeps the order of first insertion: child (50th) before parent (51st).
    fake.setAccount(QStringLiteral("user@example.com"), 1); // pro: subtasks
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(r.error) << r.summary();
    // 51 tasks make two pages. With one page the case would not test a link across pages at all.
    EXPECT_EQ(requestsTo(QStringLiteral("tasks/get.php")).size(), 2);
    EXPECT_EQ(taskParents().value(QStringLiteral("child")), QStringLiteral("parent")) << r.summary();
}

// Writes the map as one line in key order, such as "child <- parent; parent <- ", where an empty
// right side means no parent. A mismatch then shows the whole state at once.
QString parentsText(const QMap<QString, QString> &m)
{
    QStringList out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out << it.key() + QStringLiteral(" <- ") + it.value();
    return out.join(QStringLiteral("; "));
}

TEST_F(ToodledoSyncTest, APageFindsItsOwnRecordsAndThoseItMadeAmongAnotherAccountsWithTheSameIds)
{
    // Both accounts talk to the same service, so the same two ids will exist in the store twice,
    // once per account. A lookup by id alone could then return the other account's task.
    const QString parent = fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("parent")}});
    const QString child = fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("child")}});
    const km::ostore::ObjectID other = newAccount(km::Date(kNow + 7200));
    const SyncRun first = run(SyncOperation::kFullTwoWay, other);
    ASSERT_FALSE(first.error) << first.summary();
    // The service holds both tasks without a parent, so the other account must show them unlinked.
    // The same map is compared again after each later run to prove that this account's syncs left
    // them alone.
    const QMap<QString, QString> othersTasks{{QStringLiteral("child"), QString()}, {QStringLiteral("parent"), QString()}};
    ASSERT_EQ(taskParentsOf(other), othersTasks);

    // This account's only page: the parent before its child, then the parent again (the task made
    // on this page, not a second one).
    const QJsonArray page{QJsonObject{{QStringLiteral("num"), 3}, {QStringLiteral("total"), 3}},
                          QJsonObject{{QStringLiteral("id"), parent.toLongLong()}, {QStringLiteral("title"), QStringLiteral("parent")}},
                          QJsonObject{{QStringLiteral("id"), child.toLongLong()}, {QStringLiteral("title"), QStringLiteral("child")},
                                      {QStringLiteral("parent"), parent.toLongLong()}},
                          QJsonObject{{QStringLiteral("id"), parent.toLongLong()}, {QStringLiteral("title"), QStringLiteral("parent")}}};
    // The page is injected and not put on the service because the service would not list one task
    // twice. The leading object is the page header, with 3 items out of 3.
    fake.injectBody(QStringLiteral("tasks/get.php"), QJsonDocument(page).toJson(QJsonDocument::Compact));
    const SyncRun second = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(second.error) << second.summary();
    // The child is linked to the parent made earlier on the same page, before anything was fetched
    // back from the store.
    EXPECT_EQ(parentsText(taskParentsOf(account)), QStringLiteral("child <- parent; parent <- "));
    EXPECT_EQ(taskParentsOf(other), othersTasks);

    // A later change of the service reaches this account's task, not the other's.
    clock.advance(60);
    // The injected page was the only place that gave the child a parent; the service's own copy
    // has none. The fetch after the rename therefore brings the new title and also takes the link
    // away.
    QJsonObject renamed{{QStringLiteral("id"), child.toLongLong()}, {QStringLiteral("title"), QStringLiteral("child, renamed")}};
    fake.putItem(QStringLiteral("tasks"), renamed);
    const SyncRun third = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(third.error) << third.summary();
    EXPECT_EQ(parentsText(taskParentsOf(account)), QStringLiteral("child, renamed <- ; parent <- "));
    EXPECT_EQ(taskParentsOf(other), othersTasks);
}

// The account's will-save rules read which keys changed, not their values: a new record's account
// (the account's list of records) is not read in a save.
TEST_F(ToodledoSyncTest, ASaveOfANewRecordLeavesTheAccountsRecordsUnread)
{
    // The first sync gives the account some records, so there is something a save could read by
    // mistake.
    addTasks(3);
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    km::ostore::Context *ctx = store()->managedObjectContext();
    // After the reset nothing is loaded. Otherwise the account's list of records might be answered
    // from memory, and an unwanted read would leave no trace in SQL. The account has to be looked
    // up again afterwards.
    ctx->reset();
    auto *a = accountOnMain();
    ASSERT_NE(a, nullptr);
    auto item = ctx->insert(QStringLiteral("KMCalTask"));
    item->setValue(u"title", QStringLiteral("local"));
    item->setToOne(u"calendar", a->toOne(u"defaultTaskCalendar"));
    ASSERT_NE(a->addSyncInfoForObjectNeedsSync(item.get(), 1).get(), nullptr);

    // The statements are recorded on the very connection the context saves through. The callback
    // gets the list through its context pointer, since a lambda passed to a C interface cannot
    // capture anything.
    sqlite3 *db = ctx->coordinator()->connection()->handle();
    QStringList statements;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT,
                     [](unsigned, void *out, void *stmt, void *) {
                         // sqlite3_sql returns the statement text with its placeholders, not the
                         // bound values, which is why the search below looks for "account"=?
                         // literally.
                         static_cast<QStringList *>(out)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt))));
                         return 0;
                     },
                     &statements);
    // The result is kept and the trace switched off before any check, so the list holds the
    // statements of this save alone and the callback does not outlive the list it writes to.
    const km::Error error = store()->saveChanges();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    EXPECT_FALSE(error) << error.toString().toStdString();
    // Without this check the loop below would also pass if the trace had recorded nothing.
    EXPECT_FALSE(statements.isEmpty());
    for (const QString &sql : std::as_const(statements))
        EXPECT_FALSE(sql.contains(QLatin1String("FROM \"KMAbstractSyncInfo\" WHERE \"account\"=?"))) << sql.toStdString();

    // The rule still runs: a new password drops the stored session entries.
    a->setValue(u"serverState", QVariantMap{{QStringLiteral("token"), QStringLiteral("t")}, {QStringLiteral("lastedit_task"), 5}});
    EXPECT_FALSE(store()->saveChanges());
    // The token belongs to the old password and is dropped with it. The stamp of 5 is no session
    // data and stays, so changing the password does not throw away what the sync knows about the
    // service.
    a->setValue(u"passwordEncrypted", QStringLiteral("other"));
    EXPECT_FALSE(store()->saveChanges());
    EXPECT_EQ(a->value(u"serverState").toMap(), (QVariantMap{{QStringLiteral("lastedit_task"), 5}}));
}

// Each case lets the folder fetch go wrong in its own way. In all of them the projects and the
// stored folder stamp must stay as they were, so that a later sync asks for the folders again.
TEST_F(ToodledoSyncTest, ErrorObjectsAndUnreadableRepliesChangeNothing)
{
    fake.putItem(QStringLiteral("folders"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Work")}});
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    // Taken after a good sync, this is the number each failing run must leave behind. It covers
    // whatever projects the store has of its own as well as the folder.
    const int projects = countOf(QStringLiteral("KMProject"));
    struct Case {
        const char *name;
        // The faulty reply is set up by a function, called only after the service has been changed
        // and just before the run.
        std::function<void()> inject;
        bool terminal;
        qint64 code;
    };
    // The code 601 occurs twice on purpose. As an element of the list it leaves the run without an
    // error, while through injectError it ends the run with that code.
    const QList<Case> cases = {
        // Sign-in codes ask for the sign-in: no alert, no error, one request.
        {"error 2 in the reply", [this] { fake.injectError(QStringLiteral("folders/get.php"), 2); }, false, 0},
        {"error object in the list",
         [this] { fake.injectBody(QStringLiteral("folders/get.php"), R"([{"errorCode":601,"errorDesc":"x"},{"id":1,"name":"Other"}])"); },
         false, 0},
        {"object where a list is due", [this] { fake.injectBody(QStringLiteral("folders/get.php"), "{}"); }, true,
         SyncOperationToodledo::kUnexpectedReplyError},
        {"no JSON", [this] { fake.injectBody(QStringLiteral("folders/get.php"), "<html>"); }, true,
         SyncOperationToodledo::kUnexpectedReplyError},
        {"terminal server error", [this] { fake.injectError(QStringLiteral("folders/get.php"), 601); }, true, 601},
    };
    for (const Case &c : cases) {
        clock.advance(60);
        // Adding and removing the same folder moves the service's folder stamp while leaving its
        // folders as they were. The moved stamp is what makes the run ask for folders, so the
        // injected reply is actually read.
        fake.putItem(QStringLiteral("folders"), QJsonObject{{QStringLiteral("id"), 5000},
                                                            {QStringLiteral("name"), QStringLiteral("Other")}});
        fake.deleteItem(QStringLiteral("folders"), QStringLiteral("5000"));
        const QVariant stamp = storedServerState().value(QStringLiteral("lastedit_folder"));
        c.inject();
        const qsizetype before = requestsTo(QStringLiteral("folders/get.php")).size();
        const SyncRun r = run(SyncOperation::kFullTwoWay);
        // Exactly one more request means that the fetch took place and that the bad reply was not
        // answered with a retry.
        EXPECT_EQ(requestsTo(QStringLiteral("folders/get.php")).size(), before + 1) << c.name;
        EXPECT_EQ(countOf(QStringLiteral("KMProject")), projects) << c.name << r.summary();
        // Had the new stamp been saved in spite of the failure, the next sync would take the
        // folders as unchanged and never read them.
        EXPECT_EQ(storedServerState().value(QStringLiteral("lastedit_folder")), stamp) << c.name;
        EXPECT_EQ(bool(r.error), c.terminal) << c.name << r.summary();
        if (c.terminal) {
            EXPECT_EQ(r.error.code(), c.code) << c.name;
        } else if (QByteArray(c.name).startsWith("error 2")) {
            // The branch is chosen by the start of the case's name, so renaming that case would
            // silently drop this check.
            EXPECT_TRUE(r.reports.isEmpty()) << r.summary();
        }
    }
}

TEST_F(ToodledoSyncTest, DeletedTasksGoWithTheirRecords)
{
    const QString gone = fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("gone")}});
    fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("kept")}});
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    ASSERT_TRUE(taskParents().contains(QStringLiteral("gone")));
    // Time has to pass so that the deletions get a later stamp than the stored one; the deleted
    // list is read only when that stamp has moved.
    clock.advance(60);
    fake.deleteItem(QStringLiteral("tasks"), gone);
    // An id the store never held comes in the same list as a real one; it must neither fail the
    // run nor keep the real one from being removed.
    fake.deleteItem(QStringLiteral("tasks"), QStringLiteral("99999")); // never here
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(r.error) << r.summary();
    EXPECT_FALSE(taskParents().contains(QStringLiteral("gone")));
    EXPECT_TRUE(taskParents().contains(QStringLiteral("kept")));
}

TEST_F(ToodledoSyncTest, NewItemsGoOutInBatchesAndComeBackWithTheirIds)
{
    // The name holds spaces and an ampersand. Sent unencoded, the ampersand would end the value in
    // the form.
    localItem(QStringLiteral("KMProject"), QStringLiteral("Home & Garden"));
    for (int i = 0; i < 120; ++i)
        localItem(QStringLiteral("KMCalTask"), QStringLiteral("local %1").arg(i));
    const SyncRun r = run(SyncOperation::kUploadOnly);
    EXPECT_FALSE(r.error) << r.summary();
    const auto folders = requestsTo(QStringLiteral("folders/add.php"));
    // A folder goes out in a request of its own with plain form fields, unlike the tasks, which
    // are sent as a JSON array.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first().body, "access_token=at-s3cr3t&name=Home%20%26%20Garden");
    QList<int> sizes;
    for (const auto &add : requestsTo(QStringLiteral("tasks/add.php"))) {
        // The array travels as text inside one form value, so it is parsed out of the decoded
        // form.
        const QJsonArray items = QJsonDocument::fromJson(add.form.value(QStringLiteral("tasks")).toUtf8()).array();
        sizes << int(items.size());
        EXPECT_TRUE(add.body.startsWith("access_token=at-s3cr3t&fields=&tasks=[%7B")) << add.body.left(60).toStdString();
        // Each new item's own reference (kept on its record until the id comes back), in "meta" too.
        QSet<QString> refs;
        // The reference lets the program recognise a task it has already sent. It stands in the
        // item itself and again inside "meta", which is a string holding JSON and therefore needs
        // a second parse.
        for (const QJsonValue &item : items) {
            const QString ref = item.toObject().value(QStringLiteral("ref")).toString();
            EXPECT_EQ(ref.size(), 16);
            refs.insert(ref);
            EXPECT_EQ(QJsonDocument::fromJson(item.toObject().value(QStringLiteral("meta")).toString().toUtf8())
                          .object()
                          .value(QStringLiteral("ref"))
                          .toString(),
                      ref);
        }
        // A set drops duplicates, so equal sizes prove that no two items of the batch share a
        // reference.
        EXPECT_EQ(refs.size(), items.size());
    }
    // 120 tasks in batches of at most 50 give 50, 50 and 20.
    EXPECT_EQ(sizes, (QList<int>{50, 50, 20}));
    EXPECT_EQ(fake.items(QStringLiteral("tasks")).size(), 120);
    EXPECT_TRUE(requestsTo(QStringLiteral("tasks/get.php")).isEmpty());
    // Every record took its id: nothing is sent again.
    const qsizetype before = fake.apiRequests().size();
    EXPECT_FALSE(run(SyncOperation::kUploadOnly).error);
    EXPECT_EQ(fake.apiPaths().mid(before), QStringList{QStringLiteral("account/get.php")})
        << fake.apiPaths().mid(before).join(QLatin1Char(' ')).toStdString();
    // Nothing was read from the service's collections, so the account must not claim a full sync.
    EXPECT_FALSE(accountOnMain()->value(u"lastFullSyncDate").isValid());
}

// The connection the account fetch kept alive closes as the add arrives: the batch reaches the
// service once and the run fails (Qt would otherwise send it again on a new connection).
TEST_F(ToodledoSyncTest, AnAddWhoseConnectionClosesIsSentOnceAndFails)
{
    for (int i = 0; i < 3; ++i)
        localItem(QStringLiteral("KMCalTask"), QStringLiteral("local %1").arg(i));
    // The fault covers one request. If the batch were sent again, the second attempt would get
    // through, and the count below would be 2.
    fake.server().setFault("POST", "/3/tasks/add.php", km::test::FakeHttpServer::Fault::dropped(1));
    const SyncRun r = run(SyncOperation::kUploadOnly);
    // Whether the service acted on the batch cannot be known from here, so the run has to end in
    // an error and must not repeat the request by itself.
    EXPECT_TRUE(r.error) << r.summary();
    EXPECT_EQ(requestsTo(QStringLiteral("tasks/add.php")).size(), 1);
}

TEST_F(ToodledoSyncTest, DeletionsGoFiftyAtATimeAndStayWhenTheRequestFails)
{
    // Stands for local deletions not yet told to the service: each row carries the service's id,
    // the kind of object and the account. The ids count up from firstID.
    auto tombstones = [this](int n, int firstID) {
        for (int i = 0; i < n; ++i) {
            auto d = store()->managedObjectContext()->insert(QStringLiteral("KMDeletedItem"));
            d->setValue(u"uid", QString::number(firstID + i));
            d->setValue(u"objectType", QStringLiteral("KMCalTask"));
            d->setToOne(u"account", accountOnMain());
        }
        EXPECT_FALSE(store()->saveChanges());
    };
    struct Case {
        int deleted;
        QList<int> batches;
    };
    // The range moves on with each case, 5000 to 5049, then 5050 to 5098, then 5099 to 5218, so no
    // id is used twice.
    int firstID = 5000;
    // A full batch could mean that more are waiting, so 50 leads to another pass that finds 0. 49
    // is short of a full batch and ends at once; 120 goes out as 50, 50 and 20.
    for (const Case &c : {Case{50, {50, 0}}, Case{49, {49}}, Case{120, {50, 50, 20}}}) {
        tombstones(c.deleted, firstID);
        firstID += c.deleted;
        const qsizetype before = requestsTo(QStringLiteral("tasks/delete.php")).size();
        const SyncRun r = run(SyncOperation::kUploadOnly);
        EXPECT_FALSE(r.error) << r.summary();
        QList<int> batches;
        for (const auto &req : requestsTo(QStringLiteral("tasks/delete.php")).mid(before))
            batches << int(QJsonDocument::fromJson(req.form.value(QStringLiteral("tasks")).toUtf8()).array().size());
        // Exactly 50 asks once more; that pass finds none and sends nothing.
        QList<int> expected;
        for (int b : c.batches)
            if (b > 0)
                expected << b;
        EXPECT_EQ(batches, expected) << c.deleted;
        // Every id was unknown to the service (605 per item): the tombstones go all the same.
        EXPECT_EQ(countOf(QStringLiteral("KMDeletedItem")), 0) << c.deleted;
    }
    tombstones(3, 9000);
    // No count is given, so the fault does not end after one request, and a repeated attempt would
    // fail too.
    fake.server().setFault("POST", "/3/tasks/delete.php", km::test::FakeHttpServer::Fault::dropped());
    EXPECT_TRUE(run(SyncOperation::kUploadOnly).error);
    // The tombstones are the only memory of these deletions. If they went with a failed request,
    // the service would keep the tasks and the next fetch could bring them back.
    EXPECT_EQ(countOf(QStringLiteral("KMDeletedItem")), 3);
}

TEST_F(ToodledoSyncTest, ATokenTheServiceNoLongerTakesIsRenewedOnceAndTheRequestSentAgain)
{
    // The keyring believes the token good for two hours; the service let it lapse after ten seconds.
    fake.addGrant(QStringLiteral("rt-other"), QStringLiteral("at-lapsed"), 10);
    // Created without tokens, because this account needs a pair of its own and not the shared one.
    const km::ostore::ObjectID lapsed = newAccount(km::Date(kNow + 7200), false);
    ASSERT_TRUE(OAuth2Auth::create({OAuth2Config::kToodledo, QStringLiteral("at-lapsed"), QStringLiteral("rt-other"),
                                    km::Date(kNow + 7200), QString(), QString()})
                    ->saveToKeychainForName(accountOnMain(lapsed)->oauthKeychainKey()));
    // 60 seconds is past the 10 the service grants but far from the 7200 the keyring believes, so
    // the program sends the token without suspecting anything.
    clock.advance(60);
    const SyncRun r = run(SyncOperationToodledo::kFetchAccountInfo, lapsed);
    EXPECT_FALSE(r.error) << r.summary();
    EXPECT_EQ(fake.tokenRequests(), 1);
    // The first request is refused, the token renewed with a single token request, and the same
    // call sent once more with the new one.
    EXPECT_EQ(fake.apiPaths(), (QStringList{QStringLiteral("account/get.php"), QStringLiteral("account/get.php")}));
    EXPECT_EQ(r.results.value(QStringLiteral("email")).toString(), QStringLiteral("user@example.com"));
}

TEST_F(ToodledoSyncTest, NotesSyncOffRemovesTheAccountsNotesAndTheirStamp)
{
    fake.putItem(QStringLiteral("notes"), QJsonObject{{QStringLiteral("title"), QStringLiteral("a note")},
                                                      {QStringLiteral("text"), QStringLiteral("body")}});
    // This sync brings the note and its stamp into the store; both are confirmed first, so their
    // absence later means something.
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    ASSERT_EQ(countOf(QStringLiteral("KMCalNote")), 1);
    ASSERT_TRUE(storedServerState().contains(QStringLiteral("lastedit_note")));
    accountOnMain()->setValue(u"syncNotes", false);
    ASSERT_FALSE(store()->saveChanges());
    const qsizetype before = fake.apiRequests().size();
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(r.error) << r.summary();
    EXPECT_EQ(countOf(QStringLiteral("KMCalNote")), 0);
    // With the stamp gone, switching notes on again starts as a first sync does and reads all
    // notes. A stamp left behind would hide the unchanged ones.
    EXPECT_FALSE(storedServerState().contains(QStringLiteral("lastedit_note")));
    // Switching notes off is a local choice. A tombstone here would make the next upload delete
    // the notes on the service as well.
    EXPECT_EQ(countOf(QStringLiteral("KMDeletedItem")), 0);
    for (const QString &p : fake.apiPaths().mid(before))
        EXPECT_FALSE(p.startsWith(QLatin1String("notes/"))) << p.toStdString();
}

// Contract mode: against the service at ALMANDER_CONTRACT_TOODLEDO_API ("https://<host>/3") with
// the access token in ALMANDER_CONTRACT_TOODLEDO_TOKEN; reads only: the account information
// through the operation, then one page of tasks in the operation's form.
TEST_F(ToodledoSyncTest, ContractAccountInfoAndOneTasksPage)
{
    const QByteArray base = km::test::FakeHttpServer::contractBase("ALMANDER_CONTRACT_TOODLEDO_API");
    const QString token = qEnvironmentVariable("ALMANDER_CONTRACT_TOODLEDO_TOKEN");
    // Both values are needed, and without them the case is skipped, so an ordinary run never
    // leaves the machine.
    if (base.isEmpty() || token.isEmpty())
        GTEST_SKIP() << "no contract address and token in the environment";
    SyncOperationToodledo::setAPIBaseForTesting(QString::fromUtf8(base));
    const km::ostore::ObjectID real = newAccount(std::nullopt, false);
    // There is no refresh token, so the expiry is set 3000 seconds ahead of the program's clock to
    // keep the operation from trying to renew.
    ASSERT_TRUE(OAuth2Auth::create({OAuth2Config::kToodledo, token, QString(), km::Date(km::Date::now().seconds() + 3000),
                                    QStringLiteral("basic tasks notes write"), QString()})
                    ->saveToKeychainForName(accountOnMain(real)->oauthKeychainKey()));
    const SyncRun info = run(SyncOperationToodledo::kFetchAccountInfo, real);
    EXPECT_FALSE(info.error) << info.summary();
    EXPECT_FALSE(info.results.value(QStringLiteral("email")).toString().isEmpty()) << info.summary();

    // Built by hand to see the bare reply of the service. The body has the form the first sync
    // case checks, with the token percent-encoded.
    km::web::HttpRequest request;
    request.method = "POST";
    request.url = base + "/tasks/get.php";
    request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    request.body = "access_token=" + QUrl::toPercentEncoding(token) + "&fields=" + SyncOperationToodledo::kTaskFields.toUtf8()
                   + "&num=50&start=0";
    // The reply is delivered on a queue of its own, since this thread blocks on the future below
    // and could not run the handler itself.
    km::SerialQueue queue(QStringLiteral("contract"));
    // The handler shares ownership of the promise, so it stays valid even if the reply comes after
    // the wait has given up.
    auto reply = std::make_shared<std::promise<QByteArray>>();
    std::future<QByteArray> body = reply->get_future();
    SyncOperationToodledo::sharedHttpClient()->send(request, queue, [reply](const km::web::HttpResponse &r, const km::Error &) {
        // The body is passed on whether or not the request failed. After a failure it is not a
        // JSON array, so the check below reports it.
        reply->set_value(r.body);
    });
    ASSERT_EQ(body.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const QByteArray bytes = body.get();
    const QJsonDocument page = QJsonDocument::fromJson(bytes);
    ASSERT_TRUE(page.isArray()) << bytes.left(300).toStdString();
    // The first element of a page is its header, so it is there even for an account without tasks.
    EXPECT_TRUE(page.array().first().toObject().contains(QStringLiteral("num")));
    for (const QString &line : info.lines)
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
}

TEST_F(ToodledoSyncTest, WithoutAuthorisationNothingIsSent)
{
    const km::ostore::ObjectID unsigned_ = newAccount(std::nullopt, false);
    const SyncRun r = run(SyncOperationToodledo::kFetchAccountInfo, unsigned_);
    // Without a token the operation has to stop before its first request, and the error below
    // tells that state apart from a refusal by the service.
    EXPECT_TRUE(fake.apiRequests().isEmpty());
    EXPECT_TRUE(r.error.is(SyncOperationToodledo::kErrorDomain, SyncOperationToodledo::kNoAuthorizationError)) << r.summary();
}

// A service that cannot be reached: each sync (each interval, each start) fails, the user is told
// once, and the first sync that reaches the service again removes the message.
TEST_F(ToodledoSyncTest, AnUnreachableServiceIsToldOnceUntilASyncReachesIt)
{
    const QString closed = km::test::closedLoopbackAddress();
    ASSERT_FALSE(closed.isEmpty());
    // Nothing listens at this address, so the connection is refused at once and no case has to
    // wait for a timeout.
    SyncOperationToodledo::setAPIBaseForTesting(closed + QStringLiteral("/3"));
    for (int sync = 0; sync < 3; ++sync) {
        const SyncRun r = run(SyncOperation::kFullTwoWay);
        EXPECT_EQ(r.error.code(), km::URLErrorCannotConnectToHost) << r.summary();
    }
    // Three failed syncs, one message: a repeated failure of the same kind must not add another.
    const QStringList shown = km::test::syncErrorMessages(QStringLiteral("Toodledo"));
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    // The line consists of the error code, a separator and the text for the user, so its two ends
    // are checked on their own.
    EXPECT_TRUE(shown[0].startsWith(QLatin1String("-1004 | "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QLatin1String("Could not connect to the server."))) << shown[0].toStdString();

    // Only the address changes; the account and its message stay, so the removal below is the work
    // of the successful sync.
    SyncOperationToodledo::setAPIBaseForTesting(fake.apiBase());
    const SyncRun reached = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(reached.error) << reached.summary();
    EXPECT_TRUE(km::test::syncErrorMessages(QStringLiteral("Toodledo")).isEmpty());
}

// Whether the keyring's own tool finds the item of that name.
bool keyringLists(const QString &name)
{
    // A separate process asks the keyring, so the answer does not depend on the program's own
    // reading code. The name is looked for in both output streams. A tool that is missing or does
    // not finish also gives false, which is why the case below first expects true and later false.
    const km::test::PeerResult r = km::test::spawnPeer(
        QStringLiteral("/usr/bin/secret-tool"),
        {QStringLiteral("search"), QStringLiteral("service"), name, QStringLiteral("account"), QStringLiteral("OAuth")});
    return r.finished && QString::fromUtf8(r.out + r.err).contains(name);
}

TEST_F(ToodledoSyncTest, AnExpiredTokenIsRefreshedOnceAndARefusedOneRemoved)
{
    // The saved expiry lies ten seconds in the past, so the program itself knows that it has to
    // refresh before sending anything.
    const km::ostore::ObjectID expired = newAccount(km::Date(kNow - 10));
    const QString key = accountOnMain(expired)->oauthKeychainKey();
    SyncRun r = run(SyncOperationToodledo::kFetchAccountInfo, expired);
    EXPECT_FALSE(r.error) << r.summary();
    EXPECT_EQ(fake.tokenRequests(), 1);
    // One API request, and it already carries the new token. The old one was not tried first,
    // unlike in the case where the keyring still believed in it.
    ASSERT_EQ(fake.apiRequests().size(), 1);
    EXPECT_EQ(fake.apiRequests().first().form.value(QStringLiteral("access_token")), fake.lastIssuedAccessToken());
    // The new tokens have to reach the keyring too, or each later run would start with the expired
    // ones.
    const auto saved = OAuth2Auth::authorizationFromKeychainForName(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tokens().accessToken, fake.lastIssuedAccessToken());

    // Two hours later the token endpoint cannot be reached: the sync fails, the item stays.
    clock.advance(7300);
    fake.server().setFault("POST", "/3/account/token.php", km::test::FakeHttpServer::Fault::dropped());
    r = run(SyncOperationToodledo::kFetchAccountInfo, expired);
    EXPECT_TRUE(r.error) << r.summary();
    // A dropped connection says nothing about the grant. Removing the item here would force the
    // user to sign in again after a mere network failure.
    EXPECT_TRUE(OAuth2Auth::authorizationFromKeychainForName(key));
    EXPECT_TRUE(keyringLists(key));
    // The fault has to go before the next step, so that the refusal arrives as a real reply of the
    // token endpoint.
    fake.server().clearFaults();

    // The grant is revoked: the user is told, and the item goes.
    fake.revoke(kRefreshToken);
    r = run(SyncOperationToodledo::kFetchAccountInfo, expired);
    EXPECT_TRUE(r.error) << r.summary();
    // One report, no more, under the title for a failed authorisation. The title is looked up
    // through the same translation the program uses.
    ASSERT_EQ(r.reports.size(), 1) << r.summary();
    EXPECT_TRUE(r.reports.first().startsWith(KMLocalizedString(QStringLiteral("Failed User Authorization")) + QStringLiteral(" | ")))
        << r.summary();
    EXPECT_FALSE(OAuth2Auth::authorizationFromKeychainForName(key));
    EXPECT_FALSE(keyringLists(key));
    // The variable holds the last run, the one that handled the refusal, so its log lines are
    // searched for the secrets, the renewed token among them.
    for (const QString &line : r.lines)
        for (const QString &secret : {kAccessToken, kRefreshToken, kClientSecret, fake.lastIssuedAccessToken()})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

// The task fetch names every optional field the task transformer reads, "added" among them (the
// service sends only what "fields" names).
TEST_F(ToodledoSyncTest, TheTaskFetchAsksForEveryFieldItReads)
{
    fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("one")}});
    clock.advance(1);
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    ASSERT_FALSE(requestsTo(QStringLiteral("tasks/get.php")).isEmpty());
    // The list is taken from the decoded form value, so it can be split at the commas however they
    // were encoded.
    const QStringList fields = requestsTo(QStringLiteral("tasks/get.php")).first().form.value(QStringLiteral("fields")).split(u',');
    for (const char *name : {"tag", "folder", "context", "location", "parent", "order", "duedate", "duetime", "duedatemod",
                             "startdate", "starttime", "remind", "repeat", "status", "priority", "star", "added", "note", "meta"})
        EXPECT_TRUE(fields.contains(QLatin1String(name))) << name;
}

// A folder or context without a name goes out with the user's language's "Untitled".
TEST_F(ToodledoSyncTest, ANamelessFolderOrContextTakesTheLocalizedUntitled)
{
    // SetUp has installed English; it is removed first so that the German texts are the ones
    // found.
    km::removeTranslations();
    ASSERT_TRUE(km::app::installProgramTranslations(QLocale(QStringLiteral("de_DE"))));
    // Confirms that the German translation is really loaded; without it the checks at the end
    // would fail for a reason unrelated to the sync.
    ASSERT_EQ(KMLocalizedString(QStringLiteral("Untitled")), QStringLiteral("Ohne Titel"));
    // Titles of blanks alone count as no name at all. The two items use different numbers of them,
    // so the test does not hang on one exact text.
    localItem(QStringLiteral("KMProject"), QStringLiteral(" "));
    localItem(QStringLiteral("KMContext"), QStringLiteral("  "));
    run(SyncOperation::kUploadOnly);
    const auto folders = requestsTo(QStringLiteral("folders/add.php"));
    const auto contexts = requestsTo(QStringLiteral("contexts/add.php"));
    ASSERT_EQ(folders.size(), 1);
    ASSERT_EQ(contexts.size(), 1);
    EXPECT_EQ(folders.first().form.value(QStringLiteral("name")), QStringLiteral("Ohne Titel"));
    EXPECT_EQ(contexts.first().form.value(QStringLiteral("name")), QStringLiteral("Ohne Titel"));
}

// The reply to tasks/add is lost, cut or unreadable after the service made the tasks: the run
// reports an error, and no later run (upload-only or two-way) makes them a second time; each
// local task gets the service's id.
TEST_F(ToodledoSyncTest, AnAddWhoseReplyIsLostCutOrGarbledIsNeverMadeTwice)
{
    using Fault = km::test::FakeHttpServer::Fault;
    // The fault strikes the first upload; followUp is the type of the run after it, which has to
    // work out that the tasks already exist.
    struct Case {
        const char *name;
        Fault fault;
        QString followUp;
    };
    const QByteArray garbage = QByteArray::fromHex("8f02ff7e00c3a91b5d");
    // Upload-only runs must recognise the tasks without a regular fetch, two-way runs while also
    // reading them, so both kinds of follow-up are tried. The garbled reply has status 200, so
    // nothing but its body shows that something went wrong.
    const QList<Case> cases = {
        {"lost, then upload-only", Fault::dropped(1), SyncOperation::kUploadOnly},
        {"cut, then upload-only", Fault::truncated(1), SyncOperation::kUploadOnly},
        {"garbled, then upload-only", Fault::withStatus(200, garbage, 1), SyncOperation::kUploadOnly},
        {"lost, then two-way", Fault::dropped(1), SyncOperation::kFullTwoWay},
        {"garbled, then two-way", Fault::withStatus(200, garbage, 1), SyncOperation::kFullTwoWay},
    };
    // The service keeps its tasks from case to case, so the expected total grows by three each
    // time, from 3 to 15.
    int made = 0;
    for (const Case &c : cases) {
        clock.advance(60);
        for (int i = 0; i < 3; ++i)
            localItem(QStringLiteral("KMCalTask"), QStringLiteral("%1 %2").arg(QLatin1String(c.name)).arg(i));
        made += 3;
        fake.server().setFault("POST", "/3/tasks/add.php", c.fault);
        const SyncRun failed = run(SyncOperation::kUploadOnly);
        EXPECT_TRUE(failed.error) << c.name << " " << failed.summary();
        // A run that could not read the reply must not log the tasks as sent.
        EXPECT_FALSE(failed.lines.join(u'\n').contains(QStringLiteral("Tasks sent successfully"))) << c.name;
        fake.server().clearFaults();
        // This proves that the service did make all three before the reply was lost. Otherwise the
        // next run would simply be a first upload, and the case would prove nothing.
        ASSERT_EQ(fake.items(QStringLiteral("tasks")).size(), made) << c.name;
        clock.advance(60);
        const SyncRun next = run(c.followUp);
        EXPECT_FALSE(next.error) << c.name << " " << next.summary();
        clock.advance(60);
        // A further full sync in each case catches a copy that the follow-up run left waiting to
        // be sent or fetched.
        EXPECT_FALSE(run(SyncOperation::kFullTwoWay).error) << c.name;
        QMap<QString, int> titles;
        // Counted by title as well as in total, since one task made twice and another lost would
        // leave the total right.
        for (const QJsonObject &t : fake.items(QStringLiteral("tasks")))
            ++titles[t.value(QStringLiteral("title")).toString()];
        EXPECT_EQ(fake.items(QStringLiteral("tasks")).size(), made) << c.name;
        for (auto it = titles.constBegin(); it != titles.constEnd(); ++it)
            EXPECT_EQ(it.value(), 1) << c.name << " " << it.key().toStdString();
        const QMap<QString, QString> local = taskParentsOf(account);
        EXPECT_EQ(local.keys().filter(QLatin1String(c.name)).size(), 3) << c.name;
        // The title map cannot show duplicates, so the rows are counted too. Projects are taken
        // off because they count as tasks in the store. A fetched copy stored beside the local
        // task would make this number too high.
        EXPECT_EQ(countOf(QStringLiteral("KMCalTask")) - countOf(QStringLiteral("KMProject")), made) << c.name;
    }
}

// The same for folders, contexts and notes, which carry no field of the program's own: their
// copies are known by the name or title sent.
TEST_F(ToodledoSyncTest, AFolderContextOrNoteWhoseAddReplyIsLostIsNeverMadeTwice)
{
    using Fault = km::test::FakeHttpServer::Fault;
    // The entity names the local side, the kind the service's collection, which is also part of
    // the request path.
    struct Case {
        const char *entity;
        const char *kind;
        QString followUp;
    };
    const QList<Case> cases = {
        {"KMProject", "folders", SyncOperation::kUploadOnly},
        {"KMContext", "contexts", SyncOperation::kFullTwoWay},
        {"KMCalNote", "notes", SyncOperation::kUploadOnly},
        {"KMCalNote", "notes", SyncOperation::kFullTwoWay},
    };
    for (const Case &c : cases) {
        const QString kind = QLatin1String(c.kind);
        // The follow-up type is part of the name because notes are tried twice; with the same name
        // in both cases the second could be matched to the note of the first.
        const QString name = QStringLiteral("%1 lost before %2").arg(kind, c.followUp);
        clock.advance(60);
        localItem(QLatin1String(c.entity), name);
        const QByteArray path = "/3/" + kind.toUtf8() + "/add.php";
        fake.server().setFault("POST", path, Fault::dropped(1));
        const SyncRun failed = run(SyncOperation::kUploadOnly);
        EXPECT_TRUE(failed.error) << c.kind << " " << failed.summary();
        fake.server().clearFaults();
        clock.advance(60);
        EXPECT_FALSE(run(c.followUp).error) << c.kind;
        clock.advance(60);
        EXPECT_FALSE(run(SyncOperation::kFullTwoWay).error) << c.kind;
        // Notes carry their text in "title" and the other two kinds in "name". Each comparison
        // adds 0 or 1, so the sum is the number of copies on the service.
        int remote = 0;
        for (const QJsonObject &o : fake.items(kind))
            remote += o.value(kind == QLatin1String("notes") ? QStringLiteral("title") : QStringLiteral("name")).toString() == name;
        EXPECT_EQ(remote, 1) << c.kind << " " << c.followUp.toStdString();
        // On the local side all three entities use "title". A count of 1 shows that the follow-up
        // joined the service's copy to the existing item and did not store a second one.
        int local = 0;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            for (const auto &o : s->objectsForFetchRequest(km::ostore::FetchRequest(QLatin1String(c.entity))))
                local += o->value(u"title").toString() == name;
        });
        EXPECT_EQ(local, 1) << c.kind << " " << c.followUp.toStdString();
    }
}

// A change the service stamps in the second the account information was read in carries the
// stamp already stored: that second is fetched again until a later read closes it, and what
// comes twice is applied once.
TEST_F(ToodledoSyncTest, SameSecondChangesAreFetchedAndAppliedOnce)
{
    fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("first")}});
    // The clock stands still, so the stored stamp names a second that has not ended, and more
    // changes may still receive the same stamp.
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    // Same second as the stored stamp (the clock has not moved).
    fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("second")}});
    fake.putItem(QStringLiteral("tasks"), QJsonObject{{QStringLiteral("title"), QStringLiteral("third")}});
    // All three tasks share this stamp. Comparing it for equality alone would report no change and
    // miss the second and third.
    const double stamp = fake.accountInfo().value(QStringLiteral("lastedit_task")).toDouble();
    const qsizetype before = fake.apiRequests().size();
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    QList<FakeToodledo::Request> fetches;
    for (const auto &r : fake.apiRequests().mid(before))
        if (r.path == QLatin1String("tasks/get.php"))
            fetches << r;
    ASSERT_EQ(fetches.size(), 1);
    // "after" must lie below the stamp itself, because a request for changes after that second
    // would leave out the ones made within it.
    EXPECT_LT(fetches.first().form.value(QStringLiteral("after")).toDouble(), stamp);
    for (const char *title : {"first", "second", "third"})
        EXPECT_TRUE(taskParents().contains(QLatin1String(title))) << title;

    clock.advance(5);
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error); // reads the open second once more
    // The run just made took place in a later second, so the stamp it stored is final. The next
    // run may then stop after the account information.
    const qsizetype later = fake.apiRequests().size();
    clock.advance(5);
    ASSERT_FALSE(run(SyncOperation::kFullTwoWay).error);
    EXPECT_EQ(fake.apiPaths().mid(later), QStringList{QStringLiteral("account/get.php")})
        << fake.apiPaths().mid(later).join(u' ').toStdString();
    // The first task has come back in later fetches as well, yet there are three tasks and not
    // more. Projects are subtracted because they count as tasks.
    EXPECT_EQ(countOf(QStringLiteral("KMCalTask")) - countOf(QStringLiteral("KMProject")), 3);
}

} // namespace toodledo_sync_test
