// Two devices of one Toodledo account, each a run of km_toodledo_device on its own container,
// through one FakeToodledo: what one makes reaches a fresh account on the other, and the other's
// edits and deletions come back.
#include "peers/FakeToodledo.h"
#include "sync/device/DeviceKill.h"
#include "support/LineDifference.h"
#include "support/SpawnPeer.h"
#include "support/TestContainer.h"

#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace km::test;

namespace {

// Runs the device program as a child process for each step and judges it by its printed lines and
// by what the fake service holds afterwards. device() starts one command in a container named
// after the device, so runs with the same name continue from the same stored state; sync() builds
// on it and then moves the service's clock forward. Both tests first fill device A and sync it.
// One then passes changes through device B and back, the other kills A's syncs in a loop and
// counts the tasks left on both sides.
class ToodledoDeviceTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        fake.setClient(QStringLiteral("Tavrosa"), QStringLiteral("cs-s3cr3t"));
        fake.addGrant(QStringLiteral("rt-s3cr3t"), QStringLiteral("at-s3cr3t"), 7200);
        fake.setAccount(QStringLiteral("user@example.com"), 1);
    }
    // Returns the child's standard output as lines, with empty ones dropped. A run that did not
    // finish, died by a signal or exited non-zero is reported as a non-fatal failure, so the
    // caller still gets whatever was printed.
    QStringList device(const QString &name, const QString &command)
    {
        const PeerResult r = spawnPeer(QStringLiteral(KM_TOODLEDO_DEVICE_EXE),
                                       {containerPath(QStringLiteral("device-") + name), fake.apiBase(),
                                        QString::fromLatin1(fake.tokenEndpoint()), command});
        EXPECT_TRUE(r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
            << name.toStdString() << " " << command.toStdString() << ": " << r.out.toStdString()
            << r.err.right(4000).toStdString();
        return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    }
    void sync(const QString &name)
    {
        const QStringList lines = device(name, QStringLiteral("sync"));
        // With no output, size() - 1 is -1 and value() gives an empty string, so the check fails
        // instead of indexing out of range.
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("SYNCED")) << lines.join(u'\n').toStdString();
        // Later edits fall in a later second of the service's clock than this sync's stamps.
        skew += 5;
        fake.server().setClockSkew(skew);
    }
    FakeToodledo fake;
    // Total seconds the service's clock is ahead. It only grows: three syncs leave it at 15.
    double skew = 0;
};

