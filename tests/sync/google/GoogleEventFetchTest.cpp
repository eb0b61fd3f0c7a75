// The event fetch through the real engine and store against FakeGoogleCalendar: a first sync in
// full and an incremental one with changes and deletions, paging of 50 with the date stored after
// the last page, an exception arriving before its series, and an orphan exception warned once.
#include "GoogleCalendarSyncTestSupport.h"

#include "model/KMCalEvent.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/google/GoogleDates.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ObjectID;

namespace km::test::gcal
{
namespace google_event_fetch_test
{

// Each test fills a fake Google calendar, runs a whole sync and then checks three things: the
// events in the local store, the queries the fake received and the lines the run logged. Events
// are built by timed(), read back by titles(), and the paging and date filters are read from
// listings(). The fake's request log keeps growing over a test, so a test with a second run notes
// the log's length first and looks only at what follows. Time moves only when a test advances the
// clock.
const QString kCal = u"fetch@group.calendar.google.com"_s;
const QString kEvents = u"GET /calendar/v3/calendars/"_s + kCal + u"/events"_s;

QJsonObject timed(const QString &id, const QString &summary, int day, const QJsonObject &extra = {})
{
    // The day is padded to two digits, as the timestamp needs: 3 gives 2026-12-03T10:00:00Z. It
    // has to be a day of December, 1 to 31.
    const QString start = u"2026-12-%1T10:00:00Z"_s.arg(day, 2, 10, QChar(u'0'));
    const QString end = u"2026-12-%1T11:00:00Z"_s.arg(day, 2, 10, QChar(u'0'));
    QJsonObject e{{u"id"_s, id},
                  {u"summary"_s, summary},
                  {u"start"_s, QJsonObject{{u"dateTime"_s, start}}},
                  {u"end"_s, QJsonObject{{u"dateTime"_s, end}}}};
    // Merged last, so a key in extra replaces the default of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

class GoogleEventFetchTest : public GoogleCalendarSyncTest
{
protected:
    // The titles of the local events, and of their exceptions.
    QStringList titles(bool exceptions = false)
    {
        QStringList out;
        // Exceptions have a fetch request of their own, so a moved occurrence shows up only with
        // titles(true) and never among the plain events.
        const auto request =
            exceptions ? KMCalCalendarStoreFetchRequests::eventExceptionFetchRequestForEventsInCalendars(std::nullopt)
                       : KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(std::nullopt);
        for (const auto &e : store()->objectsForFetchRequest(request))
            out << e->value(u"title").toString();
        // Sorted so that comparisons don't depend on the order in which the store returns objects.
        out.sort();
        return out;
    }
    // The event listings of the run: their queries.
    QList<QUrlQuery> listings(qsizetype from = 0)
    {
        QList<QUrlQuery> out;
        const QStringList lines = fake.requestLines();
        // Starting at a remembered log length leaves out the requests of earlier runs.
        for (qsizetype i = from; i < lines.size(); ++i)
            if (lines[i].startsWith(kEvents))
                out << QUrlQuery(lines[i].section(u'?', 1));
        return out;
    }
};

TEST_F(GoogleEventFetchTest, FullThenIncrementalFetchInPagesOf50)
{
    fake.addCalendar(kCal, u"Work"_s);
    // Ids run from e000 to e119. The day wraps within 1 to 28: i = 27 gives day 28 and i = 28
    // gives day 1 again.
    for (int i = 0; i < 120; ++i)
        fake.putEvent(kCal, timed(u"e%1"_s.arg(i, 3, 10, QChar(u'0')), u"Event %1"_s.arg(i), 1 + i % 28));
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());

    const QList<QUrlQuery> first = listings();
    // 120 events at 50 a page make three requests: 50, 50 and 20.
    ASSERT_EQ(first.size(), 3) << fake.requestLines().join(u'\n').toStdString();
    for (const QUrlQuery &q : first) {
        EXPECT_FALSE(q.hasQueryItem(u"updatedMin"_s)) << "a calendar without date is read in full";
        EXPECT_FALSE(q.hasQueryItem(u"showDeleted"_s));
        EXPECT_EQ(q.queryItemValue(u"maxResults"_s), u"50"_s);
    }
    EXPECT_EQ(titles().size(), 120);
    const km::Date stored = value(account, u"serverDateStates"_s).toMap().value(kCal).value<km::Date>();
    // The clock hasn't been advanced yet, so the stored date must be exactly the starting time.
    EXPECT_DOUBLE_EQ(stored.seconds(), kNow) << "the time of the first request";

    // Moves the clock on so that the edits below are later than the date the first run stored.
    clock.advance(3600);
    for (int i = 0; i < 7; ++i)
        fake.putEvent(kCal, timed(u"e%1"_s.arg(i, 3, 10, QChar(u'0')), u"Changed %1"_s.arg(i), 2));
    fake.cancelEvent(kCal, u"e100"_s);
    fake.cancelEvent(kCal, u"e101"_s);
    const qsizetype before = fake.requestLines().size();
    const SyncRun second = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(second.error, km::Error()) << second.summary();
    const QList<QUrlQuery> incremental = listings(before);
    // Seven changes and two cancellations fit on one page, so a second request would mean that too
    // much was asked for.
    ASSERT_EQ(incremental.size(), 1);
    // The lower bound is the stored date plus one millisecond.
    EXPECT_EQ(incremental[0].queryItemValue(u"updatedMin"_s), km::google::rfc3339UTC(km::Date(kNow + 0.001)));
    EXPECT_EQ(incremental[0].queryItemValue(u"showDeleted"_s), u"true"_s);
    const QStringList now = titles();
    // 120 less the two cancelled. The seven changed events keep their ids, so they must replace
    // their local copies and not add to them.
    EXPECT_EQ(now.size(), 118);
    EXPECT_EQ(now.count(u"Changed 3"_s), 1);
    EXPECT_FALSE(now.contains(u"Event 100"_s));
    EXPECT_EQ(second.linesContaining(u"Events fetched for Calendar 'Work': 9"_s), 1);
}

TEST_F(GoogleEventFetchTest, ExceptionsWaitForTheirSeriesAndOrphansAreWarnedOnce)
{
    fake.addCalendar(kCal, u"Work"_s);
    // The series starts on 1 December and repeats weekly four times (1, 8, 15, 22), so this names
    // its second occurrence.
    const QJsonObject originalStart{{u"dateTime"_s, u"2026-12-08T10:00:00Z"_s}};
    // Page 1 holds the exception, page 2 its series (50 fillers between them).
    fake.putEvent(kCal, timed(u"s1_20261208T100000Z"_s, u"Moved"_s, 8,
                              {{u"recurringEventId"_s, u"s1"_s}, {u"originalStartTime"_s, originalStart}}));
    // No event with the id x is ever put in the calendar, so this exception's series can't turn up
    // on a later page.
    fake.putEvent(kCal, timed(u"x_20261208T100000Z"_s, u"Orphan"_s, 8,
                              {{u"recurringEventId"_s, u"x"_s}, {u"originalStartTime"_s, originalStart}}));
    // With 53 events in all, the first page takes both exceptions and 48 fillers, and the second
    // takes two fillers and the series. Fewer than 48 fillers would put everything on one page and
    // the wait would no longer be tested.
    for (int i = 0; i < 50; ++i)
        fake.putEvent(kCal, timed(u"f%1"_s.arg(i), u"Filler"_s, 3));
    fake.putEvent(kCal, timed(u"s1"_s, u"Weekly"_s, 1,
                              {{u"recurrence"_s, QJsonArray{u"RRULE:FREQ=WEEKLY;COUNT=4"_s}}}));
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(r.error, km::Error()) << r.summary();
    EXPECT_EQ(listings().size(), 2);
    const QStringList t = titles();
    EXPECT_EQ(t.count(u"Weekly"_s), 1);
    const QStringList moved = titles(true);
    // Comparing the whole list also proves that the orphan wasn't stored as an exception.
    EXPECT_EQ(moved, QStringList{u"Moved"_s}) << "applied right after its series";
    EXPECT_FALSE(t.contains(u"Orphan"_s));
    EXPECT_EQ(r.linesContaining(u"Cannot update Event Occurrence 'Orphan'"_s), 1);
    EXPECT_EQ(r.linesContaining(u"Exception Cache entries: 0"_s), 1) << "emptied at the end only";
}

} // namespace google_event_fetch_test
} // namespace km::test::gcal
