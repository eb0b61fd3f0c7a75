// System-calendar alarms: a temporary folder tree whose files python3-icalendar writes, read
// through the vdir layer; the rebuild, its list file, the removal and the switches. Also the
// end-to-end paths through the fake notification server and the stand-in main application.
#include "AlarmTestSupport.h"

#include "app/AppServices.h"
#include "app/UserNotificationActions.h"
#include "link/KMDistributedController.h"
#include "peers/FakeMainApp.h"
#include "platform/ipc/WireNames.h"
#include "platform/syscalendar/EKEventStore.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "support/SpawnPeer.h"
#include "app/CronTabController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <sys/wait.h>

using km::Date;
using km::ostore::ObjectRef;
using namespace km::test;
using namespace Qt::StringLiterals;

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// Events around 2026-05-04 10:00:00 UTC (the test clock), as (summary, lines of the VEVENT body).
const char *const kEventsScript = R"PY(
import sys, datetime, icalendar
U = datetime.timezone.utc
def at(*a): return datetime.datetime(*a, tzinfo=U)
def alarm(e, trigger, **params):
    a = icalendar.Alarm(); a.add('action', 'DISPLAY'); a.add('description', 'x')
    a.add('trigger', trigger, parameters=params or None); e.add_component(a)
def write(uid, summary, start, end, alarms, rrule=None):
    c = icalendar.Calendar(); c.add('prodid', '-//test//test//'); c.add('version', '2.0')
    e = icalendar.Event(); e.add('uid', uid); e.add('summary', summary); e.add('dtstamp', at(2026, 1, 1))
    e.add('dtstart', start); e.add('dtend', end)
    if rrule: e.add('rrule', rrule)
    for a in alarms: alarm(e, *a[:1], **(a[1] if len(a) > 1 else {}))
    c.add_component(e); open(sys.argv[1] + '/' + uid + '.ics', 'wb').write(c.to_ical())
m10 = datetime.timedelta(minutes=-10)
write('soon3', 'In 3 s', at(2026, 5, 4, 10, 10, 3), at(2026, 5, 4, 11), [(m10,)])
write('soon10', 'In 10 s', at(2026, 5, 4, 10, 10, 10), at(2026, 5, 4, 11), [(m10,)])
write('edge', 'In 4 days', at(2026, 5, 8, 10, 10), at(2026, 5, 8, 11), [(m10,)])
write('late', 'In 4 days and a minute', at(2026, 5, 8, 10, 11), at(2026, 5, 8, 11), [(m10,)])
write('far', 'In 40 days', at(2026, 6, 13, 10), at(2026, 6, 13, 11), [(at(2026, 5, 5, 10),)])
write('endrel', 'Ends at two', at(2026, 5, 4, 12), at(2026, 5, 4, 14), [(datetime.timedelta(minutes=-15), {'RELATED': 'END'})])
write('absolute', 'Absolute', at(2026, 5, 6, 9), at(2026, 5, 6, 10), [(at(2026, 5, 5, 8),)])
write('allday', 'All day', datetime.date(2026, 5, 6), datetime.date(2026, 5, 7), [(datetime.timedelta(hours=-1),)])
write('daily', 'Daily', at(2026, 5, 5, 7), at(2026, 5, 5, 8), [(datetime.timedelta(minutes=-30),)], {'freq': 'daily', 'count': 3})
write('plain', 'No alarm', at(2026, 5, 4, 15), at(2026, 5, 4, 16), [])
)PY";

// Seconds after the test clock's now of each firing the rebuild must schedule, sorted.
const QList<double> kExpectedFirings{
    10,             // 10 s ahead (3 s ahead is too soon)
    13500,          // 15 min before the end at 14:00
    73800,          // the daily series' first occurrence ...
    79200,          // the absolute trigger
    126000,         // 1 h before the all-day event's day in Paris
    73800 + kDay,   // ... each occurrence its own firing
    73800 + 2 * kDay,
    4 * kDay,       // exactly 4 days ahead (4 days and a minute is too late; 40 days ahead unread)
};

