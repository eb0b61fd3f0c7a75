// The cloud operation's set-up and step lists, and its request layer against FakeCloud: the
// timer and its retries, session restarts, the error table, the sign-in dialog and files.
#include "CloudTestSupport.h"

#include "app/AlmanderState.h"
#include "platform/web/URLErrorMapping.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/ClockSteps.h"
#include "support/ScriptedPrompter.h"
#include "support/TestClock.h"

#include <QFile>
#include <QThread>
#include <QJsonDocument>
#include <QUrlQuery>
#include <future>
#include <gtest/gtest.h>

using namespace km::test;

namespace {

// Runs cloud sync operations against a fake server and judges them by three traces: the results or
// error a run ends with, the log lines it wrote, and the requests the server recorded. Errors,
// faults and replies are put on the server before runType or runEntry starts the operation, and
// lastOperation is examined afterwards for its counters and session. Where only accessors or file
// transfers matter, an operation is built through the factory and its methods are called without
// running its steps. Service address and timeouts are set through static test hooks, so they apply
// to the class and not to one operation.
struct ExposedCloudOperation : SyncOperationKMOnline {
    using SyncOperationKMOnline::defineSyncSteps;
};

// Parses what follows the first "?" of the raw request target and decodes it fully, so a tab sent
// as %09 compares equal to a real tab. An absent name gives an empty string, and for a repeated
// name the first value is returned.
QString queryValue(const HttpExchange &x, const char *name)
{
    const int q = x.target.indexOf('?');
    return QUrlQuery(QString::fromUtf8(x.target.mid(q + 1))).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Matches a fragment anywhere in a line, so callers can leave out the parts that vary. An empty
// log gives false, which means a check that a line is absent says something only beside one that
// finds a line from the same run.
bool anyLineHas(const QStringList &lines, const QString &text)
{
    for (const QString &l : lines)
        if (l.contains(text))
            return true;
    return false;
}

class CloudOperationTest : public CloudTest {};

// ---- set-up and step lists ----

TEST_F(CloudOperationTest, StepListsOfEveryType)
{
    // The step list is read through the exposing subclass, so the operation is built with the
    // template that takes the class as a parameter. The factory further down takes no class and
    // settles it from its arguments.
    auto op = SyncOperation::initWithAccountDelegateOperationType<ExposedCloudOperation>(accountOnMain(), {},
                                                                                         SyncOperation::kFullTwoWay);
    const SyncOperation::SyncSteps steps = op->defineSyncSteps();
    // Flattens a step list into one string so that order, timeouts and final flags are compared
    // together. A step with a 600 s timeout becomes "fetchBinaryFilesFromKMO@600", and a final
    // step gets "!" at its end. A type without steps gives an empty string.
    auto names = [&](const QString &type) {
        QStringList out;
        for (const auto &s : steps.value(type))
            out << s.name + (s.timeout != SyncOperation::kDefaultStepTimeout ? QStringLiteral("@%1").arg(s.timeout) : QString()) +
                       (s.isFinal ? QStringLiteral("!") : QString());
        return out.join(u' ');
    };
    // The order within each string is part of the expectation. The full sync sends deletions, then
    // fetches, then sends objects, while the upload-only list sends objects before deletions and
    // fetches nothing but preferences. fullSyncCompletion is not final although it stands between
    // two final steps, so it takes no "!".
    const std::pair<QString, QString> table[] = {
        {SyncOperation::kFullTwoWay,
         "resetPendingObjects authenticate startSession sendDeletedObjectsToKMO fetchObjectsFromKMO sendObjectsToKMO "
         "prefetchUnresolvedAttachments buildContactUIDRecordIDCache matchFetchedAttachmentsToExistingContacts "
         "fetchContactsFromKMO fetchBinaryFilesFromKMO@600 prefetchAttachmentsToSend sendContactsToKMO requestUploadURLs "
         "uploadBinaryFilesToKMO@600 sendAttachmentsToKMO fetchPreferencesFromKMO sendPreferencesToKMO "
         "updateLocalPreferences deleteBadObjects endSession! fullSyncCompletion alertUserIfAllDataNotSynced!"},
        {SyncOperation::kUploadOnly,
         "resetPendingObjects authenticate startSession sendObjectsToKMO sendDeletedObjectsToKMO prefetchAttachmentsToSend "
         "sendContactsToKMO requestUploadURLs uploadBinaryFilesToKMO sendAttachmentsToKMO fetchPreferencesFromKMO "
         "sendPreferencesToKMO updateLocalPreferences endSession! alertUserIfAllDataNotSynced!"},
        {SyncOperationKMOnline::kVerifyUserAccount, "authenticate"},
        {SyncOperationKMOnline::kCreateNewUser, "createNewUser"},
        {SyncOperationKMOnline::kDataStatistics, "fetchDataStatisticsFromKMO"},
        {SyncOperationKMOnline::kFetchDorudoze, "fetchDorudozeFromKMO"},
        {SyncOperationKMOnline::kResetServer, "authenticate startSession resetKMOServer"},
    };
    // Without the count, an operation type that was added to the steps but not to the table would
    // go unnoticed, since the loop visits the table's rows and not the map's keys.
    EXPECT_EQ(steps.size(), 7);
    for (const auto &[type, expected] : table)
        EXPECT_EQ(names(type), expected) << type.toStdString();

    // The engine turns a requested upload-only sync of a cloud account into the full sync.
    auto viaEngine = SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {},
                                                                                       SyncOperation::kUploadOnly);
    ASSERT_TRUE(viaEngine);
    EXPECT_EQ(viaEngine->syncOperationType(), SyncOperation::kFullTwoWay);
    EXPECT_TRUE(std::dynamic_pointer_cast<SyncOperationKMOnline>(viaEngine));
    // Takes the last eight entries and compares them in order. Entries ahead of them are left
    // open, so codes may be put at the front of the list without touching this test, but not
    // appended.
    const QList<qint64> cleared = viaEngine->syncErrorsToClearOnSuccessfulSync();
    EXPECT_EQ(cleared.mid(cleared.size() - 8), (QList<qint64>{-999, 700, 19, 22, 31, 32, 33, -1003}));
}

TEST_F(CloudOperationTest, SetUpStateCountersAndBadObjects)
{
    struct Case {
        bool wifiOnly;
        bool expected;
    } cases[] = {{true, false}, {false, true}};
    // The sync controller reports no Wi-Fi until a sync request sets it.
    for (const Case &c : cases) {
        // The setting is written before the run because the log line checked below is tagged with
        // the operation's initialiser, and each pass gets a new operation. With no Wi-Fi reported,
        // true must turn attachments off and false must leave them on.
        store()->objectWithID(account)->setValue(u"syncAttachmentsViaWifiOnly", c.wifiOnly);
        QStringList lines;
        std::shared_ptr<SyncOperationKMOnline> op;
        // The statistics type has a single step and needs no session, which makes it a cheap way
        // to get an initialised operation together with its log.
        runType(SyncOperationKMOnline::kDataStatistics, &lines, &op);
        ASSERT_TRUE(op);
        EXPECT_EQ(op->shouldSyncAttachments(), c.expected);
        EXPECT_TRUE(anyLineHas(lines, QStringLiteral("[SyncOperationKMOnline initWithAccount:]  Syncing Attachments: %1")
                                          .arg(c.expected ? u"YES"_qs : u"NO"_qs)));
        // Never nil, even for an account without states.
        EXPECT_TRUE(op->syncAccountDictionary().contains(SyncOperationKMOnline::kServerDateStatesKey));
        EXPECT_TRUE(op->serverDateStates().isEmpty());
    }

    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    // Amounts are added to whatever the key already holds, and a new key starts from zero. There
    // is no floor: 2 followed by -5 leaves -3.
    op->updateSyncObjectCountForKeyByAmount(u"Fetched contacts"_qs, 3);
    op->updateSyncObjectCountForKeyByAmount(u"Sent binary files"_qs, 2);
    op->updateSyncObjectCountForKeyByAmount(u"Sent binary files"_qs, -5);
    EXPECT_EQ(op->syncObjectCountDict(), (QMap<QString, qint64>{{u"Fetched contacts"_qs, 3}, {u"Sent binary files"_qs, -3}}));
    // A null and an empty UID are both dropped, and they do not leave an empty "tasks" entry
    // behind, so the map itself stays empty.
    op->addBadObjectUidForObjectType(QString(), u"tasks"_qs);
    op->addBadObjectUidForObjectType(u""_qs, u"tasks"_qs);
    EXPECT_TRUE(op->badObjects().isEmpty());
    // Repeats are kept: reporting "A" twice lists it twice, so the length of a list counts reports
    // and not distinct objects.
    op->addBadObjectUidForObjectType(u"A"_qs, u"tasks"_qs);
    op->addBadObjectUidForObjectType(u"A"_qs, u"tasks"_qs);
    EXPECT_EQ(op->badObjects(), (QMap<QString, QStringList>{{u"tasks"_qs, {u"A"_qs, u"A"_qs}}}));
    // km::Date counts from the start of 2001 in UTC and not from 1970, so zero gives
    // 2001-01-01T00:00:00Z. The parameter comes without a leading "?" or "&", which the caller has
    // to supply.
    EXPECT_EQ(op->modAfterURLParmWithDate(km::Date(0)), QStringLiteral("modAfter=2001-01-01T00:00:00Z"));
    EXPECT_EQ(op->alertPresentationStyle(), 1);
}

TEST_F(CloudOperationTest, TheServiceAddressComesFromASDirectIPOnlyWhenItIsSafe)
{
    // The build's address.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(u""_qs, QStringLiteral("ASDirectIP"));
    // The address is kept after its first read, so each change to the setting needs this reset
    // before the next read. Otherwise a case would be judged by the address left from the one
    // before.
    SyncOperationKMOnline::resetServiceBaseURLForTesting();
    // Asked of the operation class and not written out here, so the table holds for whatever
    // address the build carries. Only its https scheme is fixed.
    const QString fallback = SyncOperationKMOnline::serviceBaseURL();
    EXPECT_TRUE(fallback.startsWith(u"https://"_qs)) << fallback.toStdString();
    // A refused value yields the fallback and not an empty address, so requests still have
    // somewhere to go. An accepted one loses its trailing slash, because request paths begin with
    // one: a base ending in "/" joined to "/users/auth" would have two in a row.
    const std::pair<QString, QString> cases[] = {
        {QString(), fallback},
        {u"   "_qs, fallback},
        {u"https://cloud.example.org/"_qs, u"https://cloud.example.org"_qs},
        {u"http://cloud.example.org"_qs, fallback},       // plain http beyond loopback
        {u"ftp://cloud.example.org"_qs, fallback},
        {u"https://user:pw@cloud.example.org"_qs, fallback},
        {QString::fromUtf8(cloud->base()), QString::fromUtf8(cloud->base())}, // loopback http in test builds
    };
    for (const auto &[direct, expected] : cases) {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(direct, QStringLiteral("ASDirectIP"));
        SyncOperationKMOnline::resetServiceBaseURLForTesting();
        // Each case is read twice, before and after the setting changes. The second read must
        // still give the first answer, which shows that the value was kept and not looked up
        // again.
        EXPECT_EQ(SyncOperationKMOnline::serviceBaseURL(), expected) << direct.toStdString();
        // Read once per process: a later change waits for the next start.
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(u"https://other.example.org"_qs, QStringLiteral("ASDirectIP"));
        EXPECT_EQ(SyncOperationKMOnline::serviceBaseURL(), expected);
    }
}

// ---- the request timer ----

TEST_F(CloudOperationTest, ATimerExpiringThreeTimesRetriesTwiceThenFails)
{
    // Request timers follow this clock, so minutes of waiting pass in a short real time and the
    // expiries come in a known order.
    TestClock clock(800000000);
    SyncOperationKMOnline::Timeouts t;
    t.jsonRequest = 60; // three attempts fit in the step's 240 s
    // Three attempts of 60 s make 180 s, which leaves room below the 240 s step limit, so it is
    // the request timer that ends the run. With 80 s or more per attempt the step limit would be
    // reached no later than the third expiry.
    SyncOperationKMOnline::setTimeoutsForTesting(t);
    // The server takes the request and does not answer, so an attempt can end only through its
    // timer.
    cloud->server().setFault("GET", "/users/auth", FakeHttpServer::Fault::hang());
    // Called repeatedly while the run is waited for. It can run before the entry point has
    // produced an operation, hence the null check: the clock moves only once there is a sync queue
    // to give to the stepping helper.
    whileWaiting = [&] {
        // Slowly enough that every attempt reaches the server before its timer expires.
        QThread::msleep(20);
        if (lastOperation)
            advanceClockInSteps(clock, 5, 5, {&lastOperation->syncQueue()});
    };
    QStringList lines;
    runEntry(
        [](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            return SyncOperationKMOnline::verifyUserWithAccountUserInteractiveCompletionBlock(a, true, std::move(done));
        },
        &lines);
    ASSERT_TRUE(lastOperation);
    // The last expiry surfaces as URL-domain code -999, and errorMessageFromFailedRequestError
    // turns that same error into the request timeout text, as the last check shows. The code and
    // the mapping have to change together.
    EXPECT_TRUE(lastOperation->syncError().is(km::kURLErrorDomain, -999)) << lastOperation->syncError().toString().toStdString();
    EXPECT_TRUE(anyLineHas(lines, u"[SyncOperationKMOnline sendRequest:]  Timeout #1, retrying..."_qs));
    EXPECT_TRUE(anyLineHas(lines, u"[SyncOperationKMOnline sendRequest:]  Timeout #2, retrying..."_qs));
    // The third expiry writes the abort line in place of another retry line, so two numbered
    // timeouts belong to three requests on the server: the first and its two retries.
    EXPECT_FALSE(anyLineHas(lines, u"Timeout #3"_qs));
    EXPECT_TRUE(anyLineHas(lines, u"[SyncOperationKMOnline sendRequest:]  The request has timed out, aborting."_qs));
    // The counter is back at zero after the abort, so the retries used here are not charged to a
    // later request of the same operation.
    EXPECT_EQ(lastOperation->requestRetryCounter(), 0);
    EXPECT_EQ(cloud->requestsTo(u"/users/auth"_qs).size(), 3);
    EXPECT_EQ(SyncOperationKMOnline::errorMessageFromFailedRequestError(lastOperation->syncError()),
              KMLocalizedString(u"Request Timeout Error Message"_qs));
}

// ---- session restarts ----

TEST_F(CloudOperationTest, ASessionTimedOutOnDeleteDataRestartsTheSessionAndSendsTheSameRequest)
{
    AlmanderState *state = AlmanderState::defaultState();
    const QString savedName = state->deviceName();
    // The name holds a space and a tab so that the two session starts can be told apart: the first
    // sends it as it stands, the restart sends it with the whitespace removed, as "AnnDesktop".
    state->setDeviceName(u"Ann Desk\ttop"_qs);
    // Without a count the error is given once, so the first deleteData gets 33 and the repeated
    // one goes through.
    cloud->injectError(u"/users/deleteData"_qs, 33, u"Session timed out"_qs);
    const QVariantMap results = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::resetServerWithAccountCompletionBlock(a, std::move(done));
    });
    // The device name is shared by the process. It is put back before the checks because a failing
    // ASSERT leaves the test at once and would carry the changed name into later tests.
    state->setDeviceName(savedName);
    EXPECT_FALSE(results.contains(SyncOperation::kSyncErrorKey)) << errorOf(results).toString().toStdString();
    const auto starts = cloud->requestsTo(u"/session/start"_qs);
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(queryValue(starts[0], "deviceID"), u"Ann Desk\ttop"_qs);
    EXPECT_EQ(queryValue(starts[1], "deviceID"), u"AnnDesktop"_qs);
    EXPECT_EQ(queryValue(starts[1], "userID"), userID);
    EXPECT_EQ(queryValue(starts[1], "apiKey"), kApiKey);
    const auto deletes = cloud->requestsTo(u"/users/deleteData"_qs);
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_EQ(deletes[0].body, deletes[1].body) << "the repeated request is sent unchanged";
    EXPECT_EQ(cloud->deletedData(), QStringList{userID});
    // The operation must hold the reply of the second start, and the fetch parameters must be
    // built from it. If "s1" were still kept here, every later fetch would name the session that
    // had timed out.
    EXPECT_EQ(lastOperation->sessionStartResponse().value(u"sessionID").toString(), u"s2"_qs);
    EXPECT_EQ(lastOperation->standardFetchURLParms(), u"?sessionID=s2&bucketSize=100"_qs);
}

