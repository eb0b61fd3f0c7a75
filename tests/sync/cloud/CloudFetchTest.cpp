// The fetch step and the incoming core through FakeCloud: slot selection, paging, the stored slot
// dates, the conflict rule on the service's clock and the calendar record.
#include "CloudTestSupport.h"

#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountCloud.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStore.h"
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include <gtest/gtest.h>

using namespace km::test;

namespace cloud_fetch_test {

// Runs syncs of one account against a fake service, then checks what the incoming side wrote to
// the store and which requests it sent. Apart from the preferences test, which calls the
// transformer directly, a test seeds records at the service and, where needed, objects in the
// store, calls runType, and reads both sides afterwards. Store access happens inside
// performBlockAndWait, and the fixture's helpers carry plain values out of that block. A first
// sync and a later one behave differently, so tests of the later kind call markSyncedBefore ahead
// of runType. `mark` is the position in the request log from which fetchLines reads.
class CloudFetchTest : public CloudTest {
protected:
    // Holds copies of the values, so a test can check them after the store block has ended.
    // `found` tells an absent calendar from one whose fields are empty.
    struct Calendar {
        QString title, notes, icon;
        std::optional<km::Color> color;
        bool hasZone = false;
        bool found = false;
    };
    Calendar calendar(const QString &uid)
    {
        Calendar out;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            const km::ostore::ObjectList found =
                ItemContainers::fetch(s, QStringLiteral("KMCalCalendar"), true, QStringLiteral("uid == %@"), {uid});
            // Leaves the lambda only; the caller then gets the default values with `found` still
            // false.
            if (found.isEmpty())
                return;
            auto *c = dynamic_cast<KMCalCalendar *>(found.first().get());
            out.found = true;
            out.title = c->title();
            out.notes = c->value(u"notes").toString();
            out.icon = c->value(u"icon").toString();
            out.color = c->color();
            // An unset attribute can come back as an invalid QVariant or as a null one, and both
            // count as no time zone.
            out.hasZone = c->value(u"timeZone").isValid() && !c->value(u"timeZone").isNull();
        });
        return out;
    }
    // Counts the calendars whose UID begins with "C", the letter the tests use for theirs; a
    // calendar under another UID does not change the number.
    int calendarCount()
    {
        int n = 0;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            n = ItemContainers::fetch(s, QStringLiteral("KMCalCalendar"), true, QStringLiteral("uid BEGINSWITH %@"),
                                      {QStringLiteral("C")})
                    .size();
        });
        return n;
    }
    QStringList fetchLines() const
    {
        QStringList out;
        // Uploads and the requests for other record types are left out, so the size of the result
        // is the number of calendar pages asked for.
        for (const QString &l : requestLines().mid(mark))
            if (l.startsWith(u"GET /calendars"))
                out << l;
        return out;
    }
    // An account that completed a sync before: deletions are fetched and modAfter is sent.
    void markSyncedBefore(const QVariantMap &states)
    {
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            km::ostore::ManagedObject *a = s->objectWithID(account);
            a->setValue(u"lastFullSyncDate", QVariant::fromValue(km::Date::now().addingTimeInterval(-86400)));
            a->setValue(u"firstTimeSync", false);
            // Replaces the whole map, so a slot that `states` does not name has no stored date
            // afterwards. Passing {} clears them all.
            a->setValue(SyncOperationKMOnline::kServerDateStatesKey, states);
            // Inside a lambda a failed ASSERT returns from the lambda alone: the failure is
            // recorded, but the test goes on.
            ASSERT_FALSE(s->saveChanges());
        });
    }
    // Starts at 0, so a test with one sync can leave it. A test with several must set it to the
    // length of the log before the next run, or the earlier pages are counted again.
    int mark = 0;
    static QString text(km::Date d) { return KMOnlineObjectTransformer::dateToJson(d); }
};

