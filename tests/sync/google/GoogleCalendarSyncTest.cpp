// The Google Calendar operation through the real engine and store against FakeGoogleCalendar:
// step lists and the pure parts as tables, the calendar list both ways, Fetch-calendars from the
// account settings, the aged-event clean-up, time-outs under the test clock, the sign-in question,
// the refresh of one calendar, and a read-only contract run against a real address when one is set.
#include "GoogleCalendarSyncTestSupport.h"

#include "platform/web/URLErrorMapping.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMSyncAccountCloud.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/UnreachableService.h"
#include "sync/SyncOperationQueue.h"
#include "sync/google/GoogleErrors.h"
#include "sync/oauth/OAuth2Auth.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ObjectID;
using km::test::FakeGoogleCalendar;
using km::test::FakeHttpServer;

namespace km::test::gcal
{
namespace
{

// Expected texts go through the same localisation lookup as the messages under test, so the
// comparisons do not depend on the wording of a translation.
QString L(const char *key)
{
    return KMLocalizedString(QString::fromLatin1(key));
}

// Exposes the step lists.
class InspectedOperation : public SyncOperationGoogleCalendar
{
public:
    using SyncOperationGoogleCalendar::defineSyncSteps;
};

QString groupID(int i)
{
    return u"c%1@group.calendar.google.com"_s.arg(i, 3, 10, QChar(u'0'));
}

// No token in any line, and an Authorization header only with its value masked.
void expectNoSecrets(const QStringList &lines)
{
    // Matches a header whose value is anything but a run of asterisks ended by a comma, a space or
    // the end of the line. "Authorization: ****" passes, while "Authorization: ab**" and
    // "Authorization: ***x" are both reported.
    static const QRegularExpression header(u"Authorization: (?!\\*+(,|$| ))"_s);
    for (const QString &line : lines) {
        // "Bearer " is in the list so that a header value logged without the header's name is
        // caught too.
        for (const char *secret : {"at-s3cr3t", "rt-s3cr3t", "cs-s3cr3t", "Bearer "})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << secret << " in: " << line.toStdString();
        EXPECT_FALSE(header.match(line).hasMatch()) << line.toStdString();
    }
}

// Nothing is synced here: the functions are called directly on an operation that is never started,
// so a failing row points at one rule and not at a whole run.
TEST_F(GoogleCalendarSyncTest, StepListsUidsPredicatesAndErrorTextsAsTables)
{
    auto op = SyncOperation::initWithAccountDelegateOperationType<InspectedOperation>(
        accountOnMain(), {}, SyncOperation::kFullTwoWay);
    const SyncOperation::SyncSteps steps = op->defineSyncSteps();
    // The five event steps that two-way and upload-only syncs have in common. Preparation stands
    // first, before the sends of new, changed and deleted events.
    const QStringList sends{u"prepareNewEventsToSendToGoogle"_s, u"sendNewEventsToGoogle"_s,
                            u"sendUpdatedEventsToGoogle"_s, u"sendDeletedEventsToGoogle"_s,
                            u"sendDeletedExceptionsToGoogle"_s};
    // A two-way sync reads the calendar list twice, before and after it sends changed calendars:
    // the first reading gives the etags to test the changes against, the second brings in the
    // result. Upload-only reads it once, after sending, and has no step that fetches or ages
    // events.
    const QMap<QString, QStringList> expected{
        {SyncOperation::kFullTwoWay,
         QStringList{u"resetPendingObjects"_s, u"authenticate"_s, u"sendNewCalendarsToGoogle"_s,
                     u"fetchCalendarListFromGoogle"_s, u"sendUpdatedCalendarsToGoogle"_s,
                     u"fetchCalendarListFromGoogle"_s, u"updateLocalCalendars"_s,
                     u"deleteLocalEventsForCalendarRefresh"_s, u"fetchEventsFromGoogle"_s} +
             sends + QStringList{u"deleteOldEvents"_s, u"fullSyncCompletion"_s}},
        {SyncOperation::kUploadOnly,
         QStringList{u"resetPendingObjects"_s, u"authenticate"_s, u"sendNewCalendarsToGoogle"_s,
                     u"sendUpdatedCalendarsToGoogle"_s, u"fetchCalendarListFromGoogle"_s,
                     u"updateLocalCalendars"_s} +
             sends},
        {SyncOperationGoogleCalendar::kFetchCalendars,
         {u"authenticate"_s, u"fetchCalendarListFromGoogle"_s, u"updateLocalCalendars"_s}},
        {SyncOperationGoogleCalendar::kRefreshCalendar,
         {u"authenticate"_s, u"fetchSingleCalendarFromGoogle"_s, u"deleteLocalEventsForCalendarRefresh"_s,
          u"fetchEventsFromGoogle"_s}},
    };
    // Compares the operation types first, because the loop below walks the expected ones and would
    // not notice an additional type.
    EXPECT_EQ(steps.keys(), expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QStringList names;
        for (const SyncOperation::SyncStep &s : steps.value(it.key())) {
            names << s.name;
            // The step watchdog's limit in seconds. It is shorter than the request's own 300 s,
            // and the time-out test below depends on that order.
            EXPECT_EQ(s.timeout, 240) << s.name.toStdString();
            EXPECT_FALSE(s.isFinal) << s.name.toStdString();
        }
        EXPECT_EQ(names, it.value()) << it.key().toStdString();
    }
    // 9 steps, then the 5 shared sends, then 2 closing steps make 16; for upload-only 6 and 5 make
    // 11.
    EXPECT_EQ(steps.value(SyncOperation::kFullTwoWay).size(), 16);
    EXPECT_EQ(steps.value(SyncOperation::kUploadOnly).size(), 11);

    // Event uids: the text before the first "/" and after it.
    struct Uid {
        // The split is at the first slash, so "a/b/c" gives "a" and "b/c" and an event id may
        // itself contain slashes. Without a slash both halves are empty, and the text is not taken
        // for a calendar id.
        const char *uid, *calendar, *event;
    } uids[] = {{"cal@x/evt", "cal@x", "evt"}, {"noslash", "", ""},   {"/evt", "", "evt"},
                {"cal/", "cal", ""},           {"a/b/c", "a", "b/c"}, {"", "", ""}};
    for (const Uid &u : uids) {
        EXPECT_EQ(SyncOperationGoogleCalendar::calendarIDFromEventUID(QString::fromLatin1(u.uid)),
                  QLatin1String(u.calendar))
            << u.uid;
        EXPECT_EQ(op->eventIDFromEventUID(QString::fromLatin1(u.uid)), QLatin1String(u.event)) << u.uid;
    }
    // Joining is the inverse of the two splits above, as long as the calendar id has no slash of
    // its own.
    EXPECT_EQ(op->eventUIDForCalendarIDEventID(u"c@x"_s, u"e1"_s), u"c@x/e1"_s);

    // Entries: read-only, group (suffix contained, any case), subscribed (both).
    struct Entry {
        // "READER" counts as read-only, so the role is compared without regard to case. An id
        // under group.calendar.google.com is not a group calendar, as that needs the "group.v"
        // form; being read-only alone does not make a calendar subscribed.
        const char *id, *role;
        bool readOnly, group, subscribed;
    } entries[] = {
        {"en.usa#holiday@group.v.calendar.google.com", "reader", true, true, true},
        {"X@GROUP.V.CALENDAR.GOOGLE.COM", "freeBusyReader", true, true, true},
        {"team@group.v.calendar.google.com", "owner", false, true, false},
        {"me@example.com", "reader", true, false, false},
        {"made@group.calendar.google.com", "READER", true, false, false},
        {"me@example.com", "writer", false, false, false},
    };
    for (const Entry &e : entries) {
        const QJsonObject entry{{u"id"_s, QString::fromLatin1(e.id)},
                                {u"accessRole"_s, QString::fromLatin1(e.role)}};
        EXPECT_EQ(SyncOperationGoogleCalendar::isReadOnly(entry), e.readOnly) << e.id << " " << e.role;
        EXPECT_EQ(SyncOperationGoogleCalendar::isGroupCalendar(entry), e.group) << e.id;
        EXPECT_EQ(SyncOperationGoogleCalendar::isSubscribedCalendar(entry), e.subscribed)
            << e.id << " " << e.role;
    }

    // Exceptions wait under their series' uid, in the order they came; one without a series never.
    const QJsonObject calendar{{u"id"_s, u"c@x"_s}};
    op->cacheExceptionForCalendar({{u"id"_s, u"s_1"_s}, {u"recurringEventId"_s, u"s"_s}}, calendar);
    op->cacheExceptionForCalendar({{u"id"_s, u"lone"_s}}, calendar);
    op->cacheExceptionForCalendar({{u"id"_s, u"s_2"_s}, {u"recurringEventId"_s, u"s"_s}}, calendar);
    // The key has the form of an event uid, calendar id, slash and series id, here "c@x/s".
    // Comparing the complete key list also proves that "lone" was not stored under some other key.
    ASSERT_EQ(op->exceptionCache().keys(), QStringList{u"c@x/s"_s});
    EXPECT_EQ(op->exceptionCache().value(u"c@x/s"_s).value(0).value(u"id"_s).toString(), u"s_1"_s);
    EXPECT_EQ(op->exceptionCache().value(u"c@x/s"_s).value(1).value(u"id"_s).toString(), u"s_2"_s);

    // Error texts: the first row that matches; codes whatever the domain but for the token row.
    const QString rpc = km::google::kGoogleJSONRPCErrorDomain;
    // The order of the rules matters where an error fits two of them: "Could not generate feed;
    // Redirection issue" gets the feed text, while a redirection alone gets the set-up text. An
    // error that fits none is shown as its user info, "{error = Something else}".
    struct Text {
        QString domain;
        int code;
        QString error;
        QString shown;
        bool reauthorize, moreInfo;
    } texts[] = {
        {u"NSURLErrorDomain"_s, -1003, {}, L("Google Server Not Found Error"), false, true},
        {u"AnyDomain"_s, -1009, {}, L("Google Network Offline Error"), false, true},
        {rpc, -32099, {}, L("Google Backend Error"), false, true},
        {rpc, 403, u"Rate Limit Exceeded: quota"_s, L("Google Quota Exceeded Error"), false, true},
        {u"KMHTTPStatusErrorDomain"_s, 410, {}, L("Google 410 Error"), false, true},
        {km::oauth::kOAuth2TokenErrorDomain, 400, u"invalid_grant"_s, L("OAuth2 Authorization Failed Error"),
         true, false},
        {rpc, 500, u"Could not generate feed; Redirection issue"_s, L("SyncErrorServerDownTryAgainlater"),
         false, true},
        {rpc, 500, u"A Redirection issue"_s, L("SyncErrorServerErroringOutSetupDefault"), false, true},
        {rpc, 405, u"see googlecalendar/unavailable.html"_s, L("SyncErrorServerUnavailable"), false, true},
        {rpc, 500, u"Something else"_s, u"{error = Something else}"_s, false, true},
    };
    for (const Text &t : texts) {
        // Asking for the message also sets the two flags read afterwards, so each row needs its
        // own operation. With a shared one, the reauthorize flag of the invalid_grant row could
        // carry over to the next.
        auto fresh = SyncOperation::initWithAccountDelegateOperationType<InspectedOperation>(
            accountOnMain(), {}, SyncOperation::kFullTwoWay);
        const km::Error error(t.domain, t.code,
                              t.error.isEmpty() ? QVariantMap{} : QVariantMap{{u"error"_s, t.error}});
        // Has to run before the two flag checks below, because this call is what decides them.
        EXPECT_EQ(fresh->errorMessageFromFailedQueryError(error), t.shown)
            << t.domain.toStdString() << " " << t.code;
        EXPECT_EQ(fresh->reauthorizeAndTryAgain(), t.reauthorize) << t.code;
        EXPECT_EQ(fresh->showErrorMoreInfo(), t.moreInfo) << t.code;
    }
}

// One run from the settings covers paging, the exclusion list, a calendar without a record, the
// clock difference and the log, so the account is prepared with one trace of each before the fetch
// starts.
TEST_F(GoogleCalendarSyncTest, FetchCalendarsFromTheSettingsMirrorsTheListAndLeavesTheStoredDates)
{
    for (int i = 0; i < 250; ++i)
        fake.addCalendar(groupID(i), u"Calendar %1"_s.arg(i), i == 0 ? u"reader"_s : u"owner"_s);
    // Seconds by which the fake's clock differs from the local one; the same figure is looked for
    // in the log further down.
    fake.server().setClockSkew(400);
    // A date for a calendar that the server does not list. It must still be there afterwards,
    // which shows that this kind of sync neither rewrites nor prunes the map.
    const QVariantMap storedStates{
        {u"gone@group.calendar.google.com"_s, QVariant::fromValue(km::Date(kNow - 86400))}};
    KMSyncAccountGoogleCalendar *a = accountOnMain();
    // The excluded calendar is one that the server does list, so it must be among the 250 offered
    // but not among the 249 kept locally.
    a->setValue(u"excludedCalendars", QStringList{groupID(1)});
    a->setValue(u"serverDateStates", storedStates);
    // saveChanges returns an error, so false means that the save worked.
    ASSERT_FALSE(store()->saveChanges());
    // The excluded calendar had been synced; a calendar the account syncs has no record (its
    // title holds a placeholder, which must stay as it is).
    localCalendar(u"Excluded"_s, groupID(1), false, u"\"old\""_s);
    const ObjectID stray = localCalendar(u"Trip %1"_s, std::nullopt);

    // Optional, so that a completion with an empty list can be told from one that has not come
    // yet.
    std::optional<QVariantList> offered;
    // The wait is inside the block because the fetch goes on after the call returns; lines logged
    // later would otherwise be lost to the checks below.
    const QStringList lines = runner().linesLoggedDuring([&] {
        accountOnMain()->fetchCalendarsToSyncWithCompletionBlock(
            [&](const QVariantList &list) { offered = list; });
        EXPECT_TRUE(SyncRunner::waitUntil([&] { return offered.has_value(); }, 60000));
    });
    ASSERT_TRUE(offered.has_value());

    // Three pages of 100, 100 and 50 with the nine-field mask from freeBusyReader up.
    const QStringList requests = fake.requestLines();
    ASSERT_EQ(requests.size(), 3) << requests.join(u'\n').toStdString();
    for (const QString &r : requests) {
        EXPECT_TRUE(r.contains(u"minAccessRole=freeBusyReader"_s)) << r.toStdString();
        EXPECT_TRUE(r.contains(u"maxResults=100"_s)) << r.toStdString();
        EXPECT_TRUE(r.contains(
            u"fields=nextPageToken,items(etag,id,summary,summaryOverride,description,timeZone,"
            u"backgroundColor,accessRole,defaultReminders)"_s))
            << r.toStdString();
    }
    const QVariantList server = value(account, u"serverCalendars"_s).toList();
    ASSERT_EQ(server.size(), 250) << "excluded calendars are listed too";
    // Three keys per calendar are stored for the settings, and the title is the server's. The
    // order is the server's too, so the first one is the single reader calendar.
    EXPECT_EQ(server.first().toMap(),
              (QVariantMap{
                  {u"title"_s, u"Calendar 0"_s}, {u"uid"_s, groupID(0)}, {u"accessLevel"_s, u"reader"_s}}));
    // Keyed by the uid of the account's record, so the calendar without a record does not count:
    // 250 listed less the one excluded leaves 249.
    const QMap<QString, QString> mirrored = calendarsByUID();
    EXPECT_EQ(mirrored.size(), 249);
    EXPECT_FALSE(mirrored.contains(groupID(1))) << "the excluded calendar's local copy is deleted";
    EXPECT_EQ(mirrored.value(groupID(249)), u"Calendar 249"_s);
    EXPECT_EQ(value(account, u"serverDateStates"_s).toMap(), storedStates)
        << "Fetch-calendars keeps the stored dates";
    // Built by concatenation and not with arg(), which would replace the "%1" that has to survive
    // in the title.
    EXPECT_EQ(value(stray, u"title"_s).toString(), u"Trip %1 ("_s + L("local") + u")"_s);

    // Google's clock, the one alert of the detached calendar, and no secret anywhere.
    double skew = 0;
    // The sign is optional in the pattern, since the server's clock may be behind as well as
    // ahead. If several lines match, the last one counts.
    static const QRegularExpression skewLine(u"Server time differential = (-?[0-9.]+) seconds"_s);
    for (const QString &line : lines)
        if (const auto m = skewLine.match(line); m.hasMatch())
            skew = m.captured(1).toDouble();
    EXPECT_NEAR(skew, 400, 1.0);
    // Counts lines, so a repeated alert for the same calendar gives 2 and fails.
    int alerts = 0;
    for (const QString &line : lines)
        alerts += line.contains(u"logSyncErrorWithTitle: "_s + L("Calendar Removed from Syncing")) ? 1 : 0;
    EXPECT_EQ(alerts, 1);
    expectNoSecrets(lines);
}

// Each row is a full run with an account and a server of its own. Whatever the failure, it must
// give exactly one report, set the run's error and leave the local calendars as they were.
TEST_F(GoogleCalendarSyncTest, FailedListingsEndTheRunWithTheirReport)
{
    struct Case {
        const char *name;
        std::function<void(FakeGoogleCalendar &)> arrange;
        QString report; // contained in the one report
        // Requests other than those for tokens. It tells failures that are tried again from those
        // that end the run at once.
        int listRequests;
        bool removeSignIn = false;
    };
    const QString title = L("Failed Retrieving Calendars");
    const QString list = FakeGoogleCalendar::kCalendarList;
    // The request counts show the retry rules: 500 and 503 are given up after three requests, 403
    // after one. A 401 gets one more try, which is refused as well.
    const Case cases[] = {
        {"401 is an alert naming the account",
         [list](FakeGoogleCalendar &f) {
             f.api().injectError("GET", list, 401, u"authError"_s, u"Invalid"_s, 2);
         },
         title + u" | "_s + L("Authentication Failed") + u": "_s + kUserName + u" | 2"_s, 2},
        {"403 reads as the quota",
         [list](FakeGoogleCalendar &f) {
             f.api().injectError("GET", list, 403, u"quotaExceeded"_s, u"Quota"_s, -1);
         },
         L("Google Server Error").arg(L("Google Quota Exceeded Error")), 1},
        {"500 'Could not generate feed', after the client's retries",
         [list](FakeGoogleCalendar &f) {
             f.api().injectError("GET", list, 500, u"internal"_s, u"Could not generate feed"_s, -1);
         },
         L("Google Server Error").arg(L("SyncErrorServerDownTryAgainlater")), 3},
        {"503 shows the service's words",
         [list](FakeGoogleCalendar &f) {
             // The "%1" is part of the server's message and must come out unchanged, so the text
             // cannot have been used as a format string on its way to the report.
             f.api().injectError("GET", list, 503, u"backendUnavailable"_s, u"Backend %1 Unavailable"_s, -1);
         },
         u"error = Backend %1 Unavailable"_s, 3},
        {"a page token repeated ends the listing",
         [](FakeGoogleCalendar &f) {
             // The second page returns the token that was just used, so the listing stops after
             // two requests where it would otherwise go round without end.
             f.addCalendar(groupID(7), u"Seven"_s);
             f.setStuckPageToken(u"again"_s);
         },
         title + u" | "_s, 2},
        {"no sign-in item", [](FakeGoogleCalendar &) {}, L("Login Failure") + u" | "_s + L("No Auth Token"),
         0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each row keeps injected errors and request counts from reaching the next.
        // It is destroyed at the end of the pass, so use(fake) after the loop puts the fixture's
        // own server back.
        FakeGoogleCalendar own;
        use(own);
        const ObjectID id = newAccount(QString::fromLatin1(c.name));
        c.arrange(own);
        // Removed only now, after newAccount, so the account exists but has nothing to sign in
        // with; its expected request count is therefore 0.
        if (c.removeSignIn)
            km::oauth::OAuth2Auth::removeFromKeychainForName(accountOnMain(id)->oauthKeychainKey());
        const SyncRun run = runner().run(make(SyncOperationGoogleCalendar::kFetchCalendars, id));
        ASSERT_EQ(run.reports.size(), 1) << run.summary();
        EXPECT_TRUE(run.reports.first().contains(c.report)) << run.reports.first().toStdString();
        EXPECT_TRUE(run.error);
        // Token requests go to the same server, so they are subtracted to leave those of the
        // listing.
        EXPECT_EQ(own.server().requests().size() - own.api().tokenRequests(), c.listRequests);
        EXPECT_EQ(run.passesOf(u"updateLocalCalendars"_s), 0) << "no calendar is touched on a failed listing";
        EXPECT_TRUE(calendarsByUID(id).isEmpty());
    }
    use(fake);
}

// Separates two kinds of failure: one insert refused inside a batch is reported while the sync
// goes on, but a batch request that fails itself ends the sync and keeps its calendars for the
// next one.
TEST_F(GoogleCalendarSyncTest, NewCalendarsGoOutInBatchesOf25AndFailuresStayPending)
{
    // Thirty calendars marked as needing sync whose records have no Google id yet, which is what
    // makes them new. With 25 to a batch they need two passes of the step.
    for (int i = 0; i < 30; ++i)
        localCalendar(u"New %1"_s.arg(i), QString(), true);
    // Google refuses one insert of the first batch.
    fake.api().injectError("POST", FakeGoogleCalendar::kCalendars, 400, u"invalid"_s, u"Invalid calendar"_s,
                           1);
    const SyncRun first = run(SyncOperation::kUploadOnly);
    EXPECT_EQ(first.passesOf(u"sendNewCalendarsToGoogle"_s), 2);
    EXPECT_EQ(fake.requestCount("POST", FakeGoogleCalendar::kCalendars), 29) << "and the refused one";
    // The outer batch requests are counted by their address; the single inserts inside them are
    // what requestCount saw above.
    int batches = 0;
    for (const HttpExchange &x : fake.server().requests())
        batches += x.target == "/batch/calendar/v3" ? 1 : 0;
    EXPECT_EQ(batches, 2) << "25 and 5";
    // The step list does contain the fetch, but with no changed calendar sent there is nothing new
    // to read back, and it makes no request.
    EXPECT_EQ(fake.requestCount("GET", FakeGoogleCalendar::kCalendarList), 0) << "no update was accepted";
    const QMap<QString, QString> sent = calendarsByUID();
    int withGoogleID = 0;
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
        withGoogleID += it.key().endsWith(u"@group.calendar.google.com"_s) ? 1 : 0;
    // 30 inserts less the one refused: the accepted calendars have taken over the ids that Google
    // gave them.
    EXPECT_EQ(withGoogleID, 29);
    ASSERT_EQ(first.reports.size(), 1) << "the refused calendar, not retried";
    EXPECT_TRUE(first.reports.first().startsWith(L("Failed to Add Calendar") + u" | "_s))
        << first.reports.first().toStdString();
    EXPECT_TRUE(first.reports.first().contains(u"Invalid calendar"_s));
    EXPECT_FALSE(first.error) << "one refused calendar does not end the sync";

    // A batch that fails as a whole leaves its records pending; the next sync sends them.
    localCalendar(u"Later"_s, QString(), true);
    // The fault applies to a single request, so the sync after the failed one reaches the server
    // without anything being cleared.
    fake.server().setFault("POST", "/batch/calendar/v3", FakeHttpServer::Fault::withStatus(503, {}, 1));
    const SyncRun failed = run(SyncOperation::kUploadOnly);
    ASSERT_EQ(failed.reports.size(), 1);
    EXPECT_TRUE(failed.reports.first().startsWith(L("Failed to Add Calendar") + u" | "_s));
    // Unlike the single refusal above, the status of the batch request becomes the error of the
    // whole run.
    EXPECT_EQ(failed.error.code(), 503);
    EXPECT_EQ(calendarsByUID().key(u"Later"_s), QString()) << "still without a Google id";
    const SyncRun again = run(SyncOperation::kUploadOnly);
    EXPECT_FALSE(again.error);
    EXPECT_TRUE(calendarsByUID().key(u"Later"_s).endsWith(u"@group.calendar.google.com"_s));
}

// A two-way sync sends a local change only if the stored token equals the etag just listed;
// otherwise it drops the change, reports it and takes Google's title. Upload-only sends in both
// cases, because it does not list the calendars beforehand.
TEST_F(GoogleCalendarSyncTest, ChangedCalendarsPassTheETagTestOfATwoWaySync)
{
    struct Case {
        QString type;
        bool tokenIsCurrent;
        bool sent;
        // A two-way sync that sends something lists before and after, which makes 2; with the
        // change dropped, the first listing is enough. Upload-only lists once after sending.
        int listFetches;
    } cases[] = {
        {SyncOperation::kFullTwoWay, true, true, 2},
        {SyncOperation::kFullTwoWay, false, false, 1},
        {SyncOperation::kUploadOnly, false, true, 1},
        {SyncOperation::kUploadOnly, true, true, 1},
    };
    // Gives each row its own calendar id and account name, as the local store is shared by all
    // four.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString() + (c.tokenIsCurrent ? " current" : " stale"));
        FakeGoogleCalendar own;
        use(own);
        const QString id = groupID(++n);
        own.addCalendar(id, u"Before"_s);
        const ObjectID a = newAccount(u"Account %1"_s.arg(n));
        // Read after the calendar was added, so it is the etag that the listing will return, and a
        // record holding it passes as current.
        const QString etag = own.calendarListEntry(id).value(u"etag"_s).toString();
        // The "%1" in the title must reach both the server and the report unchanged, so it also
        // tests how the messages are put together.
        localCalendar(u"Renamed %1"_s, id, true, c.tokenIsCurrent ? etag : u"\"stale\""_s, a);
        const SyncRun r = runner().run(make(c.type, a));
        EXPECT_FALSE(r.error) << r.reports.join(u'\n').toStdString();
        EXPECT_EQ(own.calendar(id).value(u"summary"_s).toString(), c.sent ? u"Renamed %1"_s : u"Before"_s);
        EXPECT_EQ(own.requestCount("GET", FakeGoogleCalendar::kCalendarList), c.listFetches);
        EXPECT_EQ(r.reports.size(), c.sent ? 0 : 1) << r.summary();
        if (!c.sent) {
            ASSERT_EQ(r.reports.size(), 1);
            EXPECT_TRUE(
                r.reports.first().startsWith(L("Calendar Changes Ignored") + u" | "_s +
                                             L("Calendar Changes Ignored Error").arg(u"Renamed %1"_s)))
                << r.reports.first().toStdString();
            EXPECT_EQ(calendarsByUID(a).value(id), u"Before"_s) << "Google's version comes in";
        }
    }
    use(fake);
}

// Deleting a synced item normally leaves a record of the deletion for its accounts. Ageing is
// local only, so the test needs events known to two accounts and checks that neither of them gets
// such a record.
TEST_F(GoogleCalendarSyncTest, AgedEventsGoInPassesOf200LeavingNoDeletedItemsForAnyAccount)
{
    const ObjectID google = newAccount(u"Trimmed"_s, 4); // 31 days
    const QString id = u"old@group.calendar.google.com"_s;
    fake.addCalendar(id, u"Old"_s);
    // The record has the current etag and is not marked for sync, so the calendar itself causes no
    // traffic or report that could blur the result.
    const ObjectID calendarID =
        localCalendar(u"Old"_s, id, false, fake.calendarListEntry(id).value(u"etag"_s).toString(), google);
    // A second account synced the same items, so the store would record their deletion for it.
    auto *cloud =
        dynamic_cast<KMSyncAccount *>(store()->managedObjectContext()->insert(u"KMSyncAccountCloud"_s).get());
    ASSERT_NE(cloud, nullptr);
    auto *gcal = accountOnMain(google);
    auto *calendar = dynamic_cast<KMCalCalendar *>(store()->objectWithID(calendarID));
    cloud->addSyncInfoForObjectNeedsSync(calendar, 0)->setValue(u"uid", u"cloud-calendar"_s);
    // Makes an event of one hour that ends at the given time and is already synced with both
    // accounts.
    auto event = [&](int i, double end) {
        auto e = store()->managedObjectContext()->insertAs<KMCalEvent>(u"KMCalEvent"_s);
        e->setValue(u"title", u"Event %1"_s.arg(i));
        e->setToOne(u"calendar", calendar);
        e->setStartDate(km::Date(end - 3600));
        e->setEndDate(km::Date(end));
        for (KMSyncAccount *a : {static_cast<KMSyncAccount *>(gcal), cloud}) {
            // Attaching the event to a synced calendar may already have made a record. Looking
            // first avoids a second one for the same event and account.
            km::ostore::ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(e.get(), a);
            if (!record)
                record = a->addSyncInfoForObjectNeedsSync(e.get(), 0).get();
            record->setValue(u"uid", u"%1/e%2"_s.arg(a == cloud ? u"cloud"_s : id).arg(i));
            // Cleared last, after the other values are set, so that the send steps find nothing to
            // upload.
            record->setValue(u"needsSync", false);
        }
        return e;
    };
    // They ended about 60 days before the test's present, far beyond the 31 days kept, and one
    // second apart, so no two have the same end.
    for (int i = 0; i < 450; ++i)
        event(i, kNow - 60 * 86400.0 + i);
    const auto recent = event(1000, kNow - 86400.0);
    ASSERT_FALSE(store()->saveChanges());
    // Taken after the set-up was saved, so that the later comparison covers just what the sync
    // itself adds.
    const int deletedBefore = countOf(u"KMDeletedItem"_s);

    const SyncRun first = run(SyncOperation::kFullTwoWay, google);
    EXPECT_FALSE(first.error) << first.reports.join(u'\n').toStdString();
    // 450 events at 200 a pass are 200, 200 and 50, so the step runs three times.
    EXPECT_EQ(first.passesOf(u"deleteOldEvents"_s), 3);
    for (const char *count : {"200", "50"})
        EXPECT_GE(first.linesContaining(u"Aged local Events to delete: "_s + QLatin1String(count)), 1)
            << count;
    EXPECT_EQ(countOf(u"KMCalEvent"_s), 1) << "the recent event stays";
    EXPECT_EQ(countOf(u"KMDeletedItem"_s), deletedBefore) << "no account deletes them remotely";
    // The time of the last clean-up is kept in the same map as the calendars' dates, under a key
    // of its own.
    const QVariant cleaned = value(google, u"serverDateStates"_s)
                                 .toMap()
                                 .value(SyncOperationGoogleCalendar::kAgedEventsLastCleanupDateKey);
    // An exact match is possible because the time comes from the test clock, which this test does
    // not advance.
    EXPECT_DOUBLE_EQ(cleaned.value<km::Date>().seconds(), kNow);

    // Run on the same test day: the step is entered once, finds the stored time and ends without
    // looking for events.
    const SyncRun second = run(SyncOperation::kFullTwoWay, google);
    EXPECT_EQ(second.passesOf(u"deleteOldEvents"_s), 1);
    EXPECT_EQ(second.linesContaining(u"it's already run once today"_s), 1);

    // The fixture does make deleted items when the user deletes: the suppression is real.
    store()->managedObjectContext()->deleteObject(store()->objectWithID(recent->objectID()));
    ASSERT_FALSE(store()->saveChanges());
    EXPECT_GT(countOf(u"KMDeletedItem"_s), deletedBefore);
}

// A service that cannot be reached: each sync (each interval, each start) fails, the user is told
// once, and the first sync that reaches the service again removes the message.
TEST_F(GoogleCalendarSyncTest, AnUnreachableServiceIsToldOnceUntilASyncReachesIt)
{
    const QString closed = km::test::closedLoopbackAddress();
    ASSERT_FALSE(closed.isEmpty());
    // Points the service at an address where nothing listens. The lambda keeps its own copy of the
    // text, and use(fake) further down replaces the hook.
    km::google::GoogleApiService::setAPIRootHook([closed] { return closed.toUtf8(); });
    // Three failing runs stand for three sync intervals; each has its own error, but together they
    // may leave just one message for the user.
    for (int sync = 0; sync < 3; ++sync) {
        const SyncRun r = run(SyncOperation::kFullTwoWay);
        EXPECT_EQ(r.error.code(), km::URLErrorCannotConnectToHost) << r.summary();
    }
    const QStringList shown = km::test::syncErrorMessages(QStringLiteral("Google"));
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    // The text is the service's error text with the transport's own description in it.
    EXPECT_TRUE(shown[0].startsWith(u"-1004 | "_s + L("Failed Retrieving Calendars") + u" | "_s)) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(u"Could not connect to the server."_s)) << shown[0].toStdString();

