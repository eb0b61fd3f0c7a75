// The shared session from the record the main application stores and the token in the test
// session's keyring: which records sign in, that a changed record is read after the session is
// dropped, that an operation's client reaches the note store over HTTP, and signing out.
#include "sync/evernote/EvernoteCredentials.h"
#include "sync/evernote/KMEvernoteService.h"
#include "sync/evernote/NoteStoreClient.h"

#include "EvernoteServiceConfig.h"
#include "link/LinkHandlers.h"
#include "peers/FakeEvernote.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/SerialQueue.h"
#include "platform/keychain/SecretStore.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "sync/hooks/SyncServiceHooks.h"

#include <QProcess>
#include <QUuid>
#include <future>
#include <gtest/gtest.h>

using namespace km::evernote;

namespace evernote_session_test {

// The fixture's clock starts at this second, and the expiry cases lie around it: kNow + 60 still
// signs in, kNow - 1 does not, and an expiry equal to the clock's time counts as expired.
constexpr double kNow = 800000000; // 2026-05-09
// Looked for in two places: the last call the fake recorded, where it has to appear, and the
// session's log lines, where it must not.
const QString kToken = QStringLiteral("tok-s3cr3t"); // the fake's

// One name with three uses: the keyring entry's service, the key of the record's entry and the
// host inside the credentials. The sign-in cases show that the key and the host inside have to
// agree.
QString host()
{
    return QStringLiteral(ALMANDER_EVERNOTE_HOST);
}

// Asks the keyring through a separate program, so the check does not lean on the km::keychain
// calls the session uses itself. Both output streams are joined, so the account is found whichever
// of them the tool writes it to.
QString secretToolSearch(const QString &service, const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("service"), service,
                                               QStringLiteral("account"), account});
    tool.waitForFinished();
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

// The shared session outlives a test, so the fixture drops it before and after each one. A test
// writes the record with writeRecord() and the token with storeToken(), then clears the session: a
// session already made does not notice either of them.
class EvernoteSessionTest : public km::test::ContainerTest {
public:
    void SetUp() override
    {
        ContainerTest::SetUp();
        if (!km::keychain::isAvailable())
            GTEST_SKIP() << "no Secret Service: run under scripts/test";
        // "u" and 12 random hex digits. The keyring may be shared with other runs, and a fresh id
        // keeps their entries apart.
        userId = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        KMEvernoteService::sharedSession()->clearSharedSession();
    }
    void TearDown() override
    {
        // The keyring lies outside the test's container, so the entry has to be removed here.
        // GoogleTest also calls TearDown() after a skipped SetUp(), and userId is then still
        // empty.
        km::keychain::deleteGenericPassword(host(), userId);
        KMEvernoteService::sharedSession()->clearSharedSession();
        ContainerTest::TearDown();
    }

    // With the fake's address and no expiry these credentials sign in. The refusal cases start
    // from them and change one thing, so that a refusal has one cause.
    std::shared_ptr<EvernoteCredentials> credentials(const QString &noteStoreUrl, std::optional<km::Date> expiry = {})
    {
        auto c = std::make_shared<EvernoteCredentials>();
        c->host = host();
        c->edamUserId = userId;
        c->noteStoreUrl = noteStoreUrl;
        c->webApiUrlPrefix = QStringLiteral("https://") + host() + QStringLiteral("/shard/s1/");
        c->expirationDate = expiry;
        return c;
    }
    // What the main application writes.
    void writeRecord(const QByteArray &archive)
    {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(archive, kEvernoteCredentialsKey);
    }
    // Without a key the entry is filed under its own host, as in a valid record. The key parameter
    // lets a case file an entry under a host other than the one it names.
    void writeRecord(std::shared_ptr<EvernoteCredentials> c, const QString &key = QString())
    {
        EvernoteCredentialStore store;
        store.store.insert(key.isEmpty() ? c->host : key, std::move(c));
        writeRecord(store.archivedData());
    }
    void storeToken() { ASSERT_FALSE(km::keychain::storeGenericPassword(host(), userId, kToken)); }
    bool authenticated()
    {
        // Without the drop the answer would come from the session made for the previous case's
        // record.
        KMEvernoteService::sharedSession()->clearSharedSession();
        return KMEvernoteService::sharedSession()->isAuthenticated();
    }

