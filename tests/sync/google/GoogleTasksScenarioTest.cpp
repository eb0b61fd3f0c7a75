// Whole Google Tasks syncs against FakeGoogleTasks: a first sync flattening three levels, two
// accounts on one Google account converging through changes, deletions and a move, a parent and
// child made in one run, a sequential project laid out move by move, a vanished list, no default
// task calendar, Reset-server with failures, and the fake's own order rules.
#include "GoogleTasksSyncSupport.h"

#include "model/KMAbstractSyncInfo.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/objectstore/Context.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ObjectID;

namespace km::test::gcal
{
namespace
{

// Builds a task resource as Google's JSON. The extras go in after the title, and
// QJsonObject::insert() replaces an existing key, so a "title" among them would win.
QJsonObject gtask(const QString &title, const QJsonObject &extra = {})
{
    QJsonObject t{{u"title"_s, title}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

// Each test gets a fresh fixture, with both list IDs empty until seed() or the test itself fills
// them. seed() only touches the fake, so nothing is local before the first syncOK().
class GoogleTasksScenarioTest : public GoogleTasksSyncTest
{
protected:
    // Work (3 tasks, one with a child whose child has a child), Home (2), Empty.
    void seed()
    {
        work = tasksFake.addTasklist(u"Work"_s);
        home = tasksFake.addTasklist(u"Home"_s);
        tasksFake.addTasklist(u"Empty"_s);
        // The last argument names the sibling to follow. Without it a task goes to the head of its
        // siblings, so A, B and C created plainly would end up as C, B, A.
        const QString a = tasksFake.addTask(work, gtask(u"A"_s));
        const QString b = tasksFake.addTask(work, gtask(u"B"_s), {}, a);
        tasksFake.addTask(work, gtask(u"C"_s), {}, b);
        const QString b1 = tasksFake.addTask(work, gtask(u"B1"_s), b);
        const QString b1x = tasksFake.addTask(work, gtask(u"B1x"_s), b1);
        tasksFake.addTask(work, gtask(u"B1xy"_s), b1x);
        const QString h1 = tasksFake.addTask(home, gtask(u"H1"_s, {{u"due"_s, u"2026-12-24T00:00:00.000Z"_s}}));
        tasksFake.addTask(home, gtask(u"H2"_s, {{u"status"_s, u"completed"_s}, {u"completed"_s, u"2026-12-01T10:00:00.000Z"_s}}),
                          {}, h1);
    }
    void syncOK(const ObjectID &id = {})
    {
        // The fake stamps its changes from this clock, so time moves on between runs. The ASSERT
        // below leaves only this helper: the calling test goes on after a failed run.
        clock.advance(5);
        const SyncRun r = runTasks(SyncOperation::kFullTwoWay, id);
        ASSERT_EQ(r.error, km::Error()) << r.summary();
    }
    QString work, home;
};

TEST_F(GoogleTasksScenarioTest, FirstSyncFlattensToTheTopAncestorAndKeepsGooglesOrder)
{
    seed();
    signIn();
    syncOK();
    // outline() prints top-level tasks and their direct children only. A B1x still hanging under
    // B1 would be missing here, not indented further, so the three equal indents show that all of
    // B's descendants became its children.
    EXPECT_EQ(outline(projectFor(work)), (QStringList{u"A"_s, u"B"_s, u"  B1"_s, u"  B1x"_s, u"  B1xy"_s, u"C"_s}));
    KMProject *homeProject = projectFor(home);
    ASSERT_TRUE(homeProject);
    EXPECT_EQ(outline(homeProject), (QStringList{u"H1"_s, u"H2"_s}));
    EXPECT_TRUE(taskTitled(homeProject, u"H2"_s)->isCompleted());
    KMCalTask *h1 = taskTitled(homeProject, u"H1"_s);
    ASSERT_TRUE(h1->dueDate());
    EXPECT_FALSE(h1->dueDateIncludesTime());
    EXPECT_TRUE(projectFor(tasksFake.tasklists().at(2).value(u"id"_s).toString()));
    // Nothing local changed: the next sync sends nothing and moves nothing.
    const int writes = tasksFake.requestCount("POST", {}) + tasksFake.requestCount("PATCH", {});
    syncOK();
    // Moves are POST requests as well, so an unchanged sum covers inserts, moves and edits at
    // once.
    EXPECT_EQ(tasksFake.requestCount("POST", {}) + tasksFake.requestCount("PATCH", {}), writes)
        << tasksFake.requestLines().join(u'\n').toStdString();
}

TEST_F(GoogleTasksScenarioTest, TwoAccountsConvergeThroughChangesDeletionsAndAMove)
{
    seed();
    const ObjectID one = tasks;
    const ObjectID two = newTasksAccount(u"Google Tasks 2"_s);
    signIn(one);
    signIn(two);
    syncOK(one);
    syncOK(two);
    ASSERT_EQ(outline(projectFor(work, one)), outline(projectFor(work, two)));

    // One: a new task with a child, a changed title, a deletion.
    KMProject *w1 = projectFor(work, one);
    KMCalTask *d = newTask(w1, u"D"_s, 0);
    newTask(w1, u"D1"_s, 1, d);
    taskTitled(w1, u"A"_s)->setTitle(u"A by one"_s);
    KMCalCalendarStoreLookups::deleteObjects(store(), {km::ostore::ObjectRef<>(taskTitled(w1, u"C"_s))});
    ASSERT_FALSE(store()->saveChanges());
    syncOK(one);
    // New tasks go first, D1 under D.
    EXPECT_EQ(tasksFake.outline(work).mid(0, 3), (QStringList{u"D"_s, u"  D1"_s, u"A by one"_s}))
        << tasksFake.requestLines().join(u'\n').toStdString();
    // Six seeded tasks, minus the deleted C, plus D and D1: 6 - 1 + 2 = 7.
    EXPECT_EQ(tasksFake.outline(work).size(), 7);
    // On Google: D moved after B.
    QMap<QString, QString> ids;
    // Titles serve as keys here, which works because each title occurs once in this list.
    for (const QJsonObject &t : tasksFake.tasks(work))
        ids.insert(t.value(u"title"_s).toString(), t.value(u"id"_s).toString());
    clock.advance(5);
    ASSERT_TRUE(tasksFake.moveTask(work, ids.value(u"D"_s), {}, ids.value(u"B"_s)));
    syncOK(one);
    // The second account has not synced since the start, so this one run has to bring in D and D1,
    // the new title, C's deletion and the move together.
    syncOK(two);
    const QStringList expected{u"A by one"_s, u"B"_s, u"  B1"_s, u"  B1x"_s, u"  B1xy"_s, u"D"_s, u"  D1"_s};
    EXPECT_EQ(outline(projectFor(work, one)), expected);
    EXPECT_EQ(outline(projectFor(work, two)), expected);
    // Only A, B, D and D1 are compared with the fake. Indexes 2 to 4 are B's descendants, which
    // the expected list holds flattened, as they are locally.
    EXPECT_EQ(tasksFake.outline(work).mid(0, 2), expected.mid(0, 2));
    EXPECT_EQ(tasksFake.outline(work).mid(5), expected.mid(5));
    // The moves were answered with the order both sides agree on: nothing is moved again.
    const int moves = tasksFake.requestCount("POST", u"/tasks/v1/lists/"_s) ;
    syncOK(one);
    syncOK(two);
    // Inserts and moves both fall under this path prefix, so the two extra runs may have added
    // neither.
    EXPECT_EQ(tasksFake.requestCount("POST", u"/tasks/v1/lists/"_s), moves)
        << tasksFake.requestLines().join(u'\n').toStdString();
}

TEST_F(GoogleTasksScenarioTest, ASequentialProjectIsLaidOutOneMoveAPass)
{
    work = tasksFake.addTasklist(u"Work"_s);
    tasksAccount()->setValue(u"sequentialProjects", true);
    ASSERT_FALSE(store()->saveChanges());
    signIn();
    syncOK();
    KMProject *project = projectFor(work);
    ASSERT_TRUE(project);
    // The tasks are created as B, A, C, B2, B1, while their sequences say A 1, B 2, C 3 and,
    // counted anew under B, B1 1, B2 2. The moves must therefore follow the sequences, not the
    // order of creation.
    KMCalTask *b = newTask(project, u"B"_s, 2);
    newTask(project, u"A"_s, 1);
    newTask(project, u"C"_s, 3);
    newTask(project, u"B2"_s, 2, b);
    newTask(project, u"B1"_s, 1, b);
    ASSERT_FALSE(store()->saveChanges());
    const qsizetype from = tasksFake.requestLines().size();
    clock.advance(5);
    const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
    ASSERT_EQ(r.error, km::Error()) << r.summary();
    // Five tasks take five passes with one move each, and a sixth finds nothing left to move.
    EXPECT_EQ(r.passesOf(u"sendUpdatedTaskPositioningToGoogle"_s), 6) << r.summary();
    QStringList moves;
    QMap<QString, QString> titles;
    for (const QJsonObject &t : tasksFake.tasks(work))
        titles.insert(t.value(u"id"_s).toString(), t.value(u"title"_s).toString());
    for (const QString &line : tasksFake.requestLines().mid(from)) {
        if (!line.contains(u"/move"_s))
            continue;
        // A line reads like POST /tasks/v1/lists/LIST/tasks/TASK/move?..., so splitting at the
        // slashes gives "POST " as field 0, the list as field 4 and the task as field 6.
        const QString id = line.section(u'/', 6, 6);
        const QUrlQuery q(line.section(u'?', 1));
        // An absent parent or previous looks up an empty key, and QMap::value() then gives an
        // empty string. Hence "A||" is a move to the head of the top level, and "B2|B|B1" a move
        // under B right after B1.
        moves << titles.value(id) + u'|' + titles.value(q.queryItemValue(u"parent"_s)) + u'|' +
                     titles.value(q.queryItemValue(u"previous"_s));
    }
    EXPECT_EQ(moves, (QStringList{u"A||"_s, u"B||A"_s, u"C||B"_s, u"B1|B|"_s, u"B2|B|B1"_s}));
    EXPECT_EQ(tasksFake.outline(work), (QStringList{u"A"_s, u"B"_s, u"  B1"_s, u"  B2"_s, u"C"_s}));

    // The moves' answers stored the order both sides agree on: a title change is a patch, no move.
    taskTitled(project, u"B1"_s)->setTitle(u"B1 renamed"_s);
    ASSERT_FALSE(store()->saveChanges());
    const qsizetype next = tasksFake.requestLines().size();
    syncOK();
    const QStringList later = tasksFake.requestLines().mid(next);
    EXPECT_TRUE(later.filter(u"/move"_s).isEmpty()) << later.join(u'\n').toStdString();
    EXPECT_EQ(later.filter(u"PATCH "_s).size(), 1) << later.join(u'\n').toStdString();
    EXPECT_EQ(outline(project), (QStringList{u"A"_s, u"B"_s, u"  B1 renamed"_s, u"  B2"_s, u"C"_s}));
}

TEST_F(GoogleTasksScenarioTest, AVanishedListTakesItsProjectAndTasks)
{
    seed();
    signIn();
    syncOK();
    ASSERT_TRUE(projectFor(home));
    // Projects are counted as KMCalTask objects too, so the vanished Home list costs one project
    // plus H1 and H2.
    const int before = countOf(u"KMCalTask"_s);
    tasksFake.removeTasklist(home);
    syncOK();
    EXPECT_FALSE(projectFor(home));
    EXPECT_EQ(countOf(u"KMCalTask"_s), before - 3) << "the project and its two tasks";
}

TEST_F(GoogleTasksScenarioTest, WithoutADefaultTaskCalendarThePageIsNotSaved)
{
    seed();
    signIn();
    tasksAccount()->setToOne(u"defaultTaskCalendar", nullptr);
    ASSERT_FALSE(store()->saveChanges());
    clock.advance(5);
    const SyncRun r = runTasks(SyncOperation::kFullTwoWay);
    EXPECT_EQ(r.error.code(), SyncOperationGoogleTasks::ErrorNoDefaultCalendar) << r.summary();
    // outline() also returns an empty list for a missing project, so the project must be known to
    // exist before an empty outline says anything about its tasks.
    ASSERT_TRUE(projectFor(work));
    EXPECT_TRUE(outline(projectFor(work)).isEmpty());
    EXPECT_TRUE(outline(projectFor(home)).isEmpty());
    // The page is rolled back, its message is kept.
    store()->managedObjectContext()->processPendingChanges();
    EXPECT_EQ(countOf(u"KMUserMessage"_s), 1);
}

TEST_F(GoogleTasksScenarioTest, ResetServerCountsAllButOneFailure)
{
    // The message shows one less than the failures: 3 give 2, 2 give 1, and a single failure gives
    // 1 - 1 = 0, which is not reported.
    struct Case {
        int lists;
        int failures;
        int shown; // -1: no message
    } cases[] = {{3, 0, -1}, {3, 1, -1}, {3, 3, 2}, {50, 2, 1}};
    signIn();
    for (const Case &c : cases) {
        // Refused deletions leave lists behind, such as all three after the third case, so each
        // case first empties the fake.
        for (const QJsonObject &l : tasksFake.tasklists())
            tasksFake.removeTasklist(l.value(u"id"_s).toString());
        for (int i = 0; i < c.lists; ++i)
            tasksFake.addTasklist(u"L%1"_s.arg(i));
        if (c.failures)
            tasksFake.api().injectError("DELETE", u"/tasks/v1/users/@me/lists/"_s, 500, u"backendError"_s,
                                        u"Backend Error"_s, c.failures);
        const SyncRun r = runTasks(SyncOperationGoogleTasks::kResetServer);
        EXPECT_EQ(r.error, km::Error()) << r.summary();
        // A refused list is not tried again within the run. A second try would succeed, since the
        // injected errors are used up by then, and fewer lists would remain.
        EXPECT_EQ(int(tasksFake.tasklists().size()), c.failures) << c.lists << "/" << c.failures;
        const QString message = KMLocalizedString(u"Reset Google Tasks Failure Error"_s).arg(c.shown);
        EXPECT_EQ(r.reports.filter(message).size(), c.shown < 0 ? 0 : 1) << r.summary();
        EXPECT_EQ(r.passesOf(u"sendDeleteAllTasklistsToGoogle"_s), c.lists == 50 ? 2 : 1) << r.summary();
    }
}

TEST_F(GoogleTasksScenarioTest, TheFakeKeepsGooglesOrderRules)
{
    // So small a range of positions is used up after a few inserts at the head, which forces the
    // renumbering checked below.
    tasksFake.setPositionSpace(8);
    const QString l = tasksFake.addTasklist(u"L"_s);
    const QString a = tasksFake.addTask(l, gtask(u"A"_s));
    const QString b = tasksFake.addTask(l, gtask(u"B"_s));
    EXPECT_EQ(tasksFake.outline(l), (QStringList{u"B"_s, u"A"_s})) << "inserts go first";
    const QString etagA = tasksFake.task(l, a).value(u"etag"_s).toString();
    // No gap left between 0 and B: the siblings are renumbered, with new etags.
    const QString c = tasksFake.addTask(l, gtask(u"C"_s));
    tasksFake.addTask(l, gtask(u"D"_s));
    EXPECT_EQ(tasksFake.outline(l), (QStringList{u"D"_s, u"C"_s, u"B"_s, u"A"_s}));
    // A itself is not touched between the two reads; only C and D are inserted. Its new etag can
    // therefore come only from the renumbering.
    EXPECT_NE(tasksFake.task(l, a).value(u"etag"_s).toString(), etagA);
    EXPECT_EQ(tasksFake.task(l, a).value(u"position"_s).toString().size(), 20);
    const QString c1 = tasksFake.addTask(l, gtask(u"C1"_s), c);
    EXPECT_FALSE(tasksFake.moveTask(l, a, {}, c1)) << "previous is not a sibling";
    EXPECT_TRUE(tasksFake.moveTask(l, c, {}, a));
    EXPECT_EQ(tasksFake.outline(l), (QStringList{u"D"_s, u"B"_s, u"A"_s, u"C"_s, u"  C1"_s})) << "subtasks move along";
    EXPECT_TRUE(tasksFake.deleteTask(l, c));
    EXPECT_TRUE(tasksFake.task(l, c1).value(u"deleted"_s).toBool());
    EXPECT_FALSE(tasksFake.deleteTask(l, c)) << "already deleted";
    // 15:30 at +01:00 is 14:30 UTC on the same day; the time is dropped and midnight UTC is kept.
    const QString e = tasksFake.addTask(l, gtask(u"E"_s, {{u"due"_s, u"2026-12-24T15:30:00.000+01:00"_s}}));
    EXPECT_EQ(tasksFake.task(l, e).value(u"due"_s).toString(), u"2026-12-24T00:00:00.000Z"_s) << "the date only";
    (void)b;
}

} // namespace
} // namespace km::test::gcal
