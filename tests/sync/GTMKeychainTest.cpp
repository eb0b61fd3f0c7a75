// Sign-in items in the test session's keyring (an unlocked gnome-keyring), their presence flags in
// the shared settings, the legacy move with a fake OAuth client, and credentials with no keyring.
#include "model/KMDataModel.h"
#include "model/KMSyncAccount.h"
#include "platform/keychain/SecretStore.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/VersionTracker.h"
#include "support/StoreTest.h"
#include "sync/GTMKeychain.h"
#include "sync/LegacyOAuth2Migration.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

namespace gtm_keychain_test {

// Sign-in items are written to the session's keyring and read back through the code under test,
// while a separate command-line client confirms what the keyring holds. An item counts as present
// when both the keyring entry and its flag in the shared settings exist, so the tests upset one
// without the other. The legacy move runs against an in-memory reader instead of the keyring. The
// last test starts this same executable again with an unusable bus address and a marker variable;
// this function reads the marker, so one test body serves as parent and as child, and the other
// tests skip in the child.
bool inNoBusChild() { return qEnvironmentVariableIsSet("KM_SYNC_NO_BUS_CHILD"); }

// Fixture with an open store, whose account entities need their classes registered before
// account() can insert them as KMSyncAccount.
class KeychainStoreTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The child must get past this check: having no service is its test condition, and a skip
        // there would not count as the passed test its parent looks for.
        if (!inNoBusChild() && !km::keychain::isAvailable())
            GTEST_SKIP() << "no Secret Service: run under scripts/test-in-session";
    }
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }
    KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    // The keyring belongs to the session and outlives the test process, so a fresh UUID keeps
    // items from colliding with those of another run.
    static QString uniqueName() { return QStringLiteral("KMTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    KMSyncAccount *account(const QString &entity)
    {
        // The cast gives null when the inserted object is not a KMSyncAccount, which is why
        // callers assert the result before using it.
        return dynamic_cast<KMSyncAccount *>(store()->managedObjectContext()->insert(entity).get());
    }
};

// Looks the item up with an independent client by its two attributes, the service name and the
// account "OAuth". An empty result is taken to mean that no such item exists.
QString secretTool(const QString &name)
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("service"), name,
                                            QStringLiteral("account"), QStringLiteral("OAuth")});
    p.waitForFinished();
    // Both streams are joined, so the attribute text is found whichever of them the tool prints it
    // to.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

TEST_F(KeychainStoreTest, SaveReadUpdateRemoveWithThePresenceFlag)
{
    if (inNoBusChild())
        GTEST_SKIP();
    const QString name = uniqueName();
    const QString flag = GTMKeychain::prefsKeyForName(name);
    EXPECT_EQ(flag, QStringLiteral("OAuth2: ") + name);
    EXPECT_FALSE(GTMKeychain::passwordDataFromKeychainForName(name));

    // The explicit length matters: 2 leading bytes, 13 characters and the final 0xff make 16.
    // Without it the constructor would stop at the first zero byte and give an empty array. The
    // bytes are not valid UTF-8 either, so a detour through text would show.
    const QByteArray archive("\x00\x01keyed archive\xff", 16);
    ASSERT_TRUE(GTMKeychain::savePasswordDataToKeychainForName(name, archive));
    EXPECT_TRUE(defaults()->boolForKey(flag));
    EXPECT_EQ(GTMKeychain::passwordDataFromKeychainForName(name), archive);
    EXPECT_TRUE(secretTool(name).contains(QStringLiteral("service = ") + name)) << secretTool(name).toStdString();

    // Saving under a name already in use must replace the item, and the non-ASCII letter checks
    // that text is encoded and decoded alike.
    ASSERT_TRUE(GTMKeychain::savePasswordToKeychainForName(name, QStringLiteral("t\u00f6ken")));
    EXPECT_EQ(GTMKeychain::passwordFromKeychainForName(name), QStringLiteral("t\u00f6ken"));

    // Without its flag the item reads as absent; saving again sets the flag.
    defaults()->removeObjectForKey(flag);
    EXPECT_FALSE(GTMKeychain::passwordFromKeychainForName(name));
    ASSERT_TRUE(GTMKeychain::savePasswordToKeychainForName(name, QStringLiteral("again")));
    EXPECT_EQ(GTMKeychain::passwordFromKeychainForName(name), QStringLiteral("again"));

    EXPECT_TRUE(GTMKeychain::removePasswordFromKeychainForName(name));
    // Asks for the object, not the bool, because a flag stored as false and a missing one would
    // both read as false.
    EXPECT_FALSE(defaults()->objectForKey(flag).isValid());
    EXPECT_TRUE(secretTool(name).isEmpty()) << secretTool(name).toStdString();

    // Removing a missing item answers YES and leaves a stale flag as it is.
    defaults()->setBoolForKey(true, flag);
    EXPECT_TRUE(GTMKeychain::removePasswordFromKeychainForName(name));
    EXPECT_TRUE(defaults()->boolForKey(flag));
    // The flag alone is not enough: with the item gone, the read still answers absent.
    EXPECT_FALSE(GTMKeychain::passwordDataFromKeychainForName(name));
    defaults()->removeObjectForKey(flag);
}

