// The task editor over a temporary store: percent complete and the completed date in step,
// loading stored and new tasks, the panes the values open, the Reminders rules, the date range,
// change detection and saving (each value alone written back, subtasks matched by title), and task
// templates (each field taken by the editor and saved).
#include "editors/KMDTaskEditorController.h"

#include "app/IGroupMenus.h"
#include "intermediary/BXProject.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMTag.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "platform/objectstore/Context.h"
#include "platform/predicate/Predicate.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <QComboBox>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QMenu>
#include <functional>
#include <gtest/gtest.h>

namespace kmd_task_editor_controller_test {

using namespace Qt::StringLiterals;
using km::ostore::ObjectRef;

namespace {

// The seconds count from the start of 2001 in UTC: the remainder after whole days is 22400, or
// 06:13:20, and Paris is two hours ahead on that day.
constexpr double kDue = 800000000; // a Saturday, 08:13:20 in Paris

// Gives the tests a store holding a Home calendar and an Inbox, a scripted prompter that records
// beeps and questions, and one editor at a time. The usual path is task() to store a task, open()
// to load it, setters and saveEditorChanges() to change it, then reread() to look at what was
// stored.
class TaskEditorTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        // The base class comes first, since ctx() and store() are used further down.
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        prompter = km::test::ScriptedPrompter::install();
        home = ctx()->insert(u"KMCalCalendar"_s);
        home->setValue(u"title", u"Home"_s);
        // New tasks go to the Inbox, which a real store has.
        ASSERT_TRUE(KMProject::InboxUsingCalendarStore(store()));
        // Saved at once, so that later hasChanges() checks see only what a test or the editor left
        // unsaved.
        ASSERT_TRUE(store()->saveChanges().isNull());
    }
    void TearDown() override
    {
        // The editor is destroyed while the prompter and the store it worked with still exist.
        editor.reset();
        km::test::ScriptedPrompter::uninstall();
        StoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // Stores a task in the Home calendar, due at kDue. Subtasks get a title and the same calendar
    // but no due date. The save covers the whole context, so anything a test inserted earlier is
    // written along with it.
    ObjectRef<KMCalTask> task(const QString &title, const QStringList &subtasks = {})
    {
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(u"KMCalTask"_s);
        t->setTitle(title);
        t->setToOne(u"calendar", home.get());
        t->setDueTime(kDue);
        for (const QString &s : subtasks) {
            ObjectRef<KMCalTask> child = ctx()->insertAs<KMCalTask>(u"KMCalTask"_s);
            child->setTitle(s);
            child->setToOne(u"calendar", home.get());
            t->addSubTasksObject(child.get());
        }
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(store()->saveChanges().isNull());
        return t;
    }
    // Replaces the current editor, so a pointer from an earlier open() dangles afterwards. Without
    // a task the editor is left for the caller to set up, as the new-task test does.
    KMDTaskEditorController *open(KMCalTask *t = nullptr)
    {
        editor = std::make_unique<KMDTaskEditorController>();
        editor->loadViewIfNeeded();
        if (t)
            editor->setupEditorWithTask(t);
        return editor.get();
    }
    // Looks the task up again through the store by its identifier, so that a check covers the
    // stored object and not just the reference the test holds. The result is null if the object
    // found is not a KMCalTask.
    KMCalTask *reread(const KMCalTask *t)
    {
        return dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::fetchObjectWithID(store(), AlmanderID::AlmanderIDFromObject(t)));
    }
    QStringList subtaskTitles(const KMCalTask *t)
    {
        QStringList titles;
        for (const auto &c : t->toMany(u"subTasks"))
            titles << c->value(u"title").toString();
        // Sorting makes the result independent of the order of the relationship, so expected lists
        // are written alphabetically.
        titles.sort();
        return titles;
    }

    // Built with the fixture, before any test body converts a date, because the expected days and
    // midnights are those of Paris.
    km::test::TimeZonePin pin{u"Europe/Paris"_s};
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    ObjectRef<> home;
    std::unique_ptr<KMDTaskEditorController> editor;
};

