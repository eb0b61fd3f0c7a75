// Queries and batches against the fake Google API: raw request lines, results, the error
// envelopes, the 401 resend, retries, cancel, and no secret in any log.
#include "sync/google/GoogleApiService.h"
#include "sync/google/GoogleErrors.h"

#include "peers/FakeGoogleApi.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"

#include "sync/web/MultipartMixed.h"
#include "foundation/TornelHttpFetcher.h"
#include "platform/base/Log.h"
#include "platform/base/SerialQueue.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QJsonDocument>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>

namespace google_api_service_test {

using namespace km::google;
using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;
using km::test::FakeHttpServer;
using km::test::HttpAnswer;
using km::test::HttpExchange;

namespace {

constexpr double kNow = 794793600.0; // 2026-03-10T00:00:00Z
// Holds both '#' and '@'. An unescaped '#' would start a URL fragment and cut the path short,
// which makes this id a good probe of path encoding.
const QString kHoliday = QStringLiteral("en.usa#holiday@group.v.calendar.google.com");

// Carries one completion from the service's queue to the test thread. The completion writes the
// fields under the mutex, and tests read the result and error after wait() has seen calls rise.
struct Outcome {
    std::mutex mutex;
    std::condition_variable cv;
    // Serves as the wait condition and as a tally, so a test can also show that a completion did
    // not run twice.
    int calls = 0;
    km::web::Ticket ticket;
    GoogleResult result;
    km::Error error;
    // The predicate is checked before sleeping, so a completion that ran before this call is not
    // missed. Returns false after 20 seconds without one.
    bool wait()
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return calls > 0; });
    }
};

// Fixture with a fake Google API, a token endpoint and a service wired to both. The credentials
// are distinctive strings, so that the log test can search for them in plain text.
class GoogleApiServiceTest : public ::testing::Test {
protected:
    // The client id and secret given to the fake must match those in the config hook, and the
    // grant must match the tokens in auth; otherwise the refreshes that several tests rely on
    // would be refused.
    void SetUp() override
    {
        fake.setClient(QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"));
        fake.addGrant(QStringLiteral("rt-s3cr3t"), QStringLiteral("at-s3cr3t"), 3600);
        const QByteArray endpoint = fake.tokenEndpoint();
        // Answers for whichever provider is asked for, so token requests go to the fake's
        // endpoint. The endpoint is captured by value because the hook outlives this function.
        OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
            return OAuth2Config{provider, endpoint, QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"),
                                OAuth2Config::ClientAuthentication::FormFields, 10};
        });
        const QByteArray root = fake.root();
        GoogleApiService::setAPIRootHook([root] { return root; });
        // Backoffs of 10 to 40 ms keep the retry tests fast while still going through the real
        // retry path.
        client->setRetryBackoff({0.01, 0.02, 0.04});
        // Caps a server's Retry-After at 50 ms. The retry test sends 120 seconds, far beyond the
        // 20 seconds that Outcome::wait() allows.
        client->setMaximumRetryAfter(0.05);
        service = std::make_unique<GoogleApiService>(GoogleApiService::Api::CalendarV3, client, auth);
    }
    // Both hooks are static, so they must be cleared here, or the next test would still be pointed
    // at this fake.
    void TearDown() override
    {
        GoogleApiService::setAPIRootHook(nullptr);
        OAuth2Config::setTestHook(nullptr);
    }

    // Sends a query and returns without waiting, so that a test can act while the request is under
    // way, as the cancel case does. The completion shares ownership of the Outcome and can
    // therefore arrive after the caller has let go of it.
    template <class Q>
    std::shared_ptr<Outcome> start(const Q &query, GoogleApiService &on)
    {
        auto o = std::make_shared<Outcome>();
        o->ticket = on.execute(query, queue, [o](const km::web::Ticket &t, const GoogleResult &r, const km::Error &e) {
            std::lock_guard lock(o->mutex);
            ++o->calls;
            o->ticket = t;
            o->result = r;
            o->error = e;
            o->cv.notify_all();
        });
        return o;
    }
    // start() on the fixture's service followed by a wait. A timeout is reported as a failure, yet
    // the Outcome is still returned with calls at 0.
    template <class Q>
    std::shared_ptr<Outcome> run(const Q &query)
    {
        auto o = start(query, *service);
        EXPECT_TRUE(o->wait());
        return o;
    }

    static GoogleQuery eventsList(const QString &calendar)
    {
        GoogleQuery q(QStringLiteral("calendar.events.list"), "GET", QStringLiteral("calendars/{calendarId}/events"));
        q.setPathParameter(QStringLiteral("calendarId"), calendar);
        return q;
    }
    // The key under which the fake stores events. The id stands here in plain form although the
    // request target carries it percent-encoded; the fake has to decode the path for the two to
    // meet.
    static QString eventsPath(const QString &calendar) { return QStringLiteral("/calendar/v3/calendars/") + calendar + QStringLiteral("/events"); }

    // Declared first so that the clock is set before the fake and the auth are built; the token
    // expiry is given relative to the same kNow.
    km::test::TestClock clock{kNow};
    km::test::FakeGoogleApi fake;
    // Shared with the service, so retry settings made on it in SetUp take effect there, and the
    // log test can build a second service on the same client.
    std::shared_ptr<km::web::HttpClient> client = std::make_shared<km::web::HttpClient>();
    // The expiry is an hour ahead, so the client believes the token valid and sends it without
    // refreshing first. Tests that want a refresh have to invalidate the token at the server or
    // replace this auth.
    std::shared_ptr<OAuth2Auth> auth = OAuth2Auth::create({OAuth2Config::kGoogle, QStringLiteral("at-s3cr3t"), QStringLiteral("rt-s3cr3t"),
                                                           km::Date(kNow + 3600), {}, QStringLiteral("a@example.com")});
    km::SerialQueue queue{QStringLiteral("test.google")};
    std::unique_ptr<GoogleApiService> service;
};

