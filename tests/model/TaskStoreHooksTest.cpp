// What a task's save does beyond itself: relationship counters, deletion records, sync-account moves,
// the Google Tasks notes on its records, alarm records, the reminder write-back, location alarms and
// the cached reminder.
#include "ItemStoreTest.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "platform/syscalendar/EKReminder.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/FakeSyncAccount.h"

namespace km::model::test {
namespace task_store_hooks_test {

// Seconds in a day; every time in these tests is a count of seconds, so a due date can be written
// as kNow + kDay.
constexpr double kDay = 86400;

// The helpers build objects in ctx() and leave them unsaved, because the behaviour under test runs
// in save(). A test sets up its relationships first and then saves, or it would see the hook act
// on a half-built task.
class TaskStoreHooksTest : public ItemStoreTest {
protected:
    // The argument counts seconds before the task's date, as a positive number: alarm(900) on a
    // task due at kNow + 86400 fires at kNow + 85500. The alarm belongs to no task until the test
    // adds it.
    ObjectRef<KMCalAlarm> alarm(double before)
    {
        ObjectRef<KMCalAlarm> a = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        a->setRelativeTrigger(before);
        return a;
    }
    // The entity name picks the kind of account, which matters for the Google Tasks notes. The
    // storageUID comes back as the last word of a deletedItems() line, as in "KMCalTask u1
    // list-1". No title is set, so tests that compare records() set one themselves.
    ObjectRef<km::test::FakeSyncAccount> taskAccount(const QString &entity, const QString &storageUID)
    {
        auto a = ctx()->insertAs<km::test::FakeSyncAccount>(entity);
        a->storageUID = storageUID;
        a->supported = {QStringLiteral("KMCalTask")};
        return a;
    }
    // Each call makes a new calendar, so two calls with one account give two calendars that share
    // it. The test of moving records relies on this.
    ObjectRef<> calendarSyncedBy(ManagedObject *account)
    {
        ObjectRef<> c = calendar();
        c->setToMany(u"syncAccounts", {ObjectRef<>(account)});
        return c;
    }
    // "account uid" of each of the task's records, sorted.
    static QStringList records(const ManagedObject *task)
    {
        // Records marked deleted can still hang on the relationship until the save, so they are
        // skipped. A record without a uid gives the title and a trailing space, such as "first ",
        // which is how a newly made record is told from "first u1".
        QStringList out;
        for (const ObjectRef<> &r : task->toMany(u"syncInfo"))
            if (!r->isDeleted())
                out << QStringLiteral("%1 %2").arg(r->toOne(u"account")->value(u"title").toString(),
                                                   r->value(u"uid").toString());
        out.sort();
        return out;
    }
    // Firing times of the task's records by alarm, in the alarms' order.
    static QList<QList<double>> fireTimes(const KMCalTask *task, const ObjectList &alarms)
    {
        // There is one inner list per alarm, empty when the alarm has no record. {{x}, {}}
        // therefore says that the second alarm has none, and a duplicate record would show up as a
        // second number in its alarm's list.
        QList<QList<double>> out;
        for (const ObjectRef<> &a : alarms) {
            QList<double> times;
            for (const ObjectRef<> &r : task->toMany(u"notifications"))
                if (!r->isDeleted() && r->toOne(u"parentAlarm") == a.get())
                    times << static_cast<const KMAlarmNotification *>(r.get())->timeToFire();
            out << times;
        }
        return out;
    }
    // The title matters because the recorded reminder calls carry it, as in "updateReminder Call".
    // The task is not saved yet, so the caller decides under which store flags the first save
    // runs.
    ObjectRef<KMCalTask> reminder(const QString &title)
    {
        ObjectRef<KMCalTask> t = task(kNow + kDay);
        t->setTitle(title);
        t->setIsEKReminder(true);
        return t;
    }
};

TEST_F(TaskStoreHooksTest, CountersFollowTheRelationshipsExceptWhileMerging)
{
    ObjectRef<KMCalTask> t = task(kNow + 3600);
    ObjectRef<> kept = alarm(900), removed = alarm(600);
    t->setToMany(u"alarms", {kept, removed});
    t->addToMany(u"locations", ctx()->insert(QStringLiteral("KMLocation")).get());
    t->setToOne(u"notesInfo", ctx()->insert(QStringLiteral("NotesContainer")).get());
    // The counters are read before the save: they have to change together with the relationships.
    EXPECT_EQ(t->value(u"alarmCountInternal").toLongLong(), 2);
    EXPECT_EQ(t->value(u"locationCountInternal").toLongLong(), 1);
    EXPECT_EQ(t->value(u"notesInfoCountInternal").toLongLong(), 1);
    save();

    // A task read back from the database observes itself again.
    const km::ostore::ObjectID id = t->objectID();
    t = nullptr;
    kept = removed = nullptr;
    ctx()->reset();
    t = ctx()->existingObject(id).as<KMCalTask>();
    ASSERT_TRUE(t);
    ObjectList alarms = t->toMany(u"alarms");
    ASSERT_EQ(alarms.size(), 2);
    // Outside a merge, taking an alarm out of the relationship deletes the alarm at once, without
    // waiting for a save, and the count goes from 2 to 1.
    t->removeFromMany(u"alarms", alarms[1].get());
    EXPECT_TRUE(alarms[1]->isDeleted());
    EXPECT_EQ(t->value(u"alarmCountInternal").toLongLong(), 1);
    // Adding an alarm must leave the remaining one alone: the count returns to 2 and alarms[0]
    // survives.
    ObjectRef<> added = alarm(300);
    t->addToMany(u"alarms", added.get());
    EXPECT_FALSE(alarms[0]->isDeleted());
    EXPECT_EQ(t->value(u"alarmCountInternal").toLongLong(), 2);
    t->setToOne(u"notesInfo", nullptr);
    EXPECT_EQ(t->value(u"notesInfoCountInternal").toLongLong(), 0);
    save();

    // During a merge, emptying a relationship neither deletes the objects nor touches the
    // counters, so they stay at 2 and 1 although both relationships are now empty. The action is
    // reset before the checks so that nothing after it runs as a merge.
    store()->setCurrentAction(CalendarStoreCurrentActionMerge);
    t->setToMany(u"alarms", {});
    t->setToMany(u"locations", {});
    store()->setCurrentAction(CalendarStoreCurrentActionNone);
    EXPECT_FALSE(alarms[0]->isDeleted());
    EXPECT_FALSE(added->isDeleted());
    EXPECT_EQ(t->value(u"alarmCountInternal").toLongLong(), 2);
    EXPECT_EQ(t->value(u"locationCountInternal").toLongLong(), 1);
}

TEST_F(TaskStoreHooksTest, DeletingATaskWritesDeletedItemsForAccountsNotIgnored)
{
    ObjectRef<KMCalTask> t = task(kNow);
    ObjectRef<> kept = account(QStringLiteral("list-1")), ignored = account(QStringLiteral("list-2"));
    syncRecord(t.get(), kept.get(), QStringLiteral("u1"));
    syncRecord(t.get(), ignored.get(), QStringLiteral("u2"));
    save();
    // The set holds object IDs, not account uids, and stays in force through both the deletion and
    // the save. Of the two records, the one for list-2 then leaves no deletion entry.
    store()->setSyncAccountsToIgnoreObjectIds(QSet<km::ostore::ObjectID>{ignored->objectID()});
    ctx()->deleteObject(t.get());
    save();
    EXPECT_EQ(deletedItems(), QStringList{QStringLiteral("KMCalTask u1 list-1")});
    store()->setSyncAccountsToIgnoreObjectIds(std::nullopt);
}

TEST_F(TaskStoreHooksTest, ReminderDeletionAndWriteBackStayOutOfTheBridgesOwnSaves)
{
    // Without this switch the store would not be set to use the reminder bridge, and the first
    // case expects its calls.
    store()->setUseEKController(true);
    struct Case {
        bool bridgeSave;
        QStringList calls;
    } cases[] = {
        {false, {"updateReminder Call", "updateReminder Call again", "deleteReminders 1"}},
        {true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bridgeSave);
        // The call log runs on across both cases, so each case compares what was added after this
        // point.
        const qsizetype before = eventKit.calls().size();
        // The flag is set before the task exists, so the insert, the edit, the unchanged save and
        // the deletion all run under it.
        store()->setIsEventKitControllerOperation(c.bridgeSave);
        ObjectRef<KMCalTask> t = reminder(QStringLiteral("Call"));
        save();
        t->setTitle(QStringLiteral("Call again"));
        save();
        // A save with no change writes nothing back.
        t->setDirtyForSync();
        save();
        ctx()->deleteObject(t.get());
        save();
        store()->setIsEventKitControllerOperation(false);
        // Commits are dropped from the comparison, since the case is about which reminders are
        // written or deleted and not how often the changes are committed.
        QStringList calls = eventKit.calls().mid(before);
        calls.removeAll(QStringLiteral("commit"));
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(TaskStoreHooksTest, ATaskThatStopsMirroringAReminderHasTheReminderDeleted)
{
    store()->setUseEKController(true);
    auto synced = taskAccount(QStringLiteral("KMSyncAccount"), QStringLiteral("list-1"));
    ObjectRef<KMCalTask> t = reminder(QStringLiteral("Call"));
    // The calendar's account does take tasks, so the reminder flag is the one thing that keeps it
    // from getting a record here.
    t->setToOne(u"calendar", calendarSyncedBy(synced.get()).get());
    // The system syncs its reminders itself.
    EXPECT_TRUE(t->syncAccountsToCreateRecordsForOnInsert().isEmpty());
    save();
    EXPECT_TRUE(t->syncInfo().isEmpty());
    t->setTitle(QStringLiteral("Call back"));
    EXPECT_FALSE(t->shouldUpdateSyncInfoRecordsOnSave());
    save();

    // Clearing the flag turns both answers round before any save: the records are to be updated
    // and the account is due one. The save then deletes the reminder that the task no longer
    // mirrors.
    t->setIsEKReminder(false);
    EXPECT_TRUE(t->shouldUpdateSyncInfoRecordsOnSave());
    EXPECT_EQ(t->syncAccountsToCreateRecordsForOnInsert(), ObjectList{synced});
    save();
    EXPECT_TRUE(eventKit.calls().contains(QStringLiteral("deleteReminders 1")));
}

TEST_F(TaskStoreHooksTest, MovingToACalendarOfAnotherAccountMovesTheRecords)
{
    auto first = taskAccount(QStringLiteral("KMSyncAccount"), QStringLiteral("list-1"));
    auto second = taskAccount(QStringLiteral("KMSyncAccount"), QStringLiteral("list-2"));
    first->setValue(u"title", QStringLiteral("first"));
    second->setValue(u"title", QStringLiteral("second"));
    ObjectRef<KMCalTask> t = task(kNow);
    t->setToOne(u"calendar", calendarSyncedBy(first.get()).get());
    save();
    ASSERT_EQ(records(t.get()), QStringList{QStringLiteral("first ")});
    // Giving the record a uid makes it recognisable, so the next saves show whether it was kept or
    // replaced.
    t->syncInfo().first()->setValue(u"uid", QStringLiteral("u1"));
    save();

    // This is a different calendar of the same account. The record must survive with its uid, and
    // no deletion may be noted.
    t->setToOne(u"calendar", calendarSyncedBy(first.get()).get());
    save();
    EXPECT_EQ(records(t.get()), QStringList{QStringLiteral("first u1")});
    EXPECT_TRUE(deletedItems().isEmpty());

    // With another account the old record goes and leaves a deletion entry with its uid u1, while
    // the new account gets a fresh record without a uid.
    t->setToOne(u"calendar", calendarSyncedBy(second.get()).get());
    save();
    EXPECT_EQ(records(t.get()), QStringList{QStringLiteral("second ")});
    EXPECT_EQ(deletedItems(), QStringList{QStringLiteral("KMCalTask u1 list-1")});
}

TEST_F(TaskStoreHooksTest, GoogleTasksRecordsNoteProjectMovesAndRemovedParents)
{
    auto google = taskAccount(QStringLiteral("KMSyncAccountGoogleTask"), QStringLiteral("tasklist"));
    google->setValue(u"title", QStringLiteral("google"));
    auto other = taskAccount(QStringLiteral("KMSyncAccount"), QStringLiteral("other"));
    other->setValue(u"title", QStringLiteral("other"));
    ObjectRef<> oldProject = ctx()->insert(QStringLiteral("KMProject"));
    ObjectRef<> newProject = ctx()->insert(QStringLiteral("KMProject"));
    // The old project needs its own record with the Google account, because that record's uid,
    // "old-list", is what the task's record later notes as previousProjectUID.
    syncRecord(oldProject.get(), google.get(), QStringLiteral("old-list"));
    ObjectRef<KMCalTask> parent = task(kNow);
    ObjectRef<KMCalTask> t = task(kNow);
    t->setToOne(u"project", oldProject.get());
    t->setToOne(u"parentTask", parent.get());
    ObjectRef<> googleRecord = syncRecord(t.get(), google.get(), QStringLiteral("g1"));
    ObjectRef<> otherRecord = syncRecord(t.get(), other.get(), QStringLiteral("o1"));
    save();

    // Both records belong to the same task, yet just the Google Tasks one gets the ParentRemoved
    // note.
    t->setToOne(u"parentTask", nullptr);
    save();
    EXPECT_EQ(googleRecord->value(u"modifiedValues").toMap().value(QStringLiteral("ParentRemoved")), QVariant(true));
    EXPECT_FALSE(otherRecord->value(u"modifiedValues").toMap().contains(QStringLiteral("ParentRemoved")));

    // The hook alone shows the note on the record before the move deletes it.
    t->setToOne(u"project", newProject.get());
    t->calendarStoreWillSave(store());
    EXPECT_EQ(googleRecord->value(u"modifiedValues").toMap().value(QStringLiteral("previousProjectUID")),
              QVariant(QStringLiteral("old-list")));
    EXPECT_TRUE(googleRecord->isDeleted());
    // The replacement record already stands beside the deleted one, and the other account's record
    // keeps its uid o1.
    EXPECT_EQ(records(t.get()), (QStringList{QStringLiteral("google "), QStringLiteral("other o1")}));
    // Rolling back undoes the move and the hook's work together, so the same move can be made
    // again below through a whole save.
    store()->rollbackChanges();

    t->setToOne(u"project", newProject.get());
    save();
    EXPECT_EQ(records(t.get()), (QStringList{QStringLiteral("google "), QStringLiteral("other o1")}));
    EXPECT_EQ(deletedItems(), QStringList{QStringLiteral("KMCalTask g1 tasklist")});
}

TEST_F(TaskStoreHooksTest, SavesKeepExactlyOneRecordPerAlarmAtItsFiringTime)
{
    ObjectRef<KMCalTask> t = task(kNow + kDay);
    const ObjectList alarms{alarm(900), alarm(3600)};
    t->setToMany(u"alarms", alarms);
    save();
    EXPECT_EQ(fireTimes(t.get(), alarms), (QList<QList<double>>{{kNow + kDay - 900}, {kNow + kDay - 3600}}));
    // Two surplus records are planted for the first alarm. Later saves have to bring it back to
    // one, or its inner list below would hold more than one time.
    for (int i = 0; i < 2; ++i)
        KMCalCalendarItemCommonMethods::insertAlarmRecord(ctx(), alarms[0].get(), t.get(), kNow);
    save();

    // Past the insert hook's 30 days too.
    const double due = kNow + 40 * kDay;
    // Moving the due date moves the firing times with it: 40 days are 3456000 seconds, so the
    // first alarm now fires at kNow + 3455100.
    t->setDueTime(due);
    save();
    EXPECT_EQ(fireTimes(t.get(), alarms), (QList<QList<double>>{{due - 900}, {due - 3600}}));

    // An alarm taken off the task loses its record, while the one that stays keeps its single
    // record at the same time.
    t->removeFromMany(u"alarms", alarms[1].get());
    t->setTitle(QStringLiteral("Renamed"));
    save();
    EXPECT_EQ(fireTimes(t.get(), alarms), (QList<QList<double>>{{due - 900}, {}}));
    EXPECT_EQ(alarms[0]->value(u"sequence").toLongLong(), 0);

    // A completed task gets no records back from later edits.
    t->setCompletedTime(kNow);
    t->setTitle(QStringLiteral("Done"));
    save();
    EXPECT_EQ(fireTimes(t.get(), alarms), (QList<QList<double>>{{}, {}}));
}

TEST_F(TaskStoreHooksTest, LocationAlarmsSwitchOffAndBackOn)
{
    ObjectRef<KMCalTask> t = task(kNow);
    ObjectRef<> plain = ctx()->insert(QStringLiteral("KMLocation"));
    ObjectRef<> withBeacon = ctx()->insert(QStringLiteral("KMLocation"));
    // The beacon is the sole difference between the two locations, and it decides how the alarm is
    // switched off.
    withBeacon->setToOne(u"beacon", ctx()->insert(QStringLiteral("KMBeacon")).get());
    for (const ObjectRef<> &l : {plain, withBeacon}) {
        l->setValue(u"locationNotificationRadius", 250.0);
        l->setValue(u"enable", qlonglong(1));
        t->addToMany(u"locations", l.get());
    }
    // Both radii become -1, but enable drops to 0 just for the location with the beacon; the plain
    // one keeps its 1.
    t->clearLocationAlarms();
    EXPECT_EQ(plain->value(u"locationNotificationRadius").toDouble(), -1);
    EXPECT_EQ(withBeacon->value(u"locationNotificationRadius").toDouble(), -1);
    EXPECT_EQ(plain->value(u"enable").toLongLong(), 1);
    EXPECT_EQ(withBeacon->value(u"enable").toLongLong(), 0);
    // The radius of 250 was overwritten by -1 and does not come back: restoring gives the plain
    // location 1600. The beacon location is switched on again through enable.
    t->restoreLocationAlarms();
    EXPECT_EQ(plain->value(u"locationNotificationRadius").toDouble(), 1600);
    EXPECT_EQ(withBeacon->value(u"enable").toLongLong(), 1);
    save();
}

TEST_F(TaskStoreHooksTest, TheCachedReminderReloadsAfterTheReminderStoreChanged)
{
    store()->setUseEKController(true);
    eventKit.reminder = std::make_shared<km::syscal::EKReminder>();
    ObjectRef<KMCalTask> t = reminder(QStringLiteral("Call"));
    // Without an external identifier there is nothing to look up. The count of one further down
    // shows that this read did not reach the bridge.
    EXPECT_EQ(t->ekReminder(), nullptr);
    t->setValue(u"externalIdentifier", QStringLiteral("ek-1"));
    EXPECT_EQ(t->ekReminder(), eventKit.reminder);
    EXPECT_EQ(t->timeEKObjectCached(), km::Date(kNow));
    // The second read is served from the cache, so the number of lookups stays at one.
    EXPECT_EQ(t->ekReminder(), eventKit.reminder);
    EXPECT_EQ(eventKit.calls().count(QStringLiteral("reminderForTask Call")), 1);
    // The cache was filled at kNow and the store changed at kNow + 5, so the cached reminder is
    // stale. The clock has to move past the change first: the reload is stamped kNow + 10 and
    // counts as fresh, whereas a stamp of kNow would still be older than the change.
    clock.set(kNow + 10);
    eventKit.reminderStoreChanged = km::Date(kNow + 5);
    EXPECT_TRUE(t->ekObjectIsStale());
    t->ekReminder();
    EXPECT_EQ(eventKit.calls().count(QStringLiteral("reminderForTask Call")), 2);
    EXPECT_FALSE(t->ekObjectIsStale());
    // Clearing also removes the identifier, so the next read gives null although the fake still
    // has a reminder to hand out.
    t->clearAllReferencesToEKReminder();
    EXPECT_TRUE(t->value(u"externalIdentifier").isNull());
    EXPECT_EQ(t->ekReminder(), nullptr);
}

} // namespace task_store_hooks_test
} // namespace km::model::test
