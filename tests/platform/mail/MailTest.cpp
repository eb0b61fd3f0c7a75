// The message writer and the SMTPS / IMAPS sessions against loopback fakes (aiosmtpd and a small
// asyncio IMAP responder) with a CA and certificates made for the run by openssl. Received mail is
// read back with Python's email package and python3-icalendar.
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/mail/MailSession.h"
#include "platform/mail/MessageWriter.h"
#include "peers/PeerProcess.h"
#include "support/SpawnPeer.h"
#include "support/TestContainer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>

using namespace km::mail;

namespace mail_test {

// Path of the CA file that counts as trusted during a test; SetUp fills it and TearDown clears it.
QByteArray g_caPath;

// C linkage keeps the symbol name independent of the namespace. The pointer refers to the buffer
// of g_caPath, so it must not be kept beyond the next change of that variable.
extern "C" const char *km_mail_test_certificate_authority() { return g_caPath.constData(); }

bool openssl(const QString &dir, const QStringList &args)
{
    const km::test::PeerResult r =
        km::test::spawnPeer(QStringLiteral("/usr/bin/openssl"), args, QProcessEnvironment::systemEnvironment(), 60000, dir);
    // A process killed by a signal has no exit code, so WIFEXITED is tested before WEXITSTATUS is
    // read. A timeout counts as failure too.
    const bool ok = r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    if (!ok)
        ADD_FAILURE() << "openssl " << args.join(u' ').toStdString() << ": " << (r.out + r.err).toStdString();
    return ok;
}

// A CA and a server certificate for 127.0.0.1 signed by it, under a name prefix.
void makeCertificates(const QString &dir, const QString &prefix)
{
    auto f = [&](const char *name) { return prefix + QLatin1String(name); };
    QFile ext(QDir(dir).filePath(f("server.ext")));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    // The address entry matches the host that settings() connects to, and CA:FALSE marks this as a
    // certificate that cannot sign others.
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    // The three steps build on each other: the CA key and certificate, then the server's key and
    // signing request, then the CA's signature on that request. -nodes leaves the keys
    // unencrypted, so neither openssl nor the fake servers stop to ask for a passphrase.
    ASSERT_TRUE(openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f("ca.key"), "-out", f("ca.pem"),
                              "-days", "2", "-subj", "/CN=Almander test CA " + prefix}));
    ASSERT_TRUE(openssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", f("server.key"), "-out", f("server.csr"),
                              "-subj", "/CN=127.0.0.1"}));
    ASSERT_TRUE(openssl(dir, {"x509", "-req", "-in", f("server.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"),
                              "-set_serial", "7", "-days", "2", "-out", f("server.pem"), "-extfile", f("server.ext")}));
}

// A fake server; it prints "port <n>" once it listens.
class MailPeer {
public:
    // Returns true once the fake has announced its port, so a test can connect right away. With
    // "port 40123" in the output, port becomes 40123. A timeout or other output leaves no match,
    // which gives port 0 and false.
    bool start(const QString &script, const QStringList &args)
    {
        if (!m_process.start(QString::fromLatin1(km::test::systemPython()), QStringList{QStringLiteral(KM_MAIL_PEERS_DIR "/") + script} + args))
            return false;
        m_process.waitForOutput("\n", 60000);
        const auto m = QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromUtf8(m_process.output()));
        port = m.hasMatch() ? m.captured(1).toInt() : 0;
        return port != 0;
    }
    // Joins both output streams, so that a failed start shows what the script itself printed.
    std::string output() const { return (m_process.output() + m_process.errors()).toStdString(); }
    int port = 0;

private:
    km::test::PeerProcess m_process;
};

// The same three values go to the fake servers and into the session settings. The secrets are
// unusual strings, so finding one in the log means it was really logged.
const QString kUser = QStringLiteral("anna@mail.test");
const QString kPassword = QStringLiteral("pw-s3cr3t");
const QString kToken = QStringLiteral("tok-s3cr3t-XYZ");

