// The Google Tasks operation through the real engine and store: its step lists, the engine's
// factory for the account entity, the sign-in step without a keyring item, the last full sync
// date, and its own table of failed-request texts.
#include "GoogleTasksSyncSupport.h"

#include "platform/web/URLErrorMapping.h"
#include "model/KMSyncAccountGoogleTask.h"
#include "platform/base/KMLocalizedString.h"
#include "support/UnreachableService.h"
#include "sync/google/GoogleErrors.h"
#include "sync/google/SyncOperationGoogleTasks.h"
#include "sync/oauth/OAuth2Config.h"
#include "sync/oauth/OAuth2Auth.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ObjectID;

namespace km::test::gcal
{
namespace google_tasks_sync_test
{

// Expected texts are looked up by key when the test runs, so the table of failed-request texts
// holds whatever wording the keys resolve to.
QString L(const char *key)
{
    return KMLocalizedString(QString::fromLatin1(key));
}

// The using-declaration lifts defineSyncSteps into a public section, so a test can read the step
// lists without running a sync.
class InspectedTasksOperation : public SyncOperationGoogleTasks
{
public:
    using SyncOperationGoogleTasks::defineSyncSteps;
};

TEST_F(GoogleTasksSyncTest, StepListsAndTheEnginesFactory)
{
    // The factory gets the account, an empty delegate and a type, but no class; the cast checks
    // that the class was found from the account.
    auto made = SyncOperation::createSyncOperationWithAccountDelegateOperationType(tasksAccount(), {},
                                                                                 SyncOperation::kFullTwoWay);
    EXPECT_TRUE(std::dynamic_pointer_cast<SyncOperationGoogleTasks>(made)) << "the account entity's class";

    // The class is named here as a template argument, because the factory above knows nothing of
    // the test's own subclass.
    auto op = SyncOperation::initWithAccountDelegateOperationType<InspectedTasksOperation>(
        tasksAccount(), {}, SyncOperation::kFullTwoWay);
    const SyncOperation::SyncSteps steps = op->defineSyncSteps();
    // These five steps end the upload and nearly end the two-way sync, so both expected lists
    // append the same constant.
    const QStringList sends{u"sortNewTasksToSendToGoogle"_s, u"sendNewTasksToGoogle"_s, u"sendUpdatedTasksToGoogle"_s,
                            u"sendUpdatedTaskPositioningToGoogle"_s, u"sendDeletedTasksToGoogle"_s};
    const QMap<QString, QStringList> expected{
        {SyncOperation::kFullTwoWay,
         QStringList{u"resetPendingObjects"_s, u"authenticate"_s, u"sendNewTasklistsToGoogle"_s,
                     u"fetchTasklistsFromGoogle"_s, u"sendUpdatedTasklistsToGoogle"_s,
                     u"sendDeletedTasklistsToGoogle"_s, u"fetchTasksFromGoogle"_s, u"resequenceTasksLocally"_s} +
             sends + QStringList{u"fullSyncCompletion"_s}},
        {SyncOperation::kUploadOnly,
         QStringList{u"resetPendingObjects"_s, u"authenticate"_s, u"sendNewTasklistsToGoogle"_s,
                     u"sendUpdatedTasklistsToGoogle"_s, u"sendDeletedTasklistsToGoogle"_s} +
             sends},
        {SyncOperationGoogleTasks::kFetchTasklists, {u"authenticate"_s, u"fetchTasklistsFromGoogle"_s}},
        {SyncOperationGoogleTasks::kResetServer,
         {u"authenticate"_s, u"fetchAllTasklistIDsFromGoogle"_s, u"sendDeleteAllTasklistsToGoogle"_s}},
    };
    // The loop below walks the expected types and would pass over an extra one; comparing the key
    // lists catches a type that has steps but no row here.
    EXPECT_EQ(steps.keys(), expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QStringList names;
        for (const SyncOperation::SyncStep &s : steps.value(it.key())) {
            names << s.name;
            // Every step of every type has the same 240 limit, and none is marked final, not even
            // fullSyncCompletion.
            EXPECT_EQ(s.timeout, 240) << s.name.toStdString();
            EXPECT_FALSE(s.isFinal) << s.name.toStdString();
        }
        EXPECT_EQ(names, it.value()) << it.key().toStdString();
    }
    // Two-way is 8 steps up to resequenceTasksLocally, 5 sends and the completion, so 14; upload
    // only is 5 and the same 5 sends, so 10.
    EXPECT_EQ(steps.value(SyncOperation::kFullTwoWay).size(), 14);
    EXPECT_EQ(steps.value(SyncOperation::kUploadOnly).size(), 10);
}

TEST_F(GoogleTasksSyncTest, WithoutASignInTheRunStopsAfterAuthenticate)
{
    // signIn() is left out on purpose: authenticate finds no authorisation and ends the run with
    // 801 before a request is made. The step before it, resetPendingObjects, needs no sign-in and
    // still runs.
    const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
    EXPECT_EQ(r.error.domain(), SyncOperationGoogleTasks::kErrorDomain) << r.summary();
    EXPECT_EQ(r.error.code(), 801);
    EXPECT_EQ(r.steps, (QStringList{u"resetPendingObjects"_s, u"authenticate"_s})) << r.summary();
    EXPECT_TRUE(tasksFake.requestLines().isEmpty());
    // The log line must appear exactly once, so a second pass of authenticate would fail here too.
    EXPECT_EQ(r.linesContaining(u"[SyncOperationGoogleTasks authenticate]  Auth: (null)"_s), 1);
}

TEST_F(GoogleTasksSyncTest, OnlyATwoWaySyncSetsTheLastFullSyncDate)
{
    signIn();
    // A lambda and not a stored value, because the date has to be read from the account again
    // after each run.
    const auto last = [&] { return tasksAccount()->value(u"lastFullSyncDate"_s); };
    const QVariant before = last();
    ASSERT_EQ(runTasks(SyncOperation::kUploadOnly).error, km::Error());
    EXPECT_EQ(last(), before);
    // Moving the clock between the runs makes the expected date kNow + 60, which cannot be
    // confused with one written at the starting time.
    clock.advance(60);
    const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
    ASSERT_EQ(r.error, km::Error()) << r.summary();
    EXPECT_DOUBLE_EQ(last().value<km::Date>().seconds(), kNow + 60);
}

// A service that cannot be reached: each sync (each interval, each start) fails, the user is told
// once, and the first sync that reaches the service again removes the message.
TEST_F(GoogleTasksSyncTest, AnUnreachableServiceIsToldOnceUntilASyncReachesIt)
{
    // Without a sign-in the runs would stop at authenticate with 801 and the unreachable address
    // would not be tried.
    signIn();
    const QString closed = km::test::closedLoopbackAddress();
    ASSERT_FALSE(closed.isEmpty());
    km::google::GoogleApiService::setAPIRootHook([closed] { return closed.toUtf8(); });
    // Each of the three runs has to fail by itself with the connection error; the single message
    // checked afterwards is what remains of all three.
    for (int sync = 0; sync < 3; ++sync) {
        const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
        EXPECT_EQ(r.error.code(), km::URLErrorCannotConnectToHost) << r.summary();
    }
    const QStringList shown = km::test::syncErrorMessages(QStringLiteral("Google Tasks"));
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    // A message reads "code \| title \| text". The code -1004 is the cannot-connect error that the
    // runs returned, and the title names the tasklist fetch, the step that failed.
    EXPECT_TRUE(shown[0].startsWith(u"-1004 | "_s + KMLocalizedString(u"Failed Retrieving Tasklists"_s) + u" | "_s))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(u"Could not connect to the server."_s)) << shown[0].toStdString();

