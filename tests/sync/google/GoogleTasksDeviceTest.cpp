// One device of a Google Tasks account, each run of km_google_tasks_device a process on its own
// container, through FakeGoogleTasks: kills while a batch is answered leave no task twice on
// either side and none missing.
#include "peers/FakeGoogleTasks.h"
#include "platform/keychain/SecretStore.h"
#include "sync/device/DeviceKill.h"
#include "support/SpawnPeer.h"
#include "support/TestContainer.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace km::test;

namespace {

class GoogleTasksDeviceTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        if (!km::keychain::isAvailable())
            GTEST_SKIP() << "no Secret Service: run under scripts/test";
        fake.api().setClient(QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"));
        fake.api().addGrant(QStringLiteral("rt-s3cr3t"), QStringLiteral("at-s3cr3t"), 3600);
        list = fake.addTasklist(QStringLiteral("Work"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(fake.api().contractRefusals().isEmpty()) << fake.api().contractRefusals().join(u'\n').toStdString();
        fake.server().releaseHeld();
        ContainerTest::TearDown();
    }
    QStringList arguments(const QStringList &command)
    {
        return QStringList{containerPath(QStringLiteral("device")), QString::fromLatin1(fake.api().root()),
                           QString::fromLatin1(fake.api().tokenEndpoint())}
               + command;
    }
    QStringList device(const QStringList &command)
    {
        const PeerResult r = spawnPeer(QStringLiteral(KM_GOOGLE_TASKS_DEVICE_EXE), arguments(command));
        EXPECT_TRUE(r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
            << command.join(u' ').toStdString() << ": " << r.out.toStdString() << r.err.right(4000).toStdString();
        return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    }
    void sync() { EXPECT_EQ(device({QStringLiteral("sync")}).value(0), QStringLiteral("SYNCED")); }
    void add(int n, const QString &prefix) { device({QStringLiteral("add"), QString::number(n), prefix, list}); }

    FakeGoogleTasks fake;
    QString list;
};

// The device is killed (SIGKILL) while the service holds the answer to a batch it applied, round
// after round, each round with three new tasks: once syncs run to the end, every task is on the
// service once and on the device once.
TEST_F(GoogleTasksDeviceTest, KillsWhileABatchIsAnsweredLeaveNoDuplicate)
{
    sync();
    add(1, QStringLiteral("First"));
    sync();
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        add(3, QStringLiteral("Round%1").arg(round));
        fake.server().setFault("POST", "/batch/tasks/v1", FakeHttpServer::Fault::hang(1));
        ASSERT_TRUE(killWhileHeld(fake.server(), QStringLiteral(KM_GOOGLE_TASKS_DEVICE_EXE), arguments({QStringLiteral("sync")})));
        fake.server().clearFaults();
    }
    sync();
    sync();
    QMap<QString, int> remote;
    for (const QJsonObject &t : fake.tasks(list))
        if (!t.value(QStringLiteral("deleted")).toBool())
            ++remote[t.value(QStringLiteral("title")).toString()];
    for (auto it = remote.constBegin(); it != remote.constEnd(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(remote.size(), 1 + 3 * kRounds);
    const QStringList local = device({QStringLiteral("dump")});
    EXPECT_EQ(local.size(), 1 + 3 * kRounds) << local.join(u'\n').toStdString();
    EXPECT_EQ(QSet<QString>(local.begin(), local.end()).size(), local.size()) << local.join(u'\n').toStdString();
}

} // namespace
