// The sync operation's step machine, watchdog, cancel and end, and its error reporter, with
// scripted operations that the factory makes for a test account.
#include "SyncOperationTestSupport.h"

#include "foundation/TornelHttpFetcher.h"
#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"
#include "sync/SyncOperationQueue.h"
#include "sync/SyncServices.h"

#include <QTemporaryDir>

namespace sync_operation_test {

using namespace km::test;
namespace st = km::test::steps;

namespace {

// Belongs to none of the URL, HTTP status, sign-in or sync domains, so a report under it is
// treated as a service's own error, except for codes the reporter recognises in any domain, such
// as -1009.
const QString kTestDomain = QStringLiteral("TestDomain");
// Start value in seconds for each TestClock, so kNow - 3600 is one hour earlier. The test clock
// moves only by advance(), which lets tests compare dates and timeouts exactly.
constexpr double kNow = 800000000; // 2026-05-08

// A script maps an operation type to its steps. This one has an entry for kFullTwoWay only, so a
// test of another type must insert its list under that type's own key.
Script fullTwoWay(QList<ScriptStep> list)
{
    Script s;
    s.steps.insert(SyncOperation::kFullTwoWay, std::move(list));
    return s;
}

// ---- the step machine ----

struct StepCase {
    const char *what;
    QList<ScriptStep> steps;
    // One line per run of a step: its name, the pass counted from 1, and "+fresh" when the step
    // dictionary was empty at the start. "one 2 +fresh" is the second pass of step "one".
    QStringList trace;
    // The error the operation ends with (none: empty domain), and whether the results carry it.
    QString errorDomain;
    qint64 errorCode = 0;
    // False together with an error domain means that the error stops the steps but is kept out of
    // the results handed to the delegate.
    bool errorInResults = false;
};

// Each row runs a whole operation through the queue and compares which steps ran, in which order,
// and what the delegate received. Skipped steps show up as lines absent from the trace.
TEST_F(SyncOperationTest, StepsRunInOrderSkipNonFinalStepsAfterAnErrorAndRepeatWithFreshScratch)
{
    const QList<StepCase> cases = {
        {"a terminal error skips the next step",
         {st::complete("one"), st::report("two", kTestDomain, 42, true), st::complete("three")},
         {"one 1 +fresh", "two 1 +fresh"},
         kTestDomain,
         42,
         true},
        {"a final step runs after the error",
         {st::complete("one"), st::report("two", kTestDomain, 42, true), st::complete("three", 0, true)},
         {"one 1 +fresh", "two 1 +fresh", "three 1 +fresh"},
         kTestDomain,
         42,
         true},
        {"a hidden network error ends the sync without a result error",
         {st::complete("one"), st::report("two", km::kURLErrorDomain, -1001, false), st::complete("three")},
         {"one 1 +fresh", "two 1 +fresh"},
         km::kURLErrorDomain,
         -1001,
         false},
        {"a non-terminal report lets the steps go on",
         {st::report("one", kTestDomain, 43, false), st::complete("two")},
         {"one 1 +fresh", "two 1 +fresh"}, QString(), 0, false},
        {"three repeats run four passes, each with an empty step dictionary",
         {st::repeat("one", 3), st::complete("two")},
         {"one 1 +fresh", "one 2 +fresh", "one 3 +fresh", "one 4 +fresh", "two 1 +fresh"}, QString(), 0, false},
        {"a repeat asked with an error stops",
         {{"one",
           [](ScriptedOperation &op) {
               // This hand-written step adds no "+fresh" suffix, so the row expects "one 1" and
               // not "one 1 +fresh".
               op.trace->add(QStringLiteral("one %1").arg(op.syncStepIteration()));
               // The repeat is requested before the error is reported, so the machine has to let
               // the error win when the step completes. If the repeat won, the trace would go on
               // with "one 2".
               op.setRepeatSyncStep(true);
               op.logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore({}, QStringLiteral("x"), kTestDomain, 7,
                                                                             true, nullptr);
               // A step has to announce its own completion, even after a terminal error; the
               // machine decides what comes next from here.
               op.syncStepDidComplete();
           }},
          st::complete("two")},
         {"one 1"},
         kTestDomain,
         7,
         true},
        {"a step completed from another thread", {st::fromAnotherThread("one"), st::complete("two")},
         {"one 1 +fresh", "two 1 +fresh"}, QString(), 0, false},
        {"no steps for the type", {}, {}, QString(), 0, false},
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new trace per row, made before the operation that shares it; otherwise the lines of
        // earlier rows would stand in front of this row's.
        trace = std::make_shared<StepTrace>();
        const QVariantMap results = runScript(SyncOperation::kFullTwoWay, fullTwoWay(c.steps));
        EXPECT_EQ(trace->lines(), c.trace);
        const km::Error inResults = errorOf(results);
        EXPECT_EQ(bool(inResults), c.errorInResults) << inResults.toString().toStdString();
        // Domain and code are compared only when the results should carry an error. For the hidden
        // network error the check is that the results have none.
        if (c.errorInResults) {
            EXPECT_TRUE(inResults.is(c.errorDomain, c.errorCode)) << inResults.toString().toStdString();
        }
        // The type and the account must be in the results of every row, including those that end
        // with an error or have no steps.
        EXPECT_EQ(results.value(SyncOperation::kSyncOperationTypeKey).toString(), SyncOperation::kFullTwoWay);
        EXPECT_EQ(results.value(SyncOperation::kObjectIDKey).value<km::ostore::ObjectID>(), account);
        EXPECT_NE(delegate->thread(), std::this_thread::get_id()) << "the delegate is called off the main thread";
    }
}

TEST_F(SyncOperationTest, AnEmptyStepsDictionaryEndsAtOnceWithAWarning)
{
    // Returns a dictionary without any type in it. This differs from the table row with no steps,
    // where the type is present with an empty list.
    class NoSteps : public SyncOperation {
    protected:
        SyncSteps defineSyncSteps() override { return {}; }
    };
    auto op = SyncOperation::initWithOperationTypeCompletionBlock<NoSteps>(SyncOperation::kFullTwoWay, {});
    QVariantMap got;
    // The block writes to a local by reference, so the test has to stay in this scope until the
    // operation is finished. The wait below does that, and the results are read only after it.
    op->setSyncCompletionBlock([&got](const QVariantMap &r) { got = r; });
    km::sync::syncOperationQueue().addOperation(op);
    ASSERT_TRUE(km::MainThreadWait::until([&] { return op->isFinished(); }, 60));
    EXPECT_FALSE(errorOf(got));
    EXPECT_EQ(got.value(SyncOperation::kSyncOperationTypeKey).toString(), SyncOperation::kFullTwoWay);
    EXPECT_FALSE(got.contains(SyncOperation::kObjectIDKey)) << "no account";
}

TEST_F(SyncOperationTest, StepTimeoutsOfZeroOrLessAreTheDefaultAndTheWatchdogFiresAfterThem)
{
    TestClock clock(kNow);
    // Zero, negative and explicit timeouts in one script. None of the steps ever completes, so
    // once the operation is queued only the watchdog can end it.
    auto op = make(SyncOperation::kFullTwoWay,
                   fullTwoWay({st::never("zero", 0), st::never("negative", -5), st::never("long", 600)}));
    // The defined steps can be read before the operation is queued, so the replaced timeouts are
    // visible without running anything: 0 and -5 become 240, and 600 stays.
    const QList<SyncOperation::SyncStep> defined = op->definedSteps().value(SyncOperation::kFullTwoWay);
    ASSERT_EQ(defined.size(), 3);
    EXPECT_EQ(defined[0].timeout, 240);
    EXPECT_EQ(defined[1].timeout, 240);
    EXPECT_EQ(defined[2].timeout, 600);

    km::sync::syncOperationQueue().addOperation(op);
    // The first step must have started before the clock moves. Time added earlier would not count
    // against its watchdog.
    ASSERT_TRUE(km::MainThreadWait::until([&] { return trace->lines().size() == 1; }, 60));
    // One second short of the default of 240. The drain then gives a watchdog that fired too early
    // the chance to show its effect before the check.
    clock.advance(239);
    drainMainQueue();
    EXPECT_FALSE(op->isFinished()) << "the watchdog fired early";
    // The total is now 239 + 4 = 243 seconds, past the 240 of the first step.
    clock.advance(4);
    ASSERT_TRUE(waitForEnd(op));
    EXPECT_TRUE(op->syncError().is(km::sync::kSyncErrorDomain, 600)) << op->syncError().toString().toStdString();
    EXPECT_FALSE(errorOf(op->syncResults())) << "a time-out is a hidden network error";
    // The time-out counts as one network error, although it is left out of the results.
    EXPECT_EQ(SyncOperation::networkErrorCounter(), 1);
    // The steps "negative" and "long" never start, because the time-out ends the operation in its
    // first step.
    EXPECT_EQ(trace->lines(), QStringList{"zero 1 +fresh"});
}

TEST_F(SyncOperationTest, CancelOnTheMainThreadEndsAfterTheWaitingStepAndTheLateCompletionChangesNothing)
{
    // The gate blocks the step inside the sync queue until open(), so the test decides exactly
    // when the step completes relative to the cancel.
    auto g = gate();
    auto op = make(SyncOperation::kFullTwoWay, fullTwoWay({st::hold("held", g), st::complete("next")}));
    km::sync::syncOperationQueue().addOperation(op);
    // Cancelling before the step has entered would test an operation that has not begun its steps,
    // which is a different path.
    ASSERT_TRUE(g->waitUntilEntered());
    op->cancel();
    // A repeated cancel must not queue a second end; the delegate count of 1 further down proves
    // it.
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    EXPECT_EQ(delegate->count(), 0) << "the end waits behind the step on the sync queue";
    g->open(); // the held step completes now, after the end was queued
    ASSERT_TRUE(waitForEnd(op));
    // Lets everything still waiting on the sync queue run, so that a second end or the start of
    // "next" would be visible in the checks that follow.
    waitForSyncQueue();
    EXPECT_EQ(delegate->count(), 1);
    // Code 1 of the sync domain is the cancel error. Unlike a first network time-out, it does
    // reach the results.
    EXPECT_TRUE(errorOf(delegate->last()).is(km::sync::kSyncErrorDomain, 1));
    EXPECT_EQ(errorOf(delegate->last()).userInfo().value(QStringLiteral("error")).toString(),
              QStringLiteral("Sync operation cancelled"));
    EXPECT_EQ(trace->lines(), QStringList{"held 1 +fresh"});
    // A completion that arrives after the end must neither call the delegate again nor start the
    // step "next".
    op->syncStepDidComplete();
    waitForSyncQueue();
    EXPECT_EQ(delegate->count(), 1);
    EXPECT_EQ(trace->lines(), QStringList{"held 1 +fresh"});
}

TEST_F(SyncOperationTest, TheWatchdogEndsACancelledOperationWhoseStepHoldsTheSyncQueue)
{
    TestClock clock(kNow);
    auto g = gate();
    // The stuck step has a timeout of 5 seconds. The second step is final, which would let it run
    // after a plain error, so its absence from the trace shows that a cancelled operation skips
    // final steps too.
    auto op = make(SyncOperation::kFullTwoWay, fullTwoWay({st::hold("stuck", g, 5), st::complete("next", 0, true)}));
    km::sync::syncOperationQueue().addOperation(op);
    ASSERT_TRUE(g->waitUntilEntered());
    // The end that this cancel queues cannot run, because the step still occupies the sync queue.
    // Only the watchdog is left to finish the operation.
    op->cancel();
    // 10 seconds is past the step's 5, so the watchdog fires while the gate is still closed.
    clock.advance(10);
    ASSERT_TRUE(waitForEnd(op)) << "the width-1 sync queue stays taken";
    EXPECT_EQ(delegate->count(), 1);
    // The error is the time-out's 600 and not the cancel's 1, although the cancel came first.
    EXPECT_TRUE(op->syncError().is(km::sync::kSyncErrorDomain, 600)) << "the time-out is still reported";
    EXPECT_EQ(SyncOperation::networkErrorCounter(), 1);

    // The next operation runs while the stuck step still holds the first one's queue.
    auto next = make(SyncOperation::kFullTwoWay, fullTwoWay({st::complete("other")}));
    // This finishes while the gate is still closed, so the new operation must not depend on the
    // queue that the first one's step occupies.
    run(next);
    EXPECT_FALSE(next->syncError());
    // The stuck step now returns and completes late. Neither the trace nor the delegate count may
    // grow from it; the two calls counted below are one for each operation.
    g->open();
    waitForSyncQueue();
    EXPECT_EQ(trace->lines(), (QStringList{"stuck 1 +fresh", "other 1 +fresh"}));
    EXPECT_EQ(delegate->count(), 2);
}

TEST_F(SyncOperationTest, AStepPastItsWatchdogCanNoLongerWriteOrComplete)
{
    TestClock clock(kNow);
    // The first step never completes by itself, and the final step would still run after an
    // ordinary terminal error. The time-out has to prevent both.
    auto op = make(SyncOperation::kFullTwoWay, fullTwoWay({st::never("slow", 5), st::complete("final", 0, true)}));
    km::sync::syncOperationQueue().addOperation(op);
    ASSERT_TRUE(km::MainThreadWait::until([&] { return trace->lines().size() == 1; }, 60));
    clock.advance(10);
    ASSERT_TRUE(waitForEnd(op));
    EXPECT_TRUE(op->isCancelled()) << "the time-out cancels";
    EXPECT_EQ(trace->lines(), QStringList{"slow 1 +fresh"}) << "a cancelled operation runs no final step";

    // The late step: its store block is refused and its completion changes nothing.
    bool ran = false;
    // Called from the test in place of the late step. The call has to return without running the
    // block, so no store is handed out once the operation has timed out.
    op->performBlockAndWait([&](KMCalCalendarStore *) { ran = true; });
    EXPECT_FALSE(ran);
    op->syncStepDidComplete();
    waitForSyncQueue();
    EXPECT_EQ(delegate->count(), 1);
    EXPECT_EQ(trace->lines(), QStringList{"slow 1 +fresh"});
}

TEST_F(SyncOperationTest, FullSyncBookkeepingFollowsTheTypeTheErrorAndTheStepsDate)
{
    TestClock clock(kNow);
    // One day before the clock's time, while the date set by the step is one hour before it. With
    // three distinct values the result shows which source won: the clock, the stored date or the
    // step.
    const km::Date older(kNow - 86400);
    const km::Date stepDate(kNow - 3600);
    struct Case {
        const char *what;
        QString type;
        QVariant stored;          // lastFullSyncDate before
        bool stepSetsDate;
        bool fails;
        // With a value, the date must equal it and firstTimeSync must be cleared. Without one,
        // both must be as before, and the check compares with "older", so such a row has to store
        // "older".
        std::optional<double> after; // none: unchanged
    } cases[] = {
        {"none stored: now", SyncOperation::kFullTwoWay, QVariant(), false, false, kNow},
        {"the distant past: now", SyncOperation::kFullTwoWay, QVariant::fromValue(km::Date::distantPast()), false, false,
         kNow},
        {"an older date the steps keep", SyncOperation::kFullTwoWay, QVariant::fromValue(older), false, false,
         older.seconds()},
        {"the date a step set", SyncOperation::kFullTwoWay, QVariant::fromValue(older), true, false, stepDate.seconds()},
        {"a failed sync leaves it", SyncOperation::kFullTwoWay, QVariant::fromValue(older), true, true, std::nullopt},
        {"upload-only leaves it", SyncOperation::kUploadOnly, QVariant::fromValue(older), true, false, std::nullopt},
        {"a service request leaves it", QStringLiteral("Fetch-calendars"), QVariant::fromValue(older), true, false,
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true, so that a sync that does the bookkeeping can be told from one that
        // leaves the account alone.
        QVariantMap values{{QStringLiteral("firstTimeSync"), true}};
        // For the row without a stored date the key is left out altogether, which is a different
        // input from a stored distant past.
        if (c.stored.isValid())
            values.insert(QStringLiteral("lastFullSyncDate"), c.stored);
        const km::ostore::ObjectID id = makeAccount(kTestEntity, QStringLiteral("Bookkeeping"), values);
        // The step holds the row by reference. That works because run() waits for the operation to
        // end within the same loop pass.
        QList<ScriptStep> list{{"fullSyncCompletion", [&c, stepDate](ScriptedOperation &op) {
                                    if (c.stepSetsDate)
                                        op.setLastFullSyncDate(stepDate);
                                    if (c.fails)
                                        op.logSyncAlertWithTitleTextErrorDomainErrorCodeTerminalStore(
                                            {}, QStringLiteral("failed"), kTestDomain, 5, true, nullptr);
                                    op.syncStepDidComplete();
                                }}};
        Script script;
        // Filed under the row's own type, so the step also runs for upload-only and for the
        // service request, and its date is really offered in those rows.
        script.steps.insert(c.type, list);
        run(make(c.type, script, id));
        const QVariant after = accountValue(QStringLiteral("lastFullSyncDate"), id);
        if (c.after) {
            // An exact comparison of seconds is possible since the test clock stands still during
            // the run.
            EXPECT_EQ(after.value<km::Date>().seconds(), *c.after);
            EXPECT_FALSE(accountValue(QStringLiteral("firstTimeSync"), id).toBool());
        } else {
            EXPECT_EQ(after.value<km::Date>().seconds(), older.seconds());
            EXPECT_TRUE(accountValue(QStringLiteral("firstTimeSync"), id).toBool());
        }
    }
}

TEST_F(SyncOperationTest, TheFactoryServesRegisteredEntitiesAndRunsTheCloudUploadOnlyAsAFullSync)
{
    // For this account class the factory turns upload-only into a full two-way sync when it
    // creates the operation, before anything is queued.
    const km::ostore::ObjectID cloud = makeAccount(QStringLiteral("KMSyncAccountCloud"), QStringLiteral("Cloud"));
    auto op = make(SyncOperation::kUploadOnly, fullTwoWay({st::complete("one")}), cloud);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->syncOperationType(), SyncOperation::kFullTwoWay);
    EXPECT_EQ(op->syncAccountClass(), QStringLiteral("KMSyncAccountCloud"));
    EXPECT_EQ(make(SyncOperation::kUploadOnly, {})->syncOperationType(), SyncOperation::kUploadOnly)
        << "other accounts keep upload-only";

    // An account of a class no operation serves gets none, and nothing is queued.
    const km::ostore::ObjectID mail = makeAccount(QStringLiteral("KMSyncAccountMail"), QStringLiteral("Mail"));
    EXPECT_FALSE(SyncOperation::createSyncOperationWithAccountDelegateOperationType(accountOnMain(mail), delegate,
                                                                                    SyncOperation::kFullTwoWay));
    EXPECT_FALSE(SyncOperation::createAndQueueSyncOperationWithAccountDelegateOperationType(accountOnMain(mail), delegate,
                                                                                            SyncOperation::kFullTwoWay));
    EXPECT_FALSE(SyncOperation::createSyncOperationWithAccountDelegateOperationType(nullptr, delegate,
                                                                                    SyncOperation::kFullTwoWay));
    EXPECT_EQ(km::sync::syncOperationQueue().operationCount(), 0);

    // The completion-block form: the operation is its own delegate.
    QVariantMap got;
    // No delegate is passed here: the block receives the results, and they must carry the cloud
    // account's ID just as a delegate's would.
    auto own = SyncOperation::createSyncOperationWithAccountOperationTypeCompletionBlock(
        accountOnMain(cloud), SyncOperation::kFullTwoWay, [&got](const QVariantMap &r) { got = r; });
    ASSERT_TRUE(own);
    km::sync::syncOperationQueue().addOperation(own);
    ASSERT_TRUE(km::MainThreadWait::until([&] { return own->isFinished(); }, 60));
    EXPECT_EQ(got.value(SyncOperation::kObjectIDKey).value<km::ostore::ObjectID>(), cloud);
}

TEST_F(SyncOperationTest, OnlyActualSyncsPostTheStartAndEndNotices)
{
    // Filled by the observers and polled by the test, so each access takes the mutex. The
    // observers share ownership through the shared_ptr.
    struct Seen {
        std::mutex m;
        QList<std::pair<QString, const void *>> posts;
        QVariantMap startInfo;
    };
    auto seen = std::make_shared<Seen>();
    auto &center = km::NotificationCenter::defaultCenter();
    QList<km::NotificationCenter::Token> tokens;
    for (const QString &name : {SyncOperation::kSyncStatusStartedNotification, KMSyncStatusEndedNotification})
        tokens << center.observe(name, nullptr, [seen](const km::Notification &n) {
            // The sender is recorded with the name, so a notice from the wrong operation fails the
            // comparison and does not pass as a matching name.
            std::lock_guard lock(seen->m);
            seen->posts << std::pair{n.name, n.sender};
            if (n.name == SyncOperation::kSyncStatusStartedNotification)
                seen->startInfo = n.userInfo;
        });
    Script script;
    script.steps.insert(QStringLiteral("Fetch-calendars"), {st::complete("list")});
    script.steps.insert(SyncOperation::kUploadOnly, {st::complete("send")});
    auto service = make(QStringLiteral("Fetch-calendars"), script);
    EXPECT_FALSE(service->syncOperationPerformsActualSync());
    // The service request runs first. Any notice it posted would stand ahead of the upload's pair
    // in the recorded list.
    run(service);
    auto upload = make(SyncOperation::kUploadOnly, script);
    EXPECT_TRUE(upload->syncOperationPerformsActualSync());
    run(upload);
    // Pending main-thread hops are run inside the wait, because this thread is the one that has to
    // deliver them while it waits.
    ASSERT_TRUE(km::MainThreadWait::until(
        [&] {
            km::MainQueue::runPendingHops();
            std::lock_guard lock(seen->m);
            return seen->posts.size() >= 2;
        },
        15));
    // The wait stops at two notices. This drain gives an unexpected third one time to arrive
    // before the exact comparison.
    drainMainQueue();
    // The observers must be gone before the next test, whose operations would otherwise be
    // recorded too.
    for (auto t : tokens)
        center.removeObserver(t);
    std::lock_guard lock(seen->m);
    const QList<std::pair<QString, const void *>> expected{{SyncOperation::kSyncStatusStartedNotification, upload.get()},
                                                           {KMSyncStatusEndedNotification, upload.get()}};
    EXPECT_EQ(seen->posts, expected);
    EXPECT_EQ(seen->startInfo.value(SyncOperation::kObjectURIKey).toUrl(), account.uriRepresentation());
}

TEST_F(SyncOperationTest, QuitSleepAndDatabaseCloseCancelARunningOperation)
{
    SyncServices::registerServices();
    for (const QString &notice : {SyncOperation::kApplicationWillTerminateNotification,
                                  QStringLiteral("NSWorkspaceWillSleepNotification"), DatabaseWillCloseNotification}) {
        SCOPED_TRACE(notice.toStdString());
        trace = std::make_shared<StepTrace>();
        // The first step never completes and the clock is not advanced, so the end can only come
        // from the notice. A new trace per notice keeps the wait for the first line from being met
        // by an earlier pass.
        auto op = make(SyncOperation::kFullTwoWay, fullTwoWay({st::never("waits"), st::complete("after")}));
        km::sync::syncOperationQueue().addOperation(op);
        ASSERT_TRUE(km::MainThreadWait::until([&] { return !op->trace->lines().isEmpty(); }, 60));
        drainMainQueue();
        // Termination goes through the services' own posting function, while sleep and database
        // close are posted straight to the notification center.
        if (notice == SyncOperation::kApplicationWillTerminateNotification)
            SyncServices::postApplicationWillTerminate();
        else
            km::NotificationCenter::defaultCenter().post(notice);
        ASSERT_TRUE(waitForEnd(op));
        // All three notices must end in the same error as a direct cancel, code 1 of the sync
        // domain.
        EXPECT_TRUE(op->syncError().is(km::sync::kSyncErrorDomain, 1)) << op->syncError().toString().toStdString();
    }
}

TEST_F(SyncOperationTest, AnOperationCancelledInTheQueueEndsAtOnceWithTheCancelError)
{
    // The first operation holds its place until the gate opens, which keeps the second one waiting
    // in the operation queue without having started.
    auto g = gate();
    auto first = make(SyncOperation::kFullTwoWay, fullTwoWay({st::hold("first", g)}));
    auto second = make(SyncOperation::kFullTwoWay, fullTwoWay({st::complete("second")}));
    km::sync::syncOperationQueue().addOperation(first);
    km::sync::syncOperationQueue().addOperation(second);
    ASSERT_TRUE(g->waitUntilEntered());
    second->cancel();
    // The gate is still closed, so the single delegate call can only belong to the second
    // operation.
    ASSERT_TRUE(km::MainThreadWait::until([&] { return delegate->count() == 1; }, 60)) << "the end waits for no start";
    EXPECT_TRUE(errorOf(delegate->last()).is(km::sync::kSyncErrorDomain, 1));
    g->open();
    waitForSyncQueue();
    EXPECT_TRUE(second->isFinished());
    // The second call is the first operation's normal end, once its step was let go.
    EXPECT_EQ(delegate->count(), 2);
    EXPECT_EQ(trace->lines(), QStringList{"first 1 +fresh"}) << "the cancelled operation ran no step";
}

// ---- the error reporter ----

struct ReportCase {
    const char *what;
    // The counter is shared by all operations, so each row sets it before its run. The limit in
    // these rows is 100: a URL time-out at 99 stays out of the results and raises it to 100, and
    // at 100 it gets in.
    qint64 counterBefore;
    QString domain;
    qint64 code;
    // What the step passes in, not what must happen: several rows pass false and still expect the
    // sync to end, because the reporter classifies the error as one that ends it.
    bool terminal;
    QString text;
    // Expected.
    bool stored;
    // Hidden network errors raise the counter by one, errors outside that group reset it to 0, and
    // a failed sign-in leaves it as it was.
    qint64 counterAfter;
    // True if the step after the report must be skipped.
    bool ends;
    // Independent of "stored": a URL time-out at 96 leaves a message for the user and yet is
    // absent from the results.
    bool errorInResults;
    // The default is the title that the scripted report uses. Only the sign-in row expects the
    // reporter to replace it.
    QString storedTitle = QStringLiteral("title");
};

TEST_F(SyncOperationTest, ReportsAreClassifiedByDomainCodeAndTheNetworkErrorCounter)
{
    // This reply is recognised by its text alone, as the row gives neither a domain nor a code.
    const QString html = QStringLiteral("Request failed: unacceptable content-type: text/html");
    const QList<ReportCase> cases = {
        {"a URL time-out below the limit is told, not in the results", 96, km::kURLErrorDomain, -1001, false, "t", true,
         97, true, false},
        {"the last URL time-out kept from the results", 99, km::kURLErrorDomain, -1001, false, "t", true, 100, true,
         false},
        {"at the limit a URL time-out reaches the results", 100, km::kURLErrorDomain, -1001, false, "t", true, 100, true,
         true},
        {"a cancelled request is hidden", 5, km::kURLErrorDomain, -999, false, "t", false, 6, true, false},
        {"a bad reply is hidden below the limit", 5, km::kURLErrorDomain, -1011, false, "t", false, 6, true, false},
        {"a time-out below the limit is told, not in the results", 99, km::sync::kSyncErrorDomain, 600, true, "t", true,
         100, true, false},
        {"a time-out at the limit is stored and resets the counter", 100, km::sync::kSyncErrorDomain, 600, true, "t", true,
         0, true, true},
        {"-1009 of any domain is told below the limit", 3, kTestDomain, -1009, false, "t", true, 4, true, false},
        {"the fetcher's offline error is told at any count", 100, km::kHTTPStatusErrorDomain, -1009, false, "t", true,
         101, true, false},
        {"the fetcher's 700 is hidden", 5, km::kHTTPStatusErrorDomain, 700, false, "t", false, 6, true, false},
        {"a service's own 600 is no time-out of a step", 5, kTestDomain, 600, true, "t", true, 0, true, true},
        {"a failed sign-in ends the sync with its own message", 7, km::oauth::kOAuth2TokenErrorDomain, 400, false,
         "server text", true, 7, true, true, KMLocalizedString(QStringLiteral("Failed User Authorization"))},
        {"another error is stored and resets the counter", 7, kTestDomain, 42, false, "t", true, 0, false, false},
        {"an HTML reply is neither stored nor in the results", 3, QString(), 0, false, html, false, 0, true, false},
    };
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.what);
        trace = std::make_shared<StepTrace>();
        // The row's description is also the account's title. Messages are looked up by title, so
        // each row sees only its own.
        const QString title = QString::fromLatin1(c.what);
        const km::ostore::ObjectID id = makeAccount(kTestEntity, title);
        SyncOperation::setNetworkErrorCounterForTesting(c.counterBefore);
        const QVariantMap results = run(make(SyncOperation::kFullTwoWay,
                                             fullTwoWay({st::report("report", c.domain, c.code, c.terminal,
                                                                    SyncOperation::PresentationUserMessage, c.text),
                                                         st::complete("after")}),
                                             id));
        const QMultiMap<qint64, QString> messages = userMessages(title);
        EXPECT_EQ(messages.size(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(messages.value(c.code), c.storedTitle);
        }
        EXPECT_EQ(SyncOperation::networkErrorCounter(), c.counterAfter);
        // One line means that only "report" ran; two mean that "after" ran as well.
        EXPECT_EQ(trace->lines().size(), c.ends ? 1 : 2) << trace->lines().join(u',').toStdString();
        EXPECT_EQ(bool(errorOf(results)), c.errorInResults);
    }
}

// A service that cannot be reached, met by every sync of an episode (each interval, each start):
// one user message, whatever the counter; the next successful sync removes it and a new episode
// is told again.
TEST_F(SyncOperationTest, AnUnreachableServiceIsToldOnceUntilASyncSucceeds)
{
    struct Case {
        const char *what;
        QString domain;
        qint64 code;
        // Value of the shared counter before the first sync of the episode. It is set once per
        // row, so the following syncs go on from wherever the previous one left it.
        qint64 counter;
    };
    const QList<Case> cases = {
        {"refused connection", km::kURLErrorDomain, -1004, 0},
        {"host not found under a service's domain", kTestDomain, -1003, 0},
        {"timed out after the counter's limit", km::kURLErrorDomain, -1001, 100},
        {"offline", km::kURLErrorDomain, -1009, 0},
        {"a step past its watchdog", km::sync::kSyncErrorDomain, 600, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString title = QString::fromLatin1(c.what);
        const km::ostore::ObjectID id = makeAccount(kTestEntity, title);
        SyncOperation::setNetworkErrorCounterForTesting(c.counter);
        // The last argument replaces the default title, which lets the check below tell this
        // message from one with a standard title.
        const Script failing = fullTwoWay({st::report("sign-in", c.domain, c.code, true,
                                                      SyncOperation::PresentationUserMessage, QStringLiteral("cannot reach"),
                                                      QStringLiteral("Failed User Authorization"))});
        for (int sync = 0; sync < 3; ++sync)
            run(make(SyncOperation::kFullTwoWay, failing, id));
        // The three syncs fail alike on one account, and only the first of them may store a
        // message.
        const QMultiMap<qint64, QString> told = userMessages(title);
        EXPECT_EQ(told.size(), 1) << "three failed syncs";
        EXPECT_EQ(told.value(c.code), QStringLiteral("Failed User Authorization"));
        // A later failure of another kind in the same episode adds no second message.
        run(make(SyncOperation::kFullTwoWay,
                 fullTwoWay({st::report("fetch", km::kURLErrorDomain, -1005, true)}), id));
        EXPECT_EQ(userMessages(title).size(), 1) << "a lost connection in the same episode";

        // A sync without an error does two things here: it removes the stored message and makes
        // the next failure count as new.
        run(make(SyncOperation::kFullTwoWay, fullTwoWay({st::complete("reached")}), id));
        EXPECT_TRUE(userMessages(title).isEmpty()) << "the episode ends with a successful sync";
        run(make(SyncOperation::kFullTwoWay, failing, id));
        EXPECT_EQ(userMessages(title).size(), 1) << "a new episode";
    }
}

// Other errors are stored by every sync that meets them.
TEST_F(SyncOperationTest, AReportedServiceErrorIsStoredByEverySync)
{
    // Two failures in a row on the same account, with no successful sync between them. Unlike an
    // unreachable service, each leaves its own message.
    for (int sync = 0; sync < 2; ++sync)
        run(make(SyncOperation::kFullTwoWay, fullTwoWay({st::report("fetch", kTestDomain, 42, true)})));
    EXPECT_EQ(userMessages().values(42).size(), 2);
}

TEST_F(SyncOperationTest, ASuccessfulActualSyncDeletesTheListedOldErrorsOfItsAccountOnly)
{
    // Three seeds separate the two conditions for deletion: 600 is a listed code, 42 is not, and
    // the third has a listed code but belongs to another account.
    seedUserMessage(kAccountTitle, 600);
    seedUserMessage(kAccountTitle, 42);
    seedUserMessage(QStringLiteral("Other account"), 600);

    // Runs before the successful sync and also leaves a message with code 5, which is checked at
    // the end.
    run(make(SyncOperation::kFullTwoWay, fullTwoWay({st::report("fails", kTestDomain, 5, true)})));
    EXPECT_EQ(userMessages().values(600).size(), 1) << "a failed sync keeps the old errors";
    Script service;
    service.steps.insert(QStringLiteral("Fetch-calendars"), {st::complete("list")});
    run(make(QStringLiteral("Fetch-calendars"), service));
    EXPECT_EQ(userMessages().values(600).size(), 1) << "a service request keeps them";

    // Only now are both conditions met: an actual sync, and one that ended without an error.
    run(make(SyncOperation::kFullTwoWay, fullTwoWay({st::complete("works")})));
    const QMultiMap<qint64, QString> left = userMessages();
    EXPECT_FALSE(left.contains(600));
    EXPECT_TRUE(left.contains(42)) << "42 is not a listed code";
    EXPECT_TRUE(left.contains(5)) << "the failed sync's own message is not listed either";
    EXPECT_EQ(userMessages(QStringLiteral("Other account")).size(), 1);
}

TEST_F(SyncOperationTest, TheSummaryCountsReportsByDomainAndCode)
{
    // The operation is never queued; the summary is filled by direct calls and needs no running
    // step.
    auto op = make(SyncOperation::kFullTwoWay, {});
    op->updateSummaryWithErrorDomainErrorCode(kTestDomain, 1);
    op->updateSummaryWithErrorDomainErrorCode(kTestDomain, 1);
    op->updateSummaryWithErrorDomainErrorCode(kTestDomain, 2);
    op->updateSummaryWithErrorDomainErrorCode(QString(), 1);
    const QVariantList summary = op->syncErrorSummary();
    ASSERT_EQ(summary.size(), 2) << "a report without a domain is not counted";
    // Entries stand in the order in which their pair of domain and code was first reported: code
    // 1, reported twice, comes first, then code 2.
    EXPECT_EQ(summary[0].toMap().value(QStringLiteral("count")).toInt(), 2);
    EXPECT_EQ(summary[1].toMap().value(QStringLiteral("errorCode")).toLongLong(), 2);
}

TEST_F(SyncOperationTest, TheLoggedAccountLeavesOutPasswordsAndServerStateValues)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    // The topic mask is global to the process, so it is kept here and put back right after the
    // logged run.
    const int topics = km::log::topicMask();
    km::log::setTopicMask(km::log::Sync);
    // The token sits inside the stored serverState value; the password, in contrast, is added by
    // the hook below. The log has to withhold both.
    const km::ostore::ObjectID id =
        makeAccount(kTestEntity, QStringLiteral("Secretive"),
                    {{QStringLiteral("serverState"), QVariantMap{{QStringLiteral("token"), QStringLiteral("tok-s3cr3t")}}}});
    Script script = fullTwoWay({st::report("report", kTestDomain, 3, false)});
    // Adds the password to the operation's account values, where steps look it up, without storing
    // it in the account made above.
    script.accountHook = [](KMSyncAccount *, QVariantMap &d) {
        d.insert(QStringLiteral("password"), QStringLiteral("pw-s3cr3t"));
    };
    // Declared outside the lambda so that the operation outlives the run and its account values
    // can still be read.
    std::shared_ptr<ScriptedOperation> op;
    const QStringList lines = linesLoggedBy(logs.path(), QStringLiteral("secrets"), [&] { run(op = make(SyncOperation::kFullTwoWay, script, id)); });
    km::log::setTopicMask(topics);
    EXPECT_EQ(op->syncAccountValue(QStringLiteral("password")).toString(), QStringLiteral("pw-s3cr3t"))
        << "the steps still have it";
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(QLatin1String("sync operation starting for account:"))) << all.toStdString();
    // The log names the keys inside serverState but none of their values, so "token" may appear
    // while its content may not.
    EXPECT_TRUE(all.contains(QLatin1String("serverState = (token)"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("pw-s3cr3t")));
    EXPECT_FALSE(all.contains(QLatin1String("tok-s3cr3t")));
}

// ---- races (run under TSan too) ----

TEST_F(SyncOperationTest, AStepSavesWhileTheMainThreadWaitsInTheStore)
{
    // Incremented in the steps, which run off the main thread, and read here at the end.
    std::atomic<int> saved{0};
    for (int i = 0; i < 15; ++i) {
        auto op = make(SyncOperation::kFullTwoWay,
                       fullTwoWay({{"save", [&saved](ScriptedOperation &op) {
                                        op.performBlockAndWait([&](KMCalCalendarStore *s) {
                                            // Gives the store an unsaved change, so that the save
                                            // below has something to write and merge.
                                            op.logSyncAlertWithTitleTextStore(QStringLiteral("note"), QStringLiteral("n"), s);
                                            // An empty error means success. The call returns only
                                            // after the merge, which makes it overlap with the
                                            // main thread's own store blocks.
                                            if (!s->saveChangesWaitingUntilMergeComplete())
                                                ++saved;
                                        });
                                        op.syncStepDidComplete();
                                    }}}));
        km::sync::syncOperationQueue().addOperation(op);
        // The main thread keeps entering the store with no pause until the operation is finished.
        // If the two sides blocked each other, this loop would never end.
        while (!op->isFinished())
            store()->performBlockAndWait([this](KMCalCalendarStore *s) { s->objectWithID(account); });
        ASSERT_TRUE(waitForEnd(op));
    }
    EXPECT_EQ(saved.load(), 15);
    // One note per pass: no save was lost or doubled.
    EXPECT_EQ(userMessages().size(), 15);
}

TEST_F(SyncOperationTest, CancelRacingTheWatchdogEndsOnce)
{
    // One clock serves all passes. Each adds 5 seconds, well past the 1 second timeout of the step
    // that is then waiting.
    TestClock clock(kNow);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        // The delegate is shared by all passes, so the check is for exactly one call more than
        // before.
        auto before = delegate->count();
        auto op = make(SyncOperation::kFullTwoWay, fullTwoWay({st::never("slow", 1)}));
        km::sync::syncOperationQueue().addOperation(op);
        // A non-empty step dictionary belongs to this operation alone and shows that its step has
        // begun. The trace cannot tell, since it still holds lines from earlier passes.
        ASSERT_TRUE(km::MainThreadWait::until([&] { return !op->stepDictionary().isEmpty(); }, 60));
        // The clock moves on a thread of its own, so the watchdog and the cancel below compete in
        // an order that changes from run to run.
        std::thread fire([&clock] { clock.advance(5); });
        // Odd passes cancel from the main thread, even ones from another thread, as the two may
        // take different paths to the end.
        if (i % 2)
            op->cancel();
        else
            std::thread([op] { op->cancel(); }).join();
        fire.join();
        ASSERT_TRUE(waitForEnd(op));
        // Whichever side loses the race may still have work queued; it must have run before the
        // calls are counted.
        waitForSyncQueue();
        EXPECT_EQ(delegate->count(), before + 1);
    }
}

