// The next task of a series, the task tree with its quiet count, adopting children, moving tasks
// between projects and accounts, the projects offered and the default project of a new task.
#include "TaskBehaviourTest.h"

#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalCalendar.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

namespace km::model::test {
namespace task_subtasks_test {

constexpr double kDay = 86400;
// Counted from 1 January 2001 UTC: 9261 days and 25200 seconds, which is 07:00 UTC and 09:00 in
// Paris summer time.
constexpr double kMonday = 800175600; // 11 May 2026 09:00 Paris

// The helper below ties accounts and calendars together for the tests that move tasks; the tests
// themselves build the tasks and projects.
class TaskSubtasksTest : public TaskBehaviourTest {
protected:
    // A calendar synced by the account, which keeps it as its default task calendar.
    ObjectRef<> calendarOf(ManagedObject *account)
    {
        ObjectRef<> c = calendar();
        c->setToMany(u"syncAccounts", {ObjectRef<>(account)});
        account->setToOne(u"defaultTaskCalendar", c.get());
        return c;
    }
};

TEST_F(TaskSubtasksTest, TheNextOccurrenceFollowsTheSeedOfTheRecurrenceType)
{
    // The sign of expectedDue picks the check: a negative value expects no next task, zero expects
    // one whose date is tested by range, and a positive value is compared exactly.
    struct Case {
        const char *name;
        qint64 recurrenceType;
        bool withStart;
        bool completed;
        double expectedDue, expectedStart; // 0: none
    } cases[] = {
        {"from due", 0, true, false, kMonday + 7 * kDay, kMonday - 3600 + 7 * kDay},
        {"from start", 2, true, false, kMonday + 7 * kDay, kMonday - 3600 + 7 * kDay},
        // Completed on Saturday 9 May at the test clock's time, due at its time of day a week on.
        {"from completion", 1, false, true, 0, 0},
        {"from completion, open", 1, false, false, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<KMCalTask> t = task(kMonday);
        // The start lies an hour before the due time. Both are expected to move by 7 * 86400 =
        // 604800 seconds, so the hour between them is kept.
        if (c.withStart) {
            t->setStartDateIncludesTime(true);
            t->setStartTime(kMonday - 3600);
        }
        t->setRecurrenceType(c.recurrenceType);
        repeatWeekly(t.get());
        // The qualified call writes the attribute through the base class, so no KMCalTask override
        // of setValue takes part and the task just carries a completion date.
        if (c.completed)
            t->ManagedObject::setValue(u"completedDate", date(kNow));
        ObjectRef<KMCalTask> next = s()->nextOccurrenceAfterTask(t.get());
        // Repeating from completion needs a completion date, so the open task of that type yields
        // nothing.
        if (c.expectedDue < 0) {
            EXPECT_FALSE(next);
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_FALSE(next->isCompleted());
        // The next task is a separate object with its own uid, open even when the task it follows
        // was completed.
        EXPECT_NE(next->uid(), t->uid());
        // The range allows eight days instead of seven, because the due time of day can fall later
        // than the time of completion.
        if (c.expectedDue == 0) {
            EXPECT_GT(next->dueTime(), kNow);
            EXPECT_LE(next->dueTime(), kNow + 8 * kDay);
        } else {
            EXPECT_EQ(next->dueTime(), c.expectedDue);
            EXPECT_EQ(next->startTime(), c.expectedStart);
        }
    }
    // Saving at the end makes the new tasks go through the save as well as the calculation.
    save();
}

TEST_F(TaskSubtasksTest, NoNextOccurrenceOnceTheSeriesCountIsReached)
{
    ObjectRef<KMCalTask> t = task(kMonday);
    // With a count of five, the task itself and the four linked to it through rootItem already
    // fill the series.
    repeatWeekly(t.get(), 5);
    // The task is its own root: with four earlier ones the series holds five.
    for (int i = 1; i < 5; ++i)
        task(kMonday - i * 7 * kDay)->setToOne(u"rootItem", t.get());
    EXPECT_FALSE(s()->nextOccurrenceAfterTask(t.get()));
    // Raising the count to six leaves room for one more, which shows that the refusal above came
    // from the count.
    repeatWeekly(t.get(), 6);
    EXPECT_TRUE(s()->nextOccurrenceAfterTask(t.get()));
    // The task is inserted directly because task() would give it a due date. With a rule but no
    // date there is nothing to repeat from.
    ObjectRef<KMCalTask> undated = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
    repeatWeekly(undated.get());
    EXPECT_FALSE(s()->nextOccurrenceAfterTask(undated.get()));
}

TEST_F(TaskSubtasksTest, ADateOnlyTaskRepeatsOnTheSameWeekdayInEveryZone)
{
    for (const char *zone : {"Europe/Paris", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // kMonday is 09:00 in Paris and 03:00 in New York, so it falls on Monday 11 May in both
        // zones.
        pin.setZone(QString::fromLatin1(zone));
        ObjectRef<KMCalTask> t = task(kMonday);
        // The flag is cleared before the due time is set again, so the setter already sees a
        // date-only task.
        t->setDueDateIncludesTime(false);
        t->setDueTime(kMonday);
        repeatWeekly(t.get());
        ObjectRef<KMCalTask> next = s()->nextOccurrenceAfterTask(t.get());
        ASSERT_TRUE(next);
        EXPECT_FALSE(next->dueDateIncludesTime());
        // The distance is taken in calendar days and from the task's own due date, not from
        // kMonday, so it holds whatever time of day is stored for a date-only task.
        EXPECT_EQ(km::daysSinceDate(*next->dueDate(), t->dueDate()), 7);
        EXPECT_EQ(km::dayOfWeek(*next->dueDate()), km::dayOfWeek(*t->dueDate()));
    }
}

TEST_F(TaskSubtasksTest, TheSubtaskCountIsStoredOnEveryMutation)
{
    ObjectRef<KMCalTask> parent = task(kNow), a = task(kNow), b = task(kNow);
    // Setting an empty list stores a count of zero, and hasChildren() goes by that stored count
    // until something refreshes it.
    parent->setSubTasks({});
    EXPECT_FALSE(parent->hasChildren());
    // An unsaved child added behind the accessors is not counted until the count is refreshed.
    b->setToOne(u"parentTask", parent.get());
    EXPECT_FALSE(parent->hasChildren());
    // Adding a recounts the whole relationship instead of adding one, so b is picked up too and
    // the count goes from 0 to 2.
    parent->addSubTasksObject(a.get());
    EXPECT_EQ(parent->value(u"childCountInternal").toLongLong(), 2);
    parent->removeSubTasks({a, b});
    EXPECT_FALSE(parent->hasChildren());
    // With no stored count, hasChildren() has to look at the relationship itself and finds b.
    parent->ManagedObject::setValue(u"childCountInternal", QVariant());
    b->setToOne(u"parentTask", parent.get());
    EXPECT_TRUE(parent->hasChildren());
    // Removing the children cuts their link to the parent; b itself lives on as a task without
    // one.
    parent->removeChildren();
    EXPECT_EQ(b->parentTask(), nullptr);
    // A task never becomes its own descendant.
    parent->addSubTasksObject(a.get());
    a->addSubTasksObject(parent.get());
    EXPECT_EQ(parent->parentTask(), nullptr);
    save();
}

// Moving a child through its own parent setter recounts the old parent and the new one.
TEST_F(TaskSubtasksTest, MovingAChildRecountsBothParents)
{
    ObjectRef<KMCalTask> first = task(kNow), second = task(kNow), child = task(kNow);
    // Both parents start with a stored count of zero, so a later change in hasChildren() comes
    // from the child's move.
    first->setSubTasks({});
    second->setSubTasks({});
    // The setter reports whether the move was accepted, and the counts mean nothing if it was not,
    // hence the ASSERT.
    ASSERT_TRUE(child->setParentTask(first.get()));
    EXPECT_TRUE(first->hasChildren());
    ASSERT_TRUE(child->setParentTask(second.get()));
    EXPECT_FALSE(first->hasChildren());
    EXPECT_TRUE(second->hasChildren());
    // A null parent detaches the child, and the parent it leaves is recounted to zero.
    ASSERT_TRUE(child->setParentTask(nullptr));
    EXPECT_EQ(second->value(u"childCountInternal").toLongLong(), 0);
    save();
}

TEST_F(TaskSubtasksTest, SortedSubtasksBreakTitleTiesByObjectURI)
{
    ObjectRef<KMCalTask> parent = task(kNow);
    ObjectList children;
    // "Ä" and "a" count as equal titles, so they tie and "b" sorts last.
    for (const QString &title : {QStringLiteral("b"), QStringLiteral("Ä"), QStringLiteral("a")}) {
        ObjectRef<KMCalTask> c = childOf(parent.get(), title);
        children.append(c);
    }
    // The save comes before the sort so that the URIs used to break the tie are those of stored
    // objects.
    save();
    const ObjectList sorted = parent->sortedSubtasks();
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(static_cast<KMCalTask *>(sorted.last().get())->title(), QStringLiteral("b"));
    // Which of the two tied titles comes first is left open; what is fixed is that the smaller URI
    // does.
    EXPECT_LT(sorted[0]->objectID().uriString(), sorted[1]->objectID().uriString());
}

TEST_F(TaskSubtasksTest, AdoptingANewChildOfAChecklistOrAPlainTask)
{
    ObjectRef<> ctxObject = ctx()->insert(QStringLiteral("KMContext"));
    ObjectRef<KMProject> p = project(QStringLiteral("House"));
    // Type 1 is the checklist parent and type 0 the plain one; the child takes the type in both
    // rounds.
    for (const qint64 parentType : {qint64(1), qint64(0)}) {
        SCOPED_TRACE(parentType);
        ObjectRef<KMCalTask> parent = task(kNow + kDay);
        parent->setType(parentType);
        // The parent gets values that differ from a new task's, so it shows in the child whether
        // they were copied.
        parent->setPriority(3);
        parent->setFlagged(true);
        parent->ManagedObject::setValue(u"actionInteger", 2);
        parent->setToOne(u"context", ctxObject.get());
        parent->setProjectAndUpdateSyncAccountForProject(p.get());
        ObjectRef<KMCalTask> child = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        // The title is set before the adoption, because the parent must not replace what the child
        // already has.
        child->setTitle(QStringLiteral("Mine"));
        parent->becomeTheParentOfThisNewTask(child.get());
        EXPECT_EQ(child->title(), QStringLiteral("Mine"));
        EXPECT_EQ(child->parentTask(), parent.get());
        EXPECT_EQ(child->calendar(), parent->calendar());
        EXPECT_EQ(child->project(), p.get());
        EXPECT_EQ(child->percentComplete(), 0);
        EXPECT_EQ(child->type(), parentType);
        // A checklist item takes the parent's place in calendar and project but not its due date,
        // priority, action or flag.
        if (parentType == 1) {
            EXPECT_FALSE(child->dueDate());
            EXPECT_EQ(child->priority(), 0);
            EXPECT_EQ(child->action(), 0);
            EXPECT_FALSE(child->flagged());
            EXPECT_TRUE(child->isChecklistItem());
        } else {
            // Under a plain parent the due time, the priority of 3 and the context are passed on.
            EXPECT_EQ(child->dueTime(), parent->dueTime());
            EXPECT_EQ(child->priority(), 3);
            EXPECT_EQ(child->toOne(u"context"), ctxObject.get());
        }
    }
    save();
}

TEST_F(TaskSubtasksTest, MovesBetweenProjectsChooseCalendarAndReminderState)
{
    auto google = serviceAccount(QStringLiteral("KMSyncAccountGoogleTask"), {QStringLiteral("KMCalTask")});
    auto toodledo = serviceAccount(QStringLiteral("KMSyncAccountToodledo"), {QStringLiteral("KMCalTask")});
    // nilProject marks accounts that can hold a task without a project. The Google account is left
    // without it, and that decides the Inbox cases below.
    toodledo->nilProject = true;
    auto cloud = serviceAccount(QStringLiteral("KMSyncAccountCloud"), {QStringLiteral("KMCalTask")});
    cloud->nilProject = true;
    ObjectRef<> googleCalendar = calendarOf(google.get()), toodledoCalendar = calendarOf(toodledo.get()),
                cloudCalendar = calendarOf(cloud.get());
    ObjectRef<KMProject> synced = project(QStringLiteral("Synced"));
    synced->setToMany(u"syncAccounts", {ObjectRef<>(google.get())});
    ObjectRef<KMProject> reminders = project(QStringLiteral("List"), 0, QStringLiteral("KMProjectEK"));
    KMProject *inbox = KMProject::InboxUsingCalendarStore(s());

    ObjectRef<KMCalTask> t = task(kNow);
    // The project is set directly on the relationship, so the move under test starts with the next
    // call to the project setter.
    t->setToOne(u"project", inbox);
    ObjectRef<KMCalTask> a = childOf(t.get(), QStringLiteral("A")), b = childOf(t.get(), QStringLiteral("B"));
    // The stored count is set to the two children by hand, so the move knows that there is a
    // subtree to take along.
    t->ManagedObject::setValue(u"childCountInternal", 2);
    t->setProjectAndUpdateSyncAccountForProject(synced.get());
    // The subtasks follow the task into the project and into the calendar of the project's
    // account, and they keep their parent because the tree moves as a whole.
    for (const auto &x : {t, a, b}) {
        EXPECT_EQ(x->calendar(), googleCalendar.get());
        EXPECT_EQ(x->project(), synced.get());
    }
    EXPECT_EQ(a->parentTask(), t.get());

    // Back to the Inbox: a Google Tasks record leaves for a calendar that keeps tasks without project.
    syncRecord(t.get(), google.get(), QStringLiteral("g1"));
    save();
    // The default task calendar is stored as the text of its object URI. It is where a task goes
    // when its own account cannot keep it without a project.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(
        KMCalCalendarStoreLookups::URIForObject(cloudCalendar.get()).toString(),
        KMCalCalendarStoreDefaultCalendars::kDefaultTaskCalendarKey);
    // The Toodledo task may stay in its calendar because its account has nilProject set; the
    // Google one moves to the default, the cloud calendar.
    struct Case {
        ManagedObject *account;
        ManagedObject *expected;
    } inboxCases[] = {{toodledo.get(), toodledoCalendar.get()}, {google.get(), cloudCalendar.get()}};
    for (const Case &c : inboxCases) {
        ObjectRef<KMCalTask> lone = task(kNow);
        lone->setToOne(u"calendar", c.account == google.get() ? googleCalendar.get() : toodledoCalendar.get());
        syncRecord(lone.get(), c.account, QStringLiteral("r"));
        // Passing no project means the Inbox, not a task without any project.
        lone->setProjectAndUpdateSyncAccountForProject(nullptr);
        EXPECT_EQ(lone->project(), inbox);
        EXPECT_EQ(lone->calendar(), c.expected);
    }

    // Moving to a reminder list turns the task and its subtasks into reminders in the built-in
    // reminder calendar. Here the tree is not kept: each one ends up without a parent.
    t->setProjectAndUpdateSyncAccountForProject(reminders.get());
    ObjectRef<KMCalCalendar> reminderCalendar(KMCalCalendar::KMBuiltInReminderCalendarUsingStore(s()));
    for (const auto &x : {t, a, b}) {
        EXPECT_TRUE(x->isEKReminder());
        EXPECT_EQ(x->calendar(), reminderCalendar.get());
        EXPECT_EQ(x->project(), reminders.get());
    }
    EXPECT_EQ(a->parentTask(), nullptr);

    // A subtask moved alone leaves its parent.
    ObjectRef<KMCalTask> parent = task(kNow);
    parent->setToOne(u"project", synced.get());
    ObjectRef<KMCalTask> sub = childOf(parent.get(), QStringLiteral("Sub"));
    // Subtask and parent would be in different projects after this move, so the link between them
    // is cut.
    sub->setProjectAndUpdateSyncAccountForProject(inbox);
    EXPECT_EQ(sub->parentTask(), nullptr);
    // A project can receive the same call; with no project given it simply stays without one.
    synced->setProjectAndUpdateSyncAccountForProject(nullptr);
    EXPECT_EQ(synced->project(), nullptr);
}

TEST_F(TaskSubtasksTest, ValidProjectsAndTheDefaultProject)
{
    ObjectRef<KMProject> open = project(QStringLiteral("Open")), done = project(QStringLiteral("Done")),
                         notes = project(QStringLiteral("Notes")), later = project(QStringLiteral("alpha"));
    done->setIsCompleted(true);
    notes->setContentType(KMProject::NotesOnly);
    // The sequence outranks the title: "alpha" would come first by name, but its 1 puts it after
    // "Open".
    later->ManagedObject::setValue(u"sequence", 1);
    // The Inbox has to exist here, so that its absence from the offered projects means something.
    // The completed project and the one for notes are left out too.
    KMProject::InboxUsingCalendarStore(s());
    ObjectRef<KMCalTask> t = task(kNow);
    save();
    QStringList titles;
    for (const ObjectRef<> &p : t->validProjects())
        titles << p->value(u"title").toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open"), QStringLiteral("alpha")}));

    // A stored default project that was deleted is forgotten and the Inbox serves.
    KMSharedUserDefaultsController *settings = KMDefaultKeys::sharedGroupDefaults();
    const QString key = KMCalCalendarStoreDefaultCalendars::kDefaultProjectKey;
    settings->setObjectForKey(KMCalCalendarStoreLookups::URIForObject(open.get()).toString(), key);
    EXPECT_EQ(KMCalTask::defaultProjectForNewTaskUsingStore(s()), open.get());
    // The setting still names the project after the deletion. It is the next request for the
    // default that finds it gone, clears the key and falls back to the Inbox.
    ctx()->deleteObject(open.get());
    save();
    KMProject *chosen = KMCalTask::defaultProjectForNewTaskUsingStore(s());
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isInbox());
    EXPECT_FALSE(settings->objectForKey(key).isValid());

    // A Google Tasks default calendar takes its account's default folder over the Inbox.
    auto google = serviceAccount(QStringLiteral("KMSyncAccountGoogleTask"), {QStringLiteral("KMCalTask")});
    ObjectRef<> googleCalendar = calendarOf(google.get());
    // The stored default project was cleared above, so the choice now rests on the default
    // calendar, whose account points to its own folder.
    google->setToOne(u"defaultFolder", later.get());
    save();
    settings->setObjectForKey(KMCalCalendarStoreLookups::URIForObject(googleCalendar.get()).toString(),
                              KMCalCalendarStoreDefaultCalendars::kDefaultTaskCalendarKey);
    EXPECT_EQ(KMCalTask::defaultProjectForNewTaskUsingStore(s()), later.get());
}

TEST_F(TaskSubtasksTest, SameParentComparesParentsByObjectID)
{
    ObjectRef<KMCalTask> topA = task(kMonday), topB = task(kMonday);
    ObjectRef<KMCalTask> a1 = childOf(topA.get(), QStringLiteral("a1"));
    ObjectRef<KMCalTask> a2 = childOf(topA.get(), QStringLiteral("a2"));
    ObjectRef<KMCalTask> b1 = childOf(topB.get(), QStringLiteral("b1"));
    // Two top-level tasks count as having the same parent, namely none. A missing other task gives
    // false, so the absence of a task is not taken for the absence of a parent.
    struct Case {
        const char *name;
        KMCalTask *one, *other;
        bool same;
    } cases[] = {
        {"two top-level tasks", topA.get(), topB.get(), true},
        {"top-level against subtask", topA.get(), a1.get(), false},
        {"subtask against top-level", a1.get(), topB.get(), false},
        {"subtasks of one parent", a1.get(), a2.get(), true},
        {"subtasks of different parents", a1.get(), b1.get(), false},
        {"no other task", a1.get(), nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.one->hasSameParentAsTask(c.other), c.same);
    }
    // After a save the parents are compared by their stored IDs.
    s()->saveChanges();
    EXPECT_TRUE(a1->hasSameParentAsTask(a2.get()));
    EXPECT_FALSE(a2->hasSameParentAsTask(b1.get()));
}

} // namespace task_subtasks_test
} // namespace km::model::test
