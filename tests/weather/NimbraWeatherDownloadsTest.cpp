// The downloads: request lines of each service against a loopback server, the faults of a reply,
// the two OpenWeatherMap requests, the reverse geocoding and the incremental place search.
#include "foundation/TornelHttpFetcher.h"
#include "platform/base/MainThreadWait.h"
#include "platform/base/MainQueue.h"
#include "support/LoggedLines.h"
#include "support/LoopbackHttpServer.h"
#include "weather/NimbraWeatherData.h"
#include "weather/NimbraWeatherDownLoader.h"
#include "weather/WeatherTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <mutex>
#include <gtest/gtest.h>

namespace nimbra_weather_downloads_test {

using km::test::HttpAnswer;
using km::test::HttpExchange;
using km::test::LoopbackHttpServer;

// Indexed with the numeric value of NimbraWeatherAPI, so the order must stay 0 Weather
// Underground, 1 OpenWeatherMap, 2 forecastio, 3 Dark Sky. A swapped entry would store the key
// under another service's name.
const char *const kKeyNames[] = {"API_KEY_wunderground", "API_KEY_openweathermap", "API_KEY_forecastio",
                                 "API_KEY_darksky"};
// Has to keep the same order as the key names, because serve() uses one index for both tables.
const char *const kEndpointNames[] = {"ENDPOINT_wunderground", "ENDPOINT_openweathermap", "ENDPOINT_forecastio",
                                      "ENDPOINT_darksky"};
// Part of every expected request line and also the text searched for in the log, so it must be
// something that ordinary log lines would not contain.
const QString kKey = QStringLiteral("secret-key-0123");

// The request lines print these coordinates with six decimals, so 59.3293 appears as 59.329300 in
// the expected targets. Changing them here means changing those texts and the "59.3" log check
// too.
PlaceLocation stockholm()
{
    PlaceLocation l;
    l.latitude = 59.3293;
    l.longitude = 18.0686;
    l.horizontalAccuracy = 100;
    l.timestamp = km::Date::now();
    return l;
}

// Carries its own location and time zone, so a fetch for it needs no geocoder.
Placemark stockholmPlace()
{
    Placemark p;
    p.locality = QStringLiteral("Stockholm");
    p.location = stockholm();
    p.timeZone = km::TimeZone::named(QStringLiteral("Europe/Stockholm"));
    return p;
}

QByteArray bytes(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject obj(const char *text)
{
    return km::test::json(text).toObject();
}

// The smallest Dark Sky reply these tests need: current conditions and an empty list of days. The
// fault tests also cut it short after a few bytes.
const char *kDarkSky = R"({"timezone": "Europe/Stockholm", "currently": {"time": 1699966800, "summary": "Drizzle",
    "icon": "rain", "temperature": 66.2, "precipProbability": 0.9}, "daily": {"data": []}})";

// OpenWeatherMap sends Kelvin and Unix seconds: 279.15 is 6 °C, and dt 1699966800 is 2023-11-14
// 13:00 UTC, between the sunrise at 06:35 and the sunset at 14:39.
QJsonObject owmCurrent()
{
    return obj(R"({"weather": [{"id": 500, "main": "Rain", "description": "light rain", "icon": "10d"}],
        "main": {"temp": 279.15, "temp_min": 278.15, "temp_max": 280.15, "pressure": 1012, "humidity": 87},
        "wind": {"speed": 5, "deg": 230}, "dt": 1699966800,
        "sys": {"country": "SE", "sunrise": 1699943700, "sunset": 1699972740}, "name": "Stockholm"})");
}