TEST_F(CloudOperationTest, ASessionTimedOutForeverIsRestartedThreeTimes)
{
    // The last argument, -1, makes the error permanent, where the previous test's call without it
    // gave the error once.
    cloud->injectError(u"/users/deleteData"_qs, 33, u"Session timed out"_qs, -1);
    const QVariantMap results = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::resetServerWithAccountCompletionBlock(a, std::move(done));
    });
    // The first start is not a restart, hence the extra one. Each restart is followed by another
    // try of the request, so with a limit of 3 there are four starts and four deletes.
    EXPECT_EQ(cloud->requestsTo(u"/session/start"_qs).size(), 1 + SyncOperationKMOnline::kMaximumSessionRestarts);
    EXPECT_EQ(cloud->requestsTo(u"/users/deleteData"_qs).size(), 1 + SyncOperationKMOnline::kMaximumSessionRestarts);
    // The failure is reported in two places: a message for the user about the session, and the
    // error in the results, which belongs to the reset.
    EXPECT_TRUE(userMessages().values().contains(KMLocalizedString(u"Failed Starting Sync Session"_qs)));
    // The reset sees the last 33 and reports its own failure.
    EXPECT_TRUE(errorOf(results).is(SyncOperationKMOnline::kErrorDomain, 702)) << errorOf(results).toString().toStdString();
    // Unlike the request retry counter, which returns to zero when a request is given up, this one
    // stays at its limit.
    EXPECT_EQ(lastOperation->sessionRestartCounter(), SyncOperationKMOnline::kMaximumSessionRestarts);
}

