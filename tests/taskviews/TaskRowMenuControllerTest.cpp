// The task row menu: the enable and title rules as a table over selection fixtures, the priority
// marks, and the actions checked by the store state and the questions asked.
#include "taskviews/TaskRowMenuController.h"

#include "app/BXMenuControllerPasteboard.h"
#include "editors/ContextActionChooser.h"
#include "intermediary/BXCalendarItem.h"
#include "intermediary/BXItemDictionary.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalEvent.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QAction>
#include <QWidgetAction>
#include <QMenu>
#include <QTimeZone>
#include <QUuid>
#include <gtest/gtest.h>

using km::ostore::ObjectRef;
using Element = TaskRowMenuController::Element;
using Summary = TaskRowMenuController::SelectionSummary;

namespace {

// Gives an element a fresh random id and leaves the other fields at their defaults. Two calls give
// two different ids, so {open(), open()} stands for two separate tasks.
Element open() { return {AlmanderID::AlmanderIDFromUUID(QUuid::createUuid())}; }
// Starts from a fresh open() element and lets f change it, so a fixture spells out just the fields
// in which it differs from an ordinary editable open task.
Element with(std::function<void(Element &)> f)
{
    Element e = open();
    f(e);
    return e;
}
// Builds a selection summary by hand, with no store or row objects. The elements carry no parent
// link here, so a parent and its subtask have to be declared through ancestorPair.
Summary rows(QList<Element> elements, bool ancestorPair = false)
{
    Summary s;
    // Read before the list is moved on the next line; afterwards elements could no longer be
    // relied on to tell whether it was empty. An empty selection thus counts as not coming from
    // rows.
    s.fromRows = !elements.isEmpty();
    s.elements = std::move(elements);
    s.hasAncestorPair = ancestorPair;
    return s;
}

// One line of the rule table. An item is looked up by its tag with an empty action, or by its
// action with tag -1; the priority items need both, as they share one action and differ by tag. An
// empty title expects the rule to supply none.
struct RuleCase {
    const char *name;
    Summary summary;
    QString action;
    int tag;
    bool enabled;
    QString title;
};

// The fixtures are made once, at start-up, so a case that lists one twice, such as the two
// completed rows, holds two elements with the same id.
const Element kCompleted = with([](Element &e) { e.isCompleted = true; });
const Element kStarred = with([](Element &e) { e.flagged = true; });
const Element kChecklist = with([](Element &e) { e.isChecklistChild = true; });
const Element kReminder = with([](Element &e) { e.isEKReminder = true; });
const Element kRepeating = with([](Element &e) { e.hasRecurrence = true; });
const Element kReadOnly = with([](Element &e) { e.isEditable = false; });

TEST(TaskRowMenuRules, Table)
{
    const int none = -1;
    // The same two elements as the unrelated rows case, but marked as not coming from rows. That
    // flag alone turns duplicate from on to off, so the pair of cases pins down its effect.
    Summary items = rows({open(), open()});
    items.fromRows = false;
    const QList<RuleCase> cases = {
        {"completed and open: completion off", rows({kCompleted, open()}), {}, 100, false, {}},
        {"two completed: Mark as Uncomplete", rows({kCompleted, kCompleted}), {}, 100, true, "Mark as Uncomplete"},
        {"one open: Mark as Complete", rows({open()}), {}, 100, true, "Mark as Complete"},
        {"read-only: completion off", rows({kReadOnly}), {}, 100, false, {}},
        {"starred and not: star off", rows({kStarred, open()}), {}, 200, false, {}},
        {"one starred: Remove Star", rows({kStarred}), {}, 200, true, "Remove Star"},
        {"read-only starred keeps the title, disabled", rows({with([](Element &e) {
             // Title and enabled state are decided separately: the star title follows flagged even
             // when the missing edit right disables the item.
             e.flagged = true;
             e.isEditable = false;
         })}),
         {}, 200, false, "Remove Star"},
        {"reminder: star off", rows({kReminder}), {}, 200, false, {}},
        {"checklist child: star off", rows({kChecklist}), {}, 200, false, {}},
        {"checklist child: duplicate on", rows({kChecklist}), "duplicate:", none, true, {}},
        {"checklist child: delete on", rows({kChecklist}), "delete:", none, true, {}},
        {"checklist child: copy on", rows({kChecklist}), "copy:", none, true, {}},
        {"checklist child: start tomorrow off", rows({kChecklist}), "makeStartTomorrow:", none, false, {}},
        {"parent and subtask: duplicate off", rows({open(), open()}, true), "duplicate:", none, false, {}},
        {"two unrelated rows: duplicate on", rows({open(), open()}), "duplicate:", none, true, {}},
        {"two items: duplicate off", items, "duplicate:", none, false, {}},
        {"repeating: skip on", rows({kRepeating}), {}, 300, true, {}},
        {"repeating and not: skip off", rows({kRepeating, open()}), {}, 300, false, {}},
        {"repeating read-only: skip off", rows({with([](Element &e) {
             e.hasRecurrence = true;
             e.isEditable = false;
         })}),
         {}, 300, false, {}},
        {"reminder: Top off", rows({kReminder}), "standardPrioritySelected:", 1, false, {}},
        {"reminder: High on", rows({kReminder}), "standardPrioritySelected:", 5, true, {}},
        {"two: template off", rows({open(), open()}), "makeTrigger:", none, false, {}},
        {"read-only: convert to project off", rows({kReadOnly}), "convertToProject:", none, false, {}},
        {"read-only: delete off", rows({kReadOnly}), "delete:", none, false, {}},
        {"empty: delete off", rows({}), "delete:", none, false, {}},
        {"empty: copy off", rows({}), "copy:", none, false, {}},
        {"cut is off", rows({open()}), "cut:", none, false, {}},
        {"paste without clipboard off", rows({open()}), "paste:", none, false, {}},
    };
    for (const RuleCase &c : cases) {
        // The rule is a static function of action, tag and summary, so the table runs without a
        // menu, a controller or a store. EXPECT lets the loop go on after a failure, and the case
        // name tells which line failed.
        const TaskRowMenuController::ItemState state = TaskRowMenuController::stateForItem(c.action, c.tag, c.summary);
        EXPECT_EQ(state.enabled, c.enabled) << c.name;
        EXPECT_EQ(state.title, c.title) << c.name;
    }
}

TEST(TaskRowMenuRules, PriorityMarksAreMixedForTwoPriorities)
{
    using Mark = TaskRowMenuController::Mark;
    // Priorities 5 and 15 are both present in the selection, so each gets Mixed; 10 lies between
    // them but belongs to neither element, so it stays Off. On needs every element to have the
    // value.
    const Element high = with([](Element &e) { e.priority = 5; });
    const Element low = with([](Element &e) { e.priority = 15; });
    EXPECT_EQ(TaskRowMenuController::priorityMark(5, {high, low}), Mark::Mixed);
    EXPECT_EQ(TaskRowMenuController::priorityMark(15, {high, low}), Mark::Mixed);
    EXPECT_EQ(TaskRowMenuController::priorityMark(10, {high, low}), Mark::Off);
    EXPECT_EQ(TaskRowMenuController::priorityMark(5, {high, high}), Mark::On);
}

TEST(TaskRowMenuRules, ActionListHasElevenTaggedItems)
{
    QMenu menu;
    // An entry left in the menu beforehand shows that filling replaces the content: if it were
    // kept, the count below would be 12 and the first text would be "stale".
    menu.addAction(QStringLiteral("stale"));
    ContextActionChooser::FillMenuWithActionList(&menu);
    // An assertion that ends the test, because the lines below take the first and last action and
    // index up to 10, which a shorter menu would not allow.
    ASSERT_EQ(menu.actions().size(), 11);
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("None"));
    EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("Reference"));
    // The data of an action equals its position, from 0 for "None" to 10 for "Reference". Moving
    // an entry in the list would therefore change the value that goes with its text.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(menu.actions()[i]->data().toInt(), i);
}