TEST_F(TaskEditorTest, percentCompleteAndTheCompletedDateStayInStep)
{
    KMDTaskEditorController *ed = open(task(u"Report"_s).get());
    EXPECT_EQ(ed->percentComplete(), 0);
    EXPECT_FALSE(ed->completedDate().isValid());
    // Taken before the change, giving a lower bound for the completion time the editor fills in.
    const double before = km::Date::now().seconds();
    ed->setPercentComplete(100);
    ASSERT_TRUE(ed->completedDate().isValid());
    // The one second of slack covers rounding: a QDateTime holds milliseconds, so the converted
    // value can fall slightly below the bound.
    EXPECT_GE(km::Date::fromQDateTime(ed->completedDate()).seconds(), before - 1);
    // Anything short of 100 removes the date, even 99.
    ed->setPercentComplete(99);
    EXPECT_FALSE(ed->completedDate().isValid());
    ed->setCompletedDate(km::Date(kDue).toQDateTime());
    EXPECT_EQ(ed->percentComplete(), 100);
    // Clearing the date of a completed task takes it from 100 back to 0, as the earlier percentage
    // is not restored.
    ed->setCompletedDate(QDateTime());
    EXPECT_EQ(ed->percentComplete(), 0);
    // Clearing a date that is already empty must not touch partial progress: 40 stays 40.
    ed->setPercentComplete(40);
    ed->setCompletedDate(QDateTime());
    EXPECT_EQ(ed->percentComplete(), 40);
}

TEST_F(TaskEditorTest, completedAndOpenAtHundredTasksOpenWithADate)
{
    ObjectRef<KMCalTask> done = task(u"Done"_s);
    // Only the date is written, through the generic setValue, so the 100 percent expected below
    // has to follow from the date.
    done->setValue(u"completedDate", KMCalTask::dateValue(km::Date(kDue)));
    ObjectRef<KMCalTask> full = task(u"Full"_s);
    // The opposite case: only the percentage is set here, and the editor has to show some valid
    // date for it. Its value is not checked, as nothing in the test fixes it.
    full->setPercentComplete(100);
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDTaskEditorController *ed = open(done.get());
    EXPECT_EQ(ed->percentComplete(), 100);
    EXPECT_EQ(km::Date::fromQDateTime(ed->completedDate()).seconds(), kDue);
    // Opening the second task destroys the first editor, so the pointer has to be taken again.
    ed = open(full.get());
    EXPECT_EQ(ed->percentComplete(), 100);
    EXPECT_TRUE(ed->completedDate().isValid());
}

TEST_F(TaskEditorTest, panesTheValuesOpenAndTheDateRange)
{
    ObjectRef<KMCalTask> next = task(u"Next"_s);
    next->setAction(KMCalTask::ActionNextAction);
    ObjectRef<KMCalTask> whole = task(u"Whole"_s);
    whole->setPercentComplete(100);
    ObjectRef<KMCalTask> parent = task(u"Parent"_s, {u"One"_s});
    ASSERT_TRUE(store()->saveChanges().isNull());
    // Each editor is queried in the same expression that opens it, because the next open()
    // destroys it. A next action and a subtask each bring up their pane, while 100 percent
    // complete alone does not.
    EXPECT_TRUE(open(next.get())->_sectionsRequiredForCurrentInfo().contains(u"Project & Context"_s));
    EXPECT_FALSE(open(whole.get())->_sectionsRequiredForCurrentInfo().contains(u"Action, Priority & Percent Complete"_s));
    EXPECT_TRUE(open(parent.get())->_sectionsRequiredForCurrentInfo().contains(u"Subtasks / Checklist Items"_s));

    // An empty optional becomes an invalid QDateTime, which is how the editor is told that there
    // is no date.
    struct Row {
        std::optional<double> start, due;
        bool valid;
    };
    // A range with one end missing is valid, and so is a start 60 seconds before the due date; a
    // start 60 seconds after it is not. The invalid row has to stay last, because the save after
    // the loop relies on the editor still holding that range.
    const Row rows[] = {{std::nullopt, kDue, true}, {kDue, std::nullopt, true}, {kDue - 60, kDue, true}, {kDue + 60, kDue, false}};
    KMDTaskEditorController *ed = open(task(u"Range"_s).get());
    for (const Row &r : rows) {
        ed->setStartDate(r.start ? km::Date(*r.start).toQDateTime() : QDateTime());
        ed->setEndDate(r.due ? km::Date(*r.due).toQDateTime() : QDateTime());
        EXPECT_EQ(ed->isDateRangeValid(), r.valid);
    }
    // A refused range beeps and writes nothing.
    EXPECT_FALSE(ed->saveEditorChanges());
    EXPECT_EQ(prompter->beeps, 1);
    // Refusing the save must also leave the saving state, not just return false.
    EXPECT_FALSE(ed->isSaving());
}

