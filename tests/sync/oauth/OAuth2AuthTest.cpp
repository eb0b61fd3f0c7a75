// Authorisations against the fake token endpoint: the keyring item, when a token is refreshed,
// what each refresh outcome does to the tokens, one refresh for many requests, and no secret in
// the log.
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2LegacyReader.h"

#include "peers/FakeGoogleApi.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"

#include "sync/GTMKeychain.h"
#include "foundation/TornelHttpFetcher.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/SerialQueue.h"
#include "platform/keychain/SecretStore.h"

#include <QProcess>
#include <QUuid>
#include <condition_variable>
#include <gtest/gtest.h>

using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;

namespace {

constexpr double kNow = 800000000.0; // a fixed test time, seconds since 2001

// Collects completions that arrive on the queue while the test's thread waits. The mutex guards
// the fields as long as callbacks can still come; error holds the value of the latest one, and
// requests holds all in order of arrival.
struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    km::Error error;
    QList<km::web::HttpRequest> requests;
    bool wait(int n = 1)
    {
        std::unique_lock lock(mutex);
        // The count is the predicate, so completions that came before the wait are not missed.
        // After 20 seconds without enough of them the result is false.
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return calls >= n; });
    }
};

class OAuth2AuthTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        fake.setClient(QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"));
        fake.addGrant(QStringLiteral("rt-s3cr3t"), QStringLiteral("at-s3cr3t"), 30); // expires in 30 s
        const QByteArray endpoint = fake.tokenEndpoint();
        // The hook reads clientSecret and refreshTimeout from the fixture each time it is called,
        // so a test can change them between two requests without setting a new hook.
        OAuth2Config::setTestHook([endpoint, this](const QString &provider) -> std::optional<OAuth2Config> {
            OAuth2Config c;
            c.provider = provider;
            c.tokenEndpoint = endpoint;
            c.clientID = QStringLiteral("client-id");
            c.clientSecret = clientSecret;
            c.refreshTimeout = refreshTimeout;
            return c;
        });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it has to go before the fixture does.
        OAuth2Config::setTestHook(nullptr);
        ContainerTest::TearDown();
    }

    // Makes an authorisation whose access token ends secondsLeft after kNow; a negative value
    // means already expired. An empty refresh leaves it without a way to renew.
    std::shared_ptr<OAuth2Auth> authorization(double secondsLeft, const QString &refresh = QStringLiteral("rt-s3cr3t"))
    {
        auto auth = OAuth2Auth::create({OAuth2Config::kGoogle, QStringLiteral("at-s3cr3t"), refresh,
                                        km::Date(kNow + secondsLeft), QStringLiteral("calendar"), QStringLiteral("a@example.com")});
        auth->setHttpClient(client);
        // Counts the delegate's calls, by which tests check how often the tokens were changed.
        auth->setDelegate([this](OAuth2Auth &) { ++stateChanges; });
        return auth;
    }

    // Starts all the requests before waiting for any, so that they can meet in one refresh. The
    // helper only has them signed and does not send them, so the fake sees token requests and no
    // listing.
    std::shared_ptr<Done> authorize(const std::shared_ptr<OAuth2Auth> &auth, int times = 1)
    {
        // Shared with each callback, so that one arriving after the wait has timed out still has a
        // valid place to write.
        auto done = std::make_shared<Done>();
        km::web::HttpRequest r;
        r.url = fake.root() + "/calendar/v3/users/me/calendarList";
        for (int i = 0; i < times; ++i)
            auth->authorizeRequest(r, queue, [done](const km::web::HttpRequest &signedRequest, const km::Error &error) {
                std::lock_guard lock(done->mutex);
                ++done->calls;
                done->error = error;
                done->requests << signedRequest;
                done->cv.notify_all();
            });
        EXPECT_TRUE(done->wait(times));
        return done;
    }

    // Returns the first Authorization header, or an empty array if the request was left unsigned.
    static QByteArray bearer(const km::web::HttpRequest &r)
    {
        for (const auto &h : r.headers)
            if (h.first == "Authorization")
                return h.second;
        return {};
    }

    km::test::TestClock clock{kNow};
    km::test::FakeGoogleApi fake;
    std::shared_ptr<km::web::HttpClient> client = std::make_shared<km::web::HttpClient>();
    km::SerialQueue queue{QStringLiteral("test.oauth")};
    QString clientSecret = QStringLiteral("cs-s3cr3t");
    double refreshTimeout = 10;
    // Atomic because the delegate may be called on a different thread from the one reading the
    // count.
    std::atomic<int> stateChanges{0};
};

