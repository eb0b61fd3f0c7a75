// Note HTML: the reference folders (stored input, the rich text it reads as, the stored form it
// writes back), the list styles, the icon cache, what the reader refuses to load or fetch, the note
// font, `images`, and an outside HTML parser reading our stored forms.
#include "notes/KMCalNoteAttributedNotes.h"
#include "notes/NSAttributedStringLarvickHTML.h"
#include "notes/NSMutableStringLarvickHTML.h"
#include "notes/StoredHtmlWriter.h"

#include "richtext/LVAttachments.h"
#include "richtext/LVRichTextEditor.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestContainer.h"
#include "platform/base/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Reads stored note HTML into a QTextDocument, writes it back with htmlFragment(), and checks both
// directions along with the helpers around them. The fixture makes a temporary attachment folder
// with known pictures and one picture outside it, and read() passes that folder to the reader.
// dump() turns a document into plain lines, so a test can compare what was read as text. Other
// tests call the tag rewriting, icon cache and image lookup functions directly, or change the
// shared defaults before reading.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ASSERT needs a function returning void and leaves only this helper when it fails; the calling
// test goes on.
void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Makes tabs and object placeholders readable in a dump: a tab shows as a backslash and t, an
// object replacement character as #. The string comes by value since replace() changes it in
// place.
QString visible(QString s)
{
    return s.replace(QLatin1Char('\t'), QStringLiteral("\\t")).replace(QChar::ObjectReplacementCharacter, QStringLiteral("#"));
}

// One line per paragraph: its list and indents, then its runs and objects.
QString dump(const QTextDocument &doc)
{
    // A plain paragraph holding just the bold word milk comes out as P: "milk"{b}. The stored
    // dump.txt files hold this format, so a change to it means writing them again.
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        QString line = QStringLiteral("P");
        if (bf.hasProperty(LVTextProperty::ListMarkerFormat))
            line += QStringLiteral(" list=") + bf.stringProperty(LVTextProperty::ListMarkerFormat);
        // Both numbers are printed as soon as one is not zero, so a hanging list paragraph shows
        // as indent=36/-36.
        if (bf.leftMargin() != 0 || bf.textIndent() != 0)
            line += QStringLiteral(" indent=%1/%2").arg(bf.leftMargin()).arg(bf.textIndent());
        // Only right and centre are named; left and justified paragraphs print no alignment.
        if (bf.hasProperty(QTextFormat::BlockAlignment) && (bf.alignment() & (Qt::AlignRight | Qt::AlignHCenter)))
            line += bf.alignment() & Qt::AlignRight ? QStringLiteral(" right") : QStringLiteral(" center");
        // Lists are expected as paragraph properties with the marker typed into the text. This
        // word gives away a paragraph that landed in one of Qt's own lists instead.
        if (block.textList())
            line += QStringLiteral(" QTLIST");
        line += QLatin1Char(':');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const QString href = cf.isAnchor() ? cf.anchorHref() : QString();
            // The note's own objects are sorted out before ordinary text. Their cases use
            // continue, which moves on to the next fragment; the break for None only leaves the
            // switch and goes on to the text below.
            switch (attachmentKind(cf)) {
            case LVAttachmentKind::Checkbox:
                line += QStringLiteral(" [box %1 %2]").arg(cf.boolProperty(LVTextProperty::Checked) ? "on" : "off", href);
                continue;
            case LVAttachmentKind::Rule:
                line += QStringLiteral(" [rule %1]").arg(href);
                continue;
            case LVAttachmentKind::Picture: {
                const QImage image = cellImage(cf);
                const QUrl url = cf.property(LVTextProperty::FileURL).toUrl();
                // Web addresses are printed whole, others by file name alone, since the temporary
                // folder has a new path on each run and would make the dumps differ. A picture
                // that was not loaded prints image=none.
                line += QStringLiteral(" [picture name=%1 url=%2 sizes=%3 image=%4 href=%5]")
                            .arg(cf.stringProperty(LVTextProperty::FileName),
                                 url.scheme().startsWith(QLatin1String("http")) ? url.toString()
                                                                                : QFileInfo(url.path()).fileName(),
                                 QString::number(cf.intProperty(LVTextProperty::IconSizes)),
                                 image.isNull() ? QStringLiteral("none")
                                                : QStringLiteral("%1x%2").arg(image.width()).arg(image.height()),
                                 QFileInfo(QUrl(href).path()).fileName());
                continue;
            }
            case LVAttachmentKind::None:
                break;
            }
            // An image format that is none of the kinds above, so Qt would look up its picture by
            // name. It gets its own mark and cannot pass for text.
            if (cf.isImageFormat()) {
                line += QStringLiteral(" [IMAGE %1]").arg(cf.toImageFormat().name());
                continue;
            }
            // The attributes are added in a fixed order, so equal formats print equal text: bold,
            // italic, underline, strike, colour, link.
            QStringList attrs;
            if (cf.fontWeight() >= QFont::Bold)
                attrs << QStringLiteral("b");
            if (cf.fontItalic())
                attrs << QStringLiteral("i");
            if (cf.fontUnderline())
                attrs << QStringLiteral("u");
            if (cf.fontStrikeOut())
                attrs << QStringLiteral("s");
            if (cf.hasProperty(QTextFormat::ForegroundBrush))
                attrs << cf.foreground().color().name();
            if (!href.isEmpty())
                attrs << QStringLiteral("href=") + href;
            line += QStringLiteral(" \"%1\"").arg(visible(f.text()));
            if (!attrs.isEmpty())
                line += QLatin1Char('{') + attrs.join(QLatin1Char(',')) + QLatin1Char('}');
        }
        lines << line;
    }
    // The last line ends with a newline too, which the stored dump.txt must match exactly.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Tests tell pictures apart by the sizes given here: 30x20 for pic.png, 10x10 for other.png and
