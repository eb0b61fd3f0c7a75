// Saves, removals and commits, read back by our layer, khal, todoman and python3-icalendar.
#include "SysCalFixture.h"

#include "platform/base/NotificationCenter.h"
#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/ItemWriter.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/syscalendar/SysCalError.h"
#include "platform/syscalendar/VdirTree.h"
#include "support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace km::syscal;
using namespace km::syscal::test;

namespace {

// The helpers bring khal's listing and our own store's events to the same line format, so one
// expected list can be held against both readers. The raw text helpers serve the checks on what is
// in the files themselves.
class WritingTest : public SysCalFixture {
protected:
    // Lists by name order and only by the .ics ending, so side files such as color and displayname
    // do not count as items. Hidden names are left out too, since QDir::Hidden is not asked for. A
    // folder that does not exist gives an empty list, so an empty result alone does not show that
    // the folder is there.
    QStringList files(const QString &folderName) const
    {
        return QDir(folder(folderName)).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    }
    // Joins the raw bytes of the files in name order, still folded and with their own line ends.
    // Callers pass the result through unfolded before looking for text that could run over a fold.
    QByteArray allText(const QString &folderName) const
    {
        QByteArray t;
        for (const QString &f : files(folderName)) {
            QFile file(folder(folderName) + QLatin1Char('/') + f);
            file.open(QIODevice::ReadOnly);
            t += file.readAll();
        }
        return t;
    }
    // The folds must go first: they are recognised by CRLF plus a space, and turning CRLF into LF
    // beforehand would hide them. "SUMMARY:Lo\r\n ng\r\n" becomes "SUMMARY:Long\n". The argument
    // is taken by value, so the caller's bytes stay as they are. A file with plain LF ends passes
    // through with its folds still in place.
    static QByteArray unfolded(QByteArray t) { return t.replace("\r\n ", "").replace("\r\n", "\n"); }
    // "date|time|title" lines, as khal prints them.
    QStringList khalLines(const char *from, const char *to)
    {
        // The empty day format keeps khal's date headings out of the output, and empty lines are
        // dropped, so what is left is one line per listed event. An all-day event has no start
        // time and reads like "2027-01-12||M".
        return QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("{start-date}|{start-time}|{title}"),
                                       QStringLiteral("--day-format"), QString(), QLatin1String(from), QLatin1String(to)}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The bounds are seconds on the scale of km::Date, as the at helper returns them. The empty
    // calendar list in the predicate sets no limit to certain calendars. The order of the lines is
    // the order in which the store returns the events, which has to be khal's order for the
    // comparison to hold.
    QStringList ourLines(EKEventStore &s, double from, double to)
    {
        QStringList out;
        const QTimeZone berlin("Europe/Berlin");
        for (const auto &e : s.eventsMatchingPredicate(s.predicateForEventsWithStartDateEndDateCalendars(km::Date(from), km::Date(to), {}))) {
            const QDateTime start = e->startDate().toQDateTime().toTimeZone(berlin);
            // An all-day start is an instant too, and its date depends on the zone it is read in.
            // Midnight of 12 January in Berlin is 23:00 UTC on the 11th, so reading it in UTC
            // would name the day before.
            const QString date = e->isAllDay()
                ? QDateTime::fromSecsSinceEpoch(qint64(e->startDate().unixTime()), berlin).date().toString(Qt::ISODate)
                : start.date().toString(Qt::ISODate);
            // The time field is left empty for an all-day event but both bars stay, to match
            // khal's format.
            out << date + QLatin1Char('|') + (e->isAllDay() ? QString() : start.time().toString(QStringLiteral("HH:mm"))) + QLatin1Char('|')
                    + e->title();
        }
        return out;
    }
    // The file name is the assert message, so a failure tells which file has neither an event nor
    // a task. decoded raises when the property is absent, so this suits only folders whose items
    // have both DTSTART and DTSTAMP. An empty folder passes without a check, which is why the
    // number of files is tested separately.
    void pythonParsesAll(const QString &folderName)
    {
        python(QStringLiteral("import sys,glob,icalendar\n"
                              "for f in glob.glob(sys.argv[1]+'/*.ics'):\n"
                              "  c=icalendar.Calendar.from_ical(open(f,'rb').read())\n"
                              "  assert c.walk('VEVENT') or c.walk('VTODO'), f\n"
                              "  for e in c.walk('VEVENT')+c.walk('VTODO'): e.decoded('DTSTART'); e.decoded('DTSTAMP')\n"),
               {folder(folderName)});
    }
    // Gives the first calendar with that title, or null when there is none; callers use the result
    // without a check, so the folder and its title must exist by then. Each store is asked for its
    // own calendar object, even when two stores read the same folder.
    EKCalendarPtr eventCalendar(EKEventStore &s, const QString &title)
    {
        for (const auto &c : s.calendarsForEntityType(EKEntityTypeEvent))
            if (c->title() == title)
                return c;
        return nullptr;
    }
};

// One weekly series of four Mondays from 4 January 2027, whose second occurrence has been moved by
// an override. The instances differ in how a time is written, because RECURRENCE-ID, EXDATE and
// UNTIL must each follow the form of DTSTART.
struct Series {
    const char *name;
    QStringList master;   // DTSTART/DTEND lines
    QStringList moved;    // the override of the second occurrence
    // Each value begins with the ';' or ':' that follows a property name, so the test only puts
    // RECURRENCE-ID or EXDATE in front of it. It names the slot given by the rule and not the
    // moved time: entry 1 of the zoned series is 09:00 although the override starts at 11:00.
    const char *rid[4];   // how RECURRENCE-ID / EXDATE values of each occurrence read
    // For timed series this is one second before the third start, in UTC: 18 January 09:00 in
    // Berlin is 08:00Z, hence 075959Z. For the all-day series it is the date before, 17 January.
    const char *until;    // UNTIL ending before the third occurrence
    // Each list holds a single line that ends with the bar, and the test adds the title letter
    // after it.
    QStringList lines[4]; // "date|time|title" of the four occurrences as made
};

// Berlin is one hour ahead of UTC in January, so the UTC series at 15:00Z is expected at 16:00 and
// its override at 17:00Z at 18:00. That series also uses DURATION in place of DTEND. The all-day
// override moves to the 12th while its RECURRENCE-ID stays at the 11th.
const Series kSeries[] = {
    {"zoned",
     {QStringLiteral("DTSTART;TZID=Europe/Berlin:20270104T090000"), QStringLiteral("DTEND;TZID=Europe/Berlin:20270104T100000")},
     {QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20270111T090000"), QStringLiteral("DTSTART;TZID=Europe/Berlin:20270111T110000"),
      QStringLiteral("DTEND;TZID=Europe/Berlin:20270111T120000")},
     {";TZID=Europe/Berlin:20270104T090000", ";TZID=Europe/Berlin:20270111T090000", ";TZID=Europe/Berlin:20270118T090000",
      ";TZID=Europe/Berlin:20270125T090000"},
     "UNTIL=20270118T075959Z",
     {{QStringLiteral("2027-01-04|09:00|")}, {QStringLiteral("2027-01-11|11:00|")}, {QStringLiteral("2027-01-18|09:00|")}, {QStringLiteral("2027-01-25|09:00|")}}},
    {"utc",
     {QStringLiteral("DTSTART:20270104T150000Z"), QStringLiteral("DURATION:PT30M")},
     {QStringLiteral("RECURRENCE-ID:20270111T150000Z"), QStringLiteral("DTSTART:20270111T170000Z"), QStringLiteral("DURATION:PT30M")},
     {":20270104T150000Z", ":20270111T150000Z", ":20270118T150000Z", ":20270125T150000Z"},
     "UNTIL=20270118T145959Z",
     {{QStringLiteral("2027-01-04|16:00|")}, {QStringLiteral("2027-01-11|18:00|")}, {QStringLiteral("2027-01-18|16:00|")}, {QStringLiteral("2027-01-25|16:00|")}}},
    {"all-day",
     {QStringLiteral("DTSTART;VALUE=DATE:20270104"), QStringLiteral("DTEND;VALUE=DATE:20270105")},
     {QStringLiteral("RECURRENCE-ID;VALUE=DATE:20270111"), QStringLiteral("DTSTART;VALUE=DATE:20270112"), QStringLiteral("DTEND;VALUE=DATE:20270113")},
     {";VALUE=DATE:20270104", ";VALUE=DATE:20270111", ";VALUE=DATE:20270118", ";VALUE=DATE:20270125"},
     "UNTIL=20270117",
     {{QStringLiteral("2027-01-04||")}, {QStringLiteral("2027-01-12||")}, {QStringLiteral("2027-01-18||")}, {QStringLiteral("2027-01-25||")}}},
};

// Both components of a test series carry a stamp because pythonParsesAll decodes DTSTAMP of each
// event and would raise on one without it.
const QString kStamp = QStringLiteral("DTSTAMP:20260101T000000Z");

enum class Op { SaveThis, SaveFuture, RemoveThis, RemoveFuture };

struct SpanCase {
    Op op;
    int index;                // 0 first, 1 detached, 2 middle
    // The position is that of the occurrence as first made, so "S-SS" means the second one is gone
    // and the other three keep their date and time.
    const char *titles;       // the occurrences afterwards, "-" for gone: one letter each, S series, M moved, N new
    // Looked for in series.ics only. When a series is split, that is the file with the earlier
    // part, the one whose rule must now end sooner.
    const char *expectText;   // in the original file afterwards: "RID", "EXDATE", "UNTIL" or ""
    int filesAfter;
};

// Saving from the first occurrence on changes the whole series in place, so there is no split, and
// the override keeps its own title: "NMNN". Saving from the third on splits it into a shortened
// original and a new file, hence two files. Removing from the third on only shortens the rule, and
// removing from the first on deletes the file. The detached occurrence is used with the
// single-event span only.
const SpanCase kSpanCases[] = {
    {Op::SaveThis, 0, "NMSS", "RID", 1},
    {Op::SaveThis, 1, "SNSS", "RID", 1},
    {Op::SaveThis, 2, "SMNS", "RID", 1},
    {Op::SaveFuture, 0, "NMNN", "", 1},
    {Op::SaveFuture, 2, "SMNN", "UNTIL", 2},
    {Op::RemoveThis, 0, "-MSS", "EXDATE", 1},
    {Op::RemoveThis, 1, "S-SS", "EXDATE", 1},
    {Op::RemoveThis, 2, "SM-S", "EXDATE", 1},
    {Op::RemoveFuture, 0, "----", "", 0},
    {Op::RemoveFuture, 2, "SM--", "UNTIL", 1},
};

// Runs the ten span cases on each of the three series, thirty rounds in all. Each round writes a
// fresh series, changes one occurrence through a store, and then compares the listings before it
// looks at the text of the original file.
TEST_F(WritingTest, SpansOnSeriesReadBackEverywhere)
{
    for (const Series &series : kSeries) {
        for (const SpanCase &c : kSpanCases) {
            const QString what = QStringLiteral("%1 op %2 on %3").arg(QLatin1String(series.name)).arg(int(c.op)).arg(c.index);
            SCOPED_TRACE(what.toStdString());
            // A split leaves a second file behind, which would upset the listing and the file
            // count of the next case, so each case starts from nothing. The root itself goes too,
            // and makeFolder has to come right after.
            QDir(root()).removeRecursively();
            makeFolder(QStringLiteral("cal"));
            // The master and the override share one UID and one file, and the RECURRENCE-ID in the
            // second component ties it to its slot. CATEGORIES and X-OTHER-APP are in the master
            // only, so finding them later shows that the master was edited and not built anew.
            QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:series"), QStringLiteral("SUMMARY:S"), kStamp,
                              QStringLiteral("CATEGORIES:Keep"), QStringLiteral("X-OTHER-APP:kept")};
            lines += series.master;
            lines << QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4") << QStringLiteral("END:VEVENT") << QStringLiteral("BEGIN:VEVENT")
                  << QStringLiteral("UID:series") << QStringLiteral("SUMMARY:M") << kStamp;
            lines += series.moved;
            lines << QStringLiteral("END:VEVENT");
            writeFile(folder(QStringLiteral("cal")) + QStringLiteral("/series.ics"), calendar(lines));

            auto store = newStore();
            const double from = at("Europe/Berlin", 2027, 1, 1), to = at("Europe/Berlin", 2027, 2, 1);
            const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(km::Date(from), km::Date(to), {}));
            ASSERT_EQ(events.size(), 4);
            // The override still falls between the first and the third occurrence after its move,
            // to 11:00 or 18:00 on the 11th or to the 12th. In start order, index 1 is therefore
            // the detached occurrence in each of the three series.
            const EKEventPtr e = events[c.index];
            km::Error error;
            bool ok = false;
            switch (c.op) {
            case Op::SaveThis:
            case Op::SaveFuture:
                e->setTitle(QStringLiteral("N"));
                ok = store->saveEventSpanCommit(e, c.op == Op::SaveThis ? EKSpanThisEvent : EKSpanFutureEvents, true, &error);
                break;
            case Op::RemoveThis:
            case Op::RemoveFuture:
                ok = store->removeEventSpanCommit(e, c.op == Op::RemoveThis ? EKSpanThisEvent : EKSpanFutureEvents, true, &error);
                break;
            }
            ASSERT_TRUE(ok) << error.toString().toStdString();

            QStringList expected;
            // For the zoned series "SM-S" gives "2027-01-04|09:00|S", "2027-01-11|11:00|M" and
            // "2027-01-25|09:00|S". Only the title letter depends on the case; a saved occurrence
            // keeps its time, so N at position 1 is still at 11:00.
            for (int i = 0; i < 4; ++i)
                if (c.titles[i] != '-')
                    expected << series.lines[i].first() + QLatin1Char(c.titles[i]);
            // The new store can know only what is on disk, while the writing store must have
            // brought its own view up to date after the commit. A change that reaches just one of
            // them fails here.
            EXPECT_EQ(ourLines(*newStore(), from, to), expected) << "read back by a new store";
            EXPECT_EQ(ourLines(*store, from, to), expected) << "seen by the writing store";
            EXPECT_EQ(khalLines("2027-01-01", "2027-01-31"), expected) << "listed by khal";
            EXPECT_EQ(files(QStringLiteral("cal")).size(), c.filesAfter);
            // The file itself is gone after the whole series was removed, and the checks below
            // open series.ics.
            if (c.filesAfter == 0)
                continue;
            pythonParsesAll(QStringLiteral("cal"));
            QFile original(folder(QStringLiteral("cal")) + QStringLiteral("/series.ics"));
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            // Unfolding matters for the searches below: a long line could be split in the middle
            // of a searched value, and the VTIMEZONE check spans two lines joined by a plain LF.
            const QByteArray text = unfolded(original.readAll());
            EXPECT_TRUE(text.contains("CATEGORIES:Keep") && text.contains("X-OTHER-APP:kept")) << "what we do not map stays";
            EXPECT_TRUE(text.contains("LAST-MODIFIED:")) << text.toStdString();
            const QByteArray value = series.rid[c.index];
            if (qstrcmp(c.expectText, "RID") == 0) {
                EXPECT_TRUE(text.contains("RECURRENCE-ID" + value)) << text.toStdString();
            }
            if (qstrcmp(c.expectText, "EXDATE") == 0) {
                EXPECT_TRUE(text.contains("EXDATE" + value)) << text.toStdString();
                // Removing a detached occurrence takes two changes: its slot goes into EXDATE and
                // its override component is dropped. With the override left in, the occurrence
                // could still show up. For the other indexes the M component must stay, so the
                // check is limited to index 1.
                EXPECT_FALSE(c.index == 1 && text.contains("SUMMARY:M")) << "the removed override is gone";
            }
            // iCalendar does not allow COUNT and UNTIL in one rule, so COUNT=4 has to be replaced
            // and not merely joined by the new limit. The earlier part holds just two occurrences
            // by now.
            if (qstrcmp(c.expectText, "UNTIL") == 0) {
                EXPECT_TRUE(text.contains(series.until)) << text.toStdString();
                EXPECT_FALSE(text.contains("COUNT=")) << text.toStdString();
            }
            // iCalendar asks for a VTIMEZONE for each TZID a file uses; the UTC and all-day series
            // have no TZID and are passed over.
            if (series.master.first().contains(QLatin1String("TZID"))) {
                EXPECT_TRUE(text.contains("BEGIN:VTIMEZONE\nTZID:Europe/Berlin")) << text.toStdString();
            }
        }
    }
}

