/*
 * Runs SleepWake and IdleInhibitor against a fake logind and checks which inhibitor locks are held
 * and which notifications are posted. The fixture starts the fake on the private system bus and
 * counts will-sleep and did-wake notices through observers on the default notification centre.
 * Tests of SleepWake call startSleepWake first, so that a delay lock is held before the fake emits
 * PrepareForSleep. Effects travel over D-Bus, so the tests poll for them with waitUntil before
 * checking what must not have changed. The last test needs no fixture: it uses a connection that
 * never opens.
 */
#include "peers/FakeLogin1.h"
#include "peers/FakeMainApp.h"
#include "platform/base/NotificationCenter.h"
#include "platform/systemevents/IdleInhibitor.h"
#include "platform/systemevents/Login1.h"
#include "platform/systemevents/SleepWake.h"
#include "support/LoggedLines.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using km::sysevents::IdleInhibitor;
using km::sysevents::InhibitorLock;
using km::sysevents::SleepWake;
using km::test::FakeLogin1;
using km::test::waitUntil;

// logind (the fake) on the private system bus of this test executable.
class Login1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp with tokens still empty; TearDown runs all the same and then
        // has nothing to remove.
        if (!QDBusConnection::systemBus().isConnected())
            GTEST_SKIP() << "no private system bus";
        ASSERT_TRUE(login1.start());
        auto &center = km::NotificationCenter::defaultCenter();
        tokens = {center.observe(SleepWake::kWillSleepNotification, nullptr,
                                 [this](const km::Notification &) {
                                     ++willSleep;
                                     // Sampled inside the observer, so it tells whether the lock
                                     // was still held while the notice was being posted. The null
                                     // check covers a notice that comes before startSleepWake.
                                     lockHeldDuringWillSleep = sleepWake && sleepWake->holdsDelayLock();
                                 }),
                  center.observe(SleepWake::kDidWakeNotification, nullptr, [this](const km::Notification &) { ++didWake; })};
    }
    void TearDown() override
    {
        // The observers capture this, and the default centre outlives the fixture, so one left
        // behind would be called with a dangling pointer.
        for (auto t : tokens)
            km::NotificationCenter::defaultCenter().removeObserver(t);
    }
    // Released locks stay in the fake's list with closed set, so the size counts the delay locks
    // taken so far, not those held now.
    QList<FakeLogin1::Inhibitor> delayLocks()
    {
        QList<FakeLogin1::Inhibitor> out;
        for (const auto &i : login1.inhibitors())
            if (i.what == QLatin1String("sleep"))
                out << i;
        return out;
    }
    // Starts the layer and waits for its first delay lock.
    void startSleepWake()
    {
        sleepWake = std::make_unique<SleepWake>();
        // A failed ASSERT leaves only this helper; the calling test carries on without the lock.
        ASSERT_TRUE(waitUntil([&] { return sleepWake->holdsDelayLock(); }));
    }
    // A PrepareForSleep signal from a connection that is not logind.
    void forgePrepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(km::sysevents::login1::kPath,
                                                         km::sysevents::login1::kManagerInterface,
                                                         km::sysevents::login1::kPrepareForSleep);
        // logind sends true before the system sleeps and false after it has woken.
        signal << start;
        ASSERT_TRUE(login1.connection().send(signal));
    }

    FakeLogin1 login1;
    // Declared after login1 and so destroyed before it: the fake is still there when the layer
    // goes.
    std::unique_ptr<SleepWake> sleepWake;
    QList<km::NotificationCenter::Token> tokens;
    int willSleep = 0, didWake = 0;
    bool lockHeldDuringWillSleep = false;
};

TEST_F(Login1Test, TheIdleInhibitorHoldsItsDescriptorUntilReleasedAndTwoTakesAreTwoLocks)
{
    km::Error error;
    InhibitorLock first = IdleInhibitor::take(QStringLiteral("Almander is Syncing"), &error);
    ASSERT_TRUE(first.isHeld()) << error.toString().toStdString();
    {
        InhibitorLock second = IdleInhibitor::take(QStringLiteral("Almander is Syncing"));
        ASSERT_TRUE(second.isHeld());
        const auto locks = login1.inhibitors();
        // The same reason given twice still makes two entries; requests are not merged.
        ASSERT_EQ(locks.size(), 2);
        for (const auto &l : locks) {
            EXPECT_EQ(l.what, QStringLiteral("idle"));
            EXPECT_EQ(l.who, QStringLiteral("Almander"));
            EXPECT_EQ(l.why, QStringLiteral("Almander is Syncing"));
            EXPECT_EQ(l.mode, QStringLiteral("block"));
            // The lock was asked for on this process's own system bus connection, so its unique
            // name is the sender.
            EXPECT_EQ(l.sender, QDBusConnection::systemBus().baseService());
            EXPECT_FALSE(l.closed);
        }
    }
    // The second went with its scope; the first holds until released.
    ASSERT_TRUE(waitUntil([&] { return login1.inhibitors().value(1).closed; }));
    EXPECT_FALSE(login1.inhibitors().value(0).closed);
    // The move hands the descriptor over and leaves first empty, so only moved can close the lock
    // now.
    InhibitorLock moved = std::move(first);
    EXPECT_FALSE(first.isHeld());
    moved.release();
    EXPECT_FALSE(moved.isHeld());
    ASSERT_TRUE(waitUntil([&] { return login1.inhibitors().value(0).closed; }));
}

