// A notification server for tests: owns org.freedesktop.Notifications on its own connection to
// the session bus (the tests' private bus), records Notify and CloseNotification, answers
// GetCapabilities with the capabilities given, and emits ActionInvoked and NotificationClosed on
// request. It lives in the test process and is served by the test's event loop.
//
//   km::test::FakeNotificationServer server({"actions", "body"});
//   ASSERT_TRUE(server.start());
//   ... deliver, then waitUntil([&] { return server.notifies().size() == 1; });
//   server.emitActionInvoked(server.notifies()[0].returnedId, "default");
//
// notificationSignalExecutable() emits one such signal from a process of its own (a sender that
// does not own the name): <exe> ActionInvoked <id> <key> | NotificationClosed <id> <reason>.
// Tests using it run on a session bus of their own (km_test OWN_BUS).
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class QDBusVirtualObject;

namespace km::test {

class FakeNotificationServer {
public:
    struct Notify {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint returnedId = 0;
    };

    static QString notificationSignalExecutable();
    // km_notification_scheduler (see NotificationSchedulerMain.cpp).
    static QString notificationSchedulerExecutable();

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")});
    ~FakeNotificationServer();

    // Connects and takes the name; false when it could not.
    bool start();
    void stop();
    QString uniqueName() const;

    QList<Notify> notifies() const;
    QList<uint> closed() const;
    int capabilityRequests() const;

    void emitActionInvoked(uint id, const QString &actionKey);
    void emitNotificationClosed(uint id, uint reason);

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<QDBusVirtualObject> m_object;
    QString m_connectionName;
};

} // namespace km::test
