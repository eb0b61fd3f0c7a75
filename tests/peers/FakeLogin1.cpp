/*
 * Runs the fake logind as a child process and steers it over D-Bus through a control interface of
 * its own. start() launches the executable on the chosen bus and reads the unique name from its
 * first output line; control() addresses its calls to that name, so they need a started fake.
 * stop(), which the destructor also runs, asks it to quit and then terminates the process.
 */
#include "peers/FakeLogin1.h"

#include "peers/FakeMainApp.h"

#include <QDBusMessage>
#include <QProcessEnvironment>
#include <atomic>

namespace km::test {
namespace {

const QString kControlPath = QStringLiteral("/fakelogin1");
const QString kControlInterface = QStringLiteral("org.kmtest.FakeLogin1");

QString addressOrSystem(const QString &address)
{
    return address.isEmpty() ? qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS") : address;
}

QString nextConnectionName()
{
    // QtDBus keeps connections by name, so each instance needs its own; a shared name would also
    // let one destructor disconnect another's.
    static std::atomic<int> n{0};
    return QStringLiteral("km-fake-login1-control-%1").arg(++n);
}

} // namespace

QString FakeLogin1::executable() { return QStringLiteral(KM_FAKE_LOGIN1_EXE); }

FakeLogin1::FakeLogin1(const QString &busAddress)
    : m_address(addressOrSystem(busAddress)), m_connectionName(nextConnectionName()),
      m_bus(QDBusConnection::connectToBus(m_address, m_connectionName))
{
}

FakeLogin1::~FakeLogin1()
{
    stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeLogin1::start()
{
    if (!m_bus.isConnected())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    if (!m_process.start(executable(), {}, env))
        return false;
    // Waiting also ends when the process exits, so an early failure does not use up the full
    // minute.
    if (!waitUntil([&] { return m_process.output().contains('\n') || !m_process.running(); }, 60000))
        return false;
    const QByteArray line = m_process.output().split('\n').value(0);
    if (!line.startsWith("READY "))
        return false;
    // "READY :1.5" gives ":1.5".
    m_uniqueName = QString::fromUtf8(line.mid(6)).trimmed();
    return true;
}

void FakeLogin1::stop()
{
    // An empty name means no fake is ready, which makes a second stop() harmless.
    if (m_uniqueName.isEmpty())
        return;
    control(QStringLiteral("Quit"));
    m_process.terminate(10000);
    m_uniqueName.clear();
}

QDBusMessage FakeLogin1::control(const QString &member, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_uniqueName, kControlPath, kControlInterface, member);
    call.setAutoStartService(false);
    call.setArguments(arguments);
    return m_bus.call(call, QDBus::Block, 10000);
}

QList<FakeLogin1::Inhibitor> FakeLogin1::inhibitors()
{
    QList<Inhibitor> out;
    for (const QString &line : control(QStringLiteral("Inhibitors")).arguments().value(0).toStringList()) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // Lines without exactly six tab-separated fields are skipped.
        if (f.size() == 6)
            out.append({f[0], f[1], f[2], f[3], f[4], f[5] == QLatin1String("closed")});
    }
    return out;
}

void FakeLogin1::emitPrepareForSleep(bool start) { control(QStringLiteral("EmitPrepareForSleep"), {start}); }
void FakeLogin1::setInhibitFails(bool fails) { control(QStringLiteral("SetInhibitFails"), {fails}); }

} // namespace km::test
