// Completing and reopening tasks: next occurrences with carried subtasks, counted series, project
// completion, next actions and rule normalisation.
#include "TaskBehaviourTest.h"

#include "model/KMCalAlarm.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

namespace km::model::test {
namespace task_completion_test {

// Adding whole days keeps the wall time only if no clock change lies between. That holds for the
// May weeks used here in both zones.
constexpr double kDay = 86400;

class TaskCompletionTest : public TaskBehaviourTest {};

// Completing one occurrence returns a new task for the next, while the completed one keeps its due
// date. Checklist items and children of recurrence type 3 are completed with it and copied to the
// new task, a child with its own rule moves over as it is, and a child that was already done stays
// behind.
TEST_F(TaskCompletionTest, CompletingAWeeklyTaskCarriesItsRepeatingChildren)
{
    for (const char *zone : {"Europe/Paris", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // 800175600 is 07:00 UTC, which is 09:00 in Paris on summer time. New York is six hours
        // behind, so its 09:00 comes 6 * 3600 seconds later.
        pin.setZone(QString::fromLatin1(zone));
        // Monday 11 May 2026, 09:00 in the zone.
        const double monday = 800175600 + (QLatin1String(zone) == QLatin1String("Europe/Paris") ? 0 : 6 * 3600);
        ObjectRef<KMCalTask> t = task(monday);
        repeatWeekly(t.get());
        // No recurrence type is set on this child: being a checklist item is enough for it to be
        // carried over.
        ObjectRef<KMCalTask> checklist = childOf(t.get(), QStringLiteral("Pack"), 1);
        ObjectRef<KMCalTask> sunday = childOf(t.get(), QStringLiteral("Prepare"));
        sunday->setRecurrenceType(3);
        // Set before the due time, which would otherwise be moved to the end of its day and spoil
        // the exact comparison below.
        sunday->setDueDateIncludesTime(true);
        sunday->setDueTime(monday - kDay);
        ObjectRef<KMCalTask> before = childOf(t.get(), QStringLiteral("Warm up"));
        before->setRecurrenceType(3);
        before->setStartDateIncludesTime(true);
        before->setStartTime(monday - 7200);
        ObjectRef<KMCalTask> own = childOf(t.get(), QStringLiteral("Own series"));
        own->setDueDateIncludesTime(true);
        own->setDueTime(monday + 3 * kDay);
        repeatWeekly(own.get());
        ObjectRef<KMCalTask> done = childOf(t.get(), QStringLiteral("Done"));
        done->setIsCompleted(true);
        save();

        ObjectRef<KMCalTask> next = t->_setIsComplete(true);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->dueTime(), monday + 7 * kDay);
        EXPECT_EQ(next->title(), t->title());
        EXPECT_FALSE(next->isCompleted());
        EXPECT_TRUE(t->isCompleted());
        EXPECT_EQ(t->percentComplete(), 100);
        EXPECT_EQ(t->dueTime(), monday);
        for (const auto &carried : {checklist, sunday, before})
            EXPECT_TRUE(carried->isCompleted()) << carried->title().toStdString();
        QHash<QString, KMCalTask *> copies;
        for (const ObjectRef<> &c : next->toMany(u"subTasks"))
            copies.insert(static_cast<KMCalTask *>(c.get())->title(), static_cast<KMCalTask *>(c.get()));
        // Pack, Prepare, Warm up and Own series make four; Done is not among them. The assert
        // stops the test early because the lookups below would add a null entry for a missing
        // title and then use it.
        ASSERT_EQ(copies.keys().size(), 4) << copies.keys().join(u',').toStdString();
        for (KMCalTask *c : copies)
            EXPECT_FALSE(c->isCompleted()) << c->title().toStdString();
        EXPECT_TRUE(copies[QStringLiteral("Pack")]->isChecklistItem());
        // Copies keep their distance from the parent: one day before Monday becomes one day before
        // the next Monday, that is 7 - 1 = 6 days on. The start two hours ahead shifts in the same
        // way.
        EXPECT_EQ(copies[QStringLiteral("Prepare")]->dueTime(), monday + 6 * kDay);
        EXPECT_EQ(copies[QStringLiteral("Warm up")]->startTime(), monday + 7 * kDay - 7200);
        // The same object now hangs under the new task, with its due time unchanged, since its own
        // rule decides when it repeats.
        EXPECT_EQ(copies[QStringLiteral("Own series")], own.get());
        EXPECT_EQ(own->dueTime(), monday + 3 * kDay);
        EXPECT_EQ(done->parentTask(), t.get());
        save();

        const QVariant completedAt = t->value(u"completedDate");
        // With the clock a minute further on, a second completion that did any work would show up
        // as a new completion date or a second next task.
        clock.advance(60);
        EXPECT_FALSE(t->_setIsComplete(true));
        EXPECT_TRUE(sameValue(t->value(u"completedDate"), completedAt));
    }
}

// The count includes the current occurrence. A series of 3 leaves 2 on the second task and 1 on
// the third, and completing the third creates nothing, so two tasks are created in all.
TEST_F(TaskCompletionTest, ACountedSeriesRunsOutAfterItsLastOccurrence)
{
    ObjectRef<KMCalTask> t = task(800175600);
    repeatWeekly(t.get(), 3);
    save();
    QList<qint64> countsLeft;
    ObjectRef<KMCalTask> current = t;
    int created = 0;
    while (ObjectRef<KMCalTask> next = current->_setIsComplete(true)) {
        // Turns a series that never runs out into a failure instead of an endless loop.
        ASSERT_LT(++created, 5) << "the series does not end";
        countsLeft << next->recurrenceRule()->recurrenceEnd()->occurrenceCount();
        current = next;
        save();
    }
    EXPECT_EQ(countsLeft, (QList<qint64>{2, 1}));
    EXPECT_TRUE(current->isCompleted());
}

// A task without a rule has no next occurrence, so the call returns null and the children are
// completed in place. The notification is deleted although its time, 1800 seconds ahead, has not
// come.
TEST_F(TaskCompletionTest, CompletingClearsAlarmNotificationsAndAPlainTaskCompletesItsChildren)
{
    ObjectRef<KMCalTask> t = task(kNow + 3600);
    ObjectRef<> alarm = ctx()->insert(QStringLiteral("KMCalAlarm"));
    t->setToMany(u"alarms", {alarm});
    ObjectRef<> fired = ctx()->insert(QStringLiteral("KMAlarmNotification"));
    fired->setToOne(u"parentAlarm", alarm.get());
    fired->setValue(u"dateToFire", date(kNow + 1800));
    ObjectRef<KMCalTask> a = childOf(t.get(), QStringLiteral("A")), b = childOf(t.get(), QStringLiteral("B"));
    save();
    EXPECT_FALSE(t->_setIsComplete(true));
    EXPECT_TRUE(fired->isDeleted());
    EXPECT_TRUE(a->isCompleted());
    EXPECT_TRUE(b->isCompleted());
    save();
}

TEST_F(TaskCompletionTest, ReopeningReopensACompletedParentAndProject)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Move"));
    ObjectRef<KMCalTask> parent = task(kNow), child = childOf(parent.get(), QStringLiteral("Boxes"));
    parent->setToOne(u"project", p.get());
    // The child was made before its parent had a project and so copied none; it needs its own link
    // for the reopening to reach the project.
    child->setToOne(u"project", p.get());
    parent->setIsCompleted(true);
    p->setIsCompleted(true);
    ASSERT_TRUE(child->isCompleted());
    // Reopening works upwards: an open child cannot stay under a completed parent or in a
    // completed project, so both are reopened with it.
    child->setIsCompleted(false);
    EXPECT_FALSE(child->isCompleted());
    EXPECT_EQ(child->percentComplete(), 0);
    EXPECT_FALSE(parent->isCompleted());
    EXPECT_FALSE(p->isCompleted());
    save();
}

TEST_F(TaskCompletionTest, AParentCycleFromSyncedDataEndsEveryWalk)
{
    ObjectRef<KMCalTask> a = task(kNow), b = task(kNow);
    EXPECT_TRUE(b->setParentTask(a.get()));
    // setParentTask refuses a link that would close a loop, including a task as its own parent,
    // and reports it by returning false.
    EXPECT_FALSE(a->setParentTask(b.get()));
    EXPECT_FALSE(a->setParentTask(a.get()));
    // Synced data can store the loop directly.
    a->setToOne(u"parentTask", b.get());
    // The walk goes from a to b and stops on meeting a again, so b is the only ancestor.
    EXPECT_EQ(a->ancestors().size(), 1);
    // Completion runs down to the children and reopening runs up to the parents. Each must stop at
    // a task it has already handled, or these calls would never return.
    a->setIsCompleted(true);
    EXPECT_TRUE(b->isCompleted());
    b->setIsCompleted(false);
    EXPECT_FALSE(a->isCompleted());
    EXPECT_FALSE(b->isCompleted());
}

TEST_F(TaskCompletionTest, TheLastOpenTaskCompletesAnAutomaticProject)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Trip"));
    p->ManagedObject::setValue(u"automaticallyCompleteProjectWithLastTask", true);
    ObjectRef<KMCalTask> first = task(kNow), second = task(kNow), gone = task(kNow);
    for (const auto &t : {first, second, gone})
        t->setToOne(u"project", p.get());
    save();
    first->setIsCompleted(true);
    EXPECT_FALSE(p->isCompleted());
    // The deletion is not saved yet, but the deleted task must no longer count as open; otherwise
    // completing the second task would leave the project open.
    ctx()->deleteObject(gone.get());
    second->setIsCompleted(true);
    EXPECT_TRUE(p->isCompleted());
    save();
}

