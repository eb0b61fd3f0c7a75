// The weather controller: the cache file at start-up, freshness, the download with a fixed place,
// one download at a time, the deadline, the location service's fixes and failures, and the
// settings change.
#include "link/KMDistributedController.h"
#include "peers/FakeMainApp.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "platform/ipc/WireNames.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestClock.h"
#include "app/CronTabController.h"
#include "weather/LVWeatherController.h"
#include "weather/NimbraWeatherDownLoader.h"
#include "weather/WeatherServices.h"
#include "weather/WeatherTestSupport.h"
#include "store/ServiceSlot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <future>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lv_weather_controller_test {

using km::test::HttpAnswer;
using km::test::HttpExchange;
using km::test::LoopbackHttpServer;

const char *kDarkSky = R"({"timezone": "Europe/Stockholm", "currently": {"time": 1699966800, "summary": "Drizzle",
    "icon": "rain", "temperature": 66.2}, "daily": {"data": [{"time": 1699916400, "summary": "Rain", "icon": "rain",
    "temperatureHigh": 50, "temperatureLow": 40, "temperatureMax": 50, "temperatureMin": 40}]}})";

// Stands in for the location service: it keeps the delegate the controller registers, notes
// whether updates are running, and hands on fixes when told to. The status can be changed before a
// controller is built, as the Denied case does.
class FakeProvider : public WeatherLocationProvider {
public:
    int status = AuthorizedAlways;
    // Not owned. feed() and the failure calls go straight through it, so a controller must have
    // registered itself and still be alive.
    Delegate *delegate = nullptr;
    int starts = 0, stops = 0;
    bool running = false;
    int authorizationStatus() const override { return status; }
    void setDelegate(Delegate *d) override { delegate = d; }
    void setDesiredAccuracy(double) override {}
    void setDistanceFilter(double) override {}
    void startUpdatingLocation() override { ++starts, running = true; }
    void stopUpdatingLocation() override { ++stops, running = false; }
    // Delivers one fix at a fixed place in Stockholm, where just accuracy and time vary. The
    // delegate is called directly, so locationUsable() and userLocation() can be read as soon as
    // feed returns.
    void feed(double accuracy, double at)
    {
        PlaceLocation l;
        l.latitude = 59.3293;
        l.longitude = 18.0686;
        l.horizontalAccuracy = accuracy;
        l.timestamp = km::Date(at);
        delegate->locationManagerDidUpdateLocations(*this, {l});
    }
};

const double kNow = 800000000;

