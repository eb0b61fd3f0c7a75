// The program's start-up reaches automatic sync: on an empty container the scheduler releases the
// alarm start-up check and then the sync of every account, after the stored interval was applied.
#include "peers/FakeMainApp.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using km::test::waitUntil;

// Joins the log files in name order. Until the helper has created the directory the list is empty
// and so is the text, which makes this fit for polling.
QString logText(const QString &container)
{
    QString text;
    const QDir logs(container + QStringLiteral("/Logs"));
    for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(log.readAll());
    }
    return text;
}

TEST(AutoSyncStartup, TheSchedulerReleasesTheAlarmCheckThenTheSyncOfAllAccounts)
{
    QTemporaryDir container;
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), container.path());
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), km::test::FakeMainApp::mainAppExecutable());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {});
    ASSERT_TRUE(helper.waitForStarted(60000));
    const QString alarms = QStringLiteral("LOCAL ALARMS: Startup Block noticed");
    const QString syncAll = QStringLiteral("ApplicationSyncController syncAllWithSyncType: 3");
    // The result is kept rather than asserted at once, so that the helper is ended and waited for
    // even if the line did not appear in time.
    const bool released = waitUntil([&] { return logText(container.path()).contains(syncAll); }, 90000);
    ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
    ASSERT_TRUE(helper.waitForFinished(60000));
    // Read again after the exit, to include what the helper wrote while it was closing down.
    const QString log = logText(container.path());
    // For failure messages: the helper's error output, which is consumed by the reading, and the
    // last 6000 characters of the log.
    const auto said = [&] { return helper.readAllStandardError().toStdString() + log.right(6000).toStdString(); };
    ASSERT_TRUE(released) << said();
    EXPECT_EQ(helper.exitCode(), 0) << said();
    // indexOf gives -1 for text that isn't found, and -1 would pass the "earlier than" checks.
    // Both positions are therefore asserted to be at least 0 before they are compared; the sync
    // line is covered by released.
    const qsizetype interval = log.indexOf(QLatin1String("ApplicationSyncController setAutoSyncMinutes: 15"));
    const qsizetype alarm = log.indexOf(alarms);
    ASSERT_GE(interval, 0) << said();
    ASSERT_GE(alarm, 0) << said();
    EXPECT_LT(interval, alarm) << "applied at launch, before the release";
    EXPECT_LT(alarm, log.indexOf(syncAll)) << said();
}

} // namespace
