/*
 * Runs snapshots against a test store. The tests insert entities, save, and build snapshots that
 * hold the stored values; edits to a snapshot go back through applyValuesToManagedObject or
 * insertNewManagedObjectUsingStore. Identifiers lead back to the store object, on the main thread
 * through the main store and on a worker through a store of its own. Relationships load later, on
 * first use. Further tests count those loads, find built-in calendars by role, and build snapshots
 * from system calendars.
 */
#include "intermediary/BXAlarm.h"
#include "intermediary/BXBeacon.h"
#include "intermediary/BXCalendar.h"
#include "platform/syscalendar/EKSource.h"
#include "intermediary/BXLocation.h"
#include "intermediary/BXLocationBookmark.h"
#include "intermediary/BXTag.h"

#include "intermediary/BXSyncAccount.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAttachmentInfo.h"
#include "support/FakeSyncAccount.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalCalendar.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "model/KMTag.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <cmath>
#include <thread>

using km::Date;

namespace {

class SnapshotStoreTest : public km::test::StoreTest {
protected:
    km::ostore::ManagedObject *insert(const char *entity)
    {
        return KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QString::fromLatin1(entity));
    }
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
};

TEST_F(SnapshotStoreTest, FieldsAsStoredAndWriteBack)
{
    auto *alarm = static_cast<KMCalAlarm *>(insert("KMCalAlarm"));
    alarm->setRelativeTrigger(1800);
    alarm->setValue(u"action", qint64(3));
    alarm->setValue(u"sound", QStringLiteral("Bell"));
    auto *beacon = insert("KMBeacon");
    // Only the major number and the UUID are stored, so the snapshot must fill in the rest: minor
    // reads 0 and the title becomes 'New Beacon'.
    beacon->setValue(u"beaconMajor", qint64(7));
    beacon->setValue(u"proximityUUID", QStringLiteral("F7826DA6"));
    auto *bookmark = insert("KMLocationBookmark");
    bookmark->setValue(u"title", QStringLiteral("Office"));
    bookmark->setValue(u"latitude", 48.1);
    save();

    auto a = BXAlarm::initWithKMCalAlarm(alarm);
    EXPECT_TRUE(a->isInserted());
    EXPECT_EQ(a->relativeTrigger(), 1800);
    EXPECT_FALSE(a->absoluteTriggerDate());
    EXPECT_EQ(a->action(), 3u);
    EXPECT_EQ(a->sound(), QStringLiteral("Bell"));

    auto b = BXIntermediaryObject::initWithManagedObject<BXBeacon>(beacon);
    EXPECT_EQ(b->beaconMajor(), 7);
    EXPECT_EQ(b->beaconMinor(), 0);
    EXPECT_EQ(b->title(), QStringLiteral("New Beacon")); // no stored title

    auto l = BXIntermediaryObject::initWithManagedObject<BXLocationBookmark>(bookmark);
    EXPECT_EQ(l->title(), QStringLiteral("Office"));
    EXPECT_DOUBLE_EQ(l->latitude(), 48.1);
    // A plain location snapshot refuses the alarm entity: no identifier, no values.
    auto wrong = BXIntermediaryObject::initWithManagedObject<BXLocation>(alarm);
    EXPECT_FALSE(wrong->almanderID());

    // Write-back: absolute wins on the store alarm; insertion makes a new object with the values.
    a->setAbsoluteTriggerDate(Date(800000000));
    a->applyValuesToManagedObject(alarm, false, store());
    EXPECT_EQ(alarm->absoluteTriggerDate(), Date(800000000));
    auto *copy = static_cast<KMCalAlarm *>(a->insertNewManagedObjectUsingStore(store()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, alarm);
    EXPECT_EQ(copy->value(u"sound").toString(), QStringLiteral("Bell"));
    // Applying to an object of another entity writes nothing.
    b->setTitle(QStringLiteral("Lobby"));
    // The snapshot came from a KMBeacon and the target is a KMLocationBookmark. Both have a title,
    // so without an entity check Office would become Lobby.
    b->applyValuesToManagedObject(bookmark, false, store());
    EXPECT_EQ(bookmark->value(u"title").toString(), QStringLiteral("Office"));
    // A base snapshot has no entity: nothing is inserted.
    EXPECT_EQ(BXIntermediaryObject::init<BXIntermediaryObject>()->insertNewManagedObjectUsingStore(store()), nullptr);
}

// "At the time of the item" chosen in a snapshot of an absolute alarm: written back, the alarm is
// relative, and its planned firing moves from the old date to the event's start.
TEST_F(SnapshotStoreTest, AnAbsoluteAlarmEditedToTriggerZeroFiresAtTheItemsStart)
{
    auto *cal = insert("KMCalCalendar");
    cal->setValue(u"title", QStringLiteral("Home"));
    cal->setValue(u"generateAlarmsForThisDevice", true);
    auto *event = static_cast<KMCalEvent *>(insert("KMCalEvent"));
    // floor() drops the fraction of a second so that later comparisons of start values work on
    // whole numbers. The added day keeps both planned times, start and two hours before it, in the
    // future.
    const double start = std::floor(Date::now().seconds()) + 86400;
    event->setTitle(QStringLiteral("Dentist"));
    event->setToOne(u"calendar", cal);
    event->setStartTime(start);
    event->setEndTime(start + 3600);
    event->setToOne(u"rootItem", event);
    auto *alarm = static_cast<KMCalAlarm *>(insert("KMCalAlarm"));
    alarm->setAbsoluteTriggerTime(start - 7200);
    save();
    alarm->addToMany(u"events", event);
    save();
    // Reads the notifications afresh on each call, so the same lambda shows the plan before and
    // after the edit. Comparing whole lists also catches a leftover old entry next to the new one.
    const auto fireTimes = [alarm] {
        QList<double> times;
        for (const auto &r : alarm->toMany(u"notifications"))
            times << static_cast<const KMAlarmNotification *>(r.get())->timeToFire();
        return times;
    };
    ASSERT_EQ(fireTimes(), QList<double>{start - 7200});

    auto edited = BXAlarm::initWithKMCalAlarm(alarm);
    // Both setters are needed: an absolute date wins on write-back, so a date left in the snapshot
    // would keep the alarm at start - 7200 whatever the relative value says.
    edited->setAbsoluteTriggerDate(std::nullopt);
    edited->setRelativeTrigger(0);
    edited->applyValuesToManagedObject(alarm, false, store());
    save();
    EXPECT_FALSE(alarm->absoluteTriggerDate());
    // Zero is a real trigger, at the start itself, and must not be taken for a missing one; this
    // comparison fails if the optional is empty.
    EXPECT_EQ(alarm->relativeTrigger(), std::optional<double>(0));
    EXPECT_EQ(alarm->triggerTimeRelativeTo(event->occurrenceTime()), start);
    EXPECT_EQ(fireTimes(), QList<double>{start});
}

TEST_F(SnapshotStoreTest, TheAttachmentFolderOfAnAccountSnapshotIsItsAccounts)
{
    QTemporaryDir folder;
    auto *withFolder = dynamic_cast<km::test::FakeSyncAccount *>(insert("KMSyncAccountCloud"));
    ASSERT_TRUE(withFolder);
    withFolder->resources = folder.path();
    auto *plain = insert("KMSyncAccountGoogleCalendar");
    save();
    // A null account gives the default folder. It must not be empty, or the two comparisons with
    // it below could pass on empty strings.
    const QString documents = KMCalAttachmentInfo::BasePathForSyncAccount(nullptr);
    ASSERT_FALSE(documents.isEmpty());
    EXPECT_EQ(KMCalAttachmentInfo::BasePathForBXSyncAccount(BXSyncAccount::initWithKMSyncAccount(withFolder).get()),
              folder.path());
    EXPECT_EQ(KMCalAttachmentInfo::BasePathForBXSyncAccount(BXSyncAccount::initWithKMSyncAccount(plain).get()),
              documents);
    EXPECT_EQ(KMCalAttachmentInfo::BasePathForBXSyncAccount(nullptr), documents);
}

TEST_F(SnapshotStoreTest, IdentityAndLookups)
{
    auto *tagObject = insert("KMTag");
    static_cast<KMTag *>(tagObject)->setTitle(QStringLiteral("Work"));
    save();

    // Two separate snapshots of one store object: equality and hash follow the identity, not the
    // address. Equal objects must share a hash, or hash lookups would miss them.
    auto one = BXTag::initWithKMTag(tagObject), two = BXTag::initWithKMTag(tagObject);
    EXPECT_TRUE(one->isEqual(*two));
    EXPECT_EQ(one->hash(), two->hash());
    EXPECT_FALSE(one->uid().isEmpty());
    EXPECT_EQ(one->copy().get(), one.get());
    auto base = BXIntermediaryObject::initWithAlmanderID<BXIntermediaryObject>(one->almanderID());
    EXPECT_TRUE(base->isEqual(*one)); // one-sided: a base snapshot equals a subclass snapshot
    EXPECT_FALSE(one->isEqual(*base));

    auto byID = BXIntermediaryObject::ObjectWithAlmanderID<BXTag>(one->almanderID());
    EXPECT_EQ(byID->title(), QStringLiteral("Work"));
    EXPECT_EQ(BXIntermediaryObject::ObjectWithAlmanderID<BXTag>(AlmanderID()), nullptr);

    auto fresh = BXTag::makeNew();
    EXPECT_FALSE(fresh->isInserted());
    EXPECT_TRUE(fresh->title().isEmpty());
    EXPECT_DOUBLE_EQ(fresh->color().alpha(), 1.0);
    bool ran = false;
    // A new tag has no store object, so on the main thread the block is skipped, not called with
    // null.
    fresh->performSynchronousBlockWithRepresentedManagedObject([&](auto *, auto *) { ran = true; });
    EXPECT_FALSE(ran);

    // From a worker the lookups go through a per-thread store, not the main store's context.
    std::shared_ptr<BXTag> fromWorker;
    std::thread worker([&] { fromWorker = BXIntermediaryObject::initWithAlmanderID<BXTag>(one->almanderID()); });
    worker.join();
    EXPECT_EQ(fromWorker->title(), QStringLiteral("Work"));

    // The represented object from a worker and from main; a refreshed snapshot reads the store again.
    static_cast<KMTag *>(tagObject)->setTitle(QStringLiteral("Play"));
    save();
    QString seenByWorker;
    std::thread reader([&] {
        // The block gets the object of the calling thread's store and so reads the saved Play,
        // while the snapshot itself still holds Work. The title is copied out because the object
        // is meant for use inside the block.
        one->performSynchronousBlockWithRepresentedManagedObject(
            [&](auto *object, auto *) { seenByWorker = object ? object->value(u"title").toString() : QString(); });
    });
    reader.join();
    EXPECT_EQ(seenByWorker, QStringLiteral("Play"));
    // refreshedInstance() returns a new snapshot under a base type, hence the cast. The old one
    // keeps its values, as the last check shows.
    auto refreshed = std::dynamic_pointer_cast<BXTag>(one->refreshedInstance());
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->title(), QStringLiteral("Play"));
    EXPECT_EQ(one->title(), QStringLiteral("Work"));
}