// Runs the controller against real calendar files: SetUp writes them and points the
// system-calendar layer at them, start() makes the controller, rebuild() runs one pass to its end,
// and the helpers below turn the controller's list and the centre's pending notifications into
// sorted lists that can be compared.
class AlarmEventKitTest : public AlarmControllerTest {
protected:
    void SetUp() override
    {
        AlarmControllerTest::SetUp();
        // A skip in the base class returns from its own SetUp alone, so without this test the
        // set-up would go on here.
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_vdir.isValid());
        // The configured folder is the parent and "home" is one calendar inside it, so a test can
        // add another list beside it, as the to-do test does with "tasks".
        const QString root = m_vdir.path() + QStringLiteral("/cals");
        m_home = root + QStringLiteral("/home");
        QDir().mkpath(m_home);
        // The path is captured by value because the provider is called long after this function
        // has returned.
        km::syscal::setFolderConfigurationProvider([root] {
            return QVariantList{QVariantMap{{QStringLiteral("path"), root}, {QStringLiteral("kind"), 0}}};
        });
        // A fixed zone, since an all-day event begins at local midnight: 6 May in Paris starts on
        // 5 May at 22:00 UTC, so its alarm one hour earlier falls at 21:00 UTC, 35 hours or 126000
        // s after the test clock's now.
        km::syscal::setTimeZoneProvider([] { return QTimeZone("Europe/Paris"); });
        const km::test::PeerResult r = km::test::spawnPeer(
            QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kEventsScript), m_home}, {}, 60000);
        // A script that fails, for instance because the icalendar module is not installed, exits
        // with a status other than 0. Stopping here keeps that from showing up later as missing
        // alarms.
        ASSERT_TRUE(r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err.toStdString();
    }
    void TearDown() override
    {
        // The pointers are tested because a skipped or failed SetUp also ends here. The controller
        // may hold a bare pointer to the cron controller, so it is stopped before that one goes.
        if (controller)
            controller->stop();
        cron.reset();
        km::app::AppServices::shared().setAlarms(nullptr);
        if (center)
            center->setDelegate(nullptr);
        AlarmControllerTest::TearDown();
        // The providers are set for the whole process. Left in place, they would give the next
        // test the path of a temporary folder that is deleted with this fixture.
        km::syscal::setFolderConfigurationProvider(nullptr);
        km::syscal::setTimeZoneProvider(nullptr);
    }
    // The controller with the bridge's answers of the case.
    void start(km::unotify::UserNotificationCenter *over = nullptr)
    {
        // A test that simulates a restart passes its own centre; the others use the fixture's.
        controller = AlarmNotificationController::create(over ? over : center.get());
        km::store::IAlarmRecords::setRegistered(controller.get());
        AlarmNotificationController::EventKitAccess access;
        // The answers are read from the fixture's fields at the time of each call, so a test can
        // change a field after start() and the next rebuild sees it. enabledReminders is not set
        // here; the to-do test sets an access of its own for that.
        access.enabledEvents = [this] { return enabledEvents; };
        access.eventAuthorizationStatus = [this] { return authorization; };
        access.calendarIdentifiers = [] { return QStringList(); };
        access.setupAssistantIsActive = [this] { return setupAssistant; };
        controller->setEventKitAccessForTesting(access);
    }
    // A rebuild; waits for its run when one is queued.
    void rebuild()
    {
        const int before = controller->eventKitRunsDone();
        controller->createUpcomingEventKitAlarms();
        // The run can be over before this line is reached. An empty queue together with a higher
        // run count means just that, and there is nothing left to wait for.
        if (controller->ekProcessQueue()->operationCount() > 0 || controller->eventKitRunsDone() == before)
            controller->ekProcessQueue()->waitUntilAllOperationsAreFinished();
    }
    // Seconds after the test clock's now, sorted so that the order of the list does not matter. An
    // entry without a firing date becomes -1, which no expected list contains, so it fails the
    // comparison and is not passed over.
    QList<double> listedFirings()
    {
        QList<double> out;
        for (const auto &p : controller->eventKitAlarmArray())
            out << (p.dateToFire ? p.dateToFire->seconds() - kAlarmNow : -1);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Duplicates are kept, so a notification that is pending twice makes the comparison with
    // listedIdentifiers() fail.
    static QStringList sortedPending(km::unotify::UserNotificationCenter *c)
    {
        QStringList ids;
        for (const auto &n : c->scheduledNotifications())
            ids << n.identifier;
        ids.sort();
        return ids;
    }
    // The controller's side of the comparison with sortedPending(): when both are equal, each
    // listed notification is pending in the centre and the centre holds no others. Entries without
    // a notification are left out.
    QStringList listedIdentifiers()
    {
        QStringList ids;
        for (const auto &p : controller->eventKitAlarmArray())
            if (p.localNotification)
                ids << p.localNotification->identifier;
        ids.sort();
        return ids;
    }
    bool fileExists() { return QFile::exists(controller->eventKitAlarmDataFilePath()); }

    QTemporaryDir m_vdir;
    QString m_home;
    std::unique_ptr<CronTabController> cron;

public:
    // Public, because the case table of the switches test changes these through a reference to
    // AlarmEventKitTest, and a derived test class has no protected access through a reference to
    // its base.
    bool enabledEvents = true;
    int authorization = km::syscal::EKAuthorizationStatusAuthorized;
    bool setupAssistant = false;
};

