// Steps 14 to 30 of the data updates, each on a small database made for it.
#include "DataUpdatesTest.h"

#include "foundation/FileManagerExpanded.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/TimeZone.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/FakeSyncAccount.h"
#include "support/TimeZonePin.h"

#include <QDir>
#include <QFile>

namespace dataupdates {
namespace {

using DataUpdatesLaterStepsTest = DataUpdatesTest;
using km::Date;

QVariant date(double t)
{
    // Takes seconds since the reference date and boxes the Date, because property maps and
    // setValue take a QVariant; value<Date>() gets it back unchanged.
    return QVariant::fromValue(Date(t));
}

// Three independent repairs share one run of step 14: location alarms, tags and the accounts' date
// states. Each has its own objects, and one save stores them all before the step starts.
TEST_F(DataUpdatesLaterStepsTest, Step14LocationAlarmsStrayTagsAndServerDateStates)
{
    ObjectRef<> open = make(QStringLiteral("KMCalTask"));
    ObjectRef<> reminder = make(QStringLiteral("KMCalTask"), {{"externalTypeInteger", 1}});
    ObjectRef<> done = make(QStringLiteral("KMCalTask"), {{"completedDate", date(1000)}});
    ObjectRef<> templ = make(QStringLiteral("KMCalTaskTemplate"));
    // Only an open KMCalTask with a radius above zero is repaired: 50 turns into proximity 1 and
    // radius 100. With radius 0 nothing changes, and neither does a radius of 50 on the task with
    // external type 1, the completed task or the template.
    const struct {
        ManagedObject *task;
        double radius;
        int proximityAfter;
        double radiusAfter;
    } cases[] = {
        {open.get(), 50, 1, 100}, {open.get(), 0, 0, 0},     {reminder.get(), 50, 0, 50},
        {done.get(), 50, 0, 50},  {templ.get(), 50, 0, 50},
    };
    QList<ObjectRef<>> locations;
    for (const auto &c : cases) {
        // Proximity starts at 0, so a 1 after the step shows a repair. The radius goes in as a
        // float; 50 and 100 are exact in that type, so comparing them later as doubles with
        // EXPECT_EQ holds.
        ObjectRef<> l = make(QStringLiteral("KMLocation"), {{"proximity", 0}, {"locationNotificationRadius", float(c.radius)},
                                                            {"latitude", 48.85}, {"longitude", 2.35}});
        l->setToOne(u"task", c.task);
        locations << l;
    }
    // The first two titles go and the last two stay: the prefix counts in either letter case, but
    // the same letters in the middle of a title, as in the third, do not.
    for (const char *title : {"iOS_inbox", "IOS_work", "my iOS_tag", "home"})
        make(QStringLiteral("KMTag"), {{"title", title}});
    // The date states are filled in only when they are empty and the account has a real last full
    // sync. A distant past date or no date leaves them empty, and a map that already holds one key
    // is not added to or overwritten.
    const struct {
        QVariant lastFullSync;
        QVariantMap states;
        bool seeded;
    } accounts[] = {
        {date(700000000), {}, true},
        {QVariant::fromValue(Date::distantPast()), {}, false},
        {QVariant(), {}, false},
        {date(700000000), {{"lastTaskEdit", date(5)}}, false},
    };
    QList<ObjectRef<>> clouds;
    for (const auto &a : accounts)
        clouds << make(QStringLiteral("KMSyncAccountCloud"), {{"lastFullSyncDate", a.lastFullSync}, {"serverDateStates", a.states}});
    save();
    runStep(14);
    for (int i = 0; i < locations.size(); ++i) {
        EXPECT_EQ(locations[i]->value(u"proximity").toInt(), cases[i].proximityAfter) << i;
        EXPECT_EQ(locations[i]->value(u"locationNotificationRadius").toDouble(), cases[i].radiusAfter) << i;
    }
    QStringList titles;
    for (const auto &tag : all(QStringLiteral("KMTag")))
        titles << tag->value(u"title").toString();
    // Sorting keeps the comparison independent of the order in which the tags are fetched.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"home", "my iOS_tag"}));
    for (int i = 0; i < clouds.size(); ++i) {
        const QVariantMap states = clouds[i]->value(u"serverDateStates").toMap();
        if (accounts[i].seeded) {
            // 37 is also the size the routine tests expect of Updates::serverDateStateKeys(). One
            // key is sampled to show that the value stored is the account's last full sync date.
            EXPECT_EQ(states.keys().size(), 37);
            EXPECT_EQ(states.value(QStringLiteral("lastPreferencesEdit")).value<Date>(), Date(700000000));
        } else {
            EXPECT_EQ(states, accounts[i].states) << i;
        }
    }
}

// An all-day event that ends before its occurrence has its end moved, and a subtask without a
// recurrence of its own gets type 3 when its parent repeats. Timed events and subtasks that
// already have a recurrence type must come through unchanged.
TEST_F(DataUpdatesLaterStepsTest, Step16AllDayEndDatesAndSubtaskRecurrenceType)
{
    const struct {
        bool allDay;
        double end, occurrence;
        // True where the step must change the end. The first and third rows have the same dates,
        // 100000 and 200000, and differ only in allDay, so the third shows that a timed event is
        // left alone even when its end comes first.
        bool fixed;
    } events[] = {{true, 100000, 200000, true}, {true, 300000, 200000, false}, {false, 100000, 200000, false}};
    QList<ObjectRef<KMCalEvent>> made;
    for (const auto &e : events) {
        ObjectRef<KMCalEvent> o = make(QStringLiteral("KMCalEvent"), {{"isAllDay", e.allDay}}).as<KMCalEvent>();
        o->setOccurrenceDate(Date(e.occurrence));
        // The end is written straight to its stored key, which lets the test put it before the
        // occurrence date.
        o->setValue(u"endDateInternal", date(e.end));
        made << o;
    }
    ObjectRef<KMCalTask> parent = make(QStringLiteral("KMCalTask")).as<KMCalTask>();
    ObjectRef<KMCalTask> plain = make(QStringLiteral("KMCalTask")).as<KMCalTask>();
    ObjectRef<KMCalTask> repeating = make(QStringLiteral("KMCalTask"), {{"hasRecurrenceInternal", 1}}).as<KMCalTask>();
    plain->setToOne(u"parentTask", parent.get());
    repeating->setToOne(u"parentTask", parent.get());
    save();
    // The parent starts repeating only after the hierarchy is stored. Its child count of 2 matches
    // the two subtasks, and the second save puts all of this in the database before the step reads
    // it.
    parent->setValue(u"hasRecurrenceInternal", 1);
    parent->setValue(u"childCountInternal", 2);
    repeating->setRecurrenceType(1);
    save();
    runStep(16);

    for (int i = 0; i < made.size(); ++i) {
        const Date end = made[i]->value(u"endDateInternal").value<Date>();
        const Date occurrence = made[i]->value(u"occurrenceDateInternal").value<Date>();
        // Compares two truth values, so the end must differ from its old value where a repair is
        // expected and must equal it where none is.
        EXPECT_EQ(end != Date(events[i].end), events[i].fixed) << i;
        if (events[i].fixed) {
            // The new end is not pinned to one value; any end that is not before the occurrence
            // passes.
            EXPECT_GE(end.timeIntervalSinceReferenceDate(), occurrence.timeIntervalSinceReferenceDate()) << i;
        }
    }
    EXPECT_EQ(plain->recurrenceType(), 3);
    EXPECT_EQ(repeating->recurrenceType(), 1);
}

// The walk up the parents: loops are broken once, and a task below a loop ends its walk too.
TEST_F(DataUpdatesLaterStepsTest, Step17ParentChildLoopsAreBroken)
{
    const auto task = [&](const char *title) {
        return make(QStringLiteral("KMCalTask"), {{"title", title}});
    };
    // Walks up from the parent of t and reports whether it meets t again. The limit of ten matters
    // for a task below a loop: from E the walk would circle through A, C and B without ever
    // reaching E. Nine tasks exist, so ten steps are enough to find any loop that t is part of.
    const auto isOwnAncestor = [](ManagedObject *t) {
        ManagedObject *p = t->toOne(u"parentTask");
        for (int i = 0; p && i < 10; ++i, p = p->toOne(u"parentTask"))
            if (p == t)
                return true;
        return false;
    };
    // Stores the real number of subtasks, since the way a loop is broken depends on that count.
    // Here A, X and Y get 2, B, C and E get 1, and F, X2 and Y2 get 0. It has to run after all
    // parents are set.
    const auto childCounts = [](const QList<ObjectRef<>> &tasks) {
        for (const auto &t : tasks)
            t->setValue(u"childCountInternal", t->toMany(u"subTasks").size());
    };
    // A, B, C with A the parent of B, B of C and C of A; E hangs below A and has a child F.
    ObjectRef<> a = task("A"), b = task("B"), c = task("C"), e = task("E"), f = task("F");
    b->setToOne(u"parentTask", a.get());
    c->setToOne(u"parentTask", b.get());
    a->setToOne(u"parentTask", c.get());
    e->setToOne(u"parentTask", a.get());
    f->setToOne(u"parentTask", e.get());
    // X and Y each other's parents, each with a second subtask: no task with exactly one subtask.
    ObjectRef<> x = task("X"), y = task("Y"), x2 = task("X2"), y2 = task("Y2");
    x->setToOne(u"parentTask", y.get());
    y->setToOne(u"parentTask", x.get());
    x2->setToOne(u"parentTask", x.get());
    y2->setToOne(u"parentTask", y.get());
    const QList<ObjectRef<>> tasks{a, b, c, e, f, x, y, x2, y2};
    childCounts(tasks);
    save();
    // The log is captured during the step because the parent links alone do not show how often, or
    // by which path, a loop was broken.
    const QStringList messages = messagesLoggedBy([&] { runStep(17); });
    for (const auto &t : tasks)
        EXPECT_FALSE(isOwnAncestor(t.get())) << t->value(u"title").toString().toStdString();
    // Messages are matched by their beginning, since the text after it can vary with the task.
    int broken = 0, unexpected = 0;
    for (const QString &m : messages) {
        broken += m.startsWith(QStringLiteral("Breaking Parent/Child Task Loop on Task: ")) ? 1 : 0;
        unexpected += m.startsWith(QStringLiteral("Unexpected case hit when breaking loop")) ? 1 : 0;
    }
    // Five tasks lie on the two loops, yet only two messages may appear, one of each kind. A
    // second message for a loop would mean that it was handled again from another of its members.
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(unexpected, 1);
    // E hangs from a member of the loop but is not part of it, so the repair must cut a link
    // between A, B and C and leave this one.
    EXPECT_EQ(e->toOne(u"parentTask"), a.get()); // below the loop: unchanged
    EXPECT_EQ(f->toOne(u"parentTask"), e.get());
}

TEST_F(DataUpdatesLaterStepsTest, Step18RecurrenceZonesAndTasksOfNotesCalendars)
{
    // The pin sets the zone the step is expected to write. The system zone read after it must
    // still be a different one, or the first case could not tell a rewritten rule from an
    // untouched one; the ASSERT ends the test in that event.
    km::test::TimeZonePin pin(QStringLiteral("Pacific/Apia"));
    const QString systemZone = km::TimeZone::system().name();
    ASSERT_NE(systemZone, QStringLiteral("Pacific/Apia"));
    // A rule changes only if its task is open and its zone is the system zone: it then takes the
    // pinned zone and its record is marked for sync. A completed task keeps its zone, and so does
    // a rule made in another zone, and neither record is marked.
    const struct {
        QString zone;
        bool completed;
        QString after;
        bool needsSync;
    } cases[] = {
        {systemZone, false, QStringLiteral("Pacific/Apia"), true},
        {systemZone, true, systemZone, false},
        {QStringLiteral("Asia/Tokyo"), false, QStringLiteral("Asia/Tokyo"), false},
    };
    ObjectRef<> account = make(QStringLiteral("KMSyncAccountCloud"));
    QList<ObjectRef<KMCalRecurrenceRule>> rules;
    QList<ObjectRef<>> records;
    for (const auto &c : cases) {
        ObjectRef<> t = make(QStringLiteral("KMCalTask"));
        if (c.completed)
            t->setValue(u"completedDate", date(1000));
        ObjectRef<KMCalRecurrenceRule> rule = make(QStringLiteral("KMCalRecurrenceRule")).as<KMCalRecurrenceRule>();
        rule->setCreationTimeZone(km::TimeZone::named(c.zone));
        t->setToOne(u"recurrenceRule", rule.get());
        // The record starts with needsSync off, so finding it on afterwards can only be the work
        // of the step.
        records << record(t.get(), account.get(), {{"needsSync", false}});
        rules << rule;
    }
    // The second half of step 18: a task found in the account's default notes calendar moves to
    // the default task calendar of the same account. Both defaults must be set for the step to
    // know where from and where to.
    ObjectRef<> notesCalendar = make(QStringLiteral("KMCalCalendar"));
    ObjectRef<> taskCalendar = make(QStringLiteral("KMCalCalendar"));
    ObjectRef<> toodledo = make(QStringLiteral("KMSyncAccountToodledo"));
    toodledo->setToOne(u"defaultNotesCalendar", notesCalendar.get());
    toodledo->setToOne(u"defaultTaskCalendar", taskCalendar.get());
    ObjectRef<> misplaced = make(QStringLiteral("KMCalTask"));
    misplaced->setToOne(u"calendar", notesCalendar.get());
    save();
    runStep(18);
    for (int i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i]->creationTimeZone()->name(), cases[i].after) << i;
        EXPECT_EQ(records[i]->value(u"needsSync").toBool(), cases[i].needsSync) << i;
    }
    EXPECT_EQ(misplaced->toOne(u"calendar"), taskCalendar.get());
}