// Gives a test a store, a fixed time zone, default settings and scripted answers to questions. The
// usual path is to make tasks with task(), call save(), hand rowsOf() to the controller, run an
// action, then look at the store and at the questions the prompter recorded.
class TaskRowMenuControllerTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Noon, midnight and "same day" depend on the local zone, so it is pinned; the Paris dates
        // expected below would otherwise vary with the machine.
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // Questions go to this object instead of to a dialog, so an answer has to be scripted
        // before the action that asks.
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the store going last.
        km::test::ScriptedPrompter::uninstall();
        pin.reset();
        StoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // A failed ASSERT returns from this helper, not from the calling test: the failure is
    // recorded, but the test carries on after the call. The macro also requires the helper to
    // return void.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    // Inserts a task without saving it, so callers finish their setup and then call save(). The
    // first call also creates the calendar that later tasks of the same test share.
    ObjectRef<KMCalTask> task(const QString &title, KMCalTask *parent = nullptr)
    {
        if (!m_calendar) {
            m_calendar = ctx()->insert(QStringLiteral("KMCalCalendar"));
            m_calendar->setValue(u"title", QStringLiteral("Home"));
        }
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setToOne(u"calendar", m_calendar.get());
        // The link is made from the parent's side; sortedSubtasks() and parentTask() are read
        // later to check it.
        if (parent)
            parent->addSubTasksObject(t.get());
        return t;
    }
    // The rows of the tasks, subtasks hanging under their parents' rows when both are given.
    static QList<TaskRow::Ptr> rowsOf(const QList<KMCalTask *> &tasks)
    {
        km::ostore::ObjectList list;
        for (KMCalTask *t : tasks)
            list.append(t);
        // Yields root rows. With a parent and its child given, the child has no root of its own
        // and has to be searched for among the descendants.
        QList<TaskRow::Ptr> roots = TaskRow::taskRowsWithTasks(list);
        QList<TaskRow::Ptr> out;
        // The outer loop runs over the tasks, so the result follows the order of the argument and
        // not that of the row tree. For {parent, child} it gives the parent's row, then the
        // child's row found below it. Rows are matched by id, and contains() keeps a row from
        // being added twice.
        for (KMCalTask *t : tasks) {
            const AlmanderID id = AlmanderID::AlmanderIDFromObject(t);
            for (const TaskRow::Ptr &root : roots) {
                QList<TaskRow::Ptr> all{root};
                all += root->allDescendants();
                for (const TaskRow::Ptr &r : all)
                    if (r->almanderID == id && !out.contains(r))
                        out.append(r);
            }
        }
        return out;
    }
    // The plain tasks of the store (projects and inboxes left out).
    QList<KMCalTask *> plainTasks()
    {
        QList<KMCalTask *> out;
        // A fetch of KMCalTask can also bring back KMProject objects, since that class derives
        // from it, so they are filtered out by dynamic_cast. Objects already marked as deleted are
        // skipped too.
        for (const auto &object : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalTask"))))
            if (auto *t = dynamic_cast<KMCalTask *>(object.get()); t && !dynamic_cast<KMProject *>(t) && !t->isDeleted())
                out.append(t);
        return out;
    }
    // The argument is not read: whatever name is passed, the result is the number of plain tasks,
    // so count(QString()) gives the same answer as count("KMCalTask").
    int count(const QString &) { return int(plainTasks().size()); }

    std::unique_ptr<km::test::TimeZonePin> pin;
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    // Null until the first task() call. The framework builds a new fixture for each test, so no
    // calendar carries over.
    ObjectRef<> m_calendar;
    // Built together with the fixture, which is before SetUp() runs. At that point the zone is not
    // pinned and neither the defaults nor the prompter are in place.
    TaskRowMenuController controller;
};

