/*
 * Walks a document block by block and turns each block's fragments into lines of note HTML. Writer
 * gathers inline markup in m_content until flush() wraps it in a paragraph and appends it to
 * lines, which write() finally joins with newlines. Line separators and rules flush in the middle
 * of a block, so one block can yield several lines. The free functions above Writer translate Qt
 * formats into CSS and choose the names under which pictures and files are stored.
 */
#include "notes/StoredHtmlWriter.h"

#include "foundation/PathUtilities.h"
#include "richtext/LVAttachments.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// The 'g' format drops trailing zeros, so 12 gives "12px" and 12.5 gives "12.5px".
QString px(qreal value)
{
    return QString::number(value, 'g', 6) + QStringLiteral("px");
}

// Opaque colours take the short #rrggbb form. Others need rgba(), with alpha as a fraction: an
// alpha of 128 is 128/255, written as 0.502.
QString cssColor(const QBrush &brush)
{
    const QColor c = brush.color();
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'g', 3);
}

QString paragraphStyle(const QTextBlockFormat &format, bool empty)
{
    QStringList parts{QStringLiteral("white-space:pre-wrap")};
    if (empty)
        parts << QStringLiteral("-qt-paragraph-type:empty");
    // The top and bottom margins are written even at zero, because an HTML paragraph has default
    // vertical margins that would otherwise apply. The values below default to zero and are left
    // out then.
    parts << QStringLiteral("margin-top:") + px(format.topMargin())
          << QStringLiteral("margin-bottom:") + px(format.bottomMargin());
    if (format.leftMargin() != 0)
        parts << QStringLiteral("margin-left:") + px(format.leftMargin());
    if (format.rightMargin() != 0)
        parts << QStringLiteral("margin-right:") + px(format.rightMargin());
    if (format.textIndent() != 0)
        parts << QStringLiteral("text-indent:") + px(format.textIndent());
    if (format.indent() > 0)
        parts << QStringLiteral("-qt-block-indent:%1").arg(format.indent());
    // alignment() reports left for a block that never set one, so the property is tested first to
    // keep "unset" apart from "explicitly left".
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment a = format.alignment() & Qt::AlignHorizontal_Mask;
        // The bits are tested one by one rather than compared as a whole, since the mask lets
        // Qt::AlignAbsolute through beside the direction.
        if (a & Qt::AlignRight)
            parts << QStringLiteral("text-align:right");
        else if (a & Qt::AlignHCenter)
            parts << QStringLiteral("text-align:center");
        else if (a & Qt::AlignJustify)
            parts << QStringLiteral("text-align:justify");
        else if (a & Qt::AlignLeft)
            parts << QStringLiteral("text-align:left");
    }
    return parts.join(QStringLiteral("; "));
}

// Writes what the character format sets itself and leaves unset properties out. An empty result
// tells run() that no span is needed.
QString spanStyle(const QTextCharFormat &format)
{
    QStringList parts;
    // The family list takes precedence over the older single-family property, and of a list just
    // the first name is stored.
    const QStringList families = format.hasProperty(QTextFormat::FontFamilies) ? format.fontFamilies().toStringList()
                                 : format.hasProperty(QTextFormat::FontFamily)
                                     ? QStringList{format.stringProperty(QTextFormat::FontFamily)}
                                     : QStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) {
        QString family = families.first();
        // The name is put between single quotes inside the style, so quotes within it would end it
        // early.
        family.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        parts << QStringLiteral("font-family:'%1'").arg(family);
    }
    // A pixel size wins when a format carries both sizes.
    if (format.hasProperty(QTextFormat::FontPixelSize))
        parts << QStringLiteral("font-size:%1px").arg(format.intProperty(QTextFormat::FontPixelSize));
    else if (format.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("font-size:%1pt").arg(format.fontPointSize(), 0, 'g', 6);
    if (format.hasProperty(QTextFormat::FontWeight))
        parts << QStringLiteral("font-weight:%1").arg(format.fontWeight());
    // An explicit "not italic" is written too, so it differs from a format that says nothing about
    // italics.
    if (format.hasProperty(QTextFormat::FontItalic))
        parts << (format.fontItalic() ? QStringLiteral("font-style:italic") : QStringLiteral("font-style:normal"));
    // Underline and strike-out share one CSS property, so they are joined into one value such as
    // "underline line-through". If neither is on but one of the properties is present, "none"
    // records that it was switched off.
    QStringList decoration;
    if (format.fontUnderline())
        decoration << QStringLiteral("underline");
    if (format.fontStrikeOut())
        decoration << QStringLiteral("line-through");
    if (!decoration.isEmpty())
        parts << QStringLiteral("text-decoration:") + decoration.join(QLatin1Char(' '));
    else if (format.hasProperty(QTextFormat::TextUnderlineStyle) || format.hasProperty(QTextFormat::FontStrikeOut))
        parts << QStringLiteral("text-decoration:none");
    // A brush without a style still has a colour, which would be written as if it had been chosen,
    // so such brushes are skipped.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        parts << QStringLiteral("color:") + cssColor(format.foreground());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        parts << QStringLiteral("background-color:") + cssColor(format.background());
    if (format.hasProperty(QTextFormat::TextVerticalAlignment)) {
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            parts << QStringLiteral("vertical-align:super");
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            parts << QStringLiteral("vertical-align:sub");
    }
    return parts.join(QStringLiteral("; "));
}

// Escapes double quotes, ampersands and angle brackets, so a value cannot end the double-quoted
// attribute around it. Single quotes pass unchanged, which keeps the quoting of font-family
// intact.
QString attribute(const QString &value)
{
    return value.toHtmlEscaped();
}

