/*
 * Drives a UserNotificationCenter over the session bus against a fake notification server and
 * checks both ends: the requests the server records and the callbacks the delegate records. A test
 * starts its server, delivers through deliverAndWait, then lets the server emit signals and looks
 * at what reached the delegate and the list of delivered notifications. Bus traffic is
 * asynchronous, so an expected result is waited for. Where a signal or a request must have no
 * effect, a later delivery or click is waited for first, so that the ignored one has had its turn.
 */
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "support/SpawnPeer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

using km::test::FakeNotificationServer;
using km::test::waitUntil;
using namespace km::unotify;

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// The lists keep growing through a test, so a wait either compares with an earlier size or clears
// the list first. The answer in present can be changed between two deliveries.
struct RecordingDelegate : UserNotificationCenterDelegate {
    bool present = true;
    QList<UserNotification> delivered, activated;
    bool userNotificationCenterShouldPresentNotification(UserNotificationCenter *, const UserNotification &) override
    {
        return present;
    }
    void userNotificationCenterDidDeliverNotification(UserNotificationCenter *, const UserNotification &n) override
    {
        delivered.append(n);
    }
    void userNotificationCenterDidActivateNotification(UserNotificationCenter *, const UserNotification &n) override
    {
        activated.append(n);
    }
};

// The body holds markup characters and an ampersand, so that an escaped body and a plain one
// differ. Two calls with the same identifier give a redelivery, not a second notification.
UserNotification alarmNotification(const QString &identifier = QStringLiteral("Alarm-A1"))
{
    UserNotification n;
    n.identifier = identifier;
    n.title = QStringLiteral("Dentist");
    n.informativeText = QStringLiteral("Bring <b>card</b> & form");
    n.hasActionButton = true;
    n.actionButtonTitle = QStringLiteral("Snooze");
    n.additionalActions = {{QStringLiteral("Snooze5"), QStringLiteral("5 minutes")},
                           {QStringLiteral("Complete"), QStringLiteral("Complete")}};
    return n;
}

class UserNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connection names are shared by the whole process, and connecting under a name in use
        // hands back the existing connection. The counter gives every test a connection of its
        // own.
        static int counter = 0;
        m_connectionName = QStringLiteral("km-unotify-test-%1").arg(++counter);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        // The skip returns from SetUp with center still null. TearDown runs all the same, and
        // resetting an empty pointer does nothing.
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        center = std::make_unique<UserNotificationCenter>(bus);
        center->setDelegate(&delegate);
    }
    void TearDown() override
    {
        // The center goes first, while the connection it was built on is still registered under
        // its name.
        center.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    // Delivers and waits for the server to record the call.
    const FakeNotificationServer::Notify &deliverAndWait(FakeNotificationServer &server, const UserNotification &n)
    {
        // Both sizes are taken before the delivery, so that records of earlier ones cannot end the
        // wait. With one call already recorded, before is 1 and the new call is the one at index
        // 1.
        const int before = int(server.notifies().size());
        const int shown = int(delegate.delivered.size());
        center->deliverNotification(n);
        EXPECT_TRUE(waitUntil([&] { return server.notifies().size() > before && delegate.delivered.size() > shown; }));
        // After a timeout there is no entry at this index; value() then gives a default record
        // where indexing would be out of range, and the test goes on with the failure noted.
        m_last = server.notifies().value(before);
        // The reference is to a member that the next call overwrites, so tests that compare two
        // deliveries keep copies.
        return m_last;
    }

    RecordingDelegate delegate;
    std::unique_ptr<UserNotificationCenter> center;

    QString m_connectionName;

private:
    FakeNotificationServer::Notify m_last;
};

