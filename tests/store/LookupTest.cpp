// Lookups by identifier (one callback per lookup, whatever branch answers), the multi lookup's
// postponed save, inserts, deletes and the calendar deletion behind its backup.
#include "FakeBXFactory.h"
#include "FakeBackup.h"
#include "FakeEventKitItemSource.h"
#include "FetchStoreTest.h"

#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreStatistics.h"
#include "store/KMCalTemporaryCalendarStore.h"
#include "store/KMCalCalendarStoreBackup.h"
#include "platform/archive/ZipArchive.h"

#include <QFile>
#include <QUuid>

namespace fetch
{
namespace lookup_test
{

using L = KMCalCalendarStoreLookups;

class LookupTest : public FetchStoreTest
{
protected:
    void SetUp() override
    {
        FetchStoreTest::SetUp();
        // The registration points at a member of this fixture, so TearDown has to clear it before
        // the fixture is destroyed.
        km::store::IEventKitItemSource::setRegistered(&system);
    }
    void TearDown() override
    {
        km::store::IEventKitItemSource::setRegistered(nullptr);
        // Tests register a backup of their own, and a failed ASSERT returns before any cleanup at
        // their end, so it is cleared here as well.
        km::store::IBackup::setRegistered(nullptr);
        // The function set by a test captures that test's locals by reference and must not stay
        // set after it.
        L::setSpanDeletion(nullptr);
        FetchStoreTest::TearDown();
    }
    FakeEventKitItemSource system;
};

TEST_F(LookupTest, EveryBranchCallsBackExactlyOnce)
{
    ManagedObject *lunch = make("KMCalEvent", "Lunch", {{"title", "Lunch"}, {"uid", "uid-1"}});
    // Both reminders carry the external identifier ek-1, so that lookup has two matches and must
    // still call back once, with the first.
    make("KMCalTask", "first reminder",
         {{"title", "r1"}, {"externalTypeInteger", 1}, {"externalIdentifier", "ek-1"}});
    make("KMCalTask", "second reminder",
         {{"title", "r2"}, {"externalTypeInteger", 1}, {"externalIdentifier", "ek-1"}});
    saveFixture();
    // The cases expect this URI not to resolve, which leaves the uid at the end of the ID string
    // to decide: uid-1 leads to Lunch, uid-2 to no object.
    const QString foreignURI =
        QStringLiteral("x-coredata://00000000-0000-0000-0000-000000000000/KMCalEvent/p99");
    struct Case {
        const char *name;
        AlmanderID id;
        QString expected; // label, or "(null)"
        bool inTemporaryStore;
    } cases[] = {
        {"object ID", AlmanderID::AlmanderIDFromObject(lunch), "Lunch", false},
        {"unresolvable URI, known uid",
         AlmanderID::AlmanderIDFromString(QStringLiteral("M:::KMCalEvent:::%1::::::uid-1").arg(foreignURI)),
         "Lunch", false},
        {"unresolvable URI, unknown uid",
         AlmanderID::AlmanderIDFromString(QStringLiteral("M:::KMCalEvent:::%1::::::uid-2").arg(foreignURI)),
         "(null)", false},
        {"reminder by external identifier",
         AlmanderID::AlmanderIDFromString(
             QStringLiteral("E:::KMCalTask:::63113904000.000000:::0:::ek-1:::(null)")),
         "first reminder", false},
        {"system item", AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()), "(null)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.id);
        int calls = 0;
        // The count is read right after the call, so the callback has to run before the lookup
        // returns. It also has to run when nothing is found, with a null object.
        L::fetchObjectWithIDAndPerformBlock(store(), c.id, [&](ManagedObject *o, KMCalCalendarStore *in) {
            ++calls;
            EXPECT_EQ(label(o), c.expected);
            EXPECT_EQ(in != store(), c.inTemporaryStore);
            if (c.inTemporaryStore) {
                EXPECT_EQ(in->name(), KMCalTemporaryCalendarStore::kName);
            }
        });
        EXPECT_EQ(calls, 1);
    }
    // The fake's list grows over all the rows, so this is a total: one query to the system for
    // five lookups.
    EXPECT_EQ(system.calls.size(), 1);

    // URIs: "kmek" goes to the bridge; others resolve only as object URIs of this database.
    EXPECT_EQ(L::objectWithURI(store(), lunch->objectID().uriRepresentation()), lunch);
    EXPECT_EQ(L::objectWithURI(store(), QUrl(foreignURI)), nullptr);
    EXPECT_EQ(L::objectWithURI(store(), QUrl(QStringLiteral("kmek:calendar-1"))), nullptr);
    // The recorded call shows that the null result above came after the bridge was asked, not
    // because the URI was rejected beforehand.
    EXPECT_EQ(system.calls.last(), QStringLiteral("calendar kmek:calendar-1"));
    EXPECT_TRUE(L::objectExistsForID(store(), AlmanderID::AlmanderIDFromObject(lunch)));
    FakeBXFactory bx;
    km::store::IBXFactory::setRegistered(&bx);
    const auto snapshot = L::bxObjectWithID(store(), AlmanderID::AlmanderIDFromObject(lunch));
    // Cleared before the assertion, which can leave the test early while bx is a local; TearDown
    // does not reset this registration.
    km::store::IBXFactory::setRegistered(nullptr);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->identifier().isEqual(AlmanderID::AlmanderIDFromObject(lunch)));
    // The store UID is the real one, so the text after p1 is what has to make the URI invalid.
    // Reading just the leading digits would wrongly yield row 1.
    EXPECT_TRUE(L::objectIDForURIString(
                    QStringLiteral("x-coredata://%1/KMCalEvent/p1 OR 1=1").arg(store()->storeUID()))
                    .isNull());
}

TEST_F(LookupTest, MultiLookupSavesOnceAfterTheLastCallback)
{
    ManagedObject *a = make("KMCalEvent", "A", {{"title", "A"}});
    ManagedObject *b = make("KMCalEvent", "B", {{"title", "B"}});
    saveFixture();
    int saves = 0;
    // The observer counts into a local, so it is removed as soon as the lookup is over.
    const auto observer =
        context()->addDidSaveObserver([&](const km::ostore::SaveNotification &) { ++saves; });
    QStringList seen;
    L::fetchObjectsWithIDsAndPerformBlock(
        store(), {AlmanderID::AlmanderIDFromObject(a), AlmanderID::AlmanderIDFromObject(b)},
        [&](ManagedObject *o, KMCalCalendarStore *in, bool &) {
            seen << label(o);
            o->setValue(u"title", label(o) + QStringLiteral("!"));
            // Each callback asks for a save, two in all, yet the count stays 0 until the last
            // callback has returned and is 1 afterwards.
            in->saveChanges();
            EXPECT_EQ(saves, 0);
        });
    context()->removeDidSaveObserver(observer);
    EXPECT_EQ(seen, (QStringList{"A", "B"}));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(store()->hasChanges());

    seen.clear();
    L::fetchObjectsWithIDsAndPerformBlock(
        store(), {AlmanderID::AlmanderIDFromObject(a), AlmanderID::AlmanderIDFromObject(b)},
        [&](ManagedObject *o, KMCalCalendarStore *, bool &stop) {
            // The label is the name given to make(), not the title, so it is still "A" although
            // the title has become "A!".
            seen << label(o);
            // Setting stop in the first callback keeps the lookup from going on to B.
            stop = true;
        });
    EXPECT_EQ(seen, QStringList{"A"});
}

TEST_F(LookupTest, InsertsAndDeletes)
{
    EXPECT_EQ(L::insertNewObjectOfType(store(), QStringLiteral("NSObject")), nullptr);
    ASSERT_NE(L::insertNewObjectOfType(store(), QStringLiteral("KMCalEvent")), nullptr);
    // A plain KMCalEvent is not queued for processing on save, while the KMCalEventEK inserted
    // next is.
    EXPECT_TRUE(store()->ekObjectsToProcessOnSave().isEmpty());
    ManagedObject *mirror = L::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(store()->ekObjectsToProcessOnSave(), ObjectList{km::ostore::ObjectRef<>(mirror)});
    store()->ekObjectsToProcessOnSave().clear();

    // An occurrence goes to the span deletion; other objects are deleted at once.
    QStringList spans;
    // This replacement only records the entity and the span and deletes nothing, which is why the
    // occurrence is still undeleted below.
    L::setSpanDeletion([&](KMCalCalendarStore *, ManagedObject *event, int span) {
        spans << QStringLiteral("%1 %2").arg(event->entity()->name()).arg(span);
    });
    ManagedObject *occurrence = make("KMCalEventOccurrence", "occurrence");
    ManagedObject *event = make("KMCalEvent", "event");
    L::deleteObjects(store(), {km::ostore::ObjectRef<>(occurrence), km::ostore::ObjectRef<>(event)});
    EXPECT_EQ(spans, QStringList{"KMCalEventOccurrence 0"});
    EXPECT_FALSE(occurrence->isDeleted());
    EXPECT_TRUE(event->isDeleted());
    // A null object has to be accepted without effect.
    L::deleteObject(store(), nullptr);

    ManagedObject *plainTask = make("KMCalTask", "task", {{"externalTypeInteger", 0}});
    ManagedObject *reminder = make("KMCalTask", "reminder", {{"externalTypeInteger", 1}});
    EXPECT_FALSE(L::deleteReminderForTaskOnSave(store(), plainTask));
    EXPECT_TRUE(L::deleteReminderForTaskOnSave(store(), reminder));
    // The size of 1 covers both calls: the reminder was queued, and the task with external type 0
    // was not.
    EXPECT_EQ(store()->ekRemindersToDelete().size(), 1);
}

TEST_F(LookupTest, CalendarIsDeletedOnlyAfterItsBackup)
{
    ManagedObject *calendar = make("KMCalCalendar", "Work", {{"title", "Work"}});
    saveFixture();
    const QString copy = containerPath(QStringLiteral("backup.sqlite"));
    FakeBackup backup(copy);
    km::store::IBackup::setRegistered(&backup);
    // Fetches anew at each call, so the checks see the state of the store after each attempt.
    auto calendars = [&] { return fetched(km::ostore::FetchRequest(QStringLiteral("KMCalCalendar"))); };

    backup.fail = true;
    // The optional tells "not finished yet" from "finished without an error"; the error itself
    // converts to true on failure.
    std::optional<km::Error> result;
    L::deleteCalendar(store(), calendar, [&](km::Error e) { result = e; });
    // The completion arrives through the main queue, so the test has to run that queue until a
    // result is there.
    ASSERT_TRUE(runMainQueueUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    // A failed backup must leave the calendar in place, so the second attempt can use the same
    // object.
    EXPECT_EQ(calendars(), QStringList{"Work"});

    backup.fail = false;
    // Without the reset the next wait would end at once on the result of the first attempt.
    result.reset();
    L::deleteCalendar(store(), calendar, [&](km::Error e) { result = e; });
    ASSERT_TRUE(runMainQueueUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(calendars().isEmpty());
    EXPECT_TRUE(QFile::exists(copy));
    // Both attempts asked for a backup, the failed one included.
    EXPECT_EQ(backup.calls, 2);
}

TEST_F(LookupTest, CalendarDeletedThroughTheProgramsBackupLeavesAnArchive)
{
    ManagedObject *calendar = make("KMCalCalendar", "Home", {{"title", "Home"}});
    saveFixture();
    // Uses the program's own backup in place of the fake, so the archive checked below is a real
    // one.
    KMCalCalendarStoreBackup::registerBackup();
    std::optional<km::Error> result;
    L::deleteCalendar(store(), calendar, [&](km::Error e) { result = e; });
    ASSERT_TRUE(runMainQueueUntil([&] { return result.has_value(); }));
    km::store::IBackup::setRegistered(nullptr);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(fetched(km::ostore::FetchRequest(QStringLiteral("KMCalCalendar"))).isEmpty());
    const QStringList archives =
        KMCalCalendarStore::backupDatabaseFilePathsArrayInFolder(KMCalCalendarStore::databaseDirectory());
    // Exactly one archive is expected in the database directory; the assertion also guards the
    // call to first() below.
    ASSERT_EQ(archives.size(), 1);
    const auto reader = km::zip::Reader::open(archives.first());
    ASSERT_TRUE(reader);
    ASSERT_FALSE(reader->entries().isEmpty());
    EXPECT_EQ(reader->entries().first().name, QStringLiteral("kmdb.almanderdata"));
    // The store no longer has the calendar, yet its title is in the archived database, as expected
    // of a copy taken before the deletion.
    EXPECT_TRUE(reader->data(0, 1 << 30)->contains("Home"));
}

} // namespace lookup_test
} // namespace fetch

namespace fetch
{
namespace lookup_test
{

TEST_F(LookupTest, StatisticsLeaveOutAccountsWithoutItems)
{
    ManagedObject *synced = make("KMCalCalendar", "Synced", {{"title", "Synced"}});
    ManagedObject *empty = make("KMCalCalendar", "Empty", {{"title", "Empty"}});
    ManagedObject *full =
        make("KMSyncAccount", "Full", {{"title", "Full"}, {"calendarsToSync", QVariant::fromValue(synced)}});
    // This account's only calendar has no items, so the account must not get a section of its own.
    make("KMSyncAccount", "Idle", {{"title", "Idle"}, {"calendarsToSync", QVariant::fromValue(empty)}});
    make("KMCalEvent", "e1", {{"calendar", QVariant::fromValue(synced)}});
    make("KMCalEvent", "e2", {{"calendar", QVariant::fromValue(synced)}});
    ManagedObject *local = make("KMCalCalendar", "Local", {{"title", "Local"}});
    make("KMCalEvent", "unsynced", {{"calendar", QVariant::fromValue(local)}});
    make("KMCalTask", "reminder", {{"externalTypeInteger", 1}});
    saveFixture();
    (void)full;

    // Flattens a section into "title=value" strings, so that rows and their order can be compared
    // in one go.
    auto rowsOf = [](const QVariant &section) {
        QStringList rows;
        for (const QVariant &r : section.toMap().value("data").toList())
            rows << r.toMap().value("title").toString() + "=" + r.toMap().value("value").toString();
        return rows;
    };
    const QVariantList sections = KMCalCalendarStoreStatistics::calendarStoreStatistics(store());
    // The sections are the reminders, the account Full and the unsynced items; a section for Idle
    // would make it four.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(rowsOf(sections[0]), QStringList{"iOS Reminder Items=1"});
    // The two events reach Full through the Synced calendar that it syncs; the event in Local is
    // not among them.
    EXPECT_EQ(rowsOf(sections[1]), QStringList{"Events=2"});
    EXPECT_FALSE(sections[1].toMap().value("SecTitle").toString().isEmpty());
    // The event in Local is the one unsynced event. The reminder is counted in the first section
    // and so not among the unsynced tasks, while Calendars=3 takes in Synced, Empty and Local
    // alike.
    EXPECT_EQ(rowsOf(sections[2]),
              (QStringList{"Unsynced Events=1", "Unsynced Tasks=0", "Note Items=0", "Tags=0", "Projects=0",
                           "Contexts=0", "Calendars=3", "Triggers=0"}));
}

} // namespace lookup_test
} // namespace fetch
