// The mail account: its derived values, the account choice of the class send, the server path's
// host and port, Google's fallback without an authorisation, and the IMAP-then-SMTP verification.
#include "invitations/IMailOAuth.h"
#include "invitations/KMSyncAccountMail.h"
#include "model/KMDataModel.h"
#include "platform/base/MainThreadWait.h"
#include "platform/keychain/SecretStore.h"
#include "platform/objectstore/Context.h"
#include "support/StoreTest.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace km_sync_account_mail_test {

// Stands in for the authorisation service. An account counts as authorised once its key is in
// `stored`, and the two tokens differ so that a test can tell a remembered token from a fresh one.
struct FakeOAuth : IMailOAuth {
    QStringList stored;
    bool hasAuthorization(const QString &key) override { return stored.contains(key); }
    bool canAuthorize(const QString &key) override { return stored.contains(key); }
    QString lastAccessToken(const QString &) override { return QStringLiteral("token-1"); }
    void authorizeWithFreshTokens(const QString &, std::function<void(const QString &, const km::Error &)> done) override
    {
        // Calls back before returning, with no error, so a send that waits for fresh tokens is
        // finished when the call returns.
        done(QStringLiteral("token-2"), {});
    }
};

// Keeps the session settings as well, because the choice of host, port and credential is what
// these tests are about.
struct Sent {
    km::mail::SessionSettings settings;
    QString sender;
    QStringList recipients;
    QByteArray message;
};

// Fixture for the account itself: account() makes one without a host, a test adds the servers and
// flags it needs, and mails end in `sent` through the transport observer. The authorisation
// service is registered only by the tests that need it, so the others run without one.
class MailAccountTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Skipping still runs TearDown, which therefore only clears things that may already be
        // empty.
        if (!km::keychain::isAvailable())
            GTEST_SKIP() << "no Secret Service: run under scripts/test-in-session";
        KMSyncAccountMail::setTransportObserverForTesting(
            [this](const km::mail::SessionSettings &s, const QString &sender, const QStringList &to, const QByteArray &m) {
                sent.append({s, sender, to, m});
            });
    }
    void TearDown() override
    {
        KMSyncAccountMail::setTransportObserverForTesting({});
        // The slot may point to the `oauth` member, so it must be emptied before the fixture is
        // destroyed.
        IMailOAuth::setRegistered(nullptr);
        StoreTest::TearDown();
    }
    void registerEntityClasses() override
    {
        KMDataModel::registerEntityClasses();
        KMSyncAccountMail::registerEntityClass();
    }
    // Sets the verified flag directly instead of going through a login. No server is set, so the
    // account can't send until the test gives it a host or an authorisation.
    KMSyncAccountMail *account(const QString &user, bool verified = true)
    {
        KMSyncAccountMail *a = KMSyncAccountMail::addAccountUsingStore(store());
        EXPECT_TRUE(a);
        a->setUsername(user);
        a->setPassword(QStringLiteral("pw"));
        a->setValue(u"verifiedLogin", verified);
        return a;
    }
    bool send()
    {
        // The static send, which looks up the account itself; the caller can't name one.
        return KMSyncAccountMail::classSendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentPath(
            QStringLiteral("Hi"), QStringLiteral("Body"), false, {QStringLiteral("bo@mail.test")}, std::nullopt, std::nullopt,
            QString());
    }
    QList<Sent> sent;
    FakeOAuth oauth;
};

TEST_F(MailAccountTest, ANewAccount)
{
    KMSyncAccountMail *a = KMSyncAccountMail::addAccountUsingStore(store());
    ASSERT_TRUE(a);
    // A permanent ID shows that adding the account has already saved it.
    EXPECT_FALSE(a->objectID().isTemporary());
    EXPECT_EQ(a->imapPort(), 993);
    EXPECT_FALSE(a->verifiedLogin());
    EXPECT_EQ(a->value(u"fromEmailAddress").toString(), QString(""));
    EXPECT_FALSE(a->emailAddress());
    EXPECT_FALSE(a->canSend());
    EXPECT_FALSE(a->shouldSyncInBackgroundFetch());
    EXPECT_TRUE(a->supportedClassType().isEmpty());
    a->setUsername(QStringLiteral("anna@mail.test"));
    // With no address of its own the account uses its login; the address set next takes precedence
    // over it.
    EXPECT_EQ(a->emailAddress().value_or(QString()), QStringLiteral("anna@mail.test"));
    a->setEmailAddress(QStringLiteral("boss@mail.test"));
    EXPECT_EQ(a->emailAddress().value_or(QString()), QStringLiteral("boss@mail.test"));
}

