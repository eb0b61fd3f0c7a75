/*
 * Checks the scheduling pass of the alarm controller, which turns alarm records in the store into
 * pending notifications and writes the notification's identifier back to the record as its mark.
 * The tests build items, alarms and records, save them, start the controller and let passes run;
 * then they compare the marks with the centre's pending list. Requests for a pass come from store
 * changes or from onCreateLocalNotification, and they are gathered for a quiet time before the
 * pass starts. Several tests use a second thread, the store's queue or the hook inside a pass, so
 * the order of their steps matters: records must be saved before a pass can be expected to find
 * them.
 */
#include "AlarmTestSupport.h"

#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "store/KMCalCalendarStoreChangeReading.h"

#include <QElapsedTimer>
#include <atomic>
#include <mutex>
#include <thread>

namespace alarm_scheduling_test {

using km::Date;
using km::ostore::ObjectRef;
using namespace km::test;

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Adds two builders to the shared fixture: one for records the controller should schedule, and one
// for foreign notifications that use up places in the centre's list.
class AlarmSchedulingTest : public AlarmControllerTest {
protected:
    // An event firing at t (its alarm 15 minutes before the start) with its record; saved.
    ObjectRef<KMAlarmNotification> eventFiring(double t, const QString &title = QStringLiteral("Meeting"))
    {
        // The event starts 900 s after t and its alarm is set 900 s before the start, so the
        // record's fire time t agrees with both.
        auto e = event(t + 900, title);
        auto a = alarmOf(e.get(), 900);
        return record(a.get(), e.get(), t);
    }
    // Scheduled notifications that are not alarms, filling the centre's list.
    void fillPending(int count)
    {
        // The Alert- prefix keeps these apart from the controller's Alarm- identifiers. Numbers
        // restart at 0 on each call, so a second call in one test repeats identifiers unless the
        // list was emptied.
        for (int i = 0; i < count; ++i) {
            km::unotify::UserNotification n;
            n.identifier = QStringLiteral("Alert-%1").arg(i);
            n.title = QStringLiteral("Other");
            n.deliveryDate = Date(kAlarmNow + kDay + i);
            center->scheduleNotification(n);
        }
    }
};

// Every candidate of one pass, by what the pass does with it.
TEST_F(AlarmSchedulingTest, APassSchedulesDeletesAndSkipsByTheRecordsKind)
{
    // Unmarked means that the record survives the pass but gets no identifier.
    enum Outcome { Scheduled, Deleted, Unmarked };
    struct Case {
        const char *name;
        Outcome outcome;
        ObjectRef<KMAlarmNotification> record;
    };
    QList<Case> cases;
    // These five bracket the limits of a pass. 10 s ahead is still scheduled, 3 s ahead is too
    // close and its record goes, as it does at 1 minute past. At 3 minutes past or 15 days ahead
    // the record is left alone.
    cases.append({"10 s ahead", Scheduled, eventFiring(kAlarmNow + 10, QStringLiteral("Soon"))});
    cases.append({"3 s ahead", Deleted, eventFiring(kAlarmNow + 3)});
    cases.append({"1 min past", Deleted, eventFiring(kAlarmNow - 60)});
    cases.append({"3 min past", Unmarked, eventFiring(kAlarmNow - 180)});
    cases.append({"15 days ahead", Unmarked, eventFiring(kAlarmNow + 15 * kDay)});
    {
        auto t = task(kAlarmNow + 2 * kHour);
        // The alarm is 600 s before the due time, so the record fires at two hours less ten
        // minutes.
        cases.append({"task", Scheduled, record(alarmOf(t.get(), 600).get(), t.get(), kAlarmNow + 2 * kHour - 600)});
        auto done = task(kAlarmNow + 2 * kHour, QStringLiteral("Done"));
        done->setIsCompleted(true);
        cases.append({"completed task", Unmarked, record(alarmOf(done.get(), 0).get(), done.get(), kAlarmNow + 2 * kHour)});
        auto n = note(kAlarmNow + 3 * kHour);
        auto na = alarm(0);
        // The note's alarm is given an absolute time, equal to its pin date and to the record's
        // fire time.
        na->setAbsoluteTriggerTime(kAlarmNow + 3 * kHour);
        na->setToOne(u"note", n.get());
        cases.append({"note", Scheduled, record(na.get(), n.get(), kAlarmNow + 3 * kHour)});
    }
    {
        auto tpl = event(kAlarmNow + kHour, QStringLiteral("Template"), QStringLiteral("KMCalEventTemplate"));
        cases.append({"event template", Unmarked, record(alarmOf(tpl.get(), 0).get(), tpl.get(), kAlarmNow + kHour)});
        auto ek = event(kAlarmNow + kHour, QStringLiteral("System"), QStringLiteral("KMCalEventEK"));
        cases.append({"system-calendar event", Unmarked, record(alarmOf(ek.get(), 0).get(), ek.get(), kAlarmNow + kHour)});
        auto quiet = ctx()->insert(QStringLiteral("KMCalCalendar"));
        // The event itself is ordinary; the calendar it belongs to switches its alarm off.
        quiet->setValue(u"generateAlarmsForThisDevice", false);
        auto off = event(kAlarmNow + kHour, QStringLiteral("Elsewhere"));
        off->setToOne(u"calendar", quiet.get());
        cases.append({"calendar without alarms", Unmarked, record(alarmOf(off.get(), 0).get(), off.get(), kAlarmNow + kHour)});
        // A record without an item must be passed over and not deleted.
        cases.append({"no item", Unmarked, record(alarm(0).get(), nullptr, kAlarmNow + kHour)});
    }
    // The event and its time would qualify, so only the value of the action keeps these four from
    // being scheduled.
    for (qint64 action : {1, 2, 4, 5}) {
        auto e = event(kAlarmNow + kHour, QStringLiteral("Mail"));
        auto a = alarmOf(e.get(), 0);
        a->setValue(u"action", action);
        cases.append({"silent action", Unmarked, record(a.get(), e.get(), kAlarmNow + kHour)});
    }
    save();
    QHash<km::ostore::ObjectID, QString> ids;
    for (const Case &c : cases)
        ids.insert(c.record->objectID(), QString::fromLatin1(c.name));
    // Counted after the save and before the controller starts, as the base for the number of
    // records the pass deletes.
    const int before = int(records().size());

    startController();
    runPass();

    QHash<QString, KMAlarmNotification *> after;
    for (KMAlarmNotification *r : records())
        after.insert(ids.value(r->objectID(), QStringLiteral("other")), r);
    QStringList scheduled;
    int deleted = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMAlarmNotification *r = nullptr;
        // The record is looked up again by its ID. The reference held in the case can't show
        // whether the store still has it.
        for (KMAlarmNotification *x : records())
            if (x->objectID() == c.record->objectID())
                r = x;
        switch (c.outcome) {
        case Scheduled:
            ASSERT_NE(r, nullptr);
            // The mark must be derived from the record's own identity, which also makes it
            // different for each record.
            EXPECT_EQ(r->alarmIdentifier(), QStringLiteral("Alarm-") + AlmanderID::AlmanderIDFromObject(r).stringValue());
            scheduled << r->alarmIdentifier();
            break;
        case Deleted:
            EXPECT_EQ(r, nullptr);
            ++deleted;
            break;
        case Unmarked:
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(r->alarmIdentifier().isEmpty());
            break;
        }
    }
    // Besides the expected deletions no other record may have disappeared.
    EXPECT_EQ(int(records().size()), before - deleted);
    // Both lists are sorted because the centre's order doesn't matter here. Equality works in both
    // directions: no marked record without a notification, and no notification without a marked
    // record.
    QStringList pending = pendingIdentifiers();
    std::sort(pending.begin(), pending.end());
    std::sort(scheduled.begin(), scheduled.end());
    EXPECT_EQ(pending, scheduled);
    expectMarksPending();
    // The notification is the record's, with its text.
    for (const auto &n : center->scheduledNotifications()) {
        // This loop would pass without a match, but the comparison above has already shown that a
        // notification exists for each scheduled record.
        if (n.title == QStringLiteral("Soon")) {
            EXPECT_EQ(n.deliveryDate, Date(kAlarmNow + 10));
        }
    }
}