TEST_F(TaskCompletionTest, NextActionMakesTheParentActiveAndResetsTheSequence)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Launch"), KMCalTask::kSequentialProjectType);
    ObjectRef<KMCalTask> parent = task(kNow);
    parent->setToOne(u"project", p.get());
    ObjectRef<KMCalTask> sub = childOf(parent.get(), QStringLiteral("Draft"));
    save();
    // The starting values go in through the base class, so the setup does not set off the side
    // effects that setAction is tested for.
    sub->ManagedObject::setValue(u"sequence", 5);
    sub->ManagedObject::setValue(u"actionInteger", 0);
    parent->ManagedObject::setValue(u"actionInteger", 0);
    sub->setAction(KMCalTask::ActionNextAction);
    EXPECT_EQ(sub->sequence(), 0);
    EXPECT_EQ(parent->action(), KMCalTask::ActionActive);
    EXPECT_TRUE(p->nextActionAndSortOrderForTasks());
    save();
    // Saving clears the project's mark. Setting the action the task already has is no change and
    // must not mark the project again.
    EXPECT_FALSE(p->nextActionAndSortOrderForTasks());
    sub->setAction(KMCalTask::ActionNextAction);
    EXPECT_FALSE(p->nextActionAndSortOrderForTasks());
}

// In a sequential project, first has the lowest sequence of the three tasks (2 against 3 and 9)
// and may not take actions 0 or 2. A task with children may not become the next action, which is
// action 1. The later task and the one in a parallel project may take all four.
TEST_F(TaskCompletionTest, WhichActionsATaskMayTake)
{
    ObjectRef<KMProject> sequential = project(QStringLiteral("Seq"), KMCalTask::kSequentialProjectType);
    ObjectRef<KMProject> parallel = project(QStringLiteral("Par"), KMProject::kParallelType);
    ObjectRef<KMCalTask> withChildren = task(kNow), first = task(kNow), later = task(kNow), elsewhere = task(kNow);
    for (const auto &t : {withChildren, first, later})
        t->setToOne(u"project", sequential.get());
    elsewhere->setToOne(u"project", parallel.get());
    childOf(withChildren.get(), QStringLiteral("Child"));
    withChildren->ManagedObject::setValue(u"sequence", 9);
    first->ManagedObject::setValue(u"sequence", 2);
    later->ManagedObject::setValue(u"sequence", 3);
    save();
    ObjectRef<KMCalTask> unsaved = task(kNow);
    // This task sits in a sequential project with no other tasks but has not been saved, and here
    // action 0 is still allowed.
    unsaved->setToOne(u"project", project(QStringLiteral("Other"), KMCalTask::kSequentialProjectType).get());
    EXPECT_TRUE(unsaved->canBeAssignedAction(0));
    withChildren->ManagedObject::setValue(u"childCountInternal", 1);
    struct Case {
        KMCalTask *task;
        QList<bool> allowed; // actions 0..3
    } cases[] = {
        {withChildren.get(), {true, false, true, true}},
        {first.get(), {false, true, false, true}},
        {later.get(), {true, true, true, true}},
        {elsewhere.get(), {true, true, true, true}},
    };
    for (const Case &c : cases)
        for (int action = 0; action < 4; ++action)
            EXPECT_EQ(c.task->canBeAssignedAction(action), c.allowed[action])
                << c.task->sequence() << " action " << action;
    // The limits on the first task do not reach action 10.
    EXPECT_TRUE(first->canBeAssignedAction(10));
}

