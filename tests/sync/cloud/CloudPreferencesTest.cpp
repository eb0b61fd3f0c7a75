// The synced preferences through FakeCloud: the four cases of local marks and service dates, the
// merge by change time, the stored edit date and the marks a sync leaves.
#include "CloudTestSupport.h"

#include "model/KMSyncAccount.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "sync/SyncOperationQueue.h"

#include <QDateTime>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace cloud_preferences_test {

using namespace km::test;

namespace {

const QString kDay = QStringLiteral("UIColor-20260105");
const QString kOtherDay = QStringLiteral("UIColor-20260106");

// Each test puts colours in the shared cache and marks on the account, sets what the service
// holds, runs a sync, then reads the request counts, the service's copy and the account's stored
// state. Local and service sides are prepared separately, so a test decides which one is later.
class CloudPreferencesTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        // sharedCache() is one object for the whole process, so colours left by an earlier test
        // would still be there and would be sent as local preferences.
        KMCache::sharedCache()->removeAllObjects();
        // The account starts with nothing to send.
        setMarks({}, false);
    }
    // The state map is read, changed in one key and written back, so its other entries survive. An
    // empty map removes the key instead of storing an empty map, which lets the tests check for it
    // with contains(). The needSync flag is set separately and does not follow from the marks.
    void setMarks(const QVariantMap &marks, bool needSync)
    {
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            km::ostore::ManagedObject *a = s->objectWithID(account);
            QVariantMap state = a->value(u"serverState").toMap();
            if (marks.isEmpty())
                state.remove(u"updatedPreferenceKeys"_qs);
            else
                state.insert(u"updatedPreferenceKeys"_qs, marks);
            a->setValue(u"serverState", state);
            a->setValue(u"preferencesNeedSync", needSync);
            ASSERT_FALSE(s->saveChanges());
        });
    }
    // Only red varies; the other components match those of serviceColors, so a comparison of red
    // alone tells which side won.
    static void setLocalColor(const QString &key, double red)
    {
        KMCache::sharedCache()->setObjectForKey(QVariantList{red, 0.5, 0.25, 1.0}, key);
    }
    // Gives -1 when the cached value is not a list or is an empty one, a number none of the
    // colours here uses.
    static double localRed(const QString &key) { return KMCache::sharedCache()->objectForKey(key).toList().value(0, -1).toDouble(); }
    static QJsonObject shared(const QJsonObject &preferences) { return preferences.value(u"KMCacheSharedCache").toObject(); }
    // Builds the text form with three decimals, so 0.1 becomes "{0.100, 0.500, 0.250, 1.000}".
    // Only kDay is in it; kOtherDay never comes from here.
    static QJsonObject serviceColors(double red)
    {
        return {{u"KMCacheSharedCache"_qs, QJsonObject{{kDay, u"{%1, 0.500, 0.250, 1.000}"_qs.arg(red, 0, 'f', 3)}}}};
    }
    // The variant is invalid while no edit date is stored, which one test relies on.
    QVariant storedEdit() { return accountValue(SyncOperationKMOnline::kServerDateStatesKey).toMap().value(u"lastPreferencesEdit"_qs); }
    // Counts over the whole life of the fake service and is not reset by a sync, so the expected
    // numbers in the tests are running totals.
    int requests(const char *method)
    {
        int n = 0;
        for (const HttpExchange &x : cloud->requestsTo(u"/preferences"_qs))
            n += x.method == method;
        return n;
    }
    // Expects the run to end without an error. The run whose fetch is made to fail calls runType
    // itself and so stays clear of this check.
    QVariantMap sync(QStringList *lines = nullptr)
    {
        const QVariantMap results = runType(SyncOperation::kFullTwoWay, lines);
        EXPECT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString();
        return results;
    }
    // Drops any fraction of the server's clock, so edit dates built from it are whole seconds.
    double now() const { return double(qint64(cloud->server().serverNow())); }
};

