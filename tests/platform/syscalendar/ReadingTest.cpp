// Sources, calendars and items read from folder trees written by khal, todoman and by hand.
#include "SysCalFixture.h"

#include "platform/syscalendar/SysCalEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <unistd.h>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

class ReadingTest : public SysCalFixture {
protected:
    // The entity type matters as much as the title, because a folder with both kinds yields two
    // calendars of the same name. Gives null when nothing matches, and the first match if titles
    // repeat.
    EKCalendarPtr calendarTitled(EKEventStore &s, int type, const QString &title)
    {
        for (const auto &c : s.calendarsForEntityType(type))
            if (c->title() == title)
                return c;
        return nullptr;
    }
    // Leaving out the calendars passes nullopt on to the predicate, which then covers every
    // calendar. An explicit list narrows the search.
    QList<EKEventPtr> eventsIn(EKEventStore &s, double from, double to, std::optional<QList<EKCalendarPtr>> cals = std::nullopt)
    {
        return s.eventsMatchingPredicate(s.predicateForEventsWithStartDateEndDateCalendars(km::Date(from), km::Date(to), cals));
    }
    // khal picks its own file names, so the test has to look the name up. An empty string means
    // there was not exactly one .ics file, and callers must check for it.
    QString onlyFile(const QString &folderName)
    {
        const QStringList files = QDir(folder(folderName)).entryList({QStringLiteral("*.ics")}, QDir::Files);
        return files.size() == 1 ? folder(folderName) + QLatin1Char('/') + files.first() : QString();
    }
};

TEST_F(ReadingTest, FoldersBecomeCalendarsByContent)
{
    makeFolder(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#FF8800"));
    // Without a display name the calendar is titled after its folder, which is how it is looked up
    // further down.
    makeFolder(QStringLiteral("tasks"), QString(), QStringLiteral("#11223380"));
    makeFolder(QStringLiteral("mixed"));
    makeFolder(QStringLiteral("empty"));
    // khal names discovered calendars by their displayname.
    khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("Work"), QStringLiteral("2027-01-04"), QStringLiteral("10:00"),
          QStringLiteral("11:00"), QStringLiteral("Standup")});
    khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("mixed"), QStringLiteral("2027-01-05"), QStringLiteral("Day")});
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("tasks"), QStringLiteral("Milk")});
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("mixed"), QStringLiteral("Bread")});

    auto store = newStore();
    QStringList events, reminders;
    for (const auto &c : store->calendarsForEntityType(EKEntityTypeEvent))
        events << c->title();
    for (const auto &c : store->calendarsForEntityType(EKEntityTypeReminder))
        reminders << c->title();
    // The order of the calendars is not part of what is checked. Sorting is case sensitive, so
    // Work comes before the lower-case names.
    events.sort();
    reminders.sort();
    EXPECT_EQ(events, (QStringList{QStringLiteral("Work"), QStringLiteral("empty"), QStringLiteral("mixed")}));
    // An empty folder is a calendar only.
    EXPECT_EQ(reminders, (QStringList{QStringLiteral("mixed"), QStringLiteral("tasks")}));

    const auto work = calendarTitled(*store, EKEntityTypeEvent, QStringLiteral("Work"));
    ASSERT_TRUE(work);
    EXPECT_EQ(work->color(), QColor(QStringLiteral("#FF8800")));
    // The folder's colour has its alpha in the last two digits: #11223380 gives 0x80. QColor reads
    // eight digits with alpha first and would have made it 0x11, so the text cannot simply be
    // handed to QColor.
    EXPECT_EQ(calendarTitled(*store, EKEntityTypeReminder, QStringLiteral("tasks"))->color().alpha(), 0x80);
    EXPECT_EQ(work->type(), EKCalendarTypeLocal);
    EXPECT_TRUE(work->allowsContentModifications());
    EXPECT_EQ(work->source()->title(), QStringLiteral("Test"));

    // One folder with both kinds: two calendars, two identifiers; a second store agrees on them.
    const auto mixedEvents = calendarTitled(*store, EKEntityTypeEvent, QStringLiteral("mixed"));
    const auto mixedTodos = calendarTitled(*store, EKEntityTypeReminder, QStringLiteral("mixed"));
    ASSERT_TRUE(mixedEvents && mixedTodos);
    // The two calendars share a folder and a title, so the identifier is what tells them apart.
    EXPECT_NE(mixedEvents->calendarIdentifier(), mixedTodos->calendarIdentifier());
    // The second store builds its own objects, so finding the calendars by the first store's
    // identifiers shows that these do not depend on one store's state.
    auto second = newStore();
    EXPECT_TRUE(second->calendarWithIdentifier(mixedTodos->calendarIdentifier()));
    EXPECT_EQ(second->calendarWithIdentifier(work->calendarIdentifier())->title(), QStringLiteral("Work"));
    EXPECT_EQ(store->calendarWithIdentifier(work->calendarIdentifier()), work) << "one object per calendar";
    // The mixed folder does hold an event on 5 January, inside this range. The result is still
    // empty because the filter names the folder's reminder calendar, not its event calendar.
    EXPECT_EQ(store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
                                                 km::Date(at("UTC", 2027, 1, 1)), km::Date(at("UTC", 2027, 2, 1)), QList{mixedTodos}))
                  .size(),
              0);
}

