// Sign-in, the session and its clock, the server date states, the closing steps and the account
// requests, against FakeCloud; and that no credential ever reaches a log line or a result.
#include "CloudTestSupport.h"

#include "model/KMSyncAccount.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestClock.h"
#include "sync/SyncOperationQueue.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace cloud_session_test {

using namespace km::test;

namespace {

// Returns the decoded value, so that an address sent as "ann%40example.org" compares equal to the
// plain text. A parameter that is absent gives an empty string.
QString queryValue(const HttpExchange &x, const char *name)
{
    const int q = x.target.indexOf('?');
    return QUrlQuery(QString::fromUtf8(x.target.mid(q + 1))).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Looks for a part of a line rather than a whole one, because logged lines carry more than the
// message itself.
bool anyLineHas(const QStringList &lines, const QString &text)
{
    for (const QString &l : lines)
        if (l.contains(text))
            return true;
    return false;
}

// Makes a starter for runEntry that signs in and does nothing else. It does not call addOperation:
// runEntry waits until the operation has finished, so the factory method has to see to it that it
// runs.
std::function<std::shared_ptr<SyncOperationKMOnline>(KMSyncAccount *, SyncOperation::CompletionBlock)>
verify(bool interactive = false)
{
    // The flag is captured by value because the lambda is called after verify() has returned.
    return [interactive](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::verifyUserWithAccountUserInteractiveCompletionBlock(a, interactive, std::move(done));
    };
}

class CloudSessionTest : public CloudTest {};

// SetUp stores the address with blanks around it, "  " before and " " after, so the comparison
// with kEmail below fails unless the operation trims it.
TEST_F(CloudSessionTest, SignInSendsTheTrimmedNameAndTheMd5OfThePassword)
{
    EXPECT_EQ(SyncOperationKMOnline::md5Hex(u"abc"_qs), u"900150983cd24fb0d6963f7d28e17f72"_qs); // RFC 1321
    EXPECT_EQ(SyncOperationKMOnline::md5Hex(u""_qs), u"d41d8cd98f00b204e9800998ecf8427e"_qs);
    const QVariantMap results = runEntry(verify());
    EXPECT_FALSE(results.contains(SyncOperation::kSyncErrorKey)) << errorOf(results).toString().toStdString();
    // The result must carry the identifier that the fake service gave out when SetUp added the
    // user.
    EXPECT_EQ(results.value(u"userAuthResponse"_qs).toMap().value(u"id"_qs), QVariant(userID));
    const auto auth = cloud->requestsTo(u"/users/auth"_qs);
    ASSERT_EQ(auth.size(), 1);
    EXPECT_EQ(queryValue(auth[0], "email"), kEmail);
    EXPECT_EQ(queryValue(auth[0], "phash"), SyncOperationKMOnline::md5Hex(kPassword));
    EXPECT_EQ(auth[0].header("charset"), QByteArray("utf-8"));
    EXPECT_EQ(auth[0].header("Content-Type"), QByteArray("application/json"));
}

TEST_F(CloudSessionTest, UnsafeUserNamesAreRefusedBeforeSending)
{
    for (const char *name : {"ann&admin=1@example.org", "a=b@example.org"}) {
        // The operation reads the name from the account, so it is changed and saved there before
        // the run.
        dynamic_cast<KMSyncAccount *>(store()->objectWithID(account))->setUsername(QString::fromLatin1(name));
        ASSERT_FALSE(store()->saveChanges());
        const QVariantMap results = runEntry(verify());
        EXPECT_TRUE(errorOf(results).is(SyncOperationKMOnline::kErrorDomain, 700)) << name;
    }
    // Checked after the loop, so it covers both names: not even a sign-in was attempted.
    EXPECT_TRUE(cloud->server().requests().isEmpty());
}

// Runs one sync per case and compares the measured difference and the logged line. The line turns
// into a warning beyond 5 minutes, which is 300 seconds in either direction: 400 and -350 warn,
// 200 does not.
TEST_F(CloudSessionTest, TheSessionMeasuresTheServerClock)
{
    // The exact comparison of seconds further down relies on the device time not moving on during
    // a run.
    TestClock clock(800000000);
    // skew is how far the fake server's clock is ahead of the device, in seconds, negative when it
    // is behind. expected is what the operation should measure. The two differ where serverTime
    // holds something that is no date, and the measured value then falls back to 0.
    struct Case {
        double skew;
        std::optional<QJsonValue> serverTime; // replaces the fake's own
        double expected;
        const char *line;
    } cases[] = {
        {400, std::nullopt, 400, "Warning: device time is more than 5 minutes off from the server (400.0 seconds)"},
        {200, std::nullopt, 200, "Server time differential: 200.0 seconds"},
        {-350, std::nullopt, -350, "Warning: device time is more than 5 minutes off from the server (-350.0 seconds)"},
        {400, QJsonValue(5), 0, "Server time differential: 0.0 seconds"},
        {400, QJsonValue(u"not a date"_qs), 0, "Server time differential: 0.0 seconds"},
    };
    for (const Case &c : cases) {
        cloud->server().setClockSkew(c.skew);
        // Nothing in the loop takes this value back, so the cases that use the fake's own time
        // have to come before those that replace it.
        if (c.serverTime)
            cloud->setSessionValue(u"serverTime"_qs, *c.serverTime);
        QStringList lines;
        std::shared_ptr<SyncOperationKMOnline> op;
        runType(SyncOperation::kFullTwoWay, &lines, &op);
        ASSERT_TRUE(op);
        // For the last two cases the skew is still 400 but 0 is expected, so the difference comes
        // from serverTime alone and not from any other hint of the server's clock.
        EXPECT_DOUBLE_EQ(op->serverTimeDifferential(), c.expected) << c.line;
        EXPECT_TRUE(anyLineHas(lines, QString::fromLatin1(c.line))) << c.line << "\n" << lines.join(u'\n').toStdString();
    }
    // Every run closed its session.
    EXPECT_EQ(cloud->sessionsEnded(), cloud->sessionsStarted());
}

// Three dates are offered and one may be taken: lastTaskDelete is a valid delete date,
// lastNoteDelete is not a date, and lastTaskEdit is valid but is no delete date. An edit date
// taken over on a first sync would hide the records that were edited before it.
TEST_F(CloudSessionTest, AFirstSyncSeedsOnlyTheDeleteDatesThatDecode)
{
    cloud->setSessionValue(u"lastTaskDelete"_qs, u"2024-05-01T10:00:00Z"_qs);
    cloud->setSessionValue(u"lastNoteDelete"_qs, u"yesterday"_qs);
    cloud->setSessionValue(u"lastTaskEdit"_qs, u"2024-05-02T10:00:00Z"_qs);
    std::shared_ptr<SyncOperationKMOnline> op;
    runType(SyncOperation::kFullTwoWay, nullptr, &op);
    const QVariantMap stored = accountValue(SyncOperationKMOnline::kServerDateStatesKey).toMap();
    EXPECT_EQ(stored.keys(), QStringList{u"lastTaskDelete"_qs});
    // Converts the stored date back to the service's text, which shows that the value, and not
    // just the key, survived the decoding.
    EXPECT_EQ(KMOnlineObjectTransformer::dateToJson(stored.value(u"lastTaskDelete"_qs).value<km::Date>()),
              u"2024-05-01T10:00:00Z"_qs);
    // The operation's own copy must agree with what was saved on the account.
    EXPECT_EQ(op->serverDateStates().keys(), QStringList{u"lastTaskDelete"_qs});

    // An account that completed a full sync keeps its states.
    const QVariantMap kept{{u"lastTaskDelete"_qs, QVariant::fromValue(km::Date(1000))}};
    store()->objectWithID(account)->setValue(SyncOperationKMOnline::kServerDateStatesKey, kept);
    // A lastFullSyncDate is what tells the operation that this is not a first sync. The fake still
    // offers its date of 2024, which must not replace the stored 1000.
    store()->objectWithID(account)->setValue(u"lastFullSyncDate", QVariant::fromValue(km::Date(5000)));
    ASSERT_FALSE(store()->saveChanges());
    runType(SyncOperation::kFullTwoWay);
    EXPECT_EQ(accountValue(SyncOperationKMOnline::kServerDateStatesKey).toMap().value(u"lastTaskDelete"_qs).value<km::Date>(),
              km::Date(1000));
}

// The replies are well-formed but hold no usable sessionID: none at all, one with "&userID=u2"
// that would add a parameter to later requests, one of 300 characters, and one with a space. Each
// has to end the run with error 700.
TEST_F(CloudSessionTest, SessionRepliesWithoutAUsableSessionAreInvalid)
{
    const QJsonObject sessions[] = {
        QJsonObject{},
        QJsonObject{{u"sessionID"_qs, u"s1&userID=u2"_qs}},
        QJsonObject{{u"sessionID"_qs, QString(300, u'a')}},
        QJsonObject{{u"sessionID"_qs, u"s 1"_qs}},
    };
    for (const QJsonObject &session : sessions) {
        cloud->setSessionOverride(session);
        const QVariantMap results = runType(SyncOperation::kFullTwoWay);
        EXPECT_TRUE(errorOf(results).is(SyncOperationKMOnline::kErrorDomain, 700))
            << QJsonDocument(session).toJson().constData();
    }
    // A session that was not accepted is not closed either, as there is no identifier to close it
    // with.
    EXPECT_TRUE(cloud->requestsTo(u"/session/end"_qs).isEmpty());
    cloud->injectError(u"/session/start"_qs, 31, u"already active"_qs);
    const QVariantMap active = runType(SyncOperation::kFullTwoWay);
    // Here the service itself reports the error, and its number 31 is kept. The 700 above is
    // raised by the operation, since those replies contain no error.
    EXPECT_TRUE(errorOf(active).is(SyncOperationKMOnline::kErrorDomain, 31));
    EXPECT_TRUE(errorOf(active).userInfo().value(u"error"_qs).toString().contains(
        KMLocalizedString(u"Session Already Active Message"_qs)));
}

// Runs the same sync with the flag set and then cleared, and counts the notices that arrive for
// each.
TEST_F(CloudSessionTest, TheNotAllSyncedNoticeIsShownOncePerRunThatSetsIt)
{
    FakeNotificationServer server;
    // The test is skipped, not failed, where the fake cannot take the notification server's name
    // on the bus.
    if (!server.start())
        GTEST_SKIP() << "no notification server name";
    for (bool flag : {true, false}) {
        const int before = int(server.notifies().size());
        // Builds the operation here instead of through runType, because the flag has to be set
        // before the operation is queued.
        runEntry([flag](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
                SyncOperation::createSyncOperationWithAccountOperationTypeCompletionBlock(a, SyncOperation::kFullTwoWay,
                                                                                          std::move(done)));
            op->setDidNotSyncAllItems(flag);
            km::sync::syncOperationQueue().addOperation(op);
            return op;
        });
        // With the flag set, the wait ends as soon as a notice arrives, or after 15 seconds at the
        // latest. Without it, half a second is spent to give an unwanted notice the chance to show
        // up.
        waitUntil([&] { return server.notifies().size() > before; }, flag ? 15000 : 500);
        QStringList summaries;
        for (qsizetype i = before; i < server.notifies().size(); ++i)
            summaries << server.notifies()[i].summary;
        // Counts by the summary text, so other notices in the same period do not disturb the
        // result.
        EXPECT_EQ(summaries.count(KMLocalizedString(u"Sync"_qs)), flag ? 1 : 0);
    }
    server.stop();
}

// ---- account requests ----

TEST_F(CloudSessionTest, CreatingAUser)
{
    // An empty dictionary names no user to create. The operation completes without an error and
    // without sending anything.
    const QVariantMap nobody = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::createNewUserWithAccountNewUserDictionaryCompletionBlock(a, {}, std::move(done));
    });
    EXPECT_FALSE(nobody.contains(SyncOperation::kSyncErrorKey));
    EXPECT_TRUE(cloud->server().requests().isEmpty());

    const QVariantMap user{{u"email"_qs, u"bo@example.org"_qs}, {u"password"_qs, u"pw-n3w"_qs}};
    QStringList lines;
    const QVariantMap made = runEntry(
        [user](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            return SyncOperationKMOnline::createNewUserWithAccountNewUserDictionaryCompletionBlock(a, user, std::move(done));
        },
        &lines);
    EXPECT_FALSE(made.contains(SyncOperation::kSyncErrorKey)) << errorOf(made).toString().toStdString();
    ASSERT_EQ(cloud->createdUsers().size(), 1);
    // The password has to reach the service in plain form, unlike at sign-in where only its MD5 is
    // sent. That is why the log is searched for it below.
    EXPECT_EQ(cloud->createdUsers()[0].value(u"password").toString(), u"pw-n3w"_qs);
    EXPECT_EQ(cloud->requestsTo(u"/users"_qs)[0].method, QByteArray("PUT"));
    EXPECT_FALSE(lines.join(u'\n').contains(u"pw-n3w"_qs));

    const QVariantMap again = runEntry([user](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::createNewUserWithAccountNewUserDictionaryCompletionBlock(a, user, std::move(done));
    });
    // The same address a second time is refused by the service with 25. The number is kept and the
    // text the user sees is the localized one.
    EXPECT_TRUE(errorOf(again).is(SyncOperationKMOnline::kErrorDomain, 25));
    EXPECT_TRUE(errorOf(again).userInfo().value(u"error"_qs).toString().contains(
        KMLocalizedString(u"User Already Exists Error Message"_qs)));
}

