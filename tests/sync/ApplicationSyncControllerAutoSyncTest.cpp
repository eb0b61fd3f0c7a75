// The syncs the application sync controller starts by itself, with held scripted operations in
// the factory, a scheduler of the test's own, the test clock and a network monitor the test sets.
#include "ICSSubscriptionTestSupport.h"
#include "SyncOperationTestSupport.h"

#include "app/AlmanderState.h"
#include "link/KMDistributedController.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMSyncAccount.h"
#include "peers/FakeMainApp.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/ipc/WireNames.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCache.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/FakeReachability.h"
#include "support/FakeSyncAccount.h"
#include "support/TestClock.h"
#include "sync/ApplicationSyncController.h"
#include "app/CronTabController.h"
#include "sync/SyncOperationQueue.h"

#include <QDBusConnection>
#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace km::test;
using km::ostore::ObjectID;
using Status = km::sysevents::Reachability::Status;

namespace {

// The operations the factory made: type and account.
using Started = QList<QPair<QString, ObjectID>>;

// Seconds on the scale of TestClock. The clock stands still unless a test moves it, so the ages
// given to prepare() are exact, which the 14 and 15 minute cases rely on.
constexpr double kNow = 800000000.0;
constexpr double kMinute = 60.0;

// An account signed in by an authorisation kept elsewhere: a user name is enough.
class AuthorisedAccount : public FakeSyncAccount {
public:
    bool isAuthenticated() const override { return !username().isEmpty(); }
};

// Fixture whose sync operations stop in their single step until the gate opens. A sync therefore
// stays queued while a test checks what a further occasion does, and the started list shows what
// was asked for without real syncing. The controller is a shared object, so SetUp and TearDown
// both reset it; the scheduler, clock and network it uses are the fixture's own.
class AutoSyncTest : public SyncOperationTest {
protected:
    void registerEntityClasses() override
    {
        // The base goes first, so that the class added below takes the place of the fake it
        // registers for this entity.
        SyncOperationTest::registerEntityClasses();
        km::ostore::EntityClassRegistry::add<AuthorisedAccount>(QStringLiteral("KMSyncAccountToodledo"));
    }
    void SetUp() override
    {
        SyncOperationTest::SetUp();
        defaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        controller = ApplicationSyncController::sharedSyncController();
        ASSERT_TRUE(controller);
        controller->resetForTesting();
        controller->setHeadlessForTesting(true);
        controller->setReachability(&network);
        controller->setupNotifications();
        scheduler = std::make_unique<CronTabController>(defaults(), true);
        controller->setSchedulerForTesting(scheduler.get());
        for (const QString &entity : {kTestEntity, QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("KMSyncAccountCloud")})
            registerHeldOperations(entity);
        // With the default age of 0 the account has just been fully synced, so it is not due until
        // a test prepares it again.
        prepare(account);
    }
    void TearDown() override
    {
        // Lifted first, for a test that left the controller suspended; finishQueue() then opens
        // the gate, without which held operations would not end.
        controller->setSuspended(false);
        finishQueue();
        // Reset while the scheduler still exists, since the controller was given a plain pointer
        // to it.
        controller->resetForTesting();
        controller->setReachability(nullptr);
        scheduler.reset();
        SyncOperationTest::TearDown();
    }
    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

