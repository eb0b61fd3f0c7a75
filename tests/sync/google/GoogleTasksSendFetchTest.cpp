// The Google Tasks steps one by one against FakeGoogleTasks: the fetch's lower bound and full
// fetches, new tasks 25 a batch, deletions kept on transient failures, the metadata block both
// ways, texts cut to the resource's limits, parents' URIs, and Upload-only.
#include "GoogleTasksSyncSupport.h"

#include "model/KMAbstractSyncInfo.h"
#include "platform/base/KMLocalizedString.h"
#include "sync/google/GoogleDates.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ObjectID;

namespace km::test::gcal
{
namespace
{

// Every test starts with one empty list on the fake and a signed-in account, but nothing synced.
// The project for the list exists only after the first run, so tests that add local tasks call
// syncOK() first.
class GoogleTasksSendFetchTest : public GoogleTasksSyncTest
{
protected:
    void SetUp() override
    {
        // The base SetUp() makes the account and points the services at the fake, so it has to
        // come before signIn().
        GoogleTasksSyncTest::SetUp();
        list = tasksFake.addTasklist(u"Work"_s);
        signIn();
    }
    // Returns the run so that tests can count its passes and reports. An ASSERT cannot be used in
    // a function that returns a value, so a failed run is recorded and the test goes on.
    SyncRun syncOK(const QString &type = SyncOperation::kFullTwoWay, const ObjectID &id = {})
    {
        clock.advance(5);
        SyncRun r = runTasks(type, id);
        EXPECT_EQ(r.error, km::Error()) << r.summary();
        return r;
    }
    // The queries of the task listings of the list since line from.
    QList<QUrlQuery> listings(qsizetype from)
    {
        // A position in the request log, taken before a run, separates its requests from earlier
        // ones. section(u'?', 1) gives everything after the first question mark, or an empty query
        // if there is none.
        QList<QUrlQuery> out;
        for (const QString &line : tasksFake.requestLines().mid(from))
            if (line.startsWith(u"GET /tasks/v1/lists/"_s + list + u"/tasks"_s))
                out << QUrlQuery(line.section(u'?', 1));
        return out;
    }
    QVariantMap xOf(const km::ostore::ManagedObject *item)
    {
        const auto *r = KMCalCalendarStore::syncInfoForItemWithAccount(item, tasksAccount());
        return r ? r->value(u"xProperties").toMap() : QVariantMap();
    }
    QString list;
};

TEST_F(GoogleTasksSendFetchTest, TheFetchStartsAtTheLastEditUnlessTheListIsMarked)
{
    tasksFake.addTask(list, {{u"title"_s, u"First"_s}});
    qsizetype from = tasksFake.requestLines().size();
    syncOK();
    QList<QUrlQuery> q = listings(from);
    ASSERT_EQ(q.size(), 1);
    EXPECT_FALSE(q[0].hasQueryItem(u"updatedMin"_s)) << "first sync: in full";
    EXPECT_FALSE(q[0].hasQueryItem(u"showDeleted"_s));
    EXPECT_EQ(q[0].queryItemValue(u"maxResults"_s), u"50"_s);
    // The lower bound is the fake's own "updated" stamp of the task, not the local time of the
    // run, so it does not depend on when the run took place.
    const km::Date lastEdit =
        tasksAccount()->value(u"serverState"_s).toMap().value(u"lastedit_task"_s).value<km::Date>();
    EXPECT_EQ(km::google::rfc3339UTC(lastEdit), tasksFake.tasks(list).at(0).value(u"updated"_s).toString());

    from = tasksFake.requestLines().size();
    syncOK();
    q = listings(from);
    ASSERT_EQ(q.size(), 1);
    // At or after the last edit: a change in that instant comes again (and its etag is known).
    EXPECT_EQ(q[0].queryItemValue(u"updatedMin"_s, QUrl::FullyDecoded), km::google::rfc3339UTC(lastEdit));
    // A fetch with a lower bound must ask for deleted and hidden tasks, or deletions and
    // completions made elsewhere would never arrive. The full fetch above leaves showDeleted out.
    EXPECT_EQ(q[0].queryItemValue(u"showDeleted"_s), u"true"_s);
    EXPECT_EQ(q[0].queryItemValue(u"showHidden"_s), u"true"_s);

    // A list marked with the distant past is fetched in full once; the marker goes.
    tasksAccount()->setValue(u"clientDateStates", QVariantMap{{list, QVariant::fromValue(km::Date::distantPast())}});
    ASSERT_FALSE(store()->saveChanges());
    from = tasksFake.requestLines().size();
    syncOK();
    q = listings(from);
    ASSERT_EQ(q.size(), 1);
    EXPECT_FALSE(q[0].hasQueryItem(u"updatedMin"_s));
    EXPECT_FALSE(tasksAccount()->value(u"clientDateStates"_s).toMap().contains(list));
}

TEST_F(GoogleTasksSendFetchTest, NewTasksGoTwentyFiveABatchAndNoneTwice)
{
    syncOK();
    KMProject *project = projectFor(list);
    ASSERT_TRUE(project);
    // 25 new tasks fill one batch and 26 need a second. The second round starts with the first 25
    // already sent, so its difference of 26 also shows that none of them went out again.
    for (int n : {25, 26}) {
        for (int i = 0; i < n; ++i)
            newTask(project, u"N%1-%2"_s.arg(n).arg(i), 32267);
        ASSERT_FALSE(store()->saveChanges());
        // The prefix also matches a move, .../tasks/TASK/move, so the count would exceed n if any
        // task were moved.
        const int before = tasksFake.requestCount("POST", u"/tasks/v1/lists/"_s + list + u"/tasks"_s);
        const SyncRun r = syncOK();
        EXPECT_EQ(tasksFake.requestCount("POST", u"/tasks/v1/lists/"_s + list + u"/tasks"_s) - before, n)
            << r.summary();
        EXPECT_EQ(r.passesOf(u"sendNewTasksToGoogle"_s), n == 25 ? 1 : 2) << r.summary();
        // Sequence 32267 and no parent: no move.
        EXPECT_EQ(r.passesOf(u"sendUpdatedTaskPositioningToGoogle"_s), 1) << r.summary();
    }
    EXPECT_EQ(tasksFake.tasks(list).size(), 51);
}

TEST_F(GoogleTasksSendFetchTest, ADeleteFailingForNowIsSentAgainNextSync)
{
    tasksFake.addTask(list, {{u"title"_s, u"Kept"_s}});
    tasksFake.addTask(list, {{u"title"_s, u"Gone"_s}});
    syncOK();
    KMProject *project = projectFor(list);
    ASSERT_EQ(project->toMany(u"tasks").size(), 2);
    for (const auto &t : project->toMany(u"tasks"))
        KMCalCalendarStoreLookups::deleteObjects(store(), {t});
    ASSERT_FALSE(store()->saveChanges());
    // One 503 is injected, so of the two deletes one is refused and the other applied.
    tasksFake.api().injectError("DELETE", u"/tasks/v1/lists/"_s, 503, u"backendError"_s, u"Backend Error"_s, 1);
    const SyncRun first = syncOK();
    // The refusal is neither an error of the run nor retried within it: there is one pass, and the
    // deletion waits for the next sync.
    EXPECT_EQ(first.passesOf(u"sendDeletedTasksToGoogle"_s), 1) << first.summary();
    int live = 0;
    for (const QJsonObject &t : tasksFake.tasks(list))
        live += t.value(u"deleted"_s).toBool() ? 0 : 1;
    EXPECT_EQ(live, 1) << "one delete refused for now";
    syncOK();
    live = 0;
    for (const QJsonObject &t : tasksFake.tasks(list))
        live += t.value(u"deleted"_s).toBool() ? 0 : 1;
    EXPECT_EQ(live, 0);
    // Both deletions have been taken by the service, so no record of them is left.
    EXPECT_EQ(countOf(u"KMDeletedItem"_s), 0);
}

TEST_F(GoogleTasksSendFetchTest, TheMetadataBlockTravelsOnlyWithTheFlag)
{
    // The loop variable is the account's setting, not the task's flagged state, which is set to
    // true at the start of both rounds.
    for (bool flag : {true, false}) {
        tasksAccount()->setValue(u"syncMetaDataInNotes", flag);
        ASSERT_FALSE(store()->saveChanges());
        syncOK();
        KMProject *project = projectFor(list);
        KMCalTask *task = newTask(project, flag ? u"With"_s : u"Without"_s, 32267);
        task->setNotes(u"Plain words"_s);
        task->setFlagged(true);
        ASSERT_FALSE(store()->saveChanges());
        syncOK();
        QString notes;
        QString id;
        for (const QJsonObject &t : tasksFake.tasks(list))
            if (t.value(u"title"_s).toString() == task->title()) {
                notes = t.value(u"notes"_s).toString();
                id = t.value(u"id"_s).toString();
            }
        EXPECT_EQ(notes.contains(km::google::GoogleTasksObjectTransformer::kMetaDataMarkerLine), flag) << notes.toStdString();
        EXPECT_TRUE(notes.startsWith(u"Plain words"_s));
        // Google's copy with a block that clears the flag comes back.
        const QString block = km::google::GoogleTasksObjectTransformer::kMetaDataMarkerLine + u"{\"S\":0}"_s;
        clock.advance(1);
        tasksFake.changeTask(list, id, {{u"notes"_s, u"Other words\n"_s + block}});
        syncOK();
        task = taskTitled(projectFor(list), flag ? u"With"_s : u"Without"_s);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->notes().trimmed(), u"Other words"_s) << "the block never stays in the note";
        // Both rounds strip the block from the note, but its content counts only with the setting
        // on: "With" ends up unflagged, while "Without" keeps the flag it was given.
        EXPECT_EQ(task->flagged(), !flag) << "applied only with the flag";
    }
}

TEST_F(GoogleTasksSendFetchTest, LongTextsAreCutAtACharacterBoundary)
{
    syncOK();
    KMProject *project = projectFor(list);
    // 1023 letters and then a character outside the BMP: cutting at 1024 would split it.
    const QString title = QString(1023, u'a') + QString::fromUcs4(U"\U0001F600") + u"tail"_s;
    KMCalTask *task = newTask(project, title, 32267);
    task->setNotes(QString(9000, u'n'));
    ASSERT_FALSE(store()->saveChanges());
    const SyncRun r = syncOK();
    ASSERT_EQ(tasksFake.tasks(list).size(), 1) << r.summary();
    const QJsonObject sent = tasksFake.tasks(list).at(0);
    // QString counts UTF-16 units. The emoji takes units 1024 and 1025, so a cut after 1024 would
    // leave half a surrogate pair; the cut moves back to 1023.
    EXPECT_EQ(sent.value(u"title"_s).toString(), QString(1023, u'a'));
    EXPECT_EQ(sent.value(u"notes"_s).toString().size(), 8192);
    // One line is for the title and one for the note.
    EXPECT_EQ(r.linesContaining(u"is cut to"_s), 2);
}

TEST_F(GoogleTasksSendFetchTest, AChildsStoredParentIsThePermanentURIOfItsParent)
{
    // Parent and child arrive in the same run, when the parent is itself a new object, so the
    // child's stored parent must be checked against the ID that the saved parent has.
    const QString p = tasksFake.addTask(list, {{u"title"_s, u"P"_s}});
    tasksFake.addTask(list, {{u"title"_s, u"C"_s}}, p);
    syncOK();
    KMProject *project = projectFor(list);
    KMCalTask *parent = taskTitled(project, u"P"_s);
    KMCalTask *child = taskTitled(project, u"C"_s);
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(child->parentTask(), parent);
    EXPECT_EQ(xOf(child).value(SyncOperationGoogleTasks::kLastLocalTaskParent).toString(), parent->objectID().uriString());
    // A child straight from the fetch must not count as moved; otherwise the next sync would send
    // a move for a position that Google itself supplied.
    EXPECT_FALSE(SyncOperationGoogleTasks::taskPositionHasChanged(
        child, KMCalCalendarStore::syncInfoForItemWithAccount(child, tasksAccount())));
}

TEST_F(GoogleTasksSendFetchTest, UploadOnlySendsNoListRequest)
{
    syncOK();
    newTask(projectFor(list), u"Up"_s, 32267);
    ASSERT_FALSE(store()->saveChanges());
    const QVariant last = tasksAccount()->value(u"lastFullSyncDate"_s);
    const qsizetype from = tasksFake.requestLines().size();
    syncOK(SyncOperation::kUploadOnly);
    const QStringList lines = tasksFake.requestLines().mid(from);
    EXPECT_TRUE(lines.filter(u"GET "_s).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(u"POST /tasks/v1/lists/"_s).size(), 1);
    // An upload-only run must leave this date alone, since it has read nothing from the service.
    EXPECT_EQ(tasksAccount()->value(u"lastFullSyncDate"_s), last);
}

// A failed list fetch ends the run with its report; nothing is reconciled and no task fetched.
void expectListFetchFailure(const SyncRun &r, qint64 code)
{
    // The code is passed in because the two failures differ: a 401 keeps its HTTP status, while a
    // 500 is reported as the operation's own ErrorTasklistFetch.
    EXPECT_EQ(r.error.code(), code) << r.summary();
    EXPECT_EQ(r.reports.filter(KMLocalizedString(u"Failed Retrieving Tasklists"_s)).size(), 1) << r.summary();
    EXPECT_EQ(r.passesOf(u"fetchTasksFromGoogle"_s), 0) << r.summary();
}

TEST_F(GoogleTasksSendFetchTest, AListFetchRefusedAsUnauthorisedIsAnAlert)
{
    // Enough for the client's own retry with a new token.
    tasksFake.api().injectError("GET", u"/tasks/v1/users/@me/lists"_s, 401, u"authError"_s, u"Nope"_s, 6);
    clock.advance(5);
    const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
    expectListFetchFailure(r, 401);
    EXPECT_EQ(r.reports.filter(u"| 2"_s).size(), 1) << "an alert box";
    EXPECT_FALSE(projectFor(list));
}

TEST_F(GoogleTasksSendFetchTest, AListFetchFailingOtherwiseIs803)
{
    tasksFake.api().injectError("GET", u"/tasks/v1/users/@me/lists"_s, 500, u"backendError"_s, u"Nope"_s, 6);
    clock.advance(5);
    const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
    expectListFetchFailure(r, SyncOperationGoogleTasks::ErrorTasklistFetch);
    EXPECT_FALSE(projectFor(list));
}

TEST_F(GoogleTasksSendFetchTest, ATaskListingThatNeverEndsEndsTheRunAndKeepsTheLowerBound)
{
    tasksFake.addTask(list, {{u"title"_s, u"First"_s}});
    syncOK();
    // serverState holds the last edit, from which the next fetch starts. "Second" is added a step
    // later, so a bound moved on by the failed run would show as a difference.
    const QVariant before = tasksAccount()->value(u"serverState"_s);
    clock.advance(1);
    tasksFake.addTask(list, {{u"title"_s, u"Second"_s}});
    tasksFake.setStuckTaskPageToken(u"again"_s);
    clock.advance(5);
    const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
    EXPECT_EQ(r.reports.filter(KMLocalizedString(u"Failed Retrieving Tasks"_s)).size(), 1) << r.summary();
    // The first pass gets the token, the second receives the same one again and stops, instead of
    // asking for ever.
    EXPECT_EQ(r.passesOf(u"fetchTasksFromGoogle"_s), 2) << "the repeated token ends it";
    EXPECT_TRUE(r.error) << r.summary();
    // With the old bound kept, the next sync asks again from before "Second" and cannot miss it.
    EXPECT_EQ(tasksAccount()->value(u"serverState"_s), before);
}

TEST_F(GoogleTasksSendFetchTest, ATaskWhoseParentIsUnknownStaysTopLevelWithAMessage)
{
    // The parent ID exists nowhere in the list. The run still succeeds: the task is kept, and the
    // missing parent costs one report.
    tasksFake.addTask(list, {{u"title"_s, u"Orphan"_s}}, u"missing-parent"_s);
    const SyncRun r = syncOK();
    EXPECT_EQ(r.reports.filter(KMLocalizedString(u"Cannot Find Parent Task"_s)).size(), 1) << r.summary();
    KMCalTask *orphan = taskTitled(projectFor(list), u"Orphan"_s);
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->parentTask());
}

