/*
 * Paints a round check box in one pass: first the circle, as a filled disc or a grey ring
 * depending on the stored colour, then a check mark over it when the value is non-zero. The colour
 * branch also settles the mark's colour, so the mark is drawn last by code common to both
 * branches. The painter's state is saved and put back around the drawing.
 */
#include "filters/CalendarFilterCheckbox.h"

#include <algorithm>

#include <QPainter>

void CalendarFilterCheckbox::drawImageWithFrameInView(QPainter *painter, const QRectF &frame, int value, bool enabled,
                                                      bool highlighted) const
{
    if (!painter)
        return;
    const QRectF r = frame.adjusted(1, 1, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor mark;
    if (m_calendarColor == km::Color::clearColor()) {
        painter->setPen(QPen(QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0), 1.0));
        painter->setBrush(Qt::NoBrush);
        // A stroke is centred on the ellipse's edge, so the ring sits one unit further in to stay
        // inside r.
        painter->drawEllipse(r.adjusted(1, 1, -1, -1));
        mark = enabled ? QColor::fromRgbF(0.5, 0.5, 0.5) : QColor(Qt::white);
    } else {
        QColor fill = m_calendarColor.toQColor();
        // A colour close to white would vanish on the light lists, its white mark with it: it keeps
        // the clear colour's ring and takes its grey mark.
        const bool nearWhite = std::min({fill.redF(), fill.greenF(), fill.blueF()}) >= kNearWhite;
        // Only the fill turns pale while pressed; the ring and the mark keep full strength.
        if (highlighted)
            fill.setAlphaF(0.4f);
        painter->setPen(nearWhite ? QPen(QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0), 1.0) : QPen(Qt::NoPen));
        painter->setBrush(fill);
        painter->drawEllipse(nearWhite ? r.adjusted(1, 1, -1, -1) : r);
        if (nearWhite)
            mark = enabled ? QColor::fromRgbF(0.5, 0.5, 0.5) : QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
        else
            mark = enabled ? QColor(Qt::white) : QColor::fromRgbF(0.5, 0.5, 0.5);
    }
    if (value != 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawPath(checkBoxShapeForHeight(r.height() - 5));
    }
    painter->restore();
}

QPainterPath CalendarFilterCheckbox::checkBoxShapeForHeight(double s)
{
    // Points are fractions of s. A frame 16 high gives r a height of 14 and s = 9, so (0.978125,
    // 0.145625) lands near (11.8, 8.3) after the final shift.
    const auto p = [s](double x, double y) { return QPointF(x * s, y * s); };
    QPainterPath path;
    path.moveTo(p(0.17625, 0.368125));
    path.cubicTo(p(0.13125, 0.418125), p(0.17625, 0.46375), p(0.17625, 0.46375));
    path.lineTo(p(0.4, 0.719375));
    path.cubicTo(p(0.4, 0.719375), p(0.4275, 0.756875), p(0.45375, 0.756875));
    path.cubicTo(p(0.480625, 0.75625), p(0.505625, 0.719375), p(0.505625, 0.719375));
    path.lineTo(p(0.978125, 0.145625));
    path.cubicTo(p(0.978125, 0.145625), p(1.026875, 0.09375), p(0.978125, 0.050625));
    path.cubicTo(p(0.929375, 0.006875), p(0.885625, 0.050625), p(0.885625, 0.050625));
    path.lineTo(p(0.45375, 0.590625));
    path.lineTo(p(0.26875, 0.368125));
    path.cubicTo(p(0.26875, 0.368125), p(0.221875, 0.318125), p(0.17625, 0.368125));
    path.closeSubpath();
    path.translate(3, 7);
    return path;
}
