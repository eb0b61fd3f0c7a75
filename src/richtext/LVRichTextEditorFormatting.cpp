// Character formatting and paragraph alignment of LVRichTextEditor.
#include "richtext/LVRichTextEditor.h"

#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Sets the font's face, size, weight and style on the format; underline, strikethrough and overline
// are attributes of their own and stay as they are.
void setFontKeepingDecorations(QTextCharFormat &format, const QFont &font)
{
    const int decorations[] = {QTextFormat::TextUnderlineStyle, QTextFormat::FontUnderline,
                               QTextFormat::FontStrikeOut, QTextFormat::FontOverline};
    QList<std::pair<int, QVariant>> kept;
    // Saves just the properties that are present, so that an absent decoration stays absent
    // instead of coming back as an explicit "off".
    for (int property : decorations) {
        if (format.hasProperty(property))
            kept.append({property, format.property(property)});
    }
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    // With FontPropertiesAll, setFont also writes the font's own underline, strikeout and
    // overline, so these are wiped before the saved values return. Without this step an underlined
    // font would underline text that had no underline.
    for (int property : decorations)
        format.clearProperty(property);
    for (const auto &[property, value] : kept)
        format.setProperty(property, value);
}

// Yields a default QFont when the variant can't be turned into a font. Callers therefore check for
// QMetaType::QFont first, or the default font would pass for the selection's.
QFont fontOf(const QVariant &value)
{
    return value.value<QFont>();
}

} // namespace

// The two trait bits are tested separately, so a mask with both changes weight and slant together,
// and a trait outside the mask keeps its value. Turning bold off writes QFont::Normal, whatever
// the weight was before.
void LVRichTextEditor::setFontTrait(LVFontTraitMask trait, bool on)
{
    if (attributeAtSelection(LVTextAttribute::Font).typeId() != QMetaType::QFont)
        return;
    changeSelectionAttributes([trait, on](QTextCharFormat &format) {
        if (trait & LVBoldFontMask)
            format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        if (trait & LVItalicFontMask)
            format.setFontItalic(on);
    });
}

void LVRichTextEditor::setUnderline(bool on)
{
    changeSelectionAttributes([on](QTextCharFormat &format) {
        // Qt keeps underlining in two properties, FontUnderline and TextUnderlineStyle. Switching
        // it off clears both, which leaves the format without an underline attribute rather than
        // with an explicit "none".
        format.clearProperty(QTextFormat::FontUnderline);
        if (on)
            format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        else
            format.clearProperty(QTextFormat::TextUnderlineStyle);
    });
}

void LVRichTextEditor::setStrikethrough(bool on)
{
    changeSelectionAttributes([on](QTextCharFormat &format) {
        if (on)
            format.setFontStrikeOut(true);
        else
            format.clearProperty(QTextFormat::FontStrikeOut);
    });
}

void LVRichTextEditor::applyFont(const QFont &font)
{
    changeSelectionAttributes([&font](QTextCharFormat &format) { setFontKeepingDecorations(format, font); });
}

void LVRichTextEditor::applyFontFamily(const QString &family)
{
    if (attributeAtSelection(LVTextAttribute::Font).typeId() != QMetaType::QFont)
        return;
    changeSelectionAttributes([&family](QTextCharFormat &format) {
        // The older single-family property could otherwise stay in the format beside the new
        // family list and name a different font.
        format.clearProperty(QTextFormat::OldFontFamily);
        format.setFontFamilies(QStringList{family});
    });
}

void LVRichTextEditor::applyFontSize(qreal points)
{
    if (attributeAtSelection(LVTextAttribute::Font).typeId() != QMetaType::QFont)
        return;
    changeSelectionAttributes([points](QTextCharFormat &format) {
        // A format can hold a pixel size and a point size side by side, so the old pixel size has
        // to go for the point size to decide alone.
        format.clearProperty(QTextFormat::FontPixelSize);
        format.setFontPointSize(points);
    });
}

