/*
 * Rewrites note HTML in place by collecting a pattern's matches and then replacing them from the
 * end of the text. Going to the display form chains four rewrites in a fixed order, while the
 * three reverse rewrites are separate calls. A link for an embedded file also needs a type icon,
 * named after the extension and kept as a TIFF in the cache folder. The GUI thread draws a missing
 * icon at once; other threads queue the drawing on the main queue and share a mutex-guarded set of
 * names already queued.
 */
#include "notes/NSMutableStringLarvickHTML.h"

#include "foundation/FileManagerExpanded.h"
#include "foundation/PathUtilities.h"
#include "foundation/XPlatAddtions.h"
#include "platform/base/MainQueue.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThread>

namespace {

// Case-insensitive, "." stops at line ends; compiled once (function-local statics are thread-safe).
QRegularExpression pattern(const char *text)
{
    return QRegularExpression(QString::fromLatin1(text), QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression &objectPattern()
{
    // Group 1 is the source up to the first closing quote; an object tag without a src attribute
    // does not match.
    static const QRegularExpression p = pattern(R"re(<object[^>]*src=[\"|\'](.*?)[\"|\'][^>]*\/*>)re");
    return p;
}
const QRegularExpression &enTodoPattern()
{
    static const QRegularExpression p = pattern(R"re(<en-todo(.*?)>)re");
    return p;
}
const QRegularExpression &hrPattern()
{
    static const QRegularExpression p = pattern(R"re(<hr(.*?)>)re");
    return p;
}
const QRegularExpression &fileLinkPattern()
{
    static const QRegularExpression p = pattern(R"re(<a href="file://(.*?)">.*?<img src=".*?</a>)re");
    return p;
}
const QRegularExpression &uncheckedPattern()
{
    static const QRegularExpression p = pattern(R"re(<a[^>]+href="checkbox://false"[^>]*>.*?</a>)re");
    return p;
}
const QRegularExpression &checkedPattern()
{
    static const QRegularExpression p = pattern(R"re(<a[^>]+href="checkbox://true"[^>]*>.*?</a>)re");
    return p;
}
// One paragraph on one line: its opening tag and its content.
const QRegularExpression &paragraphPattern()
{
    // The tag name has to be followed by white space or the closing bracket, so pre and param
    // elements are not taken for paragraphs.
    static const QRegularExpression p = pattern(R"re((<p(?:\s[^>]*)?>)(.*?)</p>)re");
    return p;
}
const QRegularExpression &ruleLinkPattern()
{
    static const QRegularExpression p = pattern(R"re(<a\s[^>]*href="lvtag:[^"]*"[^>]*>.*?</a>)re");
    return p;
}

QList<QRegularExpressionMatch> allMatches(const QRegularExpression &p, const QString &text)
{
    QList<QRegularExpressionMatch> matches;
    if (!p.isValid())
        return matches;
    for (auto it = p.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    return matches;
}

// Replaces every match, last to first, with what the function gives for it.
template <class F> void replaceBackwards(QString &html, const QRegularExpression &p, F replacement)
{
    // The matches are all gathered before the first edit, so inserted text is never searched
    // again. Each match keeps its own copy of the searched text, and captured() stays valid while
    // html changes.
    const QList<QRegularExpressionMatch> matches = allMatches(p, html);
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch &m = matches[i];
        html.replace(m.capturedStart(0), m.capturedLength(0), replacement(m));
    }
}

bool isGuiThread()
{
    // Without a QGuiApplication the cast gives null and every thread counts as a non-GUI thread,
    // so writeIconFile draws nothing.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Extensions whose icon was asked of the main queue and is not written yet.
QMutex g_pendingMutex;
// Holds icon names, not paths, and is touched only under g_pendingMutex. A name leaves the set
// after the attempt, even a failed one, so a later request can queue it again.
QSet<QString> g_pendingIcons;

QImage iconImage(const QString &extension)
{
    // MatchExtension looks at the name alone, so no file called "file.pdf" has to exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension,
                                                           QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    QImage image = icon.isNull() ? QImage() : icon.pixmap(64, 64).toImage();
    if (!image.isNull())
        return image;
    // No icon theme: a plain page.
    image = QImage(64, 64, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; the area around the page has to be cleared before
    // painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(QColor(238, 238, 238));
    // The half-pixel offsets centre the one-pixel outline on whole pixels: the left edge at 10.5
    // covers column 10 exactly.
    painter.drawRoundedRect(QRectF(10.5, 4.5, 43, 55), 3, 3);
    return image;
}

} // namespace

namespace km::notehtml {

QString iconCacheFolder()
{
    return QDir(cachesDirectory()).filePath(QStringLiteral("com.larvickworks.almander/iconCache"));
}

QString iconNameForExtension(const QString &extension)
{
    // The result becomes part of a path, so separators and dots must not get through. "pdf" stays
    // "pdf", while "tar-gz" and an empty extension give "unknown"; case is kept, so "PDF" has an
    // icon file of its own.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    return safe.match(extension).hasMatch() ? extension : QStringLiteral("unknown");
}

bool writeIconFile(const QString &extension, const QString &path)
{
    if (!isGuiThread())
        return false;
    const QImage image = iconImage(extension);
    // QSaveFile writes to a temporary file and renames it in commit(), so the existence checks on
    // this path never see a half-written icon.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "tiff");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString iconFileForExtension(const QString &extension)
{
    const QString name = iconNameForExtension(extension);
    const QString folder = iconCacheFolder();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".tiff"));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(folder);
    if (isGuiThread()) {
        writeIconFile(name, path);
        return path;
    }
    {
        // The lock ends with this scope, before the block that takes the same non-recursive mutex
        // is queued.
        QMutexLocker lock(&g_pendingMutex);
        if (g_pendingIcons.contains(name))
            return path;
        g_pendingIcons.insert(name);
    }
    km::MainQueue::async([name, path] {
        // The GUI thread may have made the same icon while this block waited in the queue.
        if (!QFileInfo::exists(path))
            writeIconFile(name, path);
        QMutexLocker lock(&g_pendingMutex);
        g_pendingIcons.remove(name);
    });
    return path;
}

} // namespace km::notehtml

void convertHTMLForAttributedStringWithBasePath(QString &html, const QString &basePath)
{
    // Runs first so that it meets only the note's own pictures, not the image tags that the next
    // three steps insert.
    convertImagePathsFromLocalToBase(html, basePath);
    convertObjectTagToImageWithBasePath(html, basePath);
    convertEnTodo_HTML(html);
    convertHRForAttributedString(html);
}

void convertObjectTagToImageWithBasePath(QString &html, const QString &basePath)
{
    // Backwards: the earlier ranges stay valid without a running offset.
    replaceBackwards(html, objectPattern(), [&](const QRegularExpressionMatch &m) {
        // Only the file name counts: a source cannot leave the base folder.
        const QString name = km::path::lastPathComponent(m.captured(1));
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name == QLatin1String("/"))
            return m.captured(0);
        const QString icon = km::notehtml::iconFileForExtension(km::path::pathExtension(name));
        const QString path = basePath.isEmpty() ? name : km::path::appendingPathComponent(basePath, name);
        // Both values go in through one arg() call, so a "%2" inside a file name is not taken for
        // the icon's place. Escaping keeps a quote in a name from ending the attribute.
        return QStringLiteral("<a href=\"file://%1\"><img src=\"file://%2\"></a>")
            .arg(path.toHtmlEscaped(), icon.toHtmlEscaped());
    });
}

void convertEnTodo_HTML(QString &html)
{
    // The whole tag is searched for "true": a tag with checked="true" gives the checked link, a
    // bare one the unchecked link.
    replaceBackwards(html, enTodoPattern(), [](const QRegularExpressionMatch &m) {
        return m.captured(0).contains(QLatin1String("true"))
                   ? QStringLiteral("<A HREF=\"checkbox://true\"><img src=completionButton_checked></A>")
                   : QStringLiteral("<A HREF=\"checkbox://false\"><img src=completionButton_unchecked></A>");
    });
}

void convertHRForAttributedString(QString &html)
{
    // The rule link gets a paragraph of its own because convertHRFromAttributedString looks for
    // such links only inside paragraphs.
    replaceBackwards(html, hrPattern(), [](const QRegularExpressionMatch &) {
        return QStringLiteral("<p><A HREF=\"lvtag://hr\"><img src=nothing></A></p>");
    });
}

void convertObjectImagesBackToObjects(QString &html)
{
    replaceBackwards(html, fileLinkPattern(), [](const QRegularExpressionMatch &m) {
        // Decoding comes before the split, so "my%20plan.pdf" becomes "my plan.pdf" and an encoded
        // slash also counts as a separator.
        QString name = km::path::lastPathComponent(QUrl::fromPercentEncoding(m.captured(1).toUtf8()));
        return QStringLiteral("<object src=\"%1\" />").arg(name.toHtmlEscaped());
    });
}

void convertCheckBoxesToEvernoteCheckboxes(QString &html)
{
    replaceBackwards(html, uncheckedPattern(), [](const QRegularExpressionMatch &) { return QStringLiteral("<en-todo />"); });
    replaceBackwards(html, checkedPattern(),
                     [](const QRegularExpressionMatch &) { return QStringLiteral("<en-todo checked=\"true\" />"); });
}

void convertHRFromAttributedString(QString &html)
{
    replaceBackwards(html, paragraphPattern(), [](const QRegularExpressionMatch &m) {
        const QString open = m.captured(1);
        const QString content = m.captured(2);
        const QList<QRegularExpressionMatch> rules = allMatches(ruleLinkPattern(), content);
        if (rules.isEmpty())
            return m.captured(0);
        // Text before a rule stays a paragraph of its own; the text after the last rule follows it.
        QString out;
        qsizetype from = 0;
        for (const QRegularExpressionMatch &rule : rules) {
            // Offsets count from the start of content, not of html. With a, rule, b, rule, c in
            // one paragraph, the pieces are a paragraph a, a rule, a paragraph b, a rule, then c.
            const QString before = content.mid(from, rule.capturedStart(0) - from);
            // A piece of only white space is dropped, so two adjacent rules get no empty paragraph
            // between them.
            if (!before.trimmed().isEmpty())
                out += open + before + QStringLiteral("</p>");
            out += QStringLiteral("<hr/>");
            from = rule.capturedEnd(0);
        }
        return out + content.mid(from);
    });
}
