// Lists of LVRichTextEditor. A list paragraph starts with its marker as text ("\t", the marker, "\t")
// and carries the list's marker format in its block format (LVTextProperty::ListMarkerFormat), with
// the tab stops and indents that line marker and text up.
#include "richtext/LVRichTextEditor.h"

#include "richtext/LVAttachments.h"

#include <QRegularExpression>
#include <algorithm>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// At the start of the searched text: tabs, the shortest run of one or more characters, a tab.
const QString kMarkerPattern = QStringLiteral("^\t+(.+?)\t");

// Tests for the presence of the property, not for a known style. A paragraph whose marker format
// listStyleFromRawValue doesn't recognise still counts as a list paragraph here, while
// listStyleOfBlockFormat reports none for it.
bool isListParagraph(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(LVTextProperty::ListMarkerFormat);
}

// The blocks of a paragraph range; an empty range at the end of the text is its last (empty) block.
QList<QTextBlock> blocksOf(const QTextDocument *doc, const LVTextRange &paragraphs)
{
    QList<QTextBlock> blocks;
    const QTextBlock first = doc->findBlock(int(paragraphs.location));
    for (QTextBlock b = first; b.isValid() && (b == first || b.position() < paragraphs.end()); b = b.next())
        blocks.append(b);
    return blocks;
}

QString markerFormatOf(const QTextBlock &block)
{
    return block.blockFormat().stringProperty(LVTextProperty::ListMarkerFormat);
}

// The item number of a list paragraph: one more than the paragraphs of its list just above it.
int itemNumberOf(const QTextBlock &block)
{
    const QString format = markerFormatOf(block);
    int number = 1;
    // Counts by block format and doesn't read the marker text. With two paragraphs of the same
    // format directly above, the result is 3; a paragraph without a list or with another format
    // ends the count.
    for (QTextBlock b = block.previous(); b.isValid() && isListParagraph(b) && markerFormatOf(b) == format; b = b.previous())
        ++number;
    return number;
}

// Gives the paragraphs of the same list from block on the markers of the numbers from first on.
void renumberFrom(QTextBlock block, int first, QTextCursor &cursor)
{
    if (!block.isValid() || !isListParagraph(block))
        return;
    const QString format = markerFormatOf(block);
    const LVTextList list{format, 1};
    static const QRegularExpression pattern(kMarkerPattern);
    // The number advances in the loop header, so a paragraph whose marker text is missing still
    // uses one up. From first = 3, three paragraphs get 3, 4 and 5 even if the middle one is
    // skipped.
    for (int number = first; block.isValid() && isListParagraph(block) && markerFormatOf(block) == format;
         block = block.next(), ++number) {
        const QRegularExpressionMatch match = pattern.match(block.text());
        if (!match.hasMatch())
            continue;
        const QString marker = list.marker(number);
        if (match.captured(1) == marker)
            continue;
        // Selects the marker between its tabs, and insertText then replaces that selection, so the
        // tabs stay. The caller's cursor is moved by this and must be positioned again afterwards.
        cursor.setPosition(block.position() + int(match.capturedStart(1)));
        cursor.setPosition(block.position() + int(match.capturedEnd(1)), QTextCursor::KeepAnchor);
        cursor.insertText(marker, QTextCharFormat());
    }
}

} // namespace

LVTextList LVRichTextEditor::textList(LVListStyles style)
{
    LVTextList list;
    list.markerFormat = rawValue(style);
    list.startingItemNumber = 1;
    return list;
}

QTextBlockFormat LVRichTextEditor::listParagraphStyle(const LVTextList &list)
{
    QTextBlockFormat format;
    QList<QTextOption::Tab> tabs{QTextOption::Tab(11, QTextOption::LeftTab),
                                 QTextOption::Tab(36, QTextOption::LeftTab)};
    // Adds eleven stops, 56, 84 and so on up to 336, after the two that serve the marker and the
    // text.
    for (int stop = 56; stop <= 336; stop += 28)
        tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
    format.setTabPositions(tabs);
    // Head indent 36: every line starts at 36, the first line's marker at 0 (then its tab to 11).
    format.setLeftMargin(36);
    format.setTextIndent(-36);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    format.setProperty(LVTextProperty::ListMarkerFormat, list.markerFormat);
    return format;
}

