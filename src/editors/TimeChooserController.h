// The time chooser pane of the event editor: start, end, all-day state, time zones, repeat rule
// and alarms, on plain values. The item editor binds the Q_PROPERTYs below both ways by name.
//
// Dates are absolute QDateTimes (invalid = none). Zones are zone database names (empty = the item
// floats in the local zone). Repeat lists are QVariant: invalid = none, else a QVariantList (an
// empty list is not none). recurrenceEnd holds a KMCalRecurrenceEnd or nothing. alarms holds one
// QVariantMap per alarm: "absoluteTriggerDate" (QDateTime) or "relativeTrigger" (double, seconds
// before the start), and an optional "default" bool.
#pragma once

#include "editors/QDDatePicker.h"
#include "editors/SubEditorViewController.h"
#include "editors/TimeChooserParts.h"
#include "recurrence/KMCalRecurrenceEnd.h"

#include <QColor>
#include <QPointer>
#include <QDateTime>
#include <QList>
#include <QVariant>
#include <memory>

class QComboBox;
class QParallelAnimationGroup;
class QLabel;
class QLineEdit;
class QVBoxLayout;

inline bool operator==(const KMCalRecurrenceEnd &a, const KMCalRecurrenceEnd &b)
{
    return a.isEqualToRecurrenceEnd(b);
}
Q_DECLARE_METATYPE(KMCalRecurrenceEnd)

class TimeChooserController : public SubEditorViewController,
                              public KMDTimeZonePickerDelegate,
                              public AlarmRowDelegate,
                              public KMDCustomRecurrencePickerDelegate {
    Q_OBJECT
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY startDateValueChanged)
    Q_PROPERTY(QDateTime endDate READ endDate WRITE setEndDate NOTIFY endDateChanged)
    Q_PROPERTY(bool isAllDay READ isAllDay WRITE setIsAllDay NOTIFY isAllDayChanged)
    Q_PROPERTY(QString startDateTimeZone READ startDateTimeZone WRITE setStartDateTimeZone NOTIFY startDateTimeZoneChanged)
    Q_PROPERTY(QString endDateTimeZone READ endDateTimeZone WRITE setEndDateTimeZone NOTIFY endDateTimeZoneChanged)
    Q_PROPERTY(QVariantList alarms READ alarms WRITE setAlarms NOTIFY alarmsChanged)
    Q_PROPERTY(bool hasRecurrence READ hasRecurrence WRITE setHasRecurrence NOTIFY hasRecurrenceChanged)
    Q_PROPERTY(double recurrenceReferenceTime READ recurrenceReferenceTime WRITE setRecurrenceReferenceTime NOTIFY recurrenceReferenceTimeChanged)
    Q_PROPERTY(int recurrenceType READ recurrenceType WRITE setRecurrenceType NOTIFY recurrenceTypeChanged)
    Q_PROPERTY(int recurrenceInterval READ recurrenceInterval WRITE setRecurrenceInterval NOTIFY recurrenceIntervalChanged)
    Q_PROPERTY(QVariant recurrenceEnd READ recurrenceEnd WRITE setRecurrenceEnd NOTIFY recurrenceEndChanged)
    Q_PROPERTY(QVariant recurrenceDaysOfTheWeek READ recurrenceDaysOfTheWeek WRITE setRecurrenceDaysOfTheWeek NOTIFY recurrenceDaysOfTheWeekChanged)
    Q_PROPERTY(QVariant recurrenceDaysOfTheMonth READ recurrenceDaysOfTheMonth WRITE setRecurrenceDaysOfTheMonth NOTIFY recurrenceDaysOfTheMonthChanged)
    Q_PROPERTY(QVariant recurrenceMonthsOfTheYear READ recurrenceMonthsOfTheYear WRITE setRecurrenceMonthsOfTheYear NOTIFY recurrenceMonthsOfTheYearChanged)
    Q_PROPERTY(QVariant nthWeekDaysOfTheMonth READ nthWeekDaysOfTheMonth WRITE setNthWeekDaysOfTheMonth NOTIFY nthWeekDaysOfTheMonthChanged)
    Q_PROPERTY(int recurrenceMenuSelection READ recurrenceMenuSelection WRITE setRecurrenceMenuSelection NOTIFY recurrenceMenuSelectionValueChanged)
    Q_PROPERTY(bool disableRecurrenceEditing READ disableRecurrenceEditing WRITE setDisableRecurrenceEditing NOTIFY disableRecurrenceEditingChanged)
    Q_PROPERTY(QColor dateColor READ dateColor NOTIFY dateColorChanged)
