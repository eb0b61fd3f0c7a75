/*
 * Runs the dock tile host on the session bus and judges it by the PNG files it leaves in the icon
 * theme folders under the data folder. The fixture writes a desktop entry that names the icon, and
 * the options point the host at the same folder, so the icon checks look where the host publishes.
 * Tests delete the icons between steps, so that their return proves a new drawing and not a
 * leftover. A changed setting is stored first and then announced with the main application's
 * signal, which makes the host act on it.
 */
#include "docktile/AlmanderDockTileHost.h"

#include "foundation/dates/TimeZone.h"
#include "foundation/dates/ZoneCalendar.h"
#include "peers/FakeMainApp.h"
#include "platform/ipc/WireNames.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/SuiteFile.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

using km::docktile::AlmanderDockTileHost;
using km::docktile::HostDockTile;
using km::test::FakeMainApp;
using km::test::waitUntil;

namespace almander_dock_tile_host_test {

// Serves three ends: file name of the desktop entry, the main bundle ID given to the host, and the
// icon name expected when no entry supplies one.
const QString kBundle = QStringLiteral("com.larvickworks.almander");

class DockTileHostTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        // The base class goes first, so that a data folder it puts in the environment is the one
        // read below.
        ContainerTest::SetUp();
        dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        writeEntry(dataHome, QStringLiteral("[Desktop Entry]\nName=Almander\nIcon=almander-test\n"));
    }

    static void writeEntry(const QString &folder, const QString &text)
    {
        QDir().mkpath(folder + QStringLiteral("/applications"));
        QFile f(folder + QStringLiteral("/applications/") + kBundle + QStringLiteral(".desktop"));
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // The system bus and the watching of clock and sleep are switched off, so the tests bring
    // about day changes and wakes themselves.
    AlmanderDockTileHost::Options options() const
    {
        AlmanderDockTileHost::Options o;
        o.pluginPath = QStringLiteral(KM_DOCKTILE_PLUGIN_PATH);
        o.dataHome = dataHome;
        o.dataFolders = {dataHome};
        o.mainBundleID = kBundle;
        o.mainExecutable = FakeMainApp::mainAppExecutable();
        o.notices.localtimePath = zoneFolder.filePath(QStringLiteral("localtime"));
        o.notices.useSystemBus = false;
        o.notices.watchClock = false;
        o.watchSleep = false;
        return o;
    }

    QString iconPath(int size) const
    {
        // The one size argument fills both places of %2: 48 gives
        // icons/hicolor/48x48/apps/almander-test.png under the data folder.
        return QStringLiteral("%1/icons/hicolor/%2x%2/apps/almander-test.png").arg(dataHome).arg(size);
    }
    bool allIcons() const
    {
        for (int size : HostDockTile::iconSizes())
            if (!QFileInfo::exists(iconPath(size)))
                return false;
        return true;
    }
    // Not the opposite of allIcons: with only some sizes on disk both are false, so waiting for
    // either one waits for the whole set.
    bool noIcons() const
    {
        for (int size : HostDockTile::iconSizes())
            if (QFileInfo::exists(iconPath(size)))
                return false;
        return true;
    }
    void removeIcons() const
    {
        for (int size : HostDockTile::iconSizes())
            QFile::remove(iconPath(size));
    }
    // Only stores the value, through a controller of its own. A running host is told by the signal
    // that the tests emit afterwards.
    void setShowsDate(bool on) const
    {
        KMSharedUserDefaultsController writer;
        ASSERT_TRUE(writer.setBoolForKey(on, AlmanderDockTileHost::kSettingKey));
    }

    QString dataHome;
    QTemporaryDir zoneFolder;
};

