// Local events, exceptions and deletions sent through the real engine and store to
// FakeGoogleCalendar: one batch per calendar, exceptions after every new event, patches, deletes
// in batches of 50 with their failures, a deleted exception patched back, and an insert batch
// whose reply was lost after Google applied it.
#include "GoogleEventSyncSupport.h"

#include "model/KMCalEventException.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreSpanEdits.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ManagedObject;

namespace km::test::gcal
{
namespace google_event_send_test
{

// Runs real syncs against a fake Google and compares the run's log lines, the requests that
// reached the fake and the local sync records. A first sync brings the calendars into the store;
// then the tests change and save local items, and further syncs send them. A record's uid is the
// calendar id, a slash and the event id, so a record can be matched with the fake's event, whose
// etag must equal the record's syncToken. The length of the request log taken before a run keeps
// earlier traffic out of the counts.
const QString kA = u"a@group.calendar.google.com"_s;
const QString kB = u"b@group.calendar.google.com"_s;
// Started on 1 December, this rule gives 1, 8, 15 and 22 December, so the 8th and 15th used below
// are real occurrences.
const QJsonObject kWeekly{{u"recurrence"_s, QJsonArray{u"RRULE:FREQ=WEEKLY;COUNT=4"_s}}};

class GoogleEventSendTest : public GoogleEventSyncTest
{
protected:
    void SetUp() override
    {
        GoogleEventSyncTest::SetUp();
        // The calendars are put at the fake only, so a test has to sync once before calendarFor()
        // can find their local copies.
        fake.addCalendar(kA, u"A"_s);
        fake.addCalendar(kB, u"B"_s);
    }
    // Positions of the lines containing the texts, in the run's order (-1: missing).
    static QList<qsizetype> order(const SyncRun &r, const QStringList &texts)
    {
        QList<qsizetype> out;
        // Each search starts after the previous hit, so a text listed twice, as the batch line of
        // calendar A is below, needs two separate lines.
        qsizetype from = 0;
        for (const QString &t : texts) {
            qsizetype at = -1;
            for (qsizetype i = from; i < r.lines.size(); ++i)
                if (r.lines[i].contains(t)) {
                    at = i;
                    break;
                }
            out << at;
            // A missing text leaves the start where it was, so one gap gives one -1 and the later
            // texts are still looked for.
            from = at < 0 ? from : at + 1;
        }
        return out;
    }
    int deletedItems() { return countOf(u"KMDeletedItem"_s); }
};

TEST_F(GoogleEventSendTest, NewEventsGoOneCalendarABatchAndTheExceptionsLast)
{
    fake.putEvent(kA, googleEvent(u"s1"_s, u"Weekly"_s, 1, kWeekly));
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    KMCalCalendar *a = calendarFor(kA);
    KMCalCalendar *b = calendarFor(kB);
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 10; ++i)
        newEvent(a, u"A%1"_s.arg(i), 2 + i);
    // The first of the fifteen asks for notifications, so exactly one POST to B may carry
    // sendNotifications=true. A flag applied to the whole batch would show up as 15.
    for (int i = 0; i < 15; ++i)
        newEvent(b, u"B%1"_s.arg(i), 2 + i)->setShouldSendEventNotifications(i == 0);
    KMCalEvent *series = eventTitled(a, u"Weekly"_s);
    ASSERT_TRUE(series);
    KMCalEventException *moved = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), series, decemberAt(8));
    ASSERT_TRUE(moved);
    moved->setTitle(u"Moved"_s);
    KMCalEventException *gone = KMCalCalendarStoreSpanEdits::exceptionForEventOnDate(store(), series, decemberAt(15));
    ASSERT_TRUE(gone);
    // The occurrence is marked as deleted but the exception object stays, so it is sent as a new
    // exception and ends as a cancelled instance at Google.
    gone->setIsDeletedException(true);
    // saveChanges() gives back an error, so false means that the save worked.
    ASSERT_FALSE(store()->saveChanges());

    const SyncRun r = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(r.error, km::Error()) << r.summary();
    // The first fetch finds 10 + 15 = 25 events and sends A's, the second finds B's 15, and then
    // the two exceptions follow. They must come last because their instances belong to a series
    // Google has to know.
    const QList<qsizetype> at =
        order(r, {u"New Events fetched: 25"_s, u"Batching Events for Calendar 'A'"_s, u"New Events fetched: 15"_s,
                  u"Batching Events for Calendar 'B'"_s, u"New Exceptions fetched: 2"_s,
                  u"Batching Events for Calendar 'A'"_s});
    EXPECT_FALSE(at.contains(-1)) << r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.passesOf(u"sendNewEventsToGoogle"_s), 3) << "A's 10, B's 15 (then to exceptions), the exceptions";
    // Ten new events and two exceptions: the exceptions are posted to A as well, the deleted one
    // included.
    EXPECT_EQ(eventRequests("POST", kA).size(), 12);
    const QStringList toB = eventRequests("POST", kB);
    EXPECT_EQ(toB.size(), 15);
    EXPECT_EQ(toB.filter(u"sendNotifications=true"_s).size(), 1);

    // Every local item is linked to Google's copy, with its etag.
    for (KMCalCalendar *calendar : {a, b}) {
        const QString id = calendar == a ? kA : kB;
        for (const auto &event : eventsIn(calendar)) {
            ManagedObject *record = recordOf(event.get());
            ASSERT_TRUE(record);
            const QString uid = record->value(u"uid").toString();
            // The prefix check also makes the mid() below valid, which skips the calendar id and
            // the slash to leave Google's event id.
            ASSERT_TRUE(uid.startsWith(id + u'/')) << uid.toStdString();
            EXPECT_EQ(record->value(u"syncToken").toString(),
                      fake.event(id, uid.mid(id.size() + 1)).value(u"etag"_s).toString());
            EXPECT_FALSE(record->value(u"pendingSync").toBool());
        }
    }
    // An instance's id is the series id and the original start in UTC, so the occurrence of 8
    // December at 10:00 is s1_20261208T100000Z.
    EXPECT_EQ(fake.event(kA, u"s1_20261208T100000Z"_s).value(u"summary"_s).toString(), u"Moved"_s);
    EXPECT_EQ(fake.event(kA, u"s1_20261215T100000Z"_s).value(u"status"_s).toString(), u"cancelled"_s);
    EXPECT_EQ(recordOf(moved)->value(u"uid"_s).toString(), kA + u"/s1_20261208T100000Z"_s);

    // Google's copies come back unchanged: nothing doubled, nothing sent again.
    clock.advance(60);
    // Requests from this position on belong to the next run; without it the 12 POSTs above would
    // be counted again.
    const qsizetype before = fake.requestLines().size();
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    // The ten new events and the series; the two exceptions are not part of this fetch.
    EXPECT_EQ(eventsIn(a).size(), 11);
    EXPECT_EQ(eventsIn(b).size(), 15);
    EXPECT_TRUE(eventRequests("POST", kA, before).isEmpty());
    EXPECT_TRUE(eventRequests("PATCH", kA, before).isEmpty());
}

