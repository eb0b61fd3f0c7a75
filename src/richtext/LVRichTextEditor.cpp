/*
 * Implements text access and selection work on the document of whatever view textView() returns,
 * keeping no state of its own. Reads go from a range to charFormatAt(), which finds the format of
 * the run there, and on to attributeOfFormat(), which extracts one value from it. Attribute
 * changes go from changeSelectionAttributes() to changeRuns(); the caller opens the edit block, so
 * that several ranges share one undo step. Ranges are skipped or clamped against textLength(),
 * which leaves out the document's final paragraph break.
 */
#include "richtext/LVRichTextEditor.h"

#include "richtext/LVAttachmentCells.h"
#include "richtext/LVAttachments.h"
#include "richtext/LVRichTextEditorProtocol.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <functional>

// Helpers of the editor's text commands (not exported).
namespace lvtext {

// The format of the character at the position (before the end of the text); a paragraph break
// answers for the text before it, or for its empty paragraph's typing format.
QTextCharFormat charFormatAt(const QTextDocument *doc, qint64 position);
// Extracts the value of one attribute; an invalid QVariant means that the attribute is absent. The
// block format is used for ParagraphStyle alone.
QVariant attributeOfFormat(const QTextDocument *doc, const QTextCharFormat &format,
                           const QTextBlockFormat &blockFormat, LVTextAttribute key);
// Passes the format of each run inside the range through the change and sets it on that run.
void changeRuns(QTextDocument *doc, QTextCursor &cursor, const LVTextRange &range,
                const std::function<void(QTextCharFormat &)> &change);

} // namespace lvtext

LVRichTextEditorProtocol::~LVRichTextEditorProtocol() = default;
LVRichTextEditor::~LVRichTextEditor() = default;

namespace lvtext {

QTextCharFormat charFormatAt(const QTextDocument *doc, qint64 position)
{
    const QTextBlock block = doc->findBlock(int(position));
    if (!block.isValid())
        return {};
    qint64 p = position;
    // A block's length counts its break. A block at position 10 holding "abc" has length 4, so its
    // break is at 13, and the search below then looks for position 12.
    if (p == block.position() + block.length() - 1) {
        // The paragraph break: an empty paragraph's typing format, else the text before it.
        if (block.length() == 1)
            return block.charFormat();
        --p;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(int(p)))
            return fragment.charFormat();
    }
    return block.charFormat();
}

QVariant attributeOfFormat(const QTextDocument *doc, const QTextCharFormat &format,
                           const QTextBlockFormat &blockFormat, LVTextAttribute key)
{
    switch (key) {
    case LVTextAttribute::Font:
        // Properties the run does not set itself are filled in from the document's default font,
        // so this case gives a valid value even for an unformatted run.
        return format.font().resolve(doc->defaultFont());
    case LVTextAttribute::ForegroundColor:
        // A brush that is present but set to NoBrush counts as no colour, the same as a missing
        // one.
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            return format.foreground().color();
        return {};
    case LVTextAttribute::BackgroundColor:
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
            return format.background().color();
        return {};
    case LVTextAttribute::UnderlineStyle:
        if (format.underlineStyle() != QTextCharFormat::NoUnderline)
            return int(format.underlineStyle());
        return {};
    case LVTextAttribute::StrikethroughStyle:
        if (format.fontStrikeOut())
            return 1;
        return {};
    case LVTextAttribute::Link:
        if (format.isAnchor() && !format.anchorHref().isEmpty())
            return QUrl(format.anchorHref());
        return {};
    case LVTextAttribute::Attachment:
        // An image format counts as an attachment even when attachmentKind() finds no kind for it.
        if (attachmentKind(format) != LVAttachmentKind::None || format.isImageFormat())
            return QVariant::fromValue(QTextFormat(format));
        return {};
    case LVTextAttribute::ParagraphStyle:
        return QVariant::fromValue(QTextFormat(blockFormat));
    }
    return {};
}

} // namespace lvtext

QTextDocument *LVRichTextEditor::attributedText() const
{
    QTextEdit *view = textView();
    return view ? view->document() : nullptr;
}