public:
    explicit TimeChooserController(QObject *parent = nullptr);
    ~TimeChooserController() override;

    // --- Dates ---
    QDateTime startDate() const { return m_startDate; }
    virtual void setStartDate(const QDateTime &date);
    QDateTime endDate() const { return m_endDate; }
    virtual void setEndDate(const QDateTime &date);
    // The user moved the start: the end follows, keeping the duration.
    void startDateChanged();
    double duration() const { return m_duration; }
    bool startDateIncludesTime() const { return m_startDateIncludesTime; }
    bool endDateIncludesTime() const { return m_endDateIncludesTime; }
    bool isAllDay() const { return m_isAllDay; }
    virtual void setIsAllDay(bool allDay);
    // Red while the end is before the start, else black.
    QColor dateColor() const;
    // NO while a manual zone window is open.
    bool canSaveCurrentTime() const;

    // --- Zones ---
    QString startDateTimeZone() const { return m_startZone; }
    void setStartDateTimeZone(const QString &zone);
    QString endDateTimeZone() const { return m_endZone; }
    void setEndDateTimeZone(const QString &zone);
    // 0 no zone rows, 1 one shared row (the end row), 2 start and end rows.
    int timeZonePickerOption() const { return m_timeZonePickerOption; }
    void toggleUnifiedTimeZone();
    void didSelectWithTimeZone(const std::optional<km::TimeZone> &zone, TimeChooserZonePicker *picker) override;
    TimeChooserZonePicker *startTimeZonePicker() const { return m_startZonePicker.get(); }
    TimeChooserZonePicker *endTimeZonePicker() const { return m_endZonePicker.get(); }
    bool startTimeZoneRowVisible() const;
    bool endTimeZoneRowVisible() const;
    // While the zone rows change, animated (one group of 0.2 s).
    bool isAnimatingTimeZoneRows() const;

    // --- Repeat ---
    bool hasRecurrence() const { return m_hasRecurrence; }
    void setHasRecurrence(bool has);
    double recurrenceReferenceTime() const { return m_recurrenceReferenceTime; }
    void setRecurrenceReferenceTime(double t);
    int recurrenceType() const { return m_recurrenceType; }
    void setRecurrenceType(int type);
    int recurrenceInterval() const { return m_recurrenceInterval; }
    void setRecurrenceInterval(int interval);
    QVariant recurrenceEnd() const { return m_recurrenceEnd; }
    void setRecurrenceEnd(const QVariant &end);
    QVariant recurrenceDaysOfTheWeek() const { return m_daysOfTheWeek; }
    void setRecurrenceDaysOfTheWeek(const QVariant &days);
    QVariant recurrenceDaysOfTheMonth() const { return m_daysOfTheMonth; }
    void setRecurrenceDaysOfTheMonth(const QVariant &days);
    QVariant recurrenceMonthsOfTheYear() const { return m_monthsOfTheYear; }
    void setRecurrenceMonthsOfTheYear(const QVariant &months);
    QVariant nthWeekDaysOfTheMonth() const { return m_nthWeekDays; }
    void setNthWeekDaysOfTheMonth(const QVariant &days);
    // The pop-up index the rule reads as; the setter only keeps the value.
    virtual int recurrenceMenuSelection() const { return eventRecurrenceMenuSelection(); }
    void setRecurrenceMenuSelection(int index) { m_recurrenceMenuSelectionSet = index; }
    bool disableRecurrenceEditing() const { return m_disableRecurrenceEditing; }
    void setDisableRecurrenceEditing(bool disable);
    static bool isIndexOfCustomRecurrenceOption(int index) { return index == 7; }
    // The user chose an item of the repeat pop-up.
    virtual void recurrenceMenuSelectionChanged(int index);
    void customRecurrencePickerDidSave(CustomRecurrenceEditor *controller) override;
    void customRecurrencePickerDidCancel(CustomRecurrenceEditor *controller) override;
    CustomRecurrenceEditor *customRecurrenceController() const { return m_customRecurrence.get(); }
    virtual bool isShowingEndRepeatOption() const;
    virtual void showEndRecurrencePickerAnimated(bool animated);
    virtual void hideEndRecurrencePickerAnimated(bool animated);
    // The repeat-end pop-up, count text and date field changed by the user.
    void endRecurrenceOptionChanged();
    void endRecurrenceOccurrencesChanged();
    void endRecurrenceDateChanged();

    // --- Alarms ---
    QVariantList alarms() const { return m_alarms; }
    void setAlarms(const QVariantList &alarms);
    const QList<AlarmRowView *> &alarmViews() const { return m_alarmViews; }
    AlarmRowView *noAlarmsView() const { return m_noAlarmsView; }
    bool noAlarmsViewShown() const;
    void addAlarmRow() override;
    void removeAlarmRow(AlarmRowView *row) override;
    void alarmValueChanged(AlarmRowView *row) override;
    void toggleAlarmRowTypes(AlarmRowView *row) override;
    virtual void validatePresenceOfExistingAlarms();
    virtual double defaultAlarmRelativeOffset() const;

    // --- Hooks (subclasses) ---
    virtual bool usesSingleAllDayProperty() const { return true; }
    virtual bool allowAnyAlarms() const { return true; }
    virtual QDateTime alarmReferenceDate() const { return m_startDate; }
    virtual bool useAllDayStyleRelativeAlarm() const { return !m_startDateIncludesTime; }

    // --- Lifecycle ---
    void viewWillBecomeActive() override;
    void viewBecameActive() override;
    void parentEditorIsClosing() override;

    // --- Controls ---
    QDDatePicker *startDatePicker() const { return m_startDatePicker; }
    QDDatePicker *startTimePicker() const { return m_startTimePicker; }
    QDDatePicker *endDatePicker() const { return m_endDatePicker; }
    QDDatePicker *endTimePicker() const { return m_endTimePicker; }
    QComboBox *repeatPopUpMenu() const { return m_repeatPopUp; }
    QComboBox *endRecurrencePopup() const { return m_endRecurrencePopup; }
    QLineEdit *endRecurrenceCountTextField() const { return m_endRecurrenceCount; }
    QLabel *endRecurrenceCountLabel() const { return m_endRecurrenceCountLabel; }
    QDDatePicker *endRecurrenceDateField() const { return m_endRecurrenceDate; }
    QWidget *endRecurrencePicker() const { return m_endRecurrencePicker; }
    HoverableClickableTextField *endTimeZoneLabel() const { return m_endZoneLabel; }
    QComboBox *startTimeZonePopup() const { return m_startZonePopup; }
    QComboBox *endTimeZonePopup() const { return m_endZonePopup; }

