// km_fake_login1: logind's manager for tests, on the bus that DBUS_SYSTEM_BUS_ADDRESS names.
//
// Owns org.freedesktop.login1 and serves org.freedesktop.login1.Manager at /org/freedesktop/login1:
// Inhibit(what, who, why, mode) -> h returns the write end of a pipe and records the call; the
// record notes when every copy of that end has been closed (the lock is gone). A control object at
// /fakelogin1 (interface org.kmtest.FakeLogin1):
//   Inhibitors() -> as         one line per Inhibit: what, who, why, mode, sender, "open" or "closed",
//                              separated by tabs, oldest first
//   EmitPrepareForSleep(b)     emits the manager's PrepareForSleep signal
//   SetInhibitFails(b)         later Inhibit calls fail with org.freedesktop.login1.OperationFailed
//   Quit()
// Prints "READY <unique name>" once it owns the name; exits with 3 when the name is owned already,
// and quits by itself after --lifetime SECONDS (120 by default).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Record {
    QString what, who, why, mode, sender;
    bool closed = false;
};

QList<Record> g_records;
bool g_inhibitFails = false;

class Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    using QObject::QObject;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        if (g_inhibitFails) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.OperationFailed"), QStringLiteral("inhibiting is refused"));
            return {};
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
            return {};
        }
        const int index = int(g_records.size());
        g_records.append({what, who, why, mode, message().service()});
        auto *notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [notifier, index, fd = ends[0]] {
            char c;
            if (::read(fd, &c, 1) > 0)
                return;
            g_records[index].closed = true;
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(fd);
        });
        const QDBusUnixFileDescriptor reply(ends[1]); // a copy: ours closes now
        ::close(ends[1]);
        return reply;
    }

Q_SIGNALS:
    void PrepareForSleep(bool start);
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kmtest.FakeLogin1")
public:
    explicit Control(Manager *manager) : m_manager(manager) {}

public Q_SLOTS:
    QStringList Inhibitors()
    {
        QStringList lines;
        for (const Record &r : g_records)
            lines << QStringList{r.what, r.who, r.why, r.mode, r.sender,
                                 r.closed ? QStringLiteral("closed") : QStringLiteral("open")}
                         .join(QLatin1Char('\t'));
        return lines;
    }
    void EmitPrepareForSleep(bool start) { Q_EMIT m_manager->PrepareForSleep(start); }
    void SetInhibitFails(bool fails) { g_inhibitFails = fails; }
    void Quit() { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }

private:
    Manager *m_manager;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int lifetime = 120;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--lifetime")));
    if (at > 0 && at + 1 < args.size())
        lifetime = args[at + 1].toInt();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "km_fake_login1: no bus: %s\n", qPrintable(bus.lastError().message()));
        return 2;
    }
    Manager manager;
    Control control(&manager);
    bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    bus.registerObject(QStringLiteral("/fakelogin1"), &control, QDBusConnection::ExportAllSlots);
    if (bus.interface()->registerService(QStringLiteral("org.freedesktop.login1"), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement)
            .value()
        != QDBusConnectionInterface::ServiceRegistered) {
        std::puts("NAME-TAKEN");
        return 3;
    }
    QTimer::singleShot(lifetime * 1000, &app, &QCoreApplication::quit);
    std::printf("READY %s\n", qPrintable(bus.baseService()));
    std::fflush(stdout);
    return app.exec();
}

#include "FakeLogin1Main.moc"
