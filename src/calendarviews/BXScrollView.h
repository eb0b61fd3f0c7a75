// A scroll view for the day and week views: an own content-offset and content-size model over an
// internal scroll area (whose scroll bars would clamp), paging with a momentum snap, a live-scroll
// state, a delegate, and the synchronisation of its offset with other BXScrollViews, each along one
// axis (an hour column following a grid vertically, a day header following it horizontally).
// Moving one view moves its dependants, which move theirs; a guard flag and the equal-offset rule
// stop the echo. The owner places its content in documentView(); the content extent is the size
// set here, not the document view's frame. Main thread. Its clip view (BXClipView) and internal
// scroll area (BXScrollViewInternal) are declared here too: they are parts of no other view.
#pragma once

#include "calendarviews/BXSyncScrollViewData.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>

class BXScrollView;
class BXScrollViewDelegate;
class QVariantAnimation;

// The clip view of a BXScrollView: the viewport of its internal scroll area, holding the content
// offset (its bounds origin) and the scrollable content size. A plain offset is clamped to the
// content; an offset set for synchronisation is taken exactly, outside the content too.
class BXClipView : public QWidget {
    Q_OBJECT
public:
    explicit BXClipView(QWidget *parent = nullptr);
    ~BXClipView() override;

    QSizeF contentSize() const { return m_contentSize; }
    // A negative width or height, or an unchanged size, is ignored.
    void setContentSize(QSizeF size);
    QPointF contentOffset() const { return m_boundsOrigin; }
    QPointF contentOffsetDuringSync() const { return m_contentOffsetDuringSync; }
    bool isBeingSynchronized() const { return m_isBeingSynchronized; }
    BXScrollView *scrollView() const { return m_scrollView.data(); }
    void setScrollView(BXScrollView *view) { m_scrollView = view; }
    QRectF documentRect() const { return QRectF(QPointF(0, 0), m_contentSize); }

    void setContentOffset(QPointF offset) { setContentOffsetForSync(offset, false); }
    // A NaN coordinate is logged and the offset becomes 0, 0.
    void setContentOffsetForSync(QPointF offset, bool sync);
    // Animated over |current x - target x| / 600 seconds.
    void setContentOffsetAnimated(QPointF offset, bool animated);
    void setContentOffsetAnimatedDuration(QPointF offset, bool animated, double duration);
    // Ease-out; the handler runs when the move ends (at once when not animated).
    void setContentOffsetAnimatedDurationCompletionHandler(QPointF offset, bool animated, double duration,
                                                           std::function<void()> completion);
    // The origin the bounds take for a requested one: exact while synchronising, else clamped to
    // the content.
    QRectF constrainBoundsRect(const QRectF &proposed) const;
    bool isAnimating() const { return m_animation != nullptr; }

    // Moves the bounds to the constrained point and lets the scroll view reflect it.
    void scrollPoint(QPointF point);

private:
    void setBoundsOrigin(QPointF origin);
    void reflect();
    void finishAnimation();

    QSizeF m_contentSize;
    QPointF m_boundsOrigin;
    QPointF m_contentOffsetDuringSync;
    bool m_isBeingSynchronized = false;
    QPointer<BXScrollView> m_scrollView;
    QVariantAnimation *m_animation = nullptr;
    std::function<void()> m_animationCompletion;
};

// The scroll area inside a BXScrollView: its viewport is the BXClipView, its scroll bars follow the
// clip view's offset (widened to hold an unclamped one), scroll-bar and wheel moves go to the clip
// view, and live-scroll starts and ends (a held scroll bar, a wheel gesture's phases) are reported.
// A wheel event without phase (a classic mouse wheel) suspends paging until the next phased one.
// A gesture's end with paging on reports a momentum start to the momentum delegate, which may
// change the target it then moves to.
class BXScrollViewInternal : public QAbstractScrollArea {
    Q_OBJECT
public:
    // initWithFrame:clipViewClass: the clip view becomes the viewport (a BXClipView when null).
    BXScrollViewInternal(QWidget *parent, BXClipView *clipView);