TEST_F(MailAccountTest, WhoCanSend)
{
    struct Case {
        const char *name;
        bool verified;
        QString smtp, imap;
        bool google, authorised;
        bool canSend;
    };
    // Verification is required in each case. Beyond that an account needs a host, where the IMAP
    // host will do for sending, or Google with an authorisation. Google without one is treated
    // like any other account and depends on the host.
    const QList<Case> cases = {
        {"not verified", false, QStringLiteral("smtp.test"), QStringLiteral("imap.test"), false, false, false},
        {"IMAP host only", true, {}, QStringLiteral("imap.test"), false, false, true},
        {"no host", true, {}, {}, false, false, false},
        {"Google without authorisation, no host", true, {}, {}, true, false, false},
        {"Google without authorisation, a host", true, QStringLiteral("smtp.test"), {}, true, false, true},
        {"Google with authorisation", true, {}, {}, true, true, true},
    };
    IMailOAuth::setRegistered(&oauth);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMSyncAccountMail *a = account(QStringLiteral("anna@mail.test"), c.verified);
        // A blank in the table is stored as a null value, meaning that no host was ever entered.
        a->setValue(u"smtpServer", c.smtp.isEmpty() ? QVariant() : QVariant(c.smtp));
        a->setValue(u"imapServer", c.imap.isEmpty() ? QVariant() : QVariant(c.imap));
        a->setValue(u"isGoogle", c.google);
        // The key belongs to the account just made, so it can only be added inside the loop.
        if (c.authorised)
            oauth.stored << a->oauthKeychainKey();
        EXPECT_EQ(a->canSend(), c.canSend);
        if (c.google && !c.authorised && c.canSend) {
            EXPECT_EQ(a->smtpSessionSettings().host, QStringLiteral("smtp.test")); // the server path
        }
        // Removed and saved so that the next row starts from a store without accounts.
        store()->managedObjectContext()->deleteObject(a);
        ASSERT_FALSE(store()->saveChanges());
    }
}

TEST_F(MailAccountTest, TheServerPathAndTheGooglePath)
{
    KMSyncAccountMail *a = account(QStringLiteral("anna@mail.test"));
    a->setValue(u"imapServer", QStringLiteral("imap.mail.test"));
    // With no SMTP host and no usable port, the session takes the IMAP host and port 465; the
    // negative port below must lead to the same default.
    a->setValue(u"smtpPort", 0);
    km::mail::SessionSettings s = a->smtpSessionSettings();
    EXPECT_EQ(s.host, QStringLiteral("imap.mail.test"));
    EXPECT_EQ(s.port, 465);
    EXPECT_EQ(s.password, QStringLiteral("pw"));
    EXPECT_TRUE(s.oauthToken.isEmpty());
    a->setValue(u"smtpPort", -25);
    EXPECT_EQ(a->smtpSessionSettings().port, 465);

    IMailOAuth::setRegistered(&oauth);
    a->setValue(u"isGoogle", true);
    // Without this key the account would stay on the server path with its password, even though it
    // is marked as Google.
    oauth.stored << a->oauthKeychainKey();
    ASSERT_TRUE(send());
    ASSERT_EQ(sent.size(), 1);
    // The IMAP host set above is still there, but an authorised Google account ignores it.
    EXPECT_EQ(sent.first().settings.host, QStringLiteral("smtp.gmail.com"));
    EXPECT_EQ(sent.first().settings.port, 465);
    // The fresh token, not the remembered "token-1"; a token replaces the password, which must
    // then stay empty.
    EXPECT_EQ(sent.first().settings.oauthToken, QStringLiteral("token-2"));
    EXPECT_TRUE(sent.first().settings.password.isEmpty());
}