// Of several internal calendars for reminders the step keeps the oldest and gives it the tasks of
// the others. A task with external type 1 is brought there as well, even from an ordinary
// calendar.
TEST_F(DataUpdatesLaterStepsTest, Step19RemindersAndDuplicateReminderCalendars)
{
    QList<ObjectRef<>> calendars, tasks;
    for (int i = 0; i < 3; ++i) {
        // All three calendars have the same internalID and type, which makes them duplicates of
        // each other; only the creation dates written below tell them apart.
        ObjectRef<> c = make(QStringLiteral("KMInternalCalendar"),
                             {{"internalID", 0}, {"type", "CalCalendarTypeInternalForReminders"}});
        ObjectRef<> t = make(QStringLiteral("KMCalTask"));
        t->setToOne(u"calendar", c.get());
        calendars << c;
        tasks << t;
    }
    ObjectRef<> elsewhere = make(QStringLiteral("KMCalCalendar"));
    ObjectRef<> reminder = make(QStringLiteral("KMCalTask"), {{"externalTypeInteger", 1}});
    reminder->setToOne(u"calendar", elsewhere.get());
    tasks << reminder;
    save();
    // The lowest date sits in the middle, at index 1, so a step that kept the first or the last
    // calendar made would fail. The dates are written in a save of their own, once the calendars
    // exist.
    const double created[] = {300, 100, 200};
    for (int i = 0; i < 3; ++i)
        calendars[i]->setValue(u"createdDate", date(created[i]));
    save();
    runStep(19);
    const ObjectList left = all(QStringLiteral("KMInternalCalendar"), QStringLiteral("type == 'CalCalendarTypeInternalForReminders'"));
    // An ASSERT, because first() below must not be called on an empty list.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first(), calendars[1]); // the oldest
    // Covers four tasks: the one that was in the kept calendar all along, the two from the removed
    // duplicates and the reminder from elsewhere. A task left without a calendar would fail here
    // too.
    for (const auto &t : tasks)
        EXPECT_EQ(t->toOne(u"calendar"), calendars[1].get());
    // The flag belongs to the store and would outlast the step, so it must be off when the step
    // returns.
    EXPECT_FALSE(store()->isEventKitControllerOperation());
}

