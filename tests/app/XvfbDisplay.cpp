/*
 * Starts a private Xvfb server on a display number the server picks itself, and passes that number
 * as DISPLAY to the programs run against it. start() has to succeed before helperEnvironment() or
 * runPython() is of use, because both read the display name it stores. runTheChecksOnXvfb() builds
 * on this: it runs its own test executable a second time on such a server and judges that run by
 * its exit status, its output and the grabs it leaves.
 */
#include "XvfbDisplay.h"

#include "peers/FakeMainApp.h"
#include "support/TestContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace km::test {

bool XvfbDisplay::installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

bool XvfbDisplay::start(QString *why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // -noreset: by default the server resets when its last client leaves and closes every client
    // that connected meanwhile; a program started while a probe of the test was leaving was then
    // refused ("could not connect to display"), the more often the more loaded the machine.
    if (!m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                               QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")})) {
        *why = QStringLiteral("Xvfb could not be started");
        return false;
    }
    // Set before the display number is known, so that stop(), which the destructor calls too, also
    // ends a server that never reported one.
    m_started = true;
    // With -displayfd 1 the server writes its number and a newline to standard output once it is
    // ready. Waiting for the newline keeps a half-read "12" from being taken as 1; a server that
    // exits ends the wait early.
    waitUntil([&] { return m_server.output().contains('\n') || !m_server.running(); }, 60000);
    bool ok = false;
    // Empty output, after an exit or the full 60 seconds, fails the conversion; "5\n" gives the
    // display ":5".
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

void runTheChecksOnXvfb(const char *flagVariable, const char *grabsVariable, const QString &grabs,
                        const QStringList &expectedGrabs, int timeoutMs)
{
    // The second run inherits the flag, so a runner matched by *OnX* stops here instead of
    // starting itself again. Its skip would still fail the check for SKIPPED below, so a runner's
    // name must not contain OnX.
    if (qEnvironmentVariableIsSet(flagVariable))
        GTEST_SKIP() << "the run on the X server itself";
    if (!XvfbDisplay::installed() || !QFileInfo::exists(QStringLiteral("/usr/bin/xdotool")))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XvfbDisplay x;
    QString why;
    ASSERT_TRUE(x.start(&why)) << why.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QString::fromLatin1(flagVariable), QStringLiteral("1"));
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/') + grabs;
    QDir().mkpath(folder);
    // Grabs left by an earlier run would otherwise satisfy the existence check at the end.
    for (const QString &name : expectedGrabs)
        QFile::remove(folder + QLatin1Char('/') + name);
    env.insert(QString::fromLatin1(grabsVariable), folder);
    const PeerResult r =
        spawnPeer(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=*OnX*")}, env, timeoutMs);
    const std::string output = (r.out + r.err).toStdString();
    ASSERT_TRUE(r.finished) << output;
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << output;
    EXPECT_TRUE(r.out.contains("[  PASSED  ]")) << output;
    // Skipped checks still exit with 0, so only the output shows that something was not checked.
    EXPECT_FALSE(r.out.contains("[  SKIPPED ]")) << output;
    for (const QString &name : expectedGrabs)
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
}

} // namespace km::test
