// The sync operation and its peers: the stand-in main application, a fake logind on the private
// system bus and a fake notification server on the session bus.
#include "SyncOperationTestSupport.h"

#include "link/KMDistributedController.h"
#include "peers/FakeLogin1.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainThreadWait.h"
#include "platform/ipc/WireNames.h"
#include "platform/systemevents/SleepWake.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "sync/SyncOperationQueue.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <future>

using namespace km::test;
namespace st = km::test::steps;

namespace {

const QString kTestDomain = QStringLiteral("TestDomain");

// An operation takes its steps from the list filed under its own type, so the type given here has
// to match the one passed to make().
Script script(const QString &type, QList<ScriptStep> list)
{
    Script s;
    s.steps.insert(type, std::move(list));
    return s;
}

QStringList members(const QJsonArray &received)
{
    QStringList out;
    for (const QJsonValue &v : received) {
        const QJsonObject o = v.toObject();
        QStringList args;
        for (const QJsonValue &a : o.value(QStringLiteral("args")).toArray())
            args << a.toString();
        // A message without arguments would end in a space, which trimmed() removes:
        // "SyncEndedNotification". One with an argument reads "SyncStartedNotification " followed
        // by the URI, and several arguments are joined by commas.
        out << (o.value(QStringLiteral("member")).toString() + u' ' + args.join(u',')).trimmed();
    }
    return out;
}

TEST_F(SyncOperationTest, TheMainApplicationHearsTheStartAndEndOfActualSyncsAndTheSignInRequest)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    KMDistributedController *link = KMDistributedController::sharedInstance();
    link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
    ASSERT_TRUE(link->setupXPCListener());
    // Shuts the link down however the test ends, including the early return of a failed assertion.
    // Being declared before the fake application, it is destroyed after it.
    struct Stop {
        KMDistributedController *link;
        ~Stop() { link->shutdown(); }
    } stop{link};
    FakeMainApp main;
    ASSERT_TRUE(main.start());
    // The link that answers lives in this same process, so the blocking call is made on another
    // thread while this one stays in waitUntil.
    auto hello = std::async(std::launch::async, [&main] {
        return main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(km::ipc::member::GetVersionInfo));
    });
    ASSERT_TRUE(waitUntil([&] { return hello.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    ASSERT_EQ(hello.get().error, QString());
    // The link has to take the fake application as its connection before any sync starts, or the
    // notices would have nowhere to go.
    ASSERT_TRUE(waitUntil([&] { return link->xpcConnection() == main.uniqueName(); }));
    // Messages from the handshake are left out by position: only what comes after this count is
    // compared.
    const int before = int(main.received().size());

    // This request runs first and must add nothing. If it did, its messages would stand ahead of
    // the start notice in the exact list below.
    run(make(QStringLiteral("Fetch-calendars"), script(QStringLiteral("Fetch-calendars"), {st::complete("list")})));
    auto sync = make(SyncOperation::kFullTwoWay, script(SyncOperation::kFullTwoWay, {st::complete("sync")}));
    run(sync);
    // Start and end are awaited before the login is asked for, which fixes the order of the three
    // messages.
    ASSERT_TRUE(main.waitForReceived(before + 2));
    sync->showLoginForAccount();
    ASSERT_TRUE(main.waitForReceived(before + 3));
    const QString uri = account.uriRepresentation().toString();
    EXPECT_EQ(members(main.received()).mid(before),
              (QStringList{QStringLiteral("SyncStartedNotification ") + uri, QStringLiteral("SyncEndedNotification"),
                           QStringLiteral("OpenSyncAccountLoginWithSyncObjectURI ") + uri}))
        << "the service request sends nothing";
}

class SyncOperationLogindTest : public SyncOperationTest {
protected:
    void SetUp() override
    {
        SyncOperationTest::SetUp();
        // A skip in SetUp keeps the test body from running, so the tests below can count on the
        // fake logind being there.
        if (!login1.start())
            GTEST_SKIP() << "no private system bus";
    }
    // Picks out the idle locks, since others can be held too, such as the delay lock in the sleep
    // test. A released lock stays in the list with closed set, so first() still finds it after the
    // release.
    QList<FakeLogin1::Inhibitor> idleLocks()
    {
        QList<FakeLogin1::Inhibitor> out;
        for (const auto &l : login1.inhibitors())
            if (l.what == QLatin1String("idle"))
                out << l;
        return out;
    }
    FakeLogin1 login1;
};

TEST_F(SyncOperationLogindTest, TheIdleInhibitorIsHeldFromTheStartUntilASecondAfterTheEnd)
{
    // Selects the class's own delay for this test, because the checks below depend on the time
    // between the end and the release.
    SyncOperation::setEndSignalDelayForTesting(SyncOperation::kEndSignalDelay);
    auto g = gate();
    auto op = make(SyncOperation::kFullTwoWay, script(SyncOperation::kFullTwoWay, {st::hold("held", g)}));
    km::sync::syncOperationQueue().addOperation(op);
    // The step is held at the gate, so the inhibitor is examined while the sync is certainly
    // running.
    ASSERT_TRUE(g->waitUntilEntered());
    ASSERT_TRUE(waitUntil([&] { return idleLocks().size() == 1; })) << "no idle inhibitor taken";
    const FakeLogin1::Inhibitor lock = idleLocks().first();
    EXPECT_EQ(lock.who, QStringLiteral("Almander"));
    EXPECT_EQ(lock.why, SyncOperation::kIdleInhibitorReason);
    EXPECT_EQ(lock.mode, QStringLiteral("block"));
    EXPECT_FALSE(lock.closed);

    g->open();
    ASSERT_TRUE(km::MainThreadWait::until([&] { return op->isFinished(); }, 60));
    // Checked as soon as the operation has finished, which is inside the delay: the lock must
    // still be open now and close only later.
    EXPECT_FALSE(idleLocks().first().closed) << "released before the second after the end";
    EXPECT_TRUE(waitUntil([&] { return idleLocks().first().closed; })) << "never released";
}

TEST_F(SyncOperationLogindTest, ARefusedInhibitorStillLetsTheSyncRun)
{
    // With the inhibitor refused the step must still run and end without an error: holding the
    // machine awake is not a condition for syncing.
    login1.setInhibitFails(true);
    auto op = make(SyncOperation::kFullTwoWay, script(SyncOperation::kFullTwoWay, {st::complete("runs")}));
    run(op);
    EXPECT_FALSE(op->syncError());
    EXPECT_EQ(trace->lines(), QStringList{"runs 1 +fresh"});
}

TEST_F(SyncOperationLogindTest, PrepareForSleepCancelsARunningOperation)
{
    km::sysevents::SleepWake sleepWake;
    // The listener has to be in place before the signal is sent, as a D-Bus signal is not repeated
    // for those who subscribe later.
    ASSERT_TRUE(waitUntil([&] { return sleepWake.isListening() && sleepWake.holdsDelayLock(); }));
    // The first step never completes, so only the cancellation can end the operation. The second
    // would leave its own trace line if the operation went on.
    auto op = make(SyncOperation::kFullTwoWay,
                   script(SyncOperation::kFullTwoWay, {st::never("waits"), st::complete("after")}));
    km::sync::syncOperationQueue().addOperation(op);
    // The trace line shows that the step has been entered, so the signal meets a running operation
    // and not a queued one.
    ASSERT_TRUE(km::MainThreadWait::until([&] { return !trace->lines().isEmpty(); }, 60));
    drainMainQueue();
    login1.emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }));
    EXPECT_TRUE(op->syncError().is(km::sync::kSyncErrorDomain, 1)) << op->syncError().toString().toStdString();
    // The delegate must be told of the cancelled sync as well, and once only.
    EXPECT_TRUE(km::test::waitUntil([&] { return delegate->count() == 1; }));
    EXPECT_EQ(trace->lines(), QStringList{"waits 1 +fresh"});
}

