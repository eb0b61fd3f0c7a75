/*
 * Decides for each wheel event whether this view or its parent scrolls. The decision is made once
 * per gesture, kept in m_gesture through its updates and momentum, and dropped after the end
 * event, so a gesture that drifts sideways does not change its target midway.
 */
#include "calendarviews/UnidirectionalScrollView.h"

#include <QWheelEvent>
#include <cmath>

UnidirectionalScrollView::UnidirectionalScrollView(QWidget *parent) : QAbstractScrollArea(parent) {}

void UnidirectionalScrollView::route(QWheelEvent *event, bool mine)
{
    if (mine) {
        QAbstractScrollArea::wheelEvent(event);
        // Accepted after the base handler, so the event stays here whatever that handler left it
        // as.
        event->accept();
    } else {
        // Ignored, the event goes on to the parent.
        event->ignore();
    }
}

void UnidirectionalScrollView::scrollWheel(QWheelEvent *event)
{
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
    auto decide = [&] {
        // A tie counts as vertical. A delta of (3, 8) is a vertical gesture, so a vertical view
        // keeps it and a horizontal one passes it on.
        const bool horizontalGesture = std::abs(delta.x()) > std::abs(delta.y());
        const bool mine = horizontalGesture == (m_scrollDirection == horizontal);
        m_gesture = mine ? Gesture::Mine : Gesture::Parent;
    };
    switch (event->phase()) {
    case Qt::ScrollBegin:
        // A begin without movement leaves the decision to the first movement.
        if (delta.isNull())
            m_gesture = Gesture::Undecided;
        else
            decide();
        break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum:
        if (m_gesture == Gesture::Undecided && !delta.isNull())
            decide();
        break;
    default:
        break;
    }
    bool mine;
    if (event->phase() == Qt::NoScrollPhase || m_gesture == Gesture::None)
        mine = m_scrollDirection == vertical;
    else if (m_gesture == Gesture::Undecided)
        mine = m_scrollDirection == vertical;
    else
        mine = m_gesture == Gesture::Mine;
    route(event, mine);
    // Reset only after routing, so the end event still goes where its gesture went.
    if (event->phase() == Qt::ScrollEnd)
        m_gesture = Gesture::None;
}