// A task without a calendar gets the default task calendar of the account it has a sync record
// with; a task with no record falls back to the store's built-in task calendar.
TEST_F(DataUpdatesLaterStepsTest, Step20TasksWithoutCalendar)
{
    ObjectRef<> accountCalendar = make(QStringLiteral("KMCalCalendar"));
    ObjectRef<> account = make(QStringLiteral("KMSyncAccount"));
    account->setToOne(u"defaultTaskCalendar", accountCalendar.get());
    ObjectRef<> synced = make(QStringLiteral("KMCalTask"), {{"externalTypeInteger", 0}});
    record(synced.get(), account.get());
    ObjectRef<> local = make(QStringLiteral("KMCalTask"), {{"externalTypeInteger", 0}});
    save();
    // The calendars are cleared after a first save, so that any calendar the tasks were given
    // until then is gone and the step really finds none.
    synced->setToOne(u"calendar", nullptr);
    local->setToOne(u"calendar", nullptr);
    save();
    runStep(20);
    EXPECT_EQ(synced->toOne(u"calendar"), accountCalendar.get());
    // Checked before the comparison below, which would also pass if both sides were null.
    ASSERT_NE(local->toOne(u"calendar"), nullptr);
    EXPECT_EQ(local->toOne(u"calendar"), KMCalCalendar::KMBuiltInTaskCalendarUsingStore(store()));
}