class MailTest : public ::testing::Test {
protected:
    // Two unrelated CAs are made once for the whole suite. SetUp trusts the "good-" one; a server
    // with an "other-" certificate differs from a normal one in nothing but its issuer.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        makeCertificates(s_dir->path(), QStringLiteral("good-"));
        makeCertificates(s_dir->path(), QStringLiteral("other-"));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        g_caPath = QFile::encodeName(path(QStringLiteral("good-ca.pem")));
        ASSERT_TRUE(out.isValid());
    }
    void TearDown() override { g_caPath.clear(); }
    static QString path(const QString &name) { return QDir(s_dir->path()).filePath(name); }

    // The fake stores what it receives in out, a fresh directory for each test, so delivered()
    // counts the mails of the current test alone.
    bool startSmtp(MailPeer &peer, const QString &prefix = QStringLiteral("good-"))
    {
        return peer.start(QStringLiteral("fake_smtps.py"), {path(prefix + "server.pem"), path(prefix + "server.key"), out.path(),
                                                           kUser, kPassword, kToken});
    }
    bool startImap(MailPeer &peer)
    {
        return peer.start(QStringLiteral("fake_imaps.py"),
                          {path("good-server.pem"), path("good-server.key"), kUser, kPassword, kToken});
    }
    // Fills either the token or the password, never both, so the credential present decides how
    // the session logs in. The logger captures this fixture, so no session may log after the
    // fixture is gone.
    SessionSettings settings(int port, bool oauth = false, const QString &password = kPassword)
    {
        SessionSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.username = kUser;
        if (oauth)
            s.oauthToken = kToken;
        else
            s.password = password;
        s.connectTimeout = 10;
        s.idleTimeout = 20;
        s.logger = std::make_shared<ProtocolLogger>([this](EntryKind kind, const QString &text) {
            // Sessions may log from another thread than the one reading the log, so each access
            // takes the lock.
            std::lock_guard lock(logMutex);
            log << entryKindName(kind) + QStringLiteral(": ") + text;
        });
        return s;
    }
    // Runs one operation to its completion on the main queue.
    static km::Error wait(const std::function<void(Completion)> &start)
    {
        // Shared with the callback, so a completion that arrives after the timeout still writes to
        // living memory and not to a finished stack frame.
        auto done = std::make_shared<std::optional<km::Error>>();
        start([done](const km::Error &e) { *done = e; });
        EXPECT_TRUE(km::MainThreadWait::until([&] { return done->has_value(); }, 60));
        // A missing completion becomes an error of domain "test", so callers that expect success
        // fail too, and callers that check the domain do not mistake it for a mail error.
        return done->value_or(km::Error::make(QStringLiteral("test"), 1, QStringLiteral("no completion")));
    }
    // Lists the messages but not the .json envelope files that lie beside them.
    QStringList delivered() const { return QDir(out.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name); }
    // No password, no token and no base64 of either (alone or in a SASL string) in the log.
    void expectNoSecretsLogged()
    {
        std::lock_guard lock(logMutex);
        const QString all = log.join(u'\n');
        QStringList secrets{kPassword, kToken};
        for (const QByteArray &raw : {kPassword.toUtf8(), kToken.toUtf8(), ("\0" + kUser + "\0" + kPassword).toUtf8(),
                                      QByteArray("\0", 1) + kUser.toUtf8() + QByteArray("\0", 1) + kPassword.toUtf8(),
                                      ("user=" + kUser + "\x01" "auth=Bearer " + kToken + "\x01\x01").toUtf8()}) {
            secrets << QString::fromLatin1(raw.toBase64());
            // Twelve base64 characters encode the first nine bytes, for the token "tok-s3cr3".
            // This also catches a log line that cuts the encoded secret short.
            secrets << QString::fromLatin1(raw.toBase64()).left(12);
        }
        // An empty log would pass the search below without proving anything.
        EXPECT_FALSE(log.isEmpty());
        for (const QString &s : secrets)
            EXPECT_FALSE(all.contains(s)) << "logged: " << s.toStdString();
    }
    static QByteArray message(const QString &to)
    {
        MessageWriter w;
        w.setFrom(Address::withMailbox(kUser));
        w.setTo({Address::withMailbox(to)});
        w.setSubject(QStringLiteral("Invitation"));
        w.setBody(QStringLiteral("Hello"), false);
        return w.bytes();
    }

    static inline QTemporaryDir *s_dir = nullptr;
    QTemporaryDir out;
    std::mutex logMutex;
    QStringList log;
};