void LVRichTextEditor::setTextColor(const QColor &color)
{
    changeSelectionAttributes([&color](QTextCharFormat &format) { format.setForeground(color); });
}

void LVRichTextEditor::setHighlightColor(const QColor &color)
{
    changeSelectionAttributes([&color](QTextCharFormat &format) {
        // An invalid QColor means "no highlight": the background property is removed instead of
        // being set to some colour.
        if (color.isValid())
            format.setBackground(color);
        else
            format.clearProperty(QTextFormat::BackgroundBrush);
    });
}

QString LVRichTextEditor::currentFontFamily() const
{
    const QVariant value = attributeAtSelection(LVTextAttribute::Font);
    if (value.typeId() != QMetaType::QFont)
        return {};
    const QFont font = fontOf(value);
    // The family list comes first because applyFontFamily writes that property. The single family
    // name is next, and QFontInfo last, which reports the font the system really matched when the
    // format names none.
    if (!font.families().isEmpty() && !font.families().first().isEmpty())
        return font.families().first();
    if (!font.family().isEmpty())
        return font.family();
    return QFontInfo(font).family();
}

int LVRichTextEditor::currentFontTraits() const
{
    const QVariant value = attributeAtSelection(LVTextAttribute::Font);
    if (value.typeId() != QMetaType::QFont)
        return 0;
    const QFont font = fontOf(value);
    // QFont::bold() holds for weights above Medium, so DemiBold text reports the bold bit too.
    return (font.bold() ? LVBoldFontMask : 0) | (font.italic() ? LVItalicFontMask : 0);
}

void LVRichTextEditor::applyAlignment(LVTextAlignment alignment)
{
    const QList<LVTextRange> ranges = selectedTextRanges();
    QTextDocument *doc = attributedText();
    if (ranges.isEmpty() || !doc)
        return;
    // The paragraphs of the first range only; for a caret its paragraph's format is also what the
    // next typed text takes.
    const LVTextRange paragraphs = paragraphRange(ranges.first());
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const QTextBlock first = doc->findBlock(int(paragraphs.location));
    // The test for the first block lets an empty range at the end of the text still reach its
    // paragraph: with location and end both 10, "position < end" alone would be false at once.
    for (QTextBlock block = first; block.isValid() && (block == first || block.position() < paragraphs.end());
         block = block.next()) {
        // Starting from a copy matters because setBlockFormat replaces the whole format; list
        // marker, indents and tab stops would be lost otherwise.
        QTextBlockFormat format = block.blockFormat();
        switch (alignment) {
        case LVTextAlignment::Left:
            format.setAlignment(Qt::AlignLeft);
            break;
        case LVTextAlignment::Right:
            format.setAlignment(Qt::AlignRight);
            break;
        case LVTextAlignment::Center:
            format.setAlignment(Qt::AlignHCenter);
            break;
        case LVTextAlignment::Justified:
            format.setAlignment(Qt::AlignJustify);
            break;
        case LVTextAlignment::Natural:
            // Natural is stored as the absence of the property, which currentAlignment reads back
            // as Left.
            format.clearProperty(QTextFormat::BlockAlignment);
            break;
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

LVTextAlignment LVRichTextEditor::currentAlignment() const
{
    const QVariant value = attributeAtSelection(LVTextAttribute::ParagraphStyle);
    const QTextBlockFormat format = value.value<QTextFormat>().toBlockFormat();
    if (!format.hasProperty(QTextFormat::BlockAlignment))
        return LVTextAlignment::Left;
    // The mask drops vertical flags, so that just the horizontal part is compared.
    const Qt::Alignment horizontal = format.alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignJustify)
        return LVTextAlignment::Justified;
    if (horizontal & Qt::AlignHCenter)
        return LVTextAlignment::Center;
    if (horizontal & Qt::AlignRight)
        return LVTextAlignment::Right;
    return LVTextAlignment::Left;
}