TEST_F(OAuth2AuthTest, KeyringItemRoundTripAndRefusedItems)
{
    if (!km::keychain::isAvailable())
        GTEST_SKIP() << "no Secret Service: run under scripts/test";
    // The name holds a new UUID, so the test neither finds nor overwrites an item of another run.
    const QString name = QStringLiteral("almander-x-coredata://") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/KMSyncAccountGoogleCalendar/p1");
    const auto auth = authorization(3600);
    ASSERT_TRUE(auth->saveToKeychainForName(name));
    QProcess tool;
    // The item is looked up with a separate program by its service and account attributes, so the
    // check does not rest on the code that wrote it. Both output streams are searched for the
    // name.
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("service"), name, QStringLiteral("account"), QStringLiteral("OAuth")});
    tool.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).contains(name));

    const auto read = OAuth2Auth::authorizationFromKeychainForName(name);
    ASSERT_TRUE(read);
    const OAuth2Auth::Tokens t = read->tokens();
    EXPECT_EQ(t.accessToken, QStringLiteral("at-s3cr3t"));
    EXPECT_EQ(t.refreshToken, QStringLiteral("rt-s3cr3t"));
    ASSERT_TRUE(t.expirationDate);
    EXPECT_DOUBLE_EQ(t.expirationDate->seconds(), kNow + 3600);
    EXPECT_EQ(t.userEmail, QStringLiteral("a@example.com"));
    EXPECT_EQ(t.provider, OAuth2Config::kGoogle);

    // Garbage, a megabyte, another class, an item without tokens: no authorisation.
    struct Other : km::Codable {
        // Claims a different class but carries an accessToken key, so it has to be refused for its
        // class and not for missing content.
        QString archiveClassName() const override { return QStringLiteral("NSURL"); }
        void encodeWithCoder(km::KeyedArchiver &coder) const override { coder.encodeString(QStringLiteral("x"), QStringLiteral("accessToken")); }
    };
    // The items fail at different depths: no archive at all, a megabyte of filler (1 << 20 bytes),
    // an archive of another class, the right class without any token, and an archive whose root is
    // a plain string.
    const QByteArray items[] = {
        QByteArray("not an archive"),
        QByteArray(1 << 20, 'x'),
        km::KeyedArchiver::archivedData(Other()),
        OAuth2Auth::create({OAuth2Config::kGoogle, {}, {}, std::nullopt, {}, {}})->archivedData(),
        km::KeyedArchiver::archivedData(QVariant(QStringLiteral("a string root"))),
    };
    for (const QByteArray &item : items) {
        ASSERT_TRUE(GTMKeychain::savePasswordDataToKeychainForName(name, item));
        // Only the first 20 bytes go into the message, since one of the items is a megabyte long.
        EXPECT_FALSE(OAuth2Auth::authorizationFromKeychainForName(name)) << item.left(20).toStdString();
    }
    ASSERT_TRUE(OAuth2Auth::removeFromKeychainForName(name));
    EXPECT_FALSE(OAuth2Auth::authorizationFromKeychainForName(name));
}

TEST_F(OAuth2AuthTest, CanAuthorizeAndDescription)
{
    EXPECT_TRUE(authorization(-100)->canAuthorize()); // a refresh token is enough
    // The limit lies between 59 and 61 seconds: with no refresh token, an access token this near
    // its end no longer counts as usable.
    EXPECT_TRUE(authorization(61, {})->canAuthorize());
    EXPECT_FALSE(authorization(59, {})->canAuthorize());
    EXPECT_FALSE(OAuth2Auth::create({OAuth2Config::kGoogle, {}, {}, std::nullopt, {}, {}})->canAuthorize());
    // The test's secrets all contain "s3cr3t", so one search covers both the access and the
    // refresh token.
    const QString d = authorization(3600)->description();
    EXPECT_TRUE(d.contains(QStringLiteral("a@example.com")));
    EXPECT_FALSE(d.contains(QStringLiteral("s3cr3t")));
}