TEST_F(CloudPreferencesTest, TheFourCasesOfLocalMarksAndServiceDates)
{
    // No marks, nothing newer on the service: neither fetched nor sent.
    sync();
    EXPECT_EQ(requests("GET") + requests("POST"), 0);

    // No marks, the service newer: fetched and applied, its date stored.
    const double serviceTime = now() - 100;
    // A date 100 seconds in the past still counts as newer, because it is measured against the
    // stored edit date and not against the current time.
    cloud->setPreferences(serviceColors(0.1), serviceTime);
    sync();
    EXPECT_EQ(requests("GET"), 1);
    EXPECT_EQ(requests("POST"), 0);
    EXPECT_NEAR(localRed(kDay), 0.1, 1e-9);
    // Stops here if no date is stored, since value() would otherwise hand back a default date and
    // the next comparison would mislead.
    ASSERT_TRUE(storedEdit().canConvert<km::Date>());
    EXPECT_DOUBLE_EQ(storedEdit().value<km::Date>().seconds(), serviceTime);

    // Marks, the service not newer than the stored date: the local preferences sent, nothing applied.
    setLocalColor(kDay, 0.7);
    setMarks({{u"KMCacheSharedCache"_qs, km::Date::now().seconds()}}, true);
    sync();
    // Still the one GET of the step before: the service's date equals the stored one, so this sync
    // sends without fetching.
    EXPECT_EQ(requests("GET"), 1);
    ASSERT_EQ(requests("POST"), 1);
    EXPECT_EQ(shared(cloud->preferences()).value(kDay).toString(), u"{0.700, 0.500, 0.250, 1.000}"_qs);
    // A successful send clears both the flag and the marks.
    EXPECT_FALSE(accountValue(u"preferencesNeedSync"_qs).toBool());
    EXPECT_FALSE(accountValue(u"serverState"_qs).toMap().contains(u"updatedPreferenceKeys"_qs));
    // The send moved the stored date on, and the next step counts from it: a service date of
    // posted + 2 is newer and forces a fetch, while the mark at posted + 5 is 3 seconds later
    // still, so the local colour wins.
    const double posted = storedEdit().value<km::Date>().seconds();
    EXPECT_GT(posted, serviceTime);

    // Marks later than the service's newer date: fetched, the local value wins, sent and applied.
    cloud->setPreferences(serviceColors(0.3), posted + 2);
    setLocalColor(kDay, 0.9);
    setMarks({{u"KMCacheSharedCache"_qs, posted + 5}}, true);
    sync();
    EXPECT_EQ(requests("GET"), 2);
    EXPECT_EQ(requests("POST"), 2);
    EXPECT_EQ(shared(cloud->preferences()).value(kDay).toString(), u"{0.900, 0.500, 0.250, 1.000}"_qs);
    EXPECT_NEAR(localRed(kDay), 0.9, 1e-9);
}

TEST_F(CloudPreferencesTest, TheMergeKeepsTheLaterSideAndDropsAKeyRemovedLocally)
{
    struct Case {
        const char *name;
        double markOffset; // against the service's edit date
        bool localValue;
        double sentRed;    // -1: the key is not sent
    };
    const QList<Case> cases = {
        {"later local wins", +30, true, 0.9},
        {"earlier local loses", -30, true, 0.2},
        {"later removal goes", +30, false, -1},
    };
    // The cases share one account and one service, so the cache, the service's preferences, the
    // marks and the stored date are all set again for each.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMCache::sharedCache()->removeAllObjects();
        // Leaves a local colour in the cache even in the removal case, where kDay is absent.
        setLocalColor(kOtherDay, 0.4);
        if (c.localValue)
            setLocalColor(kDay, 0.9);
        // With offsets of 30 seconds either way the marks fall 30 or 90 seconds before now, so
        // both lie in the past.
        const double serviceTime = now() - 60;
        cloud->setPreferences(serviceColors(0.2), serviceTime);
        // Service preferences are one entry: the mark is on the whole shared cache.
        setMarks({{u"KMCacheSharedCache"_qs, serviceTime + c.markOffset}}, true);
        // The sync of the previous case stored an edit date later than this case's serviceTime.
        // Left in place, it would make the service look old, the fetch would be skipped and
        // nothing would be merged.
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            QVariantMap states = s->objectWithID(account)->value(SyncOperationKMOnline::kServerDateStatesKey).toMap();
            states.remove(u"lastPreferencesEdit"_qs);
            s->objectWithID(account)->setValue(SyncOperationKMOnline::kServerDateStatesKey, states);
            ASSERT_FALSE(s->saveChanges());
        });
        sync();
        const QJsonObject sent = shared(cloud->preferences());
        if (c.sentRed < 0) {
            EXPECT_FALSE(sent.contains(kDay)) << QJsonDocument(sent).toJson().toStdString();
        } else {
            // The service and the local cache must agree after the merge: both hold 0.9 when the
            // local side wins and 0.2 when it loses.
            EXPECT_EQ(sent.value(kDay).toString(), u"{%1, 0.500, 0.250, 1.000}"_qs.arg(c.sentRed, 0, 'f', 3));
            EXPECT_NEAR(localRed(kDay), c.sentRed, 1e-9);
        }
    }
}