TEST_F(ReadingTest, SourceKindsAndMissingFolders)
{
    makeFolder(QStringLiteral("feed"));
    // Copied into a local so that the provider owns the path and does not depend on the fixture
    // when it is called.
    const QString r = root();
    setFolderConfigurationProvider([r] {
        // Must be set before the store is created below. The second folder does not exist: it
        // still counts as a source, but it adds no calendar and leaves a warning.
        return QVariantList{QVariantMap{{QStringLiteral("path"), r}, {QStringLiteral("kind"), 4}},
                            QVariantMap{{QStringLiteral("path"), r + QStringLiteral("/../nowhere")}, {QStringLiteral("kind"), 2}}};
    });
    auto store = newStore();
    ASSERT_EQ(store->sources().size(), 2);
    // Kind 4 in the configuration comes out as a subscribed source, and its calendar becomes a
    // read-only subscription.
    EXPECT_EQ(store->sources()[0]->sourceType(), EKSourceTypeSubscribed);
    const auto cals = store->calendarsForEntityType(EKEntityTypeEvent);
    ASSERT_EQ(cals.size(), 1);
    EXPECT_EQ(cals[0]->type(), EKCalendarTypeSubscription);
    EXPECT_FALSE(cals[0]->allowsContentModifications());
    EXPECT_FALSE(store->defaultCalendarForNewEvents()) << "a subscribed calendar is no default for new events";
    EXPECT_TRUE(warned(QStringLiteral("nowhere")));

    // Access is granted, on another thread.
    EXPECT_EQ(EKEventStore::authorizationStatusForEntityType(EKEntityTypeReminder), EKAuthorizationStatusAuthorized);
    QSemaphore done;
    bool granted = false;
    QThread *caller = QThread::currentThread(), *answered = nullptr;
    store->requestAccessToEntityTypeCompletion(EKEntityTypeEvent, [&](bool g, km::Error) {
        granted = g;
        answered = QThread::currentThread();
        // Released last, so both results are written before the waiting test reads them.
        done.release();
    });
    // The wait is bounded at ten seconds, so an answer that never comes fails the test instead of
    // hanging it.
    ASSERT_TRUE(done.tryAcquire(1, 10000));
    EXPECT_TRUE(granted);
    EXPECT_NE(answered, caller);
}