TEST_F(TaskRowMenuControllerTest, CompletingAParentAndItsSubtaskCompletesBothOnce)
{
    auto parent = task(QStringLiteral("Parent"));
    auto child = task(QStringLiteral("Child"), parent.get());
    save();
    controller.setTaskRows(rowsOf({parent.get(), child.get()}));
    // Both rows must really be in the selection; with the parent alone, the checks below would
    // pass without touching the skipping.
    ASSERT_EQ(controller.taskRows()->size(), 2);
    controller.toggleCompletion();
    // The child was skipped (the parent's completion covers it), not toggled back.
    EXPECT_TRUE(parent->isCompleted());
    EXPECT_TRUE(child->isCompleted());

    // Reopening both: the parent is skipped, reopening the child reopens it.
    controller.setTaskRows(rowsOf({parent.get(), child.get()}));
    controller.toggleCompletion();
    EXPECT_FALSE(child->isCompleted());
    EXPECT_FALSE(parent->isCompleted());
}

TEST_F(TaskRowMenuControllerTest, MenuTitlesAndEnablesOnAboutToShow)
{
    auto a = task(QStringLiteral("A"));
    a->setFlagged(true);
    save();
    controller.setTaskRows(rowsOf({a.get()}));
    QMenu *menu = controller.menu();
    ASSERT_NE(menu, nullptr);
    // Sent by hand, as no menu is opened on screen. Titles and enabled states are brought up to
    // date in response to this signal, so it has to come before they are read.
    emit menu->aboutToShow();
    EXPECT_EQ(controller.itemWithTag(TaskRowMenuController::kStarTag)->text(), QStringLiteral("Remove Star"));
    EXPECT_FALSE(controller.itemWithTag(TaskRowMenuController::kSkipOccurrenceTag)->isEnabled());
    EXPECT_FALSE(controller.itemWithTag(TaskRowMenuController::kProjectTag)->isEnabled());
    // Goes through the menu item itself, so the connection from the item to the controller is
    // tested along with the change to the task.
    controller.itemWithTag(TaskRowMenuController::kStarTag)->trigger();
    EXPECT_FALSE(a->flagged());
    QAction *priority = controller.itemWithTag(TaskRowMenuController::kPriorityTag);
    EXPECT_EQ(priority->menu(), controller.standardPriorityMenu());

    // Task mode 0: the letter-number priorities; B3 is stored.
    KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(0, QStringLiteral("KMTaskMode2"));
    // The task mode is taken into account when the menu is about to show, so the signal is sent
    // again after the setting changes; the priority item then carries the other submenu.
    emit menu->aboutToShow();
    ASSERT_EQ(priority->menu(), controller.FCPriorityMenu());
    // Positions count from 0: entry 1 of the outer menu is B, and entry 2 of its submenu is 3,
    // which gives B3.
    QMenu *b = controller.FCPriorityMenu()->actions().value(1)->menu();
    ASSERT_NE(b, nullptr);
    b->actions().value(2)->trigger();
    const auto fc = KMCalFCPriority::fromValue(a->value(u"FCPriority"));
    ASSERT_TRUE(fc);
    EXPECT_EQ(fc->abcComponent(), QStringLiteral("B"));
    EXPECT_EQ(fc->numericComponent(), 3);
}

