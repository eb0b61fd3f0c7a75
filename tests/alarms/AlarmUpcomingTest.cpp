#include "AlarmTestSupport.h"

#include "foundation/dates/NSDateExtensions.h"
#include "link/KMDistributedController.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/ipc/WireNames.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/SqliteConnection.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "support/TimeZonePin.h"

#include <QDBusConnection>
#include <sqlite3.h>

namespace alarm_upcoming_test {

using km::Date;
using km::ostore::ObjectRef;
using namespace km::test;

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

class AlarmUpcomingTest : public AlarmControllerTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        AlarmControllerTest::SetUp();
        if (IsSkipped())
            return;
        pin = std::make_unique<TimeZonePin>(QString::fromLatin1(GetParam()));
    }
    void TearDown() override
    {
        AlarmControllerTest::TearDown();
        pin.reset();
    }
    // Kill, purge and recreate, then wait until the store's queue ran it and main merged it.
    void refresh(bool kill, bool purge, bool recreate)
    {
        controller->killAllFuturePurgeOldAlarmAlarmNotificationsAndRecreateUpcoming(kill, purge, recreate);
        store()->performBlockAndWait([](KMCalCalendarStore *) {});
        drainMainQueue();
    }
    // The firing times of the records of an item.
    QList<double> firings(const km::ostore::ManagedObject *item)
    {
        QList<double> times;
        for (KMAlarmNotification *r : records()) {
            const km::ostore::ManagedObject *owner = r->calendarItem();
            const km::ostore::ManagedObject *root = owner ? owner->toOne(u"rootItem") : nullptr;
            if (owner == item || (root == item && owner->isKindOfEntity(u"KMCalEventOccurrence")))
                times << r->timeToFire();
        }
        std::sort(times.begin(), times.end());
        return times;
    }
    double dayStart(int days) const { return km::beginningOfDay(Date(kAlarmNow).addingTimeInterval(days * kDay)).seconds(); }

    std::unique_ptr<TimeZonePin> pin;
};

TEST_P(AlarmUpcomingTest, RecordsCoverTheFiringsOfTheWindowOnce)
{
    // In the window's last day, just before its end, and on the day after.
    auto lastDay = event(dayStart(56) + 22 * kHour, QStringLiteral("Last day"));
    alarmOf(lastDay.get(), 0);
    auto dayAfter = event(dayStart(57) + 30 * 60, QStringLiteral("Day after"));
    alarmOf(dayAfter.get(), 0);
    auto nowAlarm = event(kAlarmNow + kHour, QStringLiteral("Now"));
    alarmOf(nowAlarm.get(), kHour);
    auto minute = event(kAlarmNow + kHour, QStringLiteral("In a minute"));
    alarmOf(minute.get(), kHour - 60);
    // A weekly series from last week with one deleted occurrence.
    auto weekly = event(dayStart(-7) + 9 * kHour, QStringLiteral("Weekly"));
    auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    rule->setRecurrenceType(1);
    rule->setInterval(1);
    weekly->setRecurrenceRuleFixRule(rule.get(), false);
    alarmOf(weekly.get(), 600);
    // A task, a system reminder, notes pinned as a task and not.
    auto t = task(kAlarmNow + 40 * kDay);
    alarmOf(t.get(), kHour);
    auto reminder = task(kAlarmNow + 40 * kDay, QStringLiteral("Reminder"));
    reminder->setValue(u"externalTypeInteger", 1);
    alarmOf(reminder.get(), kHour);
    auto pinned = note(kAlarmNow + 41 * kDay);
    alarmOf(pinned.get(), 0);
    auto plain = note(kAlarmNow + 41 * kDay, false, QStringLiteral("Plain"));
    alarmOf(plain.get(), 0);
    save();
    auto *deleted = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), weekly.get(), Date(dayStart(14) + 9 * kHour));
    ASSERT_NE(deleted, nullptr);
    deleted->setValue(u"isDeletedException", true);
    save();
    clearRecords();

    startController();
    refresh(false, false, true);

    EXPECT_EQ(firings(lastDay.get()), QList<double>{dayStart(56) + 22 * kHour});
    EXPECT_TRUE(firings(dayAfter.get()).isEmpty());
    EXPECT_TRUE(firings(nowAlarm.get()).isEmpty());
    EXPECT_EQ(firings(minute.get()), QList<double>{kAlarmNow + 60});
    // Mondays 9:00 minus ten minutes from today on, without the deleted one (day 14).
    QList<double> weeklyFirings;
    for (int day = 7; day <= 56; day += 7)
        if (day != 14)
            weeklyFirings << dayStart(day) + 9 * kHour - 600;
    EXPECT_EQ(firings(weekly.get()), weeklyFirings);
    EXPECT_TRUE(firings(deleted).isEmpty());
    EXPECT_EQ(firings(t.get()), QList<double>{kAlarmNow + 40 * kDay - kHour});
    EXPECT_EQ(firings(reminder.get()).size(), 1); // "KMEventKitUseKMAlarms" is on by default
    EXPECT_EQ(firings(pinned.get()), QList<double>{kAlarmNow + 41 * kDay});
    EXPECT_TRUE(firings(plain.get()).isEmpty());
    EXPECT_EQ(defaults()->objectForKey(AlarmNotificationController::kLastPushAlarmCheckKey).value<Date>(), Date(kAlarmNow));

    // Once the series' rows are cached, their records come back from the rows.
    for (KMAlarmNotification *r : records())
        if (r->calendarItem() && r->calendarItem()->isKindOfEntity(u"KMCalEventOccurrence"))
            ctx()->deleteObject(r);
    save();
    ASSERT_TRUE(firings(weekly.get()).isEmpty());
    refresh(false, false, true);
    EXPECT_EQ(firings(weekly.get()), weeklyFirings);

    // A second run adds nothing.
    const auto count = records().size();
    refresh(false, false, true);
    EXPECT_EQ(records().size(), count);
}

