// Reminder-backed tasks written back to their to-do files: what todoman and python3-icalendar read
// of them, the start date across the next reading, moves between lists, the priority table, fields
// left alone, titles and lists given by default, refused saves, and saves held until access.
#include "ReminderFixture.h"

#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "eventkit/KMProjectEK.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "peers/FakeNotificationServer.h"
#include "platform/objectstore/Context.h"
#include "platform/syscalendar/EKEventStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace km::eventkit::test {
namespace reminder_save_test {

// Builds an instant from a Berlin wall clock, and a call without a time means midnight there, not
// in UTC: berlin(2027, 1, 4) is 23:00 UTC on 3 January. Dates without a time are therefore
// compared as Berlin days throughout.
km::Date berlin(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin")));
}

class ReminderSaveTest : public ReminderFixture {
protected:
    // The mirror of the list in the folder of the local tree (or of root). The first reminder cache
    // update after the start makes it: waited for.
    KMProjectEK *listProject(const QString &folderName)
    {
        // Stays null when the wait runs out, because the result of pumpUntil is not looked at
        // here. Callers that need the mirror assert on the pointer before they use it.
        KMProjectEK *project = nullptr;
        pumpUntil([&] {
            for (const auto &list :
                 controller->eventKitReminderStore()->calendarsForEntityType(km::syscal::EKEntityTypeReminder))
                if (list->folderName() == folderName)
                    project = controller->kmProjectWithEKCalendarUsingStore(list, store());
            return project != nullptr;
        });
        return project;
    }
    // Only inserts the task; no file exists until a later save. A null project is allowed and
    // leaves the task outside any list, which the tests of default lists and held saves rely on.
    KMCalTask *newTask(const QString &title, km::ostore::ManagedObject *project)
    {
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
        task->setIsEKReminder(true);
        task->setTitle(title);
        task->setToOne(u"project", project);
        return task;
    }
    // For a task that has been written, this is the stem of its .ics file: the task mirrored from
    // call.ics answers "call". The tests use it both to find the file and to check that the link
    // still points at it.
    static QString identifierOf(const KMCalTask *task)
    {
        return task->value(u"externalIdentifier").toString();
    }
    // The .ics files of a folder of the local tree, by stem.
    QMap<QString, QString> filesIn(const QString &folderName) const
    {
        // Stays empty for a folder that does not exist, so "nothing written yet" and "no folder"
        // look the same to the callers. A file that cannot be opened is left out.
        QMap<QString, QString> texts;
        const QString dir = root() + QLatin1Char('/') + folderName;
        for (const QString &name : QDir(dir).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            // Opened without text translation, so the CRLF line ends survive. The expectations
            // that end in \r\n depend on that to match whole lines.
            QFile f(dir + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                texts.insert(name.chopped(4), QString::fromUtf8(f.readAll()));
        }
        return texts;
    }
    // A stem without a file gives an empty text rather than a failure, so a check that something
    // is absent proves nothing about the file being there.
    QString fileOf(const QString &stem) const { return filesIn(QStringLiteral("tasks")).value(stem); }
    // What todoman lists of every to-do (open and completed), by summary.
    QMap<QString, QJsonObject> todomanListed()
    {
        // Keyed by summary, so two to-dos with the same title would collapse into one entry. Tests
        // that count the entries or look one up must give each to-do its own title.
        QMap<QString, QJsonObject> out;
        const QByteArray json = todoman({QStringLiteral("--porcelain"), QStringLiteral("list"),
                                         QStringLiteral("--status"), QStringLiteral("ANY")});
        for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
            out.insert(v.toObject().value(QStringLiteral("summary")).toString(), v.toObject());
        return out;
    }
    // DTSTART of the file's VTODO as python3-icalendar reads it: "<value> <TZID>".
    QString pythonStart(const QString &stem)
    {
        // The script prints the value as it stands in iCalendar form, so a wrong zone or a date
        // written as a time shows up in the text. A plain date has no TZID and prints with a
        // trailing space, which the trim below removes: "20270104 " becomes "20270104".
        const QString script =
            QStringLiteral("import icalendar, sys\n"
                           "c = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                           "t = next(iter(c.walk('VTODO')))\n"
                           "print(t['DTSTART'].to_ical().decode(), t['DTSTART'].params.get('TZID', ''))\n");
        return QString::fromUtf8(runPeer(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral("-c"), script,
                                          folder() + QLatin1Char('/') + stem + QStringLiteral(".ics")}))
            .trimmed();
    }
    // Writes one task straight to its reminder, without going through a save of the store. A null
    // error means success. Because only this task is touched, a test can look at the outcome for
    // one file without the store's own handling of errors.
    km::Error save(KMCalTask *task, bool commit)
    {
        return KMCalTaskEKReminderAdditions(*task).saveChangesToEKStoreCommit(
            controller->eventKitReminderStore(), commit);
    }
};

TEST_F(ReminderSaveTest, SavedTasksAreReadByTodomanAndPythonAndKeepTheirStartOnTheNextReading)
{
    startReminders();
    KMProjectEK *tasks = listProject(QStringLiteral("tasks"));
    ASSERT_TRUE(tasks);
    struct Case {
        const char *title;
        km::Date start;
        bool startHasTime;
        km::Date due;
        bool dueHasTime;
        qint64 priority;
        bool completed;
        int todomanPriority;
        QString pythonStart;
    };
    // The rows cover a time on both dates, a day on both, and a timed start with a due day. The
    // mixed row shows that the form of the start is kept separately from that of the due date: its
    // start must still carry 08:00 and the Berlin zone.
    const Case cases[] = {
        {"Timed", berlin(2027, 1, 4, 8, 0), true, berlin(2027, 1, 5, 9, 30), true, 5, false, 1,
         QStringLiteral("20270104T080000 Europe/Berlin")},
        {"Dated", berlin(2027, 1, 4), false, berlin(2027, 1, 6), false, 10, false, 5,
         QStringLiteral("20270104")},
        {"Starts at a time, due on a day", berlin(2027, 1, 4, 8, 0), true, berlin(2027, 1, 6), false, 0,
         false, 0, QStringLiteral("20270104T080000 Europe/Berlin")},
        {"Done", berlin(2027, 1, 2, 7, 15), true, berlin(2027, 1, 3, 18, 0), true, 15, true, 9,
         QStringLiteral("20270102T071500 Europe/Berlin")},
    };
    // Filled in the order of the cases, so that index i below pairs each task with the row it was
    // made from.
    QList<KMCalTask *> saved;
    for (const Case &c : cases) {
        KMCalTask *task = newTask(QString::fromUtf8(c.title), tasks);
        task->setStartDateIncludesTime(c.startHasTime);
        task->setStartDate(c.start);
        task->setDueDateIncludesTime(c.dueHasTime);
        task->setDueDate(c.due);
        task->setPriority(c.priority);
        if (c.completed)
            task->ManagedObject::setValue(u"completedDate", QVariant::fromValue(berlin(2027, 1, 3, 12, 0)));
        saved << task;
    }
    // An ordinary save of the store writes the new tasks.
    ASSERT_TRUE(store()->saveChanges().isNull());

    const QMap<QString, QJsonObject> listed = todomanListed();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        KMCalTask *task = saved.at(i);
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(listed.contains(QString::fromUtf8(c.title)));
        const QJsonObject todo = listed.value(QString::fromUtf8(c.title));
        EXPECT_EQ(todo.value(QStringLiteral("priority")).toInt(), c.todomanPriority);
        EXPECT_EQ(todo.value(QStringLiteral("completed")).toBool(), c.completed);
        if (c.dueHasTime)
            EXPECT_EQ(todo.value(QStringLiteral("due")).toInteger(),
                      qint64(c.due.seconds() + km::Date::kUnixOffset));
        else
            EXPECT_FALSE(todo.value(QStringLiteral("due")).isNull());
        const QString stem = identifierOf(task);
        // Asserted before the Python script runs, as the script opens the file by this stem.
        ASSERT_TRUE(filesIn(QStringLiteral("tasks")).contains(stem));
        EXPECT_EQ(pythonStart(stem), c.pythonStart);
        // The save itself must leave the start components on the task; this is checked before the
        // reading that follows can touch them.
        EXPECT_TRUE(task->value(u"startDateComponents").isValid());

        // The next reading of the reminder keeps the start.
        KMCalTaskEKReminderAdditions(*task).copyDataFromEkReminderAsReminder(reminder(stem), true);
        EXPECT_EQ(task->startDateIncludesTime(), c.startHasTime);
        EXPECT_EQ(task->startDate(), c.start);
        // A due day comes back as the last second of that day, not its midnight. The fixed date
        // works for both rows without a due time because both are due on 6 January.
        EXPECT_EQ(task->dueDate(), c.dueHasTime ? c.due : berlin(2027, 1, 6, 23, 59, 59));
        EXPECT_EQ(task->isCompleted(), c.completed);
    }
}