// Sixteen entries three hours apart, starting at the time of the current reply. The last is 45
// hours later, so the list touches three calendar days in UTC.
QJsonObject owmForecast()
{
    QJsonArray list;
    for (int i = 0; i < 16; ++i) {
        QJsonObject e = obj(R"({"weather": [{"id": 800, "main": "Clear", "description": "clear sky", "icon": "01n"}],
                                "wind": {"speed": 4.2, "deg": 220}, "pop": 0.4})");
        const qint64 t = 1699966800 + 3 * 3600 * i;
        e.insert(QStringLiteral("dt"), t);
        // Derived from the same t as dt, so the text and the number of an entry cannot drift
        // apart.
        e.insert(QStringLiteral("dt_txt"),
                 km::Date::fromUnixTime(double(t)).toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Adding i gives every entry temperatures of its own: entry 0 has 0 °C with -10 and 10 as
        // its limits, entry 5 has 5 °C with -5 and 15.
        e.insert(QStringLiteral("main"), QJsonObject{{QStringLiteral("temp"), 273.15 + i},
                                                     {QStringLiteral("temp_min"), 263.15 + i},
                                                     {QStringLiteral("temp_max"), 283.15 + i},
                                                     {QStringLiteral("humidity"), 80}});
        list.append(e);
    }
    return QJsonObject{{QStringLiteral("list"), list}, {QStringLiteral("cnt"), 16}};
}

// A geocoder answering from a script on the main queue; one that never answers when told so.
class FakeGeocoder : public WeatherGeocoder {
public:
    // Read at the moment of each call, so a test sets the answer and the error before it starts
    // the request they are meant for.
    QList<Placemark> answer;
    km::Error error;
    bool silent = false;
    // Counts the calls only. A reply already queued is still delivered after a cancel.
    int cancels = 0;
    QStringList searches;

    // Ignores the coordinates: whatever the script holds is the answer for any location.
    void reverseGeocodeLocation(const PlaceLocation &, Completion completion) override { reply(std::move(completion)); }
    void geocodeAddressString(const QString &text, Completion completion) override
    {
        searches.append(text);
        reply(std::move(completion));
    }
    void cancelGeocode() override { ++cancels; }

private:
    // The completion is queued rather than called here, so it runs after the request has returned,
    // as with a real asynchronous geocoder. The answer and the error are copied into the closure,
    // which lets a test change the script for its next request without touching a reply still on
    // its way.
    void reply(Completion completion)
    {
        if (silent)
            return;
        km::MainQueue::async([completion, a = answer, e = error] { completion(a, e); });
    }
};

// Filled in by the completion in fetch(). done is kept apart from the other two because an empty
// report and an empty error are both legitimate outcomes.
struct Result {
    bool done = false;
    std::shared_ptr<NimbraWeatherData> report;
    km::Error error;
};

class WeatherDownloadsTest : public km::test::WeatherTest {
protected:
    // The timeout is set on the class, not on one downloader, so a test that shortened it would
    // otherwise pass the short limit on to the tests after it.
    void TearDown() override
    {
        NimbraWeatherDownLoader::setRequestTimeoutForTesting(0);
        WeatherTest::TearDown();
    }