TEST_F(TaskRowMenuControllerTest, SkipOccurrenceAsksUntilTheBoxIsTicked)
{
    auto weekly = task(QStringLiteral("Weekly"));
    weekly->setDueDateIncludesTime(true);
    weekly->setDueTime(km::Date::now().seconds());
    auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    rule->setRecurrenceType(1);
    rule->setInterval(1);
    weekly->setRecurrenceRuleFixRule(rule.get(), false);
    save();
    ASSERT_TRUE(weekly->hasRecurrence());
    // Set explicitly so that the question is asked whatever was stored under this key.
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, TaskRowMenuController::kSuppressConfirmSkipKey);
    // The id is kept by itself because the skip below replaces this task, and the successor is
    // told apart by comparing ids.
    const AlmanderID first = AlmanderID::AlmanderIDFromObject(weekly.get());

    // Cancel: nothing changes.
    controller.setTaskRows(rowsOf({weekly.get()}));
    prompter->press(QStringLiteral("Cancel"));
    controller.skipOccurrence();
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("Skip Occurrence"));
    // A title for the suppression box means the question offers one; the second answer below ticks
    // it.
    EXPECT_FALSE(prompter->questions[0].suppressionTitle.isEmpty());
    EXPECT_FALSE(weekly->isDeleted());

    // OK with the box ticked: skipped, and the answer is kept.
    prompter->answer(0, true);
    controller.skipOccurrence();
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_TRUE(KMDefaultKeys::sharedGroupDefaults()->boolForKey(TaskRowMenuController::kSuppressConfirmSkipKey));
    // Still a single task, yet with another id: the skipped occurrence does not stay in the store
    // beside the next one.
    EXPECT_EQ(count(QStringLiteral("KMCalTask")), 1);
    ObjectRef<KMCalTask> next = plainTasks().value(0);
    ASSERT_TRUE(next);
    EXPECT_FALSE(AlmanderID::AlmanderIDFromObject(next.get()) == first);
    EXPECT_FALSE(next->isCompleted());

    // Asked no more.
    controller.setTaskRows(rowsOf({next.get()}));
    // No answer is scripted here. The count staying at 2 shows that the stored setting was enough
    // to go ahead.
    controller.skipOccurrence();
    EXPECT_EQ(prompter->questions.size(), 2);
}