    BXScrollView *implementationScrollView() const { return m_implementationScrollView.data(); }
    void setImplementationScrollView(BXScrollView *view);
    BXClipView *internalClipView() const { return m_clipView; }
    // The view told of momentum starts (set while paging is on).
    void setMomentumDelegate(BXScrollView *view) { m_momentumDelegate = view; }
    BXScrollView *momentumDelegate() const { return m_momentumDelegate.data(); }

    // Scroll bars to the clip view's size and offset, then the owner's scroll processing.
    void reflectScrolledClipView(BXClipView *clipView);
    // The wheel handling (phases, paging suspension, live scrolling), then the standard handling.
    void scrollWheel(QWheelEvent *event);
    // The momentum start of a gesture: the target the owner chooses, then the move there.
    void beginMomentum(QPointF velocity);
    bool allowsResponsiveScrolling() const { return true; }

signals:
    void willStartLiveScroll();
    void didEndLiveScroll();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QPointF gestureVelocity() const;

    QPointer<BXScrollView> m_implementationScrollView;
    QPointer<BXScrollView> m_momentumDelegate;
    BXClipView *m_clipView = nullptr;
    bool m_inertialVerticalPagingOverridden = false;
    bool m_inertialHorizontalPagingOverriden = false;
    bool m_reflecting = false;
    bool m_inGesture = false;
    struct Sample {
        qint64 ms;
        QPointF delta;
    };
    QList<Sample> m_samples;
    QElapsedTimer m_gestureClock;
};

// The document view: opaque, top-down.
class BXScrollViewFlippedDocumentView : public QWidget {
    Q_OBJECT
public:
    explicit BXScrollViewFlippedDocumentView(QWidget *parent = nullptr);
};

class BXScrollView : public QWidget {
    Q_OBJECT
public:
    // The internal view's clip view is clipView when given (taken over; a subclass names its own
    // clip view class this way), else a BXClipView.
    explicit BXScrollView(QWidget *parent = nullptr, BXClipView *clipView = nullptr);
    ~BXScrollView() override;

    // The nearest ancestor of view (from its parent up) that is a BXScrollView, or null.
    static BXScrollView *enclosingBXScrollView(const QWidget *view);

    // ---- offset and size ----
    QPointF contentOffset() const;
    // Each does nothing for the offset the view already has (the completion variant then calls its
    // handler at once).
    void setContentOffset(QPointF offset);
    void setContentOffsetAnimated(QPointF offset, bool animated);
    void setContentOffsetAnimatedDuration(QPointF offset, bool animated, double duration);
    void setContentOffsetAnimatedDurationCompletionHandler(QPointF offset, bool animated, double duration,
                                                           std::function<void()> completion);
    // With sync the offset is taken without clamping and the dependants follow.
    void setContentOffsetForSync(QPointF offset, bool sync);
    QSizeF contentSize() const;
    void setContentSize(QSizeF size);
    BXClipView *contentView() const;
    QSizeF pageSize() const;

    // ---- appearance ----
    bool showsHorizontalScrollIndicator() const;
    void setShowsHorizontalScrollIndicator(bool on);
    bool showsVerticalScrollIndicator() const;
    void setShowsVerticalScrollIndicator(bool on);
    // Elasticity: 2 allowed (YES), 1 none (NO); YES for any value but 1.
    bool alwaysBounceHorizontal() const { return m_horizontalElasticity != 1; }
    void setAlwaysBounceHorizontal(bool on) { m_horizontalElasticity = on ? 2 : 1; }
    bool alwaysBounceVertical() const { return m_verticalElasticity != 1; }
    void setAlwaysBounceVertical(bool on) { m_verticalElasticity = on ? 2 : 1; }
    bool directionalLockEnabled() const { return m_directionalLockEnabled; }
    void setDirectionalLockEnabled(bool on) { m_directionalLockEnabled = on; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool on);