// A task completed in Google's own apps is a hidden one: it arrives only with showHidden.
TEST_F(GoogleTasksSendFetchTest, ATaskCompletedInGooglesOwnAppsArrivesCompleted)
{
    const QString id = tasksFake.addTask(list, {{u"title"_s, u"Done elsewhere"_s}});
    syncOK();
    KMProject *project = projectFor(list);
    ASSERT_TRUE(project);
    // As the service keeps a task completed in its own apps: completed, with its time, and hidden.
    clock.advance(1);
    tasksFake.changeTask(list, id, {{u"status"_s, u"completed"_s},
                                    {u"completed"_s, km::google::rfc3339UTC(km::Date(clock.now()))},
                                    {u"hidden"_s, true}});
    // This second fetch has a lower bound and asks for hidden tasks; without that the completion
    // would be left out and the local task would stay open.
    syncOK();
    KMCalTask *task = taskTitled(projectFor(list), u"Done elsewhere"_s);
    ASSERT_TRUE(task);
    EXPECT_TRUE(KMCalTask::dateFrom(task->value(u"completedDate")));
}

// A same-instant change after the stored last edit comes with updatedMin at that instant; the
// task already known (same etag) is not applied twice.
TEST_F(GoogleTasksSendFetchTest, AChangeInTheInstantOfTheLastEditIsFetched)
{
    tasksFake.addTask(list, {{u"title"_s, u"One"_s}});
    syncOK();
    const km::Date lastEdit =
        tasksAccount()->value(u"serverState"_s).toMap().value(u"lastedit_task"_s).value<km::Date>();
    // The clock goes back only for the stamping of "Two" and is restored before the run, so the
    // sync itself does not take place in the past.
    const double now = clock.now();
    clock.set(lastEdit.seconds()); // the service stamps the next change in that same instant
    tasksFake.addTask(list, {{u"title"_s, u"Two"_s}});
    clock.set(now);
    ASSERT_EQ(tasksFake.tasks(list).last().value(u"updated"_s).toString(), km::google::rfc3339UTC(lastEdit));
    syncOK();
    EXPECT_TRUE(taskTitled(projectFor(list), u"One"_s));
    EXPECT_TRUE(taskTitled(projectFor(list), u"Two"_s));
    // The count runs over the whole store rather than one project, so a copy of "One" put
    // elsewhere would be found too. performBlockAndWait() returns after the block has run, so the
    // counter can be captured by reference.
    int ones = 0;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const auto &o : s->objectsForFetchRequest(km::ostore::FetchRequest(u"KMCalTask"_s)))
            ones += o->value(u"title").toString() == u"One"_s;
    });
    EXPECT_EQ(ones, 1);
}