TEST_F(ReminderSaveTest, StoreSavesReachTheReminderOnlyOutsideTheBridgesOwnWork)
{
    startReminders();
    writeTodo(QStringLiteral("call"), {QStringLiteral("SUMMARY:Call")});
    KMCalTask *task = mirrorTask(reminder(QStringLiteral("call")));
    ASSERT_TRUE(task);
    // Stores the freshly mirrored task, so that the title set next is the only change waiting.
    ASSERT_TRUE(saveAsBridge().isNull());
    EXPECT_TRUE(fileOf(QStringLiteral("call")).contains(QStringLiteral("SUMMARY:Call\r\n")));

    task->setTitle(QStringLiteral("Call back"));
    ASSERT_TRUE(saveAsBridge().isNull());
    // The line end matters: "SUMMARY:Call" alone would also match "SUMMARY:Call back" and hide a
    // title that had leaked into the file.
    EXPECT_TRUE(fileOf(QStringLiteral("call")).contains(QStringLiteral("SUMMARY:Call\r\n")));

    task->setTitle(QStringLiteral("Call the office"));
    // An ordinary save, unlike the two before it, passes the change on. "Call back" never reaches
    // the file, which goes from "Call" directly to "Call the office".
    ASSERT_TRUE(store()->saveChanges().isNull());
    EXPECT_TRUE(fileOf(QStringLiteral("call")).contains(QStringLiteral("SUMMARY:Call the office\r\n")));
    // The file is rewritten in place: a new title must not give the reminder a new identifier.
    EXPECT_EQ(identifierOf(task), QStringLiteral("call"));
}