// The alarms and records of the window's items are read for all of them at once: each item gets one
// record for each of its alarms, also for an alarm that two events at the same time share while one
// of them has its record already, and for the alarm of an item whose other alarm has its record.
TEST_P(AlarmUpcomingTest, EachAlarmOfEachItemGetsOneRecord)
{
    const double start = kAlarmNow + 3 * kDay;
    auto first = event(start, QStringLiteral("First"));
    auto second = event(start, QStringLiteral("Second"));
    auto third = event(start + kDay, QStringLiteral("Third"));
    auto shared = alarmOf(first.get(), 600);
    second->setToMany(u"alarms", {ObjectRef<>(shared.get())});
    alarmOf(first.get(), kHour);
    alarmOf(second.get(), 2 * kHour);
    alarmOf(third.get(), 0);
    alarmOf(third.get(), 300);
    auto t = task(kAlarmNow + 5 * kDay);
    auto taskFirst = alarmOf(t.get(), 0);
    alarmOf(t.get(), kHour);
    save();
    clearRecords();
    record(shared.get(), first.get(), start - 600);
    record(taskFirst.get(), t.get(), kAlarmNow + 5 * kDay);
    save();

    startController();
    refresh(false, false, true);

    const struct {
        const char *title;
        km::ostore::ManagedObject *item;
        QList<double> fires;
    } expected[] = {
        {"first", first.get(), {start - kHour, start - 600}},
        {"second", second.get(), {start - 2 * kHour, start - 600}},
        {"third", third.get(), {start + kDay - 300, start + kDay}},
        {"task", t.get(), {kAlarmNow + 5 * kDay - kHour, kAlarmNow + 5 * kDay}},
    };
    for (const bool again : {false, true}) {
        for (const auto &e : expected)
            EXPECT_EQ(firings(e.item), e.fires) << e.title << (again ? " after a second run" : "");
        EXPECT_EQ(records().size(), 8);
        refresh(false, false, true);
    }
}

