/*
 * Checks when CronTabController runs its periodic, one-time and start-up blocks, using a test
 * clock and last-run dates kept in the shared defaults. A typical test stores a date, registers
 * jobs, moves the clock and then lets a pass run, either by calling performOperations() or through
 * the event loop. Blocks append their names to one list, so a single comparison covers both what
 * ran and in which order. A controller not created as active holds its start-up work until
 * release() posts the start-up notification.
 */
#include "peers/FakeLogin1.h"
#include "peers/FakeMainApp.h"
#include "platform/systemevents/SleepWake.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "app/CronTabController.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>

namespace cron_tab_controller_test {

namespace {

constexpr double kNow = 800000000.0;   // a fixed instant in 2026
constexpr double kHour = 3600.0;

// Due times are compared for exact equality with kNow plus an offset, so the tests rely on the
// clock moving only through set() and advance().
class CronTabTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::resetForTesting();
        // Fetched after the reset, so the pointer does not date from before it.
        defaults = KMDefaultKeys::sharedGroupDefaults();
    }
    void TearDown() override
    {
        KMDefaultKeys::resetForTesting();
        ContainerTest::TearDown();
    }
    // Runs the event loop for real milliseconds, independent of the test clock. It gives a job
    // that must not run the chance to do so before the test checks that it did not.
    static void spin(int ms = 60)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The short delay is set first, so that it is in place when the notification arrives. A failed
    // ASSERT here returns from this helper only; the calling test goes on.
    void release(CronTabController &cron)
    {
        cron.setStartupDelay(0.01);
        km::NotificationCenter::defaultCenter().post(CronTabController::kStartupNotification);
        ASSERT_TRUE(km::test::waitUntil([&] { return cron.startupHasBeenRun(); }));
    }
    // Captures the pointer and not the text, so the name must outlive the block, as a string
    // literal does.
    std::function<void()> rec(const char *name) { return [this, name] { ran << QString::fromLatin1(name); }; }

    km::test::TestClock clock{kNow};
    KMSharedUserDefaultsController *defaults = nullptr;
    QStringList ran;
};

TEST_F(CronTabTest, DueDateFollowsTheStoredLastRun)
{
    struct Case {
        const char *what;
        QVariant stored;
        double interval;
        QString key;
        double expectedDelay;
    };
    // The due time is the last run plus the interval, but not before now. Stored 3 h back with a 4
    // h interval gives kNow + 1 h; 5 h back would give kNow - 1 h and becomes kNow. Without a key
    // there is no last run to look up, so the job waits one full interval.
    const Case cases[] = {
        {"last run 3 h back", QVariant::fromValue(km::Date(kNow - 3 * kHour)), 4 * kHour, "K", 1 * kHour},
        // Overdue or never run: due at once.
        {"last run 5 h back", QVariant::fromValue(km::Date(kNow - 5 * kHour)), 4 * kHour, "K", 0},
        {"last run exactly one interval back", QVariant::fromValue(km::Date(kNow - 4 * kHour)), 4 * kHour, "K", 0},
        {"a number is no date", QVariant(kNow - 3 * kHour), 4 * kHour, "K", 0},
        {"a text is no date", QVariant(QStringLiteral("yesterday")), 4 * kHour, "K", 0},
        {"nothing stored", QVariant(), 4 * kHour, "K", 0},
        {"no key", QVariant(), 1205, QString(), 1205},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share the key K, so each one writes its own value before its controller reads
        // it.
        defaults->setObjectForKey(c.stored, QStringLiteral("K"));
        CronTabController cron(defaults);
        cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey([] {}, nullptr, c.interval, 1, c.key);
        ASSERT_EQ(cron.operations().size(), 1);
        EXPECT_EQ(cron.operations().first()->performAfter().seconds(), kNow + c.expectedDelay);
    }
}

// A weekly job of a program that is restarted every few days: it runs once at the first start and
// at each start when overdue, and otherwise a week after its last run.
TEST_F(CronTabTest, AWeeklyJobRunsWhenOverdueAcrossRestartsThenWeekly)
{
    constexpr double kDay = 24 * kHour, kWeek = 7 * kDay;
    int runs = 0;
    const auto start = [&](double atDay) {
        clock.set(kNow + atDay * kDay);
        // A new controller on the same defaults stands for a restart: only the stored date carries
        // over.
        auto cron = std::make_unique<CronTabController>(defaults);
        cron->addPeriodicBlockStartupBlockTimeIntervalPriorityKey([&runs] { ++runs; }, nullptr, kWeek, 1,
                                                                  QStringLiteral("KMWeeklyJob"));
        const int before = runs;
        spin();
        EXPECT_EQ(runs, before) << "a due job waits for the start-up release";
        release(*cron);
        return cron;
    };
    // Day 0 runs because nothing is stored, which makes day 7 the next due day, so 3 and 6.9 stay
    // quiet. Day 8 is overdue and moves the due day to 15, so 10 and 14.9 stay quiet; day 30 runs
    // and 31 does not.
    struct Step {
        double day;
        int runs;
    } steps[] = {{0, 1}, {3, 0}, {6.9, 0}, {8, 1}, {10, 0}, {14.9, 0}, {30, 1}, {31, 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "day " << s.day);
        const int before = runs;
        auto cron = start(s.day);
        EXPECT_EQ(runs - before, s.runs);
        // Due a week after the last run.
        ASSERT_TRUE(cron->timerFireDate());
        const double last = defaults->objectForKey(QStringLiteral("KMWeeklyJob")).value<km::Date>().seconds();
        EXPECT_EQ(cron->timerFireDate()->seconds(), last + kWeek);
    }
    // The start on day 31 ran nothing and so must not have touched the date.
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("KMWeeklyJob")).value<km::Date>().seconds(), kNow + 30 * kDay);
}