// 40x40 for the one outside the folder.
void writePng(const QString &path, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
}

class NoteHTMLTest : public km::test::ContainerTest {
protected:
    // The base class goes first, because containerDir() and the shared defaults are used right
    // after it.
    void SetUp() override
    {
        ContainerTest::SetUp();
        ASSERT_TRUE(base.isValid());
        writePng(base.filePath(QStringLiteral("pic.png")), 30, 20);
        writePng(base.filePath(QStringLiteral("other.png")), 10, 10);
        // A picture outside the attachment folder that no note may read.
        writePng(QDir(containerDir()).filePath(QStringLiteral("secret.png")), 40, 40);
        defaults()->setObjectForKey(QStringLiteral(""), QStringLiteral("KMNoteEditorFontFamily"));
    }
    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    std::unique_ptr<QTextDocument> read(const QString &stored)
    {
        return km::notehtml::attributedNotesForStoredHTML(stored, base.path());
    }
    // A fixture object is built for each test, so the folder and its pictures are new every time
    // and are deleted with it.
    QTemporaryDir base;
};

// Every folder under html/ holds input.html (stored form), dump.txt (what it reads as) and
// stored.html (what the writer gives back, which reads as the same text again).
TEST_F(NoteHTMLTest, ReferenceFolders)
{
    const QDir root(QStringLiteral(KM_NOTES_TEST_DATA));
    const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Without a lower bound, a wrong data path would give an empty list and the test would pass
    // with nothing compared.
    ASSERT_GE(cases.size(), 8);
    // Being set is enough, whatever the value. The expected files are then rewritten from the
    // present output before the comparison reads them; input.html stays as it is.
    const bool update = qEnvironmentVariableIsSet("KM_UPDATE_REFERENCE");
    for (const QString &name : cases) {
        SCOPED_TRACE(name.toStdString());
        const QDir dir(root.filePath(name));
        const std::unique_ptr<QTextDocument> doc = read(readText(dir.filePath(QStringLiteral("input.html"))));
        ASSERT_TRUE(doc);
        const QString dumped = dump(*doc);
        const QString stored = htmlFragment(*doc);
        if (update) {
            writeText(dir.filePath(QStringLiteral("dump.txt")), dumped);
            writeText(dir.filePath(QStringLiteral("stored.html")), stored + QLatin1Char('\n'));
        }
        EXPECT_EQ(dumped.toStdString(), readText(dir.filePath(QStringLiteral("dump.txt"))).toStdString());
        // The writer's text gets one newline here, as it did when the file was written, so that
        // stored.html ends in a full line.
        EXPECT_EQ((stored + QLatin1Char('\n')).toStdString(), readText(dir.filePath(QStringLiteral("stored.html"))).toStdString());
        // The stored form is a fixed point.
        const std::unique_ptr<QTextDocument> again = read(stored);
        EXPECT_EQ(htmlFragment(*again).toStdString(), stored.toStdString());
    }
}

