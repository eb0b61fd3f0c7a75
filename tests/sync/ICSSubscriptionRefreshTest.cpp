// Refreshes of subscribed calendars against a scripted loopback server: what each answer leaves
// in the calendar, validators, encodings, logins and the sheet, schemes and certificates.
#include "ICSSubscriptionTestSupport.h"

#include "foundation/TornelHttpFetcher.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Coordinator.h"
#include "sync/ICSSubscriptionValidators.h"
#include "sync/SyncOperationQueue.h"
#include "sync/KMDAuthenticationChallengeController.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <atomic>
#include <sqlite3.h>

namespace ics_subscription_refresh_test {

using namespace km::test;
using Op = SyncOperationICSCalendarSubscription;

// The server's answer, changed by the test between refreshes.
struct Script {
    // Guards answer, which the test replaces while the server may be calling it for a request.
    std::mutex mutex;
    std::function<HttpAnswer(const HttpExchange &)> answer;
    void set(std::function<HttpAnswer(const HttpExchange &)> a)
    {
        std::lock_guard lock(mutex);
        answer = std::move(a);
    }
    // The answer runs with the mutex held, so requests are answered one at a time, and an answer
    // must not call set(), which would lock the same mutex again.
    HttpAnswer operator()(const HttpExchange &x)
    {
        std::lock_guard lock(mutex);
        // Until a test sets an answer, requests get a 404.
        return answer ? answer(x) : HttpAnswer::text("", 404);
    }
};

// A feed of n events of the fewest lines (about 38 bytes each).
QByteArray minimalEvents(int n)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\nX-WR-CALNAME:Feed\r\n";
    // An event takes 14 + 6 + 12 = 32 bytes plus the digits of its number, so 38 for a six-digit
    // one. Reserving 40 each, and 100 for the frame, avoids reallocation while the feed grows.
    out.reserve(qsizetype(n) * 40 + 100);
    for (int i = 0; i < n; ++i)
        out += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    out += "END:VCALENDAR\r\n";
    return out;
}

HttpAnswer calendarAnswer(const QByteArray &body, QList<QPair<QByteArray, QByteArray>> extra = {})
{
    HttpAnswer a = HttpAnswer::text(body);
    // Replaces the headers that text() set, so the content type names no charset; the extra
    // headers, such as an ETag, follow it.
    a.headers = {{"Content-Type", "text/calendar"}};
    a.headers.append(extra);
    return a;
}

// Gives each test a running server and a script that decides its answers. A test usually seeds a
// calendar with a good feed, changes the script, refreshes again and compares the events.
class RefreshTest : public ICSSubscriptionTest {
protected:
    void SetUp() override
    {
        ICSSubscriptionTest::SetUp();
        // The script has to exist before startServer(), which copies the pointer into the server's
        // handler.
        script = std::make_shared<Script>();
        startServer(LoopbackHttpServer::Plain);
    }
    void startServer(LoopbackHttpServer::Mode mode)
    {
        // The handler holds its own reference, so the script lives as long as the server may call
        // it.
        auto s = script;
        server = std::make_unique<LoopbackHttpServer>(mode, [s](const HttpExchange &x) { return (*s)(x); });
    }
    // Creates the calendar from a first good feed; its URI.
    QString seed(const QUrl &url, const QStringList &summaries = {QStringLiteral("Alpha"), QStringLiteral("Beta")},
                 QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        const QByteArray body = feed(QStringLiteral("Feed"), summaries);
        // Body and headers are captured by value, because the answer stays in the script after
        // this function has returned.
        script->set([body, headers](const HttpExchange &) { return calendarAnswer(body, headers); });
        const QVariantMap r = refreshAddress(url);
        // A non-fatal check, since ASSERT macros work only in functions that return void.
        EXPECT_FALSE(errorOf(r)) << errorOf(r).toString().toStdString();
        // The calendar is recognised by its notes, which hold the address it was subscribed from.
        // The title would not do, as every seeded feed is named "Feed".
        for (const SubscribedCalendar &c : subscribedCalendars())
            if (c.notes == url.toString())
                return c.uri;
        ADD_FAILURE() << "no calendar made for " << url.toString().toStdString();
        return {};
    }
    std::shared_ptr<Script> script;
};