TEST_F(CloudOperationTest, ASessionTimedOutWhileEndingIsNotRestarted)
{
    // The same code that restarts a session on other requests. Here a restart would open a new
    // session only to close it, so the run must ignore the error and still count as successful,
    // with one start and one end.
    cloud->injectError(u"/session/end"_qs, 33, u"Session timed out"_qs);
    QStringList lines;
    const QVariantMap results = runType(SyncOperation::kFullTwoWay, &lines);
    EXPECT_FALSE(results.contains(SyncOperation::kSyncErrorKey)) << errorOf(results).toString().toStdString();
    EXPECT_EQ(cloud->requestsTo(u"/session/start"_qs).size(), 1);
    EXPECT_EQ(cloud->requestsTo(u"/session/end"_qs).size(), 1);
    EXPECT_TRUE(anyLineHas(lines, u"Ignoring invalid or timed out session. because we're ending the session"_qs))
        << lines.join(u'\n').toStdString();
}

// ---- the error table ----

TEST_F(CloudOperationTest, ErrorRepliesBecomeAlertsByTheirId)
{
    // An error reply needs an "error" object with something in it. An id is enough without any
    // message, while an empty object or a top-level array does not count.
    EXPECT_FALSE(SyncOperationKMOnline::isErrorReply(QJsonObject{{u"error"_qs, QJsonObject{}}}));
    EXPECT_FALSE(SyncOperationKMOnline::isErrorReply(QJsonArray{}));
    EXPECT_TRUE(SyncOperationKMOnline::isErrorReply(QJsonObject{{u"error"_qs, QJsonObject{{u"id"_qs, 1}}}}));

    // A textHas of nullptr leaves the text unchecked. An id of 0 becomes 701, "25" is accepted as
    // text, and 44 keeps its number along with the service's message. Id 22 becomes 701 when its
    // message is about undecodable JSON. The last three rows carry no error but no usable user
    // either, which gives 700: no id, an array around the user, and an id with "&" and "=" in it,
    // which would add a parameter if put into a query.
    struct Case {
        const char *reply;
        qint64 code;
        const char *textHas;
    } cases[] = {
        {R"({"error": {"id": 0, "msg": "boom"}})", 701, "boom"},
        {R"({"error": {"id": "25", "msg": "x"}})", 25, nullptr},
        {R"({"error": {"id": 31, "msg": "x"}})", 31, nullptr},
        {R"({"error": {"id": 44, "msg": "odd"}})", 44, "odd"},
        {R"({"error": {"id": 22, "msg": "No JSON object could be decoded"}})", 701, "No JSON object"},
        {R"({"user": {}})", 700, nullptr},
        {R"([{"user": {"id": "u1"}}])", 700, nullptr},
        {R"({"user": {"id": "u1&admin=1"}})", 700, nullptr},
    };
    for (const Case &c : cases) {
        cloud->injectReply(u"/users/auth"_qs, QByteArray(c.reply));
        const QVariantMap results = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            return SyncOperationKMOnline::verifyUserWithAccountUserInteractiveCompletionBlock(a, false, std::move(done));
        });
        const km::Error e = errorOf(results);
        EXPECT_TRUE(e.is(SyncOperationKMOnline::kErrorDomain, c.code)) << c.reply << " -> " << e.toString().toStdString();
        if (c.textHas) {
            EXPECT_TRUE(e.userInfo().value(u"error"_qs).toString().contains(QLatin1String(c.textHas))) << c.reply;
        }
        // A failed sign-in leaves the key out altogether, so its presence in the results can be
        // taken as success.
        EXPECT_FALSE(results.contains(u"userAuthResponse"_qs)) << c.reply;
    }
    // An empty error object is no error: the reply's user is taken.
    cloud->injectReply(u"/users/auth"_qs, R"({"error": {}, "user": {"id": "u9"}})");
    const QVariantMap ok = runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::verifyUserWithAccountUserInteractiveCompletionBlock(a, false, std::move(done));
    });
    EXPECT_FALSE(ok.contains(SyncOperation::kSyncErrorKey));
    EXPECT_EQ(ok.value(u"userAuthResponse"_qs).toMap().value(u"id"_qs), QVariant(u"u9"_qs));
}

