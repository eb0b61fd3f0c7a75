// Measuring and drawing plain text with a font, a line-break mode and an alignment. Sizes are
// rounded up to whole points; text is drawn from the top of the rectangle, clipped to it, in the
// painter's pen. Without a font the system font of 12 points is used.
#pragma once

#include "foundation/TextAttributes.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

// The font when given; a paragraph style only when the mode or the alignment is not 0: the default
// style with the mode (when not 0) and the alignment.
km::TextAttributes attributeDictionaryForLineBreakModeAlignmentFont(km::LineBreakMode mode,
                                                                    km::TextAlignment alignment,
                                                                    const std::optional<QFont> &font);

// The unconstrained size of the text (each line as long as it is), rounded up by ceilSize.
QSizeF km_sizeWithAttributes(const QString &text, const km::TextAttributes &attributes);
QSizeF km_sizeWithFont(const QString &text, const QFont &font);
// The size of the text laid out in the width of `size` by the mode (lines wrapped, or each line
// truncated to the width), with the font's leading; rounded up by ceilSize.
QSizeF km_sizeWithFontConstrainedToSizeLineBreakMode(const QString &text, const QFont &font, QSizeF size,
                                                     km::LineBreakMode mode);

void km_drawInRectWithAttributes(const QString &text, QPainter &painter, const QRectF &rect,
                                 const km::TextAttributes &attributes);
void km_drawInRectWithFontLineBreakModeAlignment(const QString &text, QPainter &painter, const QRectF &rect,
                                                 const QFont &font, km::LineBreakMode mode,
                                                 km::TextAlignment alignment);
// Draws as above, then answers the unconstrained size (not clipped to the rectangle).
QSizeF km_drawReturningSizeInRectWithFontLineBreakModeAlignment(const QString &text, QPainter &painter,
                                                                const QRectF &rect, const QFont &font,
                                                                km::LineBreakMode mode,
                                                                km::TextAlignment alignment);

// Each value taken as a 32-bit float and rounded up to a whole number.
QSizeF ceilSize(double width, double height);
