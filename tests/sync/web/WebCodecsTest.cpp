// The encoders, the batch codec, JSON replies and the log masker, as bytes.
#include "sync/web/FormBody.h"
#include "sync/web/JsonReply.h"
#include "platform/web/LogMasker.h"
#include "sync/web/MultipartMixed.h"
#include "platform/web/PercentEncoding.h"

#include "foundation/TornelHttpFetcher.h"
#include "platform/base/Date.h"

#include <QPointF>
#include <gtest/gtest.h>

using namespace km::web;

namespace {

// Compares encoded and masked text with literals, so a change to one escape, a separator or the
// header order fails a test. EncodingCase pairs one input with its expected form under two
// escaping rules, and the form body tests build on the second of these. The JSON and batch readers
// return an empty result on failure and describe it through the km::Error they are given, so the
// tests check the result before they look inside. The batch tests write requests with content ids
// and look replies up by those same ids. Each test makes its own objects, and the shared sample
// reply is constant, so their order does not matter.
struct EncodingCase {
    const char *text;
    const char *cloud;
    const char *toodledo;
};

TEST(PercentEncoding, CloudAndToodledoRulesTable)
{
    // The two rules differ on purpose-built rows: the cloud column keeps + / ; : & ? and @ but
    // escapes [, while the Toodledo column does the reverse. Both keep = and escape %, # and
    // spaces. Text outside ASCII is escaped per UTF-8 byte, so the two bytes C3 A9 become %C3%A9.
    const EncodingCase cases[] = {
        {"a+b/c;d:e&f g", "a+b/c;d:e&f%20g", "a%2Bb%2Fc%3Bd%3Ae%26f%20g"},
        {"x=y", "x=y", "x=y"},
        {"\xC3\xA9", "%C3%A9", "%C3%A9"},
        {"\xE5\xAD\x97", "%E5%AD%97", "%E5%AD%97"},
        {"%", "%25", "%25"},
        {"#", "%23", "%23"},
        {"[", "%5B", "["},
        {"?a=1&b=2", "?a=1&b=2", "%3Fa=1%26b=2"},
        {"-._~", "-._~", "-._~"},
        {"!$'()*,@", "!$'()*,@", "!$'()*,%40"},
    };
    for (const EncodingCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(percentEncodeQueryAllowed(text), QByteArray(c.cloud)) << c.text;
        EXPECT_EQ(urlEncodeStringForToodledo(text), QByteArray(c.toodledo)) << c.text;
    }
    // An id used as one path segment must not break out of it: # would start the fragment, while @
    // may stay.
    EXPECT_EQ(percentEncodePathSegment(QStringLiteral("en.usa#holiday@group.v.calendar.google.com")),
              QByteArray("en.usa%23holiday@group.v.calendar.google.com"));
    // A slash would split the segment and ? would start the query, so a/b?c% becomes a%2Fb%3Fc%25.
    EXPECT_EQ(percentEncodePathSegment(QStringLiteral("a/b?c%")), QByteArray("a%2Fb%3Fc%25"));
}

TEST(FormBody, ToodledoValueRules)
{
    // Entries in the order added, keys unchanged, values by type and then encoded.
    FormBody body;
    body.add(QStringLiteral("num"), 50);
    // A date is written as Unix seconds, with a fraction just when it has one: 10 gives 10, and
    // 10.5 further down gives 10.5.
    body.add(QStringLiteral("after"), QVariant::fromValue(km::Date::fromUnixTime(10)));
    body.add(QStringLiteral("title"), QStringLiteral("a+b/c;d:e&f g"));
    // A point has no form representation, so the whole entry is left out, key included, and no
    // empty "skipped=" remains.
    body.add(QStringLiteral("skipped"), QVariant::fromValue(QPointF(1, 2)));
    // Lists and maps become compact JSON first and are escaped afterwards: braces, quotes and
    // colons are encoded, brackets and commas stay. QVariantMap sorts its keys, which puts id
    // before title.
    body.add(QStringLiteral("tasks"), QVariantList{QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("title"), QStringLiteral("x y")}}});
    // Booleans are sent as numbers, so true gives star=1.
    body.add(QStringLiteral("star"), true);
    body.add(QStringLiteral("half"), QVariant::fromValue(km::Date::fromUnixTime(10.5)));
    EXPECT_EQ(body.encoded(), QByteArray("num=50&after=10&title=a%2Bb%2Fc%3Bd%3Ae%26f%20g"
                                         "&tasks=[%7B%22id%22%3A1,%22title%22%3A%22x%20y%22%7D]&star=1&half=10.5"));

    EXPECT_TRUE(FormBody().encoded().isEmpty());
    // A body whose sole entry is dropped equals a body with no entries, with no stray key or
    // separator.
    EXPECT_TRUE(FormBody({{QStringLiteral("only"), QVariant::fromValue(QPointF())}}).encoded().isEmpty());
    // The public API's example of an edited task list (fields and values compact JSON).
    FormBody edit{{QStringLiteral("tasks"), QVariantList{QVariantMap{{QStringLiteral("id"), 1234}, {QStringLiteral("title"), QStringLiteral("My Task")}}}},
                  {QStringLiteral("fields"), QStringLiteral("folder,star")}};
    // The fields value is already a string, so it gets no JSON quotes, and its comma stays as it
    // is.
    EXPECT_EQ(edit.encoded(), QByteArray("tasks=[%7B%22id%22%3A1234,%22title%22%3A%22My%20Task%22%7D]&fields=folder,star"));
}