TEST_F(TaskEditorTest, theRemindersListDisablesOptionsAndIgnoresTheStart)
{
    KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store());
    ASSERT_TRUE(reminders);
    ObjectRef<KMCalTask> t = task(u"Milk"_s);
    t->setToOne(u"calendar", reminders);
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDTaskEditorController *ed = open(t.get());
    // The account type follows the task's calendar: 1 for the Reminders calendar here, while a
    // task in Home gives 0 in the project pop-up test.
    EXPECT_EQ(ed->accountType(), 1);
    QStringList disabled;
    // Collected in index order, so the list below checks both which options are disabled and their
    // order.
    for (int i = 0; i < ed->numberOfSubEditorOptions(); ++i)
        if (!ed->enableSubEditorOptionAtIndex(i)) {
            disabled << ed->identifierForSubEditorOptionAtIndex(i);
            EXPECT_TRUE(ed->toolTipForSubEditorOptionAtIndex(i).endsWith(u". Not available for Reminders"_s));
        }
    EXPECT_EQ(disabled, (QStringList{u"Project & Context"_s, u"Tags"_s, u"Subtasks / Checklist Items"_s, u"URL"_s}));
    // An hour before the due date would be a valid start and a change on a task in another
    // calendar; here it must not count as one.
    ed->setStartDate(km::Date(kDue - 3600).toQDateTime());
    EXPECT_FALSE(ed->_changesHaveBeenMade());
}

TEST_F(TaskEditorTest, aNewTaskOffersEveryActionAndIsSavedWithItsValues)
{
    ObjectRef<KMCalTask> fresh = ctx()->insertAs<KMCalTask>(u"KMCalTask"_s);
    // Asked of a task that has only been inserted, without a title, calendar or action of its own.
    EXPECT_EQ(KMDTaskEditorController::validActionIntegersForTask(fresh.get()).size(), 11);
    // Removed again and saved, so the store holds no stray untitled task when the editor creates
    // its own.
    ctx()->deleteObject(fresh.get());
    ASSERT_TRUE(store()->saveChanges().isNull());

    KMDTaskEditorController *ed = open();
    ed->setupEditorWithNewTaskWithReferenceTime(km::Date(kDue));
    EXPECT_TRUE(ed->isNewItem());
    // There is no stored object to identify until the editor saves.
    EXPECT_FALSE(ed->objectID().has_value());
    // A new task's due date is date-only: the end of the reference time's day.
    const QTimeZone paris("Europe/Paris");
    // Compared as Paris calendar days, because the due time lies at the end of the day and not at
    // kDue's 08:13:20.
    EXPECT_EQ(ed->endDate().toTimeZone(paris).date(), km::Date(kDue).toQDateTime().toTimeZone(paris).date());
    EXPECT_FALSE(ed->dueDateIncludesTime());
    // The defaults filled in for a new task do not count as edits; only the setters below do.
    EXPECT_FALSE(ed->_changesHaveBeenMade());
    ed->setItemTitle(u"Call the bank"_s);
    ed->setTaskPriority(5);
    ed->setChildTasks({u"Find the number"_s, u"Ask about fees"_s});
    EXPECT_TRUE(ed->_changesHaveBeenMade());
    EXPECT_TRUE(ed->saveEditorChanges());
    // The editor was opened without a task, so the test has no reference to the saved one and
    // finds it by title. Exactly one result also shows that the save did not create duplicates.
    km::ostore::FetchRequest request(u"KMCalTask"_s);
    request.predicate = km::pred::Predicate::parse(u"title == %@", {u"Call the bank"_s});
    const km::ostore::ObjectList found = store()->objectsForFetchRequest(request);
    ASSERT_EQ(found.size(), 1);
    auto *saved = dynamic_cast<KMCalTask *>(found.first().get());
    EXPECT_EQ(saved->priority(), 5);
    // The date-only due date has to come through the save to the same second the editor shows.
    EXPECT_EQ(saved->dueTime(), km::Date::fromQDateTime(ed->endDate()).seconds());
    EXPECT_EQ(subtaskTitles(saved), (QStringList{u"Ask about fees"_s, u"Find the number"_s}));
}