    // The configuration of one service with its key and this server as its endpoint.
    std::shared_ptr<NimbraWeatherDownLoader> serve(NimbraWeatherAPI api, LoopbackHttpServer &server,
                                                   const QString &scheme = QStringLiteral("http"))
    {
        // API_NOW is written as well as the key, because forecastio's key alone never selects that
        // service. The port comes from the running server, so the server has to exist before this
        // is called.
        writeConfiguration({{QStringLiteral("API_NOW"), qint64(api)},
                            {QString::fromLatin1(kKeyNames[api]), kKey},
                            {QString::fromLatin1(kEndpointNames[api]),
                             QVariantMap{{QStringLiteral("scheme"), scheme},
                                         {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                         {QStringLiteral("port"), qint64(server.port())}}}});
        auto downloader = NimbraWeatherDownLoader::sharedDownloader();
        // An EXPECT, since ASSERT can only be used in functions that return void. If it fails, the
        // caller still receives the null pointer.
        EXPECT_TRUE(downloader);
        return downloader;
    }

    // Starts one download and waits until its completion has run. With a fix it takes the route
    // through the geocoder; without one it asks directly for the Stockholm placemark.
    static Result fetch(const std::shared_ptr<NimbraWeatherDownLoader> &downloader,
                        const std::optional<PlaceLocation> &fix = std::nullopt)
    {
        // Held by a shared pointer, because a completion may come after the wait below has given
        // up and this function has returned; a local variable captured by reference would be gone
        // by then.
        auto result = std::make_shared<Result>();
        auto done = [result](const std::shared_ptr<NimbraWeatherData> &report, const km::Error &error) {
            // Checks two promises of every download made here: the completion runs once, and it
            // runs on the main queue.
            EXPECT_FALSE(result->done) << "completion called twice";
            EXPECT_TRUE(km::MainQueue::isCurrent());
            result->done = true;
            result->report = report;
            result->error = error;
        };
        if (fix)
            downloader->getWeatherDataFromLocation(*fix, done);
        else
            downloader->getWeatherDataFromPlacemark(stockholmPlace(), done);
        // The completion arrives on the main queue, so this has to wait without blocking that
        // queue. The limit lies far above the request timeout of 1 used in the fault tests, which
        // lets a timeout be reported as an error first.
        EXPECT_TRUE(km::MainThreadWait::until([&] { return result->done; }, 60));
        return *result;
    }
};

// Compares the complete request targets, with their parameters in order, and then looks for the
// key and the coordinates in the log.
TEST_F(WeatherDownloadsTest, requestLinesOfEachServiceAndNoKeyInTheLog)
{
    pin(QStringLiteral("Europe/Stockholm"), QStringLiteral("sv_SE"));
    struct Case {
        NimbraWeatherAPI api;
        QStringList targets; // %1: the service's language code for sv
    } cases[] = {
        {NimbraWeatherAPIWunderground,
         {QStringLiteral("/api/secret-key-0123/forecast10day/conditions/astronomy/hourly/lang:%1/q/59.329300,18.068600.json")}},
        {NimbraWeatherAPIOpenweathermap,
         {QStringLiteral("/data/2.5/weather?lat=59.329300&lon=18.068600&appid=secret-key-0123&lang=%1"),
          QStringLiteral("/data/2.5/forecast?lat=59.329300&lon=18.068600&appid=secret-key-0123&lang=%1")}},
        {NimbraWeatherAPIForecastIO, {QStringLiteral("/forecast/secret-key-0123/59.329300,18.068600?lang=%1")}},
        {NimbraWeatherAPIDarkSky,
         {QStringLiteral("/forecast/secret-key-0123/59.329300,18.068600?exclude=minutely,alerts,flags&lang=%1")}},
    };
    for (const Case &c : cases) {
        // An empty object is enough for every service: it gives a report without data and no
        // error, so only the requests matter here.
        LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &) { return HttpAnswer::text("{}"); });
        auto downloader = serve(c.api, server);
        // Asked for "sv-SE", the identifier that belongs to the locale pinned above; a different
        // pin would need a different argument.
        const QString lang = NimbraWeatherDownLoader::preferedLanguageFor(c.api, QStringLiteral("sv-SE"));
        // Each service logs into a directory of its own, so the URL line of one cannot satisfy the
        // check for the next.
        const QStringList lines = km::test::linesLoggedBy(containerPath(QStringLiteral("Logs%1").arg(c.api)),
                                                          QStringLiteral("weather"), [&] {
                                                              const Result r = fetch(downloader);
                                                              EXPECT_TRUE(r.report) << c.api;
                                                              EXPECT_FALSE(r.error) << c.api;
                                                          });
        QStringList targets;
        for (const HttpExchange &e : server.requests()) {
            EXPECT_EQ(e.method, "GET");
            targets.append(QString::fromLatin1(e.target));
        }
        // OpenWeatherMap is asked for two documents, and the order in which they reach the server
        // is not part of the test, so both lists are sorted.
        targets.sort();
        QStringList expected;
        for (const QString &t : c.targets)
            expected.append(t.arg(lang));
        expected.sort();
        EXPECT_EQ(targets, expected) << c.api;
        // Makes sure that URLs are logged at all; without it the two checks below would also pass
        // on an empty log.
        EXPECT_FALSE(lines.filter(QStringLiteral("URL: ")).isEmpty()) << c.api;
        EXPECT_TRUE(lines.filter(kKey).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("59.3")).isEmpty()) << "coordinates only under the debug topic";
    }
}