TEST_F(DockTileHostTest, TheIconNameComesFromTheMainApplicationsDesktopEntry)
{
    QTemporaryDir other;
    const QString second = other.filePath(QStringLiteral("share"));
    struct Case {
        const char *first;   // entry in the first folder (null: none)
        const char *second;  // entry in the second folder
        const char *expected;
    };
    // Case one: the first folder wins over "late", and the blanks around the value are dropped.
    // Case two: an Icon in another group does not count, yet the entry found still ends the
    // search, so the bundle ID results and not "late". Case three: with no entry in the first
    // folder the second is read, past the comment and the localized key. Case four: no entry at
    // all gives the bundle ID.
    const Case cases[] = {
        {"[Desktop Entry]\nIcon = almander-app \n", "[Desktop Entry]\nIcon=late\n", "almander-app"},
        {"[Desktop Action New]\nIcon=action\n[Desktop Entry]\nName=A\n", "[Desktop Entry]\nIcon=late\n",
         "com.larvickworks.almander"},
        {nullptr, "# c\n[Desktop Entry]\nIcon[de]=x\nIcon=/opt/almander.png\n", "/opt/almander.png"},
        {nullptr, nullptr, "com.larvickworks.almander"},
    };
    for (const Case &c : cases) {
        // Both folders are emptied for each case, which also drops the entry from SetUp; a null
        // text then really means no entry.
        QDir(dataHome + QStringLiteral("/applications")).removeRecursively();
        QDir(second + QStringLiteral("/applications")).removeRecursively();
        if (c.first)
            writeEntry(dataHome, QString::fromUtf8(c.first));
        if (c.second)
            writeEntry(second, QString::fromUtf8(c.second));
        EXPECT_EQ(AlmanderDockTileHost::iconNameFromDesktopEntries(kBundle, {dataHome, second}),
                  QString::fromUtf8(c.expected))
            << c.expected;
    }

    // An Icon= that is a path cannot be shadowed: the host starts and writes nothing.
    writeEntry(dataHome, QStringLiteral("[Desktop Entry]\nIcon=/opt/almander.png\n"));
    AlmanderDockTileHost host(options(), QDBusConnection::sessionBus());
    ASSERT_TRUE(host.start());
    EXPECT_FALSE(host.tile().canPublish());
    EXPECT_FALSE(QFileInfo::exists(dataHome + QStringLiteral("/icons")));
}

TEST_F(DockTileHostTest, TheSignalIsTakenOnlyFromTheVerifiedMainApplication)
{
    AlmanderDockTileHost host(options(), QDBusConnection::sessionBus());
    ASSERT_TRUE(host.start());
    EXPECT_TRUE(host.isShowingDate());
    EXPECT_TRUE(allIcons());
    removeIcons();

    // Another program holding the main application's name.
    {
        FakeMainApp impostor(FakeMainApp::otherAppExecutable());
        ASSERT_TRUE(impostor.start());
        impostor.emitSignal(AlmanderDockTileHost::kSignalInterface, AlmanderDockTileHost::kSignalMember);
        // The wait is on the counter because the icons are already gone: noIcons would hold even
        // before the signal arrived.
        EXPECT_TRUE(waitUntil([&] { return host.refusedSignals() == 1; }));
        EXPECT_TRUE(noIcons());
    }

    FakeMainApp main;
    ASSERT_TRUE(main.start());
    // A connection that does not own the name, sent before the main application's signal.
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        km::ipc::mainObjectPath(), AlmanderDockTileHost::kSignalInterface, AlmanderDockTileHost::kSignalMember));
    main.emitSignal(AlmanderDockTileHost::kSignalInterface, AlmanderDockTileHost::kSignalMember);
    EXPECT_TRUE(waitUntil([&] { return allIcons(); }));
    // One and not two: the signal from the connection without the name was sent first and was not
    // counted.
    EXPECT_EQ(host.acceptedSignals(), 1);
    // A signal of another member is not ours.
    main.emitSignal(AlmanderDockTileHost::kSignalInterface, QStringLiteral("KMSomethingElse"));
    main.emitSignal(AlmanderDockTileHost::kSignalInterface, AlmanderDockTileHost::kSignalMember);
    EXPECT_TRUE(waitUntil([&] { return host.acceptedSignals() == 2; }));
}

