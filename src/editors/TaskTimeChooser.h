// The task editor's time pane: the event time chooser with the due date as its end, a time of day
// on each date or none, the completed date, what a repeating task repeats from, no time-zone rows,
// alarms only with a due date (relative to it), and no start date for the system Reminders list.
#pragma once

#include "editors/TimeChooserController.h"
#include "settings/PreferencesBindingTransformers.h"

class QLabel;

// Task recurrence types 0, 1, 2 <-> the repeat-type pop-up's indexes (3, with the parent, is
// chosen in the repeat menu).
class TimeChooserTaskRecurrenceTypeTransformer : public PreferencesBindingTransformers {
public:
    std::optional<Mapping> preferenceToSelectedIndexMapping() const override;
};

class TaskTimeChooser : public TimeChooserController {
    Q_OBJECT
    Q_PROPERTY(bool startDateIncludesTime READ startDateIncludesTime WRITE setStartDateIncludesTime NOTIFY startDateIncludesTimeChanged)
    Q_PROPERTY(bool endDateIncludesTime READ endDateIncludesTime WRITE setEndDateIncludesTime NOTIFY endDateIncludesTimeChanged)
    Q_PROPERTY(QDateTime completedDate READ completedDate WRITE setCompletedDate NOTIFY completedDateChanged)
    Q_PROPERTY(int taskRecurrenceType READ taskRecurrenceType WRITE setTaskRecurrenceType NOTIFY taskRecurrenceTypeChanged)
    Q_PROPERTY(QDateTime startTimePickerDate READ startTimePickerDate WRITE setStartTimePickerDate NOTIFY startTimePickerDateChanged)
    Q_PROPERTY(QDateTime dueTimePickerDate READ dueTimePickerDate WRITE setDueTimePickerDate NOTIFY dueTimePickerDateChanged)
    Q_PROPERTY(QDateTime completedTimePickerDate READ completedTimePickerDate WRITE setCompletedTimePickerDate NOTIFY completedTimePickerDateChanged)
    Q_PROPERTY(bool showRepeatsWithParentOption READ showRepeatsWithParentOption WRITE setShowRepeatsWithParentOption NOTIFY showRepeatsWithParentOptionChanged)
public:
    explicit TaskTimeChooser(QObject *parent = nullptr);

    // A start after the due date moves the due date to the start's day at its own time, then to
    // the start itself while still earlier.
    void setStartDate(const QDateTime &date) override;
    // For the Reminders list (account type 1) a start is cleared.
    void setEndDate(const QDateTime &date) override;
    // Tasks have no all-day state of their own: the two flags stay as they are.
    void setIsAllDay(bool) override {}
    // Off: the start falls at 00:00:00 of its day. On: whole minutes.
    void setStartDateIncludesTime(bool on);
    // Off: the due date falls at 23:59:59 of its day. On: whole minutes.
    void setEndDateIncludesTime(bool on);
    QDateTime completedDate() const { return m_completedDate; }
    void setCompletedDate(const QDateTime &date);
    int taskRecurrenceType() const { return m_taskRecurrenceType; }
    void setTaskRecurrenceType(int type);
    bool showRepeatsWithParentOption() const { return m_showRepeatsWithParentOption; }
    void setShowRepeatsWithParentOption(bool show);
    void setCompletedTimePickerDate(const QDateTime &date);
    QDateTime completedTimePickerDate() const { return m_completedTimePickerDate; }

    // ---- time pickers: each is empty ("no date") exactly while its date has no time, and the
    // user emptying or filling one turns the flag off or on ----
    // Whole minutes; a time puts the start on its day at that time, none puts it at 00:00:00.
    void setStartTimePickerDate(const QDateTime &date);
    QDateTime startTimePickerDate() const { return m_startTimePickerDate; }
    // As the start, with none at 23:59:59; a time appearing or going switches the relative alarm
    // rows' kind.
    void setDueTimePickerDate(const QDateTime &date);
    QDateTime dueTimePickerDate() const { return m_dueTimePickerDate; }
    void parentEditorIsClosing() override;

