/*
 * Measures and draws text by turning attributes into a font, Qt layout flags and, for the
 * truncating modes, text already cut to the width. Drawing and constrained measuring share
 * layoutFlags and fittedText, so a change to either must suit both, or measured sizes stop
 * matching what is drawn. Unconstrained measuring uses the font alone.
 */
#include "foundation/NSStringKMStringDrawing.h"

#include "foundation/SystemFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <cmath>

using km::LineBreakMode;
using km::ParagraphStyle;
using km::TextAlignment;
using km::TextAttributes;

namespace {

constexpr qreal kDefaultFontSize = 12;

QFont fontOf(const TextAttributes &attributes)
{
    return attributes.font ? *attributes.font : systemFontOfSize(kDefaultFontSize);
}

ParagraphStyle styleOf(const TextAttributes &attributes)
{
    return attributes.paragraphStyle.value_or(ParagraphStyle{});
}

int alignmentFlags(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Right:
        return Qt::AlignRight;
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Justified:
        return Qt::AlignJustify;
    case TextAlignment::Left:
        // In a right-to-left layout Qt mirrors a plain AlignLeft to the right edge. AlignAbsolute
        // prevents that, while Natural, which ends in AlignLeading, follows the direction.
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlignment::Natural:
        break;
    }
    return Qt::AlignLeading;
}

std::optional<Qt::TextElideMode> elideMode(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::TruncatingHead:
        return Qt::ElideLeft;
    case LineBreakMode::TruncatingTail:
        return Qt::ElideRight;
    case LineBreakMode::TruncatingMiddle:
        return Qt::ElideMiddle;
    default:
        return std::nullopt;
    }
}

int layoutFlags(const ParagraphStyle &style)
{
    int flags = Qt::AlignTop | alignmentFlags(style.alignment);
    // Modes other than these two add no wrap flag, so only line breaks in the text itself start
    // new lines.
    if (style.lineBreakMode == LineBreakMode::WordWrapping)
        flags |= Qt::TextWordWrap;
    else if (style.lineBreakMode == LineBreakMode::CharWrapping)
        flags |= Qt::TextWrapAnywhere;
    return flags;
}

// The truncating modes keep each line of the text on one line, cut to the width.
QString fittedText(const QString &text, const QFontMetricsF &metrics, LineBreakMode mode, qreal width)
{
    const std::optional<Qt::TextElideMode> elide = elideMode(mode);
    if (!elide)
        return text;
    // Eliding works on a single line, so each one is cut by itself: of a long first line and a
    // short second, only the first gets an ellipsis and the break between them stays.
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = metrics.elidedText(line, *elide, width);
    return lines.join(u'\n');
}

QSizeF ceiled(QSizeF size)
{
    return ceilSize(size.width(), size.height());
}

} // namespace

TextAttributes attributeDictionaryForLineBreakModeAlignmentFont(LineBreakMode mode, TextAlignment alignment,
                                                                const std::optional<QFont> &font)
{
    TextAttributes attributes;
    attributes.font = font;
    // WordWrapping with Left leaves paragraphStyle empty; styleOf then supplies ParagraphStyle{},
    // so mode and alignment come from that type's defaults and not from the arguments.
    if (mode != LineBreakMode::WordWrapping || alignment != TextAlignment::Left) {
        ParagraphStyle style;
        if (mode != LineBreakMode::WordWrapping)
            style.lineBreakMode = mode;
        style.alignment = alignment;
        attributes.paragraphStyle = style;
    }
    return attributes;
}

QSizeF km_sizeWithAttributes(const QString &text, const TextAttributes &attributes)
{
    // Flags of 0 leave out Qt::TextSingleLine, so line breaks in the text still add to the height.
    return ceiled(QFontMetricsF(fontOf(attributes)).size(0, text));
}

QSizeF km_sizeWithFont(const QString &text, const QFont &font)
{
    return km_sizeWithAttributes(text, TextAttributes{font, std::nullopt});
}

QSizeF km_sizeWithFontConstrainedToSizeLineBreakMode(const QString &text, const QFont &font, QSizeF size,
                                                     LineBreakMode mode)
{
    const TextAttributes attributes =
        attributeDictionaryForLineBreakModeAlignmentFont(mode, TextAlignment::Left, font);
    const QFontMetricsF metrics(font);
    // The rectangle gives the width to wrap at but does not cap the result: text needing more
    // lines than fit answers a height beyond size.height().
    const QRectF bounds = metrics.boundingRect(QRectF(QPointF(0, 0), size), layoutFlags(styleOf(attributes)),
                                               fittedText(text, metrics, mode, size.width()));
    return ceiled(bounds.size());
}

void km_drawInRectWithAttributes(const QString &text, QPainter &painter, const QRectF &rect,
                                 const TextAttributes &attributes)
{
    const QFont font = fontOf(attributes);
    const ParagraphStyle style = styleOf(attributes);
    // The caller gets its own font back at restore. The pen is never set here, so the text takes
    // the caller's colour.
    painter.save();
    painter.setFont(font);
    // Metrics are taken for the painter's device, whose resolution may differ from the screen's;
    // cutting by screen metrics could leave lines too long or too short there.
    painter.drawText(
        rect, layoutFlags(style),
        fittedText(text, QFontMetricsF(font, painter.device()), style.lineBreakMode, rect.width()));
    painter.restore();
}

void km_drawInRectWithFontLineBreakModeAlignment(const QString &text, QPainter &painter, const QRectF &rect,
                                                 const QFont &font, LineBreakMode mode,
                                                 TextAlignment alignment)
{
    km_drawInRectWithAttributes(text, painter, rect,
                                attributeDictionaryForLineBreakModeAlignmentFont(mode, alignment, font));
}

QSizeF km_drawReturningSizeInRectWithFontLineBreakModeAlignment(const QString &text, QPainter &painter,
                                                                const QRectF &rect, const QFont &font,
                                                                LineBreakMode mode, TextAlignment alignment)
{
    const TextAttributes attributes = attributeDictionaryForLineBreakModeAlignmentFont(mode, alignment, font);
    km_drawInRectWithAttributes(text, painter, rect, attributes);
    return km_sizeWithAttributes(text, attributes);
}

QSizeF ceilSize(double width, double height)
{
    // Narrowing to float first drops tiny excesses of double arithmetic: 12.00000001 becomes 12
    // and stays 12, where rounding up the double would give 13. A real fraction survives, so 12.01
    // gives 13.
    return QSizeF(std::ceil(static_cast<float>(width)), std::ceil(static_cast<float>(height)));
}
