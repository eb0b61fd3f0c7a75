/*
 * Computes the box, pie and check marks from size, lineWidth and boxType, anew on each call, so a
 * changed field takes effect with the next call. Set size first: it starts at 0. The three marks
 * have three points each in the same order (short arm, corner, long arm), so one can be morphed
 * into another by pairing points.
 */
#include "taskviews/CheckBoxPathManager.h"

#include <QLineF>

#include <cmath>

// Insets the box by twice the line width. With size 24 and line width 2 the circle has radius 8
// around (12, 12), and the rounded rectangle is 16 wide and 15 high from (4, 4). The circle needs
// a size above four line widths for a positive radius.
QPainterPath CheckBoxPathManager::pathForBox() const
{
    const double s = size, w = lineWidth;
    QPainterPath path;
    if (boxType == CheckBoxShape::roundedRect) {
        path.addRoundedRect(QRectF(2 * w, 2 * w, s - 4 * w, 0.75 * (s - 2 * w)), 4, 4);
        return path;
    }
    const double r = s / 2 - 2 * w;
    const QRectF circle(s / 2 - r, s / 2 - r, 2 * r, 2 * r);
    // From the upper right, one full turn counter-clockwise on screen (decreasing angle in y-down terms).
    path.arcMoveTo(circle, 45);
    path.arcTo(circle, 45, 360);
    path.closeSubpath();
    return path;
}

QPainterPath CheckBoxPathManager::pathForPercentageCircle(qint64 percent) const
{
    QPainterPath path;
    if (boxType != CheckBoxShape::circle)
        return path;
    const double s = size, r = s / 2 - 2 * lineWidth;
    const QRectF circle(s / 2 - r, s / 2 - r, 2 * r, 2 * r);
    // Starting at the centre makes arcTo draw the first radius and closeSubpath the second; 25
    // percent is a sweep of -90°, the upper right quarter. The percentage is not clamped here.
    path.moveTo(s / 2, s / 2);
    // Qt's angles grow counter-clockwise on screen: from the top (90°) clockwise by p percent.
    path.arcTo(circle, 90, -double(percent) / 100.0 * 360.0);
    path.closeSubpath();
    return path;
}

QList<QPointF> CheckBoxPathManager::checkMarkPoints() const
{
    const double s = size;
    QList<QPointF> points{{s / 3.1578, s / 2}, {s / 2.0618, s / 1.57894}, {s / 1.3953, s / 2.7272}};
    if (boxType == CheckBoxShape::roundedRect) {
        // Shrinks the mark to three quarters; 0.125 * s keeps it centred across. With size 24 and
        // line width 2 the first point moves from (7.6, 12) to (8.7, 12).
        for (QPointF &p : points)
            p = p * 0.75 + QPointF(0.125 * s, 1.5 * lineWidth);
    }
    return points;
}

QList<QPointF> CheckBoxPathManager::longCheckMarkPoints() const
{
    const double s = size;
    QList<QPointF> points{{s / 3.1578, s / 2}, {s / 2.0618, s / 1.57894}};
    // In the circle only the third point differs from the normal mark, so a morph moves just the
    // tip of the long arm.
    if (boxType == CheckBoxShape::circle) {
        points.append({s / 1.1553, s / 5.9272});
        return points;
    }
    points.append({s / 1.2053, s / 4.5272});
    // Enlarges by 1.5 about the centre of the square, which stays in place: 0.5 s * 1.5 - 0.25 s =
    // 0.5 s.
    for (QPointF &p : points)
        p = p * 1.5 + QPointF(-0.25 * s, -0.25 * s);
    return points;
}

QList<QPointF> CheckBoxPathManager::flatCheckMarkPoints() const
{
    const double s = size;
    return {{0.25 * s, s / 2}, {s / 2, s / 2}, {s / 1.2, s / 2}};
}

QPainterPath CheckBoxPathManager::polyline(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

QList<QPointF> CheckBoxPathManager::partialPolyline(const QList<QPointF> &points, double fraction)
{
    // Tested before the lower bound, so a single point comes back even for fraction 0.
    if (fraction >= 1.0 || points.size() < 2)
        return points;
    if (fraction <= 0.0)
        return {};
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += QLineF(points[i - 1], points[i]).length();
    // Length still to be covered. For points at 0, 10 and 40 on a line and fraction 0.5 it starts
    // at 20, is 10 after the first segment, and the cut falls a third into the second, at 20.
    double left = total * fraction;
    QList<QPointF> out{points.first()};
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        if (segment.length() >= left) {
            // The length is 0 here only when all points coincide; the test avoids dividing by it.
            out.append(segment.length() > 0 ? segment.pointAt(left / segment.length()) : points[i]);
            return out;
        }
        left -= segment.length();
        out.append(points[i]);
    }
    // Reached only if rounding leaves a tiny rest after the last segment; the result is then the
    // whole line.
    return out;
}