// Follows one event through its life: built from nothing, saved with both kinds of alarm, read by
// khal and by a second store, then moved to another calendar from that second store.
TEST_F(WritingTest, NewEventsAlarmsAndMoves)
{
    makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    auto store = newStore();
    auto e = EKEvent::eventWithEventStore(store.get());
    e->setCalendar(eventCalendar(*store, QStringLiteral("Home")));
    e->setTitle(QStringLiteral("Holiday"));
    e->setAllDay(true);
    e->setStartDate(km::Date(at("Europe/Berlin", 2027, 5, 3)));
    // DTEND names the first day that no longer belongs to an all-day event. The three days from 3
    // to 5 May must therefore be written with 20270506; writing the 5th would lose the last day.
    e->setEndDate(km::Date(at("Europe/Berlin", 2027, 5, 5, 23, 59, 59)));
    e->addAlarm(EKAlarm::alarmWithRelativeOffset(-3600));
    EKAlarm there = EKAlarm::alarmWithAbsoluteDate(km::Date(at("UTC", 2027, 5, 2, 18)));
    EKStructuredLocation place = EKStructuredLocation::locationWithTitle(QStringLiteral("Station"));
    place.setRadius(200);
    place.setGeoLocation(EKGeoLocation{48.5, 9.25});
    // The place and the proximity are set on the alarm before it is added to the event. Entering
    // the area is written as ARRIVE, which the text check below looks for.
    there.setStructuredLocation(place);
    there.setProximity(EKAlarmProximityEnter);
    e->addAlarm(there);
    // Three yearly occurrences fall in 2027, 2028 and 2029, so the later query that runs to the
    // start of 2030 must find exactly three.
    e->setRecurrenceRules({EKRecurrenceRule(EKRecurrenceFrequencyYearly, 1, EKRecurrenceEnd::recurrenceEndWithOccurrenceCount(3))});
    km::Error error;
    ASSERT_TRUE(store->saveEventSpanCommit(e, EKSpanThisEvent, true, &error)) << error.toString().toStdString();
    const QStringList written = files(QStringLiteral("home"));
    ASSERT_EQ(written.size(), 1);
    // Cutting four characters removes ".ics"; QUuid::fromString gives a null UUID for anything
    // that is not one.
    EXPECT_TRUE(QUuid::fromString(QStringView(written[0]).chopped(4)).isNull() == false) << "a UUID file name";
    // khal lists an event once for each day it covers, while the start date stays that of the
    // event. Three days therefore give three equal lines.
    EXPECT_EQ(khalLines("2027-05-01", "2027-05-10"), QStringList(3, QStringLiteral("2027-05-03||Holiday"))) << "listed on each of its days";
    const QByteArray text = unfolded(allText(QStringLiteral("home")));
    EXPECT_TRUE(text.contains("DTEND;VALUE=DATE:20270506")) << "the last day's 23:59:59 ends at the next midnight";
    EXPECT_TRUE(text.contains("TRIGGER;RELATED=START:-PT1H")) << text.toStdString();
    EXPECT_TRUE(text.contains("TRIGGER;VALUE=DATE-TIME:20270502T180000Z")) << text.toStdString();
    EXPECT_TRUE(text.contains("X-APPLE-PROXIMITY:ARRIVE"));

    auto again = newStore();
    const auto read = again->eventsMatchingPredicate(again->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 1, 1)), km::Date(at("UTC", 2030, 1, 1)), {}));
    ASSERT_EQ(read.size(), 3);
    // The end comes back as midnight of 6 May and not as the 23:59:59 of the 5th that was set, so
    // an all-day end does not survive a save to the second.
    EXPECT_EQ(read[0]->endDate().seconds(), at("Europe/Berlin", 2027, 5, 6));
    // The alarms are compared as a list, so their order in the file counts as well as their
    // content.
    EXPECT_EQ(read[0]->alarms(), e->alarms());

    // To another calendar: a new file there (a new identifier), none left here.
    const QString oldIdentifier = read[0]->eventIdentifier();
    read[0]->setCalendar(eventCalendar(*again, QStringLiteral("Work")));
    // The object is the first occurrence, so the future span takes in the entire series and
    // nothing of it has a reason to stay in the home folder.
    ASSERT_TRUE(again->saveEventSpanCommit(read[0], EKSpanFutureEvents, true, &error)) << error.toString().toStdString();
    EXPECT_TRUE(files(QStringLiteral("home")).isEmpty());
    EXPECT_EQ(files(QStringLiteral("work")).size(), 1);
    EXPECT_NE(read[0]->eventIdentifier(), oldIdentifier);
    EXPECT_TRUE(again->eventWithIdentifier(read[0]->eventIdentifier()));
}

