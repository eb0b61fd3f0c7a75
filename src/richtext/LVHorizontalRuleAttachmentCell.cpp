/*
 * Draws a horizontal rule as an inline text object. Layout asks intrinsicSize() how much room to
 * reserve, and painting hands the rectangle to drawObject(), which passes it on to
 * drawWithFrame().
 */
#include "richtext/LVHorizontalRuleAttachmentCell.h"

#include "richtext/LVTextAttachmentCell.h"

#include <QPainter>

namespace {

constexpr qreal kRuleHeight = 8.0;

} // namespace

LVHorizontalRuleAttachmentCell::LVHorizontalRuleAttachmentCell(QObject *parent)
    : QObject(parent)
{
}

QRectF LVHorizontalRuleAttachmentCell::cellFrame(const QTextFormat &, const QRectF &lineFragment) const
{
    return QRectF(0, 0, lineFragment.width(), kRuleHeight);
}

void LVHorizontalRuleAttachmentCell::drawWithFrame(QPainter *painter, const QRectF &frame) const
{
    const QRectF r = frame.adjusted(2, 0, -2, 0);
    // In a frame 300 wide at x 0, r runs from 2 to 298 and the line from 2 to 278.
    painter->fillRect(QRectF(r.x(), r.y() + 3, r.width() - 20, 1), QColor(Qt::lightGray));
}

QSizeF LVHorizontalRuleAttachmentCell::intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format)
{
    return cellFrame(format, LVTextAttachmentCell::proposedLineFragment(doc, posInDocument, format)).size();
}

void LVHorizontalRuleAttachmentCell::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                                const QTextFormat &)
{
    drawWithFrame(painter, rect);
}
