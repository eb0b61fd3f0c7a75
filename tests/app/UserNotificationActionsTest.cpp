/*
 * Drives the handling of notification activations over a real session bus, with fakes standing at
 * its ends. A notification goes out through the center to the fake notification server, which
 * reports a key back; the delegate passes the activation to the handler, and each result lands as
 * text in one shared list. Local services, alerts and opened pages write to that list directly,
 * while calls to the main application are read from its fake afterwards. The tests compare the
 * list with the expected lines, or look at the store where the work happens there. Parsing of
 * snooze identifiers is tested on its own, without a bus.
 */
#include "app/AppServices.h"
#include "app/UserNotificationActions.h"
#include "foundation/NSAlertBlocks.h"
#include "link/KMDistributedController.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/ipc/WireNames.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "store/AlmanderID.h"
#include "support/StoreTest.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace user_notification_actions_test {

using km::test::FakeMainApp;
using km::test::FakeNotificationServer;
using km::test::waitUntil;
using namespace km::unotify;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

namespace {

// Every effect of an activation, as one line each, in the order it happened.
QStringList g_effects;

// Only the snooze leaves a trace; the start-up and reset calls are accepted silently, so a handler
// that made them would not change the compared list.
struct RecordingAlarms : km::app::IAlarmService {
    void startupCheck() override {}
    void resetAlarms() override {}
    void snoozeAlarmForMinutes(const AlmanderID &alarm, qint64 minutes) override
    {
        g_effects << QStringLiteral("snooze %1 %2").arg(alarm.stringValue()).arg(minutes);
    }
};

struct RecordingSync : km::app::ISyncService {
    void startupSync() override {}
    bool suspended() const override { return false; }
    void suspendSync() override {}
    void handleFirstTimeSyncForAccountButtonIndex(KMSyncAccount *account, int buttonIndex) override
    {
        g_effects << QStringLiteral("first sync %1 %2")
                         .arg(AlmanderID::AlmanderIDFromObject(account).stringValue())
                         .arg(buttonIndex);
    }
};

// Answers at once with button 0 and returns null because no message box exists. The callback
// therefore runs inside present(), before the caller has its return value.
struct RecordingPrompter : km::AlertPrompter {
    QMessageBox *present(const km::AlertRequest &r, std::function<void(int)> done) override
    {
        g_effects << QStringLiteral("alert %1 / %2 / %3").arg(r.message, r.informativeText, r.buttons.join(u','));
        done(0);
        return nullptr;
    }
};

} // namespace

// QDesktopServices calls its handler by slot name through the meta-object, so this has to be a
// QObject with a slot taking a QUrl. The moc include at the end of the file supplies that
// meta-object.
class PageOpener : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl &url) { g_effects << QStringLiteral("page ") + url.toString(); }
};