TEST_F(SnapshotStoreTest, RepresentedObjectBlockForADeletedItem)
{
    auto *beacon = insert("KMBeacon");
    save();
    auto snapshot = BXIntermediaryObject::initWithManagedObject<BXBeacon>(beacon);
    // The snapshot is taken before the deletion, so it outlives its store object and keeps an
    // identifier that no longer leads to one.
    KMCalCalendarStoreLookups::deleteObject(store(), beacon);
    save();

    int mainRuns = 0;
    snapshot->performSynchronousBlockWithRepresentedManagedObject([&](auto *, auto *) { ++mainRuns; });
    EXPECT_EQ(mainRuns, 0);

    // Off the main thread the rule differs: the block runs once even though the object is gone,
    // and gets null. Blocks that may run on a worker must check the object before use.
    int workerRuns = 0;
    bool gotNull = false;
    std::thread worker([&] {
        snapshot->performSynchronousBlockWithRepresentedManagedObject([&](auto *object, auto *) {
            ++workerRuns;
            gotNull = object == nullptr;
        });
    });
    worker.join();
    EXPECT_EQ(workerRuns, 1);
    EXPECT_TRUE(gotNull);

    // Looking up the identifier of a deleted beacon still gives a snapshot, which carries that
    // identifier, default values and relationships that count as not loaded.
    auto gone = BXIntermediaryObject::initWithAlmanderID<BXBeacon>(snapshot->almanderID());
    EXPECT_TRUE(gone->almanderID().isEqual(snapshot->almanderID()));
    EXPECT_EQ(gone->title(), QStringLiteral("New Beacon"));
    EXPECT_TRUE(gone->relationshipsAreFaulted());
}

} // namespace