TEST_F(CloudOperationTest, AFailedSignInDuringASyncAsksToFixItOnce)
{
    auto prompter = ScriptedPrompter::install();
    // The answer is scripted before the run, so the dialog gets its reply whenever it comes up.
    prompter->answer(1);
    dynamic_cast<KMSyncAccount *>(store()->objectWithID(account))->setPassword(u"wrong"_qs);
    ASSERT_FALSE(store()->saveChanges());
    QStringList lines;
    const QVariantMap results = runType(SyncOperation::kFullTwoWay, &lines);
    // The question arrives by way of the main queue and can come after the run has returned its
    // results. The wait therefore runs pending hops itself, for up to 10 s, until a question is
    // recorded.
    EXPECT_TRUE(km::MainThreadWait::until(
        [&] {
            km::MainQueue::runPendingHops();
            return !prompter->questions.isEmpty();
        },
        10));
    EXPECT_TRUE(errorOf(results).is(SyncOperationKMOnline::kErrorDomain, 22));
    // Fatal, because the next lines index the first question and would read past the end of an
    // empty list.
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, KMLocalizedString(u"Failed User Authorization"_qs));
    EXPECT_EQ(prompter->questions[0].buttons,
              (QStringList{KMLocalizedString(u"Fix it now"_qs), KMLocalizedString(u"Fix it later"_qs)}));
    // The later steps are skipped; the final ones run, and without a session nothing is ended.
    EXPECT_TRUE(cloud->requestsTo(u"/session/start"_qs).isEmpty());
    EXPECT_TRUE(cloud->requestsTo(u"/session/end"_qs).isEmpty());
    EXPECT_TRUE(anyLineHas(lines, u"[SyncOperationKMOnline endSession]  Not currently in a sync session, skipping"_qs));

    // The same failure outside an actual sync, and the undecodable reply, ask nothing.
    runEntry([](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
        return SyncOperationKMOnline::verifyUserWithAccountUserInteractiveCompletionBlock(a, true, std::move(done));
    });
    // Same id as the wrong password but another message. The text decides: the run ends with 701
    // instead of 22, and no question follows.
    cloud->injectError(u"/users/auth"_qs, 22, u"No JSON object could be decoded"_qs);
    const QVariantMap undecodable = runType(SyncOperation::kFullTwoWay);
    EXPECT_TRUE(errorOf(undecodable).is(SyncOperationKMOnline::kErrorDomain, 701));
    // Whatever the two runs posted to the main queue is delivered before counting. Otherwise a
    // second question still waiting there would be missed.
    drainMainQueue();
    EXPECT_EQ(prompter->questions.size(), 1);
    ScriptedPrompter::uninstall();
}

