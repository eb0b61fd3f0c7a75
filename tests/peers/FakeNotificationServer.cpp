/*
 * Serves the desktop notification interface from inside the test process and keeps what clients
 * send. start() opens a named connection, registers a ServerObject on it and then takes the
 * service name; the object answers raw messages and writes into a State that it shares with the
 * server. The accessors read that State, so the records stay readable after stop(). The emit
 * methods send signals from the same connection, so they carry the sender that owns the name.
 */
#include "peers/FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#ifndef KM_FAKE_NOTIFICATION_SIGNAL_EXE
#define KM_FAKE_NOTIFICATION_SIGNAL_EXE ""
#endif

namespace km::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

// Held jointly by the server and its ServerObject, so neither depends on the other's lifetime. A
// stop() and a new start() go on with the same records and ids.
struct FakeNotificationServer::State {
    QStringList capabilities;
    QList<Notify> notifies;
    QList<uint> closed;
    int capabilityRequests = 0;
    // Starts at 1 because a replaced id of 0 means a new notification.
    uint nextId = 1;
};

namespace {

class ServerObject : public QDBusVirtualObject {
public:
    explicit ServerObject(std::shared_ptr<FakeNotificationServer::State> state) : m_state(std::move(state)) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false leaves the message to Qt, which treats it as not handled here.
        if (message.interface() != kInterface)
            return false;
        const QVariantList a = message.arguments();
        const QString member = message.member();
        if (member == QLatin1String("GetCapabilities")) {
            ++m_state->capabilityRequests;
            connection.send(message.createReply(QVariant(m_state->capabilities)));
            return true;
        }
        if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply({QStringLiteral("fake"), QStringLiteral("tests"), QStringLiteral("1"),
                                                 QStringLiteral("1.2")}));
            return true;
        }
        // The signature check guarantees the eight arguments indexed below. A Notify of any other
        // shape falls through to the UnknownMethod error at the end.
        if (member == QLatin1String("Notify") && message.signature() == QLatin1String("susssasa{sv}i")) {
            FakeNotificationServer::Notify n;
            n.appName = a[0].toString();
            n.replacesId = a[1].toUInt();
            n.summary = a[3].toString();
            n.body = a[4].toString();
            n.actions = a[5].toStringList();
            // A nested a{sv} arrives as an undecoded QDBusArgument, which qdbus_cast turns into a
            // map.
            n.hints = qdbus_cast<QVariantMap>(a[6]);
            n.expireTimeout = a[7].toInt();
            // Two new notifications get ids 1 and 2; one that replaces id 1 gets 1 back and uses
            // up no new id. A replacement is still recorded as an entry of its own.
            n.returnedId = n.replacesId != 0 ? n.replacesId : m_state->nextId++;
            m_state->notifies.append(n);
            connection.send(message.createReply(QVariant(n.returnedId)));
            return true;
        }
        if (member == QLatin1String("CloseNotification") && message.signature() == QLatin1String("u")) {
            // Only recorded: no NotificationClosed signal follows unless the test calls
            // emitNotificationClosed().
            m_state->closed.append(a[0].toUInt());
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    std::shared_ptr<FakeNotificationServer::State> m_state;
};

} // namespace

QString FakeNotificationServer::notificationSignalExecutable() { return QStringLiteral(KM_FAKE_NOTIFICATION_SIGNAL_EXE); }
QString FakeNotificationServer::notificationSchedulerExecutable() { return QStringLiteral(KM_NOTIFICATION_SCHEDULER_EXE); }

FakeNotificationServer::FakeNotificationServer(QStringList capabilities) : m_state(std::make_shared<State>())
{
    static int counter = 0;
    m_state->capabilities = std::move(capabilities);
    m_connectionName = QStringLiteral("km-fake-notification-server-%1").arg(++counter);
}

FakeNotificationServer::~FakeNotificationServer() { stop(); }

bool FakeNotificationServer::start()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;
    m_object = std::make_unique<ServerObject>(m_state);
    // The object is registered before the name is taken, so a client that sees the name appear
    // finds the object already there.
    if (!bus.registerVirtualObject(kPath, m_object.get()))
        return false;
    const auto reply = bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

void FakeNotificationServer::stop()
{
    // Looks the connection up by name; without a successful connect, or after an earlier stop(),
    // it is not connected and nothing is left to undo.
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected())
        return;
    bus.interface()->unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    // Destroyed last, once its path is unregistered and no message can be routed to it.
    m_object.reset();
}

QString FakeNotificationServer::uniqueName() const { return QDBusConnection(m_connectionName).baseService(); }
QList<FakeNotificationServer::Notify> FakeNotificationServer::notifies() const { return m_state->notifies; }
QList<uint> FakeNotificationServer::closed() const { return m_state->closed; }
int FakeNotificationServer::capabilityRequests() const { return m_state->capabilityRequests; }

void FakeNotificationServer::emitActionInvoked(uint id, const QString &actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    // The uint and the string fix the signal's signature as "us"; the id is not compared with
    // those handed out.
    signal << id << actionKey;
    QDBusConnection(m_connectionName).send(signal);
}

void FakeNotificationServer::emitNotificationClosed(uint id, uint reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    QDBusConnection(m_connectionName).send(signal);
}

} // namespace km::test