TEST_F(UserNotificationCenterTest, ActionKeysMapToActivationTypes)
{
    FakeNotificationServer server({QStringLiteral("actions"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server.start());
    const auto notify = deliverAndWait(server, alarmNotification());
    EXPECT_EQ(notify.summary, QStringLiteral("Dentist"));
    EXPECT_EQ(notify.body, QStringLiteral("Bring &lt;b&gt;card&lt;/b&gt; &amp; form"));
    // The list is flat, key then label: four pairs make eight strings. The default pair has an
    // empty label, and the action button uses the center's own key because the notification gives
    // it a title but no identifier.
    EXPECT_EQ(notify.actions, (QStringList{QStringLiteral("default"), QString(), UserNotificationCenter::kActionButtonKey,
                                           QStringLiteral("Snooze"), QStringLiteral("Snooze5"), QStringLiteral("5 minutes"),
                                           QStringLiteral("Complete"), QStringLiteral("Complete")}));

    // A null action means that the activation must carry no additional action.
    const struct {
        const char *key;
        ActivationType type;
        const char *action;
    } cases[] = {
        {"default", ActivationType::ContentsClicked, nullptr},
        {"km-action-button", ActivationType::ActionButtonClicked, nullptr},
        {"Snooze5", ActivationType::AdditionalActionClicked, "Snooze5"},
        {"Complete", ActivationType::AdditionalActionClicked, "Complete"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Emptied for each key, so that the wait below cannot be met by the previous click. The
        // same notification is clicked four times, so an activation must not make the center
        // forget its id.
        delegate.activated.clear();
        server.emitActionInvoked(notify.returnedId, QString::fromLatin1(c.key));
        ASSERT_TRUE(waitUntil([&] { return !delegate.activated.isEmpty(); }));
        const UserNotification &got = delegate.activated.first();
        EXPECT_EQ(got.identifier, QStringLiteral("Alarm-A1"));
        EXPECT_EQ(got.activationType, c.type);
        EXPECT_EQ(got.additionalActivationAction.has_value(), c.action != nullptr);
        if (c.action) {
            EXPECT_EQ(got.additionalActivationAction->identifier, QString::fromLatin1(c.action));
        }
    }
}

TEST_F(UserNotificationCenterTest, WithoutActionsNoButtonsAndCapabilitiesAskedOnce)
{
    FakeNotificationServer server({QStringLiteral("body")});
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(deliverAndWait(server, alarmNotification(QStringLiteral("Alarm-A1"))).actions.isEmpty());
    const auto second = deliverAndWait(server, alarmNotification(QStringLiteral("Alarm-A2")));
    EXPECT_TRUE(second.actions.isEmpty());
    // Plain text without markup support.
    EXPECT_EQ(second.body, QStringLiteral("Bring <b>card</b> & form"));
    // Two deliveries, one question: the answer to the first is kept for the second.
    EXPECT_EQ(server.capabilityRequests(), 1);
    // No key was offered, so not even a click counts.
    server.emitActionInvoked(second.returnedId, QStringLiteral("default"));
    server.emitActionInvoked(second.returnedId, QStringLiteral("km-action-button"));
    // This delivery serves as a barrier. Its request follows the two signals, so once it is
    // recorded and reported, an empty activated list means they were ignored, not that they are
    // still on their way.
    const auto third = deliverAndWait(server, alarmNotification(QStringLiteral("Alarm-A3")));
    EXPECT_TRUE(delegate.activated.isEmpty());
}

TEST_F(UserNotificationCenterTest, RedeliveryReplacesAndClosingDropsFromTheList)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    const auto first = deliverAndWait(server, alarmNotification());
    // Zero asks the server for a new notification; the redelivery below names the id it takes
    // over.
    EXPECT_EQ(first.replacesId, 0u);
    UserNotification changed = alarmNotification();
    changed.title = QStringLiteral("Dentist (moved)");
    const auto again = deliverAndWait(server, changed);
    EXPECT_EQ(again.replacesId, first.returnedId);
    ASSERT_EQ(center->deliveredNotifications().size(), 1);
    EXPECT_EQ(center->deliveredNotifications().first().title, QStringLiteral("Dentist (moved)"));

    const auto other = deliverAndWait(server, alarmNotification(QStringLiteral("Alert-Weather")));
    EXPECT_EQ(center->deliveredNotifications().size(), 2);
    // The id of the first delivery closes the changed notification, so the redelivery must have
    // stayed under that id.
    server.emitNotificationClosed(first.returnedId, 2);
    ASSERT_TRUE(waitUntil([&] { return center->deliveredNotifications().size() == 1; }));
    EXPECT_EQ(center->deliveredNotifications().first().identifier, QStringLiteral("Alert-Weather"));

    center->removeDeliveredNotification(center->deliveredNotifications().first());
    // The list changes at once, while the request to the server travels over the bus and is waited
    // for. The exact comparison also shows that no close request was sent for the notification the
    // server closed itself.
    EXPECT_TRUE(center->deliveredNotifications().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return server.closed() == QList<uint>{other.returnedId}; }));
}