TEST(JsonReply, NullAbsentAndContentType)
{
    km::Error error;
    // The charset parameter does not count when the content type is checked.
    const auto reply = JsonReply::read(R"({"a":null,"b":[1,2],"c":"x"})", "application/json; charset=UTF-8", &error);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isObject());
    // An explicit null and an absent key stay distinct, Null against Undefined, so a caller can
    // tell a cleared value from one that was not sent.
    EXPECT_TRUE(reply->value(QStringLiteral("a")).isNull());
    EXPECT_TRUE(reply->value(QStringLiteral("missing")).isUndefined());
    EXPECT_FALSE(reply->contains(QStringLiteral("missing")));
    EXPECT_EQ(reply->object().size(), 3); // reading did not insert anything

    const auto array = JsonReply::read("[{\"x\":1}]", "application/json", &error);
    ASSERT_TRUE(array);
    EXPECT_TRUE(array->isArray());
    // An empty body counts as a successful, empty reply and not as a parse error.
    EXPECT_TRUE(JsonReply::read("", "application/json", &error)->isEmpty());

    // This body would not parse as JSON either, yet the error is about the type, so the type check
    // comes first. The message names the bare type without its charset.
    EXPECT_FALSE(JsonReply::read("<html>", "text/html; charset=UTF-8", &error));
    EXPECT_EQ(error.domain(), kWebResponseErrorDomain);
    EXPECT_EQ(error.code(), -1016);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Request failed: unacceptable content-type: text/html"));

    // Here the type is accepted and the cut-off body fails, so the same error object now carries
    // the parse code in place of -1016.
    EXPECT_FALSE(JsonReply::read("{\"a\":", "application/json", &error));
    EXPECT_EQ(error.code(), WebResponseCannotParse);
    EXPECT_FALSE(JsonReply::read("42", "", &error)); // neither object nor array
}