    void registerHeldOperations(const QString &entity)
    {
        // The factory registered here notes the type and account and returns an operation with one
        // step, which waits at the gate. The note is made when the operation is created, so a test
        // sees it although the operation hasn't finished.
        auto script = std::make_shared<Script>();
        auto held = [this](ScriptedOperation &op) {
            std::shared_ptr<Gate> g;
            {
                std::lock_guard lock(m_gateMutex);
                // The pointer is copied under the lock and waited on outside it; waiting with the
                // lock held would keep finishQueue() from opening the gate.
                g = m_gate;
            }
            g->wait();
            op.syncStepDidComplete();
        };
        script->steps[SyncOperation::kFullTwoWay] = {{QStringLiteral("held"), held}};
        script->steps[SyncOperation::kUploadOnly] = {{QStringLiteral("held"), held}};
        auto t = trace;
        SyncOperation::registerOperationClassForAccountEntity(
            entity, [this, script, t](KMSyncAccount *a, std::weak_ptr<SyncOperationDelegate> d, const QString &type) {
                started << qMakePair(type, a->objectID());
                return std::shared_ptr<SyncOperation>(
                    SyncOperation::initWithAccountDelegateOperationType<ScriptedOperation>(a, std::move(d), type, script, t));
            });
    }
    // Opens the held operations, waits for the queue and holds the next ones again.
    void finishQueue()
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_gate->open();
        }
        // The new gate comes after the queue is empty. Put in earlier, it would catch an operation
        // that starts late, and this wait would not end.
        waitForSyncQueue();
        std::lock_guard lock(m_gateMutex);
        m_gate = std::make_shared<Gate>();
    }

    // Enabled, signed in, automatic, last fully synced `ago` seconds before now (none: never).
    void prepare(const ObjectID &id, std::optional<double> ago = 0, const QVariantMap &values = {})
    {
        // Saves in two steps: the settings of a usable account first, then firstTimeSync and the
        // values of the case, which win over the first ones. With the clock at kNow, an age of 840
        // gives a last sync at kNow - 840; no age gives distantPast().
        KMSyncAccount *a = accountOnMain(id);
        ASSERT_TRUE(a);
        a->setValue(u"enabled", true);
        a->setValue(u"automaticSyncEnabled", true);
        a->setUsername(QStringLiteral("me"));
        a->setPassword(QStringLiteral("secret"));
        a->setValue(u"lastSyncUserName", QStringLiteral("me"));
        a->setValue(u"lastFullSyncDate",
                    QVariant::fromValue(ago ? km::Date::now().addingTimeInterval(-*ago) : km::Date::distantPast()));
        ASSERT_FALSE(store()->saveChanges());
        a->setValue(u"firstTimeSync", false);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            a->setValue(it.key(), it.value());
        ASSERT_FALSE(store()->saveChanges());
    }
    // A saved object of the entity with a record of each account (needs sync as given).
    ObjectID makeItem(const QString &entity, const QList<ObjectID> &accounts, int needsSync = 1)
    {
        // Saved once as a bare object and again with its sync records. These saves can reach the
        // controller as changes, so tests call settle() before they count their own edits.
        km::ostore::ManagedObject *item = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), entity);
        EXPECT_TRUE(item) << entity.toStdString();
        if (!item)
            return {};
        item->setValue(u"title", entity);
        EXPECT_FALSE(store()->saveChanges());
        // With needsSync 0 the account has a record of the object but nothing to send.
        for (const ObjectID &a : accounts)
            EXPECT_TRUE(accountOnMain(a)->addSyncInfoForObjectNeedsSync(item, needsSync)) << entity.toStdString();
        EXPECT_FALSE(store()->saveChanges());
        return item->objectID();
    }
    void edit(const ObjectID &id, const QString &title)
    {
        store()->objectWithID(id)->setValue(u"title", title);
        ASSERT_FALSE(store()->saveChanges());
    }
    // The changes the saves above collected are dropped.
    void settle()
    {
        // Queued notices are delivered first; otherwise they would be collected after
        // voidAutoSync() and count as the test's own edits.
        drainMainQueue();
        controller->voidAutoSync();
        started.clear();
    }
    Started uploads() const
    {
        Started out;
        for (const auto &s : started)
            if (s.first == SyncOperation::kUploadOnly)
                out << s;
        return out;
    }
    int queued() const { return km::sync::syncOperationQueue().operationCount(); }
    std::shared_ptr<CronTabOperation> job(const QString &key) const
    {
        for (const auto &op : scheduler->operations())
            if (op->key() == key)
                return op;
        return nullptr;
    }

    // A member, so the time is fixed before SetUp() runs and stays under the test's control until
    // TearDown() is over.
    TestClock clock{kNow};
    FakeReachability network{Status::Disconnected};
    // Start-up already released: blocks run when registered.
    std::unique_ptr<CronTabController> scheduler;
    std::shared_ptr<ApplicationSyncController> controller;
    Started started;
    // Guards the pointer m_gate, which finishQueue() replaces, not the gate itself.
    std::mutex m_gateMutex;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// The limit is inclusive: at 15 minutes the age is 900 s and the account is due, at 14 minutes it
