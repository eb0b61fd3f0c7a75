// A cloud service that cannot be reached, through the sync controller and a scheduler on the test
// clock: the start-up sync and the sync of every interval meet a closed loopback port; the user
// gets one message, each interval tries again, and the first sync that reaches the service
// removes the message. Before each step the controller has settled: nothing it set going is left
// to start a sync that the next move of the test clock would find under way (a move of a quarter
// of an hour fires the step watchdog of a sync in flight, and the interval's check skips while a
// sync runs).
#include "CloudTestSupport.h"

#include "platform/web/URLErrorMapping.h"
#include "platform/base/NotificationCenter.h"
#include "store/KMCalCalendarStore.h"
#include "support/FakeReachability.h"
#include "support/LoggedLines.h"
#include "support/UnreachableService.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "sync/ApplicationSyncController.h"
#include "app/CronTabController.h"
#include "sync/SyncOperationQueue.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>

namespace km::test {
namespace {

constexpr double kNow = 800000000.0;
constexpr double kInterval = 15 * 60.0;

class CloudUnreachableTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        m_endToken = km::NotificationCenter::defaultCenter().observe(KMSyncStatusEndedNotification, nullptr,
                                                                    [this](const km::Notification &) { ++m_ended; });
        controller = ApplicationSyncController::sharedSyncController();
        ASSERT_TRUE(controller);
        controller->resetForTesting();
        controller->setHeadlessForTesting(true);
        // A network that stays online, and the observers set up now rather than by the hop of the
        // controller's start in the middle of the test: a change of the system's network status
        // would ask for a check of its own beside the interval's.
        controller->setReachability(&network);
        controller->setupNotifications();
        scheduler = std::make_unique<CronTabController>(KMDefaultKeys::sharedGroupDefaults(), true);
        controller->setSchedulerForTesting(scheduler.get());
    }
    void TearDown() override
    {
        km::NotificationCenter::defaultCenter().removeObserver(m_endToken);
        controller->resetForTesting();
        controller->setReachability(nullptr);
        controller->setSchedulerForTesting(nullptr);
        scheduler.reset();
        CloudTest::TearDown();
    }
    void pointAt(const QString &base)
    {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(base, QStringLiteral("ASDirectIP"));
        SyncOperationKMOnline::resetServiceBaseURLForTesting();
    }
    // Nothing runs and nothing waits to start a sync: no operation, no count-down, no change or
    // settings upload timer.
    bool settled() const
    {
        return !controller->isInAutoSyncWait() && km::sync::syncOperationQueue().operationCount() == 0 &&
               !controller->autoSyncTimerInterval() && !controller->settingsAutoSyncPending();
    }
    // The sign-in lines logged while fn runs and until at least one more sync has ended and the
    // controller has settled, also after the main queue was drained (the drain may run a pass of
    // the scheduler that starts a count-down: the step then waits for that sync too).
    QStringList signInsDuring(const std::function<void()> &fn)
    {
        const int syncs = m_ended.load() + 1;
        const QStringList lines = linesLoggedBy(containerDir(), QStringLiteral("unreachable"), [&] {
            fn();
            do {
                EXPECT_TRUE(km::MainThreadWait::until(
                    [&] {
                        km::MainQueue::runPendingHops();
                        return m_ended.load() >= syncs && settled();
                    },
                    60))
                    << m_ended.load() << " syncs ended";
                drainMainQueue();
            } while (!settled() && !HasFailure());
        });
        if (m_ended.load() < syncs)
            ADD_FAILURE() << lines.join(u'\n').right(8000).toStdString();
        QStringList out;
        for (const QString &line : lines)
            if (line.contains(QLatin1String("[SyncOperationKMOnline authenticate")))
                out << line;
        return out;
    }
    static int linesWith(const QStringList &lines, const QString &text)
    {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(text); }));
    }
    // The scheduler's periodic job after one interval more on the test clock.
    void nextInterval(TestClock &clock)
    {
        clock.advance(kInterval + 1);
        scheduler->performOperations();
    }

    std::shared_ptr<ApplicationSyncController> controller;
    std::unique_ptr<CronTabController> scheduler;
    FakeReachability network{km::sysevents::Reachability::Status::Online};
    km::NotificationCenter::Token m_endToken = 0;
    std::atomic<int> m_ended{0};
};

TEST_F(CloudUnreachableTest, OneMessageARetryEachIntervalAndTheMessageGoesWhenTheServiceAnswers)
{
    TestClock clock(kNow);
    const QString closed = closedLoopbackAddress();
    ASSERT_FALSE(closed.isEmpty());
    pointAt(closed);
    // An account that synced before, half an hour ago.
    KMSyncAccount *a = accountOnMain();
    a->setValue(u"enabled", true);
    a->setValue(u"automaticSyncEnabled", true);
    a->setValue(u"lastSyncUserName", a->username());
    a->setValue(u"lastFullSyncDate", QVariant::fromValue(km::Date(kNow - 2 * kInterval)));
    ASSERT_FALSE(store()->saveChanges());
    a->setValue(u"firstTimeSync", false);
    ASSERT_FALSE(store()->saveChanges());
    // The program ran before: its interval check last ran a minute ago, so the first one comes with
    // the first interval (a check never run would be due at once, beside the start-up sync).
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariant::fromValue(km::Date(kNow - 60)),
                                                          ApplicationSyncController::kAutomaticSyncTimeCheckKey);
    const QString refused = QStringLiteral("authenticateCompletionBlock]  Error:");
    const QMultiMap<qint64, QString> told{
        {km::URLErrorCannotConnectToHost, KMLocalizedString(QStringLiteral("Failed User Authorization"))}};

    QStringList lines = signInsDuring([&] { controller->startupSync(); });
    EXPECT_EQ(linesWith(lines, refused), 1) << "the start-up sync\n" << lines.join(u'\n').toStdString();
    EXPECT_EQ(userMessages(), told);
    const QStringList shown = syncErrorMessages(kTitle);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QLatin1String("Could not connect to the server."))) << shown[0].toStdString();

    for (int interval = 1; interval <= 2; ++interval) {
        SCOPED_TRACE(interval);
        lines = signInsDuring([&] { nextInterval(clock); });
        // At least once: on a loaded machine another sync the account asked for may meet the same interval.
        EXPECT_GE(linesWith(lines, refused), 1) << "each interval tries again\n" << lines.join(u'\n').toStdString();
        EXPECT_EQ(userMessages(), told) << "no second message";
    }

    pointAt(QString::fromUtf8(cloud->base()));
    lines = signInsDuring([&] { nextInterval(clock); });
    EXPECT_EQ(linesWith(lines, refused), 0) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(userMessages().isEmpty()) << "the message goes with the first sync that reaches the service";
    ASSERT_FALSE(requestLines().isEmpty());
    EXPECT_TRUE(requestLines().first().contains(QLatin1String("/users/auth?"))) << requestLines().join(u'\n').toStdString();
}

} // namespace
} // namespace km::test