TEST_F(AlarmSchedulingTest, ThePendingLimitLeavesTheLaterCandidatesForALaterPass)
{
    struct Case {
        int pending;
        int scheduled;
    };
    // Both rounds end at 61 pending notifications. With 58 taken there are 3 free places for 10
    // candidates, and with 61 there are none.
    for (const Case c : {Case{58, 3}, Case{61, 0}}) {
        SCOPED_TRACE(c.pending);
        // The second round reuses the controller and the centre, so notifications and records of
        // the first must go before new ones are counted.
        for (const auto &n : center->scheduledNotifications())
            center->removeScheduledNotification(n);
        clearRecords();
        fillPending(c.pending);
        QList<km::ostore::ObjectID> order;
        // Fire times rise by a minute, so a record's index in order is also its rank by time.
        for (int i = 0; i < 10; ++i)
            order << eventFiring(kAlarmNow + kHour + i * 60)->objectID();
        // Normally a pass deletes a record one minute past. It makes 11 records per round, of
        // which 10 remain after a pass that had room.
        auto past = eventFiring(kAlarmNow - 60);
        save();
        // The controller is created once. In the second round the changes come to one that is
        // already running.
        if (!controller)
            startController();
        runPass();
        int marked = 0;
        for (KMAlarmNotification *r : records()) {
            if (r->alarmIdentifier().isEmpty())
                continue;
            ++marked;
            // The earliest take the free places.
            EXPECT_LT(order.indexOf(r->objectID()), c.scheduled);
        }
        // Together with the index check, this proves that exactly the earliest records were
        // marked.
        EXPECT_EQ(marked, c.scheduled);
        EXPECT_EQ(center->scheduledNotifications().size(), c.pending + c.scheduled);
        // At the limit nothing is saved: the past record is still there.
        EXPECT_EQ(int(records().size()), c.pending >= 61 ? 11 : 10);
        expectMarksPending();
    }
}