TEST_P(AlarmUpcomingTest, TheSwitchesDecideWhatGetsRecords)
{
    auto reminder = task(kAlarmNow + 40 * kDay, QStringLiteral("Reminder"));
    reminder->setValue(u"externalTypeInteger", 1);
    alarmOf(reminder.get(), 0);
    auto pinned = note(kAlarmNow + 41 * kDay);
    alarmOf(pinned.get(), 0);
    // A record 0.5 s away from the new firing stands for it.
    auto e = event(kAlarmNow + 45 * kDay);
    auto a = alarmOf(e.get(), 0);
    save();
    clearRecords();
    record(a.get(), e.get(), kAlarmNow + 45 * kDay + 0.5);
    save();
    defaults()->setBoolForKey(false, QStringLiteral("KMEventKitUseKMAlarms"));
    defaults()->setBoolForKey(false, AlarmNotificationController::kNotificationsNotesKey);
    startController();
    refresh(false, false, true);
    EXPECT_TRUE(firings(reminder.get()).isEmpty());
    EXPECT_TRUE(firings(pinned.get()).isEmpty());
    EXPECT_EQ(firings(e.get()), QList<double>{kAlarmNow + 45 * kDay + 0.5});
}

TEST_P(AlarmUpcomingTest, KillAndPurgeLeaveOnlyTheRecentPast)
{
    auto e = event(kAlarmNow + 2 * kDay);
    auto a = alarmOf(e.get(), 0);
    save();
    clearRecords();
    record(a.get(), e.get(), kAlarmNow + 3 * kDay);   // future: killed
    record(a.get(), e.get(), kAlarmNow - kDay);       // recent past: kept
    record(a.get(), e.get(), kAlarmNow - 20 * kDay);  // old: purged
    save();
    startController();
    refresh(true, true, false);
    EXPECT_EQ(firings(e.get()), QList<double>{kAlarmNow - kDay});
    // Recreating puts the event's own firing back.
    refresh(true, true, true);
    EXPECT_EQ(firings(e.get()), (QList<double>{kAlarmNow - kDay, kAlarmNow + 2 * kDay}));
}

// An all-day task's alarm fires on its day in the default zone, and its text says so.
TEST_P(AlarmUpcomingTest, AnAllDayTaskFiresOnItsDayInTheDefaultZone)
{
    auto t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    t->setTitle(QStringLiteral("Taxes"));
    t->setDueDateIncludesTime(false);
    t->setEndDate(Date(dayStart(2) + 12 * kHour));
    alarmOf(t.get(), 6 * kHour);
    save();
    clearRecords();
    startController();
    refresh(false, false, true);
    const QList<double> fires = firings(t.get());
    ASSERT_EQ(fires.size(), 1);
    // The due date is the day's last second; six hours before it is 18:00 on that day, here.
    EXPECT_EQ(fires.first(), km::endOfDay(Date(dayStart(2))).seconds() - 6 * kHour);
    ASSERT_TRUE(waitUntil([&] { return center->scheduledNotifications().size() == 1; }));
    const auto n = center->scheduledNotifications().first();
    EXPECT_EQ(n.deliveryTimeZone, QString::fromLatin1(GetParam()));
    EXPECT_EQ(n.effectiveDeliveryDate(QTimeZone(GetParam())), Date(fires.first()));
    EXPECT_EQ(n.informativeText, QStringLiteral("Due Today"));
}

// The stand-in main application's ResetAlarmsWithOptions reaches the controller with its values.
TEST_P(AlarmUpcomingTest, TheMainApplicationsResetRequestReachesTheController)
{
    auto e = event(kAlarmNow + 2 * kDay);
    auto a = alarmOf(e.get(), 0);
    save();
    clearRecords();
    record(a.get(), e.get(), kAlarmNow + 3 * kDay);  // future, not the event's firing
    record(a.get(), e.get(), kAlarmNow - 20 * kDay); // old, kept without purge
    save();
    startController();
    QDBusConnection linkBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-alarm-link"));
    {
        KMDistributedController link(linkBus);
        link.setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        ASSERT_TRUE(link.setupXPCListener());
        link.setAlarmHandler(controller);
        FakeMainApp main;
        ASSERT_TRUE(main.start());
        const auto r = main.callHelper(km::ipc::helperInterface(), QString::fromLatin1(km::ipc::member::ResetAlarmsWithOptions),
                                       {true, false, true});
        ASSERT_EQ(r.error, QString()) << r.message.toStdString();
        ASSERT_TRUE(waitUntil([&] { return firings(e.get()) == QList<double>{kAlarmNow - 20 * kDay, kAlarmNow + 2 * kDay}; }));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("km-alarm-link"));
}

