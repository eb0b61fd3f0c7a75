// The Nominatim geocoder against a loopback server: the reverse and search requests, the reply's
// places, the per-coordinate memory, a server that never answers, and cancellation.
#include "foundation/TornelHttpFetcher.h"
#include "platform/base/MainThreadWait.h"
#include "support/LoopbackHttpServer.h"
#include "weather/NimbraWeatherDownLoader.h"
#include "weather/NominatimGeocoder.h"
#include "weather/WeatherTestSupport.h"

#include <gtest/gtest.h>

namespace {

using km::test::HttpAnswer;
using km::test::HttpExchange;
using km::test::LoopbackHttpServer;

// Coordinates arrive as strings and must be parsed. The county and the state differ, so the test
// can tell which of them fills administrativeArea: it is the state. The lower-case country code is
// expected in upper case.
const char *kReverse = R"({"lat": "59.3293", "lon": "18.0686", "name": "Gamla stan",
    "display_name": "Gamla stan, Stockholm, Sverige",
    "address": {"suburb": "Gamla stan", "city": "Stockholm", "county": "Stockholms län", "state": "Stockholm",
                "postcode": "111 29", "country": "Sverige", "country_code": "se"}})";

class NominatimGeocoderTest : public km::test::WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        NominatimGeocoder::setMinimumIntervalForTesting(0);
    }
    // These settings are static and outlive the test, so they are put back here for the tests that
    // follow. The timeout is reset as well, since one test below changes it.
    void TearDown() override
    {
        NominatimGeocoder::setMinimumIntervalForTesting(-1);
        NimbraWeatherDownLoader::setRequestTimeoutForTesting(0);
        WeatherTest::TearDown();
    }

    struct Answer {
        bool done = false;
        QList<Placemark> placemarks;
        km::Error error;
    };
    // The answer is shared with the callback, so a completion that arrives late still writes to
    // live memory. The check on done enforces that a request completes once and no more.
    static std::shared_ptr<Answer> ask(const std::function<void(WeatherGeocoder::Completion)> &call)
    {
        auto a = std::make_shared<Answer>();
        call([a](const QList<Placemark> &p, const km::Error &e) {
            EXPECT_FALSE(a->done);
            a->done = true;
            a->placemarks = p;
            a->error = e;
        });
        return a;
    }
    static void waitFor(const std::shared_ptr<Answer> &a) { EXPECT_TRUE(km::MainThreadWait::until([&] { return a->done; }, 60)); }
};

