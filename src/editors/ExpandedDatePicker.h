// Windows that open over or follow an editor window, as overlays and pop-ups (no top-level window
// is placed by screen coordinates):
//   FrameTrackingWindow  a frameless overlay child of the tracked window's top level; it keeps its
//                        offset from that window's top-left corner when the window moves;
//   QDDatePickerExpandedWindow  the expanded date picker: a pop-up over the clicked picker with a
//                        text picker in the same place, a calendar below it for dates and an
//                        optional no-date button (its content is a QDPVPDatePickerExpandedView).
#pragma once

#include "editors/QDDatePicker.h"
#include "foundation/QDSubDatePicker.h"
#include "platform/base/NotificationCenter.h"

#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QDateTimeEdit;
class QToolButton;

class FrameTrackingWindow : public QWidget {
    Q_OBJECT
public:
    explicit FrameTrackingWindow(QWidget *parent = nullptr);

    // Becomes an overlay of the window's top level where it stands now on the screen, and keeps
    // that offset from the window's top-left corner.
    void automaticallyTrackFrameWithWindow(QWidget *window);
    QWidget *trackingWindow() const { return m_trackingWindow; }
    // Own top-left minus the tracked window's top-left, in screen coordinates.
    QPointF trackingOffset() const;
    // Moves the top-left corner to a screen point; the new offset is kept from then on.
    void setFrameTopLeftPoint(const QPoint &screenPoint);
    // It takes the keyboard (key) but is never the main window.
    static constexpr bool canBecomeKeyWindow() { return true; }
    static constexpr bool canBecomeMainWindow() { return false; }

private:
    QPointer<QWidget> m_trackingWindow;
};

class QDPVPDatePickerExpandedView : public QWidget, public QDSubDatePicketDelegate {
    Q_OBJECT
public:
    QDPVPDatePickerExpandedView(const QSize &size, unsigned datePickerElements, bool enableNoDateTime,
                                QWidget *parent = nullptr);
    ~QDPVPDatePickerExpandedView() override;

    unsigned datePickerElements() const { return m_elements; }
    bool enableNoDateTime() const { return m_enableNoDateTime; }
    bool showsDate() const { return m_elements & QDDatePicker::DateElements; }
    QDateTimeEdit *smallPicker() const { return m_smallPicker; }
    QDSubDatePicker *visualPicker() const { return m_visualPicker; }
    QToolButton *noDateButton() const { return m_noDateButton; }
    QDDatePicker *datePicker() const { return m_parent; }

    // Both pickers show the parent's value and change it as the parent's own edit would.
    void setDatePicker(QDDatePicker *picker);
    void noDateSelected();
    void dismissMe();

    // The outline: a rounded rectangle for windows up to 50 high, else the tab shape.
    QPainterPath outlinePath() const;
    // The right edge of the tab: 133 with the no-date button, else 0.45 (W − 4).
    double tabRight() const;

    void subDatePickerChangedDateValueWithADoubleClick(QDSubDatePicker *picker) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showParentValue();
    void smallPickerEdited();
    void calendarEdited();
    void writeToParent(double t);
    km::TimeZone zone() const;

    unsigned m_elements = 0;
    bool m_enableNoDateTime = false;
    QDateTimeEdit *m_smallPicker = nullptr;
    QDSubDatePicker *m_visualPicker = nullptr;
    QToolButton *m_noDateButton = nullptr;
    QPointer<QDDatePicker> m_parent;
    QMetaObject::Connection m_parentConnection;
    km::NotificationCenter::Token m_token{};
    bool m_showing = false;
};

class QDDatePickerExpandedWindow : public QWidget, public ExpandedDatePickerWindow {
    Q_OBJECT
public:
    // rect: where it opens on the screen (the picker's rectangle).
    QDDatePickerExpandedWindow(const QRect &rect, unsigned datePickerElements, bool showingNoDate);
    ~QDDatePickerExpandedWindow() override;

    QDPVPDatePickerExpandedView *expandedView() const { return m_view; }
    QDDatePicker *parentDatePicker() const { return m_parent; }

    void setParentDatePicker(QDDatePicker *picker) override;
    void setContentRect(const QRect &rect) override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;

    static void registerFactory();

protected:
    bool event(QEvent *event) override;

private:
    QDPVPDatePickerExpandedView *m_view = nullptr;
    QPointer<QDDatePicker> m_parent;
};
