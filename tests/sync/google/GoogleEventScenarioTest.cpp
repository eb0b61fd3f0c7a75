// Whole syncs against FakeGoogleCalendar: two accounts on one Google calendar converging, a
// local edit kept under a server clock 30 s ahead, a 410 on the second page answered by one
// refresh, a subscribed calendar refreshed once a day, and the fill-in-the-gap fetch.
#include "GoogleEventSyncSupport.h"

#include "model/KMCalEventException.h"
#include "platform/objectstore/Context.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleDates.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ObjectID;

namespace km::test::gcal
{
namespace
{

// Plays out longer stories over several syncs: edit locally or on the fake server, advance the
// clock, run, then compare the store, the requests and the run's log. The clock steps between
// edits and runs matter, because which side wins and what is fetched depend on times. Calendars
// are compared through normalised(), which turns them into text, and fetches through listings(),
// which can start from a remembered point in the request log. Work that a run puts on the queue
// needs waitForTheQueue() before its results are checked.
const QString kA = u"a@group.calendar.google.com"_s;

class GoogleEventScenarioTest : public GoogleEventSyncTest
{
protected:
    // The calendar's events and exceptions as "title|start|end" lines, sorted.
    QStringList normalised(KMCalCalendar *calendar)
    {
        // Two accounts hold separate objects for the same Google event, so their calendars can
        // only be compared by content.
        QStringList out;
        for (const auto &e : eventsIn(calendar)) {
            auto *event = dynamic_cast<KMCalEvent *>(e.get());
            out << event->title() + u'|' + event->startDate().value_or(km::Date()).toIsoString() + u'|' +
                       event->endDate().value_or(km::Date()).toIsoString();
            for (const auto &x : event->toMany(u"exceptions")) {
                auto *exception = dynamic_cast<KMCalEventException *>(x.get());
                // An exception is written with the occurrence it replaces, not with its own start
                // and end. The leading spaces keep it apart from an event of the same title.
                out << u"  "_s + exception->title() + u'|' +
                           exception->originalOccurrenceDate().value_or(km::Date()).toIsoString() +
                           (exception->isDeletedException() ? u"|deleted"_s : QString());
            }
        }
        // The store's order may differ between two calendars with the same content.
        out.sort();
        return out;
    }
    // The fake's listings of the calendar since line `from`: their queries.
    QList<QUrlQuery> listings(const QString &calendarID, qsizetype from = 0)
    {
        QList<QUrlQuery> out;
        for (const QString &line : eventRequests("GET", calendarID, from))
            out << QUrlQuery(line.section(u'?', 1));
        return out;
    }
    void waitForTheQueue()
    {
        // A failed wait leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(SyncRunner::waitUntil([] { return km::sync::syncOperationQueue().operationCount() == 0; }, 60000));
    }
};

TEST_F(GoogleEventScenarioTest, TwoAccountsOnOneCalendarConverge)
{
    fake.addCalendar(kA, u"Shared"_s);
    fake.putEvent(kA, googleEvent(u"g1"_s, u"G1"_s, 2));
    fake.putEvent(kA, googleEvent(u"g2"_s, u"G2"_s, 3));
    fake.putEvent(kA, googleEvent(u"s1"_s, u"Weekly"_s, 1,
                                  {{u"recurrence"_s, QJsonArray{u"RRULE:FREQ=WEEKLY;COUNT=4"_s}}}));
    // Replaces the second occurrence of the weekly series, which falls on 1, 8, 15 and 22
    // December.
    fake.putEvent(kA, googleEvent(u"s1_20261208T100000Z"_s, u"Moved"_s, 8,
                                  {{u"recurringEventId"_s, u"s1"_s},
                                   {u"originalStartTime"_s, QJsonObject{{u"dateTime"_s, rfc(8)}}}}));
    const ObjectID one = account;
    const ObjectID two = newAccount(u"Google 2"_s);
    ASSERT_EQ(run(SyncOperation::kFullTwoWay, one).error, km::Error());
    ASSERT_EQ(run(SyncOperation::kFullTwoWay, two).error, km::Error());
    KMCalCalendar *first = calendarFor(kA, one);
    KMCalCalendar *second = calendarFor(kA, two);
    // Both accounts read the same Google calendar but must each have a local one, or the
    // comparisons below would compare a calendar with itself.
    ASSERT_TRUE(first && second && first != second);
    ASSERT_EQ(normalised(first), normalised(second));

    // A: one new, one changed, one deleted, the moved occurrence deleted.
    newEvent(first, u"By one"_s, 10);
    eventTitled(first, u"G1"_s)->setTitle(u"G1 by one"_s);
    store()->managedObjectContext()->deleteObject(eventTitled(first, u"G2"_s));
    ASSERT_FALSE(store()->saveChanges());
    // Puts the run at a later time than the edits it has to send.
    clock.advance(60);
    ASSERT_EQ(run(SyncOperation::kFullTwoWay, one).error, km::Error());

    // B takes them in and changes some of its own.
    clock.advance(60);
    // This run has to come before the edits below: "By one" exists in the second calendar only
    // once it has been fetched.
    ASSERT_EQ(run(SyncOperation::kFullTwoWay, two).error, km::Error());
    newEvent(second, u"By two"_s, 12);
    eventTitled(second, u"By one"_s)->setTitle(u"By one, changed by two"_s);
    ASSERT_FALSE(store()->saveChanges());
    clock.advance(60);
    ASSERT_EQ(run(SyncOperation::kFullTwoWay, two).error, km::Error());

    clock.advance(60);
    // The first account needs another run to receive what the second one sent.
    const SyncRun last = run(SyncOperation::kFullTwoWay, one);
    ASSERT_EQ(last.error, km::Error()) << last.summary();
    const QStringList a = normalised(first);
    EXPECT_EQ(a, normalised(second));
    // The closing bar marks the end of the title, so "By one" under its old name wouldn't count.
    EXPECT_TRUE(a.filter(u"By one, changed by two|"_s).size() == 1) << a.join(u'\n').toStdString();
    // The filter is case-sensitive, so "By one, changed by two|" doesn't match here.
    EXPECT_TRUE(a.filter(u"By two|"_s).size() == 1);
    EXPECT_TRUE(a.filter(u"G1 by one|"_s).size() == 1);
    EXPECT_TRUE(a.filter(u"G2|"_s).isEmpty());
    int live = 0;
    for (const QJsonObject &e : fake.events(kA))
        live += e.value(u"status"_s).toString() != u"cancelled"_s && !e.contains(u"recurringEventId"_s);
    EXPECT_EQ(live, eventsIn(first).size());
}

TEST_F(GoogleEventScenarioTest, ALocalEditNewerThanGoogleIsKeptUnderAServerClockAhead)
{
    // Counted from the first sync, Google's edit is made at 100 s but stamped 130 s, and the local
    // edit is made at 110 s. Compared as they stand, Google would win; with the 30 s taken off,
    // its edit is at 100 s and the local one is newer.
    fake.server().setClockSkew(30);
    fake.addCalendar(kA, u"Work"_s);
    fake.putEvent(kA, googleEvent(u"g1"_s, u"Original"_s, 2));
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    KMCalCalendar *a = calendarFor(kA);
    ASSERT_TRUE(a);

    clock.advance(100);
    fake.putEvent(kA, googleEvent(u"g1"_s, u"Google edit"_s, 2)); // stamped 30 s ahead
    clock.advance(10);
    eventTitled(a, u"Original"_s)->setTitle(u"Local edit"_s);
    ASSERT_FALSE(store()->saveChanges());
    clock.advance(10);
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(r.error, km::Error()) << r.summary();
    // Both sides are checked: the local title must survive the fetch and must also reach Google.
    EXPECT_NE(eventTitled(a, u"Local edit"_s), nullptr);
    EXPECT_EQ(fake.event(kA, u"g1"_s).value(u"summary"_s).toString(), u"Local edit"_s);
}

TEST_F(GoogleEventScenarioTest, A410OnTheSecondPageRefreshesTheCalendarOnce)
{
    fake.addCalendar(kA, u"Work"_s);
    // Sixty events fill one page of 50 and leave 10 for a second. All of them change again below,
    // so that the incremental fetch needs two pages as well.
    for (int i = 0; i < 60; ++i)
        fake.putEvent(kA, googleEvent(u"e%1"_s.arg(i, 3, 10, QChar(u'0')), u"Event %1"_s.arg(i), 1 + i % 28));
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    clock.advance(3600);
    for (int i = 0; i < 60; ++i)
        fake.putEvent(kA, googleEvent(u"e%1"_s.arg(i, 3, 10, QChar(u'0')), u"Changed %1"_s.arg(i), 1 + i % 28));
    // Pages count from 0 here, so 1 is the second page, the request that carries a page token.
    fake.answerGoneAtPage(1);
    const qsizetype before = fake.requestLines().size();
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    EXPECT_EQ(r.linesContaining(u"Queueing a 'Refresh-calendar' sync for Calendar 'Work'"_s), 1) << r.summary();
    // The refresh is a separate operation queued by the run, so its requests and events may not be
    // there yet when run() returns.
    waitForTheQueue();

    const QList<QUrlQuery> after = listings(kA, before);
    ASSERT_EQ(after.size(), 4) << "two pages, then the refresh's two in full";
    EXPECT_TRUE(after[1].hasQueryItem(u"pageToken"_s));
    // The refresh starts over without a date, because it reads the calendar in full.
    EXPECT_FALSE(after[2].hasQueryItem(u"updatedMin"_s));
    KMCalCalendar *a = calendarFor(kA);
    ASSERT_TRUE(a);
    // Still 60 and not 120: the calendar is emptied before it is read again.
    EXPECT_EQ(eventsIn(a).size(), 60);
    EXPECT_NE(eventTitled(a, u"Changed 59"_s), nullptr);
    EXPECT_EQ(countOf(u"KMDeletedItem"_s), 0) << "the emptying leaves no deleted items";
}

TEST_F(GoogleEventScenarioTest, AnEventListingThatNeverEndsEndsTheRunAndKeepsTheDate)
{
    fake.addCalendar(kA, u"Work"_s);
    fake.putEvent(kA, googleEvent(u"g1"_s, u"One"_s, 2));
    // Every page now names the same next page. The first request has no token, the second sends
    // "again" and gets "again" back, and there the run has to give up.
    fake.setStuckEventPageToken(u"again"_s);
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    EXPECT_EQ(r.error.domain(), SyncOperationGoogleCalendar::kErrorDomain) << r.summary();
    EXPECT_EQ(r.linesContaining(u"The Event list of Calendar 'Work' does not end (page 2)"_s), 1) << r.summary();
    EXPECT_EQ(listings(kA).size(), 2) << "the repeated token is not asked for again";
    // An entry that isn't in the map converts to a default date, which must not count as a stored
    // one. Keeping a date here would make the next run skip events this one never read.
    EXPECT_FALSE(value(account, u"serverDateStates"_s).toMap().value(kA).value<km::Date>().seconds() > 0)
        << "no date stored";
}

TEST_F(GoogleEventScenarioTest, ASubscribedCalendarIsRefreshedOnceADay)
{
    const QString sub = u"en.usa#holiday@group.v.calendar.google.com"_s;
    fake.addCalendar(sub, u"Holidays"_s, u"reader"_s);
    fake.putEvent(sub, googleEvent(u"h1"_s, u"Holiday 1"_s, 24));
    fake.putEvent(sub, googleEvent(u"h2"_s, u"Holiday 2"_s, 25));
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    ASSERT_EQ(listings(sub).size(), 1);

    // Ten minutes later has to fall on the same day, so the starting time of the clock mustn't be
    // close to midnight.
    clock.advance(600);
    const SyncRun sameDay = run(SyncOperation::kFullTwoWay);
    EXPECT_EQ(sameDay.linesContaining(u"Skipping subscribed Calendar 'Holidays', it's already been refreshed today"_s), 1);
    EXPECT_EQ(listings(sub).size(), 1);

    // 86400 seconds are 24 hours, which reaches the next day from any starting time.
    clock.advance(86400);
    const SyncRun nextDay = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(nextDay.error, km::Error()) << nextDay.summary();
    EXPECT_EQ(nextDay.linesContaining(u"Deleting 2 Events from Calendar 'Holidays'"_s), 1);
    const QList<QUrlQuery> all = listings(sub);
    // Counted over the whole test: one listing from the first run, none from the second and one
    // from the third.
    ASSERT_EQ(all.size(), 2);
    EXPECT_FALSE(all[1].hasQueryItem(u"updatedMin"_s)) << "read in full again";
    // The two events are deleted and fetched anew, so the count stays at two.
    EXPECT_EQ(eventsIn(calendarFor(sub)).size(), 2);
}

TEST_F(GoogleEventScenarioTest, TheGapIsFilledUpToNextSyncMaxDateThenTheNormalFetchRuns)
{
    fake.addCalendar(kA, u"Work"_s);
    fake.putEvent(kA, googleEvent(u"g1"_s, u"Inside"_s, 5));
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    const km::Date max = decemberAt(20);
    // The map also holds the date of each calendar under its id. It is therefore read, extended
    // and written back; replacing it would lose the date that the normal fetch starts from.
    QVariantMap states = accountOnMain()->value(u"serverDateStates"_s).toMap();
    states.insert(SyncOperationGoogleCalendar::kNextSyncMaxDateKey, QVariant::fromValue(max));
    accountOnMain()->setValue(u"serverDateStates"_s, states);
    ASSERT_FALSE(store()->saveChanges());

    clock.advance(60);
    const qsizetype before = fake.requestLines().size();
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(r.error, km::Error()) << r.summary();
    const QList<QUrlQuery> after = listings(kA, before);
    // The first request fills the gap, with an upper limit and no change date; the second is the
    // usual incremental one, with a change date and no limit.
    ASSERT_EQ(after.size(), 2);
    EXPECT_FALSE(after[0].hasQueryItem(u"updatedMin"_s));
    // Fully decoded, so that percent-encoded characters in the time can't upset the parsing.
    EXPECT_EQ(km::google::dateFromRFC3339(after[0].queryItemValue(u"timeMax"_s, QUrl::FullyDecoded)), max);
    EXPECT_TRUE(after[1].hasQueryItem(u"updatedMin"_s));
    EXPECT_FALSE(after[1].hasQueryItem(u"timeMax"_s));
    // The key must be gone after a successful run, or the next sync would fill the same gap again.
    EXPECT_FALSE(value(account, u"serverDateStates"_s).toMap().contains(SyncOperationGoogleCalendar::kNextSyncMaxDateKey));
}

} // namespace
} // namespace km::test::gcal