// The service reads its query as a form ("+" is a blank there): a "+" of the address goes as %2B.
TEST_F(CloudOperationTest, RequestLinesEncodePlusAndSpaces)
{
    const QString email = u"a b+c@example.org"_qs;
    // The fake server knows the user by the plain address, so the sign-in succeeds only if the
    // encoded query decodes back to exactly that text.
    cloud->addUser(email, kPassword);
    dynamic_cast<KMSyncAccount *>(store()->objectWithID(account))->setUsername(email);
    ASSERT_FALSE(store()->saveChanges());
    QStringList lines;
    const QVariantMap results = runEntry(
        [](KMSyncAccount *a, SyncOperation::CompletionBlock done) {
            return SyncOperationKMOnline::verifyUserWithAccountUserInteractiveCompletionBlock(a, false, std::move(done));
        },
        &lines);
    EXPECT_FALSE(results.contains(SyncOperation::kSyncErrorKey)) << errorOf(results).toString().toStdString();
    const auto auth = cloud->requestsTo(u"/users/auth"_qs);
    ASSERT_EQ(auth.size(), 1);
    // The space becomes %20 and the plus %2B, while "@" stays as it is. The comparison stops at
    // "phash=", which leaves the hash value open.
    EXPECT_TRUE(auth[0].target.startsWith("/users/auth?email=a%20b%2Bc@example.org&phash=")) << auth[0].target.constData();
    EXPECT_TRUE(anyLineHas(lines, u"GET: "_qs + QString::fromUtf8(cloud->base()) + u"/users/auth?email=a%20b%2Bc@example.org&phash="_qs));
}