// is 840 s and isn't. An account that was never fully synced is left out by this check, although
// its date lies far in the past.
TEST_F(AutoSyncTest, ThePeriodicCheckFindsAccountsWhoseLastFullSyncIsAnIntervalOld)
{
    struct Case {
        const char *name;
        std::optional<double> ago;
        QVariantMap values;
        bool due;
    };
    const QList<Case> cases{
        {"14 minutes", 14 * kMinute, {}, false},
        {"15 minutes", 15 * kMinute, {}, true},
        {"never fully synced", std::nullopt, {}, false},
        {"automatic sync off", 60 * kMinute, {{QStringLiteral("automaticSyncEnabled"), false}}, false},
        {"disabled", 60 * kMinute, {{QStringLiteral("enabled"), false}}, false},
    };
    // The start-up sync ignores the age: the account was prepared as synced just now and still
    // gets a full sync.
    controller->startupSync();
    ASSERT_EQ(controller->autoSyncMinutes(), 15) << "the stored default interval";
    EXPECT_EQ(started, (Started{{SyncOperation::kFullTwoWay, account}})) << "the start-up sync";
    finishQueue();
    for (const Case &c : cases) {
        prepare(account, c.ago, c.values);
        started.clear();
        EXPECT_EQ(controller->syncPeriodic(), c.due) << c.name;
        drainMainQueue();
        EXPECT_FALSE(controller->isInAutoSyncWait()) << c.name;
        EXPECT_EQ(started, (c.due ? Started{{SyncOperation::kFullTwoWay, account}} : Started{}))
            << c.name;
        // While that sync is queued a further check does nothing.
        EXPECT_FALSE(controller->syncPeriodic()) << c.name;
        // Empties the queue, or the next case would find this sync and start nothing.
        finishQueue();
    }
}

// The accounts are made in the order B, Z, A, so neither creation order nor title alone gives the
// expected Z, A, B.
TEST_F(AutoSyncTest, TheCountDownStartsToodledoAccountsFirstThenByTitle)
{
    const ObjectID b = makeAccount(kTestEntity, QStringLiteral("B"));
    const ObjectID toodledo = makeAccount(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("Z"));
    const ObjectID a = makeAccount(kTestEntity, QStringLiteral("A"));
    for (const ObjectID &id : {b, toodledo, a})
        prepare(id, 30 * kMinute);
    prepare(account, std::nullopt);
    controller->setAutoSyncMinutes(15);
    ASSERT_TRUE(controller->_autoSyncPeriodic());
    EXPECT_TRUE(controller->isInAutoSyncWait());
    EXPECT_TRUE(started.isEmpty()) << "after the count-down of 1 s";
    ASSERT_TRUE(waitUntil([&] { return !controller->isInAutoSyncWait(); }));
    QList<ObjectID> order;
    for (const auto &s : started)
        order << s.second;
    EXPECT_EQ(order, (QList<ObjectID>{toodledo, a, b}));
}

// Checks both halves of start-up: what is registered at once, and what waits for the release. The
// account is 30 minutes old, so the periodic check would find it due had the start-up sync not
// been queued before it; the single entry in the started list shows that order.
TEST_F(AutoSyncTest, StartupRegistersTheWeeklyJobClearsTheErrorFlagAndSyncsBeforeTheFirstCheck)
{
    CronTabController held(defaults(), false);
    controller->setSchedulerForTesting(&held);
    defaults()->setIntegerForKey(3, QStringLiteral("KMNetworkSyncErrorFlag"));
    prepare(account, 30 * kMinute);
    controller->startupSync();
    EXPECT_EQ(defaults()->integerForKey(QStringLiteral("KMNetworkSyncErrorFlag")), 0);
    EXPECT_EQ(controller->autoSyncMinutes(), 15);
    struct Job {
        QString key;
        double interval;
        unsigned priority;
    };
    // A week is 7 * 86400 = 604800 s, and the default interval is 15 * 60 = 900 s.
    for (const Job &j : {Job{ApplicationSyncController::kWeeklySubscribedCalendarSyncKey, 604800.0, 2},
                         Job{ApplicationSyncController::kAutomaticSyncTimeCheckKey, 900.0, 1}}) {
        std::shared_ptr<CronTabOperation> op;
        for (const auto &o : held.operations())
            if (o->key() == j.key)
                op = o;
        ASSERT_TRUE(op) << j.key.toStdString();
        EXPECT_EQ(op->interval(), j.interval);
        EXPECT_EQ(op->priority(), j.priority);
    }
    EXPECT_EQ(held.startupBlockCount(), 2);
    EXPECT_TRUE(started.isEmpty()) << "held until the start-up release";
    held.runStartupBlocks();
    drainMainQueue();
    // The sync of all accounts first; the periodic check then finds it queued.
    EXPECT_EQ(started, (Started{{SyncOperation::kFullTwoWay, account}}));
    EXPECT_FALSE(controller->isInAutoSyncWait());
}