TEST_F(NoteHTMLTest, EveryListStyleComesBackAsItsList)
{
    // Walks the styles by number from none to decimalParenthesis. A style added after the last one
    // is tested only once this bound moves.
    for (int s = int(LVListStyles::none); s <= int(LVListStyles::decimalParenthesis); ++s) {
        const auto style = LVListStyles(s);
        SCOPED_TRACE(rawValue(style).toStdString());
        QTextDocument doc;
        QTextCursor cursor(&doc);
        const LVTextList list = LVRichTextEditor::textList(style);
        // Twelve items carry a decimal list past 9, so markers of two digits are read back as
        // well.
        for (int item = 1; item <= 12; ++item) {
            // A new document already has one empty paragraph. Inserting a block for the first item
            // too would give 13 paragraphs, not 12.
            if (item > 1)
                cursor.insertBlock();
            if (style != LVListStyles::none) {
                cursor.setBlockFormat(LVRichTextEditor::listParagraphStyle(list));
                // The marker is real text between two tabs, and so part of what the text
                // comparison below checks.
                cursor.insertText(QLatin1Char('\t') + list.marker(item) + QLatin1Char('\t'));
            }
            // The two spaces are deliberate test matter: a reader that collapsed white space would
            // return one and fail the comparison.
            cursor.insertText(QStringLiteral("item  %1").arg(item));
        }
        const QString stored = htmlFragment(doc);
        if (style != LVListStyles::none) {
            // The paragraph is moved in by 36 and its first line back by 36, so the marker starts
            // at 0 and wrapped lines at 36. The pre-wrap keeps the tabs and double spaces.
            EXPECT_TRUE(stored.contains(QLatin1String("white-space:pre-wrap; margin-top:0px; margin-bottom:0px; "
                                                      "margin-left:36px; text-indent:-36px")))
                << stored.toStdString();
        }
        const std::unique_ptr<QTextDocument> back = attributedStringForHTML(stored);
        ASSERT_TRUE(back);
        // Equal counts come first, since the loop below steps through both documents and tests
        // only the first for its end.
        ASSERT_EQ(back->blockCount(), 12);
        int item = 1;
        for (QTextBlock a = doc.begin(), b = back->begin(); a.isValid(); a = a.next(), b = b.next(), ++item) {
            EXPECT_EQ(b.text(), a.text());
            EXPECT_EQ(LVRichTextEditor::listStyleOfBlockFormat(b.blockFormat()), style) << item;
            if (style != LVListStyles::none) {
                EXPECT_EQ(b.blockFormat().tabPositions().size(), a.blockFormat().tabPositions().size());
            }
        }
    }
}