TEST_F(TaskEditorTest, subtasksAreMatchedByTitle)
{
    ObjectRef<KMCalTask> t = task(u"Trip"_s, {u"Tickets"_s, u"Hotel"_s, u"Visa"_s});
    KMDTaskEditorController *ed = open(t.get());
    // Reordering alone is no change.
    ed->setChildTasks({u"Visa"_s, u"Tickets"_s, u"Hotel"_s});
    EXPECT_FALSE(ed->_changesHaveBeenMade());
    // Kept before the save, since Hotel can't be reached through the parent's subtasks once it has
    // been dropped.
    ObjectRef<> hotel;
    for (const auto &c : t->toMany(u"subTasks"))
        if (c->value(u"title").toString() == u"Hotel"_s)
            hotel = c;
    // Tickets and Visa match existing subtasks by title. Hostel matches none, so it becomes a new
    // subtask and Hotel is dropped, even though the count stays at three.
    ed->setChildTasks({u"Tickets"_s, u"Hostel"_s, u"Visa"_s});
    EXPECT_TRUE(ed->_changesHaveBeenMade());
    EXPECT_TRUE(ed->saveEditorChanges());
    EXPECT_EQ(subtaskTitles(reread(t.get())), (QStringList{u"Hostel"_s, u"Tickets"_s, u"Visa"_s}));
    // The dropped subtask stays a task of its own.
    auto *left = dynamic_cast<KMCalTask *>(hotel.get());
    ASSERT_TRUE(left && !left->isDeleted());
    EXPECT_EQ(left->parentTask(), nullptr);
}

TEST_F(TaskEditorTest, savedValuesCompareEqualAndNothingChangedAsksNothing)
{
    ObjectRef<KMCalTask> t = task(u"Report"_s);
    KMDTaskEditorController *ed = open(t.get());
    EXPECT_FALSE(ed->_changesHaveBeenMade());
    ed->setItemTitle(u"Quarterly report"_s);
    ed->setTaskAction(2);
    ed->setPercentComplete(30);
    ed->setDueDateIncludesTime(true);
    ed->setURL(u"https://example.org"_s);
    EXPECT_TRUE(ed->saveEditorChanges());
    // Nothing may stay pending in the context after a save, or a later save would write it
    // unexpectedly.
    EXPECT_FALSE(ctx()->hasChanges());
    // Comparing the editor with the stored task checks the round trip: a value changed or lost on
    // the way would show up as a difference.
    EXPECT_FALSE(ed->_editorValuesAreDifferentThanTask(reread(t.get())));
    EXPECT_TRUE(prompter->questions.isEmpty());
}

QDateTime at(double seconds) { return km::Date(seconds).toQDateTime(); }

// Midnight in Paris, days after kDue's day: a date-only start as the task stores it.
QDateTime parisDay(int days)
{
    // Days are added to the Paris calendar date and not as blocks of 86400 seconds, so the result
    // is local midnight even across a clock change. For example, parisDay(-1) is 00:00 on the
    // Friday before kDue.
    const QTimeZone paris("Europe/Paris");
    return QDateTime(km::Date(kDue).toQDateTime().toTimeZone(paris).date().addDays(days), QTime(0, 0), paris);
}

// One edit to one editor value. An empty `uncounted` means the value takes part in change
// detection; when it is set, the loop expects no change to be reported and uses the function to
// check the stored task.
struct TaskChangeCase {
    const char *name;
    std::function<void(KMDTaskEditorController *, TaskEditorTest *)> change;
    // The stored task repeats weekly before the editor opens.
    bool repeating = false;
    // Written by the save but not compared (the task type): what the stored task then holds.
    std::function<bool(const KMCalTask *)> uncounted = {};
};