// Types 100 and 101 move from typeInteger to externalTypeInteger, and the project becomes a
// notes-only one. Any other type stays, and only a missing external type is filled in, with 1.
TEST_F(DataUpdatesLaterStepsTest, Step21ProjectContentTypes)
{
    ObjectRef<> cloud = make(QStringLiteral("KMSyncAccountCloud"));
    // In the second row the old type 101 wins over an external type of 1 already there. In the
    // third both values are kept, 5 and 7; in the fourth the missing external type becomes 1.
    const struct {
        qint64 type;
        QVariant external;
        qint64 typeAfter;
        qint64 contentAfter;
    } cases[] = {
        {100, QVariant(), KMProject::kNotesOnlyProjectType, 100},
        {101, 1, KMProject::kNotesOnlyProjectType, 101},
        {5, 7, 5, 7},
        {5, QVariant(), 5, 1},
    };
    QList<ObjectRef<>> projects, records;
    for (size_t i = 0; i < std::size(cases); ++i) { // a project for each case
        ObjectRef<> p = make(QStringLiteral("KMProject"), {{"title", "P"}});
        records << record(p.get(), cloud.get(), {{"needsSync", false}});
        projects << p;
    }
    save();
    for (int i = 0; i < projects.size(); ++i) {
        // Both numbers are written after the first save and stored by a second one, so the step
        // reads exactly the values of the table.
        projects[i]->setValue(u"typeInteger", cases[i].type);
        projects[i]->setValue(u"externalTypeInteger", cases[i].external);
    }
    save();
    runStep(21);
    for (int i = 0; i < projects.size(); ++i) {
        EXPECT_EQ(projects[i]->value(u"typeInteger").toLongLong(), cases[i].typeAfter) << i;
        // An absent value would read as 0 here, so the 1 expected in the last row proves that the
        // step stored something.
        EXPECT_EQ(projects[i]->value(u"externalTypeInteger").toLongLong(), cases[i].contentAfter) << i;
        // Holds for every row, including the third, whose two numbers do not change: the step
        // marks the record of each of these projects for sync.
        EXPECT_TRUE(records[i]->value(u"needsSync").toBool()) << i;
    }
    // The store's own Inbox is not in the table; it must end with external type 101.
    EXPECT_EQ(KMProject::InboxUsingCalendarStore(store())->value(u"externalTypeInteger").toLongLong(), 101);
}

