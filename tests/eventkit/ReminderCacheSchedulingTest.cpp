// Scheduling of reminder cache updates: requests of the main application over the bus (delay,
// suspension, start on the link's thread), folding of changes, the rerun after a running update,
// retries while the database is closed, the reset and its triggers, the built-in reminder
// calendar, and stray mirrors left while reminders are off.
#include "ReminderFixture.h"

#include "eventkit/UpdateEKReminderCache.h"
#include "link/KMDistributedController.h"
#include "model/KMCalCalendar.h"
#include "peers/FakeMainApp.h"
#include "platform/ipc/WireNames.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMFetchRequest.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <future>
#include <thread>
#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace {

using Defaults = KMCalCalendarStoreDefaultCalendars;
using km::test::FakeMainApp;

// Holds the system-calendar queue until released (also when a test stops early).
class QueueBlocker {
public:
    // The queued operation gets its own copy of the shared future. It can therefore still be
    // returning from its wait while this object is being destroyed.
    explicit QueueBlocker(EventKitController &controller) : m_released(m_promise.get_future().share())
    {
        auto released = m_released;
        controller.mainEventKitQueue().addOperation([released] { released.wait(); });
    }
    ~QueueBlocker() { release(); }
    void release()
    {
        // A test may release by hand and the destructor then releases again. The exchange lets
        // only the first call through, because a second set_value on the same promise would throw.
        if (!m_done.exchange(true))
            m_promise.set_value();
    }

private:
    // Declared before the future, which the constructor takes from it; members are initialised in
    // the order of their declaration.
    std::promise<void> m_promise;
    std::shared_future<void> m_released;
    std::atomic<bool> m_done{false};
};

class ReminderCacheSchedulingTest : public ReminderFixture {
protected:
    // Short delays keep the tests quick. To show that no timer is left, they wait twice this long,
    // 0.6 seconds.
    static constexpr double kTimerDelay = 0.3;
    static constexpr double kRetryDelay = 0.2;
    km::test::TestClock clock{km::Date::now().seconds()};

    // Start-up queues work of its own. Draining it here keeps the totals that tests take as their
    // starting point from moving under them.
    void SetUp() override
    {
        ReminderFixture::SetUp();
        startReminders();
        controller->setDelaysForTesting(kTimerDelay, kRetryDelay);
        ASSERT_TRUE(pumpUntil([this] { return controller->setupRefreshNotificationReminder(); }));
        drain();
    }
    // The blocker goes first, or the queue would stay held while the rest is taken down. The
    // controller is then unregistered while the link still exists, and the bus connection that the
    // link uses is closed last.
    void TearDown() override
    {
        blocker.reset();
        if (link) {
            EventKitController::unregister(controller.get());
            link.reset();
            QDBusConnection::disconnectFromBus(m_busName);
        }
        ReminderFixture::TearDown();
    }

