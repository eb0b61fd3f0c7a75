/*
 * Paints the layers of a list row as plain filled rectangles; the background follows the palette,
 * while selection and drop feedback use fixed colours.
 */
#include "app/MainViewListRowView.h"

#include <QPainter>
#include <QPalette>

QColor MainViewListRowView::selectionColor() const
{
    return m_emphasized ? QColor::fromRgbF(0.203f, 0.368f, 0.948f, 1.0f) : QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
}

bool MainViewListRowView::isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so the lower half counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

void MainViewListRowView::drawBackground(QPainter &painter, const QRect &row, const QPalette &palette) const
{
    painter.fillRect(row, palette.color(QPalette::Base));
    if (!m_drawSeparator)
        return;
    const float grey = isDark(palette) ? 0.2f : 0.9f;
    // QRect::bottom() is top + height - 1: a row at 0 with height 24 gets its line at y 23.
    painter.fillRect(QRect(row.left(), row.bottom(), row.width(), 1), QColor::fromRgbF(grey, grey, grey, 1.0f));
}

void MainViewListRowView::drawSelection(QPainter &painter, const QRect &rect) const
{
    painter.fillRect(rect, selectionColor());
}

void MainViewListRowView::drawDraggingDestinationFeedback(QPainter &painter, const QRect &rect) const
{
    QColor c = selectionColor();
    // Half transparent, so what was painted before shows through the drop target.
    c.setAlphaF(0.5f);
    painter.fillRect(rect, c);
}
