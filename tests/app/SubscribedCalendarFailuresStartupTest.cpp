// Subscribed calendars whose feeds fail, refreshed by the program itself: the weekly job of a first
// start and the main application's request over D-Bus each leave one user message per failed feed
// (a refused connection, a server error, a body that is no calendar), and nothing more.
#include "foundation/TornelHttpFetcher.h"
#include "link/NSBundleAlmanderHelper.h"
#include "model/ItemContainers.h"
#include "model/KMCalCalendar.h"
#include "model/KMDataModel.h"
#include "peers/FakeMainApp.h"
#include "platform/ipc/WireNames.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/LoopbackHttpServer.h"
#include "support/StoreTest.h"
#include "sync/SyncOperationICSCalendarSubscription.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <algorithm>
#include <csignal>
#include <future>
#include <gtest/gtest.h>

using namespace km::test;

namespace {

using Op = SyncOperationICSCalendarSubscription;

// The store prepared here lies in the container directory that the helper process is later given.
// Test and program thus share data through the saved store, not through memory.
class SubscribedCalendarFailuresStartup : public StoreTest {
protected:
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }

    // Inserts the calendar without saving it; the caller saves once for all of them. The feed's
    // address goes into the notes attribute. A failed ASSERT in here leaves just this function,
    // not the calling test.
    void addSubscription(const QString &title, const QUrl &address)
    {
        km::ostore::ManagedObject *c = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar"));
        ASSERT_TRUE(c);
        c->setValue(u"title", title);
        c->setValue(u"type", CalCalendarTypeSubscription);
        c->setValue(u"notes", address.toString());
        c->setValue(u"readOnly", true);
    }

    // The codes of the refreshes' user messages, as the program saved them.
    QList<qint64> messageCodes()
    {
        // The block has finished when performBlockAndWait returns, so the list can be sorted right
        // after it. Sorting makes comparisons independent of the order in which the feeds failed.
        QList<qint64> codes;
        store()->performBlockAndWait([&](KMCalCalendarStore *s) {
            for (const auto &m : ItemContainers::fetch(s, QStringLiteral("KMUserMessage"), false,
                                                       QStringLiteral("key1 == %@"), {Op::kUserMessageKey1}))
                codes << m->value(u"code").toLongLong();
        });
        std::sort(codes.begin(), codes.end());
        return codes;
    }
};

// Joins the log files in name order for failure messages. Files that can't be opened are skipped,
// and a missing folder gives an empty text.
QString helperLogText(const QString &container)
{
    QString text;
    const QDir logs(container + QStringLiteral("/Logs"));
    for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(log.readAll());
    }
    return text;
}

TEST_F(SubscribedCalendarFailuresStartup, TheWeeklyJobAndTheMainApplicationsRequestEachTellEveryFailureOnce)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &x) {
        if (x.path() == "/error.ics")
            return HttpAnswer::text("internal error", 500);
        // The content type claims a calendar while the body is none, so this feed can fail only on
        // its content.
        HttpAnswer a = HttpAnswer::text("this is no calendar");
        a.headers = {{"Content-Type", "text/calendar"}};
        return a;
    });
    // Listening once makes the system pick a free port, and closing leaves that port without a
    // listener, so connecting to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();
    addSubscription(QStringLiteral("Refused"), QUrl(QStringLiteral("http://127.0.0.1:%1/cal.ics").arg(refusedPort)));
    addSubscription(QStringLiteral("Error"), server.url(QStringLiteral("/error.ics")));
    addSubscription(QStringLiteral("Garbage"), server.url(QStringLiteral("/garbage.ics")));
    // saveChanges() gives something false on success. The save must come before the helper starts,
    // since another process can't see unsaved objects.
    ASSERT_FALSE(store()->saveChanges());
    ASSERT_TRUE(messageCodes().isEmpty());

    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALMANDER_CONTAINER_DIR"), containerDir());
    env.insert(QStringLiteral("ALMANDER_MAIN_APPLICATION"), FakeMainApp::mainAppExecutable());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {});
    ASSERT_TRUE(helper.waitForStarted(30000));
    // A failed ASSERT returns from the test early, and this destructor then still ends the helper.
    // It is declared after the process, so it runs while the QProcess still exists. On the normal
    // path the helper has already exited and nothing is done.
    struct Stop {
        QProcess &helper;
        ~Stop()
        {
            if (helper.state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
                helper.waitForFinished(30000);
            }
        }
    } stop{helper};
    const auto said = [&] { return helperLogText(containerDir()).right(6000).toStdString(); };
    // The final expectation: each of the three codes twice, six entries, sorted because
    // messageCodes() returns them sorted.
    QList<qint64> twice;
    for (qint64 code : {qint64(km::URLErrorCannotConnectToHost), qint64(500), qint64(Op::InvalidICS)})
        twice << code << code;
    std::sort(twice.begin(), twice.end());

    // A first start: the weekly job is due once the start-up steps have run.
    ASSERT_TRUE(waitUntil([&] { return messageCodes().size() >= 3 && server.requests().size() >= 2; }, 120000)) << said();
    // Three messages go with just two server requests, because the refused feed never reaches the
    // server. The wait above asks for both counts, and the comparison then rejects any extra
    // message.
    EXPECT_EQ(messageCodes(), (QList<qint64>{km::URLErrorCannotConnectToHost, 500, Op::InvalidICS})) << said();

    // The main application asks for the same refresh.
    ASSERT_TRUE(waitUntil([&] { return bus.interface()->isServiceRegistered(getAlmanderHelperBundleID()).value(); }, 60000));
    FakeMainApp main;
    ASSERT_TRUE(main.start());
    // The call waits for its reply, so it runs on another thread while this one stays in
    // waitUntil. The peer is captured by reference and must outlive the future.
    auto pending = std::async(std::launch::async, [&main] {
        return main.callHelper(km::ipc::helperInterface(), QString::fromLatin1(km::ipc::member::SyncSubscribedCalendars));
    });
    ASSERT_TRUE(waitUntil([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    // The future is ready by now, so get() returns at once. An empty error means the helper
    // accepted the request; the refresh itself is awaited separately below.
    EXPECT_EQ(pending.get().error, QString());
    ASSERT_TRUE(waitUntil([&] { return messageCodes().size() >= 6 && server.requests().size() >= 4; }, 120000)) << said();

    ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
    ASSERT_TRUE(helper.waitForFinished(30000));
    // Exit code 0 after SIGTERM means the program handled the signal and shut down in order.
    EXPECT_EQ(helper.exitCode(), 0) << said();
    // Compared after the helper has exited, when it can add no further message: a late seventh
    // would show here.
    EXPECT_EQ(messageCodes(), twice) << said();
    // Two refreshes times the two feeds that reach the server make four, so no failed feed was
    // retried.
    EXPECT_EQ(server.requests().size(), 4);
}

} // namespace
