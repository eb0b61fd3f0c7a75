// Change notices: a burst of writes by other processes folded into one reconciliation and one
// update notice, the states that hold an update back, and retries while the database is closed.
#include "EventKitFixture.h"

#include "store/KMCalCalendarStore.h"

#include <atomic>

namespace km::eventkit::test {
namespace {

// Gives each test a running controller over one folder titled Work and counts its update notices
// in updates. The observer is added after the first reconciliation has been seen, so the start-up
// pass is over before counting begins.
class ChangesTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        EventKitFixture::SetUp();
        work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
        startController();
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
        token = km::NotificationCenter::defaultCenter().observe(
            KMEventKitUpdateNotification, controller.get(), [this](const km::Notification &) { ++updates; });
    }
    void TearDown() override
    {
        // Goes before the base TearDown, which still pumps the main queue and then destroys the
        // controller this observation is tied to.
        km::NotificationCenter::defaultCenter().removeObserver(token);
        EventKitFixture::TearDown();
    }
    // Built by hand so that a test can give the controller a notice directly, without touching a
    // file or waiting for the folder watcher.
    km::Notification storeChanged() const
    {
        return {km::syscal::kEKEventStoreChangedNotification, controller->eventKitStore(), {}};
    }

    QString work;
    std::atomic<int> updates{0};
    km::NotificationCenter::Token token = 0;
};

TEST_F(ChangesTest, BurstOfWritesByOtherProcessesGivesOneUpdate)
{
    ASSERT_TRUE(controller->useTimerForUpdate());
    controller->eventKitStore()->setWatcherTimingForTesting(100, 200, 5 * 60 * 1000);
    const int before = controller->reconciliationCount();
    // The loop writes nine names 0.05 s apart and leaves "Work 9" as the last. The argument "sh"
    // fills $0, so the folder arrives as $1.
    runPeer(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("for i in 1 2 3 4 5 6 7 8 9; do printf 'Work %s' $i > \"$1/displayname\"; sleep 0.05; done"),
             QStringLiteral("sh"), work});
    // khal names a discovered calendar by its displayname.
    khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("Work 9"), QStringLiteral("2026-12-28"),
          QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("Review")});
    ASSERT_TRUE(pumpUntil([this] { return updates.load() >= 1; }));
    // One notice has arrived by now; the extra time lets a second one show up, which the counts
    // below would then catch.
    pumpFor(1.5);
    EXPECT_EQ(updates.load(), 1);
    EXPECT_EQ(controller->reconciliationCount(), before + 1);
    EXPECT_EQ(mirrorTitles(), QStringList{QStringLiteral("Work 9")});
}

TEST_F(ChangesTest, NoticeDuringResetSchedulesNothingAndLaterOnesFold)
{
    const km::Date before = controller->timeOfLastEKEventStoreChange();
    // While a reset runs, a notice is only remembered: the flag is set and the time recorded, but
    // no timer starts.
    controller->setIsResettingCache(true);
    controller->receivedEKUpdateNotification(storeChanged());
    EXPECT_TRUE(controller->updateCacheOnFinishOfCacheUpdateForEvents());
    EXPECT_FALSE(controller->updateTimerIsPending());
    EXPECT_GE(controller->timeOfLastEKEventStoreChange(), before);

    controller->setIsResettingCache(false);
    // Nothing pumps the main queue between these ten calls, so they all fall before the timer's
    // work and end in one reconciliation.
    for (int i = 0; i < 10; ++i)
        controller->receivedEKUpdateNotification(storeChanged());
    EXPECT_TRUE(controller->updateTimerIsPending());
    const int reconciled = controller->reconciliationCount();
    ASSERT_TRUE(pumpUntil([this] { return updates.load() == 1; }));
    EXPECT_EQ(controller->reconciliationCount(), reconciled + 1);
    EXPECT_FALSE(controller->updateTimerIsPending());
    // The update that ran has also cleared the flag left over from the reset.
    EXPECT_FALSE(controller->updateCacheOnFinishOfCacheUpdateForEvents());
}

TEST_F(ChangesTest, UpdateRetriesWhileTheDatabaseIsClosed)
{
    controller->setDelaysForTesting(EventKitController::kUpdateTimerDelay, 0.1);
    const int before = controller->reconciliationCount();
    KMCalCalendarStore::closePersistentStore();
    controller->updateEKCacheData(QString());
    // Five times the 0.1 set above, so there is room for several retries, none of which may
    // reconcile or post.
    pumpFor(0.5);
    EXPECT_EQ(controller->reconciliationCount(), before);
    EXPECT_EQ(updates.load(), 0);
    KMCalCalendarStore::reopenPersistentStore();
    ASSERT_TRUE(pumpUntil([this] { return updates.load() == 1; }));
    EXPECT_EQ(controller->reconciliationCount(), before + 1);
    // Once an update has gone through, no further retry may follow it.
    pumpFor(0.3);
    EXPECT_EQ(controller->reconciliationCount(), before + 1);
}

} // namespace
} // namespace km::eventkit::test