// ---- files ----

TEST_F(CloudOperationTest, UploadsTakeTheirTypeFromTheExactExtension)
{
    // The extension is matched with its case, so "a.JPG" gets the general binary type that a name
    // without an extension gets. An mp4 is declared as audio.
    const std::pair<const char *, const char *> types[] = {
        {"a.jpg", "image/jpeg"}, {"a.JPG", "application/octet-stream"}, {"a.png", "image/png"},
        {"a.gif", "image/gif"},  {"a.wav", "audio/vnd.wave"},            {"a.mp4", "audio/mp4"},
        {"a.aiff", "audio/aiff"}, {"a.caf", "audio/x-caf"},              {"a", "application/octet-stream"},
    };
    for (const auto &[path, type] : types)
        EXPECT_EQ(SyncOperationKMOnline::uploadContentTypeForPath(QString::fromLatin1(path)), QLatin1String(type)) << path;

    cloud->server().route("POST", "/one-shot/1", [](const HttpExchange &) {
        return FakeHttpServer::json(R"({"blobKey": "b1"})");
    });
    // The upper-case extension carries the rule from the table into a real request: the posted
    // part must be declared as application/octet-stream although the name looks like a picture.
    const QString file = containerPath(u"Photo.JPG"_qs);
    {
        // The block closes the file, and so flushes it, before the upload reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg bytes");
    }
    auto op = std::dynamic_pointer_cast<SyncOperationKMOnline>(
        SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(), {}, SyncOperation::kFullTwoWay));
    ASSERT_TRUE(op);
    // Starts the upload on the operation's sync queue and blocks the test thread until the
    // completion fills the promise. Capturing locals by reference works because get() keeps this
    // frame alive until then. The completion has to come exactly once, and it must not need this
    // thread: a second call would throw, and a missing one would block for good.
    auto upload = [&](const QString &url) {
        std::promise<std::pair<QJsonValue, km::Error>> done;
        op->syncQueue().async([&] {
            op->uploadFileToURLStringCompletionBlock(file, url,
                                                    [&](const km::web::HttpResponse &, const QJsonValue &reply, const km::Error &e) {
                                                        done.set_value({reply, e});
                                                    });
        });
        return done.get_future().get();
    };
    const auto [reply, error] = upload(QString::fromUtf8(cloud->base()) + u"/one-shot/1"_qs);
    EXPECT_FALSE(error) << error.toString().toStdString();
    EXPECT_EQ(reply.toObject().value(u"blobKey").toString(), u"b1"_qs);
    const auto posted = cloud->requestsTo(u"/one-shot/1"_qs);
    ASSERT_EQ(posted.size(), 1);
    const auto parts = FakeHttpServer::parseFormData(posted[0]);
    ASSERT_TRUE(parts && parts->size() == 1);
    EXPECT_EQ(parts->at(0).name, QByteArray("file"));
    // The form carries the bare file name and not the container path it was read from.
    EXPECT_EQ(parts->at(0).fileName, QByteArray("Photo.JPG"));
    EXPECT_EQ(parts->at(0).contentType, QByteArray("application/octet-stream"));
    EXPECT_EQ(parts->at(0).data, QByteArray("jpeg bytes"));

    // An upload address on another host is refused before anything is sent.
    const auto [_, refused] = upload(u"https://files.elsewhere.invalid/upload/1"_qs);
    EXPECT_TRUE(refused);
    EXPECT_EQ(refused.localizedDescription(), KMLocalizedString(u"Failed Sending Data"_qs));
    EXPECT_EQ(cloud->requestsTo(u"/one-shot/1"_qs).size(), 1);

    // A download without a blob key answers three nothings at once.
    bool called = false;
    // Called directly on the test thread, with no wait before the flag is read, so the completion
    // must run before the call returns. As no error is passed, a caller has to look at the path to
    // see that nothing was downloaded.
    op->downloadFileToFilePathCompletionBlock(QString(), file,
                                              [&](const km::web::HttpResponse &r, const QString &path, const km::Error &e) {
                                                  called = r.statusCode == 0 && path.isNull() && !e;
                                              });
    EXPECT_TRUE(called);
    // Counts every request the server saw in this test. The one accepted upload accounts for it,
    // so neither the refused upload nor the keyless download reached it.
    EXPECT_EQ(cloud->server().requests().size(), 1);
}

} // namespace