TEST_F(AlarmEventKitTest, ARebuildSchedulesTheFiringsOfTheNextFourDays)
{
    start();
    rebuild();
    // Compares the whole list, so a firing too many fails as surely as a missing one: the alarms 3
    // s, 4 days and a minute, and a day ahead of a far event must all stay out.
    EXPECT_EQ(listedFirings(), kExpectedFirings);
    const QStringList listed = listedIdentifiers();
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size()) << "each occurrence its own identifier";
    EXPECT_EQ(sortedPending(center.get()), listed);
    for (const auto &n : center->scheduledNotifications())
        EXPECT_TRUE(n.identifier.startsWith(QStringLiteral("Alarm-")));
    EXPECT_TRUE(fileExists());
    // The end-related firing shows the event's start, and the all-day one fires on Paris's day.
    for (const auto &p : controller->eventKitAlarmArray()) {
        if (p.title == QStringLiteral("Ends at two")) {
            // The alarm counts from the end at 14:00 and fires at 13:45, 13500 s after now, while
            // the date shown stays the start at 12:00, 7200 s after now.
            EXPECT_EQ(p.dateToShow->seconds(), kAlarmNow + 2 * kHour);
        }
        if (p.title == QStringLiteral("All day")) {
            EXPECT_TRUE(p.isRelativeOffsetToAllDayItem);
        }
    }
    // A second rebuild replaces, never doubles.
    rebuild();
    // The identifiers themselves must be equal, not just their number: the same occurrence gets
    // the same identifier in each rebuild.
    EXPECT_EQ(sortedPending(center.get()), listed);
}