LVListStyles LVRichTextEditor::listStyleOfBlockFormat(const QTextBlockFormat &format)
{
    if (!format.hasProperty(LVTextProperty::ListMarkerFormat))
        return LVListStyles::none;
    // A stored format that matches no known style is treated as no list.
    return listStyleFromRawValue(format.stringProperty(LVTextProperty::ListMarkerFormat)).value_or(LVListStyles::none);
}

LVListStyles LVRichTextEditor::currentListStyle() const
{
    const QVariant value = attributeAtSelection(LVTextAttribute::ParagraphStyle);
    return listStyleOfBlockFormat(value.value<QTextFormat>().toBlockFormat());
}

void LVRichTextEditor::applyListStyle(LVListStyles style)
{
    QTextDocument *doc = attributedText();
    if (!doc)
        return;
    const LVTextList list = textList(style);
    qint64 caretOffset = 0;
    // Edit blocks on one document nest, so the edit blocks opened inside the two calls below join
    // this one and the whole change is a single undo step.
    QTextCursor batch(doc);
    batch.beginEditBlock();
    // Must run before applyTextList: insertListMarker skips a paragraph that contains a tab, so
    // old markers would keep new ones out. It also leaves the selection on the shortened
    // paragraphs, which applyTextList then reads.
    removeListFormatting();
    const qint64 start = applyTextList(list, caretOffset);
    batch.endEditBlock();
    // For one paragraph starting at 20 and an inserted marker text of 4 characters, the caret goes
    // to 24, right behind the marker.
    setSelectedTextRanges({LVTextRange{start + caretOffset, 0}});
}