    km::test::TestClock clock{kNow};
    km::test::FakeEvernote fake;
    QString userId;
};

TEST_F(EvernoteSessionTest, WhichStoredCredentialsSignIn)
{
    const QString good = fake.noteStoreUrl().toString();
    // Archives without trouble but under another class name, so the reader gets a well-formed
    // archive whose root is not the credential store.
    struct Other : km::Codable {
        QString archiveClassName() const override { return QStringLiteral("NSURL"); }
        void encodeWithCoder(km::KeyedArchiver &coder) const override { coder.encodeString(QStringLiteral("x"), QStringLiteral("store")); }
    };
    // write puts the record in place, or leaves it out as "no record" does; token says whether the
    // keyring gets an entry; expected is the answer of isAuthenticated().
    struct Case {
        const char *name;
        std::function<void(EvernoteSessionTest &)> write;
        bool token;
        bool expected;
    };
    const QList<Case> cases = {
        {"valid, no expiry", [&](EvernoteSessionTest &t) { t.writeRecord(t.credentials(good)); }, true, true},
        {"valid until later", [&](EvernoteSessionTest &t) { t.writeRecord(t.credentials(good, km::Date(kNow + 60))); }, true, true},
        {"expired", [&](EvernoteSessionTest &t) { t.writeRecord(t.credentials(good, km::Date(kNow - 1))); }, true, false},
        {"expiring now", [&](EvernoteSessionTest &t) { t.writeRecord(t.credentials(good, km::Date(kNow))); }, true, false},
        {"no token", [&](EvernoteSessionTest &t) { t.writeRecord(t.credentials(good)); }, false, false},
        {"no record", [](EvernoteSessionTest &) {}, true, false},
        {"entry for another host only",
         [&](EvernoteSessionTest &t) {
             // The entry moves with its host: writeRecord() files it under the changed name, so a
             // lookup by host() finds nothing.
             auto c = t.credentials(good);
             c->host = QStringLiteral("sandbox.notes.example");
             t.writeRecord(c);
         },
         true, false},
        {"entry under the host naming another",
         [&](EvernoteSessionTest &t) {
             // Here the lookup by host() does find an entry, but the entry names another host than
             // its key, and that disagreement alone has to refuse it.
             auto c = t.credentials(good);
             c->host = QStringLiteral("sandbox.notes.example");
             t.writeRecord(c, host());
         },
         true, false},
        {"note store over http off loopback",
         [&](EvernoteSessionTest &t) { t.writeRecord(t.credentials(QStringLiteral("http://") + host() + QStringLiteral("/shard/s1/notestore"))); },
         true, false},
        {"note store on another host",
         [&](EvernoteSessionTest &t) { t.writeRecord(t.credentials(QStringLiteral("https://evil.example/shard/s1/notestore"))); },
         true, false},
        {"no user id",
         [&](EvernoteSessionTest &t) {
             auto c = t.credentials(good);
             c->edamUserId.clear();
             t.writeRecord(c);
         },
         true, false},
        {"garbage", [](EvernoteSessionTest &t) { t.writeRecord(QByteArray("\xd9\xd9\xf7garbage", 10)); }, true, false},
        {"another root class", [](EvernoteSessionTest &t) { t.writeRecord(km::KeyedArchiver::archivedData(Other())); }, true, false},
        {"1 MB archive",
         [&](EvernoteSessionTest &t) {
             // The prefix alone is 1 << 20 = 1,048,576 characters long; the other fields stay as
             // in the valid case.
             auto c = t.credentials(good);
             c->webApiUrlPrefix = QString(1 << 20, u'a');
             t.writeRecord(c);
         },
         true, false},
        {"a text where the store's entries belong",
         [&](EvernoteSessionTest &t) {
             // The root has the "store" key and the right host in it, but the host's value is a
             // plain string instead of an archived credentials object.
             QVariantMap root{{QStringLiteral("store"), QVariantMap{{host(), QVariant(good)}}}};
             t.writeRecord(km::KeyedArchiver::archivedData(QVariant(root)));
         },
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are emptied first: the cases without a record or a token would otherwise
        // find what the case before them left.
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(kEvernoteCredentialsKey);
        km::keychain::deleteGenericPassword(host(), userId);
        c.write(*this);
        if (c.token)
            storeToken();
        const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("session"), [&] {
            EXPECT_EQ(authenticated(), c.expected);
        });
        // A refusal says why in one line of the session, and never shows the token.
        const QStringList said = lines.filter(QStringLiteral("[KMEvernoteService session]"));
        EXPECT_EQ(said.size(), c.expected ? 0 : 1) << lines.join(u'\n').toStdString();
        EXPECT_FALSE(lines.join(u'\n').contains(kToken));
    }
    // Asking whether the session is signed in, even after a row of refusals, starts no sign-in.
    EXPECT_FALSE(KMEvernoteService::sharedSession()->isAuthenticationInProgress());
}