    // ---- paging (at most one direction) ----
    bool horizontalPagingEnabled() const { return m_shouldSupportHorizontalPaging; }
    void setHorizontalPagingEnabled(bool on);
    bool verticalPagingEnabled() const { return m_shouldSupportVerticalPaging; }
    void setVerticalPagingEnabled(bool on);
    // The momentum report of the internal view: with paging, the target along the paging axis
    // becomes the delegate's answer or the nearest page (|v| < 400), the next page (v > 0) or the
    // previous one; without paging the target stays.
    void scrollViewBeganMomentumWithVelocityTargetContentOffset(BXScrollViewInternal *scrollView, QPointF velocity,
                                                                QPointF *targetContentOffset);

    // ---- delegate (not owned; clear it before it goes) ----
    BXScrollViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(BXScrollViewDelegate *delegate) { m_delegate = delegate; }

    // ---- synchronisation ----
    void addScrollViewToSynchronizeOnAxis(BXScrollView *view, int axis);
    void removeScrollViewToSynchronizeOnAxis(BXScrollView *view, int axis);
    bool hasSynchronizedScrollViews() const { return !m_synchronizedScrollViewDatas.isEmpty(); }
    bool isSynchronizingScrollView(const BXScrollView *view) const;
    void synchronizeScrollViews() { _syncScrollViews(); }
    QList<BXSyncScrollViewData> synchronizedScrollViewDatas() const { return m_synchronizedScrollViewDatas; }

    // A subview of the content that stays fixed along the axis (1 horizontal, 2 vertical) and
    // scrolls along the other.
    void addFloatingSubviewOnAxis(QWidget *view, int axis);
    // Brings view (inside an enclosing BXScrollView) into sight unless part of it is visible.
    void scrollToViewAnimatedCompletionHandler(QWidget *view, bool animated, std::function<void()> completion);

    // Called after every processed offset change.
    virtual void contentOffsetChanged() {}

    // ---- state ----
    bool inhibitedSynchronizationCalls() const { return m_inhibitedSynchronizationCalls; }
    bool inihibitScrollingCalls() const { return m_inihibitScrollingCalls; }
    void setInihibitScrollingCalls(bool on) { m_inihibitScrollingCalls = on; }
    bool isLiveScrolling() const { return m_isLiveScrolling; }
    void setIsLiveScrolling(bool on);
    bool dependantIsLiveScrolling() const { return m_dependantIsLiveScrolling; }
    void setDependantIsLiveScrolling(bool on);
    QString debugName() const { return m_debugName; }
    void setDebugName(const QString &name) { m_debugName = name; }
    BXScrollViewFlippedDocumentView *documentView() const { return m_documentView; }
    BXScrollViewInternal *scrollView() const { return m_scrollView; }

    // Scroll processing after the internal view reflected its clip view.
    void _implementationDidScroll();
    // The clip view moved: floating subviews follow.
    void _layoutFloatingSubviews();
    // Guard the clip view holds while it changes the content size.
    void _setInhibitedSynchronizationCalls(bool on) { m_inhibitedSynchronizationCalls = on; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void commonSetup(BXClipView *clipView);
    void _syncScrollViews();
    void willStartLiveScroll();
    void didEndLiveScroll();
    void updatePagingDelegate();
    void logLiveScrolling(const char *what, bool on) const;
    void passLiveScrollingOn(bool on);

    QPointF m_previousContentOffset{-1, -1};
    bool m_shouldSupportVerticalPaging = false;
    bool m_shouldSupportHorizontalPaging = false;
    bool m_drawsBackground = false;
    bool m_inhibitedSynchronizationCalls = false;
    bool m_isLiveScrolling = false;
    bool m_inihibitScrollingCalls = false;
    bool m_dependantIsLiveScrolling = false;
    int m_horizontalElasticity = 2;
    int m_verticalElasticity = 2;
    bool m_directionalLockEnabled = false;
    BXScrollViewDelegate *m_delegate = nullptr;
    QList<BXSyncScrollViewData> m_synchronizedScrollViewDatas;
    QString m_debugName;
    BXScrollViewInternal *m_scrollView = nullptr;
    BXScrollViewFlippedDocumentView *m_documentView = nullptr;
    struct Floating {
        QPointer<QWidget> view;
        int axis;
        QPointF origin;
    };
    QList<Floating> m_floatingSubviews;
};
