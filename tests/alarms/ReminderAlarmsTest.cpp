// A to-do of a reminder list with an alarm, through the real bridge and the notification centre
// over the fake notification server: the alarm is shown when it fires, with Complete; choosing
// Complete completes the to-do in its file, which todoman then lists as completed.
#include "alarms/AlarmNotificationController.h"
#include "app/UserNotificationActions.h"
#include "eventkit/BXTaskReminderLogicEK.h"
#include "eventkit/ReminderFixture.h"
#include "model/KMCalTask.h"
#include "peers/FakeNotificationServer.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

namespace km::eventkit::test {
namespace {

// The controller is handed a raw pointer to the centre, and the centre one to the delegate, so
// teardown has to work from the controller outwards.
class ReminderAlarmsTest : public ReminderFixture {
protected:
    void SetUp() override
    {
        ReminderFixture::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(true, AlarmNotificationController::kEventKitUseKMAlarmsKey);
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-reminder-alarms-test"));
        // Skipping leaves SetUp here, yet gtest still runs TearDown; that is why TearDown tests
        // alarms and center before using them.
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(server.start());
        center = std::make_unique<km::unotify::UserNotificationCenter>(bus);
        actions = std::make_unique<km::app::UserNotificationActions>(nullptr);
        center->setDelegate(actions.get());
        // As the start-up registers it.
        BXTaskReminderLogic::setRegistered(&BXTaskReminderLogicEK::shared());
    }
    void TearDown() override
    {
        // The controller is shared, so reset() alone would not end it while someone else holds a
        // reference. It is stopped first, while the centre it was created with still exists.
        if (alarms)
            alarms->stop();
        alarms.reset();
        // The delegate is taken out before actions is destroyed, so the centre is not left with a
        // dangling pointer.
        if (center)
            center->setDelegate(nullptr);
        center.reset();
        actions.reset();
        BXTaskReminderLogic::setRegistered(nullptr);
        ReminderFixture::TearDown();
        QDBusConnection::disconnectFromBus(QStringLiteral("km-reminder-alarms-test"));
    }

    // QDBusConnection has no default constructor, so this is a placeholder until SetUp assigns the
    // named connection.
    QDBusConnection bus{QString()};
    km::test::FakeNotificationServer server;
    std::unique_ptr<km::unotify::UserNotificationCenter> center;
    std::unique_ptr<km::app::UserNotificationActions> actions;
    std::shared_ptr<AlarmNotificationController> alarms;
};

TEST_F(ReminderAlarmsTest, AToDoAlarmIsShownWithCompleteAndCompleteCompletesItsFile)
{
    startReminders();
    // Due in ten minutes and a few seconds; the alarm ten minutes before.
    const QDateTime due = QDateTime::currentDateTimeUtc().addSecs(600 + 8);
    // The literal Z is right because due is in UTC. Set up at 12:00:00, the to-do is due at
    // 12:10:08 and its alarm falls at 12:00:08. The format drops fractions of a second, so the
    // lead is seven to eight seconds, and everything up to the scheduling has to fit into it.
    writeTodo(QStringLiteral("rent"), {QStringLiteral("SUMMARY:Pay rent"),
                                       QStringLiteral("DUE:") + due.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")),
                                       QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                                       QStringLiteral("DESCRIPTION:Pay rent"), QStringLiteral("TRIGGER:-PT10M"),
                                       QStringLiteral("END:VALARM")});
    KMCalTask *task = mirrorTask(reminder(QStringLiteral("rent")));
    ASSERT_TRUE(task);
    ASSERT_TRUE(saveAsBridge().isNull());

    alarms = AlarmNotificationController::create(center.get());
    // Fixed answers stand in for the real access checks. They are installed before the alarms are
    // created, so that the creation already sees them.
    AlarmNotificationController::EventKitAccess access;
    access.enabledEvents = [] { return true; };
    access.eventAuthorizationStatus = [] { return int(km::syscal::EKAuthorizationStatusAuthorized); };
    access.calendarIdentifiers = [] { return QStringList(); };
    access.setupAssistantIsActive = [] { return false; };
    access.enabledReminders = [] { return true; };
    alarms->setEventKitAccessForTesting(access);
    alarms->createUpcomingEventKitAlarms();
    // The count below is taken straight away, so the controller's queue is drained first.
    alarms->ekProcessQueue()->waitUntilAllOperationsAreFinished();
    ASSERT_EQ(alarms->eventKitAlarmArray().size(), 1);

    // Shown when it fires (about eight seconds from now), with Complete among its actions.
    ASSERT_TRUE(pumpUntil([&] { return !server.notifies().isEmpty(); }, 90));
    const km::test::FakeNotificationServer::Notify shown = server.notifies().first();
    EXPECT_EQ(shown.summary, QStringLiteral("Pay rent"));
    // The actions come as key, label pairs.
    qsizetype at = -1;
    // Labels sit at the odd positions, each with its key just before it. With {"a", "Open", "b",
    // "Complete"} the match is at i = 3 and at becomes 2; without a match it stays -1.
    for (qsizetype i = 1; i < shown.actions.size(); i += 2)
        if (shown.actions.at(i) == QStringLiteral("Complete"))
            at = i - 1;
    ASSERT_GE(at, 0) << shown.actions.join(u',').toStdString();
    // The server reports the key of the action and not its label, together with the id it returned
    // for this notification.
    server.emitActionInvoked(shown.returnedId, shown.actions.at(at));

    const QString path = folder() + QStringLiteral("/rent.ics");
    // The file is read anew on each call. One that can't be opened at that moment gives an empty
    // text, so the polling below simply goes on.
    const auto text = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(pumpUntil([&] { return text().contains(QStringLiteral("STATUS:COMPLETED")); }, 60)) << text().toStdString();
    // A second reader of the file confirms the result, since finding the status line alone would
    // not prove that the file still parses.
    const QString listed = QString::fromUtf8(todoman({QStringLiteral("--porcelain"), QStringLiteral("list"),
                                                      QStringLiteral("--status"), QStringLiteral("COMPLETED")}));
    EXPECT_TRUE(listed.contains(QStringLiteral("Pay rent"))) << listed.toStdString();
}

} // namespace
} // namespace km::eventkit::test