TEST_F(ToodledoDeviceTest, WhatOneDeviceMakesReachesTheOtherAndItsEditsComeBack)
{
    device(QStringLiteral("A"), QStringLiteral("create"));
    sync(QStringLiteral("A"));
    EXPECT_EQ(fake.items(QStringLiteral("tasks")).size(), 6);
    EXPECT_EQ(fake.items(QStringLiteral("notes")).size(), 2);
    EXPECT_EQ(fake.items(QStringLiteral("folders")).size(), 2);
    EXPECT_EQ(fake.items(QStringLiteral("contexts")).size(), 2);
    sync(QStringLiteral("B"));
    const QStringList a1 = device(QStringLiteral("A"), QStringLiteral("dump"));
    const QStringList b1 = device(QStringLiteral("B"), QStringLiteral("dump"));
    EXPECT_EQ(a1.filter(QStringLiteral("task ")).size(), 6) << a1.join(u'\n').toStdString();
    EXPECT_EQ(a1.filter(QStringLiteral("parent=\"Task 0\"")).size(), 1);
    EXPECT_EQ(a1.filter(QStringLiteral("fc=B2")).size(), 1) << a1.join(u'\n').toStdString();
    // Both dumps must match line for line, order included, so B's copy was rebuilt entirely from
    // the service.
    EXPECT_TRUE(a1 == b1) << km::test::lineDifference(a1, b1);

    // B has to push its edits before A syncs; with the two syncs swapped, A would fetch the old
    // state and the dumps would differ.
    device(QStringLiteral("B"), QStringLiteral("edit"));
    sync(QStringLiteral("B"));
    sync(QStringLiteral("A"));
    const QStringList a2 = device(QStringLiteral("A"), QStringLiteral("dump"));
    const QStringList b2 = device(QStringLiteral("B"), QStringLiteral("dump"));
    EXPECT_TRUE(a2 == b2) << km::test::lineDifference(a2, b2);
    EXPECT_EQ(a2.filter(QStringLiteral("task ")).size(), 5);
    EXPECT_TRUE(a2.filter(QStringLiteral("\"Task 2\"")).isEmpty());
    EXPECT_EQ(a2.filter(QStringLiteral("\"Task 1 edited\" pri=15")).size(), 1);
    // Chained filters keep lines that hold both texts, so the changed percentage and the folder
    // must be on the same task.
    EXPECT_EQ(a2.filter(QStringLiteral("percent=80")).filter(QStringLiteral("folder=\"Work\"")).size(), 1);
    EXPECT_EQ(a2.filter(QStringLiteral("folder \"House\"")).size(), 1);
    // Comparing the whole list checks two things at once: the other note is gone and the remaining
    // one has the edited body.
    EXPECT_EQ(a2.filter(QStringLiteral("note ")), QStringList{QStringLiteral("note \"Note 0\" body=\"note body 0 edited\"")});
    EXPECT_EQ(fake.items(QStringLiteral("tasks")).size(), 5);
    EXPECT_EQ(fake.items(QStringLiteral("notes")).size(), 1);
}

// The device is killed (SIGKILL) while the service holds the answer to its tasks/add, after it
// made the tasks, round after round: once syncs run to the end, every task is on the service
// once and on the device once.
TEST_F(ToodledoDeviceTest, KillsWhileAnAddIsAnsweredLeaveNoDuplicate)
{
    device(QStringLiteral("A"), QStringLiteral("create"));
    sync(QStringLiteral("A"));
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Adds three tasks whose titles carry the round number, so a task made twice shows up
        // later as a repeated title.
        device(QStringLiteral("A"), QStringLiteral("add:3:Round%1").arg(round));
        fake.server().setFault("POST", "/3/tasks/add.php", FakeHttpServer::Fault::hang(1));
        // A fatal check: if the device was not killed while its request was held, the round would
        // prove nothing about an unanswered add.
        ASSERT_TRUE(killWhileHeld(fake.server(), QStringLiteral(KM_TOODLEDO_DEVICE_EXE),
                                  {containerPath(QStringLiteral("device-A")), fake.apiBase(),
                                   QString::fromLatin1(fake.tokenEndpoint()), QStringLiteral("sync")}));
        // The fault must be gone before the closing syncs, which have to run to the end.
        fake.server().clearFaults();
        skew += 5;
        fake.server().setClockSkew(skew);
    }
    sync(QStringLiteral("A"));
    sync(QStringLiteral("A"));
    // Counts service tasks by title. A task sent again after a kill would raise its title's count
    // to 2.
    QMap<QString, int> remote;
    for (const QJsonObject &t : fake.items(QStringLiteral("tasks")))
        ++remote[t.value(QStringLiteral("title")).toString()];
    for (auto it = remote.constBegin(); it != remote.constEnd(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // Six tasks from "create" plus 3 * 50 from the rounds gives 156 distinct titles; a smaller
    // number means an add was lost.
    EXPECT_EQ(remote.size(), 6 + 3 * kRounds);
    const QStringList local = device(QStringLiteral("A"), QStringLiteral("dump")).filter(QStringLiteral("task \"Round"));
    EXPECT_EQ(local.size(), 3 * kRounds) << local.join(u'\n').toStdString();
    // Putting the lines in a set drops repeats, so equal sizes mean that no two dumped lines are
    // the same.
    EXPECT_EQ(QSet<QString>(local.begin(), local.end()).size(), local.size()) << local.join(u'\n').toStdString();
}

} // namespace