// A new account is saved before its authorisation is stored: the item carries the permanent name.
TEST_F(KeychainStoreTest, AnAuthorisationIsNeverStoredUnderATemporaryName)
{
    if (inNoBusChild())
        GTEST_SKIP();
    KMSyncAccount *a = account(QStringLiteral("KMSyncAccountToodledo"));
    ASSERT_TRUE(a);
    // Taken before the first save, to compare with the key the account has once its object ID is
    // permanent.
    const QString temporary = a->oauthKeychainKey();
    ASSERT_TRUE(GTMKeychain::saveAuthorizationDataForAccount(a, QByteArray("auth")));
    EXPECT_FALSE(a->objectID().isTemporary());
    EXPECT_NE(a->oauthKeychainKey(), temporary);
    EXPECT_EQ(GTMKeychain::passwordDataFromKeychainForName(a->oauthKeychainKey()), QByteArray("auth"));
    EXPECT_FALSE(GTMKeychain::passwordDataFromKeychainForName(temporary));
    // The item is in the real keyring, so the test has to take it out again.
    EXPECT_TRUE(GTMKeychain::removePasswordFromKeychainForName(a->oauthKeychainKey()));
}

// Stands in for both keyrings with two hashes. A move reads from legacy, stores into current and
// then removes the legacy entry; requests logs what was asked for, whether or not an item was
// found.
class FakeLegacyReader : public ILegacyOAuth2Reader {
public:
    std::optional<QByteArray> authorizationForName(const QString &name) override
    {
        return current.contains(name) ? std::optional(current.value(name)) : std::nullopt;
    }
    std::optional<QByteArray> authorizationFromLegacyItem(const Request &r) override
    {
        requests << r;
        return legacy.contains(r.itemName) ? std::optional(legacy.value(r.itemName)) : std::nullopt;
    }
    bool storeAuthorization(const QString &name, const QByteArray &a) override
    {
        // Refuses before touching current, so a failed store leaves nothing behind and the
        // migration has to keep the legacy item.
        if (failStore)
            return false;
        current.insert(name, a);
        return true;
    }
    bool removeLegacyItem(const QString &name) override { return legacy.remove(name) > 0; }

    // The two are keyed differently: current by oauthKeychainKey(), legacy by
    // legacyOauth2KeychainKey().
    QHash<QString, QByteArray> current, legacy;
    QList<Request> requests;
    bool failStore = false;
};