// A seeded calendar refreshed against one answer: the error (or none) and the events afterwards.
TEST_F(RefreshTest, EachAnswerLeavesTheCalendarAsItShould)
{
    const QStringList old{QStringLiteral("Alpha"), QStringLiteral("Beta")};
    auto latin1 = [](const char *s) { return QByteArray(s); };
    QByteArray latinBody = feed(QStringLiteral("Feed"), {QStringLiteral("CAFE")});
    // 0xE9 and 0xE8 are é and è in Latin-1. They are not valid UTF-8 here, so the import has to
    // fall back to another encoding.
    latinBody.replace("SUMMARY:CAFE", latin1("SUMMARY:Caf\xE9 cr\xE8me"));
    QByteArray macBody = feed(QStringLiteral("Feed"), {QStringLiteral("CAFE")});
    // The same words in Mac Roman, where é is 0x8E and è is 0x8F. In Latin-1 these bytes are
    // control codes, so reading them as Latin-1 would not give the expected title.
    macBody.replace("SUMMARY:CAFE", latin1("SUMMARY:Caf\x8E cr\x8F" "me"));
    QByteArray cyrBody = feed(QStringLiteral("Feed"), {QStringLiteral("HELLO")});
    // "Привет" in windows-1251. The same bytes are letters in Latin-1 too, so the charset in the
    // answer's header is what tells them apart.
    cyrBody.replace("SUMMARY:HELLO", latin1("SUMMARY:\xCF\xF0\xE8\xE2\xE5\xF2"));
    QByteArray truncated = feed(QStringLiteral("Feed"), {QStringLiteral("Gamma")});
    // Takes off just the closing line; the event before it is complete, yet the feed must be
    // refused as a whole.
    truncated.chop(QByteArray("END:VCALENDAR\r\n").size());
    QByteArray unnamed = feed(QString(), {QStringLiteral("Nameless")});
    // With neither a calendar name nor a PRODID, nothing in the feed can title a calendar. It is
    // accepted here because the calendar is already known.
    unnamed.replace("PRODID:-//Test//Feed//EN\r\n", "");
    HttpAnswer html = HttpAnswer::text("<html><body>Not here</body></html>");
    html.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    HttpAnswer earlyClose = calendarAnswer(feed(QStringLiteral("Feed"), {QStringLiteral("Gamma")}));
    earlyClose.closeAfter = 40;
    // 33 << 20 is 34,603,008 bytes. The content is no calendar either, so the expected error shows
    // that the size is judged first.
    HttpAnswer oversize = calendarAnswer(QByteArray(33 << 20, 'x'));
    // Roughly 24 million bytes for 640,000 events: many components in a body of permitted size.
    const QByteArray manyEvents = minimalEvents(640000);
    // Makes sure the case is refused for its number of events; a body over the byte limit would
    // fail with the oversize error instead.
    EXPECT_LT(manyEvents.size(), Op::kMaximumBodyBytes);
    HttpAnswer charsetAnswer = calendarAnswer(cyrBody);
    charsetAnswer.headers = {{"Content-Type", "text/calendar; charset=windows-1251"}};

    struct Case {
        const char *name;
        HttpAnswer answer;
        QString domain; // empty: no error
        long long code;
        // The summaries expected after the refresh: the seeded ones when it fails, the feed's own
        // when it succeeds.
        QStringList after;
    };
    const QList<Case> cases = {
        {"404", HttpAnswer::text("gone", 404), km::kHTTPStatusErrorDomain, 404, old},
        {"500", HttpAnswer::text("oops", 500), km::kHTTPStatusErrorDomain, 500, old},
        {"text/html", html, km::kURLErrorDomain, -1016, old},
        {"empty body", calendarAnswer(""), Op::kErrorDomain, 780, old},
        {"not a calendar", calendarAnswer("hello"), Op::kErrorDomain, 780, old},
        {"unclosed VCALENDAR", calendarAnswer(truncated), Op::kErrorDomain, 780, old},
        {"early close", earlyClose, km::kURLErrorDomain, km::URLErrorNetworkConnectionLost, old},
        {"oversize", oversize, km::kURLErrorDomain, km::URLErrorDataLengthExceedsMaximum, old},
        {"640,000 events", calendarAnswer(manyEvents), Op::kErrorDomain, Op::TooManyComponents, old},
        {"no name, known calendar", calendarAnswer(unnamed), {}, 0, {QStringLiteral("Nameless")}},
        {"Latin-1", calendarAnswer(latinBody), {}, 0, {QStringLiteral("Café crème")}},
        {"Mac Roman", calendarAnswer(macBody), {}, 0, {QStringLiteral("Café crème")}},
        {"charset", charsetAnswer, {}, 0, {QStringLiteral("Привет")}},
        {"new events", calendarAnswer(feed(QStringLiteral("Feed"), {QStringLiteral("Gamma")})), {}, 0,
         {QStringLiteral("Gamma")}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own gives each case a new calendar, untouched by the refreshes of the
        // cases before it.
        const QUrl url = server->url(QStringLiteral("/case%1.ics").arg(++n));
        const QString uri = seed(url);
        ASSERT_EQ(summariesOf(uri), old);
        const HttpAnswer answer = c.answer;
        script->set([answer](const HttpExchange &) { return answer; });
        // Messages pile up over the whole test, so the ones this refresh adds are those past the
        // present count.
        const qsizetype messagesBefore = userMessages().size();
        const QVariantMap r = refreshCalendar(uri);
        const km::Error e = errorOf(r);
        const QList<Message> messages = userMessages().mid(messagesBefore);
        if (c.domain.isEmpty()) {
            EXPECT_FALSE(e) << e.toString().toStdString();
            EXPECT_TRUE(messages.isEmpty());
        } else {
            EXPECT_EQ(e.domain(), c.domain) << e.toString().toStdString();
            EXPECT_EQ(e.code(), c.code) << e.toString().toStdString();
            // The failure is one message for the user.
            ASSERT_EQ(messages.size(), 1);
            // The user sees a localised title, while the code has to be the one of the error that
            // the operation returned.
            EXPECT_EQ(messages[0].title, KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")));
            EXPECT_EQ(messages[0].code, c.code);
            EXPECT_FALSE(messages[0].text.isEmpty());
        }
        EXPECT_EQ(summariesOf(uri), c.after);
        // The calendar keeps its identity and its title.
        bool found = false;
        // Holds for successes too: the feed without a name imports its event and leaves the title
        // "Feed" alone.
        for (const SubscribedCalendar &s : subscribedCalendars())
            if (s.uri == uri) {
                found = true;
                EXPECT_EQ(s.title, QStringLiteral("Feed"));
            }
        EXPECT_TRUE(found);
    }
}

// An unchanged feed can be recognised in two ways: the server answers a conditional request with
// 304, or it sends the same body again and the digest matches. The three cases cover both
// validators and the digest.
TEST_F(RefreshTest, UnchangedFeedsEndWithoutAStoreWrite)
{
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
        // The request header in which the refresh must send the validator back. It is empty for
        // the case that has no validator.
        QByteArray conditionHeader;
        QByteArray conditionValue;
    };
    const QList<Case> cases = {
        {"ETag", {{"ETag", "\"v1\""}}, "If-None-Match", "\"v1\""},
        {"Last-Modified", {{"Last-Modified", "Wed, 01 Jul 2026 10:00:00 GMT"}}, "If-Modified-Since",
         "Wed, 01 Jul 2026 10:00:00 GMT"},
        {"same body", {}, {}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = server->url(QStringLiteral("/same%1.ics").arg(++n));
        const QString uri = seed(url, {QStringLiteral("Alpha")}, c.headers);
        // Must be the same body that seed() served, since the last case depends on its digest
        // matching.
        const QByteArray body = feed(QStringLiteral("Feed"), {QStringLiteral("Alpha")});
        const auto headers = c.headers;
        const QByteArray condition = c.conditionHeader;
        const QByteArray value = c.conditionValue;
        std::atomic<bool> askedConditionally{false};
        // The flag is captured by reference, to be read after the refreshes; the rest is copied
        // into the answer.
        script->set([&, body, headers, condition, value](const HttpExchange &x) {
            // A 304 is given only for the exact value sent earlier. Any other request gets the
            // full body, which would also end as unchanged through the digest, so the flag records
            // which way was taken.
            if (!condition.isEmpty() && x.header(condition) == value) {
                askedConditionally = true;
                return HttpAnswer::text("", 304);
            }
            return calendarAnswer(body, headers);
        });
        // A save of the store would change this event's object: it must stay the same row.
        QString eventURIBefore;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            auto cal = s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri)));
            auto events = s->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
                km::ostore::ObjectList{km::ostore::ObjectRef<>(cal)}));
            ASSERT_EQ(events.size(), 1);
            // A new import would replace the event with another row, and so with another object
            // ID.
            eventURIBefore = events.first()->objectID().uriRepresentation().toString();
        });
        // Both the queued refresh and the calendar list's explicit one take this path.
        for (int round = 0; round < 2; ++round) {
            const QVariantMap r = round == 0 ? refreshCalendar(uri) : refreshAddress(url);
            EXPECT_FALSE(errorOf(r));
            EXPECT_TRUE(r.value(Op::kResultUnchanged).toBool());
        }
        // Where validators exist the conditional request must have been made; in the digest case
        // the flag stays false.
        EXPECT_EQ(askedConditionally.load(), !condition.isEmpty());
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            auto cal = s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri)));
            auto events = s->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
                km::ostore::ObjectList{km::ostore::ObjectRef<>(cal)}));
            ASSERT_EQ(events.size(), 1);
            EXPECT_EQ(events.first()->objectID().uriRepresentation().toString(), eventURIBefore);
        });
    }
}

