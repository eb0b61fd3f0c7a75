// VTODOs imported as tasks: priorities and completion, the program's own X-KM-TASK properties read
// back from a hand-written export, and parents before and after their subtasks.
#include "ICalImportFixture.h"

#include "model/ICSImportError.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalFCPriority.h"
#include "model/KMProject.h"
#include "support/FakeSyncAccount.h"

#include <QFile>

namespace km::model::test {
namespace {

class TaskICalImportTest : public ICalImportFixture {
protected:
    // Imports the first VTODO built from the properties. An import error is recorded as a
    // non-fatal failure and the task is still returned, so a caller that needs the pointer has to
    // assert it. Without byUID the import has no dictionary in which to find a parent named by
    // UID.
    KMCalTask *importTask(const QStringList &properties, KMCalTask::ICalImportTasksByUID *byUID = nullptr)
    {
        const ICCalendarPtr calendar = parsed(vtodo(properties));
        km::Error error;
        KMCalTask *task = KMCalTask::taskFromICToDo(calendar->toDos.first(), calendar.get(), byUID, &error);
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        return task;
    }
    // Keeps the order of the objects, so comparing the result with a list checks order as well as
    // content.
    static QStringList titles(const ObjectList &objects)
    {
        QStringList out;
        for (const ObjectRef<> &o : objects)
            out << o->value(u"title").toString();
        return out;
    }
};

TEST_F(TaskICalImportTest, PriorityAndCompletion)
{
    struct Case {
        QStringList properties;
        qint64 priority;
        qint64 percent;
        bool completed;
    };
    // Four file priorities land on the task scale 1, 5, 10 and 15; 0 and a missing property both
    // give 0. Completion comes from COMPLETED, not from the percentage: 100 percent without a date
    // is read as 0 and open, while 40 percent with a date is read as 100 and completed.
    const QList<Case> cases{
        {{"PRIORITY:1"}, 1, 0, false},
        {{"PRIORITY:3"}, 5, 0, false},
        {{"PRIORITY:5"}, 10, 0, false},
        {{"PRIORITY:9"}, 15, 0, false},
        {{"PRIORITY:0"}, 0, 0, false},
        {{}, 0, 0, false},
        {{"PERCENT-COMPLETE:100"}, 0, 0, false},
        {{"PERCENT-COMPLETE:40"}, 0, 40, false},
        {{"PERCENT-COMPLETE:40", "COMPLETED:20260509T100000Z"}, 0, 100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.properties.join(u' ').toStdString());
        KMCalTask *task = importTask(QStringList{"UID:p", "SUMMARY:Prio"} + c.properties);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->priority(), c.priority);
        EXPECT_EQ(task->percentComplete(), c.percent);
        // Checks only that a completion date exists, not which moment it holds.
        EXPECT_EQ(task->value(u"completedDate").isValid(), c.completed);
    }
    save();
}

TEST_F(TaskICalImportTest, DueDateAndTheCalendar)
{
    // The two zones lie on either side of UTC, so a due date wrongly read as midnight UTC would
    // show: in New York it would fall on 14 May at 20:00. The pin has to move before the import,
    // because the end of the due day is worked out in the zone then in force.
    for (const QString &z : {QStringLiteral("Europe/Paris"), QStringLiteral("America/New_York")}) {
        SCOPED_TRACE(z.toStdString());
        pin->setZone(z);
        KMCalTask *task = importTask({"UID:due", "SUMMARY:Due", "DTSTART;VALUE=DATE:20260501", "DUE;VALUE=DATE:20260515"});
        ASSERT_TRUE(task);
        EXPECT_TRUE(task->isAllDay());
        EXPECT_EQ(task->dueTime(), wall(z, 2026, 5, 15, 23, 59, 59));
        // The VTODO does carry a DTSTART, yet a plain one leaves the task without a start date.
        EXPECT_FALSE(task->startDate());
        EXPECT_EQ(task->calendar(), KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store()));
        // The trailing Z fixes the moment in UTC, so the expected value is the same in both
        // passes; only the date-only task above moves with the zone.
        KMCalTask *timed = importTask({"UID:timed", "SUMMARY:Timed", "DUE:20260515T150000Z"});
        EXPECT_FALSE(timed->isAllDay());
        EXPECT_EQ(timed->dueTime(), wall("UTC", 2026, 5, 15, 15));
    }
    save();
}

