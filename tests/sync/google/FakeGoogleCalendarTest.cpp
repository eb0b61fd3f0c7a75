// FakeGoogleCalendar read through the real API client: the list by role and page, the page size
// bounds, the field mask, inserts with their owner entries, patches changing both etags, and
// unknown calendars.
#include "peers/FakeGoogleCalendar.h"

#include "platform/base/SerialQueue.h"
#include "support/TestClock.h"
#include "sync/google/GoogleApiService.h"
#include "sync/oauth/OAuth2Auth.h"

#include <QJsonArray>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::google::GoogleApiService;
using km::google::GoogleBatchQuery;
using km::google::GoogleQuery;
using km::google::GoogleResult;
using km::test::FakeGoogleCalendar;

namespace
{

constexpr double kNow = 794793600.0;

class FakeGoogleCalendarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake.api().addGrant(u"rt"_s, u"at"_s, 3600);
        const QByteArray root = fake.api().root();
        GoogleApiService::setAPIRootHook([root] { return root; });
        service = std::make_unique<GoogleApiService>(
            GoogleApiService::Api::CalendarV3, std::make_shared<km::web::HttpClient>(),
            km::oauth::OAuth2Auth::create({u"Google"_s, u"at"_s, {}, km::Date(kNow + 3600), {}, {}}));
    }
    void TearDown() override { GoogleApiService::setAPIRootHook(nullptr); }

    struct Answer {
        GoogleResult result;
        km::Error error;
    };
    template <class Q> Answer call(const Q &query)
    {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        service->execute(query, queue,
                         [promise](const km::web::Ticket &, const GoogleResult &r, const km::Error &e) {
                             promise->set_value({r, e});
                         });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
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

    km::test::TestClock clock{kNow};
    FakeGoogleCalendar fake;
    km::SerialQueue queue{u"fake-calendar-test"_s};
    std::unique_ptr<GoogleApiService> service;
};

TEST_F(FakeGoogleCalendarTest, ListsByRoleInBoundedPagesWithTheFieldMask)
{
    const QStringList roles{u"freeBusyReader"_s, u"reader"_s, u"writer"_s, u"owner"_s};
    for (int i = 0; i < 300; ++i)
        fake.addCalendar(u"c%1@group.calendar.google.com"_s.arg(i), u"C%1"_s.arg(i), roles[i % 4]);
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
        int listed = 0, first = -1, pages = 0;
        QString token;
        do {
            const Answer a = call(list(QString::fromLatin1(c.minRole), c.maxResults, token));
            ASSERT_FALSE(a.error) << a.error.toString().toStdString();
            if (first < 0)
                first = int(a.result.items.size());
            listed += int(a.result.items.size());
            for (const QJsonValue &v : a.result.items)
                EXPECT_GE(roles.indexOf(v[u"accessRole"_s].toString()),
                          std::max<qsizetype>(0, roles.indexOf(QString::fromLatin1(c.minRole))));
            token = a.result.nextPageToken;
        } while (!token.isEmpty() && ++pages < 20);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(first, std::min(c.firstPage, c.listed));
    }
    GoogleQuery masked = list({}, 2);
    masked.setFields(u"nextPageToken, items(id, summary)"_s);
    const Answer a = call(masked);
    ASSERT_EQ(a.result.items.size(), 2);
    EXPECT_EQ(a.result.items[0].toObject().keys(), (QStringList{u"id"_s, u"summary"_s}));
    EXPECT_FALSE(a.result.nextPageToken.isEmpty());
    EXPECT_TRUE(call(list({}, 10, u"bogus"_s)).error) << "an unknown page token is refused";
}

TEST_F(FakeGoogleCalendarTest, InsertsGetAnOwnerEntryAndEveryWriteNewEtags)
{
    GoogleQuery insert(u"calendar.calendars.insert"_s, "POST", u"calendars"_s);
    insert.setBody({{u"summary"_s, u"Trips"_s}, {u"description"_s, u"Away"_s}});
    insert.setFields(u"id"_s);
    GoogleBatchQuery batch;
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
    const QJsonObject entry = fake.calendarListEntry(id);
    EXPECT_EQ(entry.value(u"accessRole"_s).toString(), u"owner"_s);
    EXPECT_EQ(entry.value(u"summary"_s).toString(), u"Trips"_s);

    GoogleQuery patch(u"calendar.calendars.patch"_s, "PATCH", u"calendars/{calendarId}"_s);
    patch.setPathParameter(u"calendarId"_s, id);
    patch.setBody({{u"summary"_s, u"Holidays"_s}});
    ASSERT_FALSE(call(patch).error);
    EXPECT_EQ(fake.calendarListEntry(id).value(u"summary"_s).toString(), u"Holidays"_s);
    EXPECT_NE(fake.calendarListEntry(id).value(u"etag"_s), entry.value(u"etag"_s));
    EXPECT_NE(fake.calendar(id).value(u"etag"_s), fake.calendarListEntry(id).value(u"etag"_s));

    GoogleQuery missing(u"calendar.calendarList.get"_s, "GET", u"users/me/calendarList/{calendarId}"_s);
    missing.setPathParameter(u"calendarId"_s, u"nobody@group.calendar.google.com"_s);
    const Answer gone = call(missing);
    EXPECT_EQ(gone.error.code(), 404);
    EXPECT_EQ(gone.error.userInfo().value(u"reason"_s).toString(), u"notFound"_s);
}

} // namespace
