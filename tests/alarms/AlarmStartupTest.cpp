/*
 * Drives an AlarmNotificationController through its start-up check, sync wait, reset, snooze and
 * reset notices. A test typically saves items with alarms, starts the controller, then triggers it
 * by a direct call or a posted notice. Results are read back from the store's records, the
 * centre's notifications and the last-check date in the defaults. Work may finish on the store's
 * queue or the main queue, so tests poll with waitUntil or drain both queues before checking.
 * Delayed work depends on the test clock being advanced. The scheduler is handed over as a plain
 * pointer, so the controller must be stopped before the scheduler is destroyed.
 */
#include "AlarmTestSupport.h"

#include "store/ISyncAccountServices.h"
#include "store/KMCalCalendarStore.h"
#include "app/CronTabController.h"

#include <atomic>

namespace alarm_startup_test {

using km::Date;
using km::ostore::ObjectRef;
using namespace km::test;

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

class AlarmStartupTest : public AlarmControllerTest {
protected:
    void TearDown() override
    {
        // Stops the controller while its scheduler still exists; the base TearDown then calls
        // stop() again, so a second stop must do no harm. The pointer is null when the set-up was
        // skipped.
        if (controller)
            controller->stop();
        cron.reset();
        AlarmControllerTest::TearDown();
    }
    // The controller with a scheduler of its own that runs start-up blocks at once.
    void start()
    {
        startController();
        cron = std::make_unique<CronTabController>(defaults(), true);
        // The fixture keeps ownership; the controller gets a plain pointer.
        controller->setScheduler(cron.get());
    }
    // An event 40 days ahead (past the 30 days the alarm's own save covers) with its alarm.
    ObjectRef<KMCalEvent> farEvent()
    {
        // Since the save makes no record this far ahead, a record of this event shows that a full
        // build has run.
        auto e = event(kAlarmNow + 40 * kDay, QStringLiteral("Far"));
        alarmOf(e.get(), 0);
        save();
        return e;
    }
    int recordsOf(const km::ostore::ManagedObject *item)
    {
        int n = 0;
        // Items are compared by address, so the argument must come from the same context that the
        // records are read through.
        for (KMAlarmNotification *r : records())
            n += r->calendarItem() == item ? 1 : 0;
        return n;
    }