    // The in-process link with the controller as its system-calendar handler, and the stand-in
    // main application that calls it.
    void connectMainApplication()
    {
        // Gives each connection of the process its own name, ending in 1, 2 and so on, by which
        // TearDown closes it.
        static int counter = 0;
        m_busName = QStringLiteral("km-reminder-cache-test-%1").arg(++counter);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_busName);
        ASSERT_TRUE(bus.isConnected());
        link = std::make_unique<KMDistributedController>(bus);
        // Set before the listener is up, so that no call can arrive while the link does not yet
        // know the main application's executable.
        link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        ASSERT_TRUE(link->setupXPCListener());
        EventKitController::registerWithStoreAndLink(controller.get(), link.get());
        ASSERT_TRUE(main.start());
    }
    // A failed ASSERT in a helper leaves only the helper, and the test goes on. This holds for the
    // other helpers here as well.
    void call(const char *member, const QVariantList &args = {})
    {
        const auto r = main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(member), args);
        ASSERT_EQ(r.error, QString()) << r.message.toStdString();
    }
    void delayNext()
    {
        call(km::ipc::member::DelayNextEKReminderCacheUpdate);
        // The reply to the call does not mean the flag is set yet, so the main queue is pumped
        // until it is. Without this wait a following change could still be handled as one without
        // delay.
        ASSERT_TRUE(pumpUntil([this] { return controller->delayNextEKReminderUpdate(); }));
    }
    void suspend(bool on)
    {
        call(km::ipc::member::SetSuspendEKCacheUpdates, {on});
        // Unlike the delay, the suspension is expected to be in force as soon as the call has been
        // answered.
        ASSERT_EQ(controller->suspendEKCacheUpdates(), on);
    }
    // Hands the notification straight to the controller on the test's thread, so its effect on the
    // timer can be checked in the next line.
    void change()
    {
        controller->receivedEKReminderUpdateNotification(
            {km::syscal::kEKEventStoreChangedNotification, controller->eventKitReminderStore(), {}});
    }
    // A running total of updates put on the queue, which a later cancellation does not lower.
    // Tests compare it with a value taken beforehand.
    int queued() const { return controller->reminderCacheUpdatesQueued(); }
    // Until the system-calendar queue and the main queue are idle.
    void drain()
    {
        ASSERT_TRUE(pumpUntil([this] { return controller->mainEventKitQueue().operationCount() == 0; }));
        // The last operation may have posted work to the main queue, which an operation count of
        // zero does not show.
        pumpFor(0.1);
    }
    // Past the least time between a queued update and a delayed one, on the test clock: the real
    // one may pass it on a loaded machine between two steps that must fall within it.
    void outlastLastFetch() { clock.advance(EventKitController::kMinimumSecondsSinceLastFetch + 0.2); }
    qint64 count(const KMFetchRequest &request)
    {
        return KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store(), &request);
    }
    qint64 listMirrors() { return count(KMFetchRequest(KMProjectEK::kEntityName)); }
    // The list mirrors as the next operation on the system-calendar queue sees them.
    std::shared_future<qint64> listMirrorsSeenOnTheQueue()
    {
        // Shared, because the operation may run long after this method has returned.
        auto seen = std::make_shared<std::promise<qint64>>();
        KMCalCalendarStore *defaultStore = store();
        controller->performBlockWhenMainEventKitQueueIsClear([seen, defaultStore] {
            // Stays at -1 if the count never happens, so that this is not mistaken for an empty
            // store.
            qint64 n = -1;
            defaultStore->performBlockAndWait([&n](KMCalCalendarStore *s) {
                const KMFetchRequest request(KMProjectEK::kEntityName);
                n = KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(s, &request);
            });
            seen->set_value(n);
        });
        return seen->get_future().share();
    }
    // The reminder lists mirrored and saved.
    void mirrorLists()
    {
        // Asking for the default list is what makes the mirror rows; the save then puts them into
        // the database.
        ASSERT_TRUE(controller->defaultEKProjectUsingStore(store()));
        ASSERT_FALSE(store()->saveChanges());
        ASSERT_GT(listMirrors(), 0);
    }

    std::unique_ptr<KMDistributedController> link;
    FakeMainApp main;
    std::unique_ptr<QueueBlocker> blocker;

private:
    QString m_busName;
};

TEST_F(ReminderCacheSchedulingTest, DelayedRequestsFromTheMainApplicationFoldIntoOneUpdate)
{
    connectMainApplication();
    // Start-up has just queued an update. Without moving the clock on, the delayed request would
    // be dropped, as in the second half of this test.
    outlastLastFetch();
    const int before = queued();

    // The start arrives on the link's thread; its timer runs on the main thread.
    delayNext();
    call(km::ipc::member::StartEKReminderCacheUpdate);
    ASSERT_TRUE(pumpUntil([this] { return controller->reminderUpdateTimerIsPending(); }));
    change();
    // The change falls on a running timer and joins it. Nothing reaches the queue until the timer
    // fires, and then one update stands for both requests.
    EXPECT_EQ(queued(), before);
    ASSERT_TRUE(pumpUntil([&] { return queued() == before + 1; }));
    // The delay holds for one update only and has to be asked for again.
    EXPECT_FALSE(controller->delayNextEKReminderUpdate());
    drain();
    pumpFor(2 * kTimerDelay);
    // A second timer started by the change would have fired within the 0.6 seconds just waited.
    EXPECT_EQ(queued(), before + 1);

    // Within a second of the queued update a delayed request is dropped.
    delayNext();
    change();
    EXPECT_FALSE(controller->reminderUpdateTimerIsPending());
    pumpFor(2 * kTimerDelay);
    EXPECT_EQ(queued(), before + 1);
}