// Each step starts from the state the last one left, so the table covers adding (15), replacing
// (30), removing (1) and adding again (30). Zero leaves no job but syncs once straight away, while
// -1 does neither.
TEST_F(AutoSyncTest, TheIntervalRegistersReplacesOrRemovesThePeriodicJob)
{
    struct Step {
        int minutes;
        double jobInterval; // 0: no job
        bool syncs;
    };
    const QList<Step> steps{{15, 900, false}, {30, 1800, false}, {1, 0, false},
                            {30, 1800, false}, {0, 0, true},      {-1, 0, false}};
    prepare(account, 20 * kMinute);
    for (const Step &s : steps) {
        started.clear();
        controller->setAutoSyncMinutes(s.minutes);
        const auto op = job(ApplicationSyncController::kAutomaticSyncTimeCheckKey);
        EXPECT_EQ(op ? op->interval() : 0, s.jobInterval) << s.minutes;
        if (s.syncs) {
            EXPECT_TRUE(waitUntil([&] { return !started.isEmpty(); })) << s.minutes;
        }
        drainMainQueue();
        EXPECT_EQ(started.size(), s.syncs ? 1 : 0) << s.minutes;
        finishQueue();
    }
    // The same value again registers nothing.
    controller->setAutoSyncMinutes(20);
    const auto first = job(ApplicationSyncController::kAutomaticSyncTimeCheckKey);
    controller->setAutoSyncMinutes(20);
    // Compares the pointers: a job registered anew with the same interval would be another object.
    EXPECT_EQ(job(ApplicationSyncController::kAutomaticSyncTimeCheckKey), first);
}

// Two clocks matter here. The controller waits a real second before it adds the check, while the
// check itself is a job of 2 s on the test clock, so the test waits for the first and advances the
// clock for the second.
TEST_F(AutoSyncTest, EachReachableChangeAddsOneCheckTwoSecondsLater)
{
    auto oneTimeJobs = [&] {
        int n = 0;
        for (const auto &op : scheduler->operations())
            n += op->key().isEmpty() ? 1 : 0;
        return n;
    };
    // Neither of the next two changes may add a check: going online comes without an interval, and
    // disconnecting comes without a network.
    controller->setAutoSyncMinutes(-1);
    network.setStatus(Status::Online);
    // The account synced just now: the job's start-up check finds nothing due.
    controller->setAutoSyncMinutes(15);
    network.setStatus(Status::Disconnected);
    QThread::msleep(1200);
    drainMainQueue();
    EXPECT_EQ(oneTimeJobs(), 0) << "no interval yet, then no network";
    EXPECT_TRUE(started.isEmpty());
    prepare(account, 30 * kMinute);

    for (Status status : {Status::Online, Status::Local}) {
        network.setStatus(status);
        EXPECT_EQ(oneTimeJobs(), 0) << "added a second later";
        ASSERT_TRUE(waitUntil([&] { return oneTimeJobs() == 1; }));
        EXPECT_EQ(job(QString())->interval(), 2.0);
        // 2.5 s is past the 2 s of the job, so performOperations() runs it and drops it.
        clock.advance(2.5);
        scheduler->performOperations();
        EXPECT_EQ(oneTimeJobs(), 0);
        ASSERT_TRUE(waitUntil([&] { return !controller->isInAutoSyncWait(); }));
    }
    // The second check found the first one's sync queued.
    EXPECT_EQ(started, (Started{{SyncOperation::kFullTwoWay, account}}));
}

