/*
 * Runs the helper's side of the D-Bus link against fake main applications that are separate
 * programs on the session bus. Incoming calls are checked from the wire to the recording handlers,
 * including the thread they run on and the refusal of callers that are not verified. Outgoing
 * sends are checked from the closure to what the fake received. A connection starts with the first
 * accepted call into the helper, so most tests call connect() first. Handlers run after the reply
 * has gone out, so the tests wait for them before comparing.
 */
#include "LinkFakes.h"
#include "link/KMDistributedController.h"
#include "link/NSBundleAlmanderHelper.h"
#include "peers/FakeMainApp.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ipc/BusCalls.h"
#include "platform/ipc/WireNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <atomic>
#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo by the namespace of the argument's type. These two therefore sit in the
// global namespace, beside the Qt types, and not in the test's own.
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << l.join(QLatin1Char(',')).toStdString(); }

using km::test::FakeMainApp;
using km::test::RecordingHandlers;
using km::test::waitUntil;
using namespace km::ipc;

namespace km_distributed_controller_test {

// The messages that end in a local notification instead of a handler call. The fixture observes
// each name here and records it like a handler call, so one list shows both in order.
const char *const kNotifications[] = {"DatabaseWillCloseNotification", "DatabaseRefreshedNotification",
                                      "WeatherReadyForViewingNotification", "KMSyncStatusStartedNotification",
                                      "KMSyncStatusEndedNotification"};

QString L(const char *s) { return QString::fromLatin1(s); }

// A helper link on a bus connection of its own, with one recording object in the place of all the
// handlers.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt keeps connections by name and hands out the existing one for a name it knows, so
        // every test takes a new number to get a fresh connection.
        static int counter = 0;
        m_connectionName = QStringLiteral("km-link-test-%1").arg(++counter);
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        // Skipping in SetUp() keeps the test body from running. TearDown() still runs, and copes
        // with a link that was never made.
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        link = std::make_unique<KMDistributedController>(bus);
        // The link accepts a caller only if it runs this program, so the path is set before the
        // listener starts.
        link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        link->setVersionInfo(QStringLiteral("5.0 (50420)"));
        ASSERT_TRUE(link->setupXPCListener());
        handlers = std::make_shared<RecordingHandlers>();
        registerHandlers(link.get());
        for (const char *name : kNotifications) {
            // The name is captured by value and points into a static array, so it stays valid for
            // the observer. The user info becomes the one recorded argument, which is why the
            // tables expect an empty QVariantMap for a notification without data.
            m_tokens << km::NotificationCenter::defaultCenter().observe(L(name), nullptr, [this, name](const km::Notification &n) {
                handlers->record(name, {n.userInfo});
            });
        }
    }
    void TearDown() override
    {
        // The observers hold `this`, so they have to go before the fixture does. After them the
        // link is destroyed, and only then the bus connection it uses is closed.
        for (auto t : m_tokens)
            km::NotificationCenter::defaultCenter().removeObserver(t);
        link.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    // The same object takes all seven roles, so calls to different handlers end up in one list and
    // their order can be compared.
    void registerHandlers(KMDistributedController *c)
    {
        c->setPreferencesHandler(handlers);
        c->setStoreHandler(handlers);
        c->setEventKitHandler(handlers);
        c->setAlarmHandler(handlers);
        c->setSyncHandler(handlers);
        c->setEvernoteHandler(handlers);
        c->setApplicationHandler(handlers);
    }
    // A stand-in main application that has called the helper once (so the link holds its connection).
    void connect(FakeMainApp &main)
    {
        ASSERT_TRUE(main.start());
        // Any accepted call makes the link remember the caller. This one is used because it runs
        // no handler and so leaves the record empty.
        const auto r = main.callHelper(basicInterface(), L(member::GetVersionInfo));
        ASSERT_EQ(r.error, QString()) << r.message.toStdString();
        // The connection is held as the caller's unique bus name, not the well-known name, which
        // may pass to another program. Note that an ASSERT in here ends this function only.
        ASSERT_EQ(link->xpcConnection(), main.uniqueName());
    }

    // QDBusConnection has no default constructor, so the member starts out unconnected and SetUp()
    // assigns the real one.
    QDBusConnection bus{QString()};
    std::unique_ptr<KMDistributedController> link;
    std::shared_ptr<RecordingHandlers> handlers;

private:
    QString m_connectionName;
    QList<km::NotificationCenter::Token> m_tokens;
};

// The thread a handler must run on: the application's main thread, or the link's own thread that
// receives bus calls.
enum class On { Main, Xpc };

