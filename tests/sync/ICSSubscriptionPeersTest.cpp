// Refreshes against servers no one here wrote: Python's static file server and Debian's radicale,
// both on 127.0.0.1 with a port of their own choosing.
#include "ICSSubscriptionTestSupport.h"

#include "peers/ListeningPeer.h"
#include "support/TestContainer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace km::test;
using Op = SyncOperationICSCalendarSubscription;

namespace {

// Real servers are given files in a temporary directory and then read through the same refresh
// call the application's subscriptions use. Each server is started on port 0, so the system picks
// a free one, and the port is taken from the server's own output by a regular expression. The
// tests then refresh the same address twice, to see a first import followed by an unchanged
// result, and finish with addresses that must fail without adding a calendar. This helper creates
// missing parent directories; a failed open ends the helper itself, not the test calling it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST_F(ICSSubscriptionTest, PythonsStaticServerServesTheFileAndAnswers304)
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("cal.ics")), feed(QStringLiteral("Static"), {QStringLiteral("Served")}));
    ListeningPeer peer;
    // The -u switch turns off Python's output buffering. Without it the line naming the port could
    // stay in the buffer of the pipe while the test waits for it.
    ASSERT_TRUE(peer.start(QString::fromLatin1(systemPython()),
                           {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                            QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), root.path(), QStringLiteral("0")},
                           QRegularExpression(QStringLiteral("port (\\d+)"))))
        << peer.output().toStdString();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/cal.ics").arg(peer.port));
    QVariantMap r = refreshAddress(url);
    ASSERT_FALSE(errorOf(r)) << errorOf(r).toString().toStdString();
    ASSERT_EQ(subscribedCalendars().size(), 1);
    EXPECT_EQ(subscribedCalendars().first().title, QStringLiteral("Static"));
    EXPECT_EQ(summariesOf(subscribedCalendars().first().uri), QStringList{QStringLiteral("Served")});
    // The file's date answers If-Modified-Since with 304.
    r = refreshAddress(url);
    EXPECT_FALSE(errorOf(r));
    // Unchanged is a success, not an error: the result carries this flag and the calendar stays as
    // imported.
    EXPECT_TRUE(r.value(Op::kResultUnchanged).toBool());
    // A missing file is a 404 and creates nothing.
    EXPECT_TRUE(errorOf(refreshAddress(QUrl(QStringLiteral("http://127.0.0.1:%1/none.ics").arg(peer.port))))
                    .is(km::kHTTPStatusErrorDomain, 404));
    EXPECT_EQ(subscribedCalendars().size(), 1);
}

TEST_F(ICSSubscriptionTest, RadicaleCollectionsAsOneFile)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/radicale")))
        GTEST_SKIP() << "radicale is not installed (scripts/setup installs it)";
    QTemporaryDir root;
    const QString storage = root.filePath(QStringLiteral("storage"));
    const QString collections = storage + QStringLiteral("/collection-root");
    // The props file is what makes a directory a calendar collection for radicale, and its display
    // name is the title expected below. The private collection gets no name.
    writeFile(collections + QStringLiteral("/public/cal/.Radicale.props"),
              R"({"tag": "VCALENDAR", "D:displayname": "Radicale Public"})");
    writeFile(collections + QStringLiteral("/anna/cal/.Radicale.props"), R"({"tag": "VCALENDAR"})");
    int n = 0;
    for (const QString &s : {QStringLiteral("First"), QStringLiteral("Second")}) {
        // Built with an empty calendar name, so the title has to come from the collection and not
        // from one of its events.
        QByteArray one = feed(QString(), {s});
        // The counter goes up here and is reused on the next line, so both collections hold e1.ics
        // with "First" and e2.ics with "Second".
        writeFile(collections + QStringLiteral("/public/cal/e%1.ics").arg(++n), one);
        writeFile(collections + QStringLiteral("/anna/cal/e%1.ics").arg(n), one);
    }
    // The password is in clear text to match htpasswd_encryption = plain in the configuration.
    writeFile(root.filePath(QStringLiteral("users")), "anna:right\n");
    // The public section matches any user, the anonymous one included. The owner section needs a
    // non-empty user name and grants that user the collection of the same name, so /anna/ asks for
    // a login.
    writeFile(root.filePath(QStringLiteral("rights")), "[public]\nuser: .*\ncollection: public(/.*)?\npermissions: rR\n\n"
                                                       "[owner]\nuser: .+\ncollection: {user}(/.*)?\npermissions: RrWw\n\n"
                                                       "[root]\nuser: .*\ncollection:\npermissions: R\n");
    // The paths fill the placeholders in order: users, rights, storage. The log level has to let
    // the "Listening on" line through, since the port is read from it.
    writeFile(root.filePath(QStringLiteral("config")),
              QStringLiteral("[server]\nhosts = 127.0.0.1:0\n[auth]\ntype = htpasswd\nhtpasswd_filename = %1\n"
                             "htpasswd_encryption = plain\n[rights]\ntype = from_file\nfile = %2\n[storage]\n"
                             "filesystem_folder = %3\n[logging]\nlevel = info\n")
                  .arg(root.filePath(QStringLiteral("users")), root.filePath(QStringLiteral("rights")), storage)
                  .toUtf8());
    ListeningPeer peer;
    // The expression allows an optional quote before the host and captures the digits after the
    // first colon.
    ASSERT_TRUE(peer.start(QStringLiteral("/usr/bin/radicale"), {QStringLiteral("--config"), root.filePath(QStringLiteral("config"))},
                           QRegularExpression(QStringLiteral("Listening on '?[^:]+:(\\d+)"))))
        << peer.output().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port);

    // The public collection comes as one file named by its display name.
    const QUrl publicURL(base + QStringLiteral("/public/cal/"));
    QVariantMap r = refreshAddress(publicURL);
    ASSERT_FALSE(errorOf(r)) << errorOf(r).toString().toStdString();
    ASSERT_EQ(subscribedCalendars().size(), 1);
    const SubscribedCalendar made = subscribedCalendars().first();
    EXPECT_EQ(made.title, QStringLiteral("Radicale Public"));
    EXPECT_EQ(summariesOf(made.uri), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    // It answers conditional requests with 200 again: the digest skips the import.
    r = refreshAddress(publicURL);
    EXPECT_FALSE(errorOf(r));
    EXPECT_TRUE(r.value(Op::kResultUnchanged).toBool());

    // A private collection over plain http: the Basic challenge fails, no password is sent.
    int sheets = 0;
    // Counts the login sheets presented; the refresh below must fail without one.
    Op::setSheetPresentedObserverForTesting([&](KMDAuthenticationChallengeController *) { ++sheets; });
    const km::Error e = errorOf(refreshAddress(QUrl(base + QStringLiteral("/anna/cal/"))));
    EXPECT_TRUE(e.is(km::kURLErrorDomain, km::URLErrorUserAuthenticationRequired)) << e.toString().toStdString();
    EXPECT_TRUE(e.localizedDescription().contains(QStringLiteral("unencrypted")));
    // Runs what is waiting on the main queue first, so a sheet that was merely scheduled would
    // have been counted.
    drainMainQueue();
    EXPECT_EQ(sheets, 0);

    EXPECT_TRUE(errorOf(refreshAddress(QUrl(base + QStringLiteral("/public/missing/")))).is(km::kHTTPStatusErrorDomain, 404));
    // Neither the refused login nor the missing collection has added a calendar.
    EXPECT_EQ(subscribedCalendars().size(), 1);
}
