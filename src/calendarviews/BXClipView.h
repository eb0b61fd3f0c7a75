// The clip view of a BXScrollView: the viewport of its internal scroll area, holding the content
// offset (its bounds origin) and the scrollable content size. A plain offset is clamped to the
// content; an offset set for synchronisation is taken exactly, outside the content too.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>

class BXScrollView;
class QVariantAnimation;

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