// A copy of an event held from before its move, saved while the move waits for its commit, is
// refused: its file is gone from the folder it names, and the move is kept.
TEST_F(WritingTest, AHeldCopyOfAMovedEventIsRefused)
{
    makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeFile(folder(QStringLiteral("home")) + QStringLiteral("/e.ics"),
              calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:e"), QStringLiteral("SUMMARY:Planning"),
                        QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("END:VEVENT")}));
    auto store = newStore();
    // An event's identifier is its calendar's identifier, a colon and the UID, so an event can be
    // fetched without a date range.
    const auto e = store->eventWithIdentifier(eventCalendar(*store, QStringLiteral("Home"))->calendarIdentifier() + QStringLiteral(":e"));
    ASSERT_TRUE(e);
    // A real copy and not a second pointer: it keeps the Home calendar when the original is given
    // the Work calendar in the next step.
    const auto held = std::make_shared<EKEvent>(*e);
    e->setCalendar(eventCalendar(*store, QStringLiteral("Work")));
    km::Error error;
    // With false for commit the move is only queued, so the second save meets a store that already
    // holds an unwritten change to the same item.
    ASSERT_TRUE(store->saveEventSpanCommit(e, EKSpanThisEvent, false, &error)) << error.toString().toStdString();
    held->setTitle(QStringLiteral("Later"));
    EXPECT_FALSE(store->saveEventSpanCommit(held, EKSpanThisEvent, false, &error));
    EXPECT_TRUE(error.is(kErrorDomain, NotFound)) << error.toString().toStdString();
    // The refused save must not take the queued move with it. The checks below find the event in
    // the work folder with its old title, so nothing of "Later" was written.
    ASSERT_TRUE(store->commit(&error)) << error.toString().toStdString();
    EXPECT_TRUE(files(QStringLiteral("home")).isEmpty());
    ASSERT_EQ(files(QStringLiteral("work")).size(), 1);
    const QByteArray text = unfolded(allText(QStringLiteral("work")));
    EXPECT_TRUE(text.contains("UID:e\n") && text.contains("SUMMARY:Planning\n")) << text.toStdString();
    EXPECT_TRUE(store->eventWithIdentifier(e->eventIdentifier()));
}

// A move whose new file cannot be written (its folder went away meanwhile) keeps the old file.
TEST_F(WritingTest, AMoveThatCannotWriteItsNewFileKeepsTheOldOne)
{
    makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    const QString path = folder(QStringLiteral("home")) + QStringLiteral("/e.ics");
    writeFile(path, calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:e"), QStringLiteral("SUMMARY:Planning"),
                              QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("END:VEVENT")}));
    auto store = newStore();
    const auto e = store->eventWithIdentifier(eventCalendar(*store, QStringLiteral("Home"))->calendarIdentifier() + QStringLiteral(":e"));
    ASSERT_TRUE(e);
    e->setCalendar(eventCalendar(*store, QStringLiteral("Work")));
    // The new title makes a leak visible: if the move had touched the old file, its summary would
    // no longer be the original one.
    e->setTitle(QStringLiteral("Planning at work"));
    km::Error error;
    ASSERT_TRUE(store->saveEventSpanCommit(e, EKSpanThisEvent, false, &error)) << error.toString().toStdString();
    // The folder goes after the save and before the commit, so the save still succeeds and the
    // failure falls in the writing step. The old file may be removed only once the new one is in
    // place.
    ASSERT_TRUE(QDir(folder(QStringLiteral("work"))).removeRecursively());
    EXPECT_FALSE(store->commit(&error));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The line end is part of the searched text, since "SUMMARY:Planning" alone would also match
    // "SUMMARY:Planning at work".
    EXPECT_TRUE(kept.readAll().contains("SUMMARY:Planning\r\n"));
}

