/*
 * Runs PlacesClient against an HTTP server on the loopback address that answers with prepared
 * JSON, so real requests are built, sent and parsed without reaching the public service. A test
 * sets the server's body, calls the client with a handler, and turns the event loop until the
 * handler has run; client and server share one thread, so nothing moves while events are not
 * processed. Parsing rules and endpoint rules are checked through static functions, without the
 * network. Answers can also be held back and released together, which lets the tests drop or
 * replace a search while its answer is still outstanding.
 */
#include "editors/PlacesClient.h"

#include "settings/KMDefaultKeys.h"
#include "support/LoggedLines.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>
#include <QEventLoop>
#include <QCoreApplication>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers written from the documented examples of the autocomplete and details services.
const QByteArray kAutocompleteOK = R"({
  "predictions": [
    {"description": "Paris Opera House, Place de l'Opera, Paris, France",
     "place_id": "ChIJx", "reference": "ref-opera", "id": "id-opera",
     "types": ["establishment", "point_of_interest"]},
    {"description": "Paris, France", "place_id": "ChIJy", "reference": "ref-paris", "id": "id-paris",
     "types": ["locality", "political", "geocode"]},
    "not an object"
  ],
  "status": "OK"
})";
const QByteArray kZero = R"({"predictions": [], "status": "ZERO_RESULTS"})";
const QByteArray kDenied = R"({"error_message": "The provided API key is invalid.", "predictions": [], "status": "REQUEST_DENIED"})";
const QByteArray kDetailsOK = R"({
  "html_attributions": [],
  "result": {"name": "Paris Opera House", "formatted_address": "Place de l'Opera, 75009 Paris, France",
             "geometry": {"location": {"lat": 48.8719697, "lng": 2.3316014}}},
  "status": "OK"
})";