TEST_F(UserNotificationCenterTest, SignalsNotFromTheServerOrNotOursAreIgnored)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    const auto notify = deliverAndWait(server, alarmNotification());
    const QString id = QString::number(notify.returnedId);

    // Another process speaking for the server, closing and clicking.
    const QString exe = FakeNotificationServer::notificationSignalExecutable();
    // Both signals carry the genuine id, and the click a key that was offered, so the sender is
    // the one thing that can make the center ignore them.
    for (const QStringList &args : {QStringList{QStringLiteral("NotificationClosed"), id, QStringLiteral("2")},
                                    QStringList{QStringLiteral("ActionInvoked"), id, QStringLiteral("default")}}) {
        const auto r = km::test::spawnPeer(exe, args);
        ASSERT_TRUE(r.finished && r.status == 0) << r.err.toStdString();
    }
    // The server itself, but with an id or a key that was never sent.
    server.emitActionInvoked(notify.returnedId + 100, QStringLiteral("default"));
    // The id is right here, but the key is not among the four that were offered.
    server.emitActionInvoked(notify.returnedId, QStringLiteral("Snooze1440"));
    server.emitNotificationClosed(notify.returnedId + 100, 2);
    // The genuine click arrives after all of them.
    server.emitActionInvoked(notify.returnedId, QStringLiteral("Snooze5"));
    ASSERT_TRUE(waitUntil([&] { return !delegate.activated.isEmpty(); }));
    // The wait ends at the first activation. Whatever else is queued is handled here, so that the
    // count of one below would show a second.
    QCoreApplication::processEvents();
    ASSERT_EQ(delegate.activated.size(), 1);
    EXPECT_EQ(delegate.activated.first().additionalActivationAction->identifier, QStringLiteral("Snooze5"));
    // Had one of the closing signals been believed for this notification, the list would be empty.
    EXPECT_EQ(center->deliveredNotifications().size(), 1);
}

TEST_F(UserNotificationCenterTest, NoServerDeliversNothingUntilOneComes)
{
    center->deliverNotification(alarmNotification());
    // A blocking call on the center's connection returns after the failed question's answer.
    QDBusConnection(m_connectionName).interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    QCoreApplication::processEvents();
    // A failed answer is not kept as an empty capability list, so the next delivery asks again.
    EXPECT_FALSE(center->capabilities().has_value());
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    const auto notify = deliverAndWait(server, alarmNotification(QStringLiteral("Alert-Later")));
    EXPECT_EQ(notify.summary, QStringLiteral("Dentist"));
    // The delivery made without a server is not held back and sent later.
    EXPECT_EQ(server.notifies().size(), 1);
}

// A server that comes while the question of a delivery made without one is still out: the
// question's failed answer is older than the next delivery, which is asked for again and shown.
TEST_F(UserNotificationCenterTest, ADeliveryMadeWhileAFailingQuestionIsOutIsShownWhenTheServerCame)
{
    center->deliverNotification(alarmNotification());
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    // Before the main loop has taken the first question's answer.
    const auto notify = deliverAndWait(server, alarmNotification(QStringLiteral("Alert-Later")));
    EXPECT_EQ(notify.summary, QStringLiteral("Dentist"));
    EXPECT_EQ(server.notifies().size(), 1);
    // The first delivery was not reported to the delegate either; the count would be two.
    ASSERT_EQ(delegate.delivered.size(), 1);
    EXPECT_EQ(delegate.delivered.first().identifier, QStringLiteral("Alert-Later"));
}

TEST_F(UserNotificationCenterTest, NotPresentedNotificationsAreListedButNotSent)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    delegate.present = false;
    center->deliverNotification(alarmNotification());
    // No wait is needed: a notification that is not presented is reported before
    // deliverNotification returns.
    EXPECT_EQ(delegate.delivered.size(), 1);
    EXPECT_EQ(center->deliveredNotifications().size(), 1);
    delegate.present = true;
    // Once this later delivery has arrived, a single recorded call proves that the first was not
    // sent.
    deliverAndWait(server, alarmNotification(QStringLiteral("Alert-Other")));
    EXPECT_EQ(server.notifies().size(), 1);
}

} // namespace
