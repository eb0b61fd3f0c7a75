/*
 * Tests how UserNotificationCenter schedules, saves, shows and recovers notifications, using a
 * fake server on the session bus and, in most tests, a clock set by hand. The pending file links
 * one run to the next: resetting the centre and calling startCenter on the same path plays a quit
 * and a restart, while the server keeps its record across both. Missed notifications wait until
 * they are released, either by the start-up notification or by a direct call. settle sends a probe
 * through the centre and waits for it, so that a check for something not shown means something; it
 * needs both a centre and a running server. Other tests use child processes, threads and a real
 * timer, and the last two check the notification value and its archive alone.
 */
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/WallClockTimer.h"
#include "platform/usernotify/PendingNotificationFile.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "platform/usernotify/UserNotificationCoding.h"
#include "peers/PeerProcess.h"
#include "support/SpawnPeer.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <thread>

using km::test::FakeNotificationServer;
using km::test::waitUntil;
using namespace km::unotify;

namespace {

// The zero point of the hand-set clock, in km::Date seconds; the offsets in the tests count from
// here.
constexpr double kT = 800000000.0;

// The title repeats the identifier because the tests find a notification at the server by its
// summary; this way the names in shown() match those in scheduledIds().
UserNotification at(const QString &identifier, double offset)
{
    UserNotification n;
    n.identifier = identifier;
    n.title = identifier;
    n.informativeText = QStringLiteral("Starts at 10:00");
    n.deliveryDate = km::Date(kT + offset);
    return n;
}

class ScheduledTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        // A number per test keeps Qt from handing back a connection that an earlier test opened
        // under the same name.
        m_connectionName = QStringLiteral("km-scheduled-test-%1").arg(++counter);
        if (!QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName).isConnected())
            GTEST_SKIP() << "no session bus";
        pendingPath = dir.filePath(PendingNotificationFile::kFileName);
    }
    void TearDown() override
    {
        // The centre was built on this connection, so it goes before the connection is closed.
        center.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    // A centre on the pending file, as a new run of the program makes it.
    void startCenter() { center = std::make_unique<UserNotificationCenter>(QDBusConnection(m_connectionName), pendingPath); }
    // Delivers a probe after whatever the centre has queued and waits for the server to record it,
    // so everything due before has been shown by then.
    void settle()
    {
        km::WallClockTimer::clockDidChange(); // a timer come due has posted its hop by then
        // The number is never reset, so a probe recorded earlier by the same server cannot satisfy
        // this wait.
        const QString probe = QStringLiteral("Probe-%1").arg(++m_probes);
        // Queued rather than called directly, so the probe takes its place behind the events
        // already posted to the centre.
        QMetaObject::invokeMethod(
            center.get(), [c = center.get(), probe] { c->deliverNotification(at(probe, 0)); }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return shownIncludingProbes().contains(probe); }));
    }
    // In the order of arrival at the server, which the tests of date order rely on.
    QStringList shownIncludingProbes() const
    {
        QStringList out;
        for (const auto &n : server->notifies())
            out << n.summary;
        return out;
    }
    QStringList shown() const
    {
        QStringList out = shownIncludingProbes();
        out.removeIf([](const QString &s) { return s.startsWith(QLatin1String("Probe-")); });
        return out;
    }
    QStringList scheduledIds() const
    {
        QStringList out;
        for (const auto &n : center->scheduledNotifications())
            out << n.identifier;
        return out;
    }
    // Returns a pointer to the copy in m_found, or null when nothing matches. The next successful
    // call overwrites that copy, so use one result before asking for another. If several share the
    // summary, the last one wins.
    const FakeNotificationServer::Notify *notifyOf(const QString &summary) const
    {
        bool found = false;
        for (const auto &n : server->notifies())
            if (n.summary == summary) {
                m_found = n;
                found = true;
            }
        return found ? &m_found : nullptr;
    }
    // Each call makes a fresh server with an empty record, so shown() starts again from nothing.
    bool startServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")})
    {
        server.reset(); // the old one lets go of the name first
        server = std::make_unique<FakeNotificationServer>(std::move(capabilities));
        return server->start();
    }

    QTemporaryDir dir;
    QString pendingPath;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<UserNotificationCenter> center;
    QString m_connectionName;
    int m_probes = 0;
    // Mutable because notifyOf is const and still has to store its result somewhere that outlives
    // the call.
    mutable FakeNotificationServer::Notify m_found;
};