// The open to-dos of a reminder list with the lists on: their alarms (relative to the due time,
// relative to a due day, absolute) fire as the events' do, within the same window, and offer
// Complete; a completed one and one without a due date for its relative alarm give none; with
// the lists off, none at all.
TEST_F(AlarmEventKitTest, ToDoAlarmsOfAReminderListAreScheduledWithComplete)
{
    const QString tasks = m_vdir.path() + QStringLiteral("/cals/tasks");
    ASSERT_TRUE(QDir().mkpath(tasks));
    const auto todo = [&](const QString &uid, const QStringList &lines) {
        QFile f(tasks + u'/' + uid + QStringLiteral(".ics"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written by hand as iCalendar text, whose lines end in CR LF; the empty last string gives
        // the final line its ending too. The file is flushed and closed when `f` goes out of
        // scope, before any controller reads it.
        f.write((QStringList{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//todoman//EN"),
                             QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + uid, QStringLiteral("DTSTAMP:20260101T000000Z"),
                             QStringLiteral("SUMMARY:") + uid} +
                 lines + QStringList{QStringLiteral("END:VTODO"), QStringLiteral("END:VCALENDAR"), QString()})
                    .join(QStringLiteral("\r\n"))
                    .toUtf8());
    };
    const QStringList alarm10 = {QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"), QStringLiteral("DESCRIPTION:x"),
                                 QStringLiteral("TRIGGER:-PT10M"), QStringLiteral("END:VALARM")};
    // Due at 11:00 UTC with an alarm 10 minutes before: 10:50, which is 3000 s after now.
    todo(QStringLiteral("timed"), QStringList{QStringLiteral("DUE:20260504T110000Z")} + alarm10);
    // Has no due date and needs none, as its trigger is a point in time: 5 May 08:00 UTC, 22 hours
    // or 79200 s after now.
    todo(QStringLiteral("absolute"), {QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"), QStringLiteral("DESCRIPTION:x"),
                                       QStringLiteral("TRIGGER;VALUE=DATE-TIME:20260505T080000Z"), QStringLiteral("END:VALARM")});
    // The same due time and alarm as "timed", so the completion is what keeps it out of the
    // result.
    todo(QStringLiteral("done"), QStringList{QStringLiteral("DUE:20260504T110000Z"), QStringLiteral("STATUS:COMPLETED"),
                                             QStringLiteral("COMPLETED:20260503T100000Z")} + alarm10);
    // A trigger of 10 minutes before has nothing to count from here.
    todo(QStringLiteral("undated"), alarm10);
    for (const bool listsOn : {true, false}) {
        SCOPED_TRACE(listsOn ? "lists on" : "lists off");
        start();
        // Replaces the access that start() has set as a whole, so the other answers have to be
        // given again beside enabledReminders.
        AlarmNotificationController::EventKitAccess access;
        access.enabledEvents = [] { return true; };
        access.eventAuthorizationStatus = [] { return int(km::syscal::EKAuthorizationStatusAuthorized); };
        access.calendarIdentifiers = [] { return QStringList(); };
        access.setupAssistantIsActive = [] { return false; };
        access.enabledReminders = [listsOn] { return listsOn; };
        controller->setEventKitAccessForTesting(access);
        rebuild();
        // The summary of each to-do is its uid, so the titles name the files written above.
        QMap<QString, double> toDos; // title -> seconds after now
        for (const auto &p : controller->eventKitAlarmArray()) {
            if (!p.isTask())
                continue;
            toDos.insert(p.title, p.dateToFire->seconds() - kAlarmNow);
            ASSERT_TRUE(p.localNotification);
            QStringList actions;
            for (const auto &a : p.localNotification->additionalActions)
                actions << a.title;
            EXPECT_TRUE(actions.contains(QStringLiteral("Complete"))) << actions.join(u", "_s).toStdString();
        }
        const QMap<QString, double> expected =
            listsOn ? QMap<QString, double>{{QStringLiteral("timed"), 3000}, {QStringLiteral("absolute"), 79200}} : QMap<QString, double>{};
        EXPECT_EQ(toDos, expected);
        // The events' firings are as ever.
        QList<double> events;
        // Checked in both passes: to-dos must neither push out nor change the firings of the
        // events, whether the lists are on or off.
        for (const auto &p : controller->eventKitAlarmArray())
            if (!p.isTask())
                events << p.dateToFire->seconds() - kAlarmNow;
        std::sort(events.begin(), events.end());
        EXPECT_EQ(events, kExpectedFirings);
        controller->stop();
        controller.reset();
        // The centre belongs to the fixture and outlives the controller, and stopping a controller
        // leaves its notifications pending. They are removed by hand so that the next pass starts
        // with none.
        for (const auto &n : center->scheduledNotifications())
            center->removeScheduledNotification(n);
    }
}

TEST_F(AlarmEventKitTest, TheSwitchesAndTheSetupAssistantDecideWhatARebuildLeaves)
{
    struct Case {
        const char *name;
        std::function<void(AlarmEventKitTest &)> change;
        bool keeps; // the pending notifications and the file stay as they were
        bool reset = false; // resetEKAlarms in place of a rebuild
    };
    // Each change is made after a first full rebuild. A switch that is off or an access that is
    // denied must clear what that rebuild left; an active setup assistant must leave it alone; a
    // reset with nothing changed must arrive at the same notifications again.
    const Case cases[] = {
        {"switch off", [](AlarmEventKitTest &) { defaults()->setBoolForKey(false, AlarmNotificationController::kEventKitUseKMAlarmsKey); }, false},
        {"system events off", [](AlarmEventKitTest &t) { t.enabledEvents = false; }, false},
        {"system events off, reset", [](AlarmEventKitTest &t) { t.enabledEvents = false; }, false, true},
        {"access denied", [](AlarmEventKitTest &t) { t.authorization = km::syscal::EKAuthorizationStatusDenied; }, false},
        {"setup assistant active", [](AlarmEventKitTest &t) { t.setupAssistant = true; }, true},
        {"nothing changed, reset", [](AlarmEventKitTest &) {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The switch lives in the defaults and the answers in the fixture, so both still hold the
        // previous case's values and are put back first.
        defaults()->setBoolForKey(true, AlarmNotificationController::kEventKitUseKMAlarmsKey);
        enabledEvents = true;
        authorization = km::syscal::EKAuthorizationStatusAuthorized;
        setupAssistant = false;
        start();
        rebuild();
        const QStringList before = sortedPending(center.get());
        // Makes sure that all 8 firings are pending before the change. Without this, a case that
        // expects an empty centre would also pass when nothing had ever been scheduled.
        ASSERT_EQ(before.size(), kExpectedFirings.size());
        c.change(*this);
        if (c.reset) {
            // rebuild() would start a pass of its own, so the reset is called directly and its
            // queue waited for here.
            controller->resetEKAlarms();
            controller->ekProcessQueue()->waitUntilAllOperationsAreFinished();
        } else {
            rebuild();
        }
        if (c.keeps) {
            // Compares identifiers, so the reset case also shows that scheduling anew yields the
            // same ones.
            EXPECT_EQ(sortedPending(center.get()), before);
            EXPECT_TRUE(fileExists());
        } else {
            EXPECT_TRUE(center->scheduledNotifications().isEmpty());
            EXPECT_FALSE(fileExists());
            EXPECT_TRUE(controller->eventKitAlarmArray().isEmpty());
        }
        controller->stop();
        controller.reset();
        for (const auto &n : center->scheduledNotifications())
            center->removeScheduledNotification(n);
    }
}

TEST_F(AlarmEventKitTest, AMissingOrDamagedFileReadsAsAnEmptyList)
{
    start();
    const QString path = controller->eventKitAlarmDataFilePath();
    // Comes before any rebuild, so no file has been written yet; the removal must cope with that
    // and must not create one.
    controller->removeAllEventKitAlarms(); // no file, an empty list: only logs
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(controller->eventKitAlarmArray().isEmpty());
    controller->stop();

    // No rebuild has run in this test, so the folder of the file may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Two kinds of damage: bytes that are no archive at all, and a proper archive that holds a
    // single alarm where the list is expected.
    for (const QByteArray &bytes : {QByteArray("not an archive"), AlarmNotificationProperties().archivedData()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        start();
        EXPECT_TRUE(controller->eventKitAlarmArray().isEmpty());
        // A file that could not be read must not stand in the way of the next rebuild, which has
        // to give the full set of firings.
        rebuild();
        EXPECT_EQ(listedFirings(), kExpectedFirings);
        controller->stop();
        controller.reset();
        for (const auto &n : center->scheduledNotifications())
            center->removeScheduledNotification(n);
    }
}

// A restart: the centre keeps its pending list on disk; the next run reads the alarm list from its
// file and removes those notifications before it schedules anew, so an event deleted meanwhile
// leaves nothing behind and no identifier is pending twice.
TEST_F(AlarmEventKitTest, ARestartRemovesTheLastRunsNotificationsBeforeSchedulingAnew)
{
    QTemporaryDir pendingDir;
    const QString pendingPath = pendingDir.filePath(QStringLiteral("pending.data"));
    QStringList first;
    {
        // Lives in its own block so that it is gone before the next centre opens the same pending
        // file.
        km::unotify::UserNotificationCenter lastRun(bus, pendingPath);
        start(&lastRun);
        rebuild();
        first = sortedPending(&lastRun);
        ASSERT_EQ(first.size(), kExpectedFirings.size());
        // The controller works with a bare pointer to this centre and therefore has to go before
        // the block ends.
        controller->stop();
        controller.reset();
    }
    // Takes away the event that fires 10 s after now, while its notification is still in the
    // pending file and its entry in the alarm list.
    ASSERT_TRUE(QFile::remove(m_home + QStringLiteral("/soon10.ics")));
    km::unotify::UserNotificationCenter nextRun(bus, pendingPath);
    ASSERT_EQ(sortedPending(&nextRun), first) << "the pending list outlived the run";
    start(&nextRun);
    // No rebuild has run in this controller yet, so all 8 entries must come from the file.
    EXPECT_EQ(controller->eventKitAlarmArray().size(), first.size()) << "the list was read from the file";
    rebuild();
    const QStringList now = sortedPending(&nextRun);
    // 8 firings less the deleted event's one leave 7. A leftover notification of the last run
    // would make it more.
    EXPECT_EQ(now.size(), kExpectedFirings.size() - 1);
    EXPECT_EQ(QSet<QString>(now.begin(), now.end()).size(), now.size());
    EXPECT_EQ(now, listedIdentifiers());
    // The centre is a local that dies before TearDown, where a remaining controller would be
    // stopped, so the controller is dropped here.
    controller->stop();
    controller.reset();
}

// ---- delivered notifications: snooze and complete through the fake server ----------------------

class AlarmActionTest : public AlarmEventKitTest {
protected:
    // Makes the controller and sets the object that handles clicks as the centre's delegate, so
    // that an action on the fake server takes the whole way back to the records.
    void startWithActions()
    {
        start();
        km::app::AppServices::shared().setAlarms(controller);
        actions = std::make_unique<km::app::UserNotificationActions>(nullptr);
        center->setDelegate(actions.get());
    }
    void TearDown() override
    {
        // The centre keeps a bare pointer to `actions`, so it is taken off before that object is
        // freed. The object itself goes after the base class has stopped the controller.
        if (center)
            center->setDelegate(nullptr);
        AlarmEventKitTest::TearDown();
        actions.reset();
    }
    // Shows the pending notification now and clicks the action key on the server.
    void invoke(const QString &identifier, const QString &actionKey)
    {
        km::unotify::UserNotification shown;
        for (const auto &n : center->scheduledNotifications())
            if (n.identifier == identifier)
                shown = n;
        // An identifier that is not pending leaves `shown` empty and fails here. The assertion
        // leaves this function alone; the calling test goes on and fails at its next wait.
        ASSERT_EQ(shown.identifier, identifier);
        // The number of notifications so far tells the new one from earlier ones. The click must
        // carry the id that the server gave to the new one, so the server has to have received it
        // first.
        const int before = server.notifies().size();
        center->deliverNotification(shown);
        ASSERT_TRUE(waitUntil([&] { return server.notifies().size() > before; }));
        server.emitActionInvoked(server.notifies().last().returnedId, actionKey);
    }
    // The firing times of the records that belong to one note or task, as sorted seconds after
    // now. Records without a firing date are left out.
    QList<double> firingsOf(const km::ostore::ManagedObject *item)
    {
        QList<double> out;
        for (KMAlarmNotification *r : records())
            if (r->calendarItem() == item && r->dateToFire())
                out << r->dateToFire()->seconds() - kAlarmNow;
        std::sort(out.begin(), out.end());
        return out;
    }
    std::unique_ptr<km::app::UserNotificationActions> actions;
};

TEST_F(AlarmActionTest, SnoozingANoteFromTheServerAddsARecordLater)
{
    auto n = note(kAlarmNow + kHour);
    auto a = alarmOf(n.get(), 0);
    save();
    // Leaves the record made by hand on the next line as the sole one, so that the pass below
    // schedules exactly one notification.
    clearRecords();
    auto r = record(a.get(), n.get(), kAlarmNow + kHour);
    save();
    startWithActions();
    runPass();
    ASSERT_EQ(center->scheduledNotifications().size(), 1);
    const QString identifier = center->scheduledNotifications().first().identifier;

    invoke(identifier, QStringLiteral("Snooze5"));
    // Five minutes make 300 s. The record of the original alarm, 3600 s after now, must stay
    // beside the new one.
    ASSERT_TRUE(waitUntil([&] { return firingsOf(n.get()) == QList<double>({300, kHour}); }));
    // A wait of its own, because the new record can exist before its notification is scheduled.
    ASSERT_TRUE(waitUntil([&] { return center->scheduledNotifications().size() == 2; }));
    for (KMAlarmNotification *rec : records())
        EXPECT_EQ(rec->toOne(u"note"), n.get()) << "note-owned";

    // The plain action button snoozes by 540 s, which is 9 minutes. invoke() looks the first
    // identifier up again, so that notification must still be pending after the first snooze.
    invoke(identifier, km::unotify::UserNotificationCenter::kActionButtonKey);
    ASSERT_TRUE(waitUntil([&] { return firingsOf(n.get()) == QList<double>({300, 540, kHour}); }));
    EXPECT_TRUE(waitUntil([&] { return center->scheduledNotifications().size() == 3; }));
}

TEST_F(AlarmActionTest, CompletingATaskFromTheServerRemovesItsOtherPendingNotification)
{
    auto t = task(kAlarmNow + 2 * kHour);
    auto first = alarmOf(t.get(), 0);
    auto second = alarmOf(t.get(), 1800);
    save();
    clearRecords();
    record(first.get(), t.get(), kAlarmNow + 2 * kHour);
    // The second alarm is 1800 s before the due time: 7200 - 1800 = 5400 s after now, which is the
    // hour and 1800 s given here.
    record(second.get(), t.get(), kAlarmNow + kHour + 1800);
    save();
    startWithActions();
    runPass();
    ASSERT_EQ(center->scheduledNotifications().size(), 2);
    // It does not matter which of the two is clicked: completing the task must also take away the
    // one that was not.
    invoke(center->scheduledNotifications().first().identifier, QStringLiteral("Complete"));
    ASSERT_TRUE(waitUntil([&] { return t->isCompleted(); }));
    EXPECT_TRUE(waitUntil([&] { return center->scheduledNotifications().isEmpty(); }));
}

TEST_F(AlarmActionTest, ASystemEventsSnapshotCountsFromItsEndAndAnUnknownSnoozeChangesNothing)
{
    start();
    rebuild();
    const QStringList listed = listedIdentifiers();
    // The snapshot a system event's snooze builds: the first alarm, at the new time.
    km::syscal::EKEventStore ekStore;
    const auto events = ekStore.eventsMatchingPredicate(ekStore.predicateForEventsWithStartDateEndDateCalendars(
        Date(kAlarmNow), Date(kAlarmNow + kDay), std::nullopt));
    const auto it = std::find_if(events.begin(), events.end(), [](const auto &e) { return e->title() == QStringLiteral("Ends at two"); });
    // Stops the test before the iterator is used in case the event was not found.
    ASSERT_NE(it, events.end());
    AlarmNotificationProperties p = AlarmNotificationProperties::fromEKEvent(**it, (*it)->alarms().first());
    // The event lasts from 12:00 to 14:00, so 15 minutes before its end is 6300 s after its start.
    // With the 7200 s to the start that makes 13500 s, the same firing as the rebuild's.
    EXPECT_EQ(p.dateToFire->seconds(), kAlarmNow + 2 * kHour + 6300) << "15 min before the end";
    EXPECT_EQ(p.dateToShow->seconds(), kAlarmNow + 2 * kHour);
    controller->snoozeAlarmForMinutes(p.almanderID, 5); // no such object in the database: nothing
    EXPECT_EQ(listedIdentifiers(), listed);
    EXPECT_EQ(sortedPending(center.get()), listed);
}

// ---- the stand-in main application's requests ---------------------------------------------------

TEST_F(AlarmEventKitTest, TheMainApplicationsRequestsReachTheController)
{
    start();
    cron = std::make_unique<CronTabController>(defaults(), true);
    controller->setScheduler(cron.get());
    QDBusConnection linkBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-alarm-ek-link"));
    {
        KMDistributedController link(linkBus);
        link.setMainApplicationExecutable(FakeMainApp::mainAppExecutable());
        ASSERT_TRUE(link.setupXPCListener());
        link.setAlarmHandler(controller);
        FakeMainApp main;
        ASSERT_TRUE(main.start());
        auto call = [&](const char *member, const QVariantList &args = {}) {
            const auto r = main.callHelper(km::ipc::helperInterface(), QString::fromLatin1(member), args);
            // A reply without an error says that the request was accepted, not that its work is
            // done; the effects are waited for after each call.
            EXPECT_EQ(r.error, QString()) << member << ": " << r.message.toStdString();
        };

        call(km::ipc::member::ResetEKAlarms);
        // This test never calls rebuild(), so the first run counted is the one that the request
        // started.
        ASSERT_TRUE(waitUntil([&] { return controller->eventKitRunsDone() == 1; }));
        controller->ekProcessQueue()->waitUntilAllOperationsAreFinished();
        const QStringList listed = listedIdentifiers();
        ASSERT_EQ(sortedPending(center.get()), listed);

        // Queued until the next change dictionary, then the one notification goes.
        call(km::ipc::member::RemoveScheduledNotificationWithAlarmIdentifier, {listed.first()});
        // Gives queued work its chance to run, so that the unchanged list below shows a removal
        // that is being held back and not one that is merely late.
        drainMainQueue();
        EXPECT_EQ(sortedPending(center.get()), listed);
        // This member belongs to another interface than the one `call` uses. An empty dictionary
        // is enough to set off the queued removal.
        const auto r = main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(km::ipc::member::ProcessWithChangeDictionary),
                                       {QVariantMap{}});
        ASSERT_EQ(r.error, QString());
        // `listed` is sorted and its first identifier was the one to remove, so the rest must
        // remain in the same order.
        EXPECT_TRUE(waitUntil([&] { return sortedPending(center.get()) == listed.mid(1); }));

        // A reset forgets the check dates at once and removes the listed notifications.
        defaults()->setObjectForKey(QVariant::fromValue(Date(kAlarmNow)), AlarmNotificationController::kLastPushAlarmCheckKey);
        call(km::ipc::member::ResetAlarms);
        EXPECT_TRUE(waitUntil([&] {
            return defaults()->objectForKey(AlarmNotificationController::kLastPushAlarmCheckKey).value<Date>() == Date::distantPast();
        }));
        EXPECT_TRUE(waitUntil([&] { return center->scheduledNotifications().isEmpty(); }));
        EXPECT_FALSE(fileExists());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("km-alarm-ek-link"));
    // The controller was given a bare pointer to the cron controller, so it is stopped and dropped
    // first.
    controller->stop();
    controller.reset();
    cron.reset();
}

} // namespace