TEST_F(ReminderSaveTest, MovedToAnotherListTheFileMovesAndTheTaskTakesTheNewIdentifier)
{
    makeListFolder(QStringLiteral("errands"), QStringLiteral("Errands"));
    startReminders();
    writeTodo(QStringLiteral("milk"),
              {QStringLiteral("SUMMARY:Milk"), QStringLiteral("DESCRIPTION:2 litres")});
    KMCalTask *task = mirrorTask(reminder(QStringLiteral("milk")));
    ASSERT_TRUE(task);
    ASSERT_TRUE(saveAsBridge().isNull());
    KMProjectEK *errands = listProject(QStringLiteral("errands"));
    ASSERT_TRUE(errands);

    // The move and the new notes go into one save, so the file that arrives in the other folder
    // has to carry the edit as well.
    task->setToOne(u"project", errands);
    task->setNotes(QStringLiteral("3 litres"));
    ASSERT_TRUE(store()->saveChanges().isNull());

    // An empty old folder shows that the to-do was moved and not copied.
    EXPECT_TRUE(filesIn(QStringLiteral("tasks")).isEmpty());
    const QMap<QString, QString> moved = filesIn(QStringLiteral("errands"));
    ASSERT_EQ(moved.size(), 1);
    // The identifier follows the file, which may get a new stem in the new folder, while the UID
    // inside stays the same. A task that kept its old identifier would lose its reminder, as the
    // lookup below shows.
    EXPECT_EQ(identifierOf(task), moved.firstKey());
    EXPECT_TRUE(moved.first().contains(QStringLiteral("UID:uid-milk"))) << moved.first().toStdString();
    EXPECT_TRUE(moved.first().contains(QStringLiteral("DESCRIPTION:3 litres")))
        << moved.first().toStdString();
    const auto found = task->ekReminder();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->calendar()->folderName(), QStringLiteral("errands"));
}