TEST_F(OAuth2AuthTest, RefreshOnlyWhenNeeded)
{
    // The same limit as in canAuthorize: 59 seconds left already causes a refresh, 61 does not.
    // When there is no refresh, the request must carry the old token.
    const struct {
        double left;
        bool refreshes;
    } cases[] = {{-10, true}, {59, true}, {61, false}, {3600, false}};
    for (const auto &c : cases) {
        // The fake's count runs on through the loop, so each case compares the difference and not
        // the total.
        const int before = fake.tokenRequests();
        const auto auth = authorization(c.left);
        const auto done = authorize(auth);
        EXPECT_FALSE(done->error) << c.left;
        EXPECT_EQ(fake.tokenRequests() - before, c.refreshes ? 1 : 0) << c.left;
        const QByteArray expected = "Bearer " + (c.refreshes ? fake.lastIssuedAccessToken().toUtf8() : QByteArray("at-s3cr3t"));
        EXPECT_EQ(bearer(done->requests.value(0)), expected) << c.left;
        if (c.refreshes) {
            // The grant's first token had 30 seconds, but a refreshed one gets 3600, counted from
            // the test clock.
            EXPECT_NEAR(auth->tokens().expirationDate->seconds(), kNow + 3600, 1);
        }
    }
    // The last case that refreshed was the one with 59 seconds left, and signing sends nothing
    // else, so the last request is its form.
    const QByteArray form = fake.server().requests().last().body;
    EXPECT_TRUE(form.startsWith("grant_type=refresh_token&refresh_token=rt-s3cr3t&client_id=client-id&client_secret=cs-s3cr3t"))
        << form.constData();
}

TEST_F(OAuth2AuthTest, TenRequestsShareOneRefresh)
{
    const auto auth = authorization(-1);
    // All ten start with the token expired for a second. Those that arrive while the refresh is
    // under way must wait for it and use its result.
    const auto done = authorize(auth, 10);
    EXPECT_EQ(fake.tokenRequests(), 1);
    ASSERT_EQ(done->requests.size(), 10);
    for (const auto &r : done->requests)
        EXPECT_EQ(bearer(r), "Bearer " + fake.lastIssuedAccessToken().toUtf8());
    // One refresh means one notice to the delegate, however many requests were waiting.
    EXPECT_EQ(stateChanges.load(), 1);
}

TEST_F(OAuth2AuthTest, RefreshOutcomes)
{
    // Rotation replaces the refresh token; lifetimes count for a day at most.
    fake.setRotateRefreshTokens(true);
    // The fake promises ten days, 864000 seconds, but the expiry stored is kNow + 86400.
    fake.setAccessTokenLifetime(10 * 86400);
    auto rotated = authorization(-1);
    ASSERT_FALSE(authorize(rotated)->error);
    EXPECT_NE(rotated->tokens().refreshToken, QStringLiteral("rt-s3cr3t"));
    EXPECT_DOUBLE_EQ(rotated->tokens().expirationDate->seconds(), kNow + 86400);
    // Rotation and the long lifetime are switched off again, because the cases below use the same
    // fake.
    fake.setRotateRefreshTokens(false);
    fake.setAccessTokenLifetime(3600);

    // invalid_grant: token domain, status as code, tokens cleared (the item will be removed).
    fake.addGrant(QStringLiteral("rt-revoked"), {}, 0);
    // The grant is added first and then revoked, so the endpoint knows the token and answers
    // invalid_grant.
    fake.revoke(QStringLiteral("rt-revoked"));
    // The rotation above already notified the delegate, so the count restarts to measure this
    // refusal alone.
    stateChanges = 0;
    auto revoked = authorization(-1, QStringLiteral("rt-revoked"));
    km::Error e = authorize(revoked)->error;
    EXPECT_EQ(e.domain(), km::oauth::kOAuth2TokenErrorDomain);
    EXPECT_EQ(e.code(), 400);
    EXPECT_EQ(e.userInfo().value(QStringLiteral("error")).toString(), QStringLiteral("invalid_grant"));
    EXPECT_FALSE(e.userInfo().value(QStringLiteral("error_description")).toString().isEmpty());
    // A revoked refresh token cannot work again, so the tokens are cleared and nothing is left to
    // authorise with. The delegate is told once.
    EXPECT_FALSE(revoked->canAuthorize());
    EXPECT_TRUE(revoked->tokens().refreshToken.isEmpty());
    EXPECT_EQ(stateChanges.load(), 1);

    // invalid_client: the same domain, tokens kept.
    clientSecret = QStringLiteral("wrong-secret");
    // The hook passes on the wrong secret. This refusal is about the client and not the grant, so
    // the refresh token stays and can be used once the secret is right.
    auto wrongClient = authorization(-1);
    e = authorize(wrongClient)->error;
    EXPECT_EQ(e.domain(), km::oauth::kOAuth2TokenErrorDomain);
    EXPECT_EQ(e.code(), 401);
    EXPECT_EQ(e.userInfo().value(QStringLiteral("error")).toString(), QStringLiteral("invalid_client"));
    EXPECT_EQ(wrongClient->tokens().refreshToken, QStringLiteral("rt-s3cr3t"));
    clientSecret = QStringLiteral("cs-s3cr3t");

    // Server failures: ordinary errors, tokens kept.
    using Fault = km::test::FakeHttpServer::Fault;
    // Three of the five faults come with status 200, so success is judged by the content: an HTML
    // page, an answer without an access token and a lifetime of 0 are all errors. Each fault is
    // set to happen once.
    const struct {
        const char *what;
        Fault fault;
        QString domain;
        long long code;
    } failures[] = {
        {"503", Fault::withStatus(503, "busy", 1), km::kHTTPStatusErrorDomain, 503},
        {"HTML page", Fault::htmlError(200, 1), QStringLiteral("KMWebResponseErrorDomain"), -1016},
        {"no access token", Fault::withStatus(200, "{\"expires_in\":3600}", 1), km::kURLErrorDomain, km::URLErrorBadServerResponse},
        {"expires_in 0", Fault::withStatus(200, "{\"access_token\":\"x1234\",\"expires_in\":0}", 1), km::kURLErrorDomain,
         km::URLErrorBadServerResponse},
        {"hang", Fault::hang(1), km::kURLErrorDomain, km::URLErrorTimedOut},
    };
    // The hanging answer ends only by this time-out; at 10 seconds the row would take that long.
    refreshTimeout = 0.3;
    for (const auto &f : failures) {
        fake.server().setFault("POST", "/token", f.fault);
        auto kept = authorization(-1);
        e = authorize(kept)->error;
        EXPECT_EQ(e.domain(), f.domain) << f.what;
        EXPECT_EQ(e.code(), f.code) << f.what;
        // Both tokens must survive, even the expired access token, so that a later attempt can
        // refresh with what is there.
        EXPECT_EQ(kept->tokens().refreshToken, QStringLiteral("rt-s3cr3t")) << f.what;
        EXPECT_EQ(kept->tokens().accessToken, QStringLiteral("at-s3cr3t")) << f.what;
        // Removes a fault that was not used up, so that it cannot reach the next row.
        fake.server().clearFaults();
    }
}