namespace {

// Forwards first and counts second. activate() waits for the count, so by then the handler has
// returned and whatever it recorded synchronously is in the list.
struct CountingDelegate : UserNotificationCenterDelegate {
    km::app::UserNotificationActions *actions = nullptr;
    int activations = 0;
    void userNotificationCenterDidActivateNotification(UserNotificationCenter *c, const UserNotification &n) override
    {
        actions->userNotificationCenterDidActivateNotification(c, n);
        ++activations;
    }
};

class UserNotificationActionsTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::resetForTesting();
        g_effects.clear();
        // connectToBus returns the existing connection when a name is already in use, so each test
        // takes a new number to get a connection of its own.
        static int counter = 0;
        m_connectionName = QStringLiteral("km-actions-test-%1").arg(++counter);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        link = std::make_unique<KMDistributedController>(bus);
        link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        ASSERT_TRUE(link->setupXPCListener());
        ASSERT_TRUE(main.start());
        // Proves the link answers before any test relies on it. The fake main application's log
        // already has one entry after this, which is why m_seen starts at 1.
        const auto r = main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(km::ipc::member::GetVersionInfo));
        ASSERT_EQ(r.error, QString()) << r.message.toStdString();
        ASSERT_TRUE(server.start());

        // These doubles go into process-wide slots, as do the prompter and the URL handlers below;
        // TearDown has to clear them or they would carry over into the next test.
        km::app::AppServices::shared().setAlarms(std::make_shared<RecordingAlarms>());
        km::app::AppServices::shared().setSync(std::make_shared<RecordingSync>());
        km::setAlertPrompter(std::make_shared<RecordingPrompter>());
        // Both schemes are caught, though only an https page is expected to open. Without the http
        // handler, a wrongly accepted http address would reach the desktop's browser instead of
        // showing up as an extra "page" line.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opener, "open");

        actions = std::make_unique<km::app::UserNotificationActions>(link.get());
        // Set before the center gets its delegate, because the delegate dereferences this pointer
        // without a check.
        counting.actions = actions.get();
        center = std::make_unique<UserNotificationCenter>(bus);
        center->setDelegate(&counting);
    }
    // Also runs after a skipped or failed SetUp, when the pointers may still be null; resetting
    // those does nothing.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        km::setAlertPrompter(nullptr);
        km::app::AppServices::shared().reset();
        // The center goes before the link, so no activation can arrive for a handler whose link is
        // gone, and both go before the connection they were built on is closed.
        center.reset();
        link.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
        KMDefaultKeys::resetForTesting();
        StoreTest::TearDown();
    }

    // A task with one alarm record, saved; the record's identifier string.
    QString taskAlarm(std::optional<double> completedTime, km::ostore::ObjectRef<KMCalTask> *taskOut)
    {
        km::ostore::Context *ctx = store()->managedObjectContext();
        auto task = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        task->setValue(u"title", QStringLiteral("Call back"));
        // No value leaves the task open; a value makes it completed already when the alarm record
        // is first saved.
        if (completedTime)
            task->setCompletedTime(*completedTime);
        auto record = ctx->insert(QStringLiteral("KMAlarmNotification"));
        record->setToOne(u"task", task.get());
        // A false result means the save succeeded, here and in the other checks of saveChanges().
        EXPECT_FALSE(store()->saveChanges());
        *taskOut = task;
        return AlmanderID::AlmanderIDFromObject(record.get()).stringValue();
    }

    // Delivers through the fake server, has it report the key, and returns what came of it (the
    // main application's calls included, each as "main <member> <args>").
    QStringList activate(const UserNotification &n, const QString &key)
    {
        g_effects.clear();
        // The count before delivery is also the index of the notification about to arrive: with
        // two already received, the wait is for a third and value(2) is the one just sent. The
        // fake's returned id then ties the reported key to this notification and not to an earlier
        // one.
        const int before = int(server.notifies().size());
        const int activations = counting.activations;
        center->deliverNotification(n);
        EXPECT_TRUE(waitUntil([&] { return server.notifies().size() > before; }));
        server.emitActionInvoked(server.notifies().value(before).returnedId, key);
        // The count rises even when the handler chooses to do nothing, so an expected empty list
        // means "arrived and ignored", not "never arrived".
        EXPECT_TRUE(waitUntil([&] { return counting.activations > activations; }));
        // A marker after the activation: the main application has all that came before it.
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        link->sendDistributedNotificationXpcClosure(false, [marker](AlmanderMainXPCProtocol &m) { m.xpc_refreshWithKey(marker); });
        EXPECT_TRUE(waitUntil([&] {
            const QJsonArray got = main.received();
            return !got.isEmpty() && got.last().toObject().value(QStringLiteral("args")).toArray().first().toString() == marker;
        }));
        const QJsonArray got = main.received();
        // Starts after the entries consumed by earlier calls and stops before the marker. In the
        // third row of the dispatch test the log holds the version call, two markers, the open
        // call and a third marker: m_seen is 3, only index 3 is read, and m_seen becomes 5.
        for (int i = m_seen; i < got.size() - 1; ++i) {
            const QJsonObject o = got[i].toObject();
            QStringList args;
            for (const QJsonValue &a : o.value(QStringLiteral("args")).toArray())
                args << a.toString();
            // These lines follow the local effects whichever happened first, so the list gives no
            // order between the two groups. trimmed() drops the trailing space of a member without
            // arguments, giving "main CheckForUpdate".
            g_effects << (QStringLiteral("main ") + o.value(QStringLiteral("member")).toString() + u' ' + args.join(u',')).trimmed();
        }
        m_seen = int(got.size());
        return g_effects;
    }

    FakeMainApp main;
    FakeNotificationServer server;
    PageOpener opener;
    std::unique_ptr<KMDistributedController> link;
    std::unique_ptr<km::app::UserNotificationActions> actions;
    // The center keeps the address of this object, so it is declared earlier and thus destroyed
    // later than the center.
    CountingDelegate counting;
    std::unique_ptr<UserNotificationCenter> center;