// The batch example of the public guide, as this codec writes and reads it.
TEST(MultipartMixed, WritesTheGuideRequest)
{
    // Method, headers and body keep their defaults, which the writer turns into a plain GET line
    // with no inner headers.
    BatchPartRequest get;
    get.contentId = QStringLiteral("item1:12930812@barnyard.example.com");
    get.pathAndQuery = "/farm/v1/animals/pony";
    BatchPartRequest put;
    put.contentId = QStringLiteral("item2:12930812@barnyard.example.com");
    put.method = "PUT";
    put.pathAndQuery = "/farm/v1/animals/sheep";
    // Headers are written in this order, and the writer adds Content-Length after them.
    put.headers = {{"Content-Type", "application/json"}, {"If-Match", "\"etag/sheep\""}};
    put.body = R"({"animalName":"sheep","animalAge":"5"})";
    // The length is 38, the bytes of the JSON body alone; the line break before the next delimiter
    // is not counted. The GET has no body and so gets no Content-Length. Ids are given bare and
    // written inside angle brackets.
    const QByteArray written = MultipartMixed::write({get, put}, "batch_foobarbaz");
    EXPECT_EQ(written, QByteArray("--batch_foobarbaz\r\n"
                                  "Content-Type: application/http\r\n"
                                  "Content-ID: <item1:12930812@barnyard.example.com>\r\n"
                                  "\r\n"
                                  "GET /farm/v1/animals/pony\r\n"
                                  "\r\n"
                                  "--batch_foobarbaz\r\n"
                                  "Content-Type: application/http\r\n"
                                  "Content-ID: <item2:12930812@barnyard.example.com>\r\n"
                                  "\r\n"
                                  "PUT /farm/v1/animals/sheep\r\n"
                                  "Content-Type: application/json\r\n"
                                  "If-Match: \"etag/sheep\"\r\n"
                                  "Content-Length: 38\r\n"
                                  "\r\n"
                                  "{\"animalName\":\"sheep\",\"animalAge\":\"5\"}\r\n"
                                  "--batch_foobarbaz--\r\n"));
    EXPECT_EQ(MultipartMixed::contentType("batch_foobarbaz"), QByteArray("multipart/mixed; boundary=batch_foobarbaz"));
}

// Two details of the first part matter to the test below. Its inner Content-Type line has no colon
// but must still be read as a header. Its Content-Length says 29 while the JSON is 28 bytes, so a
// reader that took 29 would also pick up the CR; the expected body ends at the line break before
// the delimiter.
const QByteArray kGuideReply = "--batch_foobarbaz\r\n"
                               "Content-Type: application/http\r\n"
                               "Content-ID: <response-item1:12930812@barnyard.example.com>\r\n"
                               "\r\n"
                               "HTTP/1.1 200 OK\r\n"
                               "Content-Type application/json\r\n"
                               "Content-Length: 29\r\n"
                               "ETag: \"etag/pony\"\r\n"
                               "\r\n"
                               "{\"kind\":\"farm#animal\",\"a\":1}\r\n"
                               "--batch_foobarbaz\r\n"
                               "Content-Type: application/http\r\n"
                               "Content-ID: <response-item2:12930812@barnyard.example.com>\r\n"
                               "\r\n"
                               "HTTP/1.1 200 OK\r\n"
                               "Content-Type: application/json\r\n"
                               "\r\n"
                               "{\"kind\":\"farm#animal\",\"b\":2}\r\n"
                               "--batch_foobarbaz\r\n"
                               "Content-Type: application/http\r\n"
                               "Content-ID: <response-item3:12930812@barnyard.example.com>\r\n"
                               "\r\n"
                               "HTTP/1.1 304 Not Modified\r\n"
                               "ETag: \"etag/animals\"\r\n"
                               "\r\n"
                               "\r\n"
                               "--batch_foobarbaz--\r\n";

