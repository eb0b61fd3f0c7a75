// Emits one notification-server signal from a connection of its own and exits:
//   km_fake_notification_signal ActionInvoked <id> <key>
//   km_fake_notification_signal NotificationClosed <id> <reason>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("ActionInvoked") && args[1] != QLatin1String("NotificationClosed"))) {
        std::fprintf(stderr, "usage: %s ActionInvoked <id> <key> | NotificationClosed <id> <reason>\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 1;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"), args[1]);
    signal << args[2].toUInt();
    if (args[1] == QLatin1String("ActionInvoked"))
        signal << args[3];
    else
        signal << args[3].toUInt();
    if (!bus.send(signal))
        return 1;
    // A blocking round trip to the bus: the signal has left before the process ends.
    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    return 0;
}
