// Tasks written as VTODOs and read back by our reader, libical and python3-icalendar; the files of
// dragged tasks in their drop folder.
#include "TaskBehaviourTest.h"

#include "icalendar/ICCalendar.h"
#include "model/KMCalAlarm.h"
#include "model/KMTag.h"
#include "store/AlmanderID.h"
#include "support/SpawnPeer.h"
#include "support/TestContainer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <libical/ical.h>
#include <sys/stat.h>
#include <unistd.h>

namespace km::model::test {
namespace {

// Seconds since 2001, like the times the tasks hold. Paris is two hours ahead of UTC on that day,
// so the UTC forms expected below read 070000Z.
constexpr double kMonday = 800175600; // 11 May 2026 09:00 Paris

// Returns the value of the first property with that name, or a null string if there is none. A
// null QString compares equal to an empty one, so tests of absence go through xNames instead.
QString xValue(const ICComponentCommon &c, const char *name)
{
    for (const auto &x : c.xProperties)
        if (x->name() == QLatin1String(name))
            return x->value();
    return QString();
}

// Keeps the order in which the properties were read, so comparing the whole list also fixes the
// order in which the export writes them.
QStringList xNames(const ICComponentCommon &c)
{
    QStringList names;
    for (const auto &x : c.xProperties)
        names << x->name();
    return names;
}

// A file that can't be opened reads as empty, and the caller then notices at its check of the
// parsed calendar.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each VTODO as python3-icalendar reads it: summary, priority, its X- properties and the X-DESC of
// the location, and the trigger of its first alarm.
constexpr char kPythonReader[] = R"(
import sys, json, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = {'method': str(cal.get('METHOD')), 'todos': []}
for t in cal.walk('VTODO'):
    x = {k: str(v) for k, v in t.items() if k.startswith('X-')}
    loc = t.get('X-KM-TASK-60-LOCATION')
    alarms = t.walk('VALARM')
    out['todos'].append({'summary': str(t['SUMMARY']), 'priority': int(t['PRIORITY']), 'x': x,
        'desc': loc.params.get('X-DESC', '') if loc is not None else '',
        'trigger': str(alarms[0]['TRIGGER'].to_ical(), 'ascii') if alarms else '',
        'related': alarms[0]['TRIGGER'].params.get('RELATED', '') if alarms else '',
        'alarmx': {k: str(v) for k, v in alarms[0].items() if k.startswith('X-KM-')} if alarms else {}})
print(json.dumps(out))
)";

// Builds one richly filled task for the reader and import tests. The date, inbox and file tests
// start from a plain task due at kMonday and change only what they examine.
class TaskICalExportTest : public TaskBehaviourTest {
protected:
    ObjectRef<ManagedObject> tag(const QString &title)
    {
        ObjectRef<> t = ctx()->insert(QStringLiteral("KMTag"));
        t->setValue(u"title", title);
        return t;
    }
    // "Plan trip": high priority, two subtasks, tags, a two-line location and an alarm 15 minutes
    // before its due time.
    ObjectRef<KMCalTask> plannedTrip()
    {
        ObjectRef<KMCalTask> t = task(kMonday);
        t->setTitle(QStringLiteral("Plan trip"));
        // The task's own scale differs from iCalendar's: this 5 is written as PRIORITY 3, and the
        // import has to turn it back into 5.
        t->setPriority(5);
        t->setFlagged(true);
        t->setSensitivity(2);
        t->setNotes(QStringLiteral("Ask Ann"));
        t->setToOne(u"project", project(QStringLiteral("Holiday")).get());
        ObjectRef<> context = ctx()->insert(QStringLiteral("KMContext"));
        context->setValue(u"title", QStringLiteral("Errands"));
        t->setToOne(u"context", context.get());
        t->setToMany(u"tags", {tag(QStringLiteral("Home")), tag(QStringLiteral("Work"))});
        ObjectRef<> place = ctx()->insert(QStringLiteral("KMLocation"));
        place->setValue(u"title", QStringLiteral("Office"));
        // The line break is here on purpose: it has to be escaped inside a property parameter and
        // come back as a real break on import.
        place->setValue(u"locationDescription", QStringLiteral("1 Main St\nParis"));
        place->setValue(u"latitude", 48.5);
        place->setValue(u"longitude", 2.25);
        place->setValue(u"locationNotificationRadius", 150.0);
        t->setToMany(u"locations", {place});
        auto alarm = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        // Positive seconds before the due time. The export turns the sign round, giving -900
        // seconds or -PT15M.
        alarm->setRelativeTrigger(900);
        alarm->setValue(u"sound", QStringLiteral("Glass"));
        t->setToMany(u"alarms", {ObjectRef<>(alarm.get())});
        // The two sequence numbers differ, so a swapped or lost one shows up when the children are
        // matched by title.
        childOf(t.get(), QStringLiteral("Book"))->setSequence(3);
        childOf(t.get(), QStringLiteral("Pack"))->setSequence(4);
        return t;
    }
};

TEST_F(TaskICalExportTest, ATaskTreeIsReadBackByEveryReader)
{
    ObjectRef<KMCalTask> trip = plannedTrip();
    save();
    const QByteArray data = trip->taskEmailData();

    // Our reader.
    km::Error error;
    const ICCalendarPtr cal = ICCalendar::calendarWithUTF8(data, &error);
    ASSERT_TRUE(cal) << error.toString().toStdString();
    EXPECT_EQ(cal->method, ICAL_METHOD_PUBLISH);
    // One VTODO for the task and one for each subtask. The parent has to come first, as the checks
    // below and the import test take index 0 for it.
    ASSERT_EQ(cal->toDos.size(), 3);
    const ICToDo &parent = *cal->toDos[0];
    EXPECT_EQ(parent.summary->value(), QStringLiteral("Plan trip"));
    EXPECT_EQ(parent.priority->priorityValue(), 3);
    EXPECT_EQ(xValue(parent, "X-KM-TASK-45-TAGS"), QStringLiteral("Home,Work"));
    EXPECT_EQ(xValue(parent, "X-KM-TASK-25-CONTEXT"), QStringLiteral("Errands"));
    EXPECT_EQ(xValue(parent, "X-KM-TASK-30-PROJECT"), QStringLiteral("Holiday"));
    // A task without a parent writes neither a parent reference nor a sequence; both appear on the
    // subtasks only.
    EXPECT_FALSE(xNames(parent).contains(QStringLiteral("X-KM-TASK-55-PARENT_TASK")));
    EXPECT_FALSE(xNames(parent).contains(QStringLiteral("X-KM-TASK-75-SEQUENCE")));
    EXPECT_EQ(xNames(parent), (QStringList{"X-KM-TASK-70-TYPE", "X-KM-TASK-10-FLAGGED", "X-KM-TASK-15-SENSITIVITY",
                                           "X-KM-TASK-25-CONTEXT", "X-KM-TASK-30-PROJECT", "X-KM-TASK-45-TAGS",
                                           "X-KM-TASK-60-LOCATION"}));
    EXPECT_EQ(xValue(parent, "X-KM-TASK-10-FLAGGED"), QStringLiteral("1"));
    EXPECT_EQ(xValue(parent, "X-KM-TASK-15-SENSITIVITY"), QStringLiteral("2"));
    ASSERT_EQ(parent.alarms.size(), 1);
    const ICAlarm &alarm = *parent.alarms.first();
    ASSERT_TRUE(alarm.trigger() && alarm.trigger()->isRelative());
    EXPECT_EQ(alarm.trigger()->duration()->valueAsSeconds(), -900);
    // The trigger counts from the due time, not from the start. This task has no start date to
    // count from.
    EXPECT_FALSE(alarm.trigger()->relativeToStartTime());
    // The order of the two subtasks in the file is left open, so title and sequence are joined
    // into one string and sorted before the comparison.
    QStringList sequences;
    for (int i = 1; i < 3; ++i) {
        // The link to the parent is the UID written in the parent's own VTODO, so the tree can be
        // rebuilt from the file alone.
        EXPECT_EQ(xValue(*cal->toDos[i], "X-KM-TASK-55-PARENT_TASK"), parent.uniqueIdentifier->uidString());
        sequences << cal->toDos[i]->summary->value() + QLatin1Char('=') + xValue(*cal->toDos[i], "X-KM-TASK-75-SEQUENCE");
    }
    sequences.sort();
    EXPECT_EQ(sequences, (QStringList{"Book=3", "Pack=4"}));

    // libical: no parse errors, PRIORITY in 0-9.
    icalcomponent *root = icalparser_parse_string(data.constData());
    ASSERT_TRUE(root);
    EXPECT_EQ(icalcomponent_get_method(root), ICAL_METHOD_PUBLISH);
    int todos = 0;
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VTODO_COMPONENT), ++todos) {
        // libical keeps going after a bad property and records the error in the component, so a
        // non-null root alone does not show that the text was well formed.
        EXPECT_EQ(icalcomponent_count_errors(c), 0);
        icalproperty *p = icalcomponent_get_first_property(c, ICAL_PRIORITY_PROPERTY);
        // PRIORITY is required on the subtasks too, although they were given none; the Python
        // script also reads it from each VTODO without a fallback.
        ASSERT_TRUE(p);
        EXPECT_GE(icalproperty_get_priority(p), 0);
        EXPECT_LE(icalproperty_get_priority(p), 9);
    }
    icalcomponent_free(root);
    EXPECT_EQ(todos, 3);

    // python3-icalendar.
    const QString file = containerPath(QStringLiteral("trip.ics"));
    // The script reads a path from its arguments, so the data goes through a file. It is closed
    // before the process starts, because buffered bytes would otherwise be missing from what
    // Python reads.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();
    const km::test::PeerResult py = km::test::spawnPeer(QString::fromLatin1(km::test::systemPython()),
                                                        {QStringLiteral("-c"), QString::fromLatin1(kPythonReader), file});
    // An exception in the script, such as a parse error or a missing module, ends it with a
    // non-zero status. Its error output is then shown in place of a confusing JSON mismatch.
    ASSERT_TRUE(py.finished && WIFEXITED(py.status) && WEXITSTATUS(py.status) == 0) << py.err.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(py.out).object();
    EXPECT_EQ(read[QStringLiteral("method")].toString(), QStringLiteral("PUBLISH"));
    const QJsonArray list = read[QStringLiteral("todos")].toArray();
    ASSERT_EQ(list.size(), 3);
    const QJsonObject first = list[0].toObject();
    EXPECT_EQ(first[QStringLiteral("priority")].toInt(), 3);
    // Python returns the parameter as written: the line break is a backslash followed by the
    // letter n. Our own import is what turns it back into a line break.
    EXPECT_EQ(first[QStringLiteral("desc")].toString(), QStringLiteral("1 Main St\\nParis"));
    EXPECT_EQ(first[QStringLiteral("trigger")].toString(), QStringLiteral("-PT15M"));
    // iCalendar takes a relative trigger from the start if RELATED is absent, so END has to be
    // written out for an alarm that counts from the due time.
    EXPECT_EQ(first[QStringLiteral("related")].toString(), QStringLiteral("END"));
    EXPECT_EQ(first[QStringLiteral("alarmx")].toObject()[QStringLiteral("X-KM-ALARM-SOUND")].toString(),
              QStringLiteral("Glass"));
    EXPECT_EQ(first[QStringLiteral("x")].toObject()[QStringLiteral("X-KM-TASK-45-TAGS")].toString(),
              QStringLiteral("Home,Work"));
    // 0 is iCalendar's value for an undefined priority.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(list[i].toObject()[QStringLiteral("priority")].toInt(), 0);
}

