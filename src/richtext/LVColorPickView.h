// A colour swatch of the highlight colour row: shows its colour, outlines itself dark grey while the
// pointer rests on it (white otherwise, whether the window is active or not), and on a click sends
// its action with itself as sender, then closes the menu it sits in (through a QWidgetAction).
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <functional>

class LVRICHTEXT_EXPORT LVColorPickView : public QWidget {
    Q_OBJECT
public:
    explicit LVColorPickView(QWidget *parent = nullptr);
    // The frame's size is also the size the swatch asks for in a layout or a menu.
    LVColorPickView(const QRect &frame, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_preferredSize; }

    QColor backgroundColor() const { return m_backgroundColor; } // invalid: none
    void setBackgroundColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    QColor borderColor() const { return m_borderColor; }

    using Action = std::function<void(LVColorPickView *sender)>;
    void setAction(Action action) { m_action = std::move(action); }

    // The midpoint of the frame; setCenter moves the frame there (a coordinate that is not a number
    // counts as 0), keeping its size.
    QPointF center() const;
    void setCenter(const QPointF &point);

    // An image of the swatch. These five refuse to work off the GUI thread and log
    // "<name> called from background thread".
    QPixmap snapshot();
    void addSubview(QWidget *view);
    void removeFromSuperview();
    void removeFromSuperviewWithoutNeedingDisplay();
    void setHidden(bool hidden);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void commonSetUp();
    void setBorderColor(const QColor &color);

    QColor m_backgroundColor;
    QColor m_borderColor;
    qreal m_cornerRadius = 0;
    QSize m_preferredSize{16, 16};
    Action m_action;
};