signals:
    void startDateValueChanged();
    void dateColorChanged();
    void endDateChanged();
    void isAllDayChanged();
    void startDateTimeZoneChanged();
    void endDateTimeZoneChanged();
    void alarmsChanged();
    void hasRecurrenceChanged();
    void recurrenceReferenceTimeChanged();
    void recurrenceTypeChanged();
    void recurrenceIntervalChanged();
    void recurrenceEndChanged();
    void recurrenceDaysOfTheWeekChanged();
    void recurrenceDaysOfTheMonthChanged();
    void recurrenceMonthsOfTheYearChanged();
    void nthWeekDaysOfTheMonthChanged();
    void recurrenceMenuSelectionValueChanged();
    void disableRecurrenceEditingChanged();

protected:
    QWidget *initialFirstResponder() const override;
    // For the task pane, whose two dates carry a time each on their own.
    void setStartDateIncludesTimeFlag(bool on) { m_startDateIncludesTime = on; }
    void setEndDateIncludesTimeFlag(bool on) { m_endDateIncludesTime = on; }
    // The repeat pop-up's index of an item of this pane's own menu (0 none, 1-5 presets, 6 the
    // separator, 7 custom); a pane with more items maps them here.
    virtual int repeatMenuIndexForEventIndex(int eventIndex) const { return eventIndex; }
    // The index of this pane's own menu that shows the rule.
    int eventRecurrenceMenuSelection() const;
    // Applies an item of this pane's own menu (event indexes).
    void processRecurrenceMenuSelectionChangingToIndex(int index);
    virtual void showOrHideEndRecurrencePickerAsNecessaryAnimated(bool animated);
    // Shows a time picker for its date's includes-time flag, as the pickers are refreshed from
    // the values: hidden without a time here.
    virtual void showTimePickerState(QDDatePicker *timePicker, bool includesTime) { timePicker->setVisible(includesTime); }
    // The user set a time picker's value (a real date): here the date itself.
    virtual void startTimePickerEdited(const QDateTime &value);
    virtual void endTimePickerEdited(const QDateTime &value);
    // The pickers are being set from the values (their signals are not the user's).
    bool isUpdatingPickers() const { return m_updatingPickers; }
    void setPreserveDurationWhenSettingStartDate(bool on) { m_preserveDurationWhenSettingStartDate = on; }
    virtual void updateRelativeAlarmRowsToProperType();