// Pins the clock at kNow, supplies the fake provider and counts ready notices. Much of what
// LVWeatherController uses is static or shared (provider factory, deadline, shared instance,
// refresh job), and TearDown has to undo it for the next test.
class WeatherControllerTest : public km::test::WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        KMDefaultKeys::initializeDefaults();
        clock = std::make_unique<km::test::TestClock>(kNow);
        provider = std::make_shared<FakeProvider>();
        // The lambda reads the member when it is called, so a test that replaces provider gives
        // the new one to the next controller.
        LVWeatherController::setProviderFactory([this] { return provider; });
        token = km::NotificationCenter::defaultCenter().observe(
            LVWeatherController::kReadyNotification, nullptr, nullptr, [this](const km::Notification &) { ++ready; });
    }
    void TearDown() override
    {
        // Ready notices this test left queued on the main thread reach its own count, not the next test's.
        for (int i = 0; i < 5; ++i) {
            km::MainQueue::runPendingHops();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        // Removed after the drain above, so that late notices are still counted here; the
        // observer's lambda captures this fixture and must not outlive it.
        km::NotificationCenter::defaultCenter().removeObserver(token);
        LVWeatherController::resetSharedForTesting();
        LVWeatherController::setProviderFactory(nullptr);
        LVWeatherController::setDownloadDeadlineForTesting(0);
        // The job is held by the shared CronTabController, not by the test's own controller, so it
        // would otherwise stay on into later tests.
        CronTabController::defaultController()->removePeriodBlockWithKey(LVWeatherController::kClassName);
        clock.reset();
        WeatherTest::TearDown();
    }

    // Writes a configuration that points the Dark Sky endpoint at the loopback server, whose port
    // is known only at run time. Call it before a fetch is started.
    void serve(LoopbackHttpServer &server)
    {
        writeConfiguration({{QStringLiteral("API_NOW"), qint64(NimbraWeatherAPIDarkSky)},
                            {QStringLiteral("API_KEY_darksky"), QStringLiteral("k")},
                            {QStringLiteral("ENDPOINT_darksky"),
                             QVariantMap{{QStringLiteral("scheme"), QStringLiteral("http")},
                                         {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                         {QStringLiteral("port"), qint64(server.port())}}}});
    }
    // Stores an archived place under the key from which the controller takes its fixed place. A
    // controller built afterwards finds it at once; an existing one needs settingsChanged(), or
    // the settings observer in the case of the shared one.
    void forcePlace()
    {
        Placemark p;
        p.locality = QStringLiteral("Stockholm");
        PlaceLocation l;
        l.latitude = 59.3293;
        l.longitude = 18.0686;
        p.location = l;
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(p.archivedData(), QStringLiteral("KMWeatherPlacemark"));
    }
    // Leaves a cache file whose report is age seconds older than kNow. A failed ASSERT here ends
    // this helper, not the calling test. The file is closed on return, so a controller built next
    // can read the whole report.
    void writeCache(double age)
    {
        auto report = std::make_shared<NimbraWeatherData>();
        report->setTimeStamp(km::Date(kNow - age));
        QFile f(LVWeatherController::dataURL());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(report->archivedData());
    }
    static bool waitFor(const std::function<bool()> &pred) { return km::MainThreadWait::until(pred, 60); }

    std::unique_ptr<km::test::TestClock> clock;
    std::shared_ptr<FakeProvider> provider;
    km::NotificationCenter::Token token{};
    int ready = 0;
};

TEST_F(WeatherControllerTest, cacheFileAtStartUp)
{
    // A report is good for about 1200 seconds, so 1199 and 1201 sit on either side of the limit.
    // An expired one makes the controller look for a location, unless access is denied, in which
    // case it neither uses the report nor locates.
    struct Case {
        double age;
        int status;
        bool used;
        bool locates;
    } cases[] = {
        {1199, WeatherLocationProvider::AuthorizedAlways, true, false},
        {1201, WeatherLocationProvider::AuthorizedAlways, false, true},
        {1201, WeatherLocationProvider::Denied, false, false},
    };
    for (const Case &c : cases) {
        // A new fake per case, since running would otherwise carry over from the one before. It
        // must be in place before the controller is built.
        provider = std::make_shared<FakeProvider>();
        provider->status = c.status;
        ready = 0;
        writeCache(c.age);
        LVWeatherController controller;
        // The cache is not yet taken in when the constructor returns, so loading is still set
        // here.
        EXPECT_TRUE(controller.loading());
        ASSERT_TRUE(waitFor([&] { return !controller.loading(); })) << c.age;
        EXPECT_EQ(bool(controller.latestReport()), c.used) << c.age;
        EXPECT_EQ(provider->running, c.locates) << c.age;
        EXPECT_EQ(bool(controller.locationManager()), c.status != WeatherLocationProvider::Denied);
        if (c.used) {
            EXPECT_TRUE(waitFor([&] { return ready == 1; }));
        }
        // Without a place the controller is not usable; a fixed place set later makes it so.
        EXPECT_FALSE(controller.usable());
        forcePlace();
        controller.settingsChanged();
        EXPECT_TRUE(controller.usable()) << c.age;
        // The place is in the shared defaults and would make the next case's controller usable
        // from the start.
        KMDefaultKeys::sharedGroupDefaults()->removeObjectForKey(QStringLiteral("KMWeatherPlacemark"));
    }
}

TEST_F(WeatherControllerTest, downloadWithAFixedPlaceWritesTheCacheAndAnnounces)
{
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &) { return HttpAnswer::text(kDarkSky); });
    serve(server);
    forcePlace();
    LVWeatherController controller;
    ASSERT_TRUE(controller.forcedPlacemark());
    ASSERT_TRUE(controller.usable());
    int errors = 0, successes = 0;
    controller.fetchReport([&](const auto &) { ++successes; }, [&] { ++errors; });
    // Asked while the first download is running: it starts no second request, as the server's
    // count of 1 shows.
    controller.fetchReport([&](const auto &) { ++successes; }, [&] { ++errors; });
    EXPECT_TRUE(controller.fetching());
    ASSERT_TRUE(waitFor([&] { return !controller.fetching(); }));
    EXPECT_EQ(server.requests().size(), 1);
    ASSERT_TRUE(controller.latestReport());
    EXPECT_TRUE(waitFor([&] { return ready == 1; }));
    EXPECT_EQ(errors + successes, 0); // the download is announced, not called back
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(LVWeatherController::dataURL()).constData(), &st), 0);
    // Read and write for the owner alone; the mask drops the file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(controller.lastRequestTime(), kNow);
    EXPECT_TRUE(controller.isReportFresh());

    // Fresh and complete: called back, the refresh job restarted.
    controller.fetchReport([&](const auto &) { ++successes; }, [&] { ++errors; });
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(LVWeatherController::hasRefreshTimer());
    EXPECT_TRUE(CronTabController::defaultController()->existsPeriodicWithKey(QStringLiteral("LVWeatherController")));

    // A held report stamped 1300 s ago is fresh only through a request 100 s ago.
    clock->advance(1300);
    EXPECT_FALSE(controller.isReportFresh());
    controller.setLastRequestTime(kNow + 1200.7);
    EXPECT_TRUE(controller.isReportFresh());
    EXPECT_EQ(KMDefaultKeys::sharedGroupDefaults()->objectForKey(QStringLiteral("KMWeatherLastRequestTime")),
              QVariant(qint64(kNow + 1200))); // whole seconds
    controller.setLastRequestTime(0);
    EXPECT_FALSE(controller.isReportFresh());
    // Back to kNow, or the cache file would count as expired and the next controller would not use
    // it.
    clock->set(kNow);

    // The next start reads the cache.
    LVWeatherController again;
    ASSERT_TRUE(waitFor([&] { return !again.loading(); }));
    EXPECT_TRUE(again.latestReport());
}