namespace {

// A snapshot with one lazy relationship that counts its loads.
class CountingSnapshot : public BXBeacon {
public:
    // Atomic because two threads may reach the loader at once; with a plain int a double load
    // could be miscounted as one.
    std::atomic<int> loads{0};
    int related() const
    {
        // The fault has to fire before the read, or a first call would return 0. Once loaded,
        // further calls leave the count at 1.
        _fireRelationshipFaultIfNecessary();
        return loads.load();
    }

protected:
    void _doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object) override
    {
        ++loads;
        BXBeacon::_doFireRelationshipFaultWithStore(store, object);
    }
};

TEST_F(SnapshotStoreTest, TwoThreadsFireOneFaultOnce)
{
    auto *beacon = insert("KMBeacon");
    save();
    // A fault fires once per snapshot, so each round needs a new one to race on. Twenty rounds
    // give the two threads more chances to overlap.
    for (int round = 0; round < 20; ++round) {
        auto snapshot = BXIntermediaryObject::initWithManagedObject<CountingSnapshot>(beacon);
        // Checked before the threads start: an ASSERT returns on failure, and destroying a
        // std::thread that was not joined ends the program.
        ASSERT_TRUE(snapshot->relationshipsAreFaulted());
        std::thread a([&] { snapshot->related(); });
        std::thread b([&] { snapshot->related(); });
        a.join();
        b.join();
        // This is the third call, after both threads: 1 means that one of them loaded and that
        // neither the other nor this call loaded again.
        EXPECT_EQ(snapshot->related(), 1);
        EXPECT_FALSE(snapshot->relationshipsAreFaulted());
    }
}

