// Projects: next-action renumbering, content types and the split they cause, duplicates with a
// unique title, eligible projects, sync records and the sync calendar.
#include "TaskBehaviourTest.h"

#include "model/KMCalCalendar.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

namespace km::model::test {
namespace {

// The tests build projects and tasks through the helpers of the base fixture and mostly look at
// the result after save(), since several effects are checked only once the store has been saved.
class ProjectBehaviourTest : public TaskBehaviourTest {
protected:
    // Top-level tasks of the project with the actions, in sequence order.
    QList<ObjectRef<KMCalTask>> tasksIn(KMProject *p, const QList<qint64> &actions)
    {
        QList<ObjectRef<KMCalTask>> tasks;
        for (qsizetype i = 0; i < actions.size(); ++i) {
            ObjectRef<KMCalTask> t = task(kNow);
            t->setToOne(u"project", p);
            // The steps of 10 make renumbering visible: 10, 20, 30 become 1, 2, 3 when it ran and
            // stay as they are when it did not. The qualified call goes to the base class's
            // setValue and passes by any override in the task.
            t->ManagedObject::setValue(u"sequence", qlonglong(10 * (i + 1)));
            t->ManagedObject::setValue(u"actionInteger", qlonglong(actions[i]));
            tasks << t;
        }
        return tasks;
    }
    static QList<qint64> actionsOf(const QList<ObjectRef<KMCalTask>> &tasks)
    {
        QList<qint64> actions;
        for (const auto &t : tasks)
            actions << t->action();
        return actions;
    }
    static QList<qint64> sequencesOf(const QList<ObjectRef<KMCalTask>> &tasks)
    {
        QList<qint64> sequences;
        for (const auto &t : tasks)
            sequences << t->sequence();
        return sequences;
    }
};

// In the first row the 1 moves up to the first task, the second drops to 0 and the 2 stays. A
// leading 5 stays and no later task gets the 1, whereas a leading 8 stays but is passed over, so
// the 1 goes to the second task.
TEST_F(ProjectBehaviourTest, ASequentialProjectKeepsItsFirstOpenTaskAsNextAction)
{
    struct Case {
        QList<qint64> before, after;
    } cases[] = {
        {{0, 1, 2}, {1, 0, 2}},
        {{5, 1, 2}, {5, 0, 2}},
        {{8, 0, 1}, {8, 1, 0}},
    };
    for (const Case &c : cases) {
        ObjectRef<KMProject> p = project(QStringLiteral("Seq"), KMCalTask::kSequentialProjectType);
        const auto tasks = tasksIn(p.get(), c.before);
        // Saving is enough to renumber here; nothing in this test calls
        // setNextActionAndSortOrderForTasks itself.
        save();
        EXPECT_EQ(actionsOf(tasks), c.after);
        EXPECT_EQ(sequencesOf(tasks), (QList<qint64>{1, 2, 3}));
    }
}

TEST_F(ProjectBehaviourTest, RenumberingSkipsClosedTasksAndRecursesIntoChildren)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Seq"), KMCalTask::kSequentialProjectType);
    save();
    const auto tasks = tasksIn(p.get(), {1, 0, 0});
    // The first task is completed while it holds the action 1 and the third is deleted, so the
    // second is the only open top-level task left.
    tasks[0]->ManagedObject::setValue(u"completedDate", date(kNow));
    ctx()->deleteObject(tasks[2].get());
    ObjectRef<KMCalTask> parent = tasks[1];
    ObjectRef<KMCalTask> item = childOf(parent.get(), QStringLiteral("Item"), 1);
    ObjectRef<KMCalTask> sub = childOf(parent.get(), QStringLiteral("Sub"));
    item->ManagedObject::setValue(u"sequence", 7);
    // The child count is written by hand to match the two children just made, before the
    // renumbering is asked for.
    parent->ManagedObject::setValue(u"childCountInternal", 2);
    p->setNextActionAndSortOrderForTasks(true);
    save();
    // The completed task keeps both its sequence 10 and its old action 1; neither is cleared or
    // handed on from it.
    EXPECT_EQ(tasks[0]->sequence(), 10);
    EXPECT_EQ(tasks[0]->action(), 1);
    // A parent with open children does not become the next action itself: it is set active and its
    // subtask takes the next action. The other child, made with the extra argument 1, keeps its
    // sequence 7.
    EXPECT_EQ(parent->action(), KMCalTask::ActionActive);
    EXPECT_EQ(sub->action(), KMCalTask::ActionNextAction);
    EXPECT_EQ(item->sequence(), 7);
}

// Each row brings in one obstacle: a running sync, the inbox, or the type 0. The first two rows
// share the type 1, so the type is not what sets them apart from each other.
TEST_F(ProjectBehaviourTest, NoRenumberingDuringASyncForTheInboxOrAnotherType)
{
    struct Case {
        const char *name;
        bool synching;
        qint64 type;
        bool inbox;
    } cases[] = {{"sync", true, 1, false}, {"inbox", false, 1, true}, {"parallel", false, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        syncAccounts.setSynching(c.synching);
        // The inbox is fetched from the store rather than made, so its type is written afterwards
        // in the same way as for the other projects.
        ObjectRef<KMProject> p = c.inbox ? ObjectRef<KMProject>(KMProject::InboxUsingCalendarStore(s()))
                                         : project(QStringLiteral("P"), c.type);
        p->ManagedObject::setValue(u"typeInteger", qlonglong(c.type));
        save();
        const auto tasks = tasksIn(p.get(), {0, 0});
        // Renumbering is asked for directly and then given a second chance by save(). Neither may
        // touch the tasks, which keep the actions 0, 0 and the sequences 10, 20.
        p->setNextActionAndSortOrderForTasks(true);
        save();
        EXPECT_EQ(actionsOf(tasks), (QList<qint64>{0, 0}));
        EXPECT_EQ(sequencesOf(tasks), (QList<qint64>{10, 20}));
        // The sync flag lives in the fixture and not in the row, so it is switched off again
        // before anything else runs.
        syncAccounts.setSynching(false);
    }
}

TEST_F(ProjectBehaviourTest, BecomingNotesOnlySplitsOffTheTasks)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Garden"), KMCalTask::kSequentialProjectType);
    // The project must allow both kinds first, or there would be nothing to split when it is
    // narrowed to notes.
    p->setContentType(KMProject::TasksAndNotes);
    p->ManagedObject::setValue(u"automaticallyCompleteProjectWithLastTask", true);
    const auto tasks = tasksIn(p.get(), {0, 0});
    ObjectRef<> n = note();
    n->setToOne(u"project", p.get());
    save();
    p->setContentType(KMProject::NotesOnly);
    save();
    // The new project is not returned by setContentType, so it is reached through a task that was
    // moved into it.
    auto *split = dynamic_cast<KMProject *>(tasks[0]->project());
    ASSERT_NE(split, nullptr);
    ASSERT_NE(split, p.get());
    EXPECT_EQ(split->title(), QStringLiteral("Garden (Tasks)"));
    EXPECT_EQ(split->contentType(), KMProject::TasksOnly);
    // The split-off project takes over the sequential type and the automatic completion, so the
    // tasks behave as before. The old project keeps the note and changes to the notes-only type.
    EXPECT_EQ(split->type(), KMCalTask::kSequentialProjectType);
    EXPECT_TRUE(split->value(u"automaticallyCompleteProjectWithLastTask").toBool());
    EXPECT_EQ(tasks[1]->project(), split);
    EXPECT_EQ(n->toOne(u"project"), p.get());
    EXPECT_EQ(p->value(u"typeInteger").toLongLong(), KMProject::kNotesOnlyProjectType);
}

// The account supports only KMCalNote. Assigning it and saving is enough to change the content
// type; setContentType is not called.
TEST_F(ProjectBehaviourTest, AnAccountThatCannotHoldTasksForcesNotesOnly)
{
    auto evernote = serviceAccount(QStringLiteral("KMSyncAccountEvernote"), {QStringLiteral("KMCalNote")});
    ObjectRef<KMProject> p = project(QStringLiteral("Notebook"));
    save();
    p->setToMany(u"syncAccounts", {ObjectRef<>(evernote.get())});
    save();
    EXPECT_EQ(p->contentType(), KMProject::NotesOnly);
    EXPECT_EQ(p->value(u"typeInteger").toLongLong(), KMProject::kNotesOnlyProjectType);
}

TEST_F(ProjectBehaviourTest, DuplicatesGetAUniqueCopyTitle)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Plan"));
    const auto tasks = tasksIn(p.get(), {0, 0});
    // One of the two tasks is completed before copying, so that the count of two active tasks in
    // the copy shows that it was reopened there.
    tasks[1]->setIsCompleted(true);
    childOf(tasks[0].get(), QStringLiteral("Step"));
    save();
    ObjectRef<KMProject> first = p->duplicate();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), QStringLiteral("Plan Copy"));
    EXPECT_FALSE(first->uid().isEmpty());
    EXPECT_NE(first->uid(), p->uid());
    // Both top-level tasks are copied open; the subtask comes with its parent.
    EXPECT_EQ(first->activeTopLevelTasks().size(), 2);
    save();
    // "Plan Copy" is taken by the first duplicate, which has been saved by now, so the next one
    // gets the number 2 and not 1.
    EXPECT_EQ(p->duplicate()->title(), QStringLiteral("Plan Copy 2"));
    save();
    ObjectRef<KMProject> done = project(QStringLiteral("Trip Copy"));
    done->setIsCompleted(true);
    save();
    // The completed project named "Trip Copy" does not reserve its title, so the plain copy title
    // is still given out.
    EXPECT_EQ(project(QStringLiteral("Trip"))->findUniqueCopyOfTitleUsingStore(QStringLiteral("Trip"), s()),
              QStringLiteral("Trip Copy"));
}