// Every fault is tried on Dark Sky and must end in a particular error domain and code. A refused
// transfer gives no report, while a complete reply that is not JSON gives both a report and an
// error.
TEST_F(WeatherDownloadsTest, faultsOfAReplyEndInAnError)
{
    // Shortens the wait for the "stall" and "silent" rows, which can end only by running into this
    // limit.
    NimbraWeatherDownLoader::setRequestTimeoutForTesting(1);
    struct Case {
        const char *name;
        HttpAnswer answer;
        QString domain;
        long long code;
        bool report; // Dark Sky builds a report from an undecodable reply and passes the error on
    } cases[] = {
        {"500", HttpAnswer::text("oops", 500), km::kHTTPStatusErrorDomain, 500, false},
        {"stall", [] { HttpAnswer a = HttpAnswer::text(kDarkSky); a.stallAfter = 5; return a; }(), km::kURLErrorDomain,
         km::URLErrorTimedOut, false},
        {"silent", [] { HttpAnswer a; a.silent = true; return a; }(), km::kURLErrorDomain, km::URLErrorTimedOut, false},
        {"invalid JSON", HttpAnswer::text("{not json"), NimbraWeatherDownLoader::kErrorDomain,
         NimbraWeatherDownLoader::InvalidJSONError, true},
        {"truncated", [] { HttpAnswer a = HttpAnswer::text(kDarkSky); a.declaredLength = 4000; a.closeAfter = 10; return a; }(),
         km::kURLErrorDomain, km::URLErrorNetworkConnectionLost, false},
        {"early close", [] { HttpAnswer a = HttpAnswer::text(kDarkSky); a.closeAfter = 0; a.declaredLength = 100; return a; }(),
         km::kURLErrorDomain, km::URLErrorNetworkConnectionLost, false},
        {"too large", HttpAnswer::text(QByteArray(3 << 20, ' ')), km::kURLErrorDomain,
         km::URLErrorDataLengthExceedsMaximum, false},
        {"redirect", HttpAnswer::redirect("/elsewhere"), km::kURLErrorDomain, km::URLErrorHTTPTooManyRedirects, false},
    };
    for (const Case &c : cases) {
        LoopbackHttpServer server(LoopbackHttpServer::Plain, [a = c.answer](const HttpExchange &e) {
            // The redirect's target answers with a good report. If the redirect were followed, the
            // row would end in a report, so the expected error shows that it was not.
            return e.path() == "/elsewhere" ? HttpAnswer::text(kDarkSky) : a;
        });
        const Result r = fetch(serve(NimbraWeatherAPIDarkSky, server));
        EXPECT_EQ(r.error.domain(), c.domain) << c.name << " " << r.error.toString().toStdString();
        EXPECT_EQ(r.error.code(), c.code) << c.name << " " << r.error.toString().toStdString();
        EXPECT_EQ(bool(r.report), c.report) << c.name;
    }
}

