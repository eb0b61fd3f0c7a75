// Note bodies between ENML and note HTML: byte-exact reference folders both ways, the MIME fix-up, and every
// ENML made here well-formed for xmllint with only table names.
#include "sync/evernote/ENMLHandler.h"
#include "sync/evernote/EvernoteMimeTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using km::evernote::ENMLHandler;
using km::evernote::EvernoteMimeTable;

namespace {

// Both lines end in a newline, and the en-note element follows directly; the tests below compare
// these bytes exactly.
const QString kHeader = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">\n");

// A file that cannot be opened reads as a null string, which compares equal to empty text.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ASSERT_TRUE needs a function returning void and leaves only this function on failure, so the
// caller still goes on to its comparison.
void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The reference folders of one direction: each case folder holds its input and the exact output.
struct Reference {
    QString name;
    QString input;
    // Kept as a path, not as text, because checkReferences may rewrite the file before reading it.
    QString outputPath;
};

QList<Reference> references(const char *direction, const char *input, const char *output)
{
    QList<Reference> out;
    const QDir root(QDir(QStringLiteral(KM_EVERNOTE_ENML_DIR)).filePath(QString::fromLatin1(direction)));
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(root.filePath(name));
        out.append({name, readText(dir.filePath(QString::fromLatin1(input))), dir.filePath(QString::fromLatin1(output))});
    }
    return out;
}

// KM_UPDATE_REFERENCE rewrites the outputs (review the difference before committing).
void checkReferences(const QList<Reference> &cases, const std::function<QString(const QString &)> &convert)
{
    // Only the presence of the variable counts; setting it to an empty value also turns rewriting
    // on.
    const bool update = qEnvironmentVariableIsSet("KM_UPDATE_REFERENCE");
    for (const Reference &c : cases) {
        const QString made = convert(c.input);
        if (update)
            writeText(c.outputPath, made);
        // The output is read back from disk after any rewrite, so an update run also checks that
        // the text survived the write. The folder name in the message tells which case differs.
        EXPECT_EQ(made.toStdString(), readText(c.outputPath).toStdString()) << c.name.toStdString();
    }
}

QString enmlFromHTML(const char *html)
{
    return ENMLHandler::ENMLFromHTML(QString::fromUtf8(html));
}

TEST(ENMLHandler, OutgoingReferenceFolders)
{
    const QList<Reference> cases = references("outgoing", "input.html", "output.enml");
    // The loop over an empty list would pass without checking anything, so a lower bound on the
    // count catches a wrong path or lost folders. Adding cases does not break it.
    ASSERT_GE(cases.size(), 13);
    checkReferences(cases, [](const QString &html) { return ENMLHandler::ENMLFromHTML(html); });
}

TEST(ENMLHandler, IncomingReferenceFolders)
{
    const QList<Reference> cases = references("incoming", "input.enml", "output.html");
    ASSERT_GE(cases.size(), 12);
    checkReferences(cases, [](const QString &enml) { return ENMLHandler::HTMLFromENML(enml); });
    // An absent body is accepted and gives empty HTML, not an empty document wrapper.
    EXPECT_EQ(ENMLHandler::HTMLFromENML(std::nullopt), QString());
}

TEST(ENMLHandler, EmptyDocuments)
{
    // A null string still yields a complete document, the same one that emptyENML returns.
    EXPECT_EQ(ENMLHandler::ENMLFromHTML(QString()), kHeader + QStringLiteral("<en-note></en-note>"));
    EXPECT_EQ(ENMLHandler::emptyENML(), kHeader + QStringLiteral("<en-note></en-note>"));
}

TEST(ENMLHandler, MimeFixAndTable)
{
    // The parameter after the semicolon is dropped, while the next two inputs come back unchanged,
    // upper case included.
    EXPECT_EQ(ENMLHandler::fixMimeTypes(QStringLiteral("audio/mp4; codecs=x")), QStringLiteral("audio/mp4"));
    EXPECT_EQ(ENMLHandler::fixMimeTypes(QStringLiteral("AUDIO/MP4")), QStringLiteral("AUDIO/MP4"));
    EXPECT_EQ(ENMLHandler::fixMimeTypes(QStringLiteral("image/png")), QStringLiteral("image/png"));
    // The extension lookup ignores case here, and an empty extension falls back to the generic
    // binary type.
    EXPECT_EQ(EvernoteMimeTable::mimeTypeForExtension(QStringLiteral("JPG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(EvernoteMimeTable::mimeTypeForExtension(QString()), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(EvernoteMimeTable::preferredExtension(QStringLiteral("audio/mpeg")), QStringLiteral("mp3"));
}

// Stored note HTML forms to ENML and back keep pictures, file objects and check boxes.
TEST(ENMLHandler, RoundTripKeepsAttachmentsAndCheckBoxes)
{
    // The img is left unclosed on purpose: it has to return as a closed tag with the same src. The
    // object returns with a width and height that the input lacks, and the check box keeps both
    // its checked state and the text after it.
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
    for (const Reference &c : references("outgoing", "input.html", "output.enml"))
        inputs.append(c.input);
    // These add forms that are hard to make well-formed: list items without end tags, b and i left
    // open when p closes, a bare ampersand and angle brackets, and finally a null string.
    inputs << QStringLiteral("<img src=\"NAME.png\">") << QStringLiteral("<object src=\"NAME.pdf\" />")
           << QStringLiteral("<en-todo checked=\"true\" />") << QStringLiteral("<hr/>")
           << QStringLiteral("<ul><li>a<li>b</ul><ol><li>c</ol>") << QStringLiteral("<a href=\"http://h/\">l</a>")
           << QStringLiteral("<p>broken <b>bold <i>both</p> & < >") << QString();
    // Built once by the lambda, then shared by every input. The three en- names sit beside the
    // plain HTML ones because the pattern below captures both kinds.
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
        // The final "-" makes xmllint read standard input, --noout suppresses the echoed document
        // and --nonet keeps it off the network. Without a validation option it checks
        // well-formedness only, which is why element names are compared with the set above.
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("-")});
        // A missing xmllint fails the test instead of skipping it.
        ASSERT_TRUE(lint.waitForStarted()) << "xmllint missing";
        lint.write(enml.toUtf8());
        // xmllint reads until end of input, so the channel must be closed before waiting, or the
        // process would not end.
        lint.closeWriteChannel();
        lint.waitForFinished();
        EXPECT_EQ(lint.exitCode(), 0) << enml.toStdString() << "\n" << lint.readAllStandardError().toStdString();
    }
}

} // namespace