// The digest kept from an earlier refresh must still match the same body: SHA-256 as hex.
TEST(ICSBodyDigest, IsTheSha256OfTheBodyInHex)
{
    QByteArray large;
    // About 2.4 million bytes, far longer than a single SHA-256 block. The expected value comes
    // from Qt's own hash, while the two short inputs have fixed ones.
    for (int i = 0; i < 100000; ++i)
        large += "DESCRIPTION:line " + QByteArray::number(i) + "\r\n";
    const QList<QPair<QByteArray, QByteArray>> cases = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {large, QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex()},
    };
    for (const auto &[body, hex] : cases)
        EXPECT_EQ(km::sync::ICSSubscriptionValidators::digestOfBody(body), hex) << body.size() << " bytes";
}

TEST_F(RefreshTest, ValidatorsOfADeletedCalendarAreNotTrusted)
{
    const QUrl url = server->url(QStringLiteral("/again.ics"));
    // The ETag received here is what a later refresh of the same address could wrongly send again.
    const QString uri = seed(url, {QStringLiteral("Alpha")}, {{"ETag", "\"v1\""}});
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        s->managedObjectContext()->deleteObject(
            s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri))));
        ASSERT_FALSE(s->saveChanges());
    });
    const QByteArray body = feed(QStringLiteral("Feed"), {QStringLiteral("Alpha")});
    // A server that still knows the old ETag. Sending it would bring a 304 with no body, and there
    // is no calendar left that could stay unchanged.
    script->set([body](const HttpExchange &x) {
        return x.header("If-None-Match").isEmpty() ? calendarAnswer(body) : HttpAnswer::text("", 304);
    });
    const QVariantMap r = refreshAddress(url);
    EXPECT_FALSE(errorOf(r));
    // The calendar is made anew, which needs the full body and therefore a request without the old
    // validator.
    ASSERT_EQ(subscribedCalendars().size(), 1);
    EXPECT_EQ(summariesOf(subscribedCalendars().first().uri), QStringList{QStringLiteral("Alpha")});
}

TEST_F(RefreshTest, ACalendarWithoutNameIsRefusedWhenNoneIsKnown)
{
    QByteArray unnamed = feed(QString(), {QStringLiteral("Nameless")});
    // The same nameless feed that a known calendar accepts; here no calendar exists whose title
    // could be kept.
    unnamed.replace("PRODID:-//Test//Feed//EN\r\n", "");
    script->set([unnamed](const HttpExchange &) { return calendarAnswer(unnamed); });
    const QVariantMap r = refreshAddress(server->url(QStringLiteral("/unnamed.ics")));
    EXPECT_TRUE(errorOf(r).is(Op::kErrorDomain, Op::NoCalendarName)) << errorOf(r).toString().toStdString();
    EXPECT_TRUE(subscribedCalendars().isEmpty());
}

TEST_F(RefreshTest, TwoFeedsOfOneNameKeepTwoCalendars)
{
    const QUrl first = server->url(QStringLiteral("/one.ics"));
    const QUrl second = server->url(QStringLiteral("/two.ics"));
    // Both feeds are titled "Feed", so a lookup by title would import the second one over the
    // first.
    const QString a = seed(first, {QStringLiteral("From one")});
    const QString b = seed(second, {QStringLiteral("From two")});
    EXPECT_NE(a, b);
    EXPECT_EQ(summariesOf(a), QStringList{QStringLiteral("From one")});
    EXPECT_EQ(summariesOf(b), QStringList{QStringLiteral("From two")});
    // Refreshed by address alone, each still finds its own.
    const QByteArray body = feed(QStringLiteral("Feed"), {QStringLiteral("One again")});
    // Only the first address is answered. Had its refresh been matched to the second calendar, the
    // events of that one would change.
    script->set([body](const HttpExchange &x) {
        return x.path() == "/one.ics" ? calendarAnswer(body) : HttpAnswer::text("", 404);
    });
    EXPECT_FALSE(errorOf(refreshAddress(first)));
    EXPECT_EQ(summariesOf(a), QStringList{QStringLiteral("One again")});
    EXPECT_EQ(summariesOf(b), QStringList{QStringLiteral("From two")});
    EXPECT_EQ(subscribedCalendars().size(), 2);
}

TEST_F(RefreshTest, ACalendarDeletedMeanwhileIsNotRecreated)
{
    const QUrl url = server->url(QStringLiteral("/deleted.ics"));
    const QString uri = seed(url);
    std::shared_ptr<Op> op;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto *c = s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri)));
        // Queued while the calendar still exists; deleted before the refresh runs.
        km::sync::syncOperationQueue().setSuspended(true);
        // Made while the queue is suspended, so the operation refers to an existing calendar but
        // cannot start before the deletion is saved.
        op = Op::refreshCalendarCompletionBlock(c, {});
        s->managedObjectContext()->deleteObject(c);
        ASSERT_FALSE(s->saveChanges());
    });
    // Resumed after the block has ended, with the deletion already in the store.
    km::sync::syncOperationQueue().setSuspended(false);
    const QVariantMap r = finish(op);
    // A calendar that has gone is no failure: the refresh ends without an error and without making
    // a new one.
    EXPECT_FALSE(errorOf(r));
    EXPECT_TRUE(subscribedCalendars().isEmpty());
}

