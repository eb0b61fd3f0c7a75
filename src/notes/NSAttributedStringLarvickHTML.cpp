/*
 * Reads note HTML into a QTextDocument whose pictures, checkboxes, rules and lists are the rich
 * text editor's own, and hands such documents to the writer for the way back. Qt parses the HTML
 * first, through a document class that decides which pictures may load; the result is then
 * converted in place, images first, then lists, and the note font last. Passes that insert text or
 * set character formats gather their changes before applying them, since editing would disturb the
 * walk over blocks and fragments.
 */
#include "notes/NSAttributedStringLarvickHTML.h"

#include "foundation/PathUtilities.h"
#include "notes/NSMutableStringLarvickHTML.h"
#include "notes/StoredHtmlWriter.h"
#include "platform/base/Log.h"
#include "richtext/LVAttachments.h"
#include "richtext/LVFrameworkImage.h"
#include "richtext/LVListStyles.h"
#include "richtext/LVRichTextEditor.h"
#include "richtext/LVTextList.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

namespace km::notehtml {

namespace {

// The canonical path has symbolic links and ".." resolved, and is empty for a folder that does not
// exist. The closing slash makes prefix tests stop at a folder boundary: "/notes/a/" does not
// match "/notes/ab/x.png".
QString canonicalFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

} // namespace

NoteHTMLDocument::NoteHTMLDocument(const QString &basePath, QObject *parent) : QTextDocument(parent)
{
    // An empty or nonexistent folder adds no root. The roots are fixed here, so a folder created
    // later is not admitted by this document.
    for (const QString &folder : {basePath, iconCacheFolder()})
        if (const QString root = canonicalFolder(folder); !root.isEmpty())
            m_roots << root;
}

QVariant NoteHTMLDocument::loadResource(int type, const QUrl &name)
{
    // Never the base class: it would read any file (into a QPixmap) and ask the network layer.
    if (type != QTextDocument::ImageResource)
        return {};
    // A bare name such as "x.png", with neither scheme nor slash, is looked up among the framework
    // images and never on disk.
    if (name.scheme().isEmpty() && !name.path().contains(QLatin1Char('/'))) {
        const QImage image = frameworkImage(name.path());
        return image.isNull() ? QVariant() : QVariant(image);
    }
    // Any other scheme, http included, gives no picture.
    if (!name.isLocalFile())
        return {};
    const QFileInfo info(name.toLocalFile());
    // The resolved path is what gets tested, so a symbolic link inside a root that leads outside
    // it is judged by its target.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return {};
    const bool inside = std::any_of(m_roots.cbegin(), m_roots.cend(),
                                    [&](const QString &root) { return canonical.startsWith(root); });
    if (!inside)
        return {};
    QImageReader reader(canonical);
    // A QImage, unlike a QPixmap, can be used outside the GUI thread. A file that cannot be
    // decoded gives an invalid value, as a refused one does.
    const QImage image = reader.read();
    return image.isNull() ? QVariant() : QVariant(image);
}

} // namespace km::notehtml