TEST_F(CloudFetchTest, AFirstSyncFetchesCalendarsInFullAndStoresTheSlotDate)
{
    // The two records differ in their optional fields: C1 has an empty icon, a readable colour and
    // a zone, while C2 has a colour that cannot be read and no zone at all.
    cloud->putRecord(QStringLiteral("calendars"),
                     QJsonObject{{"uid", "C1"}, {"title", "Home"}, {"notes", "n"}, {"color", "#FF0000"}, {"icon", ""},
                                 {"tz", "3600|Europe/Paris|CET"}});
    cloud->putRecord(QStringLiteral("calendars"), QJsonObject{{"uid", "C2"}, {"title", "Work"}, {"color", "bad"}});
    // Puts a deletion at the service, so that a request with deleted=1 would have something to
    // return. The check below shows that a first sync does not send one.
    cloud->deleteRecord(QStringLiteral("calendars"), QStringLiteral("C9"));

    const QVariantMap results = runType(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString() << requestLines().join(u'\n').toStdString();

    const Calendar home = calendar(QStringLiteral("C1"));
    ASSERT_TRUE(home.found);
    EXPECT_EQ(home.title, QStringLiteral("Home"));
    EXPECT_EQ(home.notes, QStringLiteral("n"));
    EXPECT_TRUE(home.icon.isEmpty());
    EXPECT_TRUE(home.hasZone);
    ASSERT_TRUE(home.color);
    // The expected value comes from the transformer as well, so this checks that the colour
    // reaches the calendar rather than how the hex digits are read.
    EXPECT_EQ(*home.color, KMOnlineObjectTransformer::jsonToColorWithDefault(QStringLiteral("#FF0000"), {}));
    const Calendar work = calendar(QStringLiteral("C2"));
    ASSERT_TRUE(work.found);
    EXPECT_FALSE(work.hasZone);
    ASSERT_TRUE(work.color);
    // A colour text that cannot be read becomes black; it is neither left unset nor a reason to
    // refuse the record.
    EXPECT_EQ(*work.color, km::Color::blackColor());

    // One full request of the edit slot; a first sync asks for no deletions.
    const QStringList lines = fetchLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(u"&bucketSize=100"));
    EXPECT_FALSE(lines[0].contains(u"modAfter"));
    EXPECT_FALSE(lines[0].contains(u"deleted=1"));
    const QVariantMap states = accountValue(SyncOperationKMOnline::kServerDateStatesKey).toMap();
    // Checks the type alone, since the value depends on when the test runs.
    EXPECT_TRUE(states.value(QStringLiteral("lastCalendarEdit")).canConvert<km::Date>());
    // The successful sync clears the flag itself, so the next one counts as a later sync.
    EXPECT_EQ(accountValue(QStringLiteral("firstTimeSync")).toBool(), false);
}

TEST_F(CloudFetchTest, PagesUntilNoOffsetThenStopsOnARepeatedOffset)
{
    // With a bucket of 100, 150 records make two pages: the first request has no offset and brings
    // 100, and the second asks for offset=100, brings the other 50 and gets no further offset.
    for (int i = 0; i < 150; ++i)
        cloud->putRecord(QStringLiteral("calendars"),
                         QJsonObject{{"uid", QStringLiteral("C%1").arg(i)}, {"title", QStringLiteral("T%1").arg(i)}});
    EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
    EXPECT_EQ(calendarCount(), 150);
    const QStringList lines = fetchLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].contains(u"offset"));
    EXPECT_TRUE(lines[1].contains(u"&offset=100"));

    // A service that answers the same offset again would page forever.
    mark = int(requestLines().size());
    markSyncedBefore({});
    cloud->putRecord(QStringLiteral("calendars"), QJsonObject{{"uid", "C0"}, {"title", "again"}});
    // The first request carries no offset and is told 7; the second asks for 7 and is told 7
    // again. The sync must end there with an error, which is why two requests are expected below
    // and not an endless run.
    cloud->injectReply(QStringLiteral("/calendars"), R"({"calendars":[{"uid":"C0","title":"x"}],"offset":"7"})", 5);
    const QVariantMap results = runType(SyncOperation::kFullTwoWay);
    EXPECT_TRUE(errorOf(results));
    EXPECT_EQ(fetchLines().size(), 2);
}