TEST_F(ReminderSaveTest, PriorityFollowsTheWritingTableAndOtherValuesKeepTheFilesOwn)
{
    startReminders();
    struct Case {
        qint64 task;
        QString written; // the PRIORITY line, empty for none
    };
    // Each file starts with PRIORITY:3. Level 0 removes the line, while 1, 10 and 15 replace it.
    // Level 5 keeps the 3, although a new task of that level is written as 1, and 7 is outside the
    // table, so it leaves the file's value alone.
    const Case cases[] = {{0, {}},
                          {1, QStringLiteral("PRIORITY:1")},
                          {5, QStringLiteral("PRIORITY:3")}, // the file's 3 is this level already
                          {10, QStringLiteral("PRIORITY:5")},
                          {15, QStringLiteral("PRIORITY:9")},
                          {7, QStringLiteral("PRIORITY:3")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.task);
        // A separate stem for each case keeps the result of one row from being read as that of
        // another.
        const QString stem = QStringLiteral("p%1").arg(c.task);
        writeTodo(stem, {QStringLiteral("SUMMARY:%1").arg(stem), QStringLiteral("PRIORITY:3")});
        KMCalTask *task = mirrorTask(reminder(stem));
        ASSERT_TRUE(task);
        task->setPriority(c.task);
        ASSERT_TRUE(save(task, true).isNull());
        const QString text = fileOf(stem);
        if (c.written.isEmpty())
            EXPECT_FALSE(text.contains(QStringLiteral("PRIORITY"))) << text.toStdString();
        else
            EXPECT_TRUE(text.contains(c.written + QStringLiteral("\r\n"))) << text.toStdString();
    }
}

// Completing a to-do leaves its PRIORITY as the file has it, whatever the value 1-9 (each level
// stands for several values); todoman reads the same priority before and after.
TEST_F(ReminderSaveTest, CompletingKeepsEveryPriorityValueOfTheFile)
{
    startReminders();
    for (int value = 1; value <= 9; ++value) {
        SCOPED_TRACE(value);
        const QString stem = QStringLiteral("q%1").arg(value);
        const QString line = QStringLiteral("PRIORITY:%1").arg(value);
        writeTodo(stem, {QStringLiteral("SUMMARY:%1").arg(stem), line});
        KMCalTask *task = mirrorTask(reminder(stem));
        ASSERT_TRUE(task);
        // Completion is the only change. Writing the priority back from its level would lose
        // detail: a file's 3 belongs to level 5, which a new task writes as 1.
        task->setIsCompleted(true);
        ASSERT_TRUE(save(task, true).isNull());
        const QString text = fileOf(stem);
        EXPECT_TRUE(text.contains(QStringLiteral("STATUS:COMPLETED"))) << text.toStdString();
        EXPECT_TRUE(text.contains(line + QStringLiteral("\r\n"))) << text.toStdString();
        // The count catches a save that keeps the old line but adds a second one beside it.
        EXPECT_EQ(text.count(QStringLiteral("PRIORITY")), 1) << text.toStdString();
        EXPECT_EQ(todomanListed().value(stem).value(QStringLiteral("priority")).toInt(), value);
    }
}