// What the export writes, the import reads back: the tree, its relations and its alarm.
TEST_F(TaskICalExportTest, AnExportedTreeImportsBackIntoItsFields)
{
    ObjectRef<KMCalTask> trip = plannedTrip();
    save();
    const QByteArray data = trip->taskEmailData();
    // The due time and the list of children are taken before the deletion, since the loop below
    // must not walk a relation that changes under it.
    const double due = trip->dueTime();
    const km::ostore::ObjectList kids = trip->toMany(u"subTasks");
    for (const ObjectRef<> &c : kids)
        ctx()->deleteObject(c.get());
    // With the tree deleted and saved, the import can't find the old tasks and has to create them
    // from the text. The project, context and tags remain in the store, so the checks on those
    // compare titles rather than identity.
    ctx()->deleteObject(trip.get());
    save();

    const ICCalendarPtr cal = ICCalendar::calendarWithUTF8(data);
    ASSERT_TRUE(cal && cal->toDos.size() == 3);
    // One map is shared by all three calls. A child names its parent by UID, and the parent, being
    // first in the file, has been through the import by the time its children arrive.
    KMCalTask::ICalImportTasksByUID byUID;
    QList<KMCalTask *> tasks;
    for (const auto &todo : cal->toDos) {
        km::Error error;
        tasks << KMCalTask::taskFromICToDo(todo, cal.get(), &byUID, &error);
        ASSERT_TRUE(error.isNull() && tasks.last()) << error.toString().toStdString();
    }
    KMCalTask *back = tasks[0];
    EXPECT_EQ(back->title(), QStringLiteral("Plan trip"));
    EXPECT_EQ(back->priority(), 5);
    EXPECT_TRUE(back->flagged());
    EXPECT_EQ(back->sensitivity(), 2);
    EXPECT_EQ(back->notes(), QStringLiteral("Ask Ann"));
    // Compared to the second with the value saved before the deletion: the trip through UTC text
    // must not shift the due time.
    EXPECT_EQ(back->dueTime(), due);
    ASSERT_TRUE(back->project() && back->toOne(u"context"));
    EXPECT_EQ(back->project()->title(), QStringLiteral("Holiday"));
    EXPECT_EQ(back->toOne(u"context")->value(u"title").toString(), QStringLiteral("Errands"));
    QStringList tagTitles;
    for (const ObjectRef<> &t : back->tags())
        tagTitles << t->value(u"title").toString();
    tagTitles.sort();
    EXPECT_EQ(tagTitles, (QStringList{"Home", "Work"}));
    ASSERT_EQ(back->toMany(u"locations").size(), 1);
    EXPECT_EQ(back->toMany(u"locations").first()->value(u"locationDescription").toString(),
              QStringLiteral("1 Main St\nParis"));
    ASSERT_EQ(back->toMany(u"alarms").size(), 1);
    // The sign is turned back as well: -PT15M in the file is 900 seconds before the due time in
    // the model.
    EXPECT_EQ(*dynamic_cast<KMCalAlarm *>(back->toMany(u"alarms").first().get())->relativeTrigger(), 900);
    QStringList children;
    for (int i = 1; i < 3; ++i) {
        // Both children must point at the very object made from the first VTODO, not merely at a
        // task with an equal title.
        EXPECT_EQ(tasks[i]->parentTask(), back);
        children << tasks[i]->title() + QLatin1Char('=') + QString::number(tasks[i]->sequence());
    }
    children.sort();
    EXPECT_EQ(children, (QStringList{"Book=3", "Pack=4"}));
    save();
}