// A loopback HTTP server answering each request with the body its handler gives; a request whose
// answer is held waits until release().
class CannedServer : public QObject {
public:
    CannedServer()
    {
        // No port is given, so the system picks a free one; endpoint() reads it back, which makes
        // listening come before any call of endpoint().
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied here.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
    }
    QUrl endpoint() const { return QUrl(u"http://127.0.0.1:%1"_s.arg(server.serverPort())); }
    void onRead(QTcpSocket *socket)
    {
        // A request may arrive in pieces. They are collected for each socket until the blank line
        // that ends the headers; until then there is nothing to answer.
        buffer[socket] += socket->readAll();
        if (!buffer[socket].contains("\r\n\r\n"))
            return;
        const QByteArray line = buffer[socket].left(buffer[socket].indexOf("\r\n"));
        // From "GET /path?query HTTP/1.1" the second word is the target. value(1) gives an empty
        // array for a line without spaces, where an index would assert.
        const QByteArray target = line.split(' ').value(1);
        requests << QUrl(QString::fromLatin1(target));
        if (hold) {
            // The body is stored with the socket, so a later change of the body member does not
            // alter an answer already held.
            held << std::make_pair(socket, body);
            return;
        }
        answer(socket, body);
    }
    static void answer(QTcpSocket *socket, const QByteArray &body)
    {
        // Content-Length is counted in bytes from the body, and the connection is closed after one
        // answer. disconnectFromHost() sends what is still queued before it closes.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    void release()
    {
        // Held answers go out in the order their requests arrived. The hold flag stays as it was,
        // so requests arriving later are still held.
        for (auto &[socket, b] : held)
            answer(socket, b);
        held.clear();
    }

    QTcpServer server;
    QByteArray body;
    bool hold = false;
    // Targets in order of arrival, with path and query but no host, still percent-encoded as they
    // were sent.
    QList<QUrl> requests;
    QMap<QTcpSocket *, QByteArray> buffer;
    QList<std::pair<QTcpSocket *, QByteArray>> held;
};

class PlacesClientTest : public ::testing::Test {
protected:
    PlacesClient::Config config()
    {
        PlacesClient::Config c;
        c.apiKey = u"test-key_0123456789abcdefghijklmnopqrstu"_s;
        c.endpoint = server.endpoint();
        // The test server speaks plain http, which the endpoint rule accepts for a loopback
        // address when this is set.
        c.allowLoopbackHttp = true;
        return c;
    }
    // What a handler received. The called flag tells an answer with no places and no error from no
    // answer at all.
    struct Outcome {
        bool called = false;
        QList<PlacesPlace> places;
        std::optional<PlacesError> error;
    };
    // Waits for the search's handler, or at most until a second request has been answered.
    static bool waitFor(const bool &flag)
    {
        // Returns the flag itself, so a timeout shows up as false in the caller's assertion. The
        // flag is a reference that the handler changes while events are processed below.
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Long enough for the first request of a sanitizer build under load.
        guard.start(30000);
        // The guard is single-shot: once it has fired, isActive() is false and the loop ends.
        while (!flag && guard.isActive())
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        return flag;
    }
    CannedServer server;
};

TEST_F(PlacesClientTest, TypedDelimitersStayInOneInputValue)
{
    server.body = kAutocompleteOK;
    PlacesClient client(config());
    Outcome out;
    // Unescaped, & would start a second parameter, # would cut off the rest as a fragment, and +
    // could be read as a space.
    client.autocomplete(u"a&key=x#b +%"_s, 48.5, 2.25, [&](const QList<PlacesPlace> &p, const std::optional<PlacesError> &e) {
        out.called = true;
        out.places = p;
        out.error = e;
    });
    ASSERT_TRUE(waitFor(out.called));
    ASSERT_EQ(server.requests.size(), 1);
    const QUrl request = server.requests.first();
    EXPECT_EQ(request.path(), u"/maps/api/place/autocomplete/json"_s);
    const QUrlQuery query(request);
    // allQueryItemValues() returns each match, so comparing with a one-item list also rules out a
    // second parameter of that name. With the & unescaped, the key would appear twice, once as
    // "x".
    EXPECT_EQ(query.allQueryItemValues(u"input"_s, QUrl::FullyDecoded), QStringList{u"a&key=x#b +%"_s});
    EXPECT_EQ(query.allQueryItemValues(u"key"_s, QUrl::FullyDecoded), QStringList{config().apiKey});
    // Coordinates are written with six decimals, so 48.5 becomes 48.500000.
    EXPECT_EQ(query.queryItemValue(u"location"_s, QUrl::FullyDecoded), u"48.500000,2.250000"_s);
    EXPECT_EQ(query.queryItemValue(u"types"_s), u"establishment"_s);
    EXPECT_FALSE(request.hasFragment());
    EXPECT_FALSE(out.error);
    // The canned answer has three predictions; the third is a plain string and is skipped without
    // failing the rest.
    ASSERT_EQ(out.places.size(), 2);
    EXPECT_EQ(out.places[0].reference, u"ref-opera"_s);
    EXPECT_EQ(out.places[0].kind, PlacesPlace::Kind::Establishment);
    EXPECT_EQ(out.places[1].kind, PlacesPlace::Kind::Geocode);
}

TEST_F(PlacesClientTest, StatusesAndMalformedAnswers)
{
    struct Case {
        QByteArray body;
        bool error;
        QString description;
    };
    // No results is a success with an empty list. A status that is not a string becomes
    // UNKNOWN_ERROR, while broken JSON, or predictions that are an object instead of an array,
    // count as an unreadable answer.
    const QList<Case> cases = {
        {kZero, false, {}},
        {kDenied, true, u"REQUEST_DENIED"_s},
        {"{\"status\": 7}", true, u"UNKNOWN_ERROR"_s},
        {"not json", true, u"The answer of the place service could not be read."_s},
        {"{\"status\": \"OK\", \"predictions\": {}}", true, u"The answer of the place service could not be read."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.constData());
        std::optional<PlacesError> error;
        const QList<PlacesPlace> places = PlacesClient::parseAutocomplete(c.body, &error);
        EXPECT_TRUE(places.isEmpty());
        ASSERT_EQ(bool(error), c.error);
        if (error) {
            EXPECT_EQ(error->description, c.description);
            EXPECT_EQ(error->code, 42);
        }
    }
    std::optional<PlacesError> error;
    const PlacesDetails details = PlacesClient::parseDetails(kDetailsOK, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(details.name, u"Paris Opera House"_s);
    EXPECT_EQ(details.formattedAddress, u"Place de l'Opera, 75009 Paris, France"_s);
    ASSERT_TRUE(details.coordinates);
    EXPECT_DOUBLE_EQ(details.coordinates->first, 48.8719697);
    PlacesClient::parseDetails(kDenied, &error);
    EXPECT_TRUE(error);
    PlacesClient::parseAutocomplete(QByteArray(PlacesClient::kMaxAnswerBytes + 1, ' '), &error);
    EXPECT_TRUE(error);
}

// An answer over the limit fails with the HTTP client's error, and the key shows in no log line.
TEST_F(PlacesClientTest, OverLimitAnswersFailWithTheClientsErrorAndTheKeyIsNotLogged)
{
    // One byte more than the limit.
    server.body = QByteArray(PlacesClient::kMaxAnswerBytes + 1, ' ');
    PlacesClient client(config());
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const QList<bool> searches = {true, false}; // autocomplete, details
    for (const bool search : searches) {
        SCOPED_TRACE(search ? "autocomplete" : "details");
        bool called = false;
        std::optional<PlacesError> error;
        const QStringList lines = km::test::linesLoggedBy(logs.path(), u"places"_s, [&] {
            // The first parameter is generic because a search and a details request hand over
            // different result types.
            auto done = [&](auto &&, const std::optional<PlacesError> &e) {
                called = true;
                error = e;
            };
            if (search)
                client.autocomplete(u"opera"_s, 48.0, 2.0, done);
            else
                client.details(u"ref-opera"_s, done);
            // The wait belongs inside the logged function, so that lines written when the answer
            // arrives are captured too. A failed assertion leaves just this lambda; the check of
            // error below then stops the test.
            ASSERT_TRUE(waitFor(called));
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, u"The reply is larger than allowed."_s);
        EXPECT_EQ(error->code, PlacesError::kCode);
        // Shows that the requests were logged at all; with an empty log the search for the key
        // would pass without proving anything.
        EXPECT_TRUE(lines.filter(u"127.0.0.1"_s).size() > 0) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.filter(config().apiKey).isEmpty()) << lines.join(u'\n').toStdString();
    }
}

TEST_F(PlacesClientTest, LateAndSupersededAnswersAreDropped)
{
    server.body = kAutocompleteOK;
    server.hold = true;
    PlacesClient client(config());
    int calls = 0;
    client.autocomplete(u"opera"_s, 48.0, 2.0, [&](auto &&, auto &&) { ++calls; });
    // The first request must have reached the server before its answer is dropped, so that an
    // answer really is outstanding.
    while (server.requests.size() < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    client.dropPendingAnswers();
    bool second = false;
    client.autocomplete(u"opera g"_s, 48.0, 2.0, [&](auto &&, auto &&) { second = true; });
    bool third = false;
    // The third search replaces the second without dropPendingAnswers(), so the two ways of losing
    // an answer are both covered.
    client.autocomplete(u"opera ga"_s, 48.0, 2.0, [&](auto &&, auto &&) { third = true; });
    while (server.requests.size() < 3)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    server.release();
    ASSERT_TRUE(waitFor(third));
    // Let the other answers arrive too.
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(second);
}

TEST(PlacesClientRules, EndpointsAndKey)
{
    struct Case {
        const char *url;
        bool loopbackAllowed;
        bool ok;
    };
    // https passes with a plain host. http passes just for a loopback address, and then with the
    // flag set. User data, a query or another scheme is refused.
    const Case cases[] = {
        {"https://maps.googleapis.com", false, true},
        {"http://maps.googleapis.com", true, false},
        {"http://127.0.0.1:8080", false, false},
        {"http://127.0.0.1:8080", true, true},
        {"http://[::1]:8080", true, true},
        {"https://user:pw@maps.googleapis.com", false, false},
        {"https://maps.googleapis.com/x?key=1", false, false},
        {"ftp://maps.googleapis.com", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlacesClient::isAcceptableEndpoint(QUrl(QString::fromLatin1(c.url)), c.loopbackAllowed), c.ok) << c.url;
    // A default configuration has no usable key, so the client is off. Its handler runs before
    // autocomplete() returns, as no events are processed before the check.
    PlacesClient::Config none;
    PlacesClient off(none);
    EXPECT_FALSE(off.isAvailable());
    bool refused = false;
    off.autocomplete(u"opera"_s, 0, 0, [&](const QList<PlacesPlace> &p, const std::optional<PlacesError> &e) {
        refused = p.isEmpty() && e.has_value();
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(KMDefaultKeys::isSecretKey(u"KMGooglePlacesAPIKey"_s));
}

} // namespace