// The transport faults end in the same error on every service (both OpenWeatherMap requests
// failing alike); an undecodable reply is passed on as an error by Dark Sky alone.
TEST_F(WeatherDownloadsTest, faultsOfAReplyOnEveryService)
{
    NimbraWeatherDownLoader::setRequestTimeoutForTesting(1);
    // Has no column for a report, since none of these faults may produce one on any service.
    struct Fault {
        const char *name;
        HttpAnswer answer;
        QString domain;
        long long code;
    } faults[] = {
        {"500", HttpAnswer::text("oops", 500), km::kHTTPStatusErrorDomain, 500},
        {"stall", [] { HttpAnswer a = HttpAnswer::text(kDarkSky); a.stallAfter = 5; return a; }(), km::kURLErrorDomain,
         km::URLErrorTimedOut},
        {"truncated", [] { HttpAnswer a = HttpAnswer::text(kDarkSky); a.declaredLength = 4000; a.closeAfter = 10; return a; }(),
         km::kURLErrorDomain, km::URLErrorNetworkConnectionLost},
        {"early close", [] { HttpAnswer a = HttpAnswer::text(kDarkSky); a.closeAfter = 0; a.declaredLength = 100; return a; }(),
         km::kURLErrorDomain, km::URLErrorNetworkConnectionLost},
    };
    const NimbraWeatherAPI services[] = {NimbraWeatherAPIWunderground, NimbraWeatherAPIOpenweathermap,
                                         NimbraWeatherAPIForecastIO, NimbraWeatherAPIDarkSky};
    for (NimbraWeatherAPI api : services) {
        for (const Fault &f : faults) {
            SCOPED_TRACE(testing::Message() << "service " << api << ", " << f.name);
            LoopbackHttpServer server(LoopbackHttpServer::Plain, [a = f.answer](const HttpExchange &) { return a; });
            // For OpenWeatherMap both requests meet the same fault, so the expected error is the
            // same whichever of them ends first.
            const Result r = fetch(serve(api, server));
            EXPECT_FALSE(r.report);
            EXPECT_EQ(r.error.domain(), f.domain) << r.error.toString().toStdString();
            EXPECT_EQ(r.error.code(), f.code) << r.error.toString().toStdString();
        }
        // Replaces the per-fault trace, which went out of scope with each turn of the inner loop,
        // so that a failure below still names its service.
        SCOPED_TRACE(testing::Message() << "service " << api << ", invalid JSON");
        LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &) { return HttpAnswer::text("{not json"); });
        const Result r = fetch(serve(api, server));
        // A report without data either way; only Dark Sky passes the decoding error on.
        EXPECT_TRUE(r.report);
        if (api == NimbraWeatherAPIDarkSky)
            EXPECT_EQ(r.error.code(), NimbraWeatherDownLoader::InvalidJSONError) << r.error.toString().toStdString();
        else
            EXPECT_FALSE(r.error) << r.error.toString().toStdString();
    }
}

// The same server is asked twice, first with its authority unknown and then with it trusted. The
// second half shows that the refusal came from the certificate and not from the TLS setup or the
// reply.
TEST_F(WeatherDownloadsTest, untrustedCertificateIsRefused)
{
    LoopbackHttpServer server(LoopbackHttpServer::Tls, [](const HttpExchange &) { return HttpAnswer::text(kDarkSky); });
    const Result r = fetch(serve(NimbraWeatherAPIDarkSky, server, QStringLiteral("https")));
    EXPECT_FALSE(r.report);
    EXPECT_EQ(r.error.code(), km::URLErrorServerCertificateUntrusted) << r.error.toString().toStdString();
    {
        // Trust lasts as long as this object, and the braces end it before the test does. It has
        // to stay alive until the fetch has finished.
        auto trust = LoopbackHttpServer::trustTestAuthority();
        const Result ok = fetch(NimbraWeatherDownLoader::sharedDownloader());
        EXPECT_TRUE(ok.report) << ok.error.toString().toStdString();
        EXPECT_FALSE(ok.error);
    }
}

TEST_F(WeatherDownloadsTest, openWeatherMapMergesBothRepliesAndAFailingForecastWins)
{
    // The handler holds this by reference and reads it at each forecast request, so it may change
    // only between fetches. One server can then play both halves of the test.
    bool failForecast = false;
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [&failForecast](const HttpExchange &e) {
        if (e.path().endsWith("/weather"))
            return HttpAnswer::text(bytes(owmCurrent()));
        // Only the forecast can fail; the current weather is answered properly both times.
        return failForecast ? HttpAnswer::text("down", 503) : HttpAnswer::text(bytes(owmForecast()));
    });
    auto downloader = serve(NimbraWeatherAPIOpenweathermap, server);
    const Result merged = fetch(downloader);
    ASSERT_TRUE(merged.report);
    EXPECT_FALSE(merged.error);
    EXPECT_TRUE(merged.report->currentData());
    EXPECT_FALSE(merged.report->forecastData().isEmpty());

    failForecast = true;
    // Although the current weather arrives, there is no partial report: the forecast's 503 becomes
    // the result of the whole download.
    const Result failed = fetch(downloader);
    EXPECT_FALSE(failed.report);
    EXPECT_TRUE(failed.error.is(km::kHTTPStatusErrorDomain, 503)) << failed.error.toString().toStdString();
}