// One incoming message and what it must cause. The argument types matter as well as the values,
// since they make up the D-Bus signature: 2u goes out as `u` and -15 as `i`.
struct MethodCase {
    bool helper;              // Helper interface, else Basic
    const char *member;
    QVariantList args;
    QStringList expected;     // handler calls, in order
    QVariantList firstArgs;   // arguments of the first handler call
    On on;
};

// The messages that follow the simple pattern of one call leading to fixed handler calls.
// GetVersionInfo, RemoveScheduledNotificationWithAlarmIdentifier and ResetAlarmsWithOptions do not
// fit it and have tests of their own.
QList<MethodCase> everyMethod()
{
    const QVariantMap changes{{QStringLiteral("inserted"), QStringList{QStringLiteral("x-coredata://S1/KMCalEvent/p7")}},
                              {QStringLiteral("bundleID"), QStringLiteral("com.larvickworks.almander")}};
    const QString account = QStringLiteral("x-coredata://S1/KMSyncAccount/p3");
    using namespace km::ipc::member;
    // The handler's arguments are not always those on the wire. DelayNextEKReminderCacheUpdate
    // carries none but its handler gets true, and the account of SyncStartedNotification arrives
    // as "objectURI" in the user info. RefreshHelperPreferences leads to two calls, in this order.
    return {
        {false, ProcessWithChangeDictionary, {changes}, {QStringLiteral("handleCalendarStoreNotification")}, {changes}, On::Main},
        {false, DatabaseWillClose, {}, {QStringLiteral("DatabaseWillCloseNotification")}, {QVariantMap()}, On::Main},
        {false, DatabaseRefreshed, {}, {QStringLiteral("DatabaseRefreshedNotification")}, {QVariantMap()}, On::Main},
        {false, DelayNextEKReminderCacheUpdate, {}, {QStringLiteral("setDelayNextEKReminderUpdate")}, {true}, On::Main},
        {false, SetSuspendEKCacheUpdates, {true}, {QStringLiteral("setSuspendEKCacheUpdates")}, {true}, On::Xpc},
        {false, StartEKReminderCacheUpdate, {}, {QStringLiteral("startEKReminderCacheUpdate")}, {}, On::Xpc},
        {false, RefreshWithKey, {QStringLiteral("KMWeekStartsOn")}, {QStringLiteral("reloadKey")}, {QStringLiteral("KMWeekStartsOn")}, On::Main},
        {false, RefreshWeather, {}, {QStringLiteral("WeatherReadyForViewingNotification")}, {QVariantMap()}, On::Main},
        {false, EKSettingsChanged, {}, {QStringLiteral("ekSettingsChanged")}, {}, On::Xpc},
        {false, EKReminderSettingsChanged, {}, {QStringLiteral("ekReminderSettingsChanged")}, {}, On::Xpc},
        {false, SyncStartedNotification, {account}, {QStringLiteral("KMSyncStatusStartedNotification")},
         {QVariantMap{{QStringLiteral("objectURI"), account}}}, On::Main},
        {false, SyncEndedNotification, {}, {QStringLiteral("KMSyncStatusEndedNotification")}, {QVariantMap()}, On::Main},
        {true, RefreshHelperPreferences, {}, {QStringLiteral("notifyAppChangesForSettingsImport"), QStringLiteral("setupMenuBarItem")}, {}, On::Main},
        {true, ResetAlarms, {}, {QStringLiteral("resetAlarms")}, {}, On::Main},
        {true, ResetEKAlarms, {}, {QStringLiteral("resetEKAlarms")}, {}, On::Xpc},
        {true, SyncAccountWithObjectURI, {account, 2u}, {QStringLiteral("syncAccountWithObjectURI")}, {account, 2u}, On::Main},
        {true, SyncAllAccountsWithBehavior, {1u}, {QStringLiteral("syncAllWithSyncType")}, {1u}, On::Main},
        {true, SyncSubscribedCalendars, {}, {QStringLiteral("syncSubscribedCalendars")}, {}, On::Main},
        {true, UpdateAutoSyncWithMinutes, {-15}, {QStringLiteral("setAutoSyncMinutes")}, {-15}, On::Main},
        {true, IsSynching, {}, {QStringLiteral("isHelperSynching")}, {}, On::Xpc},
        {true, EvernoteAuthenticateStateChange, {}, {QStringLiteral("clearSharedSession")}, {}, On::Xpc},
    };
}

// Every method with well-typed arguments, for callers that must be refused.
QList<QPair<QString, QVariantList>> everyMemberWithArguments()
{
    QList<QPair<QString, QVariantList>> all;
    for (const MethodCase &c : everyMethod())
        all.append({L(c.member), c.args});
    // Adds the three messages that everyMethod() leaves out, which makes 21 + 3 = 24, the number
    // of signatures in the introspection test.
    all.append({L(member::GetVersionInfo), {}});
    all.append({L(member::RemoveScheduledNotificationWithAlarmIdentifier), {QStringLiteral("Alarm-1")}});
    all.append({L(member::ResetAlarmsWithOptions), {true, true, true}});
    return all;
}

