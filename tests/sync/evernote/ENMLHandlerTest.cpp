// Note bodies between ENML and note HTML: byte-exact tables both ways, the MIME fix-up, and every
// ENML made here well-formed for xmllint with only table names.
#include "sync/evernote/ENMLHandler.h"
#include "sync/evernote/EvernoteMimeTable.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using km::evernote::ENMLHandler;
using km::evernote::EvernoteMimeTable;

namespace {

const QString kHeader = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">\n");

struct Case {
    const char *name;
    const char *input;
    const char *expected; // after the header
};

const Case kOutgoing[] = {
    {"blanks", "   ", "<en-note />"},
    {"paragraph", "<p>a &amp; b</p>", "<en-note>\n\t<p>a &amp; b</p>\n</en-note>"},
    {"img with width", "<img src=\"abc123.png\" width=\"40\" alt=\"x\">",
     "<en-note>\n\t<en-media hash=\"abc123\" type=\"image/png\" width=\"40\" />\n</en-note>"},
    {"object drops sizes", "<object src=\"f00d.pdf\" width=\"3\" height=\"4\" />",
     "<en-note>\n\t<en-media hash=\"f00d\" type=\"application/pdf\" />\n</en-note>"},
    {"unknown extension", "<object src=\"-LV-file.xyz\" />",
     "<en-note>\n\t<en-media hash=\"-LV-file\" type=\"application/octet-stream\" />\n</en-note>"},
    {"img without src and end swallowed", "<div><img alt=\"x\"><img src=\".png\">t</div>",
     "<en-note>\n\t<div>t</div>\n</en-note>"},
    {"attribute filter", "<span onclick=\"x()\" style=\"color:red\">s</span>",
     "<en-note>\n\t<span style=\"color:red\">s</span>\n</en-note>"},
    {"valueless nowrap, algn kept, dir dropped",
     "<table><tr><td nowrap algn=\"l\" dir=\"rtl\">c</td></tr></table>",
     "<en-note>\n\t<table>\n\t\t<tr>\n\t\t\t<td algn=\"l\" nowrap=\"nowrap\">c</td>\n\t\t</tr>\n\t</table>\n</en-note>"},
    {"script and style vanish, section text kept",
     "<style>p{}</style><script>x<1</script><section>kept</section>",
     "<en-note>kept</en-note>"},
    {"data detector link", "<p><a href=\"x-apple-data-detectors://0\" x-apple-data-detectors=\"true\">Monday</a></p>",
     "<en-note>\n\t<p>Monday</p>\n</en-note>"},
    {"en-todo checked and not", "<div><en-todo checked=\"true\" />one<en-todo />two</div>",
     "<en-note>\n\t<div>\n\t\t<en-todo checked=\"true\" />one\n\t\t<en-todo />two\n\t</div>\n</en-note>"},
    // Held-back text comes after a comment that follows it.
    {"comment kept", "<p>a<!-- n & m --></p>", "<en-note>\n\t<p><!-- n &amp; m -->a</p>\n</en-note>"},
    {"link value escaped", "<a href=\"http://x/?a=1&amp;b=2\">l</a>",
     "<en-note>\n\t<a href=\"http://x/?a=1&amp;b=2\">l</a>\n</en-note>"},
};

const Case kIncoming[] = {
    {"jpeg image", "<en-note><en-media hash=\"ab12\" type=\"image/jpeg\" width=\"9\"/></en-note>",
     "<body><img src=\"ab12.jpg\" /></body>"},
    {"pdf object, type first", "<en-note><en-media type='application/pdf' style=\"x\" hash='cd34'></en-media></en-note>",
     "<body><object width=38 height=32 src=\"cd34.pdf\" /></body>"},
    {"audio/mp4 variant", "<en-note><en-media hash=\"ee\" type=\"audio/mp4a-latm\" /></en-note>",
     "<body><object width=38 height=32 src=\"ee.m4a\" /></body>"},
    {"type outside the table", "<en-note><en-media hash=\"ff\" type=\"application/x-odd\" /></en-note>",
     "<body><object width=38 height=32 src=\"ff.(null)\" /></body>"},
    {"type of no MIME form stays, later one converted",
     "<en-note><en-media hash=\"a1\" type=\"bogus\" /><en-media hash=\"b2\" type=\"image/png\" /></en-note>",
     "<body><en-media hash=\"a1\" type=\"bogus\" /><img src=\"b2.png\" /></body>"},
    {"unsafe hash gives no element", "<en-note>x<en-media hash=\"../../etc\" type=\"image/png\" />y</en-note>",
     "<body>xy</body>"},
    {"without type stays", "<en-note><en-media hash=\"a1\" /></en-note>", "<body><en-media hash=\"a1\" /></body>"},
    {"header dropped", "<?xml version=\"1.0\"?>\n<!DOCTYPE en-note>\n<en-note style=\"s\">a&nbsp;b</en-note>tail",
     "<body style=\"s\">a b</body>"},
    {"no closing root tag", "<en-note>open", "<body>open</body>"},
    {"no root at all", "text", "<body>text</body>"},
    {"empty", "", "<body></body>"},
    {"todo passes", "<en-note><en-todo checked=\"true\"/>x</en-note>", "<body><en-todo checked=\"true\"/>x</body>"},
};