// Goes through the outcomes of the reverse geocoding in turn: no geocoder, several placemarks, an
// error, and an empty answer without an error.
TEST_F(WeatherDownloadsTest, reportForALocationUsesTheLastPlacemarkOfTheGeocoder)
{
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [](const HttpExchange &) { return HttpAnswer::text(kDarkSky); });
    auto downloader = serve(NimbraWeatherAPIDarkSky, server);

    // No geocoder: the placemark holds only the fix.
    Result r = fetch(downloader, stockholm());
    ASSERT_TRUE(r.report);
    ASSERT_TRUE(r.report->placeMark());
    EXPECT_TRUE(r.report->placeMark()->locality.isEmpty());

    auto geocoder = std::make_shared<FakeGeocoder>();
    downloader->setGeocoder(geocoder);
    Placemark first, last = stockholmPlace();
    first.locality = QStringLiteral("Solna");
    // With its location removed, the chosen placemark has no coordinates to request. The path
    // checked below therefore shows that those of the fix were filled in.
    last.location.reset(); // the fix stands in for a placemark without location
    geocoder->answer = {first, last};
    r = fetch(downloader, stockholm());
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->placeMark()->locality, QStringLiteral("Stockholm"));
    EXPECT_EQ(server.requests().last().path(), "/forecast/secret-key-0123/59.329300,18.068600");

    geocoder->answer.clear();
    // The geocoder's error must come back unchanged, so the whole error is compared and not just
    // its code.
    geocoder->error = km::Error::make(QStringLiteral("kCLErrorDomain"), 2, QStringLiteral("network"));
    r = fetch(downloader, stockholm());
    EXPECT_FALSE(r.report);
    EXPECT_EQ(r.error, geocoder->error);

    // No error and no placemark is a case of its own, for which the downloader has to supply the
    // error itself.
    geocoder->error = km::Error();
    r = fetch(downloader, stockholm());
    EXPECT_FALSE(r.report);
    EXPECT_TRUE(r.error.is(NimbraWeatherDownLoader::kErrorDomain, NimbraWeatherDownLoader::NoPlacemarkError));
}

TEST_F(WeatherDownloadsTest, downloaderWithoutKeyOrEndpointRequestsNothing)
{
    // Naming the service without giving it a key still yields a downloader, so the missing key
    // shows up when weather is requested and not when the downloader is built.
    writeConfiguration({{QStringLiteral("API_NOW"), qint64(NimbraWeatherAPIDarkSky)}});
    Result r = fetch(NimbraWeatherDownLoader::sharedDownloader());
    EXPECT_TRUE(r.error.is(NimbraWeatherDownLoader::kErrorDomain, NimbraWeatherDownLoader::NoKeyError));
    useService(NimbraWeatherAPIDarkSky); // a key, no endpoint
    r = fetch(NimbraWeatherDownLoader::sharedDownloader());
    EXPECT_TRUE(r.error.is(NimbraWeatherDownLoader::kErrorDomain, NimbraWeatherDownLoader::NoEndpointError));
    EXPECT_TRUE(NimbraWeatherDownLoader::sharedDownloader()->radarImageStringForCoord(59.3, 18.1).isNull());
}

// Only the locality and the coordinates are set, which is what the search below filters, compares
// and orders by.
Placemark at(const char *locality, double lat, double lon)
{
    Placemark p;
    p.locality = QString::fromLatin1(locality);
    PlaceLocation l;
    l.latitude = lat;
    l.longitude = lon;
    p.location = l;
    return p;
}