TEST_F(CloudPreferencesTest, NoLastSeenKeepsTheDateAndAFailedFetchStopsTheSend)
{
    cloud->omitPreferencesLastSeen(true);
    setLocalColor(kDay, 0.6);
    setMarks({{u"KMCacheSharedCache"_qs, km::Date::now().seconds()}}, true);
    sync();
    EXPECT_EQ(requests("POST"), 1);
    // A reply without the date stores none; the send itself still goes through.
    EXPECT_FALSE(storedEdit().isValid());

    // The service is newer now; its fetch fails: nothing is sent and the marks stay.
    cloud->setPreferences(serviceColors(0.1), now() + 50);
    // The mark is 10 seconds later than the service's date, so the local side would win a merge.
    // That no second POST follows is therefore due to the failed fetch alone.
    setMarks({{u"KMCacheSharedCache"_qs, now() + 60}}, true);
    cloud->server().setFault("GET", "/preferences", FakeHttpServer::Fault::withStatus(500, {}, -1));
    QStringList lines;
    runType(SyncOperation::kFullTwoWay, &lines);
    EXPECT_EQ(requests("POST"), 1);
    EXPECT_EQ(lines.filter(u"Fetching user Preferences failed: aborting"_qs).size(), 1);
    EXPECT_TRUE(accountValue(u"preferencesNeedSync"_qs).toBool());
    EXPECT_TRUE(accountValue(u"serverState"_qs).toMap().contains(u"updatedPreferenceKeys"_qs));
    EXPECT_NEAR(localRed(kDay), 0.6, 1e-9);
}

TEST_F(CloudPreferencesTest, AMarkMadeWhileTheSyncRunsIsKeptForTheNextSync)
{
    setLocalColor(kDay, 0.6);
    // Ten seconds back, so that the newer mark at first + 5 is also in the past.
    const double first = km::Date::now().seconds() - 10;
    setMarks({{u"KMCacheSharedCache"_qs, first}}, true);
    const QVariantMap results = runEntry([&](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
            SyncOperation::createSyncOperationWithAccountOperationTypeCompletionBlock(a, SyncOperation::kFullTwoWay,
                                                                                     std::move(done)));
        // After the snapshot: a newer change of the same key.
        setMarks({{u"KMCacheSharedCache"_qs, first + 5}}, true);
        // The order matters: the operation is created with the first mark in place, the mark is
        // then replaced, and only now does the operation run.
        km::sync::syncOperationQueue().addOperation(op);
        return op;
    });
    ASSERT_FALSE(errorOf(results));
    EXPECT_EQ(requests("POST"), 1);
    EXPECT_TRUE(accountValue(u"preferencesNeedSync"_qs).toBool());
    // The newer time must survive unchanged. Clearing every mark after the send would lose the
    // change made in between.
    EXPECT_DOUBLE_EQ(accountValue(u"serverState"_qs)
                         .toMap()
                         .value(u"updatedPreferenceKeys"_qs)
                         .toMap()
                         .value(u"KMCacheSharedCache"_qs)
                         .toDouble(),
                     first + 5);
    // The next sync sends it and clears the marks.
    sync();
    EXPECT_EQ(requests("POST"), 2);
    EXPECT_FALSE(accountValue(u"preferencesNeedSync"_qs).toBool());
}

// Runs no sync; it reads the map that would be sent straight from the cache.
TEST_F(CloudPreferencesTest, OnlyValuesWithAJSONFormGoOut)
{
    KMCache *cache = KMCache::sharedCache();
    setLocalColor(kDay, 0.5);
    cache->setObjectForKey(u"text"_qs, u"KMText"_qs);
    cache->setObjectForKey(7, u"KMNumber"_qs);
    cache->setObjectForKey(QByteArray("\x01\x02"), u"KMBinary"_qs);
    cache->setObjectForKey(QDateTime::currentDateTimeUtc(), u"KMWhen"_qs);
    // One element without a JSON form drops the whole list, not just that element.
    cache->setObjectForKey(QVariantList{u"a"_qs, QByteArray("b")}, u"KMMixed"_qs);
    const QVariantMap shared = SyncOperationKMOnline::getCurrentUserPreferences().value(u"KMCacheSharedCache"_qs).toMap();
    // A list of four numbers goes out as colour text and not as a JSON array.
    EXPECT_EQ(shared.value(kDay).toString(), u"{0.500, 0.500, 0.250, 1.000}"_qs);
    EXPECT_EQ(shared.value(u"KMText"_qs).toString(), u"text"_qs);
    EXPECT_EQ(shared.value(u"KMNumber"_qs).toInt(), 7);
    EXPECT_FALSE(shared.contains(u"KMBinary"_qs));
    EXPECT_FALSE(shared.contains(u"KMWhen"_qs));
    EXPECT_FALSE(shared.contains(u"KMMixed"_qs));
}

} // namespace

} // namespace cloud_preferences_test
