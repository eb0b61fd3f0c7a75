#include "foundation/NSFontTornel.h"

#include <QTextLayout>

qreal tornel_lineHeight(const QFont &font)
{
    // The height a fresh text layout gives one line of the font, leading included.
    QTextLayout layout(QStringLiteral(" "), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.height() + 1;
}

QFont bold(const QFont &font)
{
    QFont f(font);
    f.setBold(true);
    return f;
}

QFont italic(const QFont &font)
{
    QFont f(font);
    f.setItalic(true);
    return f;
}

QFont fontOfSize(const QFont &font, qreal size)
{
    QFont f(font);
    f.setPointSizeF(size);
    return f;
}