TEST_F(AlarmSchedulingTest, OnlyChangesOfAlarmRecordsOrAFullReloadStartAPass)
{
    eventFiring(kAlarmNow + kHour);
    save();
    startController();
    runPass();
    ASSERT_EQ(controller->passesRun(), 1);

    // A task saved alone names no alarm record.
    auto t = task(kAlarmNow + 5 * kHour);
    save();
    // Nothing is supposed to happen, so the test can only wait for a while and see the count
    // unchanged.
    EXPECT_FALSE(waitUntil([&] { return controller->passesRun() > 1; }, 600));

    // The reload names tasks and not alarm records, and it must start a pass nevertheless: after a
    // full reload the individual changes aren't known.
    km::NotificationCenter::defaultCenter().post(KMCalendarStoreChangedNotification, store(),
                                                 {{KMCalCalendarStore::kReloadAllOfTypeKey, QStringLiteral("KMCalTask")}});
    EXPECT_TRUE(waitUntil([&] { return controller->passesRun() == 2; }));

    // A new record through the store.
    eventFiring(kAlarmNow + 2 * kHour, QStringLiteral("Later"));
    save();
    EXPECT_TRUE(waitUntil([&] { return controller->passesRun() == 3; }));
    EXPECT_EQ(center->scheduledNotifications().size(), 2);

    // With every switch off no change starts one.
    for (const QString &key : {AlarmNotificationController::kNotificationsEventsKey,
                               AlarmNotificationController::kNotificationsTasksKey,
                               AlarmNotificationController::kNotificationsNotesKey})
        defaults()->setBoolForKey(false, key);
    // The next pass re-reads them after its save.
    eventFiring(kAlarmNow + 3 * kHour);
    save();
    // Turning the switches off doesn't by itself stop the controller. The change above still
    // starts this fourth pass, which then finds them off; only after it is enabled() false.
    ASSERT_TRUE(waitUntil([&] { return controller->passesRun() == 4; }));
    EXPECT_FALSE(controller->enabled());
    eventFiring(kAlarmNow + 4 * kHour);
    save();
    EXPECT_FALSE(waitUntil([&] { return controller->passesRun() > 4; }, 600));
    // The two earlier notifications stay pending, and the records added after the switches went
    // off got none.
    EXPECT_EQ(center->scheduledNotifications().size(), 2);
}

