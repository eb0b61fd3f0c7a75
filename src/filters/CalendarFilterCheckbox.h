// The coloured circular check box of the calendar and tag rows: a circle in the calendar's colour
// (a light grey ring for the clear colour, and around a colour close to white) with a check mark
// for any non-zero value (grey on those, white on the others).
#pragma once

#include "settings/Color.h"

#include <QPainterPath>
#include <QRectF>

class QPainter;

class CalendarFilterCheckbox {
public:
    // A colour whose every channel reaches this counts as close to white.
    static constexpr double kNearWhite = 0.9;

    km::Color calendarColor() const { return m_calendarColor; }
    void setCalendarColor(const km::Color &color) { m_calendarColor = color; }

    // value: 0 off, 1 on, -1 mixed; highlighted: pressed. Coordinates are the view's, y downward.
    void drawImageWithFrameInView(QPainter *painter, const QRectF &frame, int value, bool enabled,
                                  bool highlighted) const;
    // The check mark for a box of size s, moved by (3, 7) in the view.
    static QPainterPath checkBoxShapeForHeight(double s);

private:
    km::Color m_calendarColor = km::Color::clearColor();
};
