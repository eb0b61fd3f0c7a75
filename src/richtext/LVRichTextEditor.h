// The editor protocol of the rich text editor. An adopter supplies its text view, delegate, editable
// flag and resource folder; everything else has a default here that works through the adopter's
// text view: text access and the selection primitives (LVRichTextEditor.cpp), character formatting
// and alignment (LVRichTextEditorFormatting.cpp) and lists (LVRichTextEditorLists.cpp).
//
// The attributed text is the text view's QTextDocument itself. Every command is one edit block of
// the document, so one undo step, and changes only its own property, run by run: pictures, check
// boxes and links inside a formatted range stay. The static factory of the protocol belongs to the
// adopter (LVRichTextEditorController). Main thread only.
#pragma once

#include "richtext/LVListStyles.h"
#include "richtext/LVRichTextExport.h"
#include "richtext/LVTextList.h"
#include "richtext/LVTextRange.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

class LVRichTextEditorProtocol;
class QTextDocument;
class QTextEdit;

// The attributes a command or the toolbar reads at the selection.
enum class LVTextAttribute {
    Font, // QFont, resolved against the document's default font
    ForegroundColor, // QColor
    BackgroundColor, // QColor
    UnderlineStyle, // int: QTextCharFormat::UnderlineStyle, absent when not underlined
    StrikethroughStyle, // int: 1, absent when not struck through
    Link, // QUrl
    Attachment, // QTextCharFormat of the object character
    ParagraphStyle, // QTextBlockFormat of the character's paragraph
};

// Font traits as their mask bits.
enum LVFontTraitMask : int {
    LVItalicFontMask = 1,
    LVBoldFontMask = 2,
};

// In the numbering the alignment control's segment tags use.
enum class LVTextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

class LVRICHTEXT_EXPORT LVRichTextEditor {
public:
    virtual ~LVRichTextEditor();

    // ---- what an adopter supplies ----
    virtual QTextEdit *textView() const = 0;
    virtual void setTextView(QTextEdit *textView) = 0;
    virtual LVRichTextEditorProtocol *delegate() const = 0;
    virtual void setDelegate(LVRichTextEditorProtocol *delegate) = 0;
    virtual bool editable() const = 0;
    virtual void setEditable(bool editable) = 0;
    virtual QUrl resourceBasePath() const = 0; // empty: none
    virtual void setResourceBasePath(const QUrl &url) = 0;

    // ---- text access ----
    // The text view's document itself (null without a text view): later edits show in it.
    virtual QTextDocument *attributedText() const;
    // Replaces the content with a copy of the text and empties the undo stack, so that `dirty` reads
    // false. Without a text view it logs "LVRichTextView could not set an attributed string".
    virtual void setAttributedString(const QTextDocument &text);
    // Whether an undoable change was made since the text was last set.
    virtual bool dirty() const;
    // Replaces range i with string i (typing format), last range first, in one undo step, then
    // selects selectedRanges. Ranges outside the text are skipped. Nothing when either list is
    // empty, the document keeps no undo, or the view is read-only. Qt's undo stack has no action
    // names: actionName is accepted for the protocol and not shown anywhere.
    void replaceWith(const QStringList &strings, const QList<LVTextRange> &ranges,
                     const QList<LVTextRange> &selectedRanges, const QString &actionName = {});

    // ---- selection primitives ----
    // The selection as ranges, in selection order. A QTextEdit has one selection; an adopter with
    // several overrides both.
    virtual QList<LVTextRange> selectedTextRanges() const;
    virtual void setSelectedTextRanges(const QList<LVTextRange> &ranges);
    // The attribute of the character at the first range inside the text (the character after a
    // caret), else of the typing format when the selection starts at the end of the text; the
    // view's font for an absent font, an invalid QVariant otherwise.
    QVariant attributeAtSelection(LVTextAttribute key) const;
    // Passes the format of every run of every selected range inside the text through the change
    // and stores the result on that run, in one undo step. When the selection starts at the end of
    // the text, the typing format is changed instead; a caret elsewhere changes nothing.
    void changeSelectionAttributes(const std::function<void(QTextCharFormat &)> &change);

    // ---- character formatting ----
    void setFontTrait(LVFontTraitMask trait, bool on);
    void setUnderline(bool on);
    void setStrikethrough(bool on);
    void applyFont(const QFont &font);
    void applyFontFamily(const QString &family);
    // The point size, run by run: each run keeps its family and traits.
    void applyFontSize(qreal points);
    void setTextColor(const QColor &color);
    // An invalid colour removes the highlight.
    void setHighlightColor(const QColor &color);
    QString currentFontFamily() const;
    int currentFontTraits() const; // LVFontTraitMask bits

    // ---- alignment ----
    void applyAlignment(LVTextAlignment alignment);
    LVTextAlignment currentAlignment() const; // natural and none read as left

    // ---- lists ----
    static LVTextList textList(LVListStyles style);
    static QTextBlockFormat listParagraphStyle(const LVTextList &list);
    // The list style a block format carries; none when it carries no list or an unknown format.
    static LVListStyles listStyleOfBlockFormat(const QTextBlockFormat &format);
    LVListStyles currentListStyle() const;
    // Turns the paragraphs of the selection into a list of that style, in one undo step.
    void applyListStyle(LVListStyles style);
    // Removes the markers and the list from the selected list paragraphs; other paragraphs keep
    // their text.
    void removeListFormatting();
    // Writes the markers and sets the list paragraph style; returns the start of the paragraphs.
    qint64 applyTextList(const LVTextList &list, qint64 &caretOffset);
    // Inserts the marker of an item at the start of the paragraph; 0 when the paragraph holds a tab.
    qint64 insertListMarker(const LVTextRange &paragraph, int itemNumber, const LVTextList &list);
    // A line end typed in a list paragraph: a new item with the next marker after the caret (the
    // items below renumbered), or, in an item that holds only its marker, the end of the list there.
    // One undo step. False when the caret's paragraph is no list paragraph (nothing done).
    bool insertLineBreakInList();
    // The range to select in place of proposed, so that a caret moved within a list never ends
    // inside a marker or at its start.
    LVTextRange selectionAvoidingListMarker(const LVTextRange &current, const LVTextRange &proposed) const;

protected:
    // attributeAtSelection() for the given ranges in place of the selection.
    QVariant attributeAtRanges(const QList<LVTextRange> &ranges, LVTextAttribute key) const;
    // The document's length in positions (QTextDocument::characterCount() - 1); 0 without a view.
    qint64 textLength() const;
    // The paragraphs the range touches, as one range that ends after the last paragraph's break
    // (or at the end of the text).
    LVTextRange paragraphRange(const LVTextRange &range) const;
};