namespace {

using km::notehtml::NoteHTMLDocument;

// The list style whose markers look like the marker; none when no style writes it.
LVListStyles listStyleForMarker(const QString &marker)
{
    struct Shape {
        LVListStyles style;
        const char *pattern;
    };
    // Each pattern must match the whole marker: "3." is decimalPeriod, "b)" is
    // loweralphaParenthesis and "17" is octal, while "18" without punctuation matches nothing
    // because 8 is no octal digit.
    static const QList<Shape> shapes = {
        {LVListStyles::decimalPeriod, "^[0-9]+\\.$"},       {LVListStyles::decimalParenthesis, "^[0-9]+\\)$"},
        {LVListStyles::octal, "^[0-7]+$"},                   {LVListStyles::loweralphaPeriod, "^[a-z]+\\.$"},
        {LVListStyles::loweralphaParenthesis, "^[a-z]+\\)$"}, {LVListStyles::upperalphaPeriod, "^[A-Z]+\\.$"},
    };
    // Symbols are tried first, by the marker of item 1. That is enough for a style whose marker
    // does not depend on the item number.
    for (LVListStyles s : {LVListStyles::box, LVListStyles::check, LVListStyles::circle, LVListStyles::diamond,
                           LVListStyles::disc, LVListStyles::hyphen, LVListStyles::square})
        if (LVRichTextEditor::textList(s).marker(1) == marker)
            return s;
    for (const Shape &shape : shapes) {
        // One cache per thread, so notes can be read on several threads without a lock. The
        // pattern's address serves as key, which works because the static list keeps the same
        // pointers.
        static thread_local QHash<const char *, QRegularExpression> compiled;
        auto it = compiled.find(shape.pattern);
        if (it == compiled.end())
            it = compiled.insert(shape.pattern, QRegularExpression(QString::fromLatin1(shape.pattern)));
        if (it->match(marker).hasMatch())
            return shape.style;
    }
    return LVListStyles::none;
}

LVListStyles listStyleForQtList(const QTextListFormat &format)
{
    switch (format.style()) {
    case QTextListFormat::ListCircle:
        return LVListStyles::circle;
    case QTextListFormat::ListSquare:
        return LVListStyles::square;
    case QTextListFormat::ListLowerAlpha:
        return LVListStyles::loweralphaPeriod;
    case QTextListFormat::ListUpperAlpha:
        return LVListStyles::upperalphaPeriod;
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        // Roman numbering is shown with decimal markers: item iii becomes "3.".
        return LVListStyles::decimalPeriod;
    default:
        return LVListStyles::disc;
    }
}

QTextBlockFormat withListStyle(QTextBlockFormat format, LVListStyles style)
{
    // Detaches the format from a Qt list and its indent before the editor's list paragraph style
    // is merged, so that the style's own values win.
    format.setIndent(0);
    format.setObjectIndex(-1);
    format.merge(LVRichTextEditor::listParagraphStyle(LVRichTextEditor::textList(style)));
    return format;
}

// Paragraphs we wrote as list paragraphs get their list back from their marker.
void restoreOwnLists(QTextDocument &doc)
{
    // The lazy group ends at the first tab after the marker: "\t1.\tMilk" captures "1.".
    static const QRegularExpression marker(QStringLiteral("^\t(.+?)\t"));
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // Only the hanging indent of 36 marks a paragraph as one of ours; text that merely starts
        // with tabs is left alone. Blocks already in a list are skipped.
        if (block.textList() || format.hasProperty(LVTextProperty::ListMarkerFormat) || format.leftMargin() != 36
            || format.textIndent() != -36)
            continue;
        const QRegularExpressionMatch m = marker.match(block.text());
        if (!m.hasMatch())
            continue;
        const LVListStyles style = listStyleForMarker(m.captured(1));
        if (style == LVListStyles::none)
            continue;
        cursor.setPosition(block.position());
        // Only the block format changes, as the marker text is already there. Positions stay as
        // they are and the walk can go on.
        cursor.setBlockFormat(withListStyle(format, style));
    }
}

// Lists of foreign HTML (<ul>, <ol>) become marker text and the list property; Qt's own lists would
// draw a second marker.
void convertQtLists(QTextDocument &doc)
{
    struct Item {
        int position;
        QString marker;
        QTextBlockFormat format;
    };
    // Every marker is worked out before any block leaves its list: removing the first of three
    // items would renumber the other two.
    QList<Item> items;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextList *list = block.textList();
        if (!list)
            continue;
        const LVListStyles style = listStyleForQtList(list->format());
        LVTextList textList = LVRichTextEditor::textList(style);
        // itemNumber counts from zero, so the third item of a decimal list gets "\t3.\t".
        const QString marker = QLatin1Char('\t') + textList.marker(list->itemNumber(block) + 1) + QLatin1Char('\t');
        items.append({block.position(), marker, withListStyle(block.blockFormat(), style)});
    }
    QTextCursor cursor(&doc);
    // Goes from last to first because each inserted marker shifts the text after it. Inserting the
    // four characters of "\t1.\t" at 0 would move an item from position 6 to 10.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        QTextBlock block = doc.findBlock(it->position);
        if (QTextList *list = block.textList())
            list->remove(block);
        // The prepared format is set after the removal, so it replaces whatever paragraph format
        // the removal left.
        cursor.setPosition(it->position);
        cursor.setBlockFormat(it->format);
        // The empty character format keeps the marker from taking on a link or bold type from the
        // item's first run.
        cursor.insertText(it->marker, QTextCharFormat());
    }
}

QString lastComponent(QString path)
{
    // A folder's link may end in slashes: "/a/b.rtfd/" has to give "b.rtfd", not an empty name.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return km::path::lastPathComponent(path);
}