// ---- the services' object lookup ----

TEST_F(SyncOperationTest, ObjectForURIFindsOnlyAnObjectThatIsThere)
{
    const km::ostore::ObjectID kept = makeAccount(kTestEntity, QStringLiteral("Kept"));
    const km::ostore::ObjectID gone = makeAccount(kTestEntity, QStringLiteral("Gone"));
    // Taken before the object is deleted, so that the lookup gets a well-formed URI whose object
    // no longer exists.
    const QString goneURI = gone.uriString();
    store()->managedObjectContext()->deleteObject(accountOnMain(gone));
    // The deletion must be saved before the lookup; an empty error means that the save worked.
    ASSERT_FALSE(store()->saveChanges());
    struct Case {
        const char *what;
        QString uri;
        QString title; // of the object found; none: null
    };
    const Case cases[] = {
        {"an object's URI", kept.uriString(), QStringLiteral("Kept")},
        {"no text", QString(), {}},
        {"text that is no object URI", QStringLiteral("not an object"), {}},
        {"the URI of a deleted object", goneURI, {}},
    };
    for (const Case &c : cases) {
        const km::ostore::ManagedObject *found = SyncOperation::objectForURI(store(), c.uri);
        // A null result is turned into an empty string, so one comparison covers both outcomes:
        // "Kept" for the object that exists and no title for the other inputs.
        EXPECT_EQ(found ? found->value(u"title").toString() : QString(), c.title) << c.what;
    }
}

} // namespace

} // namespace sync_operation_test