TEST_F(GoogleEventSendTest, ChangesArePatchedAndDeletionsGoInFiftiesWithTheirFailures)
{
    // Ids are padded to three digits but titles are not: i = 7 gives e007 and "Event 7". The
    // remainder keeps the day between 1 and 28, so i = 61 falls on day 6.
    for (int i = 0; i < 62; ++i)
        fake.putEvent(kA, googleEvent(u"e%1"_s.arg(i, 3, 10, QChar(u'0')), u"Event %1"_s.arg(i), 1 + i % 28));
    fake.putEvent(kA, googleEvent(u"s1"_s, u"Weekly"_s, 1, kWeekly));
    fake.putEvent(kA, googleEvent(u"s1_20261208T100000Z"_s, u"Moved"_s, 8,
                                  {{u"recurringEventId"_s, u"s1"_s},
                                   {u"originalStartTime"_s, QJsonObject{{u"dateTime"_s, rfc(8)}}}}));
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    KMCalCalendar *a = calendarFor(kA);
    ASSERT_TRUE(a);
    // 62 single events and the series; the moved occurrence has become an exception and is looked
    // up through the series below.
    ASSERT_EQ(eventsIn(a).size(), 63);

    eventTitled(a, u"Event 60"_s)->setTitle(u"Changed 60"_s);
    eventTitled(a, u"Event 61"_s)->setTitle(u"Changed 61"_s);
    // Events 0 to 59 go, which is one full batch of 50 and a rest of 10. Events 60 and 61 stay for
    // the patches.
    for (int i = 0; i < 60; ++i)
        store()->managedObjectContext()->deleteObject(eventTitled(a, u"Event %1"_s.arg(i)));
    KMCalEvent *series = eventTitled(a, u"Weekly"_s);
    const km::ostore::ObjectList exceptions = series->toMany(u"exceptions");
    ASSERT_EQ(exceptions.size(), 1);
    store()->managedObjectContext()->deleteObject(exceptions.first().get());
    ASSERT_FALSE(store()->saveChanges());
    // 60 events and one exception each leave a deletion waiting to be sent.
    ASSERT_EQ(deletedItems(), 61);

    // e000 is already gone at Google, e001 may not be deleted, e002 meets a passing failure.
    fake.cancelEvent(kA, u"e000"_s);
    const QString events = u"/calendar/v3/calendars/"_s + kA + u"/events/"_s;
    fake.api().injectError("DELETE", events + u"e001"_s, 403, u"forbidden"_s, u"Forbidden"_s);
    fake.api().injectError("DELETE", events + u"e002"_s, 500, u"internalError"_s, u"Internal Error"_s);
    clock.advance(60);
    const qsizetype before = fake.requestLines().size();
    const SyncRun r = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(r.error, km::Error()) << r.summary();
    // The exception's deletion is not in these counts: 50 + 10 are the plain events, and the
    // exception is put back by a patch instead.
    EXPECT_EQ(r.linesContaining(u"Deleted Events fetched: 50"_s), 1);
    EXPECT_EQ(r.linesContaining(u"Deleted Events fetched: 10"_s), 1);
    EXPECT_EQ(r.passesOf(u"sendDeletedEventsToGoogle"_s), 2);
    // The fake logs the parts that reach it: the two injected answers come before.
    EXPECT_EQ(eventRequests("DELETE", kA, before).size(), 58);
    EXPECT_EQ(r.linesContaining(u"Got error 410 response from Google while deleting object UID: "_s + kA +
                                u"/e000"_s),
              1);
    EXPECT_EQ(r.linesContaining(u"Got error forbidden response from Google"_s), 1);
    EXPECT_EQ(r.linesContaining(u"Deleting Event (UID="_s + kA + u"/e002) failed for now (500)"_s), 1);
    EXPECT_TRUE(r.reports.filter(u"Event Delete Failed"_s).isEmpty()) << r.summary();
    // 410 and 403 end the deletion for good, as asking again would not change the answer. The 500
    // for e002 leaves its entry in place for a later sync.
    EXPECT_EQ(deletedItems(), 1) << "only the delete that may pass is kept";
    EXPECT_EQ(fake.event(kA, u"e003"_s).value(u"status"_s).toString(), u"cancelled"_s);
    EXPECT_EQ(fake.event(kA, u"e002"_s).value(u"status"_s).toString(), u"confirmed"_s);

    // The patches, and the deleted exception put back as the series' occurrence.
    const QStringList patches = eventRequests("PATCH", kA, before);
    // Two changed titles and the restored occurrence.
    EXPECT_EQ(patches.size(), 3) << patches.join(u'\n').toStdString();
    EXPECT_EQ(fake.event(kA, u"e060"_s).value(u"summary"_s).toString(), u"Changed 60"_s);
    // The etag changes with the patch, so the record must take the new one from the reply.
    EXPECT_EQ(recordOf(eventTitled(a, u"Changed 60"_s))->value(u"syncToken"_s).toString(),
              fake.event(kA, u"e060"_s).value(u"etag"_s).toString());
    const QJsonObject instance = fake.event(kA, u"s1_20261208T100000Z"_s);
    // The instance was called "Moved"; having the series' title again shows that the patch undid
    // the exception's own values.
    EXPECT_EQ(instance.value(u"summary"_s).toString(), u"Weekly"_s);
    // The series holds one exception again, with a record linked to the instance, although the
    // local one was deleted.
    const km::ostore::ObjectList fresh = series->toMany(u"exceptions");
    ASSERT_EQ(fresh.size(), 1);
    ManagedObject *freshRecord = recordOf(fresh.first().get());
    ASSERT_TRUE(freshRecord);
    EXPECT_EQ(freshRecord->value(u"uid"_s).toString(), kA + u"/s1_20261208T100000Z"_s);
    EXPECT_EQ(freshRecord->value(u"syncToken"_s).toString(), instance.value(u"etag"_s).toString());

    // The kept deletion is sent by the next sync.
    clock.advance(60);
    // No new error is injected, so the DELETE for e002 now gets through and the last waiting entry
    // goes.
    ASSERT_EQ(run(SyncOperation::kUploadOnly).error, km::Error());
    EXPECT_EQ(deletedItems(), 0);
    EXPECT_EQ(fake.event(kA, u"e002"_s).value(u"status"_s).toString(), u"cancelled"_s);
}