    // ---- repeat menu: 0 none, 2 with the parent task (type 3; 1 and 3 go with it), 4 and up the
    // event menu's items from its index 1 on (task index i = event index i - 3), custom last ----
    static constexpr int kRepeatsWithParentIndex = 2;
    static constexpr int kEventIndexShift = 3;
    int recurrenceMenuSelection() const override;
    void recurrenceMenuSelectionChanged(int index) override;
    bool isRepeatMenuItemHidden(int index) const;
    // Hides the repeat-from types whose date is missing (and the completion type for the Reminders
    // list), moving a hidden choice to the first shown one; shows the with-parent items only
    // while the parent repeats.
    void validateRecurrenceTypeOptions();
    // A repeat-from type without its date becomes one that has it.
    void validateRecurrenceRule();
    QComboBox *repeatTypePopUp() const { return m_repeatTypePopUp; }
    bool isRepeatTypeItemHidden(int index) const;
    // The user chose an item of the repeat-from pop-up.
    void repeatTypeChanged(int index);

    // ---- completed row ----
    void showCompletedDateRow(bool show);
    bool isCompletedDateRowShown() const { return m_repeatTopConstraint > 0; }
    QLabel *completedLabel() const { return m_completedLabel; }
    QDDatePicker *completedDatePicker() const { return m_completedDatePicker; }
    QDDatePicker *completedTimePicker() const { return m_completedTimePicker; }

    void viewWillBecomeActive() override;
    // The start pickers' alpha: 0.5 for the Reminders list, else 1.
    double startPickersOpacity() const;

    // ---- alarm hooks ----
    bool usesSingleAllDayProperty() const override { return false; }
    bool allowAnyAlarms() const override { return endDate().isValid(); }
    QDateTime alarmReferenceDate() const override { return endDate(); }
    bool useAllDayStyleRelativeAlarm() const override { return !endDateIncludesTime(); }
    // Seconds before the due date: 0 for a timed due date; for a date-only one the time of day of
    // "KMTaskAlarmDatedSetAtTime" (outside 0…86399 s: 08:00) on the due date's day.
    double defaultAlarmRelativeOffset() const override;

signals:
    void startDateIncludesTimeChanged();
    void endDateIncludesTimeChanged();
    void completedDateChanged();
    void taskRecurrenceTypeChanged();
    void showRepeatsWithParentOptionChanged();
    void completedTimePickerDateChanged();
    void startTimePickerDateChanged();
    void dueTimePickerDateChanged();

protected:
    int repeatMenuIndexForEventIndex(int eventIndex) const override
    {
        return eventIndex == 0 ? 0 : eventIndex + kEventIndexShift;
    }
    void showOrHideEndRecurrencePickerAsNecessaryAnimated(bool animated) override;
    void showTimePickerState(QDDatePicker *timePicker, bool includesTime) override;
    // The time pickers' values are taken once settled (observeTimePickers).
    void startTimePickerEdited(const QDateTime &) override {}
    void endTimePickerEdited(const QDateTime &) override {}

private:
    void buildTaskRows();
    void accountTypeDidChange();
    void setRepeatMenuItemHidden(int index, bool hidden);
    void setRepeatTypeItemHidden(int index, bool hidden);
    void showRepeatSelection();
    void showCompletedValues();
    void observeTimePickers();
    void timePickerNoDateChanged(QDDatePicker *timePicker);
    void showTimePickersNoDate();
    // The due date's own setting, after whole minutes (a cleared time keeps 23:59:59).
    void applyEndDate(const QDateTime &date);

    QDateTime m_completedDate, m_completedTimePickerDate;
    QDateTime m_startTimePickerDate, m_dueTimePickerDate;
    // The time pickers' no-date state is followed (from set-up until the editor closes).
    bool m_observingTimePickers = false;
    bool m_showingNoDate = false;
    QComboBox *m_repeatTypePopUp = nullptr;
    QLabel *m_completedLabel = nullptr;
    QDDatePicker *m_completedDatePicker = nullptr, *m_completedTimePicker = nullptr;
    QWidget *m_completedRow = nullptr;
    // The space above the repeat row that the completed row takes: 0 while it is hidden.
    int m_repeatTopConstraint = 0;
    int m_repeatTopConstraintConstant = 0;
    bool m_updatingCompleted = false;
    QPointer<QParallelAnimationGroup> m_startFade;
    int m_taskRecurrenceType = 0;
    bool m_showRepeatsWithParentOption = false;
};