// Two read-only requests about the account. In both, a reply without content is not an error: the
// key is simply left out of the results.
TEST_F(CloudSessionTest, StatisticsAndDorudoze)
{
    const QVariantMap stats = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::dataStatisticsWithAccountCompletionBlock(a, std::move(done));
    });
    EXPECT_EQ(stats.value(u"dataStatistics"_qs).toMap().value(u"tasks"_qs).toInt(), 3);
    // With the statistics emptied, the caller must be able to tell "nothing known" from an empty
    // map, so the key has to be absent.
    cloud->setDataStatistics({});
    const QVariantMap none = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::dataStatisticsWithAccountCompletionBlock(a, std::move(done));
    });
    EXPECT_FALSE(none.contains(u"dataStatistics"_qs));
    EXPECT_FALSE(none.contains(SyncOperation::kSyncErrorKey));

    // Fetches the value once, not interactively. The parameter decides whether the service hands
    // out its current value or makes a new one.
    auto dorudoze = [&](bool generateNew) {
        return runEntry([generateNew](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            return SyncOperationKMOnline::fetchDoruDozeWithAccountGenerateNewUserInteractiveCompletionBlock(
                a, generateNew, false, std::move(done));
        });
    };
    const QString first = dorudoze(false).value(u"dorudoze"_qs).toString();
    EXPECT_FALSE(first.isEmpty());
    // Without generateNew a repeated request returns the same value, so asking again does not make
    // an earlier one invalid.
    EXPECT_EQ(dorudoze(false).value(u"dorudoze"_qs).toString(), first);
    const QString renewed = dorudoze(true).value(u"dorudoze"_qs).toString();
    EXPECT_NE(renewed, first);
    QStringList generate;
    for (const HttpExchange &x : cloud->requestsTo(u"/users/doruDoze"_qs))
        generate << queryValue(x, "generateNew");
    // The flag is written as the words yes and no in the query, not as true/false or 1/0.
    EXPECT_EQ(generate, (QStringList{u"no"_qs, u"no"_qs, u"yes"_qs}));
    cloud->injectReply(u"/users/doruDoze"_qs, "{}");
    const QVariantMap empty = dorudoze(false);
    EXPECT_FALSE(empty.contains(u"dorudoze"_qs));
    EXPECT_FALSE(empty.contains(SyncOperation::kSyncErrorKey));

    // Without a password nothing is asked.
    dynamic_cast<KMSyncAccount *>(store()->objectWithID(account))->setPassword(QString());
    ASSERT_FALSE(store()->saveChanges());
    const int before = int(cloud->server().requests().size());
    EXPECT_FALSE(dorudoze(false).contains(SyncOperation::kSyncErrorKey));
    EXPECT_EQ(cloud->server().requests().size(), before);
}