TEST_F(CronTabTest, DueJobsRunInOnePassInListOrderAndKeyedOnesComeBack)
{
    // With kNow as the last run the jobs are due one interval later; without a date they would be
    // due at once.
    for (const char *key : {"B", "Z", "A", "L"})
        defaults->setObjectForKey(QVariant::fromValue(km::Date(kNow)), QString::fromLatin1(key));
    CronTabController cron(defaults);
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("b2"), nullptr, 60, 2, QStringLiteral("B"));
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("a1"), nullptr, 60, 1, QStringLiteral("Z"));
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("a2"), nullptr, 60, 2, QStringLiteral("A"));
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("keyless"), nullptr, 60, 1, QString());
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("later"), nullptr, 600, 1, QStringLiteral("L"));
    ASSERT_TRUE(cron.timerFireDate());
    EXPECT_EQ(cron.timerFireDate()->seconds(), kNow + 60);

    clock.advance(61);
    cron.performOperations();
    // Priority comes before registration order: a1 and keyless (1) precede a2 and b2 (2). Within
    // priority 2 the key decides, A before B, although B was registered first.
    EXPECT_EQ(ran, (QStringList{"a1", "keyless", "a2", "b2"}));
    // The run is stored as a date; the keyed jobs are due one interval after it; the keyless one is gone.
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("A")), QVariant::fromValue(km::Date(kNow + 61)));
    QStringList keys;
    for (const auto &op : cron.operations())
        keys << op->key();
    // L has priority 1 but comes last, since it is due at kNow + 600 and the others at 61 + 60 =
    // 121.
    EXPECT_EQ(keys, (QStringList{"Z", "A", "B", "L"}));
    EXPECT_EQ(cron.operations().first()->performAfter().seconds(), kNow + 121);

    cron.removeAllBlocks();
    EXPECT_FALSE(cron.timerFireDate());
}

TEST_F(CronTabTest, RegisteringAKeyAgainReplacesTheJobAndHandlesItsStartupBlockAgain)
{
    CronTabController cron(defaults);
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("first"), rec("start1"), 60, 1, QStringLiteral("K"));
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("second"), rec("start2"), 60, 1, QStringLiteral("K"));
    EXPECT_EQ(cron.operations().size(), 1);
    // Replacing the job does not drop the start-up block of the first registration; both wait for
    // the release.
    EXPECT_EQ(cron.startupBlockCount(), 2);
    clock.advance(61);
    // A direct call runs due jobs even before the release. It also moves the next run to kNow +
    // 121, so the release below adds only the start-up blocks to the list.
    cron.performOperations();
    EXPECT_EQ(ran, QStringList{"second"});

    ran.clear();
    release(cron);
    EXPECT_EQ(ran, (QStringList{"start1", "start2"}));
    ran.clear();
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("third"), rec("start3"), 60, 1, QStringLiteral("K"));
    EXPECT_EQ(ran, QStringList{"start3"});   // after the release: at once
    EXPECT_EQ(cron.operations().size(), 1);
}

TEST_F(CronTabTest, OneTimeBlocksWaitForTheReleaseThenRunAfterTheirDelay)
{
    CronTabController cron(defaults);
    cron.addOneTimeBlockPriorityDelayInterval(rec("held"), 1, 3);
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey([] {}, rec("startup"), 60, 1, QStringLiteral("K"));
    // The one entry is the keyed job; a one-time block held back is not in the list yet.
    EXPECT_TRUE(cron.operations().size() == 1 && ran.isEmpty());
    release(cron);
    // The clock has not moved, so the held block ran at the release without its 3 seconds passing,
    // in registration order with the start-up block.
    EXPECT_EQ(ran, (QStringList{"held", "startup"}));

    ran.clear();
    cron.addOneTimeBlockPriorityDelayInterval(rec("timed"), 1, 2);
    EXPECT_TRUE(ran.isEmpty());
    clock.advance(3);
    cron.performOperations();
    EXPECT_EQ(ran, QStringList{"timed"});
    EXPECT_EQ(cron.operations().size(), 1);   // only the keyed job is left
}