// Looks the interface up in the table. Of the three members outside it, GetVersionInfo is on the
// basic interface and the other two are on the helper's.
QString interfaceOf(const QString &member)
{
    for (const MethodCase &c : everyMethod())
        if (L(c.member) == member)
            return c.helper ? helperInterface() : basicInterface();
    return member == L(member::GetVersionInfo) ? basicInterface() : helperInterface();
}

TEST_F(LinkTest, EveryMethodReachesItsHandlerOnItsThread)
{
    FakeMainApp main;
    connect(main);
    QThread *mainThread = QCoreApplication::instance()->thread();
    ASSERT_NE(link->xpcThread(), nullptr);
    // If both threads were the same, the thread check in the loop would prove nothing.
    ASSERT_NE(link->xpcThread(), mainThread);

    for (const MethodCase &c : everyMethod()) {
        SCOPED_TRACE(c.member);
        handlers->clear();
        const auto r = main.callHelper(c.helper ? helperInterface() : basicInterface(), L(c.member), c.args);
        ASSERT_EQ(r.error, QString()) << r.message.toStdString();
        // The reply can arrive before the handler has run, so the test waits for the number of
        // calls and compares the names afterwards. Waiting for "at least" lets a surplus call
        // reach the comparison and fail there.
        ASSERT_TRUE(waitUntil([&] { return handlers->names().size() >= c.expected.size(); })) << handlers->names().join(',').toStdString();
        const QList<km::test::HandlerCall> calls = handlers->calls();
        EXPECT_EQ(handlers->names(), c.expected);
        EXPECT_EQ(calls.first().args, c.firstArgs);
        for (const auto &call : calls)
            EXPECT_EQ(call.thread, c.on == On::Main ? mainThread : link->xpcThread()) << call.name.toStdString();
    }

    // The two replies.
    auto version = main.callHelper(basicInterface(), L(member::GetVersionInfo));
    EXPECT_EQ(version.results, QVariantList{QStringLiteral("5.0 (50420)")});
    // Set explicitly, so that the reply below is known to come from the handler's answer and not
    // from a default of the test.
    handlers->synching = false;
    EXPECT_EQ(main.callHelper(helperInterface(), L(member::IsSynching)).results, QVariantList{false});
    EXPECT_EQ(link->xpcConnection(), main.uniqueName());
}

TEST_F(LinkTest, QueuedNotificationRemovalsApplyAfterTheNextChangeDictionaryInOrder)
{
    FakeMainApp main;
    connect(main);
    // Sent as B before A, so that the order of arrival checked below cannot be mistaken for
    // alphabetical order.
    for (const char *id : {"Alarm-B", "Alarm-A"})
        ASSERT_EQ(main.callHelper(helperInterface(), L(member::RemoveScheduledNotificationWithAlarmIdentifier), {L(id)}).error, QString());
    // A later main-queue message has run, and still nothing was removed.
    ASSERT_EQ(main.callHelper(helperInterface(), L(member::ResetAlarms)).error, QString());
    // Messages for the main thread are handled in turn, so once resetAlarms has run, a removal
    // sent before it would have run as well.
    ASSERT_TRUE(waitUntil([&] { return handlers->names().contains(QStringLiteral("resetAlarms")); }));
    EXPECT_EQ(handlers->names(), QStringList{QStringLiteral("resetAlarms")});

    handlers->clear();
    const QVariantMap changes{{QStringLiteral("deleted"), QStringList{QStringLiteral("x-coredata://S1/KMCalAlarm/p9")}}};
    ASSERT_EQ(main.callHelper(basicInterface(), L(member::ProcessWithChangeDictionary), {changes}).error, QString());
    // Three calls are due: the change dictionary itself and the two removals it releases.
    ASSERT_TRUE(waitUntil([&] { return handlers->calls().size() >= 3; }));
    const auto calls = handlers->calls();
    // The store has to process the change before the alarms are removed, and the removals keep the
    // order in which they were asked for.
    EXPECT_EQ(handlers->names(), (QStringList{QStringLiteral("handleCalendarStoreNotification"), QStringLiteral("removeAlarmWithIdentifier"),
                                              QStringLiteral("removeAlarmWithIdentifier")}));
    EXPECT_EQ(calls[1].args, QVariantList{QStringLiteral("Alarm-B")});
    EXPECT_EQ(calls[2].args, QVariantList{QStringLiteral("Alarm-A")});
    for (const auto &call : calls)
        EXPECT_EQ(call.thread, QCoreApplication::instance()->thread()) << call.name.toStdString();

    // The queue is empty again.
    handlers->clear();
    // The same dictionary a second time brings no removals, which shows that the first one emptied
    // the queue.
    ASSERT_EQ(main.callHelper(basicInterface(), L(member::ProcessWithChangeDictionary), {changes}).error, QString());
    ASSERT_TRUE(waitUntil([&] { return !handlers->calls().isEmpty(); }));
    EXPECT_EQ(handlers->names(), QStringList{QStringLiteral("handleCalendarStoreNotification")});
}

