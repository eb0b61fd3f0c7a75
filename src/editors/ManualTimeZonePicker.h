// The small panel in which any zone can be searched: an editable combo box over every zone
// (ComboBoxTimeZoneDataSource without None) with OK and Cancel, shown as an overlay of the editor
// window centred on a point and following that window. Return is OK, Escape Cancel. Main thread.
#pragma once

#include "foundation/dates/TimeZone.h"

#include <QComboBox>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ComboBoxTimeZoneDataSource;
class FrameTrackingWindow;
class ManualTimeZonePicker;
class QPushButton;

class ManualTimeZonePickerDelegate {
public:
    virtual ~ManualTimeZonePickerDelegate() = default;
    virtual void didSelectWithTimeZone(const km::TimeZone &zone, ManualTimeZonePicker *picker) = 0;
    virtual void didCancelManualTimePicker() = 0;
};

class ManualTimeZonePicker : public QObject {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("MiniTimeZonePicker");

    // initWithNibName:bundle: (the view is made on first use).
    explicit ManualTimeZonePicker(const QString &nibName = kNibName, QObject *parent = nullptr);
    ~ManualTimeZonePicker() override;

    // The panel's content ("MiniTimeZonePicker"); loading it wires the combo box (awakeFromNib).
    QWidget *view();
    QComboBox *timeZoneComboBox() const { return m_timeZoneComboBox; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    FrameTrackingWindow *containingWindow() const;
    ComboBoxTimeZoneDataSource *dataSource() const { return m_dataSource.get(); }

    ManualTimeZonePickerDelegate *delegate() const { return m_delegate; }
    void setDelegate(ManualTimeZonePickerDelegate *delegate) { m_delegate = delegate; }
    std::optional<km::TimeZone> timeZoneToPreselect() const { return m_timeZoneToPreselect; }
    void setTimeZoneToPreselect(const std::optional<km::TimeZone> &zone) { m_timeZoneToPreselect = zone; }
    // In screen coordinates.
    QPoint center() const { return m_center; }
    void setCenter(const QPoint &center) { m_center = center; }
    QWidget *windowToFrameTrack() const { return m_windowToFrameTrack; }
    void setWindowToFrameTrack(QWidget *window) { m_windowToFrameTrack = window; }

    // Opens the panel; the caller sets the delegate, the zone to preselect, the centre and the window first.
    void show();
    void awakeFromNib();
    void okButtonPressed();
    void cancelButtonPressed();
    // Hides the panel's window and drops it (the pop-up picker's prepareToDismiss).
    void orderOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadView();
    // Inline completion of typed text; the selection follows the text.
    void textEdited(const QString &text);
    void selectEntryOfText();

    QPointer<QComboBox> m_timeZoneComboBox;
    QPointer<FrameTrackingWindow> m_containingWindow;
    std::unique_ptr<ComboBoxTimeZoneDataSource> m_dataSource;
    ManualTimeZonePickerDelegate *m_delegate = nullptr;
    std::optional<km::TimeZone> m_timeZoneToPreselect;
    QPoint m_center;
    QPointer<QWidget> m_windowToFrameTrack;

    QString m_nibName;
    QPointer<QWidget> m_view;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QString m_typed;
};
