/*
 * Builds a scroll view from nested widgets: the outer BXScrollView, an internal scroll area with
 * the bars, and a clip view as its viewport, which holds the offset and moves the document. Wheel
 * and bar input reaches the clip through scrollContentsBy(). The clip then calls
 * reflectScrolledClipView(), which rewrites the bars and calls the owner's
 * _implementationDidScroll(); that passes the offset to synchronised views and tells the delegate.
 * Flags break the loops this could cause: m_reflecting for the bars,
 * m_inhibitedSynchronizationCalls for views that synchronise with each other.
 */
#include "calendarviews/BXScrollView.h"

#include "calendarviews/BXScrollViewDelegate.h"
#include "platform/base/Log.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

BXScrollViewFlippedDocumentView::BXScrollViewFlippedDocumentView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
}

BXScrollView::BXScrollView(QWidget *parent, BXClipView *clipView) : QWidget(parent) { commonSetup(clipView); }

BXScrollView::~BXScrollView() = default;

void BXScrollView::commonSetup(BXClipView *clipView)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Differs from the starting offset, so a first report at 0, 0 counts as a change in
    // _implementationDidScroll().
    m_previousContentOffset = QPointF(-1, -1);

    m_scrollView = new BXScrollViewInternal(this, clipView);
    // The owner is linked only after m_scrollView is assigned: from here on the clip can call back
    // into this view, and those calls reach the clip through m_scrollView.
    m_scrollView->setImplementationScrollView(this);
    m_scrollView->setGeometry(rect());
    m_scrollView->internalClipView()->setAutoFillBackground(m_drawsBackground);

    m_documentView = new BXScrollViewFlippedDocumentView(m_scrollView->internalClipView());
    m_documentView->setGeometry(0, 0, 0, 0);
    // A new clip is already at 0, 0, so nothing moves, but the call still reflects and thereby
    // sets the bars' ranges.
    m_scrollView->internalClipView()->setContentOffset(QPointF(0, 0));

    connect(m_scrollView, &BXScrollViewInternal::willStartLiveScroll, this, &BXScrollView::willStartLiveScroll);
    connect(m_scrollView, &BXScrollViewInternal::didEndLiveScroll, this, &BXScrollView::didEndLiveScroll);
}

BXScrollView *BXScrollView::enclosingBXScrollView(const QWidget *view)
{
    // The search starts at the parent, so for a BXScrollView it finds the one around it, not the
    // view itself. A null view gives null.
    for (QWidget *w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *s = qobject_cast<BXScrollView *>(w))
            return s;
    return nullptr;
}

// ---- offset and size ---------------------------------------------------------------------------

BXClipView *BXScrollView::contentView() const { return m_scrollView->internalClipView(); }

QPointF BXScrollView::contentOffset() const { return contentView()->contentOffset(); }

void BXScrollView::setContentOffset(QPointF offset)
{
    // An unchanged offset stops here and does not even reflect. NaN compares unequal to
    // everything, so it still gets to the clip view's own check.
    if (offset == contentOffset())
        return;
    contentView()->setContentOffset(offset);
}

void BXScrollView::setContentOffsetAnimated(QPointF offset, bool animated)
{
    if (offset == contentOffset())
        return;
    contentView()->setContentOffsetAnimated(offset, animated);
}

void BXScrollView::setContentOffsetAnimatedDuration(QPointF offset, bool animated, double duration)
{
    if (offset == contentOffset())
        return;
    contentView()->setContentOffsetAnimatedDuration(offset, animated, duration);
}

void BXScrollView::setContentOffsetAnimatedDurationCompletionHandler(QPointF offset, bool animated, double duration,
                                                                     std::function<void()> completion)
{
    // Already there: the completion still runs, at once, so a caller waiting for it is not left
    // hanging.
    if (offset == contentOffset()) {
        if (completion)
            completion();
        return;
    }
    contentView()->setContentOffsetAnimatedDurationCompletionHandler(offset, animated, duration, std::move(completion));
}