TEST_F(AlarmSchedulingTest, AKindWhoseSwitchIsOffStaysUnscheduled)
{
    auto e = eventFiring(kAlarmNow + kHour);
    auto t = task(kAlarmNow + 2 * kHour);
    auto tr = record(alarmOf(t.get(), 0).get(), t.get(), kAlarmNow + 2 * kHour);
    save();
    // The switch is set before the controller starts, so its first pass already sees it.
    defaults()->setBoolForKey(false, AlarmNotificationController::kNotificationsTasksKey);
    startController();
    runPass();
    // One comparison covers both directions: the task's record must have no mark and the event's
    // record must have one.
    for (KMAlarmNotification *r : records())
        EXPECT_EQ(r->alarmIdentifier().isEmpty(), r->objectID() == tr->objectID());
    EXPECT_EQ(center->scheduledNotifications().size(), 1);
}

TEST_F(AlarmSchedulingTest, ABurstOfChangesGivesOnePassAfterTheQuietTime)
{
    eventFiring(kAlarmNow + kHour);
    save();
    startController();
    // Three changes 40 ms apart from another thread. The main thread runs the coalescing timer and
    // waits for the poster before it spins: a stall of the poster longer than the quiet time (a
    // loaded machine) cannot let a pass in between.
    QElapsedTimer sinceLast;
    std::mutex lock;
    // Requests have to be accepted from a thread other than the main one.
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            std::lock_guard guard(lock);
            controller->onCreateLocalNotification(nullptr);
            sinceLast.start();
        }
    });
    // The main thread handles no events until the poster has finished, so the coalescing timer
    // can't fire between two requests.
    poster.join();
    ASSERT_TRUE(waitUntil([&] { return controller->passesRun() == 1; }));
    {
        std::lock_guard guard(lock);
        // The delay constant is in seconds and elapsed() in milliseconds, hence the factor 1000.
        EXPECT_GE(sinceLast.elapsed(), qint64(AlarmNotificationController::kCoalescingDelay * 1000));
    }
    // A further pass now would mean that the three requests had not been merged.
    EXPECT_FALSE(waitUntil([&] { return controller->passesRun() > 1; }, 500));
    EXPECT_EQ(center->scheduledNotifications().size(), 1);
}

TEST_F(AlarmSchedulingTest, AChangeDuringAPassCancelsItAndTheNextPassSchedulesTheRest)
{
    for (int i = 0; i < 8; ++i)
        eventFiring(kAlarmNow + kHour + i * 60);
    save();
    startController();
    // Atomic because the hook counts on the thread of the pass while the test reads on the main
    // thread.
    std::atomic<int> scheduledInPass{0};
    // The hook is installed before the first request, so no scheduling goes uncounted. The counter
    // moves only at the Scheduled point and equals 2 just once, so the second pass, which counts
    // from 3 to 8, isn't cancelled again.
    controller->setPassHookForTesting([&](AlarmNotificationController::PassPoint point) {
        // The change arrives from another thread while the first pass runs.
        if (point == AlarmNotificationController::PassPoint::Scheduled && ++scheduledInPass == 2)
            controller->onCreateLocalNotification(nullptr);
    });
    controller->onCreateLocalNotification(nullptr);
    // A cancelled pass counts as run, so the two are the cancelled one and its successor.
    ASSERT_TRUE(waitUntil([&] { return controller->passesRun() == 2; }));
    EXPECT_FALSE(waitUntil([&] { return controller->passesRun() > 2; }, 500));
    // Each was scheduled once: two by the cancelled pass (whose marks were saved), the rest next.
    EXPECT_EQ(scheduledInPass.load(), 8);
    // Two from the first pass and six from the second. A repeated scheduling would show in the
    // hook's counter above.
    EXPECT_EQ(center->scheduledNotifications().size(), 8);
    for (KMAlarmNotification *r : records())
        EXPECT_FALSE(r->alarmIdentifier().isEmpty());
    expectMarksPending();
}