// Completing changes no date: each form of DUE and DTSTART stays the file's line (not moved into
// the machine's zone, a midnight not turned into a day).
TEST_F(ReminderSaveTest, CompletingKeepsTheDueAndStartLinesInTheirForm)
{
    startReminders();
    // The forms are UTC, a foreign zone, a floating time without zone, plain dates, and midnight
    // in UTC. The last one is the easiest to mistake for a whole day. Two of them have no DTSTART,
    // so the start is not needed for the due line to survive.
    const QStringList forms[] = {
        {QStringLiteral("DUE:20270105T090000Z"), QStringLiteral("DTSTART:20270104T170000Z")},
        {QStringLiteral("DUE;TZID=America/New_York:20270105T090000")},
        {QStringLiteral("DUE:20270105T090000"), QStringLiteral("DTSTART:20270104T073000")},
        {QStringLiteral("DUE;VALUE=DATE:20270105"), QStringLiteral("DTSTART;VALUE=DATE:20270103")},
        {QStringLiteral("DUE:20270105T000000Z")},
    };
    int n = 0;
    for (const QStringList &lines : forms) {
        SCOPED_TRACE(lines.join(u' ').toStdString());
        // Numbers the files d1 to d5, one for each form.
        const QString stem = QStringLiteral("d%1").arg(++n);
        writeTodo(stem, QStringList{QStringLiteral("SUMMARY:%1").arg(stem)} + lines);
        KMCalTask *task = mirrorTask(reminder(stem));
        ASSERT_TRUE(task);
        task->setIsCompleted(true);
        ASSERT_TRUE(save(task, true).isNull());
        const QString text = fileOf(stem);
        EXPECT_TRUE(text.contains(QStringLiteral("STATUS:COMPLETED"))) << text.toStdString();
        for (const QString &line : lines)
            EXPECT_TRUE(text.contains(line + QStringLiteral("\r\n"))) << text.toStdString();
        // A zone the file names but does not define is added as VTIMEZONE; no other.
        if (!lines.join(u' ').contains(QStringLiteral("TZID"))) {
            EXPECT_FALSE(text.contains(QStringLiteral("VTIMEZONE"))) << text.toStdString();
        }
    }
}

