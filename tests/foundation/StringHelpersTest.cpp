/*
 * Pins down the exact results of the small text helpers: escaping, word and character access,
 * encodings, HTML and CSV reading, copy titles, image paths, query variables and rich text
 * documents. Most tests are tables or single calls that pair an input with the expected output,
 * and they share no state. Much of what they fix lies at the edges: empty against null results,
 * surrogate pairs, ranges past the end and malformed input. Callers may depend on these edges, so
 * a changed expectation here means changed behaviour for them.
 */
#include "foundation/AttributedStringHelpers.h"
#include "foundation/MiscellaneousAdditions.h"
#include "foundation/ParsingExtensions.h"
#include "foundation/PathUtilities.h"
#include "foundation/StrictText.h"
#include "foundation/Substring.h"
#include "foundation/TornelNSStringAdditions.h"
#include "foundation/URLParser.h"
#include "foundation/XMLAdditions.h"
#include "foundation/XPlatAddtions.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(XMLAdditions, EscapeAndUnescape)
{
    EXPECT_EQ(stringByEscapingCriticalXMLEntities(u"a<b & 'c'"_s), u"a&lt;b &amp; &#x27;c&#x27;"_s);
    EXPECT_EQ(stringByEscapingCriticalXMLEntities(u"\"x\" > y"_s), u"&quot;x&quot; &gt; y"_s);
    // Unescaping makes a single pass: the &lt; that comes out of &amp;lt; is not read again and
    // turned into <.
    EXPECT_EQ(stringByUnescapingCrititcalXMLEntities(u"&amp;lt;"_s), u"&lt;"_s);
    const QString tricky = u"&lt; is not <, &amp; \"'\" & >"_s;
    EXPECT_EQ(stringByUnescapingCrititcalXMLEntities(stringByEscapingCriticalXMLEntities(tricky)), tricky);
}

TEST(Substring, Tests)
{
    EXPECT_TRUE(contains(u"calendar"_s, u"end"_s));
    // Differs from QString::contains, which finds an empty string in any text. The prefix test
    // below refuses an empty prefix too.
    EXPECT_FALSE(contains(u"calendar"_s, u""_s));
    EXPECT_FALSE(contains(u"calendar"_s, u"END"_s));
    // Accents are ignored as well as case, so "ete" matches the start of "Été".
    EXPECT_TRUE(hasCaseInsensitivePrefix(u"\u00c9t\u00e9 2024"_s, u"ete"_s));
    EXPECT_TRUE(hasCaseInsensitiveSuffix(u"Caf\u00e9"_s, u"CAFE"_s));
    EXPECT_FALSE(hasCaseInsensitivePrefix(u"abc"_s, u""_s));
    EXPECT_FALSE(hasCaseInsensitivePrefix(u"abc"_s, u"bc"_s));
    // One prefix is removed per call, and the next line shows that case counts here, unlike in the
    // prefix test above.
    EXPECT_EQ(stringByRemovingPrefix(u"re: re: hi"_s, u"re: "_s), u"re: hi"_s);
    EXPECT_EQ(stringByRemovingPrefix(u"Re: hi"_s, u"re: "_s), u"Re: hi"_s);
}