// A task the program exported (PRIORITY in 0-9, X-KM-TASK properties) reads back its fields.
TEST_F(TaskICalImportTest, ExportedTasksGiveTheirFieldsBack)
{
    QFile file(QStringLiteral(KM_MODEL_TEST_DATA "/ics/exported-tasks.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ICCalendarPtr calendar = ICCalendar::calendarWithUTF8(file.readAll());
    ASSERT_TRUE(calendar && calendar->toDos.size() == 2);
    // One dictionary serves both calls. The parent has to be imported first, since the child finds
    // it here by UID.
    KMCalTask::ICalImportTasksByUID byUID;
    km::Error error;
    KMCalTask *parent = KMCalTask::taskFromICToDo(calendar->toDos[0], calendar.get(), &byUID, &error);
    KMCalTask *child = KMCalTask::taskFromICToDo(calendar->toDos[1], calendar.get(), &byUID, &error);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    ASSERT_TRUE(parent && child);

    EXPECT_EQ(parent->title(), QStringLiteral("Quarterly report"));
    EXPECT_EQ(parent->notes(), QStringLiteral("Numbers first"));
    EXPECT_EQ(parent->priority(), 5);
    EXPECT_EQ(parent->percentComplete(), 40);
    EXPECT_EQ(parent->action(), 1);
    EXPECT_TRUE(parent->flagged());
    EXPECT_EQ(parent->sensitivity(), 2);
    // The empty default turns a missing priority into a plain string mismatch instead of a read
    // from an empty optional.
    EXPECT_EQ(KMCalFCPriority::fromValue(parent->value(u"FCPriority")).value_or(KMCalFCPriority()).priorityString(),
              QStringLiteral("B2"));
    ASSERT_TRUE(parent->toOne(u"context"));
    EXPECT_EQ(parent->toOne(u"context")->value(u"title").toString(), QStringLiteral("Office"));
    ASSERT_TRUE(parent->project());
    EXPECT_EQ(parent->project()->title(), QStringLiteral("Finance"));
    EXPECT_FALSE(parent->startDateIncludesTime());
    // A start without a time is midnight of that day in Paris, which in May is 22:00 UTC on 10
    // May. The child's start below has a time and is compared in UTC instead.
    EXPECT_EQ(parent->startTime(), wall("Europe/Paris", 2026, 5, 11));
    EXPECT_EQ(titles(parent->tags()), (QStringList{"Work", "Q2"}));
    EXPECT_EQ(parent->icon(), QStringLiteral("📊"));
    EXPECT_EQ(parent->sequence(), 4);
    ASSERT_EQ(parent->toMany(u"locations").size(), 1);
    const ObjectRef<> place = parent->toMany(u"locations").first();
    EXPECT_EQ(place->value(u"title").toString(), QStringLiteral("Head office"));
    EXPECT_EQ(place->value(u"locationDescription").toString(), QStringLiteral("1 Main St\nSuite 4"));
    EXPECT_EQ(place->value(u"locationNotificationRadius").toDouble(), -1.0);
    // Compared at float precision, where a few units in the last place are tolerated, because an
    // exact comparison of the doubles would be too strict for these decimals.
    EXPECT_FLOAT_EQ(float(place->value(u"latitude").toDouble()), 48.8566f);
    EXPECT_FLOAT_EQ(float(place->value(u"longitude").toDouble()), 2.3522f);
    ASSERT_EQ(parent->toMany(u"alarms").size(), 1);
    EXPECT_EQ(*dynamic_cast<KMCalAlarm *>(parent->toMany(u"alarms").first().get())->relativeTrigger(), 3600);

    // Compares pointers: the child must link to the very object the first call returned, not to a
    // copy with the same UID.
    EXPECT_EQ(child->parentTask(), parent);
    EXPECT_EQ(child->priority(), 1);
    EXPECT_EQ(child->percentComplete(), 0);
    EXPECT_EQ(child->type(), 1);
    EXPECT_TRUE(child->startDateIncludesTime());
    EXPECT_EQ(child->startTime(), wall("UTC", 2026, 5, 11, 7));
    // One tag of a title, found again by the second task.
    EXPECT_EQ(child->tags().first(), parent->tags().first());
    save();
}

TEST_F(TaskICalImportTest, ContextsAndProjectsAreMatchedExactlyOrMade)
{
    // The task calendar's first account that syncs projects syncs a project the file makes.
    ObjectRef<> notes = account(QStringLiteral("notes-only"));
    // The list of supported entities exists only on the fake account, hence the cast from the
    // general object.
    dynamic_cast<km::test::FakeSyncAccount *>(notes.get())->supported = {QStringLiteral("KMCalNote")};
    ObjectRef<> projects = account(QStringLiteral("projects"));
    dynamic_cast<km::test::FakeSyncAccount *>(projects.get())->supported = {QStringLiteral("KMProject")};
    ManagedObject *taskCalendar = KMCalCalendarStoreDefaultCalendars::defaultTaskCalendar(store());
    // The notes account stands first on purpose. An import that simply took the first account
    // would attach it to the project, so the check on syncAccounts below proves that unsuitable
    // accounts are passed over.
    taskCalendar->setToMany(u"syncAccounts", {notes, projects});
    KMCalTask *first = importTask({"UID:a", "SUMMARY:A", "X-KM-TASK-25-CONTEXT:Home", "X-KM-TASK-30-PROJECT:House"});
    // The second CONTEXT line and the TAGS line are empty. The checks below expect the empty
    // context not to wipe out "home" and the empty tag list not to make a tag without a title.
    KMCalTask *second = importTask({"UID:b", "SUMMARY:B", "X-KM-TASK-25-CONTEXT:home", "X-KM-TASK-30-PROJECT:House",
                                    "X-KM-TASK-25-CONTEXT:", "X-KM-TASK-45-TAGS:"});
    ASSERT_TRUE(first->project() && first->toOne(u"context"));
    EXPECT_EQ(first->project()->toMany(u"syncAccounts"), ObjectList{projects});
    // Both files name "House", so the second import must reuse the project the first one made.
    EXPECT_EQ(second->project(), first->project());
    // Contexts match case and all: "home" is a context of its own.
    EXPECT_NE(second->toOne(u"context"), first->toOne(u"context"));
    EXPECT_EQ(second->toOne(u"context")->value(u"title").toString(), QStringLiteral("home"));
    EXPECT_TRUE(second->tags().isEmpty());
    save();
}

TEST_F(TaskICalImportTest, SubtasksFindOnlyParentsMetBefore)
{
    // The import order is what is tested. The early child asks for p1 before the dictionary knows
    // it and stays without a parent, and the later import of p1 does not go back to link it. The
    // late child comes after p1 and is linked.
    KMCalTask::ICalImportTasksByUID byUID;
    KMCalTask *early = importTask({"UID:c1", "SUMMARY:Early child", "X-KM-TASK-55-PARENT_TASK:p1"}, &byUID);
    KMCalTask *parent = importTask({"UID:p1", "SUMMARY:Parent"}, &byUID);
    KMCalTask *late = importTask({"UID:c2", "SUMMARY:Late child", "X-KM-TASK-55-PARENT_TASK:p1"}, &byUID);
    // A task that names its own UID as parent must end up with none, or the parent chain would
    // loop.
    KMCalTask *self = importTask({"UID:s1", "SUMMARY:Own parent", "X-KM-TASK-55-PARENT_TASK:s1"}, &byUID);
    EXPECT_EQ(early->parentTask(), nullptr);
    EXPECT_EQ(late->parentTask(), parent);
    EXPECT_EQ(self->parentTask(), nullptr);
    // p1 has been imported by now, but without the dictionary the lookup has nowhere to look, so
    // no parent is set.
    EXPECT_EQ(importTask({"UID:c3", "SUMMARY:No dictionary", "X-KM-TASK-55-PARENT_TASK:p1"})->parentTask(), nullptr);
    save();
}

TEST_F(TaskICalImportTest, MissingVTodoAndMissingErrorArgument)
{
    km::Error error;
    // With a place for the error, a missing VTODO still yields a task and the failure is told only
    // through the error. A non-null result is therefore no proof of success. Without that place,
    // the same call at the end of the test returns null.
    KMCalTask *task = KMCalTask::taskFromICToDo(nullptr, nullptr, nullptr, &error);
    ASSERT_TRUE(task);
    EXPECT_TRUE(error.is(ICSImportError::kDomain, -1));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("No ICS To-Do (Task) Found"));
    EXPECT_EQ(KMCalTask::taskFromICToDo(nullptr, nullptr, nullptr, nullptr), nullptr);
}

} // namespace
} // namespace km::model::test
