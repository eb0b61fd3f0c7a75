// The program's start-up reaches the scheduled notifications: one that came due while the helper
// was not running is shown after its start, with the missed line, and leaves the pending file.
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/usernotify/PendingNotificationFile.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using km::test::FakeNotificationServer;
using km::test::waitUntil;
using km::unotify::PendingNotificationFile;

TEST(ScheduledNotificationsStartup, WhatCameDueWhileTheHelperWasNotRunningIsShownAfterItsStart)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir container;
    const PendingNotificationFile file(QDir(container.path()).filePath(PendingNotificationFile::kFileName));
    km::unotify::UserNotification missed;
    missed.identifier = QStringLiteral("Alarm-Missed");
    missed.title = QStringLiteral("Dentist");
    missed.informativeText = QStringLiteral("Starts at 10:00");
    missed.deliveryDate = km::Date::now().addingTimeInterval(-3600);
    km::unotify::UserNotification later = missed;
    later.identifier = QStringLiteral("Alarm-Later");
    later.deliveryDate = km::Date::now().addingTimeInterval(86400);
    ASSERT_TRUE(file.save({missed, later}));

    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), container.path());
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), km::test::FakeMainApp::mainAppExecutable());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {});
    ASSERT_TRUE(helper.waitForStarted(60000));
    const auto shown = [&] {
        for (const auto &n : server.notifies())
            if (n.summary == QLatin1String("Dentist"))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(shown, 60000)) << helper.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 0);
    ASSERT_FALSE(server.notifies().isEmpty());
    EXPECT_TRUE(server.notifies().constFirst().body.contains(QLatin1String("Missed at")));
    const auto pending = file.load();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().identifier, QStringLiteral("Alarm-Later"));
}

} // namespace