void LVRichTextEditor::setAttributedString(const QTextDocument &text)
{
    QTextEdit *view = textView();
    QTextDocument *doc = view ? view->document() : nullptr;
    if (!doc) {
        qWarning("LVRichTextView could not set an attributed string");
        return;
    }
    registerAttachmentCells(doc);
    // When handed the view's own document, clearing it would destroy the source before it was
    // copied, so then only the undo history is dropped.
    if (&text != doc) {
        doc->clear();
        QTextCursor cursor(doc);
        cursor.insertFragment(QTextDocumentFragment(&text));
        // The fragment leaves the first paragraph with the target's formats: give every paragraph
        // its own again.
        QTextBlock to = doc->begin();
        // Walks both documents in step and stops at the end of the shorter one. The block
        // character format is copied too, because an empty paragraph has no run that could carry
        // its typing format.
        for (QTextBlock from = text.begin(); from.isValid() && to.isValid(); from = from.next(), to = to.next()) {
            QTextCursor paragraph(to);
            paragraph.setBlockFormat(from.blockFormat());
            paragraph.setBlockCharFormat(from.charFormat());
        }
        view->setTextCursor(QTextCursor(doc));
    }
    // dirty() reads the undo stack, so the insertion above would otherwise count as a change by
    // the user.
    doc->clearUndoRedoStacks();
}

bool LVRichTextEditor::dirty() const
{
    const QTextDocument *doc = attributedText();
    // Follows the undo stack rather than comparing text: undoing every change makes this false
    // again.
    return doc && doc->isUndoRedoEnabled() && doc->isUndoAvailable();
}

void LVRichTextEditor::replaceWith(const QStringList &strings, const QList<LVTextRange> &ranges,
                                   const QList<LVTextRange> &selectedRanges, const QString &actionName)
{
    Q_UNUSED(actionName)
    QTextEdit *view = textView();
    QTextDocument *doc = attributedText();
    if (strings.isEmpty() || ranges.isEmpty() || !doc || !doc->isUndoRedoEnabled() || view->isReadOnly())
        return;
    // Read before the edits, since replacing text can move the view's caret and with it the
    // current format.
    const QTextCharFormat typing = view->currentCharFormat();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // Works from the back so that, with ranges in ascending order, a replacement does not shift
    // those still to come: for {2, 3} and {10, 1}, position 10 is replaced first and 2 to 5 stay
    // where they were. Surplus strings or ranges are ignored.
    for (qsizetype i = qMin(strings.size(), ranges.size()) - 1; i >= 0; --i) {
        const LVTextRange &r = ranges.at(i);
        // The length is asked for anew each time, because the replacements already made may have
        // changed it.
        if (r.location < 0 || r.length < 0 || r.end() > textLength())
            continue;
        cursor.setPosition(int(r.location));
        cursor.setPosition(int(r.end()), QTextCursor::KeepAnchor);
        cursor.insertText(strings.at(i), typing);
    }
    cursor.endEditBlock();
    setSelectedTextRanges(selectedRanges);
}

QList<LVTextRange> LVRichTextEditor::selectedTextRanges() const
{
    QTextEdit *view = textView();
    if (!view)
        return {};
    const QTextCursor cursor = view->textCursor();
    // A caret gives one range of length 0, not an empty list.
    return {LVTextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()}};
}