TEST_F(LinkTest, ResetAlarmsWithOptionsTouchesEventKitAlarmsOnlyAsFlagged)
{
    FakeMainApp main;
    connect(main);
    // The first call is made in each case and gets all three flags as sent. Beyond that, `kill`
    // adds the removal of the EventKit alarms and `recreate` their creation, with the removal
    // first when both are set. `purge` has an effect only inside the first handler.
    const struct { bool kill, purge, recreate; QStringList expected; } cases[] = {
        {false, true, false, {QStringLiteral("killAllFuturePurgeOldAlarm")}},
        {true, false, true, {QStringLiteral("killAllFuturePurgeOldAlarm"), QStringLiteral("removeAllEventKitAlarms"), QStringLiteral("createUpcomingEventKitAlarms")}},
        {false, false, true, {QStringLiteral("killAllFuturePurgeOldAlarm"), QStringLiteral("createUpcomingEventKitAlarms")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.join(',').toStdString());
        handlers->clear();
        ASSERT_EQ(main.callHelper(helperInterface(), L(member::ResetAlarmsWithOptions), {c.kill, c.purge, c.recreate}).error, QString());
        ASSERT_TRUE(waitUntil([&] { return handlers->calls().size() >= c.expected.size(); }));
        EXPECT_EQ(handlers->names(), c.expected);
        EXPECT_EQ(handlers->calls().first().args, (QVariantList{c.kill, c.purge, c.recreate}));
        for (const auto &call : handlers->calls())
            EXPECT_EQ(call.thread, QCoreApplication::instance()->thread()) << call.name.toStdString();
    }
}

TEST_F(LinkTest, UnregisteredHandlersAreIgnoredAndTheLinkKeepsWorking)
{
    KMDistributedController::XpcClosure none;
    // SetUp() has registered the handlers already, so they are taken away again here, one role at
    // a time.
    link->setPreferencesHandler(nullptr);
    link->setStoreHandler(nullptr);
    link->setEventKitHandler(nullptr);
    link->setAlarmHandler(nullptr);
    link->setSyncHandler(nullptr);
    link->setEvernoteHandler(nullptr);
    link->setApplicationHandler(nullptr);
    FakeMainApp main;
    connect(main);
    for (const auto &[member, args] : everyMemberWithArguments()) {
        SCOPED_TRACE(member.toStdString());
        const auto r = main.callHelper(interfaceOf(member), member, args);
        EXPECT_EQ(r.error, QString()) << r.message.toStdString();
        // This member owes its caller an answer even with no handler to ask, and the answer is
        // then false.
        if (member == L(member::IsSynching)) {
            EXPECT_EQ(r.results, QVariantList{false});
        }
    }
    // A handler registered later sees the next message.
    link->setPreferencesHandler(handlers);
    ASSERT_EQ(main.callHelper(basicInterface(), L(member::RefreshWithKey), {QStringLiteral("KMLogging")}).error, QString());
    EXPECT_TRUE(waitUntil([&] { return handlers->names().contains(QStringLiteral("reloadKey")); }));
}

TEST_F(LinkTest, UnverifiedCallersAreRefusedEveryMethod)
{
    // Another executable owning the main application's name, and the right executable without it.
    FakeMainApp other(FakeMainApp::otherAppExecutable());
    // Each of the two callers meets one of the two conditions: this one owns the name but runs
    // another program. Dropping either check in the link would let one of them in.
    ASSERT_TRUE(other.start());
    FakeMainApp nameless;
    ASSERT_TRUE(nameless.start({QStringLiteral("--no-name")}));

    for (FakeMainApp *caller : {&other, &nameless}) {
        SCOPED_TRACE(caller == &other ? "other executable" : "not the name owner");
        // The arguments have the right types, so an error here comes from the refusal and not from
        // a signature that does not match.
        for (const auto &[member, args] : everyMemberWithArguments()) {
            SCOPED_TRACE(member.toStdString());
            EXPECT_EQ(caller->callHelper(interfaceOf(member), member, args).error, QString::fromLatin1(AccessDeniedError));
        }
        // Introspection is refused too, so a caller that is not verified cannot even list the
        // members.
        EXPECT_EQ(caller->callHelper(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")).error,
                  QString::fromLatin1(AccessDeniedError));
    }
    // Let any (wrongly) queued main-thread work run before looking.
    QCoreApplication::processEvents();
    EXPECT_TRUE(handlers->calls().isEmpty()) << handlers->names().join(',').toStdString();
    // A refused call must not make its sender the connection, or later sends would go to it.
    EXPECT_EQ(link->xpcConnection(), QString());

    // Nothing is sent to the owner of the well-known name, which was never verified.
    bool called = false;
    // The launch flag makes no difference: with no connection the closure is not called at all.
    link->sendDistributedNotificationXpcClosure(true, [&](AlmanderMainXPCProtocol &) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(other.received().isEmpty());
}

TEST_F(LinkTest, SendsReachOnlyTheVerifiedMainApplication)
{
    FakeMainApp main;
    connect(main);
    const QVariantMap changes{{QStringLiteral("updated"), QStringList{QStringLiteral("x-coredata://S1/KMCalTask/p2")}},
                              {QStringLiteral("ReloadAllOfType"), true}};
    int calls = 0;
    QThread *closureThread = nullptr;
    // The closure is given a proxy, and each call on it becomes one bus message. The ten calls are
    // compared by position below, so their order counts too.
    link->sendDistributedNotificationXpcClosure(false, [&](AlmanderMainXPCProtocol &m) {
        ++calls;
        closureThread = QThread::currentThread();
        m.xpc_refreshWithKey(QStringLiteral("KMWeekStartsOn"));
        m.xpc_processWithChangeDictionary(changes);
        m.xpc_DatabaseWillClose();
        m.xpc_DatabaseRefreshed();
        m.xpc_refreshWeather();
        m.xpc_syncStartedNotificationWithSyncObjectURI(QStringLiteral("x-coredata://S1/KMSyncAccount/p3"));
        m.xpc_syncEndedNotification();
        m.xpc_checkForUpdate();
        m.xpc_openWithAlmanderIDstring(QStringLiteral("almander://item/E1"));
        m.xpc_openSyncAccountLoginWithSyncObjectURI(QStringLiteral("x-coredata://S1/KMSyncAccount/p3"));
    });
    // Running: the closure ran at once, on the calling thread.
    EXPECT_EQ(calls, 1);
    // While the main application is running, the closure is called before the send returns and on
    // the caller's own thread, so it may use local variables by reference.
    EXPECT_EQ(closureThread, QThread::currentThread());
    ASSERT_TRUE(main.waitForReceived(10));
    const QJsonArray got = main.received();
    // The first seven use the basic interface, whose members the helper answers as well. The last
    // three exist for the main application alone and go out on its own interface.
    const struct { QString interface; const char *member; QVariantList args; } expected[] = {
        {basicInterface(), member::RefreshWithKey, {QStringLiteral("KMWeekStartsOn")}},
        {basicInterface(), member::ProcessWithChangeDictionary, {changes}},
        {basicInterface(), member::DatabaseWillClose, {}},
        {basicInterface(), member::DatabaseRefreshed, {}},
        {basicInterface(), member::RefreshWeather, {}},
        {basicInterface(), member::SyncStartedNotification, {QStringLiteral("x-coredata://S1/KMSyncAccount/p3")}},
        {basicInterface(), member::SyncEndedNotification, {}},
        {mainInterface(), member::CheckForUpdate, {}},
        {mainInterface(), member::OpenWithAlmanderIDString, {QStringLiteral("almander://item/E1")}},
        {mainInterface(), member::OpenSyncAccountLoginWithSyncObjectURI, {QStringLiteral("x-coredata://S1/KMSyncAccount/p3")}},
    };
    ASSERT_EQ(got.size(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(expected[i].member);
        const QJsonObject o = got[i].toObject();
        EXPECT_EQ(o.value(QStringLiteral("interface")).toString(), expected[i].interface);
        EXPECT_EQ(o.value(QStringLiteral("member")).toString(), L(expected[i].member));
        // The expected arguments take the same trip through JSON as the received ones. Without it
        // a QStringList, for example, would differ in type from the list that comes back.
        EXPECT_EQ(o.value(QStringLiteral("args")).toArray().toVariantList(), QJsonArray::fromVariantList(expected[i].args).toVariantList());
    }

    // The verified peer gives up the name and an unverified program takes it: nothing goes to either.
    ASSERT_TRUE(main.releaseName());
    FakeMainApp squatter(FakeMainApp::otherAppExecutable());
    ASSERT_TRUE(squatter.start());
    // The name has an owner again, but that is not enough to send: the owner also has to be the
    // peer that the link holds as its connection.
    ASSERT_TRUE(waitUntil([&] { return link->isOppositeApplicationRunning(); }));
    calls = 0;
    link->sendDistributedNotificationXpcClosure(false, [&](AlmanderMainXPCProtocol &m) {
        ++calls;
        m.xpc_checkForUpdate();
    });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(squatter.received().isEmpty());
    // The former peer is still on the bus and still the held connection, yet its count stays at
    // ten, because it no longer owns the name.
    EXPECT_EQ(main.received().size(), 10);
}

// The owner of the main application's name is followed through the bus's announcements: sending
// stops while the verified peer does not own the name and resumes when it takes it back.
TEST_F(LinkTest, SendingFollowsOwnerChangesOfTheMainName)
{
    FakeMainApp main;
    connect(main);
    // Tries one send and returns how often the closure ran, 0 or 1. The launch flag is false, so
    // an attempt without a running peer ends there and starts nothing.
    const auto send = [&] {
        int calls = 0;
        link->sendDistributedNotificationXpcClosure(false, [&](AlmanderMainXPCProtocol &m) {
            ++calls;
            m.xpc_checkForUpdate();
        });
        return calls;
    };
    ASSERT_EQ(send(), 1);
    ASSERT_TRUE(main.waitForReceived(1));

    ASSERT_TRUE(main.releaseName());
    ASSERT_TRUE(waitUntil([&] { return !link->isOppositeApplicationRunning(); }));
    EXPECT_EQ(send(), 0);
    // Giving up the name stops the sending but does not end the connection. The peer is
    // remembered, which is why it needs no new call to the helper once it has the name back.
    EXPECT_EQ(link->xpcConnection(), main.uniqueName());

    // Taken back: no incoming call in between, yet the link knows its peer owns the name again.
    ASSERT_TRUE(main.takeName());
    ASSERT_TRUE(waitUntil([&] { return link->isOppositeApplicationRunning(); }));
    EXPECT_EQ(send(), 1);
    ASSERT_TRUE(main.waitForReceived(2));
    // Two, not three: the send made while the name had no owner was dropped and not kept for
    // later.
    EXPECT_EQ(main.received().size(), 2);
}

TEST_F(LinkTest, NothingIsSentOrLaunchedWithoutAConnection)
{
    // The main application runs but never called the helper.
    FakeMainApp main;
    // connect() is left out on purpose, as it would make the call that sets up the connection.
    ASSERT_TRUE(main.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("launched"));
    // Launching would create this file, so the test can see a start that delivers nothing.
    link->setMainApplicationLaunchCommand(QStringLiteral("/usr/bin/touch"), {marker});
    // Shorter than the one-second wait below, so a retry would have had time to run before the
    // last checks.
    link->setLaunchRetryDelay(0.2);
    int calls = 0;
    // Without a connection the launch flag has to change nothing, so both values must give the
    // same result.
    for (bool launch : {false, true})
        link->sendDistributedNotificationXpcClosure(launch, [&](AlmanderMainXPCProtocol &m) {
            ++calls;
            m.xpc_checkForUpdate();
        });
    EXPECT_EQ(calls, 0);
    // Give a launch (if any) and its retry time to show.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(main.received().isEmpty());
}

TEST_F(LinkTest, ConnectionEndsWhenTheMainApplicationQuits)
{
    FakeMainApp main;
    connect(main);
    main.quit();
    // Leaving the bus ends the connection, unlike releasing the name, after which the peer is
    // still remembered.
    ASSERT_TRUE(waitUntil([&] { return link->xpcConnection().isEmpty(); }));
    int calls = 0;
    // Once the connection is gone, the launch flag does not bring the main application back.
    // Launching needs a connection whose peer has given up the name.
    link->sendDistributedNotificationXpcClosure(true, [&](AlmanderMainXPCProtocol &) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST_F(LinkTest, LaunchFlagStartsTheMainApplicationAndDeliversOnceLater)
{
    // Read before it is changed below, so this is the default delay in seconds.
    EXPECT_EQ(link->launchRetryDelay(), 1.5);
    FakeMainApp first;
    connect(first);
    // The connection stays, but the main application no longer runs.
    ASSERT_TRUE(first.releaseName());
    ASSERT_TRUE(waitUntil([&] { return !link->isOppositeApplicationRunning(); }));

    // "--hello" makes the launched program call the helper by itself. Without that call it would
    // not become the connection, and the waiting closure would not be delivered.
    link->setMainApplicationLaunchCommand(FakeMainApp::mainAppExecutable(), {QStringLiteral("--hello")});
    link->setLaunchRetryDelay(4.0);   // room for a slow start on a busy machine

    int dropped = 0;
    // Without the launch flag the closure is not called while the main application is down.
    link->sendDistributedNotificationXpcClosure(false, [&](AlmanderMainXPCProtocol &) { ++dropped; });
    EXPECT_EQ(dropped, 0);

    // Atomic because the count is polled here while the delivery comes later. The closure refers
    // to these locals, so the test has to wait for it before they go out of scope.
    std::atomic<int> delivered{0};
    QThread *closureThread = nullptr;
    link->sendDistributedNotificationXpcClosure(true, [&](AlmanderMainXPCProtocol &m) {
        closureThread = QThread::currentThread();
        ++delivered;
        m.xpc_openWithAlmanderIDstring(QStringLiteral("almander://item/A7"));
    });
    EXPECT_EQ(delivered.load(), 0);   // not at once: the main application is being started

    // The launched stand-in says hello and becomes the connection; the delivery follows.
    ASSERT_TRUE(waitUntil([&] { return !link->xpcConnection().isEmpty() && link->xpcConnection() != first.uniqueName(); }));
    const QString launched = link->xpcConnection();
    // The launched program has to be both the connection and the owner of the name, the two things
    // that sending requires.
    EXPECT_EQ(nameOwner(bus, mainServiceName()), launched);
    ASSERT_TRUE(waitUntil([&] { return delivered.load() > 0; }, 60000));
    // Delivered once, although the send was tried at first and again after the delay.
    EXPECT_EQ(delivered.load(), 1);
    // An immediate send runs on the caller's thread, but a delayed one runs on the main thread.
    // Closures used with the launch flag have to allow for both.
    EXPECT_EQ(closureThread, QCoreApplication::instance()->thread());

    FakeMainApp second;
    // The link started this process, not the test, so the test attaches to it by its unique name
    // to read what it received.
    second.attach(launched);
    ASSERT_TRUE(second.waitForReceived(1));
    const QJsonObject o = second.received().first().toObject();
    EXPECT_EQ(o.value(QStringLiteral("member")).toString(), L(member::OpenWithAlmanderIDString));
    EXPECT_EQ(o.value(QStringLiteral("args")).toArray().first().toString(), QStringLiteral("almander://item/A7"));
    // The earlier peer is still on the bus but no longer the connection, so it must not get the
    // message as well.
    EXPECT_TRUE(first.received().isEmpty());
}

TEST_F(LinkTest, OnlyOneHelperOwnsTheName)
{
    const QString name = QStringLiteral("km-link-second");
    // A separate connection is needed because the bus gives names to connections: on the fixture's
    // own, the name would already belong to the asker.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    {
        // The second link is destroyed at the end of this block, before the connection it uses is
        // closed.
        KMDistributedController second(other);
        EXPECT_FALSE(second.setupXPCListener());
    }
    QDBusConnection::disconnectFromBus(name);
    // The failed attempt must not have taken the name from the first helper, nor have made it give
    // the name up.
    EXPECT_EQ(nameOwner(bus, helperServiceName()), bus.baseService());
}

TEST(LinkWithoutBus, SendsNothingAndLaunchesNothing)
{
    const QString name = QStringLiteral("km-link-nobus");
    // No socket exists at this path, so the connection object is valid but not connected, whether
    // or not the machine has a session bus.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/km-bus"), name);
    ASSERT_FALSE(none.isConnected());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("launched"));
    {
        // The block ends the link before the marker is checked and before its connection is
        // closed.
        KMDistributedController link(none);
        link.setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        link.setMainApplicationLaunchCommand(QStringLiteral("/usr/bin/touch"), {marker});
        link.setLaunchRetryDelay(0.1);
        EXPECT_FALSE(link.setupXPCListener());
        // No bus means no receiving thread, so users of xpcThread() have to allow for null.
        EXPECT_EQ(link.xpcThread(), nullptr);
        EXPECT_FALSE(link.isOppositeApplicationRunning());
        int calls = 0;
        link.sendDistributedNotificationXpcClosure(true, [&](AlmanderMainXPCProtocol &) { ++calls; });
        // The condition never holds, so this just keeps events running for 500 ms, five times the
        // retry delay, to let a late launch or delivery show.
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(link.xpcConnection(), QString());
    }
    EXPECT_FALSE(QFile::exists(marker));
    QDBusConnection::disconnectFromBus(name);
}

TEST(LinkBundle, IdentifiersOfThePair)
{
    EXPECT_EQ(getAlmanderMainBundleID(), QStringLiteral("com.larvickworks.almander"));
    // In the helper the opposite application is the main one. The helper's own identifier is also
    // the bus name it claims.
    EXPECT_EQ(getOppositeBundleID(), getAlmanderMainBundleID());
    EXPECT_EQ(getAlmanderHelperBundleID(), helperServiceName());
}

TEST_F(LinkTest, SyncRequestWhoseURIIsNoURLIsIgnored)
{
    FakeMainApp main;
    connect(main);
    // An empty text, two without a scheme and one with a space in it. The call itself succeeds
    // each time, because the text is judged after the reply, so the sender does not learn that the
    // request was dropped.
    for (const char *uri : {"", "relative/KMSyncAccount/p3", "::no url", "x-coredata://S1/KM SyncAccount/p3"}) {
        SCOPED_TRACE(uri);
        ASSERT_EQ(main.callHelper(helperInterface(), L(member::SyncAccountWithObjectURI), {L(uri), 1u}).error, QString());
    }
    // A later main-queue message marks the point by which the others have run.
    ASSERT_EQ(main.callHelper(helperInterface(), L(member::SyncSubscribedCalendars)).error, QString());
    ASSERT_TRUE(waitUntil([&] { return !handlers->calls().isEmpty(); }));
    // The marker is the only call, so none of the four requests reached syncAccountWithObjectURI.
    EXPECT_EQ(handlers->names(), QStringList{QStringLiteral("syncSubscribedCalendars")});
}

// The helper's object as the main application sees it: every member with its exact signature.
TEST_F(LinkTest, IntrospectionListsTheAgreedMembersAndSignatures)
{
    FakeMainApp main;
    connect(main);
    // For a verified caller introspection works; the same request is refused to others.
    const auto r = main.callHelper(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(r.error, QString()) << r.message.toStdString();
    QStringList got;
    QXmlStreamReader xml(r.results.value(0).toString());
    QString interface, method, in, out;
    // Builds one line per method, such as "Helper.SyncAccountWithObjectURI(su)": the last part of
    // the interface name, the method, its input types in brackets and its output types after them.
    // The line is added at the closing tag, when all the arguments have been read.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("interface"))
            interface = xml.attributes().value("name").toString();
        else if (xml.isStartElement() && xml.name() == QLatin1String("method")) {
            method = xml.attributes().value("name").toString();
            // Emptied at each method, or the types of the one before would be carried into this
            // signature.
            in.clear();
            out.clear();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("arg"))
            (xml.attributes().value("direction") == QLatin1String("out") ? out : in) += xml.attributes().value("type");
        else if (xml.isEndElement() && xml.name() == QLatin1String("method"))
            got << QStringLiteral("%1.%2(%3)%4").arg(interface.section('.', -1), method, in, out);
    }
    // The reader also reports its end after a parse error, so without this check a broken document
    // would look like a short list.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Both lists are sorted, since the order of members in the XML is not part of what the two
    // programs agree on.
    got.sort();
    // The main application calls these members by name and type, so a change to one here has to be
    // made on both sides. `a{sv}` is a map from strings to variants, `u` an unsigned and `i` a
    // signed 32-bit integer, `s` a string and `b` a boolean.
    QStringList expected{
        "Basic.ProcessWithChangeDictionary(a{sv})", "Basic.DatabaseWillClose()", "Basic.DatabaseRefreshed()",
        "Basic.DelayNextEKReminderCacheUpdate()", "Basic.SetSuspendEKCacheUpdates(b)", "Basic.StartEKReminderCacheUpdate()",
        "Basic.RefreshWithKey(s)", "Basic.RefreshWeather()", "Basic.EKSettingsChanged()", "Basic.EKReminderSettingsChanged()",
        "Basic.GetVersionInfo()s", "Basic.SyncStartedNotification(s)", "Basic.SyncEndedNotification()",
        "Helper.RemoveScheduledNotificationWithAlarmIdentifier(s)", "Helper.RefreshHelperPreferences()",
        "Helper.ResetAlarms()", "Helper.ResetAlarmsWithOptions(bbb)", "Helper.ResetEKAlarms()",
        "Helper.SyncAccountWithObjectURI(su)", "Helper.SyncAllAccountsWithBehavior(u)", "Helper.SyncSubscribedCalendars()",
        "Helper.UpdateAutoSyncWithMinutes(i)", "Helper.IsSynching()b", "Helper.EvernoteAuthenticateStateChange()",
    };
    expected.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(basicInterface(), QStringLiteral("com.larvickworks.almander.Basic"));
    EXPECT_EQ(helperInterface(), QStringLiteral("com.larvickworks.almander.Helper"));
}

} // namespace km_distributed_controller_test