TEST_F(OAuth2AuthTest, SecretsReachNoLogLine)
{
    QTemporaryDir logs;
    std::shared_ptr<Done> ok;
    std::shared_ptr<Done> failed;
    // Covers a refresh that succeeds and one that is refused, as the two log different things.
    const QStringList lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("oauth"), [&] {
        ok = authorize(authorization(-1));
        // The wrong secret begins with the right one, so the search for "cs-s3cr3t" below finds
        // either in the log.
        clientSecret = QStringLiteral("cs-s3cr3t-wrong");
        failed = authorize(authorization(-1));
    });
    const QString all = lines.join(u'\n');
    // Proves that the token request was logged at all; on an empty log the checks for secrets
    // would pass without meaning anything.
    EXPECT_TRUE(all.contains(QStringLiteral("/token"))) << all.toStdString();
    QString info;
    // An error's user info can end up in messages, so its values are searched as well.
    for (const QVariant &v : failed->error.userInfo())
        info += v.toString() + u'\n';
    // The last entry is the token issued by the first refresh. The second was refused and issued
    // none, so this one is still the latest.
    for (const QString &secret : {QStringLiteral("at-s3cr3t"), QStringLiteral("rt-s3cr3t"), QStringLiteral("cs-s3cr3t"),
                                  fake.lastIssuedAccessToken()}) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString() << "\n" << all.toStdString();
        EXPECT_FALSE(info.contains(secret)) << secret.toStdString();
    }
}

TEST_F(OAuth2AuthTest, TokenEndpointMustBeAcceptedAddress)
{
    // Plain http beyond loopback is refused before connecting; the tokens stay.
    OAuth2Config::setTestHook([](const QString &provider) -> std::optional<OAuth2Config> {
        return OAuth2Config{provider, "http://198.51.100.7/token", QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"),
                            OAuth2Config::ClientAuthentication::FormFields, 5};
    });
    const auto auth = authorization(-1);
    const km::Error e = authorize(auth)->error;
    EXPECT_EQ(e.domain(), km::kURLErrorDomain);
    // The error is about the address, not a failed connection or a time-out, so the refusal comes
    // before any attempt to connect.
    EXPECT_EQ(e.code(), km::URLErrorUnsupportedURL);
    EXPECT_EQ(auth->tokens().refreshToken, QStringLiteral("rt-s3cr3t"));
    EXPECT_EQ(fake.tokenRequests(), 0);
}

