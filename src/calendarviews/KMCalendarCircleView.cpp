/*
 * Paints the swatch as two antialiased paths, a fill and then a border stroke, both rebuilt from
 * the widget's current size on each paint; setting a colour only stores it and schedules a
 * repaint.
 */
#include "calendarviews/KMCalendarCircleView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

KMCalendarCircleView::KMCalendarCircleView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void KMCalendarCircleView::setCalendarColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

QColor KMCalendarCircleView::backgroundColor() const
{
    QColor c = m_color.value_or(QColor(Qt::white));
    c.setAlphaF(0.9f);
    return c;
}

void KMCalendarCircleView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = cornerRadius();
    const QRectF bounds = rect();
    QPainterPath swatch;
    swatch.addRoundedRect(bounds, r, r);
    p.fillPath(swatch, backgroundColor());
    // The border lies inside the bounds, as a layer's does.
    const double half = kBorderWidth / 2;
    QPainterPath border;
    // A stroke is centred on its path: at width 20 the radius 10 becomes 9.5, on a path inset by
    // 0.5.
    border.addRoundedRect(bounds.adjusted(half, half, -half, -half), std::max(0.0, r - half), std::max(0.0, r - half));
    p.setPen(QPen(borderColor(), kBorderWidth));
    p.drawPath(border);
}
