#include "AppFixture.h"
#include "app/ServerMessageCheck.h"
#include "app/WebAddressPolicy.h"
#include "foundation/FileManagerExpanded.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <mutex>

using km::app::ServerMessageCheck;
using km::test::FakeNotificationServer;
using km::test::waitUntil;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The message server on loopback: every request gets the body last set.
class MessageServer {
public:
    MessageServer()
    {
        m_server.setHandler([this](const km::test::HttpExchange &) {
            std::lock_guard g(m_mutex);
            return m_answer ? *m_answer : km::test::HttpAnswer::text(m_body);
        });
    }
    // Answers this in place of the body.
    void setAnswer(const km::test::HttpAnswer &answer)
    {
        std::lock_guard g(m_mutex);
        m_answer = answer;
    }
    QString baseAddress() const { return m_server.url(QString()).toString(); }
    void setBody(const QByteArray &body)
    {
        std::lock_guard g(m_mutex);
        m_body = body;
    }
    QByteArray body() const
    {
        std::lock_guard g(m_mutex);
        return m_body;
    }
    QStringList paths() const
    {
        QStringList list;
        for (const km::test::HttpExchange &x : m_server.requests())
            list << QString::fromLatin1(x.target);
        return list;
    }

private:
    km::test::LoopbackHttpServer m_server;
    mutable std::mutex m_mutex;
    QByteArray m_body;
    std::optional<km::test::HttpAnswer> m_answer;
};