// Files move from the documents folder into the account's folder only under a plain name, when
// the target is free.
TEST_F(DataUpdatesLaterStepsTest, Step22MisplacedAttachmentFilesStayInsideTheirFolder)
{
    const QString documents = almanderDocumentsDirectory();
    const QString folder = containerPath(QStringLiteral("account-files"));
    // Both folders must exist first, since opening a file for writing does not create the folders
    // above it.
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(folder));
    // True only if the file opened and took all the bytes. The QFile closes at the end of the
    // lambda, so the content is on disk before the step looks for it.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ObjectRef<> account = make(QStringLiteral("KMSyncAccountCloud"));
    // The account's resources folder is the target of the move, so it is set on the fake account
    // before any record refers to it.
    dynamic_cast<km::test::FakeSyncAccount *>(account.get())->resources = folder;
    // Only the first row moves. The second finds its target taken, the third has no file to move,
    // and the last two hold a path instead of a plain name, so they stay although a file with
    // their last part lies in the documents folder.
    const struct {
        const char *stored; // the stored name, as an older build may have left it
        bool inDocuments, atTarget;
        bool moved;
    } cases[] = {
        {"moved.png", true, false, true},
        {"already.png", true, true, false},
        {"absent.png", false, false, false},
        {"../escape.png", true, false, false},
        {"sub/inner.png", true, false, false},
    };
    QList<ObjectRef<>> records;
    for (const auto &c : cases) {
        // The last part of the stored name, so "../escape.png" gives "escape.png". The file is
        // placed under this short name, which catches a step that strips the path and moves the
        // file anyway.
        const QString name = QString::fromLatin1(c.stored).section(u'/', -1);
        if (c.inDocuments) {
            ASSERT_TRUE(write(documents + u'/' + name, "docs"));
        }
        if (c.atTarget) {
            ASSERT_TRUE(write(folder + u'/' + name, "target"));
        }
        ObjectRef<> a = make(QStringLiteral("KMCalAttachmentInfo"), {{"title", name}});
        // Calls the base class version directly and so goes past any override, which lets the test
        // store the name exactly as the table has it, path parts included.
        a->ManagedObject::setValue(u"relationshipPath", QString::fromLatin1(c.stored));
        ObjectRef<> task = make(QStringLiteral("KMCalTask"));
        task->addToMany(u"attachments", a.get());
        records << record(a.get(), account.get(), {{"needsSync", false}});
    }
    save();
    runStep(22);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString name = QString::fromLatin1(cases[i].stored).section(u'/', -1);
        QFile target(folder + u'/' + name);
        // A record is marked for sync exactly when its file moved; a refused or needless move must
        // not cause an upload.
        EXPECT_EQ(records[i]->value(u"needsSync").toBool(), cases[i].moved) << cases[i].stored;
        if (cases[i].moved) {
            EXPECT_FALSE(QFile::exists(documents + u'/' + name));
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            // Files placed in the documents folder hold "docs" and those at the target hold
            // "target", so the content shows that this is the moved file.
            EXPECT_EQ(target.readAll(), "docs");
        } else {
            // Without a move both places must be as they were: the file is still in the documents
            // folder if it was put there, and the target exists only if the test made it.
            EXPECT_EQ(QFile::exists(documents + u'/' + name), cases[i].inDocuments) << cases[i].stored;
            EXPECT_EQ(QFile::exists(target.fileName()), cases[i].atTarget) << cases[i].stored;
        }
        QFile::remove(documents + u'/' + name);
    }
    // This is where "../escape.png" would end up if it were joined to the account's folder, one
    // level above it.
    EXPECT_FALSE(QFile::exists(containerPath(QStringLiteral("escape.png"))));
}

