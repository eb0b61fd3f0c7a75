/*
 * Follows task snapshots on their ways in and out: from stored tasks, from a system reminder,
 * through an archive, and back into the store. The store fixture creates the built-in calendars at
 * opening, since its task() and project() helpers file everything in the task calendar. Snapshots
 * are built after save() and load project, context, parent and subtasks on first use. Reminder
 * dates come from a registered logic object, here a fake, and the last test checks which objects
 * an archive may put into a task.
 */
#include "intermediary/BXContext.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXSnapshotClasses.h"
#include "intermediary/BXTask.h"
#include "intermediary/BXTaskReminderLogic.h"
#include "platform/syscalendar/EKReminder.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "model/KMContext.h"
#include "model/KMProject.h"
#include "platform/base/KeyedArchiver.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace task_snapshot_test {

using km::Date;

namespace {

// 2026-03-10 12:00 UTC.
constexpr double kNoon = 794836800.0;
constexpr double kDay = 86400.0;

// Registration comes before decoding, so that the archived class name can be turned back into a
// type. The cast gives null for a result of another class, and callers assert on that.
BXTask::Ptr archivedCopy(const BXTask &task)
{
    bxcoding::registerSnapshotClasses();
    return std::dynamic_pointer_cast<BXTask>(
        BXIntermediaryObject::unarchivedSnapshot(km::KeyedArchiver::archivedData(task), {BXTask::kArchiveClassName}));
}

class TaskSnapshotTest : public km::test::StoreTest {
protected:
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        steps.initialDataSteps << &KMCalCalendarStoreDefaultCalendars::createInitialData;
    }
    KMCalTask *task(const char *title, KMProject *project = nullptr, KMCalTask *parent = nullptr)
    {
        auto *t = static_cast<KMCalTask *>(insert("KMCalTask"));
        t->setTitle(QString::fromLatin1(title));
        t->setToOne(u"calendar", KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()));
        if (project)
            t->setToOne(u"project", project);
        if (parent)
            parent->addSubTasksObject(t);
        return t;
    }
    KMProject *project(qint64 type)
    {
        auto *p = static_cast<KMProject *>(insert("KMProject"));
        p->setTitle(QStringLiteral("Garden"));
        p->setType(type);
        p->setToOne(u"calendar", KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()));
        return p;
    }
    km::ostore::ManagedObject *insert(const char *entity)
    {
        return KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QString::fromLatin1(entity));
    }
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    km::test::TimeZonePin utc{QStringLiteral("UTC")};
};

TEST_F(TaskSnapshotTest, FieldsAndLazyRelationshipsFromTheStore)
{
    KMProject *garden = project(1);
    auto *context = insert("KMContext");
    context->setValue(u"title", QStringLiteral("@home"));
    KMCalTask *parent = task("Beds", garden);
    KMCalTask *child = task("Weed", garden, parent);
    child->setType(1);
    child->setToOne(u"context", context);
    child->setValue(u"estimatedTimeToComplete", 90.7);
    child->setPriority(5);
    save();

    const BXTask::Ptr s = BXTask::initWithKMCalTask(child);
    // The stored 90.7 is cut to a whole number, not rounded to 91.
    EXPECT_EQ(s->estimatedTimeToComplete(), 90.0);
    EXPECT_EQ(s->priority(), 5);
    EXPECT_TRUE(s->hasParent());
    EXPECT_TRUE(s->isChecklistItem());
    // Has to come before the getters below: project() is the first to need a relationship and
    // fires the load, after which this would no longer hold.
    EXPECT_TRUE(s->relationshipsAreFaulted());
    ASSERT_TRUE(s->project());
    EXPECT_EQ(s->project()->title(), QStringLiteral("Garden"));
    ASSERT_TRUE(s->context());
    EXPECT_EQ(s->context()->title(), QStringLiteral("@home"));
    ASSERT_TRUE(s->parentTask());
    EXPECT_EQ(s->parentTask()->title(), QStringLiteral("Beds"));

    const BXTask::Ptr p = BXTask::initWithKMCalTask(parent);
    EXPECT_TRUE(p->hasChildren());
    ASSERT_EQ(p->subTasks().size(), 1);
    EXPECT_FALSE(p->isChecklistItem());
    EXPECT_EQ(p->description().endsWith(QStringLiteral("<NOT complete>")), true);
}