TEST_F(WeatherControllerTest, aDownloadThatNeverEndsEndsAtTheDeadline)
{
    // Captured by reference and read on each request, so one server can first hang and later
    // answer.
    bool silent = true;
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [&silent](const HttpExchange &) {
        HttpAnswer a = HttpAnswer::text(kDarkSky);
        a.silent = silent;
        return a;
    });
    serve(server);
    forcePlace();
    LVWeatherController::setDownloadDeadlineForTesting(0.5);
    LVWeatherController controller;
    int errors = 0;
    controller._fetchReportWithError([&] { ++errors; });
    ASSERT_TRUE(waitFor([&] { return errors == 1; }));
    EXPECT_FALSE(controller.fetching());
    EXPECT_FALSE(controller.internetUsable());
    EXPECT_FALSE(controller.latestReport());
    silent = false;
    LVWeatherController::setDownloadDeadlineForTesting(30);
    // The first download has to have been given up in full, or the one-at-a-time rule would block
    // this one. The error count stays at 1 because success is announced rather than called back,
    // and the expired deadline does not report twice.
    controller._fetchReportWithError([&] { ++errors; });
    ASSERT_TRUE(waitFor([&] { return !controller.fetching(); }));
    EXPECT_TRUE(controller.latestReport());
    EXPECT_EQ(errors, 1);
}

TEST_F(WeatherControllerTest, locationFixesAndFailures)
{
    LVWeatherController controller;
    int errors = 0;
    controller.fetchReport(nullptr, [&] { ++errors; });
    EXPECT_EQ(errors, 1); // no place: at once
    EXPECT_TRUE(provider->running);

    // An accuracy of 2500 is too coarse, so updates go on; 800 is accepted and ends them. The
    // limit lies somewhere between the two.
    provider->feed(2500, kNow - 10);
    EXPECT_FALSE(controller.locationUsable());
    EXPECT_TRUE(provider->running);
    provider->feed(800, kNow - 5);
    EXPECT_TRUE(controller.locationUsable());
    EXPECT_FALSE(provider->running);
    ASSERT_TRUE(controller.userLocation());
    EXPECT_EQ(controller.userLocation()->horizontalAccuracy, 800);
    EXPECT_TRUE(waitFor([&] { return ready == 1; })); // 2 s later
    // Time outranks accuracy: this fix is sharper, 100 against 800, but its kNow - 50 lies before
    // the held kNow - 5.
    provider->feed(100, kNow - 50); // older: ignored
    EXPECT_EQ(controller.userLocation()->horizontalAccuracy, 800);

    // Updates ended with the accepted fix; they are started again so that the failure can be seen
    // to stop them.
    controller.locationManagerStartStop(true);
    // The message shown is picked by error code, 1 for denied and 0 for unknown, and not taken
    // from the error's own text.
    provider->delegate->locationManagerDidFailWithError(
        *provider, km::Error::make(WeatherLocationProvider::kErrorDomain, 1, QStringLiteral("denied")));
    EXPECT_EQ(controller.errorInfo(), QStringLiteral("Access to Location Services denied."));
    EXPECT_FALSE(controller.locationUsable());
    EXPECT_FALSE(provider->running);
    provider->delegate->locationManagerDidFailWithError(
        *provider, km::Error::make(WeatherLocationProvider::kErrorDomain, 0, QStringLiteral("unknown")));
    EXPECT_EQ(controller.errorInfo(), QStringLiteral("Location could not be determined."));
}

TEST_F(WeatherControllerTest, switchingWeatherOffRemovesTheJobAndStillAnnounces)
{
    forcePlace();
    LVWeatherController controller;
    controller.startRefreshTimer();
    ASSERT_TRUE(LVWeatherController::hasRefreshTimer());
    controller.locationManagerStartStop(true);
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(false, QStringLiteral("KMCalendarWeatherShowing"));
    controller.settingsChanged();
    EXPECT_FALSE(LVWeatherController::hasRefreshTimer());
    EXPECT_FALSE(CronTabController::defaultController()->existsPeriodicWithKey(QStringLiteral("LVWeatherController")));
    EXPECT_FALSE(provider->running);
    EXPECT_FALSE(controller.usable());
    EXPECT_TRUE(waitFor([&] { return ready == 1; }));
}