// A link to a file: address marks a file, and so does an IconSizes value of 3 or more. A missing
// property reads as 0 and does not count.
bool isFileObject(const QTextCharFormat &format)
{
    return QUrl(format.anchorHref()).scheme() == QLatin1String("file")
           || format.intProperty(LVTextProperty::IconSizes) >= 3;
}

// The name a picture or file is stored under: its file name; the whole address of http pictures.
QString storedName(const QTextCharFormat &format)
{
    const QUrl fileURL = format.property(LVTextProperty::FileURL).toUrl();
    if (fileURL.scheme().startsWith(QLatin1String("http")))
        return fileURL.toString();
    // Each fallback below applies while the name is still empty, so the first non-empty source
    // wins.
    QString name = format.stringProperty(LVTextProperty::FileName);
    if (name.isEmpty() && fileURL.isLocalFile())
        name = fileURL.toLocalFile();
    if (name.isEmpty())
        name = format.stringProperty(LVTextProperty::PreferredFileName);
    if (name.isEmpty() && format.isImageFormat())
        name = format.toImageFormat().name();
    // The name itself may be a web address, for example from the image format. It must return
    // here, before lastPathComponent() would cut it down to its last part.
    if (name.startsWith(QLatin1String("http")))
        return name;
    return km::path::lastPathComponent(name);
}

// One Writer serves the whole document: lines grows from block to block, while the format, the
// pending content and the rule flag start afresh in block().
class Writer {
public:
    QStringList lines;

    void block(const QTextBlock &block)
    {
        m_format = block.blockFormat();
        m_content.clear();
        m_hadRule = false;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fragment(it.fragment());
        // A block without content still gives a paragraph, which keeps blank lines. The exception
        // is a block whose content ended with a rule: it has its output already, and a flush would
        // add an empty paragraph after the rule.
        if (!m_content.isEmpty() || !m_hadRule)
            flush();
    }

private:
    // Each part of a split block gets the block's full paragraph style, because m_format stays as
    // it is. Flushing with nothing pending writes a paragraph marked as empty.
    void flush()
    {
        // Both values go into one arg() call, so a "%1" typed in the note's text is not taken for
        // a placeholder.
        lines << QStringLiteral("<p style=\"%1\">%2</p>").arg(paragraphStyle(m_format, m_content.isEmpty()), m_content);
        m_content.clear();
    }

    void fragment(const QTextFragment &fragment)
    {
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        const LVAttachmentKind kind = attachmentKind(format);
        if (kind != LVAttachmentKind::None || format.isImageFormat()) {
            // Neighbouring characters with equal formats arrive as one fragment, so two identical
            // check boxes in a row are a text of length 2. One element is written per character,
            // or the second would be lost.
            for (qsizetype i = 0; i < text.size(); ++i)
                object(format, kind);
            return;
        }
        // A line separator inside a paragraph ends a paragraph: the stored form has no <br>.
        const QStringList pieces = text.split(QChar::LineSeparator);
        // Flushing before every piece but the first leaves the last piece pending, so text of
        // later fragments can join it. For "a", separator, separator, "b" the empty middle piece
        // becomes an empty paragraph.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                flush();
            if (!pieces[i].isEmpty())
                m_content += run(format, pieces[i].toHtmlEscaped());
        }
    }

    // The markup passed in must be escaped already. The link goes outside the span and is closed
    // within the same run, so a flush between runs cannot split it.
    static QString run(const QTextCharFormat &format, QString markup)
    {
        const QString style = spanStyle(format);
        if (!style.isEmpty())
            markup = QStringLiteral("<span style=\"%1\">%2</span>").arg(attribute(style), markup);
        if (format.isAnchor() && !format.anchorHref().isEmpty())
            markup = QStringLiteral("<a href=\"%1\">%2</a>").arg(attribute(format.anchorHref()), markup);
        return markup;
    }

    // Check boxes, files and pictures join the pending content, whereas a rule goes straight to
    // lines.
    void object(const QTextCharFormat &format, LVAttachmentKind kind)
    {
        switch (kind) {
        case LVAttachmentKind::Checkbox:
            m_content += format.boolProperty(LVTextProperty::Checked) ? QStringLiteral("<en-todo checked=\"true\" />")
                                                                      : QStringLiteral("<en-todo />");
            return;
        case LVAttachmentKind::Rule:
            // Text before the rule has to be written first, or it would end up below the rule.
            if (!m_content.isEmpty())
                flush();
            lines << QStringLiteral("<hr/>");
            m_hadRule = true;
            return;
        default:
            break;
        }
        const QString name = storedName(format);
        // These names denote no file, so the object is left out of the stored note.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return;
        // Files return before the link is added below, so a file's own file: address is not
        // stored.
        if (isFileObject(format)) {
            m_content += QStringLiteral("<object src=\"%1\" />").arg(attribute(name));
            return;
        }
        QString markup = QStringLiteral("<img src=\"%1\">").arg(attribute(name));
        const QString href = format.anchorHref();
        if (format.isAnchor() && !href.isEmpty())
            markup = QStringLiteral("<a href=\"%1\">%2</a>").arg(attribute(href), markup);
        m_content += markup;
    }

    QTextBlockFormat m_format;
    QString m_content;
    bool m_hadRule = false;
};

} // namespace

QString StoredHtmlWriter::write(const QTextDocument &document)
{
    // A document without text still has one block, which the loop below would write as an empty
    // paragraph.
    if (document.isEmpty())
        return QString(QLatin1String(""));
    Writer writer;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        writer.block(block);
    return writer.lines.join(QLatin1Char('\n'));
}