TEST_F(ReminderCacheSchedulingTest, ChangeWhileAnUpdateIsUnderWayGivesExactlyOneMore)
{
    connectMainApplication();
    const int before = queued();
    // With the queue held, the first update cannot finish, so what follows meets an update that is
    // still under way.
    blocker = std::make_unique<QueueBlocker>(*controller);

    // Without the delay requests go straight to the queue, where one update waits at most.
    call(km::ipc::member::StartEKReminderCacheUpdate);
    ASSERT_TRUE(pumpUntil([&] { return queued() == before + 1; }));
    call(km::ipc::member::StartEKReminderCacheUpdate);
    pumpFor(0.2);
    EXPECT_EQ(queued(), before + 1);
    // An update counts as under way from the moment it is queued, not only once it runs.
    EXPECT_TRUE(controller->reminderCacheIsBeingUpdated());

    outlastLastFetch();
    delayNext();
    change();
    change();
    // The clock is past the least time and the delay is on, so these changes would normally start
    // the timer. Because an update is under way they are only remembered for a rerun.
    EXPECT_FALSE(controller->reminderUpdateTimerIsPending());
    blocker->release();
    ASSERT_TRUE(pumpUntil([&] { return queued() == before + 2; }));
    drain();
    pumpFor(2 * kTimerDelay);
    // One start was folded into the waiting update and the two changes into a single rerun, so
    // four requests give two updates.
    EXPECT_EQ(queued(), before + 2);
    EXPECT_FALSE(controller->reminderCacheIsBeingUpdated());
}

TEST_F(ReminderCacheSchedulingTest, NothingIsQueuedWhileSuspended)
{
    connectMainApplication();
    const int before = queued();
    blocker = std::make_unique<QueueBlocker>(*controller);
    // Goes on the held queue at once and accounts for the one update in the totals below.
    // Cancelling it does not take it out of the count.
    controller->updateEKReminderCacheData(QString());
    ASSERT_TRUE(controller->queueContainsPendingEKReminderCacheUpdateOperations());

    // Suspending cancels the waiting update.
    suspend(true);
    EXPECT_FALSE(controller->queueContainsPendingEKReminderCacheUpdateOperations());
    // Both ways in are tried while suspended: a direct start from the main application and a
    // delayed change.
    call(km::ipc::member::StartEKReminderCacheUpdate);
    outlastLastFetch();
    delayNext();
    change();
    pumpFor(2 * kTimerDelay);
    EXPECT_EQ(queued(), before + 1);
    blocker->release();
    drain();
    // The queue is free again but the suspension still holds, so requests made during it must not
    // surface now.
    EXPECT_EQ(queued(), before + 1);

    suspend(false);
    call(km::ipc::member::StartEKReminderCacheUpdate);
    ASSERT_TRUE(pumpUntil([&] { return queued() == before + 2; }));
}

// At quit the queue's work is over before the database closes, and nothing new starts.
TEST_F(ReminderCacheSchedulingTest, QuitLetsTheQueueFinishAndStartsNothingNew)
{
    const int before = queued();
    // Set directly, since this test needs the timer but not the main application.
    controller->setDelayNextEKReminderUpdate(true);
    outlastLastFetch();
    change();
    ASSERT_TRUE(controller->reminderUpdateTimerIsPending());
    std::atomic<bool> ran{false};
    controller->performBlockWhenMainEventKitQueueIsClear([&ran] {
        // Slow enough that the check after the quit call, made without pumping, passes only if
        // that call really waited for the operation.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ran = true;
    });
    controller->finishQueuedWorkBeforeQuit();
    EXPECT_TRUE(ran);
    EXPECT_EQ(controller->mainEventKitQueue().operationCount(), 0);
    EXPECT_FALSE(controller->reminderUpdateTimerIsPending());
    // Asked for after the quit work is done, this must be refused. The wait of 0.6 seconds also
    // outlasts the timer that was pending before.
    controller->updateEKReminderCacheData(QString());
    pumpFor(2 * kTimerDelay);
    EXPECT_EQ(queued(), before);
}