TEST(MultipartMixed, ReadsTheGuideReplyById)
{
    km::Error error;
    const auto reply = MultipartMixed::parse(kGuideReply, "multipart/mixed; boundary=batch_foobarbaz", &error);
    ASSERT_TRUE(reply) << error.toString().toStdString();
    ASSERT_EQ(reply->parts.size(), 3);
    // The parts are also sorted by status: the two 200 answers are successes, the 304 is a
    // failure.
    EXPECT_EQ(reply->successes.size(), 2);
    // The lookup uses the id from the request: the angle brackets and the "response-" prefix are
    // stripped while reading.
    const BatchPartResponse pony = reply->successes.value(QStringLiteral("item1:12930812@barnyard.example.com"));
    EXPECT_EQ(pony.status, 200);
    EXPECT_EQ(pony.header("ETag"), QByteArray("\"etag/pony\""));
    // Header names match regardless of case, and this value comes from the line without a colon,
    // not from the outer application/http.
    EXPECT_EQ(pony.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(pony.body, QByteArray("{\"kind\":\"farm#animal\",\"a\":1}"));
    const BatchPartResponse animals = reply->failures.value(QStringLiteral("item3:12930812@barnyard.example.com"));
    EXPECT_EQ(animals.status, 304);
    // Trimmed because line breaks before the delimiter may be left in an otherwise empty body.
    EXPECT_TRUE(animals.body.trimmed().isEmpty());

    // Bare LF line ends, a quoted boundary and a preamble read the same.
    QByteArray lf = kGuideReply;
    lf.replace("\r\n", "\n");
    // Text before the first delimiter is skipped, and the quotes around the boundary are not part
    // of it.
    const auto lfReply = MultipartMixed::parse("preamble\n" + lf, "multipart/mixed; boundary=\"batch_foobarbaz\"", &error);
    ASSERT_TRUE(lfReply) << error.toString().toStdString();
    EXPECT_EQ(lfReply->parts.size(), 3);
    EXPECT_EQ(lfReply->successes.value(QStringLiteral("item1:12930812@barnyard.example.com")).body,
              QByteArray("{\"kind\":\"farm#animal\",\"a\":1}"));
}

TEST(MultipartMixed, HostileRepliesAreErrors)
{
    const QByteArray type = "multipart/mixed; boundary=b";
    // Builds a complete 204 part without a body. Each index gives its own id, which keeps the
    // entries apart in the results keyed by id.
    auto part = [](int i) {
        return "--b\r\nContent-Type: application/http\r\nContent-ID: <response-" + QByteArray::number(i)
               + ">\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n\r\n";
    };
    QByteArray many;
    // 1001 parts is one over the limit. The set of 1000 built next must pass, so the two together
    // fix the exact bound.
    for (int i = 0; i < 1001; ++i)
        many += part(i);
    many += "--b--\r\n";
    QByteArray thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += part(i);
    thousand += "--b--\r\n";
    // The oversized header sits in the HTTP head inside the part; its 70000 bytes exceed 64 kB
    // (65536), while the body is just {}.
    const QByteArray bigHead = "--b\r\nContent-ID: <response-1>\r\n\r\nHTTP/1.1 200 OK\r\nX-Big: " + QByteArray(70000, 'x')
                               + "\r\n\r\n{}\r\n--b--\r\n";
    // Each row is a name for failure messages, the reply body and its content type. The first two
    // hold a complete part but lack the closing delimiter: a reply that was cut off is refused as
    // a whole, with no partial result.
    const struct {
        const char *what;
        QByteArray body;
        QByteArray type;
    } cases[] = {
        {"no closing boundary", part(1), type},
        {"no closing boundary after a part", part(1) + "--b\r\nContent-ID: <response-2>\r\n\r\nHTTP/1.1 200 OK\r\n\r\n{}", type},
        {"over 1000 parts", many, type},
        {"nested head over 64 kB", bigHead, type},
        {"no boundary parameter", part(1) + "--b--\r\n", "multipart/mixed"},
        {"not multipart at all", "<html>502</html>", type},
        {"a part without a status line", "--b\r\nContent-ID: <response-1>\r\n\r\n{\"x\":1}\r\n--b--\r\n", type},
        {"empty", "", type},
    };
    for (const auto &c : cases) {
        // A fresh error for each row, so one left from an earlier row cannot satisfy the checks.
        km::Error error;
        EXPECT_FALSE(MultipartMixed::parse(c.body, c.type, &error)) << c.what;
        EXPECT_EQ(error.domain(), km::kURLErrorDomain) << c.what;
        EXPECT_EQ(error.code(), km::URLErrorBadServerResponse) << c.what;
    }
    km::Error error;
    const auto ok = MultipartMixed::parse(thousand, type, &error);
    ASSERT_TRUE(ok);
    // A 204 counts as a success even though it has no body.
    EXPECT_EQ(ok->successes.size(), 1000);
}

TEST(LogMasker, HidesCredentialsInEveryForm)
{
    LogMasker masker;
    // A literal is masked wherever it occurs, with no telling name beside it; the sample's last
    // line holds it twice.
    masker.addLiteral(QStringLiteral("at-live-token-1"));
    // One string mixes a URL query, JSON, a form body and two headers, since a log line can hold
    // several forms at once. The JSON password contains an escaped quote, which does not end the
    // value.
    const QString masked = masker.mask(QStringLiteral(
        "https://h/users/auth?email=a@b.c&phash=0123abcd&apiKey=KEY42 body {\"password\":\"se\\\"cret\",\"name\":\"x\","
        "\"refresh_token\":\"rt-1\"} form &access_token=tok9&num=5 Authorization: Bearer abc.def Cookie: s=1\n"
        "live at-live-token-1 and at-live-token-1"));
    for (const char *secret : {"0123abcd", "KEY42", "se\\\"cret", "rt-1", "tok9", "abc.def", "s=1", "at-live-token-1"})
        EXPECT_FALSE(masked.contains(QString::fromUtf8(secret))) << secret << " in " << masked.toStdString();
    // Names stay readable and just their values go, so phash= survives without its value, and
    // fields that are not secret remain whole.
    for (const char *kept : {"email=a@b.c", "\"name\":\"x\"", "num=5", "phash=", "apiKey="})
        EXPECT_TRUE(masked.contains(QString::fromUtf8(kept))) << kept << " missing in " << masked.toStdString();

    // The header name matches in lower case too, and the whole value is replaced, the scheme word
    // "Basic" included.
    EXPECT_EQ(masker.maskHeaderValue("authorization", "Basic dXNlcjpwYXNz"), LogMasker::kMask);
    EXPECT_EQ(masker.maskHeaderValue("Content-Type", "application/json"), QStringLiteral("application/json"));
    EXPECT_EQ(masker.maskHeaders({{"Set-Cookie", "id=9"}, {"charset", "utf-8"}}),
              QStringLiteral("Set-Cookie: ********, charset: utf-8"));

    // The newest literals are kept, the oldest dropped past the bound.
    for (int i = 0; i < LogMasker::kMaximumLiterals + 10; ++i)
        masker.addLiteral(QStringLiteral("token-%1").arg(i));
    EXPECT_EQ(masker.literalCount(), LogMasker::kMaximumLiterals);
    EXPECT_EQ(masker.mask(QStringLiteral("token-%1").arg(LogMasker::kMaximumLiterals + 9)), LogMasker::kMask);

    // Service names, and error user info, nested errors included.
    masker.addQueryName(QStringLiteral("key"));
    EXPECT_EQ(masker.mask(QStringLiteral("/get.php?key=abc&x=1")), QStringLiteral("/get.php?key=********&x=1"));
    // The secret sits one level down, so it is reached just when masking follows the underlying
    // error.
    const km::Error inner(QStringLiteral("D"), 1, {{QStringLiteral("url"), QStringLiteral("https://h/?apiKey=KEY42")}});
    const km::Error outer(QStringLiteral("D"), 2,
                          {{QStringLiteral("NSErrorFailingURLStringKey"), QStringLiteral("https://h/?phash=0123abcd")},
                           {QStringLiteral("body"), QByteArray("{\"password\":\"pw\"}")},
                           {km::Error::kUnderlyingErrorKey, QVariant::fromValue(inner)}});
    // The input is const, so the masked error is a separate value. Its user info is masked entry
    // by entry, with strings, byte arrays and the nested error all covered.
    const km::Error safe = masker.maskError(outer);
    EXPECT_EQ(safe.userInfo().value(QStringLiteral("NSErrorFailingURLStringKey")).toString(), QStringLiteral("https://h/?phash=********"));
    EXPECT_EQ(safe.userInfo().value(QStringLiteral("body")).toByteArray(), QByteArray("{\"password\":\"********\"}"));
    EXPECT_EQ(safe.userInfo().value(km::Error::kUnderlyingErrorKey).value<km::Error>().userInfo().value(QStringLiteral("url")).toString(),
              QStringLiteral("https://h/?apiKey=********"));
}

} // namespace