// Images read from the HTML become the rich text editor's objects.
void convertImages(QTextDocument &doc, bool cellPass)
{
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            const QString href = format.anchorHref();
            const QUrl link(href);
            // Starts from the run's own format so that its other properties survive; only those
            // that describe a Qt image are cleared.
            QTextCharFormat object = format;
            for (int p : {int(QTextFormat::ImageName), int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight),
                          int(QTextFormat::ImageQuality)})
                object.clearProperty(p);
            if (cellPass && link.scheme() == QLatin1String("checkbox")) {
                object.merge(makeCheckbox(link.host() == QLatin1String("true")));
            } else if (cellPass && link.scheme() == QLatin1String("lvtag")) {
                object.merge(makeRule());
            } else {
                const QString source = format.toImageFormat().name();
                const QUrl sourceURL(source);
                // Goes through loadResource, so a refused or missing picture gives a null image.
                // The object is still made, which keeps its name or address in the note.
                const QImage image = qvariant_cast<QImage>(doc.resource(QTextDocument::ImageResource, sourceURL));
                LVFileWrapper wrapper;
                QUrl fileURL;
                int sizes = 1;
                if (link.scheme() == QLatin1String("file")) {
                    // A file: its link names it, the picture is its type's icon.
                    wrapper.fileName = lastComponent(href.mid(int(qstrlen("file://"))));
                    fileURL = link;
                    sizes = 3;
                } else if (sourceURL.scheme().startsWith(QLatin1String("http"))) {
                    fileURL = sourceURL; // kept whole, never fetched
                } else {
                    // A local path gives both name and address; a bare name gives only the name.
                    wrapper.fileName = lastComponent(sourceURL.isLocalFile() ? sourceURL.toLocalFile() : source);
                    if (sourceURL.isLocalFile())
                        fileURL = sourceURL;
                }
                wrapper.preferredFileName = wrapper.fileName;
                object.merge(makePicture(image, fileURL, wrapper, sizes));
            }
            changes.append({fragment.position(), fragment.length(), object});
        }
    }
    // Applying formats changes no text length, so the gathered positions stay valid in any order.
    QTextCursor cursor(&doc);
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

// The note font on every run that names no family or size of its own.
void applyNoteFont(QTextDocument &doc, const QString &family, qint64 pixels)
{
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            bool changed = false;
            // Qt has two properties for the family, and either one counts as the run's own choice.
            // Family and size are judged separately: a run that names only a size still gets the
            // note's family.
            if (!format.hasProperty(QTextFormat::FontFamilies) && !format.hasProperty(QTextFormat::FontFamily)) {
                format.setFontFamilies({family});
                changed = true;
            }
            if (!format.hasProperty(QTextFormat::FontPixelSize) && !format.hasProperty(QTextFormat::FontPointSize)) {
                format.setProperty(QTextFormat::FontPixelSize, int(pixels));
                changed = true;
            }
            if (changed)
                changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&doc);
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

} // namespace

std::unique_ptr<QTextDocument> attributedStringForHTML(const QString &html, const QString &basePath)
{
    // The null result makes attributedNotesForStoredHTML fall back to plain text. Only the first
    // 200 characters go into the log.
    if (html.size() > km::notehtml::kMaximumHTMLLength) {
        KM_LOG_ERROR(QStringLiteral("HTML to Attributed String conversion error: %1\n%2")
                         .arg(QStringLiteral("the text is longer than 16 MiB"), html.left(200)));
        return nullptr;
    }
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString family = defaults ? defaults->stringForKey(QStringLiteral("KMNoteEditorFontFamily")) : QString();
    const qint64 size = defaults ? defaults->integerForKey(QStringLiteral("KMNoteEditorTextSize")) : 0;
    // Without defaults the size is 0 and the family empty, so the document keeps the fonts the
    // HTML gives it.
    const bool noteFont = size >= 9 && !family.isEmpty();
    // Blanks after the last element would be read as a trailing blank of the last paragraph.
    QString text = html;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (noteFont)
        text += QStringLiteral("<style>body{font-family: '%1'; font-size:%2px;}</style>").arg(family).arg(size);

    auto doc = std::make_unique<NoteHTMLDocument>(basePath);
    // Undo is off until the conversion is done, so the user cannot step back into the
    // half-converted document.
    doc->setUndoRedoEnabled(false);
    doc->setHtml(text);
    // Checkboxes and rules are looked for only when the HTML carries one of these two marks.
    const bool cellPass = text.contains(QLatin1String("completionButton"))
                          || text.contains(QLatin1String("lvtag://HR"), Qt::CaseInsensitive);
    convertImages(*doc, cellPass);
    restoreOwnLists(*doc);
    // The markers inserted here have no font, so the note font has to be applied after this step
    // to reach them.
    convertQtLists(*doc);
    // Qt ignores a body rule placed after the text.
    if (noteFont)
        applyNoteFont(*doc, family, size);
    doc->setUndoRedoEnabled(true);
    return doc;
}

QString htmlFragment(const QTextDocument &text)
{
    // The writer writes the stored form itself: the reverse rewrites would find nothing to do.
    return StoredHtmlWriter::write(text);
}

// Collects the pictures of the text under their bare file names. When two share a name, the later
// one in the text replaces the earlier.
QMap<QString, QImage> images(const QTextDocument &text)
{
    QMap<QString, QImage> map;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!isTextAttachmentCell(format))
                continue;
            // The preferred name is only a fallback. A cell with neither name, or without an
            // image, is left out.
            QString name = format.stringProperty(LVTextProperty::FileName);
            if (name.isEmpty())
                name = format.stringProperty(LVTextProperty::PreferredFileName);
            name = km::path::lastPathComponent(name);
            const QImage image = cellImage(format);
            if (!name.isEmpty() && !image.isNull())
                map.insert(name, image);
        }
    }
    return map;
}