TEST_F(GoogleEventSendTest, AnInsertWhoseReplyWasLostIsNotMadeTwice)
{
    // Both calendars are empty at this point; the sync is needed to create the local calendar.
    ASSERT_EQ(run(SyncOperation::kFullTwoWay).error, km::Error());
    KMCalCalendar *a = calendarFor(kA);
    ASSERT_TRUE(a);
    for (int i = 0; i < 3; ++i)
        newEvent(a, u"New %1"_s.arg(i), 3 + i);
    ASSERT_FALSE(store()->saveChanges());
    // The client sends the batch again on its own: answered 409, which links the records.
    clock.advance(60);
    // One reply is lost, so the batch is applied, sent again within the same run and answered 409
    // for its three events.
    fake.api().dropBatchRepliesAfterApplying(1);
    const SyncRun retried = run(SyncOperation::kUploadOnly);
    ASSERT_EQ(retried.error, km::Error()) << retried.summary();
    EXPECT_EQ(retried.linesContaining(u"is already on Google"_s), 3);
    EXPECT_EQ(fake.events(kA).size(), 3);
    for (int i = 0; i < 3; ++i)
        newEvent(a, u"Lost %1"_s.arg(i), 6 + i);
    ASSERT_FALSE(store()->saveChanges());
    // Enough lost replies to make the whole run fail, unlike the single one above. The count is
    // set back to 0 afterwards so that the next runs get their answers.
    fake.api().dropBatchRepliesAfterApplying(10);
    const SyncRun lost = run(SyncOperation::kUploadOnly);
    fake.api().dropBatchRepliesAfterApplying(0);
    EXPECT_EQ(fake.events(kA).size(), 6) << "Google applied the batch";
    EXPECT_NE(lost.error, km::Error()) << "the reply never came";

    // The fetch of the next sync meets Google's copies first: they are linked to the waiting
    // records, not taken in as new events.
    clock.advance(60);
    const SyncRun next = run(SyncOperation::kFullTwoWay);
    ASSERT_EQ(next.error, km::Error()) << next.summary();
    EXPECT_EQ(fake.events(kA).size(), 6);
    // The three "Lost" events are matched here by the fetch, before any insert is repeated.
    EXPECT_EQ(next.linesContaining(u"linked to its waiting insert"_s), 3);
    // Three "New" and three "Lost" events: taking the fetched copies in as new would give nine.
    EXPECT_EQ(eventsIn(a).size(), 6);

    // Upload-only fetches nothing: the insert is sent again under the same id and answered 409.
    newEvent(a, u"Later"_s, 9);
    ASSERT_FALSE(store()->saveChanges());
    fake.api().dropBatchRepliesAfterApplying(10);
    EXPECT_NE(run(SyncOperation::kUploadOnly).error, km::Error());
    fake.api().dropBatchRepliesAfterApplying(0);
    clock.advance(60);
    const SyncRun again = run(SyncOperation::kUploadOnly);
    ASSERT_EQ(again.error, km::Error()) << again.summary();
    EXPECT_EQ(again.linesContaining(u"is already on Google"_s), 1);
    EXPECT_EQ(fake.events(kA).size(), 7);
    EXPECT_EQ(eventsIn(a).size(), 7);
    // Whichever way an event was linked, its uid must name an event the fake has, and the client's
    // own id kept for the insert must be gone from xProperties.
    for (const auto &event : eventsIn(a)) {
        ManagedObject *record = recordOf(event.get());
        const QString uid = record->value(u"uid"_s).toString();
        EXPECT_FALSE(fake.event(kA, uid.mid(kA.size() + 1)).isEmpty()) << uid.toStdString();
        EXPECT_FALSE(record->value(u"xProperties"_s).toMap().contains(SyncOperationGoogleCalendar::kClientEventIDKey));
    }
}

} // namespace google_event_send_test
} // namespace km::test::gcal