// A reset counts as done only when the reply has a non-empty status under deleteData. Anything
// else is reported as a failure.
TEST_F(CloudSessionTest, ResetNeedsTheDeleteStatus)
{
    const QVariantMap ok = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::resetServerWithAccountCompletionBlock(a, std::move(done));
    });
    EXPECT_FALSE(ok.contains(SyncOperation::kSyncErrorKey)) << errorOf(ok).toString().toStdString();
    EXPECT_EQ(cloud->deletedData(), QStringList{userID});
    // The reset leaves its session open.
    EXPECT_TRUE(cloud->sessionsEnded().isEmpty());
    // The request names both the user and the session. "s1" is the first session the fake gives
    // out, so the reset opened one for itself.
    const QJsonDocument body = QJsonDocument::fromJson(cloud->requestsTo(u"/users/deleteData"_qs)[0].body);
    EXPECT_EQ(body.object(), (QJsonObject{{u"userID"_qs, userID}, {u"sessionID"_qs, u"s1"_qs}}));

    // Three ways to lack the status: an error reply, a deleteData without it, and one where it is
    // empty. All end in 702 with the same localized message, and the service's own id 0 and text
    // "x" are not passed on.
    for (const QByteArray &reply : {QByteArray(R"({"error": {"id": 0, "msg": "x"}})"), QByteArray(R"({"deleteData": {}})"),
                                    QByteArray(R"({"deleteData": {"status": ""}})")}) {
        cloud->injectReply(u"/users/deleteData"_qs, reply);
        const QVariantMap failed = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            return SyncOperationKMOnline::resetServerWithAccountCompletionBlock(a, std::move(done));
        });
        EXPECT_TRUE(errorOf(failed).is(SyncOperationKMOnline::kErrorDomain, 702)) << reply.constData();
        EXPECT_EQ(errorOf(failed).userInfo().value(u"error"_qs).toString(),
                  KMLocalizedString(u"Failed Resetting KMO Server Message"_qs));
    }
}