// New places go in front of earlier ones, so "Stock" lists the answers in reverse and drops the
// one without a locality or administrative area. "Stockh" extends that text: the earlier results
// stay, the place at the same coordinates (59.33, 18.07) is left out despite its other name, and
// Stockholmen comes first. "Stoc" is no extension and returns only its own answer.
TEST_F(WeatherDownloadsTest, incrementalPlaceSearch)
{
    useService(NimbraWeatherAPIDarkSky);
    auto downloader = NimbraWeatherDownLoader::sharedDownloader();
    auto geocoder = std::make_shared<FakeGeocoder>();
    downloader->setGeocoder(geocoder);

    auto search = [&](const char *text) {
        // The optional tells an answer with no places from no answer yet; waiting for a list with
        // entries would hang on a search that finds nothing.
        auto out = std::make_shared<std::optional<QList<Placemark>>>();
        downloader->getPlacemarksForSearchDisplayFromString(QString::fromLatin1(text),
                                                            [out](const QList<Placemark> &p, const km::Error &) { *out = p; });
        EXPECT_TRUE(km::MainThreadWait::until([&] { return out->has_value(); }, 60));
        return out->value_or(QList<Placemark>());
    };
    // A place without a locality appears as "-", so one that slipped through the filter would be
    // visible in the comparison.
    auto names = [](const QList<Placemark> &list) {
        QStringList n;
        for (const Placemark &p : list)
            n.append(p.locality.isEmpty() ? QStringLiteral("-") : p.locality);
        return n;
    };
    Placemark nowhere = at("", 1, 1); // neither locality nor administrative area
    geocoder->answer = {at("Stockholm", 59.33, 18.07), nowhere, at("Stockholm KS", 40.0, -74.0)};
    EXPECT_EQ(names(search("Stock")), (QStringList{"Stockholm KS", "Stockholm"}));
    geocoder->answer = {at("Stockholm dup", 59.33, 18.07), at("Stockholmen", 60.0, 11.0)};
    EXPECT_EQ(names(search("Stockh")), (QStringList{"Stockholmen", "Stockholm KS", "Stockholm"}));
    geocoder->answer = {at("Stockton", 37.9, -121.3)};
    EXPECT_EQ(names(search("Stoc")), QStringList{"Stockton"});
    // The stored results are still those of "Stockh", although the search for "Stoc" returned a
    // different list and is recorded below as the last search string.
    EXPECT_EQ(names(downloader->searchResults()), (QStringList{"Stockholmen", "Stockholm KS", "Stockholm"}));
    // One cancel for each of the three searches, the first included.
    EXPECT_EQ(geocoder->cancels, 3);
    EXPECT_EQ(downloader->lastSearchString(), QStringLiteral("Stoc"));
}

