// Two devices of one Evernote account, each a run of km_evernote_device on its own container,
// through one FakeEvernote: a note made on one opens on the other with its files; kills while a
// createNote is answered leave no note twice on either side.
#include "EvernoteServiceConfig.h"
#include "peers/FakeEvernote.h"
#include "platform/keychain/SecretStore.h"
#include "sync/device/DeviceKill.h"
#include "support/SpawnPeer.h"
#include "support/TestContainer.h"

#include <QMap>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace km::test;

namespace {

class EvernoteDeviceTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        if (!km::keychain::isAvailable())
            GTEST_SKIP() << "no Secret Service: run under scripts/test";
        userId = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        ASSERT_FALSE(km::keychain::storeGenericPassword(QStringLiteral(ALMANDER_EVERNOTE_HOST), userId,
                                                        QStringLiteral("tok-s3cr3t")));
    }
    void TearDown() override
    {
        if (!userId.isEmpty())
            km::keychain::deleteGenericPassword(QStringLiteral(ALMANDER_EVERNOTE_HOST), userId);
        ContainerTest::TearDown();
    }
    // A run of the device program; its output lines.
    QStringList device(const QString &name, const QStringList &command)
    {
        const PeerResult r = spawnPeer(QStringLiteral(KM_EVERNOTE_DEVICE_EXE),
                                       QStringList{containerPath(QStringLiteral("device-") + name),
                                                   fake.noteStoreUrl().toString(), userId} + command);
        EXPECT_TRUE(r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
            << name.toStdString() << " " << command.join(u' ').toStdString() << ": " << r.out.toStdString()
            << r.err.right(4000).toStdString();
        return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    }
    static QStringList withPrefix(const QStringList &lines, const QString &prefix)
    {
        QStringList out;
        for (const QString &l : lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    // "file Trip img jpg <md5>" -> "img jpg <md5>".
    static QStringList files(const QStringList &lines)
    {
        QStringList out;
        for (const QString &l : withPrefix(lines, QStringLiteral("file Trip ")))
            out << l.mid(10);
        return out;
    }

    FakeEvernote fake;
    QString userId;
};

TEST_F(EvernoteDeviceTest, ANoteWithFilesMadeOnOneDeviceOpensOnTheOtherWithItsFiles)
{
    device(QStringLiteral("A"), {QStringLiteral("create")});
    EXPECT_EQ(device(QStringLiteral("A"), {QStringLiteral("sync")}).value(0), QStringLiteral("SYNCED"));
    const QStringList a = device(QStringLiteral("A"), {QStringLiteral("dump")});
    // The picture and the PDF named by the body, the recording attached (kind 2: audio).
    const QStringList made = files(a);
    ASSERT_EQ(made.size(), 2) << a.join(u'\n').toStdString();
    ASSERT_EQ(withPrefix(a, QStringLiteral("attachment Trip type=2 ")).size(), 1) << a.join(u'\n').toStdString();
    const QString recording = withPrefix(a, QStringLiteral("attachment Trip type=2 ")).first().section(u' ', 3);

    EXPECT_EQ(device(QStringLiteral("B"), {QStringLiteral("sync")}).value(0), QStringLiteral("SYNCED"));
    EXPECT_EQ(device(QStringLiteral("B"), {QStringLiteral("open"), QStringLiteral("Trip")}).value(0), QStringLiteral("OPENED"));
    const QStringList b = device(QStringLiteral("B"), {QStringLiteral("dump")});

    EXPECT_EQ(withPrefix(b, QStringLiteral("note ")), withPrefix(a, QStringLiteral("note "))) << b.join(u'\n').toStdString();
    // Each file A's body names is found in B's own folder with the same bytes.
    const QStringList opened = files(b);
    for (const QString &f : made)
        EXPECT_TRUE(opened.contains(f)) << f.toStdString() << "\n" << b.join(u'\n').toStdString();
    EXPECT_TRUE(opened.filter(QStringLiteral("missing")).isEmpty() && opened.filter(QStringLiteral("outside")).isEmpty())
        << b.join(u'\n').toStdString();
    // The recording arrives as B's audio attachment, its file in B's folder.
    EXPECT_EQ(withPrefix(b, QStringLiteral("attachment Trip type=2 ")),
              QStringList{QStringLiteral("attachment Trip type=2 ") + recording})
        << b.join(u'\n').toStdString();
}

// The device is killed (SIGKILL) while the service holds the answer to a createNote it applied,
// round after round, each round with three new notes: once syncs run to the end, every note is
// on the service once and on both devices once.
TEST_F(EvernoteDeviceTest, KillsWhileACreateIsAnsweredLeaveNoDuplicate)
{
    EXPECT_EQ(device(QStringLiteral("A"), {QStringLiteral("add"), QStringLiteral("1"), QStringLiteral("First")}).size(), 0);
    EXPECT_EQ(device(QStringLiteral("A"), {QStringLiteral("sync")}).value(0), QStringLiteral("SYNCED"));
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        device(QStringLiteral("A"), {QStringLiteral("add"), QStringLiteral("3"), QStringLiteral("Round%1").arg(round)});
        fake.holdRepliesAfterApplying("createNote", 1);
        ASSERT_TRUE(killWhileHeld(fake.server(), QStringLiteral(KM_EVERNOTE_DEVICE_EXE),
                                  {containerPath(QStringLiteral("device-A")), fake.noteStoreUrl().toString(), userId,
                                   QStringLiteral("sync")}));
        fake.holdRepliesAfterApplying("createNote", 0);
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(device(QStringLiteral("A"), {QStringLiteral("sync")}).value(0), QStringLiteral("SYNCED"));
    EXPECT_EQ(device(QStringLiteral("B"), {QStringLiteral("sync")}).value(0), QStringLiteral("SYNCED"));
    QMap<QString, int> remote;
    for (const QString &title : fake.activeNoteTitles())
        ++remote[title];
    for (auto it = remote.constBegin(); it != remote.constEnd(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(remote.size(), 1 + 3 * kRounds);
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B")}) {
        SCOPED_TRACE(name.toStdString());
        QStringList titles;
        for (const QString &line : withPrefix(device(name, {QStringLiteral("dump")}), QStringLiteral("note ")))
            titles << line.section(u' ', 1, 1);
        EXPECT_EQ(titles.size(), 1 + 3 * kRounds) << titles.join(u' ').toStdString();
        EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size()) << titles.join(u' ').toStdString();
    }
}

} // namespace