// Recurrence type 1 repeats from the completion date, so fixed days such as the 15th have no
// meaning and are removed. The rules are changed in place: m and w are the objects given to the
// tasks, and w stays weekly with interval 2.
TEST_F(TaskCompletionTest, RepeatingFromCompletionKeepsOnlyFrequencyAndInterval)
{
    ObjectRef<KMCalTask> monthly = task(kNow), weekly = task(kNow);
    auto m = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    m->setMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, QList<int>{15}, std::nullopt);
    monthly->setRecurrenceRuleFixRule(m.get(), false);
    auto w = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    w->setWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(2, QList<int>{2, 5}, std::nullopt);
    weekly->setRecurrenceRuleFixRule(w.get(), false);
    monthly->setRecurrenceType(1);
    weekly->setRecurrenceType(1);
    // Accepts both a missing list and an empty one as having no days.
    EXPECT_FALSE(m->daysOfTheMonth() && !m->daysOfTheMonth()->isEmpty());
    EXPECT_FALSE(w->daysOfTheWeek() && !w->daysOfTheWeek()->isEmpty());
    EXPECT_EQ(w->interval(), 2);
    EXPECT_EQ(w->recurrenceType(), KMCalRecurrenceWeekly);
    save();
}

// Skipping the repeating task leaves a single open slot one week later, and skipping a task
// without a rule removes it. The test does not settle whether the remaining task is the old object
// or a new one.
TEST_F(TaskCompletionTest, SkippingAnOccurrenceLeavesOnlyTheNextOne)
{
    ObjectRef<KMCalTask> repeating = task(800175600), plain = task(kNow);
    repeatWeekly(repeating.get());
    save();
    repeating->skipOccurrence();
    plain->skipOccurrence();
    save();
    KMFetchRequest all = KMCalCalendarStoreFetchRequests::requestFor(QStringLiteral("KMCalTask"));
    // Keeps entities derived from KMCalTask out of the result, so the count covers plain tasks
    // alone.
    all.includesSubentities = false;
    const ObjectList left = KMCalCalendarStoreFetching::objectsForFetchRequest(s(), &all);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(static_cast<KMCalTask *>(left.first().get())->dueTime(), 800175600 + 7 * kDay);
}

// Values are held to 0 to 100, and 100 means completed: 150 is stored as 100 and completes the
// task, -5 is stored as 0 and reopens it. Reopening by itself resets the percentage to 0, so 40 on
// a completed task has to survive that reset.
TEST_F(TaskCompletionTest, PercentCompleteClampsAndFollowsCompletion)
{
    struct Case {
        bool completedBefore;
        qint64 value;
        qint64 stored;
        bool completedAfter;
    } cases[] = {{false, 150, 100, true}, {true, -5, 0, false}, {true, 40, 40, false}, {true, 100, 100, true}};
    for (const Case &c : cases) {
        ObjectRef<KMCalTask> t = task(kNow);
        t->setIsCompleted(c.completedBefore);
        const QVariant completedAt = t->value(u"completedDate");
        t->setPercentComplete(c.value);
        EXPECT_EQ(t->percentComplete(), c.stored) << c.value;
        EXPECT_EQ(t->isCompleted(), c.completedAfter) << c.value;
        // Setting 100 on a task that is already complete must leave its completion date alone.
        if (c.completedBefore && c.completedAfter) {
            EXPECT_TRUE(sameValue(t->value(u"completedDate"), completedAt));
        }
    }
}

} // namespace task_completion_test
} // namespace km::model::test