// A time in a zone adds that zone's VTIMEZONE with the observances from the item's first use on
// (not the zone's history since the 19th century); libical and python3-icalendar read the times
// to the same instants, in summer and in winter.
TEST_F(WritingTest, AZonedTimeAddsAShortZoneEveryReaderReadsAlike)
{
    makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    auto store = newStore();
    struct Case {
        const char *title;
        int month;
        // Both starts are 09:00 in Berlin, which is 07:00 UTC in July with summer time and 08:00
        // UTC in January.
        const char *utcStart; // as python3-icalendar reads it
    };
    for (const Case &c : {Case{"Summer", 7, "2027-07-14T07:00:00+00:00"}, Case{"Winter", 1, "2027-01-14T08:00:00+00:00"}}) {
        SCOPED_TRACE(c.title);
        auto e = EKEvent::eventWithEventStore(store.get());
        e->setCalendar(eventCalendar(*store, QStringLiteral("Home")));
        e->setTitle(QString::fromLatin1(c.title));
        e->setTimeZone(QTimeZone("Europe/Berlin"));
        e->setStartDate(km::Date(at("Europe/Berlin", 2027, c.month, 14, 9)));
        e->setEndDate(km::Date(at("Europe/Berlin", 2027, c.month, 14, 10)));
        // Thirty weeks carry each series over a clock change: from 14 July 2027 to 2 February
        // 2028, and from 14 January to 5 August 2027. A zone with a wrong or missing observance
        // would move part of the occurrences by an hour.
        e->setRecurrenceRules({EKRecurrenceRule(EKRecurrenceFrequencyWeekly, 1, EKRecurrenceEnd::recurrenceEndWithOccurrenceCount(30))});
        km::Error error;
        ASSERT_TRUE(store->saveEventSpanCommit(e, EKSpanThisEvent, true, &error)) << error.toString().toStdString();
        QString file;
        // The file name is made up by the save, so the file is found by its summary. In the second
        // round the first event's file is in the folder as well.
        for (const QString &name : files(QStringLiteral("home"))) {
            QFile f(folder(QStringLiteral("home")) + u'/' + name);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray("SUMMARY:") + c.title))
                file = f.fileName();
        }
        ASSERT_FALSE(file.isEmpty());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = unfolded(f.readAll());
        // The start and the end both use the zone, but its definition must be there once.
        ASSERT_EQ(text.count("BEGIN:VTIMEZONE"), 1) << text.toStdString();
        const qsizetype from = text.indexOf("BEGIN:VTIMEZONE"), to = text.indexOf("END:VTIMEZONE");
        const QByteArray zone = text.mid(from, to - from);
        // (libical's own zone data splits the rules at 2037: a few observances more than the rules.)
        EXPECT_LE(zone.count('\n'), 40) << zone.toStdString();
        // These are prefix matches: 18 and 19 catch observances that start in those centuries, and
        // 2026 one that starts in the year before the events.
        EXPECT_FALSE(zone.contains("DTSTART:18") || zone.contains("DTSTART:19") || zone.contains("DTSTART:2026"))
            << zone.toStdString();
        // Each series has occurrences in both halves of the year, so both kinds of observance are
        // needed.
        EXPECT_TRUE(zone.contains("BEGIN:STANDARD") && zone.contains("BEGIN:DAYLIGHT")) << zone.toStdString();
        EXPECT_TRUE(text.contains("DTSTART;TZID=Europe/Berlin:2027")) << text.toStdString();
        // python3-icalendar reads the first start to the same instant.
        const QByteArray read = python(QStringLiteral("import sys,icalendar,datetime\n"
                                                      "e=icalendar.Calendar.from_ical(open(sys.argv[1],'rb').read()).walk('VEVENT')[0]\n"
                                                      "print(e.decoded('DTSTART').astimezone(datetime.timezone.utc).isoformat())\n"),
                                       {file});
        EXPECT_EQ(read.trimmed(), QByteArray(c.utcStart));
        // libical through a new store: every occurrence at 09:00 Berlin time.
        auto again = newStore();
        const auto occurrences = again->eventsMatchingPredicate(again->predicateForEventsWithStartDateEndDateCalendars(
            km::Date(at("UTC", 2027, 1, 1)), km::Date(at("UTC", 2028, 12, 31)), QList<EKCalendarPtr>{eventCalendar(*again, QStringLiteral("Home"))}));
        // By the second round the Home calendar holds both series, so only the occurrences with
        // this round's title are counted. The window to the end of 2028 is long enough for all
        // thirty of either series.
        int mine = 0;
        for (const auto &o : occurrences) {
            if (o->title() != QLatin1String(c.title))
                continue;
            ++mine;
            // The wall time must stay the same across the clock change, although the instant in
            // UTC shifts by an hour.
            EXPECT_EQ(o->startDate().toQDateTime().toTimeZone(QTimeZone("Europe/Berlin")).time(), QTime(9, 0));
        }
        EXPECT_EQ(mine, 30);
    }
}

// An end-related alarm written by another program keeps its relation when read and when the event
// is saved again from here.
TEST_F(WritingTest, EndRelatedAlarmsKeepTheirRelation)
{
    makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    // The file is made by python3-icalendar, so the reading side is tested on text our writer had
    // no part in. It has two alarms of ten minutes before, which differ only in RELATED, with END
    // first.
    python(QStringLiteral("import sys,datetime,icalendar\n"
                          "c=icalendar.Calendar(); c.add('prodid','-//t//t//'); c.add('version','2.0')\n"
                          "e=icalendar.Event(); e.add('uid','end-1'); e.add('summary','Talk'); e.add('dtstamp',datetime.datetime(2027,1,1,tzinfo=datetime.timezone.utc))\n"
                          "e.add('dtstart',datetime.datetime(2027,5,3,9,tzinfo=datetime.timezone.utc)); e.add('dtend',datetime.datetime(2027,5,3,11,tzinfo=datetime.timezone.utc))\n"
                          "for rel in ('END','START'):\n"
                          "  a=icalendar.Alarm(); a.add('action','DISPLAY'); a.add('description','x')\n"
                          "  a.add('trigger',datetime.timedelta(minutes=-10),parameters={'RELATED':rel}); e.add_component(a)\n"
                          "c.add_component(e); open(sys.argv[1]+'/end-1.ics','wb').write(c.to_ical())\n"),
           {folder(QStringLiteral("home"))});
    auto store = newStore();
    const auto read = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 5, 1)), km::Date(at("UTC", 2027, 5, 10)), {}));
    ASSERT_EQ(read.size(), 1);
    ASSERT_EQ(read[0]->alarms().size(), 2);
    // The alarms are expected in the order of the file, and both have the offset -600; only the
    // relation tells them apart.
    EXPECT_TRUE(read[0]->alarms()[0].isRelatedToEnd());
    EXPECT_FALSE(read[0]->alarms()[1].isRelatedToEnd());
    EXPECT_EQ(read[0]->alarms()[0].relativeOffset(), -600);

    read[0]->setTitle(QStringLiteral("Talk, moved"));
    // Assigning the event the alarms it already has sends them through the setter. The save then
    // covers an event whose alarms were touched, and not just a changed title.
    read[0]->setAlarms(read[0]->alarms());
    km::Error error;
    ASSERT_TRUE(store->saveEventSpanCommit(read[0], EKSpanThisEvent, true, &error)) << error.toString().toStdString();
    // A TRIGGER without RELATED counts as START, which is the default in iCalendar, so the writer
    // may leave it out for the second alarm. For the first one END must be written.
    const QByteArray relations = python(QStringLiteral("import sys,glob,icalendar\n"
                                                      "for f in glob.glob(sys.argv[1]+'/*.ics'):\n"
                                                      "  for a in icalendar.Calendar.from_ical(open(f,'rb').read()).walk('VALARM'):\n"
                                                      "    t=a['TRIGGER']; print(t.params.get('RELATED','START'), int(t.dt.total_seconds()))\n"),
                                       {folder(QStringLiteral("home"))});
    EXPECT_EQ(relations, QByteArray("END -600\nSTART -600\n"));
}