TEST(TornelNSStringAdditions, WordsAndCharacters)
{
    // With no word in the text, the range is empty and sits at the end: location 3, length 0.
    EXPECT_EQ(rangeOfLastWord(u"   "_s), (km::Range{3, 0}));
    // A range is location and length: "milk" starts after the 4 units of "buy " and is 4 long,
    // without the full stop.
    EXPECT_EQ(rangeOfLastWord(u"buy milk."_s), (km::Range{4, 4}));
    EXPECT_EQ(lastWord(u"buy milk, now "_s), u"now"_s);
    EXPECT_TRUE(lastWord(u" ,. "_s).isNull());
    EXPECT_EQ(firstCharacter(u"\U0001F600x"_s).size(), 1); // one UTF-16 unit
    EXPECT_TRUE(firstCharacter(QString()).isNull());
    EXPECT_EQ(lastCharacter(u"ab"_s), u"b"_s);
    // Each line break unit becomes its own space, so \r\n leaves two.
    EXPECT_EQ(stringAsOneLine(u"a\r\nb\nc\u2028d"_s), u"a  b c d"_s);
    // Reversal goes by visible character: the accent stays behind its e and the surrogate pair
    // keeps its order. firstCharacter above, in contrast, cuts the pair.
    EXPECT_EQ(stringByReversingSelf(u"ae\u0301\U0001F600z"_s), u"z\U0001F600e\u0301a"_s);
    EXPECT_EQ(sqlitSafeString(u"it's"_s), u"it''s"_s);
    EXPECT_EQ(stringByTrimming(u" \t\n x y \r\n"_s), u"x y"_s);
    EXPECT_EQ(stringByDeletingRange(u"abcdef"_s, {1, 2}), u"adef"_s);
    // The range would end at 4 + 3 = 7, past the 6 units, so nothing is deleted; it is not
    // shortened to fit.
    EXPECT_EQ(stringByDeletingRange(u"abcdef"_s, {4, 3}), u"abcdef"_s);
    EXPECT_EQ(reverseCompare(u"a"_s, u"b"_s), 1);
    EXPECT_EQ(reverseCompare(u"b"_s, u"a"_s), -1);
    EXPECT_EQ(reverseCompare(u"a"_s, u"a"_s), 0);
    // The result is UTF-8, where é takes two bytes, and the byte after them must be the closing
    // zero that C interfaces read up to.
    const QByteArray c = xmlChar(u"\u00e9"_s);
    EXPECT_EQ(c.size(), 2);
    EXPECT_EQ(c.constData()[2], '\0');
}

