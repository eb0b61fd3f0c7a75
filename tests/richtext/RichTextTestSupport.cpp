/*
 * Gives the rich text tests an editor on a real QTextEdit, makers of character formats, and ways
 * to read the outcome. Text is appended through a separate cursor, commands of the base class then
 * work on the stored selection, and dump() turns the document into one string to compare. Undo
 * steps are counted by running the document's history back and forward again. Log lines pass
 * through Qt's process-wide message handler into one shared list, so captures must not overlap: a
 * second one empties the lines of the first.
 */
#include "RichTextTestSupport.h"

#include "richtext/LVAttachmentCells.h"
#include "richtext/LVAttachments.h"
#include "richtext/LVCheckboxAttachmentCell.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

const char *const kListTabs = "11,36,56,84,112,140,168,196,224,252,280,308,336";

TestEditor::TestEditor()
    : m_view(std::make_unique<QTextEdit>())
{
    m_view->resize(400, 300);
    // Takes the document of the view, so the view has to exist first.
    registerAttachmentCells(m_view->document());
}

QList<LVTextRange> TestEditor::selectedTextRanges() const
{
    // Stored ranges win until the next setSelectedTextRanges(), even if typing moves the caret in
    // the view; a test that needs the real caret has to read textCursor(). Storing an empty list
    // brings the base class's answer back.
    return m_ranges.isEmpty() ? LVRichTextEditor::selectedTextRanges() : m_ranges;
}

void TestEditor::setSelectedTextRanges(const QList<LVTextRange> &ranges)
{
    // Kept here because a QTextEdit has just one selection and would lose the second and later
    // ranges.
    m_ranges = ranges;
    LVRichTextEditor::setSelectedTextRanges(ranges);
}

void TestEditor::append(const QString &text, const QTextCharFormat &format)
{
    // A cursor of its own leaves the view's cursor and typing format out of the insertion. The
    // format is always passed, so text appended without one is plain even after a bold run.
    QTextCursor cursor(doc());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
}

void TestEditor::appendObject(const QTextCharFormat &objectFormat)
{
    append(objectReplacementCharacter(), objectFormat);
}

QString TestEditor::text() const
{
    return doc()->toPlainText();
}

int TestEditor::undoSteps() const
{
    // The member hides the free function of the same name, so the global scope has to be named.
    return ::undoSteps(doc());
}

int undoSteps(QTextDocument *d)
{
    // availableUndoSteps() counts the commands inside edit blocks: undo counts the steps a user has.
    int steps = 0;
    // The limit ends the loop if undo never runs out; a longer history would be reported as 1000.
    while (d->isUndoAvailable() && steps < 1000) {
        d->undo();
        ++steps;
    }
    // Redoes exactly as many steps as were undone, which puts the text back and lets a test go on
    // with undo().
    for (int i = 0; i < steps; ++i)
        d->redo();
    return steps;
}

namespace {

QString colorName(const QBrush &brush)
{
    return brush.color().name();
}

// Properties come out in a fixed order (b, i, u, s, size, family, fg, bg, link) that the expected
// strings depend on. Values are printed only when set on the run itself, so defaults from the
// document's font stay out.
QString charProperties(const QTextCharFormat &f)
{
    QStringList p;
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::Bold)
        p << QStringLiteral("b");
    if (f.fontItalic())
        p << QStringLiteral("i");
    if (f.underlineStyle() != QTextCharFormat::NoUnderline)
        p << QStringLiteral("u");
    if (f.fontStrikeOut())
        p << QStringLiteral("s");
    if (f.hasProperty(QTextFormat::FontPointSize))
        p << QStringLiteral("size=%1").arg(f.fontPointSize());
    if (f.hasProperty(QTextFormat::FontFamilies))
        p << QStringLiteral("family=%1").arg(f.fontFamilies().toStringList().join(QLatin1Char(',')));
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        p << QStringLiteral("fg=%1").arg(colorName(f.foreground()));
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        p << QStringLiteral("bg=%1").arg(colorName(f.background()));
    if (f.isAnchor())
        p << QStringLiteral("link=%1").arg(f.anchorHref());
    return p.join(QLatin1Char(' '));
}

