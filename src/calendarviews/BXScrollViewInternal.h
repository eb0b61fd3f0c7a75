// The scroll area inside a BXScrollView: its viewport is the BXClipView, its scroll bars follow the
// clip view's offset (widened to hold an unclamped one), scroll-bar and wheel moves go to the clip
// view, and live-scroll starts and ends (a held scroll bar, a wheel gesture's phases) are reported.
// A wheel event without phase (a classic mouse wheel) suspends paging until the next phased one.
// A gesture's end with paging on reports a momentum start to the momentum delegate, which may
// change the target it then moves to.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QPointer>

class BXClipView;
class BXScrollView;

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