TEST_F(AlarmSchedulingTest, ARecordAddedWhileAPassSavesIsScheduledAfterwards)
{
    eventFiring(kAlarmNow + kHour);
    save();
    startController();
    std::atomic<bool> added{false};
    controller->setPassHookForTesting([&](AlarmNotificationController::PassPoint point) {
        // exchange() is reached only at the Saving point and returns false the first time, so one
        // record is added and the second pass adds no more.
        if (point != AlarmNotificationController::PassPoint::Saving || added.exchange(true))
            return;
        // Another part of the program adds an alarm while change processing is suspended.
        km::MainQueue::sync([&] {
            // This runs on the main thread while the pass waits for it, so the main thread must be
            // processing its queue, and the record is in the store before the pass goes on.
            eventFiring(kAlarmNow + 2 * kHour, QStringLiteral("Added"));
            save();
        });
    });
    runPass();
    // No one asks for the second pass explicitly. The change made during the save must not be lost
    // but start it.
    ASSERT_TRUE(waitUntil([&] { return controller->passesRun() == 2; }));
    EXPECT_EQ(center->scheduledNotifications().size(), 2);
    for (KMAlarmNotification *r : records())
        EXPECT_FALSE(r->alarmIdentifier().isEmpty());
    expectMarksPending();
}

TEST_F(AlarmSchedulingTest, TheFirstPassSchedulesAgainWhatTheCentreLost)
{
    auto lost = eventFiring(kAlarmNow + kHour);
    // A mark whose notification the centre doesn't have, as when the list was lost between two
    // runs.
    lost->setAlarmIdentifier(QStringLiteral("Alarm-lost"));
    auto kept = eventFiring(kAlarmNow + 2 * kHour);
    save();
    km::unotify::UserNotification held;
    // The identifier is deliberately not the one the controller would derive from the record. If
    // the pass scheduled this alarm again, the mark would change and the check below would notice.
    held.identifier = QStringLiteral("Alarm-held");
    held.deliveryDate = Date(kAlarmNow + 2 * kHour);
    center->scheduleNotification(held);
    kept->setAlarmIdentifier(held.identifier);
    save();
    startController();
    runPass();
    // The lost mark is replaced by the derived identifier, while the mark that the centre confirms
    // is kept unchanged.
    for (KMAlarmNotification *r : records()) {
        if (r->objectID() == kept->objectID())
            EXPECT_EQ(r->alarmIdentifier(), held.identifier);
        else
            EXPECT_EQ(r->alarmIdentifier(), QStringLiteral("Alarm-") + AlmanderID::AlmanderIDFromObject(r).stringValue());
    }
    EXPECT_EQ(center->scheduledNotifications().size(), 2);
    expectMarksPending();
}

TEST_F(AlarmSchedulingTest, ADeletedRecordTakesItsPendingNotification)
{
    auto gone = eventFiring(kAlarmNow + kHour);
    eventFiring(kAlarmNow + 2 * kHour);
    save();
    startController();
    runPass();
    ASSERT_EQ(center->scheduledNotifications().size(), 2);
    // Copied before the deletion, since the record can't be asked for it afterwards.
    const QString id = gone->alarmIdentifier();
    ASSERT_FALSE(id.isEmpty());
    ctx()->deleteObject(gone.get());
    save();
    // There is no waiting between the save and this check, so the notification must be gone when
    // save() returns and not after a later pass.
    EXPECT_FALSE(pendingIdentifiers().contains(id));
    EXPECT_EQ(center->scheduledNotifications().size(), 1);
    // The main application's removal by identifier: unknown and empty identifiers change nothing.
    controller->removeAlarmWithIdentifier(QString());
    controller->removeAlarmWithIdentifier(QStringLiteral("Alarm-unknown"));
    EXPECT_EQ(center->scheduledNotifications().size(), 1);
    // The record still exists. Removal by identifier acts on the centre's list without needing a
    // deletion in the store.
    controller->removeAlarmWithIdentifier(pendingIdentifiers().value(0));
    EXPECT_TRUE(center->scheduledNotifications().isEmpty());
}