TEST_F(NoteHTMLTest, ObjectSourcesCountOnlyByTheirFileName)
{
    const struct {
        const char *source;
        const char *href; // null: the tag stays as it is
    } cases[] = {
        {"report.pdf", "file://BASE/report.pdf"},
        {"../../etc/passwd", "file://BASE/passwd"},
        {"/abs/elsewhere/notes.txt", "file://BASE/notes.txt"},
        {"..", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        QString html = QStringLiteral("<object src=\"%1\" />").arg(QString::fromUtf8(c.source));
        const QString before = html;
        convertObjectTagToImageWithBasePath(html, QStringLiteral("/A/B"));
        if (!c.href) {
            EXPECT_EQ(html, before);
            continue;
        }
        const QString href = QString::fromUtf8(c.href).replace(QStringLiteral("BASE"), QStringLiteral("/A/B"));
        // Only the start is compared, because the icon's path after it depends on the test's
        // container folder.
        EXPECT_TRUE(html.startsWith(QStringLiteral("<a href=\"%1\"><img src=\"file://").arg(href))) << html.toStdString();
    }
    // Without a base folder the link is the name alone; two tags are both replaced.
    QString two = QStringLiteral("<p>x<object src=\"a.pdf\" />y<object src='b.doc' /></p>");
    // The two tags use different quotes, and the text between them has to stay in its place.
    convertObjectTagToImageWithBasePath(two, QString());
    EXPECT_TRUE(two.contains(QLatin1String("<a href=\"file://a.pdf\"><img src=\"file://")));
    EXPECT_TRUE(two.contains(QLatin1String("<a href=\"file://b.doc\"><img src=\"file://")));
    EXPECT_TRUE(two.contains(QLatin1String("/iconCache/pdf.tiff\"></a>y<a")));
}

TEST_F(NoteHTMLTest, IconCacheHoldsOneFilePerSafeExtension)
{
    using namespace km::notehtml;
    EXPECT_EQ(iconNameForExtension(QStringLiteral("pdf")), QStringLiteral("pdf"));
    // The extension becomes a file name in the cache, so one with a slash or dots gets the shared
    // unknown icon. The 17 letters further down are refused as well.
    EXPECT_EQ(iconNameForExtension(QStringLiteral("../x")), QStringLiteral("unknown"));
    EXPECT_EQ(iconNameForExtension(QString()), QStringLiteral("unknown"));
    EXPECT_EQ(iconNameForExtension(QStringLiteral("abcdefghijklmnopq")), QStringLiteral("unknown"));
    const QString folder = iconCacheFolder();
    EXPECT_EQ(folder, QDir(containerDir()).filePath(QStringLiteral("Library/Caches/com.larvickworks.almander/iconCache")));
    // Writing TIFF depends on an image plugin that may not be installed. The paths are checked
    // either way, the files only where it is.
    const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
    // On the GUI thread the icon is written at once.
    const QString pdf = iconFileForExtension(QStringLiteral("pdf"));
    EXPECT_EQ(pdf, QDir(folder).filePath(QStringLiteral("pdf.tiff")));
    if (tiff) {
        EXPECT_TRUE(QFileInfo(pdf).isFile());
        EXPECT_FALSE(QImage(pdf).isNull());
    }
    // On another thread it is only asked of the main queue.
    QString zip;
    // The worker gets the path at once although no file is there yet. wait() ends the thread
    // before zip is read here.
    QThread *worker = QThread::create([&] { zip = iconFileForExtension(QStringLiteral("zip")); });
    worker->start();
    worker->wait();
    delete worker;
    // This has to be looked at before the pending hops run, because running them is what writes
    // the icon.
    EXPECT_FALSE(QFileInfo::exists(zip));
    km::MainQueue::runPendingHops();
    EXPECT_EQ(QFileInfo(zip).isFile(), tiff);
}

TEST_F(NoteHTMLTest, TheReaderLoadsOnlyFilesOfTheAllowedFoldersAndFetchesNothing)
{
    // Stands for a web server and keeps the requests it gets, so an attempted fetch would show up.
    km::test::LoopbackHttpServer server;
    const QString remote = QStringLiteral("http://127.0.0.1:%1/remote.png").arg(server.port());
    const QString secret = QDir(containerDir()).filePath(QStringLiteral("secret.png"));
    // Five pictures: a web address, the outside picture as a URL and as a bare path, pic.png in
    // the allowed folder, and a path that climbs out of that folder. Only pic.png may load, hence
    // four times image=none below.
    const QString html = QStringLiteral("<p><img src=\"%1\"><img src=\"file://%2\"><img src=\"%2\">"
                                        "<img src=\"file://%3/pic.png\"><img src=\"file://%3/../secret.png\"></p>")
                             .arg(remote, secret, base.path());
    const std::unique_ptr<QTextDocument> doc = attributedStringForHTML(html, base.path());
    ASSERT_TRUE(doc);
    // Drawn as well: no layout may load anything either.
    QImage canvas(400, 200, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    // Drawing makes Qt lay the document out, which is when it would normally ask for missing image
    // resources.
    doc->drawContents(&painter);
    painter.end();
    const QString dumped = dump(*doc);
    EXPECT_EQ(dumped.count(QStringLiteral("image=none")), 4) << dumped.toStdString();
    EXPECT_TRUE(dumped.contains(QStringLiteral("[picture name=pic.png url=pic.png sizes=1 image=30x20")));
    EXPECT_TRUE(dumped.contains(QStringLiteral("url=") + remote)) << dumped.toStdString();
    // Checked after both reading and drawing, so it covers a fetch by either.
    EXPECT_TRUE(server.requests().isEmpty());
    // The http source is stored whole, local ones by name.
    const QString stored = htmlFragment(*doc);
    EXPECT_TRUE(stored.contains(QStringLiteral("<img src=\"%1\">").arg(remote)));
    EXPECT_TRUE(stored.contains(QStringLiteral("<img src=\"secret.png\"><img src=\"secret.png\"><img src=\"pic.png\">")));
}

TEST_F(NoteHTMLTest, HTMLOverSixteenMebibytesIsRefused)
{
    // The opening tag puts the text three characters past kMaximumHTMLLength.
    const QString huge = QStringLiteral("<p>") + QString(km::notehtml::kMaximumHTMLLength, QLatin1Char('x'));
    EXPECT_EQ(attributedStringForHTML(huge), nullptr);
    // The note's text shows unformatted instead.
    const std::unique_ptr<QTextDocument> plain = km::notehtml::attributedNotesForStoredHTML(huge, QString());
    ASSERT_TRUE(plain);
    // characterCount() includes the document's closing paragraph mark, so one is taken off. The
    // rest equals the whole source: the tag is shown as text too.
    EXPECT_EQ(plain->characterCount() - 1, huge.size());
}

TEST_F(NoteHTMLTest, NoteFontFromNineUp)
{
    // The same family with sizes 9 and 8 marks the limit: at 9 the note font is applied, at 8 it
    // is not.
    const struct {
        const char *family;
        int size;
        bool applied;
    } cases[] = {{"Helvetica Neue", 9, true}, {"Helvetica Neue", 8, false}, {"", 14, false}, {"DejaVu Sans", 20, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        defaults()->setObjectForKey(QString::fromUtf8(c.family), QStringLiteral("KMNoteEditorFontFamily"));
        defaults()->setObjectForKey(c.size, QStringLiteral("KMNoteEditorTextSize"));
        // The reader takes the font from the shared defaults, so they are set before the HTML is
        // read.
        const std::unique_ptr<QTextDocument> doc =
            attributedStringForHTML(QStringLiteral("<p>plain <span style=\"font-family:'Mono'; font-size:30px\">own</span></p>"));
        const QTextBlock block = doc->begin();
        const QTextCharFormat plain = block.begin().fragment().charFormat();
        // Where the font does not apply, the run carries no pixel size at all, not a default one.
        EXPECT_EQ(plain.hasProperty(QTextFormat::FontPixelSize), c.applied);
        if (c.applied) {
            EXPECT_EQ(plain.intProperty(QTextFormat::FontPixelSize), c.size);
            EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{QString::fromUtf8(c.family)});
        }
        // The second run is the span. Its own font and 30 pixels stay, whether or not the note
        // font applies around it.
        auto it = block.begin();
        ++it;
        EXPECT_EQ(it.fragment().charFormat().intProperty(QTextFormat::FontPixelSize), 30);
        EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Mono")});
    }
}

TEST_F(NoteHTMLTest, ImagesByFileNameTheLaterWins)
{
    writePng(QDir(base.path()).filePath(QStringLiteral("sub")) + QStringLiteral(".png"), 5, 5);
    // The folder has to exist first, as saving an image does not create it.
    QDir(base.path()).mkpath(QStringLiteral("deeper"));
    writePng(base.filePath(QStringLiteral("deeper/pic.png")), 7, 3);
    // Two sources end in pic.png: the 30x20 one from SetUp and, later in the text, the 7x3 one.
    // The last picture belongs to a to-do.
    const std::unique_ptr<QTextDocument> doc = attributedStringForHTML(
        QStringLiteral("<p><img src=\"file://%1/pic.png\"> <img src=\"file://%1/other.png\"> <img src=\"file://%1/deeper/pic.png\">"
                       "<a href=\"checkbox://true\"><img src=completionButton_checked></a></p>")
            .arg(base.path()),
        base.path());
    const QMap<QString, QImage> found = images(*doc);
    // Two entries from four pictures: those sharing a name fall together, with the later 7x3 one
    // kept, and the to-do's button is not counted.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.value(QStringLiteral("pic.png")).size(), QSize(7, 3));
    EXPECT_EQ(found.value(QStringLiteral("other.png")).size(), QSize(10, 10));
}

TEST_F(NoteHTMLTest, ReverseRewritesForHTMLFromElsewhere)
{
    // A rule cannot stay inside a paragraph. Alone it replaces the paragraph; with text before it,
    // that text keeps a closed paragraph, and text after it follows the rule without one. The next
    // paragraph is untouched.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"<a href=\"file:///x/report.pdf\"><img src=\"file:///c/pdf.tiff\"></a>", "<object src=\"report.pdf\" />"},
        {"<p><a class=\"k\" href=\"checkbox://true\"><img src=\"c\"></a><a href=\"checkbox://false\"><img></a></p>",
         "<p><en-todo checked=\"true\" /><en-todo /></p>"},
        // A link split over two lines is not a to-do.
        {"<a href=\"checkbox://true\">\n<img></a>", "<a href=\"checkbox://true\">\n<img></a>"},
        {"<p style=\"x\"><a href=\"lvtag://hr\"><img src=\"nothing\"></a></p>", "<hr/>"},
        {"<p style=\"x\"><a href=\"lvtag://hr\"><img></a>abc</p>", "<hr/>abc"},
        {"<p style=\"x\">before<a href=\"lvtag://hr\"><img></a>after</p>\n<p>next</p>",
         "<p style=\"x\">before</p><hr/>after\n<p>next</p>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        QString html = QString::fromUtf8(c.in);
        // All three rewrite the same string in place, one after the other, and leave alone what is
        // not theirs, so each case can go through the whole chain.
        convertObjectImagesBackToObjects(html);
        convertCheckBoxesToEvernoteCheckboxes(html);
        convertHRFromAttributedString(html);
        EXPECT_EQ(html.toStdString(), c.out);
    }
    EXPECT_EQ(htmlFragment(QTextDocument()), QString(QLatin1String("")));
}

// Python's HTML parser finds in our stored forms the elements each stands for.
TEST_F(NoteHTMLTest, AnOutsideParserReadsTheStoredForm)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::unique_ptr<QTextDocument> doc = read(readText(QStringLiteral(KM_NOTES_TEST_DATA "/mixed/input.html")));
    const QString stored = htmlFragment(*doc);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"py(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.seen = []
    def handle_starttag(self, tag, attrs):
        self.seen.append(tag + ''.join(' %s=%s' % (k, v) for k, v in attrs if k in ('src', 'href', 'checked')))
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
p = P(); p.feed(sys.stdin.read()); p.close()
print('\n'.join(p.seen))
)py")});
    ASSERT_TRUE(python.waitForStarted());
    python.write(stored.toUtf8());
    // The script reads its input to the end. Without closing the channel it would keep waiting and
    // waitForFinished() would time out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished());
    const QStringList seen = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Checks that the elements are there, not their order or number. Python's parser decodes
    // entities in attribute values, so the link is expected with a plain ampersand.
    for (const char *tag : {"en-todo", "en-todo checked=true", "hr", "object src=report.pdf", "img src=pic.png",
                            "img src=http://example.com/a.png", "a href=https://example.org/x?a=1&b=2", "span"})
        EXPECT_TRUE(seen.contains(QString::fromUtf8(tag))) << tag << "\n" << seen.join('\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("p")));
}

} // namespace