void LVRichTextEditor::removeListFormatting()
{
    QTextDocument *doc = attributedText();
    const QList<LVTextRange> selection = selectedTextRanges();
    if (!doc || selection.isEmpty())
        return;
    const LVTextRange paragraphs = paragraphRange(selection.first());
    const QList<QTextBlock> blocks = blocksOf(doc, paragraphs);
    // Without a list paragraph the method ends here, and the selection stays as the user made it.
    if (std::none_of(blocks.begin(), blocks.end(), isListParagraph))
        return;
    const QRegularExpression pattern(kMarkerPattern);
    if (!pattern.isValid())
        return;
    // Only list paragraphs lose their marker: a leading tab run in other text is the user's own.
    QList<LVTextRange> markers;
    for (const QTextBlock &block : blocks) {
        if (!isListParagraph(block))
            continue;
        const QRegularExpressionMatch match = pattern.match(block.text());
        if (match.hasMatch())
            markers.append({block.position() + match.capturedStart(), match.capturedLength()});
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    qint64 deleted = 0;
    // Goes from the last marker to the first because the positions were taken before any deletion.
    // With markers of 4 characters at 0 and 10, deleting the first one first would move the second
    // to 6.
    for (auto it = markers.crbegin(); it != markers.crend(); ++it) {
        cursor.setPosition(int(it->location));
        cursor.setPosition(int(it->end()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        deleted += it->length;
    }
    // The start is unchanged and the length shrinks by what was deleted: a range of 20 characters
    // that lost two markers of 4 has 12 left.
    const LVTextRange remaining{paragraphs.location, paragraphs.length - deleted};
    for (QTextBlock block : blocksOf(doc, remaining)) {
        if (!isListParagraph(block))
            continue;
        QTextBlockFormat format = block.blockFormat();
        // Clears the marker property alone; margins, indent and tab stops remain in the block
        // format.
        format.clearProperty(LVTextProperty::ListMarkerFormat);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    setSelectedTextRanges({remaining});
}

// Numbers the paragraphs of the first selected range from 1, then gives them the list's block
// format in one go. Returns the start of the range, and caretOffset receives the length of the
// marker text inserted last, or 0 if that paragraph took none.
qint64 LVRichTextEditor::applyTextList(const LVTextList &list, qint64 &caretOffset)
{
    QTextDocument *doc = attributedText();
    const QList<LVTextRange> selection = selectedTextRanges();
    if (!doc || selection.isEmpty())
        return 0;
    const LVTextRange paragraphs = paragraphRange(selection.first());
    const qint64 start = paragraphs.location;
    qint64 end = paragraphs.end();
    qint64 total = 0;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (paragraphs.length == 0) {
        // The caret in an empty paragraph at the end of the text.
        caretOffset = insertListMarker({start, 0}, 1, list);
        total = caretOffset;
    } else {
        // Every paragraph uses up an item number, whether it takes a marker or not.
        qint64 location = start;
        for (int item = 1; location < end; ++item) {
            QTextBlock block = doc->findBlock(int(location));
            const qint64 inserted = insertListMarker({block.position(), block.length()}, item, list);
            caretOffset = inserted;
            total += inserted;
            // The marker went in at the block's start, so the same location still finds this
            // block, now longer. With two paragraphs of 6 characters each and markers of 4,
            // location goes 0, 10, 20 while end grows 12, 16, 20, and the loop stops.
            block = doc->findBlock(int(location));
            location = block.position() + block.length();
            end += inserted;
        }
    }
    // The range ends with the last paragraph's separator, so one position less keeps the selection
    // inside that paragraph. With length 12 and 8 inserted from 0, the end is 19; at 20 the
    // following paragraph would be formatted too. The lower bound covers an empty range where
    // nothing was inserted.
    const qint64 styleEnd = qBound<qint64>(start, start + paragraphs.length + total - 1, textLength());
    cursor.setPosition(int(start));
    cursor.setPosition(int(styleEnd), QTextCursor::KeepAnchor);
    // Replaces the complete block format, also on paragraphs that took no marker because they
    // contain a tab.
    cursor.setBlockFormat(listParagraphStyle(list));
    cursor.endEditBlock();
    return start;
}

qint64 LVRichTextEditor::insertListMarker(const LVTextRange &paragraph, int itemNumber, const LVTextList &list)
{
    QTextDocument *doc = attributedText();
    if (!doc || paragraph.location < 0 || paragraph.location > textLength())
        return 0;
    const QTextBlock block = doc->findBlock(int(paragraph.location));
    // A tab anywhere in the paragraph, not just at its start, keeps the marker out.
    if (block.text().contains(QLatin1Char('\t')))
        return 0;
    const QString marker = QLatin1Char('\t') + list.marker(itemNumber) + QLatin1Char('\t');
    QTextCursor cursor(doc);
    cursor.setPosition(int(paragraph.location));
    // The empty character format keeps the marker from taking on the formatting of the text next
    // to it.
    cursor.insertText(marker, QTextCharFormat());
    return marker.size();
}

// Moves a caret that would land in a marker to one side of it. The list check looks at the current
// position, while the marker is searched in the paragraph of the proposed one. Real selections
// pass through unchanged.
LVTextRange LVRichTextEditor::selectionAvoidingListMarker(const LVTextRange &current, const LVTextRange &proposed) const
{
    const QTextDocument *doc = attributedText();
    if (!doc || proposed.length >= 1)
        return proposed;
    const QVariant style = attributeAtRanges({current}, LVTextAttribute::ParagraphStyle);
    if (listStyleOfBlockFormat(style.value<QTextFormat>().toBlockFormat()) == LVListStyles::none)
        return proposed;
    const QRegularExpression pattern(kMarkerPattern);
    if (!pattern.isValid())
        return proposed;
    const QTextBlock block = doc->findBlock(int(qBound<qint64>(0, proposed.location, textLength())));
    const QRegularExpressionMatch match = pattern.match(block.text());
    if (!match.hasMatch())
        return proposed;
    const qint64 markerStart = block.position() + match.capturedStart();
    const qint64 markerEnd = markerStart + match.capturedLength();
    // With a marker from 10 to 14 and a proposed caret at 12, a move leftwards from 14 gives 9,
    // the end of the paragraph above, and a move rightwards gives 14. A marker at position 0 has
    // no place before it, so there the proposal stands.
    if (markerStart > 0 && markerEnd > proposed.location)
        return {proposed.location < current.location ? markerStart - 1 : markerEnd, 0};
    return proposed;
}

// Returns false with nothing changed when the selection doesn't start in a paragraph of a known
// list style; true means the line break has been carried out here.
bool LVRichTextEditor::insertLineBreakInList()
{
    QTextEdit *view = textView();
    QTextDocument *doc = attributedText();
    if (!view || !doc)
        return false;
    QTextCursor cursor = view->textCursor();
    const QTextBlock block = doc->findBlock(cursor.selectionStart());
    if (!isListParagraph(block) || listStyleOfBlockFormat(block.blockFormat()) == LVListStyles::none)
        return false;
    const LVTextList list{markerFormatOf(block), 1};
    static const QRegularExpression pattern(kMarkerPattern);
    const QRegularExpressionMatch match = pattern.match(block.text());
    // Marker end, item number and typing format are read before the first edit, since the edits
    // below change text and positions. Without a marker, markerEnd is the block's start, which
    // rules out the "at the marker" case.
    const int markerEnd = match.hasMatch() ? block.position() + int(match.capturedEnd()) : block.position();
    const QTextCharFormat typing = view->currentCharFormat();
    const int number = itemNumberOf(block);

    cursor.beginEditBlock();
    // The match covers the whole text when nothing follows the marker, for example 4 matched
    // characters in a text of 4.
    if (!cursor.hasSelection() && match.hasMatch() && match.capturedLength() == block.text().size()) {
        // An empty item: the list ends here; the paragraph keeps no marker and no list style.
        const QTextBlock next = block.next();
        cursor.setPosition(block.position());
        cursor.setPosition(markerEnd, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(QTextBlockFormat());
        // The paragraphs below are now cut off from the items above, so they count from 1 again.
        renumberFrom(next, 1, cursor);
        // renumberFrom may have left the cursor in a later paragraph.
        cursor.setPosition(block.position());
        cursor.endEditBlock();
        view->setTextCursor(cursor);
        view->setCurrentCharFormat(typing);
        return true;
    }
    cursor.removeSelectedText();
    if (cursor.position() < markerEnd) {
        // At the marker: a new empty item above this one.
        cursor.setPosition(block.position());
        cursor.insertText(QLatin1Char('\t') + list.marker(number) + QLatin1Char('\t'), QTextCharFormat());
        cursor.insertBlock();
        const QTextBlock moved = cursor.block();
        // With the caret at the marker of item 2, the new empty item takes 2 and the old text,
        // pushed down, becomes 3.
        renumberFrom(moved, number + 1, cursor);
        // Matched again because the new number's marker may differ in length from the old one.
        const QRegularExpressionMatch movedMarker = pattern.match(moved.text());
        cursor.setPosition(moved.position() + (movedMarker.hasMatch() ? int(movedMarker.capturedEnd()) : 0));
    } else {
        // The new item keeps the paragraph's list style (insertBlock copies the block format).
        cursor.insertBlock();
        const int start = cursor.position();
        cursor.insertText(QLatin1Char('\t') + list.marker(number + 1) + QLatin1Char('\t'), QTextCharFormat());
        // Remembered because renumberFrom moves the cursor. It edits just the paragraphs below, so
        // this position, between the new marker and the text split off, stays right.
        const int caret = cursor.position();
        // A break in item 2 makes the new item 3, so the item of the same list that was 3 becomes
        // 4.
        renumberFrom(doc->findBlock(start).next(), number + 2, cursor);
        cursor.setPosition(caret);
    }
    cursor.endEditBlock();
    view->setTextCursor(cursor);
    // Comes after setTextCursor, which takes the current format from the new caret position, here
    // next to the unformatted marker. Restoring it lets typing go on in the user's format.
    view->setCurrentCharFormat(typing);
    return true;
}