TEST_F(ReadingTest, EventFieldsAndOccurrencesAgreeWithKhal)
{
    makeFolder(QStringLiteral("work"));
    // The weekly series starts on Monday 22 March 2027, six days before Berlin moves its clocks
    // forward, so it has occurrences on both sides of the change.
    khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("work"), QStringLiteral("-l"), QStringLiteral("Room 1"),
          QStringLiteral("-r"), QStringLiteral("weekly"), QStringLiteral("2027-03-22"), QStringLiteral("10:00"),
          QStringLiteral("11:30"), QStringLiteral("Europe/Berlin"), QStringLiteral("Standup"), QStringLiteral("::"),
          QStringLiteral("agenda")});
    const QString file = onlyFile(QStringLiteral("work"));
    ASSERT_FALSE(file.isEmpty());

    auto store = newStore();
    // The range ends at the midnight that opens 12 April, before that Monday's occurrence at
    // 10:00. This leaves 22 March, 29 March and 5 April. khal is given 11 April as its last day to
    // cover the same span.
    const auto events = eventsIn(*store, at("Europe/Berlin", 2027, 3, 1), at("Europe/Berlin", 2027, 4, 12));
    // The empty day format removes khal's day headings. Any blank lines left over are dropped when
    // the output is split.
    const QByteArray listed = khal({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("{start} {title}"),
                                    QStringLiteral("--day-format"), QString(), QStringLiteral("2027-03-01"), QStringLiteral("2027-04-11")});
    QStringList ours;
    // Converted to Berlin time and written in the same form as khal's start field, so the two
    // lists can be compared as text, order included.
    for (const auto &e : events)
        ours << e->startDate().toQDateTime().toTimeZone(QTimeZone("Europe/Berlin")).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                    + QLatin1Char(' ') + e->title();
    QStringList theirs = QString::fromUtf8(listed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(ours, theirs);
    ASSERT_EQ(events.size(), 3); // across the change to summer time: 10:00 on the wall every week
    const auto &e = events[1];
    // 10:00 on 29 March is 08:00 UTC, while a week earlier it was 09:00 UTC. Adding seven times 24
    // hours to the first start would therefore land at 11:00 and fail here.
    EXPECT_EQ(e->startDate().seconds(), at("Europe/Berlin", 2027, 3, 29, 10));
    EXPECT_EQ(e->endDate().seconds(), at("Europe/Berlin", 2027, 3, 29, 11, 30));
    EXPECT_EQ(e->location(), QStringLiteral("Room 1"));
    EXPECT_EQ(e->notes(), QStringLiteral("agenda"));
    EXPECT_EQ(e->timeZone(), QTimeZone("Europe/Berlin"));
    EXPECT_FALSE(e->isDetached());
    // For an occurrence that was not moved, the slot in the series and the actual start are the
    // same instant.
    EXPECT_EQ(e->occurrenceDate()->seconds(), e->startDate().seconds());
    ASSERT_EQ(e->recurrenceRules().size(), 1);
    EXPECT_EQ(e->recurrenceRules()[0].frequency(), EKRecurrenceFrequencyWeekly);
    // The item identifier is the file name without .ics, while the event identifier joins the
    // calendar's identifier and the item's external identifier with a colon. The two are looked up
    // by different calls below.
    const QString stem = QFileInfo(file).completeBaseName();
    EXPECT_EQ(e->calendarItemIdentifier(), stem);
    EXPECT_EQ(e->eventIdentifier(), e->calendar()->calendarIdentifier() + QLatin1Char(':') + e->calendarItemExternalIdentifier());
    // The identifier was taken from the second occurrence and still finds the first: a plain
    // occurrence's identifier names the whole series, not its place in it.
    EXPECT_EQ(store->eventWithIdentifier(e->eventIdentifier())->startDate(), events[0]->startDate()) << "a series gives its first";
    EXPECT_EQ(store->calendarItemWithIdentifier(stem)->title(), QStringLiteral("Standup"));
    // An identifier is matched as a name, not followed as a path, so one with a parent step finds
    // nothing even though the stem exists.
    EXPECT_FALSE(store->calendarItemWithIdentifier(QStringLiteral("../") + stem));
}