TEST_F(TaskICalExportTest, DatesFollowTheTaskAndItsRule)
{
    // Tasks that occur once are written in UTC and need no zone. Repeating ones name the zone and
    // bring one VTIMEZONE, so that 09:00 stays 09:00 after a clock change. With recurrence type 0
    // DTSTART takes the due time, 09:00, although the task starts at 08:00; with type 2 it is the
    // real start. A repeating task without a start still gets a DTSTART, because the rule counts
    // from it.
    struct Case {
        const char *name;
        bool dueHasTime;
        bool repeats;
        qint64 recurrenceType;
        bool withStart;
        const char *due;    // DUE as written
        const char *start;  // DTSTART as written, "" for none
        int zones;          // VTIMEZONE components
    } cases[] = {
        {"date-only, once", false, false, 0, false, "DUE;VALUE=DATE:20260511", "", 0},
        {"timed, once", true, false, 0, true, "DUE:20260511T070000Z", "DTSTART:20260511T060000Z", 0},
        {"repeating by schedule", true, true, 0, true, "DUE;TZID=Europe/Paris:20260511T090000",
         "DTSTART;TZID=Europe/Paris:20260511T090000", 1},
        {"repeating by start", true, true, 2, true, "DUE;TZID=Europe/Paris:20260511T090000",
         "DTSTART;TZID=Europe/Paris:20260511T080000", 1},
        // The day of a date-only due date is its own, not the zone's reading of the stored instant.
        {"date-only, repeating", false, true, 0, false, "DUE;VALUE=DATE:20260511", "DTSTART;VALUE=DATE:20260511", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<KMCalTask> t = task(kMonday);
        if (!c.dueHasTime)
            t->setDueDateIncludesTime(false);
        if (c.withStart) {
            t->setStartDateIncludesTime(true);
            // One hour before the due time: 08:00 in Paris, 06:00 in UTC.
            t->setStartTime(kMonday - 3600);
        }
        t->setRecurrenceType(c.recurrenceType);
        if (c.repeats)
            repeatWeekly(t.get());
        const QString text = QString::fromUtf8(t->taskEmailData());
        // Splitting at the line ends makes each match cover a whole line, so DUE with an extra
        // parameter or a different suffix does not pass.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines.contains(QLatin1String(c.due))) << text.toStdString();
        // A VTIMEZONE has DTSTART lines of its own, so searching the whole text for none works
        // only because the one case without a start also has no zone.
        if (*c.start)
            EXPECT_TRUE(lines.contains(QLatin1String(c.start))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains(QStringLiteral("\r\nDTSTART"))) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("BEGIN:VTIMEZONE")), c.zones) << text.toStdString();
        // The real start has its own property, since DTSTART may hold the due time instead. It is
        // there exactly when the task has a start.
        EXPECT_EQ(text.contains(QStringLiteral("X-KM-TASK-40-START_DATE")), c.withStart);
        // Clock-change rules inside a VTIMEZONE are yearly, so a weekly rule can only be the
        // task's own.
        EXPECT_EQ(text.contains(QStringLiteral("\r\nRRULE:FREQ=WEEKLY")), c.repeats);
        EXPECT_EQ(text.contains(QStringLiteral("X-KM-TASK-65-RECURRENCE-TYPE")), c.repeats);
        EXPECT_TRUE(ICCalendar::calendarWithUTF8(text.toUtf8()));
    }
}

