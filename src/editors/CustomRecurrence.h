// The custom repeat editor: a frequency pop-up (daily, weekly, monthly, yearly), an interval and
// one picker of the frequency's lists under it, in an overlay centred on the item editor's window.
//
// Pickers find their controls by tag (the "tag" property; buttons are also in a QButtonGroup
// under their tags): weekly 101–107 = weekdays 1–7 (Sunday 1), monthly 101–131 = days 1–31,
// yearly 101–112 = months 1–12. The nth pop-ups: the week item's tag is the week number (1–5,
// −1 for the last); the day items 1–7 are weekdays, 100 any day, 101 a weekday, 102 a weekend
// day. An nth weekday is {"dayOfTheWeek": 1–7, "weekNumber": n}.
#pragma once

#include "editors/ExpandedDatePicker.h"
#include "editors/TimeChooserParts.h"

#include <QButtonGroup>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace CustomRecurrenceSets {
QList<int> weekendSet();
QList<int> weekdaySet();
QList<int> everydaySet();
} // namespace CustomRecurrenceSets

// The base of the four pickers: controls by tag and lists of numbers to and from toggle buttons.
class KMDCustomRecurrencePicker : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void updateInterfaceToReflectState() {}
    virtual QSize intrinsicContentSize() const = 0;
    QSize sizeHint() const override { return intrinsicContentSize(); }
    QSize minimumSizeHint() const override { return intrinsicContentSize(); }

    // The child under a tag (the first found), whatever its kind.
    QWidget *viewWithTag(int tag) const;
    QButtonGroup *tagGroup() const { return m_group; }

protected:
    QAbstractButton *addToggle(const QString &title, int tag);
    // Tags first..last in order: each button that is on gives tag − 100; a non-button is logged.
    QVariantList readButtons(int first, int last, const char *method) const;
    void showButtons(const QVariantList &values, int first, int last, const char *method);
    // The button under a tag; null (a non-button logged with the method's name) otherwise.
    QAbstractButton *buttonWithTag(int tag, const char *method) const;

private:
    QButtonGroup *m_group = nullptr;
};

class KMDCustomDailyRecurrencePicker : public KMDCustomRecurrencePicker {
    Q_OBJECT
public:
    explicit KMDCustomDailyRecurrencePicker(QWidget *parent = nullptr);
    QSize intrinsicContentSize() const override { return {210, 40}; }
};

class KMDCustomWeeklyRecurrencePicker : public KMDCustomRecurrencePicker {
    Q_OBJECT
public:
    explicit KMDCustomWeeklyRecurrencePicker(QWidget *parent = nullptr);
    QSize intrinsicContentSize() const override { return {210, 80}; }
    QVariantList recurrenceDaysOfTheWeek() const { return m_days; }
    void setRecurrenceDaysOfTheWeek(const QVariantList &days) { m_days = days; }
    void updateInterfaceToReflectState() override;
    void dowButtonPressed();

private:
    QVariantList m_days;
};

class KMDCustomMonthlyRecurrencePicker : public KMDCustomRecurrencePicker {
    Q_OBJECT
public:
    explicit KMDCustomMonthlyRecurrencePicker(QWidget *parent = nullptr);
    QSize intrinsicContentSize() const override { return {210, 242}; }

    QVariantList recurrenceDaysOfTheMonth() const { return m_days; }
    void setRecurrenceDaysOfTheMonth(const QVariantList &days) { m_days = days; }
    // Empty (invalid) for none.
    QVariant nthWeekDaysOfTheMonth() const { return m_nth; }
    void setNthWeekDaysOfTheMonth(const QVariant &nth);

    QComboBox *nthQualifierField() const { return m_qualifier; }
    QComboBox *nthDayField() const { return m_day; }
    QButtonGroup *dayVsNthOptionPicker() const { return m_radios; }

    virtual bool interfaceIsUsingNthWeekdayRule() const;
    virtual void setInterfaceIsUsingNthWeekdayRule(bool nth);
    void updateInterfaceToReflectState() override;

    void domButtonPressed();
    virtual void nthQualifierSelected();
    virtual void nthDaySelected();
    void monthlyRecurrenceTypeChanged();
    void _updateDaysOfMonthArrayFromInterface();
    void _updateNthWeekdayVarsBasedFromInterface();
    void _updateVarsBasedOnMonthlyRecurrenceType();

protected:
    struct YearlyLayout {};
    KMDCustomMonthlyRecurrencePicker(YearlyLayout, QWidget *parent);
    // Shows the nth set on the pop-ups (the radio or check box through the override).
    void showNthState();
    QWidget *nthRow();

    QVariantList m_days;
    QVariant m_nth;
    QComboBox *m_qualifier = nullptr;
    QComboBox *m_day = nullptr;
    QButtonGroup *m_radios = nullptr;
};