private:
    QString m_connectionName;
    int m_markers = 0;
    int m_seen = 1;  // the version call of SetUp
};

// The text after "Alarm-" need not be a valid identifier; the tests pass arbitrary text to see
// which actions need to parse it.
UserNotification alarmNotification(const QString &itemText)
{
    UserNotification n;
    n.identifier = QStringLiteral("Alarm-") + itemText;
    n.title = QStringLiteral("Call back");
    n.hasActionButton = true;
    n.actionButtonTitle = QStringLiteral("Snooze");
    for (const char *a : {"Snooze1", "Snooze1440", "Complete"})
        n.additionalActions.append({QString::fromLatin1(a), QString::fromLatin1(a)});
    return n;
}

// All alerts get the same texts and buttons, so rows differ in outcome only through identifier,
// userInfo and the reported key.
UserNotification alertNotification(const QString &identifier, const QVariantMap &userInfo)
{
    UserNotification n;
    n.identifier = identifier;
    n.title = QStringLiteral("Title");
    n.informativeText = QStringLiteral("Text");
    n.userInfo = userInfo;
    n.hasActionButton = true;
    n.actionButtonTitle = QStringLiteral("Merge data");
    n.additionalActions = {{QStringLiteral("eraseLocalData"), QStringLiteral("Erase local data")},
                           {QStringLiteral("other"), QStringLiteral("Other")}};
    return n;
}

TEST_F(UserNotificationActionsTest, ActivationsDispatchByKindAndType)
{
    km::ostore::ObjectRef<KMCalTask> openTask;
    const QString alarm = taskAlarm(std::nullopt, &openTask);
    auto account = store()->managedObjectContext()->insert(QStringLiteral("KMSyncAccount"));
    ASSERT_FALSE(store()->saveChanges());
    const QString accountID = AlmanderID::AlmanderIDFromObject(account.get()).stringValue();
    const QString url = QStringLiteral("url");
    // Hides the fixture's fake server inside this test; activate() still uses the member.
    const QString server = QStringLiteral("Alert-ServerMessage");
    const QString resetSync = QStringLiteral("Alert-ResetSync");

    // Empty effects mark activations that must be ignored. The "not an account" row passes the
    // alarm record's identifier: it is well formed but names another kind of object, so parsing
    // alone is not enough to start a first sync. Merge is expected to arrive as button index 1 and
    // erase as 0.
    const struct {
        const char *name;
        UserNotification notification;
        const char *key;
        QStringList effects;
    } cases[] = {
        {"additional snooze", alarmNotification(alarm), "Snooze1440", {QStringLiteral("snooze %1 1440").arg(alarm)}},
        {"action button snoozes nine minutes", alarmNotification(alarm), "km-action-button", {QStringLiteral("snooze %1 9").arg(alarm)}},
        {"click sends the text unchanged", alarmNotification(QStringLiteral("not an identifier")), "default",
         {QStringLiteral("main OpenWithAlmanderIDString not an identifier")}},
        {"snooze of an unparsable identifier", alarmNotification(QStringLiteral("not an identifier")), "Snooze1", {}},
        {"button of an unparsable identifier", alarmNotification(QStringLiteral("x")), "km-action-button", {}},
        {"web address opens the page", alertNotification(server, {{url, QStringLiteral("https://example.org/news")}}), "default",
         {QStringLiteral("page https://example.org/news")}},
        {"check for update", alertNotification(server, {{url, QStringLiteral("checkForUpdate")}}), "km-action-button",
         {QStringLiteral("main CheckForUpdate")}},
        {"other value", alertNotification(server, {{url, QStringLiteral("mailto:a@example.org")}}), "default", {}},
        {"plain http elsewhere is refused", alertNotification(server, {{url, QStringLiteral("http://example.org/")}}), "default", {}},
        {"url not a string", alertNotification(server, {{url, 7}}), "default", {}},
        {"first sync: body click", alertNotification(resetSync, {{QStringLiteral("almanderID"), accountID}}), "default", {}},
        {"first sync: merge", alertNotification(resetSync, {{QStringLiteral("almanderID"), accountID}}), "km-action-button",
         {QStringLiteral("first sync %1 1").arg(accountID)}},
        {"first sync: erase", alertNotification(resetSync, {{QStringLiteral("almanderID"), accountID}}), "eraseLocalData",
         {QStringLiteral("first sync %1 0").arg(accountID)}},
        {"first sync: other action", alertNotification(resetSync, {{QStringLiteral("almanderID"), accountID}}), "other", {}},
        {"first sync: not an account", alertNotification(resetSync, {{QStringLiteral("almanderID"), alarm}}), "km-action-button", {}},
        {"weather alert", alertNotification(QStringLiteral("Alert-Weather"), {}), "default", {QStringLiteral("alert Title / Text / OK")}},
        {"other alert", alertNotification(QStringLiteral("Alert-5A1C"), {}), "km-action-button", {QStringLiteral("alert Title / Text / OK")}},
        {"unknown kind", alertNotification(QStringLiteral("Reminder-1"), {}), "default", {}},
    };
    // The rows share one fixture and store, which works because activate() clears the list and
    // measures its counters as differences.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(activate(c.notification, QString::fromLatin1(c.key)), c.effects);
    }
}

