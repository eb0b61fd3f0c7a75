// Settings across the two programs: this process as the helper, the stand-in main application as
// the other program on the test bus, one temporary container shared by both. The stand-in records
// what it receives; Python's plistlib plays the main application's reads and writes of the suite.
#include "../SettingsFixture.h"

#include "link/KMDistributedController.h"
#include "peers/FakeMainApp.h"
#include "platform/base/Log.h"
#include "platform/base/PropertyList.h"
#include "platform/ipc/WireNames.h"
#include "settings/KMSettingsLink.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

using km::test::FakeMainApp;
using km::test::waitUntil;

namespace settings_link_test {

QString L(const char *s) { return QString::fromLatin1(s); }

// Each test pairs a KMDistributedController in this process with a FakeMainApp on the session bus,
// both using one suite file. A write through defaults() sends a refresh; a change made by
// mainAppWrites stays unread here until the peer calls for a refresh.
class SettingsLinkTest : public km::test::SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        static int counter = 0;
        // QDBusConnection hands back the existing connection when a name is used twice, so the
        // counter gives each test its own: km-settings-link-test-1, then -2, and so on.
        m_connectionName = QStringLiteral("km-settings-link-test-%1").arg(++counter);
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        // The skip returns from SetUp with link still null, which TearDown checks before it
        // touches the link or the connection.
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        link = std::make_unique<KMDistributedController>(bus);
        link->setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        ASSERT_TRUE(link->setupXPCListener());
        KMDefaultKeys::initializeDefaults();
        km::settings::connectSettingsToLink(link.get(), defaults());
        ASSERT_TRUE(main.start({"--suite", suitePath()}));
        const auto r = main.callHelper(km::ipc::basicInterface(), L(km::ipc::member::GetVersionInfo));
        ASSERT_EQ(r.error, QString()) << r.message.toStdString();
        ASSERT_EQ(link->xpcConnection(), main.uniqueName());
    }
    void TearDown() override
    {
        if (link) {
            // The sender goes first and the link second, so no later write to the defaults can
            // reach a destroyed controller. The bus connection the link was built on is closed
            // last.
            defaults()->setRefreshSender({});
            link.reset();
            QDBusConnection::disconnectFromBus(m_connectionName);
        }
        SettingsTest::TearDown();
    }
    // The suite as the stand-in read it when the refresh for key arrived (the last such refresh).
    QVariantMap suiteSeenAtRefresh(const QString &key)
    {
        // Each match overwrites the one before, and no match gives an empty map. A test for a
        // missing key should therefore also look for a key that must be there.
        QVariantMap seen;
        for (const QJsonValue &v : main.received()) {
            const QJsonObject o = v.toObject();
            if (o.value("member").toString() == L(km::ipc::member::RefreshWithKey) && o.value("args").toArray().at(0).toString() == key)
                seen = km::PropertyList::fromXml(o.value("suite").toString().toUtf8()).toMap();
        }
        return seen;
    }
    // The refresh messages the stand-in received.
    QStringList refreshesReceived()
    {
        QStringList keys;
        for (const QJsonValue &v : main.received()) {
            const QJsonObject o = v.toObject();
            if (o.value("member").toString() == L(km::ipc::member::RefreshWithKey))
                keys << o.value("args").toArray().at(0).toString();
        }
        return keys;
    }
    // The main application's side of the suite, through an independent reader and writer.
    QByteArray mainAppPython(const QString &script)
    {
        QProcess p;
        // With -c the suite path arrives as sys.argv[1], which the prefix binds to path before the
        // script runs. Trimming drops the newline that print adds, so callers can compare exact
        // bytes.
        p.start(QString::fromLatin1(km::test::systemPython()),
                {"-c", "import plistlib,sys,os\npath=sys.argv[1]\n" + script, suitePath()});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput().trimmed();
    }
    void mainAppWrites(const QString &pythonAssignments)
    {
        // The assignments edit d, which is loaded from the suite or starts empty when there is no
        // file. The result goes to a neighbouring file that os.replace renames over the suite in
        // one step, so a reader finds the old content or the new. No refresh is sent.
        mainAppPython("os.makedirs(os.path.dirname(path),exist_ok=True)\nd=plistlib.load(open(path,'rb')) if os.path.exists(path) else {}\n" + pythonAssignments +
                      "\ntmp=path+'.main'\nplistlib.dump(d,open(tmp,'wb'))\nos.replace(tmp,path)\n");
    }
    // Lets queued calls arrive (the stand-in answers, the link hops to the main thread).
    void settle(int ms = 400)
    {
        // Runs the event loop for the whole time instead of stopping on a condition, since it
        // serves checks that nothing more arrives, and these would pass too early without it.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QDBusConnection bus{QString()};
    std::unique_ptr<KMDistributedController> link;
    FakeMainApp main;

private:
    QString m_connectionName;
};