TEST_F(CloudFetchTest, ALaterLocalChangeOnTheServiceClockKeepsTheLocalCalendar)
{
    struct Case {
        const char *name;
        // Positive means that the local change is the later one once both dates are put on the
        // same clock.
        double localAfterService; // seconds, on the service's clock
        // Marks the local version as one that may be replaced whatever its date.
        bool overwritable;
        bool localKept;
    } cases[] = {
        {"local 20 s later wins", 20, false, true},
        {"service later wins", -20, false, false},
        {"overwritable takes the service's", 20, true, false},
    };
    const double skew = 30;
    cloud->server().setClockSkew(skew);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store and one service, so each takes a fresh UID and leaves the
        // calendars of the others alone.
        const QString uid = QStringLiteral("C%1").arg(++n);
        // The present on the service's clock: local time plus the 30 s of skew, cut to a whole
        // second.
        const km::Date service = km::Date::fromUnixTime(double(qint64(km::Date::now().addingTimeInterval(skew)
                                                                          .timeIntervalSince(km::Date::fromUnixTime(0)))));
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            auto cal = s->managedObjectContext()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
            cal->setUid(uid);
            cal->setValue(u"title", QStringLiteral("Local"));
            auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
            auto info = a->addSyncInfoForObjectNeedsSync(cal.get(), 0);
            info->setValue(u"uid", uid);
            // lastModified is on the device's clock, so the skew is taken off. For the first case
            // that is 20 - 30, a date 10 s before the service's; a plain comparison would pick the
            // service, but with the skew added back the local change is 20 s later and wins. The
            // second case gives -50, which is 20 s earlier after the correction.
            info->setValue(u"lastModified",
                           QVariant::fromValue(service.addingTimeInterval(c.localAfterService - skew)));
            // The date in this case is the same winning one as in the first, so the flag alone
            // turns the result round.
            if (c.overwritable)
                info->setValue(u"modifiedValues", QVariantMap{{QStringLiteral("ObjectIsOverwritable"), true}});
            ASSERT_FALSE(s->saveChanges());
        });
        const km::Date stored = service.addingTimeInterval(-3600);
        // The stored date lies an hour before the record's lastUpdated, so the record counts as
        // changed since the last sync.
        markSyncedBefore({{QStringLiteral("lastCalendarEdit"), QVariant::fromValue(stored)}});
        // Set anew in each round, because the log keeps the requests of the earlier cases and
        // lines[0] must belong to this one.
        mark = int(requestLines().size());
        cloud->putRecord(QStringLiteral("calendars"),
                         QJsonObject{{"uid", uid}, {"title", "Remote"}, {"lastUpdated", text(service)}});

        EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
        EXPECT_EQ(calendar(uid).title, c.localKept ? QStringLiteral("Local") : QStringLiteral("Remote"));
        const QStringList lines = fetchLines();
        ASSERT_FALSE(lines.isEmpty());
        // The request asks from one second past the stored slot date, not from the date itself.
        EXPECT_TRUE(lines[0].contains(QStringLiteral("&modAfter=%1").arg(text(stored.addingTimeInterval(1)))))
            << lines[0].toStdString();
        // A kept local version is sent back in the same sync.
        QString serviceTitle;
        for (const QJsonObject &r : cloud->records(QStringLiteral("calendars")))
            if (r.value(u"uid").toString() == uid)
                serviceTitle = r.value(u"title").toString();
        EXPECT_EQ(serviceTitle, c.localKept ? QStringLiteral("Local") : QStringLiteral("Remote"));
    }
}

TEST_F(CloudFetchTest, ServiceDeletionsRemoveOnlyCalendarsOfTheSlot)
{
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
        for (const QString &uid : {QStringLiteral("C1"), QStringLiteral("C2")}) {
            auto cal = s->managedObjectContext()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
            cal->setUid(uid);
            // The service's UID is also put on the sync record, the object that ties a calendar to
            // this account.
            a->addSyncInfoForObjectNeedsSync(cal.get(), 0)->setValue(u"uid", uid);
        }
        ASSERT_FALSE(s->saveChanges());
    });
    // Gives a date to the deletion slot alone; the slot for edits has none stored.
    markSyncedBefore({{QStringLiteral("lastCalendarDelete"), QVariant::fromValue(km::Date::fromUnixTime(1e9))}});
    cloud->deleteRecord(QStringLiteral("calendars"), QStringLiteral("C1"));
    // No local calendar has this UID. Such a deletion must be passed over without an error and
    // without touching C2.
    cloud->deleteRecord(QStringLiteral("calendars"), QStringLiteral("C-unknown"));

    EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
    EXPECT_FALSE(calendar(QStringLiteral("C1")).found);
    EXPECT_TRUE(calendar(QStringLiteral("C2")).found);
    const QStringList lines = fetchLines();
    // Only deletions took place at the service, so the deletion slot is fetched and the edit slot
    // costs no request.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(u"&deleted=1")) << lines[0].toStdString();
}