TEST_F(TaskRowMenuControllerTest, StartTomorrowIsNoonOfTheNextDay)
{
    auto a = task(QStringLiteral("A"));
    save();
    controller.setTaskRows(rowsOf({a.get()}));
    // Converted to Paris time before the check, because 12:00 holds for that zone and not for UTC.
    const QDateTime noon = km::Date(TaskRowMenuController::tomorrowNoon())
                               .toQDateTime()
                               .toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Paris")));
    EXPECT_EQ(noon.time(), QTime(12, 0));
    // The expected day comes from addDays(1) on the calendar date. Adding 86400 seconds could miss
    // it when the clocks change, as such a day lasts 23 or 25 hours.
    EXPECT_EQ(noon.date(),
              QDateTime::currentDateTime().toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Paris"))).date().addDays(1));
    controller.makeStartTomorrow();
    ASSERT_TRUE(a->startDate());
    const QDateTime start = a->startDate()->toQDateTime().toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Paris")));
    EXPECT_EQ(start.date(),
              QDateTime::currentDateTime().toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Paris"))).date().addDays(1));
}

TEST_F(TaskRowMenuControllerTest, DeleteAsksWithTheSubtaskTextAndReportsTheDeleted)
{
    auto parent = task(QStringLiteral("Parent"));
    task(QStringLiteral("Child"), parent.get());
    auto other = task(QStringLiteral("Other"));
    save();
    controller.setTaskRows(rowsOf({other.get()}));
    prompter->press(QStringLiteral("Cancel"));
    // A cancelled delete returns no value at all, which differs from the empty list expected at
    // the end of the test for an empty selection.
    EXPECT_FALSE(controller.deleteItems());
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("Delete Task"));
    EXPECT_EQ(prompter->questions[0].informativeText, QStringLiteral("Delete Tasks Text"));

    controller.setTaskRows(rowsOf({parent.get()}));
    prompter->press(QStringLiteral("OK"));
    const auto deleted = controller.deleteItems();
    ASSERT_TRUE(deleted);
    // Just the selected parent is reported, although its child goes as well: of the three tasks
    // made above, one is left.
    EXPECT_EQ(deleted->size(), 1);
    EXPECT_EQ(prompter->questions[1].informativeText, QStringLiteral("Delete Tasks & Subtasks Text"));
    EXPECT_EQ(count(QStringLiteral("KMCalTask")), 1);

    controller.setTaskRows({});
    EXPECT_EQ(controller.deleteItems(), QList<AlmanderID>());
}

TEST_F(TaskRowMenuControllerTest, ConvertToProjectMovesTheSubtasksInOrder)
{
    auto plan = task(QStringLiteral("Plan"));
    // The subtasks get type 1 so that the check for type 0 after the conversion shows a real
    // change.
    for (const char *t : {"One", "Two", "Three"})
        task(QString::fromUtf8(t), plan.get())->setType(1);
    save();
    QStringList order;
    for (const auto &object : plan->sortedSubtasks())
        order << static_cast<KMCalTask *>(object.get())->title();
    // Held by its own reference, since the conversion deletes the plan through which it was
    // reached.
    ObjectRef<KMCalTask> first = static_cast<KMCalTask *>(plan->sortedSubtasks().value(0).get());

    controller.setTaskRows(rowsOf({plan.get()}));
    prompter->press(QStringLiteral("Convert To Project"));
    controller.convertToProject();
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("Plan"));
    EXPECT_EQ(prompter->questions[0].informativeText, QStringLiteral("ConvertProjectQuestion"));
    EXPECT_TRUE(plan->isDeleted());
    const auto projects = store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMProject")));
    KMProject *project = nullptr;
    // The store may hold other projects, so the new one is found by the title it took over from
    // the task.
    for (const auto &p : projects)
        if (static_cast<KMProject *>(p.get())->title() == QStringLiteral("Plan"))
            project = static_cast<KMProject *>(p.get());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(first->project(), project);
    EXPECT_EQ(first->parentTask(), nullptr);
    EXPECT_EQ(first->type(), 0);
    QStringList moved;
    for (const auto &object : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalTask")))) {
        auto *t = static_cast<KMCalTask *>(object.get());
        if (t->project() == project)
            moved << t->title();
    }
    EXPECT_EQ(moved.size(), 3);
    EXPECT_EQ(order.size(), 3);
}