TEST_F(TaskEditorTest, eachValueAloneIsAChangeAndIsWrittenBack)
{
    // Not saved here; the task() call below saves it together with the new parent.
    ObjectRef<> work = ctx()->insert(u"KMCalCalendar"_s);
    work->setValue(u"title", u"Work"_s);
    ObjectRef<KMCalTask> parent = task(u"Move house"_s);
    // The parent and calendar cases capture local references, which is fine because the list is
    // used only within this function. The start moves to the day before the due date to keep the
    // range valid, since a refused range would fail the save.
    const QList<TaskChangeCase> cases = {
        {"title", [](auto *ed, auto *) { ed->setItemTitle(u"Renew the lease"_s); }},
        {"flag", [](auto *ed, auto *) { ed->flaggedButton()->setChecked(true); }},
        {"icon", [](auto *ed, auto *) { ed->setIcon(u"🏠"_s); }},
        {"colour", [](auto *ed, auto *) { ed->setItemColor(QColor(10, 120, 200)); }},
        {"start includes a time", [](auto *ed, auto *) { ed->setStartDateIncludesTime(true); }},
        {"due includes a time", [](auto *ed, auto *) { ed->setDueDateIncludesTime(true); }},
        {"start", [](auto *ed, auto *) { ed->setStartDate(parisDay(-1)); }},
        {"due", [](auto *ed, auto *) { ed->setEndDate(ed->endDate().toTimeZone(QTimeZone("Europe/Paris")).addDays(1)); }},
        {"parent", [&](auto *ed, auto *) { ed->setParentTaskID(AlmanderID::AlmanderIDFromObject(parent.get())); }},
        {"action", [](auto *ed, auto *) { ed->setTaskAction(2); }},
        {"priority", [](auto *ed, auto *) { ed->setTaskPriority(3); }},
        {"letter priority", [](auto *ed, auto *) { ed->setFCPriority(KMCalFCPriority(u"A"_s, 1)); }},
        {"percent complete", [](auto *ed, auto *) { ed->setPercentComplete(40); }},
        {"repeats from", [](auto *ed, auto *) { ed->setTaskRecurrenceType(2); }},
        {"notes", [](auto *ed, auto *) { ed->setNotes(QTextDocumentFragment::fromPlainText(u"Call at nine"_s)); }},
        {"alarms", [](auto *ed, auto *) { ed->setAlarms({QVariantMap{{u"relativeTrigger"_s, -600.0}}}); }},
        {"tags", [](auto *ed, auto *) { ed->setTags({QVariantMap{{u"title"_s, u"Home"_s}}}); }},
        {"location", [](auto *ed, auto *) { ed->setLocationTitle(u"Town hall"_s); }},
        {"URL", [](auto *ed, auto *) { ed->setURL(u"https://example.org/lease"_s); }},
        {"sensitivity", [](auto *ed, auto *) { ed->setSensitivity(1); }},
        {"repeat",
         [](auto *ed, auto *) {
             ed->setHasRecurrence(true);
             ed->setRecurrenceType(0);
         }},
        {"repeat end",
         [](auto *ed, auto *) { ed->setRecurrenceEnd(QVariant::fromValue(KMCalRecurrenceEnd::recurrenceEndWithOccurrenceCount(4))); },
         true},
        {"completed date", [](auto *ed, auto *) { ed->setCompletedDate(at(kDue)); }},
        {"type", [](auto *ed, auto *) { ed->setTaskType(1); }, false, [](const KMCalTask *t) { return t->type() == 1; }},
        {"subtasks", [](auto *ed, auto *) { ed->setChildTasks({u"Read the contract"_s}); }},
        {"calendar", [&](auto *ed, auto *) { ed->setCalendarID(work->objectID()); }},
    };
    for (const TaskChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new task for each case keeps edits from carrying over. All are titled Lease, which
        // does no harm as reread() goes by identifier.
        ObjectRef<KMCalTask> t = task(u"Lease"_s);
        if (c.repeating) {
            // The repeat end needs an existing rule to act on. The rule is generated from a set of
            // editor values with type 1 and interval 1, then saved before the editor opens, so
            // that the end is the only thing the case changes.
            KMDCalendarItemEditorValues weekly;
            weekly.hasRecurrence = true;
            weekly.recurrenceType = 1;
            weekly.recurrenceInterval = 1;
            t->setRecurrenceRuleFixRule(weekly.generateRecurrenceRuleUsingStore(store()).get(), true);
            ASSERT_TRUE(store()->saveChanges().isNull());
        }
        KMDTaskEditorController *ed = open(t.get());
        // The baseline: loading a task must not look like an edit, otherwise the check after the
        // change would prove nothing.
        EXPECT_FALSE(ed->_changesHaveBeenMade());
        c.change(ed, this);
        // An empty std::function converts to false, so a case without `uncounted` expects a change
        // to be reported.
        EXPECT_EQ(ed->_changesHaveBeenMade(), !c.uncounted);
        EXPECT_TRUE(ed->saveEditorChanges());
        EXPECT_FALSE(ctx()->hasChanges());
        // Typed new tags are stored objects only after the save, so they are counted instead.
        if (c.uncounted)
            EXPECT_TRUE(c.uncounted(reread(t.get())));
        else if (QString::fromLatin1(c.name) == u"tags"_s)
            EXPECT_EQ(reread(t.get())->tags().size(), 1);
        else
            EXPECT_FALSE(ed->_editorValuesAreDifferentThanTask(reread(t.get())));
    }
    // Checked once for the whole run: none of the edits or saves may have put a question to the
    // user.
    EXPECT_TRUE(prompter->questions.isEmpty());
}