// Checks the exact bytes of the request target and body, then the kind of result that each reply
// turns into: a list page, a single resource, or nothing after a delete.
TEST_F(GoogleApiServiceTest, RawRequestLines)
{
    fake.putResource(eventsPath(kHoliday), {{QStringLiteral("id"), QStringLiteral("e1")}, {QStringLiteral("summary"), QStringLiteral("New Year")}});
    GoogleQuery list = eventsList(kHoliday);
    // One millisecond past midnight, to show that the fraction survives: it must appear as 00.001Z
    // in the target.
    list.setQueryDate(QStringLiteral("updatedMin"), km::Date(kNow + 0.001));
    list.setQueryBool(QStringLiteral("showDeleted"), true);
    list.setQueryInteger(QStringLiteral("maxResults"), 50);
    list.addQueryRepeated(QStringLiteral("privateExtendedProperty"), {QStringLiteral("a=1"), QStringLiteral("b c")});
    list.setFields(QStringLiteral("items(id,summary),nextPageToken"));
    const auto o = run(list);
    ASSERT_FALSE(o->error) << o->error.toString().toStdString();
    const HttpExchange x = fake.server().requests().last();
    // The parameters follow the order of the setter calls above. A space becomes %20 and not '+',
    // and an '=' inside a value becomes %3D, so that it cannot be taken for the separator.
    EXPECT_EQ(x.target, QByteArray("/calendar/v3/calendars/en.usa%23holiday%40group.v.calendar.google.com/events"
                                   "?updatedMin=2026-03-10T00%3A00%3A00.001Z&showDeleted=true&maxResults=50"
                                   "&privateExtendedProperty=a%3D1&privateExtendedProperty=b%20c"
                                   "&fields=items%28id%2Csummary%29%2CnextPageToken"));
    EXPECT_EQ(x.header("Authorization"), QByteArray("Bearer at-s3cr3t"));
    EXPECT_EQ(o->result.kind, GoogleResult::ListPage);
    ASSERT_EQ(o->result.items.size(), 1);
    EXPECT_EQ(o->result.items[0].toObject(), (QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")}, {QStringLiteral("summary"), QStringLiteral("New Year")}}));
    EXPECT_FALSE(o->result.object.contains(QStringLiteral("etag"))); // the mask left it out
    EXPECT_TRUE(o->ticket.requestLine().contains(QStringLiteral("-> 200, 1 attempt(s)")));
    EXPECT_FALSE(o->ticket.responseHeader("Date").isEmpty());

    // A patch with a JSON null: null sent, absent members not.
    GoogleQuery patch(QStringLiteral("calendar.events.patch"), "PATCH", QStringLiteral("calendars/{calendarId}/events/{eventId}"));
    patch.setPathParameter(QStringLiteral("calendarId"), kHoliday);
    patch.setPathParameter(QStringLiteral("eventId"), QStringLiteral("e1"));
    patch.setBody({{QStringLiteral("location"), QJsonValue::Null}, {QStringLiteral("summary"), QStringLiteral("x")}});
    const auto p = run(patch);
    ASSERT_FALSE(p->error) << p->error.toString().toStdString();
    // QJsonObject sorts its keys and the body is compact, so the whole body can be compared byte
    // for byte; any extra member would show.
    EXPECT_EQ(fake.server().requests().last().body, QByteArray("{\"location\":null,\"summary\":\"x\"}"));
    EXPECT_EQ(p->result.kind, GoogleResult::Resource);
    EXPECT_EQ(p->result.object.value(QStringLiteral("summary")).toString(), QStringLiteral("x"));
    // An etag value includes its own double quotes, hence the escaped ones in the literal.
    EXPECT_NE(p->result.object.value(QStringLiteral("etag")), fake.resources(eventsPath(kHoliday)).isEmpty() ? QJsonValue() : QJsonValue(QStringLiteral("\"1\"")));

    GoogleQuery del(QStringLiteral("calendar.events.delete"), "DELETE", QStringLiteral("calendars/{calendarId}/events/{eventId}"));
    del.setPathParameter(QStringLiteral("calendarId"), kHoliday);
    del.setPathParameter(QStringLiteral("eventId"), QStringLiteral("e1"));
    const auto d = run(del);
    EXPECT_FALSE(d->error);
    // A delete has no resource to return, so success shows as an empty error together with the
    // kind None.
    EXPECT_EQ(d->result.kind, GoogleResult::None);
}

// Mixes reads, a missing event and a delete in one batch, and looks each outcome up by the id that
// the caller chose.
TEST_F(GoogleApiServiceTest, BatchOutcomesByCallerId)
{
    const QString primary = QStringLiteral("primary");
    fake.putResource(eventsPath(primary), {{QStringLiteral("id"), QStringLiteral("e1")}, {QStringLiteral("summary"), QStringLiteral("one")}});
    fake.putResource(eventsPath(primary), {{QStringLiteral("id"), QStringLiteral("e2")}, {QStringLiteral("summary"), QStringLiteral("two")}});
    // Builds a get whose request id is the caller's own key. The ids used below contain colons and
    // slashes, so they also show that such characters come back unchanged in the results.
    auto get = [&](const QString &id, const QString &caller) {
        GoogleQuery q(QStringLiteral("calendar.events.get"), "GET", QStringLiteral("calendars/{calendarId}/events/{eventId}"));
        q.setPathParameter(QStringLiteral("calendarId"), primary);
        q.setPathParameter(QStringLiteral("eventId"), id);
        q.setRequestID(caller);
        return q;
    };
    GoogleBatchQuery batch;
    batch.addQuery(get(QStringLiteral("e1"), QStringLiteral("x-coredata://S/KMCalEvent/p1")));
    batch.addQuery(get(QStringLiteral("e2"), QStringLiteral("x-coredata://S/KMCalEvent/p2")));
    batch.addQuery(get(QStringLiteral("gone"), QStringLiteral("x-coredata://S/KMCalEvent/p3")));
    GoogleQuery del(QStringLiteral("calendar.events.delete"), "DELETE", QStringLiteral("calendars/{calendarId}/events/{eventId}"));
    del.setPathParameter(QStringLiteral("calendarId"), primary);
    del.setPathParameter(QStringLiteral("eventId"), QStringLiteral("e2"));
    del.setRequestID(QStringLiteral("x-coredata://S/KMCalEvent/p4"));
    // Added last on purpose: p2 reads e2 and p4 deletes it, so the expected "two" for p2 requires
    // the parts to be carried out in order.
    batch.addQuery(del);
    const auto o = run(batch);
    // The missing event fails its own part only; the error of the whole batch stays empty.
    ASSERT_FALSE(o->error) << o->error.toString().toStdString();
    const HttpExchange x = fake.server().requests().last();
    EXPECT_EQ(x.target, QByteArray("/batch/calendar/v3"));
    EXPECT_FALSE(x.body.contains("x-coredata")); // caller ids never reach the wire
    // A part's request line holds the path alone, with no scheme or host.
    EXPECT_TRUE(x.body.contains("\r\nGET /calendar/v3/calendars/primary/events/e1\r\n"));
    const GoogleBatchResult &r = o->result.batch;
    EXPECT_EQ(r.successes.value(QStringLiteral("x-coredata://S/KMCalEvent/p1")).value(QStringLiteral("summary")).toString(), QStringLiteral("one"));
    EXPECT_EQ(r.successes.value(QStringLiteral("x-coredata://S/KMCalEvent/p2")).value(QStringLiteral("summary")).toString(), QStringLiteral("two"));
    // The next check would also pass for a missing key, since value() then returns an empty
    // object. This one shows that the delete was really recorded as a success.
    EXPECT_TRUE(r.successes.contains(QStringLiteral("x-coredata://S/KMCalEvent/p4")));
    EXPECT_TRUE(r.successes.value(QStringLiteral("x-coredata://S/KMCalEvent/p4")).isEmpty()); // 204
    ASSERT_TRUE(r.failures.contains(QStringLiteral("x-coredata://S/KMCalEvent/p3")));
    EXPECT_EQ(r.failures.value(QStringLiteral("x-coredata://S/KMCalEvent/p3")).code, 404);
    EXPECT_EQ(r.failures.value(QStringLiteral("x-coredata://S/KMCalEvent/p3")).reason, QStringLiteral("notFound"));

    // 1001 queries are refused before anything is sent.
    GoogleBatchQuery big;
    for (int i = 0; i < 1001; ++i)
        big.addQuery(get(QStringLiteral("e1"), QString::number(i)));
    // Comparing the request count before and after shows that the refusal comes from the service
    // itself and that nothing reached the server.
    const int before = fake.server().requests().size();
    const auto refused = run(big);
    EXPECT_EQ(refused->error.domain(), kGoogleApiServiceErrorDomain);
    EXPECT_EQ(refused->error.code(), GoogleBatchTooLarge);
    EXPECT_EQ(fake.server().requests().size(), before);
}

// A reply with parts out of order, one part missing and one that does not parse: every caller id
// gets exactly one outcome.
TEST_F(GoogleApiServiceTest, BatchReplyOutOfOrderAndIncomplete)
{
    // A bare server replaces the fake, because the reply has to be malformed in ways chosen here.
    FakeHttpServer raw;
    raw.route("POST", "/batch/calendar/v3", [](const HttpExchange &) {
        HttpAnswer a;
        a.headers = {{"Content-Type", "multipart/mixed; boundary=bb"}};
        // The number in each Content-ID is the position of the query in the batch. So 2 (C) comes
        // first, then 0 (A), then 3 (D) with a body that is not JSON, and 1 (B) does not appear.
        a.body = "--bb\r\nContent-Type: application/http\r\nContent-ID: <response-gbq-2>\r\n\r\n"
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"c\"}\r\n"
                 "--bb\r\nContent-Type: application/http\r\nContent-ID: <response-gbq-0>\r\n\r\n"
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"a\"}\r\n"
                 "--bb\r\nContent-Type: application/http\r\nContent-ID: <response-gbq-3>\r\n\r\n"
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\nnot json\r\n"
                 "--bb--\r\n";
        return a;
    });
    const QByteArray root = raw.base();
    // The service was already built in SetUp with the other root in place, so this works because
    // the hook is consulted when a request is made. TearDown clears the replacement too.
    GoogleApiService::setAPIRootHook([root] { return root; });
    GoogleBatchQuery batch;
    for (const char *id : {"A", "B", "C", "D"}) {
        GoogleQuery q = eventsList(QStringLiteral("primary"));
        q.setRequestID(QString::fromLatin1(id));
        batch.addQuery(q);
    }
    const auto o = run(batch);
    ASSERT_FALSE(o->error) << o->error.toString().toStdString();
    const GoogleBatchResult &r = o->result.batch;
    EXPECT_EQ(r.successes.value(QStringLiteral("A")).value(QStringLiteral("id")).toString(), QStringLiteral("a"));
    EXPECT_EQ(r.successes.value(QStringLiteral("C")).value(QStringLiteral("id")).toString(), QStringLiteral("c"));
    // B, which has no part, and D, whose part cannot be parsed, end the same way: a bad server
    // response under the caller's id, instead of a caller left without an outcome.
    EXPECT_EQ(r.failures.value(QStringLiteral("B")).code, km::URLErrorBadServerResponse);
    EXPECT_EQ(r.failures.value(QStringLiteral("D")).code, km::URLErrorBadServerResponse);
    // Together with the four lookups above, a total of 4 rules out an id that is listed as both
    // success and failure.
    EXPECT_EQ(r.successes.size() + r.failures.size(), 4);
}

// Goes from well-formed Google errors, through HTML pages and a dropped connection, to a cancelled
// request. Each stage sets its own faults on the shared fake and has to leave none behind for the
// next.
TEST_F(GoogleApiServiceTest, ErrorEnvelopesAndTransportErrors)
{
    // The code equals the HTTP status except for 500 with backendError, which is mapped to a
    // constant of its own.
    const struct {
        int status;
        const char *reason;
        long long code;
    } envelopes[] = {{401, "required", 401}, {403, "forbidden", 403}, {410, "updatedMinTooLongAgo", 410}, {500, "backendError", kGoogleBackendErrorCode}};
    for (const auto &e : envelopes) {
        // The 500 is injected three times because a list may be resent after a server error; with
        // a single injection, a resend would find the resource below and the error would never
        // surface.
        fake.injectError("GET", eventsPath(QStringLiteral("primary")), e.status, QString::fromLatin1(e.reason), QStringLiteral("Message ") + QString::number(e.status), e.status == 500 ? 3 : 1);
        // Gives the resend after the 401 something to find, so that its run can end in success.
        fake.putResource(eventsPath(QStringLiteral("primary")), {{QStringLiteral("id"), QStringLiteral("x")}});
        auto o = run(eventsList(QStringLiteral("primary")));
        if (e.status == 401) {
            // A 401 on a token believed valid: one refresh, one resend, then the answer.
            EXPECT_FALSE(o->error) << o->error.toString().toStdString();
            continue;
        }
        EXPECT_EQ(o->error.domain(), kGoogleJSONRPCErrorDomain) << e.status;
        EXPECT_EQ(o->error.code(), e.code) << e.status;
        EXPECT_EQ(o->error.userInfo().value(QStringLiteral("error")).toString(), QStringLiteral("Message ") + QString::number(e.status));
        EXPECT_EQ(o->error.userInfo().value(QStringLiteral("reason")).toString(), QString::fromLatin1(e.reason));
    }
    using Fault = FakeHttpServer::Fault;
    // With retries off, a fault set for one request reaches the caller instead of being hidden by
    // a second attempt.
    service->setRetryEnabled(false);
    fake.server().setFault("GET", "/calendar/v3/*", Fault::htmlError(502, 1));
    auto html = run(eventsList(QStringLiteral("primary")));
    EXPECT_EQ(html->error.domain(), kGoogleJSONRPCErrorDomain);
    EXPECT_EQ(html->error.code(), 502);
    fake.server().setFault("GET", "/calendar/v3/*", Fault::htmlError(200, 1));
    auto okHtml = run(eventsList(QStringLiteral("primary")));
    // The status is 200, yet an HTML body is no API answer: the request must fail on its content
    // type, not yield an empty result.
    EXPECT_EQ(okHtml->error.code(), -1016);
    EXPECT_TRUE(okHtml->error.localizedDescription().contains(QStringLiteral("unacceptable content-type: text/html")));
    fake.server().setFault("GET", "/calendar/v3/*", Fault::dropped());
    EXPECT_EQ(run(eventsList(QStringLiteral("primary")))->error.code(), km::URLErrorNetworkConnectionLost);
    // The dropped-connection fault was set without a count, so it is removed before the next
    // stage.
    fake.server().clearFaults();

    // Cancel while hanging: -999, once.
    fake.server().setFault("GET", "/calendar/v3/*", Fault::hang());
    const int seen = fake.server().requests().size();
    auto hanging = start(eventsList(QStringLiteral("primary")), *service);
    // Waits until the server has seen the request, for at most 2000 * 5 ms = 10 seconds, so that
    // the cancel hits a request in flight and not one still waiting to be sent.
    for (int i = 0; i < 2000 && fake.server().requests().size() == seen; ++i)
        QThread::msleep(5);
    hanging->ticket.cancel();
    ASSERT_TRUE(hanging->wait());
    EXPECT_EQ(hanging->error.code(), km::URLErrorCancelled);
    fake.server().clearFaults();
    // Lets the held request go, which gives a late reply the chance to cause a second completion.
    fake.server().releaseHeld();
    // An empty job run synchronously on the serial queue returns after the work queued before it,
    // so a second completion already queued would be counted by the check below.
    queue.sync([] {});
    EXPECT_EQ(hanging->calls, 1);
}

// Covers tokens that the server rejects although the client thinks them valid: for a single query,
// for a batch, and finally with a refresh token that is revoked as well. The token request count
// runs on through the stages.
TEST_F(GoogleApiServiceTest, RevokedAccessTokenRefreshesOnceAndResends)
{
    fake.putResource(QStringLiteral("/calendar/v3/users/me/calendarList"), {{QStringLiteral("id"), QStringLiteral("primary")}});
    // Only the server forgets the token. By its own expiry the client still holds a valid one, so
    // the first request goes out with it and is refused.
    fake.invalidateAccessTokens();
    GoogleQuery list(QStringLiteral("calendar.calendarList.list"), "GET", QStringLiteral("users/me/calendarList"));
    const int before = fake.server().requests().size();
    const auto o = run(list);
    ASSERT_FALSE(o->error) << o->error.toString().toStdString();
    EXPECT_EQ(fake.tokenRequests(), 1);
    const auto requests = fake.server().requests().mid(before);
    ASSERT_EQ(requests.size(), 3); // refused, token, resent
    EXPECT_EQ(requests[1].target, QByteArray("/token"));
    // The resent request must carry the newly issued token; repeating the old header would be
    // refused again.
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer " + fake.lastIssuedAccessToken().toUtf8());

    // A batch whose every part is 401 does the same.
    fake.invalidateAccessTokens();
    GoogleBatchQuery batch;
    batch.addQuery(list);
    // The same query twice and without a request id: the two successes expected below mean that
    // each part must still get a key of its own.
    batch.addQuery(list);
    const auto b = run(batch);
    ASSERT_FALSE(b->error);
    EXPECT_EQ(b->result.batch.successes.size(), 2);
    // One more than before: two refused parts lead to a single refresh for the whole batch, not
    // one for each.
    EXPECT_EQ(fake.tokenRequests(), 2);

    // Revoked for good: the refresh fails in the token domain and the tokens are gone.
    fake.invalidateAccessTokens();
    fake.revoke(QStringLiteral("rt-s3cr3t"));
    const auto refused = run(list);
    EXPECT_EQ(refused->error.domain(), km::oauth::kOAuth2TokenErrorDomain);
    // After a refused refresh the auth must stop claiming that it can authorize.
    EXPECT_FALSE(auth->canAuthorize());
}

// Counts attempts to tell apart what may be sent again from what may not. Lists and read-only
// batches are repeated after a passing error; a batch with an insert is repeated only if a second
// run could not create a second event.
TEST_F(GoogleApiServiceTest, RetriesOfListsAndBatches)
{
    using Fault = FakeHttpServer::Fault;
    fake.putResource(eventsPath(QStringLiteral("primary")), {{QStringLiteral("id"), QStringLiteral("x")}});
    // Two failures and then the real answer, so success takes exactly three attempts.
    fake.server().setFault("GET", "/calendar/v3/*", Fault::withStatus(503, {}, 2));
    auto o = run(eventsList(QStringLiteral("primary")));
    EXPECT_FALSE(o->error);
    EXPECT_EQ(o->ticket.attempts(), 3);

    // 403 rateLimitExceeded is transient; 403 forbidden is not.
    fake.injectError("GET", eventsPath(QStringLiteral("primary")), 403, QStringLiteral("rateLimitExceeded"), QStringLiteral("slow down"), 1);
    o = run(eventsList(QStringLiteral("primary")));
    EXPECT_FALSE(o->error);
    EXPECT_EQ(o->ticket.attempts(), 2);

    // 429 with Retry-After, waited up to the (test) cap.
    Fault busy = Fault::withStatus(429, "{}", 1);
    // 120 seconds is cut to the 0.05 set in SetUp. Without the cap, run() would give up after 20
    // seconds.
    busy.headers = {{"Retry-After", "120"}};
    fake.server().setFault("GET", "/calendar/v3/*", busy);
    o = run(eventsList(QStringLiteral("primary")));
    EXPECT_FALSE(o->error);
    EXPECT_EQ(o->ticket.attempts(), 2);

    // A batch with an insert is never sent twice.
    GoogleBatchQuery batch;
    GoogleQuery insert(QStringLiteral("calendar.events.insert"), "POST", QStringLiteral("calendars/{calendarId}/events"));
    insert.setPathParameter(QStringLiteral("calendarId"), QStringLiteral("primary"));
    // No id in the body, so the server would pick a new one each time. After a 503 the client
    // cannot know whether the event was made, and sending it again might make two.
    insert.setBody({{QStringLiteral("summary"), QStringLiteral("new")}});
    batch.addQuery(insert);
    fake.server().setFault("POST", "/batch/calendar/v3", Fault::withStatus(503, {}, 1));
    o = run(batch);
    EXPECT_EQ(o->error.code(), 503);
    // One attempt has also used up the single 503, which is why the next case sets the fault anew.
    EXPECT_EQ(o->ticket.attempts(), 1);
    // An insert that names its id is answered 409 when repeated: its batch may be sent again.
    GoogleBatchQuery named;
    insert.setBody({{QStringLiteral("id"), QStringLiteral("0123456789abcdef")}, {QStringLiteral("summary"), QStringLiteral("new")}});
    named.addQuery(insert);
    fake.server().setFault("POST", "/batch/calendar/v3", Fault::withStatus(503, {}, 1));
    o = run(named);
    EXPECT_FALSE(o->error);
    EXPECT_EQ(o->ticket.attempts(), 2);
    GoogleBatchQuery reads;
    reads.addQuery(eventsList(QStringLiteral("primary")));
    fake.server().setFault("POST", "/batch/calendar/v3", Fault::withStatus(503, {}, 1));
    o = run(reads);
    EXPECT_FALSE(o->error);
    EXPECT_EQ(o->ticket.attempts(), 2);
}

// Runs a refresh, a successful list and a failing list with sync logging on, then searches the log
// lines, the request lines and the error details for each credential in use, including the newly
// issued token.
TEST_F(GoogleApiServiceTest, SecretsReachNoLogLineErrorOrRequestLog)
{
    // Already expired by one second, so the first list has to refresh, which brings the refresh
    // token, the client secret and a new access token into play while the lines are being
    // captured.
    auth = OAuth2Auth::create({OAuth2Config::kGoogle, QStringLiteral("at-s3cr3t"), QStringLiteral("rt-s3cr3t"), km::Date(kNow - 1), {}, {}});
    service = std::make_unique<GoogleApiService>(GoogleApiService::Api::TasksV1, client, auth);
    fake.putResource(QStringLiteral("/tasks/v1/users/@me/lists"), {{QStringLiteral("id"), QStringLiteral("l1")}});
    QTemporaryDir logs;
    std::shared_ptr<Outcome> ok, failed;
    const int topics = km::log::topicMask();
    // Turns the sync topic on so that there are lines to search. The former mask is restored right
    // after the capture and before the first ASSERT, which could leave the test early.
    km::log::setTopicMask(km::log::Sync);
    const QStringList lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("google"), [&] {
        ok = run(GoogleQuery(QStringLiteral("tasks.tasklists.list"), "GET", QStringLiteral("users/@me/lists")));
        // The server's message itself repeats the access token, so the check on userInfo also
        // covers text that comes from the server and not from the client.
        fake.injectError("GET", QStringLiteral("/tasks/v1"), 400, QStringLiteral("invalid"), QStringLiteral("Bad at-s3cr3t"), 1);
        failed = run(GoogleQuery(QStringLiteral("tasks.tasklists.list"), "GET", QStringLiteral("users/@me/lists")));
    });
    km::log::setTopicMask(topics);
    ASSERT_FALSE(ok->error) << ok->error.toString().toStdString();
    EXPECT_EQ(ok->result.items.size(), 1);
    // The '@' belongs to the path template and is sent as it stands, whereas an '@' in a path
    // parameter becomes %40.
    EXPECT_EQ(fake.server().requests().last().target, QByteArray("/tasks/v1/users/@me/lists"));
    const QString all = lines.join(u'\n') + ok->ticket.requestLine() + failed->ticket.requestLine();
    QString info;
    // The loop runs over the values of the map, so every detail of the error is searched without
    // knowing its key.
    for (const QVariant &v : failed->error.userInfo())
        info += v.toString();
    for (const QString &secret : {QStringLiteral("at-s3cr3t"), QStringLiteral("rt-s3cr3t"), QStringLiteral("cs-s3cr3t"), fake.lastIssuedAccessToken()}) {
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString() << "\n" << all.toStdString();
        EXPECT_FALSE(info.contains(secret)) << secret.toStdString();
    }
}

} // namespace