void BXScrollView::setContentOffsetForSync(QPointF offset, bool sync)
{
    if (offset == contentOffset())
        return;
    contentView()->setContentOffsetForSync(offset, sync);
    // Setting the offset normally reaches _syncScrollViews() through reflect(). This call also
    // covers the case where _implementationDidScroll() returned early, such as while
    // m_inihibitScrollingCalls is set.
    if (sync)
        _syncScrollViews();
}

QSizeF BXScrollView::contentSize() const { return contentView()->contentSize(); }

void BXScrollView::setContentSize(QSizeF size) { contentView()->setContentSize(size); }

// The viewport's size, so room taken by scroll bars is not part of a page. Paging uses it as its
// step.
QSizeF BXScrollView::pageSize() const { return QSizeF(contentView()->size()); }

// ---- appearance --------------------------------------------------------------------------------

bool BXScrollView::showsHorizontalScrollIndicator() const
{
    // Tells whether the bar is allowed, not whether it is on screen: the policy behind true is "as
    // needed".
    return m_scrollView->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void BXScrollView::setShowsHorizontalScrollIndicator(bool on)
{
    m_scrollView->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool BXScrollView::showsVerticalScrollIndicator() const
{
    return m_scrollView->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void BXScrollView::setShowsVerticalScrollIndicator(bool on)
{
    m_scrollView->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void BXScrollView::setDrawsBackground(bool on)
{
    m_drawsBackground = on;
    contentView()->setAutoFillBackground(on);
}

// ---- scroll processing -------------------------------------------------------------------------

void BXScrollView::_implementationDidScroll()
{
    const QPointF offset = contentOffset();
    // Resizes and size changes also lead here through reflect(); without a new offset they must
    // not reach the dependants or the delegate.
    if (m_inihibitScrollingCalls || offset == m_previousContentOffset)
        return;
    // The dependants move before the delegate is told, so it finds them already in step.
    _syncScrollViews();
    m_previousContentOffset = offset;
    updateGeometry();
    update();
    contentOffsetChanged();
    if (m_delegate)
        m_delegate->scrollViewDidScroll(this);
}

void BXScrollView::_syncScrollViews()
{
    if (m_inhibitedSynchronizationCalls)
        return;
    // Held during the whole pass. When two views synchronise with each other, the second one's
    // pass comes back to this view, and the flag keeps it from starting another.
    m_inhibitedSynchronizationCalls = true;
    const QPointF mine = contentOffset();
    // Iterates over a copy, since moving a dependant can run handlers that add or remove records.
    const QList<BXSyncScrollViewData> records = m_synchronizedScrollViewDatas;
    for (const BXSyncScrollViewData &record : records) {
        BXScrollView *dependant = record.scrollView.data();
        if (!dependant)
            continue;
        // Only the record's axis is taken over. With this view at 40, 300 and the dependant at 10,
        // 0, a vertical record sends it to 10, 300.
        QPointF p = dependant->contentOffset();
        if (record.axis == BXSyncScrollViewData::Vertical)
            p.setY(mine.y());
        else if (record.axis == BXSyncScrollViewData::Horizontal)
            p.setX(mine.x());
        // Passing true skips the clamp, so a dependant with shorter content still follows to the
        // same offset.
        dependant->setContentOffsetForSync(p, true);
    }
    m_inhibitedSynchronizationCalls = false;
}

void BXScrollView::addScrollViewToSynchronizeOnAxis(BXScrollView *view, int axis)
{
    if (!view)
        return;
    // Duplicates are not checked for, so one view can have several records, for instance one for
    // each axis. The new dependant is aligned straight away unless synchronisation is inhibited.
    m_synchronizedScrollViewDatas.append({view, axis});
    _syncScrollViews();
}

void BXScrollView::removeScrollViewToSynchronizeOnAxis(BXScrollView *view, int axis)
{
    // Drops all records that match both view and axis. A record for the other axis stays, and
    // isSynchronizingScrollView() then still returns true.
    m_synchronizedScrollViewDatas.removeIf(
        [view, axis](const BXSyncScrollViewData &d) { return d.scrollView.data() == view && d.axis == axis; });
}

bool BXScrollView::isSynchronizingScrollView(const BXScrollView *view) const
{
    return std::any_of(m_synchronizedScrollViewDatas.begin(), m_synchronizedScrollViewDatas.end(),
                       [view](const BXSyncScrollViewData &d) { return d.scrollView.data() == view; });
}

// ---- live scrolling ----------------------------------------------------------------------------

void BXScrollView::logLiveScrolling(const char *what, bool on) const
{
    // Tested first, so the message is not put together when the topic is off.
    if (!km::log::topicEnabled(km::log::DebugOnly))
        return;
    KM_LOG_TOPIC(km::log::DebugOnly, km::log::VerboseMask,
                 QStringLiteral("[BXScrollView:0x%1:%2:%3] setting %4: %5")
                     .arg(quintptr(this), 0, 16)
                     .arg(m_debugName, m_inhibitedSynchronizationCalls ? QStringLiteral("Y") : QStringLiteral("N"),
                          QLatin1String(what))
                     .arg(on ? 1 : 0));
}

// The dependants learn the live-scroll state once; the guard stops the echo between mutual ones.
void BXScrollView::passLiveScrollingOn(bool on)
{
    if (!m_inhibitedSynchronizationCalls) {
        m_inhibitedSynchronizationCalls = true;
        const QList<BXSyncScrollViewData> records = m_synchronizedScrollViewDatas;
        for (const BXSyncScrollViewData &record : records)
            if (BXScrollView *dependant = record.scrollView.data())
                dependant->setDependantIsLiveScrolling(on);
        m_inhibitedSynchronizationCalls = false;
    }
    // Stands outside the guard: a paging view repaints on a state change even when it may not pass
    // the state on.
    if (m_shouldSupportHorizontalPaging || m_shouldSupportVerticalPaging)
        update();
}

void BXScrollView::setIsLiveScrolling(bool on)
{
    if (on == m_isLiveScrolling)
        return;
    m_isLiveScrolling = on;
    logLiveScrolling("isLiveScrolling", on);
    passLiveScrollingOn(on);
}

void BXScrollView::setDependantIsLiveScrolling(bool on)
{
    // Kept apart from m_isLiveScrolling, and the delegate is not told of it. Ignoring an unchanged
    // value also ends the passing when views are linked in a ring.
    if (on == m_dependantIsLiveScrolling)
        return;
    m_dependantIsLiveScrolling = on;
    logLiveScrolling("dependantIsLiveScrolling", on);
    passLiveScrollingOn(on);
}

void BXScrollView::willStartLiveScroll()
{
    // The state is set first, so the delegate and the dependants already see it when the delegate
    // is called.
    setIsLiveScrolling(true);
    if (m_delegate)
        m_delegate->scrollViewWillBeginLiveScrolling(this);
}

void BXScrollView::didEndLiveScroll()
{
    setIsLiveScrolling(false);
    _syncScrollViews();
    // The delegate hears of the end on a later pass of the event loop, after a momentum move for
    // the same gesture has been started. With this view as context the call is dropped if the view
    // is destroyed first, and the delegate is tested again because it may have gone in between.
    if (m_delegate)
        QTimer::singleShot(0, this, [this] {
            updateGeometry();
            update();
            if (m_delegate)
                m_delegate->scrollViewDidEndLiveScrolling(this);
        });
}

// ---- paging ------------------------------------------------------------------------------------

void BXScrollView::updatePagingDelegate()
{
    m_scrollView->setObjectName(QStringLiteral("InternalScrollView"));
    // The internal view starts momentum only when it has a momentum delegate, so without paging
    // the end of a gesture leaves the offset where it is.
    m_scrollView->setMomentumDelegate(m_shouldSupportHorizontalPaging || m_shouldSupportVerticalPaging ? this : nullptr);
}

void BXScrollView::setHorizontalPagingEnabled(bool on)
{
    m_shouldSupportHorizontalPaging = on;
    // The two axes exclude each other: switching one on switches the other off, while switching
    // one off leaves the other alone.
    if (on)
        m_shouldSupportVerticalPaging = false;
    updatePagingDelegate();
}

void BXScrollView::setVerticalPagingEnabled(bool on)
{
    m_shouldSupportVerticalPaging = on;
    if (on)
        m_shouldSupportHorizontalPaging = false;
    updatePagingDelegate();
}

void BXScrollView::scrollViewBeganMomentumWithVelocityTargetContentOffset(BXScrollViewInternal *, QPointF velocity,
                                                                           QPointF *target)
{
    if (!target)
        return;
    auto snap = [this](double proposed, double v, double current, double page) {
        // An answer from the delegate wins and is used as given, without rounding to a page.
        if (m_delegate)
            if (const std::optional<double> answer =
                    m_delegate->scrollViewIsScrollingTowardProposedDestinationWithVelocityFromCurrentOrigin(
                        this, proposed, v, current))
                return *answer;
        // An empty viewport has no page to divide by, so the proposed target stands.
        if (page <= 0)
            return proposed;
        const double pages = current / page;
        // Slow gestures go to the nearest page, faster ones to the next page in their direction.
        // With a page of 400 and an offset of 900, pages is 2.25: a slow gesture gives 800, a
        // velocity of 500 gives 1200 and one of -500 gives 800. An offset exactly on a page stays
        // there at any speed.
        if (std::abs(v) < 400)
            return page * std::round(pages);
        return page * (v > 0 ? std::ceil(pages) : std::floor(pages));
    };
    const QPointF current = contentOffset();
    // Only the paging axis is snapped; the other coordinate keeps the momentum target it came
    // with.
    if (m_shouldSupportHorizontalPaging)
        target->setX(snap(target->x(), velocity.x(), current.x(), pageSize().width()));
    else if (m_shouldSupportVerticalPaging)
        target->setY(snap(target->y(), velocity.y(), current.y(), pageSize().height()));
}

// ---- floating subviews and bringing into sight -------------------------------------------------

void BXScrollView::addFloatingSubviewOnAxis(QWidget *view, int axis)
{
    if (!view)
        return;
    view->setParent(contentView());
    const QPointF offset = contentOffset();
    // The origin in document coordinates.
    m_floatingSubviews.append({view, axis, QPointF(view->pos()) + offset});
    // Changing the parent hides a widget, so it has to be shown again. Raising it puts it above
    // the document view, its sibling in the clip view.
    view->show();
    view->raise();
    _layoutFloatingSubviews();
}

void BXScrollView::_layoutFloatingSubviews()
{
    const QPointF offset = contentOffset();
    // Records of deleted widgets go first, because the loop below uses the pointer without a test.
    m_floatingSubviews.removeIf([](const Floating &f) { return f.view.isNull(); });
    for (const Floating &f : std::as_const(m_floatingSubviews)) {
        // Fixed along the axis: its place in the clip view stays; along the other it scrolls.
        QPointF p = f.origin - offset;
        if (f.axis == BXSyncScrollViewData::Horizontal)
            p.setX(f.origin.x());
        else if (f.axis == BXSyncScrollViewData::Vertical)
            p.setY(f.origin.y());
        f.view->move(p.toPoint());
    }
}

void BXScrollView::scrollToViewAnimatedCompletionHandler(QWidget *view, bool animated, std::function<void()> completion)
{
    BXScrollView *enclosing = enclosingBXScrollView(view);
    if (!view || !enclosing) {
        if (completion)
            completion();
        return;
    }
    BXClipView *clip = enclosing->contentView();
    const QRectF visible(clip->contentOffset(), QSizeF(clip->size()));
    // Mapped into the document's coordinates, the same ones the visible rectangle uses with the
    // content offset as its origin.
    const QRectF bounds(QPointF(view->mapTo(enclosing->documentView(), QPoint(0, 0))), QSizeF(view->size()));
    // Partly visible is enough: a single overlapping corner means no move.
    if (visible.intersects(bounds)) {
        if (completion)
            completion();
        return;
    }
    // Aims the view's top left corner at the middle of the visible area: for a view at 900, 700
    // and a visible size of 400 by 300 the target is 700, 550. The clip view clamps it near the
    // content's edges.
    const QPointF target = bounds.topLeft() - QPointF(visible.width() / 2, visible.height() / 2);
    setContentOffsetAnimatedDurationCompletionHandler(target, animated, 0.23, std::move(completion));
}

// ---- events ------------------------------------------------------------------------------------

void BXScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the internal scroll area, so it has to be given the new size here.
    m_scrollView->setGeometry(rect());
}

void BXScrollView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The scroll-bar style changed: the page size may have too.
    if (event->type() == QEvent::StyleChange &&
        (showsHorizontalScrollIndicator() || showsVerticalScrollIndicator()))
        update();
}

bool BXScrollView::event(QEvent *event)
{
    // Put off until the event loop runs again, when the change of parent is complete. Losing the
    // parent does not trigger it.
    if (event->type() == QEvent::ParentChange && parentWidget())
        QTimer::singleShot(0, this, [this] { _implementationDidScroll(); });
    return QWidget::event(event);
}

// ---- BXClipView ---------------------------------------------------------------------------------

namespace {

// The ease-out timing curve (control points 0, 0 and 0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A segment is given by two control points and its end; the start at 0, 0 is implied, and an
    // easing curve has to end at 1, 1.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

BXClipView::BXClipView(QWidget *parent) : QWidget(parent) {}

BXClipView::~BXClipView()
{
    if (m_animation) {
        m_animation->stop();
        // Deleted directly rather than with deleteLater(), so no callback into this clip view can
        // follow.
        delete m_animation;
        m_animation = nullptr;
    }
}

void BXClipView::setContentSize(QSizeF size)
{
    if (size.width() < 0 || size.height() < 0 || size == m_contentSize)
        return;
    BXScrollView *owner = m_scrollView.data();
    if (owner)
        owner->_setInhibitedSynchronizationCalls(true);
    // The offset itself is not changed here; reflect() brings the bars' ranges in line with the
    // new size.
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
    // Stored before scrollPoint(), because constrainBoundsRect() reads it as soon as the flag is
    // set. The flag is cleared right after the move, so later moves are clamped again.
    m_contentOffsetDuringSync = offset;
    m_isBeingSynchronized = sync;
    scrollPoint(offset);
    m_isBeingSynchronized = false;
}

QRectF BXClipView::constrainBoundsRect(const QRectF &proposed) const
{
    if (m_isBeingSynchronized)
        return QRectF(m_contentOffsetDuringSync, QSizeF(0, 0));
    // With content 1000 wide in a view of 400 the largest x is 600, so a request for 750 gives
    // 600. Content smaller than the view gives 0 instead of a negative limit, which std::clamp
    // must not get as its upper bound.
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
    // An unchanged origin leaves the document and floating views alone, but scrollPoint() still
    // reflects afterwards.
    if (origin == m_boundsOrigin)
        return;
    m_boundsOrigin = origin;
    if (BXScrollView *owner = m_scrollView.data()) {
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
    // The speed is constant over the x distance: from 100 to 400 is 300 / 600, half a second.
    setContentOffsetAnimatedDuration(offset, animated, std::abs(m_boundsOrigin.x() - offset.x()) / 600.0);
}

void BXClipView::setContentOffsetAnimatedDuration(QPointF offset, bool animated, double duration)
{
    setContentOffsetAnimatedDurationCompletionHandler(offset, animated, duration, nullptr);
}

void BXClipView::finishAnimation()
{
    QVariantAnimation *animation = m_animation;
    m_animation = nullptr;
    std::function<void()> completion = std::move(m_animationCompletion);
    m_animationCompletion = nullptr;
    if (animation) {
        // This can run inside the animation's own finished signal, so the object must outlive the
        // call: it is disconnected and stopped now and deleted later.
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
    // Stored before start(), since a move of zero length can already finish inside that call.
    m_animationCompletion = std::move(completion);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(m_boundsOrigin);
    m_animation->setEndValue(offset);
    m_animation->setDuration(std::max(0, int(std::lround(duration * 1000))));
    m_animation->setEasingCurve(easeOut());
    // Each step goes through scrollPoint() and is clamped, so a target beyond the content comes to
    // rest at its edge.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        scrollPoint(v.toPointF());
    });
    // The end value is applied once more before the completion runs, so the completion finds the
    // final offset.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_animation)
            scrollPoint(m_animation->endValue().toPointF());
        finishAnimation();
    });
    m_animation->start();
}

// ---- BXScrollViewInternal -----------------------------------------------------------------------

namespace {

// The window of wheel samples the gesture's end velocity is taken over.
constexpr qint64 kVelocityWindowMs = 100;
// How far the proposed momentum target lies ahead, in seconds of the end velocity.
constexpr double kMomentumLookahead = 0.25;

} // namespace

BXScrollViewInternal::BXScrollViewInternal(QWidget *parent, BXClipView *clipView) : QAbstractScrollArea(parent)
{
    m_clipView = clipView ? clipView : new BXClipView;
    // The scroll area takes ownership of its viewport, including a clip view passed in by the
    // caller.
    setViewport(m_clipView);
    setObjectName(QStringLiteral("InternalScrollView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        // Dragging a bar's slider counts as live scrolling, just like a wheel gesture with phases.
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
    const int maxX = std::max(0, int(std::lround(content.width())) - view.width());
    const int maxY = std::max(0, int(std::lround(content.height())) - view.height());
    m_reflecting = true;
    for (auto [bar, pos, max, page] : {std::tuple{horizontalScrollBar(), x, maxX, view.width()},
                                       std::tuple{verticalScrollBar(), y, maxY, view.height()}}) {
        // Blocking the signals keeps setValue() from coming back through scrollContentsBy(), which
        // would replace an offset such as 120.4 by the bar's whole number 120.
        const QSignalBlocker block(bar);
        // With a maximum of 600, a synchronised offset of 650 widens the range to 0 to 650, and
        // one of -20 to -20 to 600.
        bar->setRange(std::min(0, pos), std::max(max, pos));
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(20);
        bar->setValue(pos);
    }
    m_reflecting = false;
    // The owner is told last, when both bars already hold the new position.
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
    QAbstractScrollArea::resizeEvent(event);
    // The view size goes into the ranges and page steps, so they are worked out again even though
    // the offset stays.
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
        if (phase == Qt::NoScrollPhase) {
            // A classic mouse wheel: scroll freely until the next gesture.
            if (owner->horizontalPagingEnabled()) {
                // Switching paging off also removes the momentum delegate. The flag remembers that
                // paging was on, so the next event with a phase can restore it.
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
        // Samples from the last gesture would distort the velocity, and their times belong to a
        // clock that restarts here.
        m_samples.clear();
        m_gestureClock.start();
        emit willStartLiveScroll();
        break;
    case Qt::ScrollUpdate:
        // Only updates between begin and end are sampled. Momentum events sent by the system fall
        // to the default case but still scroll below.
        if (m_inGesture) {
            const qint64 now = m_gestureClock.elapsed();
            m_samples.append({now, QPointF(event->pixelDelta())});
            while (!m_samples.isEmpty() && now - m_samples.first().ms > kVelocityWindowMs)
                m_samples.removeFirst();
        }
        break;
    default:
        break;
    }

    // Standard handling: the scroll bars move, and with them the clip view.
    QAbstractScrollArea::wheelEvent(event);
    // Accepted even when the bars cannot move further, so the event does not go on to a scroll
    // view around this one.
    event->accept();

    // Comes after the standard handling, so a last delta in this event is already in the offset.
    // Live scrolling is reported as ended before the momentum move starts.
    if (phase == Qt::ScrollEnd && m_inGesture) {
        m_inGesture = false;
        emit didEndLiveScroll();
        if (m_momentumDelegate)
            beginMomentum(gestureVelocity());
    }
}

QPointF BXScrollViewInternal::gestureVelocity() const
{
    // A single sample spans no time, so it gives no velocity.
    if (m_samples.size() < 2)
        return QPointF(0, 0);
    QPointF sum;
    for (const Sample &s : m_samples)
        sum += s.delta;
    // Three samples of -20 at 0, 20 and 40 ms sum to -60 over 0.04 s, an offset velocity of 1500
    // per second. The minimum of 1 ms avoids a division by zero when the samples share one time.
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
    // At 1500 per second the proposal lies 375 ahead of the current offset. The delegate may
    // rewrite it in place, which is how paging snaps it to a page.
    QPointF target = current + velocity * kMomentumLookahead;
    delegate->scrollViewBeganMomentumWithVelocityTargetContentOffset(this, velocity, &target);
    // No animation is started when the target is where the view already stands.
    if (target != current)
        m_clipView->setContentOffsetAnimated(target, true);
}