TEST_F(CloudFetchTest, ATagRecordAdoptsTheLocalTagOfTheSameTitleAndContextsArrive)
{
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto tag = s->managedObjectContext()->insert(QStringLiteral("KMTag"));
        tag->setValue(u"title", QStringLiteral("Work"));
        // This UID is unknown to the service, so the title is all that the local tag and the
        // record T1 have in common.
        tag->setValue(u"uid", QStringLiteral("local-tag"));
        tag->setValue(u"color", QVariant::fromValue(km::Color::blackColor()));
        ASSERT_FALSE(s->saveChanges());
    });
    // Carries no colour, while the local tag is black; the check below uses this to see whose
    // colour counts.
    cloud->putRecord(QStringLiteral("tags"), QJsonObject{{"uid", "T1"}, {"title", "Work"}});
    cloud->putRecord(QStringLiteral("tags"), QJsonObject{{"uid", "T2"}, {"title", "Red"}, {"color", "#FF0000"}});
    cloud->putRecord(QStringLiteral("contexts"),
                     QJsonObject{{"uid", "X1"}, {"title", "Home"}, {"seq", 3}, {"hidden", 1}, {"icon", ""}});

    EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        const km::ostore::ObjectList work =
            ItemContainers::fetch(s, QStringLiteral("KMTag"), true, QStringLiteral("title == %@"), {QStringLiteral("Work")});
        // A single result shows that the record was joined to the local tag; without the match by
        // title there would be two tags named "Work".
        ASSERT_EQ(work.size(), 1);
        EXPECT_EQ(work.first()->value(u"uid").toString(), QStringLiteral("T1"));
        // The adopted tag takes the record's state in full, so the absent colour clears the local
        // black.
        EXPECT_FALSE(work.first()->value(u"color").isValid() && !work.first()->value(u"color").isNull());
        const km::ostore::ObjectList red =
            ItemContainers::fetch(s, QStringLiteral("KMTag"), true, QStringLiteral("uid == %@"), {QStringLiteral("T2")});
        ASSERT_EQ(red.size(), 1);
        EXPECT_EQ(red.first()->value(u"color").value<km::Color>(),
                  KMOnlineObjectTransformer::jsonToColorWithDefault(QStringLiteral("#FF0000"), {}));
        const km::ostore::ObjectList home =
            ItemContainers::fetch(s, QStringLiteral("KMContext"), true, QStringLiteral("uid == %@"), {QStringLiteral("X1")});
        ASSERT_EQ(home.size(), 1);
        EXPECT_EQ(home.first()->value(u"title").toString(), QStringLiteral("Home"));
        EXPECT_EQ(home.first()->value(u"sequence").toLongLong(), 3);
        EXPECT_TRUE(home.first()->value(u"hidden").toBool());
        // The empty icon text ends up as no value, not as an empty string.
        EXPECT_TRUE(home.first()->value(u"icon").isNull() || !home.first()->value(u"icon").isValid());
    });
}