TEST_F(RefreshTest, AFeedExceptionNeverAttachesToAnotherCalendarsSeries)
{
    // The user's own repeating event with the UID the feed will use.
    const QByteArray series = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Own//EN\r\nBEGIN:VEVENT\r\n"
                              "UID:shared@feed.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260302T090000Z\r\n"
                              "DTEND:20260302T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nSUMMARY:Own series\r\n"
                              "END:VEVENT\r\nEND:VCALENDAR\r\n";
    QString ownURI;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // An ordinary calendar made directly in the store, with no subscription behind it.
        auto own = s->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
        own->setValue(u"title", QStringLiteral("Own"));
        auto parsed = ICCalendar::calendarWithUTF8(series);
        ASSERT_TRUE(parsed);
        km::Error e;
        // Imports the series as a new event of the user's calendar, so its UID is in the store
        // before the feed arrives.
        ASSERT_TRUE(KMCalEvent::eventFromICEvent(parsed->events.first(), parsed.get(), KMCalEvent::LocalEvent::MakeNew,
                                                 nullptr, own.get(), s, &e));
        ASSERT_FALSE(s->saveChanges());
        ownURI = own->objectID().uriRepresentation().toString();
    });
    // The feed holds just an override for 9 March, the second of the weekly occurrences that start
    // on 2 March. Its series is not in the feed, and a search of the whole store by UID would find
    // the user's.
    const QByteArray exception = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\nX-WR-CALNAME:Feed\r\n"
                                 "BEGIN:VEVENT\r\nUID:shared@feed.test\r\nDTSTAMP:20260101T000000Z\r\n"
                                 "RECURRENCE-ID:20260309T090000Z\r\nDTSTART:20260309T120000Z\r\n"
                                 "DTEND:20260309T130000Z\r\nSUMMARY:Feed exception\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    script->set([exception](const HttpExchange &) { return calendarAnswer(exception); });
    EXPECT_FALSE(errorOf(refreshAddress(server->url(QStringLiteral("/exception.ics")))));
    EXPECT_EQ(summariesOf(ownURI), QStringList{QStringLiteral("Own series")});
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto own = s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(ownURI)));
        auto events = s->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
            km::ostore::ObjectList{km::ostore::ObjectRef<>(own)}));
        ASSERT_EQ(events.size(), 1);
        // The override must not have been hung onto the user's series, even though UID and
        // occurrence date both fit.
        EXPECT_TRUE(events.first()->toMany(u"exceptions").isEmpty());
    });
}

TEST_F(RefreshTest, AFeedSeriesKeepsItsOwnExceptionAcrossRefreshes)
{
    // The override stands before its series in the feed, so the import has to join the two
    // whatever their order.
    const QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\nX-WR-CALNAME:Weekly\r\n"
                            "BEGIN:VEVENT\r\nUID:w@feed.test\r\nDTSTAMP:20260101T000000Z\r\nRECURRENCE-ID:20260309T090000Z\r\n"
                            "DTSTART:20260309T120000Z\r\nDTEND:20260309T130000Z\r\nSUMMARY:Moved\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:w@feed.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260302T090000Z\r\n"
                            "DTEND:20260302T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n"
                            "END:VCALENDAR\r\n";
    script->set([body](const HttpExchange &) { return calendarAnswer(body); });
    const QUrl url = server->url(QStringLiteral("/weekly.ics"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The second round's body differs, so it is imported again over the first.
        if (round == 1) {
            // With an identical body the digest would end the refresh as unchanged and the second
            // import would not be exercised.
            QByteArray again = body;
            again.replace("SUMMARY:Weekly", "SUMMARY:Weekly meeting");
            script->set([again](const HttpExchange &) { return calendarAnswer(again); });
        }
        EXPECT_FALSE(errorOf(refreshAddress(url)));
        ASSERT_EQ(subscribedCalendars().size(), 1);
        const QString uri = subscribedCalendars().first().uri;
        // The moved occurrence belongs to its series and is not listed as an event of its own.
        EXPECT_EQ(summariesOf(uri).size(), 1);
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            auto cal = s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri)));
            auto events = s->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
                km::ostore::ObjectList{km::ostore::ObjectRef<>(cal)}));
            ASSERT_EQ(events.size(), 1);
            // Exactly one after both rounds: the second import neither loses the exception nor
            // adds another.
            EXPECT_EQ(events.first()->toMany(u"exceptions").size(), 1);
        });
    }
}

// A feed series whose rule the model cannot hold comes in as its first occurrence, with a report
// naming it and its rule; the override of a later occurrence is left out.
TEST_F(RefreshTest, AFeedSeriesWithARuleNotKeptIsItsFirstOccurrenceAndReported)
{
    // The series starts on Monday 2 March and its rule limits a daily repeat to weekdays. The
    // override moves the occurrence of 3 March, which no longer exists once the series is reduced
    // to its first day.
    const QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\nX-WR-CALNAME:Weekdays\r\n"
                            "BEGIN:VEVENT\r\nUID:wd@feed.test\r\nDTSTAMP:20260101T000000Z\r\nRECURRENCE-ID:20260303T090000Z\r\n"
                            "DTSTART:20260303T120000Z\r\nDTEND:20260303T130000Z\r\nSUMMARY:Moved\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:wd@feed.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260302T090000Z\r\n"
                            "DTEND:20260302T100000Z\r\nRRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:p@feed.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260304T090000Z\r\n"
                            "DTEND:20260304T100000Z\r\nSUMMARY:Plain\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    script->set([body](const HttpExchange &) { return calendarAnswer(body); });
    const QVariantMap r = refreshAddress(server->url(QStringLiteral("/weekdays.ics")));
    EXPECT_FALSE(errorOf(r));
    ASSERT_EQ(subscribedCalendars().size(), 1);
    // "Moved" is missing from the list: left out, rather than imported as a separate event.
    EXPECT_EQ(summariesOf(subscribedCalendars().first().uri), (QStringList{QStringLiteral("Plain"), QStringLiteral("Standup")}));
    QStringList reports;
    // What could not be kept travels in the result beside the imported events, as a list of maps
    // with a text each. The refresh itself still succeeds.
    for (const QVariant &v : r.value(QStringLiteral("Reports")).toList())
        reports << v.toMap().value(QStringLiteral("text")).toString();
    // One report covers the series; the override left out with it gets none of its own.
    ASSERT_EQ(reports.size(), 1) << reports.join(u'|').toStdString();
    EXPECT_TRUE(reports.first().contains(QStringLiteral("\"Standup\"")) &&
                reports.first().contains(QStringLiteral("RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR")))
        << reports.first().toStdString();
}