TEST_F(ReminderSaveTest, ChangingOnlyTheNotesLeavesAlarmsAndRuleAsTheFileHasThem)
{
    startReminders();
    // A template for one alarm whose trigger is filled in later. Its inner lines are joined by
    // CRLF because the whole block is handed to writeTodo as a single entry.
    const QString alarm =
        QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:%1\r\nEND:VALARM");
    const QStringList lines{QStringLiteral("SUMMARY:Water plants"), QStringLiteral("DUE:20270105T090000Z"),
                            QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TU")};
    writeTodo(QStringLiteral("plants"), lines + QStringList{alarm.arg(QStringLiteral("-PT15M"))});
    KMCalTask *task = mirrorTask(reminder(QStringLiteral("plants")));
    ASSERT_TRUE(task);
    // The task is stored with the alarm of the first reading, 15 minutes before, ahead of the file
    // being changed behind it.
    ASSERT_TRUE(saveAsBridge().isNull());
    // Edited by hand meanwhile: the alarm now fires an hour before.
    writeTodo(QStringLiteral("plants"), lines + QStringList{alarm.arg(QStringLiteral("-PT1H"))});

    // Only the notes differ from what was stored. If the save also wrote the alarms the task
    // knows, -PT15M would replace the -PT1H now in the file, or stand beside it as a second
    // VALARM.
    task->setNotes(QStringLiteral("The fern too"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QString text = fileOf(QStringLiteral("plants"));
    EXPECT_TRUE(text.contains(QStringLiteral("DESCRIPTION:The fern too"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-PT1H"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("BEGIN:VALARM")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TU"))) << text.toStdString();
}

TEST_F(ReminderSaveTest, UntitledTaskOutsideAnyListBecomesANewTaskOfTheDefaultList)
{
    startReminders();
    KMProjectEK *tasks = listProject(QStringLiteral("tasks"));
    ASSERT_TRUE(tasks);
    // Neither a title nor a list is given; the save has to fill in both before it can write the
    // file.
    KMCalTask *task = newTask(QString(), nullptr);
    ASSERT_TRUE(store()->saveChanges().isNull());

    EXPECT_EQ(task->title(), QStringLiteral("New Task"));
    // The default list is also set on the task itself, so the store and the folder agree on where
    // it belongs.
    EXPECT_EQ(task->project(), tasks);
    const QString text = fileOf(identifierOf(task));
    EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:New Task\r\n"))) << text.toStdString();
}

TEST_F(ReminderSaveTest, RefusedSaveKeepsTheLinkAndTheStampAndIsReportedAndARefusedNewTaskIsKept)
{
    useSecondSource(4); // subscribed: read-only
    const QString feed = makeFolder(QStringLiteral("shared"), QStringLiteral("Shared"), {}, secondRoot());
    writeItem(feed, QStringLiteral("given"),
              {QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:uid-given"),
               QStringLiteral("DTSTAMP:20270101T000000Z"), QStringLiteral("SUMMARY:Given"),
               QStringLiteral("END:VTODO")});
    startReminders();
    // Two rules: more than this program writes back, so the file is never replaced.
    writeTodo(QStringLiteral("rules"),
              {QStringLiteral("SUMMARY:Rules"), QStringLiteral("DUE:20270105T090000Z"),
               QStringLiteral("RRULE:FREQ=DAILY"), QStringLiteral("RRULE:FREQ=WEEKLY")});
    struct Case {
        const char *what;
        km::syscal::EKReminderPtr reminder;
    };
    // Two different reasons for a refusal, with the same outcome expected: the first list takes no
    // changes at all, while the second is writable but holds a file that must stay as it is.
    const Case cases[] = {{"read-only list", reminderTitled(QStringLiteral("Given"))},
                          {"file it cannot write back", reminder(QStringLiteral("rules"))}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.reminder);
        KMCalTask *task = mirrorTask(c.reminder);
        ASSERT_TRUE(task);
        // Stores the mirrored values first, so the identifier and stamp read next are settled ones
        // and the notes are the only edit being refused.
        ASSERT_TRUE(saveAsBridge().isNull());
        const QString identifier = identifierOf(task);
        const QVariant stamp = task->value(u"createdDate");
        task->setNotes(QStringLiteral("edited"));
        EXPECT_FALSE(save(task, true).isNull());
        // A refused save must leave the task tied to its reminder. A cleared identifier would make
        // the task look unwritten, and a changed stamp would suggest that the save had gone
        // through.
        EXPECT_EQ(identifierOf(task), identifier);
        EXPECT_EQ(task->value(u"createdDate"), stamp);
        EXPECT_TRUE(task->ekReminder());
    }

    // Through the store: the save fails and the user is told.
    km::test::FakeNotificationServer server;
    // Started only after the refusals above, so the counts of 1 and 2 below belong to the two
    // saves of the store.
    ASSERT_TRUE(server.start());
    KMCalTask *task = mirrorTask(reminderTitled(QStringLiteral("Given")));
    // Stores whatever edits the loop left pending without passing them on, so the title is the one
    // change the next ordinary save has to carry.
    ASSERT_TRUE(saveAsBridge().isNull());
    task->setTitle(QStringLiteral("Not mine to change"));
    EXPECT_FALSE(store()->saveChanges().isNull());
    // The notice arrives through the event loop, so it has to be waited for and cannot be checked
    // right after the save returns.
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 1; }));
    EXPECT_TRUE(server.notifies().first().summary.contains(QStringLiteral("Shared")))
        << server.notifies().first().summary.toStdString();

    // A new task the list refuses is kept as the program's own task, and the notice says where.
    KMCalTask *added = newTask(QStringLiteral("Not mine to add"), listProject(QStringLiteral("shared")));
    EXPECT_FALSE(store()->saveChanges().isNull());
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 2; }));
    const QString body = server.notifies().last().body;
    EXPECT_TRUE(body.contains(QStringLiteral("\u201CNot mine to add\u201D"))) << body.toStdString();
    EXPECT_FALSE(added->isDeleted());
    // The task gives up its reminder mark and moves to a calendar other than the built-in reminder
    // one. Left on the reminder side, it would be a reminder without a file.
    EXPECT_FALSE(added->isEKReminder());
    ASSERT_TRUE(added->calendar());
    EXPECT_NE(added->calendar(), KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store()));
    EXPECT_TRUE(body.contains(added->calendar()->value(u"title").toString())) << body.toStdString();
    // Although the save returned an error, the task's new place is already stored and nothing is
    // left pending to be tried again.
    EXPECT_FALSE(store()->hasChanges());
}