TEST_F(EvernoteSessionTest, ADroppedSessionReadsTheRecordAgainAndRunningClientsKeepTheirs)
{
    KMEvernoteService *service = KMEvernoteService::sharedSession();
    EXPECT_FALSE(service->isAuthenticated());
    // The main application signs in: the record and token appear, but this session stays as it was
    // made until it is dropped (as the link's handler does).
    writeRecord(credentials(fake.noteStoreUrl().toString()));
    storeToken();
    EXPECT_FALSE(service->isAuthenticated());
    KMEvernoteService::linkHandler()->clearSharedSession();
    ASSERT_TRUE(service->isAuthenticated());

    // An operation's own client reaches the note store with the stored token.
    km::SerialQueue queue(QStringLiteral("test.evernote.session"));
    std::unique_ptr<NoteStoreClient> client = service->session()->makeNoteStoreClient(queue);
    ASSERT_TRUE(client);
    // Turns the asynchronous call into a blocking one: the completion fills the promise and this
    // thread sleeps in get(). The completion must therefore run without this thread's help, and
    // once only, as a second set_value() throws.
    auto state = [&] {
        std::promise<km::Error> done;
        client->getSyncState([&](const SyncState &, const km::Error &error) { done.set_value(error); });
        return done.get_future().get();
    };
    EXPECT_TRUE(state().isNull());
    // An assertion and not an expectation, because last() below needs a list that is not empty.
    ASSERT_FALSE(fake.calls().isEmpty());
    EXPECT_EQ(fake.calls().last().token, kToken);

    // Expired in a record written later: the next session is signed out; the running client
    // keeps its address and token.
    writeRecord(credentials(fake.noteStoreUrl().toString(), km::Date(kNow - 10)));
    service->clearSharedSession();
    EXPECT_FALSE(service->isAuthenticated());
    // A signed-out session answers with a null client, so a caller has to test the pointer before
    // using it.
    EXPECT_FALSE(service->session()->makeNoteStoreClient(queue));
    EXPECT_TRUE(state().isNull());
}