TEST_F(ReadingTest, ValueKindsOfStartAndEnd)
{
    // All-day and floating values carry no zone and are read in the local one, so the zone is
    // fixed before the store reads anything. The expected New York times below rest on it.
    pinZone("America/New_York");
    makeFolder(QStringLiteral("c"));
    writeFile(folder(QStringLiteral("c")) + QStringLiteral("/a.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:allday"), QStringLiteral("SUMMARY:Trip"),
                        QStringLiteral("DTSTART;VALUE=DATE:20270310"), QStringLiteral("DTEND;VALUE=DATE:20270313"),
                        QStringLiteral("LAST-MODIFIED:20010101T000000Z"), QStringLiteral("END:VEVENT")}));
    writeFile(folder(QStringLiteral("c")) + QStringLiteral("/b.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:floating"), QStringLiteral("SUMMARY:Lunch"),
                        QStringLiteral("DTSTART:20270311T120000"), QStringLiteral("DURATION:PT45M"),
                        QStringLiteral("LAST-MODIFIED:20400101T000000Z"), QStringLiteral("TRANSP:TRANSPARENT"),
                        QStringLiteral("STATUS:TENTATIVE"), QStringLiteral("END:VEVENT")}));
    writeFile(folder(QStringLiteral("c")) + QStringLiteral("/c.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:utc"), QStringLiteral("SUMMARY:Call"),
                        QStringLiteral("DTSTART:20270311T150000Z"), QStringLiteral("DTEND:20270311T160000Z"),
                        QStringLiteral("X-MICROSOFT-CDO-BUSYSTATUS:OOF"), QStringLiteral("END:VEVENT")}));
    auto store = newStore();
    // The window is 11 March alone. The trip runs from the 10th to the 13th and is returned
    // because it overlaps, though it starts before the window. The call at 15:00 UTC is 10:00 in
    // New York.
    const auto events = eventsIn(*store, at("America/New_York", 2027, 3, 11), at("America/New_York", 2027, 3, 12));
    ASSERT_EQ(events.size(), 3);
    QHash<QString, EKEventPtr> byUid;
    for (const auto &e : events)
        byUid.insert(e->calendarItemExternalIdentifier(), e);
    const auto trip = byUid.value(QStringLiteral("allday"));
    EXPECT_TRUE(trip->isAllDay());
    EXPECT_EQ(trip->startDate().seconds(), at("America/New_York", 2027, 3, 10));
    EXPECT_EQ(trip->endDate().seconds(), at("America/New_York", 2027, 3, 13)) << "exclusive next midnight";
    EXPECT_FALSE(trip->timeZone().isValid());
    // Subtracting the constant moves Qt's seconds since 1970 onto the scale at() uses. The value
    // is in whole seconds, hence the tolerance of one second below.
    const double mtime = QFileInfo(folder(QStringLiteral("c")) + QStringLiteral("/a.ics")).lastModified().toSecsSinceEpoch() - 978307200.0;
    EXPECT_NEAR(trip->lastModifiedDate()->seconds(), mtime, 1.0) << "the file is newer than its LAST-MODIFIED";
    const auto lunch = byUid.value(QStringLiteral("floating"));
    EXPECT_EQ(lunch->startDate().seconds(), at("America/New_York", 2027, 3, 11, 12));
    // There is no DTEND here: the end is the start plus the duration, 12:00 plus 45 minutes.
    EXPECT_EQ(lunch->endDate().seconds(), at("America/New_York", 2027, 3, 11, 12, 45));
    EXPECT_FALSE(lunch->timeZone().isValid());
    // The reverse of the trip: this LAST-MODIFIED lies in 2040, after the file's own time, so it
    // wins. The later of the two is reported.
    EXPECT_EQ(lunch->lastModifiedDate()->seconds(), at("UTC", 2040, 1, 1));
    EXPECT_EQ(lunch->availability(), EKEventAvailabilityFree);
    EXPECT_EQ(lunch->status(), EKEventStatusTentative);
    const auto call = byUid.value(QStringLiteral("utc"));
    EXPECT_EQ(call->startDate().seconds(), at("UTC", 2027, 3, 11, 15));
    // A trailing Z gives the event UTC as its zone, unlike the floating and all-day events, whose
    // zone is invalid.
    EXPECT_EQ(call->timeZone(), QTimeZone::utc());
    // The file has no TRANSP line, so this availability comes from the X-MICROSOFT-CDO-BUSYSTATUS
    // property.
    EXPECT_EQ(call->availability(), EKEventAvailabilityUnavailable);
}