TEST_F(CloudFetchTest, RecordsTheCoreRefusesLeaveTheStoreAsItWas)
{
    // The Inbox, records without UID, ignored UIDs and UIDs of another entity.
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto tag = s->managedObjectContext()->insert(QStringLiteral("KMTag"));
        tag->setValue(u"title", QStringLiteral("Taken"));
        tag->setValue(u"uid", QStringLiteral("C-tag"));
        auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
        // Ties the UID to a tag of this same account, so the calendar record that uses it below
        // clashes with an object of another entity.
        a->addSyncInfoForObjectNeedsSync(tag.get(), 0)->setValue(u"uid", QStringLiteral("C-tag"));
        ASSERT_FALSE(s->saveChanges());
    });
    // The reply is written by hand because one entry is a bare number, which putRecord could not
    // hold. Of the five entries only the last is good, and it stands at the end, so the core has
    // to get past each refused one to reach it.
    cloud->injectReply(QStringLiteral("/calendars"),
                       R"({"calendars":[{"title":"no uid"},{"uid":"InternalProjectInboxUID","title":"in"},)"
                       R"({"uid":"C-tag","title":"wrong"},7,{"uid":"C-ok","title":"ok"}]})");
    // An injected reply adds no record to the fake, so the edit date that the session reports for
    // the calendar slot is set by hand.
    cloud->setSessionValue(QStringLiteral("lastCalendarEdit"), QStringLiteral("2026-01-01T00:00:00Z"));
    EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
    EXPECT_EQ(calendarCount(), 1);
    EXPECT_TRUE(calendar(QStringLiteral("C-ok")).found);
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        const km::ostore::ObjectList tags =
            ItemContainers::fetch(s, QStringLiteral("KMTag"), true, QStringLiteral("uid == %@"), {QStringLiteral("C-tag")});
        ASSERT_EQ(tags.size(), 1);
        // The title is still the local one, so the refused record did not write to the tag through
        // the shared UID.
        EXPECT_EQ(tags.first()->value(u"title").toString(), QStringLiteral("Taken"));
    });
}

TEST_F(CloudFetchTest, IncomingPreferencesTakeOnlyDayColours)
{
    // 1 << 20 is 1,048,576 opening braces, a value that looks like the start of a colour but is
    // far too long to be one.
    const QString big(1 << 20, u'{');
    // Two of the keys have the right form and an unusable value, and KMLogging has a usable value
    // under a key that is no day colour. Key and value therefore each have to pass a test of their
    // own.
    KMOnlineObjectTransformer::transformIncomingPreferences(
        {{QStringLiteral("KMCacheSharedCache"),
          QVariantMap{{QStringLiteral("UIColor-20260105"), QStringLiteral("{1, 0, 0, 1}")},
                      {QStringLiteral("UIColor-20260106"), big},
                      {QStringLiteral("UIColor-20260107"), QStringLiteral("red")},
                      {QStringLiteral("KMLogging"), QStringLiteral("{1, 0, 0, 1}")}}}});
    KMCache *cache = KMCache::sharedCache();
    const QVariant red = cache->objectForKey(QStringLiteral("UIColor-20260105"));
    // Stored as the day colour panel reads it: four components.
    EXPECT_EQ(red, QVariant(QVariantList{1.0, 0.0, 0.0, 1.0}));
    for (const char *key : {"UIColor-20260106", "UIColor-20260107", "KMLogging"})
        EXPECT_FALSE(cache->objectForKey(QString::fromLatin1(key)).isValid()) << key;
    // The cache is shared by the whole process, so a flag left on would outlast this call and
    // affect later changes.
    EXPECT_FALSE(cache->ignorePreferenceChanges());
}