// ---- credentials ----

TEST_F(CloudSessionTest, NoCredentialReachesALogLineOrAResult)
{
    // The service repeats the password and its hash in an error text. Text from the service can
    // end up in the log, so filtering the operation's own messages would not be enough.
    cloud->injectError(u"/session/end"_qs, 0,
                       QStringLiteral("echo %1 %2").arg(kPassword, SyncOperationKMOnline::md5Hex(kPassword)));
    QStringList lines;
    const QVariantMap results = runType(SyncOperation::kFullTwoWay, &lines);
    const QString shownResults =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(results.value(u"userAuthResponse"_qs).toMap())).toJson()) +
        errorOf(results).toString();
    // The second echo comes at sign-in, in an interactive run, so the error result and the
    // messages kept for the user are searched as well.
    cloud->injectError(u"/users/auth"_qs, 44, QStringLiteral("bad phash %1").arg(SyncOperationKMOnline::md5Hex(kPassword)));
    QStringList more;
    const QVariantMap failed = runEntry(verify(true), &more);
    lines << more;
    const QString phash = SyncOperationKMOnline::md5Hex(kPassword);
    // The searches below would pass trivially on an empty log, so there must be lines, and the
    // next check makes sure that the sign-in request is among them.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(anyLineHas(lines, u"/users/auth?email="_qs));
    // The hash is as much a secret as the password, because it is all that sign-in needs besides
    // the address.
    for (const QString &secret : {kPassword, phash, kApiKey}) {
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(shownResults.contains(secret));
        EXPECT_FALSE(errorOf(failed).userInfo().value(u"error"_qs).toString().contains(secret));
        for (const QString &title : userMessages().values())
            EXPECT_FALSE(title.contains(secret));
    }
    // Removing the secrets must not cost the error its number.
    EXPECT_TRUE(errorOf(failed).is(SyncOperationKMOnline::kErrorDomain, 44));
    // The key went to the service as it is.
    EXPECT_EQ(queryValue(cloud->requestsTo(u"/session/start"_qs)[0], "apiKey"), kApiKey);
}

// Signs in through a second FakeCloud that speaks TLS, with a certificate from the test authority.
// The account is the one from SetUp, so the same user is added to the new fake.
TEST_F(CloudSessionTest, VerifyingAUserOverTls)
{
    const auto trust = LoopbackHttpServer::trustTestAuthority();
    FakeCloud tls(LoopbackHttpServer::Tls);
    tls.addUser(kEmail, kPassword);
    // SetUp has already pointed the operation class at the plain server. The new address is
    // written first and the base URL reset after it, so that it is read again from the defaults.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QString::fromUtf8(tls.base()), QStringLiteral("ASDirectIP"));
    SyncOperationKMOnline::resetServiceBaseURLForTesting();
    ASSERT_TRUE(SyncOperationKMOnline::serviceBaseURL().startsWith(u"https://127.0.0.1:"_qs));
    const QVariantMap results = runEntry(verify());
    EXPECT_FALSE(results.contains(SyncOperation::kSyncErrorKey)) << errorOf(results).toString().toStdString();
    // Counted on the TLS fake, which shows that the request went there and not to the fixture's
    // plain one.
    EXPECT_EQ(tls.requestsTo(u"/users/auth"_qs).size(), 1);
}

} // namespace

} // namespace cloud_session_test
