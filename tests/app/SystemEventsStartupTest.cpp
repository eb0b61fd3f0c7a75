// The program's start-up reaches the sleep and wake layer: on a system bus of the test's own with
// logind's fake, the helper holds a sleep delay lock, gives it up for a sleep, takes it again on
// wake and lets it go when it quits.
#include "peers/FakeLogin1.h"
#include "peers/FakeMainApp.h"
#include "peers/PrivateBus.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace system_events_startup_test {

namespace {

using km::test::FakeLogin1;
using km::test::waitUntil;

// Keeps the order of login1.inhibitors(), and released locks stay in the result with closed set.
// The test relies on both: index 0 is the lock taken at start-up, index 1 the one taken after
// wake, and the size counts locks ever taken, not those still held.
QList<FakeLogin1::Inhibitor> delayLocks(FakeLogin1 &login1)
{
    QList<FakeLogin1::Inhibitor> out;
    for (const auto &i : login1.inhibitors())
        if (i.what == QLatin1String("sleep") && i.mode == QLatin1String("delay"))
            out << i;
    return out;
}

// Joins the text of all files in the container's Logs folder. A missing folder or a file that
// can't be opened adds nothing, so this can be called before the helper has logged anything.
QString logText(const QString &container)
{
    QString text;
    const QDir logs(container + QStringLiteral("/Logs"));
    for (const QString &name : logs.entryList(QDir::Files)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(log.readAll());
    }
    return text;
}

TEST(SystemEventsStartup, TheHelperHoldsASleepDelayLockAndFollowsSleepAndWake)
{
    km::test::PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errors().toStdString();
    FakeLogin1 login1(bus.address());
    ASSERT_TRUE(login1.start());

    QTemporaryDir container;
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), container.path());
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), km::test::FakeMainApp::mainAppExecutable());
    // D-Bus clients take the system bus address from this variable, which sends the helper to the
    // private bus and its fake logind. It has to be set before start(), as a running process keeps
    // the environment it was given.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {});
    ASSERT_TRUE(helper.waitForStarted(60000));
    // Reading standard error drains it, so a later call shows only what arrived since the one
    // before; the log files are read in full each time.
    const auto said = [&] { return helper.readAllStandardError().toStdString() + logText(container.path()).toStdString(); };

    ASSERT_TRUE(waitUntil([&] { return delayLocks(login1).size() == 1; }, 60000)) << said();
    EXPECT_EQ(delayLocks(login1).value(0).who, QStringLiteral("Almander"));
    EXPECT_FALSE(delayLocks(login1).value(0).closed);

    login1.emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return delayLocks(login1).value(0).closed; })) << said();
    login1.emitPrepareForSleep(false);
    // Two entries are expected because the closed first lock is still listed beside the new one.
    ASSERT_TRUE(waitUntil([&] { return delayLocks(login1).size() == 2; })) << said();

    ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 0) << said();
    ASSERT_TRUE(waitUntil([&] { return delayLocks(login1).value(1).closed; })) << said();
    const QString log = logText(container.path());
    EXPECT_TRUE(log.contains(QLatin1String("will sleep")) && log.contains(QLatin1String("did wake"))) << said();
}

} // namespace

} // namespace system_events_startup_test