TEST_F(WeatherControllerTest, aDamagedStoredPlaceIsRemoved)
{
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QByteArray("not an archive"), QStringLiteral("KMWeatherPlacemark"));
    LVWeatherController controller;
    EXPECT_FALSE(controller.forcedPlacemark());
    // Tests that the junk bytes are gone, whatever the defaults return for a missing key; an
    // invalid QVariant passes as well.
    EXPECT_FALSE(KMDefaultKeys::sharedGroupDefaults()->objectForKey(QStringLiteral("KMWeatherPlacemark")).typeId()
                 == QMetaType::QByteArray);
}

TEST_F(WeatherControllerTest, servicesAreRegisteredAndFollowTheSettings)
{
    WeatherServices::registerShared();
    LVWeatherController::setProviderFactory([this] { return provider; });
    EXPECT_TRUE(km::store::ServiceSlot<IFocusWeather>::registered());
    EXPECT_TRUE(km::store::ServiceSlot<IFocusWeatherReports>::registered());
    // Registered, though no place is known yet: a service can be present and still not usable.
    EXPECT_FALSE(km::store::ServiceSlot<IFocusWeather>::registered()->usable());
    // A new fixed place reaches the controller through the settings observer.
    forcePlace();
    EXPECT_TRUE(waitFor([] { return LVWeatherController::sharedWeather()->usable(); }));
    // A damaged one is removed without a second controller being made.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QByteArray("junk"), QStringLiteral("KMWeatherPlacemark"));
    EXPECT_TRUE(waitFor([] { return !LVWeatherController::sharedWeather()->forcedPlacemark(); }));
    // The slots are shared by the process and this fixture's TearDown does not empty them, so the
    // test does it itself.
    WeatherServices::unregisterShared();
    EXPECT_FALSE(km::store::ServiceSlot<IFocusWeather>::registered());
}

// On the bus with a stand-in main application: a finished download is announced to it as
// RefreshWeather, and its own RefreshWeather is announced here as the weather-ready notification
// that the Today list reloads its weather row on.
TEST_F(WeatherControllerTest, aDownloadReachesTheMainApplicationAndItsRefreshIsAnnouncedHere)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    KMDistributedController *link = KMDistributedController::sharedInstance();
    link->setMainApplicationExecutable(km::test::FakeMainApp::mainAppExecutable());
    ASSERT_TRUE(link->setupXPCListener());
    struct Stop {
        KMDistributedController *link;
        ~Stop() { link->shutdown(); }
    } stop{link};
    km::test::FakeMainApp main;
    ASSERT_TRUE(main.start());
    // Called from another thread: the shared link's connection delivers on this (main) thread.
    auto call = [&](const char *member) {
        auto answer = std::async(std::launch::async, [&main, member] {
            return main.callHelper(km::ipc::basicInterface(), QString::fromLatin1(member));
        });
        // Calling get() at once would block the main thread that the answer depends on, so the
        // future is polled while waitUntil keeps that thread's work going.
        km::test::waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
        return answer.get();
    };
    const auto hello = call(km::ipc::member::GetVersionInfo);
    ASSERT_EQ(hello.error, QString()) << hello.message.toStdString();
    ASSERT_TRUE(km::test::waitUntil([&] { return link->xpcConnection() == main.uniqueName(); }));

    LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &) { return HttpAnswer::text(kDarkSky); });
    serve(server);
    forcePlace();
    LVWeatherController controller;
    controller.fetchReport([](const auto &) {}, [] {});
    ASSERT_TRUE(waitFor([&] { return !controller.fetching(); }));
    ASSERT_TRUE(controller.latestReport());
    ASSERT_TRUE(main.waitForReceived(1));
    const QJsonArray got = main.received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].toObject().value(QStringLiteral("interface")).toString(), km::ipc::basicInterface());
    EXPECT_EQ(got[0].toObject().value(QStringLiteral("member")).toString(),
              QString::fromLatin1(km::ipc::member::RefreshWeather));
    EXPECT_TRUE(waitFor([&] { return ready == 1; }));

    // The main application's own RefreshWeather (after its download) is announced once here.
    const auto sent = call(km::ipc::member::RefreshWeather);
    EXPECT_EQ(sent.error, QString()) << sent.message.toStdString();
    // The download counted once and the peer's refresh counts once, which gives 2. An echo to the
    // main application could set the two sides announcing to each other without end.
    EXPECT_TRUE(km::test::waitUntil([&] { return ready == 2; }));
    EXPECT_EQ(main.received().size(), 1); // nothing is sent back
}

} // namespace lv_weather_controller_test