TEST_F(ReadingTest, RemindersFromTodomanAndPredicates)
{
    makeFolder(QStringLiteral("tasks"));
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("tasks"), QStringLiteral("--due"), QStringLiteral("2027-01-05 09:00"),
             QStringLiteral("--priority"), QStringLiteral("high"), QStringLiteral("Milk")});
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("tasks"), QStringLiteral("--due"), QStringLiteral("2027-02-01 09:00"),
             QStringLiteral("Bread")});
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("tasks"), QStringLiteral("Undated")});
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("tasks"), QStringLiteral("Done")});
    const QJsonArray listed = QJsonDocument::fromJson(todoman({QStringLiteral("--porcelain"), QStringLiteral("list")})).array();
    for (const auto &v : listed)
        if (v.toObject().value(QStringLiteral("summary")).toString() == QLatin1String("Done"))
            todoman({QStringLiteral("done"), QString::number(v.toObject().value(QStringLiteral("id")).toInt())});

    auto store = newStore();
    // Sorted, so each row of the table compares contents and not the order of the results.
    auto titles = [&](const EKPredicate &p) {
        QStringList t;
        for (const auto &r : store->remindersMatchingPredicate(p))
            t << r->title();
        t.sort();
        return t;
    };
    const km::Date jan(at("Europe/Berlin", 2027, 1, 1)), feb(at("Europe/Berlin", 2027, 2, 1));
    // Undated appears only in the first row: an item without a due date matches no range that has
    // a bound. Rows 1 and 3 are used again below by index, so keep their places when adding cases.
    struct Case {
        const char *what;
        EKPredicate predicate;
        QStringList expected;
    } cases[] = {
        {"all incomplete", store->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {}),
         {QStringLiteral("Bread"), QStringLiteral("Milk"), QStringLiteral("Undated")}},
        {"due in January", store->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars(jan, feb, {}), {QStringLiteral("Milk")}},
        {"due from February", store->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars(feb, {}, {}), {QStringLiteral("Bread")}},
        {"completed ever", store->predicateForCompletedRemindersWithCompletionDateStartingEndingCalendars({}, {}, {}), {QStringLiteral("Done")}},
        {"completed before 2020", store->predicateForCompletedRemindersWithCompletionDateStartingEndingCalendars({}, km::Date(at("UTC", 2020, 1, 1)), {}), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles(c.predicate), c.expected) << c.what;

    const auto milk = store->remindersMatchingPredicate(cases[1].predicate);
    ASSERT_EQ(milk.size(), 1);
    const auto due = milk[0]->dueDateComponents();
    ASSERT_TRUE(due);
    ASSERT_TRUE(due->timeZone.isValid()) << "todoman writes UTC";
    // Built in the components' own zone and compared as an instant, not field by field: 09:00 in
    // Berlin on 5 January is stored as 08:00 UTC.
    const QDateTime dueTime(QDate(*due->year, *due->month, *due->day), QTime(*due->hour, *due->minute), due->timeZone);
    EXPECT_EQ(dueTime.toSecsSinceEpoch() - 978307200.0, at("Europe/Berlin", 2027, 1, 5, 9));
    const QString pyPriority = QString::fromUtf8(python(QStringLiteral(
        "import sys,glob,icalendar\n"
        "for f in glob.glob(sys.argv[1]+'/*.ics'):\n"
        "  c=icalendar.Calendar.from_ical(open(f,'rb').read())\n"
        "  for t in c.walk('VTODO'):\n"
        "    if str(t['SUMMARY'])=='Milk': print(int(t.get('PRIORITY',0)))\n"), {folder(QStringLiteral("tasks"))})).trimmed();
    EXPECT_EQ(QString::number(milk[0]->priority()), pyPriority);
    EXPECT_FALSE(milk[0]->isCompleted());

    // The asynchronous fetch answers on another thread.
    QSemaphore done;
    // Starts at -1, so a callback that never ran cannot be mistaken for an empty result.
    int count = -1;
    // Row 3 is the "completed ever" predicate, which matches just the task marked done above. The
    // callback writes to locals of this test, which waits for it below.
    store->fetchRemindersMatchingPredicateCompletion(cases[3].predicate, [&](QList<EKReminderPtr> r) {
        count = int(r.size());
        if (!r.isEmpty()) {
            EXPECT_TRUE(r[0]->completionDate().has_value());
        }
        done.release();
    });
    ASSERT_TRUE(done.tryAcquire(1, 10000));
    EXPECT_EQ(count, 1);
}