TEST_F(ReminderSaveTest, ListsSavedInTheStoreReachTheirFolders)
{
    startReminders();
    // Collects the names the folders show, not the folder names. Folders without a displayname
    // file are skipped, and sorting makes the result independent of how the folders are called.
    const auto displayNames = [this] {
        QStringList names;
        for (const QString &dir : QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(root() + QLatin1Char('/') + dir + QStringLiteral("/displayname"));
            if (f.open(QIODevice::ReadOnly))
                names << QString::fromUtf8(f.readAll()).trimmed();
        }
        names.sort();
        return names;
    };
    KMProjectEK *tasks = listProject(QStringLiteral("tasks"));
    ASSERT_TRUE(tasks);
    tasks->setValue(u"title", QStringLiteral("Chores"));
    auto *added = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), KMProjectEK::kEntityName);
    ASSERT_TRUE(added);
    added->setValue(u"title", QStringLiteral("Errands"));
    // One save carries both a rename and a new list. The rename must change the existing folder's
    // name, so two names are expected, not three.
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The new list is written by its insert and again with the store's new objects: one folder.
    EXPECT_EQ(displayNames(), (QStringList{QStringLiteral("Chores"), QStringLiteral("Errands")}));
}

TEST_F(ReminderSaveTest, SaveBeforeAccessIsSettledIsHeldAndWrittenOnceGranted)
{
    startController(unansweredReminders());
    KMCalTask *task = newTask(QStringLiteral("Later"), nullptr);
    // Holding the task back is not an error: the save succeeds and the task is counted as pending,
    // although no file exists yet.
    ASSERT_TRUE(store()->saveChanges().isNull());
    EXPECT_EQ(controller->pendingReminderCount(), 1);
    EXPECT_TRUE(filesIn(QStringLiteral("tasks")).isEmpty());

    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusAuthorized);
    // Called directly after the status is set, so the test does not depend on when the controller
    // would release the held tasks itself.
    controller->_processPendingUnsavedReminders();
    EXPECT_EQ(controller->pendingReminderCount(), 0);
    const QMap<QString, QString> written = filesIn(QStringLiteral("tasks"));
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().contains(QStringLiteral("SUMMARY:Later\r\n")))
        << written.first().toStdString();
    // The task learns its identifier only now, when its file is made.
    EXPECT_EQ(identifierOf(task), written.firstKey());
}

// The identifier the released save gives the task is stored with it at once: a quit right after
// the release loses nothing, and the next start finds the reminder instead of writing another.
TEST_F(ReminderSaveTest, AReleasedHeldSaveIsStoredAtOnce)
{
    startController(unansweredReminders());
    KMCalTask *task = newTask(QStringLiteral("Later"), nullptr);
    ASSERT_TRUE(store()->saveChanges().isNull());
    ASSERT_EQ(controller->pendingReminderCount(), 1);

    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusAuthorized);
    controller->_processPendingUnsavedReminders();
    const QString identifier = identifierOf(task);
    ASSERT_FALSE(identifier.isEmpty());
    // No further save of the store is made between the release and these checks. The committed
    // value is what the store holds, so it shows that the identifier was saved and not merely set
    // on the object in memory.
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_EQ(task->committedValue(u"externalIdentifier").toString(), identifier);
    EXPECT_EQ(filesIn(QStringLiteral("tasks")).keys(), QStringList{identifier});
}

