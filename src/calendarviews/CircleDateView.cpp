/*
 * Paints a short label over a filled disc whose geometry is cached for the current widget size.
 * Painting and the geometry readers go through ensureDisc(), which rebuilds only when needed,
 * while the setters leave the geometry alone and just request a repaint.
 */
#include "calendarviews/CircleDateView.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>

CircleDateView::CircleDateView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_font.setPointSizeF(11);
    m_font.setBold(true);
}

// A 25 by 25 view has an inset of 23 by 23, so the radii are truncated from 11.5 to 11 and the
// disc is 22 wide. A side of 1 gives a zero radius and an empty rectangle, which paintEvent skips.
CircleDateView::Disc CircleDateView::discForBounds(const QSizeF &bounds)
{
    const QRectF inset = QRectF(QPointF(0, 0), bounds).adjusted(1, 1, -1, -1);
    Disc disc;
    disc.rx = std::trunc(inset.width() / 2);
    disc.ry = std::trunc(inset.height() / 2);
    disc.rect = QRectF(inset.center().x() - disc.rx, inset.center().y() - disc.ry, 2 * disc.rx, 2 * disc.ry);
    return disc;
}

void CircleDateView::ensureDisc() const
{
    // An empty size keeps the last disc and its remembered size.
    if (size().isEmpty() || size() == m_builtFor)
        return;
    m_hasInitialized = true;
    m_builtFor = size();
    m_disc = discForBounds(size());
    ++m_builds;
}

void CircleDateView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size that is not empty rebuilds the disc, also after an empty one.
    if (!size().isEmpty() && size() != event->oldSize())
        m_builtFor = QSize();
    ensureDisc();
    update();
}

void CircleDateView::setDarkTheme(bool on)
{
    m_darkTheme = on;
    update();
}

QColor CircleDateView::discColor() const
{
    return m_darkTheme ? QColor::fromRgbF(1.0f, 0.43f, 0.43f, 1.0f) : QColor(255, 59, 48);
}

void CircleDateView::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void CircleDateView::setFont(const QFont &font)
{
    m_font = font;
    update();
}

void CircleDateView::setMaskRect(const QRectF &rect)
{
    m_maskRect = rect;
    update();
}

void CircleDateView::paintEvent(QPaintEvent *)
{
    ensureDisc();
    if (!m_hasInitialized || m_disc.rect.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_maskRect.isEmpty())
        p.setClipRect(m_maskRect);
    QPainterPath path;
    path.addRoundedRect(m_disc.rect, m_disc.rx, m_disc.rx);
    const QColor fill = discColor();
    QColor stroke = fill;
    stroke.setAlphaF(0.75f);
    p.fillPath(path, fill);
    p.setPen(QPen(stroke, 0.5));
    p.drawPath(path);
    if (m_title.isEmpty())
        return;
    // The mask cuts the disc only; clipping is switched off so that the label is drawn whole.
    p.setClipping(false);
    p.setFont(m_font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 2, width(), height()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_title);
}