QString enmlFromHTML(const char *html)
{
    return ENMLHandler::ENMLFromHTML(QString::fromUtf8(html));
}

TEST(ENMLHandler, OutgoingTable)
{
    for (const Case &c : kOutgoing)
        EXPECT_EQ(enmlFromHTML(c.input).toStdString(), (kHeader + QString::fromUtf8(c.expected)).toStdString())
            << c.name;
}

TEST(ENMLHandler, IncomingTable)
{
    for (const Case &c : kIncoming)
        EXPECT_EQ(ENMLHandler::HTMLFromENML(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected))
            << c.name;
    EXPECT_EQ(ENMLHandler::HTMLFromENML(std::nullopt), QString());
}

TEST(ENMLHandler, EmptyDocuments)
{
    EXPECT_EQ(ENMLHandler::ENMLFromHTML(QString()), kHeader + QStringLiteral("<en-note></en-note>"));
    EXPECT_EQ(ENMLHandler::emptyENML(), kHeader + QStringLiteral("<en-note></en-note>"));
}

TEST(ENMLHandler, MimeFixAndTable)
{
    EXPECT_EQ(ENMLHandler::fixMimeTypes(QStringLiteral("audio/mp4; codecs=x")), QStringLiteral("audio/mp4"));
    EXPECT_EQ(ENMLHandler::fixMimeTypes(QStringLiteral("AUDIO/MP4")), QStringLiteral("AUDIO/MP4"));
    EXPECT_EQ(ENMLHandler::fixMimeTypes(QStringLiteral("image/png")), QStringLiteral("image/png"));
    EXPECT_EQ(EvernoteMimeTable::mimeTypeForExtension(QStringLiteral("JPG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(EvernoteMimeTable::mimeTypeForExtension(QString()), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(EvernoteMimeTable::preferredExtension(QStringLiteral("audio/mpeg")), QStringLiteral("mp3"));
}

// Stored note HTML forms to ENML and back keep pictures, file objects and check boxes.
TEST(ENMLHandler, RoundTripKeepsAttachmentsAndCheckBoxes)
{
    const QString enml = enmlFromHTML("<body><img src=\"aa11.jpg\"><object src=\"bb22.pdf\" />"
                                      "<en-todo checked=\"true\" />done</body>");
    const QString html = ENMLHandler::HTMLFromENML(enml);
    EXPECT_TRUE(html.contains(QLatin1String("<img src=\"aa11.jpg\" />"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("<object width=38 height=32 src=\"bb22.pdf\" />"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("<en-todo checked=\"true\" />done"))) << html.toStdString();
}

// Every ENML made from the tables and the stored note HTML forms is well-formed and holds only
// names from the tables.
TEST(ENMLHandler, OutputIsWellFormedWithTableNamesOnly)
{
    QStringList inputs;
    for (const Case &c : kOutgoing)
        inputs.append(QString::fromUtf8(c.input));
    inputs << QStringLiteral("<img src=\"NAME.png\">") << QStringLiteral("<object src=\"NAME.pdf\" />")
           << QStringLiteral("<en-todo checked=\"true\" />") << QStringLiteral("<hr/>")
           << QStringLiteral("<ul><li>a<li>b</ul><ol><li>c</ol>") << QStringLiteral("<a href=\"http://h/\">l</a>")
           << QStringLiteral("<p>broken <b>bold <i>both</p> & < >") << QString();
    static const QSet<QString> allowed = [] {
        QSet<QString> s;
        for (const char *n :
             {"a", "abbr", "acronym", "address", "area", "b", "bdo", "big", "blockquote", "br", "caption", "center",
              "cite", "code", "col", "colgroup", "dd", "del", "dfn", "div", "dl", "dt", "em", "font", "h1", "h2",
              "h3", "h4", "h5", "h6", "hr", "i", "img", "ins", "kbd", "li", "map", "ol", "p", "pre", "q", "s",
              "samp", "small", "span", "strike", "strong", "sub", "sup", "table", "tbody", "td", "tfoot", "th",
              "thead", "tr", "tt", "u", "ul", "var", "xmp", "en-todo", "en-note", "en-media"})
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    static const QRegularExpression tag(QStringLiteral("<([a-z][a-z0-9-]*)"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 0; i < inputs.size(); ++i) {
        const QString enml = ENMLHandler::ENMLFromHTML(inputs[i]);
        for (auto it = tag.globalMatch(enml); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(allowed.contains(name)) << name.toStdString() << " in " << enml.toStdString();
        }
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("-")});
        ASSERT_TRUE(lint.waitForStarted()) << "xmllint missing";
        lint.write(enml.toUtf8());
        lint.closeWriteChannel();
        lint.waitForFinished();
        EXPECT_EQ(lint.exitCode(), 0) << enml.toStdString() << "\n" << lint.readAllStandardError().toStdString();
    }
}

} // namespace