TEST_F(ReadingTest, ReminderDateKindsAndAlarms)
{
    makeFolder(QStringLiteral("t"));
    writeFile(folder(QStringLiteral("t")) + QStringLiteral("/r.ics"),
              calendar({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:r1"), QStringLiteral("SUMMARY:Pay"),
                        QStringLiteral("DTSTART;VALUE=DATE:20270301"), QStringLiteral("DUE;TZID=Asia/Tokyo:20270302T083000"),
                        QStringLiteral("PRIORITY:5"), QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                        QStringLiteral("DESCRIPTION:Pay"), QStringLiteral("TRIGGER;RELATED=END:-PT15M"), QStringLiteral("END:VALARM"),
                        QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"), QStringLiteral("DESCRIPTION:Pay"),
                        QStringLiteral("TRIGGER;VALUE=DATE-TIME:20270301T070000Z"),
                        QStringLiteral("X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-APPLE-RADIUS=150;X-TITLE=Home:geo:52.5,13.25"),
                        QStringLiteral("X-APPLE-PROXIMITY:DEPART"), QStringLiteral("END:VALARM"), QStringLiteral("END:VTODO")}));
    auto store = newStore();
    // Looked up as r, from the file name, although the UID is r1. The call returns the common item
    // type, so a cast is needed to reach the reminder's own fields.
    const auto item = std::dynamic_pointer_cast<EKReminder>(store->calendarItemWithIdentifier(QStringLiteral("r")));
    ASSERT_TRUE(item);
    const auto start = *item->startDateComponents();
    // A date without a time leaves the hour unset, not zero, so it stays distinct from midnight.
    // It carries no zone either.
    EXPECT_TRUE(start.year && start.month && start.day && !start.hour && !start.timeZone.isValid());
    const auto due = *item->dueDateComponents();
    // The due time stays as written, 08:30 in Tokyo, with its zone alongside, and is not converted
    // to local time or UTC.
    EXPECT_EQ(*due.hour, 8);
    EXPECT_EQ(due.timeZone, QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(item->priority(), 5);
    ASSERT_EQ(item->alarms().size(), 2);
    // Minus 15 minutes is -900 seconds. RELATED=END makes a to-do's trigger count from its due
    // time, not from its start.
    EXPECT_EQ(item->alarms()[0].relativeOffset(), -900);
    EXPECT_EQ(item->alarms()[1].absoluteDate()->seconds(), at("UTC", 2027, 3, 1, 7));
    const auto loc = *item->alarms()[1].structuredLocation();
    EXPECT_EQ(loc.title(), QStringLiteral("Home"));
    EXPECT_EQ(loc.radius(), 150);
    // A geo value gives latitude first, so the longitude is the second number of 52.5,13.25.
    EXPECT_EQ(loc.geoLocation()->longitude, 13.25);
    // DEPART in the file corresponds to the proximity named Leave.
    EXPECT_EQ(item->alarms()[1].proximity(), EKAlarmProximityLeave);
}

TEST_F(ReadingTest, HostileEntriesAreIgnoredWithOneWarning)
{
    const QString c = makeFolder(QStringLiteral("c"));
    // The UID doubles as the title, so the titles found at the end show which files were read.
    auto event = [](const QString &uid) {
        return calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid, QStringLiteral("SUMMARY:") + uid,
                         QStringLiteral("DTSTART:20270101T100000Z"), QStringLiteral("END:VEVENT")});
    };
    // Only the first of these five counts. The others hold equally valid events and are passed
    // over for a leading dot, a trailing tilde, another extension, or lying in a subfolder of the
    // calendar.
    writeFile(c + QStringLiteral("/good.ics"), event(QStringLiteral("good")));
    writeFile(c + QStringLiteral("/.hidden.ics"), event(QStringLiteral("hidden")));
    writeFile(c + QStringLiteral("/temp.ics~"), event(QStringLiteral("backup")));
    writeFile(c + QStringLiteral("/note.txt"), event(QStringLiteral("text")));
    writeFile(c + QStringLiteral("/sub/inner.ics"), event(QStringLiteral("inner")));
    writeFile(m_dir.path() + QStringLiteral("/outside.ics"), event(QStringLiteral("outside")));
    // A link is judged by where it leads. This one leaves the root and is ignored, while
    // link-in.ics below points to a file under the root and is read.
    ASSERT_EQ(::symlink(QFile::encodeName(m_dir.path() + QStringLiteral("/outside.ics")).constData(),
                        QFile::encodeName(c + QStringLiteral("/link-out.ics")).constData()), 0);
    // The hidden folder does not become a calendar itself, as the count of 1 below shows, yet a
    // file in it can still be reached through a link.
    writeFile(root() + QStringLiteral("/.store/target.ics"), event(QStringLiteral("linked")));
    ASSERT_EQ(::symlink(QFile::encodeName(root() + QStringLiteral("/.store/target.ics")).constData(),
                        QFile::encodeName(c + QStringLiteral("/link-in.ics")).constData()), 0);
    // The same rule for a whole folder: a link in the root that leads outside it gives no
    // calendar.
    ASSERT_EQ(::symlink(QFile::encodeName(m_dir.path()).constData(), QFile::encodeName(root() + QStringLiteral("/escape")).constData()), 0);
    QByteArray big = event(QStringLiteral("big"));
    // The event at the front is well formed. What sets this file apart is its size, over 17 MiB,
    // and it is refused with a warning.
    big.append(QByteArray(17 * 1024 * 1024, ' '));
    writeFile(c + QStringLiteral("/big.ics"), big);
    writeFile(c + QStringLiteral("/broken.ics"), QByteArray("BEGIN:VCALENDAR\r\nthis is not\x01 a calendar"));
    // The length is given because the constructor would otherwise stop at the zero byte: 15
    // characters, the zero, then 13 more make 29.
    writeFile(c + QStringLiteral("/nul.ics"), QByteArray("BEGIN:VCALENDAR\0END:VCALENDAR", 29));
    // An unreadable colour costs only the colour: the calendar stays, its colour is invalid, and
    // one warning is left.
    writeFile(c + QStringLiteral("/color"), "#GGGGGG");

    auto store = newStore();
    QStringList titles;
    for (const auto &e : eventsIn(*store, at("UTC", 2026, 1, 1), at("UTC", 2028, 1, 1)))
        titles << e->title();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("good"), QStringLiteral("linked")}));
    EXPECT_EQ(store->calendarsForEntityType(EKEntityTypeEvent).size(), 1) << "no calendar through a link leaving the root";
    EXPECT_FALSE(store->calendarsForEntityType(EKEntityTypeEvent)[0]->color().isValid());
    // The slash before color ties the match to the file's path, so the word elsewhere in a warning
    // does not count.
    for (const char *name : {"big.ics", "broken.ics", "nul.ics", "/color"})
        EXPECT_EQ(warnings().filter(QString::fromLatin1(name)).size(), 1) << name;

    // Reading again warns no more while the files stay as they are.
    const int before = int(warnings().size());
    // Nothing on disk has changed, so the second pass must not repeat the warnings about the
    // refused files.
    store->refreshSourcesIfNecessary();
    EXPECT_EQ(warnings().size(), before);
}