QString blockProperties(const QTextBlockFormat &f)
{
    QStringList p;
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
        // Drops the vertical flags. A stored left alignment prints align=left, while a paragraph
        // without the property prints nothing, so tests can tell the two apart.
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        p << QStringLiteral("align=%1")
                 .arg(a & Qt::AlignJustify ? "justify"
                      : a & Qt::AlignHCenter ? "center"
                      : a & Qt::AlignRight   ? "right"
                                             : "left");
    }
    if (f.leftMargin() != 0 || f.textIndent() != 0)
        p << QStringLiteral("margin=%1/%2").arg(f.leftMargin()).arg(f.textIndent());
    if (!f.tabPositions().isEmpty()) {
        QStringList tabs;
        // A tab stop that is not left-aligned gets a "?", so it cannot match kListTabs by position
        // alone.
        for (const QTextOption::Tab &t : f.tabPositions())
            tabs << QString::number(t.position) + (t.type == QTextOption::LeftTab ? "" : "?");
        p << QStringLiteral("tabs=%1").arg(tabs.join(QLatin1Char(',')));
    }
    if (f.hasProperty(LVTextProperty::ListMarkerFormat))
        p << QStringLiteral("list=%1").arg(f.stringProperty(LVTextProperty::ListMarkerFormat));
    return QLatin1Char('[') + p.join(QLatin1Char(' ')) + QLatin1Char(']');
}

QString objectText(const QTextCharFormat &f)
{
    switch (attachmentKind(f)) {
    case LVAttachmentKind::Picture:
        return QStringLiteral("[picture]");
    case LVAttachmentKind::Checkbox:
        return LVCheckboxAttachmentCell::checked(f) ? QStringLiteral("[box:on]") : QStringLiteral("[box:off]");
    case LVAttachmentKind::Rule:
        return QStringLiteral("[rule]");
    case LVAttachmentKind::None:
        break;
    }
    return QStringLiteral("[object]");
}

} // namespace

QString dump(const QTextDocument *doc)
{
    QStringList lines;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QStringList runs;
        QString pendingText;
        QString pendingProps;
        bool pending = false;
        // Writes the collected run, if there is one. It has to run before each object, before text
        // with other properties and at the end of the block, or text would be lost or land after
        // the object.
        auto flush = [&] {
            if (pending)
                runs << pendingText + QLatin1Char('{') + pendingProps + QLatin1Char('}');
            pending = false;
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const QString props = charProperties(f);
            QString text = fragment.text();
            if (f.objectType() != QTextFormat::NoObject) {
                flush();
                // Neighbouring objects with equal formats share one fragment with one character
                // for each, so every character is printed as an object of its own.
                for (qsizetype i = 0; i < text.size(); ++i)
                    runs << objectText(f) + QLatin1Char('{') + props + QLatin1Char('}');
                continue;
            }
            text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
            // Qt also splits text where formats differ in something charProperties() does not
            // print. Joining such pieces keeps the dump free of splits that a reader could not
            // explain.
            if (pending && props == pendingProps) {
                pendingText += text;
                continue;
            }
            flush();
            pendingText = text;
            pendingProps = props;
            pending = true;
        }
        flush();
        lines << (QStringList{blockProperties(block.blockFormat())} + runs).join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

QTextCharFormat bold()
{
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    return f;
}

QTextCharFormat sized(qreal points, bool italic)
{
    QTextCharFormat f;
    f.setFontPointSize(points);
    if (italic)
        f.setFontItalic(true);
    return f;
}

QTextCharFormat linked(QTextCharFormat format, const QString &href)
{
    format.setAnchor(true);
    format.setAnchorHref(href);
    return format;
}

namespace {
// Qt's message handler is a plain function without a context argument, so the lines have to live
// in globals. The mutex is there because messages may come from several threads.
QMutex g_logMutex;
QStringList g_logLines;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    g_logLines.clear();
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logLines;
}

// Takes messages of every severity, and does not pass them on to the previous handler.
void LogCapture::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_logMutex);
    g_logLines << message;
}