TEST_F(TaskSnapshotTest, OverdueUnderAFixedNow)
{
    km::test::TestClock clock(kNoon);
    const double today = kNoon - 12 * 3600; // 00:00
    // A date-only due date covers its whole day: 23:59:59 today is not late at noon, 23:59:59
    // yesterday is. A timed one is late only when strictly before now, so kNoon - 1 counts and
    // kNoon itself does not. A completed task is not late even with a due date one day back.
    struct Case {
        const char *name;
        std::optional<double> due;
        bool includesTime;
        bool completed;
        bool overdue;
    } const cases[] = {
        {"date-only today, late evening", today + kDay - 1, false, false, false},
        {"date-only yesterday", today - 1, false, false, true},
        {"timed one second ago", kNoon - 1, true, false, true},
        {"timed now", kNoon, true, false, false},
        {"completed", kNoon - kDay, true, true, false},
        {"no due date", std::nullopt, true, false, false},
    };
    for (const Case &c : cases) {
        auto t = BXIntermediaryObject::init<BXTask>();
        if (c.due)
            t->setDueDate(Date(*c.due));
        t->setDueDateIncludesTime(c.includesTime);
        if (c.completed)
            t->setCompletedDate(Date(kNoon - 10));
        EXPECT_EQ(t->overdue(), c.overdue) << c.name;
    }
    clock.set(today + kDay - 60); // 23:59: a date-only task due today is still not late
    auto t = BXIntermediaryObject::init<BXTask>();
    t->setDueDate(Date(today + kDay - 1));
    EXPECT_FALSE(t->overdue());
}

TEST_F(TaskSnapshotTest, ActionsInASequentialProject)
{
    KMProject *garden = project(1);
    KMCalTask *first = task("first", garden);
    KMCalTask *second = task("second", garden);
    KMCalTask *withSubtasks = task("parent", garden);
    task("child", garden, withSubtasks);
    first->setValue(u"sequence", qint64(1));
    second->setValue(u"sequence", qint64(2));
    withSubtasks->setValue(u"sequence", qint64(3));
    save();

    const BXTask::Ptr a = BXTask::initWithKMCalTask(first), b = BXTask::initWithKMCalTask(second),
                      p = BXTask::initWithKMCalTask(withSubtasks);
    for (qint64 action = 0; action <= 10; ++action) {
        // In this type 1 project the task at the head of the sequence is refused actions 0 and 2,
        // the second one takes everything from 0 to 10, and the task with a subtask is refused
        // only 1.
        EXPECT_EQ(a->canBeAssignedAction(action), action == 1 || action > 2) << action;
        EXPECT_TRUE(b->canBeAssignedAction(action)) << action;
        EXPECT_EQ(p->canBeAssignedAction(action), action != 1) << action;
    }
    garden->setType(0);
    save();
    // With type 0 the first task may take action 0 as well. The snapshot is built anew because an
    // older one can hold on to the project it has already loaded.
    EXPECT_TRUE(BXTask::initWithKMCalTask(first)->canBeAssignedAction(0));
}