TEST_F(OAuth2AuthTest, BasicClientAuthenticationForToodledo)
{
    OAuth2Config::setTestHook([this](const QString &provider) -> std::optional<OAuth2Config> {
        return OAuth2Config{provider, fake.tokenEndpoint(), QStringLiteral("Tavrosa"), QStringLiteral("cs-s3cr3t"),
                            OAuth2Config::ClientAuthentication::HttpBasic, 5};
    });
    // With no access token and no expiry date there is nothing to sign with, so a refresh has to
    // come first.
    auto auth = OAuth2Auth::create({OAuth2Config::kToodledo, {}, QStringLiteral("rt-s3cr3t"), std::nullopt, {}, {}});
    auth->setHttpClient(client);
    (void)authorize(auth); // the fake wants form fields, so this is refused; the request is what counts
    const km::test::HttpExchange x = fake.server().requests().last();
    EXPECT_TRUE(x.hasBasicCredentials("Tavrosa", "cs-s3cr3t"));
    // The client's identity travels in the Authorization header, so client_id and client_secret,
    // which end the form in the other mode, must be absent from the body.
    EXPECT_EQ(x.body, QByteArray("grant_type=refresh_token&refresh_token=rt-s3cr3t"));
}

TEST_F(OAuth2AuthTest, LegacyTextBecomesAnArchive)
{
    const auto archive = km::oauth::OAuth2LegacyReader::archiveFromLegacyText(
        QStringLiteral("access_token=ya29.old&expires_in=3600&refresh_token=1%2F%2Frt&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar"
                       "&email=a%40example.com&serviceProvider=Evil"),
        OAuth2Config::kGoogle);
    ASSERT_TRUE(archive);
    const auto auth = OAuth2Auth::fromArchivedData(*archive);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->tokens().refreshToken, QStringLiteral("1//rt"));
    EXPECT_EQ(auth->tokens().userEmail, QStringLiteral("a@example.com"));
    EXPECT_EQ(auth->tokens().provider, OAuth2Config::kGoogle);
    // The text says 3600 seconds but not from when, so no expiry date can be worked out and none
    // is set.
    EXPECT_FALSE(auth->tokens().expirationDate); // renewed before first use
    // An access token alone is not worth converting: without a refresh token there is no archive,
    // just as for text with no fields.
    EXPECT_FALSE(km::oauth::OAuth2LegacyReader::archiveFromLegacyText(QStringLiteral("access_token=only"), OAuth2Config::kGoogle));
    EXPECT_FALSE(km::oauth::OAuth2LegacyReader::archiveFromLegacyText(QStringLiteral("garbage"), OAuth2Config::kGoogle));

    // A plain return and not a skip, because the conversion checks above have already run and
    // count without a keyring.
    if (!km::keychain::isAvailable())
        return;
    const QString legacy = QStringLiteral("x-coredata://") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/KMSyncAccountGoogleTasks/p1");
    ASSERT_TRUE(GTMKeychain::savePasswordToKeychainForName(legacy, QStringLiteral("refresh_token=rt-legacy&email=b%40example.com")));
    km::oauth::OAuth2LegacyReader reader;
    // This item has only a refresh token and an address, which is enough for an authorisation.
    const auto moved = reader.authorizationFromLegacyItem({legacy, OAuth2Config::kGoogle, {}, {}, QStringLiteral("id"), QStringLiteral("secret")});
    ASSERT_TRUE(moved);
    // The new item is stored and read back before the old one is removed, so the sign-in exists
    // under at least one name throughout.
    ASSERT_TRUE(reader.storeAuthorization(QStringLiteral("almander-") + legacy, *moved));
    EXPECT_TRUE(reader.authorizationForName(QStringLiteral("almander-") + legacy));
    EXPECT_TRUE(reader.removeLegacyItem(legacy));
    // With the old item gone the move cannot be repeated, and the reader answers with nothing.
    EXPECT_FALSE(reader.authorizationFromLegacyItem({legacy, OAuth2Config::kGoogle, {}, {}, {}, {}}));
    EXPECT_TRUE(OAuth2Auth::removeFromKeychainForName(QStringLiteral("almander-") + legacy));
}

} // namespace