// A date no calendar has is a read issue: the item is left out, never placed at 1970.
TEST_F(ReadingTest, ImpossibleDatesAreRefusedWithAWarning)
{
    const QString c = makeFolder(QStringLiteral("c"));
    // The start argument brings its own separator, so one helper can write a plain value, a
    // VALUE=DATE or a TZID form.
    auto event = [](const QString &uid, const QString &start) {
        return calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid, QStringLiteral("SUMMARY:") + uid,
                         QStringLiteral("DTSTART") + start, QStringLiteral("END:VEVENT")});
    };
    writeFile(c + QStringLiteral("/good.ics"), event(QStringLiteral("good"), QStringLiteral(":20270101T100000Z")));
    writeFile(c + QStringLiteral("/feb30.ics"), event(QStringLiteral("feb30"), QStringLiteral(":20270230T100000")));
    // 2027 is not a leap year, so 29 February does not exist in it. The other two cases are a 30
    // February and an hour of 25.
    writeFile(c + QStringLiteral("/feb29.ics"), event(QStringLiteral("feb29"), QStringLiteral(";VALUE=DATE:20270229")));
    writeFile(c + QStringLiteral("/hour.ics"), event(QStringLiteral("hour"), QStringLiteral(";TZID=Europe/Berlin:20270105T250000")));

    auto store = newStore();
    QStringList titles;
    // The range opens in 1969 on purpose: an item that fell back to 1970 would turn up here and
    // fail the comparison.
    for (const auto &e : eventsIn(*store, at("UTC", 1969, 1, 1), at("UTC", 2029, 1, 1)))
        titles << e->title();
    EXPECT_EQ(titles, QStringList{QStringLiteral("good")});
    // One message is checked in full, with file, property and value as written. For the other two
    // files a single warning naming them is enough.
    EXPECT_EQ(warnings().filter(QStringLiteral("feb30.ics: DTSTART 20270230T100000 is not a valid date")).size(), 1) << warnings().join(u'\n').toStdString();
    for (const char *name : {"feb29.ics", "hour.ics"})
        EXPECT_EQ(warnings().filter(QString::fromLatin1(name)).size(), 1) << name;
}

TEST_F(ReadingTest, HalfWrittenFileKeepsItsLastGoodReading)
{
    const QString c = makeFolder(QStringLiteral("c"));
    const QString path = c + QStringLiteral("/x.ics");
    writeFile(path, calendar({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:x"), QStringLiteral("SUMMARY:Before"),
                              QStringLiteral("END:VTODO")}));
    auto store = newStore();
    // The predicate is kept and run again after every change below. Each run gives the store's
    // current state.
    const auto all = store->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {});
    ASSERT_EQ(store->remindersMatchingPredicate(all).size(), 1);

    // Cut off in the middle of a component name, like a file caught while it is being written.
    writeFile(path, "BEGIN:VCALENDAR\r\nBEGIN:VTO");
    store->refreshSourcesIfNecessary();
    // The failed reading leaves a warning but does not replace the earlier one, so the reminder
    // neither disappears nor loses its title.
    const auto kept = store->remindersMatchingPredicate(all);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0]->title(), QStringLiteral("Before"));
    EXPECT_TRUE(warned(path));

    writeFile(path, calendar({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:x"), QStringLiteral("SUMMARY:After"),
                              QStringLiteral("END:VTODO")}));
    store->refreshSourcesIfNecessary();
    // The object was fetched before the file changed. Its refresh takes over the new reading and
    // returns true while the item still exists.
    EXPECT_TRUE(kept[0]->refresh());
    EXPECT_EQ(kept[0]->title(), QStringLiteral("After"));

    QFile::remove(path);
    store->refreshSourcesIfNecessary();
    EXPECT_TRUE(store->remindersMatchingPredicate(all).isEmpty());
    // With the file gone, refresh returns false and leaves the object's last values in place, so
    // code still holding it can read them.
    EXPECT_FALSE(kept[0]->refresh());
    EXPECT_EQ(kept[0]->title(), QStringLiteral("After"));
}