// khal makes the event and lists it again at the end. Between the two only the title and the
// location are changed here, so the categories can come through only if the save leaves alone what
// it was not asked to change.
TEST_F(WritingTest, KhalEventKeepsItsCategories)
{
    makeFolder(QStringLiteral("cal"));
    khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("cal"), QStringLiteral("-g"), QStringLiteral("Travel,Work"),
          QStringLiteral("2027-06-01"), QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("Flight")});
    auto store = newStore();
    auto e = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 5, 1)), km::Date(at("UTC", 2027, 7, 1)), {}));
    ASSERT_EQ(e.size(), 1);
    e[0]->setTitle(QStringLiteral("Flight home"));
    e[0]->setLocation(QStringLiteral("Gate 4"));
    km::Error error;
    ASSERT_TRUE(store->saveEventSpanCommit(e[0], EKSpanThisEvent, true, &error)) << error.toString().toStdString();
    EXPECT_EQ(QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("{title}|{location}|{categories}"),
                                      QStringLiteral("--day-format"), QString(), QStringLiteral("2027-06-01"), QStringLiteral("2027-06-02")}))
                  .trimmed(),
              QStringLiteral("Flight home|Gate 4|Travel,Work"));
}

TEST_F(WritingTest, RemindersReadByTodomanAndIcalendar)
{
    makeFolder(QStringLiteral("tasks"));
    // This task is also in the later listing, so the three cases plus Seed make the four expected
    // titles.
    todoman({QStringLiteral("new"), QStringLiteral("-l"), QStringLiteral("tasks"), QStringLiteral("Seed")});
    auto store = newStore();
    const auto cals = store->calendarsForEntityType(EKEntityTypeReminder);
    ASSERT_EQ(cals.size(), 1);
    struct Case {
        const char *title;
        DateComponents due;
        int priority;
        bool completed;
    } cases[] = {
        {"Zoned", {2027, 2, 3, 14, 30, 0, QTimeZone("Europe/Berlin")}, 1, false},
        {"Floating", {2027, 2, 4, 8, 0, 0, QTimeZone()}, 5, false},
        {"Dated", {2027, 2, 5, {}, {}, {}, QTimeZone()}, 9, true},
    };
    for (const auto &c : cases) {
        auto r = EKReminder::reminderWithEventStore(store.get());
        r->setCalendar(cals[0]);
        r->setTitle(QLatin1String(c.title));
        r->setDueDateComponents(c.due);
        r->setStartDateComponents(DateComponents{2027, 2, 1, {}, {}, {}, QTimeZone()});
        r->setPriority(c.priority);
        r->setCompleted(c.completed);
        // For a task, RELATED=END counts from the due time. The alarm must be written that way to
        // go off ten minutes before the task is due; related to START it would count from 1
        // February.
        r->addAlarm(EKAlarm::alarmWithRelativeOffset(-600));
        km::Error error;
        ASSERT_TRUE(store->saveReminderCommit(r, false, &error)) << error.toString().toStdString();
    }
    km::Error error;
    ASSERT_TRUE(store->commit(&error)) << error.toString().toStdString();

    const QJsonArray listed = QJsonDocument::fromJson(todoman({QStringLiteral("--porcelain"), QStringLiteral("list"), QStringLiteral("--status"), QStringLiteral("ANY")})).array();
    QHash<QString, QJsonObject> byTitle;
    // Two tasks with the same summary would share one entry, so the count of four also shows that
    // each title is there once.
    for (const auto &v : listed)
        byTitle.insert(v.toObject().value(QStringLiteral("summary")).toString(), v.toObject());
    ASSERT_EQ(byTitle.size(), 4);
    EXPECT_EQ(byTitle[QStringLiteral("Zoned")].value(QStringLiteral("due")).toInteger(), qint64(at("Europe/Berlin", 2027, 2, 3, 14, 30) + 978307200));
    // A floating time has no zone in the file, and the reader takes it in its local zone, here
    // Berlin.
    EXPECT_EQ(byTitle[QStringLiteral("Floating")].value(QStringLiteral("due")).toInteger(), qint64(at("Europe/Berlin", 2027, 2, 4, 8) + 978307200));
    EXPECT_EQ(byTitle[QStringLiteral("Dated")].value(QStringLiteral("completed")).toBool(), true);
    EXPECT_EQ(byTitle[QStringLiteral("Zoned")].value(QStringLiteral("completed")).toBool(), false);
    EXPECT_EQ(byTitle[QStringLiteral("Floating")].value(QStringLiteral("priority")).toInt(), 5);
    // Tasks without a DTSTART are skipped, and each of the others must have an alarm or the script
    // fails. The lines are sorted because glob returns files in no fixed order.
    const QString starts = QString::fromUtf8(python(QStringLiteral(
        "import sys,glob,icalendar\n"
        "out=[]\n"
        "for f in glob.glob(sys.argv[1]+'/*.ics'):\n"
        "  for t in icalendar.Calendar.from_ical(open(f,'rb').read()).walk('VTODO'):\n"
        "    if 'DTSTART' in t: out.append('%s %s %s'%(t['SUMMARY'], t.decoded('DTSTART').isoformat(), t.walk('VALARM')[0]['TRIGGER'].params.get('RELATED')))\n"
        "print(';'.join(sorted(out)))\n"), {folder(QStringLiteral("tasks"))})).trimmed();
    EXPECT_EQ(starts, QStringLiteral("Dated 2027-02-01 END;Floating 2027-02-01 END;Zoned 2027-02-01 END"));
}

// Two stores over the same folder show the difference between a queued and a committed save. The
// writer must see its own change at once, the reader only after the commit.
TEST_F(WritingTest, PendingWritesAreSeenOnlyByTheirStoreUntilCommit)
{
    makeFolder(QStringLiteral("tasks"));
    writeFile(folder(QStringLiteral("tasks")) + QStringLiteral("/t.ics"),
              calendar({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t"), QStringLiteral("SUMMARY:Old"), QStringLiteral("END:VTODO")}));
    auto writer = newStore();
    auto reader = newStore();
    // Counts only what is sent for the reader, since the observer is registered for that store.
    // The count has to be exactly zero before the commit and exactly one after it.
    std::atomic<int> notices{0};
    const auto token = km::NotificationCenter::defaultCenter().observe(kEKEventStoreChangedNotification, reader.get(),
                                                                      [&](const km::Notification &) { ++notices; });
    // With no dates and no calendars given the query has no bounds, so it also finds this task,
    // which has no due date.
    const auto all = writer->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {});
    auto r = writer->remindersMatchingPredicate(all);
    ASSERT_EQ(r.size(), 1);
    r[0]->setTitle(QStringLiteral("New"));
    km::Error error;
    ASSERT_TRUE(writer->saveReminderCommit(r[0], false, &error));
    EXPECT_EQ(writer->remindersMatchingPredicate(all)[0]->title(), QStringLiteral("New"));
    EXPECT_EQ(reader->remindersMatchingPredicate(all)[0]->title(), QStringLiteral("Old"));
    EXPECT_EQ(notices.load(), 0);
    ASSERT_TRUE(writer->commit(&error));
    EXPECT_EQ(notices.load(), 1) << "every store over the folder hears of the commit";
    EXPECT_EQ(reader->remindersMatchingPredicate(all)[0]->title(), QStringLiteral("New"));
    // A second save of the same object needs no re-reading.
    r[0]->setTitle(QStringLiteral("Newer"));
    EXPECT_TRUE(writer->saveReminderCommit(r[0], true, &error)) << error.toString().toStdString();
    // The object has been through two commits by now and was never fetched again, so it must have
    // kept up with the file for the removal to be accepted.
    ASSERT_TRUE(writer->removeReminderCommit(r[0], true, &error)) << error.toString().toStdString();
    EXPECT_TRUE(files(QStringLiteral("tasks")).isEmpty());
    // The callback refers to the local counter, so it has to be removed before the test ends and
    // the counter goes away.
    km::NotificationCenter::defaultCenter().removeObserver(token);
}

// Three reasons not to write, each with its own error code: the file changed since it was read,
// its content cannot be expressed here, or the calendar is read-only.
TEST_F(WritingTest, ConflictsAndReadOnlyCalendarsLeaveFilesAlone)
{
    makeFolder(QStringLiteral("cal"));
    const QString path = folder(QStringLiteral("cal")) + QStringLiteral("/e.ics");
    writeFile(path, calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:e"), QStringLiteral("SUMMARY:Mine"),
                              QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("END:VEVENT")}));
    auto store = newStore();
    const auto e = store->eventWithIdentifier(store->calendarsForEntityType(EKEntityTypeEvent)[0]->calendarIdentifier() + QStringLiteral(":e"));
    ASSERT_TRUE(e);
    e->setTitle(QStringLiteral("Ours"));
    km::Error error;
    ASSERT_TRUE(store->saveEventSpanCommit(e, EKSpanThisEvent, false, &error));
    // The outside edit comes between the queued save and the commit. Python's text mode also turns
    // the CRLF ends into LF, so the bytes to compare with must be read after this step and not
    // taken from what was written above.
    python(QStringLiteral("import sys\np=sys.argv[1]\nt=open(p).read().replace('Mine','Theirs')\nopen(p,'w').write(t+'\\n')\n"), {path});
    QFile before(path);
    before.open(QIODevice::ReadOnly);
    const QByteArray theirs = before.readAll();
    EXPECT_FALSE(store->commit(&error));
    EXPECT_TRUE(error.is(kErrorDomain, Conflict)) << error.toString().toStdString();
    QFile after(path);
    after.open(QIODevice::ReadOnly);
    // The whole file is compared byte by byte, so even a changed stamp or line end would be
    // noticed.
    EXPECT_EQ(after.readAll(), theirs);

    // A file this layer cannot express is never rewritten.
    const QString hourly = folder(QStringLiteral("cal")) + QStringLiteral("/h.ics");
    writeFile(hourly, calendar({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:h"), QStringLiteral("SUMMARY:Ping"),
                                QStringLiteral("DTSTART:20270301T100000Z"), QStringLiteral("RRULE:FREQ=HOURLY;COUNT=3"), QStringLiteral("END:VEVENT")}));
    // The hourly file was written after the store was made, so the store has to look at the folder
    // again before the event can be found.
    store->refreshSourcesIfNecessary();
    const auto ping = store->eventWithIdentifier(store->calendarsForEntityType(EKEntityTypeEvent)[0]->calendarIdentifier() + QStringLiteral(":h"));
    ASSERT_TRUE(ping);
    ping->setTitle(QStringLiteral("Pong"));
    // Reading the event and setting its title both work; the refusal comes from the save. The
    // commit flag is set here, so an accepted save would have gone straight to the file.
    EXPECT_FALSE(store->saveEventSpanCommit(ping, EKSpanFutureEvents, true, &error));
    EXPECT_TRUE(error.is(kErrorDomain, CannotRewrite)) << error.toString().toStdString();

    // Subscribed: no write at all.
    const QString r = root();
    // The path is captured by value because the provider is called later, when a store asks for
    // its folders. Only stores made from here on are expected to follow the new setting.
    setFolderConfigurationProvider([r] { return QVariantList{QVariantMap{{QStringLiteral("path"), r}, {QStringLiteral("kind"), 4}}}; });
    auto subscribed = newStore();
    const auto s = subscribed->calendarsForEntityType(EKEntityTypeEvent)[0];
    auto fresh = subscribed->eventWithIdentifier(s->calendarIdentifier() + QStringLiteral(":e"));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(subscribed->removeEventSpanCommit(fresh, EKSpanThisEvent, true, &error));
    EXPECT_TRUE(error.is(kErrorDomain, CalendarReadOnly));
    EXPECT_TRUE(QFile::exists(path));
}