void LVRichTextEditor::setSelectedTextRanges(const QList<LVTextRange> &ranges)
{
    QTextEdit *view = textView();
    if (!view || ranges.isEmpty())
        return;
    const qint64 length = textLength();
    // Only the first range is used, cut to the text: in a text of length 10, {8, 5} selects 8 to
    // 10. The start is the lower bound for the end, so the selection cannot run backwards.
    const qint64 start = qBound<qint64>(0, ranges.first().location, length);
    const qint64 end = qBound<qint64>(start, ranges.first().end(), length);
    QTextCursor cursor(view->document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

QVariant LVRichTextEditor::attributeAtSelection(LVTextAttribute key) const
{
    return attributeAtRanges(selectedTextRanges(), key);
}

QVariant LVRichTextEditor::attributeAtRanges(const QList<LVTextRange> &ranges, LVTextAttribute key) const
{
    QTextEdit *view = textView();
    if (!view)
        return {};
    const QTextDocument *doc = view->document();
    const qint64 length = textLength();
    QVariant value;
    // At the end of the text there is no character to read, so the typing format and the last
    // paragraph answer instead. An empty list takes the same way.
    if (!ranges.isEmpty() && ranges.first().location != length) {
        for (const LVTextRange &r : ranges) {
            if (r.location >= 0 && r.location < length && r.end() <= length) {
                value = lvtext::attributeOfFormat(doc, lvtext::charFormatAt(doc, r.location),
                                                  doc->findBlock(int(r.location)).blockFormat(), key);
                break;
            }
        }
    } else {
        value = lvtext::attributeOfFormat(doc, view->currentCharFormat(), doc->lastBlock().blockFormat(), key);
    }
    // Font comes back invalid only when no range was inside the text, as attributeOfFormat()
    // otherwise supplies one.
    if (!value.isValid() && key == LVTextAttribute::Font)
        return doc->defaultFont();
    return value;
}

void LVRichTextEditor::changeSelectionAttributes(const std::function<void(QTextCharFormat &)> &change)
{
    QTextEdit *view = textView();
    if (!view)
        return;
    QTextDocument *doc = view->document();
    const QList<LVTextRange> ranges = selectedTextRanges();
    // Nothing follows the caret here, so the change goes to what will be typed next and leaves the
    // document's text alone.
    if (ranges.isEmpty() || ranges.first().location == textLength()) {
        QTextCharFormat typing = view->currentCharFormat();
        change(typing);
        view->setCurrentCharFormat(typing);
        return;
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const LVTextRange &r : ranges) {
        const qint64 length = textLength();
        // A zero length is skipped too, so a caret within the text changes nothing.
        if (r.location < 0 || r.length <= 0 || r.location >= length || r.end() > length)
            continue;
        lvtext::changeRuns(doc, cursor, r, change);
    }
    cursor.endEditBlock();
}

qint64 LVRichTextEditor::textLength() const
{
    const QTextDocument *doc = attributedText();
    // characterCount() includes the final paragraph break, so an empty document counts 1 and has
    // length 0.
    return doc ? doc->characterCount() - 1 : 0;
}

LVTextRange LVRichTextEditor::paragraphRange(const LVTextRange &range) const
{
    const QTextDocument *doc = attributedText();
    if (!doc)
        return {};
    const qint64 length = textLength();
    const qint64 start = qBound<qint64>(0, range.location, length);
    const qint64 end = qBound<qint64>(start, range.end(), length);
    const QTextBlock first = doc->findBlock(int(start));
    // Looks up the last position inside the range, not its end. With "ab" at 0 and "cd" at 3, the
    // range {0, 3} ends just after the first break; looking up 3 would pull in the second
    // paragraph.
    const QTextBlock last = doc->findBlock(int(end > start ? end - 1 : start));
    const qint64 from = first.position();
    // The last paragraph's own break lies beyond textLength(), so the end is cut back there.
    const qint64 to = qMin<qint64>(last.position() + last.length(), length);
    return {from, to - from};
}

namespace lvtext {

// Works in two passes: the new formats are collected first and written afterwards, because setting
// a format can split or merge the fragments being iterated. Formatting moves no characters, so the
// collected positions stay valid.
void changeRuns(QTextDocument *doc, QTextCursor &cursor, const LVTextRange &range,
                const std::function<void(QTextCharFormat &)> &change)
{
    struct Run {
        int from;
        int to;
        QTextCharFormat format;
    };
    QList<Run> runs;
    QList<std::pair<int, QTextCharFormat>> emptyParagraphs;
    const int start = int(range.location);
    const int end = int(range.end());
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        if (block.length() == 1 && block.position() >= start) {
            // An empty paragraph inside the range: what is typed there takes the change too.
            QTextCharFormat format = block.charFormat();
            change(format);
            emptyParagraphs.append({block.position(), format});
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the range: a fragment from 0 to 10 and a range from 4 to 6
            // give a run from 4 to 6. A fragment outside the range gives from >= to and is
            // skipped.
            const int from = qMax(start, fragment.position());
            const int to = qMin(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            QTextCharFormat format = fragment.charFormat();
            change(format);
            runs.append({from, to, format});
        }
    }
    for (const Run &run : runs) {
        cursor.setPosition(run.from);
        cursor.setPosition(run.to, QTextCursor::KeepAnchor);
        // Sets the whole format instead of merging it, so that properties the change cleared
        // really disappear from the run.
        cursor.setCharFormat(run.format);
    }
    for (const auto &[position, format] : emptyParagraphs) {
        cursor.setPosition(position);
        cursor.setBlockCharFormat(format);
    }
}

} // namespace lvtext
