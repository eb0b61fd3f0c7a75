// The geometry of the completion check box in its own top-left coordinates: the box (circle or
// rounded rectangle), the percentage pie and the three check marks (normal, long, flat).
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

enum class CheckBoxShape { circle = 0, roundedRect = 1 };

class CheckBoxPathManager {
public:
    CheckBoxPathManager(double lineWidth = 2.0, CheckBoxShape boxType = CheckBoxShape::circle)
        : lineWidth(lineWidth), boxType(boxType) {}

    double size = 0; // side of the drawing square
    double lineWidth;
    CheckBoxShape boxType;

    QPainterPath pathForBox() const;
    // The pie of p percent from the top, clockwise on screen; empty for the rounded rectangle.
    QPainterPath pathForPercentageCircle(qint64 percent) const;
    QList<QPointF> checkMarkPoints() const;
    QList<QPointF> longCheckMarkPoints() const;
    QList<QPointF> flatCheckMarkPoints() const;
    QPainterPath pathForCheckMark() const { return polyline(checkMarkPoints()); }
    QPainterPath pathForLongCheckMark() const { return polyline(longCheckMarkPoints()); }
    QPainterPath pathForFlatCheckMark() const { return polyline(flatCheckMarkPoints()); }

    static QPainterPath polyline(const QList<QPointF> &points);
    // The first fraction (0 to 1) of an open polyline, by length.
    static QList<QPointF> partialPolyline(const QList<QPointF> &points, double fraction);
};
