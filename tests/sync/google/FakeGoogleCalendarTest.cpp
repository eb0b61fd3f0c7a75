// FakeGoogleCalendar read through the real API client: the list by role and page, the page size
// bounds, the field mask, inserts with their owner entries, patches changing both etags, unknown
// calendars; event writes (client ids, instances, patch semantics, deletes) and event listings by
// time window and updatedMin age.
#include "peers/FakeGoogleCalendar.h"

#include "platform/base/SerialQueue.h"
#include "support/TestClock.h"
#include "sync/google/GoogleApiService.h"
#include "sync/oauth/OAuth2Auth.h"

#include <QJsonArray>
#include <future>
#include <gtest/gtest.h>

namespace fake_google_calendar_test {

using namespace Qt::StringLiterals;
using km::google::GoogleApiService;
using km::google::GoogleBatchQuery;
using km::google::GoogleQuery;
using km::google::GoogleResult;
using km::test::FakeGoogleCalendar;

// Seconds counted from 2001-01-01 UTC: 794793600 / 86400 = 9199 whole days, which gives midnight
// UTC on 2026-03-10. The clock, the token expiry and the updatedMin ages hang on it, while the
// event times below are literal strings.
constexpr double kNow = 794793600.0;

// Fixture that puts a real GoogleApiService in front of the in-process fake. Tests prepare state
// directly on the fake, send queries through call(), then check both the parsed answer and what
// the fake now holds.
class FakeGoogleCalendarTest : public ::testing::Test
{
protected:
    // Registers a token with the fake, points the service at the fake's address, then builds the
    // service with that same token. The auth gets "at" with an hour left and an empty refresh
    // token, so it has nothing to renew a refused token with; the two strings must stay equal.
    void SetUp() override
    {
        fake.api().addGrant(u"rt"_s, u"at"_s, 3600);
        const QByteArray root = fake.api().root();
        // The hook is static and not tied to this fixture, so the lambda holds its own copy of the
        // root instead of a reference to a local that is gone once SetUp returns.
        GoogleApiService::setAPIRootHook([root] { return root; });
        service = std::make_unique<GoogleApiService>(
            GoogleApiService::Api::CalendarV3, std::make_shared<km::web::HttpClient>(),
            km::oauth::OAuth2Auth::create({u"Google"_s, u"at"_s, {}, km::Date(kNow + 3600), {}, {}}));
    }
    // Clears the static hook; left in place, it would send services of later tests to the address
    // of a fake that no longer exists.
    void TearDown() override { GoogleApiService::setAPIRootHook(nullptr); }

    struct Answer {
        GoogleResult result;
        km::Error error;
    };
    // Turns the asynchronous execute() into a blocking call, for single queries and batches alike.
    // The completion fulfils a promise and the test thread waits on its future. A failed request
    // is not a test failure here: it comes back in Answer::error for the caller to judge.
    template <class Q> Answer call(const Q &query)
    {
        // Shared ownership keeps the promise alive for as long as the completion holds it, and
        // makes the lambda copyable, which a bare std::promise would not be.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        service->execute(query, queue,
                         [promise](const km::web::Ticket &, const GoogleResult &r, const km::Error &e) {
                             // set_value throws if it is called twice, so this helper depends on
                             // one completion per query.
                             promise->set_value({r, e});
                         });
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns an Answer.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
    // Builds a calendar list query. An empty role, a zero size or an empty token leaves its
    // parameter out altogether, which is how the tests reach the fake's defaults.
    static GoogleQuery list(const QString &minRole, int maxResults, const QString &pageToken = {})
    {
        GoogleQuery q(u"calendar.calendarList.list"_s, "GET", u"users/me/calendarList"_s);
        if (!minRole.isEmpty())
            q.setQueryString(u"minAccessRole"_s, minRole);
        if (maxResults)
            q.setQueryInteger(u"maxResults"_s, maxResults);
        if (!pageToken.isEmpty())
            q.setQueryString(u"pageToken"_s, pageToken);
        return q;
    }

