// The note markup conversion both ways, against reference folders (input, byte-exact expected
// output), and the XML writer's layout and escaping.
#include "foundation/XmlWriter.h"
#include "notes/NSAttributedStringLarvickHTML.h"
#include "support/LoggedLines.h"
#include "support/LoopbackHttpServer.h"
#include "sync/toodledo/ToodledoHTMLConversion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using km::toodledo::ToodledoHTMLConversion;

namespace {

// Checks the note markup converter by comparing its output with stored folders and with short
// inline samples, and the XML writer by the exact text it builds. Incoming markup goes through a
// static function, while outgoing conversion runs on an instance that keeps a style count during
// the run. The remaining markup tests cover empty input, style sheets, broken markup and pictures
// that must not be loaded.
QString readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

TEST(ToodledoMarkup, ReferenceFolders)
{
    const QDir root(QStringLiteral(KM_TOODLEDO_FIXTURES_DIR "/markup"));
    const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A missing fixture directory gives an empty list, and the loop would then pass without
    // checking anything; the lower bound turns that into a failure.
    ASSERT_GE(cases.size(), 15);
    for (const QString &name : cases) {
        const QString input = readFile(root.filePath(name + QStringLiteral("/input")));
        const QString expected = readFile(root.filePath(name + QStringLiteral("/expected")));
        // The folder's name picks the direction: "in-" means service markup to HTML, any other
        // name the reverse. The outgoing case gets a fresh converter each time, so no state
        // carries over between folders.
        const QString actual = name.startsWith(QLatin1String("in-"))
                                   ? ToodledoHTMLConversion::convertToodledoHTMLToHTML(input)
                                   : ToodledoHTMLConversion().convertHTMLToToodledoHTML(input);
        EXPECT_EQ(actual.toStdString(), expected.toStdString()) << name.toStdString();
    }
}

TEST(ToodledoMarkup, EmptyInBothDirections)
{
    EXPECT_EQ(ToodledoHTMLConversion::convertToodledoHTMLToHTML(QString()), QString());
    EXPECT_EQ(ToodledoHTMLConversion().convertHTMLToToodledoHTML(QString()), QString());
}

TEST(ToodledoMarkup, StyleCountIsBackAtZeroAfterEveryElementEnd)
{
    // A named object and not a temporary, because its count is read after the conversion.
    ToodledoHTMLConversion conversion;
    // Styles arrive both as a style attribute and as a class, and the paragraph is never closed,
    // so the count has to return to zero for an element that the input leaves open as well.
    conversion.convertHTMLToToodledoHTML(
        QStringLiteral("<span style=\"font-weight:bold\" class=\"italic\">a</span><p style=\"bold\">b"));
    EXPECT_EQ(conversion.styleCount(), 0);
}

TEST(ToodledoMarkup, StyleSheetsAreNormalisedAway)
{
    const QString out = ToodledoHTMLConversion().convertHTMLToToodledoHTML(
        QStringLiteral("<html><head><style>p { color: red }</style></head><body><p>keep <b>me</b></p></body></html>"));
    EXPECT_FALSE(out.contains(QLatin1String("color")));
    EXPECT_TRUE(out.contains(QLatin1String("keep"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("me"))) << out.toStdString();
}

TEST(ToodledoMarkup, ParseErrorsAreLoggedAndTheRunGoesOn)
{
    QTemporaryDir dir;
    QString out;
    const QStringList lines = km::test::linesLoggedBy(dir.path(), QStringLiteral("markup"), [&] {
        out = ToodledoHTMLConversion().convertHTMLToToodledoHTML(QStringLiteral("<b>x<i>y</b>z</nosuch>"));
    });
    // The crossed tags are put in order: the inner element is closed before the outer one, "z"
    // ends up outside both, and the unknown end tag disappears. The tab before the inner element
    // is part of the expected output.
    EXPECT_EQ(out, QStringLiteral("<b>x\t<i>y</i></b>z"));
    EXPECT_TRUE(lines.join(u'\n').contains(QLatin1String("HTML to Toodledo parser error: "))) << lines.join(u'\n').toStdString();
}

// A fetched note's picture pointing at a server is never fetched by the note HTML reader.
TEST(ToodledoMarkup, FetchedImagesAreNotLoaded)
{
    km::test::LoopbackHttpServer server;
    const QString fetched = QStringLiteral("see\n<img src=\"http://127.0.0.1:%1/x\">").arg(server.port());
    const QString html = ToodledoHTMLConversion::convertToodledoHTMLToHTML(fetched);
    // The picture must still be in the HTML; if the conversion had dropped it, an empty request
    // list would prove nothing about the reader.
    ASSERT_TRUE(html.contains(QLatin1String("<img")));
    const auto document = attributedStringForHTML(html);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->toPlainText().startsWith(QLatin1String("see")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(XmlWriter, LayoutAttributesCommentsAndRawText)
{
    QString out;
    km::XmlWriter writer(&out);
    writer.writeRaw(QStringLiteral("<?xml version=\"1.0\"?>"));
    writer.startElement(QStringLiteral("en-note"));
    writer.startElement(QStringLiteral("en-media"));
    // An entity already present stays as it is, while a bare quote or bracket is escaped:
    // a&amp;b"< becomes a&amp;b&quot;&lt;, with no second escaping of the ampersand.
    writer.writeAttributes({{QStringLiteral("hash"), QStringLiteral("a&amp;b\"<")}, {QStringLiteral("type"), QStringLiteral("image/png")}});
    writer.endElement();
    writer.startElement(QStringLiteral("div"));
    // In element text the quotes and the no-break space stay literal and a bare ampersand is
    // escaped; in the comment below, quotes are escaped too.
    writer.writeCharacters(QStringLiteral("x < y & \"z\" \u00a0"));
    writer.writeComment(QStringLiteral("a\"<&>"));
    writer.endElement();
    // "en-note" is still open here, and close() writes its end tag.
    writer.close();
    // Child elements each start on a new line with one tab per level, an element holding text
    // stays on one line, and one without content is written in the short form.
    EXPECT_EQ(out.toStdString(),
              QStringLiteral("<?xml version=\"1.0\"?><en-note>\n\t<en-media hash=\"a&amp;b&quot;&lt;\" type=\"image/png\" />"
                             "\n\t<div>x &lt; y &amp; \"z\" \u00a0<!--a&quot;&lt;&amp;&gt;--></div>\n</en-note>")
                  .toStdString());

    QString empty;
    km::XmlWriter lone(&empty);
    lone.startElement(QStringLiteral("en-note"));
    lone.close();
    EXPECT_EQ(empty, QStringLiteral("<en-note />"));
    lone.endElement(); // nothing open: nothing written
    EXPECT_EQ(empty, QStringLiteral("<en-note />"));
}

} // namespace