// An event deleted by a save on another thread (a sync, a folder read again): its pending alarm
// goes, and the merged deletion of its record starts a pass that gives the freed place to the next
// candidate.
TEST_F(AlarmSchedulingTest, AnEventDeletedByABackgroundSaveTakesItsAlarmAndFreesItsPlace)
{
    // 60 foreign notifications leave one place below the limit of 61, and the earlier event takes
    // it.
    fillPending(60);
    auto first = eventFiring(kAlarmNow + kHour, QStringLiteral("First"));
    auto second = eventFiring(kAlarmNow + 2 * kHour, QStringLiteral("Second"));
    save();
    startController();
    runPass();
    ASSERT_EQ(center->scheduledNotifications().size(), 61);
    const QString firstAlarm = first->alarmIdentifier();
    ASSERT_FALSE(firstAlarm.isEmpty());
    ASSERT_TRUE(second->alarmIdentifier().isEmpty()) << "no place left for it";
    // Managed objects belong to their own context. The ID is what can be taken over to the
    // background store and resolved there.
    const km::ostore::ObjectID eventID = first->calendarItem()->objectID();
    // Read before the deletion, so that the wait below sees a new pass and not the one already
    // counted.
    const int passes = controller->passesRun();
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // Only the event is deleted here. Its alarm record has to go as a consequence, and that
        // deletion is what the controller reacts to.
        s->managedObjectContext()->deleteObject(s->objectWithID(eventID));
        EXPECT_FALSE(s->saveChanges());
    });
    EXPECT_FALSE(pendingIdentifiers().contains(firstAlarm));
    ASSERT_TRUE(waitUntil([&] { return controller->passesRun() > passes; })) << "the deletion starts a pass";
    EXPECT_TRUE(waitUntil([&] { return !second->alarmIdentifier().isEmpty(); }));
    // Still 60 foreign notifications and one alarm, now the second event's.
    EXPECT_EQ(center->scheduledNotifications().size(), 61);
    expectMarksPending();
}

// The main thread waits on the store's queue while passes run there: nothing may wait on main.
TEST_F(AlarmSchedulingTest, MainWaitingOnTheStoreWhilePassesRunNeverDeadlocks)
{
    startController();
    for (int i = 0; i < 12; ++i) {
        eventFiring(kAlarmNow + kHour + i * 60);
        // The main thread blocks here until the save has been merged, and a pass may be running on
        // the store's queue meanwhile. If that pass waited for the main thread, the test would
        // hang and not merely fail.
        ASSERT_FALSE(store()->saveChangesWaitingUntilMergeComplete());
        controller->onCreateLocalNotification(nullptr);
        // Rounds 0, 3, 6 and 9 pause for 250 ms and the others for 20 ms, so the main thread
        // blocks at varying points of the quiet time and of a pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 == 0 ? 250 : 20));
        store()->performBlockAndWait([&](KMCalCalendarStore *background) {
            auto r = background->managedObjectContext()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
            // This record has no item and lies 20 days ahead, so it changes the store without ever
            // becoming a thirteenth marked one.
            r->setTimeToFire(kAlarmNow + 20 * kDay + i);
            background->saveChanges();
        });
    }
    // A last request makes sure that events left over by cancelled passes are looked at again.
    controller->onCreateLocalNotification(nullptr);
    // The number of passes depends on timing, so the test waits for the result: the 12 events
    // marked, and the background records not.
    ASSERT_TRUE(waitUntil([&] {
        int marked = 0;
        for (KMAlarmNotification *r : records())
            marked += r->alarmIdentifier().isEmpty() ? 0 : 1;
        return marked == 12;
    }));
    expectMarksPending();
}

} // namespace

} // namespace alarm_scheduling_test