// The reply to a batch of inserts is lost after the service made the tasks: the run reports an
// error, and neither a later two-way nor an upload-only run makes them a second time.
TEST_F(GoogleTasksSendFetchTest, InsertsWhoseReplyIsLostAreNeverMadeTwice)
{
    syncOK();
    KMProject *project = projectFor(list);
    ASSERT_TRUE(project);
    // A first task settles the list (its first task changes the project, a batch of its own).
    newTask(project, u"Settled"_s, 32267);
    ASSERT_FALSE(store()->saveChanges());
    syncOK();
    // The titles carry the kind of follow-up run, so the second round's counts do not include the
    // first round's tasks.
    for (const QString &followUp : {QString(SyncOperation::kFullTwoWay), QString(SyncOperation::kUploadOnly)}) {
        for (int i = 0; i < 3; ++i)
            newTask(project, u"Lost %1 %2"_s.arg(followUp).arg(i), 32267);
        ASSERT_FALSE(store()->saveChanges());
        // The fake applies a batch and then drops the reply, so the client learns no ID for tasks
        // that already exist.
        tasksFake.api().dropBatchRepliesAfterApplying(10);
        clock.advance(5);
        const SyncRun failed = runTasks(SyncOperation::kUploadOnly);
        EXPECT_TRUE(failed.error) << failed.summary();
        int made = 0;
        for (const QJsonObject &t : tasksFake.tasks(list))
            made += t.value(u"title"_s).toString().startsWith(u"Lost "_s + followUp);
        // Three, not six or more: the failed run did not have its inserts applied again, though it
        // could not know from a reply that they had been made.
        EXPECT_EQ(made, 3) << "Google applied the batch once";
        tasksFake.api().dropBatchRepliesAfterApplying(0);
        syncOK(followUp);
        // This two-way run follows either kind of follow-up, so both sides have been matched with
        // each other before copies are counted.
        syncOK();
        QMap<QString, int> remote;
        for (const QJsonObject &t : tasksFake.tasks(list))
            if (!t.value(u"deleted"_s).toBool())
                ++remote[t.value(u"title"_s).toString()];
        int local = 0;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            for (const auto &o : s->objectsForFetchRequest(km::ostore::FetchRequest(u"KMCalTask"_s)))
                local += o->value(u"title").toString().startsWith(u"Lost "_s + followUp);
        });
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(remote.value(u"Lost %1 %2"_s.arg(followUp).arg(i)), 1) << followUp.toStdString() << " " << i;
        // The local count must match the remote one: a task fetched back as a new object, instead
        // of being matched with its original, would make it four or more.
        EXPECT_EQ(local, 3) << followUp.toStdString();
    }
}

} // namespace
} // namespace km::test::gcal