// A child process replaces two files over and over and is killed at a random moment, eight times.
// After each kill the files present must parse completely, which holds only if a replacement
// appears under its final name in one step.
TEST_F(WritingTest, KilledWriterLeavesOnlyWholeFiles)
{
    const QString c = makeFolder(QStringLiteral("cal"));
    // The 200 filler lines make a file of roughly 15 kB, so that a write takes long enough to be
    // interrupted. Both files get the same UID, yet each has to count as an item of its own at the
    // end.
    auto text = [](int n) {
        QStringList lines{QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t"), QStringLiteral("SUMMARY:Version %1").arg(n)};
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("X-FILLER-%1:%2").arg(i).arg(QString(60, QLatin1Char('x')));
        lines << QStringLiteral("END:VTODO");
        return calendar(lines);
    };
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The loop has no exit, so the child never returns into the test runner, where it would
        // run the remaining tests a second time. The stamp is taken anew just before each
        // replacement, as the child's last write has changed the file.
        if (child == 0) {
            // The child commits in a loop until it is killed.
            for (int n = 0;; ++n)
                for (const char *name : {"a.ics", "b.ics"})
                    (void)replaceFileAtomically(c, QLatin1String(name), text(n), stampOf(c + QLatin1Char('/') + QLatin1String(name)), nullptr);
        }
        // A wait of 5 to 44 ms lets the kills land at different points of the loop. The files stay
        // between rounds, so later rounds interrupt replacements of existing files as well as
        // first writes.
        QThread::msleep(5 + QRandomGenerator::global()->bounded(40));
        ::kill(child, SIGKILL);
        // SIGKILL is only requested by kill. Waiting for the child makes sure that it is gone
        // before the files are read, and it leaves no zombie process behind.
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const QString &f : files(QStringLiteral("cal"))) {
            QFile file(c + QLatin1Char('/') + f);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const ReadResult r = readItem(file.readAll(), f);
            EXPECT_TRUE(r.file) << f.toStdString() << ": " << r.error.toStdString();
        }
    }
    auto store = newStore();
    const auto items = store->remindersMatchingPredicate(store->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {}));
    EXPECT_EQ(items.size(), files(QStringLiteral("cal")).size()) << "no temporary file reads as an item";
    // Without this the comparison above would also hold for an empty folder, had no round come as
    // far as a finished file.
    EXPECT_FALSE(items.isEmpty());
}

// The sample has several things this layer does not read or map, and an edit of the title must
// leave them as they are. The comparison goes line by line in both directions: what is missing
// from the result, and what is new in it.
TEST_F(WritingTest, TitleEditOfAForeignFileChangesOnlyItsSummaryAndStampLines)
{
    const QString c = makeFolder(QStringLiteral("cal"));
    const QString path = c + QStringLiteral("/foreign.ics");
    // A refused rule, a priority word, GEO, X- properties, Latin-1 text and odd folding, LF ends.
    const QByteArray original =
        "BEGIN:VCALENDAR\n"
        "VERSION:2.0\n"
        "PRODID:-//Elsewhere//Tool 1.0//EN\n"
        "X-WR-CALNAME:Theirs\n"
        "BEGIN:VEVENT\n"
        "UID:foreign-1\n"
        "DTSTAMP:20260101T000000Z\n"
        "DTSTART:20270310T100000Z\n"
        "DTEND:20270310T110000Z\n"
        "SUMMARY:Old title\n"
        "RRULE:FREQ=WEEKLY;INTERVAL=0\n"
        "PRIORITY:high\n"
        "GEO:48.137154;11.576124\n"
        "X-CUSTOM;X-PARAM=1:keep me\n"
        "DESCRIPTION:Caf\xe9 au lait\n"
        "LOCATION:A place whose name is long enough that the tool fol\n"
        "  ded it in an odd place\n"
        "CATEGORIES:One,Two\n"
        "BEGIN:VALARM\n"
        "ACTION:DISPLAY\n"
        "DESCRIPTION:Soon\n"
        "TRIGGER:-PT10M\n"
        "END:VALARM\n"
        "END:VEVENT\n"
        "END:VCALENDAR\n";
    // Written as plain bytes and not built with the calendar helper, so the LF ends, the Latin-1
    // byte and the odd fold reach the file unchanged.
    writeFile(path, original);
    auto store = newStore();
    const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(at("UTC", 2027, 3, 9)), km::Date(at("UTC", 2027, 3, 11)), {}));
    // The event must still be found although its rule was refused, as a single event at its own
    // start.
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(warned(QStringLiteral("was not read"))) << "the refused rule is reported";
    events.first()->setTitle(QStringLiteral("New title"));
    km::Error error;
    ASSERT_TRUE(store->saveEventSpanCommit(events.first(), EKSpanThisEvent, true, &error)) << error.toString().toStdString();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // Every line of the original is still there, in order, but the summary and the stamps.
    const auto lines = [](const QByteArray &t) {
        // Works on the lines as they stand in the file, without joining folds, so a line folded in
        // another place counts as changed. Line ends and empty lines are not compared.
        QList<QByteArray> out;
        for (QByteArray l : t.split('\n')) {
            if (l.endsWith('\r'))
                l.chop(1);
            if (!l.isEmpty())
                out << l;
        }
        return out;
    };
    QList<QByteArray> kept, dropped;
    const QList<QByteArray> afterLines = lines(after);
    // The search goes on after the last line found, so a line that was kept but moved ahead of its
    // neighbours counts as dropped. When a line is missing the position stays: after the changed
    // DTSTAMP the search goes on right behind UID. From here on this name hides the at helper used
    // above.
    qsizetype at = 0;
    for (const QByteArray &l : lines(original)) {
        const qsizetype i = afterLines.indexOf(l, at);
        if (i >= 0) {
            kept << l;
            at = i + 1;
        } else {
            dropped << l;
        }
    }
    EXPECT_EQ(dropped, (QList<QByteArray>{"DTSTAMP:20260101T000000Z", "SUMMARY:Old title"})) << after.toStdString();
    QList<QByteArray> added;
    // This direction ignores order and looks only for lines the original does not have. Just the
    // property name is kept, because the stamps hold the time of the save.
    for (const QByteArray &l : afterLines)
        if (!lines(original).contains(l))
            added << l.left(l.indexOf(':'));
    std::sort(added.begin(), added.end());
    // LAST-MODIFIED is in this list but not among the dropped lines, because the file had none
    // before the edit.
    EXPECT_EQ(added, (QList<QByteArray>{"DTSTAMP", "LAST-MODIFIED", "SUMMARY"})) << after.toStdString();
    EXPECT_TRUE(after.contains("SUMMARY:New title"));
    // Both checkers still read it.
    const ReadResult r = readItem(after, path);
    EXPECT_TRUE(r.file) << r.error.toStdString();
    EXPECT_EQ(python(QStringLiteral("import sys, icalendar\n"
                                    "c = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                                    "print([str(e['SUMMARY']) for e in c.walk('VEVENT')][0])\n"),
                     {path})
                  .trimmed(),
              QByteArray("New title"));
}