class SyncOperationAlertTest : public SyncOperationTest {
protected:
    void SetUp() override
    {
        SyncOperationTest::SetUp();
        if (!server.start())
            GTEST_SKIP() << "no notification server name";
        // The notification center is shared, so alerts delivered in earlier tests are cleared
        // before the tests search it.
        km::unotify::UserNotificationCenter::defaultUserNotificationCenter()->removeAllDeliveredNotifications();
    }
    void TearDown() override
    {
        // The server is stopped before the base fixture is torn down. This also runs when SetUp
        // has skipped the test.
        server.stop();
        SyncOperationTest::TearDown();
    }
    // The summaries of the notifications shown from now on, once the hops have run.
    QStringList shownAfter(int before, int expected)
    {
        // The result of the wait is not checked here: a missing notification shows as a list that
        // is too short, a surplus one as a list that is too long.
        waitUntil([&] { return server.notifies().size() >= before + expected; }, expected ? 15000 : 500);
        QStringList out;
        const auto all = server.notifies();
        for (qsizetype i = before; i < all.size(); ++i)
            out << all[i].summary;
        return out;
    }
    FakeNotificationServer server;
};

TEST_F(SyncOperationAlertTest, OnlyAGoogle401AskedAsAnAlertIsShownAndNotStored)
{
    int before = int(server.notifies().size());
    run(make(SyncOperation::kFullTwoWay,
             script(SyncOperation::kFullTwoWay, {st::report("report", km::google::kGoogleJSONRPCErrorDomain, 401, false,
                                                            SyncOperation::PresentationAlert, QStringLiteral("Sign in again"),
                                                            QStringLiteral("Google"))})));
    EXPECT_EQ(shownAfter(before, 1), QStringList{QStringLiteral("Google")});
    EXPECT_EQ(server.notifies().last().body, QStringLiteral("Sign in again"));
    EXPECT_TRUE(waitUntil([] {
        // The prefix is cut off and the rest parsed. QUuid gives a null value for text that is no
        // UUID, so a non-null one proves the form of the identifier.
        for (const auto &n : km::unotify::UserNotificationCenter::defaultUserNotificationCenter()->deliveredNotifications())
            if (n.identifier.startsWith(SyncOperation::kAlertIdentifierPrefix) && n.title == QStringLiteral("Google"))
                return QUuid::fromString(n.identifier.mid(SyncOperation::kAlertIdentifierPrefix.size())).isNull() == false;
        return false;
    })) << "identified as Alert-<UUID>";
    EXPECT_TRUE(userMessages().isEmpty());

    before = int(server.notifies().size());
    // The same domain and presentation as before with 403 for 401: the code alone decides that
    // this report is stored as a message and not shown.
    run(make(SyncOperation::kFullTwoWay,
             script(SyncOperation::kFullTwoWay, {st::report("report", km::google::kGoogleJSONRPCErrorDomain, 403, false,
                                                            SyncOperation::PresentationAlert)})));
    EXPECT_EQ(shownAfter(before, 0), QStringList());
    EXPECT_EQ(userMessages().size(), 1) << "any other report becomes a user message";
}

TEST_F(SyncOperationAlertTest, TenReportsOfOneErrorRaiseOneCollectedAlertAndNineNone)
{
    // Each count gets an operation and a baseline of its own. Nine reports must give an empty list
    // and ten a single summary, so the threshold is the tenth.
    for (int times : {9, 10}) {
        SCOPED_TRACE(times);
        const int before = int(server.notifies().size());
        run(make(SyncOperation::kFullTwoWay, script(SyncOperation::kFullTwoWay, {{"reports", [times](ScriptedOperation &op) {
                                                          // The reports share one domain and code, and all are
                                                          // made within one step before it completes, so they
                                                          // count as repeats of one error in one sync.
                                                          for (int i = 0; i < times; ++i)
                                                              op.logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
                                                                  QStringLiteral("again"), QStringLiteral("t"), kTestDomain,
                                                                  42, false, nullptr);
                                                          op.syncStepDidComplete();
                                                      }}})));
        // The collected alert has its own localized title, not the title "t" passed with the
        // reports.
        EXPECT_EQ(shownAfter(before, times == 10 ? 1 : 0),
                  times == 10 ? QStringList{KMLocalizedString(QStringLiteral("Sync Alerts"))} : QStringList());
    }
}

} // namespace