// The method and summary in this text are what the reading test expects to find again after the
// round trip.
const QByteArray kRequest = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
                            "UID:m1@mail.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260105T100000Z\r\n"
                            "DTEND:20260105T110000Z\r\nSUMMARY:Planning\r\nORGANIZER:mailto:anna@mail.test\r\n"
                            "ATTENDEE;RSVP=TRUE:mailto:bo@mail.test\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

MessageWriter invitationWriter()
{
    MessageWriter w;
    w.setFrom({QStringLiteral("Anna Åberg"), kUser});
    // Only the first recipient is usable. The second tries to smuggle in a Bcc header through a
    // line break, the third is no address, and both have to vanish from headers and envelope while
    // the message itself is still written.
    w.setTo({{QStringLiteral("Bo \"the\" Builder"), QStringLiteral("bo@mail.test")},
             {QStringLiteral("x"), QStringLiteral("a@b.test>\r\nBcc: c@d.test")},
             {QString(), QStringLiteral("not an address")}});
    w.setCc({Address::withMailbox(QStringLiteral("cc@mail.test"))});
    w.setBcc({Address::withMailbox(QStringLiteral("hidden@mail.test"))});
    // Sixty accented letters are 120 bytes in UTF-8, too many for a single encoded word, so the
    // subject has to be encoded in pieces and joined again by the reader.
    w.setSubject(QStringLiteral("Möte: planering ") + QString(60, u'é'));
    // The 200 letters force the body encoding to wrap the line, and the space before the line end
    // must survive, though it is easily lost in transport.
    w.setBody(QStringLiteral("Välkommen!\nA long line ") + QString(200, u'x') + QStringLiteral(" end \n"), false);
    // The third field stays empty, yet the reading test expects type text/calendar with method
    // REQUEST.
    w.addAttachment({kRequest, QStringLiteral("iCal-Planning.ics"), {}});
    w.setBoundary("BOUNDARY-1");
    // Stockholm is one hour ahead of UTC in January, hence the +0100 that the reading test
    // expects.
    w.setDate(QDateTime(QDate(2026, 1, 2), QTime(9, 30), QTimeZone("Europe/Stockholm")));
    w.setMessageID("<id-1@mail.test>");
    return w;
}

