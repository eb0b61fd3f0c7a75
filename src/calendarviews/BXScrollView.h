// A scroll view for the day and week views: an own content-offset and content-size model over an
// internal scroll area (whose scroll bars would clamp), paging with a momentum snap, a live-scroll
// state, a delegate, and the synchronisation of its offset with other BXScrollViews, each along one
// axis (an hour column following a grid vertically, a day header following it horizontally).
// Moving one view moves its dependants, which move theirs; a guard flag and the equal-offset rule
// stop the echo. The owner places its content in documentView(); the content extent is the size
// set here, not the document view's frame. Main thread.
#pragma once

#include "calendarviews/BXSyncScrollViewData.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>

class BXClipView;
class BXScrollViewDelegate;
class BXScrollViewInternal;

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
