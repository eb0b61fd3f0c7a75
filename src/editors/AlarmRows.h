// The alarm rows of the time panes: the no-alarm row (a none button that adds an alarm as the plus
// button does), the date row, the offset row (a count and a unit: minutes, hours or days, before or
// after) and the all-day offset row (days before or after, or on the day, at a time of day).
//
// Offsets are seconds, positive before the reference date: the alarm fires at reference − offset.
// The unit pop-ups' items carry these tags:
//   10 minutes before (60 s), 11 hours before (3600 s), 12 days before (86400 s),
//   13 minutes after (−60 s), 14 hours after (−3600 s), 15 days after (−86400 s),
//   16 switch the row to a fixed date, 17 on the day (all-day rows; no count).
#pragma once

#include "editors/TimeChooserParts.h"

#include <QList>
#include <QPointer>

class QComboBox;
class QDDatePicker;
class QHBoxLayout;
class QVBoxLayout;
class QLineEdit;
class QParallelAnimationGroup;
class QToolButton;
class QPushButton;

namespace AlarmUnitTag {
constexpr int MinutesBefore = 10, HoursBefore = 11, DaysBefore = 12, MinutesAfter = 13, HoursAfter = 14,
              DaysAfter = 15, SwitchToDate = 16, OnTheDay = 17;
// Seconds per unit of a tag; 0 for a tag outside 10–15.
double secondsPerUnit(int tag);
} // namespace AlarmUnitTag

// The whole-number part of a count field's leading number in the C locale's digits ("1.5" and
// "1,5" read 1, text reads 0).
long long alarmCountOf(const QString &text);

// How an offset row shows an offset: the unit's tag and the count (a double, 1.5 hours).
struct RelativeAlarmDisplay {
    int tag = AlarmUnitTag::MinutesBefore;
    double count = 0;
};
RelativeAlarmDisplay relativeAlarmDisplay(double seconds);

// The space between a row's count field and its unit pop-up, a constant that animates.
class AlarmRowSpacing : public QObject {
    Q_OBJECT
    Q_PROPERTY(double constant READ constant WRITE setConstant)
public:
    AlarmRowSpacing(QHBoxLayout *layout, int index, QObject *parent);
    double constant() const { return m_constant; }
    void setConstant(double constant);

private:
    QHBoxLayout *m_layout;
    int m_index;
    double m_constant = 0;
};

// The parts every row shares: the minus and plus buttons and their messages.
class AlarmRowBase : public AlarmRowView {
    Q_OBJECT
public:
    static constexpr int kWidth = 185;
    static constexpr int kHeight = 22;

    explicit AlarmRowBase(QWidget *parent = nullptr);

    QToolButton *minusButton() const { return m_minusButton; }
    QToolButton *plusButton() const { return m_plusButton; }
    // Hidden: no image and disabled; shown: the "plus_small" image, enabled.
    void setPlusButtonIsHidden(bool hidden) override;
    bool plusButtonIsHidden() const override;
    virtual QSize intrinsicContentSize() const { return QSize(kWidth, kHeight); }
    QSize sizeHint() const override { return intrinsicContentSize(); }

    void addAlarmRowButtonClicked();
    void removeAlarmRowButtonClicked();

protected:
    // The row's layout: minus button, the kind's controls (added by the subclass), plus button.
    QHBoxLayout *rowLayout() const { return m_layout; }
    QVBoxLayout *outerLayout() const { return m_outer; }
    void finishLayout();
    void sendValueChanged();

private:
    QVBoxLayout *m_outer = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QToolButton *m_minusButton = nullptr;
    QToolButton *m_plusButton = nullptr;
};

class NoAlarmsAlarmRow : public AlarmRowBase {
    Q_OBJECT
public:
    explicit NoAlarmsAlarmRow(QWidget *parent = nullptr);
    Kind kind() const override { return Kind::NoAlarms; }
    QPushButton *noneButton() const { return m_noneButton; }

private:
    QPushButton *m_noneButton = nullptr;
};

class AbsoluteAlarmRowView : public AlarmRowBase {
    Q_OBJECT
public:
    explicit AbsoluteAlarmRowView(QWidget *parent = nullptr);
    Kind kind() const override { return Kind::Absolute; }
    QDDatePicker *datePicker() const { return m_datePicker; }
    QDateTime absoluteTrigger() const override;
    // Sends nothing.
    void setAbsoluteAlarmTrigger(const QDateTime &date) override;
    void makeActive() override;
    void timeChanged();

private:
    QDDatePicker *m_datePicker = nullptr;
    bool m_setting = false;
};

// A unit pop-up that shows its border only while the mouse is over it.
class AlarmUnitPopUp;

class RelativeAlarmRowView : public AlarmRowBase {
    Q_OBJECT
public:
    explicit RelativeAlarmRowView(QWidget *parent = nullptr);
    Kind kind() const override { return Kind::Relative; }
    QLineEdit *textField() const { return m_textField; }
    QComboBox *timeUnitPopup() const;
    int selectedTag() const;
    double relativeTrigger() const override;
    void setRelativeAlarmTrigger(double seconds) override;
    void makeActive() override;
    void timeUnitChanged();

private:
    QLineEdit *m_textField = nullptr;
    AlarmUnitPopUp *m_unitPopUp = nullptr;
    bool m_setting = false;
};

class AllDayRelativeAlarmRowView : public AlarmRowBase {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr double kAnimationSeconds = 0.1;

    explicit AllDayRelativeAlarmRowView(QWidget *parent = nullptr);
    Kind kind() const override { return Kind::AllDayRelative; }
    QSize intrinsicContentSize() const override { return QSize(kWidth, kHeight); }
    QLineEdit *textField() const { return m_textField; }
    QComboBox *timeUnitPopup() const;
    QDDatePicker *timePicker() const { return m_timePicker; }
    AlarmRowSpacing *timeUnitConstraint() const { return m_constraint; }
    double loadedConstraintConstant() const { return m_loadedConstant; }
    int selectedTag() const;

    QDateTime referenceDate() const { return m_referenceDate; }
    void setReferenceDate(const QDateTime &date) override { m_referenceDate = date; }
    // Reference − alarm time, in the cached default zone.
    double relativeTrigger() const override;
    void setRelativeAlarmTrigger(double seconds) override;
    void makeActive() override;
    void timeUnitChanged();
    // Hides the count for tag 17 and shows it for another; animated after a unit change.
    void adjustCountFieldVisibility(bool animated);
    bool isAnimating() const;

signals:
    void countFieldAdjusted();

private:
    QLineEdit *m_textField = nullptr;
    AlarmUnitPopUp *m_unitPopUp = nullptr;
    QDDatePicker *m_timePicker = nullptr;
    AlarmRowSpacing *m_constraint = nullptr;
    double m_loadedConstant = 0;
    QDateTime m_referenceDate;
    QPointer<QParallelAnimationGroup> m_animation;
    bool m_setting = false;
};

// The rows of the "AlarmRowView" interface file: one date row, one offset row and one all-day
// offset row, each with the owner as its delegate. The caller keeps the one it wants.
QList<AlarmRowView *> loadAlarmRowView(AlarmRowDelegate *owner);
// The row factory the time panes use: the no-alarm row, or the wanted row of the file.
AlarmRowView *makeAlarmRowOfKind(AlarmRowView::Kind kind);
