// Hot keys through the desktop portal, against a fake org.freedesktop.portal.GlobalShortcuts on
// the private session bus, written from the portal's public interface description: the client
// creates a session, binds its shortcuts with their preferred triggers, and an Activated signal of
// its session runs the handler.
#include "platform/hotkeys/PortalHotKeys.h"

#include "peers/FakeMainApp.h"
#include "platform/hotkeys/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>

using km::hotkeys::PortalHotKeys;
using km::hotkeys::PortalShortcut;
using km::test::waitUntil;

namespace {

// The portal's object on a connection of its own: answers the "version" property, CreateSession
// and BindShortcuts (each answered with a request handle, then a Response signal on it), and
// emits Activated on request.
class FakeGlobalShortcutsPortal : public QDBusVirtualObject {
public:
    // The fake uses a named connection of its own, so its messages travel over the bus as they
    // would from another process. The object is registered before the service name is claimed, so
    // whoever finds the name also finds the object. With hasInterface false the service exists but
    // property requests get an error.
    explicit FakeGlobalShortcutsPortal(bool hasInterface)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))),
          m_hasInterface(hasInterface)
    {
        m_bus.registerVirtualObject(PortalHotKeys::kPath, this);
        m_owned = m_bus.registerService(PortalHotKeys::kService);
    }
    // The connection is closed by name as well. Qt keeps named connections, so the next fake would
    // otherwise be handed this one.
    ~FakeGlobalShortcutsPortal() override
    {
        m_bus.unregisterObject(PortalHotKeys::kPath);
        m_bus.unregisterService(PortalHotKeys::kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }
    bool owned() const { return m_owned; }

    QString introspect(const QString &) const override { return {}; }
    // Returning true tells QtDBus that the message has been answered; false leaves it to QtDBus to
    // reply with an error. Every call is noted first, property reads included, because the tests
    // check the order of calls.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        calls << message.member();
        const QVariantList args = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (!m_hasInterface) {
                m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                                    QStringLiteral("no such interface")));
                return true;
            }
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        // Turns the caller's unique bus name into a path element: ":1.42" loses its colon and
        // becomes "1_42". With the token from the options, which both calls carry as their last
        // argument, the client can work out the request path for itself.
        const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        const QString request = PortalHotKeys::kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        QVariantMap results;
        if (message.member() == QLatin1String("CreateSession")) {
            session = PortalHotKeys::kPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                      options.value(QStringLiteral("session_handle_token")).toString();
            client = message.service();
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            // The list is replaced, not extended, so bound shows what the latest call asked for.
            boundSession = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            bound = qdbus_cast<QList<PortalShortcut>>(args.value(1));
            ++binds;
        } else {
            return false;
        }
        // The reply with the request path goes out first and the Response signal directly after
        // it. A client that starts listening only when the reply arrives may miss the signal, so
        // it should subscribe to the path beforehand. Code 0 means success.
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, PortalHotKeys::kRequestInterface,
                                                           QStringLiteral("Response"));
        response << uint(0) << results;
        m_bus.send(response);
        return true;
    }
    void activate(const QString &sessionPath, const QString &shortcutId)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalHotKeys::kPath, PortalHotKeys::kInterface,
                                                         QStringLiteral("Activated"));
        // The types matter as much as the order: object path, string, 64-bit unsigned time, then a
        // map. QtDBus matches a signal to its receiver by signature, so a plain int for the time
        // would not be delivered.
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << shortcutId << qulonglong(1234) << QVariantMap();
        m_bus.send(signal);
    }
    QString triggerOf(const QString &id) const
    {
        for (const PortalShortcut &s : bound)
            if (s.id == id)
                return s.info.value(QStringLiteral("preferred_trigger")).toString();
        return {};
    }

    QStringList calls;
    QString session, boundSession, client;
    QList<PortalShortcut> bound;
    int binds = 0;

private:
    QDBusConnection m_bus;
    bool m_hasInterface;
    bool m_owned = false;
};