TEST_F(CronTabTest, RunOnDemandIsIgnoredBeforeTheReleaseAndWithin5Seconds)
{
    CronTabController cron(defaults);
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("job"), nullptr, kHour, 1, QStringLiteral("K"));
    cron.performPeriodicWithKey(QStringLiteral("K"));
    EXPECT_TRUE(ran.isEmpty());
    release(cron);
    // The job had never run, so the release already ran it at kNow. The requests at 0 and 4
    // seconds fall within the 5 seconds and are dropped; the one at 4 + 2 = 6 seconds runs.
    cron.performPeriodicWithKey(QStringLiteral("K"));
    clock.advance(4);
    cron.performPeriodicWithKey(QStringLiteral("K"));
    cron.performPeriodicWithKey(QStringLiteral("unknown"));
    EXPECT_EQ(ran, QStringList{"job"});
    ASSERT_EQ(cron.operations().size(), 1);
    // Ignored requests leave the due time where the first run put it.
    EXPECT_EQ(cron.operations().first()->performAfter().seconds(), kNow + kHour);
    clock.advance(2);
    cron.performPeriodicWithKey(QStringLiteral("K"));
    EXPECT_EQ(ran.size(), 2);
}

TEST_F(CronTabTest, AfterSleepPastTheDueTimeTheJobRunsAtOnce)
{
    defaults->setObjectForKey(QVariant::fromValue(km::Date(kNow)), QStringLiteral("K"));
    // Created as active, so the job needs no release before it can run.
    CronTabController cron(defaults, true);
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("job"), nullptr, 60, 1, QStringLiteral("K"));
    clock.advance(600);   // the timer could not fire while asleep
    cron.rescheduleCurrentOperations();
    EXPECT_TRUE(km::test::waitUntil([&] { return !ran.isEmpty(); }));
    // Ten intervals of 60 seconds have passed, yet only one run may follow; the extra time would
    // reveal a second. The next run counts from the wake time, 600 + 60 = 660.
    spin();
    EXPECT_EQ(ran, QStringList{"job"});
    EXPECT_EQ(cron.operations().first()->performAfter().seconds(), kNow + 660);
}

TEST_F(CronTabTest, AJobDueDuringSleepRunsRightAfterTheWakeNotice)
{
    if (!QDBusConnection::systemBus().isConnected())
        GTEST_SKIP() << "no private system bus";
    km::test::FakeLogin1 login1;
    ASSERT_TRUE(login1.start());
    km::sysevents::SleepWake sleepWake;
    // Waits until the sleep watcher has its lock, so that the sleep signal below does not come
    // before it is set up.
    ASSERT_TRUE(km::test::waitUntil([&] { return sleepWake.holdsDelayLock(); }));
    defaults->setObjectForKey(QVariant::fromValue(km::Date(kNow)), QStringLiteral("K"));
    CronTabController cron(defaults, true);
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("job"), nullptr, 60, 1, QStringLiteral("K"));
    auto &center = km::NotificationCenter::defaultCenter();
    const auto token = center.observe(km::sysevents::SleepWake::kDidWakeNotification, nullptr,
                                      [this](const km::Notification &) { ran << "wake"; });

    login1.emitPrepareForSleep(true);
    ASSERT_TRUE(km::test::waitUntil([&] { return sleepWake.isAsleep(); }));
    clock.advance(600); // asleep past the due time: the scheduler's timer stood still
    // The job is overdue by the clock here, but must not run before the wake signal.
    spin();
    EXPECT_TRUE(ran.isEmpty());
    login1.emitPrepareForSleep(false);
    EXPECT_TRUE(km::test::waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (QStringList{"wake", "job"}));
    EXPECT_EQ(cron.operations().first()->performAfter().seconds(), kNow + 660);
    // The notification center is shared by the process and the observer captures this fixture, so
    // it must not stay behind.
    center.removeObserver(token);
}

TEST_F(CronTabTest, ABlockMayChangeTheListDuringAPass)
{
    CronTabController cron(defaults);
    // Kept in a variable because registration and removal have to be given the same block.
    CronTabController::Block victim = CronTabController::makeBlock(rec("victim"));
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
        [&] {
            ran << "remover";
            // Both jobs are due in this pass and the remover goes first by its priority, so the
            // victim must be dropped although its turn was coming.
            cron.removeOperation(victim);
            cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(rec("new"), nullptr, 30, 1, QStringLiteral("R"));
        },
        nullptr, 60, 1, QStringLiteral("R"));
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey(victim, nullptr, 60, 2, QStringLiteral("V"));
    clock.advance(61);
    cron.performOperations();
    EXPECT_EQ(ran, QStringList{"remover"});
    ASSERT_EQ(cron.operations().size(), 1);   // the block's own registration replaced the successor
    // An interval of 30 shows that the new registration survived and not the 60-second repeat of
    // the running job. The new block must not run in the same pass either.
    EXPECT_EQ(cron.operations().first()->interval(), 30);
}

TEST_F(CronTabTest, AnActiveApplicationRunsStartupBlocksAtRegistration)
{
    CronTabController cron(defaults, true);
    cron.addPeriodicBlockStartupBlockTimeIntervalPriorityKey([] {}, rec("startup"), 60, 1, QStringLiteral("K"));
    // Checked without running the event loop: the start-up block runs inside the registration call
    // itself.
    EXPECT_EQ(ran, QStringList{"startup"});
}

} // namespace

} // namespace cron_tab_controller_test
