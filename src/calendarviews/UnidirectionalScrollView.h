// A scroll area that scrolls in one direction only and leaves scroll gestures in the other
// direction to its parent, so a horizontal strip can sit inside a vertical list. A gesture goes
// where its start goes: to this view when it begins mostly in the view's direction (by the first
// non-zero deltas), else to the parent. Wheel events without phase scroll a vertical view and go
// to the parent of a horizontal one.
#pragma once

#include <QAbstractScrollArea>

class UnidirectionalScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum USVScrollDirection { horizontal = 0, vertical = 1 };

    explicit UnidirectionalScrollView(QWidget *parent = nullptr);
    USVScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(USVScrollDirection d) { m_scrollDirection = d; }
    bool allowsResponsiveScrolling() const { return true; }
    // The routing of one wheel event; the event is accepted when this view handled it.
    void scrollWheel(QWheelEvent *event);

protected:
    void wheelEvent(QWheelEvent *event) override { scrollWheel(event); }

private:
    enum class Gesture { None, Undecided, Mine, Parent };
    void route(QWheelEvent *event, bool mine);

    USVScrollDirection m_scrollDirection = vertical;
    Gesture m_gesture = Gesture::None;
};