// DTSTART and DUE share one value type (RFC 5545 3.8.2.3): with one of them timed both are
// date-times, the date-only one at the start of its day in the task's zone.
TEST_F(TaskICalExportTest, StartAndDueShareOneValueType)
{
    // The start of 11 May in Paris is 22:00 UTC on the day before, hence 20260510T220000Z for the
    // date-only side of a mixed pair. When neither side has a time both stay plain dates, and no
    // shift into UTC can change the day.
    struct Case {
        const char *name;
        bool startHasTime, dueHasTime;
        const char *start, *due;
    } cases[] = {
        {"timed start, date-only due", true, false, "DTSTART:20260511T060000Z", "DUE:20260510T220000Z"},
        {"date-only start, timed due", false, true, "DTSTART:20260510T220000Z", "DUE:20260511T070000Z"},
        {"both date-only", false, false, "DTSTART;VALUE=DATE:20260511", "DUE;VALUE=DATE:20260511"},
        {"both timed", true, true, "DTSTART:20260511T060000Z", "DUE:20260511T070000Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<KMCalTask> t = task(kMonday);
        t->setDueDateIncludesTime(c.dueHasTime);
        t->setStartDateIncludesTime(c.startHasTime);
        t->setStartTime(kMonday - 3600);
        const QString text = QString::fromUtf8(t->taskEmailData());
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines.contains(QLatin1String(c.start))) << text.toStdString();
        EXPECT_TRUE(lines.contains(QLatin1String(c.due))) << text.toStdString();
        // The start keeps its own form for our reader.
        EXPECT_TRUE(text.contains(QStringLiteral("X-KM-TASK-40-START_DATE"))) << text.toStdString();
        EXPECT_TRUE(ICCalendar::calendarWithUTF8(text.toUtf8()));
    }
}