// Tasks an earlier run left under the reminder side without a file (a list's or marked as
// reminders): the next start's reminder update keeps them, then the ones a list takes become files
// todoman lists, the one of a read-only list moves to the program's own task calendar, named in one
// notification; none is lost, and a later start writes nothing twice.
TEST_F(ReminderSaveTest, StrandedTasksAreWrittenOutOrMovedAtStart)
{
    km::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    useSecondSource(4); // subscribed: read-only
    const QString feed = makeFolder(QStringLiteral("shared"), QStringLiteral("Shared"), {}, secondRoot());
    writeItem(feed, QStringLiteral("given"),
              {QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:uid-given"),
               QStringLiteral("DTSTAMP:20270101T000000Z"), QStringLiteral("SUMMARY:Given"),
               QStringLiteral("END:VTODO")});
    // The rows differ in what ties a task to the reminder side: both list and mark, the mark
    // without a list, or a list without the mark. The last row has both, but its list cannot be
    // written.
    const struct {
        const char *title;
        const char *list; // folder of the list mirror, or none
        int externalType;
        bool written;
    } cases[] = {{"Buy milk", "tasks", 1, true},
                 {"Call Ana", nullptr, 1, true},
                 {"Water plants", "tasks", 0, true},
                 {"Not mine to add", "shared", 1, false}};
    {
        startReminders();
        ASSERT_TRUE(listProject(QStringLiteral("tasks")) && listProject(QStringLiteral("shared")));
        // Has to come before the tasks are made. A repair still queued from this start could
        // otherwise pick them up and leave nothing for the next one.
        drainMainQueue(); // this start's own repair found nothing
        // Saved by the bridge's own hand, as the rows of a run that never wrote them.
        for (const auto &c : cases) {
            KMCalTask *task = newTask(QString::fromUtf8(c.title),
                                      c.list ? listProject(QString::fromLatin1(c.list)) : nullptr);
            ASSERT_TRUE(task);
            // Set after newTask has marked the task as a reminder, so that the row with 0 is
            // stored without that mark and belongs to the reminder side only through its list.
            task->setExternalType(c.externalType);
        }
        ASSERT_TRUE(saveAsBridge().isNull());
        // Confirms the starting point: the tasks are stored, but none has a file.
        ASSERT_TRUE(todomanListed().isEmpty());
        controller.reset();
    }
    startReminders();
    // Finds a task by title only if it has fully left the reminder side: no reminder mark, and a
    // calendar that is neither an EventKit one nor the built-in reminder calendar. Null therefore
    // means "still a reminder" as well as "not there".
    const auto ownTask = [this](const QString &title) -> KMCalTask * {
        KMFetchRequest request(QStringLiteral("KMCalTask"));
        request.includesSubentities = false;
        for (const auto &row : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request))
            if (auto *task = dynamic_cast<KMCalTask *>(row.get());
                task && task->title() == title && !task->isEKReminder() && task->calendar() &&
                !task->calendar()->isKindOfEntity(u"KMCalCalendarEK") &&
                task->calendar() != KMCalCalendar::KMBuiltInReminderCalendarUsingStore(store()))
                return task;
        return nullptr;
    };
    // Both outcomes are awaited together, since the repair runs after the start and the three
    // files and the moved task need not appear at the same moment.
    ASSERT_TRUE(pumpUntil([&] { return ownTask(QStringLiteral("Not mine to add")) && todomanListed().size() == 3; }, 60));
    const QMap<QString, QJsonObject> listed = todomanListed();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(listed.contains(QString::fromUtf8(c.title)), c.written);
        // Together with the check above, this puts each task in exactly one place: written and not
        // moved, or moved and not written.
        EXPECT_EQ(ownTask(QString::fromUtf8(c.title)) != nullptr, !c.written);
    }
    // The one without a list went to the default list, the one folder todoman reads.
    EXPECT_EQ(filesIn(QStringLiteral("tasks")).size(), 3);
    // Looks at the reminders that remain in the store, and each must have an identifier. One
    // without it would be a task the repair had missed.
    KMFetchRequest unwritten = KMCalCalendarStoreFetchRequests::taskFetchRequestForAllReminders();
    for (const auto &row : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &unwritten))
        EXPECT_FALSE(row->value(u"externalIdentifier").toString().isEmpty()) << row->value(u"title").toString().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() == 1; }));
    const QString body = server.notifies().first().body;
    EXPECT_TRUE(body.contains(QStringLiteral("\u201CNot mine to add\u201D"))) << body.toStdString();
    EXPECT_TRUE(body.contains(ownTask(QStringLiteral("Not mine to add"))->calendar()->value(u"title").toString()))
        << body.toStdString();
    // Written tasks need no action from the user, so the notice names only the one that moved.
    EXPECT_FALSE(body.contains(QStringLiteral("Buy milk"))) << body.toStdString();

    // Once repaired, a later start writes nothing twice.
    controller.reset();
    startReminders();
    ASSERT_TRUE(listProject(QStringLiteral("tasks")));
    // Gives the start's own repair time to run, since a second writing would only show up
    // afterwards.
    pumpFor(0.5);
    EXPECT_EQ(filesIn(QStringLiteral("tasks")).size(), 3);
    // A repair asked for directly finds nothing to write either, so the result does not rest on
    // the wait alone. The file count and the single notification stay as they were after the first
    // repair.
    EXPECT_EQ(controller->repairStrandedTasksUsingStore(store()).written, 0);
    EXPECT_EQ(server.notifies().size(), 1);
}

} // namespace reminder_save_test
} // namespace km::eventkit::test