TEST_F(TaskSnapshotTest, ArchiveCarriesSubtasksOnlyWithChildren)
{
    auto t = BXIntermediaryObject::init<BXTask>();
    t->setTitle(QStringLiteral("parent"));
    // The list is filled while hasChildren is still false: the flag, not the list, decides whether
    // the archive takes subtasks along. Setting the flag alone turns the count from 0 into 1
    // below.
    t->setSubTasks({BXIntermediaryObject::init<BXTask>()});
    t->setPercentComplete(40);
    t->setFCPriority(KMCalFCPriority(QStringLiteral("A"), 2));
    const BXTask::Ptr noChildren = archivedCopy(*t);
    ASSERT_TRUE(noChildren);
    EXPECT_TRUE(noChildren->subTasks().isEmpty());
    EXPECT_EQ(noChildren->percentComplete(), 40);
    ASSERT_TRUE(noChildren->FCPriority());
    EXPECT_EQ(noChildren->FCPriority()->compare(KMCalFCPriority(QStringLiteral("A"), 2)), 0);

    t->setHasChildren(true);
    const BXTask::Ptr withChildren = archivedCopy(*t);
    ASSERT_TRUE(withChildren);
    EXPECT_EQ(withChildren->subTasks().size(), 1);
}

TEST_F(TaskSnapshotTest, WriteBackOfParentsAndSubtasks)
{
    KMProject *garden = project(1);
    KMCalTask *parent = task("Beds", garden);
    KMCalTask *child = task("Weed", garden, parent);
    task("Water", garden, parent);
    save();

    // A pasted subtask carries no parent: the store task keeps its own.
    const BXTask::Ptr pasted = archivedCopy(*BXTask::initWithKMCalTask(child, true));
    ASSERT_TRUE(pasted);
    // hasParent is true although the copy brings no parent task. The write takes this as a parent
    // that is not known here and leaves the store link alone; with the flag false, as for loose
    // below, a null parent clears the link.
    EXPECT_TRUE(pasted->hasParent());
    pasted->setTitle(QStringLiteral("Weed twice"));
    pasted->setEstimatedTimeToComplete(1200);
    pasted->setGlobalSortOrder(qlonglong(7));
    pasted->setAction(5);
    pasted->applyValuesToManagedObject(child, false, store());
    EXPECT_EQ(child->parentTask(), parent);
    EXPECT_EQ(child->title(), QStringLiteral("Weed twice"));
    EXPECT_EQ(child->value(u"estimatedTimeToComplete").toDouble(), 1200.0);
    EXPECT_EQ(child->value(u"globalSortOrder").toLongLong(), 7);
    EXPECT_EQ(child->action(), 5);

    // A snapshot told it has no parent clears it.
    const BXTask::Ptr loose = BXTask::initWithKMCalTask(child, true);
    loose->setParentTask(nullptr);
    loose->setHasParent(false);
    loose->applyValuesToManagedObject(child, false, store());
    EXPECT_EQ(child->parentTask(), nullptr);
    // Puts the link back, so that the tree written next has its two subtasks again, Weed and
    // Water.
    child->setParentTask(parent);
    save();

    // Writing a parent back writes its subtree once and ends.
    const BXTask::Ptr tree = BXTask::initWithKMCalTask(parent);
    // Parent and subtasks refer to each other, so a write that followed the links both ways
    // without noting which tasks are done would not end. The count of 2 shows that no copies were
    // added.
    tree->applyValuesToManagedObject(parent, false, store());
    EXPECT_EQ(parent->toMany(u"subTasks").size(), 2);
    EXPECT_EQ(child->parentTask(), parent);
    EXPECT_EQ(parent->project(), garden);
    save();
}

} // namespace

namespace {

// The reminder half of the business logic, as the bridge will give it.
class FakeReminderLogic : public BXTaskReminderLogic {
public:
    QString safeExternalCalendarIdentifier(const km::syscal::EKReminder &) override { return QStringLiteral("safe-id"); }
    void setStartDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &) override
    {
        task.setStartDate(Date(kNoon - kDay));
        task.setStartDateIncludesTime(false);
    }
    void setDueDateInfoFromEKReminder(TaskBusinessLogicProtocol &task, const km::syscal::EKReminder &) override
    {
        task.setDueDate(Date(kNoon));
        task.setDueDateIncludesTime(true);
    }
    // Returns an icon but no colour, though the test below sees both keys asked for, so the
    // initializer also has to cope with a missing key. The request is kept in asked for that
    // check.
    QVariantMap extraDictionaryValuesForKeysFromEkReminder(const QStringList &keys, const km::syscal::EKReminder &) override
    {
        asked = keys;
        return {{QStringLiteral("iconString"), QStringLiteral("🛒")}};
    }
    QStringList asked;
};

