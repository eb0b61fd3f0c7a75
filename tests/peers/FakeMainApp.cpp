#include "peers/FakeMainApp.h"

#include "BuildConfig.h"
#include "peers/PeerProcess.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cstdio>

namespace km::test {

namespace {
const QString kControlInterface = QStringLiteral("org.kmtest.StandIn");
const QString kControlPath = QStringLiteral("/standin");

QDBusConnection controlConnection()
{
    // A connection of its own, so that blocking control calls never wait behind the code under test.
    static int counter = 0;
    // connectToBus() hands back the existing connection when a name is in use, so the counter
    // gives each handle its own, and the destructor can close it without cutting off another
    // handle.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-standin-control-%1").arg(++counter));
}
} // namespace

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The predicate runs before the deadline is looked at, so it is tried at least once, even with
    // a timeout of 0.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns at once when nothing is pending; the sleep keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return true;
}

QString FakeMainApp::mainAppExecutable() { return QStringLiteral(KM_FAKE_MAIN_APP_EXE); }
QString FakeMainApp::otherAppExecutable() { return QStringLiteral(KM_FAKE_OTHER_APP_EXE); }

FakeMainApp::FakeMainApp(const QString &executable) : m_executable(executable), m_bus(controlConnection()) {}

FakeMainApp::~FakeMainApp()
{
    quit();
    if (m_process) {
        if (!m_process->waitForExit(3000))
            m_process->kill();
        // What the stand-in said on its error output, for the test's log.
        const QByteArray said = m_process->errors();
        if (!said.isEmpty())
            std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
    }
    QDBusConnection::disconnectFromBus(m_bus.name());
}

bool FakeMainApp::start(const QStringList &options)
{
    m_process = std::make_unique<PeerProcess>();
    if (!m_process->start(m_executable, options))
        return false;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Sampled before the output is read: if the process prints READY and exits in between, the
        // text is still searched before the exit ends the loop.
        const bool exited = !m_process->running();
        m_output = m_process->output();
        const int at = m_output.indexOf("READY ");
        if (at >= 0) {
            const int end = m_output.indexOf('\n', at);
            // A line still without its newline may be cut short, so it is left for the next round.
            // "READY :1.7" and a newline give at 0 and end 10, and mid(6, 4) is ":1.7".
            if (end > at) {
                m_uniqueName = QString::fromUtf8(m_output.mid(at + 6, end - at - 6));
                return true;
            }
        }
        if (exited)
            return false;
        QThread::msleep(10);
    }
    return false;
}

void FakeMainApp::attach(const QString &uniqueName) { m_uniqueName = uniqueName; }

QString FakeMainApp::output()
{
    if (m_process)
        m_output = m_process->output();
    return QString::fromUtf8(m_output);
}

QDBusMessage FakeMainApp::control(const QString &member, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_uniqueName, kControlPath, kControlInterface, member);
    call.setAutoStartService(false);
    call.setArguments(arguments);
    // Waits up to 30 seconds without running this thread's event loop, so D-Bus objects served by
    // that loop cannot answer in the meantime.
    return m_bus.call(call, QDBus::Block, 30000);
}

FakeMainApp::CallResult FakeMainApp::callHelper(const QString &interface, const QString &member, const QVariantList &arguments)
{
    QVariantList wrapped;
    for (const QVariant &a : arguments)
        wrapped.append(QVariant::fromValue(QDBusVariant(a)));
    CallResult result;
    const QDBusMessage reply = control(QStringLiteral("CallHelper"), {interface, member, QVariant::fromValue(wrapped)});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        result.error = QStringLiteral("stand-in: ") + reply.errorName();
        result.message = reply.errorMessage();
        return result;
    }
    const QJsonObject o = QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    result.error = o.value(QStringLiteral("error")).toString();
    result.message = o.value(QStringLiteral("message")).toString();
    result.results = o.value(QStringLiteral("results")).toArray().toVariantList();
    return result;
}

FakeMainApp::WriteResult FakeMainApp::writeAndSend(const QString &entity, int inserts, const QStringList &updates,
                                                   const QStringList &deletes)
{
    WriteResult result;
    const QDBusMessage reply = control(QStringLiteral("WriteAndSend"), {entity, inserts, updates, deletes});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        result.error = QStringLiteral("stand-in: ") + reply.errorName();
        return result;
    }
    const QJsonObject o = QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    result.error = o.value(QStringLiteral("error")).toString();
    result.changes = o.value(QStringLiteral("changes")).toObject().toVariantMap();
    return result;
}

QStringList FakeMainApp::databaseOptions(const QString &databaseFile)
{
    return {QStringLiteral("--database"), databaseFile, QStringLiteral("--model"),
            QStringLiteral(ALMANDER_SOURCE_DIR "/resources/model/kmdataCS")};
}

QJsonArray FakeMainApp::received()
{
    const QDBusMessage reply = control(QStringLiteral("Received"));
    // Text that is not a JSON array, such as an error reply's message, gives an empty array.
    return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
}

bool FakeMainApp::waitForReceived(int count, int timeoutMs)
{
    // Each poll is a control call that may itself block, so the wait can outlast timeoutMs.
    return waitUntil([&] { return received().size() >= count; }, timeoutMs);
}

void FakeMainApp::emitSignal(const QString &interface, const QString &member)
{
    control(QStringLiteral("EmitSignal"), {interface, member});
}

bool FakeMainApp::emitSignalWithKey(const QString &member, const QString &key)
{
    return control(QStringLiteral("EmitSignalWithKey"), {member, key}).arguments().value(0).toBool();
}

bool FakeMainApp::releaseName() { return control(QStringLiteral("ReleaseName")).arguments().value(0).toBool(); }
bool FakeMainApp::takeName() { return control(QStringLiteral("TakeName")).arguments().value(0).toBool(); }

void FakeMainApp::quit()
{
    if (m_uniqueName.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(m_uniqueName, kControlPath, kControlInterface, QStringLiteral("Quit"));
    call.setAutoStartService(false);
    m_bus.call(call, QDBus::Block, 3000);
    m_uniqueName.clear();
}

} // namespace km::test