class BuiltInCalendarTest : public SnapshotStoreTest {
protected:
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        // Appended, so steps already in the list stay. This one creates the built-in calendars
        // that the test asks for by role.
        steps.initialDataSteps << &KMCalCalendarStoreDefaultCalendars::createInitialData;
    }
};

TEST_F(BuiltInCalendarTest, BuiltInCalendarsAreFoundByRole)
{
    struct Case {
        KMCalCalendar *(*builtIn)(KMCalCalendarStore *);
        const char *name;
    } const cases[] = {
        {&KMCalCalendar::KMBuiltInNotesCalendarUsingStore, "notes"},
        {&KMCalCalendar::KMBuiltInTaskCalendarUsingStore, "tasks"},
        {&KMCalCalendar::KMBuiltInTravelCalendarUsingStore, "travel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMCalCalendar *calendar = c.builtIn(store());
        ASSERT_TRUE(calendar);
        auto snapshot = BXCalendar::initWithKMCalCalendar(calendar);
        ASSERT_TRUE(snapshot->internalID());
        EXPECT_EQ(snapshot->title(), calendar->title());
        // An identifier from another database still finds the calendar of that role here.
        snapshot->setAlmanderID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()));
        // The fresh random UUID matches nothing in this store, so the calendar has to be found
        // through its role, which is why internalID is asserted above.
        EXPECT_EQ(snapshot->originalManagedObjectWithStore(store()), calendar);
        // Off the main thread the per-thread store finds its own copy of the calendar.
        km::ostore::ObjectID found;
        // The thread store's object is a different instance, so its ObjectID is carried out and
        // compared instead of the pointer. If nothing is found, the ID stays at its default and
        // the check below fails.
        store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
            if (auto *o = snapshot->originalManagedObjectWithStore(threadStore))
                found = o->objectID();
        });
        EXPECT_EQ(found, calendar->objectID());
    }
    // A plain calendar is looked up by its identifier.
    auto *own = insert("KMCalCalendar");
    own->setValue(u"title", QStringLiteral("Mine"));
    save();
    auto mine = BXCalendar::initWithKMCalCalendar(own);
    EXPECT_FALSE(mine->internalID());
    EXPECT_EQ(mine->originalManagedObjectWithStore(store()), own);
}

} // namespace

namespace {

TEST_F(SnapshotStoreTest, SystemCalendarsByType)
{
    using namespace km::syscal;
    // The four source types go through the same checks. Exchange has no type name here and must
    // give an empty string, not the name of another kind.
    struct Case {
        int sourceType;
        const char *expected;
    } const cases[] = {{EKSourceTypeLocal, "CalCalendarTypeLocal"},
                       {EKSourceTypeCalDAV, "CalCalendarTypeCalDAV"},
                       {EKSourceTypeExchange, ""},
                       {EKSourceTypeSubscribed, "CalCalendarTypeSubscription"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sourceType);
        auto source = std::make_shared<EKSource>(QStringLiteral("src-%1").arg(c.sourceType), c.sourceType,
                                                 QStringLiteral("On My Computer"), QString());
        EKCalendar calendar(0, QStringLiteral("cal-%1").arg(c.sourceType), source, QStringLiteral("f"),
                            QStringLiteral("Home"), QColor(Qt::red), true);
        auto s = BXCalendar::initWithEKObject(calendar);
        EXPECT_EQ(s->type(), QString::fromLatin1(c.expected));
        EXPECT_EQ(s->title(), QStringLiteral("Home"));
        EXPECT_EQ(s->sourceTitle(), QStringLiteral("On My Computer"));
        EXPECT_EQ(s->externalIdentifier(), calendar.calendarIdentifier());
        EXPECT_TRUE(s->allowConflictChecking()); // no stored value
        EXPECT_FALSE(s->hideETA());
        EXPECT_TRUE(s->isEventKitObject());
        EXPECT_EQ(s->specificCoreDataClass(), QStringLiteral("KMCalCalendarEK"));
        EXPECT_TRUE(s->almanderID().isIDForEKObject());
    }
}

} // namespace
