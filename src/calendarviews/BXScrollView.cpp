#include "calendarviews/BXScrollView.h"

#include "calendarviews/BXClipView.h"
#include "calendarviews/BXScrollViewDelegate.h"
#include "calendarviews/BXScrollViewInternal.h"
#include "platform/base/Log.h"

#include <QEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QTimer>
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
    m_previousContentOffset = QPointF(-1, -1);

    m_scrollView = new BXScrollViewInternal(this, clipView);
    m_scrollView->setImplementationScrollView(this);
    m_scrollView->setGeometry(rect());
    m_scrollView->internalClipView()->setAutoFillBackground(m_drawsBackground);

    m_documentView = new BXScrollViewFlippedDocumentView(m_scrollView->internalClipView());
    m_documentView->setGeometry(0, 0, 0, 0);
    m_scrollView->internalClipView()->setContentOffset(QPointF(0, 0));

    connect(m_scrollView, &BXScrollViewInternal::willStartLiveScroll, this, &BXScrollView::willStartLiveScroll);
    connect(m_scrollView, &BXScrollViewInternal::didEndLiveScroll, this, &BXScrollView::didEndLiveScroll);
}

BXScrollView *BXScrollView::enclosingBXScrollView(const QWidget *view)
{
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
    if (sync)
        _syncScrollViews();
}

QSizeF BXScrollView::contentSize() const { return contentView()->contentSize(); }

void BXScrollView::setContentSize(QSizeF size) { contentView()->setContentSize(size); }

QSizeF BXScrollView::pageSize() const { return QSizeF(contentView()->size()); }

// ---- appearance --------------------------------------------------------------------------------

bool BXScrollView::showsHorizontalScrollIndicator() const
{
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
    if (m_inihibitScrollingCalls || offset == m_previousContentOffset)
        return;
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
    m_inhibitedSynchronizationCalls = true;
    const QPointF mine = contentOffset();
    const QList<BXSyncScrollViewData> records = m_synchronizedScrollViewDatas;
    for (const BXSyncScrollViewData &record : records) {
        BXScrollView *dependant = record.scrollView.data();
        if (!dependant)
            continue;
        QPointF p = dependant->contentOffset();
        if (record.axis == BXSyncScrollViewData::Vertical)
            p.setY(mine.y());
        else if (record.axis == BXSyncScrollViewData::Horizontal)
            p.setX(mine.x());
        dependant->setContentOffsetForSync(p, true);
    }
    m_inhibitedSynchronizationCalls = false;
}

void BXScrollView::addScrollViewToSynchronizeOnAxis(BXScrollView *view, int axis)
{
    if (!view)
        return;
    m_synchronizedScrollViewDatas.append({view, axis});
    _syncScrollViews();
}

void BXScrollView::removeScrollViewToSynchronizeOnAxis(BXScrollView *view, int axis)
{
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
    if (on == m_dependantIsLiveScrolling)
        return;
    m_dependantIsLiveScrolling = on;
    logLiveScrolling("dependantIsLiveScrolling", on);
    passLiveScrollingOn(on);
}

void BXScrollView::willStartLiveScroll()
{
    setIsLiveScrolling(true);
    if (m_delegate)
        m_delegate->scrollViewWillBeginLiveScrolling(this);
}

void BXScrollView::didEndLiveScroll()
{
    setIsLiveScrolling(false);
    _syncScrollViews();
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
    m_scrollView->setMomentumDelegate(m_shouldSupportHorizontalPaging || m_shouldSupportVerticalPaging ? this : nullptr);
}

void BXScrollView::setHorizontalPagingEnabled(bool on)
{
    m_shouldSupportHorizontalPaging = on;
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
        if (m_delegate)
            if (const std::optional<double> answer =
                    m_delegate->scrollViewIsScrollingTowardProposedDestinationWithVelocityFromCurrentOrigin(
                        this, proposed, v, current))
                return *answer;
        if (page <= 0)
            return proposed;
        const double pages = current / page;
        if (std::abs(v) < 400)
            return page * std::round(pages);
        return page * (v > 0 ? std::ceil(pages) : std::floor(pages));
    };
    const QPointF current = contentOffset();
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
    view->show();
    view->raise();
    _layoutFloatingSubviews();
}

void BXScrollView::_layoutFloatingSubviews()
{
    const QPointF offset = contentOffset();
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
    const QRectF bounds(QPointF(view->mapTo(enclosing->documentView(), QPoint(0, 0))), QSizeF(view->size()));
    if (visible.intersects(bounds)) {
        if (completion)
            completion();
        return;
    }
    const QPointF target = bounds.topLeft() - QPointF(visible.width() / 2, visible.height() / 2);
    setContentOffsetAnimatedDurationCompletionHandler(target, animated, 0.23, std::move(completion));
}

// ---- events ------------------------------------------------------------------------------------

void BXScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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
    if (event->type() == QEvent::ParentChange && parentWidget())
        QTimer::singleShot(0, this, [this] { _implementationDidScroll(); });
    return QWidget::event(event);
}