// Rules as other programs write them: one the model holds only with its EXRULE's removals as
// deleted exceptions, one it holds exactly in another shape, and one it cannot hold (a yearly day
// other than the start's), which is reported instead of coming in on the wrong day.
TEST_F(RefreshTest, FeedRulesAreHeldExactlyOrReported)
{
    // The first rule runs for 32 days from Monday 4 May and excludes weekends. The second, every
    // twelfth month in May, is the same as a yearly rule. The third asks for 24 May although its
    // event starts on 20 May.
    const QByteArray body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\nX-WR-CALNAME:Rules\r\n"
                            "BEGIN:VEVENT\r\nUID:ex@feed.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260504T090000Z\r\n"
                            "DTEND:20260504T100000Z\r\nRRULE:FREQ=DAILY;COUNT=32\r\nEXRULE:FREQ=WEEKLY;BYDAY=SA,SU\r\n"
                            "SUMMARY:Weekdays\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:y@feed.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260520T090000Z\r\n"
                            "DTEND:20260520T100000Z\r\nRRULE:FREQ=MONTHLY;INTERVAL=12;BYMONTH=5\r\nSUMMARY:Yearly\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:d@feed.test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260520T090000Z\r\n"
                            "DTEND:20260520T100000Z\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=24;BYMONTH=5\r\nSUMMARY:Other day\r\n"
                            "END:VEVENT\r\nEND:VCALENDAR\r\n";
    script->set([body](const HttpExchange &) { return calendarAnswer(body); });
    const QVariantMap r = refreshAddress(server->url(QStringLiteral("/rules.ics")));
    EXPECT_FALSE(errorOf(r));
    ASSERT_EQ(subscribedCalendars().size(), 1);
    const QString uri = subscribedCalendars().first().uri;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto cal = s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri)));
        // Keyed by title, so the checks do not depend on the order of the fetch; the size check
        // below shows that all three events came in.
        QMap<QString, km::ostore::ObjectRef<>> byTitle;
        for (const auto &e : s->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
                 km::ostore::ObjectList{km::ostore::ObjectRef<>(cal)})))
            byTitle.insert(e->value(u"title").toString(), e);
        ASSERT_EQ(byTitle.size(), 3);
        // Eight weekend days of the 32 are deleted exceptions.
        auto *weekdays = dynamic_cast<KMCalEvent *>(byTitle.value(QStringLiteral("Weekdays")).get());
        ASSERT_TRUE(weekdays && weekdays->hasRecurrence());
        // The days run from 4 May to 4 June, and the weekends among them are 9 and 10, 16 and 17,
        // 23 and 24, 30 and 31 May: eight dates taken out.
        EXPECT_EQ(weekdays->deletedExceptions().size(), 8);
        auto *yearly = dynamic_cast<KMCalEvent *>(byTitle.value(QStringLiteral("Yearly")).get());
        ASSERT_TRUE(yearly && yearly->hasRecurrence());
        // MONTHLY with INTERVAL=12 has to arrive as the yearly type, not as a monthly rule with a
        // long interval.
        EXPECT_EQ(yearly->recurrenceRule()->recurrenceType(), KMCalRecurrenceYearly);
        auto *other = dynamic_cast<KMCalEvent *>(byTitle.value(QStringLiteral("Other day")).get());
        ASSERT_TRUE(other);
        // The event is kept without a rule, as a single occurrence on its start day.
        EXPECT_FALSE(other->hasRecurrence());
    });
    QStringList reports;
    for (const QVariant &v : r.value(QStringLiteral("Reports")).toList())
        reports << v.toMap().value(QStringLiteral("text")).toString();
    ASSERT_EQ(reports.size(), 1) << reports.join(u'|').toStdString();
    EXPECT_TRUE(reports.first().contains(QStringLiteral("\"Other day\"")) &&
                reports.first().contains(QStringLiteral("BYMONTHDAY=24")))
        << reports.first().toStdString();
}

// An import saved a few events at a time is still one change: a batch the store refuses late in
// the import leaves the old events, and announces no event to the main context, whose objects of
// the old events stay; the same feed accepted is announced once, every new event in one
// notification, and the main context's old events are gone.
TEST_F(RefreshTest, ABatchedImportIsAllOrNothingAndAnnouncedOnce)
{
    struct Reset {
        // Runs also when an assertion leaves the test early, so later tests get the usual batch
        // size back.
        ~Reset() { Op::setImportBatchEventsForTesting(0); }
    } reset;
    // Two events at a time spread the seven of the feed over several saves, so some are already
    // written when the refused row comes up.
    Op::setImportBatchEventsForTesting(2);
    const QUrl url = server->url(QStringLiteral("/batched.ics"));
    const QString uri = seed(url);
    const QStringList old{QStringLiteral("Alpha"), QStringLiteral("Beta")};
    ASSERT_EQ(summariesOf(uri), old);
    // The store refuses the sixth event's row: the fourth save of the import (the old events'
    // deletes go with the first batch).
    const QString path = KMCalCalendarStore::persistentStoreCoordinator()->storePath();
    // Works on the store's file through a connection of its own. A trigger is part of the
    // database, so the store's connection meets it as well.
    const auto sql = [&path](const char *statement) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // Makes the insert of one particular title fail inside SQLite, which stands for any store
    // error in the middle of an import.
    sql("CREATE TRIGGER refuse_poison BEFORE INSERT ON KMCalEvent WHEN NEW.title = 'Poison' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The bad title is the sixth of seven, with good events before it that have to be undone and
    // one after it.
    const QStringList summaries{QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3"), QStringLiteral("E4"),
                                QStringLiteral("E5"), QStringLiteral("Poison"), QStringLiteral("E7")};
    const QByteArray body = feed(QStringLiteral("Feed"), summaries);
    script->set([body](const HttpExchange &) { return calendarAnswer(body); });

    // The events each notification of the main store names as inserted.
    struct Posted {
        QStringList inserted;
    };
    QList<Posted> posts;
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMCalendarStoreChangedNotification, store(), [&posts](const km::Notification &n) {
            Posted p;
            // Inserted objects of other entities do not count, and a notification without inserted
            // events is not recorded at all.
            for (const auto &o : n.userInfo.value(NSInsertedObjectsKey).value<km::ostore::ObjectList>())
                if (o->entity()->name() == QLatin1String("KMCalEvent"))
                    p.inserted << o->value(u"title").toString();
            if (!p.inserted.isEmpty())
                posts << p;
        });
    // Declared after posts and therefore destroyed before it, so the observer cannot write to a
    // list that is gone.
    struct Unobserve {
        km::NotificationCenter::Token token;
        ~Unobserve() { km::NotificationCenter::defaultCenter().removeObserver(token); }
    } unobserve{token};

    // The main context holds the old events.
    const km::ostore::ObjectList held = store()->objectsForFetchRequest(
        KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(km::ostore::ObjectList{
            km::ostore::ObjectRef<>(store()->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri))))}));
    ASSERT_EQ(held.size(), old.size());
    const qsizetype messagesBefore = userMessages().size();
    const km::Error refused = errorOf(refreshCalendar(uri));
    EXPECT_TRUE(refused) << "the refused row fails the refresh";
    EXPECT_EQ(summariesOf(uri), old);
    // Batches saved before the failure must not be announced, or the main context would learn of
    // events that do not stay.
    EXPECT_TRUE(posts.isEmpty());
    const QList<Message> messages = userMessages().mid(messagesBefore);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, KMLocalizedString(QStringLiteral("Failed Updating Subscribed Calendar")));
    for (const auto &o : held) {
        EXPECT_TRUE(o->isValid());
        // Reading a title shows that the object still has its data, not just that it is marked
        // valid.
        EXPECT_TRUE(old.contains(o->value(u"title").toString()));
    }

    sql("DROP TRIGGER refuse_poison");
    // The feed is the same as before, so this also shows that the refused attempt left no digest
    // behind that would end the refresh as unchanged.
    const QVariantMap accepted = refreshCalendar(uri);
    ASSERT_FALSE(errorOf(accepted)) << errorOf(accepted).toString().toStdString();
    EXPECT_EQ(accepted.value(Op::kResultImportedEvents).toInt(), summaries.size());
    // Compared sorted, as summariesOf() does not return the feed's order; "Poison" moves behind
    // "E7".
    QStringList sorted = summaries;
    sorted.sort();
    EXPECT_EQ(summariesOf(uri), sorted);
    // One notification for all seven events, although they were saved in several batches.
    ASSERT_EQ(posts.size(), 1);
    posts[0].inserted.sort();
    EXPECT_EQ(posts[0].inserted, sorted);
    for (const auto &o : held)
        EXPECT_FALSE(o->isValid()) << "the main context let go of the old events";
}

