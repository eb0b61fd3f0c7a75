// The per-installation identifier in the keychain of the test session (never the real item: the
// fixture uses its own service name), and without any Secret Service.
#include "SettingsFixture.h"

#include "platform/base/NotificationCenter.h"
#include "platform/keychain/SecretStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <atomic>
#include <future>

namespace identifier_test {

bool inNoBusChild() { return qEnvironmentVariableIsSet("KM_IDENTIFIER_NO_BUS_CHILD"); }

class IdentifierTest : public km::test::SettingsTest {
protected:
    void SetUp() override
    {
        if (inNoBusChild())
            GTEST_SKIP() << "child run";
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run under dbus-run-session scripts/test-in-session";
        SettingsTest::SetUp();
        m_service = QStringLiteral("DesktopAlmander-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        KMDefaultKeys::setIdentifierServiceForTesting(m_service);
        KMDefaultKeys::resetForTesting();
        ASSERT_TRUE(km::keychain::isAvailable());
    }
    void TearDown() override
    {
        if (!m_service.isEmpty())
            km::keychain::deleteGenericPassword(m_service, KMDefaultKeys::kIdentifierAccount);
        KMDefaultKeys::setIdentifierServiceForTesting(QStringLiteral("DesktopAlmander-test"));
        if (!m_service.isEmpty())
            SettingsTest::TearDown();
    }
    // A later run of the program.
    void restart() { KMDefaultKeys::resetForTesting(); }
    QString m_service;
};

const QRegularExpression kUpperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

TEST(IdentifierNames, KeychainItemNames)
{
    EXPECT_EQ(KMDefaultKeys::kIdentifierService, QStringLiteral("DesktopAlmander"));
    EXPECT_EQ(KMDefaultKeys::kIdentifierAccount, QStringLiteral("uniqueIdentifier"));
}

TEST_F(IdentifierTest, MadeOnceKeptInTheKeychainAndNeverInTheSettings)
{
    KMDefaultKeys::initializeDefaults();
    const QString id = KMDefaultKeys::appSpecificIdentifier();
    EXPECT_TRUE(kUpperUuid.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), id);
    EXPECT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent());
    EXPECT_EQ(km::keychain::readGenericPassword(m_service, "uniqueIdentifier").secret, id);
    EXPECT_TRUE(defaults()->dictionaryRepresentation().isEmpty());
    restart();
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), id);
}

TEST_F(IdentifierTest, KeychainItemWinsOverTheOldSetting)
{
    ASSERT_TRUE(km::keychain::storeGenericPassword(m_service, "uniqueIdentifier", "11111111-2222-4333-8444-555555555555").isNull());
    defaults()->setObjectForKey(QStringLiteral("11111111-2222-4333-8444-555555555555"), "uniqueIdentifier");
    restart();
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), QStringLiteral("11111111-2222-4333-8444-555555555555"));
    // The clear copy in the settings is gone once the keychain holds the same value.
    EXPECT_FALSE(defaults()->dictionaryRepresentation().contains("uniqueIdentifier"));
}

TEST_F(IdentifierTest, OldSettingMovesIntoTheKeychain)
{
    const QString legacy = QStringLiteral("ABCDEF01-2345-4678-89AB-CDEF01234567");
    defaults()->setObjectForKey(legacy, "uniqueIdentifier");
    restart();
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), legacy);
    EXPECT_EQ(km::keychain::readGenericPassword(m_service, "uniqueIdentifier").secret, legacy);
    EXPECT_FALSE(defaults()->dictionaryRepresentation().contains("uniqueIdentifier"));
    restart();
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), legacy);
}

// The start never waits for the keyring: the lookup runs while initializeDefaults() has returned.
TEST_F(IdentifierTest, TheStartDoesNotWaitForTheKeyring)
{
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::atomic<bool> answeredWhileWaiting{false};
    KMDefaultKeys::setIdentifierReaderForTesting([&, answered](const QString &service, const QString &account) {
        // A start that waited for this read would only go on after the wait gave up.
        answeredWhileWaiting = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        return km::keychain::readGenericPassword(service, account);
    });
    KMDefaultKeys::initializeDefaults();
    answer.set_value();
    KMDefaultKeys::waitForIdentifierLookupForTesting();
    EXPECT_TRUE(answeredWhileWaiting);
    EXPECT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent());
    EXPECT_FALSE(km::keychain::readGenericPassword(m_service, "uniqueIdentifier").secret.isEmpty());
}