class KMDCustomYearlyRecurrencePicker : public KMDCustomMonthlyRecurrencePicker {
    Q_OBJECT
public:
    explicit KMDCustomYearlyRecurrencePicker(QWidget *parent = nullptr);
    QSize intrinsicContentSize() const override { return {210, 228}; }
    QVariantList recurrenceMonthsOfTheYear() const { return m_months; }
    void setRecurrenceMonthsOfTheYear(const QVariantList &months) { m_months = months; }
    QCheckBox *nthDayCheckbox() const { return m_checkbox; }

    bool interfaceIsUsingNthWeekdayRule() const override;
    void setInterfaceIsUsingNthWeekdayRule(bool nth) override;
    void updateInterfaceToReflectState() override;
    void moyButtonPressed();
    void nthQualifierSelected() override;
    void nthDaySelected() override;
    void addNthRuleCheckboxToggled();
    void _updateMonthsOfYearFromInterface();
    void _updateVarsBasedOnYearlyRecurrenceType();

private:
    QVariantList m_months;
    QCheckBox *m_checkbox = nullptr;
};

// The editor's root view: 210 wide, 135 plus the heights of the pickers it holds.
class KMDCustomRecurrenceView : public QWidget {
    Q_OBJECT
public:
    explicit KMDCustomRecurrenceView(QWidget *parent = nullptr);
    static bool _viewIsCustomRecurrencePicker(const QWidget *view);
    QSize intrinsicContentSize() const;
    QSize sizeHint() const override { return intrinsicContentSize(); }
    // As small as without a picker, so that the window can follow a swap in steps.
    QSize minimumSizeHint() const override { return QSize(210, 135); }
    // White, or a 0.2 grey with a dark palette.
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class KMDCustomRecurrenceRuleController : public QObject, public CustomRecurrenceEditor {
    Q_OBJECT
public:
    static constexpr double kSwapSeconds = 0.2;

    explicit KMDCustomRecurrenceRuleController(QObject *parent = nullptr);
    ~KMDCustomRecurrenceRuleController() override;

    void setDelegate(KMDCustomRecurrencePickerDelegate *delegate) override { m_delegate = delegate; }
    void setCenterPoint(const QPoint &screenPoint) override { m_center = screenPoint; }
    void setReferenceDate(const QDateTime &date) override { m_referenceDate = date; }
    void setFrameTrackingWindow(QWidget *window) override;
    void setupEditorWithRecurrenceType(int type, int interval, const QVariant &daysOfTheWeek,
                                       const QVariant &daysOfTheMonth, const QVariant &monthsOfTheYear,
                                       const QVariant &nthWeekDays) override;
    void setupEditorWithDefaultValues() override;

    int recurrenceType() const override { return m_type; }
    int interval() const override;
    QVariant recurrenceDaysOfTheWeek() const override { return m_daysOfTheWeek; }
    QVariant recurrenceDaysOfTheMonth() const override { return m_daysOfTheMonth; }
    QVariant recurrenceMonthsOfTheYear() const override { return m_monthsOfTheYear; }
    QVariant nthWeekDaysOfTheMonth() const override { return m_nthWeekDays; }

    void frequencyChanged(int index);
    void okClicked();
    void cancelClicked();
    // An emptied "interval" becomes 1.
    void setNilValueForKey(const QString &key);

    KMDCustomRecurrenceView *view() const { return m_view; }
    FrameTrackingWindow *window() const { return m_window; }
    QComboBox *frequencyPopup() const { return m_frequencyPopup; }
    QLineEdit *intervalField() const { return m_intervalField; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    KMDCustomDailyRecurrencePicker *dailyView() const { return m_daily; }
    KMDCustomWeeklyRecurrencePicker *weeklyView() const { return m_weekly; }
    KMDCustomMonthlyRecurrencePicker *monthlyView() const { return m_monthly; }
    KMDCustomYearlyRecurrencePicker *yearlyView() const { return m_yearly; }
    KMDCustomRecurrencePicker *shownPicker() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool loadView();
    void showPickerForType(int type, bool selectInPopUp);
    void _addAndPositionCenterView(KMDCustomRecurrencePicker *picker);
    void closeWindow();

    KMDCustomRecurrencePickerDelegate *m_delegate = nullptr;
    QDateTime m_referenceDate;
    QPointer<QWidget> m_frameTrackingWindow;
    QPoint m_center;
    int m_type = 1;
    int m_interval = 1;
    QVariant m_daysOfTheWeek, m_daysOfTheMonth, m_monthsOfTheYear, m_nthWeekDays;

    QPointer<FrameTrackingWindow> m_window;
    QPointer<KMDCustomRecurrenceView> m_view;
    QComboBox *m_frequencyPopup = nullptr;
    QLineEdit *m_intervalField = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QVBoxLayout *m_pickerSlot = nullptr;
    KMDCustomDailyRecurrencePicker *m_daily = nullptr;
    KMDCustomWeeklyRecurrencePicker *m_weekly = nullptr;
    KMDCustomMonthlyRecurrencePicker *m_monthly = nullptr;
    KMDCustomYearlyRecurrencePicker *m_yearly = nullptr;
    KMDCustomRecurrencePicker *m_shown = nullptr;
    QPointer<QPropertyAnimation> m_resize;
    bool m_animateSwaps = false;
};