TEST_F(MailTest, TheMessageReadsBackWithPythonsEmailPackage)
{
    const MessageWriter w = invitationWriter();
    const QByteArray bytes = w.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    for (const QByteArray &line : bytes.split('\n')) {
        // Mail lines may hold 998 characters before CRLF. Splitting at the line feed leaves the
        // carriage return in place, so the limit here is 999.
        EXPECT_LE(line.size(), 999);
        EXPECT_FALSE(line.contains('\0'));
    }
    EXPECT_FALSE(bytes.contains("\nBcc"));
    EXPECT_FALSE(bytes.contains("c@d.test"));
    EXPECT_FALSE(bytes.contains("hidden@mail.test"));
    // The envelope lists To, then Cc, then Bcc. The hidden recipient appears here although the
    // bytes must not mention it, since this list is what gets the mail delivered to that address.
    EXPECT_EQ(w.envelopeRecipients(),
              (QStringList{QStringLiteral("bo@mail.test"), QStringLiteral("cc@mail.test"), QStringLiteral("hidden@mail.test")}));
    EXPECT_EQ(w.envelopeSender(), kUser);

    const QString file = out.filePath(QStringLiteral("m.eml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The script reads the first attachment as a calendar and prints everything as one JSON
    // object. Line ends in the body become plain line feeds, so the comparison does not depend on
    // how they were sent.
    const QString script = QStringLiteral(
        "import sys, json, email, email.policy, icalendar\n"
        "m = email.message_from_bytes(open(sys.argv[1],'rb').read(), policy=email.policy.default)\n"
        "parts = list(m.iter_attachments())\n"
        "cal = icalendar.Calendar.from_ical(parts[0].get_content())\n"
        "body = next(m.iter_parts()).get_content()\n"
        "print(json.dumps({'from': str(m['From']), 'to': str(m['To']), 'cc': str(m['Cc']), 'bcc': m['Bcc'],"
        " 'subject': str(m['Subject']), 'date': str(m['Date']), 'id': str(m['Message-ID']),"
        " 'type': parts[0].get_content_type(), 'method': parts[0].get_param('method'),"
        " 'charset': parts[0].get_param('charset'), 'filename': parts[0].get_filename(),"
        " 'body': body.replace('\\r\\n', '\\n'), 'summary': str(cal.walk('VEVENT')[0]['SUMMARY']), 'calmethod': str(cal['METHOD'])}))\n");
    const km::test::PeerResult r = km::test::spawnPeer(QString::fromLatin1(km::test::systemPython()),
                                                       {QStringLiteral("-c"), script, file});
    ASSERT_TRUE(r.finished && r.status == 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o.value("from").toString(), QStringLiteral("Anna Åberg <anna@mail.test>"));
    EXPECT_EQ(o.value("to").toString(), QStringLiteral("\"Bo \\\"the\\\" Builder\" <bo@mail.test>"));
    EXPECT_EQ(o.value("cc").toString(), QStringLiteral("cc@mail.test"));
    // The script passes this header on without str(), so an absent one arrives as null and not as
    // the text "None".
    EXPECT_TRUE(o.value("bcc").isNull());
    EXPECT_EQ(o.value("subject").toString(), QStringLiteral("Möte: planering ") + QString(60, u'é'));
    EXPECT_EQ(o.value("date").toString(), QStringLiteral("Fri, 02 Jan 2026 09:30:00 +0100"));
    EXPECT_EQ(o.value("id").toString(), QStringLiteral("<id-1@mail.test>"));
    EXPECT_EQ(o.value("type").toString(), QStringLiteral("text/calendar"));
    EXPECT_EQ(o.value("method").toString(), QStringLiteral("REQUEST"));
    EXPECT_EQ(o.value("charset").toString().toUpper(), QStringLiteral("UTF-8"));
    EXPECT_EQ(o.value("filename").toString(), QStringLiteral("iCal-Planning.ics"));
    EXPECT_EQ(o.value("body").toString().toStdString(), (QStringLiteral("Välkommen!\nA long line ") + QString(200, u'x') + QStringLiteral(" end \n")).toStdString());
    EXPECT_EQ(o.value("summary").toString(), QStringLiteral("Planning"));
    EXPECT_EQ(o.value("calmethod").toString(), QStringLiteral("REQUEST"));
}

TEST_F(MailTest, AddressesThatAreNoAddrSpec)
{
    struct Case {
        const char *mailbox;
        bool ok;
    };
    // Besides line breaks and spaces, the refused cases cover a second @, angle brackets, an empty
    // local part or domain, a stray quote, a letter outside ASCII and an empty domain label.
    for (const Case &c : {Case{"a@b.test", true}, Case{"first.last+tag@sub.example.org", true}, Case{"", false},
                          Case{"a@b.test>\r\nBcc: c@d.test", false}, Case{"a b@c.test", false}, Case{"a@b@c", false},
                          Case{"<a@b.test>", false}, Case{"a@", false}, Case{"@b", false}, Case{"a\"@b.test", false},
                          Case{"å@b.test", false}, Case{"a@b..test", false}}) {
        SCOPED_TRACE(c.mailbox);
        EXPECT_EQ(isAddrSpec(QString::fromUtf8(c.mailbox)), c.ok);
    }
    MessageWriter w;
    w.setFrom(Address::withMailbox(QStringLiteral("not an address")));
    w.setTo({Address::withMailbox(QStringLiteral("bo@mail.test"))});
    EXPECT_TRUE(w.bytes().isEmpty());
    // The sender is valid again, so the empty result that follows is due to the recipients alone.
    // One bad recipient among good ones is dropped, but with none left there is no message.
    w.setFrom(Address::withMailbox(kUser));
    w.setTo({Address::withMailbox(QStringLiteral("a@b.test>\r\nBcc: c@d.test"))});
    EXPECT_TRUE(w.bytes().isEmpty());
    EXPECT_TRUE(w.envelopeRecipients().isEmpty());
}

TEST_F(MailTest, SendsOverSmtpsWithPasswordOrToken)
{
    MailPeer smtp;
    ASSERT_TRUE(startSmtp(smtp)) << smtp.output();
    MessageWriter w = invitationWriter();
    // Written once and sent twice, so both logins carry identical content.
    const QByteArray bytes = w.bytes();
    for (const bool oauth : {false, true}) {
        SCOPED_TRACE(oauth);
        SmtpSession session(settings(smtp.port, oauth));
        const km::Error e = wait([&](Completion c) { session.send(w.envelopeSender(), w.envelopeRecipients(), bytes, c); });
        EXPECT_FALSE(e) << e.toString().toStdString();
    }
    const QStringList mails = delivered();
    ASSERT_EQ(mails.size(), 2);
    for (const QString &mail : mails) {
        // The fake writes the envelope under the same base name as the message, so x.eml belongs
        // to x.json.
        QFile envelope(out.filePath(QString(mail).replace(QStringLiteral(".eml"), QStringLiteral(".json"))));
        ASSERT_TRUE(envelope.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(envelope.readAll()).object();
        EXPECT_EQ(o.value("from").toString(), kUser);
        // The received envelope must equal the writer's list, including the Bcc recipient.
        EXPECT_EQ(o.value("to").toVariant().toStringList(), w.envelopeRecipients());
        EXPECT_EQ(o.value("login").toString(), kUser);
        QFile content(out.filePath(mail));
        ASSERT_TRUE(content.open(QIODevice::ReadOnly));
        const QByteArray received = content.readAll();
        EXPECT_TRUE(received.contains("Message-ID: <id-1@mail.test>"));
        EXPECT_FALSE(received.contains("c@d.test"));
    }
    expectNoSecretsLogged();
}

TEST_F(MailTest, AccountChecksOverSmtpsAndImaps)
{
    MailPeer smtp, imap;
    ASSERT_TRUE(startSmtp(smtp)) << smtp.output();
    ASSERT_TRUE(startImap(imap)) << imap.output();
    struct Case {
        const char *name;
        bool imapSession;
        bool oauth;
        QString password;
        bool ok;
    };
    const QList<Case> cases = {
        {"SMTP password", false, false, kPassword, true},
        {"SMTP token", false, true, {}, true},
        {"SMTP wrong password", false, false, QStringLiteral("wrong-pw"), false},
        {"IMAP password", true, false, kPassword, true},
        {"IMAP token", true, true, {}, true},
        {"IMAP wrong password", true, false, QStringLiteral("wrong-pw"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SessionSettings s = settings(c.imapSession ? imap.port : smtp.port, c.oauth, c.password);
        // Each session is a temporary that is destroyed when its statement ends, possibly before
        // done is called. The check therefore has to finish without the session object.
        const km::Error e = wait([&](Completion done) {
            if (c.imapSession)
                ImapSession(s).checkAccount(done);
            else
                SmtpSession(s).checkAccount(done);
        });
        // An error is expected exactly where ok is false, so a wrong password that gets accepted
        // fails just like a good one that is refused.
        EXPECT_EQ(bool(e), !c.ok) << e.toString().toStdString();
    }
    // A check delivers nothing.
    EXPECT_TRUE(delivered().isEmpty());
    expectNoSecretsLogged();
}

TEST_F(MailTest, AnUntrustedCertificateDeliversNothing)
{
    MailPeer smtp;
    ASSERT_TRUE(startSmtp(smtp, QStringLiteral("other-"))) << smtp.output();
    // Address and credentials are correct and the trusted CA is still the "good-" one, so the
    // certificate's issuer is the one reason for refusal.
    SmtpSession session(settings(smtp.port));
    const km::Error e = wait([&](Completion c) { session.send(kUser, {QStringLiteral("bo@mail.test")}, message("bo@mail.test"), c); });
    EXPECT_TRUE(e);
    // Tells a refusal by the session from the timeout error of wait(), which has another domain.
    EXPECT_EQ(e.domain(), kMailErrorDomain);
    EXPECT_TRUE(delivered().isEmpty());
}

} // namespace mail_test
