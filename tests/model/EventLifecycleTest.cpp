// What saves and deletions do to an event: default title, meeting sequence, alarm records of the
// next 30 days, shared alarms, the sync-info hand-over on a calendar move, the rule on deletion.
#include "ItemStoreTest.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "platform/objectstore/FetchRequest.h"
#include "support/FakeSyncAccount.h"

namespace km::model::test {
namespace event_lifecycle_test {

// Times in these tests are doubles counted in seconds, so whole days can be added to kNow
// directly.
constexpr double kDay = 86400;

class EventLifecycleTest : public ItemStoreTest {
protected:
    // Inserts an alarm that belongs to no event yet. The trigger counts seconds before the start:
    // alarm(900) fires 15 minutes early, and alarm() fires at the start itself.
    ObjectRef<KMCalAlarm> alarm(double relative = 0)
    {
        auto a = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        a->setRelativeTrigger(relative);
        return a;
    }
    // Deleted records can still be listed in the relation until a save, so they are skipped.
    // Sorting lets a test compare whole lists without relying on the order of the relation.
    static QList<double> fireTimes(const ManagedObject *event)
    {
        QList<double> times;
        for (const ObjectRef<> &n : event->toMany(u"notifications"))
            if (!n->isDeleted())
                times << n.as<KMAlarmNotification>()->timeToFire();
        std::sort(times.begin(), times.end());
        return times;
    }
    // The entity name picks the kind of account, while the class stays the fake one. Events must
    // be in the supported list, since these accounts are used to sync events.
    ObjectRef<km::test::FakeSyncAccount> account(const char *entity, const QString &storage)
    {
        auto a = ctx()->insertAs<km::test::FakeSyncAccount>(QString::fromLatin1(entity));
        a->storageUID = storage;
        a->supported = {QStringLiteral("KMCalEvent")};
        return a;
    }
    // The calendar gets a sync record of its own. Its uid matters in the row with a null storage,
    // where the deletion must name "cal-from" as the storage.
    ObjectRef<> calendarOf(ManagedObject *account, const QString &uid)
    {
        ObjectRef<> c = calendar();
        c->setToMany(u"syncAccounts", {ObjectRef<>(account)});
        syncRecord(c.get(), account, uid);
        return c;
    }
};

// The root item, uid, creation time and location count are checked before the first save, so they
// have to be set by the insert or the setter. The default title is checked only after it.
TEST_F(EventLifecycleTest, InsertFillsCountersRootUidAndSaveGivesTheDefaultTitle)
{
    ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
    EXPECT_EQ(e->toOne(u"rootItem"), e.get());
    EXPECT_FALSE(e->uid().isEmpty());
    EXPECT_EQ(e->createdTime(), kNow);
    e->setToOne(u"calendar", calendar().get());
    e->setStartTime(kNow + kDay);
    e->setEndTime(kNow + kDay + 3600);
    e->setToMany(u"locations", {ctx()->insert(QStringLiteral("KMLocation"))});
    EXPECT_EQ(e->value(u"locationCountInternal").toLongLong(), 1);
    save();
    EXPECT_EQ(e->title(), QStringLiteral("New Event"));

    // A template must not hold on to the default title: "New Event" is cleared by the save
    // although it was set by hand, and the template without a title does not receive it.
    ObjectRef<KMCalEvent> named = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEventTemplate"));
    named->setTitle(QStringLiteral("New Event"));
    named->setValue(u"templateTitle", QStringLiteral("Standup"));
    ObjectRef<KMCalEvent> unnamed = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEventTemplate"));
    unnamed->setToOne(u"calendar", calendar().get());
    unnamed->setStartTime(kNow + kDay);
    unnamed->setEndTime(kNow + kDay + 3600);
    // An ordinary event a day ahead with this alarm would get one record, so the empty list below
    // is due to the template entity and not to the dates.
    unnamed->setToMany(u"alarms", {alarm()});
    save();
    EXPECT_EQ(named->title(), QString());
    EXPECT_EQ(unnamed->title(), QString());
    // A template keeps no alarm records, on insert or on a later save.
    unnamed->setStartTime(kNow + kDay + 60);
    save();
    EXPECT_TRUE(fireTimes(unnamed.get()).isEmpty());
}

// Each row makes one change between two saves and compares the sequence by difference, so the
// number an event starts with does not matter.
TEST_F(EventLifecycleTest, MeetingSequenceRisesOnScheduleChangesOnly)
{
    struct Case {
        const char *label;
        const char *entity;
        std::function<void(KMCalEvent *)> change;
        qlonglong expected;
    } cases[] = {
        {"notes", "KMCalEvent", [](KMCalEvent *e) { e->setNotes(QStringLiteral("agenda")); }, 0},
        {"title", "KMCalEvent", [](KMCalEvent *e) { e->setTitle(QStringLiteral("Other")); }, 0},
        {"start a minute", "KMCalEvent", [](KMCalEvent *e) { e->setStartTime(e->startTime() + 60); }, 1},
        {"all-day", "KMCalEvent", [](KMCalEvent *e) { e->setIsAllDay(true); }, 1},
        {"mirror start", "KMCalEventEK", [](KMCalEvent *e) { e->setStartTime(e->startTime() + 60); }, 0},
    };
    // The same 60-second shift appears in two rows: it raises the sequence by 1 for KMCalEvent and
    // by 0 for KMCalEventEK, so the entity decides and not just the changed field.
    for (const Case &c : cases) {
        ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QString::fromLatin1(c.entity));
        e->setToOne(u"calendar", calendar().get());
        e->setStartTime(kNow + kDay);
        e->setEndTime(kNow + kDay + 3600);
        // This save settles the insert, so that only the change under test lies between the two
        // readings.
        save();
        const qlonglong before = e->value(u"meetingSequence").toLongLong();
        c.change(e.get());
        save();
        EXPECT_EQ(e->value(u"meetingSequence").toLongLong() - before, c.expected) << c.label;
    }
}

// Records are made by the save, not by setToMany, so each step saves before it reads the fire
// times.
TEST_F(EventLifecycleTest, AlarmRecordsCoverThirtyDaysAndFollowTheStart)
{
    // The two rows sit on either side of the limit. With a trigger of 0 the alarm fires at the
    // start: 29 days ahead gives one record, 31 days gives none.
    for (const auto &[days, records] : {std::pair{29.0, 1}, std::pair{31.0, 0}}) {
        ObjectRef<KMCalEvent> e = event(kNow + days * kDay);
        e->setToMany(u"alarms", {alarm()});
        save();
        EXPECT_EQ(fireTimes(e.get()).size(), records) << days;
    }

    ObjectRef<KMCalEvent> e = event(kNow + kDay);
    e->setToMany(u"alarms", {alarm(), alarm(900)});
    save();
    EXPECT_EQ(fireTimes(e.get()), (QList<double>{kNow + kDay - 900, kNow + kDay}));
    // Both records have to move with the start. The alarm 900 seconds ahead now fires at 3600 -
    // 900 = 2700 seconds past the old start.
    e->setStartTime(kNow + kDay + 3600);
    save();
    EXPECT_EQ(fireTimes(e.get()), (QList<double>{kNow + kDay + 2700, kNow + kDay + 3600}));

    // Replacing an alarm drops its record and makes one for the new alarm.
    ObjectRef<KMCalAlarm> kept;
    // Finds the alarm by its trigger, as the relation's order is not relied on. The exact
    // comparison works because 0 was stored as given.
    for (const ObjectRef<> &a : e->toMany(u"alarms"))
        if (a.as<KMCalAlarm>()->relativeTrigger() == 0.0)
            kept = a.as<KMCalAlarm>();
    // The 900-second alarm is left out of the new list, so its record must go. The kept alarm must
    // still have exactly one.
    e->setToMany(u"alarms", {kept, alarm(60)});
    save();
    const QList<double> times = fireTimes(e.get());
    EXPECT_EQ(times, (QList<double>{kNow + kDay + 3600 - 60, kNow + kDay + 3600}));
}

// Starts from the one record a save makes, then adds a second for the same alarm and event by
// hand.
TEST_F(EventLifecycleTest, DuplicateRecordsOfOneAlarmAreMergedOnSave)
{
    ObjectRef<KMCalEvent> e = event(kNow + kDay);
    ObjectRef<KMCalAlarm> a = alarm();
    e->setToMany(u"alarms", {a});
    save();
    auto extra = ctx()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
    extra->setToOne(u"parentAlarm", a.get());
    extra->setToOne(u"event", e.get());
    // This time differs from the alarm's real one, so the check also proves that the surviving
    // record carries the start time and not kNow + 5.
    extra->setTimeToFire(kNow + 5);
    e->setTitle(QStringLiteral("Renamed"));
    save();
    EXPECT_EQ(fireTimes(e.get()), QList<double>{kNow + kDay});
}

// An alarm lives as long as one event still holds it. Removing it from the first event keeps it,
// and removing it from the last one deletes it.
TEST_F(EventLifecycleTest, AnAlarmSharedWithAnotherEventSurvivesItsRemoval)
{
    ObjectRef<KMCalEvent> a = event(kNow + kDay), b = event(kNow + 2 * kDay);
    ObjectRef<KMCalAlarm> shared = alarm();
    a->setToMany(u"alarms", {shared});
    b->setToMany(u"alarms", {shared});
    save();
    a->setToMany(u"alarms", {});
    EXPECT_FALSE(shared->isDeleted());
    // The count follows the relation at once, before the save.
    EXPECT_EQ(a->value(u"alarmCountInternal").toLongLong(), 0);
    save();
    b->setToMany(u"alarms", {});
    // The deletion happens in setToMany itself, so it is visible before the save that follows.
    EXPECT_TRUE(shared->isDeleted());
    save();
}

TEST_F(EventLifecycleTest, MovingBetweenAccountsHandsTheSyncRecordsOver)
{
    struct Case {
        const char *label, *fromEntity, *toEntity;
        QString storage; // null: the base account's answer (the previous calendar's uid)
        // When true, both calendars hang on one account object and toEntity is not read, which is
        // why that row can leave it null.
        bool sameAccount;
        // Each entry reads as entity, remote uid and storage, for example "KMCalEvent remote-1
        // g1-storage".
        QStringList deleted;
    } cases[] = {
        {"Google to Google", "KMSyncAccountGoogleCalendar", "KMSyncAccountGoogleCalendar", QStringLiteral("g1-storage"),
         false, {QStringLiteral("KMCalEvent remote-1 g1-storage")}},
        {"previous calendar uid", "KMSyncAccountGoogleCalendar", "KMSyncAccountGoogleCalendar", QString(), false,
         {QStringLiteral("KMCalEvent remote-1 cal-from")}},
        {"within the cloud account", "KMSyncAccountCloud", nullptr, QStringLiteral("cloud"), true, {}},
    };
    for (const Case &c : cases) {
        auto from = account(c.fromEntity, c.storage);
        auto to = c.sameAccount ? from : account(c.toEntity, QStringLiteral("to-storage"));
        ObjectRef<> fromCalendar = calendarOf(from.get(), QStringLiteral("cal-from"));
        ObjectRef<> toCalendar = calendarOf(to.get(), QStringLiteral("cal-to"));
        ObjectRef<KMCalEvent> e = event(kNow + kDay, fromCalendar.get());
        ObjectRef<> record = syncRecord(e.get(), from.get(), QStringLiteral("remote-1"));
        // The event and its record must be stored in the old calendar first, so that the next save
        // sees a move and not an insert.
        save();
        e->setToOne(u"calendar", toCalendar.get());
        save();
        EXPECT_EQ(deletedItems(), c.deleted) << c.label;
        // The old record is dropped when the account changes. Within one account it stays in use,
        // and nothing is reported as deleted.
        EXPECT_EQ(record->isDeleted(), !c.sameAccount) << c.label;
        // Has to stop the test on failure, since first() below needs a list that is not empty.
        ASSERT_EQ(e->syncInfo().size(), 1) << c.label;
        EXPECT_EQ(e->syncInfo().first()->toOne(u"account"), to.get()) << c.label;
        // The expected list is compared as a whole, so entries left over from one row would make
        // the next one fail.
        for (const ObjectRef<> &d : ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMDeletedItem"))))
            ctx()->deleteObject(d.get());
        save();
    }
}

// Both events point to one rule. Deleting the first must leave it for the second, and deleting the
// second must remove it from the store.
TEST_F(EventLifecycleTest, DeletionKeepsARuleOthersStillUse)
{
    ObjectRef<KMCalEvent> a = event(kNow + kDay), b = event(kNow + kDay);
    ObjectRef<> rule = ctx()->insert(QStringLiteral("KMCalRecurrenceRule"));
    a->setToOne(u"recurrenceRule", rule.get());
    b->setToOne(u"recurrenceRule", rule.get());
    save();
    ctx()->deleteObject(a.get());
    save();
    EXPECT_FALSE(rule->isDeleted());
    ctx()->deleteObject(b.get());
    save();
    EXPECT_TRUE(ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMCalRecurrenceRule"))).isEmpty());
}

} // namespace event_lifecycle_test
} // namespace km::model::test
