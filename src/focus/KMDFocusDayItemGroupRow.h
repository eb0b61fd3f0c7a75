// The header row of one section of the focus outline: an upper-case title on the left, the
// section's icon at the right end and an optional text button that folds the section or opens its
// filter. The outline's delegate keeps one per group row, lays it out for the row's rectangle,
// paints it and forwards the pointer to it.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

class KMDFocusDayItemGroupRow {
public:
    using Action = std::function<void(KMDFocusDayItemGroupRow *)>;

    static constexpr qreal rowHeight() { return 23; }

    explicit KMDFocusDayItemGroupRow(const QRectF &frame);

    // ---- title and icon ----
    const QString &labelText() const { return m_labelText; }
    void setLabelText(const QString &text) { m_labelText = text; }
    const QFont &labelFont() const { return m_labelFont; }
    const QColor &labelTextColor() const { return m_labelTextColor; }
    QRectF labelFrame() const { return m_labelFrame; }
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    qreal imageAlpha() const { return 0.7; }
    QRectF imageFrame() const { return m_imageFrame; }

    // ---- the button ----
    bool canBeCollapsed() const { return m_canBeCollapsed; }
    void setCanBeCollapsed(bool on) { m_canBeCollapsed = on; }
    bool isCollapsed() const { return m_isCollapsed; }
    void setIsCollapsed(bool on) { m_isCollapsed = on; }
    bool showCollapseAlways() const { return m_showCollapseAlways; }
    void setShowCollapseAlways(bool on) { m_showCollapseAlways = on; }
    const QString &collapseShowText() const { return m_collapseShowText; }
    void setCollapseShowText(const QString &text);
    const QString &collapseHideText() const { return m_collapseHideText; }
    void setCollapseHideText(const QString &text);
    QObject *representedObject() const { return m_representedObject.data(); }
    void setRepresentedObject(QObject *object) { m_representedObject = object; }
    // The action runs with the row only while the target still exists.
    void setCollapseActionTarget(Action action, QObject *target);

    bool isButtonHidden() const { return !m_canBeCollapsed; }
    QRectF buttonFrame() const { return m_buttonFrame; }
    const QString &buttonTitle() const { return m_buttonTitle; }
    QFont buttonTitleFont() const;
    QColor buttonTitleColor() const;

    // ---- geometry ----
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame);
    void layout();
    // Row coordinates: true where a click reaches the visible button.
    bool buttonHitTest(const QPointF &point) const;

    // ---- events ----
    void collapseButtonClicked();
    // A press at a point in row coordinates; answers whether the button took it.
    bool mousePressAt(const QPointF &point);
    // Re-creates the one hover area over the bounds.
    void updateTrackingAreas() { m_trackingArea = QRectF(QPointF(0, 0), m_frame.size()); }
    // The pointer moved to a point in row coordinates (or left the view: nullopt).
    void mouseMovedTo(const std::optional<QPointF> &point);
    void mouseEntered();
    void mouseExited();
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // Draws the row into its frame size at the painter's origin.
    void paint(QPainter *painter) const;

private:
    void _updateCollapseButtonTitle();

    QRectF m_frame;
    QString m_labelText;
    QFont m_labelFont;
    QColor m_labelTextColor;
    QRectF m_labelFrame{0, 0, 100, 100};
    QImage m_image;
    QRectF m_imageFrame;
    QRectF m_buttonFrame{0, 0, 80, 18};
    QFont m_buttonFont;
    QString m_buttonTitle = QStringLiteral(" ");
    bool m_canBeCollapsed = false;
    bool m_isCollapsed = false;
    bool m_showCollapseAlways = false;
    bool m_selected = false;
    QString m_collapseShowText;
    QString m_collapseHideText;
    QPointer<QObject> m_representedObject;
    Action m_action;
    QPointer<QObject> m_target;
    bool m_hasTarget = false;
    QRectF m_trackingArea;
    bool m_pointerInside = false;
};