// The window's events are read through a range on their occurrence date, from the window's start
// less the longest end less occurrence date the store keeps: each case is the longest when it is
// saved, so its occurrence lies on the range's edge, and every case is found again at the end.
TEST_P(AlarmUpcomingTest, EventsOnTheEdgesOfTheWindowsRangeGetTheirRecords)
{
    const double now = kAlarmNow;
    const double windowEnd = km::endOfDay(Date(now).addingTimeInterval(AlarmNotificationController::kUpcomingWindow)).seconds();
    constexpr double kNone = -1;
    enum class Kind { Timed, AllDay, Exception, MovedEarlier };
    struct Case {
        const char *title;
        Kind kind;
        double occurrence, end; // as saved first; an edit then moves the last one's occurrence to `moved`
        double fires;           // its one record, or kNone
        double moved = 0;
    };
    const Case cases[] = {
        {"at the window's end", Kind::Timed, windowEnd, windowEnd + kHour, windowEnd},
        {"ends now", Kind::Timed, now - 2 * kHour, now, now + 60},
        {"ended a second ago", Kind::Timed, now - 3 * kHour, now - 1, kNone},
        {"all-day since three days", Kind::AllDay, dayStart(-3), dayStart(0) + 12 * kHour, dayStart(1) + kHour},
        {"exception moved from its occurrence", Kind::Exception, now - 10 * kDay, now, now + 30 * 60},
        {"moved earlier by an edit", Kind::MovedEarlier, now - kHour, now, now + 2 * kHour, now - 20 * kDay},
    };
    const auto keptLongest = [&] {
        sqlite3 *db = ctx()->coordinator()->connection()->handle();
        sqlite3_stmt *s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT longest FROM \"_Span_KMCalEvent_occurrenceDateInternal\"", -1, &s, nullptr),
                  SQLITE_OK);
        const double v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : -1;
        sqlite3_finalize(s);
        return v;
    };
    const auto stored = [](const km::ostore::ManagedObject *e, const char16_t *key) {
        return e->value(key).value<Date>().seconds();
    };
    auto root = event(now - 30 * kDay, QStringLiteral("Series root"));
    save();
    startController();
    QList<ObjectRef<KMCalEvent>> made;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ObjectRef<KMCalEvent> e;
        if (c.kind == Kind::Exception) {
            // Moved later than its occurrence: its alarms still count from the occurrence.
            e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEventException"));
            e->setIsAllDay(false);
            e->setTitle(QString::fromLatin1(c.title));
            e->setToOne(u"rootItem", root.get());
            e->setToOne(u"exceptionRoot", root.get());
            e->setToOne(u"calendar", calendar.get());
            e->setStartTime(c.end - kHour);
            e->setEndTime(c.end);
            e->setValue(u"occurrenceDateInternal", QVariant::fromValue(Date(c.occurrence)));
        } else {
            e = event(c.occurrence, QString::fromLatin1(c.title));
            if (c.kind == Kind::AllDay) {
                e->setIsAllDay(true);
                e->setStartTime(c.occurrence);
            }
            e->setEndTime(c.end);
        }
        const double occurrence = c.kind == Kind::MovedEarlier ? c.moved : c.occurrence;
        alarmOf(e.get(), c.fires == kNone ? occurrence - (now + 60) : occurrence - c.fires);
        save();
        if (c.kind == Kind::MovedEarlier) {
            e->setStartTime(c.moved);
            save();
        }
        EXPECT_EQ(keptLongest(), stored(e.get(), u"endDateInternal") - stored(e.get(), u"occurrenceDateInternal"));
        clearRecords();
        refresh(false, false, true);
        EXPECT_EQ(firings(e.get()), c.fires == kNone ? QList<double>{} : QList<double>{c.fires});
        made << e;
    }
    clearRecords();
    refresh(false, false, true);
    for (qsizetype i = 0; i < made.size(); ++i)
        EXPECT_EQ(firings(made[i].get()), cases[i].fires == kNone ? QList<double>{} : QList<double>{cases[i].fires})
            << cases[i].title;
}

INSTANTIATE_TEST_SUITE_P(Zones, AlarmUpcomingTest, ::testing::Values("Europe/Paris", "Pacific/Apia"),
                         [](const auto &info) { return std::string(info.param).substr(0, std::string(info.param).find('/')); });

} // namespace

} // namespace alarm_upcoming_test