TEST_F(KeychainStoreTest, LegacyMoveRunsOnceAfterBuild50288)
{
    if (inNoBusChild())
        GTEST_SKIP();
    KMSyncAccount *google = account(QStringLiteral("KMSyncAccountGoogleCalendar"));
    KMSyncAccount *toodledo = account(QStringLiteral("KMSyncAccountToodledo"));
    KMSyncAccount *cloud = account(QStringLiteral("KMSyncAccountCloud"));
    ASSERT_TRUE(google && toodledo && cloud);
    // Saved first, so the accounts have permanent IDs and the keys compared below no longer
    // change.
    ASSERT_TRUE(store()->saveChanges().isNull());

    struct Case {
        const char *what;
        QString previous; // launched list entry before this build; empty: first installation
        bool failStore;
        int moved;
        bool legacyKept;
    } cases[] = {
        {"build 50289", QStringLiteral("4.9 (50289)"), false, 0, true},
        {"store fails", QStringLiteral("4.9 (50288)"), true, 0, true},
        {"build 50288", QStringLiteral("4.9 (50288)"), false, 2, false},
    };
    // The previous build decides: 50289 moves nothing, 50288 moves the Google and Toodledo items,
    // and 50288 with a failing store moves none and keeps the legacy items.
    for (const Case &c : cases) {
        FakeLegacyReader reader;
        reader.failStore = c.failStore;
        // Each legacy item holds its own entity's name, so an authorisation stored under the wrong
        // account would be noticed.
        for (KMSyncAccount *a : {google, toodledo, cloud})
            reader.legacy.insert(a->legacyOauth2KeychainKey(), a->entity()->name().toUtf8());
        defaults()->setObjectForKey(QVariantList{c.previous}, km::store::VersionTracker::kLaunchedVersionsKey);
        // Drops what the tracker worked out earlier in this process, so that it goes by the list
        // just written.
        km::store::VersionTracker::resetForTesting();
        EXPECT_EQ(LegacyOAuth2Migration::_migrateLegacyOAuth2Authorizations(store(), reader), c.moved) << c.what;
        EXPECT_EQ(reader.legacy.contains(google->legacyOauth2KeychainKey()), c.legacyKept) << c.what;
        EXPECT_TRUE(reader.legacy.contains(cloud->legacyOauth2KeychainKey())) << c.what;
        if (c.moved) {
            EXPECT_EQ(reader.current.value(google->oauthKeychainKey()), QByteArray("KMSyncAccountGoogleCalendar"));
            EXPECT_EQ(reader.current.value(toodledo->oauthKeychainKey()), QByteArray("KMSyncAccountToodledo"));
            // Three accounts exist but two requests are made: the cloud account is not even asked
            // about.
            ASSERT_EQ(reader.requests.size(), 2);
            for (const auto &r : reader.requests) {
                if (r.providerName == u"Toodledo")
                    EXPECT_TRUE(r.tokenURL.endsWith(u"/3/account/token.php"));
                else
                    EXPECT_EQ(r.providerName, QStringLiteral("Google"));
            }
            // The next launch of this build is not its first: nothing happens.
            reader.legacy.insert(google->legacyOauth2KeychainKey(), "again");
            // A legacy item is there to be moved and current is empty, so a result of 0 comes from
            // the launch check and not from a lack of work.
            reader.current.clear();
            km::store::VersionTracker::resetForTesting();
            EXPECT_EQ(LegacyOAuth2Migration::_migrateLegacyOAuth2Authorizations(store(), reader), 0);
        }
    }
    km::store::VersionTracker::resetForTesting();
}

// With no Secret Service the identifier lives for this run only: credentials are not stored.
TEST_F(KeychainStoreTest, WithoutAKeyringNoCredentialIsStored)
{
    // The parent half: runs this one test in a new process, since the bus address has to be in
    // place before the process connects.
    if (!inNoBusChild()) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KM_SYNC_NO_BUS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/km-no-bus"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter spells out this test's own name and must follow it when the test or fixture
        // is renamed.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=KeychainStoreTest.WithoutAKeyringNoCredentialIsStored")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code alone would not do, because a run whose filter matches no test, or whose
        // test is skipped, also ends with 0.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    EXPECT_FALSE(KMDefaultKeys::isAppSpecificIdentifierPersistent());
    KMSyncAccount *a = account(QStringLiteral("KMSyncAccountCalDAViCloud"));
    ASSERT_TRUE(a);
    a->setUsername(QStringLiteral("me"));
    a->setPassword(QStringLiteral("pw"));
    // Accepts an invalid value as well as a valid but null one; what must not be there is stored
    // data.
    EXPECT_FALSE(a->value(u"usernameEncrypted").isValid() && !a->value(u"usernameEncrypted").isNull());
    EXPECT_FALSE(a->value(u"passwordEncrypted").isValid() && !a->value(u"passwordEncrypted").isNull());
    EXPECT_FALSE(a->isAuthenticated());
    EXPECT_FALSE(GTMKeychain::savePasswordDataToKeychainForName(QStringLiteral("KMTest-nobus"), "x"));
    // A failed save must not set the flag, or the settings would announce an item that does not
    // exist.
    EXPECT_FALSE(defaults()->objectForKey(GTMKeychain::prefsKeyForName(QStringLiteral("KMTest-nobus"))).isValid());
}

} // namespace gtm_keychain_test