TEST_F(RefreshTest, CancelStopsTheDownloadAndKeepsTheEvents)
{
    const QUrl url = server->url(QStringLiteral("/slow.ics"));
    const QString uri = seed(url);
    std::atomic<bool> asked{false};
    script->set([&](const HttpExchange &) {
        asked = true;
        HttpAnswer a = calendarAnswer(feed(QStringLiteral("Feed"), {QStringLiteral("Late")}));
        // The request is received but not answered, so the download is still open when the cancel
        // comes.
        a.silent = true;
        return a;
    });
    std::shared_ptr<Op> op;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        op = Op::refreshCalendarCompletionBlock(
            s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(uri))), {});
    });
    // Waits until the server has been asked; an earlier cancel could hit an operation still in the
    // queue and test something else.
    ASSERT_TRUE(km::MainThreadWait::until([&] { return asked.load(); }, 60));
    op->cancel();
    const km::Error e = errorOf(finish(op));
    // A cancelled refresh ends with its own error code and leaves the seeded events in place.
    EXPECT_TRUE(e.is(km::kURLErrorDomain, km::URLErrorCancelled)) << e.toString().toStdString();
    EXPECT_EQ(summariesOf(uri), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

// The limits count the calendar's own components (zones too), not those inside them (alarms), and
// every content line (alarms' too), not folded continuations.
TEST_F(RefreshTest, TheComponentLimitRefusesALargerFeedUnread)
{
    struct Reset {
        // Zero puts the usual limits back, also when an assertion ends the test early.
        ~Reset() { Op::setMaximumComponentsForTesting(0); }
    } reset;
    const QByteArray three = feed(QStringLiteral("Feed"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QByteArray withAlarms = three;
    // Adds five lines to each of the three events, so the feed grows from 26 to 41 lines while its
    // components stay at three.
    withAlarms.replace("END:VEVENT", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT");
    QByteArray withZone = three;
    // The zone is a fourth component beside the three events. Its inner STANDARD part does not
    // count.
    withZone.replace("X-WR-CALNAME:Feed\r\n", "X-WR-CALNAME:Feed\r\nBEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\n"
                                               "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\n"
                                               "END:STANDARD\r\nEND:VTIMEZONE\r\n");
    QByteArray folded = three;
    // The second line starts with a space and so continues the summary, which reads
    // "ABEGIN:VEVENT" once unfolded. It must count neither as a component nor as a line.
    folded.replace("SUMMARY:A", "SUMMARY:A\r\n BEGIN:VEVENT");
    // The feed of three events has 26 lines (4 of the calendar, 7 per event, its END).
    struct Case {
        const char *name;
        QByteArray body;
        // The limits set for the case; 0 means that the case does not test that limit.
        qsizetype components, lines;
        const char *refusal; // null: imported
        QStringList after;
    };
    const QStringList old{QStringLiteral("Alpha"), QStringLiteral("Beta")};
    const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // The cases sit on both sides of each limit: 26 lines pass at 26 and fail at 25, three
    // components pass at 3 and four fail, and the 41 lines with alarms fail at 40.
    const QList<Case> cases = {
        {"three events", three, 3, 26, nullptr, abc},
        {"three events with alarms", withAlarms, 3, 0, nullptr, abc},
        {"a folded line that reads BEGIN", folded, 3, 26, nullptr, {QStringLiteral("ABEGIN:VEVENT"), QStringLiteral("B"), QStringLiteral("C")}},
        {"three events and a zone", withZone, 3, 0, "more than 3 items", old},
        {"four events", feed(QStringLiteral("Feed"), abc + QStringList{QStringLiteral("D")}), 3, 0, "more than 3 items", old},
        {"a line over", three, 0, 25, "more than 25 lines", old},
        {"alarms' lines count", withAlarms, 0, 40, "more than 40 lines", old},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = server->url(QStringLiteral("/limit%1.ics").arg(++n));
        const QString uri = seed(url);
        // Set after seeding, so the first good feed is imported under the usual limits.
        Op::setMaximumComponentsForTesting(c.components, c.lines);
        const QByteArray body = c.body;
        script->set([body](const HttpExchange &) { return calendarAnswer(body); });
        const km::Error e = errorOf(refreshCalendar(uri));
        // Put back before the checks, so the next case can seed its calendar whatever the outcome
        // of this one.
        Op::setMaximumComponentsForTesting(0);
        if (c.refusal) {
            EXPECT_TRUE(e.is(Op::kErrorDomain, Op::TooManyComponents)) << e.toString().toStdString();
            // Both limits share one error code, so the text is what shows which of them refused
            // the feed.
            EXPECT_TRUE(e.localizedDescription().contains(QLatin1String(c.refusal))) << e.toString().toStdString();
        } else {
            EXPECT_FALSE(e) << e.toString().toStdString();
        }
        EXPECT_EQ(summariesOf(uri), c.after);
    }
}

// A server that sends a byte every two seconds never resets the idle timeout; the overall deadline
// ends the refresh (calendar unchanged) and the refresh queued behind it runs.
TEST_F(RefreshTest, ASlowFeedEndsAtTheDeadlineAndTheQueueGoesOn)
{
    const QUrl slowUrl = server->url(QStringLiteral("/slow.ics"));
    const QUrl fastUrl = server->url(QStringLiteral("/fast.ics"));
    // Just the slow address gets a calendar beforehand; the fast one is new, so its calendar
    // appearing proves that its refresh ran.
    const QString slowURI = seed(slowUrl);
    const QByteArray fastBody = feed(QStringLiteral("Fast"), {QStringLiteral("Quick")});
    std::atomic<bool> slowAsked{false};
    script->set([&, fastBody](const HttpExchange &x) {
        // One script serves both addresses and picks the answer by path.
        if (x.path() == "/fast.ics")
            return calendarAnswer(fastBody);
        slowAsked = true;
        HttpAnswer a = calendarAnswer(feed(QStringLiteral("Feed"), {QStringLiteral("Late")}));
        // With a byte every two seconds the feed would take minutes, against a deadline of four
        // seconds, yet there is never a long silence.
        a.trickleMs = 2000;
        return a;
    });
    Op::setRefreshDeadlineForTesting(4);
    struct Reset {
        ~Reset() { Op::setRefreshDeadlineForTesting(0); }
    } reset;
    std::shared_ptr<Op> slow;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        // Queued first, so the fast refresh made next has to wait until this one ends.
        slow = Op::refreshCalendarCompletionBlock(
            s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(slowURI))), {});
    });
    const std::shared_ptr<Op> fast = Op::refreshICSCalendarFromURLCompletionBlock(fastUrl, {});
    const km::Error e = errorOf(finish(slow));
    EXPECT_TRUE(slowAsked.load());
    EXPECT_TRUE(e.is(km::kURLErrorDomain, km::URLErrorTimedOut)) << e.toString().toStdString();
    // The deadline's report, not the cancel that follows it, is the one message.
    ASSERT_EQ(userMessages().size(), 1);
    // The message carries the timeout's code; a cancelled code here would mean that the
    // consequence was reported in place of the cause.
    EXPECT_EQ(userMessages()[0].code, km::URLErrorTimedOut);
    EXPECT_TRUE(e.localizedDescription().contains(QStringLiteral("took longer than 4 seconds"))) << e.toString().toStdString();
    EXPECT_EQ(summariesOf(slowURI), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    const km::Error fastError = errorOf(finish(fast));
    EXPECT_FALSE(fastError) << fastError.toString().toStdString();
    QString fastURI;
    // The new calendar's URI is not known yet, so it is looked up by the address kept in its
    // notes.
    for (const SubscribedCalendar &c : subscribedCalendars())
        if (c.notes == fastUrl.toString())
            fastURI = c.uri;
    EXPECT_EQ(summariesOf(fastURI), QStringList{QStringLiteral("Quick")});
}

TEST_F(RefreshTest, AddressesOutsideTheSchemesAreRefused)
{
    // The last address has a permitted scheme but carries a login in the URL, and is refused with
    // the same error.
    for (const char *address : {"file:///etc/passwd", "ftp://127.0.0.1/x.ics", "data:text/calendar,BEGIN",
                                "https://user:pw@127.0.0.1/x.ics"}) {
        SCOPED_TRACE(address);
        const km::Error e = errorOf(refreshAddress(QUrl(QString::fromLatin1(address))));
        EXPECT_TRUE(e.is(km::kURLErrorDomain, km::URLErrorUnsupportedURL)) << e.toString().toStdString();
    }
    // The refusals come before any request; the server has heard nothing.
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_TRUE(subscribedCalendars().isEmpty());
}

TEST_F(RefreshTest, AChallengeOverPlainHttpFailsWithoutTheSheet)
{
    script->set([](const HttpExchange &) { return HttpAnswer::basicChallenge("Private"); });
    std::atomic<int> sheets{0};
    // An observer that merely counts: over plain http a password would travel readable, so no
    // login may be asked for.
    Op::setSheetPresentedObserverForTesting([&](KMDAuthenticationChallengeController *) { ++sheets; });
    const km::Error e = errorOf(refreshAddress(server->url(QStringLiteral("/private.ics"))));
    EXPECT_TRUE(e.is(km::kURLErrorDomain, km::URLErrorUserAuthenticationRequired));
    EXPECT_TRUE(e.localizedDescription().contains(QStringLiteral("unencrypted"))) << e.toString().toStdString();
    // A sheet would be shown from the main queue, so the queue is emptied before the count is
    // read.
    drainMainQueue();
    EXPECT_EQ(sheets.load(), 0);
}

// The same fixture over TLS, with the test authority trusted for as long as the fixture holds its
// token.
class TlsRefreshTest : public RefreshTest {
protected:
    void SetUp() override
    {
        // Calls the grandparent's SetUp() on purpose, since RefreshTest's would start a plain
        // server first.
        ICSSubscriptionTest::SetUp();
        script = std::make_shared<Script>();
        trust = LoopbackHttpServer::trustTestAuthority();
        startServer(LoopbackHttpServer::Tls);
    }
    void TearDown() override
    {
        RefreshTest::TearDown();
        // Given up after the base teardown, so the authority stays trusted while the fixture is
        // being taken down.
        trust.reset();
    }
    std::shared_ptr<void> trust;
};

// The sheet's login answers the next challenge; a wrong one is dropped and the sheet asks again,
// once per refresh.
TEST_F(TlsRefreshTest, TheSheetsLoginAnswersTheNextChallenge)
{
    const QByteArray body = feed(QStringLiteral("Private"), {QStringLiteral("Secret meeting")});
    // The server answers by credentials alone: the right pair brings the feed, anything else a new
    // challenge.
    script->set([body](const HttpExchange &x) {
        return x.hasBasicCredentials("anna", "right") ? calendarAnswer(body) : HttpAnswer::basicChallenge("Private");
    });
    QStringList sheets; // their titles
    QString password = QStringLiteral("wrong");
    // Plays the user: checks that the button is disabled while the fields are empty, fills them in
    // and confirms.
    Op::setSheetPresentedObserverForTesting([&](KMDAuthenticationChallengeController *sheet) {
        sheets.append(sheet->windowTitle());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_FALSE(sheet->continueButton()->isEnabled());
        sheet->username()->setText(QStringLiteral("anna"));
        // Captured by reference, so the sheet types whatever the test has set by the time it
        // appears: first the wrong password, later the right one.
        sheet->password()->setText(password);
        sheet->continueButton()->click();
    });
    const QUrl url = server->url(QStringLiteral("/private.ics"));
    const QString address = url.toString();

    // The first refresh fails and shows the sheet; its wrong login is tried by the second, which
    // drops it and shows the sheet again; the right login then makes the calendar.
    const km::Error first = errorOf(refreshAddress(url));
    EXPECT_TRUE(first.is(km::kURLErrorDomain, km::URLErrorUserAuthenticationRequired)) << first.toString().toStdString();
    EXPECT_TRUE(km::MainThreadWait::until([&] { return sheets.size() == 1; }, 60));
    // Changed once the first sheet has been answered, in time for the second.
    password = QStringLiteral("right");
    EXPECT_TRUE(km::MainThreadWait::until(
        [&] {
            // The retries started by the sheets pass through the main queue, so the wait has to
            // run that queue itself while it looks for the calendar.
            km::MainQueue::runPendingHops();
            return !subscribedCalendars().isEmpty();
        },
        60));
    waitForSyncQueue();
    // Two sheets for two failed refreshes: the one without a login and the one with the wrong
    // password.
    EXPECT_EQ(sheets.size(), 2);
    ASSERT_EQ(subscribedCalendars().size(), 1);
    EXPECT_EQ(summariesOf(subscribedCalendars().first().uri), QStringList{QStringLiteral("Secret meeting")});
    EXPECT_EQ(sheets.first(), address);

    // The kept login answers without a sheet.
    sheets.clear();
    // The server still demands the login, so success without a sheet shows that it was kept from
    // the previous refresh.
    EXPECT_FALSE(errorOf(refreshAddress(url)));
    drainMainQueue();
    EXPECT_TRUE(sheets.isEmpty());
}

TEST_F(TlsRefreshTest, CancellingTheSheetEndsThere)
{
    script->set([](const HttpExchange &) { return HttpAnswer::basicChallenge("Private"); });
    int sheets = 0;
    Op::setSheetPresentedObserverForTesting([&](KMDAuthenticationChallengeController *sheet) {
        ++sheets;
        // A complete login is typed before cancelling, to show that cancelling throws it away.
        sheet->username()->setText(QStringLiteral("anna"));
        sheet->password()->setText(QStringLiteral("pw"));
        sheet->cancelButton()->click();
    });
    EXPECT_TRUE(errorOf(refreshAddress(server->url(QStringLiteral("/private.ics")))));
    waitForSyncQueue();
    EXPECT_EQ(sheets, 1);
    // The one request is the original refresh; no retry followed with the typed login.
    EXPECT_EQ(server->requests().size(), 1);
}

TEST_F(TlsRefreshTest, WebcalTakesHttpsFirst)
{
    const QByteArray body = feed(QStringLiteral("Webcal"), {QStringLiteral("Over TLS")});
    script->set([body](const HttpExchange &) { return calendarAnswer(body); });
    QUrl url = server->url(QStringLiteral("/web.ics"));
    // Only the scheme changes. The port stays that of the TLS server, so the refresh succeeds only
    // if webcal is taken as https.
    url.setScheme(QStringLiteral("webcal"));
    EXPECT_FALSE(errorOf(refreshAddress(url)));
    ASSERT_EQ(subscribedCalendars().size(), 1);
    // The calendar remembers the webcal address as it was entered, not the https address used for
    // the download.
    EXPECT_EQ(subscribedCalendars().first().notes, url.toString());
}

TEST_F(RefreshTest, WebcalFallsBackToHttpOnlyWhenHttpsIsRefused)
{
    const QByteArray body = feed(QStringLiteral("Plain"), {QStringLiteral("Over http")});
    script->set([body](const HttpExchange &) { return calendarAnswer(body); });
    // A port that refuses connections stands for the host's https port.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    // Listening for a moment yields a port number that was free; once closed, connections to it
    // are refused.
    closed.close();
    // The first port stands for https and the second for http. The address below names no port, so
    // these two are used.
    Op::setWebcalPortsForTesting(refusedPort, server->port());
    QUrl url(QStringLiteral("webcal://127.0.0.1/plain.ics"));
    const km::Error e = errorOf(refreshAddress(url));
    Op::setWebcalPortsForTesting(0, 0);
    EXPECT_FALSE(e) << e.toString().toStdString();
    ASSERT_EQ(subscribedCalendars().size(), 1);
    // The event comes from the plain server, so http was tried after https had been refused.
    EXPECT_EQ(summariesOf(subscribedCalendars().first().uri), QStringList{QStringLiteral("Over http")});
}

TEST_F(RefreshTest, WebcalToAPlainPortFailsTheHandshakeAndNeverTriesHttp)
{
    // https to the plain server's port: the handshake fails, which is no refused connection.
    script->set([](const HttpExchange &) { return calendarAnswer(feed(QStringLiteral("Plain"), {QStringLiteral("X")})); });
    // Both ports lead to the same plain server. A fallback to http would succeed and make a
    // calendar, so the empty list below proves that there was none.
    Op::setWebcalPortsForTesting(server->port(), server->port());
    const km::Error e = errorOf(refreshAddress(QUrl(QStringLiteral("webcal://127.0.0.1/plain.ics"))));
    Op::setWebcalPortsForTesting(0, 0);
    EXPECT_TRUE(e);
    EXPECT_TRUE(subscribedCalendars().isEmpty());
}

TEST_F(RefreshTest, AnUntrustedCertificateFailsWithoutHttp)
{
    // A TLS server whose authority this process does not trust.
    LoopbackHttpServer untrusted(LoopbackHttpServer::Tls, [](const HttpExchange &) {
        return calendarAnswer(feed(QStringLiteral("Untrusted"), {QStringLiteral("X")}));
    });
    // The plain server would gladly answer, so any fallback would show as a request and as a
    // calendar.
    script->set([](const HttpExchange &) { return calendarAnswer(feed(QStringLiteral("Plain"), {QStringLiteral("X")})); });
    // https goes to the server with the unknown authority, http to the plain one.
    Op::setWebcalPortsForTesting(untrusted.port(), server->port());
    const km::Error e = errorOf(refreshAddress(QUrl(QStringLiteral("webcal://127.0.0.1/cal.ics"))));
    Op::setWebcalPortsForTesting(0, 0);
    // The specific code matters: the failure has to be the certificate, not a refused connection,
    // which is the case that allows http.
    EXPECT_TRUE(e.is(km::kURLErrorDomain, km::URLErrorServerCertificateUntrusted)) << e.toString().toStdString();
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_TRUE(subscribedCalendars().isEmpty());
}

} // namespace ics_subscription_refresh_test