// Twenty saves touch two tasks: one has records for two accounts, the other only for an account
// with automatic sync off. The first gives one upload for each of its accounts, the second gives
// none.
TEST_F(AutoSyncTest, ABurstOfTaskEditsGivesOneUploadPerAffectedAccount)
{
    const ObjectID other = makeAccount(kTestEntity, QStringLiteral("Other"));
    const ObjectID manual = makeAccount(kTestEntity, QStringLiteral("Manual"));
    prepare(other);
    prepare(manual, 0, {{QStringLiteral("automaticSyncEnabled"), false}});
    const ObjectID task = makeItem(QStringLiteral("KMCalTask"), {account, other});
    const ObjectID alone = makeItem(QStringLiteral("KMCalTask"), {manual});
    settle();
    for (int i = 0; i < 10; ++i) {
        edit(task, QStringLiteral("edit %1").arg(i));
        edit(alone, QStringLiteral("edit %1").arg(i));
    }
    drainMainQueue();
    EXPECT_EQ(controller->autoSyncTimerInterval(), ApplicationSyncController::kAutoSyncDelay);
    // Both tasks are collected; whether an account may upload is decided later, when the timer
    // fires.
    EXPECT_EQ(controller->collectedAutoSyncChanges(), (QSet<ObjectID>{task, alone}));
    EXPECT_TRUE(started.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return started.size() == 2; }));
    // Extra time in which a second upload for the same account would show up.
    QThread::msleep(300);
    drainMainQueue();
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(QSet<ObjectID>({started[0].second, started[1].second}), (QSet<ObjectID>{account, other}));
    EXPECT_EQ(uploads().size(), 2);
    EXPECT_FALSE(controller->autoSyncTimerInterval()) << "idle once the set is empty";
}

// The full sync stays at the gate while the edit is made, so the edit falls in the middle of it.
// After finishQueue() ends that sync, one upload is expected to follow by itself.
TEST_F(AutoSyncTest, AnEditDuringASyncIsSentAfterItEnds)
{
    const ObjectID task = makeItem(QStringLiteral("KMCalTask"), {account});
    settle();
    controller->syncAccountWithOptions(accountOnMain(), ApplicationSyncController::kOptionsFullSync);
    edit(task, QStringLiteral("during the sync"));
    drainMainQueue();
    EXPECT_TRUE(controller->collectedAutoSyncChanges().isEmpty()) << "asked again 4 s later";
    finishQueue();
    ASSERT_TRUE(waitUntil([&] { return !uploads().isEmpty(); }, 60000));
    EXPECT_EQ(uploads(), (Started{{SyncOperation::kUploadOnly, account}}));
}

// Tells two filters apart: the class decides whether a change is collected, while the records and
// the sign-in decide whether an upload follows. The table has cases that pass the first and fail
// the second.
TEST_F(AutoSyncTest, OnlyTheListedClassesWithRecordsToSendOfSignedInAccountsStartAnUpload)
{
    const ObjectID authorised = makeAccount(QStringLiteral("KMSyncAccountToodledo"), QStringLiteral("Authorised"));
    const ObjectID passwordless = makeAccount(kTestEntity, QStringLiteral("Passwordless"));
    for (const ObjectID &id : {authorised, passwordless}) {
        prepare(id);
        // prepare() gave both a password. Without it the Toodledo account is still signed in
        // through its user name; the plain fake is not.
        accountOnMain(id)->setPassword(QString());
        ASSERT_FALSE(store()->saveChanges());
    }
    struct Case {
        const char *name;
        QString entity;
        ObjectID account;
        int needsSync;
        bool collected;
        bool uploads;
    };
    const QList<Case> cases{
        {"project", QStringLiteral("KMProject"), account, 1, true, true},
        {"internal project", QStringLiteral("KMInternalProject"), account, 1, false, false},
        {"records sent", QStringLiteral("KMCalTask"), account, 0, true, false},
        {"authorised without password", QStringLiteral("KMCalTask"), authorised, 1, true, true},
        {"no password", QStringLiteral("KMCalTask"), passwordless, 1, true, false},
    };
    for (const Case &c : cases) {
        const ObjectID item = makeItem(c.entity, {c.account}, c.needsSync);
        // Drops what the creation of the item collected, so the direct call below is the one
        // source of the change.
        settle();
        controller->_handleNotificationOfChangeForAutoSync(item);
        EXPECT_EQ(controller->collectedAutoSyncChanges().contains(item), c.collected) << c.name;
        controller->_autosyncHandler();
        EXPECT_EQ(uploads(), (c.uploads ? Started{{SyncOperation::kUploadOnly, c.account}} : Started{}))
            << c.name;
        // Emptied also when no upload followed, so such a change isn't tried again.
        EXPECT_TRUE(controller->collectedAutoSyncChanges().isEmpty()) << c.name;
        finishQueue();
    }
}