TEST_F(TaskICalExportTest, TheInboxIsNoProject)
{
    ObjectRef<KMCalTask> t = task(kMonday);
    t->setToOne(u"project", KMProject::InboxUsingCalendarStore(store()));
    // Makes sure the task really is in the inbox. Without a project the property would be missing
    // anyway and the check below would say nothing.
    ASSERT_TRUE(t->project() && t->project()->isInbox());
    const ICCalendarPtr cal = ICCalendar::calendarWithUTF8(t->taskEmailData());
    ASSERT_TRUE(cal && cal->toDos.size() == 1);
    EXPECT_FALSE(xNames(*cal->toDos.first()).contains(QStringLiteral("X-KM-TASK-30-PROJECT")));
}

TEST_F(TaskICalExportTest, DroppedTasksStayInTheirFolderAndReplaceNothing)
{
    QTemporaryDir drop;
    // A file that is already in the folder under a name two of the titles ask for. Its content is
    // compared at the end to show that it was neither replaced nor appended to.
    QFile existing(drop.filePath(QStringLiteral("Kept.ics")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("original");
    existing.close();

    // Titles that are awkward as file names: path separators, parent folders, an absolute path,
    // 1000 characters where common file systems allow 255 bytes, an embedded null, an empty one
    // and a repeated one. The explicit length 3 keeps the null character inside the string;
    // without it the title would end after the first letter.
    const QString titles[] = {QStringLiteral("../x"),      QStringLiteral("/etc/passwd"), QString(1000, u'x'),
                              QString::fromUtf16(u"a\0b", 3),  QStringLiteral("a/b/../../c"), QStringLiteral(".."),
                              QString(),                   QStringLiteral("Kept"),        QStringLiteral("Kept")};
    QStringList written;
    for (const QString &title : titles) {
        SCOPED_TRACE(title.toStdString());
        ObjectRef<KMCalTask> t = task(kMonday);
        t->setTitle(title);
        save();
        km::Error error;
        const QString path = KMCalTask::PromiseFileURLForAlmanderID(AlmanderID::AlmanderIDFromObject(t.get()), drop.path(), &error);
        ASSERT_FALSE(path.isNull()) << error.toString().toStdString();
        // The parent folder of the result must be the drop folder itself, so a separator or a ".."
        // from the title may not survive into the path.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(drop.path()).absoluteFilePath());
        EXPECT_TRUE(path.endsWith(QStringLiteral(".ics")));
        // Reading the file back shows that the returned path is the one really written, with a
        // complete calendar of one task.
        const ICCalendarPtr cal = ICCalendar::calendarWithUTF8(readAll(path));
        ASSERT_TRUE(cal && cal->toDos.size() == 1);
        written << path;
    }
    // Nine titles and the existing file make ten. A title that overwrote another file would lower
    // the count, and one that left extra files behind would raise it.
    EXPECT_EQ(QDir(drop.path()).entryList(QDir::Files).size(), std::size(titles) + 1);
    // removeDuplicates returns how many entries it dropped, so 0 means that each task got a path
    // of its own, the two called "Kept" included.
    EXPECT_EQ(written.removeDuplicates(), 0);
    EXPECT_EQ(readAll(drop.filePath(QStringLiteral("Kept.ics"))), QByteArray("original"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/passwd.ics")));
}

TEST_F(TaskICalExportTest, AFailedWriteIsReported)
{
    QTemporaryDir drop;
    ObjectRef<KMCalTask> t = task(kMonday);
    ObjectRef<KMCalEvent> e = event(kMonday);
    save();
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(t.get());

    km::Error error;
    // A missing folder is not created: the call gives a null path and fills in the error.
    EXPECT_TRUE(KMCalTask::PromiseFileURLForAlmanderID(id, drop.filePath(QStringLiteral("missing")), &error).isNull());
    EXPECT_FALSE(error.isNull());
    // Cleared before the next call, since an error left from the previous one would satisfy the
    // check even if nothing new was reported.
    error = km::Error();
    EXPECT_FALSE(KMCalTask::WritePromisedFileForAlmanderIDToPath(id, drop.filePath(QStringLiteral("missing/t.ics")), &error));
    EXPECT_FALSE(error.isNull());
    // An event's identifier is no task.
    error = km::Error();
    EXPECT_TRUE(KMCalTask::PromiseFileURLForAlmanderID(AlmanderID::AlmanderIDFromObject(e.get()), drop.path(), &error).isNull());
    EXPECT_FALSE(error.isNull());
    // Root may write whatever the permission bits say, so this part can fail as expected only for
    // an ordinary user.
    if (::geteuid() != 0) {
        // Mode 0500 lets the owner list the folder but not create files in it. It is set back to
        // 0700 afterwards, as the last export below and the removal of the temporary folder both
        // need write access.
        ASSERT_EQ(::chmod(QFile::encodeName(drop.path()).constData(), 0500), 0);
        error = km::Error();
        EXPECT_TRUE(KMCalTask::PromiseFileURLForAlmanderID(id, drop.path(), &error).isNull());
        EXPECT_FALSE(error.isNull());
        ::chmod(QFile::encodeName(drop.path()).constData(), 0700);
    }
    // None of the failed attempts may leave a file behind, not even an empty or partial one.
    EXPECT_TRUE(QDir(drop.path()).entryList(QDir::Files).isEmpty());

    const QString target = drop.filePath(QStringLiteral("t.ics"));
    // The same identifier works once the target can be written, so the failures above came from
    // the destination and not from the task.
    EXPECT_TRUE(KMCalTask::WritePromisedFileForAlmanderIDToPath(id, target, &error));
    EXPECT_TRUE(ICCalendar::calendarWithUTF8(readAll(target)));
}

} // namespace
} // namespace km::model::test