    // Members are built in this order and destroyed in reverse: the clock is set before the fake
    // exists, and the service goes away before the queue and the fake that it uses.
    km::test::TestClock clock{kNow};
    FakeGoogleCalendar fake;
    km::SerialQueue queue{u"fake-calendar-test"_s};
    std::unique_ptr<GoogleApiService> service;
};

// Follows page tokens until the list ends and compares the total and the first page with figures
// worked out from the 300 calendars, then checks the field mask and a bad token on the same data.
TEST_F(FakeGoogleCalendarTest, ListsByRoleInBoundedPagesWithTheFieldMask)
{
    // Ordered from least to most access. The order matters, because the loop below compares roles
    // by their index in this list.
    const QStringList roles{u"freeBusyReader"_s, u"reader"_s, u"writer"_s, u"owner"_s};
    for (int i = 0; i < 300; ++i)
        fake.addCalendar(u"c%1@group.calendar.google.com"_s.arg(i), u"C%1"_s.arg(i), roles[i % 4]);
    // With i % 4 each role gets 75 calendars, so "reader" and above is 3 * 75 = 225, "writer" 150
    // and "owner" 75. A maxResults of 0 sends no size and expects 100 entries; 30 over 75 owners
    // gives pages of 30, 30 and 15.
    struct Case {
        const char *minRole;
        int maxResults;
        int listed;    // all pages
        int firstPage; // entries
    } cases[] = {
        {"", 0, 300, 100},         {"freeBusyReader", 100, 300, 100},
        {"reader", 500, 225, 225}, {"writer", 250, 150, 150},
        {"owner", 30, 75, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minRole);
        // first stays -1 until a page has arrived, so that an empty first page would still be
        // recorded as 0. The pages counter ends the loop if tokens never run out; the longest case
        // here needs three pages.
        int listed = 0, first = -1, pages = 0;
        QString token;
        do {
            const Answer a = call(list(QString::fromLatin1(c.minRole), c.maxResults, token));
            ASSERT_FALSE(a.error) << a.error.toString().toStdString();
            if (first < 0)
                first = int(a.result.items.size());
            listed += int(a.result.items.size());
            // An empty minimum role is not in the list and indexOf gives -1, which max() raises to
            // 0, so that every known role passes while an unknown one, at -1, still fails.
            for (const QJsonValue &v : a.result.items)
                EXPECT_GE(roles.indexOf(v[u"accessRole"_s].toString()),
                          std::max<qsizetype>(0, roles.indexOf(QString::fromLatin1(c.minRole))));
            token = a.result.nextPageToken;
        } while (!token.isEmpty() && ++pages < 20);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(first, std::min(c.firstPage, c.listed));
    }
    GoogleQuery masked = list({}, 2);
    // The mask has spaces after its commas and must still parse. It has to name nextPageToken
    // itself, or the token checked below would be masked out along with the other fields.
    masked.setFields(u"nextPageToken, items(id, summary)"_s);
    const Answer a = call(masked);
    ASSERT_EQ(a.result.items.size(), 2);
    // QJsonObject returns its keys sorted, so this comparison holds whatever order the reply used.
    EXPECT_EQ(a.result.items[0].toObject().keys(), (QStringList{u"id"_s, u"summary"_s}));
    EXPECT_FALSE(a.result.nextPageToken.isEmpty());
    EXPECT_TRUE(call(list({}, 10, u"bogus"_s)).error) << "an unknown page token is refused";
}

// Follows one calendar from a batched insert through a patch, comparing the calendar with its list
// entry on the way. The second insert has no summary and must fail alone, without failing the
// batch.
TEST_F(FakeGoogleCalendarTest, InsertsGetAnOwnerEntryAndEveryWriteNewEtags)
{
    GoogleQuery insert(u"calendar.calendars.insert"_s, "POST", u"calendars"_s);
    insert.setBody({{u"summary"_s, u"Trips"_s}, {u"description"_s, u"Away"_s}});
    insert.setFields(u"id"_s);
    GoogleBatchQuery batch;
    // The request id is set before the query is added, as it is the key under which the part's
    // outcome is looked up below.
    insert.setRequestID(u"one"_s);
    batch.addQuery(insert);
    GoogleQuery untitled(u"calendar.calendars.insert"_s, "POST", u"calendars"_s);
    untitled.setBody({{u"description"_s, u"none"_s}});
    untitled.setRequestID(u"two"_s);
    batch.addQuery(untitled);
    const Answer inserted = call(batch);
    ASSERT_FALSE(inserted.error);
    const QJsonObject made = inserted.result.batch.successes.value(u"one"_s);
    EXPECT_EQ(made.keys(), QStringList{u"id"_s}) << "the mask";
    const QString id = made.value(u"id"_s).toString();
    EXPECT_TRUE(id.endsWith(u"@group.calendar.google.com"_s)) << id.toStdString();
    EXPECT_EQ(inserted.result.batch.failures.value(u"two"_s).code, 400);
    // Taken before the patch and kept as the old state: the etag comparison after the patch needs
    // it.
    const QJsonObject entry = fake.calendarListEntry(id);
    EXPECT_EQ(entry.value(u"accessRole"_s).toString(), u"owner"_s);
    EXPECT_EQ(entry.value(u"summary"_s).toString(), u"Trips"_s);

    GoogleQuery patch(u"calendar.calendars.patch"_s, "PATCH", u"calendars/{calendarId}"_s);
    patch.setPathParameter(u"calendarId"_s, id);
    patch.setBody({{u"summary"_s, u"Holidays"_s}});
    ASSERT_FALSE(call(patch).error);
    EXPECT_EQ(fake.calendarListEntry(id).value(u"summary"_s).toString(), u"Holidays"_s);
    EXPECT_NE(fake.calendarListEntry(id).value(u"etag"_s), entry.value(u"etag"_s));
    // The calendar and its list entry are separate resources with an etag each, so the two must
    // differ even after the same patch.
    EXPECT_NE(fake.calendar(id).value(u"etag"_s), fake.calendarListEntry(id).value(u"etag"_s));

    GoogleQuery missing(u"calendar.calendarList.get"_s, "GET", u"users/me/calendarList/{calendarId}"_s);
    missing.setPathParameter(u"calendarId"_s, u"nobody@group.calendar.google.com"_s);
    const Answer gone = call(missing);
    EXPECT_EQ(gone.error.code(), 404);
    EXPECT_EQ(gone.error.userInfo().value(u"reason"_s).toString(), u"notFound"_s);
}

const QString kCal = u"w@group.calendar.google.com"_s;

// An empty event id addresses the collection, for inserts and listings; otherwise the path names
// one event. An empty body is not set at all, so listings and deletes carry none.
GoogleQuery eventQuery(const char *method, const QString &eventId, const QJsonObject &body = {})
{
    const QByteArray m(method);
    GoogleQuery q(u"calendar.events"_s, m,
                  eventId.isEmpty() ? u"calendars/{calendarId}/events"_s : u"calendars/{calendarId}/events/{eventId}"_s);
    q.setPathParameter(u"calendarId"_s, kCal);
    if (!eventId.isEmpty())
        q.setPathParameter(u"eventId"_s, eventId);
    if (!body.isEmpty())
        q.setBody(body);
    return q;
}

QJsonObject timed(const QString &start, const QString &end)
{
    return {{u"start"_s, QJsonObject{{u"dateTime"_s, start}}}, {u"end"_s, QJsonObject{{u"dateTime"_s, end}}}};
}

// The steps build on each other: the series inserted first is the duplicate in the error table,
// the parent of both instances and the target of the patch, so their order must be kept.
TEST_F(FakeGoogleCalendarTest, EventWritesFollowTheReference)
{
    fake.addCalendar(kCal, u"Work"_s);
    QJsonObject body = timed(u"2026-12-01T10:00:00Z"_s, u"2026-12-01T11:00:00Z"_s);
    body.insert(u"summary"_s, u"Weekly"_s);
    body.insert(u"id"_s, u"0123456789abcdefuv"_s);
    body.insert(u"recurrence"_s, QJsonArray{u"RRULE:FREQ=WEEKLY;COUNT=4"_s});
    body.insert(u"reminders"_s, QJsonObject{{u"useDefault"_s, false}, {u"overrides"_s, QJsonArray{}}});
    const Answer made = call(eventQuery("POST", {}, body));
    ASSERT_FALSE(made.error) << made.error.toString().toStdString();
    const QString series = made.result.object.value(u"id"_s).toString();
    EXPECT_EQ(series, u"0123456789abcdefuv"_s) << "the client's id is kept";
    // The form is 2026-03-10T00:00:00.000Z, 24 characters; without the milliseconds it would be
    // 20.
    EXPECT_EQ(made.result.object.value(u"updated"_s).toString().size(), 24) << "milliseconds";

    QJsonObject badId = timed(u"2026-12-02T10:00:00Z"_s, u"2026-12-02T11:00:00Z"_s);
    // Base32hex ids use the digits and lower-case a to v, so both the capitals and the underscore
    // break the rule.
    badId.insert(u"id"_s, u"Not_Valid"_s);
    struct Case {
        const char *name;
        const char *method;
        QString eventId;
        QJsonObject body;
        int code; // 0: success
        QString reason;
    } cases[] = {
        {"the same client id again", "POST", {}, body, 409, u"duplicate"_s},
        {"an id outside base32hex", "POST", {}, badId, 400, u"invalid"_s},
        {"a patch of an unknown event", "PATCH", u"nothing"_s, {{u"summary"_s, u"x"_s}}, 404, u"notFound"_s},
        {"a delete of an unknown event", "DELETE", u"nothing"_s, {}, 404, u"notFound"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = call(eventQuery(c.method, c.eventId, c.body));
        EXPECT_EQ(a.error.code(), c.code);
        EXPECT_EQ(a.error.userInfo().value(u"reason"_s).toString(), c.reason);
    }

    // An instance inserted as an override gets Google's instance id.
    QJsonObject moved = timed(u"2026-12-08T12:00:00Z"_s, u"2026-12-08T13:00:00Z"_s);
    moved.insert(u"recurringEventId"_s, series);
    // 11:00 at +01:00 is 10:00 UTC, the second weekly occurrence. The expected id suffix is this
    // original start in UTC, 20261208T100000Z, and not the new 12:00 start.
    moved.insert(u"originalStartTime"_s, QJsonObject{{u"dateTime"_s, u"2026-12-08T11:00:00+01:00"_s}});
    const Answer instance = call(eventQuery("POST", {}, moved));
    ASSERT_FALSE(instance.error);
    EXPECT_EQ(instance.result.object.value(u"id"_s).toString(), series + u"_20261208T100000Z"_s);

    // Patch: members replace, null clears, objects merge; a patch of an instance id makes its override.
    const QString etag = fake.event(kCal, series).value(u"etag"_s).toString();
    ASSERT_FALSE(call(eventQuery("PATCH", series,
                                 {{u"description"_s, u"Agenda"_s},
                                  {u"location"_s, QJsonValue::Null},
                                  {u"reminders"_s, QJsonObject{{u"useDefault"_s, true}}}}))
                     .error);
    const QJsonObject patched = fake.event(kCal, series);
    EXPECT_EQ(patched.value(u"description"_s).toString(), u"Agenda"_s);
    // The insert never set a location, so this shows that a null for an absent member leaves it
    // absent instead of storing a null.
    EXPECT_FALSE(patched.contains(u"location"_s));
    EXPECT_TRUE(patched.value(u"reminders"_s).toObject().contains(u"overrides"_s)) << "merged";
    EXPECT_NE(patched.value(u"etag"_s).toString(), etag);
    // 15 December is the third occurrence of the series and has no stored event yet, so the patch
    // has to create one, linked to its series.
    ASSERT_FALSE(call(eventQuery("PATCH", series + u"_20261215T100000Z"_s, {{u"summary"_s, u"Once"_s}})).error);
    const QJsonObject override = fake.event(kCal, series + u"_20261215T100000Z"_s);
    EXPECT_EQ(override.value(u"recurringEventId"_s).toString(), series);
    EXPECT_EQ(override.value(u"summary"_s).toString(), u"Once"_s);

    // Delete: 204, then 410; the event stays as cancelled.
    GoogleQuery del = eventQuery("DELETE", series + u"_20261208T100000Z"_s);
    del.setQueryBool(u"sendUpdates"_s, true);
    EXPECT_FALSE(call(del).error);
    // Sends the same query again. Both requests carry the parameter, so the count of 2 below
    // includes the refused one.
    EXPECT_EQ(call(del).error.code(), 410);
    EXPECT_EQ(fake.event(kCal, series + u"_20261208T100000Z"_s).value(u"status"_s).toString(), u"cancelled"_s);
    EXPECT_EQ(fake.requestLines().filter(u"sendUpdates=true"_s).size(), 2) << "parameters are recorded";
}

TEST_F(FakeGoogleCalendarTest, EventListingsByWindowAndUpdatedMinAge)
{
    fake.addCalendar(kCal, u"Work"_s);
    // Stores events straight in the fake, so that this test depends on the listing alone and not
    // on inserts through the client.
    auto put = [&](const QString &id, const QString &start, const QString &end, const QString &rule = {}) {
        QJsonObject e = timed(start, end);
        e.insert(u"id"_s, id);
        if (!rule.isEmpty())
            e.insert(u"recurrence"_s, QJsonArray{rule});
        fake.putEvent(kCal, e);
    };
    put(u"early"_s, u"2026-11-01T10:00:00Z"_s, u"2026-11-01T11:00:00Z"_s);
    put(u"inside"_s, u"2026-12-05T10:00:00Z"_s, u"2026-12-05T11:00:00Z"_s);
    // Starts in November and ends at 01:00 on 1 December, so it belongs to the December window by
    // overlap, not by its start.
    put(u"spans"_s, u"2026-11-30T23:00:00Z"_s, u"2026-12-01T01:00:00Z"_s);
    put(u"count"_s, u"2026-11-01T10:00:00Z"_s, u"2026-11-01T11:00:00Z"_s, u"RRULE:FREQ=WEEKLY;COUNT=6"_s);
    put(u"until"_s, u"2026-10-01T10:00:00Z"_s, u"2026-10-01T11:00:00Z"_s, u"RRULE:FREQ=DAILY;UNTIL=20261015T100000Z"_s);
    put(u"open"_s, u"2026-01-01T10:00:00Z"_s, u"2026-01-01T11:00:00Z"_s, u"RRULE:FREQ=MONTHLY"_s);
    put(u"later"_s, u"2027-01-05T10:00:00Z"_s, u"2027-01-05T11:00:00Z"_s);
    // Returns the listed ids sorted, so the expectations do not depend on the server's order. A
    // recurring series shows up once, under its own id, when an occurrence falls in the window.
    auto ids = [&](const QString &min, const QString &max) {
        GoogleQuery q = eventQuery("GET", {});
        if (!min.isEmpty())
            q.setQueryString(u"timeMin"_s, min);
        if (!max.isEmpty())
            q.setQueryString(u"timeMax"_s, max);
        const Answer a = call(q);
        EXPECT_FALSE(a.error);
        QStringList out;
        for (const QJsonValue &v : a.result.items)
            out << v[u"id"_s].toString();
        out.sort();
        return out;
    };
    EXPECT_EQ(ids(u"2026-12-01T00:00:00Z"_s, u"2027-01-01T00:00:00Z"_s),
              (QStringList{u"count"_s, u"inside"_s, u"open"_s, u"spans"_s}))
        << "COUNT=6 weekly from 1 November reaches 6 December";
    // With no upper bound, "later" in 2027 counts, while "count" had its last occurrence on 6
    // December and drops out.
    EXPECT_EQ(ids(u"2026-12-07T00:00:00Z"_s, {}), (QStringList{u"later"_s, u"open"_s}));
    // With no lower bound, what counts is a start before 10 October: "open" began in January and
    // "until" on 1 October, and the rest begin in November or later.
    EXPECT_EQ(ids({}, u"2026-10-10T00:00:00Z"_s), (QStringList{u"open"_s, u"until"_s}));

    // The limit is seven days: an updatedMin eight days back must be refused and one six days back
    // accepted. The same query object is reused, so the second setQueryDate has to replace the
    // first value.
    fake.setUpdatedMinLimit(7 * 86400);
    GoogleQuery old = eventQuery("GET", {});
    old.setQueryDate(u"updatedMin"_s, km::Date(kNow - 8 * 86400));
    const Answer gone = call(old);
    EXPECT_EQ(gone.error.code(), 410);
    EXPECT_EQ(gone.error.userInfo().value(u"reason"_s).toString(), u"updatedMinTooLongAgo"_s);
    old.setQueryDate(u"updatedMin"_s, km::Date(kNow - 6 * 86400));
    EXPECT_FALSE(call(old).error);
}

} // namespace fake_google_calendar_test