// A keyring that refuses a new item (a cancelled prompt, no default keyring): one notification,
// and the identifier waits in the settings until a later run stores it in the keyring.
TEST_F(IdentifierTest, ARefusedStoreKeepsTheIdentifierForTheNextRun)
{
    int posted = 0;
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMDefaultKeys::kKeyringProblemNotification, nullptr, [&](const km::Notification &) { ++posted; });
    KMDefaultKeys::setIdentifierWriterForTesting([](const QString &, const QString &, const QString &) {
        return km::Error(km::keychain::kErrorDomain, km::keychain::Cancelled);
    });
    const QString id = KMDefaultKeys::appSpecificIdentifier();
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), id);
    EXPECT_FALSE(KMDefaultKeys::isAppSpecificIdentifierPersistent());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(defaults()->stringForKey("uniqueIdentifier"), id);
    EXPECT_FALSE(KMDefaultKeys::settingsForExport().contains("uniqueIdentifier"));

    restart(); // the keyring answers now
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), id);
    EXPECT_TRUE(KMDefaultKeys::isAppSpecificIdentifierPersistent());
    EXPECT_EQ(km::keychain::readGenericPassword(m_service, "uniqueIdentifier").secret, id);
    EXPECT_FALSE(defaults()->dictionaryRepresentation().contains("uniqueIdentifier"));
    EXPECT_EQ(posted, 1);
    km::NotificationCenter::defaultCenter().removeObserver(token);
}

// A read that fails for another reason than a missing item never stores a new identifier over the
// item: the secrets encrypted with it would be lost.
TEST_F(IdentifierTest, UnreadableItemIsNeverReplaced)
{
    const QString kept = QStringLiteral("11111111-2222-4333-8444-555555555555");
    ASSERT_TRUE(km::keychain::storeGenericPassword(m_service, "uniqueIdentifier", kept).isNull());
    restart();
    KMDefaultKeys::setIdentifierReaderForTesting([](const QString &, const QString &) {
        km::keychain::ReadResult r;
        r.error = km::Error(km::keychain::kErrorDomain, km::keychain::Failed);
        return r;
    });
    int posted = 0;
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMDefaultKeys::kKeyringProblemNotification, nullptr, [&](const km::Notification &) { ++posted; });
    const QString id = KMDefaultKeys::appSpecificIdentifier();
    km::NotificationCenter::defaultCenter().removeObserver(token);
    KMDefaultKeys::setIdentifierReaderForTesting(nullptr);
    EXPECT_EQ(posted, 1);
    EXPECT_NE(id, kept);
    EXPECT_FALSE(KMDefaultKeys::isAppSpecificIdentifierPersistent());
    EXPECT_EQ(km::keychain::readGenericPassword(m_service, "uniqueIdentifier").secret, kept);
    restart();
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), kept);
}

// Without a Secret Service the identifier lives for the run only: nothing is stored anywhere and
// a warning says so.
TEST(IdentifierNoBus, ForThisRunOnly)
{
    if (!inNoBusChild()) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KM_IDENTIFIER_NO_BUS_CHILD", "1");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/km-no-bus");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=IdentifierNoBus.*"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        EXPECT_TRUE(out.contains("no Secret Service is available")) << out.toStdString();
        // The identifier itself never reaches the log.
        const QRegularExpression anyUuid(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
        EXPECT_FALSE(anyUuid.match(QString::fromUtf8(out)).hasMatch()) << out.toStdString();
        return;
    }
    QTemporaryDir dir;
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(dir.path()));
    KMDefaultKeys::resetForTesting();
    KMDefaultKeys::initializeDefaults();
    const QString id = KMDefaultKeys::appSpecificIdentifier();
    EXPECT_TRUE(kUpperUuid.match(id).hasMatch());
    EXPECT_EQ(KMDefaultKeys::appSpecificIdentifier(), id);
    EXPECT_FALSE(KMDefaultKeys::isAppSpecificIdentifierPersistent());
    EXPECT_FALSE(KMDefaultKeys::sharedGroupDefaults()->dictionaryRepresentation().contains("uniqueIdentifier"));
    EXPECT_FALSE(KMDefaultKeys::settingsForExport().contains("uniqueIdentifier"));
}

} // namespace identifier_test