    std::unique_ptr<CronTabController> cron;
};

TEST_F(AlarmStartupTest, TheFirstLaunchBuildsTheRecordsALaterOneOnlySchedules)
{
    struct Case {
        const char *name;
        std::optional<double> lastCheck; // nullopt: never checked
        bool builds;
    };
    for (const Case c : {Case{"first launch", std::nullopt, true}, Case{"an hour after the last check", kAlarmNow - kHour, false}}) {
        SCOPED_TRACE(c.name);
        // The first-launch case writes nothing and so needs the key untouched: it has to stay
        // ahead of the case that sets it.
        if (c.lastCheck)
            defaults()->setObjectForKey(QVariant::fromValue(Date(*c.lastCheck)), AlarmNotificationController::kLastPushAlarmCheckKey);
        // Events of the first round stay in the store during the second; just their records and
        // notifications are removed at the end of a round.
        auto far = farEvent();
        auto near = event(kAlarmNow + kHour);
        alarmOf(near.get(), 0);
        save();
        start();
        controller->startupCheck();
        controller->startupCheck(); // once per process
        ASSERT_TRUE(waitUntil([&] { return controller->passesRun() >= 1; }));
        if (c.builds)
            EXPECT_TRUE(waitUntil([&] { return recordsOf(far.get()) == 1; }));
        else
            EXPECT_FALSE(waitUntil([&] { return recordsOf(far.get()) == 1; }, 800));
        // One, even on the first launch, when both events have a record: the firing 40 days ahead
        // is not yet handed to the centre.
        EXPECT_TRUE(waitUntil([&] { return center->scheduledNotifications().size() == 1; }));
        EXPECT_TRUE(cron->existsPeriodicWithKey(AlarmNotificationController::kLastPushAlarmCheckKey));
        EXPECT_TRUE(cron->existsPeriodicWithKey(AlarmNotificationController::kEventKitUseKMAlarmsLastCheckKey));
        // The registration is a plain pointer, so it is cleared before the controller it points to
        // is released.
        km::store::IAlarmRecords::setRegistered(nullptr);
        controller->stop();
        controller.reset();
        cron.reset();
        clearRecords();
        // The centre outlives the round; a notification left here would make the next round count
        // two instead of one.
        for (const auto &n : center->scheduledNotifications())
            center->removeScheduledNotification(n);
    }
}

TEST_F(AlarmStartupTest, TheRefreshWaitsForTheRunningSyncToEnd)
{
    syncAccounts.setSynching(true);
    auto far = farEvent();
    clearRecords();
    start();
    controller->refreshRecords();
    // The empty block returns after the work queued before it, so zero records below means the
    // refresh was held back, not that it had yet to run.
    store()->performBlockAndWait([](KMCalCalendarStore *) {});
    EXPECT_EQ(recordsOf(far.get()), 0);
    // An end notice while the next sync already runs keeps it waiting.
    km::NotificationCenter::defaultCenter().post(KMSyncStatusEndedNotification);
    drainMainQueue();
    store()->performBlockAndWait([](KMCalCalendarStore *) {});
    EXPECT_EQ(recordsOf(far.get()), 0);
    // The flag has to drop before the notice is posted, because the notice alone does not release
    // the refresh, as the step above shows.
    syncAccounts.setSynching(false);
    km::NotificationCenter::defaultCenter().post(KMSyncStatusEndedNotification);
    EXPECT_TRUE(waitUntil([&] { return recordsOf(far.get()) == 1; }));
}

TEST_F(AlarmStartupTest, AResetClearsTheCentreAndRebuildsTheRecordsLater)
{
    auto far = farEvent();
    auto near = event(kAlarmNow + kHour);
    auto a = alarmOf(near.get(), 0);
    save();
    // Twenty days old, so the purge in the rebuild has something to remove.
    auto old = record(a.get(), near.get(), kAlarmNow - 20 * kDay);
    auto stray = record(a.get(), near.get(), kAlarmNow + 2 * kHour); // not a firing of the alarm
    save();
    start();
    runPass();
    // The near event's own firing and the stray one; the old record lies in the past and the far
    // event has no record yet.
    ASSERT_EQ(center->scheduledNotifications().size(), 2);
    // Belongs to no record, so its disappearance shows that the reset empties the delivered list
    // as a whole.
    km::unotify::UserNotification shown;
    shown.identifier = QStringLiteral("Alert-shown");
    shown.title = QStringLiteral("Shown");
    center->deliverNotification(shown);
    ASSERT_TRUE(waitUntil([&] { return center->deliveredNotifications().size() == 1; }));

    controller->resetAlarms();
    // Read with no wait in between: the date is wiped within the call itself, while the rebuild
    // waits for the delay.
    EXPECT_EQ(defaults()->objectForKey(AlarmNotificationController::kLastPushAlarmCheckKey).value<Date>(), Date::distantPast());
    // Three seconds later: nothing delivered or pending from before, the records rebuilt and purged.
    clock.advance(AlarmNotificationController::kResetDelay + 1);
    ASSERT_TRUE(waitUntil([&] { return center->deliveredNotifications().isEmpty(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return recordsOf(far.get()) == 1; }, 60000));
    ASSERT_TRUE(waitUntil([&] { return center->scheduledNotifications().size() == 1; }));
    QList<double> nearFirings;
    for (KMAlarmNotification *r : records())
        if (r->calendarItem() == near.get())
            nearFirings << r->timeToFire();
    // The single value proves three things: the old record was purged, the stray at two hours was
    // dropped, and the event's own firing at one hour exists once.
    EXPECT_EQ(nearFirings, QList<double>{kAlarmNow + kHour});
    // The new check date is the advanced clock's time, when the rebuild ran, not the moment of the
    // reset request.
    EXPECT_EQ(defaults()->objectForKey(AlarmNotificationController::kLastPushAlarmCheckKey).value<Date>(),
              Date(kAlarmNow + AlarmNotificationController::kResetDelay + 1));
    expectMarksPending();
}

TEST_F(AlarmStartupTest, AResetWithEveryKindOffRemovesNothing)
{
    auto near = event(kAlarmNow + kHour);
    alarmOf(near.get(), 0);
    save();
    start();
    runPass();
    ASSERT_EQ(center->scheduledNotifications().size(), 1);
    // Switched off after the pass, so that a pending notification and its record exist which a
    // reset could remove.
    for (const QString &key : {AlarmNotificationController::kNotificationsEventsKey,
                               AlarmNotificationController::kNotificationsTasksKey,
                               AlarmNotificationController::kNotificationsNotesKey})
        defaults()->setBoolForKey(false, key);
    controller->resetAlarms();
    EXPECT_FALSE(controller->enabled());
    // Moves past the delay, so a reset that had been queued despite the switches would show itself
    // in the wait below.
    clock.advance(AlarmNotificationController::kResetDelay + 1);
    EXPECT_FALSE(waitUntil([&] { return center->scheduledNotifications().isEmpty(); }, 1000));
    EXPECT_EQ(records().size(), 1);
}

TEST_F(AlarmStartupTest, ASnoozeAddsARecordOfTheSameItemLater)
{
    auto n = note(kAlarmNow + kHour);
    auto a = alarm(0);
    a->setAbsoluteTriggerTime(kAlarmNow + kHour);
    a->setToOne(u"note", n.get());
    save();
    // Fires two hours ahead on purpose: a snooze counts from the clock, so five minutes give
    // kAlarmNow + 300 and not two hours and five minutes.
    auto fired = record(a.get(), n.get(), kAlarmNow + 2 * kHour);
    save();
    start();
    struct Case {
        qint64 minutes;
        std::optional<double> fires;
    };
    for (const Case c : {Case{5, kAlarmNow + 300}, Case{9, kAlarmNow + 540}, Case{0, std::nullopt}}) {
        SCOPED_TRACE(c.minutes);
        // Taken anew in each round because earlier snoozes leave their records behind; zero
        // minutes must leave the count as it is.
        const auto before = records().size();
        controller->snoozeAlarmForMinutes(AlmanderID::AlmanderIDFromObject(fired.get()), c.minutes);
        if (!c.fires) {
            EXPECT_EQ(records().size(), before);
            continue;
        }
        ASSERT_EQ(records().size(), before + 1);
        bool found = false;
        for (KMAlarmNotification *r : records())
            if (r->timeToFire() == *c.fires) {
                found = true;
                EXPECT_EQ(r->toOne(u"note"), n.get());
                EXPECT_EQ(r->toOne(u"parentAlarm"), a.get());
            }
        EXPECT_TRUE(found);
    }
    // The new records are scheduled by the next pass.
    EXPECT_TRUE(waitUntil([&] {
        // Counts just the two snoozed times (5 * 60 = 300 and 9 * 60 = 540 seconds), as other
        // records of the note may be pending too.
        int due = 0;
        for (const auto &p : center->scheduledNotifications())
            due += p.deliveryDate == Date(kAlarmNow + 300) || p.deliveryDate == Date(kAlarmNow + 540) ? 1 : 0;
        return due == 2;
    }));
}

TEST_F(AlarmStartupTest, ADatabaseRefreshResetsUnlessItOnlyReloads)
{
    start();
    // A known date that differs from distantPast, so a reset becomes visible as a change of this
    // key.
    defaults()->setObjectForKey(QVariant::fromValue(Date(kAlarmNow)), AlarmNotificationController::kLastPushAlarmCheckKey);
    km::NotificationCenter::defaultCenter().post(DatabaseRefreshedNotification, store(),
                                                 {{KMCalCalendarStore::kReloadAllOfTypeKey, true}});
    drainMainQueue();
    EXPECT_EQ(defaults()->objectForKey(AlarmNotificationController::kLastPushAlarmCheckKey).value<Date>(), Date(kAlarmNow));
    km::NotificationCenter::defaultCenter().post(DatabaseRefreshedNotification, store());
    drainMainQueue();
    EXPECT_EQ(defaults()->objectForKey(AlarmNotificationController::kLastPushAlarmCheckKey).value<Date>(), Date::distantPast());
    // A calendar's alarm switch asks for the same.
    defaults()->setObjectForKey(QVariant::fromValue(Date(kAlarmNow)), AlarmNotificationController::kLastPushAlarmCheckKey);
    // The date was put back to kAlarmNow first; otherwise the distantPast left by the previous
    // notice would pass the check without a second reset.
    km::NotificationCenter::defaultCenter().post(AlarmNotificationController::kAlarmsNeedResetNotification, nullptr);
    drainMainQueue();
    EXPECT_EQ(defaults()->objectForKey(AlarmNotificationController::kLastPushAlarmCheckKey).value<Date>(), Date::distantPast());
}

} // namespace

} // namespace alarm_startup_test