// OpenWeatherMap as its "Current weather data" and "5 day / 3 hour forecast" pages describe the
// by-coordinates calls (tests/weather/openweathermap-contract.md): lat, lon and appid required;
// lang one of the listed codes; units, mode, cnt optional; anything else refused. A missing key
// answers the service's 401 object; the rest its 400 object.
TEST_F(WeatherDownloadsTest, openWeatherMapRequestsCarryOnlyItsDocumentedParameters)
{
    static const QStringList languages = {
        QStringLiteral("af"), QStringLiteral("al"), QStringLiteral("ar"), QStringLiteral("az"), QStringLiteral("bg"), QStringLiteral("ca"), QStringLiteral("cz"), QStringLiteral("da"), QStringLiteral("de"), QStringLiteral("el"),
        QStringLiteral("en"), QStringLiteral("eu"), QStringLiteral("fa"), QStringLiteral("fi"), QStringLiteral("fr"), QStringLiteral("gl"), QStringLiteral("he"), QStringLiteral("hi"), QStringLiteral("hr"), QStringLiteral("hu"),
        QStringLiteral("id"), QStringLiteral("it"), QStringLiteral("ja"), QStringLiteral("kr"), QStringLiteral("la"), QStringLiteral("lt"), QStringLiteral("mk"), QStringLiteral("no"), QStringLiteral("nl"), QStringLiteral("pl"),
        QStringLiteral("pt"), QStringLiteral("pt_br"), QStringLiteral("ro"), QStringLiteral("ru"), QStringLiteral("sv"), QStringLiteral("se"), QStringLiteral("sk"), QStringLiteral("sl"), QStringLiteral("sp"), QStringLiteral("es"),
        QStringLiteral("sr"), QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("ua"), QStringLiteral("uk"), QStringLiteral("vi"), QStringLiteral("zh_cn"), QStringLiteral("zh_tw"), QStringLiteral("zu")};
    static const QStringList known = {QStringLiteral("lat"), QStringLiteral("lon"), QStringLiteral("appid"), QStringLiteral("lang"), QStringLiteral("units"), QStringLiteral("mode"), QStringLiteral("cnt")};
    // The server's handler and the test both use this list, so every access goes through the lock.
    // Both are held by shared pointers that the handler copies.
    auto refusals = std::make_shared<QStringList>();
    auto lock = std::make_shared<std::mutex>();
    LoopbackHttpServer server(LoopbackHttpServer::Plain, [refusals, lock](const HttpExchange &e) {
        const QUrlQuery query(QUrl::fromEncoded(e.target).query());
        // Records the message as well as answering with it, so that a refusal is reported with its
        // reason and not only as a failed download. "cod" is a number for 401 and a string
        // otherwise.
        auto refuse = [&](int status, const QString &message) {
            std::lock_guard guard(*lock);
            refusals->append(message);
            return HttpAnswer::text(bytes(QJsonObject{{QStringLiteral("cod"), status == 401 ? QJsonValue(401) : QJsonValue(QStringLiteral("400"))},
                                                      {QStringLiteral("message"), message}}),
                                    status);
        };
        if (e.method != "GET" || (e.path() != "/data/2.5/weather" && e.path() != "/data/2.5/forecast"))
            return refuse(404, QStringLiteral("Internal error"));
        for (const auto &item : query.queryItems())
            if (!known.contains(item.first))
                return refuse(400, QStringLiteral("unknown parameter ") + item.first);
        if (query.queryItemValue(QStringLiteral("appid")) != kKey)
            return refuse(401, QStringLiteral("Invalid API key. Please see https://openweathermap.org/faq#error401 for more info."));
        bool latOK = false, lonOK = false;
        query.queryItemValue(QStringLiteral("lat")).toDouble(&latOK);
        query.queryItemValue(QStringLiteral("lon")).toDouble(&lonOK);
        if (!latOK || !lonOK)
            return refuse(400, QStringLiteral("wrong latitude"));
        // Leaving lang out would be accepted; sending a code that is not in the list is not.
        if (query.hasQueryItem(QStringLiteral("lang")) && !languages.contains(query.queryItemValue(QStringLiteral("lang"))))
            return refuse(400, QStringLiteral("unknown language ") + query.queryItemValue(QStringLiteral("lang")));
        return HttpAnswer::text("{}");
    });
    // Chosen for codes that differ from the locale's own: cs becomes "cz", pt_BR "pt_br", zh_TW
    // "zh_tw", and fil, which the service does not list, "en".
    for (const char *locale : {"sv_SE", "en_US", "pt_BR", "de_AT", "zh_TW", "cs_CZ", "fil_PH"}) {
        pin(QStringLiteral("Europe/Stockholm"), QString::fromLatin1(locale));
        const Result r = fetch(serve(NimbraWeatherAPIOpenweathermap, server));
        EXPECT_FALSE(r.error) << locale << " " << r.error.toString().toStdString();
        std::lock_guard guard(*lock);
        EXPECT_TRUE(refusals->isEmpty()) << locale << ": " << refusals->join(QStringLiteral(", ")).toStdString();
        // Emptied for the next locale, so that one refusal is not reported again for all that
        // follow.
        refusals->clear();
    }
    // Seven locales with two requests each make 14. Without this, a downloader that sent nothing
    // could leave the list of refusals empty and look correct.
    EXPECT_GE(server.requests().size(), 14);
}

} // namespace nimbra_weather_downloads_test