// The https case: the same service over TLS with verification on.
TEST(GoogleApiServiceTls, ListOverHttps)
{
    const auto trust = km::test::LoopbackHttpServer::trustTestAuthority();
    km::test::TestClock clock(kNow);
    km::test::FakeGoogleApi fake(km::test::LoopbackHttpServer::Tls);
    fake.addGrant(QStringLiteral("rt-s3cr3t"), QStringLiteral("at-s3cr3t"), 30);
    fake.putResource(QStringLiteral("/tasks/v1/users/@me/lists"), {{QStringLiteral("id"), QStringLiteral("l1")}});
    const QByteArray endpoint = fake.tokenEndpoint();
    const QByteArray root = fake.root();
    // Guards the purpose of the test: over a plain http root everything below could pass without
    // TLS being used at all.
    ASSERT_TRUE(root.startsWith("https://"));
    OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
        return OAuth2Config{provider, endpoint, QStringLiteral("client-id"), QStringLiteral("client-secret"),
                            OAuth2Config::ClientAuthentication::FormFields, 10};
    });
    GoogleApiService::setAPIRootHook([root] { return root; });
    auto auth = OAuth2Auth::create({OAuth2Config::kGoogle, QStringLiteral("at-s3cr3t"), QStringLiteral("rt-s3cr3t"), km::Date(kNow + 30), {}, {}});
    GoogleApiService service(GoogleApiService::Api::TasksV1, std::make_shared<km::web::HttpClient>(), auth);
    km::SerialQueue queue;
    // The completion captures this promise by reference, so the promise must live until the result
    // has been taken from its future below.
    std::promise<std::pair<GoogleResult, km::Error>> done;
    service.execute(GoogleQuery(QStringLiteral("tasks.tasklists.list"), "GET", QStringLiteral("users/@me/lists")), queue,
                    [&](const km::web::Ticket &, const GoogleResult &r, const km::Error &e) { done.set_value({r, e}); });
    const auto [result, error] = done.get_future().get();
    // There is no fixture here to clear the static hooks, so it is done by hand, ahead of the
    // checks.
    GoogleApiService::setAPIRootHook(nullptr);
    OAuth2Config::setTestHook(nullptr);
    EXPECT_FALSE(error) << error.toString().toStdString();
    EXPECT_EQ(result.items.size(), 1);
    EXPECT_EQ(fake.tokenRequests(), 1); // 30 s left: refreshed first, over https too
}