TEST_F(MailAccountTest, TheClassSendChoosesTheAccount)
{
    struct Case {
        const char *name;
        bool firstDefault, secondDefault;
        QString sender;
    };
    // The flag need not be unique: with several defaults the first account wins, and with none the
    // first account is used as well.
    const QList<Case> cases = {
        {"second is default", false, true, QStringLiteral("two@mail.test")},
        {"none default", false, false, QStringLiteral("one@mail.test")},
        {"both default", true, true, QStringLiteral("one@mail.test")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sends one mail, and the count below only holds if the earlier ones are gone.
        sent.clear();
        KMSyncAccountMail *one = account(QStringLiteral("one@mail.test"));
        KMSyncAccountMail *two = account(QStringLiteral("two@mail.test"));
        for (KMSyncAccountMail *a : {one, two})
            a->setValue(u"smtpServer", QStringLiteral("smtp.mail.test"));
        one->setValue(u"defaultMail", c.firstDefault);
        two->setValue(u"defaultMail", c.secondDefault);
        ASSERT_FALSE(store()->saveChanges());
        ASSERT_TRUE(send());
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().sender, c.sender);
        EXPECT_EQ(sent.first().recipients, QStringList{QStringLiteral("bo@mail.test")});
        store()->managedObjectContext()->deleteObject(one);
        store()->managedObjectContext()->deleteObject(two);
        ASSERT_FALSE(store()->saveChanges());
    }
    // No account, or one that cannot send: nothing.
    EXPECT_FALSE(send());
    // Has a host but is not verified, so being the only account is not enough.
    account(QStringLiteral("one@mail.test"), false)->setValue(u"smtpServer", QStringLiteral("smtp.mail.test"));
    ASSERT_FALSE(store()->saveChanges());
    sent.clear();
    EXPECT_FALSE(send());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(MailAccountTest, FromIsTheLoginOnlyWhenItIsAnAddress)
{
    // A login without "@" can't serve as a sender, so the account's own address has to take its
    // place.
    KMSyncAccountMail *a = account(QStringLiteral("anna"));
    a->setValue(u"smtpServer", QStringLiteral("smtp.mail.test"));
    a->setEmailAddress(QStringLiteral("anna@mail.test"));
    EXPECT_EQ(a->senderAddress(), QStringLiteral("anna@mail.test"));
    a->sendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentDataAttachmentFilename(
        QStringLiteral("Hi"), QStringLiteral("Body"), false, {QStringLiteral("bo@mail.test")}, std::nullopt,
        QStringList{QStringLiteral("hidden@mail.test")}, "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n",
        QStringLiteral("iCal-x.ics"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().sender, QStringLiteral("anna@mail.test"));
    EXPECT_TRUE(sent.first().message.contains("From: anna@mail.test\r\n"));
    // A hidden recipient belongs in the envelope only: the mail must reach them without the
    // message showing their address.
    EXPECT_TRUE(sent.first().recipients.contains(QStringLiteral("hidden@mail.test")));
    EXPECT_FALSE(sent.first().message.contains("hidden@mail.test"));
    EXPECT_TRUE(sent.first().message.contains("text/calendar; charset=UTF-8; method=REQUEST"));
}

TEST_F(MailAccountTest, AFailedIMAPCheckNeverReachesSMTP)
{
    // A real listener in the role of the mail server, so an unwanted connection to it can be
    // noticed.
    QTcpServer smtp;
    ASSERT_TRUE(smtp.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening and closing again yields a local port on which nothing answers, so the IMAP step
    // fails quickly by refusal instead of running into a timeout.
    const quint16 refused = closed.serverPort();
    closed.close();
    KMSyncAccountMail *a = account(QStringLiteral("anna@mail.test"), false);
    a->setValue(u"imapServer", QStringLiteral("127.0.0.1"));
    a->setValue(u"imapPort", int(refused));
    a->setValue(u"smtpServer", QStringLiteral("127.0.0.1"));
    a->setValue(u"smtpPort", int(smtp.serverPort()));
    ASSERT_FALSE(store()->saveChanges());
    // Empty until the callback has run, which keeps "no answer yet" apart from a failed check.
    std::optional<bool> result;
    km::Error error;
    a->verifyAccountWithCompletion([&](bool ok, const km::Error &e) {
        result = ok;
        error = e;
    });
    // The check runs asynchronously and its callback writes to locals of this test, so the test
    // waits for it, for up to 30 seconds. ASSERT keeps the empty result from being read below.
    ASSERT_TRUE(km::MainThreadWait::until([&] { return result.has_value(); }, 30));
    EXPECT_FALSE(*result);
    EXPECT_EQ(error.domain(), km::mail::kMailErrorDomain);
    // Waits 300 ms for a connection; false means that none came, so the SMTP step was not started
    // after the failure.
    EXPECT_FALSE(smtp.waitForNewConnection(300));
    EXPECT_FALSE(a->verifiedLogin());
}

} // namespace km_sync_account_mail_test