TEST_F(Login1Test, ARefusedInhibitorIsAnErrorValue)
{
    login1.setInhibitFails(true);
    km::Error error;
    const InhibitorLock lock = IdleInhibitor::take(QStringLiteral("Almander is Syncing"), &error);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(error.domain(), km::sysevents::kSystemEventsErrorDomain);
    EXPECT_EQ(error.code(), km::sysevents::kInhibitFailed);
    // The D-Bus error name has to survive into the text a user or a log sees.
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("org.freedesktop.login1.OperationFailed")))
        << error.toString().toStdString();
}

TEST_F(Login1Test, SleepReleasesTheDelayLockAfterTheWillSleepNoticeAndWakeTakesANewOne)
{
    startSleepWake();
    auto locks = delayLocks();
    ASSERT_EQ(locks.size(), 1);
    EXPECT_EQ(locks[0].who, QStringLiteral("Almander"));
    EXPECT_EQ(locks[0].mode, QStringLiteral("delay"));
    EXPECT_FALSE(locks[0].closed);

    login1.emitPrepareForSleep(true);
    // The notice is counted here and the closing is seen by the fake, so both have to be awaited.
    ASSERT_TRUE(waitUntil([&] { return willSleep == 1 && delayLocks().value(0).closed; }));
    EXPECT_TRUE(lockHeldDuringWillSleep); // released only once the observers had returned
    EXPECT_FALSE(sleepWake->holdsDelayLock());
    login1.emitPrepareForSleep(true); // said again while asleep: nothing more
    EXPECT_EQ(didWake, 0);

    login1.emitPrepareForSleep(false);
    // Two entries: the closed lock from before the sleep and the new one.
    ASSERT_TRUE(waitUntil([&] { return didWake == 1 && delayLocks().size() == 2 && sleepWake->holdsDelayLock(); }));
    // The repeated true went out before the false that caused the wake, so a count still at 1
    // shows that the repeat posted nothing.
    EXPECT_EQ(willSleep, 1);
    EXPECT_FALSE(delayLocks().value(1).closed);

    sleepWake.reset();
    ASSERT_TRUE(waitUntil([&] { return delayLocks().value(1).closed; }));
}

TEST_F(Login1Test, PrepareForSleepFromAnotherConnectionChangesNothing)
{
    startSleepWake();
    // Each forged signal goes out before the control call that makes logind signal, on the same
    // connection, so it has been handled when logind's own signal arrives.
    forgePrepareForSleep(true);
    // A genuine false posts a wake even with no sleep before it, which makes it a marker: once
    // didWake is 1, the forged true has been dealt with.
    login1.emitPrepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return didWake == 1; }));
    EXPECT_EQ(willSleep, 0);
    EXPECT_TRUE(sleepWake->holdsDelayLock());
    // Waking with a lock already in hand takes no second one.
    EXPECT_EQ(delayLocks().size(), 1);
    EXPECT_FALSE(delayLocks().value(0).closed);

    forgePrepareForSleep(false);
    login1.emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return willSleep == 1; }));
    EXPECT_EQ(didWake, 1);
}

TEST_F(Login1Test, ANewLogindIsFollowedByItsOwnerName)
{
    startSleepWake();
    const QString first = sleepWake->login1Owner();
    login1.stop();
    FakeLogin1 restarted;
    ASSERT_TRUE(restarted.start());
    ASSERT_TRUE(waitUntil([&] { return sleepWake->login1Owner() == restarted.uniqueName() && sleepWake->holdsDelayLock(); }));
    // A bus does not reuse unique names, so a restarted logind can be told from the old one by its
    // owner name.
    EXPECT_NE(first, restarted.uniqueName());
    restarted.emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return willSleep == 1; }));
}

TEST(SleepWakeWithoutABus, OneWarningNoLocksAndNoNotices)
{
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/km-no-bus"),
                                                               QStringLiteral("km-no-bus"));
    ASSERT_FALSE(none.isConnected());
    QTemporaryDir logs;
    std::unique_ptr<SleepWake> sleepWake;
    km::Error error;
    InhibitorLock idle;
    // Both the layer and the inhibitor meet the missing bus inside one capture, so the single
    // warning expected below covers the two together.
    const QStringList lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("nobus"), [&] {
        sleepWake = std::make_unique<SleepWake>(none);
        idle = IdleInhibitor::take(QStringLiteral("Almander is Syncing"), &error, none);
    });
    EXPECT_FALSE(sleepWake->isListening());
    EXPECT_FALSE(sleepWake->holdsDelayLock());
    EXPECT_FALSE(idle.isHeld());
    // A missing bus leaves the error unset, whereas a refusal by logind fills it in.
    EXPECT_FALSE(error) << error.toString().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("no system bus")).size(), 1) << lines.join('\n').toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("km-no-bus"));
}

} // namespace
