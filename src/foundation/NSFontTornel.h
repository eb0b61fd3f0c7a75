// Variants of a font: line height, bold, italic, another size.
#pragma once

#include <QFont>

// The default height of one laid-out line of the font (ascent, descent and leading, rounded up to
// a whole pixel as text layout does), plus 1.
qreal tornel_lineHeight(const QFont &font);
// The font at the same size with the bold (italic) trait added.
QFont bold(const QFont &font);
QFont italic(const QFont &font);
// The font at another size (points).
QFont fontOfSize(const QFont &font, qreal size);