TEST_F(TaskEditorTest, templatesMergeTheTitleAndTheEmptyMenuSaysNoTriggers)
{
    KMDTaskEditorController *ed = open(task(u"Bob"_s).get());
    ed->showTemplatesMenu(nullptr);
    // The menu is closed straight away; its actions can still be read while it is hidden.
    ed->templateMenu()->hide();
    // No template is stored yet, so the menu holds a single disabled entry in place of a list.
    ASSERT_EQ(ed->templateMenu()->actions().size(), 1);
    EXPECT_EQ(ed->templateMenu()->actions().first()->text(), u"No Triggers"_s);
    EXPECT_FALSE(ed->templateMenu()->actions().first()->isEnabled());

    // The template's own title, Phone, differs from the title it fills in, Call, so the rows below
    // can tell the two apart.
    auto *t = dynamic_cast<KMTemplate *>(ctx()->insert(u"KMTemplate"_s).get());
    TemplateProperties p;
    p.title = u"Call"_s;
    p.priority = 1;
    p.childTasks = QStringList{u"Dial"_s};
    t->setTitle(u"Phone"_s);
    t->setType(TemplateType::task);
    t->setTriggerProperties(p);
    ASSERT_TRUE(store()->saveChanges().isNull());
    struct Row {
        QString current, expected;
    };
    // Another title is kept and extended, giving "Bob Call". One that already reads Call does not
    // get it twice, one equal to the template's own title is replaced, and an empty one becomes
    // just Call.
    for (const Row &r : {Row{u"Bob"_s, u"Bob Call"_s}, Row{u"Call"_s, u"Call"_s}, Row{u"Phone"_s, u"Call"_s}, Row{QString(), u"Call"_s}}) {
        ed->setItemTitle(r.current);
        ed->applyTemplate(t);
        EXPECT_EQ(ed->itemTitle(), r.expected);
    }
    EXPECT_EQ(ed->taskPriority(), 1);
    // The template was applied four times to the same editor, yet Dial appears once, so the
    // subtasks do not pile up.
    EXPECT_EQ(ed->childTasks(), QStringList{u"Dial"_s});
}

// `fill` sets a single template property and `taken` checks that the open editor picked it up;
// what was stored is checked separately in the loop.
struct TemplateCase {
    const char *name;
    std::function<void(TemplateProperties &)> fill;
    std::function<bool(const KMDTaskEditorController *)> taken;
};