QString gmt(double seconds)
{
    return km::Date(seconds).toQDateTime().toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

class ServerMessageCheckTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        static int counter = 0;
        m_connectionName = QStringLiteral("km-message-test-%1").arg(++counter);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(notifications.start());
        center = std::make_unique<km::unotify::UserNotificationCenter>(bus);
        defaults = KMDefaultKeys::sharedGroupDefaults();
        check = std::make_unique<ServerMessageCheck>(defaults, center.get(), cachesDirectory());
        // Whole seconds, a little ahead of the files' real modification times.
        clock = std::make_unique<km::test::TestClock>(std::floor(km::Date::fromQDateTime(QDateTime::currentDateTimeUtc()).seconds()) + 10);
    }
    void TearDown() override
    {
        check.reset();
        center.reset();
        clock.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
        AppFixture::TearDown();
    }

    double now() const { return clock->now(); }
    // A message around now; extra entries replace or add to the defaults.
    QByteArray message(const QVariantMap &extra = {}, double showOffset = -60, double expireOffset = 3600) const
    {
        QVariantMap m{{QStringLiteral("id"), QStringLiteral("8")},
                      {QStringLiteral("dateToShow"), gmt(now() + showOffset)},
                      {QStringLiteral("dateToExpire"), gmt(now() + expireOffset)},
                      {QStringLiteral("title"), QStringLiteral("News")},
                      {QStringLiteral("description"), QStringLiteral("Version 5.1 is out")},
                      {QStringLiteral("url"), QStringLiteral("checkForUpdate")}};
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isValid())
                m.insert(it.key(), it.value());
            else
                m.remove(it.key());
        }
        return QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact);
    }
    void writeCache(const QByteArray &text)
    {
        QFile f(check->cacheFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray cache() const
    {
        QFile f(check->cacheFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs a check to its end (a download, when one starts, included).
    void runCheck()
    {
        QSignalSpy ended(check.get(), &ServerMessageCheck::checkEnded);
        check->messageCheck();
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    }
    // Waits until the server has shown count bubbles and the centre has heard back.
    bool waitShown(int count)
    {
        return waitUntil([&] { return notifications.notifies().size() == count && center->deliveredNotifications().size() == 1; });
    }

    FakeNotificationServer notifications;
    MessageServer http;
    std::unique_ptr<km::unotify::UserNotificationCenter> center;
    KMSharedUserDefaultsController *defaults = nullptr;
    std::unique_ptr<ServerMessageCheck> check;
    std::unique_ptr<km::test::TestClock> clock;

private:
    QString m_connectionName;
};

TEST_F(ServerMessageCheckTest, ShowRules)
{
    const QVariant none;
    const struct {
        const char *name;
        qint64 lastShown;
        QVariantMap extra;
        double showOffset, expireOffset;
        bool shown;
    } cases[] = {
        {"shown from the very second", 0, {}, 0, 3600, true},
        {"shown up to the expiry second", 0, {}, -60, 0, true},
        {"expired a second ago", 0, {}, -60, -1, false},
        {"not yet due", 0, {}, 1, 3600, false},
        {"id as a JSON number", 0, {{QStringLiteral("id"), 8}}, -60, 3600, false},
        {"id not decimal", 0, {{QStringLiteral("id"), QStringLiteral("+8")}}, -60, 3600, false},
        {"id missing", 0, {{QStringLiteral("id"), none}}, -60, 3600, false},
        {"three entries", 0,
         {{QStringLiteral("title"), none}, {QStringLiteral("description"), none}, {QStringLiteral("url"), none}}, -60, 3600, false},
        {"date not in the format", 0, {{QStringLiteral("dateToShow"), QStringLiteral("2026-1-5T10:00:00Z")}}, -60, 3600, false},
        {"date not a string", 0, {{QStringLiteral("dateToExpire"), 5}}, -60, 3600, false},
        {"same id as the last shown", 8, {}, -60, 3600, false},
        {"newer than the last shown", 7, {}, -60, 3600, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setIntegerForKey(c.lastShown, ServerMessageCheck::kLastMessageIDKey);
        EXPECT_EQ(check->evaluateMessageText(QString::fromUtf8(message(c.extra, c.showOffset, c.expireOffset))), c.shown);
        EXPECT_EQ(defaults->integerForKey(ServerMessageCheck::kLastMessageIDKey), c.shown ? 8 : c.lastShown);
    }
    for (const char *text : {"", "not json", "[1,2,3,4]", "{}", "{\"id\":\"9\""})
        EXPECT_FALSE(check->evaluateMessageText(QString::fromLatin1(text))) << text;
    // The shown ones share one bubble.
    EXPECT_TRUE(waitUntil([&] { return center->deliveredNotifications().size() == 1; }));
}

TEST_F(ServerMessageCheckTest, NotificationCarriesTheMessage)
{
    ASSERT_TRUE(check->evaluateMessageText(QString::fromUtf8(message())));
    // Shown once only.
    EXPECT_FALSE(check->evaluateMessageText(QString::fromUtf8(message())));
    ASSERT_TRUE(waitUntil([&] { return center->deliveredNotifications().size() == 1; }));
    const auto notify = notifications.notifies().first();
    EXPECT_EQ(notify.summary, QStringLiteral("News"));
    EXPECT_EQ(notify.body, QStringLiteral("Version 5.1 is out"));
    EXPECT_TRUE(notify.actions.contains(QStringLiteral("View")));
    ASSERT_EQ(center->deliveredNotifications().size(), 1);
    const auto delivered = center->deliveredNotifications().first();
    EXPECT_EQ(delivered.identifier, QStringLiteral("Alert-ServerMessage"));
    EXPECT_EQ(delivered.userInfo.value(QStringLiteral("url")).toString(), QStringLiteral("checkForUpdate"));
    EXPECT_EQ(delivered.userInfo.size(), 6);

    // Without title and description it is still delivered, with those parts empty.
    EXPECT_TRUE(check->evaluateMessageText(QString::fromUtf8(
        message({{QStringLiteral("id"), QStringLiteral("9")}, {QStringLiteral("title"), QVariant()}, {QStringLiteral("description"), QVariant()}}))));
    ASSERT_TRUE(waitShown(2));
    EXPECT_EQ(notifications.notifies()[1].summary, QString());
    EXPECT_EQ(notifications.notifies()[1].body, QString());
}

TEST_F(ServerMessageCheckTest, FreshCacheIsUsedAndAnOldOneFetchedAgain)
{
    defaults->setObjectForKey(http.baseAddress(), ServerMessageCheck::kBaseAddressKey);
    writeCache(message());
    runCheck();
    EXPECT_TRUE(http.paths().isEmpty());
    ASSERT_TRUE(waitShown(1));

    // A day later the cached file is old: the server has a newer message.
    clock->advance(ServerMessageCheck::kInterval);
    http.setBody(message({{QStringLiteral("id"), QStringLiteral("9")}, {QStringLiteral("title"), QStringLiteral("Newer")}}));
    runCheck();
    EXPECT_EQ(http.paths(), QStringList{QStringLiteral("/Messages/almander_OSX_paid.txt")});
    ASSERT_TRUE(waitShown(2));
    EXPECT_EQ(notifications.notifies()[1].summary, QStringLiteral("Newer"));
    EXPECT_EQ(cache(), http.body());
    EXPECT_EQ(defaults->integerForKey(ServerMessageCheck::kLastMessageIDKey), 9);
    // The last download is recorded as a date, which the scheduler reads.
    const QVariant recorded = defaults->objectForKey(ServerMessageCheck::kCheckKey);
    ASSERT_EQ(recorded.metaType(), QMetaType::fromType<km::Date>());
    EXPECT_EQ(recorded.value<km::Date>().seconds(), now());

    // The new file is fresh again: no further request.
    runCheck();
    EXPECT_EQ(http.paths().size(), 1);
}

TEST_F(ServerMessageCheckTest, BadRepliesAreDroppedAndLeaveTheCache)
{
    defaults->setObjectForKey(http.baseAddress(), ServerMessageCheck::kBaseAddressKey);
    QByteArray big = message();
    big.insert(big.size() - 1, ",\"padding\":\"" + QByteArray(ServerMessageCheck::kMaximumMessageSize, 'x') + "\"");
    const struct {
        const char *name;
        QByteArray body;
        bool recorded;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"over the size limit", big, false},
        {"not UTF-8", QByteArray("{\"id\":\"8\",\"title\":\"\xC3\x28\"}"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->removeObjectForKey(ServerMessageCheck::kCheckKey);
        const int requests = int(http.paths().size());
        http.setBody(c.body);
        runCheck();
        EXPECT_EQ(http.paths().size(), requests + 1);
        EXPECT_FALSE(QFile::exists(check->cacheFilePath()));
        EXPECT_EQ(defaults->objectForKey(ServerMessageCheck::kCheckKey).isValid(), c.recorded);
    }
    EXPECT_TRUE(notifications.notifies().isEmpty());
}

TEST_F(ServerMessageCheckTest, ReplyPromisingMoreThanTheLimitEndsAtOnce)
{
    // The head promises more than a message may hold, then the server says nothing: the check ends
    // without waiting for the time-out.
    defaults->setObjectForKey(http.baseAddress(), ServerMessageCheck::kBaseAddressKey);
    km::test::HttpAnswer answer = km::test::HttpAnswer::text(message());
    answer.declaredLength = ServerMessageCheck::kMaximumMessageSize + 1;
    answer.stallAfter = 0;
    http.setAnswer(answer);
    QSignalSpy ended(check.get(), &ServerMessageCheck::checkEnded);
    check->messageCheck();
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_FALSE(QFile::exists(check->cacheFilePath()));
    EXPECT_FALSE(defaults->objectForKey(ServerMessageCheck::kCheckKey).isValid());
}

TEST_F(ServerMessageCheckTest, NoBaseAddressNoRequest)
{
    QSignalSpy ended(check.get(), &ServerMessageCheck::checkEnded);
    check->messageCheck();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(http.paths().isEmpty());
}

TEST_F(ServerMessageCheckTest, RegistersTheDailyCheck)
{
    std::function<void()> periodic, startup;
    double interval = 0;
    unsigned priority = 0;
    QString key;
    check->setupMessageCheck([&](std::function<void()> p, std::function<void()> s, double i, unsigned pr, const QString &k) {
        periodic = std::move(p);
        startup = std::move(s);
        interval = i;
        priority = pr;
        key = k;
    });
    EXPECT_EQ(interval, 86400.0);
    EXPECT_EQ(priority, 2u);
    EXPECT_EQ(key, QStringLiteral("KMMessageCheck"));
    writeCache(message());
    startup();
    EXPECT_EQ(defaults->integerForKey(ServerMessageCheck::kLastMessageIDKey), 8);
    writeCache(message({{QStringLiteral("id"), QStringLiteral("9")}}));
    periodic();
    EXPECT_EQ(defaults->integerForKey(ServerMessageCheck::kLastMessageIDKey), 9);
}

TEST(WebAddressPolicy, HttpsAndLoopbackHttpOnly)
{
    const struct {
        const char *url;
        bool accepted;
    } cases[] = {
        {"https://example.org/news", true},
        {"HTTPS://example.org/", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://[::1]/x", true},
        {"http://localhost/x", true},
        {"http://example.org/", false},
        {"http://localhost.example.org/", false},
        {"https://user:secret@example.org/", false},
        {"https:///nohost", false},
        {"ftp://example.org/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(km::app::isAcceptedWebAddress(QUrl(QString::fromLatin1(c.url))), c.accepted) << c.url;
}

} // namespace