TEST_F(ScheduledTest, ScheduleReplaceRemoveAndDueEachShowOnce)
{
    // offset is in seconds from kT: the delivery date for Schedule, the new time for Clock. Remove
    // ignores it and goes by id.
    struct Op {
        enum Kind { Schedule, Remove, Clock } kind;
        const char *id;
        double offset;
    };
    struct Case {
        const char *what;
        std::vector<Op> ops;
        QStringList shown;
        QStringList stillScheduled;
    };
    // In the first case A is due at 60: at 59 nothing shows, at 61 it shows, and at 500 it must
    // not show again. In the second the new date of 120 replaces 60, so at 61 A is still waiting.
    const Case cases[] = {
        {"due once, not before", {{Op::Schedule, "A", 60}, {Op::Clock, "", 59}, {Op::Clock, "", 61}, {Op::Clock, "", 500}}, {"A"}, {}},
        {"a new schedule of an identifier replaces it", {{Op::Schedule, "A", 60}, {Op::Schedule, "A", 120}, {Op::Clock, "", 61}}, {}, {"A"}},
        {"replaced, then due once", {{Op::Schedule, "A", 60}, {Op::Schedule, "A", 120}, {Op::Clock, "", 121}}, {"A"}, {}},
        {"removed before it was due", {{Op::Schedule, "A", 60}, {Op::Schedule, "B", 70}, {Op::Remove, "A", 0}, {Op::Clock, "", 100}}, {"B"}, {}},
        {"in date order", {{Op::Schedule, "B", 80}, {Op::Schedule, "A", 70}, {Op::Schedule, "C", 900}, {Op::Clock, "", 100}}, {"A", "B"}, {"C"}},
        {"a past date shows at once", {{Op::Schedule, "A", -10}}, {"A"}, {}},
        {"the clock set back waits", {{Op::Schedule, "A", 60}, {Op::Clock, "", -3600}, {Op::Clock, "", 30}}, {}, {"A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the centre of this case would load what the previous case left pending, such
        // as C from the date order case.
        QFile::remove(pendingPath);
        ASSERT_TRUE(startServer());
        // Made before the centre, so that the centre sees the test's time from its first look at
        // the clock; each case starts again at kT.
        km::test::TestClock clock(kT);
        startCenter();
        settle(); // the capabilities are known from here on
        for (const Op &op : c.ops) {
            switch (op.kind) {
            case Op::Schedule: center->scheduleNotification(at(QString::fromLatin1(op.id), op.offset)); break;
            case Op::Remove: center->removeScheduledNotification(at(QString::fromLatin1(op.id), 0)); break;
            case Op::Clock: clock.set(kT + op.offset); break;
            }
            // Settling after every step lets a due notification go out before the next step can
            // replace or remove it.
            settle();
        }
        // Compared as a list, so order and repeats count: B at 80 and A at 70, both due by 100,
        // must arrive as A, B.
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(scheduledIds(), c.stillScheduled);
        center.reset();
    }
}

// A batch (one save of the pending list) leaves what its calls one by one would: a later entry of
// an identifier replaces an earlier one, removing an unknown identifier does nothing, and the next
// run reads the result from the file.
TEST_F(ScheduledTest, ABatchSchedulesAndRemovesAsItsCallsOneByOne)
{
    ASSERT_TRUE(startServer());
    km::test::TestClock clock(kT);
    startCenter();
    settle();
    center->scheduleNotification(at(QStringLiteral("A"), 50));
    // A moves from 50 to 100, and of the two entries for C the later one stands, so the dates end
    // up as A 100, B 200 and C 400.
    center->scheduleNotifications({at(QStringLiteral("C"), 300), at(QStringLiteral("B"), 200), at(QStringLiteral("A"), 100),
                                   at(QStringLiteral("C"), 400)});
    // The list comes back by delivery date, not in the order of the calls.
    EXPECT_EQ(scheduledIds(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(center->scheduledNotifications().first().deliveryDate->seconds(), kT + 100);
    EXPECT_EQ(center->scheduledNotifications().last().deliveryDate->seconds(), kT + 400);
    // Removal matches on the identifier: the date of 0 given here differs from the scheduled ones
    // and does not matter.
    center->removeScheduledNotifications({at(QStringLiteral("B"), 0), at(QStringLiteral("X"), 0), at(QStringLiteral("C"), 0)});
    center->scheduleNotifications({at(QStringLiteral("D"), 150)});
    center.reset();
    startCenter();
    settle();
    EXPECT_EQ(scheduledIds(), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
    // Between the two that are left: A at 100 is due, D at 150 is not.
    clock.set(kT + 120);
    settle();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("A")});
}

TEST_F(ScheduledTest, TheFileHoldsTheWholeValueForTheUserOnlyAndACorruptOneIsSetAside)
{
    km::test::TestClock clock(kT);
    startCenter();
    UserNotification n = at(QStringLiteral("Alarm-1"), 3600);
    n.subtitle = QStringLiteral("Room 4");
    // A string and a number, so that the comparison after reloading also covers the types of the
    // values.
    n.userInfo = {{QStringLiteral("almanderID"), QStringLiteral("X1")}, {QStringLiteral("n"), 3}};
    n.hasActionButton = true;
    n.actionButtonTitle = QStringLiteral("Snooze");
    n.additionalActions = {{QStringLiteral("Snooze5"), QStringLiteral("Snooze for 5 mins")},
                           {QStringLiteral("Complete"), QStringLiteral("Complete"), true}};
    n.soundName = QStringLiteral("Temple.aif");
    n.deliveryTimeZone = QStringLiteral("Europe/Paris");
    n.staysOnScreen = true;
    center->scheduleNotification(n);
    // The mask keeps the user, group and other bits. Once read and write for the user are taken
    // out nothing may be left, so neither group nor others have access.
    EXPECT_EQ(QFile::permissions(pendingPath) & 0x0777 & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
    center.reset();

    startCenter(); // the next run
    ASSERT_EQ(center->scheduledNotifications().size(), 1);
    // Compares the whole value, so a field lost in saving or loading fails here.
    EXPECT_EQ(center->scheduledNotifications().first(), n);
    center.reset();

    QFile f(pendingPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(UserNotificationCoding::archivedData(n).left(40)); // cut short, as by a full disk
    f.close();
    startCenter();
    // An unreadable file makes an empty list, not a failed start, and its contents are kept under
    // the .corrupt name.
    EXPECT_TRUE(center->scheduledNotifications().isEmpty());
    EXPECT_TRUE(QFile::exists(pendingPath + QStringLiteral(".corrupt")));
    // The centre must still be able to schedule after the damaged file has been moved away.
    center->scheduleNotification(n);
    EXPECT_EQ(center->scheduledNotifications().size(), 1);
}

TEST_F(ScheduledTest, MissedOnesWaitForTheStartupNoticeAndGoOutOnceWithTheirLine)
{
    ASSERT_TRUE(startServer({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")}));
    km::test::TestClock clock(kT);
    startCenter();
    for (const char *id : {"M1", "M2", "M3"}) {
        // The digit in the name gives the date: M1 is due at 10, M2 at 20 and M3 at 30.
        UserNotification n = at(QString::fromLatin1(id), 10 * (id[1] - '0'));
        n.soundName = QStringLiteral("Temple.aif");
        center->scheduleNotification(n);
    }
    center->scheduleNotification(at(QStringLiteral("Later"), 7200));
    center.reset(); // the program quits; M1-M3 come due meanwhile

    // Past M1 to M3, the last of which was due at 30, but well before Later at 7200.
    clock.set(kT + 600);
    startCenter();
    settle();
    EXPECT_TRUE(shown().isEmpty()); // held for the start-up notice
    km::NotificationCenter::defaultCenter().post(UserNotificationCenter::kStartupNotification);
    settle();
    EXPECT_EQ(shown(), (QStringList{"M1", "M2", "M3"}));
    for (const char *id : {"M1", "M2", "M3"}) {
        const auto *n = notifyOf(QString::fromLatin1(id));
        ASSERT_TRUE(n);
        // The line about the missed time is added after the original text, which must still lead
        // the body.
        EXPECT_TRUE(n->body.contains(QLatin1String("Missed at"))) << n->body.toStdString();
        EXPECT_TRUE(n->body.startsWith(QLatin1String("Starts at 10:00")));
    }
    int sounds = 0;
    // A server with the sound capability gets its sound as a hint, so counting hints counts the
    // sounds the user would hear.
    for (const auto &n : server->notifies())
        sounds += n.hints.contains(QStringLiteral("sound-name")) || n.hints.contains(QStringLiteral("sound-file"));
    // All three carry a soundName, yet the batch sounds once.
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(scheduledIds(), QStringList{"Later"});
    center.reset();

    startCenter(); // a third run repeats nothing
    km::NotificationCenter::defaultCenter().post(UserNotificationCenter::kStartupNotification);
    settle();
    // The server is the same one throughout, so its record still holds the three from the second
    // run; a repeat would make it more.
    EXPECT_EQ(shown().size(), 3);
    EXPECT_EQ(scheduledIds(), QStringList{"Later"});
}

TEST_F(ScheduledTest, MoreThanFiveMissedBecomeOneSummaryAndAllCountAsDelivered)
{
    ASSERT_TRUE(startServer());
    km::test::TestClock clock(kT);
    startCenter();
    // Due one second apart, at 1 to 7, which fixes the order in which the summary names them.
    for (int i = 1; i <= 7; ++i)
        center->scheduleNotification(at(QStringLiteral("Missed %1").arg(i), i));
    center.reset();

    clock.set(kT + 3 * 86400.0);
    startCenter();
    // Called directly here, in place of posting the start-up notification.
    center->releaseMissedNotifications();
    settle();
    ASSERT_EQ(shown().size(), 1);
    const auto *summary = notifyOf(shown().first());
    ASSERT_TRUE(summary);
    // The title gives the full number, while the body names only the first three by date.
    EXPECT_TRUE(summary->summary.contains(QLatin1String("7"))) << summary->summary.toStdString();
    EXPECT_TRUE(summary->body.contains(QLatin1String("Missed 1, Missed 2, Missed 3"))) << summary->body.toStdString();
    EXPECT_FALSE(summary->body.contains(QLatin1String("Missed 4")));
    QStringList delivered;
    for (const auto &d : center->deliveredNotifications())
        delivered << d.identifier;
    // Only one notification reached the server, but each of the seven must be listed as delivered
    // under its own identifier.
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(delivered.contains(QStringLiteral("Missed %1").arg(i))) << i;
    EXPECT_TRUE(center->scheduledNotifications().isEmpty());
    center.reset();

    startCenter();
    center->releaseMissedNotifications();
    settle();
    // The summary from the first release is the one counted; the second start finds nothing left
    // to release.
    EXPECT_EQ(shown().size(), 1);
}

// A run of the program that schedules and quits before they come due.
bool scheduleInAnotherRun(const QString &file, const QString &name, int count, double seconds)
{
    const auto r = km::test::spawnPeer(FakeNotificationServer::notificationSchedulerExecutable(),
                                       {file, name, QString::number(count), QString::number(seconds)});
    // WEXITSTATUS has meaning only after a normal exit, so WIFEXITED is tested before it. The
    // printed word shows that the child got as far as scheduling.
    return r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0 && r.out.contains("SCHEDULED");
}

TEST_F(ScheduledTest, WhatAnotherRunScheduledShowsOnceAtTheNextStartAndTheRestStaysPending)
{
    ASSERT_TRUE(startServer());
    ASSERT_TRUE(scheduleInAnotherRun(pendingPath, QStringLiteral("Soon"), 3, 1));
    // The second child works on the same file and must keep the three entries the first one left
    // there.
    ASSERT_TRUE(scheduleInAnotherRun(pendingPath, QStringLiteral("Later"), 2, 3600));
    // Taken from the real time, not kT, because the children date their entries by the real clock.
    // Two seconds on lies past the 1 second entries and far short of the 3600 second ones.
    km::test::TestClock clock(km::Date::now().seconds() + 2); // the next run, two seconds on
    startCenter();
    center->releaseMissedNotifications();
    settle();
    // The child writes titles with a space ("Soon 1") and identifiers with a hyphen ("Later-1");
    // shown() lists the former, scheduledIds() the latter.
    EXPECT_EQ(shown(), (QStringList{"Soon 1", "Soon 2", "Soon 3"}));
    for (const QString &title : shown())
        EXPECT_TRUE(notifyOf(title)->body.contains(QLatin1String("Missed at"))) << title.toStdString();
    EXPECT_EQ(scheduledIds(), (QStringList{"Later-1", "Later-2"}));
    center.reset();

    startCenter(); // a third run
    center->releaseMissedNotifications();
    settle();
    EXPECT_EQ(shown().size(), 3);
    EXPECT_EQ(scheduledIds(), (QStringList{"Later-1", "Later-2"}));
}

TEST_F(ScheduledTest, SevenMissedInAnotherRunBecomeOneSummaryShownOnce)
{
    ASSERT_TRUE(startServer());
    ASSERT_TRUE(scheduleInAnotherRun(pendingPath, QStringLiteral("Away"), 7, 1));
    km::test::TestClock clock(km::Date::now().seconds() + 2);
    // Both runs report to one server, so a summary repeated by the second would make the count 2.
    for (int run = 0; run < 2; ++run) {
        startCenter();
        center->releaseMissedNotifications();
        settle();
        center.reset();
    }
    ASSERT_EQ(shown().size(), 1);
    const auto *summary = notifyOf(shown().first());
    EXPECT_TRUE(summary->summary.contains(QLatin1String("7")));
    EXPECT_TRUE(summary->body.contains(QLatin1String("Away 1, Away 2, Away 3"))) << summary->body.toStdString();
}

TEST_F(ScheduledTest, KilledWhileSavingTheFileAlwaysReads)
{
    const QString file = dir.filePath(QStringLiteral("killed.data"));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        km::test::PeerProcess child;
        // With --loop the child goes on saving its 20 entries, so the kill can land during a save.
        ASSERT_TRUE(child.start(FakeNotificationServer::notificationSchedulerExecutable(),
                                {file, QStringLiteral("Kill"), QStringLiteral("20"), QStringLiteral("3600"), QStringLiteral("--loop")}));
        // Also ends when the child has exited, so a failed start does not use up the whole
        // timeout.
        ASSERT_TRUE(waitUntil([&] { return child.output().contains("SAVING") || !child.running(); }));
        // The delay grows from 0 to 21 ms over the eight rounds, to hit different points of a
        // save.
        QThread::msleep(3 * round); // somewhere in the middle of a save
        ::kill(child.pid(), SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return !child.running(); }));
        // Whichever save was the last to complete, the file must hold a full list of 20, never a
        // part of one.
        EXPECT_EQ(PendingNotificationFile(file).load().size(), 20);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".corrupt")));
        // Checked after the load. The rounds share this folder, so a temporary file left over from
        // an earlier one would be counted too.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("killed.data.tmp*")}, QDir::Files).size(), 0);
    }
}

// settle cannot be used until the server is up, because it waits for the server to record its
// probe.
TEST_F(ScheduledTest, DueWithoutAServerTheyGoOutOnceWhenOneComes)
{
    km::test::TestClock clock(kT);
    startCenter();
    center->scheduleNotification(at(QStringLiteral("A"), 60));
    clock.set(kT + 61);
    QCoreApplication::processEvents();
    // The centre asks for the capabilities and hears that no one answers.
    EXPECT_TRUE(waitUntil([&] { return center->scheduledNotifications().isEmpty(); }));
    // The answer is not used. The call blocks for a round trip to the bus on the centre's
    // connection, which lets earlier replies come in; processEvents then handles them.
    QDBusConnection(m_connectionName).interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(startServer());
    // A left the scheduled list before there was a server, so the centre has to have kept it for
    // this moment.
    ASSERT_TRUE(waitUntil([&] { return shown() == QStringList{"A"}; }));
    // Gives a second copy the time to arrive before the list is compared again.
    settle();
    EXPECT_EQ(shown(), QStringList{"A"});
}

TEST_F(ScheduledTest, SubtitleLeadsTheBodyAndStayingOnScreenAsksTheServerToKeepIt)
{
    struct Case {
        QStringList capabilities;
        bool resident;
        QStringList actionKeys;
    };
    // The same notification goes to a server that can do everything asked of it and to one that
    // only shows a body; the second gets no actions and no resident hint.
    const Case cases[] = {
        {{"actions", "body", "persistence"}, true, {"default", "km-action-button", "Complete", "Snooze5"}},
        {{"body"}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capabilities.join(',').toStdString());
        ASSERT_TRUE(startServer(c.capabilities));
        startCenter();
        UserNotification n = at(QStringLiteral("Alarm-2"), 0);
        n.subtitle = QStringLiteral("Room 4");
        n.hasActionButton = true;
        n.actionButtonTitle = QStringLiteral("Snooze");
        n.additionalActions = {{QStringLiteral("Snooze5"), QStringLiteral("5 mins")},
                               {QStringLiteral("Complete"), QStringLiteral("Complete"), true}};
        n.staysOnScreen = true;
        center->deliverNotification(n);
        ASSERT_TRUE(waitUntil([&] { return notifyOf(QStringLiteral("Alarm-2")); }));
        const auto *sent = notifyOf(QStringLiteral("Alarm-2"));
        // The subtitle becomes the first line of the body and is not sent apart from it.
        EXPECT_EQ(sent->body, QStringLiteral("Room 4\nStarts at 10:00"));
        // In the desktop notification protocol a timeout of 0 means that it never expires. It is
        // expected from both servers, unlike the resident hint, which goes with persistence.
        EXPECT_EQ(sent->expireTimeout, 0);
        EXPECT_EQ(sent->hints.value(QStringLiteral("resident")).toBool(), c.resident);
        QStringList keys;
        // The protocol's action list alternates key and label, so the keys are at the even places.
        for (int i = 0; i < sent->actions.size(); i += 2)
            keys << sent->actions[i];
        // Complete was added second, with its flag set to true, yet it is expected ahead of
        // Snooze5.
        EXPECT_EQ(keys, c.actionKeys);
        center.reset();
        server->stop();
    }
}

// No TestClock here: the timer runs on real time.
TEST_F(ScheduledTest, ARealTimerOneAndAHalfSecondsAheadShowsIt)
{
    ASSERT_TRUE(startServer());
    startCenter();
    UserNotification n = at(QStringLiteral("Soon"), 0);
    n.deliveryDate = km::Date::now().addingTimeInterval(1.5);
    center->scheduleNotification(n);
    // The wait ends as soon as it shows; the long limit only leaves room for a slow machine.
    ASSERT_TRUE(waitUntil([&] { return shown() == QStringList{"Soon"}; }, 60000));
    // Guards against a timer that fires early.
    EXPECT_GE(km::Date::now().seconds(), n.deliveryDate->seconds());
}

TEST_F(ScheduledTest, FourThreadsScheduleAndRemoveAtOnce)
{
    km::test::TestClock clock(kT);
    startCenter();
    // Each thread keeps its even-numbered entries and removes the odd ones: 20 of 40, so 80 for
    // the four.
    constexpr int kThreads = 4, kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const QString id = QStringLiteral("T%1-%2").arg(t).arg(i);
                // At least an hour ahead of the hand-set clock, so nothing comes due and the count
                // depends on the calls alone.
                center->scheduleNotification(at(id, 3600 + i));
                if (i % 2)
                    center->removeScheduledNotification(at(id, 0));
                // The results are dropped; the calls are here to read the lists while other
                // threads change them.
                center->scheduledNotifications();
                center->deliveredNotifications();
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(center->scheduledNotifications().size(), kThreads * kEach / 2);
    center.reset();
    startCenter();
    // The restarted centre reads the file, so this shows that the saves, too, ended in the final
    // state and not in an older one.
    EXPECT_EQ(center->scheduledNotifications().size(), kThreads * kEach / 2);
}

} // namespace

namespace {

TEST(UserNotificationValue, AZonedDeliveryDateKeepsItsWallClockTimeInTheCurrentZone)
{
    const QTimeZone paris("Europe/Paris"), newYork("America/New_York");
    // 2026-06-01 09:00 in Paris (07:00 UTC).
    const km::Date nineInParis = km::Date::fromUnixTime(double(QDateTime(QDate(2026, 6, 1), QTime(9, 0), paris).toSecsSinceEpoch()));
    // 13:00 UTC, six hours after nine in Paris, as both cities are on summer time.
    const km::Date nineInNewYork = km::Date::fromUnixTime(double(QDateTime(QDate(2026, 6, 1), QTime(9, 0), newYork).toSecsSinceEpoch()));
    struct Case {
        const char *what;
        QString zone;
        QTimeZone current;
        km::Date expected;
    };
    // The third case in numbers: 07:00 UTC reads as 09:00 in Paris, and 09:00 is then taken as New
    // York time, giving 13:00 UTC. Without a usable zone the moment stays at 07:00 UTC wherever
    // the user is.
    const Case cases[] = {
        {"no zone: an absolute moment", QString(), newYork, nineInParis},
        {"zoned, read where it was set", QStringLiteral("Europe/Paris"), paris, nineInParis},
        {"zoned, read after a move to New York", QStringLiteral("Europe/Paris"), newYork, nineInNewYork},
        {"an unknown zone counts as none", QStringLiteral("Mars/Olympus"), newYork, nineInParis},
    };
    for (const Case &c : cases) {
        UserNotification n;
        // The quarter second must survive the conversion through wall-clock time.
        n.deliveryDate = km::Date(nineInParis.seconds() + 0.25);
        n.deliveryTimeZone = c.zone;
        EXPECT_DOUBLE_EQ(n.effectiveDeliveryDate(c.current).seconds(), c.expected.seconds() + 0.25) << c.what;
    }
    // Without a delivery date the answer is the distant future, so such a notification never
    // counts as due.
    EXPECT_TRUE(UserNotification().effectiveDeliveryDate(paris).isDistantFuture());
}

TEST(UserNotificationValue, AnArchiveOfAnotherClassIsRefused)
{
    km::Error error;
    // A well-formed archive whose root is a string, so the refusal is about the class and not
    // about damaged data.
    const QByteArray notANotification = km::KeyedArchiver::archivedData(QVariant(QStringLiteral("text")));
    EXPECT_FALSE(UserNotificationCoding::notificationsFromData(notANotification, &error));
    EXPECT_TRUE(error);
    UserNotification n;
    n.identifier = QStringLiteral("A");
    // A list nested in the dictionary, with mixed types, must also come back equal.
    n.userInfo = {{QStringLiteral("k"), QVariantList{1, QStringLiteral("two")}}};
    const QByteArray one = UserNotificationCoding::archivedData(n);
    EXPECT_EQ(UserNotificationCoding::notificationFromData(one), n);
    km::KeyedCoderLimits tight;
    // One byte less than the archive needs, so the size limit alone makes the same data fail.
    tight.maximumBytes = one.size() - 1;
    EXPECT_FALSE(UserNotificationCoding::notificationFromData(one, &error, tight));
}

} // namespace
