/*
 * Writes a text document as RTF in two passes. The first collects the text fragments of each block
 * as runs and numbers the font families and colours in order of first use. The second writes the
 * font and colour tables and then the runs, which refer to the tables by number. The order matters
 * because the tables stand before the text, so they must be complete before a run is written.
 */
#include "foundation/RTFWriter.h"

#include <QColor>
#include <QList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextFragment>

#include <cmath>

namespace {

// The family of a format: its own, else the document's default font's.
QString familyOf(const QTextCharFormat &format, const QTextDocument &document)
{
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() ? document.defaultFont().family() : families.first();
}

// Font sizes are written in half points.
int halfPoints(const QTextCharFormat &format, const QTextDocument &document)
{
    const double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                                         : document.defaultFont().pointSizeF();
    // RTF counts half points, so 10.5 points give 21. A default font sized in pixels reports -1
    // points, and 24, that is 12 points, is used instead.
    return points > 0 ? int(std::lround(points * 2)) : 24;
}

QByteArray fontName(const QString &family)
{
    // A family name ends at ';' in the font table.
    QString name = family;
    name.remove(u';');
    return RTFWriter::escapedText(name);
}

} // namespace

QByteArray RTFWriter::escapedText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n' || u == QChar::LineSeparator) {
            // The space ends the control word and is swallowed by the reader, so it adds no blank
            // to the text.
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u < 0x20 || u == 0x7F) {
            // Other control characters have no RTF meaning.
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // \uN takes a signed 16-bit value; "?" is the fallback readers without Unicode show.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray RTFWriter::dataFromDocument(const QTextDocument &document, const ObjectWriter &objectWriter)
{
    QStringList fonts;
    QList<QColor> colors;
    struct Run {
        QString text;
        QTextCharFormat format;
        int font = 0;
        int color = 0; // 0: the reader's default colour
    };
    QList<QList<Run>> paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An empty block still adds its empty list, which keeps blank paragraphs in the output.
        QList<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            Run run{fragment.text(), fragment.charFormat()};
            const QString family = familyOf(run.format, document);
            if (!fonts.contains(family))
                fonts.append(family);
            run.font = int(fonts.indexOf(family));
            if (run.format.hasProperty(QTextFormat::ForegroundBrush)) {
                // QColor compares the colour model too, so converting to RGB lets equal colours
                // share one entry.
                const QColor color = run.format.foreground().color().toRgb();
                if (!colors.contains(color))
                    colors.append(color);
                // Shifted by one because entry 0 is the empty one written before the first ';' of
                // the colour table.
                run.color = int(colors.indexOf(color)) + 1;
            }
            runs.append(run);
        }
        paragraphs.append(runs);
    }
    // A document without text still needs font 0, which \deff0 names.
    if (fonts.isEmpty())
        fonts.append(document.defaultFont().family());

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl";
    for (qsizetype i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + fontName(fonts[i]) + ";}";
    out += "}\n{\\colortbl;";
    for (const QColor &c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\n";
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += "\\par\n";
        for (const Run &run : paragraphs[p]) {
            // Each run is a group of its own, so its traits end at the closing brace and need no
            // switching off.
            out += "{\\f" + QByteArray::number(run.font) + "\\fs" + QByteArray::number(halfPoints(run.format, document));
            if (run.format.fontWeight() >= QFont::Bold)
                out += "\\b";
            if (run.format.fontItalic())
                out += "\\i";
            if (run.format.fontUnderline())
                out += "\\ul";
            if (run.color)
                out += "\\cf" + QByteArray::number(run.color);
            // Ends the last control word. Without it, text starting with a digit would join the
            // number: \fs24 and "5" would read as \fs245.
            out += ' ';
            // Object characters (pictures, check boxes) are the object writer's.
            qsizetype from = 0;
            // Runs one step past the end so that the last piece is written too. For "ab", an
            // object character and "c", index 2 writes "ab" and the object, and index 4 writes
            // "c".
            for (qsizetype i = 0; i <= run.text.size(); ++i) {
                if (i < run.text.size() && run.text.at(i) != QChar::ObjectReplacementCharacter)
                    continue;
                out += escapedText(run.text.mid(from, i - from));
                // The index test tells a real object character from the final step past the end.
                if (i < run.text.size() && objectWriter)
                    out += objectWriter(run.format);
                from = i + 1;
            }
            out += '}';
        }
    }
    out += "}";
    return out;
}