TEST_F(EvernoteSessionTest, TheClientsOfASessionShareItsConnection)
{
    writeRecord(credentials(fake.noteStoreUrl().toString()));
    storeToken();
    ASSERT_TRUE(authenticated());
    KMEvernoteService *service = KMEvernoteService::sharedSession();
    km::SerialQueue queue(QStringLiteral("test.evernote.session"));
    auto call = [&] {
        // One client per operation, made and dropped as an operation does.
        std::unique_ptr<NoteStoreClient> client = service->session()->makeNoteStoreClient(queue);
        if (!client)
            return false;
        std::promise<km::Error> done;
        client->getSyncState([&](const SyncState &, const km::Error &error) { done.set_value(error); });
        return done.get_future().get().isNull();
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(call());
    // Three clients were made and destroyed in turn and the fake still counts one connection: it
    // belongs to the session and outlives them.
    EXPECT_EQ(fake.server().connectionCount(), 1);
    // A new session (another sign-in) has a connection of its own.
    service->clearSharedSession();
    ASSERT_TRUE(call());
    EXPECT_EQ(fake.server().connectionCount(), 2);
}

TEST_F(EvernoteSessionTest, UnauthenticateRemovesTheTokenAndTheAccountsAskTheService)
{
    writeRecord(credentials(fake.noteStoreUrl().toString()));
    storeToken();
    km::sync::SyncServiceHooks::registerServices();
    KMEvernoteService::sharedSession()->clearSharedSession();
    EXPECT_TRUE(km::sync::ServiceHooks::registered()->evernoteSessionIsAuthenticated());
    // Shows that the search finds the entry while it exists. Without this, a missing tool or a
    // wrong attribute would let the later check for its absence pass for nothing.
    EXPECT_TRUE(secretToolSearch(host(), userId).contains(userId));

    km::sync::ServiceHooks::registered()->evernoteSessionUnauthenticate();
    // Signed out at once; the token goes on a thread of its own.
    EXPECT_FALSE(KMEvernoteService::sharedSession()->isAuthenticated());
    // The removal runs on another thread; without the wait the search could look before the entry
    // is gone.
    KMEvernoteService::sharedSession()->waitForKeyringWorkForTesting();
    EXPECT_FALSE(secretToolSearch(host(), userId).contains(userId));

    // An expired session still signs out the token it was stored with.
    writeRecord(credentials(fake.noteStoreUrl().toString(), km::Date(kNow - 10)));
    storeToken();
    KMEvernoteService::sharedSession()->clearSharedSession();
    EXPECT_FALSE(KMEvernoteService::sharedSession()->isAuthenticated());
    KMEvernoteService::sharedSession()->unauthenticate();
    KMEvernoteService::sharedSession()->waitForKeyringWorkForTesting();
    EXPECT_FALSE(secretToolSearch(host(), userId).contains(userId));

    // Read right after the call without any wait, so the completion has to run before the method
    // returns. Counting also catches a second call.
    int completions = 0;
    KMEvernoteService::sharedSession()->authenticateWithWindowPreferRegistrationCompletion(
        nullptr, true, [&](const km::Error &error) {
            ++completions;
            EXPECT_TRUE(error.is(KMEvernoteService::kErrorDomain, KMEvernoteService::SignInInMainApplicationError));
        });
    EXPECT_EQ(completions, 1);
}

// The accounts ask on the main thread: the answer never waits on the keyring. Without a session
// it comes from the record, and the session is made on another thread.
TEST_F(EvernoteSessionTest, TheMainThreadNeverReadsTheKeyring)
{
    // The checks below say something about the main thread only if the test body itself runs on
    // it.
    ASSERT_TRUE(km::MainThreadWait::isMainThread());
    km::sync::SyncServiceHooks::registerServices();
    KMEvernoteService *service = KMEvernoteService::sharedSession();
    km::sync::ServiceHooks *hooks = km::sync::ServiceHooks::registered();

    // A record without a token: signed in by the record until the keyring has answered.
    writeRecord(credentials(fake.noteStoreUrl().toString()));
    service->clearSharedSession();
    EXPECT_TRUE(hooks->evernoteSessionIsAuthenticated());
    service->waitForKeyringWorkForTesting();
    EXPECT_FALSE(hooks->evernoteSessionIsAuthenticated());

    storeToken();
    service->clearSharedSession();
    EXPECT_TRUE(hooks->evernoteSessionIsAuthenticated());
    service->waitForKeyringWorkForTesting();
    EXPECT_TRUE(hooks->evernoteSessionIsAuthenticated());
    EXPECT_TRUE(service->session()->credentials().has_value());

    // An expired record answers signed out without asking.
    writeRecord(credentials(fake.noteStoreUrl().toString(), km::Date(kNow - 10)));
    service->clearSharedSession();
    EXPECT_FALSE(hooks->evernoteSessionIsAuthenticated());
    service->waitForKeyringWorkForTesting();
    EXPECT_FALSE(hooks->evernoteSessionIsAuthenticated());
}

} // namespace evernote_session_test