// An edit stamps DTSTAMP and LAST-MODIFIED with the time of the save in the form each file gives
// them, in their place: UTC stays UTC, a time with a TZID is the wall time
// of that zone, a floating time the default zone's; a file without LAST-MODIFIED gets it in UTC.
// The file's LF line ends stay, and libical and python3-icalendar read the result.
TEST_F(WritingTest, StampsKeepTheFormTheFileGivesThem)
{
    // New York makes the three forms tell themselves apart: 08:30 UTC is 09:30 in Berlin and 03:30
    // in New York. With Berlin as the default zone, a floating stamp and a zoned one would show
    // the same time.
    pinZone("America/New_York");
    // Sets the time that the save is expected to stamp, so the stamps can be compared as exact
    // text.
    km::test::TestClock clock(at("UTC", 2027, 1, 5, 8, 30));
    const QString c = makeFolder(QStringLiteral("cal"));
    const struct {
        const char *name;
        QList<QByteArray> stamps; // after UID, as in the file
        QList<QByteArray> expected;
    } cases[] = {
        {"utc", {"DTSTAMP:20260101T000000Z", "LAST-MODIFIED:20260101T000000Z"},
         {"DTSTAMP:20270105T083000Z", "LAST-MODIFIED:20270105T083000Z"}},
        {"no last-modified", {"DTSTAMP:20260101T000000Z"}, {"DTSTAMP:20270105T083000Z"}},
        {"zoned", {"DTSTAMP:20260101T000000Z", "LAST-MODIFIED;TZID=Europe/Berlin:20260101T010000"},
         {"DTSTAMP:20270105T083000Z", "LAST-MODIFIED;TZID=Europe/Berlin:20270105T093000"}},
        {"floating", {"DTSTAMP:20260101T000000", "LAST-MODIFIED:20260101T000000"},
         {"DTSTAMP:20270105T033000", "LAST-MODIFIED:20270105T033000"}},
    };
    // The day goes into the file name, the UID and the dates, so each case has an event of its
    // own. The files of earlier cases stay in the folder but lie outside the 23 hours searched for
    // the current day.
    int day = 10;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = c + QStringLiteral("/%1.ics").arg(day);
        QByteArray original = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Elsewhere//Tool 1.0//EN\nBEGIN:VEVENT\nUID:stamp-" +
                              QByteArray::number(day) + "\n";
        for (const QByteArray &l : k.stamps)
            original += l + '\n';
        original += "DTSTART:202703" + QByteArray::number(day) + "T100000Z\nDTEND:202703" + QByteArray::number(day) +
                    "T110000Z\nSUMMARY:Old title\nEND:VEVENT\nEND:VCALENDAR\n";
        writeFile(path, original);
        auto store = newStore();
        const auto events = store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
            km::Date(at("UTC", 2027, 3, day)), km::Date(at("UTC", 2027, 3, day, 23)), {}));
        ASSERT_EQ(events.size(), 1);
        events.first()->setTitle(QStringLiteral("New title"));
        km::Error error;
        ASSERT_TRUE(store->saveEventSpanCommit(events.first(), EKSpanThisEvent, true, &error)) << error.toString().toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        // Checked on the whole file, so it covers the lines added or rewritten by the save as well
        // as those that were there.
        EXPECT_FALSE(after.contains('\r')) << after.toStdString();
        const QList<QByteArray> lines = after.split('\n');
        const qsizetype uid = lines.indexOf("UID:stamp-" + QByteArray::number(day));
        ASSERT_GE(uid, 0) << after.toStdString();
        // Each stamp must stand at its old place, directly after UID and in the given order. value
        // returns an empty line past the end, so a file that is too short fails the comparison and
        // does not crash the test.
        for (qsizetype i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(lines.value(uid + 1 + i), k.expected[i]) << after.toStdString();
        // Only the case without LAST-MODIFIED lists a single stamp. The added line may stand
        // anywhere in the file, so its place is not checked.
        if (k.stamps.size() == 1) {
            EXPECT_TRUE(lines.contains("LAST-MODIFIED:20270105T083000Z")) << after.toStdString();
        }
        EXPECT_TRUE(readItem(after, path).file);
        EXPECT_EQ(python(QStringLiteral("import sys, icalendar\n"
                                        "c = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                                        "print([str(e['SUMMARY']) for e in c.walk('VEVENT')][0])\n"),
                         {path})
                      .trimmed(),
                  QByteArray("New title"));
        ++day;
    }
}

// Two edits follow each other on one task: first the title, then the priority. The first must not
// touch a priority that could not be read, and the second must replace it.
TEST_F(WritingTest, ToDoEditsWriteOnlyTheFieldsThatChanged)
{
    const QString c = makeFolder(QStringLiteral("tasks"));
    const QString path = c + QStringLiteral("/foreign-todo.ics");
    // A priority word libical refuses, a status and percentage this layer does not map, an alarm.
    const QByteArray original =
        "BEGIN:VCALENDAR\r\n"
        "VERSION:2.0\r\n"
        "PRODID:-//Elsewhere//Tool 1.0//EN\r\n"
        "BEGIN:VTODO\r\n"
        "UID:foreign-todo-1\r\n"
        "DTSTAMP:20260101T000000Z\r\n"
        "SUMMARY:Old task\r\n"
        "DUE;VALUE=DATE:20270310\r\n"
        "PRIORITY:high\r\n"
        "STATUS:IN-PROCESS\r\n"
        "PERCENT-COMPLETE:40\r\n"
        "X-CUSTOM:keep me\r\n"
        "BEGIN:VALARM\r\n"
        "ACTION:DISPLAY\r\n"
        "DESCRIPTION:Soon\r\n"
        "TRIGGER:-PT10M\r\n"
        "END:VALARM\r\n"
        "END:VTODO\r\n"
        "END:VCALENDAR\r\n";
    writeFile(path, original);
    const auto linesOf = [](const QByteArray &t) {
        QList<QByteArray> out;
        for (QByteArray l : t.split('\n')) {
            if (l.endsWith('\r'))
                l.chop(1);
            if (!l.isEmpty())
                out << l;
        }
        return out;
    };
    const auto readBack = [&] {
        QFile f(path);
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot be used
        // in a lambda that returns the bytes. If the file does not open, the result is empty and
        // the checks that follow fail.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    auto store = newStore();
    const auto all = store->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {});
    auto items = store->remindersMatchingPredicate(all);
    // A task with the status IN-PROCESS counts as incomplete, so the query finds it.
    ASSERT_EQ(items.size(), 1);
    items.first()->setTitle(QStringLiteral("New task"));
    km::Error error;
    ASSERT_TRUE(store->saveReminderCommit(items.first(), true, &error)) << error.toString().toStdString();

    const QByteArray after = readBack();
    QList<QByteArray> dropped;
    for (const QByteArray &l : linesOf(original))
        if (!linesOf(after).contains(l))
            dropped << l;
    EXPECT_EQ(dropped, (QList<QByteArray>{"DTSTAMP:20260101T000000Z", "SUMMARY:Old task"})) << after.toStdString();
    EXPECT_TRUE(after.contains("SUMMARY:New task"));
    // The word "high" gives no usable number. Writing the priority back with every save would put
    // a 0 in its place, although nobody changed it.
    EXPECT_FALSE(after.contains("PRIORITY:0"));

    // A field that did change is written; the rest stays.
    items = store->remindersMatchingPredicate(all);
    ASSERT_EQ(items.size(), 1);
    items.first()->setPriority(3);
    ASSERT_TRUE(store->saveReminderCommit(items.first(), true, &error)) << error.toString().toStdString();
    const QByteArray second = readBack();
    EXPECT_TRUE(second.contains("PRIORITY:3")) << second.toStdString();
    // The new priority must take the place of the old line; a second PRIORITY beside the first
    // would leave readers to choose.
    EXPECT_FALSE(second.contains("PRIORITY:high"));
    for (const QByteArray &kept : {QByteArray("STATUS:IN-PROCESS"), QByteArray("PERCENT-COMPLETE:40"), QByteArray("X-CUSTOM:keep me"),
                                   QByteArray("DUE;VALUE=DATE:20270310"), QByteArray("TRIGGER:-PT10M"), QByteArray("SUMMARY:New task")})
        EXPECT_TRUE(second.contains(kept)) << kept.toStdString() << "\n" << second.toStdString();
    EXPECT_TRUE(readItem(second, path).file);
}