// An image with a full local path is cut down to its bare file name, and the note is marked as
// HTML. Notes of a Toodledo calendar are left as they are.
TEST_F(DataUpdatesLaterStepsTest, Step23ImagePathsOfNotes)
{
    ObjectRef<> toodledo = make(QStringLiteral("KMSyncAccountToodledo"));
    ObjectRef<> cloud = make(QStringLiteral("KMSyncAccountCloud"));
    // The expected text loses more than the folder: the width attribute goes as well, so the tag
    // is written anew and not just edited in its src.
    const QString local = QStringLiteral("<p><img src=\"/home/u/Documents/pic.png\" width=\"3\"></p>");
    const QString base = QStringLiteral("<p><img src=\"pic.png\"></p>");
    // A calendar without an account, no calendar at all and a calendar of the cloud account all
    // lead to the short form. Only the Toodledo row keeps the full path and its HTML flag off.
    const struct {
        ManagedObject *account;
        bool withCalendar;
        QString after;
        bool html;
    } cases[] = {
        {nullptr, true, base, true}, {nullptr, false, base, true}, {cloud.get(), true, base, true},
        {toodledo.get(), true, local, false},
    };
    QList<ObjectRef<>> notes;
    for (const auto &c : cases) {
        ObjectRef<> n = note(local);
        // The flag is forced off first, so that finding it on shows that the step set it.
        n->toOne(u"notesInfo")->setValue(u"isHTMLInternal", false);
        if (c.withCalendar) {
            ObjectRef<> calendar = make(QStringLiteral("KMCalCalendar"));
            if (c.account)
                calendar->addToMany(u"syncAccounts", c.account);
            n->setToOne(u"calendar", calendar.get());
        }
        notes << n;
    }
    save();
    for (const auto &n : notes)
        if (!n->toOne(u"calendar")) {
            n->setToOne(u"calendar", nullptr);
        }
    runStep(23);
    for (int i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i]->toOne(u"notesInfo")->value(u"notes").toString(), cases[i].after) << i;
        EXPECT_EQ(notes[i]->toOne(u"notesInfo")->value(u"isHTMLInternal").toBool(), cases[i].html) << i;
    }
}

TEST_F(DataUpdatesLaterStepsTest, Step24MissingUidsInBatchesOfAThousand)
{
    // With a thousand objects to a batch, 2500 attendees need three rounds of 1000, 1000 and 500.
    // That covers full batches as well as a partly filled last one.
    for (int i = 0; i < 2500; ++i)
        make(QStringLiteral("KMCalAttendee"), {{"uid", QString()}});
    const QStringList entities{"KMCalNote", "KMContext", "KMTemplate", "KMCalEvent", "KMProject", "KMCalTask"};
    for (const QString &entity : entities)
        make(entity, {{"uid", QString()}});
    save();
    const QStringList messages = messagesLoggedBy([&] { runStep(24); });
    // The batch lines do not name their entity, so the loop remembers the last "Updating UID for"
    // line and collects batches only while that line was the one for attendees. Batches of the
    // other entities would otherwise mix in.
    QStringList attendeeBatches;
    bool inAttendees = false;
    for (const QString &m : messages) {
        if (m.startsWith(QStringLiteral("Updating UID for ")))
            inAttendees = m == QStringLiteral("Updating UID for KMCalAttendee...");
        else if (inAttendees && m.startsWith(QStringLiteral("[Batch:")))
            attendeeBatches << m;
    }
    // The whole list is compared, so numbering must begin at 1 and no fourth, empty round may be
    // logged.
    EXPECT_EQ(attendeeBatches, (QStringList{"[Batch: 1]", "[Batch: 2]", "[Batch: 3]"}));
    // Nil and the empty string both count as missing, so the step has to replace either.
    EXPECT_EQ(countOf(QStringLiteral("KMCalAttendee"), QStringLiteral("uid == nil OR uid == ''")), 0);
    for (const QString &entity : entities)
        EXPECT_EQ(countOf(entity, QStringLiteral("uid == nil OR uid == ''")), 0) << entity.toStdString();
    EXPECT_FALSE(store()->isEventKitControllerOperation());
}