TEST_F(SettingsLinkTest, WriteHereIsReadThereAfterTheRefresh)
{
    ASSERT_TRUE(defaults()->setIntegerForKey(10, KMKey::KMFontSize));
    ASSERT_TRUE(defaults()->setObjectForKey(QStringLiteral("Europe/Paris"), KMKey::KMTimeZoneSupport));
    ASSERT_TRUE(waitUntil([&] { return refreshesReceived().size() >= 2; }));
    EXPECT_EQ(refreshesReceived(), (QStringList{"KMFontSize", "KMTimeZoneSupport"}));
    // The other program re-read the suite as each refresh arrived and found the new value there.
    EXPECT_EQ(suiteSeenAtRefresh("KMFontSize").value("KMFontSize"), QVariant(qint64(10)));
    EXPECT_EQ(suiteSeenAtRefresh("KMTimeZoneSupport").value("KMTimeZoneSupport"), QVariant(QStringLiteral("Europe/Paris")));
    EXPECT_EQ(mainAppPython("d=plistlib.load(open(path,'rb'))\nprint(d['KMFontSize'], d['KMTimeZoneSupport'])"),
              QByteArray("10 Europe/Paris"));
    // The wait above ends at two messages, so a surplus third one could still be on its way.
    settle();
    EXPECT_EQ(refreshesReceived().size(), 2); // one message per write

    // A removal is in the suite before its refresh goes out too.
    ASSERT_TRUE(defaults()->removeObjectForKey(KMKey::KMFontSize));
    ASSERT_TRUE(waitUntil([&] { return refreshesReceived().size() >= 3; }));
    // The key now has two refreshes, one from the write and one from the removal; this is the
    // suite seen at the later one.
    const QVariantMap afterRemoval = suiteSeenAtRefresh("KMFontSize");
    EXPECT_FALSE(afterRemoval.contains("KMFontSize"));
    EXPECT_EQ(afterRemoval.value("KMTimeZoneSupport"), QVariant(QStringLiteral("Europe/Paris")));
}

TEST_F(SettingsLinkTest, WriteThereIsReadHereWithoutEcho)
{
    int observed = 0;
    QVariant seen;
    defaults()->addObserver(KMKey::KMShowISOWeekNumbers, [&](const QString &, const QVariant &, const QVariant &n) {
        ++observed;
        seen = n;
    });
    mainAppWrites("d['KMShowISOWeekNumbers']=True");
    // The file already holds True, but the defaults do not pick it up until the refresh.
    EXPECT_FALSE(defaults()->boolForKey(KMKey::KMShowISOWeekNumbers));
    auto r = main.callHelper(km::ipc::basicInterface(), L(km::ipc::member::RefreshWithKey), {QStringLiteral("KMShowISOWeekNumbers")});
    ASSERT_EQ(r.error, QString()) << r.message.toStdString();
    ASSERT_TRUE(waitUntil([&] { return defaults()->boolForKey(KMKey::KMShowISOWeekNumbers); }));
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(seen, QVariant(true));

    // The main application removes the key: the default reads again.
    mainAppWrites("del d['KMShowISOWeekNumbers']");
    r = main.callHelper(km::ipc::basicInterface(), L(km::ipc::member::RefreshWithKey), {QStringLiteral("KMShowISOWeekNumbers")});
    ASSERT_EQ(r.error, QString());
    ASSERT_TRUE(waitUntil([&] { return observed == 2; }));
    EXPECT_FALSE(defaults()->boolForKey(KMKey::KMShowISOWeekNumbers));
    settle();
    EXPECT_TRUE(refreshesReceived().isEmpty()) << refreshesReceived().join(',').toStdString();
}

TEST_F(SettingsLinkTest, ReloadOfEverySettingOnRequest)
{
    mainAppWrites("d['KMLogging']=62\nd['KMOwnerName']='Ada'\nd['KMFontSize']=15");
    const auto r = main.callHelper(km::ipc::helperInterface(), L(km::ipc::member::RefreshHelperPreferences));
    ASSERT_EQ(r.error, QString()) << r.message.toStdString();
    // Only the font size is waited for. The other two are checked straight after it, so one reload
    // has to bring all three values.
    ASSERT_TRUE(waitUntil([&] { return defaults()->integerForKey(KMKey::KMFontSize) == 15; }));
    EXPECT_EQ(defaults()->stringForKey(KMKey::KMOwnerName), QStringLiteral("Ada"));
    EXPECT_EQ(km::log::topicMask(), 62);
    settle();
    EXPECT_TRUE(refreshesReceived().isEmpty());
    // The topic mask outlives the test, so 62 would stay on for the tests after it.
    km::log::setTopicMask(0);
}

TEST_F(SettingsLinkTest, RefreshFromAnUnverifiedCallerIsRefused)
{
    // Puts 1 in the suite, so a refresh that got through would show at the end as 1 instead of 5.
    mainAppWrites("d['KMFontSize']=1");
    FakeMainApp other(FakeMainApp::otherAppExecutable());
    ASSERT_TRUE(other.start({"--no-name"}));
    const auto r = other.callHelper(km::ipc::basicInterface(), L(km::ipc::member::RefreshWithKey), {QStringLiteral("KMFontSize")});
    EXPECT_EQ(r.error, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    settle();
    EXPECT_EQ(defaults()->integerForKey(KMKey::KMFontSize), 5);
}

} // namespace settings_link_test