TEST_F(UserNotificationActionsTest, CompleteCompletesAnOpenTaskAndLeavesACompletedOne)
{
    km::ostore::ObjectRef<KMCalTask> openTask, doneTask;
    const QString openAlarm = taskAlarm(std::nullopt, &openTask);
    // A fixed time, so the exact comparison below would catch a handler that stamps a completed
    // task again.
    const double doneAt = 800000000.0;
    const QString doneAlarm = taskAlarm(doneAt, &doneTask);

    // Completion shows only in the store: nothing is sent to the main application and no service
    // is called.
    EXPECT_EQ(activate(alarmNotification(openAlarm), QStringLiteral("Complete")), QStringList());
    EXPECT_TRUE(openTask->isCompleted());
    EXPECT_EQ(activate(alarmNotification(doneAlarm), QStringLiteral("Complete")), QStringList());
    EXPECT_TRUE(doneTask->isCompleted());
    EXPECT_EQ(doneTask->completedTime(), doneAt);
    // Completing twice does not reopen it either.
    activate(alarmNotification(openAlarm), QStringLiteral("Complete"));
    EXPECT_TRUE(openTask->isCompleted());
    // Nothing may be left unsaved, so the handler has to save the completion itself.
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
}

// Accepted values run from 1 to 2880, both included; the neighbours 0 and 2881 give no value.
// Signs, spaces, hexadecimal, overflow, non-ASCII digits and a lower-case prefix are refused as
// well.
TEST(SnoozeMinutes, OnlyPlainBoundedDecimalsCount)
{
    const struct {
        const char *identifier;
        std::optional<qint64> minutes;
    } cases[] = {
        {"Snooze1", 1}, {"Snooze15", 15}, {"Snooze2880", 2880}, {"Snooze0", {}}, {"Snooze2881", {}},
        {"Snooze-5", {}}, {"Snooze+5", {}}, {"Snooze 5", {}}, {"Snooze5 ", {}}, {"Snooze", {}},
        {"Snooze0x10", {}}, {"Snooze99999999999999999999", {}}, {"Snooze١٥", {}}, {"snooze5", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        // Decoded as UTF-8 because one row has Arabic-Indic digits; read as Latin-1 they would
        // turn into unrelated characters and the row would no longer test digits.
        EXPECT_EQ(km::app::UserNotificationActions::snoozeMinutesFromActionIdentifier(QString::fromUtf8(c.identifier)),
                  c.minutes);
    }
}

} // namespace

} // namespace user_notification_actions_test

#include "UserNotificationActionsTest.moc"