// Several exceptions for the event's own start are reduced to one, while duplicates on a later
// occurrence are outside this step and stay.
TEST_F(DataUpdatesLaterStepsTest, Step26DuplicateExceptionsOfTheFirstOccurrence)
{
    ObjectRef<KMCalEvent> event = make(QStringLiteral("KMCalEvent")).as<KMCalEvent>();
    // The event is its own root item, and the exceptions made below point to the same root.
    event->setToOne(u"rootItem", event.get());
    event->setStartTime(800000000);
    event->setEndTime(800003600);
    // Links each exception both ways, as a child of the root item and in the event's exceptions,
    // so that the step can reach it from either side.
    const auto exception = [&](double original) {
        ObjectRef<KMCalEventException> x = make(QStringLiteral("KMCalEventException")).as<KMCalEventException>();
        x->setOriginalOccurrenceDate(Date(original));
        x->setToOne(u"rootItem", event.get());
        event->addToMany(u"exceptions", x.get());
        return x;
    };
    // Three exceptions fall on the start time 800000000 and two lie 86400 seconds, one day, after
    // it. One of the three and both of the later ones must be left.
    for (double original : {800000000.0, 800000000.0, 800000000.0, 800086400.0, 800086400.0})
        exception(original);
    save();
    runStep(26);
    QList<double> left;
    for (const auto &x : event->toMany(u"exceptions"))
        if (!x->isDeleted())
            left << x->value(u"originalOccurrenceDateInternal").value<Date>().timeIntervalSinceReferenceDate();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<double>{800000000, 800086400, 800086400}));
}

// Each old-style task or event template turns into one KMTemplate whose title keeps the old text
// at the front and ends in "(macOS)"; the old objects are gone afterwards.
TEST_F(DataUpdatesLaterStepsTest, Step27OldStyleTemplatesBecomeTemplates)
{
    ObjectRef<> taskTemplate = make(QStringLiteral("KMCalTaskTemplate"), {{"title", "Weekly report"}});
    ObjectRef<> eventTemplate = make(QStringLiteral("KMCalEventTemplate"), {{"title", "Standup"}});
    save();
    runStep(27);
    QStringList titles;
    for (const auto &t : all(QStringLiteral("KMTemplate")))
        titles << t->value(u"title").toString();
    titles.sort();
    // An ASSERT, because the next lines index the list. Sorted, "Standup" comes before "Weekly
    // report", which fixes which title is at 0 and which at 1.
    ASSERT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles[0].startsWith(QStringLiteral("Standup")) && titles[0].endsWith(QStringLiteral("(macOS)")));
    EXPECT_TRUE(titles[1].startsWith(QStringLiteral("Weekly report")) && titles[1].endsWith(QStringLiteral("(macOS)")));
    EXPECT_EQ(countOf(QStringLiteral("KMCalTaskTemplate")), 0);
    EXPECT_EQ(countOf(QStringLiteral("KMCalEventTemplate")), 0);
}

TEST_F(DataUpdatesLaterStepsTest, Step28EmptyListsInRecurrenceRules)
{
    // Three different states: no value at all, a list without entries and a list with one. The
    // step turns the second into the first and leaves the other two alone.
    const QVariant none, empty = QVariantList{}, some = QVariantList{2};
    const struct {
        QVariant weekdays, monthDays, months;
    } cases[] = {
        {empty, none, empty}, // counts once
        {some, empty, none},
        {some, some, some},
    };
    QList<ObjectRef<>> rules;
    for (const auto &c : cases) {
        // A rule without its item goes at the next save.
        ObjectRef<> rule = make(QStringLiteral("KMCalRecurrenceRule"),
                                {{"daysOfTheWeek", c.weekdays}, {"daysOfTheMonth", c.monthDays}, {"monthsOfTheYear", c.months}});
        make(QStringLiteral("KMCalTask"))->setToOne(u"recurrenceRule", rule.get());
        rules << rule;
    }
    save();
    const QStringList messages = messagesLoggedBy([&] { runStep(28); });

    // The count is of rules, not lists: the first rule has two empty lists and the second has one,
    // and the third needs nothing, which makes 2.
    EXPECT_TRUE(messages.contains(QStringLiteral("Fixed 2 recurrence rules")));
    // A cleared value may come back as invalid or as null; both are turned into one plain empty
    // QVariant, and anything else into a list, so that the comparison is of content only.
    const auto listOrNone = [](const QVariant &v) { return v.isValid() && !v.isNull() ? QVariant(v.toList()) : QVariant(); };
    for (int i = 0; i < rules.size(); ++i) {
        // Works out the result from the input: an empty list becomes no value and the rest stays.
        // The validity test comes first because an absent value also converts to an empty list.
        const auto expected = [](const QVariant &v) { return v.isValid() && v.toList().isEmpty() ? QVariant() : v; };
        EXPECT_EQ(listOrNone(rules[i]->value(u"daysOfTheWeek")), expected(cases[i].weekdays)) << i;
        EXPECT_EQ(listOrNone(rules[i]->value(u"daysOfTheMonth")), expected(cases[i].monthDays)) << i;
        EXPECT_EQ(listOrNone(rules[i]->value(u"monthsOfTheYear")), expected(cases[i].months)) << i;
    }
}

