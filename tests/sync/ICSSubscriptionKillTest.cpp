// A process refreshing a subscribed calendar in a loop, killed with SIGKILL at varying points: the
// calendar always holds the old feed's events or the new feed's, never none and never a mix.
#include "ICSSubscriptionTestSupport.h"

#include "peers/PeerProcess.h"
#include "platform/base/MainThreadWait.h"
#include "support/TestContainer.h"

#include <QCoreApplication>
#include <atomic>

using namespace km::test;

namespace ics_subscription_kill_test {

const char *kChildContainer = "KM_ICS_KILL_CHILD_CONTAINER";
const char *kChildURL = "KM_ICS_KILL_CHILD_URL";

bool inChild() { return qEnvironmentVariableIsSet(kChildContainer); }

class KillTest : public ICSSubscriptionTest {
protected:
    void beforeOpening() override
    {
        if (!inChild())
            return;
        // The child works in the parent's container.
        qputenv("ALMANDER_CONTAINER_DIR", qgetenv(kChildContainer));
        runCacheResets();
    }
};

TEST_F(KillTest, AKilledRefreshLeavesTheOldOrTheNewEvents)
{
    if (inChild()) {
        const QUrl url(QString::fromUtf8(qgetenv(kChildURL)));
        for (;;)
            refreshAddress(url);
    }
    // Request i is answered with feed i: two events, or three for odd i, all named "F<i> ...".
    auto summariesOfFeed = [](int i) {
        QStringList s{QStringLiteral("F%1 a").arg(i), QStringLiteral("F%1 b").arg(i)};
        if (i % 2)
            s << QStringLiteral("F%1 c").arg(i);
        return s;
    };
    std::atomic<int> served{0};
    server = std::make_unique<LoopbackHttpServer>(LoopbackHttpServer::Plain, [&](const HttpExchange &) {
        HttpAnswer a = HttpAnswer::text(feed(QStringLiteral("Looped"), summariesOfFeed(served++)));
        a.headers = {{"Content-Type", "text/calendar"}};
        return a;
    });
    const QUrl url = server->url(QStringLiteral("/loop.ics"));
    // The first refresh here, so every kill below meets a calendar with events.
    ASSERT_FALSE(errorOf(refreshAddress(url)));

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildContainer), containerDir());
        env.insert(QString::fromLatin1(kChildURL), url.toString());
        PeerProcess child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_filter=KillTest.AKilledRefreshLeavesTheOldOrTheNewEvents")}, env));
        // Killed while its refreshes are under way, a little later each round.
        const int before = served.load();
        ASSERT_TRUE(km::MainThreadWait::until([&] { return served.load() >= before + 2 + round % 3; }, 60))
            << child.errors().toStdString();
        km::MainThreadWait::until([] { return false; }, 0.005 * round);
        child.kill();

        QList<SubscribedCalendar> calendars;
        for (const SubscribedCalendar &c : subscribedCalendars())
            if (c.notes == url.toString())
                calendars.append(c);
        ASSERT_EQ(calendars.size(), 1);
        const QStringList events = summariesOf(calendars.first().uri);
        ASSERT_FALSE(events.isEmpty());
        const int feedIndex = events.first().section(u' ', 0, 0).mid(1).toInt();
        EXPECT_EQ(events, summariesOfFeed(feedIndex)) << events.join(u',').toStdString();
        // The child's second request came after its first refresh saved.
        EXPECT_GE(feedIndex, before);
    }
}

} // namespace ics_subscription_kill_test
