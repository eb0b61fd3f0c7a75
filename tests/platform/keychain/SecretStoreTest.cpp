// Runs against the Secret Service of the test session (an unlocked gnome-keyring started by
// scripts/test-in-session), and once in a child process that has no session bus at all.
#include "platform/keychain/SecretStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>
#include <gtest/gtest.h>

using namespace km::keychain;

namespace secret_store_test {

bool inNoBusChild() { return qEnvironmentVariableIsSet("KM_KEYCHAIN_NO_BUS_CHILD"); }

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (inNoBusChild())
            GTEST_SKIP() << "child run: only the no-bus case";
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run under dbus-run-session scripts/test-in-session";
        ASSERT_TRUE(isAvailable()) << "a session bus without a Secret Service";
        // A service name of this run, so runs never see each other's items.
        m_service = QStringLiteral("KMTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    void TearDown() override
    {
        if (!m_service.isEmpty()) {
            deleteGenericPassword(m_service, QStringLiteral("a"));
            deleteGenericPassword(m_service, QStringLiteral("b"));
        }
    }
    QString m_service;
};

TEST_F(SecretStoreTest, StoreReadReplaceDelete)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    ReadResult r = readGenericPassword(m_service, a);
    EXPECT_FALSE(r.found());
    EXPECT_TRUE(r.error.is(kErrorDomain, NotFound)) << r.error.toString().toStdString();

    const QString secret = QStringLiteral("s3cr\u00e9t \U0001F511 with spaces");
    ASSERT_TRUE(storeGenericPassword(m_service, a, secret).isNull());
    ASSERT_TRUE(storeGenericPassword(m_service, b, QStringLiteral("other")).isNull());
    r = readGenericPassword(m_service, a);
    ASSERT_TRUE(r.found()) << r.error.toString().toStdString();
    EXPECT_EQ(r.secret, secret);

    // Storing again replaces the item instead of adding a second one.
    ASSERT_TRUE(storeGenericPassword(m_service, a, QStringLiteral("second")).isNull());
    EXPECT_EQ(readGenericPassword(m_service, a).secret, QStringLiteral("second"));
    EXPECT_EQ(readGenericPassword(m_service, b).secret, QStringLiteral("other"));

    EXPECT_TRUE(deleteGenericPassword(m_service, a).isNull());
    EXPECT_FALSE(readGenericPassword(m_service, a).found());
    EXPECT_EQ(readGenericPassword(m_service, b).secret, QStringLiteral("other"));
    // Deleting what is gone is no error.
    EXPECT_TRUE(deleteGenericPassword(m_service, a).isNull());
}

// Bytes that are no UTF-8 (NUL, 0xFF) survive a store and read; an update replaces them; a text item
// reads as its UTF-8 bytes; the delete reports whether an item was there.
TEST_F(SecretStoreTest, BinaryStoreReadUpdateRemove)
{
    const QString a = QStringLiteral("a");
    EXPECT_TRUE(readGenericPasswordData(m_service, a).error.is(kErrorDomain, NotFound));
    const QByteArray data("\x00\xff\x01archive\x00", 11);
    ASSERT_TRUE(storeGenericPasswordData(m_service, a, data).isNull());
    DataReadResult r = readGenericPasswordData(m_service, a);
    ASSERT_TRUE(r.found()) << r.error.toString().toStdString();
    EXPECT_EQ(r.data, data);

    ASSERT_TRUE(storeGenericPasswordData(m_service, a, QByteArray("\x02\x03", 2)).isNull());
    EXPECT_EQ(readGenericPasswordData(m_service, a).data, QByteArray("\x02\x03", 2));

    ASSERT_TRUE(storeGenericPassword(m_service, a, QStringLiteral("t\u00e9xt")).isNull());
    EXPECT_EQ(readGenericPasswordData(m_service, a).data, QStringLiteral("t\u00e9xt").toUtf8());

    bool existed = false;
    EXPECT_TRUE(deleteGenericPassword(m_service, a, &existed).isNull());
    EXPECT_TRUE(existed);
    EXPECT_TRUE(deleteGenericPassword(m_service, a, &existed).isNull());
    EXPECT_FALSE(existed);
    EXPECT_FALSE(readGenericPasswordData(m_service, a).found());
}

TEST_F(SecretStoreTest, EmptyServiceOrAccountIsRefused)
{
    EXPECT_TRUE(readGenericPassword(QString(), QStringLiteral("a")).error.is(kErrorDomain, InvalidArgument));
    EXPECT_TRUE(storeGenericPassword(m_service, QString(), QStringLiteral("x")).is(kErrorDomain, InvalidArgument));
    EXPECT_TRUE(deleteGenericPassword(QString(), QString()).is(kErrorDomain, InvalidArgument));
}

// With no session bus, every call reports Unavailable quickly instead of failing otherwise.
TEST(SecretStoreNoBus, EveryCallReportsUnavailable)
{
    if (!inNoBusChild()) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KM_KEYCHAIN_NO_BUS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/km-no-bus"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SecretStoreNoBus.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    EXPECT_FALSE(isAvailable());
    const QString svc = QStringLiteral("KMTest-nobus"), acct = QStringLiteral("a");
    const ReadResult r = readGenericPassword(svc, acct);
    EXPECT_TRUE(r.error.is(kErrorDomain, Unavailable)) << r.error.toString().toStdString();
    EXPECT_TRUE(r.secret.isEmpty());
    EXPECT_TRUE(storeGenericPassword(svc, acct, QStringLiteral("x")).is(kErrorDomain, Unavailable));
    EXPECT_TRUE(deleteGenericPassword(svc, acct).is(kErrorDomain, Unavailable));
}

} // namespace secret_store_test