    use(fake);
    const SyncRun reached = run(SyncOperation::kFullTwoWay);
    EXPECT_FALSE(reached.error) << reached.summary();
    EXPECT_TRUE(km::test::syncErrorMessages(QStringLiteral("Google")).isEmpty());
}

// Two limits can end a waiting request: the watchdog of the step at 240 s and the timer of the
// request at 300 s. Whichever comes first must end the run with its own code, and what follows
// must neither report again nor change the store.
TEST_F(GoogleCalendarSyncTest, TimeOutsUnderTheTestClock)
{
    struct Case {
        const char *name;
        int requestTimeout; // 0: the operation's 300 s
        double advance;
        bool releaseAfterEnd; // the held request answers once the run ended
        // After 243 s the watchdog has ended the run; 60 more make 303 and pass the request's 300
        // s. In the last row the timer is set to 100 s, so 102 s fires it well before the
        // watchdog.
        double advanceAfterEnd;
        qint64 code;
    } cases[] = {
        {"the 240 s watchdog, then the 300 s timer adds nothing", 0, 243, false, 60, 600},
        {"a reply after the watchdog ended the run changes nothing", 0, 243, true, 0, 600},
        {"the request timer alone", 100, 102, false, 0, SyncOperationGoogleCalendar::ErrorTimedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // There has to be a calendar to deliver: otherwise the check that no local calendar
        // appeared would hold even if a late reply were processed.
        fake.addCalendar(groupID(1), u"One"_s);
        fake.server().setFault("GET", FakeGoogleCalendar::kCalendarList.toUtf8(),
                               FakeHttpServer::Fault::hang(1));
        km::google::GoogleSyncOperation::setRequestTimeoutForTesting(c.requestTimeout);
        // The server is shared by the rows, so a new request is recognised by the count rising
        // above this.
        const int before = int(fake.server().requests().size());
        SyncRunner r = runner();
        auto op = make(SyncOperationGoogleCalendar::kFetchCalendars);
        r.start(op);
        // Both waits come before the clock is moved. The request has to be under way and held by
        // the server; otherwise the advance could pass before there is anything to time out.
        ASSERT_TRUE(SyncRunner::waitUntil([&] { return op->currentTicket().isValid(); }));
        ASSERT_TRUE(SyncRunner::waitUntil([&] { return fake.server().requests().size() > before; }));
        clock.advance(c.advance);
        ASSERT_TRUE(SyncRunner::waitUntil([&] { return op->isFinished(); }));
        if (c.releaseAfterEnd)
            fake.server().releaseHeld();
        if (c.advanceAfterEnd > 0)
            clock.advance(c.advanceAfterEnd);
        if (c.releaseAfterEnd || c.advanceAfterEnd > 0) {
            // Once the reply or the timer has come, the request must be finished too, although the
            // operation ended earlier.
            EXPECT_TRUE(SyncRunner::waitUntil([&] { return !op->currentTicket().isValid(); }));
        }
        // The condition is never met, so this simply runs the event loop for 300 ms and gives a
        // late second report the chance to appear. The result is ignored on purpose.
        SyncRunner::waitUntil([] { return false; }, 300);
        const SyncRun run = r.finish();
        EXPECT_EQ(run.error.code(), c.code) << run.error.toString().toStdString();
        EXPECT_EQ(run.reports.size(), 1) << "no second message: " << run.reports.join(u'\n').toStdString();
        EXPECT_TRUE(calendarsByUID().isEmpty()) << "a reply after the end changes nothing";
        if (c.releaseAfterEnd) {
            EXPECT_EQ(run.linesContaining(u"The reply came after the operation ended"_s), 1);
        }
        // Frees a request that the row left hanging and restores the default limit, so that the
        // next row starts from the same state.
        fake.server().releaseHeld();
        fake.server().clearFaults();
        km::google::GoogleSyncOperation::setRequestTimeoutForTesting(0);
    }
}

// The question for a new sign-in belongs to the last sync in the queue. If another waits behind
// it, the refusal is just logged and reported, so the user is not asked once for each queued sync.
TEST_F(GoogleCalendarSyncTest, ARefusedSignInAsksForANewOneOnlyWithNothingElseQueued)
{
    for (bool anotherQueued : {false, true}) {
        SCOPED_TRACE(anotherQueued ? "another sync queued" : "alone");
        FakeGoogleCalendar own;
        use(own);
        const ObjectID id = newAccount(u"Refused"_s);
        // Both steps are needed: with a valid access token the listing would succeed, and with a
        // valid refresh token a new access token would be fetched.
        own.api().revoke(kRefreshToken);
        own.api().invalidateAccessTokens();
        SyncRunner r = runner();
        r.start(make(SyncOperationGoogleCalendar::kFetchCalendars, id));
        // Added while the first operation is under way, so it is waiting in the queue when the
        // refusal is handled.
        if (anotherQueued)
            km::sync::syncOperationQueue().addOperation(
                make(SyncOperationGoogleCalendar::kFetchCalendars, id));
        const SyncRun run = r.finish();
        EXPECT_EQ(run.linesContaining(u"Asking for a new Google sign-in"_s), anotherQueued ? 0 : 1);
        EXPECT_EQ(run.linesContaining(u"Another sync is queued; no sign-in is asked"_s),
                  anotherQueued ? 1 : 0);
        ASSERT_FALSE(run.reports.isEmpty());
        EXPECT_TRUE(run.reports.first().contains(L("OAuth2 Authorization Failed Error")))
            << run.reports.first().toStdString();
        // The refused sign-in is removed whether or not the user was asked, so a later sync cannot
        // try it again.
        EXPECT_EQ(
            km::oauth::OAuth2Auth::authorizationFromKeychainForName(accountOnMain(id)->oauthKeychainKey()),
            nullptr)
            << "a refused authorisation leaves the keyring";
        expectNoSecrets(run.lines);
    }
    use(fake);
}

TEST_F(GoogleCalendarSyncTest, RefreshOneCalendar)
{
    // The "#" would start a fragment in a web address, so the request finds this calendar only if
    // the id is encoded in the path.
    const QString id = u"sub#holiday@group.v.calendar.google.com"_s;
    fake.addCalendar(id, u"Holidays"_s, u"reader"_s);
    struct Case {
        const char *name;
        // Three states: no value means that the account has no record for the calendar, a null
        // text means a record without an id, and anything else is the id recorded.
        std::optional<QString> uid; // the calendar's record of the account; none: no record
        bool queued;
        QString report;
    } cases[] = {
        {"a subscribed calendar", id, true, {}},
        {"a calendar no Google account syncs", std::nullopt, false, {}},
        {"a record without id", QString(), true,
         L("Calendar Refresh Failed") + u" | "_s + L("Missing Refresh Calendar ID Error")},
        {"an id Google does not know", u"unknown@group.calendar.google.com"_s, true,
         L("Calendar Refresh Failed") + u" | "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectID calendarID = localCalendar(u"Holidays"_s, c.uid);
        auto *calendar = store()->objectWithID(calendarID);
        std::shared_ptr<SyncOperationGoogleCalendar> op;
        SyncRunner r = runner();
        // Atomic, so the completion block may set it from whichever thread it is called on.
        std::atomic<bool> done{false};
        // Covers just the call itself, because a refusal is logged before it returns, and no
        // operation is left to wait for.
        const QStringList refusal = r.linesLoggedDuring([&] {
            op = SyncOperationGoogleCalendar::refreshCalendarCompletionBlock(
                calendar, [&](const QVariantMap &) { done = true; });
        });
        ASSERT_EQ(bool(op), c.queued);
        if (!op) {
            EXPECT_EQ(std::count_if(refusal.begin(), refusal.end(),
                                    [](const QString &l) {
                                        return l.contains(u"Unable to find the appropriate syncInfo"_s);
                                    }),
                      1);
            // Without an operation there is nothing more to check. Leaving here also means that
            // the uid has a value wherever it is dereferenced below.
            continue;
        }
        EXPECT_EQ(op->calendarIdForFetch(), c.uid.value_or(QString()));
        // The calendar's stored date is set back to the distant past when the operation is made,
        // before it has talked to the server.
        EXPECT_TRUE(op->serverDateStates().value(*c.uid).value<km::Date>().isDistantPast());
        ASSERT_TRUE(SyncRunner::waitUntil([&] { return done.load(); }, 60000));
        if (c.report.isEmpty()) {
            EXPECT_FALSE(op->syncError()) << op->syncError().toString().toStdString();
            // Exactly one entry, so the calendar was fetched by itself and not picked out of a
            // complete listing.
            EXPECT_EQ(op->calendarListDict().keys(), QStringList{id});
        } else {
            EXPECT_EQ(op->syncError().domain(), SyncOperationGoogleCalendar::kErrorDomain);
            // A missing id is detected by the operation itself and has its code 702; an unknown id
            // is sent, and the server's 404 becomes the code. Both are reported in the operation's
            // own error domain.
            EXPECT_EQ(op->syncError().code(), c.uid->isEmpty() ? 702 : 404);
        }
    }
}

// Contract mode: Fetch-calendars against the address in ALMANDER_CONTRACT_GOOGLE_API with the access
// token in ALMANDER_CONTRACT_GOOGLE_TOKEN; read only.
TEST_F(GoogleCalendarSyncTest, ContractFetchCalendars)
{
    const QByteArray base = FakeHttpServer::contractBase("ALMANDER_CONTRACT_GOOGLE_API");
    const QString token = qEnvironmentVariable("ALMANDER_CONTRACT_GOOGLE_TOKEN");
    // Both variables are needed; with either of them missing the test is skipped and does not
    // fail, so ordinary runs need no network.
    if (base.isEmpty() || token.isEmpty())
        GTEST_SKIP() << "no contract address and token in the environment";
    km::google::GoogleApiService::setAPIRootHook([base] { return base; });
    // Stores the given token as the account's sign-in, with an expiry 3000 seconds ahead so that
    // it counts as current for the whole run.
    ASSERT_TRUE(km::oauth::OAuth2Auth::create({km::oauth::OAuth2Config::kGoogle,
                                               token,
                                               {},
                                               km::Date(km::Date::now().seconds() + 3000),
                                               u"calendar"_s,
                                               kUserName})
                    ->saveToKeychainForName(accountOnMain()->oauthKeychainKey()));
    const SyncRun r = run(SyncOperationGoogleCalendar::kFetchCalendars);
    EXPECT_FALSE(r.error) << r.reports.join(u'\n').toStdString();
    // The contents of the account are not known here, so the check asks just for at least one
    // calendar.
    EXPECT_FALSE(value(account, u"serverCalendars"_s).toList().isEmpty());
    // The checks for "Bearer " and for an unmasked header apply to the token from the environment
    // as well.
    expectNoSecrets(r.lines);
}

} // namespace
} // namespace km::test::gcal