TEST_F(ReminderCacheSchedulingTest, UpdateIsRetriedUntilTheDatabaseReopens)
{
    const int before = queued();
    KMCalCalendarStore::closePersistentStore();
    controller->updateEKReminderCacheData(QString());
    // Covers about three retries at 0.2 seconds each, all of which find the database closed and
    // queue nothing.
    pumpFor(3 * kRetryDelay);
    EXPECT_EQ(queued(), before);
    KMCalCalendarStore::reopenPersistentStore();
    // Any number of updates will do here; the point is that the request made while the database
    // was closed was not lost.
    ASSERT_TRUE(pumpUntil([&] { return queued() > before; }));
}

TEST_F(ReminderCacheSchedulingTest, ResetRemovesTheMirrorsAndRebuildsWhileEnabled)
{
    const struct {
        const char *what;
        bool enabled;
        std::function<void(EventKitController &)> trigger;
        bool resets;
    } cases[] = {
        {"reset, reminders enabled", true, [](EventKitController &c) { c.refreshEventKitReminderStore(); }, true},
        {"reset, reminders not enabled", false, [](EventKitController &c) { c.refreshEventKitReminderStore(); }, true},
        {"database refreshed", true,
         [](EventKitController &) { km::NotificationCenter::defaultCenter().post(DatabaseRefreshedNotification); }, true},
        {"database refreshed for a reload", true,
         [](EventKitController &) {
             km::NotificationCenter::defaultCenter().post(DatabaseRefreshedNotification, nullptr,
                                                          {{KMCalCalendarStore::kReloadAllOfTypeKey, true}});
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have left reminders denied and the mirrors removed. They are made
        // again with access granted, and only then does the case set its own status.
        controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusAuthorized);
        mirrorLists();
        controller->setReminderAuthorizationStatusForTesting(c.enabled ? km::syscal::EKAuthorizationStatusAuthorized
                                                                       : km::syscal::EKAuthorizationStatusDenied);
        const int before = queued();
        blocker = std::make_unique<QueueBlocker>(*controller);
        controller->updateEKReminderCacheData(QString());
        c.trigger(*controller);
        // A waiting update goes with the reset.
        EXPECT_EQ(controller->queueContainsPendingEKReminderCacheUpdateOperations(), !c.resets);
        // True in each of the four cases, for different reasons: in three the reset counts as
        // updating, in the last the queued update is still waiting.
        EXPECT_EQ(controller->reminderCacheIsBeingUpdated(), c.resets || c.enabled);
        // Seen before a rebuild can run.
        const std::shared_future<qint64> seen = listMirrorsSeenOnTheQueue();
        blocker.reset();
        drain();
        EXPECT_FALSE(controller->isResettingCacheReminders());
        // Polled rather than waited for in get(), so that the main queue keeps running meanwhile.
        ASSERT_TRUE(pumpUntil([&] { return seen.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(seen.get() == 0, c.resets);
        // The update queued before the trigger always counts as one, even if cancelled. A reset
        // with reminders enabled adds the rebuild, giving 2; a reset without them, or a reload,
        // leaves it at 1.
        EXPECT_EQ(queued(), before + (c.resets && c.enabled ? 2 : 1));
    }
}

TEST_F(ReminderCacheSchedulingTest, ResetWhileAResetRunsDoesNothing)
{
    blocker = std::make_unique<QueueBlocker>(*controller);
    // The blocker's own operation is in this number, so the test looks at the difference.
    const int waiting = controller->mainEventKitQueue().operationCount();
    controller->refreshEventKitReminderStore();
    controller->refreshEventKitReminderStore();
    EXPECT_EQ(controller->mainEventKitQueue().operationCount(), waiting + 1);
    // The reset is still waiting behind the blocker. The flag is set when the reset is asked for,
    // which is how the second request knows to do nothing.
    EXPECT_TRUE(controller->isResettingCacheReminders());
    blocker.reset();
    drain();
    EXPECT_FALSE(controller->isResettingCacheReminders());
}

TEST_F(ReminderCacheSchedulingTest, BackgroundFetchWaitsForTheUpdateAtMostTheTimeout)
{
    const auto fetchOnAnotherThread = [this](double timeout) {
        std::atomic<bool> done{false};
        std::thread fetch([&] {
            controller->cacheUpdateForBackgroundFetchWithTimeout(timeout);
            done = true;
        });
        // The update waits for a check on the main thread.
        const bool returned = pumpUntil([&] { return done.load(); });
        // Joined even when the wait above gave up, because the thread refers to locals of this
        // function.
        fetch.join();
        return returned;
    };
    outlastLastFetch();
    const int before = queued();
    {
        // In a scope of its own, so the queue is released before the drain below waits for it.
        QueueBlocker held(*controller);
        ASSERT_TRUE(fetchOnAnotherThread(0.2));
        EXPECT_EQ(queued(), before + 1);
        // Running out of time ends the wait, not the update: it stays queued and runs once the
        // queue is free.
        EXPECT_TRUE(controller->queueContainsPendingEKReminderCacheUpdateOperations());
    }
    drain();
    outlastLastFetch();
    ASSERT_TRUE(fetchOnAnotherThread(20));
    EXPECT_EQ(queued(), before + 2);
    // The timeout is generous, and nothing is active or pending on return, so the call came back
    // with the update finished.
    EXPECT_FALSE(controller->queueContainsActiveOrPendingEKReminderCacheUpdateOperations());
}

TEST_F(ReminderCacheSchedulingTest, BuiltInReminderCalendarIsSavedBeforeTheUpdateStarts)
{
    KMFetchRequest builtIn(QStringLiteral("KMInternalCalendar"));
    builtIn.predicate = km::pred::Predicate::parse(u"type == %@", {QStringLiteral("CalCalendarTypeInternalForReminders")});
    // Removes the calendar that start-up made, so the update has to bring about a new one.
    for (const auto &calendar : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &builtIn))
        store()->managedObjectContext()->deleteObject(calendar.get());
    ASSERT_FALSE(store()->saveChanges());
    ASSERT_EQ(count(builtIn), 0);

    // The main queue has not run yet: the update waits for the calendar.
    controller->updateEKReminderCacheData(QString());
    // Shares ownership, so the operation can still be asked for its state after the queue has let
    // go of it.
    std::shared_ptr<km::Operation> update;
    for (const auto &op : controller->mainEventKitQueue().operations())
        if (dynamic_cast<UpdateEKReminderCache *>(op.get()))
            update = op;
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->isReady());
    EXPECT_FALSE(update->isExecuting() || update->isFinished());

    // Pumping lets the main queue make and save the calendar, which in turn makes the update ready
    // to run.
    ASSERT_TRUE(pumpUntil([&] { return update->isFinished(); }));
    // Counted before the lookup in the next line, so that nothing the lookup might do can hide a
    // missing or doubled calendar.
    ASSERT_EQ(count(builtIn), 1);
    KMCalCalendar *calendar = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store());
    ASSERT_TRUE(calendar);
    // A permanent ID shows that the calendar was saved and not just inserted; the check after it
    // shows that no other change was left unsaved.
    EXPECT_FALSE(calendar->objectID().isTemporary());
    EXPECT_FALSE(store()->hasChanges());
}

TEST_F(ReminderCacheSchedulingTest, StrayMirrorsGoAtStartUpWhileRemindersAreOff)
{
    mirrorLists();
    // Destroyed before the switch is changed, so the old controller cannot react and clear the
    // mirrors. The clean-up has to come from the start of the new one.
    controller.reset();
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, EventKitController::kReminderSupportOnKey);
    KMDefaultKeys::sharedGroupDefaults()->setURLForKey(QUrl(Defaults::kRemindersURI), Defaults::kDefaultTaskCalendarKey);

    startController();
    ASSERT_TRUE(pumpUntil([this] { return listMirrors() == 0; }));
    drain();
    EXPECT_FALSE(controller->isResettingCacheReminders());
    // The setting pointed at the reminders, which are off, and start-up empties it rather than
    // choosing another list.
    EXPECT_TRUE(KMDefaultKeys::sharedGroupDefaults()->URLForKey(Defaults::kDefaultTaskCalendarKey).isEmpty());
    // The new controller counts from zero, so this shows that the clean-up is not followed by a
    // rebuild.
    EXPECT_EQ(controller->reminderCacheUpdatesQueued(), 0);
}

} // namespace
} // namespace km::eventkit::test