    // The closed address has to be replaced before this run, since the message goes away after a
    // sync that succeeds, not with time.
    useTasks();
    const SyncRun reached = runTasks(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(reached.error) << reached.summary();
    EXPECT_TRUE(km::test::syncErrorMessages(QStringLiteral("Google Tasks")).isEmpty());
}

TEST_F(GoogleTasksSyncTest, FailedRequestTextsAreTheTasksTable)
{
    const QString rpc = km::google::kGoogleJSONRPCErrorDomain;
    // One row is a failed request and the text expected for it. The first six rows find a
    // localised text; the last three match nothing and fall back to the error's user info, printed
    // as "{error = ...}".
    struct Text {
        QString domain;
        int code;
        QString error;
        QString shown;
    } texts[] = {
        {u"NSURLErrorDomain"_s, -1003, {}, L("Google Server Not Found Error")},
        {rpc, 403, u"Rate Limit Exceeded"_s, L("Google Quota Exceeded Error")},
        {u"KMHTTPStatusErrorDomain"_s, 410, {}, L("Google 410 Error")},
        {km::oauth::kOAuth2TokenErrorDomain, 400, u"invalid_grant"_s, L("OAuth2 Authorization Failed Error")},
        {rpc, 500, u"Could not generate feed"_s, L("SyncErrorServerDownTryAgainlater")},
        {rpc, 500, u"A Redirection issue"_s, L("SyncErrorServerErroringOutSetupDefault")},
        // Rows of the calendar's table only.
        {u"AnyDomain"_s, -1009, u"offline"_s, u"{error = offline}"_s},
        {rpc, -32099, u"backend"_s, u"{error = backend}"_s},
        {rpc, 405, u"see googlecalendar/unavailable.html"_s, u"{error = see googlecalendar/unavailable.html}"_s},
    };
    for (const Text &t : texts) {
        // Each row gets a new operation, because reauthorizeAndTryAgain() is read from the
        // operation after the message was asked for, and a value set by the token row could
        // otherwise show up in later rows.
        auto op = std::dynamic_pointer_cast<SyncOperationGoogleTasks>(
            SyncOperation::createSyncOperationWithAccountDelegateOperationType(tasksAccount(), {},
                                                                             SyncOperation::kFullTwoWay));
        ASSERT_TRUE(op);
        // A row without an error text gets an empty user info, not an "error" key with an empty
        // value, so it can be matched by domain and code alone.
        const km::Error error(t.domain, t.code, t.error.isEmpty() ? QVariantMap{} : QVariantMap{{u"error"_s, t.error}});
        EXPECT_EQ(op->errorMessageFromFailedQueryError(error), t.shown) << t.code;
        // Only the row in the OAuth token domain asks for a new sign-in; the 403 row, though also
        // a refusal, must not.
        EXPECT_EQ(op->reauthorizeAndTryAgain(), t.domain == km::oauth::kOAuth2TokenErrorDomain) << t.code;
    }
}

} // namespace google_tasks_sync_test
} // namespace km::test::gcal