// Each template field alone reaches the editor's values and, saved, the stored task.
TEST_F(TaskEditorTest, eachTemplateFieldIsTakenAndSaved)
{
    // Stored beforehand, so that the tags case mixes a tag the store already has with one it does
    // not.
    ASSERT_TRUE(KMTag::tagNamed(u"Errands"_s, true, store()));
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The tags case names four and expects two: "errands" counts as the stored "Errands" and the
    // blank is dropped, which leaves Errands and Town. The colour case puts both sides through
    // toQColor(), so rounding of the 0.5 component can't make them differ.
    const QList<TemplateCase> cases = {
        {"location",
         [](TemplateProperties &p) { p.location = TemplateProperties::Location{u"Town hall"_s, u"1 Main St"_s, {}}; },
         [](auto *ed) { return ed->locationTitle() == u"Town hall"_s && ed->locationDescription() == u"1 Main St"_s; }},
        {"notes", [](TemplateProperties &p) { p.notes = u"Bring the forms"_s; },
         [](auto *ed) { return ed->notes().toPlainText() == u"Bring the forms"_s && !ed->notesAreRichText(); }},
        {"icon", [](TemplateProperties &p) { p.icon = u"📋"_s; }, [](auto *ed) { return ed->icon() == u"📋"_s; }},
        {"colour", [](TemplateProperties &p) { p.color = km::Color::deviceRGB(0, 0.5, 1); },
         [](auto *ed) { return ed->itemColor() == km::Color::deviceRGB(0, 0.5, 1).toQColor(); }},
        {"sensitivity", [](TemplateProperties &p) { p.sensitivity = 1; }, [](auto *ed) { return ed->sensitivity() == 1; }},
        {"action", [](TemplateProperties &p) { p.action = 3; }, [](auto *ed) { return ed->taskAction() == 3; }},
        {"flag", [](TemplateProperties &p) { p.flagged = true; }, [](auto *ed) { return ed->flaggedButton()->isChecked(); }},
        {"priority", [](TemplateProperties &p) { p.priority = 5; }, [](auto *ed) { return ed->taskPriority() == 5; }},
        {"letter priority", [](TemplateProperties &p) { p.coveyPriority = KMCalFCPriority(u"B"_s, 2); },
         [](auto *ed) { return ed->FCPriority() == KMCalFCPriority(u"B"_s, 2); }},
        {"type", [](TemplateProperties &p) { p.taskType = 1; }, [](auto *ed) { return ed->taskType() == 1; }},
        {"subtasks", [](TemplateProperties &p) { p.childTasks = QStringList{u"Fill in"_s, u"Sign"_s}; },
         [](auto *ed) { return ed->childTasks() == QStringList{u"Fill in"_s, u"Sign"_s}; }},
        // A known tag by its identifier, a new one by title, each once however often named.
        {"tags", [](TemplateProperties &p) { p.tags = QStringList{u"Errands"_s, u"Town"_s, u"errands"_s, u" "_s}; },
         [](auto *ed) { return ed->tags().size() == 2; }},
    };
    for (const TemplateCase &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<KMCalTask> t = task(u"Permit"_s);
        auto *templ = dynamic_cast<KMTemplate *>(ctx()->insert(u"KMTemplate"_s).get());
        // Starts from empty properties, so whatever the editor takes over comes from the one field
        // that `fill` sets.
        TemplateProperties p;
        c.fill(p);
        templ->setTitle(u"Paperwork"_s);
        templ->setType(TemplateType::task);
        templ->setTriggerProperties(p);
        ASSERT_TRUE(store()->saveChanges().isNull());
        KMDTaskEditorController *ed = open(t.get());
        ed->applyTemplate(templ);
        EXPECT_TRUE(c.taken(ed));
        // The template sets no title property, so the task keeps its title and does not take on
        // the template's name, Paperwork.
        EXPECT_EQ(ed->itemTitle(), u"Permit"_s);
        // The task type is not among the compared values.
        EXPECT_EQ(ed->_changesHaveBeenMade(), QString::fromLatin1(c.name) != u"type"_s);
        EXPECT_TRUE(ed->saveEditorChanges());
        EXPECT_FALSE(ctx()->hasChanges());
        if (QString::fromLatin1(c.name) == u"type"_s) {
            // The type reaches the store although no change was reported, so the save must not
            // depend on change detection alone.
            EXPECT_EQ(reread(t.get())->type(), 1);
        } else if (QString::fromLatin1(c.name) == u"tags"_s) {
            // The stored tags are compared by title: Town was typed as a new tag and becomes a
            // stored object only through the save.
            QStringList titles;
            for (const auto &tag : reread(t.get())->tags())
                titles << tag->value(u"title").toString();
            titles.sort();
            EXPECT_EQ(titles, (QStringList{u"Errands"_s, u"Town"_s}));
        } else {
            EXPECT_FALSE(ed->_editorValuesAreDifferentThanTask(reread(t.get())));
        }
    }
}