private:
    void buildView();
    void refreshPickers();
    std::optional<km::TimeZone> zoneNamed(const QString &name) const;
    void storeStart(const QDateTime &date);
    void storeEnd(const QDateTime &date);
    void applyZoneLayout(int option, bool animated = false);
    void showUnifiedTimeZonePickerAnimated(bool animated);
    void showSplitTimeZonePickersAnimated(bool animated);
    void hideAllTimeZonePickersAnimated(bool animated);
    void makeZonePickers();
    void selectZone(TimeChooserZonePicker *picker, const QString &zone);
    void updateRepeatControls();
    virtual void updateRecurrenceEndPickerInterfaceToReflectCurrentValues();
    virtual void showAndHideRecurrenceEndPickerElementsBasedOnRecurrenceEndType();
    void openCustomRecurrenceEditor();
    void setRecurrenceField(QVariant &field, const QVariant &value, void (TimeChooserController::*notify)());
    // After a change of the rule made here: every repeat value is announced.
    void announceRecurrence();
    std::optional<KMCalRecurrenceEnd> currentEnd() const;

    virtual AlarmRowView *newAlarmRowOfType(AlarmRowView::Kind kind);
    static QVariantMap alarmInfoFromAlarmRow(const AlarmRowView *row);
    virtual void addAlarmRowWithAlarmInfo(const QVariantMap &info, bool select, bool animated);
    virtual void removeAlarmRowView(AlarmRowView *row, bool animated);
    void removeAllAlarmRows();
    void removeAllAlarmRowsKeepingAlarms();
    virtual void swapAlarmRow(AlarmRowView *oldRow, AlarmRowView *newRow);
    virtual void showNoAlarmsViewAnimated(bool animated);
    virtual void hideNoAlarmsView();
    void synchronizeAlarmRowsWithModel();
    void setRowTrigger(AlarmRowView *row, const QVariantMap &info);
    // Changes of the chooser's own to alarms, not rebuilding the rows.
    void editAlarms(const std::function<void(QVariantList &)> &edit);

    // Dates and flags.
    QDateTime m_startDate, m_endDate;
    double m_duration = 0;
    bool m_isAllDay = false;
    bool m_preserveDurationWhenSettingStartDate = true;
    bool m_startDateIncludesTime = true;
    bool m_endDateIncludesTime = true;
    bool m_viewIsLoaded = false;
    bool m_suppressAlarmUISynch = true;
    bool m_observingAlarms = false;
    bool m_updatingPickers = false;
    QString m_startZone, m_endZone;
    int m_timeZonePickerOption = 2;
    std::unique_ptr<TimeChooserZonePicker> m_startZonePicker, m_endZonePicker;
    QPointer<QParallelAnimationGroup> m_zoneAnimation;

    // Repeat.
    bool m_hasRecurrence = false;
    double m_recurrenceReferenceTime = 63113904000.0;
    int m_recurrenceType = 0;
    int m_recurrenceInterval = 1;
    QVariant m_recurrenceEnd;
    QVariant m_daysOfTheWeek, m_daysOfTheMonth, m_monthsOfTheYear, m_nthWeekDays;
    int m_recurrenceMenuSelectionSet = 0;
    bool m_disableRecurrenceEditing = false;
    std::unique_ptr<CustomRecurrenceEditor> m_customRecurrence;

    // Alarms.
    QVariantList m_alarms;
    QList<AlarmRowView *> m_alarmViews;
    AlarmRowView *m_noAlarmsView = nullptr;

    // Controls.
    QDDatePicker *m_startDatePicker = nullptr, *m_startTimePicker = nullptr;
    QDDatePicker *m_endDatePicker = nullptr, *m_endTimePicker = nullptr;
    QWidget *m_startZoneRow = nullptr, *m_endZoneRow = nullptr;
    QLabel *m_startZoneLabel = nullptr;
    HoverableClickableTextField *m_endZoneLabel = nullptr;
    QComboBox *m_startZonePopup = nullptr, *m_endZonePopup = nullptr;
    QComboBox *m_repeatPopUp = nullptr;
    QWidget *m_endRecurrencePicker = nullptr;
    QComboBox *m_endRecurrencePopup = nullptr;
    QLineEdit *m_endRecurrenceCount = nullptr;
    QLabel *m_endRecurrenceCountLabel = nullptr;
    QDDatePicker *m_endRecurrenceDate = nullptr;
    QLabel *m_alarmLabel = nullptr;
    QVBoxLayout *m_alarmStack = nullptr;
};
