#include "XvfbDisplay.h"

#include "peers/FakeMainApp.h"
#include "support/TestContainer.h"

#include <QStandardPaths>

namespace km::test {

bool XvfbDisplay::installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

bool XvfbDisplay::start(QString *why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (!m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")})) {
        *why = QStringLiteral("Xvfb could not be started");
        return false;
    }
    m_started = true;
    waitUntil([&] { return m_server.output().contains('\n') || !m_server.running(); }, 30000);
    bool ok = false;
    const int number = m_server.output().trimmed().toInt(&ok);
    if (!ok) {
        *why = QStringLiteral("Xvfb did not start: ") + QString::fromUtf8(m_server.errors());
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

void XvfbDisplay::stop()
{
    if (m_started)
        m_server.terminate(10000);
    m_started = false;
}

QProcessEnvironment XvfbDisplay::helperEnvironment(const QString &containerDir) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), containerDir);
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), FakeMainApp::mainAppExecutable());
    return env;
}

PeerResult XvfbDisplay::runPython(const QString &script, const QStringList &args) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    return spawnPeer(QString::fromLatin1(systemPython()), QStringList{QStringLiteral("-c"), script} + args, env, 30000);
}

} // namespace km::test