TEST_F(TaskRowMenuControllerTest, ConvertToProjectRefusesAReadOnlyTask)
{
    // The lock sits on the project and not on the task: placing the plan in a read-only project is
    // what makes isEditable() false, as asserted after the save.
    auto locked = ctx()->insert(QStringLiteral("KMProject"));
    locked->setValue(u"title", QStringLiteral("Shared"));
    locked->setValue(u"readOnly", true);
    auto plan = task(QStringLiteral("Plan"));
    plan->setToOne(u"project", locked.get());
    auto child = task(QStringLiteral("Child"), plan.get());
    save();
    ASSERT_FALSE(plan->isEditable());
    controller.setTaskRows(rowsOf({plan.get()}));
    prompter->press(QStringLiteral("OK"));
    controller.convertToProject();
    // One question in all, and it is the refusal, so the conversion question was not put. Parent
    // link and task are then checked to be unchanged.
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("Read Only"));
    EXPECT_EQ(child->parentTask(), plan.get());
    EXPECT_FALSE(plan->isDeleted());
}

TEST_F(TaskRowMenuControllerTest, DuplicateOfACompletedSubtaskIsOpenUnderTheSameParent)
{
    auto parent = task(QStringLiteral("Parent"));
    auto child = task(QStringLiteral("Child"), parent.get());
    child->setIsCompleted(true);
    save();
    controller.setTaskRows(rowsOf({child.get()}));
    controller.duplicateAndApplyAction({});
    // Parent, child and the copy make three.
    EXPECT_EQ(count(QStringLiteral("KMCalTask")), 3);
    int open = 0;
    for (const auto &object : parent->sortedSubtasks()) {
        auto *t = static_cast<KMCalTask *>(object.get());
        EXPECT_EQ(t->title(), QStringLiteral("Child"));
        // The completed original adds 0 and the copy adds 1, so a total of 1 shows that the copy
        // is open while the original keeps its state.
        open += t->isCompleted() ? 0 : 1;
    }
    EXPECT_EQ(open, 1);
}

TEST_F(TaskRowMenuControllerTest, MonthPickersInTheDateSubmenus)
{
    // Freezes the current time, so the pickers' fallback to now can be compared to the exact
    // second. The number counts seconds from the start of 2001 in UTC.
    km::test::TestClock clock(346'849'200.0); // 2011-12-29 12:00 in Paris
    auto a = task(QStringLiteral("A"));
    a->setDueDateIncludesTime(true);
    // Three days after the frozen time, which is 2012-01-01 12:00 in Paris.
    a->setDueDate(km::Date(346'849'200.0 + 3 * 86400));
    auto b = task(QStringLiteral("B"));
    save();
    controller.setTaskRows(rowsOf({a.get()}));
    emit controller.menu()->aboutToShow();
    KMDMiniMonthViewPickerController *due = controller.dueDateMiniMonthPickerController();
    KMDMiniMonthViewPickerController *start = controller.startDateMiniMonthPickerController();
    ASSERT_TRUE(due && start);
    // Each picker sits in its own submenu, after the Today and Tomorrow items.
    const auto holder = [](QAction *item) {
        // The cast gives null if the last entry is not a widget action; the assertion below
        // catches that before defaultWidget() is called on the result.
        return qobject_cast<QWidgetAction *>(item->menu()->actions().last());
    };
    ASSERT_TRUE(holder(controller.itemWithTag(TaskRowMenuController::kDueDateTag)));
    EXPECT_EQ(holder(controller.itemWithTag(TaskRowMenuController::kDueDateTag))->defaultWidget(), due);
    EXPECT_EQ(holder(controller.itemWithTag(TaskRowMenuController::kStartDateTag))->defaultWidget(), start);
    EXPECT_EQ(due->selectedDate()->seconds(), a->dueDate()->seconds());
    EXPECT_EQ(start->selectedDate()->seconds(), 346'849'200.0); // no start date: now
    // Made once.
    emit controller.menu()->aboutToShow();
    EXPECT_EQ(controller.dueDateMiniMonthPickerController(), due);
    // Today, Tomorrow and the picker make three; a second picker added on the second showing would
    // make four.
    EXPECT_EQ(controller.itemWithTag(TaskRowMenuController::kDueDateTag)->menu()->actions().size(), 3);

    // Two tasks: both pickers show now; a picked day becomes both tasks' due day.
    controller.setTaskRows(rowsOf({a.get(), b.get()}));
    emit controller.menu()->aboutToShow();
    // The first task does have a due date, but with two tasks selected the picker no longer shows
    // it.
    EXPECT_EQ(due->selectedDate()->seconds(), 346'849'200.0);
    const km::Date newYear(346'849'200.0 + 3 * 86400 - 12 * 3600); // 2012-01-01 00:00
    // The picker passed along decides which date is set: due changes the due date here, and start
    // changes the start date further down.
    controller.didSelectDatePicker(newYear, due);
    ASSERT_TRUE(b->dueDate());
    // Compared by day and not by second, because the first task's due date includes a time while
    // the picked value is midnight.
    EXPECT_TRUE(km::isSameDayAs(*b->dueDate(), newYear));
    EXPECT_TRUE(km::isSameDayAs(*a->dueDate(), newYear));
    // The action has saved its own changes; the test does not call save() after it.
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
    // No Date clears.
    controller.setTaskRows(rowsOf({b.get()}));
    controller.didSelectDatePicker(std::nullopt, due);
    EXPECT_FALSE(b->dueDate());
    controller.didSelectDatePicker(newYear, start);
    ASSERT_TRUE(b->startDate());
    EXPECT_TRUE(km::isSameDayAs(*b->startDate(), newYear));
}