TEST(PortalHotKeysTest, BindsThroughASessionAndActivatedRunsTheHandler)
{
    // The shortcut types must be known to QtDBus before the first message that carries a list of
    // them.
    km::hotkeys::registerPortalShortcutTypes();
    FakeGlobalShortcutsPortal portal(true);
    // If the name already had an owner, the client would be talking to that one and the checks
    // below would mean nothing.
    ASSERT_TRUE(portal.owned());
    PortalHotKeys hotKeys;
    int task = 0, event = 0;
    const quint64 taskId = hotKeys.install(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T),
                                           QStringLiteral("New Task"), [&] { ++task; });
    const quint64 eventId = hotKeys.install(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5),
                                            QStringLiteral("New Event"), [&] { ++event; });
    ASSERT_NE(taskId, 0u);
    ASSERT_NE(eventId, 0u);
    // The same combination is bound once.
    EXPECT_EQ(hotKeys.install(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T), QString(), [] {}), 0u);

    // Binding is asynchronous and may take one call or several, depending on when the second
    // shortcut is added, so the wait is for both shortcuts rather than for an exact number of
    // calls. For the same reason only the first three calls are compared below.
    ASSERT_TRUE(waitUntil([&] { return portal.binds >= 1 && portal.bound.size() == 2; }));
    EXPECT_EQ(hotKeys.state(), PortalHotKeys::State::Ready);
    EXPECT_EQ(portal.calls.mid(0, 3), (QStringList{QStringLiteral("Get"), QStringLiteral("CreateSession"),
                                                   QStringLiteral("BindShortcuts")}));
    EXPECT_EQ(portal.boundSession, portal.session);
    EXPECT_EQ(hotKeys.sessionHandle(), portal.session);
    // Modifiers come first, then the key: a letter in lower case, a function key as F5. The
    // shortcut's name on the bus is "hotkey" followed by the number install returned.
    EXPECT_EQ(portal.triggerOf(QStringLiteral("hotkey%1").arg(taskId)), QStringLiteral("CTRL+ALT+t"));
    EXPECT_EQ(portal.triggerOf(QStringLiteral("hotkey%1").arg(eventId)), QStringLiteral("CTRL+SHIFT+F5"));

    portal.activate(portal.session, QStringLiteral("hotkey%1").arg(taskId));
    // Another session's activation is not ours.
    portal.activate(PortalHotKeys::kPath + QStringLiteral("/session/other/x"), QStringLiteral("hotkey%1").arg(eventId));
    portal.activate(portal.session, QStringLiteral("hotkey%1").arg(eventId));
    // D-Bus keeps the order of messages from one sender, so the task's activation, sent first, has
    // been handled by the time the event's own arrives. That is why task can be checked without a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return event == 1; }));
    EXPECT_EQ(task, 1);

    // Uninstalling binds the rest again.
    const int binds = portal.binds;
    // The number of binds is noted before this call, as the new one follows on its own time. It
    // carries the complete remaining set, here one shortcut, and not just the difference.
    hotKeys.uninstall(taskId);
    ASSERT_TRUE(waitUntil([&] { return portal.binds == binds + 1; }));
    ASSERT_EQ(portal.bound.size(), 1);
    EXPECT_EQ(portal.bound[0].id, QStringLiteral("hotkey%1").arg(eventId));
}

TEST(PortalHotKeysTest, APortalWithoutTheInterfaceMeansNoHotKeys)
{
    FakeGlobalShortcutsPortal portal(false);
    ASSERT_TRUE(portal.owned());
    PortalHotKeys hotKeys;
    // The first install is accepted because the portal has not answered yet, so a non-zero number
    // is no promise that the key will work. Once the failed property read has made the state
    // Unavailable, the same call returns 0.
    EXPECT_NE(hotKeys.install(QKeyCombination(Qt::ControlModifier, Qt::Key_T), QStringLiteral("t"), [] {}), 0u);
    ASSERT_TRUE(waitUntil([&] { return hotKeys.state() == PortalHotKeys::State::Unavailable; }));
    EXPECT_FALSE(hotKeys.available());
    EXPECT_EQ(hotKeys.install(QKeyCombination(Qt::ControlModifier, Qt::Key_T), QStringLiteral("t"), [] {}), 0u);
    // The client has to stop after the failed read and must not try to open a session.
    EXPECT_FALSE(portal.calls.contains(QStringLiteral("CreateSession")));
}

} // namespace
