// System events in the store's snapshot fetches of a window (read straight from the tree, with the
// request's calendars and search text), the same days as khal lists them in several zones, and the
// asynchronous cached read of the default store.
#include "EventKitFixture.h"

#include "intermediary/BXEvent.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreBXFetching.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "support/TimeZonePin.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

namespace km::eventkit::test {
namespace snapshot_fetch_test {

using BX = KMCalCalendarStoreBXFetching;
using Builders = KMCalCalendarStoreFetchRequests;

// The year is fixed at 2027 and the instant is built in UTC, so utc(3, 10, 23) is
// 2027-03-10T23:00Z whatever zone the process runs in.
km::Date utc(int month, int day, int hour = 0)
{
    return km::Date::fromQDateTime(QDateTime(QDate(2027, month, day), QTime(hour, 0), QTimeZone::utc()));
}

// The title doubles as the UID, so two items of one test need different titles to stay different
// events. Start and end go into the text unchanged: the caller supplies the trailing Z that makes
// them UTC.
QStringList event(const QString &title, const QString &start, const QString &end)
{
    return {QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + title, QStringLiteral("DTSTAMP:20270101T000000Z"),
            QStringLiteral("SUMMARY:") + title, QStringLiteral("DTSTART:") + start, QStringLiteral("DTEND:") + end,
            QStringLiteral("END:VEVENT")};
}

// "start|end|title" in the zone; all-day events with empty times, as khal prints them.
QStringList lines(const km::store::BXObjectList &snapshots, const QTimeZone &zone)
{
    QStringList out;
    for (const auto &snapshot : snapshots) {
        auto event = std::dynamic_pointer_cast<BXEvent>(snapshot);
        if (!event)
            continue;
        // The instant is moved into the zone before it is formatted, so one event gives different
        // texts: 08:30Z on 10 March is 09:30 in Paris, 03:30 in New York and 19:30 at Lord Howe. A
        // missing date also gives an empty field.
        const auto time = [&](const std::optional<km::Date> &d) {
            return event->isAllDay() || !d ? QString() : d->toQDateTime().toTimeZone(zone).toString(QStringLiteral("HH:mm"));
        };
        out << QStringLiteral("%1|%2|%3").arg(time(event->startDate()), time(event->endDate()), event->title());
    }
    // The caller sorts khal's lines as text too, so the comparison does not depend on the order in
    // which either side lists the day.
    out.sort();
    return out;
}

// Files have to be in their folders before start() is called, so that the first reconciliation
// already covers them. The helpers then look at two separate things: the snapshots a fetch
// returned, and the mirrored rows that are in the database.
class SnapshotFetchTest : public EventKitFixture {
protected:
    // The controller reconciles asynchronously. Waiting for the first pass keeps a test from
    // fetching, or looking up a mirror row, before the calendars are known.
    void start()
    {
        startController();
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    }
    // Snapshots that are not events are passed over. The result is sorted, so expected lists have
    // to be written in alphabetical order.
    QStringList titles(const km::store::BXObjectList &snapshots)
    {
        QStringList out;
        for (const auto &snapshot : snapshots)
            if (auto event = std::dynamic_pointer_cast<BXEvent>(snapshot))
                out << event->title();
        out.sort();
        return out;
    }
    // Counts the KMCalEventEK rows of all dates, without a predicate, so a single row left behind
    // by a fetch would show.
    int cachedRowCount()
    {
        return store()->objectsForFetchRequest(KMFetchRequest(QStringLiteral("KMCalEventEK"))).size();
    }
};

TEST_F(SnapshotFetchTest, WindowFetchReadsSystemEventsWithTheRequestsCalendarsAndSearchText)
{
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    const QString home = makeFolder(QStringLiteral("home"), QStringLiteral("Home"));
    writeItem(work, QStringLiteral("a"), event(QStringLiteral("Standup"), QStringLiteral("20270310T090000Z"), QStringLiteral("20270310T093000Z")));
    writeItem(work, QStringLiteral("b"), event(QStringLiteral("Budget review"), QStringLiteral("20270310T140000Z"), QStringLiteral("20270310T150000Z")));
    writeItem(home, QStringLiteral("c"), event(QStringLiteral("Dentist"), QStringLiteral("20270310T170000Z"), QStringLiteral("20270310T173000Z")));
    // This event begins 18 hours after the window's end at 23:00Z on the 10th. No case expects it,
    // which shows that the fetch keeps to its dates.
    writeItem(home, QStringLiteral("d"), event(QStringLiteral("Next day"), QStringLiteral("20270311T170000Z"), QStringLiteral("20270311T173000Z")));
    start();
    // The calendar rule takes mirror rows, not folder names, so the row has to exist before the
    // cases are built.
    KMCalCalendarEK *workRow = mirrorFor(eventCalendarID(QStringLiteral("work")));
    ASSERT_TRUE(workRow);

    struct Case {
        const char *name;
        // Absent and empty mean different things here: without a value no calendar rule is added,
        // while an empty list adds a rule that lets no event through.
        std::optional<km::ostore::ObjectList> calendars;
        QString search;
        bool excluded;
        QStringList expected;
    };
    // The search case finds "Budget review" because "review" begins with "re"; the other titles
    // have no such word.
    const QList<Case> cases{
        {"the whole window", std::nullopt, {}, false, {"Budget review", "Dentist", "Standup"}},
        {"one calendar", km::ostore::ObjectList{workRow}, {}, false, {"Budget review", "Standup"}},
        {"no calendar", km::ostore::ObjectList{}, {}, false, {}},
        {"a short text begins a word", std::nullopt, QStringLiteral("re"), false, {"Budget review"}},
        {"system events excluded", std::nullopt, {}, true, {}},
    };
    for (const Case &c : cases) {
        KMFetchRequest request = Builders::eventFetchRequestWithStartDateEndDate(utc(3, 10), utc(3, 10, 23));
        if (c.calendars)
            request.predicate = Builders::calendarsRule(request.predicate, c.calendars);
        request.searchString = c.search;
        // The exclusion flag comes from the case. With it set, the fetch still succeeds and gives
        // an empty list, which the check below tells apart from a fetch that gave no result.
        const auto found = BX::bxEventsAndOccurrencesWithFetchRequestExcludingEKEventsPreFetchRelationships(
            store(), request, c.excluded, false);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(titles(*found), c.expected) << c.name;
    }
    // Read straight from the tree: the cached window and its rows are left alone.
    EXPECT_EQ(cachedRowCount(), 0);
    EXPECT_FALSE(controller->minCacheDate());
}

TEST_F(SnapshotFetchTest, DaysListTheSameEventsAsKhalInEachZone)
{
    if (QStandardPaths::findExecutable(QStringLiteral("khal")).isEmpty())
        GTEST_SKIP() << "khal is not installed";
    // khal addresses the calendar by its displayed name in "-a Work", so the folder has to exist
    // under that name before the first event is added.
    makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    // Written by khal in Europe/Berlin.
    const QList<QStringList> news{
        {QStringLiteral("2027-03-10"), QStringLiteral("09:30"), QStringLiteral("10:45"), QStringLiteral("Review")},
        {QStringLiteral("2027-03-10"), QStringLiteral("00:30"), QStringLiteral("01:15"), QStringLiteral("Early")},
        {QStringLiteral("2027-03-10"), QStringLiteral("23:00"), QStringLiteral("23:45"), QStringLiteral("Late")},
        {QStringLiteral("2027-03-10"), QStringLiteral("Fair")},
        {QStringLiteral("-r"), QStringLiteral("weekly"), QStringLiteral("2027-02-24"), QStringLiteral("08:00"),
         QStringLiteral("09:00"), QStringLiteral("Weekly")},
    };
    // The weekly series starts on 24 February, so 10 March is its third occurrence (24 February, 3
    // March, 10 March). The day's list therefore also depends on the rule being expanded.
    for (const QStringList &args : news)
        khal(QStringList{QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("Work")} + args);
    start();

    // How many events each zone sees on 10 and 11 March: Early is on the 9th in New York, Late on
    // the 11th at Lord Howe.
    const QList<std::tuple<QString, int, int>> zones{{QStringLiteral("Europe/Paris"), 5, 0},
                                                     {QStringLiteral("America/New_York"), 4, 0},
                                                     {QStringLiteral("Australia/Lord_Howe"), 4, 1}};
    for (const auto &[name, onTenth, onEleventh] : zones) {
        // The pin lives for one pass of the loop and the provider is replaced on each pass, so
        // both follow the zone under test.
        km::test::TimeZonePin pin(name);
        const QTimeZone zone(name.toUtf8());
        km::syscal::setTimeZoneProvider([zone] { return zone; });
        // The slash of a zone name would be read as a directory, so Europe/Paris gives
        // khal-Europe-Paris.conf. The replacement works on a copy because it changes the string in
        // place.
        const QString conf = m_dir.path() + QStringLiteral("/khal-%1.conf").arg(QString(name).replace(QLatin1Char('/'), QLatin1Char('-')));
        // Each zone gets its own configuration and, through the third argument, its own database,
        // so nothing khal cached for one zone answers for another. The three values are filled in
        // by one arg() call, and the %H and %Y patterns stay because only numbered markers are
        // replaced.
        if (!QFileInfo::exists(conf))
            writeFile(conf, QStringLiteral("[calendars]\n[[local]]\npath = %1/*\ntype = discover\n[locale]\n"
                                           "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                           "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                           "local_timezone = %2\ndefault_timezone = %2\n[sqlite]\npath = %3.db\n")
                                .arg(root(), name, conf)
                                .toUtf8());
        for (int day : {10, 11}) {
            SCOPED_TRACE((name + QStringLiteral(" March %1").arg(day)).toStdString());
            QStringList listed =
                QString::fromUtf8(runPeer(QStringLiteral("khal"),
                                          {QStringLiteral("-c"), conf, QStringLiteral("list"), QStringLiteral("--format"),
                                           QStringLiteral("{start-time}|{end-time}|{title}"), QStringLiteral("--day-format"),
                                           QString(), QStringLiteral("2027-03-%1").arg(day), QStringLiteral("1d")}))
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            listed.sort();
            // The day begins at midnight in the zone and ends 86399 seconds later, at 23:59:59.
            // For New York the 10th runs from 05:00Z to 04:59:59Z on the 11th. None of the three
            // zones changes its clocks on these two days, so the fixed length fits.
            const km::Date from = km::Date::fromQDateTime(QDateTime(QDate(2027, 3, day), QTime(0, 0), zone));
            const KMFetchRequest request =
                Builders::eventFetchRequestWithStartDateEndDate(from, from.addingTimeInterval(86399));
            const auto found = BX::bxEventsAndOccurrencesWithFetchRequestPreFetchRelationships(store(), request, false);
            ASSERT_TRUE(found);
            // Checking khal's count first keeps the comparison below from passing on two lists
            // that are both empty by mistake.
            EXPECT_EQ(listed.size(), day == 10 ? onTenth : onEleventh);
            EXPECT_EQ(lines(*found, zone), listed);
        }
    }
}

TEST_F(SnapshotFetchTest, AsynchronousCachedReadAnswersOnTheMainQueueAfterTheFillsItNeeds)
{
    const QString work = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    writeItem(work, QStringLiteral("a"), event(QStringLiteral("March"), QStringLiteral("20270310T100000Z"), QStringLiteral("20270310T110000Z")));
    writeItem(work, QStringLiteral("b"), event(QStringLiteral("April"), QStringLiteral("20270405T100000Z"), QStringLiteral("20270405T110000Z")));
    start();
    // No value means that the block has not run yet; an empty list is an answer. The checks below
    // depend on that difference.
    std::optional<QStringList> got;
    const auto read = [&](km::Date from, km::Date to) {
        // Cleared before each request, so that the answer to an earlier read cannot end the next
        // wait.
        got.reset();
        controller->fetchEventsWithStartDateEndDateCalendarsFinishUsingBlock(
            from, to, km::ostore::ObjectList{}, [&](const km::ostore::ObjectList &rows) {
                QStringList t;
                for (const auto &row : rows)
                    t << row->value(u"title").toString();
                got = t;
            });
    };

    // Outside the window: the fill is planned and the answer comes once the queue ran it; the
    // empty calendar list does not narrow the read.
    read(utc(3, 1), utc(3, 31));
    // Checked before the event loop runs again: the call itself must not deliver the answer.
    EXPECT_FALSE(got);
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    // The event of 5 April lies beyond the range's end on 31 March and stays out.
    EXPECT_EQ(*got, QStringList{QStringLiteral("March")});
    EXPECT_TRUE(controller->cacheContainsDataForRangeStartingOn(utc(3, 1), utc(3, 31)));

    // Inside it: nothing is queued on the system-calendar queue; the answer still comes later.
    controller->mainEventKitQueue().setSuspended(true);
    read(utc(3, 5), utc(3, 15));
    // The queue was suspended before the read, so an operation added by it would still be counted
    // here, and an answer that depended on one would never arrive.
    EXPECT_EQ(controller->mainEventKitQueue().operationCount(), 0);
    EXPECT_FALSE(got);
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, QStringList{QStringLiteral("March")});
    // Resumed so that work queued from here on can run again.
    controller->mainEventKitQueue().setSuspended(false);

    // Events off: an empty answer at once.
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, EventKitController::kSupportOnKey);
    ASSERT_FALSE(controller->enabledEvents());
    read(utc(4, 1), utc(4, 30));
    // No pumping comes before this check, so the block must have run inside the call. April does
    // hold an event, so the empty answer comes from the setting and not from the dates.
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->isEmpty());
}

} // namespace snapshot_fetch_test
} // namespace km::eventkit::test