// Contract mode: a refresh and one calendarList.list against a real address, when the environment
// names one (ALMANDER_CONTRACT_GOOGLE_API, ..._TOKEN_URL, ..._REFRESH_TOKEN, ..._CLIENT_ID,
// ..._CLIENT_SECRET). Read-only; skipped when unset.
TEST(GoogleContract, RefreshAndCalendarList)
{
    const QByteArray root = FakeHttpServer::contractBase("ALMANDER_CONTRACT_GOOGLE_API");
    const QByteArray tokenURL = FakeHttpServer::contractBase("ALMANDER_CONTRACT_GOOGLE_TOKEN_URL");
    const QString refresh = QString::fromUtf8(qgetenv("ALMANDER_CONTRACT_GOOGLE_REFRESH_TOKEN"));
    // These three values decide whether the test runs. The client id and secret are read
    // afterwards and passed on as they are, even when empty.
    if (root.isEmpty() || tokenURL.isEmpty() || refresh.isEmpty())
        GTEST_SKIP() << "no contract address in the environment";
    const QString id = QString::fromUtf8(qgetenv("ALMANDER_CONTRACT_GOOGLE_CLIENT_ID"));
    const QString secret = QString::fromUtf8(qgetenv("ALMANDER_CONTRACT_GOOGLE_CLIENT_SECRET"));
    OAuth2Config::setTestHook([=](const QString &provider) -> std::optional<OAuth2Config> {
        return OAuth2Config{provider, tokenURL, id, secret, OAuth2Config::ClientAuthentication::FormFields, 60};
    });
    GoogleApiService::setAPIRootHook([root] { return root; });
    auto client = std::make_shared<km::web::HttpClient>();
    // Starts with a refresh token alone, with neither access token nor expiry, so a token must be
    // fetched before the list can be sent.
    auto auth = OAuth2Auth::create({OAuth2Config::kGoogle, {}, refresh, std::nullopt, {}, {}});
    GoogleApiService service(GoogleApiService::Api::CalendarV3, client, auth);
    km::SerialQueue queue;
    std::promise<std::pair<GoogleResult, km::Error>> done;
    GoogleQuery list(QStringLiteral("calendar.calendarList.list"), "GET", QStringLiteral("users/me/calendarList"));
    list.setQueryInteger(QStringLiteral("maxResults"), 10);
    service.execute(list, queue, [&](const km::web::Ticket &, const GoogleResult &r, const km::Error &e) { done.set_value({r, e}); });
    const auto [result, error] = done.get_future().get();
    GoogleApiService::setAPIRootHook(nullptr);
    OAuth2Config::setTestHook(nullptr);
    EXPECT_FALSE(error) << error.toString().toStdString();
    // The content of a real account is unknown, so the check stops at the shape of the answer.
    EXPECT_EQ(result.kind, GoogleResult::ListPage);
}

} // namespace google_api_service_test