// Project groups as the filters area gives them: one item per (project, calendar), checked for the
// selected one, the Inbox when nothing matches.
class FakeGroupMenus : public IGroupMenus {
public:
    // A null `project` marks a group that stands for a calendar alone, as Inbox and Groceries do
    // below.
    struct Entry {
        QString title;
        AlmanderID project, calendar;
    };
    void fillMenu(QMenu *menu, Kind kind, const AlmanderID &selectedID, const AlmanderID &, Selected selected) override
    {
        // The same menu may be filled again, so old entries go first. For kinds other than
        // projects it is left empty.
        menu->clear();
        if (kind != Kind::Projects)
            return;
        bool any = false;
        for (const Entry &e : entries) {
            QAction *a = menu->addAction(e.title);
            a->setCheckable(true);
            // Without the null check, an empty selection would be compared with the null project
            // of Inbox and Groceries.
            a->setChecked(!selectedID.isNull() && e.project == selectedID);
            any = any || a->isChecked();
            // The lambda copies the entry and the callback, as the action can be triggered long
            // after this call has returned.
            QObject::connect(a, &QAction::triggered, [selected, e] { selected(e.project, e.calendar); });
        }
        // The fallback checks the first entry, so the Inbox has to come first in `entries`.
        if (!any && !menu->actions().isEmpty())
            menu->actions().first()->setChecked(true);
    }
    QList<Entry> entries;
};

TEST_F(TaskEditorTest, theProjectPopUpListsTheGroupsAndAChoiceMovesTheTask)
{
    KMCalCalendar *reminders = KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store());
    ObjectRef<> work = ctx()->insert(u"KMProject"_s);
    work->setValue(u"title", u"Work"_s);
    work->setToOne(u"calendar", home.get());
    ASSERT_TRUE(reminders && store()->saveChanges().isNull());
    FakeGroupMenus groups;
    // The three groups cover a calendar without a project, a project within that same calendar,
    // and the Reminders calendar.
    groups.entries = {{u"Inbox"_s, AlmanderID(), AlmanderID::AlmanderIDFromObject(home.get())},
                      {u"Work"_s, AlmanderID::AlmanderIDFromProject(work.get(), home.get()), AlmanderID::AlmanderIDFromObject(home.get())},
                      {u"Groceries"_s, AlmanderID(), AlmanderID::AlmanderIDFromObject(reminders)}};
    // Registered before the editor opens, because the pop-up is expected to have its entries as
    // soon as open() returns. The registration is a plain pointer to a local object, so it is
    // cleared at the end of the test.
    IGroupMenus::setRegistered(&groups);
    KMDTaskEditorController *ed = open(task(u"Plan"_s).get());
    QComboBox *popUp = ed->calendarPopUp();
    ASSERT_EQ(popUp->count(), 3);
    EXPECT_EQ(popUp->currentText(), u"Inbox"_s); // no project: the Inbox
    popUp->setCurrentIndex(1);
    // Qt emits activated() only when the user picks an entry, not for setCurrentIndex(), so the
    // test emits it itself.
    emit popUp->activated(1);
    ASSERT_TRUE(ed->project());
    EXPECT_EQ(ed->project()->almanderID(), groups.entries[1].project);
    EXPECT_EQ(ed->accountType(), 0);
    // Only the signal is sent this time, without changing the current index, so the editor has to
    // act on the index the signal carries. The calendar and the account type both follow the
    // choice.
    emit popUp->activated(2);
    EXPECT_EQ(ed->calendarID(), reminders->objectID());
    EXPECT_EQ(ed->accountType(), 1);
    EXPECT_FALSE(ed->enableSubEditorOptionAtIndex(3)); // Tags
    IGroupMenus::setRegistered(nullptr);
}

} // namespace

} // namespace kmd_task_editor_controller_test
