/*
 * Turns scroll requests into a bounds origin and moves the document view to match. Plain,
 * synchronised and animated moves all go through scrollPoint(), which constrains the point, stores
 * it with setBoundsOrigin() and calls reflect(), so that the internal scroll area can update its
 * bars and notify the owner. The owner is held weakly; without one the origin is still stored, but
 * no other view moves. A running move is held in m_animation, which finishAnimation() clears
 * before it reports the completion.
 */
#include "calendarviews/BXClipView.h"

#include "calendarviews/BXScrollView.h"
#include "calendarviews/BXScrollViewInternal.h"
#include "platform/base/Log.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// The ease-out timing curve (control points 0, 0 and 0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

BXClipView::BXClipView(QWidget *parent) : QWidget(parent) {}

BXClipView::~BXClipView()
{
    // Stops a running move before the members its callbacks use are destroyed. Its completion is
    // dropped, not called.
    if (m_animation) {
        m_animation->stop();
        delete m_animation;
        m_animation = nullptr;
    }
}

void BXClipView::setContentSize(QSizeF size)
{
    if (size.width() < 0 || size.height() < 0 || size == m_contentSize)
        return;
    BXScrollView *owner = m_scrollView.data();
    // reflect() can reach the owner's scroll handling, so synchronisation is held off while just
    // the size changes.
    if (owner)
        owner->_setInhibitedSynchronizationCalls(true);
    m_contentSize = size;
    reflect();
    if (owner)
        owner->_setInhibitedSynchronizationCalls(false);
    update();
}

void BXClipView::setContentOffsetForSync(QPointF offset, bool sync)
{
    if (std::isnan(offset.x()) || std::isnan(offset.y())) {
        KM_LOG_WARN(QStringLiteral("%1 setContentOffset is nan").arg(QStringLiteral("<BXClipView: %1>")
                                                                           .arg(quintptr(this), 0, 16)));
        offset = QPointF(0, 0);
    }
    m_contentOffsetDuringSync = offset;
    m_isBeingSynchronized = sync;
    scrollPoint(offset);
    m_isBeingSynchronized = false;
}

QRectF BXClipView::constrainBoundsRect(const QRectF &proposed) const
{
    // The stored offset bypasses the clamp. The size may stay empty, as scrollPoint() reads just
    // the top left corner.
    if (m_isBeingSynchronized)
        return QRectF(m_contentOffsetDuringSync, QSizeF(0, 0));
    const double maxX = std::max(0.0, m_contentSize.width() - width());
    const double maxY = std::max(0.0, m_contentSize.height() - height());
    const QPointF p(std::clamp(proposed.x(), 0.0, maxX), std::clamp(proposed.y(), 0.0, maxY));
    return QRectF(p, proposed.size());
}

void BXClipView::scrollPoint(QPointF point)
{
    setBoundsOrigin(constrainBoundsRect(QRectF(point, QSizeF(width(), height()))).topLeft());
    reflect();
}

void BXClipView::setBoundsOrigin(QPointF origin)
{
    if (origin == m_boundsOrigin)
        return;
    m_boundsOrigin = origin;
    if (BXScrollView *owner = m_scrollView.data()) {
        // The document moves against the origin, in whole pixels: an origin x of 120.4 puts it at
        // -120.
        if (QWidget *document = owner->documentView())
            document->move(-qRound(origin.x()), -qRound(origin.y()));
        owner->_layoutFloatingSubviews();
    }
}

void BXClipView::reflect()
{
    if (BXScrollView *owner = m_scrollView.data())
        if (BXScrollViewInternal *internal = owner->scrollView())
            internal->reflectScrolledClipView(this);
}

void BXClipView::setContentOffsetAnimated(QPointF offset, bool animated)
{
    setContentOffsetAnimatedDuration(offset, animated, std::abs(m_boundsOrigin.x() - offset.x()) / 600.0);
}

void BXClipView::setContentOffsetAnimatedDuration(QPointF offset, bool animated, double duration)
{
    setContentOffsetAnimatedDurationCompletionHandler(offset, animated, duration, nullptr);
}

void BXClipView::finishAnimation()
{
    QVariantAnimation *animation = m_animation;
    // Both members are emptied before the callback runs, so a move started by the completion is
    // not wiped here.
    m_animation = nullptr;
    std::function<void()> completion = std::move(m_animationCompletion);
    m_animationCompletion = nullptr;
    if (animation) {
        animation->disconnect(this);
        animation->stop();
        animation->deleteLater();
    }
    if (completion)
        completion();
}

void BXClipView::setContentOffsetAnimatedDurationCompletionHandler(QPointF offset, bool animated, double duration,
                                                                   std::function<void()> completion)
{
    // A new move replaces a running one, which still reports its end.
    if (m_animation)
        finishAnimation();
    if (!animated) {
        setContentOffset(offset);
        if (completion)
            completion();
        return;
    }
    m_animationCompletion = std::move(completion);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(m_boundsOrigin);
    m_animation->setEndValue(offset);
    // Seconds become whole milliseconds, 0.23 giving 230; a negative duration becomes 0.
    m_animation->setDuration(std::max(0, int(std::lround(duration * 1000))));
    m_animation->setEasingCurve(easeOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        scrollPoint(v.toPointF());
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_animation)
            scrollPoint(m_animation->endValue().toPointF());
        finishAnimation();
    });
    m_animation->start();
}