// Only -1 is replaced, by 1 for an all-day event and by 0 for a timed one; a status of 2 stays.
TEST_F(DataUpdatesLaterStepsTest, Step29BusyStatusMinusOne)
{
    const struct {
        bool allDay;
        qint64 busy, after;
    } cases[] = {{true, -1, 1}, {false, -1, 0}, {false, 2, 2}};
    QList<ObjectRef<>> events;
    for (const auto &c : cases)
        events << make(QStringLiteral("KMCalEvent"), {{"isAllDay", c.allDay}, {"busyStatusInteger", c.busy}});
    save();
    runStep(29);
    for (int i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i]->value(u"busyStatusInteger").toLongLong(), cases[i].after) << i;
}

TEST_F(DataUpdatesLaterStepsTest, Step30TemplateRecordsUidsNoTagsAndExceptions)
{
    // Both rounds use the same database, first without a cloud account and then with one. The
    // clean-up at the end of the loop is what lets the second round expect the same counts.
    for (bool withCloud : {false, true}) {
        ObjectRef<> cloud = withCloud ? make(QStringLiteral("KMSyncAccountCloud")) : ObjectRef<>();
        ObjectRef<> templ = make(QStringLiteral("KMTemplate"), {{"uid", QString()}});
        // Two equal tags must shrink to one. The survivor of the first round is not deleted, so
        // the second round starts with three and must still end with one.
        make(QStringLiteral("KMInternalTag"), {{"title", "No Tag"}});
        make(QStringLiteral("KMInternalTag"), {{"title", "No Tag"}});
        ObjectRef<> event = make(QStringLiteral("KMCalEvent"));
        ObjectRef<> kept = make(QStringLiteral("KMCalEventException"), {{"originalOccurrenceDateInternal", date(5000)}});
        // This exception has an event but no original date, and it is the missing date that makes
        // the step delete it; the dated one beside it stays.
        ObjectRef<> orphan = make(QStringLiteral("KMCalEventException"));
        event->addToMany(u"exceptions", kept.get());
        event->addToMany(u"exceptions", orphan.get());
        save();
        const QStringList messages = messagesLoggedBy([&] { runStep(30); });
        // The line must appear without an account and must be absent with one, so a single
        // comparison covers both rounds.
        EXPECT_EQ(messages.contains(QStringLiteral("KMCalCalendarStore: There were no Almander Sync accounts set up - nothing to do")),
                  !withCloud);
        if (withCloud) {
            EXPECT_EQ(dynamic_cast<km::test::FakeSyncAccount *>(cloud.get())->recordsAsked, 1);
        }
        EXPECT_FALSE(templ->value(u"uid").toString().isEmpty());
        EXPECT_EQ(countOf(QStringLiteral("KMInternalTag"), QStringLiteral("title == 'No Tag'")), 1);
        EXPECT_EQ(countOf(QStringLiteral("KMCalEventException"), QStringLiteral("originalOccurrenceDateInternal == nil")), 0);
        // One exception in all, the dated one. This holds in the second round only because the
        // exception kept in the first goes when its event is deleted below.
        EXPECT_EQ(countOf(QStringLiteral("KMCalEventException")), 1);
        for (const auto &o : all(QStringLiteral("KMCalEvent")))
            KMCalCalendarStoreLookups::deleteEventObjectBypassingAutomaticHandling(store(), o.get());
        for (const auto &o : all(QStringLiteral("KMTemplate")))
            KMCalCalendarStoreLookups::deleteObject(store(), o.get());
        save();
    }
}

} // namespace
} // namespace dataupdates