// While an ID is pushed, a change of its object is remembered rather than collected, and the pop
// that ends the hold collects it.
TEST_F(AutoSyncTest, AHeldObjectsChangeIsSentWhenItsHoldEnds)
{
    const ObjectID task = makeItem(QStringLiteral("KMCalTask"), {account});
    settle();
    controller->pushIgnoreObjectIDForAutosync(task);
    // An empty ID is pushed as well and must not disturb the hold on the task.
    controller->pushIgnoreObjectIDForAutosync(ObjectID());
    edit(task, QStringLiteral("held"));
    drainMainQueue();
    EXPECT_TRUE(controller->collectedAutoSyncChanges().isEmpty());
    controller->_autosyncHandler();
    EXPECT_TRUE(started.isEmpty());
    controller->popIgnoreObjectIDForAutosync(task);
    EXPECT_EQ(controller->collectedAutoSyncChanges(), QSet<ObjectID>{task});
    controller->_autosyncHandler();
    EXPECT_EQ(uploads(), (Started{{SyncOperation::kUploadOnly, account}}));
    // Popped again, nothing more is handed on.
    controller->popIgnoreObjectIDForAutosync(task);
    EXPECT_TRUE(controller->collectedAutoSyncChanges().isEmpty());
}

// Five posts, one of them from another thread, must end in one sync of the cloud account. The
// second half leaves a settings timer and a collected change waiting and checks that cancelling
// removes both.
TEST_F(AutoSyncTest, ASettingsBurstSyncsTheCloudAccountOnceAndCancellingDropsWhatIsPending)
{
    const ObjectID cloud = makeAccount(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Cloud"));
    prepare(cloud);
    auto post = [] { km::NotificationCenter::defaultCenter().post(KMSettingToBeSyncedByCloud, nullptr); };
    for (int i = 0; i < 4; ++i)
        post();
    std::thread(post).join();
    drainMainQueue();
    EXPECT_TRUE(controller->settingsAutoSyncPending());
    ASSERT_TRUE(waitUntil([&] { return !started.isEmpty(); }));
    QThread::msleep(300);
    drainMainQueue();
    // Asked as an upload; the cloud service syncs both ways every time.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].second, cloud);
    finishQueue();

    // Pending settings and change timers, and the collected changes, go with the cancel.
    started.clear();
    // No settle() after this: the change from creating the task is the one that should be pending.
    const ObjectID task = makeItem(QStringLiteral("KMCalTask"), {account});
    post();
    drainMainQueue();
    ASSERT_TRUE(controller->collectedAutoSyncChanges().contains(task));
    controller->cancelAllSyncOperations();
    EXPECT_FALSE(controller->settingsAutoSyncPending());
    EXPECT_FALSE(controller->autoSyncTimerInterval());
    EXPECT_TRUE(controller->collectedAutoSyncChanges().isEmpty());
    // Real time in which a timer that survived the cancel could fire.
    QThread::msleep(2500);
    drainMainQueue();
    EXPECT_TRUE(started.isEmpty());
}

// Both accounts are 30 minutes old and one has an unsent edit, so start-up, the periodic check,
// the edit and a settings change would each have something to do. While suspended they start
// nothing, and nothing waits in the queue either.
TEST_F(AutoSyncTest, WhileSuspendedNoOccasionStartsASync)
{
    const ObjectID cloud = makeAccount(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Cloud"));
    prepare(cloud, 30 * kMinute);
    prepare(account, 30 * kMinute);
    const ObjectID task = makeItem(QStringLiteral("KMCalTask"), {account});
    settle();
    controller->setAutoSyncMinutes(15);
    controller->setSuspended(true);
    CronTabController held(defaults(), false);
    controller->setSchedulerForTesting(&held);
    controller->startupSync();
    held.runStartupBlocks();
    EXPECT_FALSE(controller->syncPeriodic());
    edit(task, QStringLiteral("suspended"));
    drainMainQueue();
    controller->_autosyncHandler();
    // The handler changes to the retry delay and keeps the change, so the edit is looked at again
    // later instead of being lost.
    EXPECT_EQ(controller->autoSyncTimerInterval(), ApplicationSyncController::kAutoSyncRetryDelay);
    EXPECT_TRUE(controller->collectedAutoSyncChanges().contains(task)) << "kept for later";
    km::NotificationCenter::defaultCenter().post(KMSettingToBeSyncedByCloud, nullptr);
    QThread::msleep(2500);
    drainMainQueue();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(queued(), 0);
}

// The weekly refresh over the loopback server, asked for directly and by the stand-in main
// application, which also sets the interval.
class WeeklyRefreshTest : public ICSSubscriptionTest {};

TEST_F(WeeklyRefreshTest, OnlySubscribedCalendarsWithoutAccountsAreFetchedAndTheLinkReachesTheController)
{
    // The second half talks to the link over D-Bus, so the whole test needs a session bus.
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    server = std::make_unique<LoopbackHttpServer>(LoopbackHttpServer::Plain, [](const HttpExchange &) {
        HttpAnswer a = HttpAnswer::text(feed(QStringLiteral("Feed"), {QStringLiteral("Alpha")}));
        a.headers = {{"Content-Type", "text/calendar"}};
        return a;
    });
    auto controller = ApplicationSyncController::sharedSyncController();
    ASSERT_TRUE(controller);
    controller->resetForTesting();
    KMCalCalendarStore *s = store();
    km::ostore::ManagedObject *owner = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMSyncAccountDesktop"));
    ASSERT_TRUE(owner);
    auto calendar = [&](const QString &path, const QString &type, bool owned) {
        km::ostore::ManagedObject *c = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalCalendar"));
        ASSERT_TRUE(c);
        c->setValue(u"title", path);
        c->setValue(u"type", type);
        c->setValue(u"notes", server->url(path).toString());
        if (owned)
            c->addToMany(u"syncAccounts", owner);
    };
    // Only the first meets both conditions; the second belongs to an account and the third is not
    // a subscription.
    calendar(QStringLiteral("/free.ics"), CalCalendarTypeSubscription, false);
    calendar(QStringLiteral("/owned.ics"), CalCalendarTypeSubscription, true);
    calendar(QStringLiteral("/local.ics"), CalCalendarTypeLocal, false);
    ASSERT_FALSE(s->saveChanges());

    auto paths = [&] {
        QList<QByteArray> out;
        for (const auto &r : server->requests())
            out << r.path();
        return out;
    };
    controller->syncSubscribedCalendars();
    waitForSyncQueue();
    EXPECT_EQ(paths(), QList<QByteArray>{"/free.ics"});

    KMDistributedController *link = KMDistributedController::sharedInstance();
    link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
    link->setSyncHandler(controller);
    ASSERT_TRUE(link->setupXPCListener());
    // Runs on each way out, a failed ASSERT included, so the link drops the controller before it
    // shuts down. Declared before main, it is destroyed after it.
    struct Stop {
        KMDistributedController *link;
        ~Stop()
        {
            link->setSyncHandler(nullptr);
            link->shutdown();
        }
    } stop{link};
    FakeMainApp main;
    ASSERT_TRUE(main.start());
    auto call = [&main](const char *member, const QVariantList &args = {}) {
        // The helper being called lives in this same process and needs its main thread to answer.
        // So the call runs on a thread of its own while waitUntil() keeps the main thread handling
        // events; made directly, it would wait for itself.
        auto pending = std::async(std::launch::async, [&main, member, args] {
            return main.callHelper(km::ipc::helperInterface(), QString::fromLatin1(member), args);
        });
        EXPECT_TRUE(waitUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        return pending.get();
    };
    EXPECT_EQ(call(km::ipc::member::SyncSubscribedCalendars).error, QString());
    // A reply without an error may come before the fetch, so the second request is waited for.
    ASSERT_TRUE(waitUntil([&] { return paths().size() == 2; }, 60000));
    waitForSyncQueue();
    EXPECT_EQ(paths(), (QList<QByteArray>{"/free.ics", "/free.ics"}));
    EXPECT_EQ(call(km::ipc::member::UpdateAutoSyncWithMinutes, {45}).error, QString());
    // 45 is set nowhere else in the test, so it must have come over the link.
    ASSERT_TRUE(waitUntil([&] { return controller->autoSyncMinutes() == 45; }));
    controller->resetForTesting();
}

} // namespace