TEST(TaskFromReminder, FieldsComeThroughTheReminderLogic)
{
    FakeReminderLogic logic;
    BXTaskReminderLogic::setRegistered(&logic);
    km::syscal::EKReminder reminder;
    reminder.setCompletionDate(Date(kNoon - 60));
    reminder.setCompleted(true);
    const BXTask::Ptr t = BXTask::initWithEKObject(reminder);
    // The registered pointer refers to a local object, so it is taken back as soon as the snapshot
    // exists, before an ASSERT can leave the test and destroy that object. The last step also
    // relies on nothing being registered.
    BXTaskReminderLogic::setRegistered(nullptr);

    EXPECT_TRUE(t->wasInitializedDirectlyFromEKObject());
    EXPECT_EQ(t->externalIdentifier(), QStringLiteral("safe-id"));
    EXPECT_EQ(t->externalType(), BXTask::kSystemReminderType);
    ASSERT_TRUE(t->completedDate());
    EXPECT_EQ(t->completedDate()->seconds(), kNoon - 60);
    ASSERT_TRUE(t->dueDate());
    EXPECT_EQ(t->dueDate()->seconds(), kNoon);
    EXPECT_TRUE(t->dueDateIncludesTime());
    EXPECT_FALSE(t->startDateIncludesTime());
    EXPECT_EQ(t->icon(), QStringLiteral("🛒"));
    EXPECT_EQ(logic.asked, (QStringList{QStringLiteral("iconString"), QStringLiteral("itemColor")}));

    reminder.setCompleted(false);
    EXPECT_FALSE(BXTask::initWithEKObject(reminder)->completedDate()) << "no logic registered: no dates either";
}

} // namespace

namespace {

// Writes a tag where the task archive holds its subtasks and project.
class HostileTask : public BXTask {
public:
    // The base encodes first and the tag entries follow under two of its keys, so the archive is
    // an ordinary task apart from the fields being tested.
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        BXTask::encodeWithCoder(coder);
        const km::CodablePtr tag = BXTag::initWithTitle(QStringLiteral("intruder"));
        coder.encodeObject(QVariant(QVariantList{QVariant::fromValue(tag)}), QStringLiteral("subTasks"));
        coder.encodeObject(tag, QStringLiteral("project"));
    }
};

TEST(TaskArchive, ForeignClassesInsideAreRefused)
{
    bxcoding::registerSnapshotClasses();
    // make_shared goes around the init factory, so the identifier is borrowed from a task made the
    // normal way.
    auto hostile = std::make_shared<HostileTask>();
    hostile->setAlmanderID(BXIntermediaryObject::init<BXTask>()->almanderID());
    // Without this flag an empty subtask list would be normal, and the check below would say
    // nothing about the tag.
    hostile->setHasChildren(true);
    // The tag class is on the accepted list, so its name alone does not keep it out; the decoded
    // object has to be checked against the kind each field holds.
    const BXIntermediaryObjectPtr decoded = BXIntermediaryObject::unarchivedSnapshot(
        km::KeyedArchiver::archivedData(*hostile), {BXTask::kArchiveClassName, BXTag::kArchiveClassName});
    // Two outcomes pass: no task at all, or a task without the foreign objects.
    if (auto task = std::dynamic_pointer_cast<BXTask>(decoded)) {
        EXPECT_TRUE(task->subTasks().isEmpty());
        EXPECT_FALSE(task->project());
    }
}

} // namespace

} // namespace task_snapshot_test