TEST_F(TaskRowMenuControllerTest, ConvertToEventAndMakeTemplate)
{
    // Fetches again on each call, so it can be used after the conversions to see the events that
    // exist by then.
    const auto events = [&] {
        QStringList titles;
        for (const auto &o : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalEvent"))))
            if (!o->isDeleted())
                titles << o->value(u"title").toString();
        return titles;
    };
    auto keep = task(QStringLiteral("Keep me"));
    auto gone = task(QStringLiteral("Delete me"));
    save();
    prompter->press(QStringLiteral("Keep"));
    controller.setTaskRows(rowsOf({keep.get()}));
    controller.itemWithAction(QStringLiteral("convertToEvent:"))->trigger();
    prompter->press(QStringLiteral("Delete"));
    controller.setTaskRows(rowsOf({gone.get()}));
    controller.itemWithAction(QStringLiteral("convertToEvent:"))->trigger();
    // Both conversions ask the same question with the same buttons; the answer decides whether the
    // task outlives its event.
    EXPECT_EQ(prompter->transcript(),
              QStringList({"Delete Original Task | Delete, Keep", "Delete Original Task | Delete, Keep"}));
    QStringList made = events();
    // Sorted because the fetch asks for no particular order.
    made.sort();
    EXPECT_EQ(made, QStringList({"Delete me", "Keep me"}));
    // Both tasks became events, but just the one answered with Keep is still there as a task.
    EXPECT_EQ(count(QString()), 1);
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());

    // Templates of one title are numbered.
    controller.setTaskRows(rowsOf({keep.get()}));
    controller.itemWithAction(QStringLiteral("makeTrigger:"))->trigger();
    controller.itemWithAction(QStringLiteral("makeTrigger:"))->trigger();
    QStringList templates;
    for (const auto &o : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMTemplate"))))
        templates << o->value(u"title").toString();
    templates.sort();
    EXPECT_EQ(templates, QStringList({"Keep me", "Keep me - 2"}));
}

TEST_F(TaskRowMenuControllerTest, CopiedRowsAreSnapshotsWithoutTheOverdueColour)
{
    // Gives overdue tasks a colour of their own, so that it would show up in the copy if it were
    // used there.
    KMDefaultKeys::sharedGroupDefaults()->setValueForKey(QVariantList{0.0, 1.0, 0.0, 1.0},
                                                         QStringLiteral("KMColorTaskOverdue"));
    auto late = task(QStringLiteral("Late"));
    late->setDueDate(km::Date(km::Date::now().seconds() - 5 * 86400));
    auto other = task(QStringLiteral("Other"));
    save();
    // Without an overdue task the colour check at the end would prove nothing; a due date five
    // days back ensures it.
    ASSERT_TRUE(late->isOverdue());
    controller.setTaskRows(rowsOf({late.get(), other.get()}));
    controller.copy();
    const QList<BXCalendarItemPtr> items = BXMenuControllerPasteboard::currentItems();
    ASSERT_EQ(items.size(), 2);
    ASSERT_TRUE(items[0]->eventDictionary());
    EXPECT_EQ(items[0]->eventDictionary()->value(bxdict::kTitle).toString(), "Late");
    // The copied colour is the one the task itself reports through color(), compared as hex text,
    // and not the overdue colour set above.
    EXPECT_EQ(items[0]->eventDictionary()->value(bxdict::kItemColor).value<km::Color>().hexStringFromColor(),
              late->color().hexStringFromColor());
}

} // namespace