// Starts from a configured path of which not even the parent exists, and goes on until an event
// can be saved in it and found again.
TEST_F(WritingTest, FirstCalendarMakesAMissingLocalFolder)
{
    const QString missing = m_dir.path() + QStringLiteral("/later/calendars");
    setFolderConfigurationProvider([missing] { return QVariantList{QVariantMap{{QStringLiteral("path"), missing}}}; });
    auto store = newStore();
    // A missing folder reads as having no calendars, and making the store does not fail on it.
    EXPECT_TRUE(store->calendarsForEntityType(EKEntityTypeEvent).isEmpty());
    auto cal = EKCalendar::calendarForEntityTypeEventStore(EKEntityTypeEvent, store.get());
    cal->setTitle(QStringLiteral("First"));
    km::Error error;
    ASSERT_TRUE(store->saveCalendarCommit(cal, true, &error)) << error.toString().toStdString();
    EXPECT_TRUE(QFileInfo(missing + QLatin1Char('/') + cal->folderName()).isDir());
    // The store must hand back the very object that was saved, and not a second one for the same
    // folder.
    EXPECT_EQ(store->calendarWithIdentifier(cal->calendarIdentifier()), cal);
    auto e = EKEvent::eventWithEventStore(store.get());
    // The calendar is used directly after its save, with no refresh of the store in between.
    e->setCalendar(cal);
    e->setTitle(QStringLiteral("One"));
    e->setStartDate(km::Date(at("UTC", 2027, 1, 1, 9)));
    e->setEndDate(km::Date(at("UTC", 2027, 1, 1, 10)));
    ASSERT_TRUE(store->saveEventSpanCommit(e, EKSpanThisEvent, true, &error)) << error.toString().toStdString();
    EXPECT_TRUE(store->eventWithIdentifier(e->eventIdentifier()));
}

// Takes one calendar through creation, change and removal, with a second store doing the last two,
// so the first store's work has to be found on disk. A folder behind a symbolic link is checked in
// between.
TEST_F(WritingTest, CalendarFolders)
{
    auto store = newStore();
    auto cal = EKCalendar::calendarForEntityTypeEventStore(EKEntityTypeReminder, store.get());
    cal->setTitle(QStringLiteral("Errands"));
    cal->setColor(QColor(0x11, 0x22, 0x33));
    km::Error error;
    ASSERT_TRUE(store->saveCalendarCommit(cal, true, &error)) << error.toString().toStdString();
    const QString path = root() + QLatin1Char('/') + cal->folderName();
    // The folder gets a UUID as its name and not the title, so the later change of title needs no
    // rename and the path taken above stays valid.
    EXPECT_FALSE(QUuid::fromString(cal->folderName()).isNull());
    QFile color(path + QStringLiteral("/color"));
    ASSERT_TRUE(color.open(QIODevice::ReadOnly));
    // The file holds just the colour in lower case, without a line end.
    EXPECT_EQ(color.readAll(), "#112233");
    auto other = newStore();
    const auto seen = other->calendarWithIdentifier(cal->calendarIdentifier());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->title(), QStringLiteral("Errands"));

    seen->setTitle(QStringLiteral("Shopping"));
    seen->setColor(QColor(QStringLiteral("#ABCDEF")));
    ASSERT_TRUE(other->saveCalendarCommit(seen, true, &error)) << error.toString().toStdString();
    EXPECT_EQ(newStore()->calendarWithIdentifier(cal->calendarIdentifier())->color(), QColor(QStringLiteral("#ABCDEF")));
    // At this point it is the only calendar folder, so khal must print this one name and nothing
    // else. The folders below are made after this check for that reason.
    EXPECT_EQ(khal({QStringLiteral("printcalendars")}).trimmed(), QByteArray("Shopping"));

    // A calendar reached through a link is listed, but its folder is never moved away.
    makeFolder(QStringLiteral("real"), QStringLiteral("Real"));
    ASSERT_EQ(::symlink(QFile::encodeName(folder(QStringLiteral("real"))).constData(), QFile::encodeName(folder(QStringLiteral("alias"))).constData()), 0);
    other->refreshSourcesIfNecessary();
    // Counts the linked calendars met, since the loop alone would pass without a check if the link
    // were not listed at all.
    int aliases = 0;
    for (const auto &c : other->calendarsForEntityType(EKEntityTypeEvent)) {
        if (c->folderName() != QLatin1String("alias"))
            continue;
        ++aliases;
        EXPECT_FALSE(other->removeCalendarCommit(c, true, &error));
        EXPECT_TRUE(error.is(kErrorDomain, InvalidPath)) << error.toString().toStdString();
    }
    EXPECT_EQ(aliases, 1);
    EXPECT_TRUE(QFileInfo(folder(QStringLiteral("real"))).isDir());

    ASSERT_TRUE(other->removeCalendarCommit(seen, true, &error)) << error.toString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    // A removed calendar goes to the freedesktop trash under the XDG data folder, with its folder
    // name kept. The displayname inside shows that the folder was moved with its content.
    const QString trashed = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/") + cal->folderName();
    EXPECT_TRUE(QFileInfo(trashed + QStringLiteral("/displayname")).exists()) << trashed.toStdString();
    EXPECT_FALSE(other->calendarWithIdentifier(cal->calendarIdentifier()));
}

} // namespace

// A line longer than one fold with a run of bytes that are not UTF-8 (continuation bytes only):
// folded at the width, not looped over (found by fuzz_vdir_item_writer).
TEST(ItemWriterTest, LongLinesOfBytesThatAreNotUtf8AreFolded)
{
    // 0x9d has the bit pattern of a UTF-8 continuation byte, so none of the 200 bytes starts a
    // character. A fold that steps back to the start of a character would find none in this run.
    const QByteArray value(200, char(0x9d));
    const QByteArray original = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:a@example.com\r\n"
                                "DTSTART:20270111T090000Z\r\nX-RAW:" + value + "\r\nSUMMARY:Raw\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    km::syscal::ItemWriter w(original);
    ASSERT_TRUE(w.isValid());
    const QByteArray text = w.text();
    QByteArray unfolded = text;
    unfolded.replace("\r\n ", "");
    // A fold adds three bytes, CRLF and a space, to each piece of up to 75, so honest folding
    // stays far below double the size. Folds that make little or no progress would exceed it.
    EXPECT_LT(text.size(), 2 * original.size());
    // The writer may also refuse such a file. Only when it accepts the text must the 200 bytes
    // come back whole once the folds are removed.
    if (!w.refused()) {
        EXPECT_TRUE(unfolded.contains("X-RAW:" + value)) << text.toStdString();
    }
}