TEST_F(NominatimGeocoderTest, reverseAndSearchRequestsAndTheirPlaces)
{
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &e) {
        if (e.path() == "/reverse")
            return HttpAnswer::text(kReverse);
        // The search reply holds three places: a full one, one whose latitude "x" is no number,
        // and one that names a town where the first names a city.
        return HttpAnswer::text(QByteArray("[") + kReverse + R"(, {"lat": "x", "lon": "1"}, {"lat": "40.1", "lon": "-74",
            "display_name": "Stockholm, NJ", "address": {"town": "Stockholm", "state": "New Jersey"}}])");
    });
    // The path is stripped because the geocoder adds its own, such as /reverse, to the base
    // address.
    auto geocoder = NominatimGeocoder::create(server.url().adjusted(QUrl::RemovePath));
    PlaceLocation fix;
    fix.latitude = 59.32931;
    fix.longitude = 18.06861;
    auto a = ask([&](auto c) { geocoder->reverseGeocodeLocation(fix, c); });
    waitFor(a);
    ASSERT_EQ(a->placemarks.size(), 1);
    const Placemark &p = a->placemarks.first();
    EXPECT_EQ(p.locality, QStringLiteral("Stockholm"));
    EXPECT_EQ(p.subLocality, QStringLiteral("Gamla stan"));
    EXPECT_EQ(p.administrativeArea, QStringLiteral("Stockholm"));
    EXPECT_EQ(p.postalCode, QStringLiteral("111 29"));
    EXPECT_EQ(p.isoCountryCode, QStringLiteral("SE"));
    ASSERT_TRUE(p.location);
    EXPECT_DOUBLE_EQ(p.location->latitude, 59.3293);

    // The same place, rounded, is answered from memory.
    fix.latitude = 59.32949;
    a = ask([&](auto c) { geocoder->reverseGeocodeLocation(fix, c); });
    waitFor(a);
    EXPECT_EQ(a->placemarks.size(), 1);
    ASSERT_EQ(server.requests().size(), 1);
    const HttpExchange reverse = server.requests().first();
    // The request carries the coordinate with six decimals; the rounding applies to the memory's
    // key, not to what is sent.
    EXPECT_TRUE(reverse.target.startsWith("/reverse?format=jsonv2&lat=59.329310&lon=18.068610&addressdetails=1"))
        << reverse.target.constData();
    EXPECT_TRUE(reverse.header("User-Agent").contains("weather")) << reverse.header("User-Agent").constData();

    a = ask([&](auto c) { geocoder->geocodeAddressString(QStringLiteral("Stockholm & co"), c); });
    waitFor(a);
    EXPECT_FALSE(a->error);
    ASSERT_EQ(a->placemarks.size(), 2); // the place without a coordinate is left out
    EXPECT_EQ(a->placemarks[1].locality, QStringLiteral("Stockholm"));
    EXPECT_EQ(a->placemarks[1].administrativeArea, QStringLiteral("New Jersey"));
    // The ampersand must be escaped as %26, or it would end the q parameter and the server would
    // search for "Stockholm " alone.
    EXPECT_TRUE(server.requests().last().target.contains("q=Stockholm%20%26%20co&")) << server.requests().last().target.constData();
}

TEST_F(NominatimGeocoderTest, aSilentServerTimesOutAndTheNextRequestWorks)
{
    // The geocoder takes its timeout from the downloader's setting. It is lowered so that the
    // request fails before waitFor gives up.
    NimbraWeatherDownLoader::setRequestTimeoutForTesting(1);
    // The handler reads this by reference at each request, so the server can be switched to
    // answering later. It is declared before the server and therefore outlives it.
    bool silent = true;
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [&silent](const HttpExchange &) {
        HttpAnswer a = HttpAnswer::text(kReverse);
        a.silent = silent;
        return a;
    });
    auto geocoder = NominatimGeocoder::create(server.url().adjusted(QUrl::RemovePath));
    PlaceLocation fix;
    auto first = ask([&](auto c) { geocoder->reverseGeocodeLocation(fix, c); });
    waitFor(first);
    EXPECT_TRUE(first->error.is(km::kURLErrorDomain, km::URLErrorTimedOut)) << first->error.toString().toStdString();
    silent = false;
    // The same coordinate is asked again, so a failed request must not be remembered as an answer,
    // nor block the queue.
    auto second = ask([&](auto c) { geocoder->reverseGeocodeLocation(fix, c); });
    waitFor(second);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(second->placemarks.size(), 1);
}

TEST_F(NominatimGeocoderTest, cancelEndsTheRunningAndTheQueuedRequests)
{
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &) {
        HttpAnswer a;
        a.silent = true;
        return a;
    });
    auto geocoder = NominatimGeocoder::create(server.url().adjusted(QUrl::RemovePath));
    auto running = ask([&](auto c) { geocoder->geocodeAddressString(QStringLiteral("a"), c); });
    auto queued = ask([&](auto c) { geocoder->geocodeAddressString(QStringLiteral("b"), c); });
    // Neither request has been answered: the first waits on the silent server and the second waits
    // behind it. Cancelling must complete both, with the geocoder's own error and not a URL error,
    // so callers can tell it from a timeout.
    geocoder->cancelGeocode();
    waitFor(running);
    waitFor(queued);
    EXPECT_TRUE(running->error.is(NominatimGeocoder::kErrorDomain, NominatimGeocoder::GeocodeCanceled))
        << running->error.toString().toStdString();
    EXPECT_TRUE(queued->error.is(NominatimGeocoder::kErrorDomain, NominatimGeocoder::GeocodeCanceled));
}

} // namespace
