/*
 * Checks which sound file a notification's soundName leads to and who plays it, the server or this
 * program. For each delivery deliverWithSound makes a fake server with the given capabilities and
 * a fresh centre, then returns what the server received, while RecordingPlayer notes what was
 * played locally. The last test loads the shipped files with QSoundEffect.
 */
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/usernotify/NotificationSounds.h"
#include "platform/usernotify/UserNotificationCenter.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using km::test::FakeNotificationServer;
using km::test::waitUntil;
using namespace km::unotify;

namespace {

// Stands in for real playback and keeps the paths in the order they were asked for.
struct RecordingPlayer : SoundPlayer {
    QStringList played;
    void play(const QString &file) override { played << file; }
};

class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int counter = 0;
        // Qt hands back the existing connection when a name is used again, so each test gets a
        // number of its own.
        m_connectionName = QStringLiteral("km-sounds-test-%1").arg(++counter);
        if (!QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName).isConnected())
            GTEST_SKIP() << "no session bus";
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(m_connectionName); }

    // What the server was sent for a notification with soundName, and what the player played.
    FakeNotificationServer::Notify deliverWithSound(const QStringList &capabilities, const QString &soundName)
    {
        FakeNotificationServer server(capabilities);
        EXPECT_TRUE(server.start());
        UserNotificationCenter center(QDBusConnection(m_connectionName), dir.filePath(QStringLiteral("pending.data")));
        // The player is a fixture member and outlives this local centre, which is given only its
        // address.
        center.setSoundPlayer(&player);
        UserNotification n;
        n.identifier = QStringLiteral("Alarm-S");
        n.title = QStringLiteral("Dentist");
        n.soundName = soundName;
        center.deliverNotification(n);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // timeout value(0) below yields an empty Notify instead of reading past the end.
        EXPECT_TRUE(waitUntil([&] { return server.notifies().size() == 1; }));
        // Kept for the caller, since the centre is gone once this returns.
        folder = center.soundFolder();
        return server.notifies().value(0);
    }

    QTemporaryDir dir;
    RecordingPlayer player;
    QString folder;
    QString m_connectionName;
};

TEST_F(SoundsTest, NamesComeFromTheTableAndNeverActAsPaths)
{
    struct Case {
        const char *what;
        QString name;
        QString file; // empty: no sound
    };
    const Case cases[] = {
        {"the default name", NotificationSounds::kDefaultSoundName, QStringLiteral("chime.wav")},
        {"empty: no sound", QString(), QString()},
        {"the task default setting", QStringLiteral("Temple.aif"), QStringLiteral("chime.wav")},
        {"a name of the table", QStringLiteral("Bell"), QStringLiteral("bell.wav")},
        {"an unknown name", QStringLiteral("Glass"), QStringLiteral("chime.wav")},
        {"a relative path", QStringLiteral("../../etc/passwd"), QStringLiteral("chime.wav")},
        {"an absolute path", QStringLiteral("/etc/passwd"), QStringLiteral("chime.wav")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The player is shared by the cases, so what the previous one played must go first.
        player.played.clear();
        const auto sent = deliverWithSound({QStringLiteral("body")}, c.name);
        if (c.file.isEmpty()) {
            EXPECT_TRUE(player.played.isEmpty());
            // With no sound there is nothing for the server to suppress, so the hint is left out
            // altogether.
            EXPECT_FALSE(sent.hints.contains(QStringLiteral("suppress-sound")));
            continue;
        }
        ASSERT_EQ(player.played.size(), 1);
        EXPECT_EQ(QFileInfo(player.played.first()).fileName(), c.file);
        // The file must lie directly in the sound folder: "../../etc/passwd" gives chime.wav
        // there, not a path that climbs out of it.
        EXPECT_EQ(QFileInfo(player.played.first()).absolutePath(), QFileInfo(folder).absoluteFilePath());
        // This server did not announce "sound", so the file is played here and the server is told
        // to stay silent.
        EXPECT_TRUE(sent.hints.value(QStringLiteral("suppress-sound")).toBool());
        EXPECT_FALSE(sent.hints.contains(QStringLiteral("sound-name")));
    }
}

TEST_F(SoundsTest, AServerThatPlaysSoundsGetsTheFileAndNothingPlaysHere)
{
    const auto sent = deliverWithSound({QStringLiteral("body"), QStringLiteral("sound")}, QStringLiteral("Temple.aif"));
    EXPECT_TRUE(player.played.isEmpty());
    const QString file = sent.hints.value(QStringLiteral("sound-file")).toString();
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("chime.wav"));
    // The server opens the file by its path, so it must exist on disk by the time the hint is
    // sent.
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(sent.hints.contains(QStringLiteral("suppress-sound")));
}

TEST(NotificationSounds, EveryShippedSoundLoads)
{
    QTemporaryDir dir;
    for (const QString &name : NotificationSounds::names()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = NotificationSounds::pathFor(name, dir.path());
        ASSERT_FALSE(path.isEmpty());
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(path));
        // Loading is asynchronous. Error also ends the wait, so a bad file fails at the check
        // below instead of running into the timeout.
        ASSERT_TRUE(waitUntil([&] { return effect.status() == QSoundEffect::Ready || effect.status() == QSoundEffect::Error; }));
        EXPECT_EQ(effect.status(), QSoundEffect::Ready);
    }
}

} // namespace