TEST_F(ProjectBehaviourTest, ContentTypeSyncCalendarAndEligibleProjects)
{
    ObjectRef<KMProject> plain = project(QStringLiteral("Plain"));
    // Content type 0 reads back as TasksAndNotes, so a project without a stored choice holds both.
    plain->setContentType(0);
    EXPECT_EQ(plain->contentType(), KMProject::TasksAndNotes);
    // Content type 1 shares its attribute with a task's reminder mark.
    plain->setContentType(KMProject::TasksAndNotes);
    EXPECT_FALSE(plain->isEKReminder());
    plain->setContentType(0);
    ObjectRef<KMProject> notes = project(QStringLiteral("Memos"));
    notes->setContentType(KMProject::NotesOnly);
    // Without an account the content type picks the calendar: notes-only projects go to the
    // default notes calendar, others to the default task calendar.
    EXPECT_EQ(notes->syncCalendar(), KMCalCalendarStoreDefaultCalendars::defaultNotesCalendar(s()));
    EXPECT_EQ(plain->syncCalendar(), KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(s()));

    auto account = serviceAccount(QStringLiteral("KMSyncAccountCalDAViCloud"), {QStringLiteral("KMCalTask")});
    ObjectRef<KMProject> mine = project(QStringLiteral("Mine")), taken = project(QStringLiteral("Taken"));
    auto other = serviceAccount(QStringLiteral("KMSyncAccountToodledo"), {QStringLiteral("KMCalTask")});
    // This project already belongs to another account and must therefore be missing from the list
    // below.
    taken->setToMany(u"syncAccounts", {ObjectRef<>(other.get())});
    mine->setToMany(u"syncAccounts", {ObjectRef<>(account.get())});
    account->setToOne(u"defaultFolder", mine.get());
    save();
    QStringList offered;
    for (const QVariant &entry : KMProject::eligibleProjectsToSyncWithAccountUsingStore(account.get(), s())) {
        const QVariantMap m = entry.toMap();
        // Each entry becomes title:selected:default with 1 for true, so "Mine:1:1" is the project
        // that has this account and is also its default folder.
        offered << QStringLiteral("%1:%2:%3")
                       .arg(m.value(QStringLiteral("title")).toString())
                       .arg(m.value(QStringLiteral("selected")).toBool())
                       .arg(m.value(QStringLiteral("defaultProject")).toBool());
    }
    // The order of the offered projects is not part of what is tested.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Memos:0:0"), QStringLiteral("Mine:1:1"), QStringLiteral("Plain:0:0")}));

    const int before = account->recordsAsked;
    // Once per supported class the project is a kind of.
    account->supported = {QStringLiteral("KMCalNote"), QStringLiteral("KMCalTask"), QStringLiteral("KMProject")};
    // Three classes are supported, but the count rises by two: a project is a KMCalTask and a
    // KMProject, not a KMCalNote. With the account in the ignore list the next call adds nothing.
    mine->createSyncInfoRecordsIgnoringSyncAccounts({});
    EXPECT_EQ(account->recordsAsked, before + 2);
    mine->createSyncInfoRecordsIgnoringSyncAccounts({account->objectID()});
    EXPECT_EQ(account->recordsAsked, before + 2);
    save();
}

