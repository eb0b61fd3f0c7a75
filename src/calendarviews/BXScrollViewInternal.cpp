/*
 * Keeps integer Qt scroll bars and the clip view's floating-point offset in step, and turns wheel
 * gestures into live-scroll reports and a closing animated move. Wheel and bar input moves the
 * bars first; scrollContentsBy then passes their values to the clip view. In the other direction,
 * reflectScrolledClipView writes the clip view's offset into the bars and runs the owner's scroll
 * processing, with m_reflecting keeping the two directions from feeding each other. Until
 * setImplementationScrollView has supplied an owner, scrolling works but no owner processing or
 * paging suspension takes place.
 */
#include "calendarviews/BXScrollViewInternal.h"

#include "calendarviews/BXClipView.h"
#include "calendarviews/BXScrollView.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The window of wheel samples the gesture's end velocity is taken over.
constexpr qint64 kVelocityWindowMs = 100;
// How far the proposed momentum target lies ahead, in seconds of the end velocity.
constexpr double kMomentumLookahead = 0.25;

} // namespace

BXScrollViewInternal::BXScrollViewInternal(QWidget *parent, BXClipView *clipView) : QAbstractScrollArea(parent)
{
    m_clipView = clipView ? clipView : new BXClipView;
    setViewport(m_clipView);
    setObjectName(QStringLiteral("InternalScrollView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, &BXScrollViewInternal::willStartLiveScroll);
        connect(bar, &QScrollBar::sliderReleased, this, &BXScrollViewInternal::didEndLiveScroll);
    }
}

void BXScrollViewInternal::setImplementationScrollView(BXScrollView *view)
{
    m_implementationScrollView = view;
    m_clipView->setScrollView(view);
}

void BXScrollViewInternal::reflectScrolledClipView(BXClipView *clipView)
{
    if (clipView != m_clipView)
        return;
    const QSizeF content = clipView->contentSize();
    const QPointF offset = clipView->contentOffset();
    const QSize view = clipView->size();
    // The range also holds an unclamped offset, so the bars never pull it back.
    const int x = int(std::lround(offset.x())), y = int(std::lround(offset.y()));
    // Zero when the content fits the view. With content 1000 high in a view of 400, maxY is 600;
    // an offset of -50 then gives the range -50..600, and one of 700 gives 0..700.
    const int maxX = std::max(0, int(std::lround(content.width())) - view.width());
    const int maxY = std::max(0, int(std::lround(content.height())) - view.height());
    m_reflecting = true;
    for (auto [bar, pos, max, page] : {std::tuple{horizontalScrollBar(), x, maxX, view.width()},
                                       std::tuple{verticalScrollBar(), y, maxY, view.height()}}) {
        const QSignalBlocker block(bar);
        bar->setRange(std::min(0, pos), std::max(max, pos));
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(20);
        // Must follow setRange, because a scroll bar clamps its value to the current range.
        bar->setValue(pos);
    }
    // Cleared before the owner is called, so that a bar move made during its processing still
    // reaches the clip view.
    m_reflecting = false;
    if (BXScrollView *owner = m_implementationScrollView.data())
        owner->_implementationDidScroll();
}

void BXScrollViewInternal::scrollContentsBy(int, int)
{
    if (m_reflecting)
        return;
    m_clipView->setContentOffset(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

void BXScrollViewInternal::resizeEvent(QResizeEvent *event)
{
    // The bars' page steps and maxima depend on the viewport size, so they are recomputed even
    // though the offset has not moved.
    QAbstractScrollArea::resizeEvent(event);
    reflectScrolledClipView(m_clipView);
}

bool BXScrollViewInternal::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void BXScrollViewInternal::wheelEvent(QWheelEvent *event) { scrollWheel(event); }

void BXScrollViewInternal::scrollWheel(QWheelEvent *event)
{
    BXScrollView *owner = m_implementationScrollView.data();
    const Qt::ScrollPhase phase = event->phase();
    if (owner) {
        // The flags record which axis was paging, so the next phased event turns back on just what
        // was suspended here. That happens before the phase is handled, so paging is on again by
        // the time the gesture ends.
        if (phase == Qt::NoScrollPhase) {
            // A classic mouse wheel: scroll freely until the next gesture.
            if (owner->horizontalPagingEnabled()) {
                owner->setHorizontalPagingEnabled(false);
                m_inertialHorizontalPagingOverriden = true;
            }
            if (owner->verticalPagingEnabled()) {
                owner->setVerticalPagingEnabled(false);
                m_inertialVerticalPagingOverridden = true;
            }
        } else {
            if (m_inertialHorizontalPagingOverriden) {
                m_inertialHorizontalPagingOverriden = false;
                if (!owner->horizontalPagingEnabled())
                    owner->setHorizontalPagingEnabled(true);
            }
            if (m_inertialVerticalPagingOverridden) {
                m_inertialVerticalPagingOverridden = false;
                if (!owner->verticalPagingEnabled())
                    owner->setVerticalPagingEnabled(true);
            }
        }
    }

    switch (phase) {
    case Qt::ScrollBegin:
        m_inGesture = true;
        m_samples.clear();
        m_gestureClock.start();
        emit willStartLiveScroll();
        break;
    case Qt::ScrollUpdate:
        if (m_inGesture) {
            const qint64 now = m_gestureClock.elapsed();
            m_samples.append({now, QPointF(event->pixelDelta())});
            // Age is measured from the newest sample: with samples at 0, 40, 90 and 150 ms, the
            // first two are dropped at 150.
            while (!m_samples.isEmpty() && now - m_samples.first().ms > kVelocityWindowMs)
                m_samples.removeFirst();
        }
        break;
    default:
        break;
    }

    // Standard handling: the scroll bars move, and with them the clip view.
    QAbstractScrollArea::wheelEvent(event);
    // A scroll bar at its limit may ignore the event; accepting it here keeps it from travelling
    // on to a parent widget.
    event->accept();

    // Runs after the standard handling, so the last delta is already in the offset from which
    // momentum starts. An end without a begin is ignored.
    if (phase == Qt::ScrollEnd && m_inGesture) {
        m_inGesture = false;
        emit didEndLiveScroll();
        if (m_momentumDelegate)
            beginMomentum(gestureVelocity());
    }
}

QPointF BXScrollViewInternal::gestureVelocity() const
{
    // One sample spans no time, so it yields no velocity.
    if (m_samples.size() < 2)
        return QPointF(0, 0);
    QPointF sum;
    for (const Sample &s : m_samples)
        sum += s.delta;
    // At least 1 ms, which avoids dividing by zero. Three deltas of -10 at 0, 20 and 40 ms give
    // -30 / 0.04 s, returned as +750.
    const double seconds = std::max<qint64>(1, m_samples.last().ms - m_samples.first().ms) / 1000.0;
    // A positive pixel delta shows earlier content: the offset moves the other way.
    return -sum / seconds;
}

void BXScrollViewInternal::beginMomentum(QPointF velocity)
{
    BXScrollView *delegate = m_momentumDelegate.data();
    if (!delegate)
        return;
    const QPointF current = m_clipView->contentOffset();
    // From offset 1000 at velocity 750 the proposal is 1187.5. A zero velocity proposes the
    // current offset, but the delegate is still asked and can move the target to a page.
    QPointF target = current + velocity * kMomentumLookahead;
    delegate->scrollViewBeganMomentumWithVelocityTargetContentOffset(this, velocity, &target);
    if (target != current)
        m_clipView->setContentOffsetAnimated(target, true);
}