TEST_F(DockTileHostTest, TheSettingNoRemovesTheIconsUntilItIsOnAgain)
{
    // Lies in the same folder as the host's own 48 pixel icon, so it shows that removal goes by
    // file name and does not clear the folder.
    const QString foreign = dataHome + QStringLiteral("/icons/hicolor/48x48/apps/other.png");
    QDir().mkpath(QFileInfo(foreign).absolutePath());
    QFile(foreign).open(QIODevice::WriteOnly);

    setShowsDate(false);
    {
        // Off at start: PNGs left by an earlier run are removed. The host reads this case's
        // container (the process's shared controller stays on the first case's).
        KMSharedUserDefaultsController atStart;
        AlmanderDockTileHost host(options(), QDBusConnection::sessionBus(), &atStart);
        ASSERT_TRUE(host.start());
        EXPECT_FALSE(host.isShowingDate());
        EXPECT_TRUE(noIcons());
    }
    setShowsDate(true);
    // Declared before the host, which gets a pointer to it, so it is destroyed after the host.
    KMSharedUserDefaultsController settings;
    AlmanderDockTileHost host(options(), QDBusConnection::sessionBus(), &settings);
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(allIcons());

    FakeMainApp main;
    ASSERT_TRUE(main.start());
    // Stored before the signal goes out; the other way round the host could read the old value.
    setShowsDate(false);
    main.emitSignal(AlmanderDockTileHost::kSignalInterface, AlmanderDockTileHost::kSignalMember);
    EXPECT_TRUE(waitUntil([&] { return noIcons(); }));
    EXPECT_FALSE(host.isShowingDate());
    EXPECT_TRUE(QFileInfo::exists(foreign));

    // Without the tile, a day change draws nothing.
    emit host.tile().notices()->calendarDayChanged();
    EXPECT_TRUE(noIcons());

    setShowsDate(true);
    main.emitSignal(AlmanderDockTileHost::kSignalInterface, AlmanderDockTileHost::kSignalMember);
    EXPECT_TRUE(waitUntil([&] { return allIcons(); }));
    EXPECT_TRUE(host.isShowingDate());
}

TEST_F(DockTileHostTest, ADayChangeAndAWakeRewriteTheIcons)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const km::TimeZone zone = *km::TimeZone::named(QStringLiteral("Europe/Paris"));
    const double midnight = km::zonecal::timeFromComponents(zone, 2026, 3, 20);
    // The host starts 0.3 seconds before 20 March begins, so its first drawing belongs to 19
    // March.
    km::test::TestClock clock(midnight - 0.3);
    AlmanderDockTileHost host(options(), QDBusConnection::sessionBus());
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(allIcons());
    removeIcons();

    clock.set(midnight + 0.01);
    EXPECT_TRUE(waitUntil([&] { return allIcons(); }));
    EXPECT_EQ(host.platformNotices().nextDayChange(), km::zonecal::timeFromComponents(zone, 2026, 3, 21));

    // Asleep for three days: the day timer is armed from the wake, and the tile redrawn.
    removeIcons();
    // Midnight of 20 March plus three days and one hour is 01:00 on 23 March, so the next day
    // change must be 24 March. No clock shift falls in these days, so 86400 seconds is a full day.
    clock.set(midnight + 3 * 86400 + 3600);
    host.systemDidWake();
    // Checked without waiting: the redraw has to be done when systemDidWake returns.
    EXPECT_TRUE(allIcons());
    EXPECT_EQ(host.platformNotices().nextDayChange(), km::zonecal::timeFromComponents(zone, 2026, 3, 24));
}

TEST_F(DockTileHostTest, TheHostProgramPublishesAndFollowsTheMainApplication)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is passed on unchanged, so the child process finds the same data
    // folder as this test. It must be set before the start.
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), FakeMainApp::mainAppExecutable());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(KM_DOCKTILE_HOST_EXE), {QStringLiteral("--plugin"), QStringLiteral(KM_DOCKTILE_PLUGIN_PATH)});
    ASSERT_TRUE(process.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return allIcons(); }, 60000));

    FakeMainApp main;
    ASSERT_TRUE(main.start());
    // The host program takes the signal only once it has seen the main application own its name,
    // which it may not have yet: the signal goes again until the host acts on it.
    const auto signalUntil = [&](const std::function<bool()> &done) {
        // Each round emits once and gives the condition up to 1000, within 120000 in all, which
        // allows about 120 rounds.
        return waitUntil([&] {
            main.emitSignal(AlmanderDockTileHost::kSignalInterface, AlmanderDockTileHost::kSignalMember);
            return waitUntil(done, 1000);
        }, 120000);
    };
    setShowsDate(false);
    EXPECT_TRUE(signalUntil([&] { return noIcons(); }));

    setShowsDate(true);
    EXPECT_TRUE(signalUntil([&] { return allIcons(); }));
    process.terminate();
    // Waits for the exit, since destroying a QProcess that still runs kills the process.
    process.waitForFinished(60000);
}

} // namespace almander_dock_tile_host_test