// The notes leave through the note's own move: into the new project and the calendar that project
// gives them (the built-in notes calendar for a project without account).
TEST_F(ProjectBehaviourTest, BecomingTasksOnlyMovesTheNotesThroughTheNotesMove)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Trip"));
    p->setContentType(KMProject::TasksAndNotes);
    ObjectRef<> cal = calendar();
    ObjectRef<> n = note();
    // The note starts in an ordinary calendar, so that ending up in the built-in one can only come
    // from the move.
    n->setToOne(u"calendar", cal.get());
    n->setToOne(u"project", p.get());
    save();
    p->setContentType(KMProject::TasksOnly);
    save();
    auto *split = dynamic_cast<KMProject *>(n->toOne(u"project"));
    ASSERT_NE(split, nullptr);
    ASSERT_NE(split, p.get());
    EXPECT_EQ(split->title(), QStringLiteral("Trip (Notes)"));
    EXPECT_EQ(split->contentType(), KMProject::NotesOnly);
    ManagedObject *builtIn = KMCalCalendar::KMBuiltInNotesCalendarUsingStore(s());
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(n->toOne(u"calendar"), builtIn);
}

TEST_F(ProjectBehaviourTest, AProjectIgnoresTheCalendarSetter)
{
    ObjectRef<KMProject> p = project(QStringLiteral("Trip"));
    ManagedObject *before = p->calendar();
    ObjectRef<> cal = calendar();
    // Both the setter and the write by key are tried, since closing just one of them would leave
    // the other able to change the project's calendar.
    p->setCalendar(cal.get());
    p->setValue(u"calendar", QVariant::fromValue(cal));
    EXPECT_EQ(p->calendar(), before);
    // A task takes it, by either road.
    ObjectRef<KMCalTask> t = task(kNow);
    t->setCalendar(cal.get());
    EXPECT_EQ(t->calendar(), cal.get());
    ObjectRef<> other = calendar();
    t->setValue(u"calendar", QVariant::fromValue(other));
    EXPECT_EQ(t->calendar(), other.get());
}

TEST_F(ProjectBehaviourTest, TheInboxGetsItsUIDOnItsFirstSaveAsAChangedObject)
{
    KMProject *inbox = KMProject::InboxUsingCalendarStore(s());
    ASSERT_NE(inbox, nullptr);
    // The UID is emptied on an inbox that the store already hands out, and the changed sequence
    // gives save() a further edit to write. Saving must then fill the UID in again.
    inbox->setUid(QString());
    inbox->ManagedObject::setValue(u"sequence", 3);
    save();
    EXPECT_FALSE(inbox->uid().isEmpty());
}

} // namespace
} // namespace km::model::test