TEST_F(CloudFetchTest, APageOf100TasksLooksUpItsUIDsInAFewQueries)
{
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // The task records name a calendar by UID, so the account is given its task calendar
        // before the sync.
        dynamic_cast<KMSyncAccount *>(s->objectWithID(account))->addDefaultTaskCalendar();
        ASSERT_FALSE(s->saveChanges());
    });
    cloud->putRecord(QStringLiteral("contexts"), QJsonObject{{"uid", "CTX-1"}, {"title", "Office"}});
    cloud->putRecord(QStringLiteral("folders"), QJsonObject{{"uid", "PRJ-1"}, {"title", "Plan"}});
    // The UIDs run from TASK-0 to TASK-99 on each call, so a second call updates the same 100
    // records instead of adding more.
    const auto putTasks = [&](const QString &title, km::Date updated) {
        for (int i = 0; i < 100; ++i)
            cloud->putRecord(QStringLiteral("tasks"),
                             QJsonObject{{"uid", QStringLiteral("TASK-%1").arg(i)}, {"title", title},
                                         {"cal", "InternalTaskCalendarUID"}, {"project", "PRJ-1"},
                                         {"context", "CTX-1"}, {"lastUpdated", text(updated)}});
    };
    // Counts a task only if it also links to the project "Plan". A result of 100 thus proves the
    // title and the link together, and a task without a project adds nothing.
    const auto tasksTitled = [&](const QString &title) {
        int n = 0;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            for (const auto &task : ItemContainers::fetch(s, QStringLiteral("KMCalTask"), true,
                                                          QStringLiteral("title == %@"), {title}))
                if (const km::ostore::ManagedObject *project = task->toOne(u"project"))
                    n += project->value(u"title").toString() == QStringLiteral("Plan");
        });
        return n;
    };
    // Each page costs one query for its records and the UIDs they name, the links of the tasks
    // it makes included; a first sync and a sync that edits every task alike (three pages:
    // contexts, folders, tasks).
    putTasks(QStringLiteral("first"), km::Date::now().addingTimeInterval(-60));
    std::shared_ptr<SyncOperationKMOnline> op;
    // Hands the operation back through `op`, since the query counter is read from it after the
    // run.
    EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay, nullptr, &op)));
    ASSERT_TRUE(op);
    EXPECT_EQ(tasksTitled(QStringLiteral("first")), 100);
    // Three pages at one query each make 3, so the limit leaves room for one more. A lookup for
    // each record would need at least 100 for the tasks alone.
    EXPECT_LE(op->pageLookupQueries(), 4);

    // An hour ahead makes the new date later than what the first sync stored, so the service's
    // version wins and all 100 tasks are really rewritten.
    putTasks(QStringLiteral("edited"), km::Date::now().addingTimeInterval(3600));
    EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay, nullptr, &op)));
    EXPECT_EQ(tasksTitled(QStringLiteral("edited")), 100);
    EXPECT_LE(op->pageLookupQueries(), 4);
}

TEST_F(CloudFetchTest, APageTakesOnlyItsAccountsRecordsOfAUID)
{
    // Another cloud account of the store holds a task under the same UID.
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        dynamic_cast<KMSyncAccount *>(s->objectWithID(account))->addDefaultTaskCalendar();
        KMSyncAccount *other = KMSyncAccountCloud::addAccountUsingStore(s);
        ASSERT_TRUE(other);
        auto task = s->managedObjectContext()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        task->setTitle(QStringLiteral("Other"));
        // Both accounts now know a TASK-1. The UID sits on the sync record, and that record
        // belongs to one account, so the UID alone does not identify a task.
        other->addSyncInfoForObjectNeedsSync(task.get(), 0)->setValue(u"uid", QStringLiteral("TASK-1"));
        ASSERT_FALSE(s->saveChanges());
    });
    cloud->putRecord(QStringLiteral("tasks"), QJsonObject{{"uid", "TASK-1"}, {"title", "Mine"},
                                                          {"cal", "InternalTaskCalendarUID"},
                                                          {"lastUpdated", text(km::Date::now())}});
    EXPECT_FALSE(errorOf(runType(SyncOperation::kFullTwoWay)));
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto *mine = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
        // The lookup takes the account as well as the UID and the entity, so it cannot return the
        // other account's record in place of this one.
        const km::ostore::ManagedObject *record = s->syncInfoObjectForUIDClassTypeSyncAccount(
            QStringLiteral("TASK-1"), QStringLiteral("KMCalTask"), mine);
        ASSERT_TRUE(record);
        // The sync record is only the link; the task itself hangs on its sourceObject relation.
        const km::ostore::ManagedObject *task = record->toOne(u"sourceObject");
        ASSERT_TRUE(task);
        EXPECT_EQ(task->value(u"title").toString(), QStringLiteral("Mine"));
        // Had the page matched by UID alone, the other account's task would have been renamed to
        // "Mine" and this fetch would find nothing.
        EXPECT_EQ(ItemContainers::fetch(s, QStringLiteral("KMCalTask"), true, QStringLiteral("title == %@"),
                                        {QStringLiteral("Other")})
                      .size(),
                  1);
    });
}

} // namespace cloud_fetch_test