TEST_F(ReadingTest, LookupsByIdentifierAndUid)
{
    makeFolder(QStringLiteral("a"));
    makeFolder(QStringLiteral("b"));
    // Four Mondays from 4 January at 09:00, with a second component that moves the one on the 11th
    // to the 12th at 14:00. Both share one UID, and RECURRENCE-ID names the slot being replaced.
    const QStringList series{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:shared"), QStringLiteral("SUMMARY:Weekly"),
                             QStringLiteral("DTSTART;TZID=Europe/Berlin:20270104T090000"), QStringLiteral("DURATION:PT1H"),
                             QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4"), QStringLiteral("END:VEVENT"),
                             QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:shared"), QStringLiteral("SUMMARY:Moved"),
                             QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20270111T090000"),
                             QStringLiteral("DTSTART;TZID=Europe/Berlin:20270112T140000"), QStringLiteral("DURATION:PT1H"),
                             QStringLiteral("END:VEVENT")};
    writeFile(folder(QStringLiteral("a")) + QStringLiteral("/s.ics"), calendar(series));
    // The same UID in another calendar, under another file name, for the lookup by UID at the end.
    writeFile(folder(QStringLiteral("b")) + QStringLiteral("/copy.ics"), calendar(series));
    auto store = newStore();
    const auto a = calendarTitled(*store, EKEntityTypeEvent, QStringLiteral("a"));
    // Limited to calendar a, since the copy in b would add its own four. The moved event takes the
    // place of its slot, so the total stays four and it sorts second, between the 4th and the
    // 18th.
    const auto events = eventsIn(*store, at("UTC", 2027, 1, 1), at("UTC", 2027, 2, 1), QList{a});
    ASSERT_EQ(events.size(), 4);
    const auto moved = events[1];
    EXPECT_TRUE(moved->isDetached());
    EXPECT_EQ(moved->title(), QStringLiteral("Moved"));
    // The occurrence date keeps the original slot, while the start gives the new time.
    EXPECT_EQ(moved->occurrenceDate()->seconds(), at("Europe/Berlin", 2027, 1, 11, 9));
    EXPECT_EQ(moved->startDate().seconds(), at("Europe/Berlin", 2027, 1, 12, 14));
    // The suffix is built from the original slot, not the new start, so moving the event again
    // would not change it. 11 January 09:00 in Berlin is 08:00 UTC and gives /RID=821347200.
    const QString rid = QStringLiteral("/RID=%1").arg(qint64(at("Europe/Berlin", 2027, 1, 11, 9)));
    EXPECT_TRUE(moved->eventIdentifier().endsWith(rid));
    // With the suffix the lookup lands on the moved occurrence. Without it, the identifier of a
    // series gives its first.
    const auto found = store->eventWithIdentifier(moved->eventIdentifier());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title(), QStringLiteral("Moved"));
    // Both misses give null: an unknown UID in a calendar that exists, and a string without the
    // colon that separates the two parts.
    EXPECT_FALSE(store->eventWithIdentifier(a->calendarIdentifier() + QStringLiteral(":missing")));
    EXPECT_FALSE(store->eventWithIdentifier(QStringLiteral("garbage")));
    // A UID is not unique across calendars, so this lookup returns a list with one item per
    // calendar. The series and its moved occurrence count once, not twice.
    const auto both = store->calendarItemsWithExternalIdentifier(QStringLiteral("shared"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_NE(both[0]->calendar()->calendarIdentifier(), both[1]->calendar()->calendarIdentifier());
}

} // namespace