TEST(TornelNSStringAdditions, FileSizeText)
{
    // The unit is chosen before rounding: 1048575 is still below 1 MB, and 1023.999 KB is then
    // shown as 1024.00 KB. From 1073741824 on, the plain number is given without a unit.
    const std::pair<quint64, const char *> cases[] = {
        {0, "0 b"}, {1023, "1023 b"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"}, {1073741823, "1024.00 MB"}, {1073741824, "1073741824"},
    };
    for (const auto &[n, want] : cases)
        EXPECT_EQ(stringWithFileSizeInBytes(n), QString::fromLatin1(want)) << n;
}

TEST(TornelNSStringAdditions, DataInEncodings)
{
    EXPECT_EQ(stringWithDataEncoding("h\xC3\xA9", QStringConverter::Utf8), u"h\u00e9"_s);
    // A lead byte without its second byte gives no text at all, not a replacement character.
    EXPECT_EQ(stringWithDataEncoding("\xC3", QStringConverter::Utf8), std::nullopt);
    EXPECT_EQ(stringWithDataEncoding("\xE9", QStringConverter::Latin1), u"\u00e9"_s);
    EXPECT_EQ(stringWithBytesLengthEncoding("abc", 2, QStringConverter::Utf8), u"ab"_s);
}

// Bytes that are not whole, valid units of UTF-16 or UTF-32 are refused, never cut or replaced.
TEST(TornelNSStringAdditions, DataInWideEncodings)
{
    using E = QStringConverter::Encoding;
    // Lengths are given because the bytes contain zeros, and some literals are split so that the
    // hex escape does not take in the following "a". Among the refused are an odd byte count, a
    // surrogate without its partner, and the UTF-32 value 0x110000, one past the last code point
    // 0x10FFFF. A leading byte order mark is kept in the text as U+FEFF.
    const struct {
        QByteArray bytes;
        E encoding;
        std::optional<QString> text;
    } cases[] = {
        {QByteArray("a\0b\0", 4), E::Utf16LE, u"ab"_s},
        {QByteArray("a\0b", 3), E::Utf16LE, std::nullopt},
        {QByteArray("\x3d\xd8\x00\xde", 4), E::Utf16LE, u"\U0001F600"_s},
        {QByteArray("\x3d\xd8" "a\0", 4), E::Utf16LE, std::nullopt},
        {QByteArray("\xdc\x00", 2), E::Utf16BE, std::nullopt},
        {QByteArray("\xff\xfe" "a\0", 4), E::Utf16, u"\ufeffa"_s},
        {QByteArray("\0\0\0a", 4), E::Utf32BE, u"a"_s},
        {QByteArray("\0\0\0a\0", 5), E::Utf32BE, std::nullopt},
        {QByteArray("\0\x11\0\0", 4), E::Utf32BE, std::nullopt},
        {QByteArray("\0\xd8\0\0", 4), E::Utf32LE, std::nullopt},
        {QByteArray("\xff\xfe\0\0" "a\0\0\0", 8), E::Utf32, u"\ufeffa"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringWithDataEncoding(c.bytes, c.encoding), c.text) << c.bytes.toHex().toStdString();
}

// Text with an unpaired surrogate has no form in any Unicode encoding; a pair has one.
TEST(TornelNSStringAdditions, UnpairedSurrogatesHaveNoEncodedForm)
{
    using E = QStringConverter::Encoding;
    // The three ways to lack a partner: a high surrogate followed by an ordinary unit, a low one
    // alone, and a high one at the end.
    const QString lone[] = {QString(QChar(0xD92F)) + QChar(0x9D68), QString(QChar(0xDC00)), u"a"_s + QChar(0xD800)};
    for (const QString &text : lone)
        for (const E e : {E::Utf8, E::Utf16LE, E::Utf16BE, E::Utf32LE})
            EXPECT_EQ(km::text::encode(text, e), std::nullopt) << int(e) << " " << text.size();
    EXPECT_EQ(km::text::encode(u"\U0001F600"_s, E::Utf8), QByteArray("\xf0\x9f\x98\x80"));
}

TEST(TornelNSStringAdditions, HtmlDetection)
{
    // A margin-left in any case is enough without a tag. Inputs such as "mmMargin-left" put extra
    // m's in front, where a search that gives up after a false start would miss it.
    for (const char *yes : {"Hello<BR>World", "<p style=\"x\">a", "x&NBSP;y", "<div>a</DIV>", "<a href='x'>l</a>",
                            "<ul><li>x</li></ul>", "text-indent; Margin-Left: 3px", "<b>bold</b>",
                            "mmMargin-left", "Mm mMARGIN-LEFT", "a < b; margin-LEFT"})
        EXPECT_TRUE(hasHTML(QString::fromUtf8(yes))) << yes;
    // Angle brackets alone do not count, nor do a lone <br/> or a plain <p> that is never closed.
    for (const char *no : {"a < b > c", "plain text", "<br/>", "<p>unclosed", "mm MM margin left", "margin-lef",
                           "Mmargin-lef", "a & b margin_left"})
        EXPECT_FALSE(hasHTML(QString::fromUtf8(no))) << no;
}

TEST(TornelNSStringAdditions, HtmlStripping)
{
    struct Case {
        const char *html;
        const char *withBreaks;
        const char *without;
    };
    // With breaks kept, a paragraph end gives two line feeds but a div or list item one; without
    // them the texts run together. Script text stays while comments go. The charset in a meta tag
    // has no effect, since the input is already decoded.
    const Case cases[] = {
        {"<p>One</p><p>Two</p>", "One\n\nTwo", "OneTwo"},
        {"<ul><li>a</li><li>b</li></ul>", "a\nb", "ab"},
        {"<div><br></div>x", "x", "x"},
        {"<div>a</div><div>b</div>", "a\nb", "ab"},
        {"a<br>b<br/>c", "a\nb\nc", "abc"},
        {"Fish &amp; chips &lt;3 &eacute;", "Fish & chips <3 \u00e9", "Fish & chips <3 \u00e9"},
        {"<b>bold</b> and <i>it</i>", "bold and it", "bold and it"},
        {"plain text, no tags", "plain text, no tags", "plain text, no tags"},
        {"<p>unclosed <b>tags", "unclosed tags", "unclosed tags"},
        {"<script>var a = 1;</script>x", "var a = 1;x", "var a = 1;x"},
        {"<!-- gone -->kept", "kept", "kept"},
        {"\n<p>x</p>\n", "x\n", "x\n"}, // only the first lone line feed is dropped
        {"caf\u00e9 \U0001F600 \u65e5\u672c", "caf\u00e9 \U0001F600 \u65e5\u672c", "caf\u00e9 \U0001F600 \u65e5\u672c"},
        {"<meta charset=\"iso-8859-1\">\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const QString html = QString::fromUtf8(c.html);
        EXPECT_EQ(stringWithStrippedHTMLPreserveLineBreaks(html, true), QString::fromUtf8(c.withBreaks)) << c.html;
        EXPECT_EQ(stringWithStrippedHTML(html), QString::fromUtf8(c.without)) << c.html;
    }
}

TEST(TornelNSStringAdditions, QueryEncoding)
{
    // Only / and ? pass unescaped among the reserved characters; & and = are encoded, so a value
    // can't split the query.
    EXPECT_EQ(encodeQueryString(u"a b&c=d/e?f"_s), u"a%20b%26c%3Dd/e?f"_s);
    EXPECT_EQ(encodeQueryString(u"-._~!$'()*+,;:@#[]"_s), u"-._~%21%24%27%28%29%2A%2B%2C%3B%3A%40%23%5B%5D"_s);
    EXPECT_EQ(encodeQueryString(u"\u00e9"_s), u"%C3%A9"_s);
    // The emoji takes units 49 and 50 of 120, so work done in blocks of 50 units would cut its
    // pair in half.
    QString long120 = QString(49, u'x') + u"\U0001F600"_s + QString(69, u'y');
    const QString enc = encodeQueryString(long120);
    EXPECT_EQ(QUrl::fromPercentEncoding(enc.toLatin1()), long120);
    EXPECT_TRUE(enc.contains(u"%F0%9F%98%80"_s));
    EXPECT_EQ(encodeQueryString(u""_s), u""_s);
}

TEST(ParsingExtensions, CsvRows)
{
    struct Case {
        const char *text;
        QList<QStringList> rows;
    };
    // A comma at the end opens no further field: "a,b," has two, and "," has one empty field.
    // Blank lines give no row. Spaces before a field are dropped but those after it stay, and an
    // unclosed quote runs to the end of the text.
    const Case cases[] = {
        {"", {}},
        {"a,b,c", {{"a", "b", "c"}}},
        {"a,,c", {{"a", "", "c"}}},
        {"a,b,", {{"a", "b"}}},
        {"a,   b ,\tc", {{"a", "b ", "c"}}},
        {"\"x, y\",z", {{"x, y", "z"}}},
        {"\"say \"\"hi\"\"\",2", {{"say \"hi\"", "2"}}},
        {"\"line\r\nbreak\",2\r\nnext,row", {{"line\r\nbreak", "2"}, {"next", "row"}}},
        {"r1\r\n\r\n\nr2\n", {{"r1"}, {"r2"}}},
        {",", {{""}}},
        {"a\n\n", {{"a"}}},
        {"\"\",x", {{"", "x"}}},
        {"ab\"cd\"ef", {{"abcdef"}}},
        {"\"open, never closed\nstill", {{"open, never closed\nstill"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(csvRows(QString::fromUtf8(c.text)), c.rows) << c.text;
}

TEST(MiscellaneousAdditions, CopyTitles)
{
    EXPECT_EQ(uniqueCopyOfString(u""_s), u""_s);
    QString t = u"Plan"_s;
    const char *expected[] = {"Plan Copy", "Plan Copy 2", "Plan Copy 3"};
    // Each result is the next input, which shows the count going on from the title itself.
    for (const char *want : expected) {
        t = uniqueCopyOfString(t);
        EXPECT_EQ(t, QString::fromLatin1(want));
    }
    EXPECT_EQ(uniqueCopyOfString(u"Plan Copy 9"_s), u"Plan Copy 10"_s);
    EXPECT_EQ(uniqueCopyOfString(u"Plan 9"_s), u"Plan 9 Copy"_s);
}

TEST(XPlatAddtions, AppendAndImagePaths)
{
    QString s = u"a"_s;
    safeAppendString(s, QString());
    safeAppendString(s, u""_s);
    safeAppendString(s, u"b"_s);
    EXPECT_EQ(s, u"ab"_s);

    const QString before = u"<p>x</p><IMG WIDTH=\"20\" SRC='/tmp/x/pic.png' alt=\"a\"/> and "
                           u"<img src=\"http://host/remote.png\"> and <img src=\"rel/other.jpg\" style=\"w\">"_s;
    QString html = before;
    // Local image tags are rebuilt with nothing but src, so width, alt and style are lost, and the
    // old folder gives way to the base. The http image is left as it was.
    convertImagePathsFromLocalToBase(html, u"/Notes/Images"_s);
    const QString pic = km::path::appendingPathComponent(
        km::path::appendingPathComponent(u"file://"_s, u"/Notes/Images"_s), u"pic.png"_s);
    const QString other = km::path::appendingPathComponent(
        km::path::appendingPathComponent(u"file://"_s, u"/Notes/Images"_s), u"other.jpg"_s);
    EXPECT_EQ(html, u"<p>x</p><img src=\"%1\"> and <img src=\"http://host/remote.png\"> and <img src=\"%2\">"_s.arg(pic, other));
    EXPECT_EQ(QUrl(pic).toLocalFile(), u"/Notes/Images/pic.png"_s);

    // The call changes its argument in place, so the text is restored first. With an empty base,
    // the bare file name remains.
    html = before;
    convertImagePathsFromLocalToBase(html, u""_s);
    EXPECT_TRUE(html.startsWith(u"<p>x</p><img src=\"pic.png\"> and"_s)) << html.toStdString();

    // A source naming a parent folder is not turned into a path outside the base.
    html = u"<img src=\"../..\">"_s;
    convertImagePathsFromLocalToBase(html, u"/Notes/Images"_s);
    EXPECT_EQ(html, u"<img src=\"../..\">"_s);
}

TEST(URLParser, Variables)
{
    URLParser p(u"app://open?id=12&&name=x&flag=&q=a?b"_s);
    // The empty piece between && is skipped, and only the first ? starts the query, so "a?b" stays
    // whole.
    EXPECT_EQ(p.variables(), (QStringList{"id=12", "name=x", "flag=", "q=a?b"}));
    EXPECT_EQ(p.valueForVariable(u"id"_s), u"12"_s);
    // A name must match in full: "na" does not find "name". An empty value, as in "flag=", reads
    // as null, just like a missing one.
    EXPECT_TRUE(p.valueForVariable(u"na"_s).isNull());
    EXPECT_TRUE(p.valueForVariable(u"flag"_s).isNull());
    EXPECT_EQ(p.valueForVariable(u"q"_s), u"a?b"_s);
    EXPECT_TRUE(URLParser(u"no query here"_s).variables().isEmpty());
    // With nothing before the ?, no variables are found.
    EXPECT_TRUE(URLParser(u"?a=1&b=2"_s).variables().isEmpty());
    EXPECT_TRUE(URLParser(u""_s).variables().isEmpty());
}

TEST(AttributedStrings, LinkAppendAndPicture)
{
    auto doc = hyperlinkFromStringWithURL(u"open"_s, QUrl(u"https://example.org/a b"_s));
    const QTextFragment frag = doc->begin().begin().fragment();
    EXPECT_EQ(frag.text(), u"open"_s);
    EXPECT_TRUE(frag.charFormat().isAnchor());
    EXPECT_EQ(frag.charFormat().anchorHref(), u"https://example.org/a%20b"_s);

    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    appendStringAttributes(doc.get(), u" now"_s, &bold);
    // Without a format nothing is appended, not even plain text.
    appendStringAttributes(doc.get(), u" ignored"_s, nullptr);
    EXPECT_EQ(doc->toPlainText(), u"open now"_s);

    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(Qt::red);
    auto pic = attributedStringOffSet(img, -2.5);
    EXPECT_EQ(pic->characterCount(), 2); // the object character and the closing paragraph separator
    QTextCursor cur(pic.get());
    // charFormat() describes the character before the cursor, so the cursor has to step over the
    // picture first.
    cur.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat f = cur.charFormat();
    ASSERT_TRUE(f.isImageFormat());
    EXPECT_EQ(f.doubleProperty(km::kBaselineOffsetProperty), -2.5);
    // The name in the image format is the key under which the document holds the picture.
    const QVariant res = pic->resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
    EXPECT_EQ(res.value<QImage>().size(), img.size());
    // An offset of 0 leaves the property unset instead of storing a zero.
    EXPECT_FALSE(attributedStringOffSet(img, 0).get()->begin().begin().fragment().charFormat().hasProperty(
        km::kBaselineOffsetProperty));
}
