// Task rows from store tasks: the tree with its order and loop guard, stripping, walks, completion
// with its delayed save, the date text and its staleness, priority colours, equality, write-back.
#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "taskviews/TaskRow.h"
#include "taskviews/TaskRowHeader.h"
#include "taskviews/LVTaskFormatterValues.h"

#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace task_row_test {

using km::Date;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// The seconds count from 2001-01-01 00:00 UTC: 9259 days of 86400 give 799977600, and 12 hours add
// 43200.
constexpr double kNoon = 800020800; // 2026-05-09 12:00 UTC
constexpr double kHour = 3600, kDay = 86400;

// Lines the logger writes while it lives.
class LogLines {
public:
    // A constructor can't end the test with an ASSERT, so the result is kept and count() reports a
    // failed start.
    LogLines() { m_ok = km::log::startFileLogging(m_dir.path(), QStringLiteral("test.taskrows")); }
    // Counts occurrences in the whole log since it was started, so results add up over a test
    // instead of restarting at each call. A log that didn't start or can't be opened gives -1,
    // which can't be mistaken for a log with no matches.
    int count(const QString &needle)
    {
        // Lines the logger may still hold must reach the file before it is read.
        km::log::flush();
        QFile file(km::log::currentLogFilePath());
        if (!m_ok || !file.open(QIODevice::ReadOnly))
            return -1;
        return int(QString::fromUtf8(file.readAll()).count(needle));
    }
    // The destructor body runs before the members are destroyed, so logging has ended when
    // QTemporaryDir removes its directory.
    ~LogLines() { km::log::stopFileLogging(); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Tests build store tasks with task(), turn them into TaskRow trees and compare the trees with the
// store. Two kinds of time are in play: the pinned clock decides what is overdue or stale, while
// the delayed completion save needs real seconds spent in runMainLoop().
class TaskRowTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // The colour cache is static and outlives a fixture, so it is emptied before and after a
        // test; otherwise colours read under one test's settings would show up in the next.
        TaskRow::resetPriorityColorCacheForTesting();
    }
    void TearDown() override
    {
        TaskRow::resetPriorityColorCacheForTesting();
        StoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // An ASSERT inside a helper leaves the helper alone, not the test: a failed save marks the
    // test as failed, but its remaining lines still run.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    // Inserts a task without saving it; a test that needs it stored calls save() afterwards. A
    // task without a due time keeps its due fields as inserted, and a parent is linked through its
    // own list of subtasks.
    ObjectRef<KMCalTask> task(const QString &title, std::optional<double> due = std::nullopt, KMCalTask *parent = nullptr)
    {
        // The calendar is made on the first call and shared by the later ones, so the tasks of a
        // test belong to the same calendar.
        if (!m_calendar) {
            m_calendar = ctx()->insert(QStringLiteral("KMCalCalendar"));
            m_calendar->setValue(u"title", QStringLiteral("Home"));
        }
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setToOne(u"calendar", m_calendar.get());
        // This asks whether a time was given, not whether it is nonzero: a due time of 0 would
        // still be set.
        if (due) {
            t->setDueDateIncludesTime(true);
            t->setDueTime(*due);
        }
        if (parent)
            parent->addSubTasksObject(t.get());
        return t;
    }
    static QStringList titles(const QList<TaskRow::Ptr> &rows)
    {
        QStringList out;
        for (const auto &r : rows)
            out << r->title;
        return out;
    }
    // Runs the main loop for the seconds (the delayed completion saves fire on it).
    static void runMainLoop(double seconds)
    {
        // QElapsedTimer measures real time and ignores the pinned clock, so a wait of two seconds
        // here does take two seconds.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000)
            drainMainQueue();
    }
    km::test::TestClock clock{kNoon};
    ObjectRef<> m_calendar;
};

TEST_F(TaskRowTest, TreeInDefaultOrderWithParentsListedOnce)
{
    ObjectRef<KMCalTask> parent = task(QStringLiteral("Parent"));
    ObjectRef<> project = ctx()->insert(QStringLiteral("KMProject"));
    project->setValue(u"title", QStringLiteral("House"));
    parent->setToOne(u"project", project.get());
    parent->setFlagged(true);
    parent->setPriority(5);
    ObjectRef<KMCalTask> late = task(QStringLiteral("Late"), kNoon + 2 * kDay, parent.get());
    ObjectRef<KMCalTask> early = task(QStringLiteral("Early"), kNoon + kDay, parent.get());
    ObjectRef<KMCalTask> done = task(QStringLiteral("Done"), kNoon - kDay, parent.get());
    // Done has the earliest due date of the three subtasks (a day before noon) and is still
    // expected last: completion outweighs the date in the default order.
    done->setIsCompleted(true);
    ObjectRef<KMCalTask> grandchild = task(QStringLiteral("Grandchild"), std::nullopt, early.get());
    ObjectRef<KMCalTask> alone = task(QStringLiteral("Alone"));
    save();

    // Late is passed both by itself and through its parent. It must appear once, under Parent, so
    // three tasks give two top rows.
    const QList<TaskRow::Ptr> rows = TaskRow::taskRowsWithTasks({late, parent, alone});
    ASSERT_EQ(titles(rows), (QStringList{QStringLiteral("Parent"), QStringLiteral("Alone")}));
    const TaskRow::Ptr &p = rows[0];
    EXPECT_EQ(titles(p->subtasks), (QStringList{QStringLiteral("Early"), QStringLiteral("Late"), QStringLiteral("Done")}));
    EXPECT_EQ(titles(p->subtasks[0]->subtasks), QStringList{QStringLiteral("Grandchild")});
    // The link to the parent is weak and has to be locked. Parents own their subtasks but not the
    // reverse, so a subtask row kept alone doesn't keep its parent alive.
    EXPECT_EQ(p->subtasks[0]->parentTaskRow.lock(), p);
    EXPECT_EQ(p->projectTitle, QStringLiteral("House"));
    EXPECT_TRUE(p->hasProject());
    EXPECT_TRUE(p->contextTitle.isNull());
    EXPECT_TRUE(p->flagged);
    EXPECT_EQ(p->priority, 5);
    // The tags are absent altogether, which is a different state from an empty list.
    EXPECT_FALSE(p->tagIDs);
    EXPECT_TRUE(p->almanderID == AlmanderID::AlmanderIDFromObject(parent.get()));
    EXPECT_TRUE(p->subtasks[2]->isCompleted());
    // The walk is depth first: Grandchild follows its parent Early and comes before Early's
    // sibling Late.
    EXPECT_EQ(titles(p->allDescendants()), (QStringList{QStringLiteral("Early"), QStringLiteral("Grandchild"),
                                                        QStringLiteral("Late"), QStringLiteral("Done")}));
    const TaskRow::Ptr g = p->subtasks[0]->subtasks[0];
    // Ancestors run from the nearest upwards, without the row itself.
    EXPECT_EQ(titles(g->allAncestors()), (QStringList{QStringLiteral("Early"), QStringLiteral("Parent")}));
    EXPECT_TRUE(p->isAncestorOf(*g));
    EXPECT_FALSE(g->isAncestorOf(*p));
}

TEST_F(TaskRowTest, ALoopInTheParentChainIsLeftOutWithOneErrorLine)
{
    ObjectRef<KMCalTask> a = task(QStringLiteral("A")), b = task(QStringLiteral("B")), c = task(QStringLiteral("C"));
    // The setters refuse loops; a primitive write closes one: A and B are each other's parent.
    a->addSubTasksObject(b.get());
    // Only A's side of the link is written here; the line above has already made A the parent of
    // B.
    a->setToOne(u"parentTask", b.get());
    // The log starts after the loop is closed, so it covers the building of rows and nothing
    // before it.
    LogLines log;
    // B isn't passed in, yet it is reached as A's subtask, where the loop is noticed. C shows that
    // a loop elsewhere doesn't cost an unrelated task its row.
    const QList<TaskRow::Ptr> rows = TaskRow::taskRowsWithTasks({a, c});
    ASSERT_EQ(titles(rows), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_TRUE(rows[0]->subtasks.isEmpty());
    EXPECT_EQ(log.count(TaskRow::kLoopMessage), 1);

    // A subtask under the loop (its chain circles above it) ends the walk and is left out too.
    task(QStringLiteral("D"), std::nullopt, a.get());
    // The count runs from the start of the log: one line from the first build, then two from this
    // one, for B again and for D.
    const TaskRow::Ptr row = TaskRow::taskRowWithTask(a.get());
    EXPECT_TRUE(row->subtasks.isEmpty());
    EXPECT_EQ(log.count(TaskRow::kLoopMessage), 3);
}

TEST_F(TaskRowTest, StrippingKeepsCompletedRowsAndChecklistItems)
{
    // Subtasks are built before the row that takes them, so the row is finished by pointing them
    // back at it.
    auto make = [](const char *title, bool completed, const QList<TaskRow::Ptr> &subs = {}) {
        TaskRow::Ptr r = TaskRow::create();
        r->title = QString::fromLatin1(title);
        // The state is set through the date. A tick through setIsCompleted spreads to descendants
        // and is saved after a delay, as the next test shows, which isn't wanted in a hand-made
        // tree.
        if (completed)
            r->setCompletedDate(Date(kNoon));
        r->subtasks = subs;
        for (const auto &s : subs)
            s->parentTaskRow = r;
        return r;
    };
    // The tree is root with "open" and "done", and "open" holds "inner open" and "inner done".
    // "inner done" goes in all three cases because its own parent is open and no checklist; the
    // state of root decides only about "done".
    struct Case {
        const char *name;
        bool completedParent, checklist;
        QStringList kept;
    } cases[] = {
        {"open task loses completed subtasks at every level", false, false, {"open", "inner open"}},
        {"completed task keeps its own, not its open subtasks' ones", true, false, {"open", "inner open", "done"}},
        {"open checklist keeps its completed items", false, true, {"open", "inner open", "done"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stripping changes the tree in place, so a new one is built for each case.
        TaskRow::Ptr root = make("root", c.completedParent,
                                 {make("open", false, {make("inner open", false), make("inner done", true)}),
                                  make("done", true)});
        root->isChecklistParent = c.checklist;
        root->stripCompletedSubtasks();
        EXPECT_EQ(titles(root->allDescendants()), c.kept);
    }
}

TEST_F(TaskRowTest, TickAndUntickWithinTheDelayNeverWritesCompletion)
{
    ObjectRef<KMCalTask> parent = task(QStringLiteral("Parent"));
    ObjectRef<KMCalTask> child = task(QStringLiteral("Child"), std::nullopt, parent.get());
    task(QStringLiteral("Grandchild"), std::nullopt, child.get());
    save();
    const TaskRow::Ptr row = TaskRow::taskRowWithTask(parent.get());
    const TaskRow::Ptr childRow = row->subtasks[0], grandRow = childRow->subtasks[0];

    // Ticking marks every descendant row at once, in memory only.
    row->setIsCompleted(true);
    EXPECT_TRUE(childRow->isCompleted());
    EXPECT_TRUE(grandRow->isCompleted());
    // Unticking the grandchild reopens its parent and grandparent rows.
    grandRow->setIsCompleted(false);
    EXPECT_FALSE(childRow->isCompleted());
    EXPECT_FALSE(row->isCompleted());
    // The wait runs 0.3 seconds past the delay, so a save left over from the first tick would have
    // fired before the tasks are checked.
    runMainLoop(TaskRow::kCompletionSaveDelay + 0.3);
    EXPECT_FALSE(parent->isCompleted());
    EXPECT_FALSE(child->isCompleted());

    // A tick left alone is written after the delay, the descendants' tasks untouched.
    row->setIsCompleted(true);
    // The two waits together come to the delay plus 0.3 seconds: the first check falls before the
    // save, the second after it.
    runMainLoop(0.3);
    EXPECT_FALSE(parent->isCompleted());
    runMainLoop(TaskRow::kCompletionSaveDelay);
    EXPECT_TRUE(parent->isCompleted());
    // The delayed write also saves the store, so no unsaved change is left behind.
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_EQ(row->completedDate(), KMCalCalendarItem::dateFrom(parent->value(u"completedDate")));
}

TEST_F(TaskRowTest, DateTextIsRemadeWhenItTurnsStale)
{
    // kNoon is 14:00 in Paris, 08:00 in New York and 22:30 on Lord Howe, so the same instant lies
    // 10, 16 and 1.5 hours before local midnight.
    for (const char *zone : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        km::test::TimeZonePin pin{QString::fromLatin1(zone)};
        // The previous zone left the clock at its midnight.
        clock.set(kNoon);
        ObjectRef<KMCalTask> timed = task(QStringLiteral("Timed"), kNoon + 60);
        ObjectRef<KMCalTask> untimed = task(QStringLiteral("Untimed"));
        untimed->setDueDate(km::endOfDay(Date(kNoon)));
        untimed->setDueDateIncludesTime(false);
        save();
        const TaskRow::Ptr t = TaskRow::taskRowWithTask(timed.get()), u = TaskRow::taskRowWithTask(untimed.get());
        EXPECT_FALSE(t->startDueDateString().isEmpty());
        EXPECT_TRUE(t->startDueDateString().hasParagraphStyle());
        // The result is dropped on purpose: the call makes the text at kNoon, so that its age can
        // be checked later.
        u->startDueDateString();
        // The task is due at kNoon + 60. One second before that the text still holds; two seconds
        // later, at kNoon + 61, the due time has passed and the text is stale.
        clock.advance(59);
        EXPECT_TRUE(t->isStartDueDateStringValid());
        clock.advance(2);
        EXPECT_FALSE(t->isStartDueDateStringValid());
        // A stale text makes a row unequal even to itself, so comparing rows reports a change
        // although no field was touched.
        EXPECT_FALSE(t->isEqual(*t));
        // Asking for the text remakes it when stale, while isStartDueDateStringValid only looks.
        // The generated time moves to the moment of this call.
        t->startDueDateString();
        EXPECT_EQ(t->startDueDateStringGenerated(), kNoon + 61);
        EXPECT_TRUE(t->isStartDueDateStringValid());

        // The untimed text lasts to the end of the day in the zone.
        const double midnight = km::beginningOfDay(Date(kNoon)).seconds() + kDay;
        // Adding kDay gives the next midnight because none of these zones shifts its clock on this
        // day. The limit is exclusive: valid one second before midnight, stale at midnight itself.
        clock.set(midnight - 1);
        EXPECT_TRUE(u->isStartDueDateStringValid());
        clock.set(midnight);
        EXPECT_FALSE(u->isStartDueDateStringValid());
    }
}

TEST_F(TaskRowTest, PriorityColoursAreReadOncePerKey)
{
    TaskRow::Ptr row = TaskRow::create();
    // Without a priority there is no colour at all, whereas a priority that has no setting gives
    // the clear colour.
    EXPECT_FALSE(row->priorityColor());
    row->priority = 1;
    EXPECT_TRUE(row->priorityColor()->isEqualToColor(km::Color::deviceRGB(1, 0, 0, 1)));
    row->priority = 7; // no setting
    EXPECT_TRUE(row->priorityColor()->isEqualToColor(km::Color::clearColor()));
    // A change of a cached key's setting shows only after a restart.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariantList{0.0, 0.0, 1.0, 1.0},
                                                          QStringLiteral("KMCalPriorityColor_1_background"));
    // The colour is looked up from the current priority at each call, so one row can go from 1 to
    // 7 and back. The setting is blue by now, but red is still cached.
    row->priority = 1;
    EXPECT_TRUE(row->priorityColor()->isEqualToColor(km::Color::deviceRGB(1, 0, 0, 1)));
    TaskRow::resetPriorityColorCacheForTesting();
    EXPECT_TRUE(row->priorityColor()->isEqualToColor(km::Color::deviceRGB(0, 0, 1, 1)));
}

TEST_F(TaskRowTest, EqualityIgnoresTagsAndTheInboxFlag)
{
    ObjectRef<KMCalTask> parent = task(QStringLiteral("Parent"), kNoon + kDay);
    task(QStringLiteral("Child"), kNoon + kDay, parent.get());
    save();
    // These are two separate trees built from one task, so equality has to come from the contents
    // and not from the pointers.
    const TaskRow::Ptr one = TaskRow::taskRowWithTask(parent.get()), two = TaskRow::taskRowWithTask(parent.get());
    EXPECT_TRUE(one->isEqual(*two));
    two->tagIDs = QList<km::ostore::ObjectID>{parent->objectID()};
    two->projectIsInbox = true;
    // Whether a row can be edited is left out of the comparison as well, next to the tags and the
    // inbox flag.
    two->isEditable = !one->isEditable;
    EXPECT_TRUE(one->isEqual(*two));
    struct Change {
        const char *name;
        std::function<void(TaskRow &)> apply;
    } changes[] = {
        {"title", [](TaskRow &r) { r.title = QStringLiteral("Other"); }},
        {"due date", [](TaskRow &r) { r.setDueDate(Date(kNoon)); }},
        {"subtask title", [](TaskRow &r) { r.subtasks[0]->title = QStringLiteral("Other"); }},
        {"colour", [](TaskRow &r) { r.taskColor = km::Color::deviceRGB(0, 1, 0); }},
        {"missing project title vs empty", [](TaskRow &r) { r.projectTitle = QStringLiteral(""); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        // A new row for each change keeps the changes apart: an inequality can come only from the
        // one just applied.
        const TaskRow::Ptr changed = TaskRow::taskRowWithTask(parent.get());
        c.apply(*changed);
        EXPECT_FALSE(one->isEqual(*changed));
    }
    // The headers hold different row objects, with different tags, and are still equal because
    // their rows are compared by isEqual's rules.
    TaskRowHeader h1{QStringLiteral("Today"), QList<TaskRow::Ptr>{one}, {}};
    TaskRowHeader h2{QStringLiteral("Today"), QList<TaskRow::Ptr>{two}, {}};
    EXPECT_TRUE(h1.isEqual(h2));
    // A header with no list differs from one that has a list, but two headers without a list are
    // equal.
    h2.taskRows.reset();
    EXPECT_FALSE(h1.isEqual(h2));
    EXPECT_TRUE(h2.isEqual(TaskRowHeader{QStringLiteral("Today"), std::nullopt, {}}));
    EXPECT_EQ(h1.uniqueID(), QStringLiteral("Today"));
}

TEST_F(TaskRowTest, PromisedFileNames)
{
    TaskRow::Ptr row = TaskRow::create();
    // The drop folder's rule: byte-bounded, one name, no leading dot, never empty.
    row->title = QString(251, u'x');
    // An x takes one byte in UTF-8, so 251 of them are cut to 200 before the extension is added;
    // the 150 below fit and stay whole.
    EXPECT_EQ(row->filePromiseProviderFileNameForType(QString()), QString(200, u'x') + QStringLiteral(".ics"));
    row->title = QString(150, u'x');
    EXPECT_EQ(row->filePromiseProviderFileNameForType(QString()), QString(150, u'x') + QStringLiteral(".ics"));
    // Slashes become dashes and the leading dots go: "../a/b" turns into "..-a-b" and then "-a-b".
    row->title = QStringLiteral("../a/b");
    EXPECT_EQ(row->filePromiseProviderFileNameForType(QString()), QStringLiteral("-a-b.ics"));
    // Nothing is left once the dots are gone, so the name falls back to "Task".
    row->title = QStringLiteral("..");
    EXPECT_EQ(row->filePromiseProviderFileNameForType(QString()), QStringLiteral("Task.ics"));
    // The provider comes back as a raw pointer that the caller has to delete.
    const std::unique_ptr<QMimeData> provider(row->filePromiseProvider());
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->formats().contains(QStringLiteral("text/uri-list")));
}

TEST_F(TaskRowTest, WriteBackOfExistingAndNewRows)
{
    ObjectRef<KMCalTask> parent = task(QStringLiteral("Parent"));
    parent->setType(1);
    save();
    const TaskRow::Ptr row = TaskRow::taskRowWithTask(parent.get());
    EXPECT_TRUE(row->isChecklistParent);
    // Unlike a tick, this write reaches the task and is saved at once, so the checks below need no
    // wait.
    EXPECT_TRUE(row->setValueForKeyPath(QStringLiteral("title"), QStringLiteral("Renamed")));
    EXPECT_EQ(parent->title(), QStringLiteral("Renamed"));
    // Writing a title back must leave the type alone, or the checklist parent would lose its kind.
    EXPECT_EQ(parent->type(), 1);
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_FALSE(row->setValueForKeyPath(QStringLiteral("noSuchKey"), 1));

    // A new row under it becomes a stored checklist item of the parent.
    const TaskRow::Ptr fresh = TaskRow::create();
    // This flag makes the write-back insert a task instead of looking one up. It is cleared once
    // the task is stored, so a second write-back doesn't insert again.
    fresh->isNewItem = true;
    fresh->title = QStringLiteral("Item");
    fresh->flagged = true;
    fresh->priority = 10;
    // Only the child's link is set and row->subtasks stays as it was, so the write-back finds the
    // parent from the child's side.
    fresh->parentTaskRow = row;
    fresh->updateDatabaseWithCurrentValues();
    EXPECT_FALSE(fresh->isNewItem);
    EXPECT_FALSE(store()->hasChanges());
    // The write-back has put the new task's identifier into the row. The cast gives null for a
    // missing object or one of another class, and the assertion below catches both.
    auto *stored = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::fetchObjectWithID(store(), fresh->almanderID));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), QStringLiteral("Item"));
    EXPECT_EQ(stored->parentTask(), parent.get());
    // The new row was given no type; it takes 1 from being under a checklist parent.
    EXPECT_EQ(stored->type(), 1);
    EXPECT_TRUE(stored->flagged());
    EXPECT_EQ(stored->priority(), 10);

    // A row whose task is gone writes nothing.
    store()->managedObjectContext()->deleteObject(stored);
    save();
    fresh->title = QStringLiteral("Gone");
    // The row still carries the old identifier and no longer counts as new, so the task is neither
    // found nor inserted again.
    fresh->updateDatabaseWithCurrentValues();
    EXPECT_FALSE(store()->hasChanges());
}

TEST_F(TaskRowTest, StoreTasksAndNotesAnswerTheFormatter)
{
    ObjectRef<KMCalTask> late = task(QStringLiteral("Late"), kNoon - kHour);
    const LVTaskFormatterValues t = LVTaskFormatterValues::fromTask(*late);
    EXPECT_EQ(t.dueDate(), Date(kNoon - kHour));
    EXPECT_TRUE(t.overdue());
    EXPECT_TRUE(t.dueDateIncludesTime());
    EXPECT_FALSE(t.completedDate());

    // Completion outweighs the date: the third note is pinned an hour ago like the first, but
    // isn't overdue. Without a pin there is no due date to be late for.
    struct Case {
        const char *name;
        std::optional<double> pin, completed;
        bool overdue;
    } cases[] = {
        {"pinned in the past", kNoon - kHour, std::nullopt, true},
        {"pinned ahead", kNoon + kHour, std::nullopt, false},
        {"pinned in the past, completed", kNoon - kHour, kNoon - kDay, false},
        {"not pinned", std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<KMCalNote> note = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        if (c.pin)
            note->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(*c.pin)));
        if (c.completed)
            note->setValue(u"dateMarkedCompleteForEvernote", QVariant::fromValue(Date(*c.completed)));
        const LVTaskFormatterValues n = LVTaskFormatterValues::fromNote(*note);
        EXPECT_EQ(n.overdue(), c.overdue);
        EXPECT_EQ(n.dueDate().has_value(), c.pin.has_value());
        // This holds for the unpinned note too, so the answer says nothing about whether there is
        // a due date.
        EXPECT_TRUE(n.dueDateIncludesTime());
        EXPECT_FALSE(n.startDate());
    }
}

TEST_F(TaskRowTest, RowsBuiltOnAThreadStoreOutliveIt)
{
    ObjectRef<KMCalTask> parent = task(QStringLiteral("Parent"), kNoon + kDay);
    task(QStringLiteral("Child"), kNoon + 2 * kDay, parent.get());
    save();
    // The identifier crosses to the other store, not the task object, and it is taken after the
    // save.
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(parent.get());
    // The list is filled by reference inside the block. The call waits for the block to end, so
    // reading it afterwards is no race.
    QList<TaskRow::Ptr> rows;
    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        ObjectList tasks{ObjectRef<>(KMCalCalendarStoreLookups::fetchObjectWithID(threadStore, id))};
        rows = TaskRow::taskRowsWithTasks(tasks);
    });
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->title, QStringLiteral("Parent"));
    EXPECT_EQ(titles(rows[0]->subtasks), QStringList{QStringLiteral("Child")});
    // The text is made here, after the block and its task list are gone, so the row has to work
    // from values it copied while it was built.
    EXPECT_FALSE(rows[0]->startDueDateString().isEmpty());
    EXPECT_TRUE(rows[0]->isEqual(*TaskRow::taskRowWithTask(parent.get())));
}

} // namespace

} // namespace task_row_test
